// The component table against an installed printer: finding and reading the
// component INI, and the component module binding.
#include <gtest/gtest.h>

#include <string>

#include "common/component.h"
#include "common/tests/testsupport.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/base/profile.h"
#include "platform/base/wstring.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"

using namespace cvtest;

namespace {

// The two names stand on either side of the length limit: 24 letters plus ".DLL" make 28, which is
// accepted, and one more letter makes 29, which is not.
const std::u16string k28 = u"abcdefghijklmnopqrstuvwx.DLL";   // 28 characters
const std::u16string k29 = u"abcdefghijklmnopqrstuvwxy.DLL";  // 29 characters

// The printer is installed once for the suite, while each test opens its own handle. The system
// root is global state, so SetUp points it at this printer's folder and TearDown puts the common
// test root back for the suites that follow.
class ComponentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SamplePrinter setup;
    setup.folder = "component";
    // Only these three keys are set here. Component_R_C is left to the sample setup, whose
    // lower-case cvxsvc.dll the tests below expect.
    setup.componentValues = {{u"Component_R_A", k28}, {u"Component_R_B", k29}, {u"Component_R_E", u""}};
    setup.modules = {"cvxtest_events"};
    printer_ = InstallSamplePrinter(setup);
  }
  static void TearDownTestSuite() { cvx::testing::SetSystemRoot(TempRoot()); }

  void SetUp() override {
    // A failed assertion here skips the test body, but TearDown still runs, which is why it checks
    // the handle for null before closing it.
    ASSERT_EQ(printer_.error, "");
    cvx::testing::SetSystemRoot(printer_.root);
    std::u16string name = u"CVX Office";
    ASSERT_TRUE(OpenPrinterW(name.data(), &h_, nullptr));
  }
  void TearDown() override {
    if (h_ != nullptr) ClosePrinter(h_);
    cvx::testing::SetSystemRoot(TempRoot());
  }

  std::u16string DriverDirectory() {
    WCHAR dir[260];
    // A fatal ASSERT cannot be used in a function that returns a value, so a failure is only
    // recorded here.
    EXPECT_GT(IGetDriverDirectory(h_, dir, 260), 0);
    return dir;
  }

  static inline InstalledPrinter printer_;
  HANDLE h_ = nullptr;
};

TEST_F(ComponentTest, TheIniIsFoundAndItsPathStoredInUpperCase) {
  CCVComponentIni ini;
  ASSERT_TRUE(ini.BFindComponentIni(h_));
  std::u16string expected = DriverDirectory() + u"\\CVXOFFICE.INI";
  // Works in place on the whole string, so the directory part is expected in upper case as well as
  // the file name.
  CharUpperW(expected.data());
  EXPECT_EQ(std::u16string(ini.PszPath()), expected);

  EXPECT_FALSE(CCVComponentIni().BFindComponentIni(nullptr));
}

// The result and the name are separate answers. A value that is too long gives FALSE but still
// writes the default, a missing key gives TRUE with the default, and a key that is present but
// empty gives TRUE with an empty name, not the default.
TEST_F(ComponentTest, ValuesOfTwentyNineCharactersGiveTheDefault) {
  CCVComponentIni ini;
  ASSERT_TRUE(ini.BFindComponentIni(h_));
  struct Case {
    const char16_t* key;
    const char16_t* fallback;
    BOOL result;
    std::u16string name;
  } cases[] = {
      {u"Component_R_A", CV_DEFAULT_UIRESOURCES, TRUE, k28},
      {u"Component_R_B", CV_DEFAULT_STRINGS, FALSE, CV_DEFAULT_STRINGS},
      {u"Component_R_C", CV_DEFAULT_SERVICES, TRUE, u"cvxsvc.dll"},
      {u"Component_X_Y", u"fallback.DLL", TRUE, u"fallback.DLL"},  // missing key
      {u"Component_R_E", CV_DEFAULT_COMMANDSTREAMS, TRUE, u""},    // present but empty
  };
  for (const Case& c : cases) {
    // Filled afresh for each case, so a call that wrote nothing would show up as "untouched".
    WCHAR out[CV_COMPONENT_NAME_CCH] = u"untouched";
    SCOPED_TRACE(cvx::base::WideToUtf8(c.key));
    EXPECT_EQ(ini.BGetComponentFileName(out, c.fallback, c.key), c.result);
    EXPECT_EQ(std::u16string(out), c.name);
  }

  // The caller pattern: the name from the INI, else the default.
  WCHAR out[CV_COMPONENT_NAME_CCH];
  EXPECT_TRUE(BGetComponentName(h_, CV_KEY_UIRESOURCES, CV_DEFAULT_UIRESOURCES, out));
  EXPECT_EQ(std::u16string(out), k28);
  // Without a printer the call reports FALSE, yet the buffer holds the default, so a caller can
  // use the name whatever the result.
  EXPECT_FALSE(BGetComponentName(nullptr, CV_KEY_UIRESOURCES, CV_DEFAULT_UIRESOURCES, out));
  EXPECT_EQ(std::u16string(out), u"cvxuires.DLL");
}

TEST_F(ComponentTest, BadArgumentsLeaveTheBufferAlone) {
  CCVComponentIni ini;
  WCHAR out[CV_COMPONENT_NAME_CCH] = u"untouched";
  // BFindComponentIni has to come first because it stores the path that this lookup reads.
  EXPECT_FALSE(ini.BGetComponentFileName(out, u"cvxsvc.DLL", CV_KEY_SERVICES));  // no INI path stored
  EXPECT_EQ(std::u16string(out), u"untouched");
  ASSERT_TRUE(ini.BFindComponentIni(h_));
  // The default is checked as well: at 31 characters it is refused and nothing is written, unlike
  // a long INI value, which is replaced by the default.
  EXPECT_FALSE(ini.BGetComponentFileName(out, u"a-default-name-of-31-characters", CV_KEY_SERVICES));
  EXPECT_FALSE(ini.BGetComponentFileName(out, nullptr, CV_KEY_SERVICES));
  EXPECT_FALSE(ini.BGetComponentFileName(out, u"x.DLL", nullptr));
  EXPECT_EQ(std::u16string(out), u"untouched");
}

TEST_F(ComponentTest, DriverDirectoryAndItsBuffer) {
  std::u16string dir = DriverDirectory();
  EXPECT_EQ(dir.substr(dir.size() - 2), u"\\3");
  WCHAR small[4];
  // Cleared first so that the error read below can only come from the call with the small buffer.
  SetLastError(0);
  EXPECT_EQ(IGetDriverDirectory(h_, small, 4), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // A null buffer of size 0 asks for the length. The answer leaves out the terminator, so a caller
  // must allocate one character more.
  EXPECT_EQ(IGetDriverDirectory(h_, nullptr, 0), int(dir.size()));
  EXPECT_EQ(IGetDriverDirectoryByName(u"CVX Office", nullptr, 0), int(dir.size()));
  EXPECT_EQ(IGetDriverDirectoryByName(u"No Such Printer", nullptr, 0), 0);
}

TEST_F(ComponentTest, ModuleBindingBuildsBothPathsAndFindsExports) {
  CCVComponentModule module(u"CVX Office", "cvxtest_events");
  ASSERT_TRUE(module.BIsValid());
  std::u16string dir = DriverDirectory();
  EXPECT_EQ(std::u16string(module.PszModulePath()), dir + u"\\cvxtest_events.dll");
  EXPECT_EQ(std::u16string(module.PszCompanionPath()), dir + u"\\cvxsvc.dll");  // as the INI gives it
  EXPECT_EQ(module.HModule(), nullptr);  // nothing loaded yet
  // The constructor only builds the paths; the DLL is loaded when an export is first asked for.
  EXPECT_NE(module.PGetProcAddress("VDisplayDialog"), nullptr);
  EXPECT_EQ(module.PGetProcAddress("NoSuchExport"), nullptr);
  // Unloading also ends the binding: a later lookup answers null and does not load the DLL again.
  module.VUnload();
  EXPECT_FALSE(module.BIsValid());
  EXPECT_EQ(module.PGetProcAddress("VDisplayDialog"), nullptr);
}

TEST_F(ComponentTest, ModuleBindingWithoutPrinterStaysEmpty) {
  CCVComponentModule none(nullptr, "cvxtest_events");
  EXPECT_FALSE(none.BIsValid());
  EXPECT_EQ(none.PGetProcAddress("VDisplayDialog"), nullptr);
  // Called twice to show that unloading is harmless on an empty binding and can be repeated.
  none.VUnload();
  none.VUnload();
  CCVComponentModule unknown(u"No Such Printer", "cvxtest_events");
  EXPECT_FALSE(unknown.BIsValid());
  // A module that is not installed binds, and answers no exports.
  CCVComponentModule missing(u"CVX Office", "cvxmissing");
  // BIsValid says only that the paths could be built from the printer, not that the DLL exists.
  // Callers must still check each export for null.
  EXPECT_TRUE(missing.BIsValid());
  EXPECT_EQ(missing.PGetProcAddress("VDisplayDialog"), nullptr);
}

}  // namespace
