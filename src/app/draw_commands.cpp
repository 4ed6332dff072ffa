// The Run menu's draw commands (terrain, building clutter, distribution), the path-loss coverage
// map around a clicked station, and the "Base station" editor of the Set menu.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/planner.h"
#include "kit/window.h"
#include "maps/clutter.h"
#include "maps/heightfield.h"
#include "maps/terrain.h"
#include "propagation/coverage.h"
#include "propagation/xia_bertoni.h"
#include "traffic/distribution.h"

namespace {

const char* const select_station_prompt = " Select base station! (Right button to BREAK)";

// The station nearest to a left click at the prompt, or end() when no station was picked.
std::list<Rfn_Tx>::iterator clicked_station(Rfn_Planner& p) {
  kit::point at;
  if (!p.read_click(select_station_prompt, at)) return p.stations.end();
  return nearest_tx(p.stations, at);
}

// The stations, then the terrain, must be there; else the message and false.
bool have_stations_and_terrain(Rfn_Planner& p) {
  if (p.stations.empty()) {
    p.message("No base stations?");
    return false;
  }
  if (p.terrain == nullptr || !p.terrain->loaded()) {
    p.message("No terrain?");
    return false;
  }
  return true;
}

// The station dialog shows gains in dB and stores them back as linear ratios: a value the user
// left alone may come back a few units in the last place away from where it was. Ratios this
// close count as the same.
constexpr double dialog_round_trip = 1e-12;  // relative

bool same_ratio(double a, double b) {
  return a == b || std::fabs(a - b) <= dialog_round_trip * std::max(std::fabs(a), std::fabs(b));
}

// What the assignment computation reads of a station: anything but its label and number.
bool same_for_computation(const Rfn_Tx& a, const Rfn_Tx& b) {
  return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z &&
         a.status == b.status && a.max_power == b.max_power && a.pilot_power == b.pilot_power &&
         a.max_channel_power == b.max_channel_power && same_ratio(a.gain, b.gain) &&
         same_ratio(a.noise_figure, b.noise_figure) && a.orthogonality == b.orthogonality;
}

}  // namespace

namespace {

// Shows the block of 2R cells of a terrain map (the height field or the clutter, map_of picks
// it) around the clicked station in the map's window.
template <class MapOf>
void draw_around_station(Rfn_Planner& p, MapOf map_of, void (Rfn_Terrain::*show)(kit::window*)) {
  if (!have_stations_and_terrain(p)) return;
  const auto s = clicked_station(p);
  if (s == p.stations.end()) return;
  auto& map = map_of(*p.terrain);
  const Rfn_Grid& g = map.grid();
  const Rfn_CellBlock b = coverage_block(g, g.index_of_x(s->planar_position()), g.index_of_y(s->planar_position()),
                                         p.visualization_radius);
  map.set_view(b.i0, b.j0, b.i1, b.j1);
  (p.terrain->*show)(p.window);
}

}  // namespace

void Rfn_Planner::draw_terrain_command() {
  draw_around_station(
      *this, [](Rfn_Terrain& t) -> Rfn_Heightfield& { return *t.heightfield; }, &Rfn_Terrain::show_heightfield);
}

void Rfn_Planner::draw_clutter_command() {
  draw_around_station(*this, [](Rfn_Terrain& t) -> Rfn_Clutter& { return *t.clutter; }, &Rfn_Terrain::show_clutter);
}

void Rfn_Planner::draw_distribution_command() {
  if (distribution == nullptr) {
    message("No mobile user distribution?");
    return;
  }
  distribution->display(window, true, 0, 0, 0, 0);
}

void Rfn_Planner::coverage_command() {
  if (!have_stations_and_terrain(*this)) return;
  const auto s = clicked_station(*this);
  if (s == stations.end()) return;
  status(" Computing pathloss coverage map.");

  const Rfn_Grid& g = terrain->grid();
  s->locate(g);
  const Rfn_CellBlock block = coverage_block(g, s->cell_x, s->cell_y, visualization_radius);
  // The map's own grid is a unit grid over the block's cells.
  auto* map = new Rfn_Coverage(Rfn_Grid(block.width(), block.height(), 0.0, 0.0, 1.0, 1.0, 1.0));
  // The coverage map always uses the urban model, whatever model the assignment uses.
  const Rfn_XiaBertoniParameters model = xia_bertoni_parameters(*this);
  const bool in_buildings = confirm("Compute pathloss in buildings?");
  Rfn_Rx probe(kit::d3_point(0.0, 0.0, user_height), 1, ebn0_downlink, ebn0_uplink, rx_noise_figure, rx_max_power,
               rx_min_power, rx_gain, rx_activity_factor, downlink_bit_rate, uplink_bit_rate, 0);
  compute_coverage(*map, *terrain, model, *s, probe, block, in_buildings, 0);  // a thread per core
  map->show(window, true, 0, 0, 0, 0);
  map->unref();  // the coverage window holds the map from now on
}

void Rfn_Planner::edit_base_station_command() {
  if (stations.empty()) {
    message("No base stations?");
    return;
  }
  for (;;) {
    const auto s = clicked_station(*this);
    if (s == stations.end()) break;
    const Rfn_Tx before = *s;
    if (window != nullptr) s->edit(*window);
    if (s->status != before.status) {
      if (s->status == tx_excluded)
        stations.splice(stations.end(), stations, s);
      else if (before.status == tx_excluded)
        stations.splice(stations.begin(), stations, s);
      int k = 0;
      for (Rfn_Tx& t : stations) t.number = k++;
    }
    // An assignment no longer describes stations that moved or changed their link budget.
    if (!same_for_computation(before, *s)) delete_assignment();
    redraw();
  }
}
