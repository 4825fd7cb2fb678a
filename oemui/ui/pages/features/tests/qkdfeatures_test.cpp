// The Features page of a large-format printer with the simplified UI (the
// sample printer as a large-format model whose jobs carry the accounting
// ID): its captions, the account ID as typed and refused, read back from
// the printed job's PJL header, the roll boxes' rules and what the sheet
// keeps of them, the percentage box's limits, and the page's pictures.
#include <gtest/gtest.h>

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
#include "testsupport/sample_printer.h"
#include "testsupport/pjl.h"
#include "testsupport/system_folder.h"

namespace {

namespace fs = std::filesystem;

const std::u16string kQkPrinter = u"CVX Office";
const std::u16string kQkPort = u"C:\\Out\\qkdfeatures.prn";
constexpr int kQkActual = 991, kQkPercent = 993, kQkScaleBox = 994, kQkCutter = 1005, kQkBlank = 1006,
              kQkCrop = 1014, kQkMargins = 1007, kQkAccount = 1011, kQkResizeGroup = 996, kQkRollGroup = 1004;

std::u16string QkText(HWND hwnd) {
  WCHAR sz[512] = {};
  GetWindowTextW(hwnd, sz, 512);
  return sz;
}
bool QkIsChecked(HWND page, int id) { return SendMessageW(GetDlgItem(page, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The value of the PJL line @PJL SET JOBATTR="<key>=<value>"; "-" when the
// job has no such line.
std::string QkJobAttr(const std::string& stream, const std::string& key) {
  const std::string head = "@PJL SET JOBATTR=\"" + key + "=";
  const size_t at = stream.find(head);
  if (at == std::string::npos) return "-";
  const size_t end = stream.find("\"\n", at + head.size());
  return end == std::string::npos ? "-" : stream.substr(at + head.size(), end - at - head.size());
}

class QkdFeaturesPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "qkdfeatures" + std::to_string(++n);
    setup.port = kQkPort;
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender", "cvxpgexc"};
    setup.descriptionEdits = {{"*DefaultOption: CVOffice", "*DefaultOption: CVWidebed"},
                              {"*DefaultOption: CVJOBACCT_JOBACNT\n", "*DefaultOption: CVJOBACCT_JOBACNT_COLORAUTH\n"}};
    ASSERT_EQ(cvtest::InstallSamplePrinter(setup).error, "");
    ASSERT_TRUE(cvtest::WriteUserSettingsGuid(kQkPrinter));
    std::u16string name = kQkPrinter;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    cvx::testing::SetUiLanguage(0x0409);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // Opens the printing preferences on the Features page, lets `act` work on
  // it and presses OK; the DEVMODE the sheet gives back.
  std::vector<uint8_t> OnPage(const std::function<void(HWND sheet, HWND page)>& act, std::vector<uint8_t> in = {}) {
    bool found = false;
    cvx::testing::PushModalScript([&](HWND sheet) {
      titles_.clear();
      for (const auto& p : cvx::testing::SheetPages(sheet)) titles_.push_back(p.title);
      if (cvx::testing::SelectSheetPage(sheet, u"Features")) {
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        found = page != nullptr;
        if (page != nullptr) act(sheet, page);
      }
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    std::u16string name = kQkPrinter;
    LONG size = DocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr, 0);
    EXPECT_GT(size, 0);
    std::vector<uint8_t> out(size > 0 ? (size_t)size : 1);
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                                  in.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(in.data()),
                                  DM_IN_PROMPT | DM_OUT_BUFFER | (in.empty() ? 0 : DM_IN_BUFFER)),
              IDOK);
    EXPECT_TRUE(found);
    return out;
  }

  std::string Printed(const std::vector<uint8_t>& dm) {
    fs::remove(cvx::base::NativePath(kQkPort));
    EXPECT_NE(cvtest::PrintEmfJob(kQkPrinter, u"Roll", {cvxtest::SampleDocument("shapes.emf")}, dm), 0u);
    std::ifstream in(cvx::base::NativePath(kQkPort), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  static std::string Picture(const std::string& name) { return cvtest::BuildLibDir() + "/../pictures/features/" + name; }

  HANDLE printer_ = nullptr;
  std::vector<std::u16string> titles_;
};

// The large-format printer's simplified sheet shows this page with its
// group captions; the right-to-left form has no crop-lines box, and the
// boxes below it stay where they are.
TEST_F(QkdFeaturesPageTest, ShowsItsGroupsInBothDirections) {
  struct Case {
    LANGID language;
    const char* picture;
    bool crop;
  };
  const Case cases[] = {{0x0409, "cvxui_qkdfeatures_page.png", true}, {0x040D, "cvxui_qkdfeatures_page_rtl.png", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    cvx::testing::SetUiLanguage(c.language);
    std::u16string resize, roll;
    bool crop = !c.crop, marginsShown = false;
    LONG_PTR ex = 0;
    OnPage([&](HWND sheet, HWND page) {
      resize = QkText(GetDlgItem(page, kQkResizeGroup));
      roll = QkText(GetDlgItem(page, kQkRollGroup));
      crop = GetDlgItem(page, kQkCrop) != nullptr;
      // the margins box keeps its place inside the roll group
      RECT group{}, margins{}, inside{};
      GetWindowRect(GetDlgItem(page, kQkRollGroup), &group);
      GetWindowRect(GetDlgItem(page, kQkMargins), &margins);
      marginsShown = IsWindowVisible(GetDlgItem(page, kQkMargins)) && IntersectRect(&inside, &group, &margins) &&
                     EqualRect(&inside, &margins);
      ex = GetWindowLongPtrW(page, GWL_EXSTYLE);
      UpdateWindow(page);
      fs::create_directories(fs::path(Picture("x")).parent_path());
      EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, Picture(c.picture)));
    });
    EXPECT_EQ(resize, u"Resizing Options");
    EXPECT_EQ(roll, u"Roll Options");
    EXPECT_EQ(crop, c.crop);
    EXPECT_TRUE(marginsShown);
    EXPECT_EQ((ex & WS_EX_LAYOUTRTL) != 0, c.language == 0x040D);
  }
}

// The account ID typed on the page reaches the job's accounting line; a
// punctuation mark is refused and the box goes back to the last accepted ID.
TEST_F(QkdFeaturesPageTest, AccountIdReachesTheJobAndRefusesPunctuation) {
  std::u16string afterBad;
  std::vector<uint8_t> dm = OnPage([&](HWND, HWND page) {
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kQkAccount, u"AB12"));
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kQkAccount, u"AB1-"));
    afterBad = QkText(GetDlgItem(page, kQkAccount));
  });
  EXPECT_EQ(afterBad, u"AB12");
  EXPECT_EQ(QkJobAttr(Printed(dm), "JobAcct8"), "AB12");
}

// Removing the margins between pages ticks and locks the blank-areas box and
// locks crop lines; what OK keeps comes back ticked in the next sheet.
TEST_F(QkdFeaturesPageTest, MarginsBetweenPagesTakeTheBlankAreasAlong) {
  bool blankOn = false, blankLocked = false, cropLocked = false;
  std::vector<uint8_t> dm = OnPage([&](HWND, HWND page) {
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kQkMargins, u"1"));
    blankOn = QkIsChecked(page, kQkBlank);
    blankLocked = !IsWindowEnabled(GetDlgItem(page, kQkBlank));
    cropLocked = !IsWindowEnabled(GetDlgItem(page, kQkCrop));
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kQkCutter, u"1"));
  });
  EXPECT_TRUE(blankOn);
  EXPECT_TRUE(blankLocked);
  EXPECT_TRUE(cropLocked);
  bool margins = false, blank = false, cutter = false;
  OnPage(
      [&](HWND, HWND page) {
        margins = QkIsChecked(page, kQkMargins);
        blank = QkIsChecked(page, kQkBlank);
        cutter = QkIsChecked(page, kQkCutter);
      },
      dm);
  EXPECT_TRUE(margins);
  EXPECT_TRUE(blank);
  EXPECT_TRUE(cutter);
}

// The percentage of the actual size: large-format printers go up to 1000;
// a value below 25 becomes 25 when the box is left; actual size writes 100.
TEST_F(QkdFeaturesPageTest, PercentageBoxKeepsToItsLimits) {
  std::u16string high, low, actual;
  OnPage([&](HWND, HWND page) {
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kQkPercent, u""));
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kQkScaleBox, u"9999"));
    high = QkText(GetDlgItem(page, kQkScaleBox));
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kQkScaleBox, u"5"));
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(kQkScaleBox, EN_KILLFOCUS), (LPARAM)GetDlgItem(page, kQkScaleBox));
    low = QkText(GetDlgItem(page, kQkScaleBox));
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kQkActual, u""));
    actual = QkText(GetDlgItem(page, kQkScaleBox));
  });
  EXPECT_EQ(high, u"1000");
  EXPECT_EQ(low, u"25");
  EXPECT_EQ(actual, u"100");
}

// The page's picture: the sheet is drawn in the sketch window (no empty
// white frame), at the percentage the box gives: at 50 percent the page's
// content covers about a quarter of what it covers at actual size.
TEST_F(QkdFeaturesPageTest, PictureShowsTheSheetAtThePercentage) {
  auto ink = [](HWND page) {
    HWND shown = IsWindowVisible(GetDlgItem(page, 442)) ? GetDlgItem(page, 442) : GetDlgItem(page, 441);
    RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT rc{};
    GetClientRect(shown, &rc);
    HDC dc = GetDC(shown);
    const COLORREF background = GetPixel(dc, 0, 0);
    int n = 0;
    for (int y = 0; y < rc.bottom; ++y)
      for (int x = 0; x < rc.right; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        n += c != background && c != RGB(255, 255, 255);
      }
    ReleaseDC(shown, dc);
    return n;
  };
  int actual = 0, half = 0;
  OnPage([&](HWND sheet, HWND page) {
    actual = ink(page);
    fs::create_directories(fs::path(Picture("x")).parent_path());
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, Picture("cvxui_qkdfeatures_picture.png")));
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kQkPercent, u""));
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kQkScaleBox, u"50"));
    half = ink(page);
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, Picture("cvxui_qkdfeatures_picture_50.png")));
  });
  EXPECT_GT(actual, 500);
  EXPECT_GT(half, 0);
  EXPECT_LT(half, actual);
}

// The roll-width list under AutoRotate offers the helper document's widths
// ("Automatic" for the roll loaded, then 24, 36 and 42 inches). A chosen
// width is the roll the page lies on: the Letter page (11 inches long) fits
// across a 24-inch roll, so the "Printed on" size gives its length first;
// across the loaded 8.5-inch roll it does not. The sheet keeps the choice;
// AutoRotate turned off closes the list and goes back to the loaded roll.
TEST_F(QkdFeaturesPageTest, RollWidthListChoosesTheRollThePageLiesOn) {
  constexpr int kAutorotate = 1012, kRollWidth = 1046, kPrintedOn = 889;
  std::vector<std::u16string> widths;
  bool openWithAutorotate = false, closedWithout = false;
  std::u16string afterOff;
  std::u16string onLoaded, on24;
  std::vector<uint8_t> dm = OnPage([&](HWND, HWND page) {
    HWND list = GetDlgItem(page, kRollWidth);
    for (LRESULT i = 0, n = SendMessageW(list, CB_GETCOUNT, 0, 0); i < n; i++) {
      WCHAR sz[64] = {};
      SendMessageW(list, CB_GETLBTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(sz));
      widths.push_back(sz);
    }
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kAutorotate, u"1"));
    openWithAutorotate = IsWindowVisible(list) && IsWindowEnabled(list);
    onLoaded = QkText(GetDlgItem(page, kPrintedOn));
    EXPECT_TRUE(cvx::testing::SetDialogControl(page, kRollWidth, u"24 in"));
    on24 = QkText(GetDlgItem(page, kPrintedOn));
  });
  EXPECT_EQ(widths, (std::vector<std::u16string>{u"Automatic", u"24 in", u"36 in", u"42 in"}));
  EXPECT_TRUE(openWithAutorotate);
  EXPECT_NE(onLoaded.find(u"8.5 \u00D7 11 inches"), std::u16string::npos);
  EXPECT_NE(on24.find(u"11 \u00D7 8.5 inches"), std::u16string::npos);
  std::u16string kept;
  OnPage(
      [&](HWND, HWND page) {
        HWND list = GetDlgItem(page, kRollWidth);
        WCHAR sz[64] = {};
        SendMessageW(list, CB_GETLBTEXT, (WPARAM)SendMessageW(list, CB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(sz));
        kept = sz;
        EXPECT_TRUE(cvx::testing::SetDialogControl(page, kAutorotate, u"0"));
        closedWithout = !IsWindowEnabled(list);
        SendMessageW(list, CB_GETLBTEXT, (WPARAM)SendMessageW(list, CB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(sz));
        afterOff = sz;
      },
      dm);
  EXPECT_EQ(kept, u"24 in");
  EXPECT_TRUE(closedWithout);
  EXPECT_EQ(afterOff, u"Automatic");
}

// A large-format printer whose language is PostScript: the sample
// description with the PostScript language and its resizing features
// ("CVPSDocumentOptions" and the paper of "CVPSAutoScaling"), which the
// printer takes in its job header here. The page drives them from its resizing
// group: the "print document on" list holds the papers of
// "CVPSAutoScaling" from its second option on, the document printed on
// another paper sets "Fit to Paper" with that paper, a percentage other
// than 100 sets "% of Normal Size", and both that and actual size give the
// first paper back.
class QkdPostScriptTest : public QkdFeaturesPageTest {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "qkdpostscript" + std::to_string(++n);
    setup.port = kQkPort;
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender", "cvxpgexc"};
    auto command = [](int order, const std::string& setting) {
      return " *Command: CmdSelect { *Order: JOB_SETUP." + std::to_string(order) + " *Cmd: \"@PJL SET " + setting +
             "<0A>\" }";
    };
    setup.descriptionEdits = {
        {"*DefaultOption: CVOffice", "*DefaultOption: CVWidebed"},
        {"*DefaultOption: PDL_CVGL2", "*DefaultOption: PDL_PS"},
        {"*Feature: CVPosterPrinting\n",
         "*Feature: CVPSAutoScaling\n{\n    *Name: \"Fit to Paper\"\n    *DefaultOption: LETTER\n"
         "    *Option: LETTER { *Name: \"Letter\"" + command(25, "FITPAPER=LETTER") +
             " }\n    *Option: A4 { *Name: \"A4\"" + command(25, "FITPAPER=A4") +
             " }\n    *Option: CVCustomPaperSize { *Name: \"Custom Paper Size\"" + command(25, "FITPAPER=CUSTOM") +
             " }\n}\n\n*Feature: CVPSDocumentOptions\n{\n    *Name: \"Document Size\"\n    *DefaultOption: ActualSize\n"
             "    *Option: ActualSize { *Name: \"Actual Size\"" + command(26, "RESIZE=ACTUALSIZE") +
             " }\n    *Option: FitToPaper { *Name: \"Fit to Paper\"" + command(26, "RESIZE=FITTOPAPER") +
             " }\n    *Option: Percentage { *Name: \"% of Normal Size\"" + command(26, "RESIZE=PERCENTAGE") +
             " }\n}\n\n*Feature: CVPosterPrinting\n"},
    };
    ASSERT_EQ(cvtest::InstallSamplePrinter(setup).error, "");
    ASSERT_TRUE(cvtest::WriteUserSettingsGuid(kQkPrinter));
    std::u16string name = kQkPrinter;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
  }
};

// While the document is resized, the label under "Printed on" gives the
// document's own size (Letter, 8.5 x 11 inches).
TEST_F(QkdPostScriptTest, TheResizingModeDrivesThePostScriptResizing) {
  constexpr int kPrintOn = 992, kPaperList = 989, kDocSize = 890;
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::u16string>> choose;
    const char* resize;
    const char* paper;
    bool docSize;
  } cases[] = {
      {"on A4", {{kPrintOn, u""}, {kPaperList, u"A4"}}, "FITTOPAPER", "A4", true},
      {"50 percent", {{kQkPercent, u""}, {kQkScaleBox, u"50"}}, "PERCENTAGE", "LETTER", true},
      {"actual size", {{kQkActual, u""}}, "ACTUALSIZE", "LETTER", false},
  };
  std::vector<uint8_t> dm;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::u16string> papers;
    bool docSizeShown = !c.docSize;
    std::u16string docSize;
    dm = OnPage(
        [&](HWND sheet, HWND page) {
          HWND list = GetDlgItem(page, kPaperList);
          for (LRESULT i = 0, n = SendMessageW(list, CB_GETCOUNT, 0, 0); i < n; i++) {
            WCHAR sz[64] = {};
            SendMessageW(list, CB_GETLBTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(sz));
            papers.push_back(sz);
          }
          for (const auto& [id, value] : c.choose) EXPECT_TRUE(cvx::testing::SetDialogControl(page, id, value));
          docSizeShown = IsWindowVisible(GetDlgItem(page, kDocSize)) != FALSE;
          docSize = QkText(GetDlgItem(page, kDocSize));
          fs::create_directories(fs::path(Picture("x")).parent_path());
          EXPECT_TRUE(cvx::testing::SaveWindowPicture(
              sheet, Picture(std::string("cvxui_qkdfeatures_postscript_") + c.resize + ".png")));
        },
        dm);
    EXPECT_EQ(papers, std::vector<std::u16string>{u"A4"});
    EXPECT_EQ(docSizeShown, c.docSize);
    if (c.docSize) {
      EXPECT_NE(docSize.find(u"8.5 \u00D7 11 inches"), std::u16string::npos);
    }
    std::map<std::string, std::string> settings = cvxtest::PjlSettings(Printed(dm));
    EXPECT_EQ(settings["RESIZE"], c.resize);
    EXPECT_EQ(settings["FITPAPER"], c.paper);
  }
}

}  // namespace
