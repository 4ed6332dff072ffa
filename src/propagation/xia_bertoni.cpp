#include "propagation/xia_bertoni.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "maps/bitvector.h"

namespace {
constexpr double pi = std::numbers::pi;
constexpr double speed_of_light = 299792458.0;  // [m/s]
constexpr double min_diffraction_angle = 0.01;  // [rad]

// A double in the low lane of a vector register, so that masking it costs no moves between
// registers; the plain double where there are no such registers. Each operation is the scalar
// one of the same name.
struct Lane {
#if defined(__SSE2__) && defined(__x86_64__)
  __m128d v;
  static Lane of(double x) { return {_mm_set_sd(x)}; }
  static Lane of(std::int32_t x) { return {_mm_cvtsi32_sd(_mm_setzero_pd(), x)}; }
  // x when `building` is 1, +0.0 when it is 0.
  static Lane mask(std::uint64_t building) {
    return {_mm_castsi128_pd(_mm_cvtsi64_si128(static_cast<long long>(0 - building)))};
  }
  Lane operator+(Lane o) const { return {_mm_add_sd(v, o.v)}; }
  Lane operator-(Lane o) const { return {_mm_sub_sd(v, o.v)}; }
  Lane operator*(Lane o) const { return {_mm_mul_sd(v, o.v)}; }
  Lane operator&(Lane keep) const { return {_mm_and_pd(v, keep.v)}; }
  // The value when it is greater than 0, else +0.0 (also for a value that is not a number).
  Lane positive() const { return {_mm_max_sd(v, _mm_setzero_pd())}; }
  double value() const { return _mm_cvtsd_f64(v); }
#else
  double v;
  static Lane of(double x) { return {x}; }
  static Lane of(std::int32_t x) { return {static_cast<double>(x)}; }
  static Lane mask(std::uint64_t building) { return {std::bit_cast<double>(std::uint64_t{0} - building)}; }
  Lane operator+(Lane o) const { return {v + o.v}; }
  Lane operator-(Lane o) const { return {v - o.v}; }
  Lane operator*(Lane o) const { return {v * o.v}; }
  Lane operator&(Lane keep) const {
    return {std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) & std::bit_cast<std::uint64_t>(keep.v))};
  }
  Lane positive() const { return {v > 0.0 ? v : 0.0}; }
  double value() const { return v; }
#endif
};

// A profile held in arrays: heights h[0..n-1] and a building test per entry.
template <class Building>
struct ArrayCells {
  const double* h;
  Building is_building;
  int n;
  using Height = double;

  // Reads the cells from entry i on, one entry further by step each time.
  struct Cursor {
    const ArrayCells* cells;
    int i;
    int step;
    // The height of the current cell [m]; 1 for a building, else 0. Then moves on.
    std::uint32_t next(double& height) {
      height = cells->h[i];
      const std::uint32_t building = cells->is_building(i) ? 1 : 0;
      i += step;
      return building;
    }
  };
  Cursor cursor() const { return {this, 0, 1}; }
  Cursor back_cursor() const { return {this, n - 1, -1}; }
};

// A profile read straight from the terrain's row-major heights and building flags along the line
// of cells: nothing is copied, each cell is read where the walk reaches it.
struct TerrainCells {
  const std::int16_t* heights;
  const std::uint8_t* flags;
  Rfn_IndexSteps first;  // the walk at the station's cell
  Rfn_IndexSteps last;   // the walk at the user's cell
  using Height = std::int32_t;  // [m], the 16-bit value

  template <bool forward>
  struct Cursor {
    const std::int16_t* heights;
    const std::uint8_t* flags;
    Rfn_IndexSteps walk;
    std::uint32_t next(Height& height) {
      const std::int64_t k = walk.at;
      if constexpr (forward)
        walk.advance();
      else
        walk.retreat();
      height = heights[k];
      return flags[k];  // decoded as 1 or 0
    }
  };
  Cursor<true> cursor() const { return {heights, flags, first}; }
  Cursor<false> back_cursor() const { return {heights, flags, last}; }
};

}  // namespace

Rfn_XiaBertoni::Rfn_XiaBertoni(Rfn_Terrain* terrain_, double frequency, double rmax,
                               double height_tolerance, bool geometric_, double a, double b,
                               double c0, double f0, double indoor_attenuation)
    : terrain(terrain_),
      profile_capacity(terrain_ != nullptr ? terrain_->profile_capacity() : 0),
      f(frequency * 1e9),
      lambda(speed_of_light / (frequency * 1e9)),
      Rmax(rmax),
      A(a),
      B(b),
      C0(c0),
      F0(f0),
      indoor_factor(1.0 / indoor_attenuation),
      tolerance(height_tolerance),
      geometric(geometric_) {
  if (terrain != nullptr) terrain->ref();
  profile.with_cells = false;  // the gain reads heights and flags only
  profile.reserve(profile_capacity);
  street_runs.reserve(profile_capacity);
  change_bits.resize(profile_capacity / 64 + 1);
  run_sums.resize(profile_capacity);
}

Rfn_XiaBertoni::~Rfn_XiaBertoni() {
  if (terrain != nullptr) terrain->unref();
}

Rfn_XiaBertoni::Regime Rfn_XiaBertoni::regime() const {
  if (hTx > hB && hB / hTx < tolerance) return Regime::above;
  if (hTx < hB && hTx / hB < tolerance) return Regime::below;
  return Regime::near_roof;
}

double Rfn_XiaBertoni::free_space() const {
  const double l = lambda / (4.0 * pi * R);
  return regime() == Regime::above ? l * l : 2.0 * l * l;
}

double Rfn_XiaBertoni::rooftop_to_street() const {
  const double r = std::sqrt(dhRx * dhRx + w * w * 0.25);  // [m]
  double theta = std::atan(2.0 * dhRx / w);                // [rad]
  if (theta < min_diffraction_angle) theta = min_diffraction_angle;
  const double t = 1.0 / theta - 1.0 / (2.0 * pi + theta);
  return lambda / (2.0 * pi * pi * r) * t * t;
}

double Rfn_XiaBertoni::multiple_screen() const {
  switch (regime()) {
    case Regime::above:
      return A * std::pow((dhTx / R) * std::sqrt(d / lambda), B);
    case Regime::below: {
      const double q = d / (2.0 * pi * (R - d));
      const double rho = std::sqrt(dhTx * dhTx + d * d);
      const double phi = -std::atan2(dhTx, d);
      const double t = 1.0 / phi - 1.0 / (2.0 * pi + phi);
      return q * q * lambda / rho * t * t;
    }
    case Regime::near_roof:
      break;
  }
  return (d * d) / (R * R);
}

double Rfn_XiaBertoni::far_distance() const {
  return 1.0 / std::pow(10.0, (C0 + F0 * std::log10(R)) * 0.1);
}

bool Rfn_XiaBertoni::gain_without_profile(const Rfn_Tx& tx, const Rfn_Rx& rx, double& result) {
  R = std::max(tx.planar_position().distance(rx.planar_position()), min_link_distance);
  if (R > Rmax) {
    result = tx.gain * rx.gain * far_distance();
    return true;
  }
  if (terrain == nullptr) {
    result = open_ground_gain(tx, rx);
    return true;
  }
  return false;
}

double Rfn_XiaBertoni::open_ground_gain(const Rfn_Tx& tx, const Rfn_Rx& rx) {
  hB = 0.0;
  hTx = tx.position.z;
  return tx.gain * rx.gain * free_space();
}

double Rfn_XiaBertoni::gain(const Rfn_Tx& tx, const Rfn_Rx& rx) {
  double result = 0.0;
  if (gain_without_profile(tx, rx, result)) return result;
  const Rfn_Grid& grid = terrain->grid();
  const auto inside = [&grid](std::int32_t i, std::int32_t j) {
    return i >= 0 && j >= 0 && static_cast<std::uint32_t>(i) < grid.nx && static_cast<std::uint32_t>(j) < grid.ny;
  };
  if (terrain->clutter != nullptr && terrain->cells_decoded() && inside(tx.cell_x, tx.cell_y) &&
      inside(rx.cell_x, rx.cell_y)) {
    // The line of cells read in place from the decoded cells.
    const Rfn_LineSteps line(tx.cell_x, tx.cell_y, rx.cell_x, rx.cell_y);
    const std::int64_t nx = grid.nx;
    const TerrainCells cells{terrain->height_cells().data(), terrain->building_cells().data(),
                             Rfn_IndexSteps(line, tx.cell_x, tx.cell_y, nx),
                             Rfn_IndexSteps::from_last(line, rx.cell_x, rx.cell_y, nx)};
    return profile_gain(tx, rx, cells, static_cast<int>(line.steps));
  }
  if (!terrain->profile(tx.cell_x, tx.cell_y, rx.cell_x, rx.cell_y, profile) || profile.n < 1) {
    // A cell off the height field has no profile: the link is taken as over open ground.
    return open_ground_gain(tx, rx);
  }
  const std::uint8_t* flags = profile.building.data();
  const auto building = [flags](int i) { return flags[i] != 0; };
  return profile_gain(tx, rx, ArrayCells<decltype(building)>{profile.heights.data(), building, profile.n},
                      profile.n);
}

double Rfn_XiaBertoni::gain_along(const Rfn_Tx& tx, const Rfn_Rx& rx, const std::vector<double>& h,
                                  const Rfn_TxBitvector& flags, int k) {
  double result = 0.0;
  if (gain_without_profile(tx, rx, result)) return result;
  // Only entries present in both the heights and the flags are read.
  const int size = static_cast<int>(std::min<std::size_t>(h.size(), flags.nbits));
  const int n = std::min(k, size);
  if (n < 1) return open_ground_gain(tx, rx);
  const auto building = [&flags](int i) { return flags.test(static_cast<std::uint32_t>(i)); };
  return profile_gain(tx, rx, ArrayCells<decltype(building)>{h.data(), building, n}, n);
}

namespace {

// One end of a profile, read inwards from it: the end cell and the nearest open cell.
struct ProfileEnd {
  double cell;             // height of the end cell [m]
  double street;           // height of the nearest open cell (of the end cell when none is open) [m]
  std::uint32_t building;  // 1 when the end cell is a building, else 0
};

// Reads up to n cells from a cursor until one is open ground.
template <class Height, class Cursor>
[[gnu::always_inline]] inline ProfileEnd profile_end(Cursor cursor, int n) {
  Height end_height{};
  const std::uint32_t end_building = cursor.next(end_height);
  Height h = end_height;
  std::uint32_t building = end_building;
  for (int i = 1; building != 0 && i < n; ++i) building = cursor.next(h);
  const double cell = static_cast<double>(end_height);
  return {cell, building != 0 ? cell : static_cast<double>(h), end_building};
}

// The street level: it runs linearly from the station's end (h0) to the user's end (h1).
struct StreetLevel {
  ProfileEnd station;  // street level h0 at cell 0
  ProfileEnd user;     // street level h1 at cell n-1
  double slope;        // [m per cell]
};

template <class Cells>
[[gnu::always_inline]] inline StreetLevel street_level(const Cells& cells, int n) {
  using Height = typename Cells::Height;
  const ProfileEnd station = profile_end<Height>(cells.cursor(), n);
  const ProfileEnd user = profile_end<Height>(cells.back_cursor(), n);
  return {station, user, n > 1 ? (user.street - station.street) / (n - 1) : 0.0};
}

// The walk's record of a profile of n cells: a bit per cell, set where street and building
// alternate (cell k: bit k % 64 of word k / 64), and per cell the heights over the street level
// summed over the building run before it [m].
struct CellChanges {
  const std::uint64_t* change_words;
  const double* run_sums;
  int n;
  bool starts_in_building;  // the station's cell is a building
};

// Walks the cells, recording where street and building alternate, into buffers grown to n cells
// if they are shorter. Every cell is handled the same way whatever it holds, without a branch on
// what was read and with writes to places that do not depend on it: its height over the street
// level [m] is formed and enters the run's sum masked to +0.0 on open ground, a street cell sets
// the sum to +0.0, as a new run starts from, and the sum before the cell and whether the cell
// differs from the one before are written at the cell's own place.
template <class Cells>
[[gnu::always_inline]] inline CellChanges walk_cells(const Cells& cells, int n, const StreetLevel& level,
                                                     std::vector<std::uint64_t>& change_bits,
                                                     std::vector<double>& run_sums) {
  using Height = typename Cells::Height;
  if (run_sums.size() < static_cast<std::size_t>(n)) {
    run_sums.resize(static_cast<std::size_t>(n));
    change_bits.resize(static_cast<std::size_t>(n) / 64 + 1);
  }
  std::uint64_t* change_word = change_bits.data();
  double* run_sum = run_sums.data();
  std::uint64_t before = level.station.building;
  Lane run_excess = Lane::of(0.0);  // sum of the run's heights over the street level [m]
  Lane position = Lane::of(0.0);    // the cell's number
  const Lane one = Lane::of(1.0), rise = Lane::of(level.slope), street = Lane::of(level.station.street);
  auto walk = cells.cursor();
  for (std::int64_t from = 0; from < n; from += 64) {
    const std::int64_t to = std::min<std::int64_t>(n, from + 64);
    std::uint64_t word = 0;
    for (std::int64_t i = from; i < to; ++i) {
      Height height;
      const std::uint64_t b = walk.next(height);
      const Lane keep = Lane::mask(b);
      const Lane excess = (Lane::of(height) - position * rise - street).positive();
      run_sum[i] = run_excess.value();
      word |= (b ^ before) << (i - from);
      run_excess = (run_excess & keep) + (excess & keep);
      position = position + one;
      before = b;
    }
    change_word[from / 64] = word;
  }
  return {change_word, run_sum, n, level.station.building != 0};
}

// The runs of a profile, in the terms of the street averages.
struct Runs {
  double sum_of_means;    // the building runs' mean heights over the street level, summed [m]
  int buildings;          // building runs
  int streets;            // street runs
  int street_cells;       // cells of the street runs
  double street_product;  // product of the street runs ended by a building run [cells]
};

// The building and street runs in cell order, read from the walk's changes word by word. A
// building run still open at the last cell is not counted, and the street run that reaches the last cell is not multiplied
// into the product. In geometric mode the multiplied street runs are also kept in street_runs,
// in order, for the logarithm when their product overflows.
[[gnu::always_inline]] inline Runs building_runs(const CellChanges& walk, bool geometric,
                                                 std::vector<int>& street_runs) {
  const int n = walk.n;
  bool in_run = walk.starts_in_building;
  int run_start = 0;  // first cell of the current building run
  double sum_of_means = 0.0;
  int buildings = 0;
  int street_run = 0;
  int street_cells = 0;
  int streets = in_run ? 0 : 1;
  double product = 1.0;  // product of the street runs ended by a building run
  street_runs.clear();
  int next_cell = 0;  // the first cell not yet counted
  for (int word_at = 0; word_at * 64 < n; ++word_at) {
    for (std::uint64_t word = walk.change_words[word_at]; word != 0; word &= word - 1) {
      const int cell = word_at * 64 + std::countr_zero(word);
      if (in_run) {  // a street cell ends the building run
        const double run_excess = walk.run_sums[cell];
        const int run_cells = cell - run_start;
        if (run_excess > 0.0) {
          sum_of_means += run_excess / run_cells;
          ++buildings;
          ++streets;
          ++street_run;
          ++street_cells;
        } else {  // a run no higher than the street counts as street
          street_run += run_cells + 1;
          street_cells += run_cells + 1;
        }
        in_run = false;
      } else {  // street cells up to a building cell that starts a run
        street_run += cell - next_cell;
        street_cells += cell - next_cell;
        if (geometric) {
          product *= street_run;
          street_runs.push_back(street_run);
        }
        street_run = 0;
        run_start = cell;
        in_run = true;
      }
      next_cell = cell + 1;
    }
  }
  if (!in_run) street_cells += n - next_cell;
  return {sum_of_means, buildings, streets, street_cells, product};
}

// Mean street width [m] over a profile of n cells spanning R [m]: the street runs averaged
// geometrically or arithmetically, in cells, times the cell length R / n.
[[gnu::always_inline]] inline double mean_street_width(const Runs& runs, double R, int n, bool geometric,
                                                       const std::vector<int>& street_runs) {
  if (runs.streets == 0) return 0.0;
  if (!geometric) return (runs.street_cells * R) / (n * static_cast<double>(runs.streets));
  double mean_run;
  if (std::isinf(runs.street_product)) {
    double log_product = 0.0;
    for (int run : street_runs) log_product += std::log(static_cast<double>(run));
    mean_run = std::exp(log_product / runs.streets);
  } else {
    mean_run = std::pow(runs.street_product, 1.0 / runs.streets);
  }
  return (R / n) * mean_run;
}

}  // namespace

template <class Cells>
double Rfn_XiaBertoni::profile_gain(const Rfn_Tx& tx, const Rfn_Rx& rx, const Cells& cells, int n) {
  const StreetLevel level = street_level(cells, n);
  const bool indoor = level.user.building != 0 && rx.position.z <= level.user.cell - level.user.street;
  hTx = level.station.cell - level.station.street + tx.position.z;
  hRx = rx.position.z;

  const CellChanges changes = walk_cells(cells, n, level, change_bits, run_sums);
  const Runs runs = building_runs(changes, geometric, street_runs);

  // The averages over the runs, then the loss.
  hB = runs.buildings > 0 ? runs.sum_of_means / runs.buildings : 0.0;
  d = runs.buildings > 0 ? R / runs.buildings : R;
  w = mean_street_width(runs, R, n, geometric, street_runs);
  dhTx = std::abs(hTx - hB);
  dhRx = std::abs(hRx - hB);

  double loss = free_space();
  if (!(w == 0.0 || d == R)) loss = loss * rooftop_to_street() * multiple_screen();
  if (indoor) loss = loss * indoor_factor;
  return tx.gain * rx.gain * loss;
}

Rfn_XiaBertoniParameters xia_bertoni_parameters(const Rfn_PlannerParameters& planner) {
  return {planner.frequency,           planner.max_cell_radius,      planner.height_tolerance,
          planner.geometric_averaging, planner.lmsd_linear_constant, planner.lmsd_exponent,
          planner.far_pathloss_constant, planner.far_pathloss_factor, planner.indoor_attenuation};
}

std::unique_ptr<Rfn_XiaBertoni> make_xia_bertoni(Rfn_Terrain* terrain, const Rfn_XiaBertoniParameters& p) {
  return std::make_unique<Rfn_XiaBertoni>(terrain, p.frequency, p.max_cell_radius, p.height_tolerance,
                                          p.geometric_averaging, p.lmsd_linear_constant, p.lmsd_exponent,
                                          p.far_pathloss_constant, p.far_pathloss_factor, p.indoor_attenuation);
}
