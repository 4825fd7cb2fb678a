// The Features page's resizing and paper-saving choices on the sample
// printer's own (simplified) document sheet, made as a person makes them:
// two-sided printing, the booklet and pages per sheet chosen in their lists,
// OK, and a job printed with the DEVMODE the sheet gives back; the printer
// stream's job header and its sides are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "commonrenderextn/frontend/tests/spooljob.h"
#include "platform/base/paths.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/pjl.h"
#include "testsupport/sample_printer.h"
#include "testsupport/system_folder.h"

namespace {

namespace fs = std::filesystem;

const std::u16string kFlPrinter = u"CVX Office";
const std::u16string kFlPort = u"C:\\Out\\featureslayout.prn";
constexpr int kFlTwoSided = 918, kFlFlip = 269, kFlPages = 390, kFlOrder = 261, kFlBooklet = 389, kFlPortrait = 536,
              kFlLandscape = 538;

// The sheet sides of the stream's vector graphics: the language is entered
// with ESC % 1 B and runs to the next ESC; instructions end with ';' and a
// side ends with the page instruction PG.
int FlSides(const std::string& stream) {
  int sides = 0;
  const std::string enter = "\x1b%1B";
  for (size_t at = stream.find(enter); at != std::string::npos; at = stream.find(enter, at)) {
    at += enter.size();
    const size_t end = std::min(stream.find('\x1b', at), stream.size());
    for (size_t start = at; start < end;) {
      const size_t semi = std::min(stream.find(';', start), end);
      std::string mnemonic;
      for (size_t i = start; i < semi && mnemonic.size() < 2; i++)
        if (std::isalpha((unsigned char)stream[i])) mnemonic.push_back((char)std::toupper((unsigned char)stream[i]));
      if (mnemonic == "PG") sides++;
      start = semi + 1;
    }
    at = end;
  }
  return sides;
}

std::u16string FlEntry(HWND combo, int i) {
  WCHAR sz[256] = {};
  SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(sz));
  return sz;
}

class FeaturesLayoutPageTest : public ::testing::Test {
 protected:
  // The sample printer, with edits of its description when given.
  void Install(const std::vector<std::pair<std::string, std::string>>& edits = {}) {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "featureslayout" + std::to_string(++n);
    setup.port = kFlPort;
    setup.descriptionEdits = edits;
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    ASSERT_TRUE(cvtest::WriteUserSettingsGuid(kFlPrinter));
    std::u16string name = kFlPrinter;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
    DWORD zero = 0;
    std::u16string value = u"InstallationComplete";
    SetPrinterDataW(printer_, value.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&zero), sizeof zero);
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    cvx::testing::SetUiLanguage(0x0409);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // Opens the printing preferences on the Features page with the DEVMODE
  // of the last sheet, lets `act` work on the page, writes its picture when
  // asked and presses OK; the DEVMODE the sheet gives back is kept.
  void OnPage(const std::function<void(HWND)>& act, const std::string& png = "") {
    bool found = false;
    cvx::testing::PushModalScript([&](HWND sheet) {
      if (cvx::testing::SelectSheetPage(sheet, u"Features")) {
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        found = page != nullptr;
        if (page != nullptr && act) act(page);
      }
      if (!png.empty()) {
        fs::create_directories(fs::path(png).parent_path());
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, png)) << png;
      }
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    std::u16string name = kFlPrinter;
    LONG size = DocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr, 0);
    ASSERT_GT(size, 0);
    std::vector<uint8_t> out((size_t)size);
    std::vector<uint8_t> in = devmode_;
    LONG rc = DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                                  in.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(in.data()),
                                  DM_IN_PROMPT | DM_OUT_BUFFER | (in.empty() ? 0 : DM_IN_BUFFER));
    ASSERT_TRUE(found) << "the sheet has no Features page";
    ASSERT_EQ(rc, IDOK);
    devmode_ = out;
  }

  // `pages` pages of the sample document printed with the kept DEVMODE.
  std::string Print(int pages) {
    std::vector<std::vector<uint8_t>> files;
    for (int i = 0; i < pages; i++) files.push_back(cvxtest::SampleDocument("shapes.emf"));
    const DWORD job = cvtest::PrintEmfJob(kFlPrinter, u"Features layout", files, devmode_);
    EXPECT_NE(job, 0u);
    std::ifstream in(cvx::base::NativePath(kFlPort), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // A person's actions on the page's controls.
  static void Click(HWND page, int id) {
    HWND h = GetDlgItem(page, id);
    ASSERT_NE(h, nullptr) << id;
    ASSERT_TRUE(IsWindowVisible(h) && IsWindowEnabled(h)) << id;
    ASSERT_TRUE(cvx::testing::ClickWindow(h)) << id;
    cvx::testing::PumpMessages();
  }
  static void Choose(HWND page, int id, int index) {
    HWND h = GetDlgItem(page, id);
    ASSERT_NE(h, nullptr) << id;
    ASSERT_TRUE(IsWindowVisible(h) && IsWindowEnabled(h)) << id;
    SendMessageW(h, CB_SETCURSEL, (WPARAM)index, 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(h));
  }
  // The two-sided entry whose text is `text`; -1 when the list lacks it.
  static int TwoSidedEntry(HWND page, const std::u16string& text) {
    HWND h = GetDlgItem(page, kFlTwoSided);
    const int n = (int)SendMessageW(h, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++)
      if (FlEntry(h, i) == text) return i;
    return -1;
  }
  static bool Checked(HWND page, int id) { return SendDlgItemMessageW(page, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }
  static bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
  static int Selection(HWND page, int id) { return (int)SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0); }

  static std::string Picture(const std::string& name) { return cvtest::BuildLibDir() + "/../pictures/" + name; }

  HANDLE printer_ = nullptr;
  std::vector<uint8_t> devmode_;
};

// Two-sided printing by the duplex unit reaches the job header with the
// binding the orientation and flip pages up give; off again prints one side.
TEST_F(FeaturesLayoutPageTest, TwoSidedPrintingReachesTheJobHeader) {
  Install();
  OnPage(nullptr);
  EXPECT_EQ(cvxtest::PjlSettings(Print(1))["DUPLEX"], "OFF");
  struct Case {
    const char* name;
    bool landscape, flip;
    const char* binding;
  } cases[] = {
      {"portrait", false, false, "LONGEDGE"},
      {"portrait, flipped up", false, true, "SHORTEDGE"},
      {"landscape", true, false, "SHORTEDGE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPage([&](HWND page) {
      Choose(page, kFlTwoSided, 0);
      Click(page, c.landscape ? kFlLandscape : kFlPortrait);
      const int automatic = TwoSidedEntry(page, u"Automatic");
      ASSERT_GT(automatic, 0) << "the sample has a duplex unit";
      Choose(page, kFlTwoSided, automatic);
      EXPECT_TRUE(Enabled(page, kFlFlip));
      if (c.flip != Checked(page, kFlFlip)) Click(page, kFlFlip);
    });
    auto header = cvxtest::PjlSettings(Print(1));
    EXPECT_EQ(header["DUPLEX"], "ON");
    EXPECT_EQ(header["BINDING"], c.binding);
  }
  OnPage([&](HWND page) {
    Choose(page, kFlTwoSided, 0);
    EXPECT_FALSE(Enabled(page, kFlFlip));
    EXPECT_FALSE(Enabled(page, kFlBooklet));
  });
  EXPECT_EQ(cvxtest::PjlSettings(Print(1))["DUPLEX"], "OFF");
}

// A booklet prints four pages on the two sides of one sheet, with the flip
// box set by the orientation and greyed; turning two-sided printing off
// ends the booklet. The sample's vector language has no pages-per-sheet or
// page-order choice of its own.
TEST_F(FeaturesLayoutPageTest, ABookletPrintsFourPagesOnOneSheet) {
  Install();
  OnPage(nullptr);
  EXPECT_EQ(FlSides(Print(4)), 4);
  OnPage(
      [&](HWND page) {
        for (int id : {kFlPages, kFlOrder}) EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, id))) << id;
        EXPECT_FALSE(Enabled(page, kFlBooklet)) << "a booklet needs two-sided printing";
        Choose(page, kFlTwoSided, TwoSidedEntry(page, u"Automatic"));
        Choose(page, kFlBooklet, 1);
        EXPECT_FALSE(Enabled(page, kFlFlip));
        EXPECT_FALSE(Checked(page, kFlFlip)) << "portrait";
        for (int id : {kFlPages, kFlOrder}) EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, id))) << id;
      },
      Picture("cvxui_features_page_booklet.png"));
  std::string stream = Print(4);
  EXPECT_EQ(cvxtest::PjlSettings(stream)["DUPLEX"], "ON");
  EXPECT_EQ(FlSides(stream), 2);

  OnPage([&](HWND page) {
    EXPECT_EQ(Selection(page, kFlBooklet), 1) << "the booklet comes back with the settings";
    Choose(page, kFlTwoSided, 0);
    EXPECT_EQ(Selection(page, kFlBooklet), 0);
  });
  stream = Print(4);
  EXPECT_EQ(cvxtest::PjlSettings(stream)["DUPLEX"], "OFF");
  EXPECT_EQ(FlSides(stream), 4);
}

// On a printer that names PCL 3 as its language (the sample still sends its
// pages in the vector language) two pages per sheet print on one side, and
// the page order follows the choice.
TEST_F(FeaturesLayoutPageTest, PagesPerSheetOnAPcl3Printer) {
  Install({{"*DefaultOption: PDL_CVGL2", "*DefaultOption: PDL_PCL3"}});
  OnPage(nullptr);
  EXPECT_EQ(FlSides(Print(4)), 4);
  OnPage(
      [&](HWND page) {
        EXPECT_FALSE(Enabled(page, kFlOrder)) << "one page per sheet has no page order";
        Choose(page, kFlPages, 1);
        EXPECT_TRUE(Enabled(page, kFlOrder));
      },
      Picture("cvxui_features_page_pcl3.png"));
  EXPECT_EQ(FlSides(Print(4)), 2);
  OnPage([&](HWND page) {
    EXPECT_EQ(Selection(page, kFlPages), 1);
    Choose(page, kFlPages, 0);
    EXPECT_FALSE(Enabled(page, kFlOrder));
  });
  EXPECT_EQ(FlSides(Print(4)), 4);
}

// The right-to-left page with the paper-saving choices made.
TEST_F(FeaturesLayoutPageTest, RightToLeftPageKeepsTheChoices) {
  Install();
  cvx::testing::SetUiLanguage(0x040D);
  OnPage(
      [&](HWND page) {
        Choose(page, kFlTwoSided, TwoSidedEntry(page, u"Automatic"));
        Click(page, kFlLandscape);
      },
      Picture("cvxui_features_page_layout_rtl.png"));
  auto header = cvxtest::PjlSettings(Print(1));
  EXPECT_EQ(header["DUPLEX"], "ON");
  EXPECT_EQ(header["BINDING"], "SHORTEDGE");
}

}  // namespace
