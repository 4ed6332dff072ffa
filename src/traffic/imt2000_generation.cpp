// The IMT-2000 generator: per polygon the expected active users of every service on every bearer
// from the traffic tables of the classes living there, Poisson counts drawn from them, candidate
// points drawn in the polygon's box and kept when inside the polygon with the right indoor state.
#include <cmath>
#include <iostream>
#include <vector>

#include "kit/random_source.h"
#include "traffic/imt2000_traffic.h"

namespace {

using Table = Rfn_Imt2000Traffic::Table;

// Shares of the bearers carrying each service [service][bearer], up link and down link.
constexpr Table uplink_shares = {{
    {0, 0, 0, 0, 1, 0, 0},
    {0, 0, 0, 0, 1, 0, 0},
    {0, 0, 0, 0, 1, 0, 0},
    {0, 0, 0.5, 0.5, 0, 0, 0},
    {0, 1, 0, 0, 0, 0, 0},
    {1, 0, 0, 0, 0, 0, 0},
}};
// Rows are services and columns are bearers, as in uplink_shares. Each row adds up to 1, so a
// service's traffic is split over its bearers without loss. The two tables differ only in services
// 0 and 1: the up link puts them on bearer 4, the down link on bearers 5 and 6. No up-link row
// gives bearers 5 or 6 a share.
constexpr Table downlink_shares = {{
    {0, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 0, 0, 0.5, 0.5},
    {0, 0, 0, 0, 1, 0, 0},
    {0, 0, 0.5, 0.5, 0, 0, 0},
    {0, 1, 0, 0, 0, 0, 0},
    {1, 0, 0, 0, 0, 0, 0},
}};

// Urban reference densities [users/km^2] of class flags 1 to 4, and the class each flag stands for.
constexpr double urban_reference[5] = {0.0, 108000.0, 2780.0, 380.0, 180000.0};
// A polygon's flag f (1 to 4) selects class urban_class[f]; index 0 is the environment flag and
// has no class. The order 0, 1, 3, 2 matches the order in which parse_traffic fills the class
// tables from the file's urban blocks, so flag 3 reads the third block and flag 4 the fourth.
constexpr int urban_class[5] = {-1, 0, 1, 3, 2};

// These are the values of the first of a polygon's five quien entries. The user-file reader
// refuses any other value, so each read polygon is exactly one of these three.
constexpr int environment_urban = 1;
constexpr int environment_suburban = 2;
constexpr int environment_rural = 3;

// The users (placement tries) an expectation table promises: its positive entries.
double positive_sum(const Table& E) {
  // Only positive entries count, matching draw_bearer_counts, which draws a Poisson count only for
  // entries above zero.
  double sum = 0.0;
  for (const auto& row : E)
    for (const double e : row)
      if (e > 0.0) sum += e;
  return sum;
}

}  // namespace

// The candidates of one polygon: two entries per try and a keep flag per try.
struct Rfn_Imt2000Traffic::Candidates {
  // Entry 2k holds try k's x coordinate, its bearer and its up-link Eb/N0 target; entry 2k+1 holds
  // its y coordinate, the same bearer and its down-link target. keep[k] says whether try k
  // survives.
  std::vector<double> positions;
  std::vector<int> bearers;
  std::vector<double> targets;
  std::vector<char> keep;
};

// The up link needs only bearers 0 to 4, since no up-link share lies on bearers 5 or 6. Each rate
// is the bearer's Rp times its Ep. The vector is reassigned to the new length, so no entries from
// an earlier call remain.
void Rfn_Imt2000Traffic::bit_rate_table(std::vector<double>& rates, int& length) const {
  length = uplink ? 5 : imt_bearers;
  rates.assign(static_cast<std::size_t>(length), 0.0);
  for (int b = 0; b < length; ++b) rates[b] = Rp[b] * Ep[b];
}

// The polygon is kept in current_polygon for bounding_box and contains. A refused or empty polygon
// makes generate skip it, after its vertices have already been taken from the vertex list.
bool Rfn_Imt2000Traffic::set_polygon(const std::vector<kit::point>& vertices) {
  current_polygon = kit::polygon(vertices, kit::polygon::WEAKLY_SIMPLE);
  return !current_polygon.refused() && !current_polygon.empty();
}

void Rfn_Imt2000Traffic::bounding_box(double& xmin, double& xmax, double& ymin, double& ymax) const {
  xmin = current_polygon.xmin();
  xmax = current_polygon.xmax();
  ymin = current_polygon.ymin();
  ymax = current_polygon.ymax();
}

// q is 5*i, the index of polygon i's first flag, so q/5 gives i back for densidad. Rural and
// suburban polygons store their density directly in class 5 or 4 and return 1. An urban polygon
// returns the factor that makes the reference densities of its flagged classes add up to its own
// density. Example: flags 1 and 2 set with density 11078 give a sum of 110780 and a factor of 0.1.
double Rfn_Imt2000Traffic::density_scale(int q) {
  const double density = densidad[q / 5];
  if (quien[q] == environment_rural) {
    class_density[5] = density;
    return 1.0;
  }
  if (quien[q] == environment_suburban) {
    class_density[4] = density;
    return 1.0;
  }
  double sum = 0.0;
  for (int f = 1; f <= 4; ++f)
    if (quien[q + f] == 1) sum += urban_reference[f];
  return density / sum;
}

// Reads the member scale, so generate must store density_scale's result first. With the factor
// 0.1, class 0 gets 10800 and class 1 gets 278. Classes whose flag is not 1 keep the density left
// by an earlier polygon.
void Rfn_Imt2000Traffic::set_urban_densities(int q) {
  for (int f = 1; f <= 4; ++f)
    if (quien[q + f] == 1) class_density[urban_class[f]] = urban_reference[f] * scale;
}

namespace {

// Traffic T[s][b] [Erlang] of one class on the link whose bearer shares are given, and its users
// per square metre; the up link's data volume carries the service's asymmetry factor.
void link_traffic(const Rfn_Imt2000Traffic& m, const Table& shares, bool with_asymmetry, Table& T,
                  const double lambda[imt_services], const double penetration[imt_services], double density,
                  double users[imt_services]) {
  // For services 0 to 2 the volume cancels: duration is volume/rate, so traffic equals
  // lambda*rate/3600 whenever the volume is finite and nonzero. For example, lambda 36 on a 100
  // kbit/s bearer gives 1 Erlang. Services 3 to 5 use lambda*Occupancy*Average_Call_Dur/3600
  // instead.
  for (int s = 0; s < imt_services; ++s) {
    const double volume = with_asymmetry  // [kbit]
                              ? m.F_Asym[s] * m.BitRate_DL[s] * m.Average_Call_Dur[s] * m.Occupancy[s]
                              : m.BitRate_DL[s] * m.Average_Call_Dur[s] * m.Occupancy[s];
    const double mu = 1.0 / m.Average_Call_Dur[s];  // [1/s]
    double traffic = 0.0;                           // [Erlang]
    if (s >= 3) {
      traffic = lambda[s] * m.Occupancy[s] / (mu * 3600.0);
    } else {
      double rate = 0.0;  // [kbit/s]
      for (int b = 0; b < imt_bearers; ++b) rate += shares[s][b] * m.Rp[b] * m.Ep[b];
      const double duration = volume / rate;  // [s]
      traffic = lambda[s] * volume / (duration * 3600.0);
    }
    // Splitting by the shares keeps each row's sum equal to the service's traffic; bearers without
    // a share stay at zero.
    for (int b = 0; b < imt_bearers; ++b) T[s][b] = traffic * shares[s][b];
    // The density is per square kilometre. Dividing by 1e6 gives users per square metre, so a
    // later product with an area in square metres gives a count.
    users[s] = density * penetration[s] / 1e6;  // [users/m^2]
  }
}

}  // namespace

void Rfn_Imt2000Traffic::uplink_traffic(Table& T, const double lambda[imt_services],
                                        const double penetration[imt_services], double density,
                                        double users[imt_services]) const {
  link_traffic(*this, uplink_shares, true, T, lambda, penetration, density, users);
}

void Rfn_Imt2000Traffic::downlink_traffic(Table& T, const double lambda[imt_services],
                                          const double penetration[imt_services], double density,
                                          double users[imt_services]) const {
  link_traffic(*this, downlink_shares, false, T, lambda, penetration, density, users);
}

// Adds rather than assigns, so all flagged classes of one side accumulate in one table, and the
// caller must start E at zero. Each entry is Erlang per user times users per square metre times
// area, which is an expected number of active users.
void Rfn_Imt2000Traffic::accumulate_traffic(const Table& T, double area, Table& E,
                                            const double users[imt_services]) const {
  for (int s = 0; s < imt_services; ++s)
    for (int b = 0; b < imt_bearers; ++b) E[s][b] += T[s][b] * users[s] * area;
}

// The density comes from the caller, not from class_tables, so expected_tries can pass its own
// copy. The link follows the member uplink.
void Rfn_Imt2000Traffic::class_traffic(int cls, double density, double area, Table& E) const {
  double lambda[imt_services];
  double penetration[imt_services];
  double own_density = 0.0;
  class_tables(cls, lambda, penetration, own_density);
  Table T{};
  double users[imt_services];
  if (uplink)
    uplink_traffic(T, lambda, penetration, density, users);
  else
    downlink_traffic(T, lambda, penetration, density, users);
  accumulate_traffic(T, area, E, users);
}

// Every output is reset first. A rural or suburban polygon has a single class, whose expectations
// go to ext; shared marks that the same counts also serve the indoor tries, and in stays empty.
void Rfn_Imt2000Traffic::side_expectations(double area, int q, const double density[imt_classes], Table& ext,
                                           bool& ext_used, Table& in, bool& in_used, bool& shared) const {
  ext = Table{};
  in = Table{};
  ext_used = in_used = shared = false;
  if (quien[q] == environment_rural || quien[q] == environment_suburban) {
    const int cls = quien[q] == environment_rural ? 5 : 4;
    class_traffic(cls, density[cls], area, ext);
    ext_used = shared = true;
    return;
  }
  // Urban: pedestrians and vehicles are outdoor users, business and home users indoor ones.
  for (const int f : {1, 2}) {
    if (quien[q + f] != 1) continue;
    class_traffic(urban_class[f], density[urban_class[f]], area, ext);
    ext_used = true;
  }
  for (const int f : {3, 4}) {
    if (quien[q + f] != 1) continue;
    class_traffic(urban_class[f], density[urban_class[f]], area, in);
    in_used = true;
  }
}

// Uses the member class_density, which generate sets for this polygon first. When shared is set,
// the indoor counts copy the outdoor ones, so the polygon gets twice the tries, each half filtered
// by indoor state.
void Rfn_Imt2000Traffic::class_counts(double area, double ext[imt_bearers], double in[imt_bearers], int q,
                                      kit::random_source& random) const {
  Table outdoor{};
  Table indoor{};
  bool outdoor_used = false;
  bool indoor_used = false;
  bool shared = false;
  side_expectations(area, q, class_density, outdoor, outdoor_used, indoor, indoor_used, shared);
  if (outdoor_used) draw_bearer_counts(ext, outdoor, random);
  if (shared) {
    // One set of counts serves both the outdoor and the indoor tries.
    for (int b = 0; b < imt_bearers; ++b) in[b] = ext[b];
  } else if (indoor_used) {
    draw_bearer_counts(in, indoor, random);
  }
}

// A bearer's count is the sum of independent Poisson draws over the services that put expectation
// on it. Zero entries are skipped and use no random numbers.
void Rfn_Imt2000Traffic::draw_bearer_counts(double counts[imt_bearers], const Table& E,
                                            kit::random_source& random) const {
  for (int b = 0; b < imt_bearers; ++b) {
    counts[b] = 0.0;
    for (int s = 0; s < imt_services; ++s)
      if (E[s][b] > 0.0) counts[b] += poisson_count(E[s][b], random);
  }
}

// Counts the unit-rate exponential gaps that fit below m. The count starts at -1 because the loop
// also counts the draw that crosses m. A mean of 0.3 becomes 300; a count near 300 gives c near
// 0.3, which returns 1 with probability c and otherwise 0, so the mean is kept.
double Rfn_Imt2000Traffic::poisson_count(double m, kit::random_source& random) const {
  // A mean below 1 is drawn a thousand times larger and scaled back, with a chance rounding.
  const bool small_mean = m < 1.0;
  if (small_mean) m *= 1000.0;
  double count = -1.0;
  double sum = 0.0;
  while (sum < m) {
    count += 1.0;
    double u = 0.0;
    random >> u;
    sum += -std::log(u);
  }
  if (!small_mean) return count;
  const double c = count / 1000.0;
  double u = 0.0;
  random >> u;
  return u < c ? std::ceil(c) : std::floor(c);
}

// Maps the draw linearly, so u = 0 gives a and u = 1 gives b.
double Rfn_Imt2000Traffic::uniform_between(double a, double b, kit::random_source& random) const {
  double u = 0.0;
  random >> u;
  return (b - a) * u + a;
}

bool Rfn_Imt2000Traffic::contains(double x, double y) const {
  return current_polygon.side_of(kit::point(x, y)) != -1;
}

// Each try takes the next pair of slots whether it is kept or not, so position advances by 2 per
// try: a count of 3.7 makes 3 tries and moves position by 6. A try is kept only when the host's
// indoor state at the point matches this call's side and the point lies in the polygon.
int Rfn_Imt2000Traffic::place_users(Rfn_TrafficHost& host, kit::random_source& random, Candidates& c,
                                    int& position, int bearer, double count, bool indoor, double xmin, double xmax,
                                    double ymin, double ymax) {
  int kept = 0;
  const int tries = static_cast<int>(count);
  for (int k = 0; k < tries; ++k) {
    const double x = uniform_between(xmin, xmax, random);
    const double y = uniform_between(ymin, ymax, random);
    c.positions[position] = x;
    c.positions[position + 1] = y;
    c.bearers[position] = c.bearers[position + 1] = bearer;
    c.targets[position] = indoor ? Eb_NoUP_In[bearer] : Eb_NoUP_Out[bearer];
    c.targets[position + 1] = indoor ? Eb_NoDL_In[bearer] : Eb_NoDL_Out[bearer];
    const bool keep = host.is_indoor(kit::point(x, y)) == indoor && contains(x, y);
    c.keep[position / 2] = keep ? 1 : 0;
    if (keep) ++kept;
    position += 2;
  }
  return kept;
}

// Walks the bearers in order, placing outdoor tries before indoor ones for each bearer.
// keep_accepted finds each try's slots only by counting, so it must walk in exactly this order.
int Rfn_Imt2000Traffic::place_all_bearers(Rfn_TrafficHost& host, kit::random_source& random, Candidates& c,
                                          double xmin, double xmax, double ymin, double ymax,
                                          const double ext[imt_bearers], const double in[imt_bearers]) {
  int position = 0;
  int kept = 0;
  for (int b = 0; b < imt_bearers; ++b) {
    kept += place_users(host, random, c, position, b, ext[b], false, xmin, xmax, ymin, ymax);
    kept += place_users(host, random, c, position, b, in[b], true, xmin, xmax, ymin, ymax);
  }
  return kept;
}

// Rebuilds the try counts from ext and in with the same truncation as place_users, so position
// lands on the same slots. Appends to out; count ends as the number of entries, two per kept user.
void Rfn_Imt2000Traffic::keep_accepted(Rfn_Imt2000Users& out, const Candidates& c, const double ext[imt_bearers],
                                       const double in[imt_bearers]) const {
  std::size_t position = 0;
  for (int b = 0; b < imt_bearers; ++b) {
    for (const bool indoor : {false, true}) {
      const int tries = static_cast<int>(indoor ? in[b] : ext[b]);
      for (int k = 0; k < tries; ++k, position += 2) {
        if (c.keep[position / 2] == 0) continue;
        out.positions.push_back(c.positions[position]);
        out.positions.push_back(c.positions[position + 1]);
        if (!uplink && b > 4) {
          // Down-link users of the two fastest bearers are carried on bearer 4 in the up link.
          out.bearers.push_back(4);
          out.targets.push_back(indoor ? Eb_NoUP_In[4] : Eb_NoUP_Out[4]);
        } else {
          out.bearers.push_back(c.bearers[position]);
          out.targets.push_back(c.targets[position]);
        }
        out.bearers.push_back(c.bearers[position + 1]);
        out.targets.push_back(c.targets[position + 1]);
      }
    }
  }
  out.count = static_cast<int>(out.positions.size());
}

void Rfn_Imt2000Traffic::generate_polygon(Rfn_TrafficHost& host, kit::random_source& random, Rfn_Imt2000Users& out,
                                          int q, double xmin, double xmax, double ymin, double ymax) {
  // Tries are spread over the whole box and those outside the polygon are dropped, so expecting
  // users for the box area leaves roughly the polygon's share kept.
  const double area = (xmax - xmin) * (ymax - ymin);  // of the box [m^2]
  double ext[imt_bearers] = {};
  double in[imt_bearers] = {};
  class_counts(area, ext, in, q, random);
  int total = 0;
  // Truncating each count as place_users does makes total the exact number of tries, so the arrays
  // below hold every slot that place_all_bearers fills.
  for (int b = 0; b < imt_bearers; ++b) total += static_cast<int>(ext[b]) + static_cast<int>(in[b]);
  for (int b = 0; b < imt_bearers; ++b) {
    std::cout << "int " << b << " " << in[b] << "\n";
    std::cout << "ext " << b << " " << ext[b] << "\n";
  }
  std::cout << "n_e " << 2 * total << "\n";
  if (total == 0) std::cout << "n==0??\n";
  Candidates c;
  c.positions.assign(2 * static_cast<std::size_t>(total), 0.0);
  c.bearers.assign(2 * static_cast<std::size_t>(total), 0);
  c.targets.assign(2 * static_cast<std::size_t>(total), 0.0);
  c.keep.assign(static_cast<std::size_t>(total), 0);
  place_all_bearers(host, random, c, xmin, xmax, ymin, ymax, ext, in);
  keep_accepted(out, c, ext, in);
}

namespace {

// Walks the polygons of a model: the vertices of polygon i follow those of polygons 0 to i-1.
// False when the counts run past the vertex list or a flag or density is missing.
bool polygon_vertices(const Rfn_Imt2000Traffic& model, int i, std::size_t& next, std::vector<kit::point>& vertices) {
  // All three per-polygon arrays must reach polygon i before its vertices are taken. next carries
  // the running offset into vertex_list between calls, so polygons must be visited in order from
  // 0.
  if (i >= static_cast<int>(model.vertex_counts.size()) || 5 * static_cast<std::size_t>(i) + 5 > model.quien.size() ||
      i >= static_cast<int>(model.densidad.size()))
    return false;
  const int count = model.vertex_counts[i];
  if (count < 0 || next + static_cast<std::size_t>(count) > model.vertex_list.size()) return false;
  vertices.assign(model.vertex_list.begin() + static_cast<std::ptrdiff_t>(next),
                  model.vertex_list.begin() + static_cast<std::ptrdiff_t>(next + count));
  next += static_cast<std::size_t>(count);
  return true;
}

}  // namespace

// Works on a copy of class_density, so checking before generation changes no member. The urban
// branch repeats density_scale and set_urban_densities inline.
double Rfn_Imt2000Traffic::expected_tries() const {
  // The same walk as a generation, with the densities it would set kept aside.
  double density[imt_classes];
  for (int c = 0; c < imt_classes; ++c) density[c] = class_density[c];
  double tries = 0.0;
  std::size_t next = 0;
  std::vector<kit::point> vertices;
  for (int i = 0; i < polygon_count && polygon_vertices(*this, i, next, vertices); ++i) {
    if (vertices.empty()) continue;
    const kit::polygon poly(vertices);
    const double area = (poly.xmax() - poly.xmin()) * (poly.ymax() - poly.ymin());
    const int q = 5 * i;
    if (quien[q] == environment_rural) {
      density[5] = densidad[i];
    } else if (quien[q] == environment_suburban) {
      density[4] = densidad[i];
    } else if (quien[q] == environment_urban) {
      double sum = 0.0;
      for (int f = 1; f <= 4; ++f)
        if (quien[q + f] == 1) sum += urban_reference[f];
      const double s = densidad[i] / sum;
      for (int f = 1; f <= 4; ++f)
        if (quien[q + f] == 1) density[urban_class[f]] = urban_reference[f] * s;
    }
    Table outdoor{};
    Table indoor{};
    bool outdoor_used = false;
    bool indoor_used = false;
    bool shared = false;
    side_expectations(area, q, density, outdoor, outdoor_used, indoor, indoor_used, shared);
    // Shared counts are placed twice, once outdoor and once indoor, hence the factor 2.
    if (outdoor_used) tries += positive_sum(outdoor) * (shared ? 2.0 : 1.0);
    if (indoor_used) tries += positive_sum(indoor);
  }
  return tries;
}

bool Rfn_Imt2000Traffic::generate(Rfn_TrafficHost& host, kit::random_source& random, Rfn_Imt2000Users& out) {
  const double tries = expected_tries();
  // Written as a negation so that a NaN expectation, for which every comparison is false, is
  // refused too.
  if (!(tries <= max_imt_expected_users)) {
    error_text =
        "The traffic model expects more than 1000000 mobile users; no users were generated. "
        "Check the densities of the user-parameter file.";
    return false;
  }
  // Starts empty because keep_accepted only appends, across all polygons.
  out = Rfn_Imt2000Users{};
  bit_rate_table(out.rates, out.length);
  std::size_t next = 0;
  std::vector<kit::point> vertices;
  for (int i = 0; i < polygon_count && polygon_vertices(*this, i, next, vertices); ++i) {
    const int before = out.count;
    if (set_polygon(vertices)) {
      double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
      bounding_box(xmin, xmax, ymin, ymax);
      // The order matters: scale must be stored before set_urban_densities reads it, and the class
      // densities must be set before generate_polygon uses them.
      scale = density_scale(5 * i);
      if (quien[5 * i] == environment_urban) set_urban_densities(5 * i);
      generate_polygon(host, random, out, 5 * i, xmin, xmax, ymin, ymax);
    }
    if (out.count == before) std::cout << "n==0??\n";
  }
  return true;
}
