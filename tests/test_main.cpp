// Test entry: C numeric locale, as the program uses, then GoogleTest.
#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
