// The item callbacks of the document sheet on a sheet of driver items: the
// frame (work copy unpacked, packed back), the apply of the items, the
// driver-item filter and the fix-ups of the page-description languages.
// Offsets are those of the private DEVMODE's working form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "common/tests/testsupport.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/base/codepage.h"
#include "platform/testing.h"

namespace {

using cvtest::Dw;
using cvtest::PutDw;
using cvtest::PutSh;
using cvtest::Sh;
using rulestest::FeatureSpec;
using rulestest::Options;
using rulestest::RulesSheet;

// A sheet whose caller block carries a packed private part and the items'
// user data, as the plug-in core leaves it for the callbacks.
struct CallbackSheet {
  explicit CallbackSheet(std::vector<FeatureSpec> features, DWORD pdl = CV_PDL_CVGL2) : sheet(std::move(features)) {
    PutDw(&sheet.work_, 4, CV_SIGNATURE_WORKING);
    sheet.work_.dwPDLType = pdl;
    Pack();
    caller = *sheet.Param();
    caller.pOEMDM = packed.data();
    userData.pContext = &sheet.context;
    userData.pUIState = &sheet.context.m_UIState;
    caller.pOEMUserData = &userData;
    sheet.context.m_UIState.dwPagesPerSheet = 1;
  }
  void Pack() {
    packed.assign(CV_PACKED_DEVMODE_SIZE, 0);
    ASSERT_TRUE(CCVCommon::BCompressPrivateBlock(&sheet.work_, packed.data()));
  }
  LONG Call(WORD reason, OPTITEM* current = nullptr) {
    CPSUICBPARAM cb{};
    cb.cbSize = sizeof cb;
    cb.Reason = reason;
    cb.pCurItem = current;
    return LDocumentPropertyCallback(&cb, &caller);
  }
  // The caller's private part as the callback left it.
  std::vector<BYTE> Unpacked() {
    std::vector<BYTE> image(sizeof(PRIVATEDEVMODE));
    DWORD cb = (DWORD)image.size();
    EXPECT_TRUE(CCVCommon::BDecompressPrivateBlock(packed.data(), image.data(), &cb));
    return image;
  }

  RulesSheet sheet;
  std::vector<BYTE> packed;
  OEMCUIPPARAM caller{};
  CVDOCITEMUSERDATA userData{};
};

std::vector<FeatureSpec> ColourAndDuplex() {
  return {{"ColorMode", Options({u"Mono", u"24bpp"}), DMPUB_COLOR, 1},
          {"CVColorasGray", Options({u"FALSE", u"TRUE"})},
          {"Duplex", Options({u"NONE", u"VERTICAL", u"HORIZONTAL"}), DMPUB_DUPLEX, 0},
          {"CVContrast", Options({u"Off", u"On"})},
          {"CVOwnFeature", Options({u"Off", u"On"})}};
}

// Apply turns the UI state's grayscale word into the colour items and the
// public dmColor, and the duplex item into the duplex word; both reach the
// caller's packed part.
TEST(DocumentCallback, ApplyWritesGrayscaleAndDuplexIntoTheCallersDevmode) {
  const struct {
    DWORD gray;
    int duplexSel;
    int colorSel, asGraySel;
    short dmColor, duplex;
  } cases[] = {
      {1, 1, 0, 1, DMCOLOR_MONOCHROME, DMDUP_VERTICAL},
      {0, 2, 1, 0, DMCOLOR_COLOR, DMDUP_HORIZONTAL},
  };
  for (const auto& c : cases) {
    CallbackSheet cs(ColourAndDuplex());
    cs.sheet.context.m_UIState.dwPrintAsGray = c.gray;
    cs.sheet.Select("Duplex", c.duplexSel);
    EXPECT_EQ(cs.Call(CPSUICB_REASON_APPLYNOW), CPSUICB_ACTION_NONE);
    EXPECT_EQ(cs.sheet.Item("ColorMode").Sel, c.colorSel);
    EXPECT_EQ(cs.sheet.Item("CVColorasGray").Sel, c.asGraySel);
    EXPECT_EQ(cs.sheet.pub_.dmColor, c.dmColor);
    std::vector<BYTE> image = cs.Unpacked();
    EXPECT_EQ(Dw(image.data(), 188), c.gray);
    EXPECT_EQ(Sh(image.data(), 50), c.duplex);
  }
}

// Whatever the reason, the filter runs and the work copy is packed back; a
// private part that is not a current packed part is left alone and nothing
// else happens.
TEST(DocumentCallback, AnyReasonFiltersTheItemsAndAStalePartStopsTheCall) {
  CallbackSheet cs(ColourAndDuplex());
  EXPECT_EQ(cs.Call(CPSUICB_REASON_PUSHBUTTON), CPSUICB_ACTION_NONE);
  EXPECT_TRUE(cs.sheet.Item("CVContrast").Flags & OPTIF_HIDE);
  EXPECT_TRUE(cs.sheet.Item("ColorMode").Flags & OPTIF_HIDE);
  EXPECT_FALSE(cs.sheet.Item("CVOwnFeature").Flags & OPTIF_HIDE);

  CallbackSheet stale(ColourAndDuplex());
  std::vector<BYTE> bytes(CV_PACKED_DEVMODE_SIZE, 0x5A);
  stale.caller.pOEMDM = bytes.data();
  EXPECT_EQ(stale.Call(CPSUICB_REASON_APPLYNOW), CPSUICB_ACTION_NONE);
  EXPECT_EQ(bytes, std::vector<BYTE>(CV_PACKED_DEVMODE_SIZE, 0x5A));
  EXPECT_FALSE(stale.sheet.Item("CVContrast").Flags & OPTIF_HIDE);
  EXPECT_EQ(stale.sheet.pub_.dmColor, 0);
}

// Booklet selects the booklet entry of the system pages-per-sheet item and
// hides it; without booklet the item follows the UI state's choice.
TEST(DocumentCallback, PagesPerSheetFollowTheBooklet) {
  for (auto [booklet, choice, sel] : {std::tuple{1, 1, 6}, {0, 3, 2}, {0, 1, 0}}) {
    RulesSheet sheet({{"PagesPerSheet", Options({u"1", u"2", u"4", u"6", u"9", u"16", u"Booklet"}), DMPUB_NUP, 0}});
    sheet.context.m_UIState.sBooklet = (SHORT)booklet;
    sheet.context.m_UIState.dwPagesPerSheet = (DWORD)choice;
    sheet.context.VSyncNupWithBooklet(nullptr);
    EXPECT_EQ(sheet.Item("PagesPerSheet").Sel, sel) << booklet << " " << choice;
    EXPECT_EQ(sheet.Item("PagesPerSheet").Flags, (DWORD)OPTIF_HIDE);
  }
}

// The filter hides what the pages present, in the language's twin where
// the language has one, and leaves the rest; the simplified UI keeps the
// ICM and copies items only on a large-format printer that is not
// PostScript.
TEST(DriverItemFilter, HidesWhatThePagesPresent) {
  const struct {
    DWORD pdl;
    const char* printerClass;
    const char* feature;
    bool hidden;
  } cases[] = {
      {CV_PDL_CVGL2, "CVOffice", "Economode", true},
      {CV_PDL_PS, "CVOffice", "Economode", false},
      {CV_PDL_PS, "CVOffice", "JCLEconomode", true},
      {CV_PDL_CVGL2, "CVOffice", "CVPrintOnBothSidesManually", true},
      {CV_PDL_CVGL2, "CVOffice", "CVSharpness", true},
      {CV_PDL_CVGL2, "CVOffice", "ICMIntent", true},
      {CV_PDL_CVGL2, "CVWidebed", "ICMIntent", false},
      {CV_PDL_PS, "CVWidebed", "ICMIntent", true},
      {CV_PDL_CVGL2, "CVOffice", "Orientation", false},
      {CV_PDL_CVGL2, "CVOffice", "CVPlainFeature", false},
  };
  for (const auto& c : cases) {
    std::u16string cls(c.printerClass, c.printerClass + strlen(c.printerClass));
    RulesSheet sheet({{"CVSimplifiedUI", Options({u"Simplified"})},
                      {"CVPrinterClass", Options({cls.c_str()})},
                      {"Economode", Options({u"Off", u"On"})},
                      {"JCLEconomode", Options({u"Off", u"On"})},
                      {"CVPrintOnBothSidesManually", Options({u"Off", u"On"})},
                      {"CVSharpness", Options({u"Off", u"On"})},
                      {"ICMIntent", Options({u"A", u"B"}), DMPUB_ICMINTENT},
                      {"Orientation", Options({u"PORTRAIT", u"LANDSCAPE"}), DMPUB_ORIENTATION},
                      {"CVPlainFeature", Options({u"Off", u"On"})}});
    sheet.work_.dwPDLType = c.pdl;
    sheet.context.VHideDriverOptItems(nullptr);
    EXPECT_EQ((sheet.Item(c.feature).Flags & OPTIF_HIDE) != 0, c.hidden)
        << c.feature << " pdl " << c.pdl << " " << c.printerClass;
  }
}

// The "off" choice of the grayscale item is hidden in its list; the item
// itself is hidden too.
TEST(DriverItemFilter, GrayscaleOffChoiceHidden) {
  RulesSheet sheet({{"CVPrintInGrayScale", Options({u"TRUE", u"FALSE", u"BLACKONLY"})}});
  sheet.context.VHideDriverOptItems(nullptr);
  const OPTTYPE* t = sheet.Item("CVPrintInGrayScale").pOptType;
  EXPECT_EQ(t->pOptParam[0].Flags & OPTPF_HIDE, 0u);
  EXPECT_EQ(t->pOptParam[1].Flags & OPTPF_HIDE, (DWORD)OPTPF_HIDE);
  EXPECT_EQ(t->pOptParam[2].Flags & OPTPF_HIDE, 0u);
}

// Reverse order, several pages per sheet or booklet disable the first plain
// item at option 0; clearing them frees it again.
TEST(PdlFixUps, FirstPlainItemFollowsPageOrderNupAndBooklet) {
  RulesSheet sheet({{"PageOrder", Options({u"FrontToBack", u"BackToFront"}), DMPUB_PAGEORDER, 0},
                    {"CVFirstPlain", Options({u"A", u"B"}), 0, 1}});
  PRIVATEDEVMODE& s = sheet.context.m_UIState;
  s.dwPagesPerSheet = 1;
  auto& plain = sheet.Item("CVFirstPlain");
  for (int step = 0; step < 3; step++) {
    sheet.Select("PageOrder", step == 0 ? 1 : 0);
    s.dwPagesPerSheet = step == 1 ? 2 : 1;
    s.sBooklet = step == 2 ? 1 : 0;
    plain.Sel = 1;
    plain.Flags = 0;
    sheet.context.VUpdateFirstPlainItem();
    EXPECT_EQ(plain.Sel, 0) << step;
    EXPECT_EQ(plain.Flags & (OPTIF_DISABLED | OPTIF_CHANGED | OPTIF_CALLBACK), 0x2Cu) << step;
  }
  sheet.Select("PageOrder", 0);
  s.dwPagesPerSheet = 1;
  s.sBooklet = 0;
  sheet.context.VUpdateFirstPlainItem();
  EXPECT_EQ(plain.Flags & OPTIF_DISABLED, 0u);
}

// A PostScript job at 300 dpi with a watermark turns option 2 of the fourth
// plain item back to 0 (600 dpi leaves it); PCL5 with a watermark text
// beyond Latin-1 in raster mode switches to vector graphics.
TEST(PdlFixUps, WatermarkFixUpsOfPostScriptAndPcl5) {
  for (auto [quality, expected] : {std::pair{0, 0}, {1, 2}}) {
    RulesSheet sheet({{"Resolution", {{u"300dpi", u"300 dots"}, {u"600dpi", u"600 dots"}}, DMPUB_PRINTQUALITY, quality},
                      {"P0", Options({u"a"})},
                      {"P1", Options({u"a"})},
                      {"P2", Options({u"a"})},
                      {"P3", Options({u"a", u"b", u"c"}), 0, 2}});
    sheet.work_.dwPDLType = CV_PDL_PS;
    sheet.context.m_UIState.dwWatermarkOn = 1;
    sheet.context.m_UIState.dwPagesPerSheet = 1;
    sheet.context.VRunPdlFixUps(FALSE);
    EXPECT_EQ(sheet.Item("P3").Sel, expected) << quality;
  }
  for (char16_t ch : {u'A', u'\u0416'}) {
    RulesSheet sheet({{"GraphicsMode", Options({u"RASTERMODE", u"CVGL2MODE"})}});
    sheet.work_.dwPDLType = CV_PDL_PCL5;
    sheet.context.m_UIState.dwWatermarkOn = 1;
    sheet.context.m_UIState.dwPagesPerSheet = 1;
    sheet.context.m_UIState.szWatermarkText[0] = ch;
    sheet.context.VRunPdlFixUps(FALSE);
    EXPECT_EQ(sheet.Current("GraphicsMode"), ch == u'A' ? u"RASTERMODE" : u"CVGL2MODE");
  }
}

// The model words come from the model's features only while they are 0; a
// PDL type already set keeps its watermark fields.
TEST(ModelFields, TakenFromTheModelOnlyWhileUnset) {
  auto model = [] {
    return std::vector<FeatureSpec>{
        {"CVPrinterCode", Options({u"MODEL_NOT_NEEDED", u"CVCTL5", u"CVK1010", u"CVK1020", u"CVK2010", u"CVK2020"}), 0, 5},
        {"CVColorMode", Options({u"INVALID_COLOR_MODE", u"MONOCHROME_MODE", u"COLOR_MODE"}), 0, 2},
        {"CVPDLType", Options({u"INVALID_PDL", u"PDL_PCL5", u"PDL_PCL6", u"PDL_PS", u"PDL_PCL3", u"PDL_CVGL2"}), 0, 5},
        {"CVMaxResolution", Options({u"PDM_INVALID_RESOLUTION", u"PDM_150DPI", u"PDM_300DPI", u"PDM_600DPI", u"PDM_1200DPI"}),
         0, 4}};
  };
  RulesSheet fresh(model());
  ASSERT_TRUE(fresh.context.BInitDevmodeModelFields());
  const BYTE* w = reinterpret_cast<const BYTE*>(&fresh.work_);
  EXPECT_EQ(Dw(w, 12), 5u);
  EXPECT_EQ(Dw(w, 16), 2u);
  EXPECT_EQ(Dw(w, 20), 5u);
  EXPECT_EQ(Dw(w, 3100), 4u);
  EXPECT_EQ(std::u16string(fresh.work_.szWatermarkName), u" [none]");
  EXPECT_EQ(std::u16string(fresh.work_.szWatermarkText), u" [none]");

  RulesSheet set(model());
  set.work_.dwPDLType = 6;
  std::memcpy(set.work_.szWatermarkName, u"Mine", 10);
  std::memcpy(set.work_.szWatermarkFont, u"Face", 10);
  ASSERT_TRUE(set.context.BInitDevmodeModelFields());
  EXPECT_EQ(set.work_.dwPDLType, 6u);
  EXPECT_EQ(std::u16string(set.work_.szWatermarkName), u"Mine");
  EXPECT_EQ(std::u16string(set.work_.szWatermarkFont), u"Face");
}

// Revert puts stapling back; punching and folding keep their own options
// (the stapling index means nothing to them).
TEST(DocumentCallback, RevertLeavesPunchingAndFoldingAlone) {
  CallbackSheet cs({{"Stapling", Options({u"None", u"One", u"Two"}), 0, 2},
                    {"Punching", Options({u"None", u"Two", u"Three"}), 0, 0},
                    {"Folding", Options({u"None", u"Half", u"Letter"}), 0, 1}});
  cs.sheet.context.VSaveSelections();
  cs.sheet.Select("Stapling", 0);
  EXPECT_EQ(cs.Call(CPSUICB_REASON_ITEMS_REVERTED), CPSUICB_ACTION_OPTIF_CHANGED);
  EXPECT_EQ(cs.sheet.Current("Stapling"), u"Two");
  EXPECT_EQ(cs.sheet.Current("Punching"), u"None");
  EXPECT_EQ(cs.sheet.Current("Folding"), u"Half");
}

// The change button of drying time opens the slider of its options; the
// stop chosen there is the option after OK, and the tree is told to
// refresh the item.
TEST(DocumentCallback, DryingTimeButtonOpensTheSliderOfItsOptions) {
  HMODULE ui = LoadLibraryExW(cvx::base::Utf8ToWide(cvtest::BuildLibDir() + "/cvxui.so").c_str(), nullptr,
                              LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(ui, nullptr);
  {
    CallbackSheet cs({{"CVDryTime", Options({u"0", u"5", u"10"}), 0, 0},
                      {"CVDryTimeOption", Options({u"FALSE", u"TRUE"}), 0, 1}},
                     CV_PDL_PCL3);
    cs.caller.hModule = ui;
    std::u16string caption;
    cvx::testing::PushModalScript([&](HWND dlg) {
      caption = [&] {
        WCHAR sz[128] = {};
        GetWindowTextW(GetDlgItem(dlg, 733), sz, 128);
        return std::u16string(sz);
      }();
      HWND bar = GetDlgItem(dlg, 731);
      for (HWND h = GetWindow(dlg, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
        WCHAR sz[64] = {};
        GetClassNameW(h, sz, 64);
        if (std::u16string(sz) == u"msctls_trackbar32") bar = h;
      }
      SendMessageW(bar, TBM_SETPOS, TRUE, 3);
      SendMessageW(dlg, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 3), reinterpret_cast<LPARAM>(bar));
      EXPECT_TRUE(cvx::testing::ClickWindow(GetDlgItem(dlg, IDOK)));
      cvx::testing::PumpMessages();
    });
    EXPECT_EQ(cs.Call(CPSUICB_REASON_EXTPUSH, &cs.sheet.Item("CVDryTimeOption")), CPSUICB_ACTION_OPTIF_CHANGED);
    cvx::testing::ClearModalScripts();
    EXPECT_EQ(caption, u"10");
    EXPECT_EQ(cs.sheet.Item("CVDryTime").Sel, 2);
  }
  FreeLibrary(ui);
}

}  // namespace
