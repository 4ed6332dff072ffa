/*
 * Checks that the default user services answer no, fail clicks and take messages without a window,
 * that random sources differ unless seeded alike, and that format uses the C locale.
 */
#include <gtest/gtest.h>

#include "kit/format.h"
#include "kit/random_source.h"
#include "kit/services.h"

TEST(Services, SilentDefaultAnswersNoAndFailsClicks) {
  kit::point p(1, 2);
  EXPECT_FALSE(kit::user_services().confirm("Proceed?"));
  EXPECT_FALSE(kit::user_services().read_click(" Select", p));
  kit::user_services().message("dropped");
}

TEST(RandomSource, DistinctSourcesGiveDistinctStreamsAndSeedsRepeat) {
  kit::random_source a, b;
  EXPECT_NE(a.next_double(), b.next_double());
  kit::random_source c(42), d(42);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c.next_double(), d.next_double());
}

TEST(Format, UsesTheCNumericLocale) {
  // The C numeric locale writes a dot as the decimal mark.
  EXPECT_EQ(kit::format("BS%04d %.2f", 7, 1.5), "BS0007 1.50");
}
