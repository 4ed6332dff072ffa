#pragma once
// Mobile-user distributions: how many mobile users live where in the planning area. Two forms
// exist, a raster of user counts per square cell (grid_distribution.h) and a list of polygons
// with a user count each (poly_distribution.h); the rest of the program sees only the abstract
// Rfn_RxDistribution below.
//
// Reference counting by hand: a new distribution holds one reference (its creator's); every
// further holder (a distribution window) calls ref() when it takes it and unref() when it lets
// go; the last unref() deletes it. A form whose reading constructor failed (its `valid` flag
// false) is deleted with `delete`, not with unref().
//
// The generation rule, shared by both forms, turns the distribution into a concrete user list:
// the units (cells or polygons) are taken in the form's order; a unit with count c expects
// e = c * scale users: m = trunc(e) placed ones plus one more with probability e - floor(e)
// (or, for e < 1, one user with probability e). The chance draws u come from the form's own
// random source, the positions from a point sampler whose random streams run on from unit to
// unit.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>

#include "kit/point.h"
#include "maps/ref_counted.h"

class Rfn_Rx;
class Rfn_Terrain;
class Rfn_RandomPoints;
namespace kit {
class window;
class color;
class random_source;
}  // namespace kit

// Component-wise minimum and maximum of two points: grow bounding boxes.
kit::point point_min(const kit::point& a, const kit::point& b);
kit::point point_max(const kit::point& a, const kit::point& b);

// The nine parameters of a generated user, in the order of the full Rfn_Rx constructor.
struct Rfn_UserParameters {
  double ebn0_downlink;  // linear
  double ebn0_uplink;    // linear
  double noise_figure;   // linear
  double max_power;      // [W]
  double min_power;      // [W]
  double gain;           // antenna gain, linear
  double activity;       // activity factor
  double dl_bitrate;     // [kbit/s]
  double ul_bitrate;     // [kbit/s]
};

// The units of a distribution as the generation rule sees them.
class Rfn_GenerationUnits {
 public:
  virtual ~Rfn_GenerationUnits() = default;
  virtual std::size_t unit_count() const = 0;
  // User count of unit k (never negative).
  virtual int users_of(std::size_t k) const = 0;
  // Gives `sampler` the region of unit k and the count of users to place there (its random
  // streams stay its own).
  virtual void set_region(std::size_t k, int count, Rfn_RandomPoints& sampler) const = 0;
  // Called for every unit with a non-zero count once e is known, before any draw for the unit.
  virtual void note_expected(double /*e*/) const {}
};

class Rfn_RxDistribution : public Rfn_RefCounted<Rfn_RxDistribution> {
 public:
  static constexpr const char* ref_count_owner = "Rfn_RxDistribution";

  Rfn_RxDistribution() = default;
  Rfn_RxDistribution(const Rfn_RxDistribution&) = delete;
  Rfn_RxDistribution& operator=(const Rfn_RxDistribution&) = delete;
  // unref() at zero deletes the form through this destructor.
  virtual ~Rfn_RxDistribution() = default;

  // Shows the distribution in the single window of its form, creating that window on first use.
  // `w` is ignored. With full the whole window is redrawn (x0..y1 ignored), else only the pixel
  // rectangle (x0, y0)..(x1, y1).
  virtual void display(kit::window* w, bool full, int x0, int y0, int x1, int y1) = 0;
  // Outline of the covered area in colour c.
  virtual void draw(kit::window* w, const kit::color& c) = 0;
  // Clears `out` and fills it with new users: scale is the active fraction of the distribution's
  // users, terrain may be null, height is the users' antenna height [m], then the nine user
  // parameters in the order of the full Rfn_Rx constructor. Users are numbered 0, 1, 2, ...
  // The chance draws come from the form's own random source, the positions from a fresh sampler.
  virtual void generate(std::list<Rfn_Rx>& out, const Rfn_Terrain* terrain, double scale, bool street_only,
                        double height, double ebn0_downlink, double ebn0_uplink, double noise_figure,
                        double max_power, double min_power, double gain, double activity, double dl_bitrate,
                        double ul_bitrate);
  // The generation rule over the form's units with the given chance draws and sampler.
  void generate_with(std::list<Rfn_Rx>& out, const Rfn_Terrain* terrain, double scale, bool street_only,
                     double height, const Rfn_UserParameters& params, const std::function<double()>& chance,
                     Rfn_RandomPoints& sampler) const;
  // Corners of the covered area.
  virtual kit::point lower_left() const = 0;
  virtual kit::point upper_right() const = 0;

 protected:
  // The form's units (cells or polygons) for the generation rule.
  virtual std::unique_ptr<Rfn_GenerationUnits> generation_units() const = 0;
  // The form's own random source of the chance draws.
  virtual kit::random_source& chance_source() const = 0;
};

// Longest run of samples for one user on a terrain: the user is dropped after that many refusals.
inline constexpr int max_samples_per_user = 100;
// Most users one generation tries to place (placed or dropped): a distribution whose counts
// promise more (a hostile file) is cut off there, so memory and time stay bounded.
inline constexpr std::size_t max_generated_users = 1000000;
// Most sampling work one generation does, counted in edges tested: a draw in a polygon of n
// vertices counts n, a draw in a rectangle 1. A hostile distribution of thin or many-sided
// polygons with large counts would otherwise sample for hours before max_generated_users is
// reached; the rule ends there as well, without further draws.
inline constexpr std::uint64_t max_generation_sampling_work = 100000000;

// The generation rule over `units`. `chance` gives the draws u in [0, 1); `sampler` the
// positions. See the header comment; with a terrain the whole users of a unit whose sampler box
// misses the terrain's overlap grid are skipped without a sample, a sample off the terrain drops
// its user at once, and with street_only a sample on a building is drawn again (at most
// max_samples_per_user samples per user). The rule ends, without further draws, once
// max_generated_users users were tried or max_generation_sampling_work was spent.
void generate_users(const Rfn_GenerationUnits& units, std::list<Rfn_Rx>& out, const Rfn_Terrain* terrain,
                    double scale, bool street_only, double height, const Rfn_UserParameters& params,
                    const std::function<double()>& chance, Rfn_RandomPoints& sampler);
