// The bitmap array beside the shortcut list: growth, insertion (also into a
// full buffer and at the end) and removal keep list order.
#include <gtest/gtest.h>

#include <vector>

#include "oemui/ui/pages/shortcuts/ptrarray.h"

namespace {

// Small integers cast to pointers: the tests only compare them and never dereference them. P(0) is
// null, so a null element must count like any other.
void* P(intptr_t i) { return reinterpret_cast<void*>(i); }

std::vector<intptr_t> Items(const CCVPtrArray& a) {
  std::vector<intptr_t> v;
  for (int i = 0; i < a.ICount(); ++i) v.push_back(reinterpret_cast<intptr_t>(a.PGetAt(i)));
  return v;
}

TEST(PtrArray, GrowsByDoublingFromFiftyAndAfterAResetFromTen) {
  CCVPtrArray a;
  for (int i = 1; i <= 50; ++i) ASSERT_TRUE(a.BAppend(P(i)));
  EXPECT_EQ(a.ICapacity(), 50);
  ASSERT_TRUE(a.BAppend(P(51)));
  EXPECT_EQ(a.ICapacity(), 100);
  EXPECT_EQ(a.ICount(), 51);
  EXPECT_EQ(a.PGetAt(50), P(51));

  // The reset empties the array and also changes where growth starts: ten appends now fill the
  // buffer, and the eleventh doubles it to 20.
  ASSERT_TRUE(a.VReset());
  EXPECT_EQ(a.ICount(), 0);
  for (int i = 1; i <= 10; ++i) ASSERT_TRUE(a.BAppend(P(i)));
  EXPECT_EQ(a.ICapacity(), 10);
  ASSERT_TRUE(a.BAppend(P(11)));
  EXPECT_EQ(a.ICapacity(), 20);
}

TEST(PtrArray, InsertAndRemoveKeepTheOrder) {
  struct Case {
    const char* what;
    std::vector<intptr_t> start;
    bool insert;
    // An insert accepts 0 up to and including the count, while a removal must stay below the
    // count: with two items, inserting at 2 appends and 3 is refused.
    int index;
    bool ok;
    std::vector<intptr_t> after;
  };
  const Case cases[] = {
      {"insert in the middle", {1, 2, 3, 4, 5}, true, 2, true, {1, 2, 9, 3, 4, 5}},
      {"insert at the front", {1, 2}, true, 0, true, {9, 1, 2}},
      {"insert at the end appends", {1, 2}, true, 2, true, {1, 2, 9}},
      {"insert past the end is refused", {1, 2}, true, 3, false, {1, 2}},
      {"insert before the start is refused", {1}, true, -1, false, {1}},
      {"remove the first", {1, 2, 3}, false, 0, true, {2, 3}},
      {"remove the last", {1, 2, 3}, false, 2, true, {1, 2}},
      {"remove outside is refused", {1, 2, 3}, false, 3, false, {1, 2, 3}},
      {"remove from an empty array is refused", {}, false, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCVPtrArray a;
    for (intptr_t v : c.start) ASSERT_TRUE(a.BAppend(P(v)));
    // No start list contains 9, so its position in the result shows where the insert landed.
    const BOOL ok = c.insert ? a.BInsertAt(c.index, P(9)) : a.BRemoveAt(c.index);
    EXPECT_EQ(ok != FALSE, c.ok);
    // Compared after refusals too, since a refused call must leave the items untouched.
    EXPECT_EQ(Items(a), c.after);
  }
}

TEST(PtrArray, InsertingIntoAFullBufferGrowsItAndLosesNothing) {
  CCVPtrArray a;
  // Without this reset the buffer would hold 50, and ten items would not fill it.
  ASSERT_TRUE(a.VReset());
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(a.BAppend(P(i)));
  // Index 10 equals the count while the buffer is full, so this append has to grow it to 20; the
  // insert at 0 then shifts eleven items within the new room.
  ASSERT_TRUE(a.BInsertAt(10, P(10)));
  ASSERT_TRUE(a.BInsertAt(0, P(-1)));
  EXPECT_EQ(a.ICapacity(), 20);
  std::vector<intptr_t> want{-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(Items(a), want);
}

}  // namespace
