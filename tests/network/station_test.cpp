/*
 * Tests the station and user types: reading records from text, default and full constructors,
 * noise and target values, distance, grid location, nearest-station search and the comparisons
 * used for ordering. The reader cases pin down when a read ends the file cleanly and when the
 * stream stops on a malformed token. compare_rx_angle depends on an origin set beforehand with
 * set_angle_origin.
 */
#include "network/station.h"

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <sstream>
#include <vector>

#include "maps/grid.h"

namespace {

struct ReadCase {
  const char* name;
  const char* text;
  std::vector<kit::point> stations;  // the records taken
  bool at_end;                       // false: the stream failed before its end (malformed file)
};

TEST(StationReader, ReadsRecordsUntilEndOrError) {
  const ReadCase cases[] = {
      {"two records", "0 10 20\n1 30 40\n", {{10, 20}, {30, 40}}, true},
      {"no trailing newline", "0 10 20\n1 30 40", {{10, 20}, {30, 40}}, true},
      {"CR LF", "0 10 20\r\n1 30 40\r\n", {{10, 20}, {30, 40}}, true},
      {"any white space", "7\t10.5\n20  8 30\n\n40 ", {{10.5, 20}, {30, 40}}, true},
      {"last record cut off", "0 10 20\n1 30", {{10, 20}}, true},
      {"only a number at the end", "0 10 20\n1", {{10, 20}}, true},
      {"word instead of y", "0 10 20\n1 30 abc\n", {{10, 20}}, false},
      {"letter in a number", "0 10 2x0\n", {}, false},
      {"bad last token, no trailing newline", "0 10 20\n1 30 4x", {{10, 20}}, false},
      {"letter as record number", "0 10 20\nx 1 2\n", {{10, 20}}, false},
      {"two signs", "0 +-1 2\n", {}, false},
      {"not finite", "0 nan 2\n", {}, false},
      {"explicit plus sign", "+0 +1 -2e1", {{1, -20}}, true},
      {"empty file", "", {}, true},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.text);
    Rfn_Tx templ;
    templ.max_power = 7.0;
    templ.status = tx_fixed;
    templ.number = 12;
    templ.cell_x = 3;
    std::vector<Rfn_Tx> got;
    while (templ.read(in, 25.0, static_cast<int>(got.size()))) got.push_back(templ);
    ASSERT_EQ(got.size(), c.stations.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].position, kit::d3_point(c.stations[k].x, c.stations[k].y, 25.0));
      // The number in the file is not kept: number becomes -1, and status and cell are reset as
      // well.
      EXPECT_EQ(got[k].number, -1);
      EXPECT_EQ(got[k].status, tx_usable);
      EXPECT_EQ(got[k].cell_x, 0);
      EXPECT_EQ(got[k].max_power, 7.0);  // other fields come from the template
      EXPECT_EQ(got[k].label, station_label(static_cast<int>(k)));
    }
    // eof separates a clean end, a truncated last record included, from a stop at a bad token such
    // as 2x0 or nan; fail is set either way, because the loop ends only on a failed read.
    EXPECT_EQ(in.eof(), c.at_end);
    EXPECT_TRUE(in.fail());
  }
}

TEST(StationReader, LabelFollowsFileOrderNotFileNumber) {
  std::istringstream in("17 1 2\n");
  Rfn_Tx tx;
  ASSERT_TRUE(tx.read(in, 0.0, 3));
  EXPECT_EQ(tx.label, "BS0003");
}

TEST(UserReader, KeepsHeightAndOtherFields) {
  std::istringstream in("5 100 200\n6 300 400");
  Rfn_Rx rx;
  rx.position.z = 1.5;
  rx.activity = 0.3;
  in >> rx;
  ASSERT_FALSE(in.fail());
  EXPECT_EQ(rx.number, 5);
  EXPECT_EQ(rx.position, kit::d3_point(100, 200, 1.5));
  EXPECT_EQ(rx.activity, 0.3);
  in >> rx;
  ASSERT_FALSE(in.fail());
  EXPECT_EQ(rx.position, kit::d3_point(300, 400, 1.5));
  in >> rx;
  EXPECT_TRUE(in.fail());
  EXPECT_TRUE(in.eof());

  // A bad last token is a malformed file, not its end; the user keeps its previous values.
  std::istringstream bad("5 100 2x");
  bad >> rx;
  EXPECT_TRUE(bad.fail());
  EXPECT_FALSE(bad.eof());
  EXPECT_EQ(rx.position, kit::d3_point(300, 400, 1.5));
}

TEST(Station, DefaultsAndFullConstructors) {
  const Rfn_Tx tx;
  EXPECT_EQ(tx.label, "none");
  EXPECT_EQ(tx.position, kit::d3_point(0, 0, 30));
  EXPECT_EQ(tx.max_channel_power, 2.0);
  EXPECT_EQ(tx.gain, std::pow(10.0, 0.9));
  const Rfn_Rx rx;
  EXPECT_EQ(rx.serving_tx, -1);
  EXPECT_EQ(rx.position, kit::d3_point(0, 0, 1.5));
  EXPECT_EQ(rx.ebn0_downlink, std::pow(10.0, 0.55));
  EXPECT_EQ(rx.ebn0_uplink, 10.0);
  EXPECT_EQ(rx.max_power, std::pow(10.0, -0.9));
  EXPECT_EQ(rx.min_power, std::pow(10.0, -8.0));

  const double in[] = {1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9};
  // The nine reals go in the order of the reals array below, and service class comes last.
  const Rfn_Rx full({1, 2, 3}, 4, in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], in[8], 2);
  EXPECT_EQ(full.serving_tx, -1);
  EXPECT_EQ(full.cell_x, 0);
  const double reals[] = {full.ebn0_downlink, full.ebn0_uplink, full.noise_figure,
                          full.max_power,     full.min_power,   full.gain,
                          full.activity,      full.dl_bitrate,  full.ul_bitrate};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(reals[k], in[k]) << k;
  EXPECT_EQ(full.service_class, 2);

  const Rfn_Tx st({1, 2, 3}, "A", 5, 10, 1, 0.5, 2, 3, 0.2, tx_fixed);
  EXPECT_EQ(st.label, "A");
  EXPECT_EQ(st.number, 5);
  EXPECT_EQ(st.pilot_power, 1.0);
  EXPECT_EQ(st.orthogonality, 0.2);
  EXPECT_EQ(st.status, tx_fixed);
}

TEST(Station, NoiseTargetsAndDistance) {
  Rfn_Rx rx;
  rx.noise_figure = std::pow(10.0, 0.9);
  // Expected noise is 290.18 times the Boltzmann constant times the bandwidth 5e6 times the linear
  // noise figure, so only the noise figure differs between user and station.
  EXPECT_DOUBLE_EQ(rx.thermal_noise(17.0, 5e6), 290.18 * 1.380658e-23 * 5e6 * std::pow(10.0, 0.9));
  rx.ebn0_uplink = std::pow(10.0, 0.55);
  // The target is Eb/N0 times the bit rate 12.2 times 1000 times the given factor, here 1 /
  // bandwidth; the downlink target matches because the default ebn0_downlink is already 10^0.55.
  EXPECT_DOUBLE_EQ(rx.ul_target(1.0 / 5e6), std::pow(10.0, 0.55) * 12.2 * 1000 / 5e6);
  EXPECT_DOUBLE_EQ(rx.dl_target(1.0 / 5e6), std::pow(10.0, 0.55) * 12.2 * 1000 / 5e6);
  Rfn_Tx tx;
  EXPECT_DOUBLE_EQ(tx.thermal_noise(17.0, 5e6), 290.18 * 1.380658e-23 * 5e6 * std::pow(10.0, 0.5));

  tx.position = {3, 0, 13.5};
  rx.position = {0, 4, 1.5};
  // Distance is three-dimensional: dx 3, dy -4 and dz 12 give sqrt(9 + 16 + 144) = 13.
  EXPECT_DOUBLE_EQ(tx.distance(rx), 13.0);
  tx.move_to({7, 8});
  EXPECT_EQ(tx.position, kit::d3_point(7, 8, 13.5));
}

TEST(Station, LocateOnGrid) {
  const Rfn_Grid grid(0.0, 0.0, 10.0, 10.0, 5, 4, 1.0);
  Rfn_Tx tx;
  tx.position = {15.0, -3.0, 30};  // half-way goes up; below the grid clamps to row 0
  tx.locate(grid);
  EXPECT_EQ(tx.cell_x, 2);
  EXPECT_EQ(tx.cell_y, 0);
  Rfn_Rx rx;
  rx.position = {1000, 29, 1.5};
  rx.locate(grid);
  EXPECT_EQ(rx.cell_x, 4);
  EXPECT_EQ(rx.cell_y, 3);
}

TEST(NearestStation, TiesKeepTheEarlierStation) {
  std::list<Rfn_Tx> stations;
  // An empty list gives end(), so callers must check before dereferencing.
  EXPECT_EQ(nearest_tx(stations, {0, 0}), stations.end());

  Rfn_Tx a;
  a.label = "a";
  a.position = {1e300, 1e300, 30};  // the only station is returned for any point
  stations.push_back(a);
  EXPECT_EQ(nearest_tx(stations, {0, 0})->label, "a");

  stations.front().position = {10, 0, 30};
  Rfn_Tx b = a, c = a;
  b.label = "b";
  b.position = {-10, 0, 30};  // same distance from the origin as a
  c.label = "c";
  c.position = {0, 11, 30};
  stations.push_back(c);
  stations.push_back(b);
  // a and b are both 10 from the origin; a was pushed first and wins the tie.
  EXPECT_EQ(nearest_tx(stations, {0, 0})->label, "a");
  EXPECT_EQ(nearest_tx(stations, {-1, 0})->label, "b");
  const std::list<Rfn_Tx>& cs = stations;
  EXPECT_EQ(nearest_tx(cs, {0, 10})->label, "c");

  // Distances that overflow to infinity still give a station: the first one.
  std::list<Rfn_Tx> far(2, a);
  far.back().label = "d";
  // Both distances are infinite, so neither is smaller and the first station stays the result.
  far.back().position = {-1e300, -1e300, 30};
  ASSERT_NE(nearest_tx(far, {0, 0}), far.end());
  EXPECT_EQ(nearest_tx(far, {0, 0})->label, "a");
}

TEST(StationOrder, CompareByCoordinatesAndAngle) {
  Rfn_Tx a, b;
  a.position = {1, 5, 0};
  b.position = {2, 5, 0};
  EXPECT_EQ(compare_tx_x(a, b), -1);
  EXPECT_EQ(compare_tx_x(b, a), 1);
  EXPECT_EQ(compare_tx_y(a, b), 0);
  a.position.x = std::nan("");
  // With a NaN x both argument orders give -1, so neither station ever compares equal or greater.
  EXPECT_EQ(compare_tx_x(a, b), -1);
  EXPECT_EQ(compare_tx_x(b, a), -1);

  Rfn_Tx origin;
  origin.cell_x = 10;
  origin.cell_y = 10;
  // compare_rx_angle measures angles from the cell of the station passed here, so this call must
  // come before the comparisons.
  set_angle_origin(origin);
  Rfn_Rx u, v, w;
  // u lies 2 right and 1 up from the origin cell and v lies 4 right and 2 up, the same direction,
  // so their angles tie.
  u.set_cell(12, 11);  // same angle as v
  v.set_cell(14, 12);
  w.set_cell(9, 10);   // angle pi, the largest
  EXPECT_EQ(compare_rx_angle(u, v), 0);
  EXPECT_EQ(compare_rx_angle(u, w), -1);
  EXPECT_EQ(compare_rx_angle(w, v), 1);
  Rfn_Rx below;
  // Seven rows below the origin cell gives -pi/2, smaller than u's angle, so it sorts first.
  below.set_cell(10, 3);  // -pi/2
  EXPECT_EQ(compare_rx_angle(below, u), -1);
}

}  // namespace
