#pragma once
// Base stations and mobile users: the two records of the network model with every per-station
// and per-user parameter of the link budget, their position and the grid cell they lie in.
// Powers are linear in W, gains, noise figures and Eb/N0 values linear ratios, distances and
// heights in metres, bit rates in kbit/s.
#include <cmath>
#include <istream>
#include <list>
#include <string>

#include "kit/point.h"

class Rfn_Grid;
class Rfn_Rx;
namespace kit {
class window;
}

// Station status values.
enum Rfn_TxStatus : int {
  tx_usable = 0,
  tx_selected = 1,      // selected by the last search
  tx_not_selected = 2,  // usable but not selected by the last search
  tx_fixed = 3,
  tx_excluded = 4,
};

class Rfn_Tx {
 public:
  std::string label = "none";
  int number = -1;           // position in the controller's station list
  int cell_x = 0;            // cell column, set by locate
  int cell_y = 0;            // cell row, set by locate
  // x, y [m]; z = antenna height [m] over the surface of the station's own cell.
  kit::d3_point position{0.0, 0.0, 30.0};
  int status = tx_usable;
  double max_power = 20.0;          // total transmit power limit [W]
  double pilot_power = 2.0;         // [W]
  double max_channel_power = 2.0;   // per-user down-link power limit [W]
  double gain = std::pow(10.0, 9.0 / 10.0);          // antenna gain, linear
  double noise_figure = std::pow(10.0, 5.0 / 10.0);  // receiver noise figure, linear
  double orthogonality = 0.4;       // down-link orthogonality factor, 0..1

  Rfn_Tx() = default;
  Rfn_Tx(const kit::d3_point& pos, const std::string& lab, int num, double max_pow, double pilot_pow,
         double max_channel_pow, double antenna_gain, double noise_fig, double orthogonality_factor,
         int stat);

  // 3-D distance to the user [m].
  double distance(const Rfn_Rx& rx) const;
  void move_to(const kit::point& p) { position = kit::d3_point(p.x, p.y, position.z); }
  kit::point planar_position() const { return kit::point(position.x, position.y); }
  // Thermal noise power [W] at temperature [degrees Celsius] over bandwidth [Hz].
  double thermal_noise(double temperature, double bandwidth) const;
  // Cell column and row of the planar position on the grid (nearest cell, clamped).
  void locate(const Rfn_Grid& grid);
  // Reads one base-station file record (number, x, y) with the given antenna height; the number in
  // the file is dropped. `order` is the record's position in the file (0, 1, ...), the number the
  // loader gives the station: the label becomes station_label(order), as for generated stations.
  // False at the end of the stream before a record (stream at its end) and on a malformed record
  // (stream failed, not at its end); the caller tells the two apart by the stream's state.
  bool read(std::istream& in, double height, int order);
  // The "Base station" editing dialog over this station (defined with the panel).
  void edit(kit::window& parent);
};

class Rfn_Rx {
 public:
  int number = -1;      // position in the user list, column of the gain matrix
  int serving_tx = -1;  // number of the serving station, -1 when none
  int cell_x = 0;
  int cell_y = 0;
  kit::d3_point position{0.0, 0.0, 1.5};  // z = antenna height over the ground [m]
  double ebn0_downlink = std::pow(10.0, 5.5 / 10.0);
  double ebn0_uplink = 10.0;
  double noise_figure = std::pow(10.0, 9.0 / 10.0);
  double max_power = std::pow(10.0, (21.0 - 30.0) / 10.0);   // [W]
  double min_power = std::pow(10.0, (-50.0 - 30.0) / 10.0);  // [W]
  double gain = std::pow(10.0, -3.0 / 10.0);                 // antenna gain, linear
  double activity = 0.66;        // activity factor
  double dl_bitrate = 12.2;      // [kbit/s]
  double ul_bitrate = 12.2;      // [kbit/s]
  int service_class = 0;

  Rfn_Rx() = default;
  // The nine reals come in member order.
  Rfn_Rx(const kit::d3_point& pos, int num, double ebn0_dl, double ebn0_ul, double noise_fig,
         double max_pow, double min_pow, double antenna_gain, double activity_factor,
         double dl_rate, double ul_rate, int service);

  // Target carrier-to-interference ratios; called with x = 1 / bandwidth [Hz].
  double dl_target(double x) const { return x * ebn0_downlink * dl_bitrate * 1000.0; }
  double ul_target(double x) const { return x * ebn0_uplink * ul_bitrate * 1000.0; }
  // Thermal noise power [W] at temperature [degrees Celsius] over bandwidth [Hz].
  double thermal_noise(double temperature, double bandwidth) const;
  void set_cell(int column, int row) {
    cell_x = column;
    cell_y = row;
  }
  void locate(const Rfn_Grid& grid);
  kit::point planar_position() const { return kit::point(position.x, position.y); }
};

// Reads one mobile-user file record: number, x, y; keeps the user's height and every other field.
// The stream is not tested: the caller checks its state after each record.
std::istream& operator>>(std::istream& in, Rfn_Rx& rx);

// Label of a generated or loaded station: "BS%04d" of its number.
std::string station_label(int number);

// The station nearest to p in the plane; the earlier of equal ones; end() for an empty list.
std::list<Rfn_Tx>::iterator nearest_tx(std::list<Rfn_Tx>& stations, const kit::point& p);
std::list<Rfn_Tx>::const_iterator nearest_tx(const std::list<Rfn_Tx>& stations, const kit::point& p);

// Compare functions: -1, 0 or 1 (-1 also when the coordinates are not ordered).
int compare_tx_x(const Rfn_Tx& a, const Rfn_Tx& b);
int compare_tx_y(const Rfn_Tx& a, const Rfn_Tx& b);

// The reference cell of compare_rx_angle: one piece of program-wide state, set before every sort
// that uses it.
void set_angle_origin(const Rfn_Tx& origin);
void set_angle_origin(const Rfn_Rx& origin);
// Compares users by the angle atan2(row - reference row, column - reference column) of their cell.
int compare_rx_angle(const Rfn_Rx& a, const Rfn_Rx& b);
