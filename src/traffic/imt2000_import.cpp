// File > "Mobile user distributions" > "IMT2000 mobile users": the traffic file and the
// user-parameter file, each through its file dialog until a file is read or the user cancels,
// then the generation, the hand-over to the controller and the listing "test.out".
#include <iostream>
#include <string>

#include "kit/directory.h"
#include "kit/file_writer.h"
#include "kit/services.h"
#include "traffic/imt2000_traffic.h"

namespace {

std::string in_directory(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "/" + name;
}

// Writes one line per user through kit::write_file (an old listing is replaced whole, a pipe is
// never waited on); false when the file cannot be written completely.
bool write_listing(const std::string& path, const Rfn_Imt2000Users& users) {
  return kit::write_file(path, [&](std::ostream& out) {
    for (int k = 0; k + 1 < users.count; k += 2) {
      out << "(x,y)=(" << users.positions[k] << "," << users.positions[k + 1] << "), "
          << "(i,j)=(" << users.bearers[k] << "," << users.bearers[k + 1] << "), "
          << "(u,d)=(" << users.targets[k] << "," << users.targets[k + 1] << ")\n";
    }
  });
}

// One file's dialog loop, starting from `path`: the accepted file becomes the model's path member
// `file`, then is checked and read; a failure shows the model's error text and the dialog again.
// False on "Cancel".
bool accept_file(Rfn_Imt2000Traffic& model, Rfn_TrafficHost& host, const char* kind, std::string path,
                 std::string Rfn_Imt2000Traffic::*file, int (Rfn_Imt2000Traffic::*check)(),
                 int (Rfn_Imt2000Traffic::*read)()) {
  for (;;) {
    if (!host.choose_file("Load", kind, path)) return false;
    model.*file = path;
    if ((model.*check)() == 0 && (model.*read)() == 0) return true;
    kit::user_services().message(model.error_text);
  }
}

}  // namespace

void Rfn_Imt2000Traffic::load_and_generate(Rfn_TrafficHost& host, kit::random_source& random) {
  const std::string directory = kit::get_directory();
  kit::services& services = kit::user_services();

  if (!accept_file(*this, host, "IMT-2000 parameters", in_directory(directory, "Entrada.ent"),
                   &Rfn_Imt2000Traffic::traffic_path, &Rfn_Imt2000Traffic::check_traffic_file,
                   &Rfn_Imt2000Traffic::read_traffic))
    return;
  if (!accept_file(*this, host, "User parameters", in_directory(directory, "Datos.ent"),
                   &Rfn_Imt2000Traffic::user_path, &Rfn_Imt2000Traffic::check_user_file,
                   &Rfn_Imt2000Traffic::read_user_parameters))
    return;

  Rfn_Imt2000Users users;
  if (!generate(host, random, users)) {
    services.message(error_text);
    return;
  }
  if (users.count == 0) std::cout << "n==0??\n";
  host.set_users(users.positions, users.bearers, users.targets, users.rates, users.count, users.length);
  std::cout << "n=" << users.count << "\n";
  std::cout << "longit=" << users.length << "\n";

  const std::string listing = in_directory(directory, "test.out");
  if (!write_listing(listing, users)) services.message("Cannot write the user listing: " + listing);
}
