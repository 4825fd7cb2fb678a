// The item callbacks on the installed sample printer, driven as a person
// drives the sheets: the automatic power-off job the printer-properties
// sheet sends on OK (read back from the printer's port), and the document
// sheet's tree page once the driver-item filter has run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "platform/base/paths.h"
#include "platform/spooler/jobs.h"
#include "platform/testing.h"
#include "platform/windows.h"

namespace {

namespace fs = std::filesystem;

constexpr const char16_t* kPort = u"C:\\Out\\callbacks.prn";

class CallbackSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "callbacks" + std::to_string(++n);
    setup.port = kPort;
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    std::u16string name = u"CVX Office";
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
    DWORD dw = 0;
    std::u16string value = u"InstallationComplete";
    ASSERT_EQ(SetPrinterDataW(printer_, value.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&dw), sizeof dw),
              (DWORD)ERROR_SUCCESS);
    fs::remove(PortPath());
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    cvx::spooler::WaitForJobThreads();
    if (printer_ != nullptr) ClosePrinter(printer_);
  }
  static std::string PortPath() { return cvx::base::NativePath(kPort); }
  static std::string PortOutput() {
    cvx::spooler::WaitForJobThreads();
    std::ifstream in(PortPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The printer-properties sheet: `value` chosen for the item `item` on its
  // page of items, then OK.
  void SetPrinterProperty(const std::u16string& item, const std::u16string& value) {
    bool chosen = false;
    cvx::testing::PushModalScript([&](HWND sheet) {
      auto pages = cvx::testing::SheetPages(sheet);
      for (int i = 0; i < (int)pages.size() && !chosen; i++) {
        if (!cvx::testing::SelectSheetPage(sheet, i)) continue;
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        chosen = page != nullptr && cvx::testing::ChooseOptItem(page, item, value);
      }
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    PrinterProperties(nullptr, printer_);
    EXPECT_TRUE(chosen) << "the sheet shows no item to choose";
  }

  HANDLE printer_ = nullptr;
};

// The job as the printer's manual describes it: 3592 zero bytes, a reset,
// the universal exit, the language switch, two PML commands ("ESC &b<n>W"
// with n the bytes that follow: "PML " and the payload), reset and exit.
std::string PowerOffJob(const std::vector<int>& second) {
  std::string job(3592, '\0');
  job += "\x1b" "E" "\x1b%-12345X@PJL ENTER LANGUAGE=PCL3GUI\r\n";
  job += "\x1b&b14WPML ";
  for (int b : {0x04, 0x00, 0x04, 0x01, 0x01, 0x02, 0x0b, 0x04, 0x01, 0x01}) job += char(b);
  job += "\x1b&b" + std::to_string(4 + second.size()) + "WPML ";
  for (int b : second) job += char(b);
  job += "\x1b" "E" "\x1b%-12345X";
  return job;
}

TEST_F(CallbackSheetTest, PowerOffChoiceSendsItsRawJob) {
  const std::string off = PowerOffJob({0x04, 0x00, 0x04, 0x01, 0x01, 0x01, 0x01, 0x08, 0x00});
  const std::string on = PowerOffJob({0x04, 0x00, 0x04, 0x01, 0x01, 0x01, 0x01, 0x08, 0x02, 0x07, 0x08});
  ASSERT_EQ(off.size(), 3682u);
  ASSERT_EQ(on.size(), 3684u);
  SetPrinterProperty(u"Automatic Power Off", u"Off");
  EXPECT_EQ(PortOutput(), off);
  fs::remove(PortPath());
  SetPrinterProperty(u"Automatic Power Off", u"On");
  EXPECT_EQ(PortOutput(), on);
  fs::remove(PortPath());
  // the printer keeps its own setting: nothing is sent
  SetPrinterProperty(u"Automatic Power Off", u"Printer's Setting");
  EXPECT_EQ(PortOutput(), "");
}

// The tree page of the printing preferences after the filter: the rows the
// pages present are gone, the caption carries the version once the user
// works with an item; a picture of the page.
TEST_F(CallbackSheetTest, DocumentTreeAfterTheFilter) {
  std::vector<std::u16string> rows;
  std::u16string caption;
  const std::string png = cvtest::BuildLibDir() + "/../pictures/cvxui_document_tree.png";
  cvx::testing::PushModalScript([&](HWND sheet) {
    ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, 0));
    HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    auto shown = cvx::testing::OptItemRows(page);
    for (const auto& r : shown) rows.push_back(r.name);
    // two items looked at in turn: the version goes into the caption once
    int looked = 0;
    for (const auto& r : shown)
      if (!r.options.empty() && looked < 2 && cvx::testing::ChooseOptItem(page, r.name, r.value)) looked++;
    EXPECT_EQ(looked, 2);
    WCHAR text[512] = {};
    GetWindowTextW(sheet, text, 512);
    caption = text;
    fs::create_directories(fs::path(png).parent_path());
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, png)) << png;
    cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
  });
  std::u16string name = u"CVX Office";
  LONG size = DocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr, 0);
  std::vector<BYTE> out(size > 0 ? (size_t)size : 1);
  DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                      DM_IN_PROMPT | DM_OUT_BUFFER);
  auto has = [&](const std::u16string& row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
  for (const char16_t* hidden : {u"Color Mode", u"Print Quality", u"Media Type", u"Paper Source", u"Output Bin",
                                 u"Resolution", u"Contrast Enhancement", u"Version", u"Print in Grayscale"})
    EXPECT_FALSE(has(hidden)) << std::string(hidden, hidden + std::char_traits<char16_t>::length(hidden));
  EXPECT_TRUE(has(u"Paper Size"));
  // the plug-in's layout group stays reachable though the copies are hidden
  EXPECT_FALSE(has(u"Copy Count"));
  EXPECT_TRUE(has(u"Layout Options"));
  size_t at = caption.find(u"(1.0.21)");
  EXPECT_NE(at, std::u16string::npos);
  EXPECT_EQ(caption.find(u"(1.0.21)", at + 1), std::u16string::npos);
  EXPECT_TRUE(fs::exists(png));
}

}  // namespace
