// The Finishing page on the full sheet of the sample printer (its simplified
// UI left out of the description): a person sets two-sided printing and the
// layout on the page and presses OK; the DEVMODE the sheet gives back is
// stored as the printer's defaults and a document printed with it. The job
// header and the pages are read back from the printer stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "commonrenderextn/frontend/tests/spooljob.h"
#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "oemui/ui/pages/paperquality/tilingdlg.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/captions.h"
#include "testsupport/pjl.h"
#include "testsupport/print_job.h"
#include "testsupport/sample_printer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDuplexBox = 264, kFlipBox = 269, kBookletCombo = 389, kPagesCombo = 390, kBorderBox = 257,
              kOrderCombo = 261, kPortrait = 536, kLandscape = 538,
              kDocOptions = 255, kTiles = 519, kRotate180 = 259;


// The sheet sides of a vector stream: the graphics language is entered
// with ESC % 1 B and runs to the next ESC; its instructions end with ';' and
// each side ends with the page instruction PG.
int VectorSides(const std::string& stream) {
  int sides = 0;
  const std::string enter = "\x1b%1B";
  for (size_t at = stream.find(enter); at != std::string::npos; at = stream.find(enter, at)) {
    at += enter.size();
    const size_t end = std::min(stream.find('\x1b', at), stream.size());
    size_t start = at;
    while (start < end) {
      size_t semi = std::min(stream.find(';', start), end);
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

std::string Utf8(const std::u16string& w) {
  std::string s;
  for (char16_t c : w) s.push_back(c < 0x80 ? (char)c : '?');
  return s;
}

using pcltest::ExpectTurned;
using pcltest::ExpectUnturned;
using pcltest::InkOf;
using pcltest::PageInk;

class FinishingPageTest : public ::testing::Test {
 protected:
  void Install(const std::vector<std::pair<std::string, std::string>>& edits = {},
               const std::string& model = "office") {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "finishing" + std::to_string(++n);
    setup.model = model;
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender"};
    setup.removedFeatures = cvxtest::FullSheetRemovedFeatures();
    setup.descriptionEdits = edits;
    InstallSetup(setup);
  }
  // The workgroup sample as it is installed: the plain sheet, a finisher
  // and special pages set through the page-exceptions module.
  void InstallWorkgroup() {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "finishing-workgroup" + std::to_string(++n);
    setup.model = "workgroup";
    setup.printerName = name_ = u"CVX Workgroup";
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender", "cvxpgexc"};
    InstallSetup(setup);
  }
  void InstallSetup(const cvtest::SamplePrinter& setup) {
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    root_ = installed.root;
    printer_ = cvxtest::OpenInstalledPrinter(name_);
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    cvx::testing::SetUiLanguage(0x0409);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // The office sample sending PCL 3 raster, and the ink of its plain page.
  PageInk PlainRasterPage() {
    Install({{"*DefaultOption: RENDER_CVGL2", "*DefaultOption: RENDER_PCL3"},
             {"*DefaultOption: ObjectMode", "*DefaultOption: VelvetMode24bpp"},
             {"*DefaultOption: COMPRESSION_TIFF", "*DefaultOption: COMPRESSION_CVA2"},
             {"*DefaultOption: PDL_CVGL2", "*DefaultOption: PDL_PCL3"}});
    const PageInk plain = InkOf(Print(1));
    EXPECT_GT(plain.n, 10000) << "the page has ink";
    return plain;
  }

  // Opens the printing preferences on the Finishing page, lets `act` work
  // on it, writes its picture when asked and presses OK; the DEVMODE the
  // sheet gives back becomes the printer's defaults.
  void OnFinishingPage(const std::function<void(HWND page)>& act, const std::string& png = "") {
    bool shown = false;
    cvx::testing::PushModalScript([&](HWND sheet) {
      if (!cvx::testing::SelectSheetPage(sheet, std::u16string(u"Finishing"))) {
        cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
        return;
      }
      HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      shown = page != nullptr;
      if (page != nullptr) act(page);
      if (!png.empty()) {
        fs::create_directories(fs::path(png).parent_path());
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, png)) << png;
        for (const std::string& cut : cvxtest::CutCaptions(sheet)) ADD_FAILURE() << png << ": " << cut;
      }
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    // the settings the last sheet gave, as a program hands them back
    std::vector<BYTE> out;
    const LONG rc = cvxtest::PromptPreferences(printer_, name_, devmode_, &out);
    ASSERT_TRUE(shown) << "the sheet has no Finishing page";
    ASSERT_EQ(rc, IDOK);
    ASSERT_TRUE(cvxtest::SetDefaultDevmode(printer_, out));
    devmode_ = out;
  }

  // Prints `pages` pages with the printer's defaults; the printer stream.
  std::string Print(int pages) {
    return cvxtest::PrintedStream(Utf8(name_), std::vector<std::string>((size_t)pages, cvxtest::SampleDocument()),
                                  root_ + "/job" + std::to_string(++jobs_) + ".prn");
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
  static bool Checked(HWND page, int id) { return SendDlgItemMessageW(page, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }
  // The pixels of a window that differ from the button face.
  static int Ink(HWND h) {
    RECT rc{};
    GetClientRect(h, &rc);
    HDC dc = GetDC(h);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    int n = 0;
    for (int y = 0; y < rc.bottom; ++y)
      for (int x = 0; x < rc.right; ++x) n += GetPixel(dc, x, y) != face;
    ReleaseDC(h, dc);
    return n;
  }
  static bool Shown(HWND page, int id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; }
  static bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }

  std::u16string name_ = u"CVX Office";
  HANDLE printer_ = nullptr;
  std::string root_;
  int jobs_ = 0;
  std::vector<BYTE> devmode_;
};

std::string Pictures() { return cvtest::BuildLibDir() + "/../pictures/finishing/"; }

// Two-sided printing chosen on the page reaches the printer's job header
// with the binding the orientation and the flip box give.
TEST_F(FinishingPageTest, TwoSidedPrintingReachesTheJobHeader) {
  Install();
  EXPECT_EQ(cvxtest::PjlSettings(Print(1))["DUPLEX"], "OFF");
  struct Case {
    const char* name;
    std::vector<int> clicks;
    const char* binding;
  } cases[] = {
      {"portrait", {kDuplexBox}, "LONGEDGE"},
      {"portrait, flipped up", {kDuplexBox, kFlipBox}, "SHORTEDGE"},
      {"landscape", {kLandscape, kDuplexBox}, "SHORTEDGE"},
      {"landscape, flipped up", {kLandscape, kDuplexBox, kFlipBox}, "LONGEDGE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnFinishingPage([&](HWND page) {
      // back to one-sided portrait first: the defaults hold the last case
      if (Checked(page, kDuplexBox)) Click(page, kDuplexBox);
      if (!Checked(page, kPortrait)) Click(page, kPortrait);
      for (int id : c.clicks) Click(page, id);
    });
    auto header = cvxtest::PjlSettings(Print(1));
    EXPECT_EQ(header["DUPLEX"], "ON");
    EXPECT_EQ(header["BINDING"], c.binding);
  }
  // and one-sided again
  OnFinishingPage([&](HWND page) { Click(page, kDuplexBox); });
  EXPECT_EQ(cvxtest::PjlSettings(Print(1))["DUPLEX"], "OFF");
}

// "Rotate by 180 degrees" turns the printed page: on a raster printer (the
// sample's description sending PCL 3 raster) the sheet's ink lies where the
// plain sheet has it, turned about the middle of the printed area (the
// turn is 179.9 degrees, so a pixel may stray a few rows or columns from its
// exact place: the centres of the ink are compared). Unticked, the page
// prints as before.
TEST_F(FinishingPageTest, RotateBy180DegreesTurnsThePrintedPage) {
  const PageInk plain = PlainRasterPage();
  // the sample page is not symmetric: its ink turned lands elsewhere
  ASSERT_GT(std::abs(plain.x - (plain.width - 1) / 2.0) + std::abs(plain.y - (plain.height - 1) / 2.0), 50.0);
  OnFinishingPage([&](HWND page) {
    EXPECT_FALSE(Checked(page, kRotate180));
    Click(page, kRotate180);
  });
  ExpectTurned(InkOf(Print(1)), plain);
  OnFinishingPage([&](HWND page) {
    EXPECT_TRUE(Checked(page, kRotate180));
    Click(page, kRotate180);
  });
  ExpectUnturned(InkOf(Print(1)), plain);
}

// The same turn chosen by its option alone, as a program hands it to the
// sheet: the Finishing page shows the box ticked and the page prints upside
// down; the box cleared clears the option too, so the sheet opens unticked
// again and the page prints upright.
TEST_F(FinishingPageTest, RotateBy180DegreesByItsOptionShowsAndPrintsAsTheBox) {
  const PageInk plain = PlainRasterPage();
  devmode_ = cvtest::DevmodeWithOptions(name_, "CVOrientRotate180=True\n");
  ASSERT_FALSE(devmode_.empty());
  ASSERT_TRUE(cvxtest::SetDefaultDevmode(printer_, devmode_));
  ExpectTurned(InkOf(Print(1)), plain);
  OnFinishingPage([&](HWND page) {
    EXPECT_TRUE(Checked(page, kRotate180)) << "shown as it prints";
    Click(page, kRotate180);
  });
  ExpectUnturned(InkOf(Print(1)), plain);
  OnFinishingPage([&](HWND page) { EXPECT_FALSE(Checked(page, kRotate180)) << "the option was cleared with the box"; });
  ExpectUnturned(InkOf(Print(1)), plain);
}

// A booklet prints two pages a side on both sides; choosing it turns the
// flip box to the orientation and greys it, and choosing it off again
// returns to one page a side.
TEST_F(FinishingPageTest, ABookletPrintsTwoPagesASideOnBothSides) {
  Install();
  EXPECT_EQ(VectorSides(Print(4)), 4);
  OnFinishingPage(
      [&](HWND page) {
        EXPECT_FALSE(Enabled(page, kBookletCombo)) << "a booklet needs two-sided printing";
        Click(page, kDuplexBox);
        Choose(page, kBookletCombo, 1);
        EXPECT_FALSE(Enabled(page, kFlipBox));
        EXPECT_FALSE(Checked(page, kFlipBox)) << "portrait";
      },
      Pictures() + "finishing.png");
  std::string stream = Print(4);
  EXPECT_EQ(cvxtest::PjlSettings(stream)["DUPLEX"], "ON");
  EXPECT_EQ(VectorSides(stream), 2);
  OnFinishingPage([&](HWND page) {
    EXPECT_EQ(SendDlgItemMessageW(page, kBookletCombo, CB_GETCURSEL, 0, 0), 1);
    Choose(page, kBookletCombo, 0);
  });
  EXPECT_EQ(VectorSides(Print(4)), 4);
}

// The page in a right-to-left UI language: its mirrored template.
TEST_F(FinishingPageTest, RightToLeftLanguagesGetTheMirroredPage) {
  Install();
  cvx::testing::SetUiLanguage(0x040D);
  LONG_PTR exStyle = 0;
  OnFinishingPage([&](HWND page) { exStyle = GetWindowLongPtrW(page, GWL_EXSTYLE); },
                  Pictures() + "finishing-rtl.png");
  EXPECT_NE(exStyle & WS_EX_LAYOUTRTL, 0);
}

// On a printer that names PCL 3 as its language the page offers pages per
// sheet with borders and page order, and posters (the sample still sends
// its pages in the vector language): the choices reach the sheet sides
// printed.
TEST_F(FinishingPageTest, PagesPerSheetAndPostersOnAPcl3Printer) {
  Install({{"*DefaultOption: PDL_CVGL2", "*DefaultOption: PDL_PCL3"}});
  ASSERT_EQ(VectorSides(Print(4)), 4);
  OnFinishingPage(
      [&](HWND page) {
        EXPECT_TRUE(Shown(page, kPagesCombo));
        EXPECT_TRUE(Shown(page, kDocOptions));
        // one page a side: no order, no borders
        EXPECT_FALSE(Enabled(page, kOrderCombo));
        EXPECT_FALSE(Enabled(page, kBorderBox));
        Choose(page, kPagesCombo, 1);
        EXPECT_TRUE(Enabled(page, kOrderCombo));
        EXPECT_TRUE(Enabled(page, kBorderBox));
      },
      Pictures() + "finishing-pcl3.png");
  EXPECT_EQ(VectorSides(Print(4)), 2);
  // a poster of 2 x 2 tiles (the first entry after the six layouts): one
  // page on four sheets, printed one-sided
  OnFinishingPage([&](HWND page) {
    Click(page, kDuplexBox);
    EXPECT_FALSE(Enabled(page, kTiles));
    Choose(page, kPagesCombo, 6);
    EXPECT_TRUE(Enabled(page, kTiles));
    EXPECT_FALSE(Checked(page, kDuplexBox));
  });
  std::string poster = Print(1);
  EXPECT_EQ(VectorSides(poster), 4);
  EXPECT_EQ(cvxtest::PjlSettings(poster)["DUPLEX"], "OFF");
  // the tiles chosen with Select Tiles are the sheets printed: the two of
  // the top row's left and the bottom row's right
  bool tiling = false;
  OnFinishingPage([&](HWND page) {
    cvx::testing::PushModalScript([&](HWND dlg) {
      tiling = true;
      Click(dlg, IDC_BTN_REMOVEALL);
      Click(dlg, CV_TILE_BUTTON_BASE + 0);
      Click(dlg, CV_TILE_BUTTON_BASE + 3);
      EXPECT_TRUE(cvx::testing::SaveWindowPicture(dlg, Pictures() + "tiles-two-of-four.png"));
      Click(dlg, IDOK);
    });
    Click(page, kTiles);
  });
  EXPECT_TRUE(tiling) << "Select Tiles opened no dialog";
  EXPECT_EQ(VectorSides(Print(1)), 2);
  // two-sided printing turns the poster off again
  OnFinishingPage([&](HWND page) {
    Click(page, kDuplexBox);
    EXPECT_EQ(SendDlgItemMessageW(page, kPagesCombo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_FALSE(Enabled(page, kTiles));
  });
  // (two pages: the printer sends a job of one page one-sided)
  std::string back = Print(2);
  EXPECT_EQ(VectorSides(back), 2);
  EXPECT_EQ(cvxtest::PjlSettings(back)["DUPLEX"], "ON");
}

// Special pages set on the Paper/Quality page of the workgroup sample (the
// page-exceptions module keeps the chosen kind and the page's paper type in
// the first entry) restrict the Finishing page: any of chapter pages, blank
// or printed insertions locks pages per sheet, blank and printed insertions
// lock booklet printing too, each with its marker (beside a control the
// page shows) drawn as its picture; an exception on a paper that cannot be
// printed on both sides locks the two-sided box with its marker.
TEST_F(FinishingPageTest, SpecialPagesLockTheirControlsWithMarkers) {
  constexpr int kExceptions = 436, kExceptionSettings = 493, kPaperType = 435;
  constexpr int kMarkerDuplex = 986, kMarkerBooklet = 987, kMarkerNup = 988;
  struct Case {
    const char16_t* exception;
    const char16_t* paper;  // the paper type while the exception is set, then plain paper
    bool nup, booklet, duplex;
    const char* png;
  } cases[] = {
      {u"Chapter Pages", nullptr, true, false, false, nullptr},
      {u"Blank Insertion", nullptr, true, true, false, "finishing_page_exceptions.png"},
      {u"Cover Insertion", nullptr, false, false, false, nullptr},
      {u"Printed Insertion", u"CD/DVD Label", true, true, true, "finishing_page_exception_paper.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.exception));
    InstallWorkgroup();
    devmode_.clear();
    bool nupLocked = false, nupMarker = false, bookletLocked = false, bookletMarker = false, duplexLocked = false,
         duplexMarker = false, seen = false, nupShown = false;
    std::map<int, int> markerInk;
    cvx::testing::PushModalScript([&](HWND sheet) {
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Paper/Quality")));
      HWND pq = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      if (c.paper != nullptr) {
        // the page takes the paper type for the special pages when it is
        // shown again
        EXPECT_TRUE(cvx::testing::SetDialogControl(pq, kPaperType, c.paper));
        EXPECT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Finishing")));
        EXPECT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Paper/Quality")));
      }
      EXPECT_TRUE(cvx::testing::SetDialogControl(pq, kExceptions, c.exception));
      EXPECT_TRUE(cvx::testing::SetDialogControl(pq, kExceptionSettings, u""));  // the module's question: Yes
      if (c.paper != nullptr) {
        EXPECT_TRUE(cvx::testing::SetDialogControl(pq, kPaperType, u"Plain Paper"));
      }
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Finishing")));
      HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      seen = page != nullptr;
      nupLocked = !Enabled(page, kPagesCombo), nupMarker = Shown(page, kMarkerNup);
      nupShown = Shown(page, kPagesCombo);
      bookletLocked = !Enabled(page, kBookletCombo), bookletMarker = Shown(page, kMarkerBooklet);
      duplexLocked = !Enabled(page, kDuplexBox), duplexMarker = Shown(page, kMarkerDuplex);
      // a shown marker shows its picture: pixels other than the button face
      UpdateWindow(page);
      for (int id : {kMarkerDuplex, kMarkerBooklet, kMarkerNup})
        if (Shown(page, id)) markerInk[id] = Ink(GetDlgItem(page, id));
      if (c.png != nullptr) {
        fs::create_directories(Pictures());
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, Pictures() + c.png));
      }
      cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
    });
    std::vector<BYTE> out;
    cvxtest::PromptPreferences(printer_, name_, devmode_, &out);
    ASSERT_TRUE(seen);
    if (c.nup) {
      EXPECT_TRUE(nupLocked);
    }
    EXPECT_EQ(nupMarker, c.nup && nupShown);
    EXPECT_EQ(bookletMarker, c.booklet);
    if (c.booklet) {  // one-sided, the booklet list is off anyway
      EXPECT_TRUE(bookletLocked);
    }
    EXPECT_EQ(duplexLocked, c.duplex);
    EXPECT_EQ(duplexMarker, c.duplex);
    for (const auto& [id, ink] : markerInk) EXPECT_GT(ink, 20) << "marker " << id << " draws no picture";
    cvx::testing::ClearModalScripts();
    ClosePrinter(printer_);
    printer_ = nullptr;
  }
}

// The column closes up over what the printer lacks: without rotation by 180
// degrees the rotate-by-90 box takes its place and the mirror box the
// rotate-by-90 box's; without either rotation the mirror box takes the
// first place; without a straight paper path two-sided printing starts the
// column. (On the raster model, whose pages are mirrored; the vector
// model's plot is not, and its page has no mirror box.)
TEST_F(FinishingPageTest, BoxesTakeThePlacesOfWhatThePrinterLacks) {
  constexpr int kRotate180 = 259, kRotate90 = 716, kMirror = 681, kStraight = 272;
  auto tops = [&](std::map<int, LONG>* out) {
    OnFinishingPage([&](HWND page) {
      for (int id : {kRotate180, kRotate90, kMirror, kStraight, kDuplexBox}) {
        HWND h = GetDlgItem(page, id);
        RECT r{};
        GetWindowRect(h, &r);
        (*out)[id] = IsWindowVisible(h) ? r.top : -1;
      }
    });
  };
  std::map<int, LONG> vector;
  Install();
  tops(&vector);
  ClosePrinter(printer_);
  printer_ = nullptr;
  EXPECT_EQ(vector[kMirror], -1) << "the vector printer offers no mirror image";
  EXPECT_NE(vector[kRotate90], -1);
  std::map<int, LONG> full;
  Install({}, "raster");
  tops(&full);
  ClosePrinter(printer_);
  printer_ = nullptr;
  ASSERT_NE(full[kMirror], -1) << "the raster printer offers the mirror image";
  struct Case {
    std::vector<std::string> dropped;
    std::map<int, int> movedTo;  // control -> the control whose place it takes
  } cases[] = {
      {{"CVOrientRotate180"}, {{kRotate90, kRotate180}, {kMirror, kRotate90}}},
      {{"CVOrientRotate180", "CVTransverse"}, {{kMirror, kRotate180}}},
      {{"CVStraightPaperPath"}, {{kDuplexBox, kStraight}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dropped.front() + (c.dropped.size() > 1 ? " and more" : ""));
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "finishing-lacks" + std::to_string(++n);
    setup.model = "raster";
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor"};
    setup.removedFeatures = cvxtest::FullSheetRemovedFeatures();
    setup.removedFeatures.insert(setup.removedFeatures.end(), c.dropped.begin(), c.dropped.end());
    ASSERT_EQ(cvtest::InstallSamplePrinter(setup).error, "");
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
    devmode_.clear();
    std::map<int, LONG> now;
    tops(&now);
    for (auto [moved, place] : c.movedTo) EXPECT_EQ(now[moved], full[place]) << moved << " at the place of " << place;
    for (const std::string& f : c.dropped) {
      if (f == "CVOrientRotate180") {
        EXPECT_EQ(now[kRotate180], -1) << "hidden";
      }
    }
    ClosePrinter(printer_);
    printer_ = nullptr;
  }
}

// Every caption the page shows fits its place, also the longer two-sided
// caption the straight paper path brings (printed by hand), in both
// directions of writing and with the pages-per-sheet column; the marker
// beside the two-sided box stands clear of that caption and inside the
// column's frame.
TEST_F(FinishingPageTest, CaptionsFitTheirPlaces) {
  constexpr int kStraight = 272, kMarkerDuplex = 986;
  struct Case {
    const char* name;
    bool workgroup;
    LANGID language;
    std::vector<int> clicks;
    const char16_t* duplexCaption;
    const char* png;
  } cases[] = {
      {"workgroup", true, 0x0409, {}, u"Print &on both sides", nullptr},
      {"workgroup, straight paper path", true, 0x0409, {kStraight}, u"&Print On Both Sides (Manually)",
       "finishing-manual-duplex.png"},
      {"workgroup, right to left", true, 0x040D, {kStraight}, u"&Print On Both Sides (Manually)",
       "finishing-manual-duplex-rtl.png"},
      {"pcl3 office", false, 0x0409, {}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.workgroup) {
      InstallWorkgroup();
    } else {
      name_ = u"CVX Office";
      Install({{"*DefaultOption: PDL_CVGL2", "*DefaultOption: PDL_PCL3"}});
    }
    devmode_.clear();
    cvx::testing::SetUiLanguage(c.language);
    OnFinishingPage(
        [&](HWND page) {
          for (int id : c.clicks) Click(page, id);
          if (c.duplexCaption != nullptr) {
            WCHAR text[64] = {};
            GetDlgItemTextW(page, kDuplexBox, text, 64);
            EXPECT_EQ(std::u16string(text), c.duplexCaption);
          }
          UpdateWindow(page);
          for (const std::string& cut : cvxtest::CutCaptions(page)) ADD_FAILURE() << cut;
          RECT box{}, marker{}, frame{}, both{};
          GetWindowRect(GetDlgItem(page, kDuplexBox), &box);
          GetWindowRect(GetDlgItem(page, kMarkerDuplex), &marker);
          GetWindowRect(GetDlgItem(page, kDocOptions), &frame);
          EXPECT_FALSE(IntersectRect(&both, &box, &marker)) << "the marker covers the two-sided caption";
          EXPECT_TRUE(marker.left > frame.left && marker.right < frame.right) << "the marker leaves the column";
        },
        c.png != nullptr ? Pictures() + c.png : "");
    ClosePrinter(printer_);
    printer_ = nullptr;
    cvx::testing::SetUiLanguage(0x0409);
  }
}

}  // namespace
