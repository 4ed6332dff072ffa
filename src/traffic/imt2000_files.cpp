// The IMT-2000 input files: validators that check each line against the files' strict grammar,
// and readers that parse a validated file into a temporary model and take it over only when the
// whole file followed the reader's patterns and its polygons are usable.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <string>

#include "kit/directory.h"
#include "network/decibel_field.h"
#include "traffic/imt2000_traffic.h"

namespace {

// One line of the stream without its line feed and one trailing carriage return; the empty
// text when nothing more can be read.
std::string read_line(std::istream& in) {
  std::string line;
  if (!std::getline(in, line)) return std::string();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A value line "head=value": true when its head (up to and including the first "=") is `head`
// and the value passes is_number; value receives the text after the "=".
bool check_value_line(const std::string& line, const char* head, std::string& value) {
  const std::size_t eq = line.find('=');
  if (eq == std::string::npos || line.compare(0, eq + 1, head) != 0) return false;
  value = line.substr(eq + 1);
  return is_number(value);
}

// A count as the validator sees it: the value in single precision (the empty text and a lone
// point are 0).
float count_value(const std::string& value) { return std::strtof(value.c_str(), nullptr); }

// A vertex line: "(" x "," y ")" somewhere in the line, both values numbers.
bool check_vertex_line(const std::string& line) {
  const std::size_t open = line.find('(');
  if (open == std::string::npos) return false;
  const std::string after = line.substr(open + 1);
  const std::size_t comma = after.find(',');
  if (comma == std::string::npos || !is_number(after.substr(0, comma))) return false;
  const std::string rest = after.substr(comma + 1);
  const std::size_t close = rest.find(')');
  return close != std::string::npos && is_number(rest.substr(0, close));
}

// Formatted reading after a pattern: a blank or a line feed in a pattern matches any run of
// white space (also none); numbers may carry a sign and an exponent. Every read fails on text
// that does not fit; numbers must be finite.
class PatternReader {
 public:
  explicit PatternReader(std::istream& in) : in_(in) {}

  bool match(const char* pattern) {
    for (const char* p = pattern; *p != '\0'; ++p) {
      if (*p == ' ' || *p == '\n') {
        skip_space();
      } else if (in_.peek() != static_cast<unsigned char>(*p)) {
        return false;
      } else {
        in_.get();
      }
    }
    return true;
  }

  bool real(double& x) {
    std::string token;
    if (!number_token("+-0123456789.eE", token)) return false;
    char* end = nullptr;
    x = std::strtod(token.c_str(), &end);
    return end == token.c_str() + token.size() && std::isfinite(x);
  }

  bool integer(int& v) {
    std::string token;
    if (!number_token("+-0123456789", token)) return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(token.c_str(), &end, 10);
    if (errno != 0 || end != token.c_str() + token.size() || value < -2147483647L || value > 2147483647L)
      return false;
    v = static_cast<int>(value);
    return true;
  }

  bool word(std::string& w) {
    skip_space();
    w.clear();
    while (w.size() < longest_token && in_.peek() != std::char_traits<char>::eof() &&
           !std::isspace(in_.peek()))
      w.push_back(static_cast<char>(in_.get()));
    return !w.empty() && w.size() < longest_token;
  }

  // Nothing but blanks up to the end of the current line.
  bool rest_of_line_blank() {
    for (;;) {
      const int c = in_.peek();
      if (c == std::char_traits<char>::eof() || c == '\n') return true;
      if (c != ' ' && c != '\t' && c != '\r') return false;
      in_.get();
    }
  }

 private:
  // Longest number or word the files hold; anything longer is not part of a valid file.
  static constexpr std::size_t longest_token = 64;

  void skip_space() {
    while (in_.peek() != std::char_traits<char>::eof() && std::isspace(in_.peek())) in_.get();
  }

  bool number_token(const char* allowed, std::string& token) {
    skip_space();
    while (token.size() < longest_token && in_.peek() != std::char_traits<char>::eof() &&
           std::strchr(allowed, in_.peek()) != nullptr)
      token.push_back(static_cast<char>(in_.get()));
    return !token.empty() && token.size() < longest_token;
  }

  std::istream& in_;
};

// Reads "key={v1,...,vn}" with n = N into row; `key` without its "={" ("Rp", "Lambda", ...).
template <int N>
bool read_key_line(PatternReader& r, const std::string& key, double (&row)[N]) {
  if (!r.match((key + "={").c_str())) return false;
  for (int k = 0; k < N; ++k) {
    if (k > 0 && !r.match(",")) return false;
    if (!r.real(row[k])) return false;
  }
  return r.match("}\n");
}

// One class block's two key lines (its name was read before).
bool read_class_block(PatternReader& r, double (&lambda)[imt_services], double (&penetration)[imt_services]) {
  return r.match("\n") && read_key_line(r, "Lambda", lambda) && read_key_line(r, "Penetration_Rate", penetration);
}

// Opens a file for reading; false (error_text the system's text) when it cannot be opened as a
// regular file.
bool open_file(const std::string& path, std::ifstream& in, std::string& error_text) {
  if (kit::is_directory(path)) {
    error_text = std::strerror(EISDIR);
    return false;
  }
  errno = 0;
  in.open(path, std::ios::in);
  if (!in.is_open()) {
    error_text = std::strerror(errno != 0 ? errno : ENOENT);
    return false;
  }
  return true;
}

// Opens a file for validation only when it is a regular file: a pipe or a device (a name typed
// in the file dialog) could block the open or read without end; it stays unopened instead.
void open_regular_file(const std::string& path, std::ifstream& in) {
  if (kit::is_file(path)) in.open(path, std::ios::in);
}

template <std::size_t N>
void copy_row(double (&to)[N], const double (&from)[N]) {
  for (std::size_t k = 0; k < N; ++k) to[k] = from[k];
}

struct TrafficTables {
  double occupancy[imt_services];
  double call_duration[imt_services];
  double bitrate_dl[imt_services];
  double asymmetry[imt_services];
  double lambda[imt_classes][imt_services];
  double penetration[imt_classes][imt_services];
};

struct UserParameters {
  bool uplink = true;
  double rp[imt_bearers];
  double up_in[imt_bearers];
  double dl_in[imt_bearers];
  double up_out[imt_bearers];
  double dl_out[imt_bearers];
  double ep[imt_bearers];
  int polygon_count = 0;
  std::vector<int> vertex_counts;
  std::vector<kit::point> vertex_list;
  std::vector<int> quien;
  std::vector<double> densidad;
};

bool parse_traffic(PatternReader& r, TrafficTables& t) {
  if (!r.match("DATOS IMT2000\n") || !read_key_line(r, "Occupancy", t.occupancy) ||
      !read_key_line(r, "Average_Call_Dur", t.call_duration) || !read_key_line(r, "BitRate_DL", t.bitrate_dl) ||
      !read_key_line(r, "F_Asym", t.asymmetry))
    return false;
  std::string word;
  if (!r.word(word)) return false;  // "URBAN"
  // The blocks' file order fills classes 0, 1, 3, 2, 4, 5.
  for (const int cls : {0, 1, 3, 2, 4, 5}) {
    if (!r.word(word) || !read_class_block(r, t.lambda[cls], t.penetration[cls])) return false;
  }
  return true;
}

// Converts an Eb/N0 row from dB to a linear ratio; false when a value lies beyond the dB range the
// dialogs accept, where the ratio would overflow to infinity or fall to zero.
bool to_linear(double (&row)[imt_bearers]) {
  for (double& x : row) {
    if (!decibel_field_in_range(x)) return false;
    x = std::pow(10.0, x / 10.0);
  }
  return true;
}

bool parse_user_parameters(PatternReader& r, UserParameters& u) {
  std::string word;
  if (!r.match("DATOS\n") || !r.match("Enlace=") || !r.word(word) || !r.match("\n")) return false;
  if (word == "Uplink") u.uplink = true;
  if (word == "Downlink") u.uplink = false;
  if (!read_key_line(r, "Rp", u.rp) || !read_key_line(r, "Eb_NoUP_In", u.up_in) ||
      !read_key_line(r, "Eb_NoDL_In", u.dl_in) || !read_key_line(r, "Eb_NoUP_Out", u.up_out) ||
      !read_key_line(r, "Eb_NoDL_Out", u.dl_out) || !read_key_line(r, "Ep", u.ep))
    return false;
  if (!to_linear(u.up_in) || !to_linear(u.dl_in) || !to_linear(u.up_out) || !to_linear(u.dl_out)) return false;
  if (!r.match("poligono=") || !r.integer(u.polygon_count) || !r.match("\n")) return false;
  if (u.polygon_count < 1 || u.polygon_count > max_imt_polygons) return false;
  for (int i = 0; i < u.polygon_count; ++i) {
    double density = 0.0;
    int flags[5];
    int vertices = 0;
    if (!r.match("\ndensidad=") || !r.real(density) || !r.match("\nquien={")) return false;
    for (int k = 0; k < 5; ++k) {
      if ((k > 0 && !r.match(",")) || !r.integer(flags[k])) return false;
    }
    if (!r.match("}\nvertices=") || !r.integer(vertices)) return false;
    if (flags[0] < 1 || flags[0] > 3) return false;  // the environment: urban, suburban or rural
    if (vertices < 3 || vertices > max_imt_polygon_vertices) return false;
    std::vector<kit::point> polygon;
    for (int k = 0; k < vertices; ++k) {
      kit::point p;
      if (!r.match("\n(") || !r.real(p.x) || !r.match(",") || !r.real(p.y) || !r.match(")")) return false;
      polygon.push_back(p);
    }
    // Edges that cross leave no inside to generate in.
    if (kit::polygon(polygon, kit::polygon::WEAKLY_SIMPLE).refused()) return false;
    u.densidad.push_back(density);
    u.quien.insert(u.quien.end(), flags, flags + 5);
    u.vertex_counts.push_back(vertices);
    u.vertex_list.insert(u.vertex_list.end(), polygon.begin(), polygon.end());
  }
  // Nothing may follow the last vertex on its line.
  return r.rest_of_line_blank();
}

}  // namespace

bool is_number(const std::string& value) {
  bool point = false;
  for (const char c : value) {
    if (c == '.') {
      if (point) return false;
      point = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

int check_key_line(const std::string& key, int commas, std::istream& in) {
  const std::string line = read_line(in);
  const std::size_t brace = line.find('{');
  if (brace == std::string::npos || line.compare(0, brace + 1, key) != 0) return 1;
  std::string rest = line.substr(brace + 1);
  for (int k = 0; k < commas; ++k) {
    const std::size_t comma = rest.find(',');
    if (comma == std::string::npos || !is_number(rest.substr(0, comma))) return 1;
    rest = rest.substr(comma + 1);
  }
  const std::size_t close = rest.find('}');
  return close != std::string::npos && close + 1 == rest.size() ? 0 : 1;
}

int Rfn_Imt2000Traffic::check_class_block(const std::string& name, std::istream& in) {
  if (read_line(in) != name || check_key_line("Lambda={", 5, in) != 0 ||
      check_key_line("Penetration_Rate={", 5, in) != 0) {
    error_text = imt_format_error;
    return 1;
  }
  return 0;
}

int Rfn_Imt2000Traffic::check_traffic_file() {
  std::ifstream in;
  open_regular_file(traffic_path, in);  // a file that cannot be opened reads as empty lines
  bool ok = read_line(in) == "DATOS IMT2000";
  for (const char* key : {"Occupancy={", "Average_Call_Dur={", "BitRate_DL={", "F_Asym={"})
    ok = ok && check_key_line(key, 5, in) == 0;
  ok = ok && read_line(in) == "URBAN";
  for (const char* name : {"Pedestrian", "Vehiculos", "Negocios", "Domestico", "SUBURBAN", "RURAL"})
    ok = ok && check_class_block(name, in) == 0;
  if (!ok) error_text = imt_format_error;
  return ok ? 0 : 1;
}

int Rfn_Imt2000Traffic::check_polygon_blocks(std::istream& in) {
  std::string value;
  bool ok = check_value_line(read_line(in), "poligono=", value);
  const float polygons = ok ? count_value(value) : 0.0f;
  std::string line = read_line(in);
  for (int i = 0; ok && static_cast<float>(i) < polygons; ++i) {
    ok = check_value_line(line, "densidad=", value) && check_key_line("quien={", 4, in) == 0 &&
         check_value_line(read_line(in), "vertices=", value);
    if (!ok) break;
    // A count beyond the file's end fails at the first missing line, so this stays bounded.
    float vertices = count_value(value);
    line = read_line(in);
    while (ok && vertices > 0.0f) {
      ok = check_vertex_line(line);
      line = read_line(in);
      vertices -= 1.0f;
    }
  }
  if (!ok) error_text = imt_format_error;
  return ok ? 0 : 1;
}

int Rfn_Imt2000Traffic::check_user_file() {
  std::ifstream in;
  open_regular_file(user_path, in);  // a file that cannot be opened reads as empty lines
  bool ok = read_line(in) == "DATOS";
  if (ok) {
    const std::string link = read_line(in);
    ok = link == "Enlace=Downlink" || link == "Enlace=Uplink";
  }
  for (const char* key : {"Rp={", "Eb_NoUP_In={", "Eb_NoDL_In={", "Eb_NoUP_Out={", "Eb_NoDL_Out={", "Ep={"})
    ok = ok && check_key_line(key, 6, in) == 0;
  ok = ok && check_polygon_blocks(in) == 0;
  if (!ok) error_text = imt_format_error;
  return ok ? 0 : 1;
}

int Rfn_Imt2000Traffic::read_traffic() {
  std::ifstream in;
  if (!open_file(traffic_path, in, error_text)) return 2;
  PatternReader r(in);
  TrafficTables t;
  if (!parse_traffic(r, t)) {
    error_text = imt_format_error;
    return 1;
  }
  copy_row(Occupancy, t.occupancy);
  copy_row(Average_Call_Dur, t.call_duration);
  copy_row(BitRate_DL, t.bitrate_dl);
  copy_row(F_Asym, t.asymmetry);
  for (int c = 0; c < imt_classes; ++c) {
    copy_row(Lambda[c], t.lambda[c]);
    copy_row(Penetration_Rate[c], t.penetration[c]);
  }
  return 0;
}

int Rfn_Imt2000Traffic::read_user_parameters() {
  std::ifstream in;
  if (!open_file(user_path, in, error_text)) return 2;
  PatternReader r(in);
  UserParameters u;
  u.uplink = uplink;
  if (!parse_user_parameters(r, u)) {
    error_text = imt_format_error;
    return 1;
  }
  uplink = u.uplink;
  copy_row(Rp, u.rp);
  copy_row(Eb_NoUP_In, u.up_in);
  copy_row(Eb_NoDL_In, u.dl_in);
  copy_row(Eb_NoUP_Out, u.up_out);
  copy_row(Eb_NoDL_Out, u.dl_out);
  copy_row(Ep, u.ep);
  polygon_count = u.polygon_count;
  vertex_counts = std::move(u.vertex_counts);
  vertex_list = std::move(u.vertex_list);
  quien = std::move(u.quien);
  densidad = std::move(u.densidad);
  return 0;
}
