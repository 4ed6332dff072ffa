/*
 * Tests kit::solve_linear on a 3x3 system whose first pivot is zero, and on inputs it must reject,
 * checking that each rejected call returns false and leaves the output vector as it was.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kit/linear_solve.h"

TEST(LinearSolve, SolvesARegularSystemThatNeedsPivoting) {
  // The first pivot is 0: without row exchange the elimination would divide by it.
  const std::vector<double> a = {0, 2, 1,  //
                                 1, 1, 1,  //
                                 2, 1, 3};
  const std::vector<double> expected = {1, -2, 3};
  // b is computed as a times expected, so the exact solution is known; row 0 gives 0*1 + 2*(-2) +
  // 1*3 = -1.
  std::vector<double> b(3, 0.0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) b[r] += a[r * 3 + c] * expected[c];
  std::vector<double> x;
  ASSERT_TRUE(kit::solve_linear(3, a, b, x));
  ASSERT_EQ(x.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], expected[i], 1e-12);
}

TEST(LinearSolve, ReportsSingularSystemsAndBadSizesWithoutTouchingTheResult) {
  struct bad_case {
    const char* what;
    int n;
    std::vector<double> a;
    std::vector<double> b;
  };
  const bad_case cases[] = {
      {"two equal rows", 2, {1, 2, 1, 2}, {3, 3}},
      {"zero matrix", 2, {0, 0, 0, 0}, {0, 0}},
      {"pivot below 1e-12", 2, {1, 0, 0, 1e-13}, {1, 1}},
      {"matrix of the wrong size", 2, {1, 0, 0}, {1, 1}},
      {"right-hand side of the wrong size", 2, {1, 0, 0, 1}, {1}},
      {"empty system", 0, {}, {}},
  };
  for (const bad_case& c : cases) {
    // Seeding x with 42 makes any write on failure visible.
    std::vector<double> x = {42.0};
    EXPECT_FALSE(kit::solve_linear(c.n, c.a, c.b, x)) << c.what;
    EXPECT_EQ(x, std::vector<double>{42.0}) << c.what;
  }
  std::vector<double> x;
  // Bracketing the rejected 1e-13 pivot; here b gives the solution {1, 1}.
  EXPECT_TRUE(kit::solve_linear(2, {1, 0, 0, 1e-11}, {1, 1e-11}, x)) << "a pivot of 1e-11 is accepted";
}
