// What a panel's number fields take from the text the user typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/panel.h"

namespace {

TEST(PanelFields, NumberFieldsTakeOnlyFiniteNumbersAndIntegersInRange) {
  struct Case {
    const char* text;
    bool real_taken;
    double real;
    bool int_taken;
    int integer;
  };
  const std::vector<Case> cases = {
      {" 12.5 ", true, 12.5, false, 0},
      {"-3", true, -3.0, true, -3},
      {"1e3", true, 1000.0, false, 0},
      {"2147483647", true, 2147483647.0, true, 2147483647},
      {"2147483648", true, 2147483648.0, false, 0},
      {"-2147483649", true, -2147483649.0, false, 0},
      {"inf", false, 0, false, 0},
      {"-Infinity", false, 0, false, 0},
      {"nan", false, 0, false, 0},
      {"1e400", false, 0, false, 0},  // overflows to infinity
      {"", false, 0, false, 0},
      {"12abc", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double real = 7.0;
    int integer = 7;
    kit::panel p("Fields");
    const int r = p.double_item("Real: ", real);
    const int i = p.int_item("Integer: ", integer);
    EXPECT_EQ(p.write_item(r, c.text), c.real_taken);
    EXPECT_EQ(real, c.real_taken ? c.real : 7.0);
    EXPECT_EQ(p.write_item(i, c.text), c.int_taken);
    EXPECT_EQ(integer, c.int_taken ? c.integer : 7);
  }
}

}  // namespace
