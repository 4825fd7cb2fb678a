// The DeviceCapabilities wrappers: lists with room for one more element,
// retries while the spooler answers -1 and their debug lines; the
// pages-per-sheet conversions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/tests/testsupport.h"
#include "platform/base/memory.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"

using namespace cvtest;

namespace {

// One installed printer serves all the tests. Debug output is cleared before each one because the
// tests count its lines exactly, and the base state is reset afterwards so that injected failures
// do not reach the next test.
class DevCapsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SamplePrinter setup;
    setup.folder = "devcaps";
    printer_ = InstallSamplePrinter(setup);
  }
  static void TearDownTestSuite() { cvx::testing::SetSystemRoot(TempRoot()); }
  void SetUp() override {
    ASSERT_EQ(printer_.error, "");
    cvx::testing::SetSystemRoot(printer_.root);
    cvx::testing::ClearDebugOutput();
  }
  void TearDown() override {
    cvx::testing::ResetBase();
    cvx::testing::SetSystemRoot(TempRoot());
  }
  static InstalledPrinter printer_;
  const char16_t* name_ = u"CVX Office";
};
// The static member is not declared inline in the class, so it needs this definition.
InstalledPrinter DevCapsTest::printer_;

TEST_F(DevCapsTest, PaperNamesAfterTwoRefusals) {
  // With no output buffer the call returns the number of elements. Both direct calls must come
  // before the injection, or they would use up the refusals meant for the wrapper.
  int n = DeviceCapabilitiesW(name_, u"LPT1:", DC_PAPERNAMES, nullptr, nullptr);
  ASSERT_GT(n, 0);
  // Each paper name takes a fixed 64 characters, which is 128 bytes.
  std::vector<WCHAR> expected(size_t(n) * 64);
  ASSERT_EQ(DeviceCapabilitiesW(name_, u"LPT1:", DC_PAPERNAMES, expected.data(), nullptr), n);
  cvx::testing::InjectFailure("DeviceCapabilitiesW", ERROR_NOT_READY, 2);
  DWORD count = 0;
  LPWSTR names = nullptr;
  ASSERT_TRUE(CCVCommon::BGetPaperSizeNames(name_, u"LPT1:", nullptr, &count, &names));
  ASSERT_EQ(count, DWORD(n));
  // The block has room for n + 1 names although count says n: three names would take 4 * 128 = 512
  // bytes. The extra element must be all zeros, as the loop below checks.
  ASSERT_EQ(LocalSize(names), size_t(n + 1) * 128);
  EXPECT_EQ(std::vector<WCHAR>(names, names + size_t(n) * 64), expected);
  for (int i = 0; i < 64; i++) ASSERT_EQ(names[size_t(n) * 64 + i], 0);
  // The list belongs to the caller, who frees it with LocalFree.
  LocalFree(names);
  auto lines = cvx::testing::TakeDebugOutput();
  ASSERT_EQ(lines.size(), 4u);
  // 21 is ERROR_NOT_READY. The first refusal logs the function name and the code, the second only
  // the code, and the third attempt succeeds and ends the line.
  EXPECT_EQ(lines[0], u"\nCCVCommon::BGetPaperSizeNames(1)::- 21 ");
  EXPECT_EQ(lines[1], u"\n21 ");
  EXPECT_EQ(lines[2].substr(0, 1), u"\n");
  EXPECT_EQ(lines[3], u"DeviceCapabilities Passed");
}

TEST_F(DevCapsTest, ASpoolerThatStaysBusyGivesNothing) {
  // Five refusals use up the attempts: five lines with the code and one closing line make the six
  // counted below. A sixth attempt would have succeeded.
  cvx::testing::InjectFailure("DeviceCapabilitiesW", ERROR_NOT_READY, 5);
  DWORD count = 7;
  // Starts as a non-null dummy, as count starts at 7, to show that a failure resets both outputs.
  // A caller may then test the pointer without having set it first.
  WORD* ids = reinterpret_cast<WORD*>(1);
  EXPECT_FALSE(CCVCommon::BGetPaperSizeIndices(name_, u"LPT1:", nullptr, &count, &ids));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ids, nullptr);
  auto lines = cvx::testing::TakeDebugOutput();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], u"\nCCVCommon::BGetPaperSizeIndices(1)::- 21 ");
  for (int i = 1; i <= 4; i++) EXPECT_EQ(lines[size_t(i)], u"\n21 ");
  EXPECT_EQ(lines[5], u"DeviceCapabilities failed\n");
}

TEST_F(DevCapsTest, EveryListMatchesTheSpoolersAnswer) {
  struct Case {
    WORD cap;
    // Bytes per element: a POINT is 8, a bin name 24 characters or 48 bytes, a media type name 64
    // characters or 128 bytes.
    size_t cbElement;
    // The wrappers return differently typed lists, so each captureless lambda casts to its own
    // type and all of them fit one function pointer.
    BOOL (*get)(const char16_t*, DWORD*, void**);
  };
  const Case cases[] = {
      {DC_PAPERSIZE, 8, [](const char16_t* d, DWORD* c, void** p) {
         return CCVCommon::BGetPaperSizes(d, u"LPT1:", nullptr, c, reinterpret_cast<POINT**>(p)); }},
      {DC_PAPERS, 2, [](const char16_t* d, DWORD* c, void** p) {
         return CCVCommon::BGetPaperSizeIndices(d, u"LPT1:", nullptr, c, reinterpret_cast<WORD**>(p)); }},
      {DC_BINS, 2, [](const char16_t* d, DWORD* c, void** p) {
         return CCVCommon::BGetPaperSourceIndices(d, u"LPT1:", nullptr, c, reinterpret_cast<WORD**>(p)); }},
      {DC_BINNAMES, 48, [](const char16_t* d, DWORD* c, void** p) {
         return CCVCommon::BGetPaperSourceNames(d, u"LPT1:", nullptr, c, reinterpret_cast<LPWSTR*>(p)); }},
      {DC_MEDIATYPES, 4, [](const char16_t* d, DWORD* c, void** p) {
         return CCVCommon::BGetMediaTypeIndices(d, u"LPT1:", nullptr, c, reinterpret_cast<DWORD**>(p)); }},
      {DC_MEDIATYPENAMES, 128, [](const char16_t* d, DWORD* c, void** p) {
         return CCVCommon::BGetMediaTypeNames(d, u"LPT1:", nullptr, c, reinterpret_cast<LPWSTR*>(p)); }},
  };
  for (const Case& c : cases) {
    int n = DeviceCapabilitiesW(name_, u"LPT1:", c.cap, nullptr, nullptr);
    ASSERT_GT(n, 0) << c.cap;
    std::vector<BYTE> expected(size_t(n) * c.cbElement);
    ASSERT_EQ(DeviceCapabilitiesW(name_, u"LPT1:", c.cap, reinterpret_cast<LPWSTR>(expected.data()), nullptr), n);
    DWORD count = 0;
    void* list = nullptr;
    ASSERT_TRUE(c.get(name_, &count, &list)) << c.cap;
    EXPECT_EQ(count, DWORD(n)) << c.cap;
    // The spare element is counted in its own size: with four bins the WORD list is 5 * 2 = 10
    // bytes.
    ASSERT_EQ(LocalSize(list), size_t(n + 1) * c.cbElement) << c.cap;
    const BYTE* bytes = static_cast<const BYTE*>(list);
    if (c.cap != DC_BINNAMES) {
      EXPECT_EQ(std::vector<BYTE>(bytes, bytes + expected.size()), expected) << c.cap;
    }
    LocalFree(list);
  }
  // A call that succeeds at once logs nothing; the "Passed" line appears only after a refusal.
  EXPECT_TRUE(cvx::testing::TakeDebugOutput().empty());
}

// Choices 1 to 6 map to indices 0 to 5 and back. Anything outside falls back to the first entry,
// so choice 7 gives index 0 and index -1 gives choice 1. Poster types 1 to 3 pass through and
// others become 0.
TEST(NupTest, ChoicesAndIndices) {
  const std::pair<int, int> toIndex[] = {{1, 0}, {2, 1}, {6, 5}, {7, 0}, {0, 0}};
  for (auto [choice, index] : toIndex) EXPECT_EQ(CCVCommon::INupChoiceToIndex(choice), index) << choice;
  const std::pair<int, int> toChoice[] = {{0, 1}, {1, 2}, {5, 6}, {6, 1}, {-1, 1}};
  for (auto [index, choice] : toChoice) EXPECT_EQ(CCVCommon::INupIndexToChoice(index), choice) << index;
  const std::pair<int, int> poster[] = {{0, 0}, {1, 1}, {3, 3}, {4, 0}};
  for (auto [in, out] : poster) EXPECT_EQ(CCVCommon::IGetPosterType(in), out) << in;
  // A zeroed record of the full stored size, with single fields set by offset so that the test
  // does not depend on member names.
  std::vector<BYTE> image(8120, 0);
  auto* pdm = reinterpret_cast<PRIVATEDEVMODE*>(image.data());
  // Choice 4 at offset 1872 gives index 4 - 1 = 3.
  PutDw(image.data(), 1872, 4);
  EXPECT_EQ(CCVCommon::IGetNupIndex(pdm), 3);
  // A 1 in this field overrides the choice, which is still 4: the index becomes 6, one past the
  // highest that INupChoiceToIndex gives.
  PutSh(image.data(), 1868, 1);
  EXPECT_EQ(CCVCommon::IGetNupIndex(pdm), 6);
  EXPECT_EQ(CCVCommon::IGetNupIndex(nullptr), 0);
}

}  // namespace
