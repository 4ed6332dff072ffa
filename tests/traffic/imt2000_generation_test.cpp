// The IMT-2000 generator with a seeded source: Poisson counts and the small-mean rule, the
// bit-rate table, the class densities a generation leaves, the placement tests (indoor state and
// polygon), the down-link bearer remap and the console lines.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kit/random_source.h"
#include "traffic/imt2000_traffic.h"

namespace {

// The controller's services for the generator: a point is indoor west of `indoor_west_of`, or,
// when that is not set, with probability 0.3 from a seeded source.
class FakeHost : public Rfn_TrafficHost {
 public:
  double indoor_west_of = NAN;
  int set_users(const std::vector<double>&, const std::vector<int>&, const std::vector<double>&,
                const std::vector<double>&, int, int) override {
    return 0;
  }
  bool is_indoor(const kit::point& p) override {
    if (!std::isnan(indoor_west_of)) return p.x < indoor_west_of;
    double u = 0.0;
    random_ >> u;
    return u > 0.7;
  }
  bool choose_file(const std::string&, const std::string&, std::string&) override { return false; }

 private:
  kit::random_source random_{7};
};

// One generation with the console lines captured.
struct Generated {
  Rfn_Imt2000Users users;
  bool ok = false;
  std::string console;
};

Generated generate(Rfn_Imt2000Traffic& m, FakeHost& host, kit::random_source& random) {
  Generated r;
  testing::internal::CaptureStdout();
  r.ok = m.generate(host, random, r.users);
  r.console = testing::internal::GetCapturedStdout();
  return r;
}

// The "int b n" and "ext b n" lines of the console, by kind and bearer (the last polygon's).
std::map<std::string, double> console_counts(const std::string& console) {
  std::map<std::string, double> counts;
  std::istringstream in(console);
  for (std::string word; in >> word;) {
    if (word == "int" || word == "ext") {
      int b = 0;
      double n = 0.0;
      in >> b >> n;
      counts[word + std::to_string(b)] = n;
    }
  }
  return counts;
}

// Sets the model to one polygon.
void one_polygon(Rfn_Imt2000Traffic& m, std::vector<kit::point> vertices, std::vector<int> flags, double density) {
  m.polygon_count = 1;
  m.vertex_counts = {static_cast<int>(vertices.size())};
  m.vertex_list = std::move(vertices);
  m.quien = std::move(flags);
  m.densidad = {density};
}

}  // namespace

TEST(Imt2000Poisson, CountsFollowTheirExpectations) {
  // Bearer b holds the expectations of its column; entries that are not positive draw nothing.
  Rfn_Imt2000Traffic m;
  Rfn_Imt2000Traffic::Table E{};
  E[0] = {0.3, 2.5, 40.0, 600.0, 0.0, -3.0, NAN};
  E[1] = {0.5, 0.0, 1.0, 0.02, 0.0, 0.0, 5.0};
  const double expected[imt_bearers] = {0.8, 2.5, 41.0, 600.02, 0.0, 0.0, 5.0};
  kit::random_source random(2024);
  const int runs = 4000;
  double sum[imt_bearers] = {};
  for (int r = 0; r < runs; ++r) {
    double counts[imt_bearers];
    m.draw_bearer_counts(counts, E, random);
    for (int b = 0; b < imt_bearers; ++b) {
      ASSERT_EQ(counts[b], std::floor(counts[b]));
      sum[b] += counts[b];
    }
  }
  for (int b = 0; b < imt_bearers; ++b) {
    // Poisson variance m (at least 0.25 for the small-mean rule); six standard errors.
    const double bound = 6.0 * std::sqrt(std::max(expected[b], 0.25) / runs);
    EXPECT_NEAR(sum[b] / runs, expected[b], expected[b] == 0.0 ? 0.0 : bound) << b;
  }
}

TEST(Imt2000Poisson, SmallMeanRuleAppliesBelowOne) {
  Rfn_Imt2000Traffic m;
  kit::random_source random(99);
  int zero_or_one = 0, two_or_more_at_one = 0;
  double sum = 0.0;
  const int runs = 2000;
  for (int r = 0; r < runs; ++r) {
    const double half = m.poisson_count(0.5, random);
    if (half == 0.0 || half == 1.0) ++zero_or_one;
    sum += half;
    if (m.poisson_count(1.0, random) >= 2.0) ++two_or_more_at_one;
  }
  EXPECT_GE(zero_or_one, runs * 99 / 100);
  EXPECT_NEAR(sum / runs, 0.5, 0.05);
  // A mean of exactly 1 is a plain Poisson draw: P(n >= 2) = 1 - 2/e, about 26 %.
  EXPECT_NEAR(static_cast<double>(two_or_more_at_one) / runs, 1.0 - 2.0 / std::exp(1.0), 0.05);
}

TEST(Imt2000Generation, DefaultModelUpLink) {
  Rfn_Imt2000Traffic m;
  FakeHost host;
  host.indoor_west_of = 300.0;
  kit::random_source random(1);
  const Generated r = generate(m, host, random);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.users.length, 5);
  for (int b = 0; b < 5; ++b) EXPECT_EQ(r.users.rates[b], m.Rp[b] * m.Ep[b]);
  // The densities split in the proportion of the reference densities; scale is exactly 1.
  EXPECT_EQ(m.scale, 1.0);
  EXPECT_EQ(m.class_density[0], 108000.0);
  EXPECT_EQ(m.class_density[1], 2780.0);
  EXPECT_EQ(m.class_density[3], 380.0);
  EXPECT_EQ(m.class_density[2], 180000.0);
  ASSERT_GT(r.users.count, 0);
  ASSERT_EQ(r.users.count % 2, 0);
  ASSERT_EQ(r.users.positions.size(), static_cast<std::size_t>(r.users.count));
  for (int k = 0; k < r.users.count; k += 2) {
    const double x = r.users.positions[k], y = r.users.positions[k + 1];
    EXPECT_TRUE(x >= 0.0 && x <= 1000.0 && y >= 0.0 && y <= 1000.0);
    const int b = r.users.bearers[k];
    ASSERT_EQ(r.users.bearers[k + 1], b);
    ASSERT_LT(b, 5);  // no up-link user on bearer 5 or 6
    // Indoor users stand indoors, with the indoor targets; outdoor users likewise.
    const bool indoor = x < 300.0;
    EXPECT_EQ(r.users.targets[k], indoor ? m.Eb_NoUP_In[b] : m.Eb_NoUP_Out[b]);
    EXPECT_EQ(r.users.targets[k + 1], indoor ? m.Eb_NoDL_In[b] : m.Eb_NoDL_Out[b]);
  }
  // Seven "int"/"ext" pairs, then "n_e" with twice the tries.
  const std::map<std::string, double> counts = console_counts(r.console);
  ASSERT_EQ(counts.size(), 14u);
  double tries = 0.0;
  for (const auto& [key, n] : counts) tries += n;
  EXPECT_NE(r.console.find("n_e " + std::to_string(2 * static_cast<int>(tries)) + "\n"), std::string::npos);
  EXPECT_EQ(r.console.rfind("int 0 ", 0), 0u);
}

TEST(Imt2000Generation, KeptOutdoorUsersFollowTheExpectationWithThirtyPercentIndoor) {
  // Bearer 0 outdoors: pedestrians and vehicles of service 5 in the default square,
  // (108000 + 2780) x 0.6 users x 0.6 calls/h x 0.5 x 120 s / 3600 s = 664.68 tries, of which
  // about 70 % stand outdoors.
  FakeHost host;
  kit::random_source random(5);
  const int runs = 30;
  double kept = 0.0;
  for (int r = 0; r < runs; ++r) {
    Rfn_Imt2000Traffic m;
    const Generated run = generate(m, host, random);
    for (int k = 0; k < run.users.count; k += 2)
      if (run.users.bearers[k] == 0 && run.users.targets[k] == m.Eb_NoUP_Out[0]) kept += 1.0;
  }
  EXPECT_NEAR(kept / runs, 0.7 * 664.68, 0.05 * 0.7 * 664.68);
}

TEST(Imt2000Generation, DownLinkRemapsTheFastBearers) {
  Rfn_Imt2000Traffic m;
  m.uplink = false;
  FakeHost host;
  host.indoor_west_of = 500.0;
  kit::random_source random(3);
  const Generated r = generate(m, host, random);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.users.length, 7);
  EXPECT_EQ(r.users.rates[6], m.Rp[6] * m.Ep[6]);
  int fast = 0;
  for (int k = 0; k < r.users.count; k += 2) {
    const int up = r.users.bearers[k], down = r.users.bearers[k + 1];
    const bool indoor = r.users.positions[k] < 500.0;
    if (down > 4) {
      ++fast;
      EXPECT_EQ(up, 4);
      EXPECT_EQ(r.users.targets[k], indoor ? m.Eb_NoUP_In[4] : m.Eb_NoUP_Out[4]);
      EXPECT_EQ(r.users.targets[k + 1], indoor ? m.Eb_NoDL_In[down] : m.Eb_NoDL_Out[down]);
    } else {
      EXPECT_EQ(up, down);
    }
  }
  EXPECT_GT(fast, 0);
}

TEST(Imt2000Generation, SuburbanAndRuralCountsServeBothSides) {
  for (const int environment : {2, 3}) {
    SCOPED_TRACE(environment);
    Rfn_Imt2000Traffic m;
    one_polygon(m, {{0, 0}, {2000, 0}, {2000, 2000}, {0, 2000}}, {environment, 0, 0, 0, 0}, 5000.0);
    FakeHost host;
    kit::random_source random(11);
    const Generated r = generate(m, host, random);
    EXPECT_EQ(m.class_density[environment == 3 ? 5 : 4], 5000.0);
    EXPECT_EQ(m.scale, 1.0);
    const std::map<std::string, double> counts = console_counts(r.console);
    double total = 0.0;
    for (int b = 0; b < imt_bearers; ++b) {
      EXPECT_EQ(counts.at("int" + std::to_string(b)), counts.at("ext" + std::to_string(b))) << b;
      total += counts.at("ext" + std::to_string(b));
    }
    EXPECT_GT(total, 0.0);
  }
}

TEST(Imt2000Generation, UsersStayInsideTheirPolygons) {
  // A triangle and an L shape: half of each box lies outside the polygon.
  Rfn_Imt2000Traffic m;
  m.polygon_count = 2;
  m.vertex_counts = {3, 6};
  m.vertex_list = {{0, 0},       {1000, 0},    {0, 1000},    {2000, 0},  {3000, 0},
                   {3000, 400}, {2400, 400}, {2400, 1000}, {2000, 1000}};
  m.quien = {1, 1, 1, 1, 1, 1, 1, 0, 0, 1};
  m.densidad = {291160.0, 100000.0};
  FakeHost host;
  kit::random_source random(4);
  const Generated r = generate(m, host, random);
  const kit::polygon triangle({{0, 0}, {1000, 0}, {0, 1000}});
  const kit::polygon ell({{2000, 0}, {3000, 0}, {3000, 400}, {2400, 400}, {2400, 1000}, {2000, 1000}});
  int in_triangle = 0, in_ell = 0;
  for (int k = 0; k < r.users.count; k += 2) {
    const kit::point p(r.users.positions[k], r.users.positions[k + 1]);
    const bool first = triangle.side_of(p) != -1, second = ell.side_of(p) != -1;
    EXPECT_TRUE(first || second) << p.x << " " << p.y;
    in_triangle += first;
    in_ell += second;
  }
  EXPECT_GT(in_triangle, 0);
  EXPECT_GT(in_ell, 0);
  // The second polygon's urban classes are pedestrians and home users only: scale 100000 / 288000.
  EXPECT_EQ(m.scale, 100000.0 / 288000.0);
  EXPECT_EQ(m.class_density[1], 2780.0);  // left by the first polygon
}

TEST(Imt2000Generation, EmptyPolygonsAndTooManyUsers) {
  struct Case {
    const char* what;
    std::vector<int> flags;
    double density;
    bool ok;
  };
  const Case cases[] = {
      {"no urban class flagged", {1, 0, 0, 0, 0}, 291160.0, true},
      {"density zero", {1, 1, 1, 1, 1}, 0.0, true},
      {"a density typed with extra digits", {1, 1, 1, 1, 1}, 2911600000.0, false},
      {"an infinite expectation", {2, 0, 0, 0, 0}, 1e308, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rfn_Imt2000Traffic m;
    one_polygon(m, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, c.flags, c.density);
    FakeHost host;
    kit::random_source random(8);
    const Generated r = generate(m, host, random);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.users.count, 0);
    if (c.ok) {
      EXPECT_NE(r.console.find("n==0??\n"), std::string::npos);
    } else {
      EXPECT_EQ(r.console, "");
      EXPECT_NE(m.error_text.find("1000000"), std::string::npos);
      EXPECT_EQ(m.class_density[0], 108000.0);  // nothing changed
      EXPECT_EQ(m.class_density[4], 7200.0);
    }
  }
}

TEST(Imt2000Generation, ZeroDataVolumeDrawsNoUsersForTheService) {
  // BitRate_DL 0 makes the traffic of services 0 to 2 not a number; those draw nothing, while
  // the other services still do.
  Rfn_Imt2000Traffic m;
  m.BitRate_DL[0] = 0.0;
  Rfn_Imt2000Traffic::Table T{};
  double users[imt_services];
  m.uplink_traffic(T, m.Lambda[0], m.Penetration_Rate[0], 108000.0, users);
  EXPECT_TRUE(std::isnan(T[0][4]));
  EXPECT_EQ(T[5][0], 0.6 * 0.5 / (1.0 / 120.0 * 3600.0));
  EXPECT_NEAR(T[1][4], 0.06 * 27.36 / 3600.0, 1e-15);
  EXPECT_EQ(users[5], 108000.0 * 0.6 / 1e6);
}
