#include "propagation/xia_bertoni.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "maps/bitvector.h"

namespace {
constexpr double pi = std::numbers::pi;
constexpr double speed_of_light = 299792458.0;  // [m/s]
constexpr double min_diffraction_angle = 0.01;  // [rad]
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
  if (!terrain->profile(tx.cell_x, tx.cell_y, rx.cell_x, rx.cell_y, profile) || profile.n < 1) {
    // A cell off the height field has no profile: the link is taken as over open ground.
    return open_ground_gain(tx, rx);
  }
  const std::uint8_t* flags = profile.building.data();
  return profile_gain(tx, rx, profile.heights.data(), [flags](int i) { return flags[i] != 0; },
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
  return profile_gain(tx, rx, h.data(),
                      [&flags](int i) { return flags.test(static_cast<std::uint32_t>(i)); }, n);
}

template <class Building>
double Rfn_XiaBertoni::profile_gain(const Rfn_Tx& tx, const Rfn_Rx& rx, const double* h,
                                    Building building, int n) {
  // Street level: runs linearly from the first open cell's height h0 to the last one's h1.
  double h0 = h[0];
  for (int i = 0; i < n; ++i) {
    if (!building(i)) {
      h0 = h[i];
      break;
    }
  }
  double h1 = h[n - 1];
  for (int i = n - 1; i >= 0; --i) {
    if (!building(i)) {
      h1 = h[i];
      break;
    }
  }
  const bool indoor = building(n - 1) && rx.position.z <= h[n - 1] - h1;
  const double slope = n > 1 ? (h1 - h0) / (n - 1) : 0.0;  // [m per cell]
  hTx = h[0] - h0 + tx.position.z;
  hRx = rx.position.z;

  // Walk the cells: building runs with their mean height over the street level, street runs.
  bool in_run = building(0);
  int run_cells = 0;
  double run_excess = 0.0;   // sum of the run's heights over the street level [m]
  double sum_of_means = 0.0;
  int runs = 0;
  int street_run = 0;
  int street_cells = 0;
  int streets = building(0) ? 0 : 1;
  double product = 1.0;  // product of the street runs ended by a building run
  street_runs.clear();    // those runs in order, for the logarithm when the product overflows
  for (int i = 0; i < n; ++i) {
    const bool b = building(i);
    // A building cell's height over the street level [m]; street cells need none.
    double excess = 0.0;
    if (b) {
      excess = h[i] - i * slope - h0;
      if (!(excess > 0.0)) excess = 0.0;  // also a value that is not a number
    }
    if (in_run && b) {
      run_excess += excess;
      ++run_cells;
    } else if (in_run) {
      if (run_excess > 0.0) {
        sum_of_means += run_excess / run_cells;
        ++runs;
        ++streets;
        ++street_run;
        ++street_cells;
      } else {  // a run no higher than the street counts as street
        street_run += run_cells + 1;
        street_cells += run_cells + 1;
      }
      run_excess = 0.0;
      run_cells = 0;
      in_run = false;
    } else if (b) {
      run_excess += excess;
      run_cells = 1;
      if (geometric) {
        product *= street_run;
        street_runs.push_back(street_run);
      }
      street_run = 0;
      in_run = true;
    } else {
      ++street_run;
      ++street_cells;
    }
  }
  // A building run still open at the last cell is not counted, and the street run that reaches
  // the last cell is not multiplied into the product.

  hB = runs > 0 ? sum_of_means / runs : 0.0;
  d = runs > 0 ? R / runs : R;
  if (streets == 0) {
    w = 0.0;
  } else if (geometric) {
    double mean_run;
    if (std::isinf(product)) {
      double log_product = 0.0;
      for (int run : street_runs) log_product += std::log(static_cast<double>(run));
      mean_run = std::exp(log_product / streets);
    } else {
      mean_run = std::pow(product, 1.0 / streets);
    }
    w = (R / n) * mean_run;
  } else {
    w = (street_cells * R) / (n * static_cast<double>(streets));
  }
  dhTx = std::abs(hTx - hB);
  dhRx = std::abs(hRx - hB);

  double loss = free_space();
  if (!(w == 0.0 || d == R)) loss = loss * rooftop_to_street() * multiple_screen();
  if (indoor) loss = loss * indoor_factor;
  return tx.gain * rx.gain * loss;
}
