/*
 * Runs the "Base station" dialog on a working copy of a station, with gain and noise figure edited
 * in dB and the status as one of three choices. The panel items write into the local variables
 * bound to them. On each Ok, those values are checked, and only a full pass converts them back to
 * linear and position form and copies them into the station. Reset reloads from the station.
 */
#include "network/station_panel.h"

#include <cmath>
#include <vector>

#include "kit/panel.h"
#include "kit/services.h"
#include "network/decibel_field.h"

namespace {
enum station_button { button_ok = 0, button_cancel = 1, button_reset = 2 };
// The three status choices and the status each stands for.
enum status_choice { choice_usable = 0, choice_fixed = 1, choice_excluded = 2 };
// The two fields in dB.
constexpr const char* gain_label = "Effectiv gain [dB]: ";
constexpr const char* noise_figure_label = "Noise figure [dB]: ";

// Every status other than fixed or excluded shows as usable, so a station saved with Ok leaves
// with tx_usable, tx_fixed or tx_excluded only.
int choice_of(int status) {
  if (status == tx_fixed) return choice_fixed;
  if (status == tx_excluded) return choice_excluded;
  return choice_usable;  // usable, selected and not selected
}

int status_of(int choice) {
  if (choice == choice_fixed) return tx_fixed;
  if (choice == choice_excluded) return tx_excluded;
  return tx_usable;
}
}  // namespace

bool edit_station(Rfn_Tx& station, kit::window* parent) {
  // Working values: the copy, the position, the gains in dB and the status choice.
  Rfn_Tx copy = station;
  double x = 0.0, y = 0.0, height = 0.0, gain_db = 0.0, noise_figure_db = 0.0;
  int choice = choice_usable;
  // Used at start and by Reset: refills every bound variable from the untouched station, so the
  // next open shows the stored values again.
  auto reload = [&] {
    copy = station;
    x = station.position.x;
    y = station.position.y;
    height = station.position.z;
    // Linear to dB, e.g. a gain of 100 shows as 20 dB.
    gain_db = 10.0 * std::log10(station.gain);
    noise_figure_db = 10.0 * std::log10(station.noise_figure);
    choice = choice_of(station.status);
  };
  reload();

  kit::panel p("Base station");
  p.string_item("Label: ", copy.label);
  p.double_item("X-coordinate [m]: ", x);
  p.double_item("Y-coordinate [m]: ", y);
  p.double_item("Height [m]: ", height);
  p.double_item("Max. power [W]: ", copy.max_power);
  p.double_item("Pilot power [W]: ", copy.pilot_power);
  p.double_item("Max. channel power [W]: ", copy.max_channel_power);
  p.double_item(gain_label, gain_db);
  p.double_item(noise_figure_label, noise_figure_db);
  p.double_item("Orthogonality factor [1]: ", copy.orthogonality);
  p.choice_item("Status: ", choice, std::vector<std::string>{"usable", "fixed", "excluded"});
  p.fbutton("Ok", button_ok);
  p.button("Cancel", button_cancel);
  p.button("Reset", button_reset);

  // Refuses a dB value whose linear value would overflow or vanish, with its message.
  auto out_of_range = [](const char* label, double s) {
    if (decibel_field_in_range(s)) return false;
    kit::user_services().message(decibel_field_range_message(label));
    return true;
  };
  for (;;) {
    // Returns the pressed button's number; after a refusal the loop reopens with the entered
    // values kept.
    const int pressed = p.open(parent);
    if (pressed == button_reset) {
      reload();
      continue;
    }
    // Cancel or closing the dialog leaves the station unchanged.
    if (pressed != button_ok) return false;
    // The negated forms also refuse values that are not numbers.
    if (!(height > 0.0)) {
      kit::user_services().message("Height must be greater than 0.");
      continue;
    }
    if (!(copy.max_power > 0.0 && copy.pilot_power >= 0.0 && copy.max_channel_power > 0.0)) {
      kit::user_services().message("Powers must be greater than 0.");
      continue;
    }
    if (!(copy.orthogonality >= 0.0 && copy.orthogonality <= 1.0)) {
      kit::user_services().message("Orthogonality factor must in [0,1].");
      continue;
    }
    if (out_of_range(gain_label, gain_db) || out_of_range(noise_figure_label, noise_figure_db)) continue;
    // Back to linear, e.g. 20 dB gives 100.
    copy.gain = std::pow(10.0, gain_db / 10.0);
    copy.noise_figure = std::pow(10.0, noise_figure_db / 10.0);
    copy.position = kit::d3_point(x, y, height);
    copy.status = status_of(choice);
    // The station changes only here, after every check has passed.
    station = copy;
    return true;
  }
}

void Rfn_Tx::edit(kit::window& parent) { edit_station(*this, &parent); }
