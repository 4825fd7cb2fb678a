// The Color page on the sample printer's printing preferences, driven as a
// person drives it: the colour choices of the simplified page, OK, and a job
// printed with the DEVMODE the sheet gives back. The printer stream is read
// back: the job header with a decoder of the PJL lines written here, the
// drawing's pen colours with the tests' stream decoder.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "platform/base/codepage.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "oemui/ui/pages/color/colortab.h"
#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "commonrenderextn/render/tests/streamdecoder.h"
#include "testsupport/pjl.h"
#include "testsupport/print_job.h"
#include "testsupport/sample_printer.h"

namespace {

namespace fs = std::filesystem;


// What a script saw of the Color page before OK.
struct ColorPageView {
  bool shown = false;
  std::map<int, bool> checked;   // radio and check boxes by id
  std::map<int, bool> visible;
  std::map<int, bool> enabled;
  std::map<int, std::u16string> text;
};

class ColorPageTest : public ::testing::Test {
 protected:
  void SetUp() override { Reinstall({}); }
  // The sample printer in a system folder of its own, without the features
  // named: the office model, or another sample model under its own name.
  void Reinstall(const std::vector<std::string>& removedFeatures, const std::string& model = "office",
                 const std::u16string& name = u"CVX Office") {
    if (printer_ != nullptr) ClosePrinter(printer_);
    printer_ = nullptr;
    kept_.clear();
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "colorpage" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender"};
    setup.removedFeatures = removedFeatures;
    setup.model = model;
    setup.printerName = name;
    name_ = name;
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    root_ = installed.root;
    printer_ = cvxtest::OpenInstalledPrinter(name);
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    cvx::testing::SetUiLanguage(0x0409);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // Opens the printing preferences on the Color page, lets `act` work on
  // the page, records the controls `watch` and presses OK (or Cancel). After
  // OK the sheet's DEVMODE becomes the printer's default and the settings
  // the next sheet opens on. `before` works on the sheet first.
  ColorPageView UseColorPage(const std::function<void(HWND page)>& act, const std::vector<int>& watch = {},
                             const std::string& png = "", int button = PSBTN_OK,
                             const std::function<void(HWND sheet)>& before = {}) {
    ColorPageView view;
    cvx::testing::PushModalScript([&](HWND sheet) {
      if (before) before(sheet);
      if (cvx::testing::SelectSheetPage(sheet, std::u16string(u"Color"))) {
        HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
        view.shown = page != nullptr;
        if (page != nullptr) {
          act(page);
          for (int id : watch) {
            HWND h = GetDlgItem(page, id);
            view.checked[id] = h != nullptr && SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
            view.visible[id] = h != nullptr && (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0;
            view.enabled[id] = h != nullptr && IsWindowEnabled(h);
            WCHAR sz[256] = {};
            if (h != nullptr) GetWindowTextW(h, sz, 256);
            view.text[id] = sz;
          }
        }
      }
      if (!png.empty()) {
        fs::create_directories(fs::path(png).parent_path());
        EXPECT_TRUE(cvx::testing::SaveWindowPicture(sheet, png)) << png;
      }
      cvx::testing::PressSheetButton(sheet, button);
    });
    // the sheet opens on the settings kept last, as an application hands them over
    std::vector<BYTE> out;
    const LONG rc = cvxtest::PromptPreferences(printer_, name_, kept_, &out);
    EXPECT_GT(rc, 0);
    if (button == PSBTN_OK && rc == IDOK) {
      kept_ = out;
      EXPECT_TRUE(cvxtest::SetDefaultDevmode(printer_, out));
    }
    return view;
  }

  // The sample document printed with the printer's defaults: the job
  // header and the pen colours of its drawing commands (on the raster
  // model, the ink of its raster).
  struct Job {
    std::map<std::string, std::string> pjl;
    std::vector<std::array<int, 3>> pens;
    pcltest::RasterInk raster;
    bool Drawn() const { return !pens.empty() || raster.inked > 0; }
    bool AllPensGray() const {
      for (const auto& p : pens)
        if (p[0] != p[1] || p[1] != p[2]) return false;
      return raster.coloured == 0;
    }
  };
  Job PrintedJob() {
    const std::string stream = cvxtest::PrintedStream(std::string(name_.begin(), name_.end()), {cvxtest::SampleDocument()},
                                                      root_ + "/job" + std::to_string(++jobs_) + ".prn");
    Job job{cvxtest::PjlSettings(stream), {}, {}};
    if (name_ == u"CVX Raster") {
      job.raster = pcltest::RasterInkOf(stream);
      return job;
    }
    // "PC pen,red,green,blue"
    for (const std::string& t : streamtest::Decode(stream)) {
      int pen = 0, r = 0, g = 0, b = 0;
      if (t.rfind("PC", 0) == 0 && sscanf(t.c_str() + 2, "%d,%d,%d,%d", &pen, &r, &g, &b) == 4) job.pens.push_back({r, g, b});
    }
    return job;
  }
  std::map<std::string, std::string> PrintedHeader() { return PrintedJob().pjl; }

  // The printer's initialisation as the spooler raises it: the install-time
  // pass opens both sheets (accepted with OK) and keeps the printer's quick
  // sets, among them the one the factory defaults come from.
  void RunInstallPass() { ASSERT_TRUE(cvtest::RunPrinterInstallPass(printer_, u"CVX Office")); }

  static void Click(HWND page, int id) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, id, u"")) << id; }

  HANDLE printer_ = nullptr;
  std::u16string name_ = u"CVX Office";
  std::string root_;
  std::vector<BYTE> kept_;
  int jobs_ = 0;
};

constexpr int kPrintInColor = 915, kGrayscale = 422, kPureBlack = 936, kSepia = 424, kGrayModes = 917;
// the print quality of the Features page
constexpr int kQualityList = 382;

// The page picture as the page shows it: the pixels whose three components
// differ, those in the chart's gray bar tones, and the black ones; and
// whether the grayscale modes are offered.
struct Drawn {
  int coloured = -1, grayBars = -1, black = -1;
  bool modesEnabled = false;
  static Drawn Of(HWND page) {
    cvx::testing::PumpMessages();
    Drawn d;
    d.modesEnabled = IsWindowEnabled(GetDlgItem(page, kGrayModes)) != FALSE;
    HWND shown = nullptr;
    for (int id : {442, 441})
      if (HWND h = GetDlgItem(page, id); h != nullptr && IsWindowVisible(h)) shown = h;
    if (shown == nullptr) return d;
    RECT rc{};
    GetClientRect(shown, &rc);
    HDC dc = GetDC(shown);
    d.coloured = d.grayBars = d.black = 0;
    for (int y = 0; y < rc.bottom; ++y)
      for (int x = 0; x < rc.right; ++x) {
        COLORREF c = GetPixel(dc, x, y);
        if (c == CLR_INVALID) continue;
        if (GetRValue(c) != GetGValue(c) || GetGValue(c) != GetBValue(c)) d.coloured++;
        if (c == RGB(117, 117, 117) || c == RGB(204, 204, 204)) d.grayBars++;
        if (c == RGB(0, 0, 0)) d.black++;
      }
    ReleaseDC(shown, dc);
    return d;
  }
};

// The sample prints in colour; the colour choices of the simplified page
// reach the printer after OK as the job header's render mode (the ColorMode
// option the page selects) and as the pens of the drawing (gray pens in
// grayscale), sepia as the printer's sepia line, and each choice excludes
// the others. The raster model the
// same, read from its raster (every inked pixel a gray in grayscale); its
// render mode is the bit depth its print-quality group sends the raster
// in, whatever the page chose.
TEST_F(ColorPageTest, ColourChoicesReachThePrintersRenderMode) {
  struct Case {
    int click;
    const char* renderMode;
    bool grayPens;
    const char* sepia;  // the job header's SEPIA, empty when none
  };
  const Case cases[] = {
      {kGrayscale, "GRAYSCALE", true, ""},
      {kPrintInColor, "COLOR", false, ""},
      {kPureBlack, "GRAYSCALE", true, ""},
      {kSepia, "COLOR", false, "ON"},
  };
  for (const auto& [model, name] : {std::pair<std::string, std::u16string>{"office", u"CVX Office"},
                                    std::pair<std::string, std::u16string>{"raster", u"CVX Raster"}}) {
    SCOPED_TRACE(model);
    Reinstall({}, model, name);
    const bool raster = model == "raster";
    Job plain = PrintedJob();
    EXPECT_EQ(plain.pjl["RENDERMODE"], "COLOR");
    ASSERT_TRUE(plain.Drawn());
    EXPECT_FALSE(plain.AllPensGray());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.click);
      ColorPageView view = UseColorPage([&](HWND page) { Click(page, c.click); },
                                        {kPrintInColor, kGrayscale, kPureBlack, kSepia});
      ASSERT_TRUE(view.shown);
      for (int id : {kPrintInColor, kGrayscale, kPureBlack, kSepia}) EXPECT_EQ(view.checked[id], id == c.click) << id;
      Job job = PrintedJob();
      if (!raster) {
        EXPECT_EQ(job.pjl["RENDERMODE"], c.renderMode);
      }
      ASSERT_TRUE(job.Drawn());
      EXPECT_EQ(job.AllPensGray(), c.grayPens);
      EXPECT_EQ(job.pjl.count("SEPIA") ? job.pjl["SEPIA"] : "", c.sepia);
    }
  }
}

// The last of pure black and white and sepia is the one kept: sepia after
// pure black takes the colour options off pure black, so that the job
// prints in colour (on the large-format printer, whose colour options
// decide gray printing, too); pure black after sepia takes sepia off. The
// page opened again shows the one kept.
TEST_F(ColorPageTest, TheLastOfPureBlackAndSepiaIsKept) {
  struct Case {
    int first, last;
    const char* renderMode;
    bool grayPens;
  };
  const Case cases[] = {{kPureBlack, kSepia, "COLOR", false}, {kSepia, kPureBlack, "GRAYSCALE", true}};
  for (const auto& [model, name] : {std::pair<std::string, std::u16string>{"office", u"CVX Office"},
                                    std::pair<std::string, std::u16string>{"wideformat", u"CVX Wide Format"}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(model + (c.last == kSepia ? ", sepia last" : ", pure black last"));
      Reinstall({}, model, name);
      ColorPageView chosen = UseColorPage(
          [&](HWND page) {
            Click(page, c.first);
            Click(page, c.last);
          },
          {kPureBlack, kSepia});
      ASSERT_TRUE(chosen.shown);
      EXPECT_TRUE(chosen.checked[c.last]);
      EXPECT_FALSE(chosen.checked[c.first]);
      Job job = PrintedJob();
      EXPECT_EQ(job.pjl["RENDERMODE"], c.renderMode);
      ASSERT_TRUE(job.Drawn());
      EXPECT_EQ(job.AllPensGray(), c.grayPens);
      ColorPageView again =
          UseColorPage([](HWND) {}, {kPrintInColor, kGrayscale, kPureBlack, kSepia},
                       cvtest::BuildLibDir() + "/../pictures/color/cvxui_color_" +
                           (c.last == kSepia ? "sepia_after_pure_black_" : "pure_black_after_sepia_") + model + ".png",
                       PSBTN_CANCEL);
      for (int id : {kPrintInColor, kGrayscale, kPureBlack, kSepia}) EXPECT_EQ(again.checked[id], id == c.last) << id;
    }
  }
}

// The page shows what the sheet opened on: after grayscale was kept, the
// next opening has the grayscale choice checked and its mode list enabled;
// Cancel keeps the stored choice.
TEST_F(ColorPageTest, ReopenedPageShowsTheStoredChoice) {
  UseColorPage([&](HWND page) { Click(page, kGrayscale); });
  ColorPageView view = UseColorPage([](HWND) {}, {kPrintInColor, kGrayscale, kGrayModes}, "", PSBTN_CANCEL);
  EXPECT_TRUE(view.checked[kGrayscale]);
  EXPECT_FALSE(view.checked[kPrintInColor]);
  EXPECT_EQ(PrintedHeader()["RENDERMODE"], "GRAYSCALE");
}

// An administrator's lock on the colour mode: the page keeps grayscale and
// the user cannot choose colour (the click finds the choice disabled); the
// job prints in grayscale. A lock value
// is compared without regard to case.
TEST_F(ColorPageTest, LockedColourModePrintsInGrayscale) {
  std::u16string lock = u"LOCK";
  ASSERT_EQ(SetPrinterDataExW(printer_, u"PCFLockData\\Printing", u"PrintColorAsGray", REG_SZ,
                              reinterpret_cast<BYTE*>(lock.data()), DWORD((lock.size() + 1) * sizeof(WCHAR))),
            (DWORD)ERROR_SUCCESS);
  ColorPageView view = UseColorPage([](HWND page) { EXPECT_FALSE(cvx::testing::SetDialogControl(page, kPrintInColor, u"")); },
                                    {kGrayscale, kPrintInColor});
  ASSERT_TRUE(view.shown);
  EXPECT_TRUE(view.checked[kGrayscale]);
  EXPECT_FALSE(view.enabled[kGrayscale]);
  EXPECT_FALSE(view.enabled[kPrintInColor]);
  EXPECT_EQ(PrintedHeader()["RENDERMODE"], "GRAYSCALE");
}

// A changed cartridge selection is recorded for the printer once: the value
// is written as 1 unless it already holds 1; bad names are refused.
TEST_F(ColorPageTest, CartridgeFlagIsWrittenOnce) {
  auto read = [&](DWORD* pdw) {
    DWORD type = 0, cb = 0;
    std::u16string value = u"PrintCartrigesModified";
    return GetPrinterDataW(printer_, value.data(), &type, reinterpret_cast<BYTE*>(pdw), sizeof *pdw, &cb) ==
               ERROR_SUCCESS && type == REG_DWORD && cb == sizeof *pdw;
  };
  DWORD dw = 0;
  ASSERT_FALSE(read(&dw));
  EXPECT_TRUE(CCVColorTab::BSetPrinterDataFlag(u"PrintCartrigesModified", 1, printer_));
  ASSERT_TRUE(read(&dw));
  EXPECT_EQ(dw, 1u);
  EXPECT_FALSE(CCVColorTab::BSetPrinterDataFlag(u"PrintCartrigesModified", 1, printer_));
  const std::u16string tooLong(255, u'x');
  EXPECT_FALSE(CCVColorTab::BSetPrinterDataFlag(tooLong.c_str(), 1, printer_));
  EXPECT_FALSE(CCVColorTab::BSetPrinterDataFlag(u"PrintCartrigesModified", 1, nullptr));
}

// Colour management by the application: choosing it as the input colour
// space turns grayscale off and keeps its choice disabled, and the ICM rows
// stay hidden; the job prints in colour. With "ICM" the rows show and the
// profile label names the plug-in's profile.
TEST_F(ColorPageTest, ApplicationManagedColourSpaceTurnsGrayscaleOff) {
  constexpr int kColorSpace = 625, kProfileName = 740, kIntent = 735;
  UseColorPage([&](HWND page) { Click(page, kGrayscale); });
  ASSERT_EQ(PrintedHeader()["RENDERMODE"], "GRAYSCALE");
  ColorPageView view = UseColorPage(
      [&](HWND page) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, kColorSpace, u"Managed by Application")); },
      {kGrayscale, kPrintInColor, kProfileName});
  EXPECT_FALSE(view.checked[kGrayscale]);
  EXPECT_FALSE(view.enabled[kGrayscale]);
  EXPECT_TRUE(view.checked[kPrintInColor]);
  EXPECT_FALSE(view.visible[kProfileName]);
  EXPECT_EQ(PrintedHeader()["RENDERMODE"], "COLOR");

  view = UseColorPage([&](HWND page) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, kColorSpace, u"ICM")); },
                      {kProfileName, kIntent}, "", PSBTN_CANCEL);
  EXPECT_TRUE(view.visible[kProfileName]);
  EXPECT_TRUE(view.visible[kIntent]);
  EXPECT_NE(view.text[kProfileName], u"");
}

// The sheet's Apply button follows the page's change test: nothing chosen,
// nothing to apply; a colour choice that differs from the settings the
// sheet opened on marks the page changed.
TEST_F(ColorPageTest, ApplyFollowsTheChangeTest) {
  bool before = true, after = false;
  cvx::testing::PushModalScript([&](HWND sheet) {
    ASSERT_TRUE(cvx::testing::SelectSheetPage(sheet, std::u16string(u"Color")));
    HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    before = cvx::testing::PressSheetButton(sheet, PSBTN_APPLYNOW);
    Click(page, kGrayscale);
    after = cvx::testing::PressSheetButton(sheet, PSBTN_APPLYNOW);
    cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
  });
  std::u16string name = u"CVX Office";
  LONG size = DocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr, 0);
  std::vector<BYTE> out(size > 0 ? (size_t)size : 1);
  DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                      DM_IN_PROMPT | DM_OUT_BUFFER);
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
}

// Factory defaults after a question: Cancel keeps the user's choice; OK
// applies the printer's default settings and the page shows what then
// prints.
TEST_F(ColorPageTest, FactoryDefaultsAskFirst) {
  constexpr int kFactoryDefaults = 677;
  RunInstallPass();
  for (int answer : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(answer);
    cvx::testing::PushMessageBoxAnswer(answer);
    ColorPageView view = UseColorPage(
        [&](HWND page) {
          Click(page, kGrayscale);
          Click(page, kFactoryDefaults);
        },
        {kGrayscale, kPrintInColor});
    EXPECT_EQ(cvx::testing::TakeMessageBoxes().size(), 1u);
    const std::string mode = PrintedHeader()["RENDERMODE"];
    if (answer == IDCANCEL) { EXPECT_EQ(mode, "GRAYSCALE"); }
    EXPECT_EQ(view.checked[kGrayscale], mode == "GRAYSCALE");
    EXPECT_EQ(view.checked[kPrintInColor], mode == "COLOR");
  }
}

// The page picture follows the colour choice: drawn in colour, in gray
// tones once grayscale is chosen, in black only once pure black and white
// is (no gray bar left in its chart), on both printers that offer pure
// black. The grayscale modes are a choice of grayscale alone: their list
// is enabled with grayscale and not with pure black or colour.
TEST_F(ColorPageTest, PagePictureAndGrayscaleModesFollowTheColourChoice) {
  auto drawn = [](HWND page) { return Drawn::Of(page); };
  for (const auto& [model, name] : {std::pair<std::string, std::u16string>{"office", u"CVX Office"},
                                    std::pair<std::string, std::u16string>{"wideformat", u"CVX Wide Format"}}) {
    SCOPED_TRACE(model);
    Reinstall({}, model, name);
    std::map<int, Drawn> seen;
    UseColorPage(
        [&](HWND page) {
          seen[0] = drawn(page);
          for (int id : {kGrayscale, kPureBlack, kPrintInColor}) {
            Click(page, id);
            seen[id] = drawn(page);
            if (id == kPureBlack) {
              // this test may be the first to write into the folder
              fs::create_directories(cvtest::BuildLibDir() + "/../pictures/color");
              EXPECT_TRUE(cvx::testing::SaveWindowPicture(
                  page, cvtest::BuildLibDir() + "/../pictures/color/cvxui_color_pure_black_" + model + ".png"));
            }
          }
        },
        {}, "", PSBTN_CANCEL);
    EXPECT_GT(seen[0].coloured, 0);
    EXPECT_EQ(seen[kGrayscale].coloured, 0);
    EXPECT_GT(seen[kGrayscale].grayBars, 0);
    EXPECT_TRUE(seen[kGrayscale].modesEnabled);
    EXPECT_EQ(seen[kPureBlack].coloured, 0);
    EXPECT_EQ(seen[kPureBlack].grayBars, 0);
    EXPECT_GT(seen[kPureBlack].black, seen[kGrayscale].black);
    EXPECT_FALSE(seen[kPureBlack].modesEnabled);
    EXPECT_GT(seen[kPrintInColor].coloured, 0);
    EXPECT_FALSE(seen[kPrintInColor].modesEnabled);
  }
}

// A printer whose document sheet shows every page gets the classic layout:
// grayscale is a box with its modes as radios. The modes are offered only
// while grayscale is on; a mode chosen reaches the printer as grayscale.
TEST_F(ColorPageTest, ClassicPageOffersGrayscaleModes) {
  constexpr int kHighQuality = 505, kBlackOnly = 507, kPhotoCopy = 509;
  Reinstall({"CVSimplifiedUI", "CVDocUISUI"});
  const std::string dir = cvtest::BuildLibDir() + "/../pictures/";
  ColorPageView before = UseColorPage([](HWND) {}, {kGrayscale, kHighQuality, kBlackOnly, kPhotoCopy},
                                      dir + "cvxui_color_page_classic.png", PSBTN_CANCEL);
  ASSERT_TRUE(before.shown);
  EXPECT_FALSE(before.checked[kGrayscale]);
  for (int id : {kHighQuality, kBlackOnly, kPhotoCopy}) EXPECT_FALSE(before.enabled[id]) << id;
  EXPECT_EQ(before.text[kHighQuality], u"High Quality Grayscale");
  ColorPageView after = UseColorPage(
      [&](HWND page) {
        EXPECT_TRUE(cvx::testing::SetDialogControl(page, kGrayscale, u"1"));
        Click(page, kPhotoCopy);
      },
      {kGrayscale, kHighQuality, kBlackOnly, kPhotoCopy});
  EXPECT_TRUE(after.checked[kGrayscale]);
  EXPECT_TRUE(after.enabled[kHighQuality]);
  EXPECT_TRUE(after.enabled[kPhotoCopy]);
  EXPECT_TRUE(after.checked[kPhotoCopy]);
  std::map<std::string, std::string> header = PrintedHeader();
  EXPECT_EQ(header["RENDERMODE"], "GRAYSCALE");
  EXPECT_EQ(header["GRAYSCALE"], "PHOTOCOPY");
  cvx::testing::SetUiLanguage(0x0401);
  UseColorPage([](HWND) {}, {}, dir + "cvxui_color_page_classic_rtl.png", PSBTN_CANCEL);
  EXPECT_TRUE(fs::exists(dir + "cvxui_color_page_classic_rtl.png"));
}

// The classic page of the workgroup printer: each of its colour choices,
// made on the page and kept with OK, reaches the printer as the job-header
// line its description gives the option (the printer's defaults send the
// first column's value), and no other line of the header moves with it
// (the automatic colour matching the page shows stays automatic, the
// colour management the page does not offer stays the application's).
// Colour matching by hand is automatic while each of its settings is the
// default the automatic mode takes.
TEST_F(ColorPageTest, EachChoiceOfTheClassicPageReachesTheJobHeader) {
  constexpr int kBlackOnly = 507, kNeutralGrays = 977, kRgbColor = 561, kCmykInks = 446, kColorSpace = 625,
                kHueGuardAutomatic = 124, kHueGuardManual = 126, kHueGuardSettings = 136;
  struct Case {
    const char* what;
    std::function<void(HWND page)> act;
    const char* key;
    const char* before;  // empty: no such line
    const char* after;
    std::vector<std::string> alsoMoving;  // other lines the choice moves
  };
  const Case cases[] = {
      {"black cartridge only",
       [](HWND page) {
         EXPECT_TRUE(cvx::testing::SetDialogControl(page, kGrayscale, u"1"));
         Click(page, kBlackOnly);
       },
       "GRAYSCALE", "", "BLACKONLY", {"RENDERMODE"}},
      {"sepia", [](HWND page) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, kSepia, u"1")); }, "SEPIA", "",
       "ON", {}},
      {"neutral grays",
       [](HWND page) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, kNeutralGrays, u"4-Color")); },
       "NEUTRALGRAYS", "BLACKONLY", "4COLOR", {}},
      {"RGB colour", [](HWND page) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, kRgbColor, u"Vivid")); },
       "RGBCOLOR", "DEFAULT", "VIVID", {}},
      {"CMYK inks", [](HWND page) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, kCmykInks, u"CMY")); },
       "CMYKINKS", "CMYK", "CMY", {}},
      {"HueGuard by hand, a text halftone of its own",
       [](HWND page) {
         EXPECT_TRUE(cvx::testing::SetDialogControl(page, kHueGuardManual, u"1"));
         cvx::testing::PushModalScript([](HWND sheet) {
           HWND tree = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
           EXPECT_TRUE(cvx::testing::ChooseOptItem(tree, u"Halftone", u"Detail"));
           cvx::testing::PressSheetButton(sheet, PSBTN_OK);
         });
         Click(page, kHueGuardSettings);
       },
       "HUEGUARD", "AUTOMATIC", "MANUAL", {"TEXTHALFTONE"}},
      {"HueGuard by hand, every setting its default",
       [](HWND page) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, kHueGuardManual, u"1")); }, "HUEGUARD",
       "AUTOMATIC", "AUTOMATIC", {}},
      {"HueGuard automatic, as it was",
       [](HWND page) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, kHueGuardAutomatic, u"1")); }, "HUEGUARD",
       "AUTOMATIC", "AUTOMATIC", {}},
      {"input colour space",
       [](HWND page) { EXPECT_TRUE(cvx::testing::SetDialogControl(page, kColorSpace, u"Adobe RGB (1998)")); },
       "COLORSPACE", "SRGB", "ADOBERGB", {}},
  };
  auto line = [](std::map<std::string, std::string>& header, const char* key) {
    return header.count(key) ? header[key] : std::string();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reinstall({}, "workgroup", u"CVX Workgroup");
    std::map<std::string, std::string> before = PrintedHeader();
    EXPECT_EQ(line(before, c.key), c.before);
    ASSERT_TRUE(UseColorPage(c.act).shown);
    std::map<std::string, std::string> after = PrintedHeader();
    EXPECT_EQ(line(after, c.key), c.after);
    std::set<std::string> keys;
    for (const auto& [key, value] : before) keys.insert(key);
    for (const auto& [key, value] : after) keys.insert(key);
    keys.erase(c.key);
    keys.erase("JOBATTR");  // the job's own stamps
    for (const std::string& moving : c.alsoMoving) keys.erase(moving);
    for (const std::string& key : keys) EXPECT_EQ(line(after, key.c_str()), line(before, key.c_str())) << key;
  }
}

// The raster printer prints its draft quality in grey whatever colour the
// person chose (the quality group sets its colour mode). While the draft is
// chosen the Color page shows grayscale and a grey picture and holds the
// colour choices (pure black and white, a grey of the person's own, stays
// offered); the person's colour is kept: once another quality is chosen
// the page shows colour again, and the job prints in colour.
TEST_F(ColorPageTest, TheDraftQualitysGreyShowsOnThePageAndStaysTheQualitys) {
  Reinstall({}, "raster", u"CVX Raster");
  const std::string dir = cvtest::BuildLibDir() + "/../pictures/";
  struct Step {
    const char16_t* quality;  // chosen on the Features page
    bool grey;
    const char* png;
  };
  for (const Step& step : {Step{u"Draft (grayscale)", true, "cvxui_color_page_draft.png"},
                           Step{nullptr, true, ""},  // opened again, nothing chosen
                           Step{u"Normal", false, "cvxui_color_page_after_draft.png"}}) {
    SCOPED_TRACE(step.quality != nullptr ? cvx::base::WideToUtf8(step.quality) : "reopened");
    Drawn picture;
    ColorPageView view = UseColorPage(
        [&](HWND page) { picture = Drawn::Of(page); }, {kPrintInColor, kGrayscale, kPureBlack, kSepia, kGrayModes},
        step.png[0] != 0 ? dir + step.png : "", PSBTN_OK, [&](HWND sheet) {
          if (step.quality == nullptr || !cvx::testing::SelectSheetPage(sheet, std::u16string(u"Features"))) return;
          HWND features = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
          EXPECT_TRUE(cvx::testing::SetDialogControl(features, kQualityList, step.quality));
        });
    ASSERT_TRUE(view.shown);
    EXPECT_EQ(view.checked[kGrayscale], step.grey);
    EXPECT_EQ(view.checked[kPrintInColor], !step.grey);
    for (int id : {kPrintInColor, kGrayscale, kSepia}) EXPECT_EQ(view.enabled[id], !step.grey) << id;
    EXPECT_FALSE(view.enabled[kGrayModes]);
    EXPECT_TRUE(view.enabled[kPureBlack]);
    EXPECT_EQ(picture.coloured == 0, step.grey) << picture.coloured;
    Job job = PrintedJob();
    ASSERT_TRUE(job.Drawn());
    EXPECT_EQ(job.pjl["RENDERMODE"], step.grey ? "GRAYSCALE" : "COLOR");
    EXPECT_EQ(job.AllPensGray(), step.grey);
  }
}

// The balance dialog behind "Settings..." is the one of what the page
// shows: the gray balance while the draft quality holds the page on
// grayscale, the colour balance again with another quality.
TEST_F(ColorPageTest, TheBalanceSettingsAreThoseOfTheColourShown) {
  constexpr int kAdjust = 1071, kAdjustSettings = 1046;
  Reinstall({}, "raster", u"CVX Raster");
  const std::string dir = cvtest::BuildLibDir() + "/../pictures/";
  struct Step {
    const char16_t* quality;  // chosen on the Features page
    const char16_t* opened;   // the dialog's caption
    const char* png;
  };
  for (const Step& step : {Step{u"Draft (grayscale)", u"Advanced Lightness and Gray Balance Adjustments",
                                "cvxui_gray_balance_from_draft.png"},
                           Step{u"Normal", u"Advanced Lightness and Color Balance Adjustments", ""}}) {
    SCOPED_TRACE(cvx::base::WideToUtf8(step.quality));
    std::u16string caption;
    ColorPageView view = UseColorPage(
        [&](HWND page) {
          if (IsDlgButtonChecked(page, kAdjust) != BST_CHECKED) Click(page, kAdjust);
          cvx::testing::PushModalScript([&](HWND dialog) {
            WCHAR sz[128] = {};
            GetWindowTextW(dialog, sz, 128);
            caption = sz;
            if (step.png[0] != 0) {
              EXPECT_TRUE(cvx::testing::SaveWindowPicture(dialog, dir + step.png));
            }
            cvx::testing::ClickWindow(GetDlgItem(dialog, IDCANCEL));
          });
          EXPECT_TRUE(cvx::testing::SetDialogControl(page, kAdjustSettings, u""));
        },
        {kPrintInColor, kGrayscale}, "", PSBTN_OK, [&](HWND sheet) {
          if (!cvx::testing::SelectSheetPage(sheet, std::u16string(u"Features"))) return;
          HWND features = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
          EXPECT_TRUE(cvx::testing::SetDialogControl(features, kQualityList, step.quality));
        });
    ASSERT_TRUE(view.shown);
    EXPECT_EQ(caption, step.opened);
  }
}

// The page's pictures, plain and right to left.
TEST_F(ColorPageTest, PagePictures) {
  const std::string dir = cvtest::BuildLibDir() + "/../pictures/";
  ColorPageView view = UseColorPage([](HWND) {}, {kPrintInColor}, dir + "cvxui_color_page.png", PSBTN_CANCEL);
  EXPECT_TRUE(view.shown);
  EXPECT_EQ(view.text[kPrintInColor], u"Print In Color");
  EXPECT_TRUE(fs::exists(dir + "cvxui_color_page.png"));
  cvx::testing::SetUiLanguage(0x040D);
  view = UseColorPage([](HWND) {}, {}, dir + "cvxui_color_page_rtl.png", PSBTN_CANCEL);
  EXPECT_TRUE(view.shown);
  EXPECT_TRUE(fs::exists(dir + "cvxui_color_page_rtl.png"));
}

}  // namespace
