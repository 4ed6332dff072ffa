#include "network/station.h"

#include <cfloat>
#include <charconv>
#include <type_traits>

#include "kit/format.h"
#include "maps/grid.h"

namespace {
// Boltzmann constant [J/K] and the offset of the Celsius scale [K] as the link budget uses them.
constexpr double boltzmann = 1.380658e-23;
constexpr double celsius_offset = 273.18;

int angle_origin_x = 0;
int angle_origin_y = 0;

// Reads one white-space separated token and converts all of it (an optional leading "+" allowed).
// A token that is not wholly a finite number sets the stream's fail state, so "12x" or "1.5.2" is
// a malformed record rather than a number followed by the start of the next one. A bad last token
// of a file without a final line break leaves the stream failed but not at its end: the readers'
// callers take a stream at its end for the normal end of the file.
template <class T>
bool read_number(std::istream& in, T& value) {
  std::string token;
  if (!(in >> token)) return false;
  const char* first = token.data();
  const char* last = first + token.size();
  if (first != last && *first == '+') {
    ++first;
    if (first != last && (*first == '+' || *first == '-')) first = last;  // two signs
  }
  T parsed{};
  const auto [end, error] = std::from_chars(first, last, parsed);
  bool ok = error == std::errc() && end == last && first != last;
  if constexpr (std::is_floating_point_v<T>) ok = ok && std::isfinite(parsed);
  if (!ok) {
    in.clear((in.rdstate() & ~std::ios::eofbit) | std::ios::failbit);
    return false;
  }
  value = parsed;
  return true;
}
}  // namespace

Rfn_Tx::Rfn_Tx(const kit::d3_point& pos, const std::string& lab, int num, double max_pow,
               double pilot_pow, double max_channel_pow, double antenna_gain, double noise_fig,
               double orthogonality_factor, int stat)
    : label(lab),
      number(num),
      position(pos),
      status(stat),
      max_power(max_pow),
      pilot_power(pilot_pow),
      max_channel_power(max_channel_pow),
      gain(antenna_gain),
      noise_figure(noise_fig),
      orthogonality(orthogonality_factor) {}

double Rfn_Tx::distance(const Rfn_Rx& rx) const {
  const double dz = position.z - rx.position.z;
  return std::sqrt(dz * dz + planar_position().sqr_dist(rx.planar_position()));
}

double Rfn_Tx::thermal_noise(double temperature, double bandwidth) const {
  return (celsius_offset + temperature) * boltzmann * bandwidth * noise_figure;
}

void Rfn_Tx::locate(const Rfn_Grid& grid) {
  const kit::point p = planar_position();
  cell_x = grid.index_of_x(p);
  cell_y = grid.index_of_y(p);
}

bool Rfn_Tx::read(std::istream& in, double height, int order) {
  int file_number = 0;  // read and dropped
  if (!read_number(in, file_number)) return false;  // end of the file, or a malformed number
  double x = 0.0;
  double y = 0.0;
  if (!read_number(in, x) || !read_number(in, y)) return false;
  position = kit::d3_point(x, y, height);
  number = -1;
  cell_x = 0;
  cell_y = 0;
  status = tx_usable;
  label = station_label(order);
  return true;
}

Rfn_Rx::Rfn_Rx(const kit::d3_point& pos, int num, double ebn0_dl, double ebn0_ul, double noise_fig,
               double max_pow, double min_pow, double antenna_gain, double activity_factor,
               double dl_rate, double ul_rate, int service)
    : number(num),
      position(pos),
      ebn0_downlink(ebn0_dl),
      ebn0_uplink(ebn0_ul),
      noise_figure(noise_fig),
      max_power(max_pow),
      min_power(min_pow),
      gain(antenna_gain),
      activity(activity_factor),
      dl_bitrate(dl_rate),
      ul_bitrate(ul_rate),
      service_class(service) {}

double Rfn_Rx::thermal_noise(double temperature, double bandwidth) const {
  return (celsius_offset + temperature) * boltzmann * bandwidth * noise_figure;
}

void Rfn_Rx::locate(const Rfn_Grid& grid) {
  const kit::point p = planar_position();
  cell_x = grid.index_of_x(p);
  cell_y = grid.index_of_y(p);
}

std::istream& operator>>(std::istream& in, Rfn_Rx& rx) {
  int number = 0;
  double x = 0.0;
  double y = 0.0;
  if (read_number(in, number) && read_number(in, x) && read_number(in, y)) {
    rx.number = number;
    rx.position = kit::d3_point(x, y, rx.position.z);
  }
  return in;
}

std::string station_label(int number) { return kit::format("BS%04d", number); }

namespace {
// A list with stations always gives one: when every distance overflows the largest finite
// double (coordinates near the limits of a double), the first station stands.
template <class It>
It nearest_in(It first, It last, const kit::point& p) {
  if (first == last) return last;
  if (std::next(first) == last) return first;
  double best = DBL_MAX;
  It result = first;
  for (It it = first; it != last; ++it) {
    const double d = p.distance(it->planar_position());
    if (d < best) {
      best = d;
      result = it;
    }
  }
  return result;
}

int compare_values(double a, double b) {
  if (a > b) return 1;
  if (a == b) return 0;
  return -1;  // smaller, or not ordered
}
}  // namespace

std::list<Rfn_Tx>::iterator nearest_tx(std::list<Rfn_Tx>& stations, const kit::point& p) {
  return nearest_in(stations.begin(), stations.end(), p);
}

std::list<Rfn_Tx>::const_iterator nearest_tx(const std::list<Rfn_Tx>& stations,
                                             const kit::point& p) {
  return nearest_in(stations.cbegin(), stations.cend(), p);
}

int compare_tx_x(const Rfn_Tx& a, const Rfn_Tx& b) { return compare_values(a.position.x, b.position.x); }
int compare_tx_y(const Rfn_Tx& a, const Rfn_Tx& b) { return compare_values(a.position.y, b.position.y); }

void set_angle_origin(const Rfn_Tx& origin) {
  angle_origin_x = origin.cell_x;
  angle_origin_y = origin.cell_y;
}

void set_angle_origin(const Rfn_Rx& origin) {
  angle_origin_x = origin.cell_x;
  angle_origin_y = origin.cell_y;
}

int compare_rx_angle(const Rfn_Rx& a, const Rfn_Rx& b) {
  const double angle_a = std::atan2(static_cast<double>(a.cell_y - angle_origin_y),
                                    static_cast<double>(a.cell_x - angle_origin_x));
  const double angle_b = std::atan2(static_cast<double>(b.cell_y - angle_origin_y),
                                    static_cast<double>(b.cell_x - angle_origin_x));
  if (angle_a < angle_b) return -1;
  if (angle_a > angle_b) return 1;
  return 0;
}
