#include "traffic/distribution.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "kit/memory.h"
#include "kit/random_source.h"
#include "maps/grid.h"
#include "maps/terrain.h"
#include "network/random_points.h"
#include "network/station.h"

kit::point point_min(const kit::point& a, const kit::point& b) {
  return kit::point(std::min(a.x, b.x), std::min(a.y, b.y));
}

kit::point point_max(const kit::point& a, const kit::point& b) {
  return kit::point(std::max(a.x, b.x), std::max(a.y, b.y));
}

void Rfn_RxDistribution::generate(std::list<Rfn_Rx>& out, const Rfn_Terrain* terrain, double scale,
                                  bool street_only, double height, double ebn0_downlink, double ebn0_uplink,
                                  double noise_figure, double max_power, double min_power, double gain,
                                  double activity, double dl_bitrate, double ul_bitrate) {
  const Rfn_UserParameters params{ebn0_downlink, ebn0_uplink, noise_figure, max_power, min_power,
                                  gain,          activity,    dl_bitrate,   ul_bitrate};
  Rfn_RandomPoints sampler;
  kit::random_source& source = chance_source();
  generate_with(out, terrain, scale, street_only, height, params, [&source] { return source.next_double(); },
                sampler);
}

void Rfn_RxDistribution::generate_with(std::list<Rfn_Rx>& out, const Rfn_Terrain* terrain, double scale,
                                       bool street_only, double height, const Rfn_UserParameters& params,
                                       const std::function<double()>& chance, Rfn_RandomPoints& sampler) const {
  generate_users(*generation_units(), out, terrain, scale, street_only, height, params, chance, sampler);
}

namespace {

struct Placement {
  std::list<Rfn_Rx>& out;
  const Rfn_Terrain* terrain;
  bool street_only;
  double height;
  const Rfn_UserParameters& params;
  Rfn_RandomPoints& sampler;
  int next_number = 0;
  std::size_t tried = 0;  // users that went to placement, placed or dropped
  std::uint64_t work = 0;  // sampling work spent (see max_generation_sampling_work)

  bool exhausted() const { return tried >= max_generated_users || work >= max_generation_sampling_work; }

  // The sampler's next point as Rfn_RandomPoints::next gives it (false after
  // random_points_max_draws draws without one), also false once the work limit is reached.
  bool next_point(kit::point& p) {
    const std::uint64_t cost =
        sampler.has_polygon && sampler.polygon.size() > 1 ? static_cast<std::uint64_t>(sampler.polygon.size()) : 1;
    for (long draws = 0; draws < random_points_max_draws; ++draws) {
      if (work >= max_generation_sampling_work) return false;
      work += cost;
      if (sampler.draw(p)) return true;
    }
    return false;
  }

  void accept(const kit::point& p) {
    Rfn_Rx rx(kit::d3_point(p.x, p.y, height), next_number, params.ebn0_downlink, params.ebn0_uplink,
              params.noise_figure, params.max_power, params.min_power, params.gain, params.activity,
              params.dl_bitrate, params.ul_bitrate, 0);
    if (terrain != nullptr) rx.locate(terrain->grid());
    out.push_back(rx);
    ++next_number;
  }

  // One user under the tries: a sample off the terrain drops the user at once; with street_only
  // a sample on a building is drawn again, at most max_samples_per_user samples in all.
  void place_one() {
    if (exhausted()) return;
    ++tried;
    // A sampler that found no point inside its polygon within its draw limit (or before the
    // work limit) places nobody: its last draw lies outside the region.
    kit::point p;
    if (terrain == nullptr) {
      if (next_point(p)) accept(p);
      return;
    }
    for (int tries = 0; tries < max_samples_per_user; ++tries) {
      if (!next_point(p)) return;
      if (!terrain->contains(p)) return;
      if (street_only && !terrain->is_outdoor(p)) continue;
      accept(p);
      return;
    }
  }

  // `count` users under one guard: with a terrain, none of them when the sampler's box misses
  // the terrain's overlap grid (and no sample is drawn for them).
  void place_guarded(long long count) {
    if (terrain != nullptr &&
        !terrain->overlap.overlaps(sampler.xmin, sampler.ymin, sampler.xmax, sampler.ymax))
      return;
    for (long long k = 0; k < count && !exhausted(); ++k) place_one();
  }
};

// e truncated to a user count; the counts of a distribution times a fraction stay far below the
// int range, larger values are held at its end instead of overflowing.
int whole_users(double e) {
  if (!(e < static_cast<double>(INT_MAX))) return INT_MAX;
  return static_cast<int>(e);
}

}  // namespace

void generate_users(const Rfn_GenerationUnits& units, std::list<Rfn_Rx>& out, const Rfn_Terrain* terrain,
                    double scale, bool street_only, double height, const Rfn_UserParameters& params,
                    const std::function<double()>& chance, Rfn_RandomPoints& sampler) {
  out.clear();
  const kit::cleared_on_failure whole_or_none(out);
  Placement place{out, terrain, street_only, height, params, sampler};
  const std::size_t n = units.unit_count();
  for (std::size_t k = 0; k < n && !place.exhausted(); ++k) {
    const int c = units.users_of(k);
    if (c == 0) continue;  // no random number for an empty unit
    const double e = c * scale;
    units.note_expected(e);
    if (e < 1.0) {
      const double u = chance();
      if (u < e) {
        units.set_region(k, 1, sampler);
        place.place_guarded(1);
      }
    } else {
      const int m = whole_users(e);
      units.set_region(k, m, sampler);
      place.place_guarded(m);
      const double u = chance();
      if (u < e - std::floor(e)) place.place_one();
    }
  }
}
