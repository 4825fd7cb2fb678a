// Installable options selected from the stored answers, on a sheet of
// driver items whose core records what it is asked to commit.
#include <string>
#include <vector>

#include "oemui/ui/device/bidiautoconfig.h"
#include "oemui/ui/xml/tests/fake_sheet.h"
#include "platform/windows.h"
#include "testsupport/sample_printer.h"

namespace device_installables_test {
namespace {

constexpr const char16_t* kGuid = u"{2B3C4D5E-6F70-8192-A3B4-C5D6E7F8091A}";

class InstallablesTest : public cvxtest::SamplePrinterTest {
 protected:
  void SetUp() override {
    SamplePrinterTest::SetUp();
    if (HasFatalFailure()) return;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(cvxtest::kSamplePrinter), &printer_, &access));
    ASSERT_EQ(cvxtest::SetRestrictedUserGuid(printer_, kGuid), DWORD(ERROR_SUCCESS));
    config_.BSetPrinterHandle(printer_);
    config_.m_pOEMUIParam = sheet_.Param();
    config_.m_dwPDLType = 4;
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    SamplePrinterTest::TearDown();
  }
  HANDLE printer_ = nullptr;
  xmltest::FakeSheet sheet_{{{"Memory", {u"16MB", u"32MB", u"64MB"}},
                             {"DuplexUnit", {u"NotInstalled", u"Installed"}},
                             {"PrinterHardDisk", {u"False", u"True"}}}};
  CCVBidiAutoConfig config_;
};

TEST_F(InstallablesTest, MemoryPicksTheLargestOptionNotAboveTheAnswer) {
  struct Case {
    DWORD kilobytes;
    const char16_t* option;
  } cases[] = {{49152, u"32MB"}, {4096, u"16MB"}, {262144, u"64MB"}, {65536, u"64MB"}, {32768, u"32MB"}};
  for (const Case& c : cases) {
    sheet_.SetCurrent("Memory", u"16MB");
    config_.BWriteNumber(u"hrMemorySize", c.kilobytes);
    config_.VApplyMemorySize();
    EXPECT_EQ(sheet_.Current("Memory"), c.option) << c.kilobytes;
  }
  // The placeholders (the number, or the text a list prepared) change nothing.
  sheet_.SetCurrent("Memory", u"32MB");
  config_.BWriteNumber(u"hrMemorySize", CV_BIDI_NUMBER_PLACEHOLDER);
  config_.VApplyMemorySize();
  config_.BWriteTextPlaceholder(u"hrMemorySize");
  config_.VApplyMemorySize();
  EXPECT_EQ(sheet_.Current("Memory"), u"32MB");
}

TEST_F(InstallablesTest, DuplexUnitAndHardDiskFollowTheAnswers) {
  struct Case {
    bool writePath;
    DWORD path;
    DWORD disk3;
    const char16_t* duplexBefore;
    const char16_t* duplexAfter;
    const char16_t* diskAfter;
  } cases[] = {
      {true, 3, 3, u"NotInstalled", u"Installed", u"True"},
      // the duplex path unanswered: not installed, by position
      {true, CV_BIDI_NUMBER_PLACEHOLDER, 6400, u"Installed", u"NotInstalled", u"False"},
      // no answer stored at all: the duplex unit stays as it is
      {false, 0, 2, u"Installed", u"Installed", u"False"},
  };
  for (const Case& c : cases) {
    sheet_.SetCurrent("DuplexUnit", c.duplexBefore);
    // the hard disk starts at the other position each time
    sheet_.SetCurrent("PrinterHardDisk", std::u16string(c.diskAfter) == u"True" ? u"False" : u"True");
    HKEY h = nullptr;
    std::u16string key = std::u16string(u"Software\\Corvane\\") + kGuid + u"\\CVBIDIInfo";
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &h) == ERROR_SUCCESS) {
      RegDeleteValueW(h, u"prtMediaPathType2");
      RegCloseKey(h);
    }
    if (c.writePath) config_.BWriteNumber(u"prtMediaPathType2", c.path);
    config_.BWriteNumber(u"hrDiskStorageMedia3", c.disk3);
    config_.VApplyDuplexUnit();
    config_.VApplyHardDisk();
    EXPECT_EQ(sheet_.Current("DuplexUnit"), c.duplexAfter) << c.path;
    EXPECT_EQ(sheet_.Current("PrinterHardDisk"), c.diskAfter) << c.disk3;
  }
}

}  // namespace
}  // namespace device_installables_test
