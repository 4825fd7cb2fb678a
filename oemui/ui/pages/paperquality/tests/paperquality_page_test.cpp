// The Paper/Quality page on a document sheet that is not simplified (the
// sample printer without its simplified-UI features): its controls as the
// page opens, a paper picked as a person picks it, OK, and the job printed
// with the sheet's DEVMODE, whose PJL header names the paper.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "commonrenderextn/frontend/tests/spooljob.h"
#include "platform/base/paths.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/sample_printer.h"
#include "testsupport/system_folder.h"

namespace {

namespace fs = std::filesystem;

const std::u16string kPQPrinter = u"CVX Office";
const std::u16string kPQPort = u"C:\\Out\\paperquality.prn";

std::u16string WindowText(HWND hwnd) {
  WCHAR sz[512] = {};
  GetWindowTextW(hwnd, sz, 512);
  return sz;
}

std::u16string ComboSelection(HWND combo) {
  LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (sel == CB_ERR) return {};
  WCHAR sz[256] = {};
  SendMessageW(combo, CB_GETLBTEXT, (WPARAM)sel, reinterpret_cast<LPARAM>(sz));
  return sz;
}

std::vector<std::u16string> ComboEntries(HWND combo) {
  std::vector<std::u16string> entries;
  LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; i++) {
    WCHAR sz[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(sz));
    entries.push_back(sz);
  }
  return entries;
}

bool Has(const std::vector<std::u16string>& list, const std::u16string& s) {
  for (const auto& e : list)
    if (e == s) return true;
  return false;
}

// The numbers of the PJL paper lines "@PJL SET PAPERLENGTH = n \n" and
// "@PJL SET PAPERWIDTH = n \n"; -1 when a line is missing.
std::pair<long, long> PjlPaper(const std::string& stream) {
  auto number = [&](const std::string& key) {
    const std::string head = "@PJL SET " + key + " = ";
    size_t at = stream.find(head);
    if (at == std::string::npos) return -1L;
    size_t end = stream.find(" \n", at);
    if (end == std::string::npos) return -1L;
    return std::stol(stream.substr(at + head.size(), end - at - head.size()));
  };
  return {number("PAPERLENGTH"), number("PAPERWIDTH")};
}

// What a script saw of the Paper/Quality page.
struct PageView {
  bool found = false;
  std::vector<std::u16string> titles;
  std::u16string sizeCaption, sourceCaption, typeCaption, qualityGroup, optionsGroup;
  std::u16string sizeShown;
  std::vector<std::u16string> sizes, sources, types;
  LONG_PTR exStyle = 0;
};

class PaperQualityPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "paperquality" + std::to_string(++n);
    setup.port = kPQPort;
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender"};
    setup.removedFeatures = cvxtest::FullSheetRemovedFeatures();
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    ASSERT_TRUE(cvtest::WriteUserSettingsGuid(kPQPrinter));
    std::u16string name = kPQPrinter;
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

  // Opens the printing preferences on the Paper/Quality page, lets `act`
  // work on the page, writes its picture and presses OK; the DEVMODE the
  // sheet gives back.
  std::vector<uint8_t> OnPage(PageView* view, const std::function<void(HWND)>& act, const std::string& png) {
    cvx::testing::PushModalScript([&](HWND sheet) {
      for (const auto& page : cvx::testing::SheetPages(sheet)) view->titles.push_back(page.title);
      if (cvx::testing::SelectSheetPage(sheet, u"Paper/Quality")) {
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        view->found = page != nullptr;
        if (page != nullptr) {
          view->exStyle = GetWindowLongPtrW(page, GWL_EXSTYLE);
          view->sizeCaption = WindowText(GetDlgItem(page, 437));
          view->sourceCaption = WindowText(GetDlgItem(page, 432));
          view->typeCaption = WindowText(GetDlgItem(page, 434));
          view->qualityGroup = WindowText(GetDlgItem(page, 443));
          view->optionsGroup = WindowText(GetDlgItem(page, 429));
          view->sizeShown = ComboSelection(GetDlgItem(page, 439));
          view->sizes = ComboEntries(GetDlgItem(page, 439));
          view->sources = ComboEntries(GetDlgItem(page, 433));
          view->types = ComboEntries(GetDlgItem(page, 435));
          if (act) act(page);
          if (!png.empty()) {
            fs::create_directories(fs::path(png).parent_path());
            EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, png)) << png;
          }
        }
      }
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    std::u16string name = kPQPrinter;
    LONG size = DocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr, 0);
    EXPECT_GT(size, 0);
    std::vector<uint8_t> out(size > 0 ? (size_t)size : 1);
    LONG rc = DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                  DM_IN_PROMPT | DM_OUT_BUFFER);
    EXPECT_EQ(rc, IDOK);
    return out;
  }

  static std::string Picture(const std::string& name) {
    return cvtest::BuildLibDir() + "/../pictures/" + name;
  }

  HANDLE printer_ = nullptr;
};

// Without the simplified UI the sheet has the Paper/Quality page; it opens
// with its captions and its three paper lists filled from the printer's
// options, the document's paper shown.
TEST_F(PaperQualityPageTest, PageShowsItsCaptionsAndThePaperLists) {
  PageView view;
  OnPage(&view, nullptr, Picture("cvxui_paperquality_page.png"));
  ASSERT_TRUE(view.found) << "pages: " << view.titles.size();
  EXPECT_FALSE(view.exStyle & WS_EX_LAYOUTRTL);
  EXPECT_EQ(view.sizeCaption, u"Page si&ze:");
  EXPECT_EQ(view.sourceCaption, u"Paper &Source:");
  EXPECT_EQ(view.typeCaption, u"Paper &Type:");
  EXPECT_EQ(view.qualityGroup, u"Print Quality");
  EXPECT_EQ(view.optionsGroup, u"Paper Options");
  // the sample's papers, its default Letter selected
  EXPECT_TRUE(Has(view.sizes, u"Letter"));
  EXPECT_TRUE(Has(view.sizes, u"A4"));
  EXPECT_EQ(view.sizeShown, u"Letter");
  EXPECT_FALSE(view.sources.empty());
  EXPECT_FALSE(view.types.empty());
  EXPECT_TRUE(fs::exists(Picture("cvxui_paperquality_page.png")));
}

// A right-to-left UI language opens the page from its right-to-left template.
TEST_F(PaperQualityPageTest, RightToLeftLanguageTakesTheRightToLeftTemplate) {
  cvx::testing::SetUiLanguage(0x040D);
  PageView view;
  OnPage(&view, nullptr, Picture("cvxui_paperquality_page_rtl.png"));
  ASSERT_TRUE(view.found);
  EXPECT_TRUE(view.exStyle & WS_EX_LAYOUTRTL);
  EXPECT_FALSE(view.sizes.empty());
}

// A4 picked in the size list and OK: the DEVMODE names A4 and the job
// printed with it carries A4's size in its PJL paper lines. The sample's A4
// is 9921 x 14031 master units of 1/1200 inch; the lines give 1/720 inch,
// length rounded up by 2 and width by 1: 14031 / 1200 x 720 + 2 = 8420.6
// and 9921 / 1200 x 720 + 1 = 5953.6, truncated.
TEST_F(PaperQualityPageTest, PaperPickedOnThePageReachesThePrintedJob) {
  PageView view;
  std::u16string picked;
  std::vector<uint8_t> dm = OnPage(
      &view,
      [&](HWND page) {
        EXPECT_TRUE(cvx::testing::SetDialogControl(page, 439, u"A4"));
        picked = ComboSelection(GetDlgItem(page, 439));
      },
      "");
  ASSERT_TRUE(view.found);
  EXPECT_EQ(picked, u"A4");
  ASSERT_GE(dm.size(), sizeof(DEVMODEW));
  EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(dm.data())->dmPaperSize, DMPAPER_A4);

  const DWORD job = cvtest::PrintEmfJob(kPQPrinter, u"Paper", {cvxtest::SampleDocument("shapes.emf")}, dm);
  ASSERT_NE(job, 0u);
  std::ifstream in(cvx::base::NativePath(kPQPort), std::ios::binary);
  const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(PjlPaper(stream), std::make_pair(8420L, 5953L)) << stream.substr(0, 600);
}

// Leaving the paper alone prints the sample's Letter: 13200 / 1200 x 720 + 2
// and 10200 / 1200 x 720 + 1.
TEST_F(PaperQualityPageTest, PaperLeftAlonePrintsTheDefaultPaper) {
  PageView view;
  std::vector<uint8_t> dm = OnPage(&view, nullptr, "");
  ASSERT_TRUE(view.found);
  const DWORD job = cvtest::PrintEmfJob(kPQPrinter, u"Paper", {cvxtest::SampleDocument("shapes.emf")}, dm);
  ASSERT_NE(job, 0u);
  std::ifstream in(cvx::base::NativePath(kPQPort), std::ios::binary);
  const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(PjlPaper(stream), std::make_pair(7922L, 6121L));
}

}  // namespace
