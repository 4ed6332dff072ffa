// The IMT-2000 traffic model's defaults and table access.
#include "traffic/imt2000_traffic.h"

#include <cmath>

namespace {

// Per class: Lambda by service, Penetration_Rate by service, class_density [users/km^2].
struct ClassDefaults {
  double lambda[imt_services];
  double penetration[imt_services];
  double density;
};

// Rows follow the class order 0 to 5. Within each row, the six lambda and penetration entries
// follow the same service order as the per-service tables below.
constexpr ClassDefaults class_defaults[imt_classes] = {
    {{0.06, 0.06, 0.03, 0.06, 0.03, 0.6}, {0.047, 0.077, 0.25, 0.005, 0.1, 0.6}, 108000.0},
    {{0.004, 0.004, 0.002, 0.004, 0.002, 0.6}, {0.047, 0.077, 0.25, 0.005, 0.1, 0.6}, 695.0},
    {{0.06, 0.06, 0.03, 0.06, 0.03, 0.13}, {0.047, 0.047, 0.25, 0.005, 0.1, 0.6}, 380.0},
    {{0.12, 0.12, 0.06, 0.12, 0.06, 1.0}, {0.05, 0.08, 0.25, 0.01, 0.1, 0.6}, 180000.0},
    {{0.06, 0.06, 0.03, 0.06, 0.03, 0.13}, {0.047, 0.047, 0.25, 0.005, 0.1, 0.6}, 7200.0},
    {{0.004, 0.004, 0.002, 0.004, 0.002, 0.5}, {0.047, 0.047, 0.25, 0.005, 0.1, 0.6}, 36.0},
};

constexpr double default_occupancy[imt_services] = {1, 1, 1, 0.8, 1, 0.5};
constexpr double default_call_duration[imt_services] = {53.3, 13.9, 30, 180, 156, 120};  // [s]
constexpr double default_bitrate_dl[imt_services] = {2000, 384, 14, 128, 14, 16};          // [kbit/s]
constexpr double default_asymmetry[imt_services] = {0.005, 0.026, 1, 1, 1, 1};

// Per bearer, in the same order as the four Eb/N0 tables and Ep. Rp is the bearer's bit rate in
// kbit/s.
constexpr double default_rp[imt_bearers] = {8, 64, 144, 384, 30.4, 60.8, 243.2};  // [kbit/s]
constexpr double default_ep[imt_bearers] = {1, 1, 1, 1, 0.9, 0.9, 0.9};
// Eb/N0 targets [dB].
constexpr double default_up_in[imt_bearers] = {4.8, 2.3, 2.3, 2.3, 1.5, 1.5, 1.5};
// These down-link and out tables are also given in dB. The constructor converts all four Eb/N0
// tables to linear values.
constexpr double default_dl_in[imt_bearers] = {6.7, 1.9, 1.9, 1.9, 1.2, 1.2, 1.2};
constexpr double default_up_out[imt_bearers] = {5.8, 3.1, 2.48, 2.2, 2.65, 2.45, 1.4};
constexpr double default_dl_out[imt_bearers] = {7.8, 2.8, 2.0, 2.15, 2.1, 1.78, 1.05};

// N comes from both array types, so a row of the wrong length fails to compile instead of being
// cut short or overrun.
template <std::size_t N>
void copy_row(double (&to)[N], const double (&from)[N]) {
  for (std::size_t k = 0; k < N; ++k) to[k] = from[k];
}

}  // namespace

// Each table starts from its default row. The Eb/N0 tables are stored in dB and converted only
// after they are copied.
Rfn_Imt2000Traffic::Rfn_Imt2000Traffic() {
  for (int c = 0; c < imt_classes; ++c) {
    copy_row(Lambda[c], class_defaults[c].lambda);
    copy_row(Penetration_Rate[c], class_defaults[c].penetration);
    class_density[c] = class_defaults[c].density;
  }
  copy_row(Occupancy, default_occupancy);
  copy_row(Average_Call_Dur, default_call_duration);
  copy_row(BitRate_DL, default_bitrate_dl);
  copy_row(F_Asym, default_asymmetry);
  copy_row(Rp, default_rp);
  copy_row(Ep, default_ep);
  copy_row(Eb_NoUP_In, default_up_in);
  copy_row(Eb_NoDL_In, default_dl_in);
  copy_row(Eb_NoUP_Out, default_up_out);
  copy_row(Eb_NoDL_Out, default_dl_out);
  // Converts dB to linear, for example 4.8 dB to 10^0.48, about 3.02. This runs once per object; a
  // second pass would convert values that are already linear.
  for (int b = 0; b < imt_bearers; ++b) {
    Eb_NoUP_In[b] = std::pow(10.0, Eb_NoUP_In[b] / 10.0);
    Eb_NoDL_In[b] = std::pow(10.0, Eb_NoDL_In[b] / 10.0);
    Eb_NoUP_Out[b] = std::pow(10.0, Eb_NoUP_Out[b] / 10.0);
    Eb_NoDL_Out[b] = std::pow(10.0, Eb_NoDL_Out[b] / 10.0);
  }
}

// cls is not checked, so it must lie in 0..imt_classes-1. Both output arrays need imt_services
// entries each.
void Rfn_Imt2000Traffic::class_tables(int cls, double lambda[imt_services], double penetration[imt_services],
                                      double& density) const {
  for (int s = 0; s < imt_services; ++s) {
    lambda[s] = Lambda[cls][s];
    penetration[s] = Penetration_Rate[cls][s];
  }
  density = class_density[cls];
}
