// The File menu's load, remove and store commands of the controller.
#include <cfloat>
#include <fstream>
#include <new>
#include <string>

#include "app/file_commands.h"
#include "app/planner.h"
#include "kit/directory.h"
#include "kit/file_writer.h"
#include "kit/format.h"
#include "kit/memory.h"
#include "maps/terrain.h"
#include "engine/assignment.h"
#include "engine/assignment_file.h"
#include "traffic/distribution.h"
#include "traffic/grid_distribution.h"
#include "traffic/poly_distribution.h"

bool open_for_reading(const std::string& path, std::ifstream& in) {
  // A directory or any other file that is not a regular file cannot be read as a data file.
  if (!kit::is_file(path)) return false;
  in.open(path, std::ios::in);
  return in.is_open() && !in.fail();
}

namespace {

struct LoadTexts {
  const char* kind;
  const char* status;
  const char* cannot_read;
};

// The frame shared by the load commands: the file dialog, the status line and opening the file.
// False when the user cancelled or the file cannot be opened (then after the message).
bool open_chosen_file(Rfn_Planner& p, Rfn_Filename& file, const LoadTexts& texts, std::ifstream& in,
                      std::string& path) {
  if (!file.file_dialog("Load", texts.kind, p.window, path)) return false;
  path = file.full_path();
  p.status(texts.status + path);
  if (!open_for_reading(path, in)) {
    p.message(texts.cannot_read + path);
    return false;
  }
  return true;
}

constexpr kit::point empty_box_lower_left{DBL_MAX, DBL_MAX};
constexpr kit::point empty_box_upper_right{-DBL_MAX, -DBL_MAX};

}  // namespace

void Rfn_Planner::load_base_stations() {
  if (window == nullptr) return;
  std::ifstream in;
  std::string path;
  if (!open_chosen_file(*this, stations_file,
                        {"Base station", " Reading base station file ", "Cannot read base station file: "}, in, path))
    return;
  stations.clear();
  delete_assignment();
  // Every loaded station stands at the antenna height of new stations over its ground.
  Rfn_Tx templ(kit::d3_point(0.0, 0.0, bs_height_over_ground), "", -1, tx_max_power, tx_pilot_power,
               tx_max_channel_power, tx_gain, tx_noise_figure, orthogonality_factor, tx_usable);
  int counter = 0;
  kit::point ll = empty_box_lower_left;
  kit::point ur = empty_box_upper_right;
  try {
    while (templ.read(in, bs_height_over_ground, counter)) {
      templ.number = counter;
      stations.push_back(templ);
      ll = point_min(ll, templ.planar_position());
      ur = max_point(ur, templ.planar_position());
      ++counter;
    }
  } catch (const std::bad_alloc&) {
    // A file too large for the memory: the stations read so far go, as after a read error.
    stations.clear();
    message(kit::out_of_memory_text);
    return;
  }
  if (!in.eof()) {
    message("Error while reading base station file.");
    stations.clear();
    return;
  }
  stations_lower_left = ll;
  stations_upper_right = ur;
}

void Rfn_Planner::load_mobile_users() {
  if (window == nullptr) return;
  std::ifstream in;
  std::string path;
  if (!open_chosen_file(*this, users_file,
                        {"Mobile user", " Reading mobile user file ", "Cannot read mobile user file: "}, in, path))
    return;
  users.clear();
  delete_assignment();
  Rfn_Rx templ(kit::d3_point(0.0, 0.0, user_height), -1, ebn0_downlink, ebn0_uplink, rx_noise_figure, rx_max_power,
               rx_min_power, rx_gain, rx_activity_factor, downlink_bit_rate, uplink_bit_rate, 0);
  int dropped = 0;
  kit::point ll = empty_box_lower_left;
  kit::point ur = empty_box_upper_right;
  try {
    for (;;) {
      in >> templ;
      if (in.fail() || in.bad()) break;
      const kit::point p = templ.planar_position();
      if (terrain == nullptr) {
        templ.number = static_cast<int>(users.size());
        users.push_back(templ);
      } else if (terrain->contains(p)) {
        Rfn_Rx rx = templ;
        rx.number = static_cast<int>(users.size());
        rx.locate(terrain->grid());
        users.push_back(rx);
      } else {
        ++dropped;
      }
      ll = point_min(ll, p);
      ur = max_point(ur, p);
    }
  } catch (const std::bad_alloc&) {
    // A file too large for the memory: the users read so far go, as after a read error.
    users.clear();
    message(kit::out_of_memory_text);
    return;
  }
  if (!in.eof()) {
    message("Error while reading mobile user file.");
    users.clear();
    return;
  }
  users_lower_left = ll;
  users_upper_right = ur;
  if (dropped != 0) message(kit::format("%d", dropped) + " users being not on terrain ignored.");
}

void Rfn_Planner::load_terrain() {
  if (window == nullptr) return;
  std::string path;
  if (!terrain_file.file_dialog("Load", "Terrain", window, path)) return;
  path = terrain_file.full_path();
  status(" Reading terrain file " + path);
  // The old terrain is let go first: a failed load never falls back to it. The program holds no
  // terrain until the new one is loaded, so a failed allocation on the way leaves none, never a
  // freed one.
  if (terrain != nullptr) {
    terrain->unref();
    terrain = nullptr;
  }
  auto* fresh = new Rfn_Terrain();
  fresh->load(path);
  if (!fresh->loaded()) {
    fresh->unref();
    message("Cannot read terrain map file: " + path);
    return;
  }
  // Users and stations located on another terrain no longer belong to this one; nor does an
  // assignment made with them. All of it goes with the new terrain's arrival, before the messages
  // (which allocate), so a failed allocation leaves no old data beside the new terrain.
  const bool had_users = !users.empty();
  const bool had_stations = !stations.empty();
  users.clear();
  stations.clear();
  if (had_users || had_stations) delete_assignment();
  terrain = fresh;
  if (had_users) message("The mobile users have been removed.");
  if (had_stations) message("The base stations have been removed.");
}

void Rfn_Planner::load_distribution(int kind) {
  if (window == nullptr) return;
  std::ifstream in;
  std::string path;
  if (!open_chosen_file(*this, distribution_file,
                        {"Mobile user distribution", " Reading distribution parameter file ",
                         "Cannot read mobile user distribution: "},
                        in, path))
    return;
  if (distribution != nullptr) {
    distribution->unref();
    distribution = nullptr;
  }
  if (kind == 1) {
    auto* d = new Rfn_RxGridDistribution(in);
    if (d->valid) distribution = d; else delete d;
  } else if (kind == 3) {
    auto* d = new Rfn_RxPolyDistribution(in);
    if (d->valid) distribution = d; else delete d;
  }
  if (distribution == nullptr) {
    message("Error while reading mobile user distribution file.");
    users.clear();
    delete_assignment();  // it belonged to the users just removed
  }
}

void Rfn_Planner::remove_distribution() {
  if (distribution == nullptr) return;
  distribution->unref();
  distribution = nullptr;
}

void Rfn_Planner::remove_terrain() {
  if (terrain == nullptr) return;
  terrain->unref();
  terrain = nullptr;
}

bool write_assignment_to(const std::string& path, const Rfn_Assignment& record, const std::list<Rfn_Tx>& stations) {
  return kit::write_file(path, [&](std::ostream& out) { write_assignment_file(out, record, stations); });
}

void Rfn_Planner::store_assignment() {
  if (window == nullptr) return;
  // A record whose power control failed holds the unconverged powers: not a result to store.
  if (assignment == nullptr || !assignment->succeeded) {
    message("No assignment available.");
    return;
  }
  std::string path;
  if (!assignment_file.file_dialog("Store", "Assignment", window, path)) return;
  path = assignment_file.full_path();
  if (!write_assignment_to(path, *assignment, stations)) message("Cannot write assignment file: " + path);
}
