// The idle unloader: the extra reference on the module stays while activity
// is marked, goes after a quiet interval, at once when the loading thread
// ends, and when the unloader is destroyed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/idleunloader.h"
#include "common/tests/testsupport.h"
#include "platform/base/codepage.h"
#include "platform/base/module.h"
#include "platform/base/sync.h"

using namespace cvtest;

namespace {

class IdleUnloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = cvx::base::Utf8ToWide(BuildLibDir() + "/cvxtest_commonver.so");
    ASSERT_EQ(GetModuleHandleW(path_.c_str()), nullptr);
  }
  bool Loaded() const { return GetModuleHandleW(path_.c_str()) != nullptr; }
  // Waits up to the limit for the module to be unloaded.
  bool UnloadedWithin(int ms) const {
    for (int waited = 0; waited < ms; waited += 10) {
      if (!Loaded()) return true;
      Sleep(10);
    }
    return !Loaded();
  }
  std::u16string path_;
};

TEST_F(IdleUnloaderTest, ActivityKeepsTheModuleAndQuietLetsItGo) {
  CCVIdleUnloader unloader(100);
  HMODULE h = LoadLibraryW(path_.c_str());
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(unloader.BStart(h));
  EXPECT_FALSE(unloader.BStart(h)) << "a second start while the thread runs";
  FreeLibrary(h);  // only the extra reference is left
  for (int i = 0; i < 8; i++) {
    EXPECT_TRUE(unloader.BMarkActivity());
    Sleep(50);
    EXPECT_TRUE(Loaded()) << "after mark " << i;
  }
  EXPECT_TRUE(unloader.BHoldsReference());
  // Between one and two intervals after the last mark; allow for a slow host.
  EXPECT_TRUE(UnloadedWithin(3000));
  EXPECT_FALSE(unloader.BHoldsReference());
  EXPECT_TRUE(unloader.BMarkActivity()) << "marks are still taken once the thread has ended";
}

TEST_F(IdleUnloaderTest, TheEndOfTheLoadingThreadDropsTheReferenceAtOnce) {
  CCVIdleUnloader unloader(60000);
  BOOL started = FALSE;
  std::thread loader([&] {
    HMODULE h = LoadLibraryW(path_.c_str());
    started = h != nullptr && unloader.BStart(h);
    if (h != nullptr) FreeLibrary(h);
  });
  loader.join();
  ASSERT_TRUE(started);
  EXPECT_TRUE(UnloadedWithin(3000));
}

TEST_F(IdleUnloaderTest, DestroyingTheUnloaderStopsItsThreadFirst) {
  {
    CCVIdleUnloader unloader(60000);
    HMODULE h = LoadLibraryW(path_.c_str());
    ASSERT_TRUE(unloader.BStart(h));
    FreeLibrary(h);
    EXPECT_TRUE(Loaded());
  }
  EXPECT_FALSE(Loaded());
}

TEST_F(IdleUnloaderTest, IntervalZeroMeansHalfASecondAndBadModulesStartNothing) {
  EXPECT_EQ(CCVIdleUnloader(0).DwInterval(), 500u);
  EXPECT_EQ(CCVIdleUnloader(1000).DwInterval(), 1000u);
  CCVIdleUnloader unloader(100);
  EXPECT_FALSE(unloader.BStart(reinterpret_cast<HMODULE>(0x1234)));
  EXPECT_FALSE(unloader.BHoldsReference());
}

}  // namespace
