/*
 * Checks the text that an assignment record writes. It starts with a header of counts and power
 * extremes, then one row per user with its serving station and its powers in dBm, then one row per
 * station in watts. Written through write_assignment_file with the station list, it also gains an
 * opening rule, a label table of every listed station and a closing rule. Station numbers in the
 * rows come from the candidate list through reduced indexes, and serving entries outside the used
 * candidates print station -1.
 */
#include <gtest/gtest.h>

#include <list>
#include <sstream>

#include "engine_fixtures.h"
#include "engine/assignment.h"
#include "engine/assignment_file.h"

namespace {

Rfn_Tx labelled(int number, const std::string& label) {
  Rfn_Tx tx;
  tx.number = number;
  tx.label = label;
  return tx;
}

}  // namespace

TEST(AssignmentFile, TwoStationsThreeUsers) {
  // Station 1 is fixed and so the first candidate; a third station, excluded, stands at the end
  // of the station list and appears only in the label table. User 1 has no down-link power.
  Rfn_LinkData store;
  fill_plain_store(store, 2, 3);
  const std::list<Rfn_Tx> stations{labelled(0, "BS0000"), labelled(1, "North mast"),
                                   labelled(2, "BS0002")};
  Rfn_Assignment record(&store, 0, {labelled(1, "North mast"), labelled(0, "BS0000")});
  // Serving holds reduced indexes: 0 is the first candidate, station 1, and 1 is station 0, which
  // gives the assigned column 1, 0, 1.
  record.serving = {0, 1, 0};
  // In dBm, 10·log10(1000·W): 1e-3 W is 0, 2e-4 W is -6.9897 and 0.0125 W is 10.9691. Summed, they
  // give the 0.0137 W total.
  record.ul_user_power = {1e-3, 2e-4, 0.0125};
  // A zero power prints as -inf, both in its row and as the minimum; 0.25 W is 23.9794 dBm.
  record.dl_user_power = {0.5, 0.0, 0.25};
  record.dl_station_power = {3.5, 2.25};
  record.update_sums();
  std::ostringstream out;
  // Station rows sum the user up-link powers per station: station 1 serves users 0 and 2, so 0.001
  // + 0.0125 = 0.0135.
  write_assignment_file(out, record, stations);
  EXPECT_EQ(out.str(),
            "# -----------------------------------\n"
            "# number of rx in input               : 3\n"
            "# number of tx in input               : 2\n"
            "# number of tx used in assignation    : 2\n"
            "# maximum rx uplink power             : 10.9691 [dBm]\n"
            "# minimum rx uplink power             : -6.9897 [dBm]\n"
            "# total transmitted rx uplink power   : 0.0137 [W]\n"
            "# maximum rx downlink power           : 26.9897 [dBm]\n"
            "# minimum rx downlink power           : -inf [dBm]\n"
            "# total transmitted rx downlink power : 0.75 [W]\n"
            "# -----------------------------------\n"
            "# rx number, tx assigned, rx uplink power [dBm], rx downlink power [dBm]\n"
            "0, 1, 0, 26.9897\n"
            "1, 0, -6.9897, -inf\n"
            "2, 1, 10.9691, 23.9794\n"
            "# -----------------------------------\n"
            "# tx number, tx uplink power [W], tx downlink power [W]\n"
            "0, 0.0002, 3.5\n"
            "1, 0.0135, 2.25\n"
            "# -----------------------------------\n"
            "# base station number/label table: \n"
            "0 : BS0000\n"
            "1 : North mast\n"
            "2 : BS0002\n"
            "# -----------------------------------\n");
}

TEST(AssignmentFile, NoUsersPrintZeroExtremes) {
  Rfn_LinkData store;
  fill_plain_store(store, 1, 0);
  Rfn_Assignment record(&store, 1, {labelled(0, "BS0000")});
  // With no users the extremes print as 0 rather than infinities. write alone also leaves out the
  // opening rule, the label table and the closing rule.
  record.update_sums();
  std::ostringstream out;
  record.write(out);
  EXPECT_EQ(out.str(),
            "# number of rx in input               : 0\n"
            "# number of tx in input               : 1\n"
            "# number of tx used in assignation    : 1\n"
            "# maximum rx uplink power             : 0 [dBm]\n"
            "# minimum rx uplink power             : 0 [dBm]\n"
            "# total transmitted rx uplink power   : 0 [W]\n"
            "# maximum rx downlink power           : 0 [dBm]\n"
            "# minimum rx downlink power           : 0 [dBm]\n"
            "# total transmitted rx downlink power : 0 [W]\n"
            "# -----------------------------------\n"
            "# rx number, tx assigned, rx uplink power [dBm], rx downlink power [dBm]\n"
            "# -----------------------------------\n"
            "# tx number, tx uplink power [W], tx downlink power [W]\n"
            "0, 0, 0\n");
}

TEST(AssignmentFile, ServingEntryOutsideTheUsedCandidatesPrintsStationMinusOne) {
  // Candidate 1 is no longer used: its reduced index 1 lies beyond the used count, and the
  // entry for it in the station-of-used-index table is stale. -1 is an entry of no candidate.
  Rfn_LinkData store;
  fill_plain_store(store, 2, 3);
  Rfn_Assignment record(&store, 0, {labelled(0, "BS0000"), labelled(1, "BS0001")});
  // Only candidate 0 stays used, so serving entry 1 lies beyond the used count, and -1 matches no
  // candidate; both print station -1. 1e-3 W prints as 0 dBm and 1 W as 30.
  record.set_used(std::list<int>{0});
  record.serving = {0, 1, -1};
  record.ul_user_power = {1e-3, 1e-3, 1e-3};
  record.dl_user_power = {1.0, 1.0, 1.0};
  std::ostringstream out;
  record.write(out);
  const std::string text = out.str();
  EXPECT_NE(text.find("\n0, 0, 0, 30\n1, -1, 0, 30\n2, -1, 0, 30\n"), std::string::npos) << text;
}
