#pragma once
// The IMT-2000 traffic model: user polygons with their class flags and densities, and the
// traffic tables of six user classes, six services and seven bearers. Two hand-written text
// files replace parts of it (the traffic file "Entrada.ent" and the user-parameter file
// "Datos.ent"); the generator turns it into mixed-service mobile users, which the controller
// takes over as its user list. The program's one instance, `traffic_model` (app/globals.h),
// lives for the whole run.
//
// Classes: 0 "Pedestrian", 1 "Vehiculos", 2 "Domestico", 3 "Negocios" (urban), 4 "SUBURBAN",
// 5 "RURAL". Polygon i owns the class flags quien[5i .. 5i+4]: flag 0 is the environment
// (1 urban, 2 suburban, 3 rural); flags 1..4 (urban only, 1 = takes part) stand for
// "Pedestrian", "Vehiculos", "Negocios", "Domestico" in this order (flag 3 is class 3, flag 4
// class 2). The vertices of all polygons follow one another in vertex_list.
#include <array>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "kit/point.h"
#include "kit/polygon.h"

namespace kit {
class random_source;
}

inline constexpr int imt_classes = 6;
inline constexpr int imt_services = 6;
inline constexpr int imt_bearers = 7;

// Most polygons a user-parameter file may hold, and most vertices of one polygon: the test for
// crossing edges compares every pair of a polygon's edges, so reading a hostile file stays
// bounded: at most 256 x 256^2 edge pairs, about a second (checked before anything is
// allocated for them).
inline constexpr int max_imt_polygons = 256;
inline constexpr int max_imt_polygon_vertices = 256;
// Most users (placement tries) one generation may expect; a model that expects more is refused
// before any draw, since a mistyped density would otherwise keep the count draws busy for hours.
inline constexpr double max_imt_expected_users = 1000000.0;

inline constexpr const char* imt_format_error = "Incorrect Input File Format";

// The controller's operations the traffic model needs (implemented by the application
// controller). Messages go through kit::user_services().
class Rfn_TrafficHost {
 public:
  virtual ~Rfn_TrafficHost() = default;
  // Replaces the user list by one user per entry pair (layout of Rfn_Imt2000Users); with
  // n == 0 nothing changes. Returns the number of users in the list.
  virtual int set_users(const std::vector<double>& positions, const std::vector<int>& bearers,
                        const std::vector<double>& targets, const std::vector<double>& rates, int n,
                        int length) = 0;
  // True when p lies inside a building (about 30 % of the calls without a terrain).
  virtual bool is_indoor(const kit::point& p) = 0;
  // Modal file dialog titled verb and kind over the main window. path proposes the file (a full
  // path); true when the user accepted a file, whose full path is then in path.
  virtual bool choose_file(const std::string& verb, const std::string& kind, std::string& path) = 0;
};

// Output of a generation: user k occupies entries 2k (up link; x) and 2k+1 (down link; y).
struct Rfn_Imt2000Users {
  std::vector<double> positions;  // x, y [m]
  std::vector<int> bearers;       // up-link bearer, down-link bearer
  std::vector<double> targets;    // up-link and down-link Eb/N0 targets, linear
  int count = 0;                  // number of entries (twice the users)
  std::vector<double> rates;      // effective bit rate per bearer [kbit/s]
  int length = 0;                 // entries of rates: 5 for the up link, 7 for the down link
};

// True when the text holds only digits and at most one decimal point (the empty text passes).
bool is_number(const std::string& value);
// Reads one line of in (one trailing "\r" dropped) and checks it as key={v1,...,v(commas+1)}
// with the first `commas` values numbers; 0 valid, 1 not.
int check_key_line(const std::string& key, int commas, std::istream& in);

class Rfn_Imt2000Traffic {
 public:
  using Table = std::array<std::array<double, imt_bearers>, imt_services>;  // [service][bearer]

  std::string traffic_path = "Entrada.ent";
  std::string user_path = "Datos.ent";
  std::string error_text;
  bool uplink = true;
  kit::polygon current_polygon;
  int polygon_count = 1;
  std::vector<int> vertex_counts{4};
  std::vector<kit::point> vertex_list{{0.0, 0.0}, {0.0, 1000.0}, {1000.0, 1000.0}, {1000.0, 0.0}};
  std::vector<int> quien{1, 1, 1, 1, 1};
  std::vector<double> densidad{291160.0};  // users per km^2
  double scale = 1.0;
  double Lambda[imt_classes][imt_services];   // call attempts per user and hour
  double Occupancy[imt_services];
  double Average_Call_Dur[imt_services];      // [s]
  double Rp[imt_bearers];                      // [kbit/s]
  double Eb_NoUP_In[imt_bearers];              // linear
  double Eb_NoDL_In[imt_bearers];
  double Eb_NoUP_Out[imt_bearers];
  double Eb_NoDL_Out[imt_bearers];
  double Ep[imt_bearers];
  double BitRate_DL[imt_services];             // [kbit/s]
  double F_Asym[imt_services];
  double class_density[imt_classes];           // users per km^2
  double Penetration_Rate[imt_classes][imt_services];

  Rfn_Imt2000Traffic();
  Rfn_Imt2000Traffic(const Rfn_Imt2000Traffic&) = delete;
  Rfn_Imt2000Traffic& operator=(const Rfn_Imt2000Traffic&) = delete;

  // The class's Lambda row, Penetration_Rate row and class_density.
  void class_tables(int cls, double lambda[imt_services], double penetration[imt_services], double& density) const;

  // Validators (0 valid, 1 not, with error_text "Incorrect Input File Format").
  int check_class_block(const std::string& name, std::istream& in);
  int check_traffic_file();
  int check_polygon_blocks(std::istream& in);
  int check_user_file();
  // Readers: 0 read, 1 the file does not follow the reader's patterns or its polygons are
  // unusable (error_text "Incorrect Input File Format"), 2 the file cannot be opened (error_text
  // the system's text). On 1 and 2 the model is unchanged.
  int read_traffic();
  int read_user_parameters();

  // The whole generation into out. False (error_text says why, nothing changed) when the model
  // expects more than max_imt_expected_users users.
  bool generate(Rfn_TrafficHost& host, kit::random_source& random, Rfn_Imt2000Users& out);
  // Expected number of placement tries of a generation, without drawing or changing anything.
  double expected_tries() const;

  // File > "Mobile user distributions" > "IMT2000 mobile users": asks for both files, reads
  // them, generates users, hands them to the controller and lists them in "test.out".
  void load_and_generate(Rfn_TrafficHost& host, kit::random_source& random);

  // Steps of the generation, open for tests.
  void bit_rate_table(std::vector<double>& rates, int& length) const;
  bool set_polygon(const std::vector<kit::point>& vertices);
  void bounding_box(double& xmin, double& xmax, double& ymin, double& ymax) const;
  double density_scale(int q);
  void set_urban_densities(int q);
  // Traffic T[s][b] of one class and its users per square metre per service.
  void uplink_traffic(Table& T, const double lambda[imt_services], const double penetration[imt_services],
                      double density, double users[imt_services]) const;
  void downlink_traffic(Table& T, const double lambda[imt_services], const double penetration[imt_services],
                        double density, double users[imt_services]) const;
  void accumulate_traffic(const Table& T, double area, Table& E, const double users[imt_services]) const;
  void draw_bearer_counts(double counts[imt_bearers], const Table& E, kit::random_source& random) const;
  double poisson_count(double m, kit::random_source& random) const;
  double uniform_between(double a, double b, kit::random_source& random) const;
  bool contains(double x, double y) const;

 private:
  struct Candidates;
  // The expectations of the outdoor (ext) and indoor (in) side of the polygon whose flags start
  // at q, with the given class densities; a side without a flagged class is marked unused.
  // shared: one set of counts serves both sides (suburban and rural polygons).
  void side_expectations(double area, int q, const double density[imt_classes], Table& ext, bool& ext_used,
                         Table& in, bool& in_used, bool& shared) const;
  void class_traffic(int cls, double density, double area, Table& E) const;
  void class_counts(double area, double ext[imt_bearers], double in[imt_bearers], int q,
                    kit::random_source& random) const;
  void generate_polygon(Rfn_TrafficHost& host, kit::random_source& random, Rfn_Imt2000Users& out, int q,
                        double xmin, double xmax, double ymin, double ymax);
  int place_all_bearers(Rfn_TrafficHost& host, kit::random_source& random, Candidates& c, double xmin,
                        double xmax, double ymin, double ymax, const double ext[imt_bearers],
                        const double in[imt_bearers]);
  int place_users(Rfn_TrafficHost& host, kit::random_source& random, Candidates& c, int& position, int bearer,
                  double count, bool indoor, double xmin, double xmax, double ymin, double ymax);
  void keep_accepted(Rfn_Imt2000Users& out, const Candidates& c, const double ext[imt_bearers],
                     const double in[imt_bearers]) const;
};
