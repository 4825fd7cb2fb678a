// The helper object against an installed printer: printer-data readers,
// printer and driver information, the paper-source default; and the file
// version text of a module.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "common/cvcommon.h"
#include "common/tests/testsupport.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/memory.h"
#include "platform/spooler/install.h"
#include "platform/testing.h"
#include "testsupport/system_folder.h"

using namespace cvtest;
namespace fs = std::filesystem;

namespace {

std::string SourceDir() { return CVX_SOURCE_DIR; }

// The package is installed once for the suite, while the printer handle is opened and closed
// around each test.
class PrinterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = TempRoot() + "/printer";
    fs::create_directories(root_);
    cvx::testing::SetSystemRoot(root_);
    cvx::spooler::PackageSpec setup;
    setup.modelDir = SourceDir() + "/models/office";
    setup.printerName = u"CVX Office";
    setup.port = u"C:\\Out\\office.prn";
    cvx::spooler::InstallResult result;
    std::string message;
    // The outcome is only stored here; SetUp asserts on it, so a failed installation fails the
    // tests together with the installer's message.
    installed_ = cvx::spooler::InstallPrinterPackage(setup, &result, &message) == ERROR_SUCCESS;
    driver_ = result.driverName;
    message_ = message;
  }
  static void TearDownTestSuite() { cvx::testing::SetSystemRoot(TempRoot()); }

  void SetUp() override {
    ASSERT_TRUE(installed_) << message_;
    // Set again for each test because TearDown points the system root back at the common folder.
    cvx::testing::SetSystemRoot(root_);
    std::u16string name = u"CVX Office";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &defaults)) << GetLastError();
  }
  void TearDown() override {
    if (printer_ != nullptr) ClosePrinter(printer_);
    cvx::testing::SetSystemRoot(TempRoot());
  }

  void SetDword(const char16_t* name, DWORD value) {
    // Copied because the call takes a non-const name.
    std::u16string n = name;
    ASSERT_EQ(SetPrinterDataW(printer_, n.data(), REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), DWORD(ERROR_SUCCESS));
  }

  static inline std::string root_;
  static inline bool installed_ = false;
  static inline std::u16string driver_;
  static inline std::string message_;
  HANDLE printer_ = nullptr;
};

TEST_F(PrinterTest, ReadersTerminateTextAndHandOverTheBuffer) {
  std::u16string name = u"CVTestText";
  const char16_t text[] = u"abc";
  // 6 bytes are the three letters alone, so the reader has to supply the terminator itself.
  ASSERT_EQ(SetPrinterDataW(printer_, name.data(), REG_SZ, (BYTE*)text, 6), DWORD(ERROR_SUCCESS));  // no terminator
  BYTE* data = nullptr;
  ASSERT_TRUE(BReadPrinterData(printer_, u"CVTestText", &data));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data)), u"abc");
  // The buffer holds twice the value's 6 bytes plus one terminator: 6 * 2 + 2 = 14.
  EXPECT_EQ(LocalSize(data), 6u * 2 + 2);
  LocalFree(data);

  // A dummy non-null value, there to show that a failed read sets the pointer to null. A caller
  // may then free or test it without knowing whether the read worked.
  data = reinterpret_cast<BYTE*>(1);
  EXPECT_FALSE(BReadPrinterData(printer_, u"CVNoSuchValue", &data));
  EXPECT_EQ(data, nullptr);

  const char16_t guid[] = u"{0F1E2D3C-0000-4000-8000-000000000001}";
  // sizeof counts the terminator: 39 characters, or 78 bytes, which fits the 80-byte buffer used
  // below.
  ASSERT_EQ(SetPrinterDataExW(printer_, u"CVPresetRoot", u"CVRestrictedUserGuid", REG_SZ, (BYTE*)guid, sizeof(guid)),
            DWORD(ERROR_SUCCESS));
  ASSERT_TRUE(BReadPrinterDataEx(printer_, u"CVPresetRoot", u"CVRestrictedUserGuid", &data));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data)), guid);
  LocalFree(data);
  EXPECT_FALSE(BReadPrinterDataEx(printer_, u"CVPresetRoot", u"CVMissing", &data));
  EXPECT_EQ(data, nullptr);

  BYTE out[80] = {};
  // Cleared so that the error checked below must come from the next call.
  SetLastError(0);
  int context = 0;
  // With a null second argument the call fails: it returns 6 and leaves ERROR_INVALID_DATA as the
  // last error, so the two codes differ. Passing the same pointer twice, as below, lets the read
  // through.
  EXPECT_EQ(CCVCommon::IGetPrinterDataEx(printer_, nullptr, &context, u"CVPresetRoot", u"CVRestrictedUserGuid", out,
                                         sizeof(out)),
            6u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  EXPECT_EQ(CCVCommon::IGetPrinterDataEx(printer_, &context, &context, u"CVPresetRoot", u"CVRestrictedUserGuid", out,
                                         sizeof(out)),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out)), guid);
}

TEST_F(PrinterTest, PrinterAndDriverInformation) {
  LPWSTR name = nullptr;
  ASSERT_TRUE(CCVCommon::BGetPrinterName(printer_, &name));
  EXPECT_EQ(std::u16string(name), u"CVX Office");
  LocalFree(name);

  DRIVER_INFO_3W* info = nullptr;
  ASSERT_TRUE(CCVCommon::IGetDriverInfo3(printer_, &info));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::u16string(info->pName), driver_);
  // One LocalFree releases the structure, so strings such as pName have to be read before it.
  LocalFree(info);

  // name still holds the address freed above, so finding null afterwards proves that the function
  // clears it on failure.
  EXPECT_FALSE(CCVCommon::BGetPrinterName(nullptr, &name));
  EXPECT_EQ(name, nullptr);
}

// A missing value and a stored 0 both fall back to 10668, while any real width such as 9144 is
// taken over as it is.
TEST_F(PrinterTest, MaximumPaperWidthComesFromPrinterData) {
  DEVMODEW pub = {};
  pub.dmSize = sizeof(DEVMODEW);
  pub.dmPaperSize = DMPAPER_A4;
  auto pdm = std::make_unique<PRIVATEDEVMODE>();
  std::u16string value = u"MaxPaperWidth";
  // Removes a value the installation may have left, so that the first case really is the missing
  // one.
  DeletePrinterDataW(printer_, value.data());
  ASSERT_TRUE(CCVCommon::BDefaultPaperSource(pdm.get(), &pub, printer_));
  EXPECT_EQ(Dw(pdm.get(), 3108), 10668u);  // missing
  SetDword(u"MaxPaperWidth", 0);
  ASSERT_TRUE(CCVCommon::BDefaultPaperSource(pdm.get(), &pub, printer_));
  EXPECT_EQ(Dw(pdm.get(), 3108), 10668u);  // zero
  SetDword(u"MaxPaperWidth", 9144);
  ASSERT_TRUE(CCVCommon::BDefaultPaperSource(pdm.get(), &pub, printer_));
  EXPECT_EQ(Dw(pdm.get(), 3108), 9144u);
}

// ---- file version text

std::string LibDir() { return cvxtest::BuildLibDir(); }

TEST(FileVersionTest, FourNumbersFromTheFixedVersion) {
  std::u16string path = cvx::base::Utf8ToWide(LibDir() + "/cvxtest_commonver.so");
  char text[256];
  BOOL hasVersion = FALSE;
  ASSERT_TRUE(CCVCommon::BGetFileVersionString(path.c_str(), text, &hasVersion));
  // The text is put together from the version numbers in the module's resources, major number
  // first.
  EXPECT_STREQ(text, "5.2.3790.1830");
  EXPECT_TRUE(hasVersion);

  // A file without version information: FALSE, empty text, flag untouched.
  std::u16string missing = cvx::base::Utf8ToWide(LibDir() + "/no-such-module.so");
  // 7 is neither TRUE nor FALSE, so any write to the flag would be noticed.
  hasVersion = 7;
  EXPECT_FALSE(CCVCommon::BGetFileVersionString(missing.c_str(), text, &hasVersion));
  EXPECT_STREQ(text, "");
  EXPECT_EQ(hasVersion, 7);
}

}  // namespace
