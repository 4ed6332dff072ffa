// The reference count shared by the terrain, its maps, the coverage map and the distributions:
// the last holder deletes the object, and letting go of an object nobody holds is fatal.
#include "maps/ref_counted.h"

#include <gtest/gtest.h>

#include <sstream>

#include "maps/clutter.h"
#include "maps/terrain.h"

namespace {

struct probe : Rfn_RefCounted<probe> {
  static constexpr const char* ref_count_owner = "probe";
  explicit probe(int& deletions) : deletions_(deletions) {}
  ~probe() { ++deletions_; }
  int& deletions_;
};

}  // namespace

TEST(RefCounted, TheLastHolderToLetGoDeletesTheObject) {
  int deletions = 0;
  auto* p = new probe(deletions);
  EXPECT_EQ(p->refCount, 1);
  p->ref();
  p->ref();
  p->unref();
  p->unref();
  EXPECT_EQ(deletions, 0);
  EXPECT_EQ(p->refCount, 1);
  p->unref();
  EXPECT_EQ(deletions, 1);
}

TEST(RefCountedDeathTest, LettingGoOfAnObjectNobodyHoldsIsFatalAndNamesItsOwner) {
  int deletions = 0;
  auto* p = new probe(deletions);
  for (std::int32_t count : {0, -3}) {
    p->refCount = count;
    EXPECT_DEATH(p->unref(), "Assertion failed in file probe at line 44: refCount!=0") << count;
  }
  p->refCount = 1;
  p->unref();

  auto* terrain = new Rfn_Terrain;
  std::istringstream empty;
  auto* clutter = new Rfn_Clutter(empty);
  terrain->refCount = 0;
  clutter->refCount = 0;
  EXPECT_DEATH(terrain->unref(), "in file Rfn_Terrain at line 44: refCount!=0");
  EXPECT_DEATH(clutter->unref(), "in file Rfn_Clutter at line 44: refCount!=0");
  terrain->refCount = 1;
  clutter->refCount = 1;
  terrain->unref();
  clutter->unref();
}
