/*
 * Drives the base station editing panel through the scripted backend. It checks validation
 * messages, the accept flag returned, the station left behind and the text of the panels shown.
 * Each case queues its input lines and runs edit_station on a copy of one sample station. It then
 * compares each field with the sample after the case's expected change is applied. A services
 * object installs itself for the length of a case to catch messages and puts the previous one back
 * when destroyed.
 */
#include "network/station_panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kit/scripted_backend.h"
#include "kit/services.h"
#include "kit/window.h"
#include "support/scripted_test.h"
#include "support/transcript.h"

namespace {

// Shows messages in the scripted transcript, as the controller does with its message box.
class TranscriptServices : public kit::services {
 public:
  // Installing on construction and restoring on destruction lets one object per case collect
  // messages and then step aside, so cases do not share a log.
  explicit TranscriptServices(std::vector<std::string>& log) : log_(log) {
    previous_ = kit::install_services(this);
  }
  ~TranscriptServices() override { kit::install_services(previous_); }
  void message(const std::string& text) override { log_.push_back("message: " + text); }
  // Every confirmation is declined and every click read fails, so a panel that asked for either
  // would take the negative path.
  bool confirm(const std::string&) override { return false; }
  void status(const std::string&) override {}
  void redraw() override {}
  bool read_click(const std::string&, kit::point&) override { return false; }

 private:
  std::vector<std::string>& log_;
  kit::services* previous_;
};

Rfn_Tx sample_station() {
  // Arguments run position, label, number, maximum, pilot and channel power, linear gain and noise
  // figure (9 dB and 5 dB), orthogonality and status; tx_selected lets the tests see it become
  // tx_usable on Ok.
  return Rfn_Tx({100, 200, 30}, "BS0007", 7, 20, 2, 1, std::pow(10.0, 0.9), std::pow(10.0, 0.5), 0.4,
                tx_selected);
}

struct PanelCase {
  const char* name;
  std::vector<std::string> script;
  std::vector<std::string> messages;
  bool accepted;
  std::function<void(Rfn_Tx&)> expected_change;  // applied to the original station
  std::string reopened_with;                      // text the second panel line must hold
};

// Each panel runs on the fixture's scripted backend; a case reads the transcript from where it began.
using StationPanel = ScriptedTest;

TEST_F(StationPanel, ValidationAndResults) {
  const Rfn_Tx original = sample_station();
  // A refused Ok shows a message and keeps the panel open with the entered values, so the script
  // goes on editing the same panel. Height is checked before the powers, pilot power may be 0 but
  // no power may be negative, orthogonality must lie in [0, 1], and a station confirmed without a
  // status change goes from selected to usable.
  const std::vector<PanelCase> cases = {
      {"height 0 refused, kept for correction",
       {"set Height [m]: = 0", "press Ok", "press Cancel"},
       {"Height must be greater than 0."}, false, nullptr, "Height [m]: 0 |"},
      {"negative height refused", {"set Height [m]: = -2", "press Ok", "set Height [m]: = 12", "press Ok"},
       {"Height must be greater than 0."}, true, [](Rfn_Tx& t) { t.position.z = 12; t.status = tx_usable; }, ""},
      {"pilot power 0 accepted", {"set Pilot power [W]: = 0", "press Ok"}, {}, true,
       [](Rfn_Tx& t) { t.pilot_power = 0; t.status = tx_usable; }, ""},
      {"channel power 0 refused", {"set Max. channel power [W]: = 0", "press Ok", "press Cancel"},
       {"Powers must be greater than 0."}, false, nullptr, ""},
      {"maximum power 0 refused", {"set Max. power [W]: = 0", "press Ok", "press Cancel"},
       {"Powers must be greater than 0."}, false, nullptr, ""},
      {"negative pilot power refused", {"set Pilot power [W]: = -1", "press Ok", "press Cancel"},
       {"Powers must be greater than 0."}, false, nullptr, ""},
      {"height checked before the powers",
       {"set Max. power [W]: = 0", "set Height [m]: = 0", "press Ok", "set Height [m]: = 1", "press Ok",
        "press Cancel"},
       {"Height must be greater than 0.", "Powers must be greater than 0."}, false, nullptr, ""},
      {"orthogonality above 1 refused", {"set Orthogonality factor [1]: = 1.5", "press Ok", "press Cancel"},
       {"Orthogonality factor must in [0,1]."}, false, nullptr, ""},
      {"orthogonality below 0 refused", {"set Orthogonality factor [1]: = -0.1", "press Ok", "press Cancel"},
       {"Orthogonality factor must in [0,1]."}, false, nullptr, ""},
      {"orthogonality 0 accepted", {"set Orthogonality factor [1]: = 0", "press Ok"}, {}, true,
       [](Rfn_Tx& t) { t.orthogonality = 0; t.status = tx_usable; }, ""},
      {"orthogonality 1 accepted", {"set Orthogonality factor [1]: = 1", "press Ok"}, {}, true,
       [](Rfn_Tx& t) { t.orthogonality = 1; t.status = tx_usable; }, ""},
      {"gains in dB", {"set Effectiv gain [dB]: = 12", "set Noise figure [dB]: = 3", "press Ok"}, {}, true,
       [](Rfn_Tx& t) {
         // Gains typed in dB are stored linear: 12 dB becomes 10^1.2 and 3 dB becomes 10^0.3.
         t.gain = std::pow(10.0, 1.2);
         t.noise_figure = std::pow(10.0, 0.3);
         t.status = tx_usable;
       },
       ""},
      {"all fields", {"set Label: = North", "set X-coordinate [m]: = 5", "set Y-coordinate [m]: = -6",
                      "set Status: = excluded", "press Ok"},
       {}, true,
       [](Rfn_Tx& t) {
         t.label = "North";
         t.position.x = 5;
         t.position.y = -6;
         // Choosing excluded replaces the selected status outright, so the change to usable does
         // not apply.
         t.status = tx_excluded;
       },
       ""},
      {"fixed", {"set Status: = fixed", "press Ok"}, {}, true, [](Rfn_Tx& t) { t.status = tx_fixed; }, ""},
      {"reset reloads the station", {"set Label: = X", "set Height [m]: = 0", "press Reset", "press Ok"}, {},
       true, [](Rfn_Tx& t) { t.status = tx_usable; }, "Label: BS0007 |"},
      {"cancel keeps everything", {"set Label: = X", "set Max. power [W]: = 99", "press Cancel"}, {}, false,
       nullptr, ""},
  };
  for (const PanelCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Only transcript lines after this point belong to this case, so the panel search below skips
    // earlier cases.
    const std::size_t from = backend_.transcript().size();
    std::vector<std::string> messages;
    TranscriptServices services(messages);
    for (const std::string& line : c.script) ASSERT_TRUE(backend_.queue_line(line)) << line;

    Rfn_Tx station = original;
    bool accepted = false;
    EXPECT_NO_THROW(accepted = edit_station(station, nullptr));

    EXPECT_EQ(accepted, c.accepted);
    // Every queued line must have been used, or leftovers would feed the next case's panel.
    EXPECT_EQ(backend_.pending(), 0u);
    std::vector<std::string> expected_messages;
    for (const std::string& m : c.messages) expected_messages.push_back("message: " + m);
    EXPECT_EQ(messages, expected_messages);
    Rfn_Tx expected = original;
    if (c.expected_change) c.expected_change(expected);
    EXPECT_EQ(station.label, expected.label);
    EXPECT_EQ(station.position, expected.position);
    EXPECT_EQ(station.status, expected.status);
    EXPECT_EQ(station.max_power, expected.max_power);
    EXPECT_EQ(station.pilot_power, expected.pilot_power);
    EXPECT_EQ(station.max_channel_power, expected.max_channel_power);
    // Gain and noise figure are compared within a few units in the last place, since the panel
    // handles them in dB; all other fields must match exactly.
    EXPECT_DOUBLE_EQ(station.gain, expected.gain);
    EXPECT_DOUBLE_EQ(station.noise_figure, expected.noise_figure);
    EXPECT_EQ(station.orthogonality, expected.orthogonality);
    EXPECT_EQ(station.number, expected.number);
    if (!c.reopened_with.empty()) {
      // The second panel line is the one shown again after a refused Ok or a Reset.
      const std::vector<std::string> panels = with_prefix(backend_, "panel: \"", from);
      ASSERT_GE(panels.size(), 2u);
      EXPECT_NE(panels[1].find(c.reopened_with), std::string::npos) << panels[1];
    }
  }
}

TEST_F(StationPanel, ShowsItemsInOrderWithGainsInDecibels) {
  ASSERT_TRUE(backend_.queue_line("press Ok"));
  Rfn_Tx station = sample_station();
  {
    // station.edit opens the same panel from a main window; its line lists the fields in order,
    // with the gains in dB.
    kit::window main(400, 300, "Cellvane");
    EXPECT_NO_THROW(station.edit(main));
  }
  const std::vector<std::string> panels = with_prefix(backend_, "panel: \"");
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_EQ(panels.back(),
            "Base station\" | Label: BS0007 | X-coordinate [m]: 100 | Y-coordinate [m]: 200 | "
            "Height [m]: 30 | Max. power [W]: 20 | Pilot power [W]: 2 | Max. channel power [W]: 1 | "
            "Effectiv gain [dB]: 9 | Noise figure [dB]: 5 | Orthogonality factor [1]: 0.4 | "
            "Status: usable | [Ok] [Cancel] [Reset]");
  // Confirmed unchanged: a selected station becomes usable, the gains stay what they were.
  EXPECT_EQ(station.status, tx_usable);
  // A near check with 1e-15 allows a last-bit difference after the gain is taken back from its
  // displayed 9 dB.
  EXPECT_NEAR(station.gain, std::pow(10.0, 0.9), 1e-15);
}

TEST_F(StationPanel, StatusChoiceShownAndKept) {
  struct StatusCase {
    int status;
    const char* shown;
    int confirmed;  // the status after "Ok" with the choice unchanged
  };
  // tx_not_selected is shown as usable and confirmed as usable, while fixed and excluded are shown
  // and kept as they are.
  const StatusCase cases[] = {{tx_usable, "usable", tx_usable},
                              {tx_not_selected, "usable", tx_usable},
                              {tx_fixed, "fixed", tx_fixed},
                              {tx_excluded, "excluded", tx_excluded}};
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.shown);
    const std::size_t from = backend_.transcript().size();
    ASSERT_TRUE(backend_.queue_line("press Ok"));
    Rfn_Tx station = sample_station();
    station.status = c.status;
    bool accepted = false;
    EXPECT_NO_THROW(accepted = edit_station(station, nullptr));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(station.status, c.confirmed);
    const std::vector<std::string> panels = with_prefix(backend_, "panel: \"", from);
    ASSERT_EQ(panels.size(), 1u);
    const std::string& panel_line = panels.back();
    EXPECT_NE(panel_line.find(std::string("| Status: ") + c.shown + " |"), std::string::npos) << panel_line;
  }
}

}  // namespace
