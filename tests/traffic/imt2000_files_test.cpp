// The IMT-2000 model's defaults, the validators' grammar of the two input files, and the readers
// that take a file over only when it is whole and its polygons are usable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/text_files.h"
#include "traffic/imt2000_traffic.h"

namespace fs = std::filesystem;

namespace {

// The example input files are read from the source tree named by CELLVANE_SOURCE_DIR, so cases
// mutate the real example files.
const fs::path examples = fs::path(CELLVANE_SOURCE_DIR) / "examples";

// Replaces the first occurrence of `from` in text by `to` (the case's mutation of a valid file).
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  // A missing `from` fails the current test but still returns the text unchanged, so the case goes
  // on running.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Each test gets its own temporary directory, emptied before and after the test. SetUp also
// removes anything left behind by an aborted run.
class Imt2000Files : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    // Binary mode writes "\r\n" and "\n" exactly as the cases build them.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files. dir_ is declared first, so it is initialised before the two example texts.
  const fs::path dir_ = fs::temp_directory_path() / ("cellvane-imt-files-" + std::to_string(::getpid()));
  const std::string traffic_text_ = read_all(examples / "Entrada.ent");
  const std::string user_text_ = read_all(examples / "Datos.ent");
};

// Every member the user-parameter file sets, compared exactly.
void expect_same_user_parameters(const Rfn_Imt2000Traffic& a, const Rfn_Imt2000Traffic& b) {
  // Doubles are compared with EXPECT_EQ, so a reader must produce the very same bits as the
  // built-in defaults.
  EXPECT_EQ(a.uplink, b.uplink);
  for (int k = 0; k < imt_bearers; ++k) {
    EXPECT_EQ(a.Rp[k], b.Rp[k]) << k;
    EXPECT_EQ(a.Ep[k], b.Ep[k]) << k;
    EXPECT_EQ(a.Eb_NoUP_In[k], b.Eb_NoUP_In[k]) << k;
    EXPECT_EQ(a.Eb_NoDL_In[k], b.Eb_NoDL_In[k]) << k;
    EXPECT_EQ(a.Eb_NoUP_Out[k], b.Eb_NoUP_Out[k]) << k;
    EXPECT_EQ(a.Eb_NoDL_Out[k], b.Eb_NoDL_Out[k]) << k;
  }
  EXPECT_EQ(a.polygon_count, b.polygon_count);
  EXPECT_EQ(a.vertex_counts, b.vertex_counts);
  EXPECT_EQ(a.vertex_list, b.vertex_list);
  EXPECT_EQ(a.quien, b.quien);
  EXPECT_EQ(a.densidad, b.densidad);
}

void expect_same_traffic_tables(const Rfn_Imt2000Traffic& a, const Rfn_Imt2000Traffic& b) {
  for (int s = 0; s < imt_services; ++s) {
    EXPECT_EQ(a.Occupancy[s], b.Occupancy[s]) << s;
    EXPECT_EQ(a.Average_Call_Dur[s], b.Average_Call_Dur[s]) << s;
    EXPECT_EQ(a.BitRate_DL[s], b.BitRate_DL[s]) << s;
    EXPECT_EQ(a.F_Asym[s], b.F_Asym[s]) << s;
    for (int c = 0; c < imt_classes; ++c) {
      // Lambda and Penetration_Rate are indexed [class][service].
      EXPECT_EQ(a.Lambda[c][s], b.Lambda[c][s]) << c << " " << s;
      EXPECT_EQ(a.Penetration_Rate[c][s], b.Penetration_Rate[c][s]) << c << " " << s;
    }
  }
}

}  // namespace

TEST(Imt2000Defaults, TablesAreTheBuiltInValues) {
  Rfn_Imt2000Traffic m;
  EXPECT_EQ(m.traffic_path, "Entrada.ent");
  EXPECT_EQ(m.user_path, "Datos.ent");
  EXPECT_TRUE(m.uplink);
  // Eb/N0 targets are kept as linear ratios, 10^(dB/10). The first uplink-indoor value of 4.8 dB
  // gives 10^0.48 ≈ 3.01995, and the last downlink-outdoor value of 1.05 dB gives 10^0.105 ≈
  // 1.27350.
  EXPECT_EQ(m.Eb_NoUP_In[0], std::pow(10.0, 0.48));
  EXPECT_NEAR(m.Eb_NoUP_In[0], 3.01995, 1e-5);
  EXPECT_EQ(m.Eb_NoDL_Out[6], std::pow(10.0, 0.105));
  EXPECT_NEAR(m.Eb_NoDL_Out[6], 1.27350, 1e-5);
  const double effective[imt_bearers] = {8, 64, 144, 384, 27.36, 54.72, 218.88};
  // The product Rp * Ep is checked, not each factor. For example, 30.4 * 0.9 = 27.36 and 243.2 *
  // 0.9 = 218.88, taken from the example's Rp and Ep rows.
  for (int b = 0; b < imt_bearers; ++b) EXPECT_NEAR(m.Rp[b] * m.Ep[b], effective[b], 1e-12) << b;
  double lambda[imt_services], penetration[imt_services], density = 0.0;
  // class_tables fills the per-service arrays for the given class index and writes that class's
  // density.
  m.class_tables(3, lambda, penetration, density);
  EXPECT_EQ(lambda[5], 1.0);
  EXPECT_EQ(penetration[0], 0.05);
  EXPECT_EQ(density, 180000.0);
  // One urban square with all four classes: its density splits into the reference densities.
  EXPECT_EQ(m.polygon_count, 1);
  EXPECT_EQ(m.vertex_list, (std::vector<kit::point>{{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}}));
  EXPECT_EQ(m.density_scale(0), 1.0);
}

TEST(Imt2000Validators, NumberGrammar) {
  struct Case {
    const char* value;
    bool number;
  };
  const Case cases[] = {{"", true},     {".", true},    {"12.", true},  {"0.25", true}, {"291160", true},
                        {"-1", false},  {"+1", false},  {"1e3", false}, {"1,5", false}, {"1 ", false},
                        {" 1", false},  {"1.2.3", false}, {"..", false}, {"nan", false}};
  // A number here is digits with at most one point, so the empty string and a lone "." pass.
  // Signs, exponents, commas, blanks, "nan" and a second point fail.
  for (const Case& c : cases) EXPECT_EQ(is_number(c.value), c.number) << '"' << c.value << '"';
}

// check_key_line returns 0 only when the line starts with the exact key, then has `commas` values
// that each pass is_number and are each followed by a comma, and ends in "}" once a single
// trailing CR is dropped. Whatever sits between the last counted comma and the brace is not
// examined. It returns 1 otherwise.
TEST(Imt2000Validators, KeyLines) {
  struct Case {
    const char* line;
    int commas;
    int result;
  };
  const Case cases[] = {
      {"Rp={1,2,3}", 2, 0},
      {"Rp={1,2,3}\r", 2, 0},          // CR LF line end
      {"Rp={1,2,x}", 2, 0},            // the last value is not examined
      {"Rp={1,2,3,4}", 2, 0},          // nor anything after the expected commas
      {"Rp={,.,3}", 2, 0},             // empty value and a lone point are numbers
      {"Rp={1,2}", 2, 1},              // too few values
      {"Rp={1, 2,3}", 2, 1},           // blank after a comma
      {"Rp= {1,2,3}", 2, 1},           // blank after "="
      {"Rp={1,2,3} ", 2, 1},           // blank after "}"
      {"Rp={1,2,3}\r\r", 2, 1},        // only one carriage return is dropped
      {"Rp={-1,2,3}", 2, 1},           // sign
      {"Rp={1e3,2,3}", 2, 1},          // exponent
      {"Rp={1,2,3", 2, 1},             // no closing brace
      {"rp={1,2,3}", 2, 1},            // the key is case-sensitive
      {"XRp={1,2,3}", 2, 1},
      {"", 2, 1},
  };
  for (const Case& c : cases) {
    // Each line is read from its own stream, so an empty line reads as an empty string.
    std::istringstream in(c.line);
    EXPECT_EQ(check_key_line("Rp={", c.commas, in), c.result) << c.line;
  }
}

// The validators check every value of a row in braces but the last against the number rule
// (digits and one point); the readers read that last value as a number, sign and exponent
// included. Stored files rely on it, so a sign passes there and nowhere else.
TEST_F(Imt2000Files, ASignOrAnExponentPassesOnlyAsTheLastValueOfARow) {
  struct Case {
    const char* what;
    bool user_file;
    const char* from;
    const char* to;
    bool taken;
  };
  const Case cases[] = {
      {"Eb/N0 of -1 dB last", true, "Eb_NoUP_In={4.8,2.3,2.3,2.3,1.5,1.5,1.5}", "Eb_NoUP_In={4.8,2.3,2.3,2.3,1.5,1.5,-1}",
       true},
      {"Eb/N0 of -1 dB first", true, "Eb_NoUP_In={4.8,", "Eb_NoUP_In={-1,", false},
      {"exponent last", false, "F_Asym={0.005,0.026,1,1,1,1}", "F_Asym={0.005,0.026,1,1,1,1e0}", true},
      {"exponent first", false, "F_Asym={0.005,", "F_Asym={5e-3,", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rfn_Imt2000Traffic m;
    if (c.user_file) {
      // The mutated example is written under the fixture directory, and the model is pointed at it
      // instead of at the default name.
      m.user_path = write("Datos.ent", replaced(user_text_, c.from, c.to));
      EXPECT_EQ(m.check_user_file(), c.taken ? 0 : 1);
      if (c.taken) {
        EXPECT_EQ(m.read_user_parameters(), 0);
        // -1 dB in the last bearer's slot is read as 10^(-1/10) = 10^-0.1.
        EXPECT_EQ(m.Eb_NoUP_In[imt_bearers - 1], std::pow(10.0, -0.1));
      }
    } else {
      m.traffic_path = write("Entrada.ent", replaced(traffic_text_, c.from, c.to));
      EXPECT_EQ(m.check_traffic_file(), c.taken ? 0 : 1);
      if (c.taken) {
        EXPECT_EQ(m.read_traffic(), 0);
        EXPECT_EQ(m.F_Asym[5], 1.0);
      }
    }
    // The validator leaves error_text empty on success and sets the one format message on any
    // failure.
    EXPECT_EQ(m.error_text, c.taken ? "" : "Incorrect Input File Format");
  }
}

TEST_F(Imt2000Files, TrafficFileGrammar) {
  struct Case {
    const char* what;
    std::string text;
    int result;
  };
  const Case cases[] = {
      {"the example", traffic_text_, 0},
      {"CR LF line ends", replaced(replaced(traffic_text_, "IMT2000\n", "IMT2000\r\n"), "URBAN\n", "URBAN\r\n"), 0},
      {"lines after the last block", traffic_text_ + "anything\n", 0},
      {"Domestico before Negocios",
       replaced(replaced(replaced(traffic_text_, "Negocios\n", "@\n"), "Domestico\n", "Negocios\n"), "@\n",
                "Domestico\n"),
       1},
      {"lower-case class name", replaced(traffic_text_, "Pedestrian", "pedestrian"), 1},
      {"blank after a comma", replaced(traffic_text_, "Occupancy={1,1", "Occupancy={1, 1"), 1},
      {"decimal comma: one more value, which the validator does not examine",
       replaced(traffic_text_, "0.8", "0,8"), 0},
      {"missing block", replaced(traffic_text_, "RURAL\n", ""), 1},
      {"wrong header", replaced(traffic_text_, "DATOS IMT2000", "DATOS"), 1},
  };
  for (const Case& c : cases) {
    Rfn_Imt2000Traffic m;
    m.traffic_path = write("Entrada.ent", c.text);
    EXPECT_EQ(m.check_traffic_file(), c.result) << c.what;
    EXPECT_EQ(m.error_text, c.result == 0 ? "" : "Incorrect Input File Format") << c.what;
  }
  // A file that does not exist is a format error, not the system's text.
  Rfn_Imt2000Traffic m;
  m.traffic_path = (dir_ / "missing.ent").string();
  EXPECT_EQ(m.check_traffic_file(), 1);
  EXPECT_EQ(m.error_text, "Incorrect Input File Format");
}

TEST_F(Imt2000Files, UserFileGrammar) {
  // The header is the link-direction line and the bearer rows, everything before "poligono=".
  const std::string header = user_text_.substr(0, user_text_.find("poligono="));
  struct Case {
    const char* what;
    std::string text;
    int result;
  };
  const Case cases[] = {
      {"the example", user_text_, 0},
      {"down link", replaced(user_text_, "Uplink", "Downlink"), 0},
      {"CR LF line ends", replaced(replaced(user_text_, "vertices=4\n", "vertices=4\r\n"), "(0,0)\n", "(0,0)\r\n"), 0},
      {"zero polygons and nothing after", header + "poligono=0\n", 0},
      {"zero vertices", header + "poligono=1\ndensidad=5\nquien={1,1,1,1,1}\nvertices=0\n", 0},
      {"text around a vertex's parentheses", replaced(user_text_, "(0,0)", "a(0,0)b"), 0},
      {"a count with a decimal point", replaced(user_text_, "vertices=4", "vertices=3.5"), 0},
      {"lower-case link word", replaced(user_text_, "Uplink", "uplink"), 1},
      {"sign in a coordinate", replaced(user_text_, "(0,0)", "(-1,0)"), 1},
      {"exponent in the density", replaced(user_text_, "291160", "2.9e5"), 1},
      {"too few vertex lines", replaced(user_text_, "vertices=4", "vertices=5"), 1},
      {"missing closing parenthesis", replaced(user_text_, "(0,0)", "(0,0"), 1},
      {"blank in a key line", replaced(user_text_, "Ep={1,", "Ep={1 ,"), 1},
      {"missing class flags", replaced(user_text_, "quien={1,1,1,1,1}\n", ""), 1},
      {"polygon count without value line", replaced(user_text_, "poligono=1", "poligono 1"), 1},
  };
  for (const Case& c : cases) {
    Rfn_Imt2000Traffic m;
    m.user_path = write("Datos.ent", c.text);
    EXPECT_EQ(m.check_user_file(), c.result) << c.what;
  }
  Rfn_Imt2000Traffic m;
  m.user_path = (dir_ / "missing.ent").string();
  EXPECT_EQ(m.check_user_file(), 1);
  EXPECT_EQ(m.error_text, "Incorrect Input File Format");
}

TEST_F(Imt2000Files, ValidatorsReadOnlyRegularFiles) {
  // What is not a regular file reads as empty lines: a pipe without a writer would block its
  // open for ever.
  const fs::path pipe = dir_ / "pipe.ent";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A missing path, a directory and a FIFO all fail both validators with the same format message.
  // error_text is cleared between the two calls so that the second message is really checked.
  for (const fs::path& path : {dir_ / "missing.ent", dir_, pipe}) {
    Rfn_Imt2000Traffic m;
    m.traffic_path = m.user_path = path.string();
    EXPECT_EQ(m.check_traffic_file(), 1) << path;
    EXPECT_EQ(m.error_text, "Incorrect Input File Format") << path;
    m.error_text.clear();
    EXPECT_EQ(m.check_user_file(), 1) << path;
    EXPECT_EQ(m.error_text, "Incorrect Input File Format") << path;
  }
}

TEST(Imt2000Readers, ExampleFilesGiveTheBuiltInValues) {
  Rfn_Imt2000Traffic read;
  const Rfn_Imt2000Traffic defaults;
  // Start from other values so that every member is seen to be written.
  read.uplink = false;
  read.polygon_count = 0;
  read.vertex_list.clear();
  read.densidad = {1.0};
  read.Rp[3] = read.Eb_NoDL_Out[2] = read.Occupancy[3] = read.Lambda[2][5] = 0.0;
  read.traffic_path = (examples / "Entrada.ent").string();
  read.user_path = (examples / "Datos.ent").string();
  // The file is validated before it is read, and each step must return 0.
  ASSERT_EQ(read.check_traffic_file(), 0);
  ASSERT_EQ(read.read_traffic(), 0);
  ASSERT_EQ(read.check_user_file(), 0);
  ASSERT_EQ(read.read_user_parameters(), 0);
  expect_same_user_parameters(read, defaults);
  expect_same_traffic_tables(read, defaults);
}

TEST_F(Imt2000Files, FilesWithCrLfLineEndsReadLikeTheOriginals) {
  auto crlf = [](std::string text) {
    // "\r" is inserted before every "\n". The newline moves to at + 1, so skipping two characters
    // passes it and the same newline is not found again.
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
    return text;
  };
  Rfn_Imt2000Traffic m;
  // polygon_count starts at 0, so the reader must set it back to the example's single polygon.
  m.polygon_count = 0;
  m.traffic_path = write("Entrada.ent", crlf(traffic_text_));
  m.user_path = write("Datos.ent", crlf(user_text_));
  ASSERT_EQ(m.check_traffic_file(), 0);
  ASSERT_EQ(m.read_traffic(), 0);
  ASSERT_EQ(m.check_user_file(), 0);
  ASSERT_EQ(m.read_user_parameters(), 0);
  expect_same_user_parameters(m, Rfn_Imt2000Traffic());
  expect_same_traffic_tables(m, Rfn_Imt2000Traffic());
}

TEST_F(Imt2000Files, ReadersMapBlocksByPositionAndReadTheLinkDirection) {
  Rfn_Imt2000Traffic m;
  // The third block fills class 3 whatever it is called (the reader does not compare names).
  m.traffic_path = write("Entrada.ent", replaced(traffic_text_, "Lambda={0.12,0.12", "Lambda={7,0.12"));
  ASSERT_EQ(m.read_traffic(), 0);
  EXPECT_EQ(m.Lambda[3][0], 7.0);
  // Downlink sets uplink to false. The polygon block added after the example's single polygon is
  // never read, because the polygon count decides how many blocks are taken.
  m.user_path = write("Datos.ent", replaced(replaced(user_text_, "Uplink", "Downlink"), "densidad=291160",
                                            "densidad=12.5") +
                                       "densidad=3\nquien={2,0,0,0,0}\nvertices=3\n(0,0)\n(5,0)\n(0,5)\n");
  ASSERT_EQ(m.read_user_parameters(), 0);
  EXPECT_FALSE(m.uplink);
  EXPECT_EQ(m.densidad, std::vector<double>{12.5});  // "poligono=1": the extra block is not read
}

// The readers' patterns are stricter than the validators. They refuse decimal counts, extra or
// empty values, text around a vertex, fewer than three vertices, crossing edges, environment flags
// 0 and 4, and more polygons or vertices than the limits. A refused file leaves the model at its
// defaults.
TEST_F(Imt2000Files, ReadersRefuseWhatTheirPatternsOrTheGeneratorCannotUseAndKeepTheModel) {
  const std::string header = user_text_.substr(0, user_text_.find("poligono="));
  const std::string square = "quien={1,1,1,1,1}\nvertices=4\n(0,0)\n(0,1000)\n(1000,1000)\n(1000,0)\n";
  std::string many_polygons = header + "poligono=" + std::to_string(max_imt_polygons + 1) + "\n";
  // There are max_imt_polygons + 1 copies of the same 1000 m square, one more than the limit
  // allows.
  for (int i = 0; i <= max_imt_polygons; ++i) many_polygons += "densidad=1\n" + square;
  std::string long_polygon = header + "poligono=1\ndensidad=1\nquien={1,1,1,1,1}\nvertices=" +
                             std::to_string(max_imt_polygon_vertices + 1) + "\n";
  // There are max_imt_polygon_vertices + 1 distinct points, 0.001 rad apart on a circle of radius
  // 1000, so the vertex count is the only thing wrong.
  for (int k = 0; k <= max_imt_polygon_vertices; ++k)
    long_polygon += "(" + std::to_string(1000.0 * std::cos(k * 0.001)) + "," +
                    std::to_string(1000.0 * std::sin(k * 0.001)) + ")\n";
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"a count with a decimal point", replaced(user_text_, "poligono=1", "poligono=1.0")},
      {"a vertex count with a decimal point", replaced(user_text_, "vertices=4", "vertices=4.0")},
      {"an extra value", replaced(user_text_, "Ep={1,1,1,1,0.9,0.9,0.9}", "Ep={1,1,1,1,0.9,0.9,0.9,1}")},
      {"an empty last value", replaced(user_text_, "Rp={8,64,144,384,30.4,60.8,243.2}", "Rp={8,64,144,384,30.4,60.8,}")},
      {"a last value that is no number", replaced(user_text_, "1.05}", "x}")},
      {"a lone point", replaced(user_text_, "densidad=291160", "densidad=.")},
      {"an empty class flag", replaced(user_text_, "quien={1,1,1,1,1}", "quien={1,1,1,1,}")},
      {"text before a vertex", replaced(user_text_, "(0,1000)", "v(0,1000)")},
      {"text after a vertex", replaced(user_text_, "(0,1000)", "(0,1000)v")},
      {"text after the last vertex", user_text_.substr(0, user_text_.size() - 1) + " end\n"},
      {"no polygon", header + "poligono=0\n"},
      {"zero vertices", header + "poligono=1\ndensidad=5\nquien={1,1,1,1,1}\nvertices=0\n"},
      {"two vertices", header + "poligono=1\ndensidad=5\nquien={1,1,1,1,1}\nvertices=2\n(0,0)\n(1,1)\n"},
      {"crossing edges",
       header + "poligono=1\ndensidad=5\nquien={1,1,1,1,1}\nvertices=4\n(0,0)\n(10,10)\n(10,0)\n(0,10)\n"},
      {"environment flag 4", replaced(user_text_, "quien={1,", "quien={4,")},
      {"environment flag 0", replaced(user_text_, "quien={1,", "quien={0,")},
      {"more polygons than the limit", many_polygons},
      {"more vertices than the limit", long_polygon},
  };
  // For every case the reader returns 1, sets the format message and leaves every user parameter
  // at its default.
  for (const Case& c : cases) {
    Rfn_Imt2000Traffic m;
    m.user_path = write("Datos.ent", c.text);
    EXPECT_EQ(m.read_user_parameters(), 1) << c.what;
    EXPECT_EQ(m.error_text, "Incorrect Input File Format") << c.what;
    expect_same_user_parameters(m, Rfn_Imt2000Traffic());
  }
  // The traffic file likewise: files that pass the validator but not the reader's patterns.
  for (const std::string& text : {replaced(traffic_text_, "0.8", "0,8"),
                                  replaced(traffic_text_, "F_Asym={0.005,0.026,1,1,1,1}", "F_Asym={0.005,0.026,1,1,1,}")}) {
    Rfn_Imt2000Traffic m;
    m.traffic_path = write("Entrada.ent", text);
    EXPECT_EQ(m.check_traffic_file(), 0);
    EXPECT_EQ(m.read_traffic(), 1);
    EXPECT_EQ(m.error_text, "Incorrect Input File Format");
    expect_same_traffic_tables(m, Rfn_Imt2000Traffic());
  }
}

// An Eb/N0 target beyond the dB range the dialogs accept would become an infinite or zero ratio:
// the file is refused like any other bad value, though the validator passes it, and the model
// keeps its values. The range's ends are read.
TEST_F(Imt2000Files, ReaderRefusesEbN0TargetsBeyondTheDecibelRange) {
  // Each pair holds a row's key with its first value, and its last value with the brace, as they
  // appear in the example file.
  const char* const rows[][2] = {
      {"Eb_NoUP_In={4.8,", "1.5}"},
      {"Eb_NoDL_In={6.7,", "1.2}"},
      {"Eb_NoUP_Out={5.8,", "1.4}"},
      {"Eb_NoDL_Out={7.8,", "1.05}"},
  };
  struct Case {
    const char* first;  // replaces the row's first value, or nullptr
    const char* last;   // replaces the row's last value, or nullptr
    bool taken;
  };
  // The accepted range is ±3000 dB inclusive. Both ends are read: 3000 gives 10^300 and -3000
  // gives 10^-300. Values just beyond it (3000.5 and -3000.01), values far beyond it (±5000), and
  // 1e4 written as an exponent are all refused.
  const Case cases[] = {
      {"5000", nullptr, false}, {"3000.5", nullptr, false}, {nullptr, "-5000", false},
      {nullptr, "1e4", false},  {nullptr, "-3000.01", false}, {"3000", "-3000", true},
  };
  for (const auto& [head, tail] : rows) {
    for (const Case& c : cases) {
      // The key is the head up to and including "{", for example "Eb_NoUP_In={".
      const std::string key = std::string(head).substr(0, std::string(head).find('{') + 1);
      SCOPED_TRACE(key + (c.first ? c.first : "") + " ... " + (c.last ? c.last : ""));
      std::string text = user_text_;
      if (c.first) text = replaced(text, head, key + c.first + ",");
      if (c.last) {
        // The last value is searched only after the row's key, so the same text in an earlier row
        // is not replaced.
        const std::size_t row = text.find(key);
        const std::size_t at = text.find(tail, row);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen(tail), std::string(c.last) + "}");
      }
      Rfn_Imt2000Traffic m;
      m.user_path = write("Datos.ent", text);
      if (c.first && !c.last) {  // digits only: the validator passes it
        EXPECT_EQ(m.check_user_file(), 0);
      }
      EXPECT_EQ(m.read_user_parameters(), c.taken ? 0 : 1);
      if (c.taken) {
        // This picks the array that matches the row being mutated.
        const double* read = key == "Eb_NoUP_In={"    ? m.Eb_NoUP_In
                             : key == "Eb_NoDL_In={"  ? m.Eb_NoDL_In
                             : key == "Eb_NoUP_Out={" ? m.Eb_NoUP_Out
                                                      : m.Eb_NoDL_Out;
        EXPECT_EQ(read[0], std::pow(10.0, 300.0));
        EXPECT_EQ(read[imt_bearers - 1], std::pow(10.0, -300.0));
      } else {
        EXPECT_EQ(m.error_text, "Incorrect Input File Format");
        expect_same_user_parameters(m, Rfn_Imt2000Traffic());
      }
    }
  }
}

TEST_F(Imt2000Files, ReaderReportsAFileItCannotOpenWithTheSystemText) {
  Rfn_Imt2000Traffic m;
  m.user_path = (dir_ / "missing.ent").string();
  // A file that cannot be opened returns 2, and error_text holds the system's description of the
  // failure instead of the format message.
  EXPECT_EQ(m.read_user_parameters(), 2);
  EXPECT_EQ(m.error_text, "No such file or directory");
  m.traffic_path = dir_.string();
  EXPECT_EQ(m.read_traffic(), 2);
  EXPECT_EQ(m.error_text, "Is a directory");
  // Neither failed open changed any user parameter.
  expect_same_user_parameters(m, Rfn_Imt2000Traffic());
}
