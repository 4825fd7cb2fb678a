// The Features page of the large-format sample printer "CVX Wide Format" as
// it is installed: its picture of the sheet and of the roll it lies on, and
// the resizing group (actual size, the document printed on another paper
// of the "print document on" list, a percentage of the actual size), read
// back from what the sheet keeps and from the printed job.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/devmode.h"
#include "commonrenderextn/frontend/tests/spooljob.h"
#include "commonrenderextn/render/tests/plotter.h"
#include "common/tests/testsupport.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/tests/device_components.h"
#include "platform/unidrv/coredevmode.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/spooler/printerprops.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/sample_printer.h"
#include "testsupport/pjl.h"
#include "testsupport/simulated_printer.h"
#include "testsupport/sketch_reader.h"
#include "testsupport/system_folder.h"

namespace {

namespace fs = std::filesystem;

const std::u16string kWfPrinter = u"CVX Wide Format";
const std::u16string kWfPort = u"C:\\Out\\wideformat.prn";
constexpr int kWfActual = 991, kWfPrintOn = 992, kWfPercent = 993, kWfScaleBox = 994, kWfPaperList = 989,
              kWfAutorotate = 1012, kWfRollWidth = 1046, kWfDocSize = 890,
              kWfPrintedOn = 889;

std::u16string WfText(HWND hwnd) {
  WCHAR sz[512] = {};
  GetWindowTextW(hwnd, sz, 512);
  return sz;
}
bool WfChecked(HWND page, int id) { return SendMessageW(GetDlgItem(page, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
std::vector<std::u16string> WfEntries(HWND list) {
  std::vector<std::u16string> out;
  for (LRESULT i = 0, n = SendMessageW(list, CB_GETCOUNT, 0, 0); i < n; i++) {
    WCHAR sz[128] = {};
    SendMessageW(list, CB_GETLBTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(sz));
    out.push_back(sz);
  }
  return out;
}
std::u16string WfSelected(HWND list) {
  const LRESULT i = SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (i < 0) return u"";
  WCHAR sz[128] = {};
  SendMessageW(list, CB_GETLBTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(sz));
  return sz;
}

std::string WfJoin(const std::vector<std::u16string>& texts) {
  std::string out;
  for (const auto& t : texts) out += cvx::base::WideToUtf8(t) + "; ";
  return out;
}

// The sketch window the page shows, painted (the paint chooses the window).
HWND WfShownSketch(HWND page) {
  RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  return IsWindowVisible(GetDlgItem(page, 442)) ? GetDlgItem(page, 442) : GetDlgItem(page, 441);
}
// Its pixels.
std::vector<COLORREF> WfSketch(HWND page) { return cvxtest::WindowPixels(WfShownSketch(page)).px; }
// Pixels neither the window's background (its first pixel) nor white.
int WfInk(const std::vector<COLORREF>& pixels) {
  int n = 0;
  for (COLORREF c : pixels) n += !pixels.empty() && c != pixels[0] && c != RGB(255, 255, 255);
  return n;
}

// Where a test's picture of the sheet goes.
std::string WfPicture(const std::string& name) {
  fs::create_directories(cvtest::BuildLibDir() + "/../pictures/features");
  return cvtest::BuildLibDir() + "/../pictures/features/" + name;
}

class WideFormatFeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "wideformat" + std::to_string(++n);
    setup.model = "wideformat";
    setup.printerName = kWfPrinter;
    setup.port = kWfPort;
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender"};
    ASSERT_EQ(cvtest::InstallSamplePrinter(setup).error, "");
    ASSERT_TRUE(cvtest::WriteUserSettingsGuid(kWfPrinter));
    printer_ = cvxtest::OpenInstalledPrinter(kWfPrinter);
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // Opens the printing preferences on the Features page (on `in`, the
  // DEVMODE a program hands back, when not empty), lets `act` work on it
  // and presses OK; the DEVMODE the sheet gives back.
  std::vector<BYTE> OnPage(const std::function<void(HWND sheet, HWND page)>& act, const std::vector<BYTE>& in = {}) {
    bool found = false;
    cvx::testing::PushModalScript([&](HWND sheet) {
      if (cvx::testing::SelectSheetPage(sheet, u"Features")) {
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        found = page != nullptr;
        if (page != nullptr) act(sheet, page);
      }
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    std::vector<BYTE> out;
    EXPECT_EQ(cvxtest::PromptPreferences(printer_, kWfPrinter, in, &out), IDOK);
    EXPECT_TRUE(found);
    return out;
  }
  // The driver's settings of a DEVMODE: its packed part unpacked.
  struct Settings {
    PRIVATEDEVMODE* p = nullptr;
    ~Settings() {
      if (p != nullptr) LocalFree(p);
    }
  };
  static void Unpack(const std::vector<BYTE>& dm, Settings* out) {
    size_t at = 0, size = 0;
    if (cvx::unidrv::FindPluginDevmodePart(dm.data(), dm.size(), &at, &size)) out->p = cvxui::UnpackPrivate(dm.data() + at);
  }
  static std::string Picture(const std::string& name) { return WfPicture(name); }
  // The printer stream of the sample document printed with `dm`.
  static std::string Printed(const std::vector<BYTE>& dm) {
    fs::remove(cvx::base::NativePath(kWfPort));
    EXPECT_NE(cvtest::PrintEmfJob(kWfPrinter, u"Printed", {cvxtest::SampleDocument("shapes.emf")}, dm), 0u);
    std::ifstream in(cvx::base::NativePath(kWfPort), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  HANDLE printer_ = nullptr;
};

// The page draws the sheet in its sketch window; with AutoRotate on, the
// roll the page lies on is the one chosen in the roll-width list, and the
// picture of the roll follows the choice.
TEST_F(WideFormatFeaturesTest, PictureShowsTheSheetOnTheChosenRoll) {
  int ink = 0;
  bool changed24 = false, changed42 = false;
  int rollInk = 0;
  OnPage([&](HWND sheet, HWND page) {
    ink = WfInk(WfSketch(page));
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, Picture("cvxui_wideformat_features.png")));
    // the paper from the first roll
    ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Paper/Quality"));
    HWND pq = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    ASSERT_TRUE(cvx::testing::SetDialogControl(pq, 433, u"Roll 1"));
    ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Features"));
    page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    const std::vector<COLORREF> loaded = WfSketch(page);
    rollInk = WfInk(loaded);
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, Picture("cvxui_wideformat_features_roll.png")));
    ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfAutorotate, u"1"));
    ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfRollWidth, u"24 in"));
    const std::vector<COLORREF> on24 = WfSketch(page);
    ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfRollWidth, u"42 in"));
    const std::vector<COLORREF> on42 = WfSketch(page);
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, Picture("cvxui_wideformat_features_roll42.png")));
    changed24 = on24 != loaded;
    changed42 = on42 != on24;
  });
  EXPECT_GT(ink, 500) << "the sketch window is blank";
  EXPECT_GT(rollInk, 500) << "the sketch window is blank on a roll";
  EXPECT_TRUE(changed24);
  EXPECT_TRUE(changed42);
}

// The picture shows the Letter page the way it leaves the printer: on the
// Paper/Quality page on the cut sheet the printer reports loaded, upright in
// either orientation and whole in its frame; on the Features page, with the
// first roll picked as the source, hanging from the roll (42 inches wide),
// upright in portrait and in landscape, whose 11 inches fit across the roll,
// and, with AutoRotate, in portrait turned a quarter clockwise, its length
// across the roll.
TEST_F(WideFormatFeaturesTest, SketchShowsThePageAsItLeavesThePrinter) {
  struct Case {
    const char* name;
    const char16_t* page;
    bool landscape, autorotate, roll;
    cvxtest::PageTurn turn;
    bool tall;  // the frame higher than wide
  };
  using cvxtest::PageTurn;
  const Case cases[] = {
      {"sheet_portrait", u"Paper/Quality", false, false, false, PageTurn::kUpright, true},
      {"sheet_landscape", u"Paper/Quality", true, false, false, PageTurn::kUpright, false},
      {"roll_portrait", u"Features", false, false, true, PageTurn::kUpright, true},
      {"roll_landscape", u"Features", true, false, true, PageTurn::kUpright, false},
      {"roll_autorotate", u"Features", false, true, true, PageTurn::kQuarterClockwise, false},
  };
  constexpr int kLandscape = 538;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cvxtest::SketchPage sketch;
    OnPage([&](HWND sheet, HWND page) {
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Paper/Quality"));
      HWND pq = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      if (c.landscape) {
        ASSERT_TRUE(cvx::testing::SetDialogControl(pq, kLandscape, u""));
      }
      if (c.roll) {
        ASSERT_TRUE(cvx::testing::SetDialogControl(pq, 433, u"Roll 1"));
      }
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, c.page));
      page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      if (c.autorotate) {
        ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfAutorotate, u"1"));
      }
      sketch = cvxtest::ReadSketchPage(cvxtest::WindowPixels(WfShownSketch(page)));
      EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, Picture(std::string("cvxui_wideformat_sketch_") + c.name + ".png")));
    });
    EXPECT_EQ(sketch.turn, c.turn) << cvxtest::Describe(sketch);
    EXPECT_EQ(sketch.roll, c.roll) << cvxtest::Describe(sketch);
    const RECT& f = sketch.frame;
    EXPECT_GT(f.right, f.left) << "the page's frame is not whole: " << cvxtest::Describe(sketch);
    if (f.right > f.left) {
      EXPECT_EQ(f.bottom - f.top > f.right - f.left, c.tall) << cvxtest::Describe(sketch);
    }
  }
}

// The Paper/Quality page's picture follows the paper source a person picks
// there: a roll shows the page hanging from the roll, the sheet feed a cut
// sheet, and the printer's own choice whatever it reports loaded (the sheet
// feed, until the device says otherwise). The source is picked on the open
// page, after it was drawn for the source it opened on.
TEST_F(WideFormatFeaturesTest, PaperQualityPictureFollowsTheSourcePicked) {
  struct Case {
    const char16_t* source;
    bool roll;
  } cases[] = {
      {u"Roll 1", true}, {u"Roll 2", true}, {u"Sheet", false}, {u"Printer Auto Select", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(cvx::base::WideToUtf8(c.source));
    cvxtest::SketchPage opened, picked;
    OnPage([&](HWND sheet, HWND) {
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Paper/Quality"));
      HWND pq = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      opened = cvxtest::ReadSketchPage(cvxtest::WindowPixels(WfShownSketch(pq)));
      ASSERT_TRUE(cvx::testing::SetDialogControl(pq, 433, c.source));
      picked = cvxtest::ReadSketchPage(cvxtest::WindowPixels(WfShownSketch(pq)));
      if (c.roll) {
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, Picture("cvxui_wideformat_paperquality_roll.png")));
      }
      // back to the source the printer chooses, for the next case
      ASSERT_TRUE(cvx::testing::SetDialogControl(pq, 433, u"Printer Auto Select"));
    });
    EXPECT_FALSE(opened.roll) << cvxtest::Describe(opened);
    EXPECT_EQ(picked.roll, c.roll) << cvxtest::Describe(picked);
    EXPECT_EQ(picked.turn, cvxtest::PageTurn::kUpright) << cvxtest::Describe(picked);
  }
}

// The input the printer is told it feeds is one it has, and the one the
// source names: a printer whose installed rolls leave out the sheet feed
// shows the roll on the Paper/Quality page as it opens (it showed a cut
// sheet) and names its first roll as fed in the next job's header (it named
// the sheet feed); a roll picked on the page is the input named as fed.
TEST_F(WideFormatFeaturesTest, TheInputNamedAsFedIsOneThePrinterHas) {
  struct Case {
    const char* rolls;
    const char16_t* picked;  // on the Paper/Quality page; none: as opened
    bool roll;
    const char* source;  // MEDIASOURCE and LOADEDINPUT of the job
    const char* fed;
    const char* png;
  } cases[] = {
      {"Roll1", nullptr, true, "AUTO", "ROLL1", "cvxui_wideformat_paperquality_one_roll.png"},
      {"2Rolls", nullptr, true, "AUTO", "ROLL1", nullptr},
      {"Sheet_Roll", nullptr, false, "AUTO", "SHEET", nullptr},
      {"2Rolls", u"Roll 2", true, "ROLL2", "ROLL2", nullptr},
      {"Sheet_Roll1_Roll2_ManualFeed", u"Roll 1", true, "ROLL1", "ROLL1", nullptr},
      {"Sheet_Roll1_Roll2_ManualFeed", u"Sheet", false, "SHEET", "SHEET", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rolls) + (c.picked ? ", " + cvx::base::WideToUtf8(c.picked) : ""));
    ASSERT_EQ(cvx::spooler::SetPrinterProperties(printer_, {{"InstalledRolls", c.rolls}}), DWORD(ERROR_SUCCESS));
    cvxtest::SketchPage sketch;
    const std::vector<BYTE> dm = OnPage([&](HWND sheet, HWND) {
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Paper/Quality"));
      HWND pq = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      if (c.picked != nullptr) {
        ASSERT_TRUE(cvx::testing::SetDialogControl(pq, 433, c.picked));
      }
      sketch = cvxtest::ReadSketchPage(cvxtest::WindowPixels(WfShownSketch(pq)));
      if (c.png != nullptr) {
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, Picture(c.png)));
      }
    });
    EXPECT_EQ(sketch.roll, c.roll) << cvxtest::Describe(sketch);
    fs::remove(cvx::base::NativePath(kWfPort));
    ASSERT_NE(cvtest::PrintEmfJob(kWfPrinter, u"Fed", {cvxtest::SampleDocument("shapes.emf")}, dm), 0u);
    std::ifstream in(cvx::base::NativePath(kWfPort), std::ios::binary);
    std::map<std::string, std::string> settings =
        cvxtest::PjlSettings(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    EXPECT_EQ(settings["MEDIASOURCE"], c.source);
    EXPECT_EQ(settings["LOADEDINPUT"], c.fed);
  }
}

// Each page's picture shows the input the job is fed from. Left to the
// printer or the form (the sources as the sheet opens: "Automatically
// Select"), the job goes to the input the device reports loaded, the sheet
// feed, and the Paper/Quality, Features and Color pages all draw the cut
// sheet; with a roll picked they all draw the roll, with the sheet feed the
// cut sheet.
TEST_F(WideFormatFeaturesTest, EveryPagesPictureShowsTheInputTheJobIsFedFrom) {
  struct Case {
    const char16_t* source;  // picked on the Paper/Quality page; none: as opened
    bool roll;
  } cases[] = {{nullptr, false}, {u"Roll 2", true}, {u"Sheet", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source != nullptr ? cvx::base::WideToUtf8(c.source) : "as opened");
    std::map<std::string, cvxtest::SketchPage> shown;
    OnPage([&](HWND sheet, HWND) {
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Paper/Quality"));
      HWND pq = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      if (c.source != nullptr) {
        ASSERT_TRUE(cvx::testing::SetDialogControl(pq, 433, c.source));
      }
      for (const char16_t* title : {u"Paper/Quality", u"Features", u"Color"}) {
        ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, title));
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        shown[cvx::base::WideToUtf8(title)] = cvxtest::ReadSketchPage(cvxtest::WindowPixels(WfShownSketch(page)));
        if (c.source == nullptr && std::u16string(title) == u"Color") {
          EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, Picture("cvxui_wideformat_color_sheet.png")));
        }
      }
    });
    for (const auto& [title, sketch] : shown) {
      EXPECT_EQ(sketch.roll, c.roll) << title << ": " << cvxtest::Describe(sketch);
      EXPECT_GT(sketch.frame.right, sketch.frame.left) << title << ": no page in the picture";
    }
    EXPECT_EQ(shown.size(), 3u);
  }
}

// Under the picture the page shows, from its activation on, what the sheet
// is printed on: the Letter document, 215.9 x 279.4 mm, is 8.5 x 11 inches;
// printed with its margins added (the layout "Oversize Paper" of the
// Paper/Quality page's margins and layout dialog) the label adds the margin.
TEST_F(WideFormatFeaturesTest, PrintedOnLabelShowsTheSheetAndItsMargin) {
  constexpr int kMarginsButton = 675, kStandard = 1017, kOversize = 915;
  struct Case {
    int layout;
    const char* picture;
    std::u16string text;
  } cases[] = {
      {kStandard, "cvxui_wideformat_features_printed_on.png", u"Printed on: 8.5 \u00D7 11 inches"},
      {kOversize, "cvxui_wideformat_features_printed_on_margin.png", u"Printed on: 8.5 \u00D7 11 inches+Margin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    bool shown = false, enabled = false;
    std::u16string text;
    cvx::testing::PushModalScript([&](HWND sheet) {
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Paper/Quality"));
      HWND pq = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      cvx::testing::PushModalScript([&](HWND dialog) {
        EXPECT_TRUE(cvx::testing::SetDialogControl(dialog, c.layout, u""));
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDOK));
      });
      EXPECT_TRUE(cvx::testing::SetDialogControl(pq, kMarginsButton, u""));
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Features"));
      HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      HWND label = GetDlgItem(page, kWfPrintedOn);
      shown = IsWindowVisible(label) != FALSE;
      enabled = IsWindowEnabled(label) != FALSE;
      text = WfText(label);
      EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, WfPicture(c.picture)));
      cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
    });
    std::vector<BYTE> out;
    EXPECT_EQ(cvxtest::PromptPreferences(printer_, kWfPrinter, {}, &out), IDCANCEL);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(cvx::base::WideToUtf8(text), cvx::base::WideToUtf8(c.text));
  }
}

// "Rotate by 90 degrees" turns the sheet at once: the sheet lights Apply
// for the change, the "Printed on" label gives the turned sheet (Letter,
// 11 x 8.5 inches), and the settings given back keep the turn; clearing
// the box again leaves nothing changed.
// The job printed with those settings is turned too, as the stream says:
// the job header declares the paper 11 inches across the roll and 8.5
// along it (1/720 inch: width trunc(2794 / 254 x 720 + 1) = 7921, length
// trunc(2159 / 254 x 720 + 2) = 6122; upright 6121 x 7922), the plot (PS
// length along the feed, width across) is wider than long and turned by RO
// 180 (upright: longer than wide, RO 90), and the page's drawing, read back
// with the plotter, lies where the upright drawing lies turned a quarter.
TEST_F(WideFormatFeaturesTest, RotatingByNinetyDegreesShowsAtOnce) {
  constexpr int kRotate90 = 1008;
  const struct {
    std::vector<std::u16string> clicks;
    bool changed;
    const char* printedOn;
    DWORD kept;
    long paperWidth, paperLength;
    const char* rotation;
  } cases[] = {
      {{u"1", u"0"}, false, "Printed on: 8.5 \u00D7 11 inches", 0, 6121, 7922, "RO90"},
      {{u"1"}, true, "Printed on: 11 \u00D7 8.5 inches", 1, 7921, 6122, "RO180"},
  };
  // the sheets drawn at 100 dpi, across the roll and down its feed
  std::vector<pagetest::Image> sheets;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clicks.size());
    bool apply = !c.changed;
    std::u16string text;
    const std::vector<BYTE> dm = OnPage([&](HWND sheet, HWND page) {
      for (const std::u16string& click : c.clicks) ASSERT_TRUE(cvx::testing::SetDialogControl(page, kRotate90, click));
      apply = IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != FALSE;
      text = WfText(GetDlgItem(page, kWfPrintedOn));
    });
    EXPECT_EQ(apply, c.changed);
    EXPECT_EQ(cvx::base::WideToUtf8(text), c.printedOn);
    Settings kept;
    Unpack(dm, &kept);
    ASSERT_NE(kept.p, nullptr);
    EXPECT_EQ(kept.p->dwTransverse, c.kept);

    const std::string stream = Printed(dm);
    EXPECT_EQ(cvxtest::PjlNumber(stream, "PAPERWIDTH"), c.paperWidth);
    EXPECT_EQ(cvxtest::PjlNumber(stream, "PAPERLENGTH"), c.paperLength);
    const std::optional<std::string> body = cvxtest::LanguageBody(stream);
    ASSERT_TRUE(body.has_value());
    const streamtest::VectorJob job = streamtest::ReadVectorJob(*body);
    ASSERT_EQ(job.error, "");
    ASSERT_EQ(job.sides.size(), 1u);
    const std::vector<std::string>& side = job.sides[0];
    EXPECT_NE(std::find(side.begin(), side.end(), c.rotation), side.end());
    const std::pair<int, int> size = streamtest::PlottedSheet(side, 100, {0, 0});
    EXPECT_EQ(size.first > size.second, c.kept != 0) << size.first << " x " << size.second;
    streamtest::Plotter plotter(size.first, size.second, 100);
    plotter.Draw(side);
    sheets.push_back(plotter.Page());
  }
  ASSERT_EQ(sheets.size(), 2u);
  const pagetest::Image &upright = sheets[0], &turned = sheets[1];
  ASSERT_EQ(turned.width, upright.height);
  ASSERT_EQ(turned.height, upright.width);
  // the turned sheet's ink where the upright one has it, turned a quarter
  // one way or the other (and, for comparison, not turned at all)
  size_t ink = 0, counter = 0, clockwise = 0;
  for (int y = 0; y < turned.height; ++y)
    for (int x = 0; x < turned.width; ++x) {
      if (turned.at(x, y) == pagetest::kWhite) continue;
      ++ink;
      counter += upright.at(upright.width - 1 - y, x) != pagetest::kWhite;
      clockwise += upright.at(y, upright.height - 1 - x) != pagetest::kWhite;
    }
  ASSERT_GT(ink, 10000u) << "the page has ink";
  EXPECT_GT(std::max(counter, clockwise), ink * 9 / 10) << counter << " / " << clockwise << " of " << ink;
}

// A custom size of the user's own (600 x 900 mm, which is 23.62 x 35.43
// inches) is what both pages say the sheet is printed on, not the largest
// custom size the printer takes (42 x 129 inches), which the printer's list
// of papers gives the custom size.
TEST_F(WideFormatFeaturesTest, PrintedOnLabelShowsTheCustomSizeKept) {
  std::vector<BYTE> in = OnPage([](HWND, HWND) {});
  ASSERT_GE(in.size(), sizeof(DEVMODEW));
  auto* pub = reinterpret_cast<DEVMODEW*>(in.data());
  pub->dmPaperSize = DMPAPER_USER;
  pub->dmPaperWidth = 6000;
  pub->dmPaperLength = 9000;
  pub->dmFields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
  pub->dmFields &= ~DM_FORMNAME;
  std::map<std::u16string, std::u16string> texts;
  cvx::testing::PushModalScript([&](HWND sheet) {
    for (const std::u16string page : {u"Paper/Quality", u"Features"}) {
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, page));
      HWND hwnd = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      texts[page] = WfText(GetDlgItem(hwnd, kWfPrintedOn));
      if (page == u"Paper/Quality") {
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, WfPicture("cvxui_wideformat_printed_on_custom.png")));
      }
    }
    cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
  });
  std::vector<BYTE> out;
  EXPECT_EQ(cvxtest::PromptPreferences(printer_, kWfPrinter, in, &out), IDCANCEL);
  for (const std::u16string page : {u"Paper/Quality", u"Features"}) {
    EXPECT_EQ(cvx::base::WideToUtf8(texts[page]), "Printed on: 23.62 \u00D7 35.43 inches") << cvx::base::WideToUtf8(page);
  }
}

// The document's own size is told beside the sheet it is printed on only
// while it is resized, on the Paper/Quality page as on the Features page:
// not at actual size (the Paper/Quality page told it always, reading the
// printer's scale-to-fit word for the fit flag), but printed on A4 or at
// 50 percent. The Paper/Quality page's sketch draws the page at the
// percentage too.
TEST_F(WideFormatFeaturesTest, DocumentSizeIsToldOnlyWhileTheDocumentIsResized) {
  const struct {
    const char* mode;
    std::function<void(HWND page)> choose;
    bool told;
  } cases[] = {
      {"actual size", [](HWND page) { ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfActual, u"")); }, false},
      {"printed on A4",
       [](HWND page) {
         ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfPrintOn, u""));
         ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfPaperList, u"A4"));
       },
       true},
      {"50 percent",
       [](HWND page) {
         ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfPercent, u""));
         ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfScaleBox, u"50"));
       },
       true},
  };
  int sketchInk[3] = {};
  for (size_t i = 0; i < std::size(cases); i++) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.mode);
    const std::vector<BYTE> dm = OnPage([&](HWND, HWND page) { c.choose(page); });
    std::map<std::u16string, std::pair<bool, std::u16string>> told;  // by page: shown, text
    cvx::testing::PushModalScript([&](HWND sheet) {
      for (const std::u16string page : {u"Paper/Quality", u"Features"}) {
        ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, page));
        HWND hwnd = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        HWND label = GetDlgItem(hwnd, kWfDocSize);
        told[page] = {IsWindowVisible(label) && IsWindowEnabled(label), WfText(label)};
        if (page == u"Paper/Quality") sketchInk[i] = WfInk(WfSketch(hwnd));
      }
      cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
    });
    std::vector<BYTE> out;
    EXPECT_EQ(cvxtest::PromptPreferences(printer_, kWfPrinter, dm, &out), IDCANCEL);
    for (const std::u16string page : {u"Paper/Quality", u"Features"}) {
      SCOPED_TRACE(cvx::base::WideToUtf8(page));
      EXPECT_EQ(told[page].first, c.told);
      if (c.told) {
        EXPECT_EQ(cvx::base::WideToUtf8(told[page].second), "Document Size 8.5 \u00D7 11 inches");
      }
    }
  }
  EXPECT_GT(sketchInk[0], 0);
  EXPECT_LT(sketchInk[2], sketchInk[0]) << "the page drawn at half its size";
}

// "Print document on": the list offers the printer's papers and is open
// only in that mode; the document (Letter, 8.5 x 11 inches) printed on A4
// (210 x 297 mm) keeps A4's paper id with the fit flag, shows the
// document's size, and gives the scale of the smaller ratio,
// 210 / 215.9 (0.9727). A percentage then drops the other paper, and actual
// size goes back to 100 percent.
TEST_F(WideFormatFeaturesTest, DocumentPrintedOnAnotherPaperOrAtAPercentage) {
  std::vector<std::u16string> papers;
  bool listClosed = false, listOpen = false, boxClosed = false, docSizeShown = false;
  std::vector<BYTE> dm = OnPage([&](HWND sheet, HWND page) {
    HWND list = GetDlgItem(page, kWfPaperList);
    papers = WfEntries(list);
    listClosed = !IsWindowEnabled(list);
    ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfPrintOn, u""));
    listOpen = IsWindowEnabled(list) != FALSE;
    boxClosed = !IsWindowEnabled(GetDlgItem(page, kWfScaleBox));
    ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfPaperList, u"A4"));
    docSizeShown = IsWindowVisible(GetDlgItem(page, kWfDocSize)) != FALSE;
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, Picture("cvxui_wideformat_print_on.png")));
  });
  EXPECT_NE(std::find(papers.begin(), papers.end(), u"A4"), papers.end());
  EXPECT_NE(std::find(papers.begin(), papers.end(), u"Letter"), papers.end())
      << WfJoin(papers);
  EXPECT_TRUE(listClosed);
  EXPECT_TRUE(listOpen);
  EXPECT_TRUE(boxClosed);
  EXPECT_TRUE(docSizeShown);
  Settings first;
  Unpack(dm, &first);
  const PRIVATEDEVMODE* p = first.p;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->dwFitToOtherSize, 1u);
  EXPECT_EQ(p->sFitPaperSize, DMPAPER_A4);
  EXPECT_EQ(p->sScaling, 100);

  // a percentage, then actual size
  std::u16string listAtPercent, box50, listAtActual, boxActual;
  bool listShutAtPercent = false;
  std::vector<BYTE> dm2;
  dm2 = OnPage([&](HWND, HWND page) {
    HWND list = GetDlgItem(page, kWfPaperList);
    EXPECT_TRUE(WfChecked(page, kWfPrintOn));
    EXPECT_EQ(WfSelected(list), u"A4");
    ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfPercent, u""));
    listShutAtPercent = !IsWindowEnabled(list);
    listAtPercent = WfSelected(list);
    ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfScaleBox, u"50"));
    box50 = WfText(GetDlgItem(page, kWfScaleBox));
  }, dm);
  EXPECT_TRUE(listShutAtPercent);
  EXPECT_EQ(listAtPercent, u"Letter");
  EXPECT_EQ(box50, u"50");
  Settings second;
  Unpack(dm2, &second);
  const PRIVATEDEVMODE* p2 = second.p;
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(p2->dwFitToOtherSize, 0u);
  EXPECT_EQ(p2->sScaling, 50);
  EXPECT_FLOAT_EQ(p2->flScalingFactor, 0.5f);
  std::vector<BYTE> dm3 = OnPage([&](HWND, HWND page) {
    ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfActual, u""));
    boxActual = WfText(GetDlgItem(page, kWfScaleBox));
    listAtActual = WfSelected(GetDlgItem(page, kWfPaperList));
  }, dm2);
  EXPECT_EQ(boxActual, u"100");
  EXPECT_EQ(listAtActual, u"Letter");
  Settings third;
  Unpack(dm3, &third);
  const PRIVATEDEVMODE* p3 = third.p;
  ASSERT_NE(p3, nullptr);
  EXPECT_EQ(p3->sScaling, 100);
  EXPECT_EQ(p3->dwFitToOtherSize, 0u);
}

// A borderless (oversize) paper chosen in the Paper/Quality page's size
// list is the paper the document prints on: the paper it was to be fitted
// to on the Features page (Tabloid) is dropped, the document's size is no
// longer told, and the job header declares the paper chosen. Between two
// papers with borders the fit stays and the header declares Tabloid. The
// header's sizes are in 1/720 inch, width trunc(w / 254 x 720 + 1) and
// length trunc(l / 254 x 720 + 2) for w and l in tenths of a millimetre:
// Tabloid (2794 x 4318) 7921 x 12242, the user's 24 x 36 inch size (6096 x
// 9144) 17281 x 25922.
TEST_F(WideFormatFeaturesTest, ABorderlessPaperChosenIsThePaperTheDocumentPrintsOn) {
  constexpr int kSizeList = 439, kCustom = 492;
  constexpr int kCustomName = 646, kCustomWidth = 648, kCustomLength = 650, kCustomSave = 644;
  // the user's own size, saved in the custom paper size dialog, which saves
  // its borderless twin beside it (stored forms 5000 and 5001)
  std::vector<BYTE> dm = OnPage([&](HWND sheet, HWND) {
    ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Paper/Quality"));
    HWND pq = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    bool saved = false;
    cvx::testing::PushModalScript([&](HWND dlg) {
      saved = cvx::testing::SetDialogControl(dlg, kCustomName, u"Poster") &&
              cvx::testing::SetDialogControl(dlg, kCustomWidth, u"24") &&
              cvx::testing::SetDialogControl(dlg, kCustomLength, u"36") &&
              cvx::testing::SetDialogControl(dlg, kCustomSave, u"");
      SendMessageW(dlg, WM_CLOSE, 0, 0);
    });
    ASSERT_TRUE(cvx::testing::SetDialogControl(pq, kCustom, u""));
    EXPECT_TRUE(saved);
  });
  // a program's settings on the twin: the size list offers it among the
  // recent sizes from then on; the program then goes back to Letter
  ASSERT_GE(dm.size(), sizeof(DEVMODEW));
  auto onPaper = [&](const char16_t* form, SHORT paper) {
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    lstrcpynW(pub->dmFormName, form, 32);
    pub->dmPaperSize = paper;
    pub->dmFields |= DM_FORMNAME | DM_PAPERSIZE;
  };
  onPaper(u"Oversize: Poster", 5001);
  dm = OnPage([&](HWND, HWND) {}, dm);
  onPaper(u"Letter", DMPAPER_LETTER);
  const struct {
    const char16_t *before, *after;  // the paper before the fit to Tabloid is chosen, and after
    bool fitKept;
    long width, length;
  } cases[] = {
      {u"Letter", u"Oversize: Poster", false, 17281, 25922},
      {u"Letter", u"A4", true, 7921, 12242},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(cvx::base::WideToUtf8(c.before) + " then " + cvx::base::WideToUtf8(c.after));
    bool toldBefore = false, toldAfter = !c.fitKept;
    const std::vector<BYTE> chosen = OnPage([&](HWND sheet, HWND page) {
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Paper/Quality"));
      HWND pq = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      ASSERT_TRUE(cvx::testing::SetDialogControl(pq, kSizeList, c.before));
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Features"));
      page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfPrintOn, u""));
      ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfPaperList, u"Tabloid"));
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Paper/Quality"));
      pq = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      toldBefore = IsWindowVisible(GetDlgItem(pq, kWfDocSize)) != FALSE;
      ASSERT_TRUE(cvx::testing::SetDialogControl(pq, kSizeList, c.after));
      toldAfter = IsWindowVisible(GetDlgItem(pq, kWfDocSize)) != FALSE;
      if (!c.fitKept) {
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, Picture("cvxui_wideformat_paperquality_oversize.png")));
      }
    }, dm);
    EXPECT_TRUE(toldBefore) << "printed on Tabloid, the document's size is told";
    EXPECT_EQ(toldAfter, c.fitKept);
    Settings kept;
    Unpack(chosen, &kept);
    ASSERT_NE(kept.p, nullptr);
    EXPECT_EQ(kept.p->dwFitToOtherSize, c.fitKept ? 1u : 0u);
    const std::string stream = Printed(chosen);
    EXPECT_EQ(cvxtest::PjlNumber(stream, "PAPERWIDTH"), c.width);
    EXPECT_EQ(cvxtest::PjlNumber(stream, "PAPERLENGTH"), c.length);
  }
}

// A printer that prints directly (no spooling) sends a job in 24-bit bitmap
// mode at actual size: when the user has chosen that mode on the Advanced
// page, the Features page comes back in actual size with the other two
// modes, the paper list and the percentage shut, although the document was
// to be printed on A4; the objects mode opens them again. A spooling
// printer keeps all three modes in either case.
TEST_F(WideFormatFeaturesTest, DirectBitmapJobsPrintAtActualSize) {
  struct Shown {
    bool actual = false, printOn = false, percent = false, list = false, box = false, scroll = false;
  };
  auto shown = [](HWND page) {
    auto on = [&](int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; };
    return Shown{WfChecked(page, kWfActual), on(kWfPrintOn), on(kWfPercent), on(kWfPaperList),
                 on(kWfScaleBox),            on(995)};
  };
  auto chooseMode = [](HWND sheet, const std::u16string& mode) {
    EXPECT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Advanced"));
    HWND tree = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    EXPECT_TRUE(cvx::testing::ChooseOptItem(tree, u"Send Job as Bitmap", mode));
    EXPECT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Features"));
    return (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
  };
  for (const bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "direct" : "spooled");
    DWORD needed = 0;
    GetPrinterW(printer_, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), needed, &needed));
    auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    pi->Attributes = direct ? pi->Attributes | PRINTER_ATTRIBUTE_DIRECT : pi->Attributes & ~PRINTER_ATTRIBUTE_DIRECT;
    ASSERT_TRUE(SetPrinterW(printer_, 2, info.data(), 0)) << GetLastError();

    Shown bitmap, objects;
    std::vector<BYTE> dm = OnPage([&](HWND sheet, HWND page) {
      ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfPrintOn, u""));
      ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfPaperList, u"A4"));
      page = chooseMode(sheet, u"24-bit Bitmap");
      bitmap = shown(page);
      if (direct) {
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, Picture("cvxui_wideformat_direct_bitmap.png")));
      }
      page = chooseMode(sheet, u"Objects");
      objects = shown(page);
      chooseMode(sheet, u"24-bit Bitmap");
    });
    EXPECT_EQ(bitmap.actual, direct);
    EXPECT_EQ(bitmap.printOn, !direct);
    EXPECT_EQ(bitmap.percent, !direct);
    EXPECT_EQ(bitmap.list, !direct);
    EXPECT_FALSE(bitmap.box);
    EXPECT_FALSE(bitmap.scroll);
    EXPECT_TRUE(objects.printOn);
    EXPECT_TRUE(objects.percent);
    Settings kept;
    Unpack(dm, &kept);
    ASSERT_NE(kept.p, nullptr);
    EXPECT_EQ(kept.p->dwFitToOtherSize, direct ? 0u : 1u);
    EXPECT_EQ(kept.p->sScaling, 100);
  }
}

// The input the printer feeds by its own choice follows what the device
// reported loaded (the answers as the device part keeps them for the user:
// the query's state 3, and per input its paper name and type): the sheet
// feed is empty and the first roll holds paper, so the Features page takes
// the first roll, and the next job asks the printer for it.
TEST_F(WideFormatFeaturesTest, TheRollTheDeviceReportsLoadedFeedsTheJob) {
  WCHAR guid[64] = {};
  DWORD type = 0, cb = 0;
  ASSERT_EQ(GetPrinterDataExW(printer_, u"CVPresetRoot", u"CVRestrictedUserGuid", &type, reinterpret_cast<LPBYTE>(guid),
                              sizeof guid - 2, &cb),
            DWORD(ERROR_SUCCESS));
  const std::u16string key = std::u16string(u"Software\\Corvane\\") + guid + u"\\CVBIDIInfo";
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  auto text = [&](const char16_t* name, const std::u16string& value) {
    RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(char16_t)));
  };
  const DWORD answered = 3;
  RegSetValueExW(h, u"ACXStatus", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&answered), sizeof answered);
  text(u"SheetName", u"Unloaded");
  text(u"SheetType", u"Unloaded");
  text(u"Roll1Name", u"Acme Bond 80");
  text(u"Roll1Type", u"Bond");
  RegCloseKey(h);
  auto job = [&](const std::vector<BYTE>& dm) {
    fs::remove(cvx::base::NativePath(kWfPort));
    EXPECT_NE(cvtest::PrintEmfJob(kWfPrinter, u"Loaded", {cvxtest::SampleDocument("shapes.emf")}, dm), 0u);
    std::ifstream in(cvx::base::NativePath(kWfPort), std::ios::binary);
    return cvxtest::PjlSettings(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  };
  std::map<std::string, std::string> settings = job(OnPage([](HWND, HWND) {}));
  EXPECT_EQ(settings["LOADEDINPUT"], "ROLL1");
  EXPECT_EQ(settings["MEDIASOURCE"], "AUTO");
}

// "CVX Wide Format" on a device's connection (the simulated printer, whose
// four inputs are the sheet feed, the two rolls and the manual feed, each
// installed), with automatic configuration on.
class WideFormatDeviceTest : public cvxtest::SystemFolderTest {
 protected:
  static std::string Inputs(int loaded) {
    std::string state = "model = CVX Wide Format 9000\n";
    for (int n = 1; n <= 4; n++)
      state += "roll" + std::to_string(n) +
               (n == loaded ? " = 2, 32766, Acme, Bond 80, 1, 17280\n" : " = 2, 0, , , 0, 0\n");
    return state;
  }
  void SetUp() override {
    SystemFolderTest::SetUp();
    MakeDirs("scratch");
    ASSERT_NO_FATAL_FAILURE(cvxtest::PlaceDeviceComponentsInTheSystemDirectory());
    cvx::testing::SetDeviceTimeout(300, 0);
    ASSERT_TRUE(device_.Start(Inputs(0)));
    cvxtest::PointPortAt(device_.RawPortName(), device_.port());
    cvxtest::SamplePrinterSetup setup;
    setup.model = "wideformat";
    setup.printerName = kWfPrinter;
    setup.port = device_.RawPortName();
    for (const char* m : {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender", "cvxioinst"})
      setup.modules.push_back(cvxtest::BuildLibDir() + "/" + m + ".so");
    std::u16string driver;
    ASSERT_EQ(cvxtest::InstallSamplePrinter(setup, Native("scratch"), &driver), "");
    ASSERT_TRUE(cvtest::WriteUserSettingsGuid(kWfPrinter));
    printer_ = cvxtest::OpenInstalledPrinter(kWfPrinter);
    ASSERT_NE(printer_, nullptr);
    ASSERT_EQ(cvx::spooler::SetPrinterProperties(printer_, {{"AutoConfiguration", "On"}}), DWORD(ERROR_SUCCESS));
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    if (printer_ != nullptr) ClosePrinter(printer_);
    cvx::testing::SetDeviceTimeout(0);
    device_.Stop();
    SystemFolderTest::TearDown();
  }

  cvxtest::SimulatedPrinter device_;
  HANDLE printer_ = nullptr;
};

// What is loaded changes after the installation: the printer sheet asks the
// device again (the update reads every input the helper document lists),
// the Features page takes the first input that holds paper as the one the
// printer feeds by its own choice, and the job the printer receives names it.
TEST_F(WideFormatDeviceTest, TheInputTheDeviceReportsLoadedFeedsTheJob) {
  struct Case {
    int loaded;  // the device's input holding paper
    const char* input;
  } cases[] = {{2, "ROLL1"}, {3, "ROLL2"}, {1, "SHEET"}};
  size_t jobs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    device_.SetState(Inputs(c.loaded));
    cvx::testing::PushModalScript([](HWND sheet) { cvx::testing::PressSheetButton(sheet, PSBTN_OK); });
    ASSERT_TRUE(PrinterProperties(nullptr, printer_));
    bool found = false;
    cvx::testing::PushModalScript([&](HWND sheet) {
      found = cvx::testing::SelectSheetPage(sheet, u"Features");
      EXPECT_TRUE(cvx::testing::SaveWindowPicture(
          sheet, WfPicture(std::string("cvxui_wideformat_features_loaded_") + c.input + ".png")));
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    std::vector<BYTE> dm;
    ASSERT_EQ(cvxtest::PromptPreferences(printer_, kWfPrinter, {}, &dm), IDOK);
    EXPECT_TRUE(found);
    EXPECT_NE(cvtest::PrintEmfJob(kWfPrinter, u"Loaded", {cvxtest::SampleDocument("shapes.emf")}, dm), 0u);
    const std::vector<std::string> received = device_.WaitForRawJobs(++jobs);
    ASSERT_EQ(received.size(), jobs);
    std::map<std::string, std::string> settings = cvxtest::PjlSettings(received.back());
    EXPECT_EQ(settings["LOADEDINPUT"], c.input);
    EXPECT_EQ(settings["MEDIASOURCE"], "AUTO");
  }
}

// What an input holds is named where the printer's sheet keeps it: the
// update from the device stores the loaded roll's media name, its type (the
// device's type number named by the helper document's roll types) and its
// width (the standard width it is within a tenth of an inch of), and shows
// them on the Device Settings items; an input that holds nothing is
// "Unloaded" there.
TEST_F(WideFormatDeviceTest, TheRollTheDeviceReportsLoadedIsNamedWithItsTypeAndWidth) {
  device_.SetState(Inputs(2));  // roll 1, the device's second input: Acme Bond 80, type 1, 24 inches
  std::vector<cvx::testing::OptItemRow> rows;
  cvx::testing::PushModalScript([&](HWND sheet) {
    EXPECT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Advanced"));
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    rows = cvx::testing::OptItemRows(page);
    // the sheet feed's type (the first input listed) in view, with its
    // list, left as it is
    EXPECT_TRUE(cvx::testing::ChooseOptItem(page, u"Type", u"Unloaded"));
    EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, WfPicture("cvxui_wideformat_device_settings_roll1.png")));
    cvx::testing::PressSheetButton(sheet, PSBTN_OK);
  });
  ASSERT_TRUE(PrinterProperties(nullptr, printer_));
  // the items under an input's heading: name, type, width, custom width
  auto items = [&](const std::u16string& input) {
    std::map<std::u16string, cvx::testing::OptItemRow> found;
    auto at = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.name == input; });
    if (at == rows.end()) return found;
    for (auto r = at + 1; r != rows.end() && r->level > at->level; ++r) found[r->name] = *r;
    return found;
  };
  const struct {
    const char16_t* input;   // its heading on the page
    const char16_t* stored;  // the part its values are stored under
    const char16_t *name, *type, *width;
  } cases[] = {{u"Roll 1", u"Roll1", u"Acme Bond 80", u"Bond", u"24 in"},
               {u"Sheet", u"Sheet", u"Unloaded", u"Unloaded", u"Unloaded"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(cvx::base::WideToUtf8(c.input));
    std::map<std::u16string, cvx::testing::OptItemRow> shown = items(c.input);
    EXPECT_EQ(shown[u"Name"].value, c.name);
    EXPECT_EQ(shown[u"Type"].value, c.type);
    EXPECT_EQ(shown[u"Width"].value, c.width);
    EXPECT_EQ(shown[u"Type"].options, (std::vector<std::u16string>{u"Unloaded", u"Bond", u"Coated",
                                                                   u"Photo Paper, Glossy", u"Transparency Film"}));
    for (const auto& [value, text] : {std::pair{u"Name", c.name}, {u"Type", c.type}, {u"Width", c.width}}) {
      std::u16string stored;
      EXPECT_TRUE(cvxui::ReadDeviceText(printer_, c.stored + std::u16string(value), &stored));
      EXPECT_EQ(stored, text) << cvx::base::WideToUtf8(value);
    }
  }
}

}  // namespace

// A percentage prints the page at that size whichever road sets it: the
// option tree's Scaling item (the UI core's own, the public DEVMODE's
// scale), alone or with the Features page shown before or after it, and
// the Features page's percentage box. Letter, 11 x 8.5 inches, is
// declared in the job header as 7922 x 6121 in 1/720 inch (with the 2 and
// 1 the header adds); at 50 percent half of each, truncated: 3961 x 3060,
// at 600 percent six times each: 47532 x 36726, at 1000 ten times.
// The sheet opened again shows the percentage on both, and confirmed
// unchanged prints it again.
TEST_F(WideFormatFeaturesTest, APercentagePrintsAtThatSizeOnEveryRoad) {
  auto tree = [](HWND sheet, const std::u16string& value) {
    ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Advanced"));
    HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    ASSERT_TRUE(cvx::testing::ChooseOptItem(page, u"Scaling", value));
  };
  auto features = [](HWND sheet) -> HWND {
    EXPECT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Features"));
    return (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
  };
  auto box = [&](HWND sheet, const std::u16string& value) {
    HWND page = features(sheet);
    ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfPercent, u""));
    ASSERT_TRUE(cvx::testing::SetDialogControl(page, kWfScaleBox, value));
  };
  const struct {
    const char* road;
    std::function<void(HWND sheet)> act;
    long length, width;
    const char16_t* percent;  // what both show then
  } cases[] = {
      {"the tree alone", [&](HWND sheet) { tree(sheet, u"50"); }, 3961, 3060, u"50"},
      {"the Features page, then the tree", [&](HWND sheet) { features(sheet); tree(sheet, u"50"); }, 3961, 3060, u"50"},
      {"the tree, then the Features page", [&](HWND sheet) { tree(sheet, u"50"); features(sheet); }, 3961, 3060, u"50"},
      {"the Features page's box", [&](HWND sheet) { box(sheet, u"50"); }, 3961, 3060, u"50"},
      {"the tree back to 100 after the box", [&](HWND sheet) { box(sheet, u"50"); tree(sheet, u"100"); }, 7922, 6121,
       u"100"},
      // this printer scales up to 1000 percent
      {"the Features page's box above 400", [&](HWND sheet) { box(sheet, u"600"); }, 47532, 36726, u"600"},
      {"the tree above 400", [&](HWND sheet) { tree(sheet, u"1000"); }, 79220, 61210, u"1000"},
  };
  auto print = [&](const std::vector<BYTE>& dm) {
    fs::remove(cvx::base::NativePath(kWfPort));
    EXPECT_NE(cvtest::PrintEmfJob(kWfPrinter, u"Scaled", {cvxtest::SampleDocument("shapes.emf")}, dm), 0u);
    std::ifstream in(cvx::base::NativePath(kWfPort), std::ios::binary);
    const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::make_pair(cvxtest::PjlNumber(stream, "PAPERLENGTH"), cvxtest::PjlNumber(stream, "PAPERWIDTH"));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.road);
    std::vector<BYTE> dm;
    cvx::testing::PushModalScript([&](HWND sheet) {
      c.act(sheet);
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    ASSERT_EQ(cvxtest::PromptPreferences(printer_, kWfPrinter, {}, &dm), IDOK);
    EXPECT_EQ(print(dm), std::make_pair(c.length, c.width));
    // opened again on what it gave: both show the percentage
    const std::u16string percent = c.percent;
    std::u16string treeShows, boxShows;
    cvx::testing::PushModalScript([&](HWND sheet) {
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Advanced"));
      for (const auto& r : cvx::testing::OptItemRows((HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)))
        if (r.name == u"Scaling") treeShows = r.value;
      boxShows = WfText(GetDlgItem(features(sheet), kWfScaleBox));
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    std::vector<BYTE> again;
    ASSERT_EQ(cvxtest::PromptPreferences(printer_, kWfPrinter, dm, &again), IDOK);
    EXPECT_EQ(cvx::base::WideToUtf8(treeShows), cvx::base::WideToUtf8(percent) + " %");
    EXPECT_EQ(boxShows, percent);
    EXPECT_EQ(print(again), std::make_pair(c.length, c.width));
  }
}

// Photo-paper printing is greyed on the option tree while the paper type is
// plain paper (the helper document's paper-type rule), whichever page the
// sheet opens on: the page the sheet was last confirmed on, which was
// shown before any page that chooses the paper type.
TEST_F(WideFormatFeaturesTest, PhotoPaperPrintingIsGreyedWhicheverPageTheSheetOpensOn) {
  for (const char16_t* first : {u"Paper/Quality", u"Color", u"Printing Shortcuts"}) {
    SCOPED_TRACE(cvx::base::WideToUtf8(first));
    // confirmed on that page, the sheet opens on it next
    cvx::testing::PushModalScript([&](HWND sheet) {
      EXPECT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(first)));
      cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    });
    std::vector<BYTE> dm;
    ASSERT_EQ(cvxtest::PromptPreferences(printer_, kWfPrinter, {}, &dm), IDOK);
    std::u16string opened;
    bool found = false, greyed = false;
    cvx::testing::PushModalScript([&](HWND sheet) {
      const auto pages = cvx::testing::SheetPages(sheet);
      const int at = cvx::testing::SheetCurrentPage(sheet);
      if (at >= 0 && (size_t)at < pages.size()) opened = pages[(size_t)at].title;
      ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, u"Advanced"));
      for (const auto& r : cvx::testing::OptItemRows((HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)))
        if (r.name == u"Photo Paper Printing") {
          found = true;
          greyed = r.disabled;
        }
      cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
    });
    cvxtest::PromptPreferences(printer_, kWfPrinter, dm, &dm);
    EXPECT_EQ(cvx::base::WideToUtf8(opened), cvx::base::WideToUtf8(first));
    ASSERT_TRUE(found);
    EXPECT_TRUE(greyed) << "on plain paper";
  }
}
