#pragma once
// The urban propagation model: free-space loss, rooftop-to-street diffraction and
// multiple-screen diffraction over the buildings on the line of cells from the station to the
// user, in one of three regimes (station clearly above, clearly below or near the roof level);
// beyond a maximum cell radius a log-distance formula; an extra attenuation for users inside
// buildings.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "maps/terrain.h"
#include "network/planner_parameters.h"
#include "propagation/pathloss.h"

class Rfn_TxBitvector;

class Rfn_XiaBertoni : public Rfn_PathLoss {
 public:
  // terrain may be null (free space only); the model holds a reference to it while it lives.
  // frequency [GHz], rmax [m], height_tolerance 0..1, geometric (street widths averaged
  // geometrically, else arithmetically), a and b the multiple-screen constant and exponent, c0 [dB]
  // and f0 [dB per decade] of the far-distance formula, indoor_attenuation a linear ratio.
  Rfn_XiaBertoni(Rfn_Terrain* terrain, double frequency, double rmax, double height_tolerance,
                 bool geometric, double a, double b, double c0, double f0, double indoor_attenuation);
  ~Rfn_XiaBertoni() override;
  Rfn_XiaBertoni(const Rfn_XiaBertoni&) = delete;
  Rfn_XiaBertoni& operator=(const Rfn_XiaBertoni&) = delete;

  // Linear gain over the terrain profile from the station's cell to the user's cell; both cells
  // must be located on the terrain's grid. Allocates nothing.
  double gain(const Rfn_Tx& tx, const Rfn_Rx& rx) override;
  // The same over a profile given by the caller, using its entries 0..k-1: entry 0 is the
  // station's cell, entry k-1 stands for the user's cell (k is clamped to the profile's size).
  double gain_along(const Rfn_Tx& tx, const Rfn_Rx& rx, const std::vector<double>& heights,
                    const Rfn_TxBitvector& flags, int k);
  std::string text() const override { return std::string(); }

  // The terms of the current computation, each reading the working values below.
  double free_space() const;
  double rooftop_to_street() const;
  double multiple_screen() const;
  double far_distance() const;

  Rfn_Terrain* terrain;
  std::uint32_t profile_capacity;  // largest line of cells on the height field
  Rfn_Profile profile;             // heights and building flags, sized once to the capacity
  std::vector<int> street_runs;    // street runs of the current profile, sized to the capacity
  // The current profile's walk, sized to the capacity: a bit per cell, set where street and
  // building alternate (cell k: bit k % 64 of word k / 64), and per cell the heights over the
  // street level summed over the building run before it [m].
  std::vector<std::uint64_t> change_bits;
  std::vector<double> run_sums;
  double f;        // frequency [Hz]
  double lambda;   // wavelength [m]
  double Rmax;     // maximum cell radius [m]
  // Working values of the current computation.
  double R = 0.0;     // planar station-user distance [m]
  double hTx = 0.0;   // station antenna height over the street level [m]
  double hRx = 0.0;   // user antenna height [m]
  double hB = 0.0;    // mean building height over the street level [m]
  double d = 0.0;     // mean building spacing [m]
  double w = 0.0;     // mean street width [m]
  double dhTx = 0.0;  // |hTx - hB| [m]
  double dhRx = 0.0;  // |hRx - hB| [m]
  double A;           // multiple-screen linear constant
  double B;           // multiple-screen exponent
  double C0;          // far-distance constant [dB]
  double F0;          // far-distance factor [dB per decade]
  double indoor_factor;  // 1 / indoor attenuation
  double tolerance;      // height tolerance, fraction 0..1
  bool geometric;

 private:
  enum class Regime { above, below, near_roof };
  Regime regime() const;
  // Steps shared by every entry: the planar distance and the far and terrain-less cases. True
  // when `result` holds the gain; false when the profile must be evaluated.
  bool gain_without_profile(const Rfn_Tx& tx, const Rfn_Rx& rx, double& result);
  // Free space over flat open ground (no building height), the station's height as given.
  double open_ground_gain(const Rfn_Tx& tx, const Rfn_Rx& rx);
  // The model over the n cells of a profile. Cells gives cursors over the cells from the first
  // and from the last, next(height) -> 1 for a building, 0 for open ground.
  template <class Cells>
  double profile_gain(const Rfn_Tx& tx, const Rfn_Rx& rx, const Cells& cells, int n);
};

// The model's parameters as the controller keeps them, in the constructor's order.
struct Rfn_XiaBertoniParameters {
  double frequency;              // [GHz]
  double max_cell_radius;        // [m]
  double height_tolerance;       // fraction 0..1
  bool geometric_averaging;      // street widths averaged geometrically, else arithmetically
  double lmsd_linear_constant;   // multiple-screen linear constant
  double lmsd_exponent;          // multiple-screen exponent
  double far_pathloss_constant;  // far-distance constant [dB]
  double far_pathloss_factor;    // far-distance factor [dB per decade of m]
  double indoor_attenuation;     // linear ratio
};

// The Xia-Bertoni parameters of the planner's settings.
Rfn_XiaBertoniParameters xia_bertoni_parameters(const Rfn_PlannerParameters& planner);
// A model over the terrain (or null: free space only) with the given parameters.
std::unique_ptr<Rfn_XiaBertoni> make_xia_bertoni(Rfn_Terrain* terrain, const Rfn_XiaBertoniParameters& p);
