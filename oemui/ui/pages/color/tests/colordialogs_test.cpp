// The Advanced Color Settings and the colour and gray balance dialogs, run
// modally over a Color page object on the installed sample printer (its
// plug-in templates and UI pictures) with a sheet of driver items, driven as
// a person would: sliders moved with the keyboard, numbers typed, buttons
// pressed. What they store is read from the UI state and the driver items,
// and from the job header of a document printed with it.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/tests/testsupport.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/color/advcolordlg.h"
#include "oemui/ui/pages/color/colorbalancedlg.h"
#include "oemui/ui/pages/color/colortab.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/pjl.h"
#include "testsupport/png_reader.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {

using rulestest::FeatureSpec;
using rulestest::Option;

std::string PicturePath(const std::string& name) {
  std::string dir = cvxtest::BuildDir() + "/pictures/color";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

std::vector<Option> Inks() {
  return {{u"-5", u""}, {u"0", u""}, {u"3", u""}, {u"7", u""}, {u"-12", u""}};
}

// The driver data of a printer that offers every row; inks -25..25 (black
// -25.7_25.9, truncated), adjustment ranges as a printer would give them.
std::vector<FeatureSpec> AllRows() {
  return {
      {"CVAdvancedColorSetting",
       {{u"Brightness", u""},
        {u"Saturation", u""},
        {u"ColorTone", u""},
        {u"CyanRange", u"-25_25"},
        {u"MagentaRange", u"-25_25"},
        {u"YellowRange", u"-10_10"},
        {u"BlackRange", u"-25.7_25.9"}}},
      {"CVCyanBrightness", Inks(), 0, 1},
      {"CVMagentaBrightness", Inks(), 0, 1},
      {"CVYellowBrightness", Inks(), 0, 1},
      {"CVBlackBrightness", Inks(), 0, 1},
      {"CVAdvancedAdjstmentsRange",
       {{u"LightnessRange", u"-50_50_0_-50_50"},
        {u"CMYRange", u"-20_20_0_-20_20"},
        {u"HighLightRange", u"0_100_25_0_88"},
        {u"MidToneRange", u"0_100_50_6_94"},
        {u"ShadowRange", u"0_100_75_12_100"},
        {u"ColorWheelXYRange", u"-50_50_0"}}},
  };
}

class ColorDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "colordlg" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor", "cvxrender"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
    ui_ = new CCVOemUI();
    // the templates come from the installed plug-in, the pictures from the
    // installed UI resources
    LPWSTR psz = nullptr;
    ASSERT_TRUE(CCVCommon::BGetDriverFilePath(printer_, &psz, u"cvxui.dll"));
    plugin_ = LoadLibraryExW(psz, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    LocalFree(psz);
    ASSERT_NE(plugin_, nullptr);
    previous_ = HGetPluginModule();
    VSetPluginModule(plugin_);
    ASSERT_TRUE(CCVCommon::BGetDriverFilePath(printer_, &psz, u"cvxuires.dll"));
    ui_->m_hResourceModule = LoadLibraryExW(psz, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    LocalFree(psz);
    ASSERT_NE(ui_->m_hResourceModule, nullptr);
    owner_ = CreateWindowExW(0, u"STATIC", u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    Sheet(AllRows());
  }
  void TearDown() override {
    cvx::testing::ClearModalScripts();
    if (owner_ != nullptr) DestroyWindow(owner_);
    if (ui_ != nullptr) ui_->Release();
    if (printer_ != nullptr) ClosePrinter(printer_);
    if (plugin_ != nullptr) {
      VSetPluginModule(previous_);
      FreeLibrary(plugin_);
    }
  }

  void Sheet(std::vector<FeatureSpec> features) {
    sheet_ = std::make_unique<rulestest::RulesSheet>(std::move(features));
    sheet_->Printer(printer_, name_);
    // the colour section as a new DEVMODE has it
    CCVCommon::BDefaultColor(&sheet_->context.m_UIState, &sheet_->pub_);
    page_.m_Params.apv[0] = &page_;
    page_.m_Params.apv[1] = &sheet_->context;
    page_.m_Params.apv[4] = ui_;
  }
  PRIVATEDEVMODE& State() { return sheet_->context.m_UIState; }
  signed char& Byte(size_t offset) { return reinterpret_cast<signed char*>(&State())[offset]; }

  INT_PTR RunAdvanced(std::function<void(HWND)> script) {
    cvx::testing::PushModalScript(std::move(script));
    return CCVAdvColorDlg::IShowModal(owner_, &page_.m_Params);
  }
  INT_PTR RunBalance(bool fColor, std::function<void(HWND)> script) {
    State().dwPrintAsGray = fColor ? 0 : 1;
    cvx::testing::PushModalScript(std::move(script));
    return CCVColorBalanceDlg::IShowModal(owner_, &page_.m_Params, fColor);
  }

  static std::u16string Text(HWND dlg, int id) {
    WCHAR sz[256] = {};
    GetWindowTextW(GetDlgItem(dlg, id), sz, 256);
    return sz;
  }
  static void Type(HWND dlg, int id, const std::u16string& text) {
    EXPECT_TRUE(cvx::testing::SetDialogControl(dlg, id, text)) << id;
  }
  // Focus on the control, then Tab away from it.
  static void Leave(HWND hwnd) {
    SetFocus(hwnd);
    cvx::testing::PressKey(VK_TAB);
    cvx::testing::PumpMessages();
  }
  // Keys pressed on a trackbar that has the focus.
  static void Keys(HWND trackbar, UINT vk, int times = 1) {
    SetFocus(trackbar);
    for (int i = 0; i < times; ++i) cvx::testing::PressKey(vk);
    cvx::testing::PumpMessages();
  }
  static void Press(HWND dlg, int id) {
    cvx::testing::ClickWindow(GetDlgItem(dlg, id));
    cvx::testing::PumpMessages();
  }
  static int TrackPos(HWND trackbar) { return (int)SendMessageW(trackbar, TBM_GETPOS, 0, 0); }
  static RECT ChildRect(HWND dlg, int id) {
    RECT rc{};
    GetWindowRect(GetDlgItem(dlg, id), &rc);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
  }

  std::u16string name_ = u"CVX Office";
  HANDLE printer_ = nullptr;
  CCVOemUI* ui_ = nullptr;
  HMODULE plugin_ = nullptr, previous_ = nullptr;
  HWND owner_ = nullptr;
  std::unique_ptr<rulestest::RulesSheet> sheet_;
  CCVColorTab page_;
};

// ------------------------------------------------------ Advanced Color Settings

TEST_F(ColorDialogTest, AdvancedShowsStoredStepsAndOkStoresMovedOnes) {
  Byte(212) = 5;    // brightness
  Byte(215) = -3;   // cyan
  Byte(218) = 30;   // black, outside its row's range
  CCVAdvColorDlg& d = page_.m_AdvColorDlg;
  INT_PTR r = RunAdvanced([&](HWND dlg) {
    EXPECT_EQ(Text(dlg, IDC_EDIT_BRIGHTNESS), u"5");
    EXPECT_EQ(Text(dlg, IDC_EDIT_CYAN), u"-3");
    EXPECT_EQ(Text(dlg, IDC_EDIT_BLACK), u"30");
    EXPECT_EQ(Text(dlg, IDC_STA_CYAN_MIN), u"-25");
    EXPECT_EQ(Text(dlg, IDC_STA_CYAN_MAX), u"25");
    EXPECT_EQ(Text(dlg, IDC_STA_ZERO3), u"0");
    EXPECT_EQ(Text(dlg, IDC_STA_BRIGHTNESS), u"&Brightness:");
    EXPECT_EQ(Text(dlg, IDC_STA_BEFOREIMAGE), u"Before:");
    EXPECT_FALSE(d.m_fCompactLayout);
    const struct {
      int row, min, max, pos;
    } ranges[] = {{0, -50, 50, 5}, {3, -25, 25, -3}, {5, -10, 10, 0}, {6, -25, 25, 25}};
    for (const auto& c : ranges) {
      HWND tb = d.m_aSliders[c.row].hwndTrackbar;
      ASSERT_NE(tb, nullptr) << c.row;
      EXPECT_EQ(SendMessageW(tb, TBM_GETRANGEMIN, 0, 0), c.min) << c.row;
      EXPECT_EQ(SendMessageW(tb, TBM_GETRANGEMAX, 0, 0), c.max) << c.row;
      EXPECT_EQ(TrackPos(tb), c.pos) << c.row;  // the stored 30 shows as the nearest end
    }
    cvx::testing::SaveWindowPicture(dlg, PicturePath("advanced_color.png"));
    // brightness to its top end; three steps less yellow; cyan typed
    Keys(d.m_aSliders[CCVAdvColorDlg::kBrightness].hwndTrackbar, VK_END);
    EXPECT_EQ(Text(dlg, IDC_EDIT_BRIGHTNESS), u"50");
    Keys(d.m_aSliders[CCVAdvColorDlg::kYellow].hwndTrackbar, VK_LEFT, 3);
    EXPECT_EQ(Text(dlg, IDC_EDIT_YELLOW), u"-3");
    Type(dlg, IDC_EDIT_CYAN, u"-5");
    EXPECT_EQ(TrackPos(d.m_aSliders[CCVAdvColorDlg::kCyan].hwndTrackbar), -5);
    cvx::testing::SaveWindowPicture(dlg, PicturePath("advanced_color_moved.png"));
    Press(dlg, IDOK);
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(Byte(212), 50);
  EXPECT_EQ(Byte(213), 0);
  EXPECT_EQ(Byte(215), -5);
  EXPECT_EQ(Byte(217), -3);
  EXPECT_EQ(Byte(218), 30);  // never touched: written back as read
  // the ink steps picked in the driver's features; a step without an option
  // leaves the feature as it was
  EXPECT_EQ(sheet_->Current("CVCyanBrightness"), u"-5");
  EXPECT_EQ(sheet_->Current("CVMagentaBrightness"), u"0");
  EXPECT_EQ(sheet_->Current("CVYellowBrightness"), u"0");  // "-3" is no option
  EXPECT_EQ(sheet_->Current("CVBlackBrightness"), u"0");
}

// The sample picture stands the same way under "Before:" and "After:": with
// every step at 0 the two frames show the same pixels, the picture filling
// each (its sky at the frame's top-left corner, its sun inside).
TEST_F(ColorDialogTest, AdvancedBeforeAndAfterPicturesStandAlike) {
  const std::string png = PicturePath("advanced_color_pictures.png");
  RECT window{}, before{}, after{};
  POINT origin{0, 0};
  RunAdvanced([&](HWND dlg) {
    UpdateWindow(dlg);
    cvx::testing::PumpMessages();
    ASSERT_TRUE(cvx::testing::SaveWindowPicture(dlg, png));
    GetWindowRect(dlg, &window);
    ClientToScreen(dlg, &origin);
    before = ChildRect(dlg, IDC_PREVIEW_BEFORE);
    after = ChildRect(dlg, IDC_PREVIEW);
    Press(dlg, IDCANCEL);
  });
  cvxtest::PngPicture picture;
  std::string why;
  ASSERT_TRUE(cvxtest::ReadPng(png, &picture, &why)) << why;
  ASSERT_EQ(picture.width, window.right - window.left);
  const int dx = origin.x - window.left, dy = origin.y - window.top;
  ASSERT_EQ(before.right - before.left, after.right - after.left);
  ASSERT_EQ(before.bottom - before.top, after.bottom - after.top);
  int differing = 0, sun = 0;
  for (int y = 0; y < before.bottom - before.top; ++y)
    for (int x = 0; x < before.right - before.left; ++x) {
      const auto& b = picture.at(dx + before.left + x, dy + before.top + y);
      const auto& a = picture.at(dx + after.left + x, dy + after.top + y);
      differing += b != a;
      sun += b[0] == 255 && b[1] == 214 && b[2] == 64;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(sun, 50);
  // the sample's first sky row: (110, 160, 235)
  const auto& corner = picture.at(dx + before.left, dy + before.top);
  EXPECT_EQ((std::array<int, 3>{corner[0], corner[1], corner[2]}), (std::array<int, 3>{110, 160, 235}));
}

TEST_F(ColorDialogTest, AdvancedPreviewFollowsTheSteps) {
  Byte(212) = -50;  // brightness
  CCVAdvColorDlg& d = page_.m_AdvColorDlg;
  RunAdvanced([&](HWND dlg) {
    BYTE r = 128, g = 128, b = 128;
    d.m_Transform.VTransformPixel(&r, &g, &b);
    EXPECT_EQ(r, 64);  // the darkest brightness curve
    Keys(d.m_aSliders[CCVAdvColorDlg::kBrightness].hwndTrackbar, VK_HOME);
    Keys(d.m_aSliders[CCVAdvColorDlg::kBrightness].hwndTrackbar, VK_RIGHT, 50);
    r = g = b = 128;
    d.m_Transform.VTransformPixel(&r, &g, &b);
    EXPECT_EQ(r, 128);
    Press(dlg, IDCANCEL);
  });
  EXPECT_EQ(Byte(212), -50);
}

TEST_F(ColorDialogTest, AdvancedEditBoxes) {
  CCVAdvColorDlg& d = page_.m_AdvColorDlg;
  RunAdvanced([&](HWND dlg) {
    HWND edit = GetDlgItem(dlg, IDC_EDIT_BRIGHTNESS);
    HWND tb = d.m_aSliders[CCVAdvColorDlg::kBrightness].hwndTrackbar;
    // a number past the range moves the slider to its end at once and is
    // brought into the range when the box is left
    Type(dlg, IDC_EDIT_BRIGHTNESS, u"80");
    EXPECT_EQ(TrackPos(tb), 50);
    EXPECT_EQ(d.m_aSliders[0].iValue, 50);
    EXPECT_EQ(Text(dlg, IDC_EDIT_BRIGHTNESS), u"80");
    Leave(edit);
    EXPECT_EQ(Text(dlg, IDC_EDIT_BRIGHTNESS), u"50");
    // letters are cut off
    Type(dlg, IDC_EDIT_BRIGHTNESS, u"12a");
    EXPECT_EQ(Text(dlg, IDC_EDIT_BRIGHTNESS), u"12");
    EXPECT_EQ(TrackPos(tb), 12);
    // a lone minus waits for the digits, and reads 0 once the box is left
    Type(dlg, IDC_EDIT_BRIGHTNESS, u"-");
    EXPECT_EQ(Text(dlg, IDC_EDIT_BRIGHTNESS), u"-");
    EXPECT_EQ(d.m_aSliders[0].iValue, 0);
    Leave(edit);
    EXPECT_EQ(Text(dlg, IDC_EDIT_BRIGHTNESS), u"0");
    Type(dlg, IDC_EDIT_BRIGHTNESS, u"");
    Leave(edit);
    EXPECT_EQ(Text(dlg, IDC_EDIT_BRIGHTNESS), u"0");
    // below the ink's minimum
    Type(dlg, IDC_EDIT_YELLOW, u"-40");
    EXPECT_EQ(d.m_aSliders[CCVAdvColorDlg::kYellow].iValue, -10);
    Leave(GetDlgItem(dlg, IDC_EDIT_YELLOW));
    EXPECT_EQ(Text(dlg, IDC_EDIT_YELLOW), u"-10");
    Press(dlg, IDCANCEL);
  });
  EXPECT_EQ(Byte(212), 0);
  EXPECT_EQ(Byte(217), 0);
}

TEST_F(ColorDialogTest, AdvancedCloseBoxAnswersOkAndStoresNothing) {
  Byte(213) = 7;
  CCVAdvColorDlg& d = page_.m_AdvColorDlg;
  INT_PTR r = RunAdvanced([&](HWND dlg) {
    Keys(d.m_aSliders[CCVAdvColorDlg::kSaturation].hwndTrackbar, VK_END);
    EXPECT_EQ(Text(dlg, IDC_EDIT_SATURATION), u"50");
    cvx::testing::CloseFromCaption(dlg);
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(Byte(213), 7);
}

TEST_F(ColorDialogTest, AdvancedWithOnlyInksMovesThemUp) {
  auto features = AllRows();
  features[0].options.erase(features[0].options.begin(), features[0].options.begin() + 3);
  Sheet(std::move(features));
  CCVAdvColorDlg& d = page_.m_AdvColorDlg;
  RunAdvanced([&](HWND dlg) {
    EXPECT_TRUE(d.m_fCompactLayout);
    for (int id : {IDC_STA_BRIGHTNESS, IDC_EDIT_SATURATION, IDC_STA_COOLER})
      EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, id))) << id;
    EXPECT_EQ(d.m_aSliders[CCVAdvColorDlg::kBrightness].hwndTrackbar, nullptr);
    ASSERT_NE(d.m_aSliders[CCVAdvColorDlg::kCyan].hwndTrackbar, nullptr);
    // the cyan label where the saturation row's label was less 45 pixels;
    // its trackbar on the saturation slider's place less 20
    const RECT sat = ChildRect(dlg, IDC_STA_SATURATION), satSlider = ChildRect(dlg, IDC_SLIDER_SATURATION);
    EXPECT_EQ(ChildRect(dlg, IDC_STA_CYAN).top, sat.top - 45);
    RECT tb{};
    GetWindowRect(d.m_aSliders[CCVAdvColorDlg::kCyan].hwndTrackbar, &tb);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&tb), 2);
    EXPECT_EQ(tb.top, satSlider.top - 20);
    EXPECT_EQ(tb.left, satSlider.left);
    cvx::testing::SaveWindowPicture(dlg, PicturePath("advanced_color_inks_only.png"));
    Press(dlg, IDCANCEL);
  });
}

TEST_F(ColorDialogTest, AdvancedRightToLeft) {
  sheet_->context.m_fRightToLeft = TRUE;
  RunAdvanced([&](HWND dlg) {
    EXPECT_TRUE(GetWindowLongPtrW(dlg, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
    cvx::testing::SaveWindowPicture(dlg, PicturePath("advanced_color_rtl.png"));
    Press(dlg, IDCANCEL);
  });
}

// --------------------------------------------------------- colour and gray balance

TEST_F(ColorDialogTest, ColorBalanceShowsRangesAndStoresTheSteps) {
  Byte(219) = 4;    // lightness
  Byte(216) = -7;   // magenta-green
  CCVColorBalanceDlg& d = page_.m_ColorBalanceDlg;
  INT_PTR r = RunBalance(true, [&](HWND dlg) {
    EXPECT_FALSE(d.m_fGray);
    EXPECT_EQ(Text(dlg, IDC_EDIT_LIGHTNESS), u"4");
    EXPECT_EQ(Text(dlg, IDC_EDIT_MAGENTA), u"-7");
    EXPECT_EQ(Text(dlg, IDC_STA_LIGHTNESS_MIN), u"-50");
    EXPECT_EQ(Text(dlg, IDC_STA_CYAN_MAX), u"20");
    EXPECT_EQ(Text(dlg, IDC_STA_RED), u"Red");
    ASSERT_NE(d.m_aSliders[1].hwndTrackbar, nullptr);
    EXPECT_EQ(SendMessageW(d.m_aSliders[1].hwndTrackbar, TBM_GETRANGEMIN, 0, 0), -20);
    EXPECT_EQ(TrackPos(d.m_aSliders[2].hwndTrackbar), -7);
    cvx::testing::SaveWindowPicture(dlg, PicturePath("color_balance.png"));
    Keys(d.m_aSliders[1].hwndTrackbar, VK_RIGHT, 6);  // more red
    EXPECT_EQ(Text(dlg, IDC_EDIT_CYAN), u"6");
    Type(dlg, IDC_EDIT_YELLOW, u"-15");
    Keys(d.m_aSliders[0].hwndTrackbar, VK_LEFT, 2);
    // the preview: red step 6 and lightness 2 -> red gamma 1.02 x 1.12
    EXPECT_FLOAT_EQ(d.m_Transform.FGamma(0), CCVBalanceTransform::FTableGamma(2) * CCVBalanceTransform::FTableGamma(6));
    cvx::testing::SaveWindowPicture(dlg, PicturePath("color_balance_moved.png"));
    Press(dlg, IDOK);
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(Byte(219), 2);
  EXPECT_EQ(Byte(215), 6);
  EXPECT_EQ(Byte(216), -7);
  EXPECT_EQ(Byte(217), -15);
  EXPECT_EQ(Byte(220), 25);  // the gray section stays
}

TEST_F(ColorDialogTest, BalanceStepsAreTheAdvancedInkSteps) {
  // the colour balance's three steps and the Advanced dialog's cyan,
  // magenta and yellow steps are the same stored bytes
  RunBalance(true, [&](HWND dlg) {
    Type(dlg, IDC_EDIT_CYAN, u"9");
    Press(dlg, IDOK);
  });
  RunAdvanced([&](HWND dlg) {
    EXPECT_EQ(Text(dlg, IDC_EDIT_CYAN), u"9");
    Press(dlg, IDCANCEL);
  });
}

TEST_F(ColorDialogTest, GrayBalanceZonesKeepTheirOrder) {
  CCVColorBalanceDlg& d = page_.m_ColorBalanceDlg;
  Byte(220) = 25, Byte(221) = 50, Byte(222) = 52;
  INT_PTR r = RunBalance(false, [&](HWND dlg) {
    EXPECT_TRUE(d.m_fGray);
    EXPECT_EQ(Text(dlg, IDC_EDIT_SHADOW), u"52");
    EXPECT_EQ(Text(dlg, IDC_STA_HIGHLIGHT_MAX), u"100");
    // highlight set to 48 while midtone is 50 and shadow 52: the others
    // move up to keep 6 apart
    Type(dlg, IDC_EDIT_HIGHLIGHT, u"48");
    EXPECT_EQ(d.m_iPendingZone, 1);
    Leave(GetDlgItem(dlg, IDC_EDIT_HIGHLIGHT));
    EXPECT_EQ(Text(dlg, IDC_EDIT_MIDTONE), u"54");
    EXPECT_EQ(Text(dlg, IDC_EDIT_SHADOW), u"60");
    EXPECT_EQ(TrackPos(d.m_aSliders[3].hwndTrackbar), 60);
    // the shadow slider pulled down below the midtone pushes it down too,
    // within the shadow's lower limit 12
    Keys(d.m_aSliders[3].hwndTrackbar, VK_HOME);
    EXPECT_EQ(Text(dlg, IDC_EDIT_SHADOW), u"12");
    EXPECT_EQ(Text(dlg, IDC_EDIT_MIDTONE), u"6");
    EXPECT_EQ(Text(dlg, IDC_EDIT_HIGHLIGHT), u"0");
    // a zone typed and not yet left is put in order by OK
    Type(dlg, IDC_EDIT_MIDTONE, u"40");
    Press(dlg, IDOK);
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(Byte(220), 0);
  EXPECT_EQ(Byte(221), 40);
  EXPECT_EQ(Byte(222), 46);
}

TEST_F(ColorDialogTest, GrayBalanceWheels) {
  CCVColorBalanceDlg& d = page_.m_ColorBalanceDlg;
  State().dwColorWord232 = 0;  // each zone its own tint
  INT_PTR r = RunBalance(false, [&](HWND dlg) {
    EXPECT_FALSE(d.m_fApplyMidtoneToAll);
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_CHK_APPLY_MIDTONE), BST_UNCHECKED);
    // a point typed outside the circle: the other coordinate is pulled in
    Type(dlg, 809, u"40");
    Type(dlg, 810, u"40");
    EXPECT_EQ(Text(dlg, 809), u"30");
    EXPECT_EQ(d.m_aWheels[0].iX, 30);
    EXPECT_EQ(d.m_aWheels[0].iY, 40);
    Leave(GetDlgItem(dlg, 810));
    // the cross sits on the point: 11 x 11 around (x + 50, 50 - y) of the area
    const RECT area = ChildRect(dlg, 766), cross = ChildRect(dlg, 769);
    EXPECT_EQ(cross.left - area.left, 30 + 50 - 5);
    EXPECT_EQ(cross.top - area.top, 50 - 40 - 5);
    EXPECT_EQ(cross.right - cross.left, 11);
    // a click on the shadow wheel, 20 right of and 10 below its centre
    const RECT sw = ChildRect(dlg, 774);
    POINT click{sw.left + 70, sw.top + 60};
    ClientToScreen(dlg, &click);
    cvx::testing::MouseButton(click, 0, true);
    cvx::testing::PumpMessages();
    EXPECT_EQ(d.m_iDragged, 2);
    // dragged far out to the right: pulled onto the circle, x kept at 50
    POINT far{click.x + 200, click.y};
    cvx::testing::MoveMouse(far);
    cvx::testing::PumpMessages();
    cvx::testing::MouseButton(far, 0, false);
    cvx::testing::PumpMessages();
    EXPECT_EQ(d.m_iDragged, 3);
    EXPECT_EQ(Text(dlg, 813), u"50");
    EXPECT_EQ(Text(dlg, 814), u"0");
    cvx::testing::SaveWindowPicture(dlg, PicturePath("gray_balance_tinted.png"));
    Press(dlg, IDOK);
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(Byte(223), 30);
  EXPECT_EQ(Byte(224), 40);
  EXPECT_EQ(Byte(227), 50);
  EXPECT_EQ(Byte(228), 0);
  EXPECT_EQ(State().dwColorWord232, 0u);
}

TEST_F(ColorDialogTest, GrayBalanceMidtoneForAllAndReset) {
  CCVColorBalanceDlg& d = page_.m_ColorBalanceDlg;
  INT_PTR r = RunBalance(false, [&](HWND dlg) {
    EXPECT_TRUE(d.m_fApplyMidtoneToAll);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 809)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 811)));
    Type(dlg, 811, u"-12");
    Type(dlg, 812, u"20");
    // the midtone point goes to the highlight and shadow wheels too
    EXPECT_EQ(Text(dlg, 809), u"-12");
    EXPECT_EQ(Text(dlg, 814), u"20");
    cvx::testing::SaveWindowPicture(dlg, PicturePath("gray_balance.png"));
    // unchecked: the other wheels take input again
    Press(dlg, IDC_CHK_APPLY_MIDTONE);
    EXPECT_FALSE(d.m_fApplyMidtoneToAll);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 813)));
    Type(dlg, IDC_EDIT_LIGHTNESS, u"-9");
    // Reset: the ranges' defaults, one tint for all, the dialog stays open
    Press(dlg, IDC_BALANCE_RESET);
    EXPECT_EQ(Text(dlg, IDC_EDIT_LIGHTNESS), u"0");
    EXPECT_EQ(Text(dlg, IDC_EDIT_MIDTONE), u"50");
    EXPECT_EQ(Text(dlg, 811), u"0");
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_CHK_APPLY_MIDTONE), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 813)));
    Type(dlg, 812, u"-8");
    Press(dlg, IDOK);
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(Byte(219), 0);
  for (size_t offset : {224u, 226u, 228u}) EXPECT_EQ(Byte(offset), -8) << offset;
  EXPECT_EQ(State().dwColorWord232, 1u);
}

TEST_F(ColorDialogTest, GrayBalanceCancelAndRightToLeft) {
  sheet_->context.m_fRightToLeft = TRUE;
  Byte(221) = 50;
  INT_PTR r = RunBalance(false, [&](HWND dlg) {
    EXPECT_TRUE(GetWindowLongPtrW(dlg, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
    Type(dlg, IDC_EDIT_MIDTONE, u"70");
    cvx::testing::SaveWindowPicture(dlg, PicturePath("gray_balance_rtl.png"));
    Press(dlg, IDCANCEL);
  });
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_EQ(Byte(221), 50);
  RunBalance(true, [&](HWND dlg) {
    cvx::testing::SaveWindowPicture(dlg, PicturePath("color_balance_rtl.png"));
    Press(dlg, IDCANCEL);
  });
}

// ------------------------------------------------------------ on the printer


TEST_F(ColorDialogTest, StoredStepsReachThePrinter) {
  auto printWithState = [&](bool gray) {
    // the printer's defaults carry the colour section the dialog left
    LONG size = DocumentPropertiesW(nullptr, printer_, name_.data(), nullptr, nullptr, 0);
    EXPECT_GT(size, 0);
    std::vector<BYTE> dm(size > 0 ? (size_t)size : 1);
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, name_.data(), pub, nullptr, DM_OUT_BUFFER), IDOK);
    BYTE* packed = dm.data() + pub->dmSize + pub->dmDriverExtra - CV_PACKED_DEVMODE_SIZE;
    PRIVATEDEVMODE image{};
    DWORD cb = sizeof image;
    EXPECT_TRUE(CCVCommon::BDecompressPrivateBlock(packed, &image, &cb));
    std::memcpy(reinterpret_cast<BYTE*>(&image) + 212, reinterpret_cast<BYTE*>(&State()) + 212, 24);
    image.dwPrintAsGray = gray ? 1 : 0;
    pub->dmColor = gray ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    EXPECT_TRUE(CCVCommon::BCompressPrivateBlock(&image, packed));
    PRINTER_INFO_8W info{pub};
    EXPECT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&info), 0));
    cvxtest::TempFolder scratch("cvx-colordlg-print");
    const std::string out = scratch.path() + "/job.prn";
    cvxtest::ProgramRun printed =
        cvxtest::RunProgram({cvxtest::BuildProgram("cvx"), "--root=" + cvx::testing::SystemRoot(), "print",
                             "CVX Office", cvtest::SourceDir() + "/models/documents/shapes.emf", "-o", out},
                            scratch.path());
    EXPECT_EQ(printed.status, 0) << printed.err;
    return cvxtest::PjlSettings(cvxtest::ReadAll(out));
  };

  RunBalance(true, [&](HWND dlg) {
    Type(dlg, IDC_EDIT_CYAN, u"-6");
    Type(dlg, IDC_EDIT_MAGENTA, u"4");
    Type(dlg, IDC_EDIT_LIGHTNESS, u"-3");
    Press(dlg, IDOK);
  });
  auto colour = printWithState(false);
  EXPECT_EQ(colour["REDBRIGHTNESS"], "-6");
  EXPECT_EQ(colour["GREENBRIGHTNESS"], "4");
  EXPECT_EQ(colour["BLUEBRIGHTNESS"], "0");
  EXPECT_EQ(colour["LIGHTNESS"], "-3");

  Byte(220) = 25, Byte(221) = 50, Byte(222) = 75;
  State().dwColorWord232 = 0;
  RunBalance(false, [&](HWND dlg) {
    Type(dlg, IDC_EDIT_SHADOW, u"80");
    Type(dlg, 813, u"-20");
    Type(dlg, 814, u"15");
    Press(dlg, IDOK);
  });
  auto gray = printWithState(true);
  EXPECT_EQ(gray["REDBRIGHTNESS"], "0");
  EXPECT_EQ(gray["LIGHTNESS"], "-3");
  EXPECT_EQ(gray["GRAYHIGHLIGHTLEVEL"], "25");
  EXPECT_EQ(gray["GRAYSHADOWLEVEL"], "80");
  EXPECT_EQ(gray["GRAYSHADOWX"], "-20");
  EXPECT_EQ(gray["GRAYSHADOWY"], "15");
}

}  // namespace
