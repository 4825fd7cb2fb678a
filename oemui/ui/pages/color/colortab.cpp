// The Color page's procedure: set-up, activation, leaving, apply and
// cancel, the commands of its controls, painting and context help, its
// captions and the change test that tells the sheet whether it differs.
#include <cstring>
#include <new>

#include "common/help.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/device/alertsource.h"
#include "oemui/ui/device/alertwnd.h"
#include "oemui/ui/pages/color/colordialogs.h"
#include "oemui/ui/pages/color/colorpage_util.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/xml/xmlrules.h"

using namespace cvcolor;

// Runs the Color page of the printer's property sheet, from filling its controls to reporting its
// result. Messages reach IPageProc, which finds the page's objects through the parameter block in
// DWLP_USER and passes the work to helpers. Choices go into the context's m_UIState and option
// items; BNotifySheetIfChanged then compares them with the private DEVMODE and the cached
// selections and tells the sheet. WM_INITDIALOG must come first, as it stores the block and caches
// the control handles the helpers use. The untyped apv slots are cast by position, so whoever
// fills them must keep this order.
CVCOLORPAGE ColorPageOf(CVPAGEPARAMS* pParams) {
  if (pParams == nullptr) return {};
  return {static_cast<CCVColorTab*>(pParams->apv[0]), static_cast<CCVUIContext*>(pParams->apv[1]),
          static_cast<CCVPageSketch*>(pParams->apv[2]), static_cast<CVSHEETINFO*>(pParams->apv[3]),
          static_cast<CCVOemUI*>(pParams->apv[4])};
}

CCVColorTab::CCVColorTab() = default;

// WM_DESTROY releases the alert window as well, so the call must bear being made twice.
CCVColorTab::~CCVColorTab() { VReleaseAlertWindow(); }

namespace {

// Every control the page keeps a handle of (the logo holder, the pure-black
// box and the alert controls are looked up when needed).
constexpr int kCachedControls[] = {
    IDC_GB_HUEGUARD, IDC_RB_AUTO, IDC_RB_MANUAL, IDC_BUT_OPT, IDC_BTN_HELP, IDC_CHK_GRAYSCALE,
    IDC_CHK_PRINTINSEPIA, IDC_BTN_PREVIEW_LAND, IDC_BTN_PREVIEW_PORT, IDC_GB_CMYK_INKS, IDC_CBO_CMYK_INKS,
    IDC_GB_COLOR_SPACE, IDC_CBO_RGB, IDC_RB_HIGHQUALITY, IDC_RB_BLACKONLY, IDC_RB_PHOTOCOPY, IDC_CBO_RGB_COLOR,
    IDC_INPUT_COLORSPACE, IDC_BTN_FACTORY_DEFAULTS, IDC_BTN_PRINTER_SERVICES, IDC_CHK_BLACK_POINT,
    IDC_RB_APP_MANAGED_COLORS, IDC_RB_INPUTPROFILES, IDC_CBO_CMYK, IDC_STA_RGB, IDC_CHK_PANTONE, IDC_STA_CMYK,
    IDC_CHK_SHOW_PREVIEW_FIN, IDC_CBO_INTENT, IDC_CBO_PRINT_CART, IDC_STA_INTENT, IDC_STA_PRINT_CART,
    IDC_STA_ICM_PROFILE, IDC_STA_PROFILENAME, IDC_BTN_ADV_COLOR_SETTING, IDC_STA_EMULATEPRINTER, IDC_STA_PROFILE,
    IDC_CBO_EMULATEPRINTER, IDC_STA_CMYK_COLOR, IDC_STA_RGB_COLOR, IDC_PREVIEW_DIMENSIONS, IDC_PREVIEW_DOCSIZE,
    IDC_STA_INPUTSPACE, IDC_RB_PRINTINCOLOR, IDC_RB_APPLN_MANAGED_SUI, IDC_CBO_GRAYSCALE, IDC_RB_PRINTER_MANAGED,
    IDC_STA_COLOR_MANAGEMENT, IDC_GB_COLOR_OPTIONS, IDC_RB_MONO, IDC_RB_COLOR, IDC_CBO_NEUTRAL_GRAYS,
    IDC_STA_NEUTRAL_GRAYS, IDC_STA_MONO_ICON, IDC_STA_COLOR_ICON, IDC_BTN_ADV_COLOR_ADJUST_SETTINGS,
    IDC_CHK_ADV_COLOR_ADJUSTMENTS,
};

// Topic opened by the page's Help button.
constexpr int kHelpTopicPage = 15400;
// Replaces a control's own topic in the help table when its setting is locked by the printer's
// preconfiguration.
constexpr int kHelpTopicLocked = 15147;

// DWLP_USER stays zero until WM_INITDIALOG has stored the block. Earlier messages therefore get an
// empty record, which IPageProc turns away.
CVCOLORPAGE PageFromWindow(HWND hDlg) {
  return ColorPageOf(reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER)));
}

// The sheet parameters and their private DEVMODE, else ERROR_INVALID_DATA.
bool CtHasSheet(const CVCOLORPAGE& pg) {
  // Callers such as BNotifySheetIfChanged dereference the private DEVMODE right after this test,
  // so all four pointers have to be checked here.
  if (pg.pPage == nullptr || pg.pContext == nullptr || pg.pPage->m_pSheetParam == nullptr ||
      pg.pPage->m_pSheetParam->pOEMDM == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

HANDLE CtPrinter(const CCVColorTab* pPage) {
  return pPage->m_pSheetParam != nullptr ? pPage->m_pSheetParam->hPrinter : nullptr;
}

// The sketch computes the rectangle from the two controls; passing the same id twice covers a
// single control. Without a sketch nothing is redrawn.
void CtInvalidate(const CVCOLORPAGE& pg, HWND hDlg, int idFirst, int idSecond, BOOL fErase) {
  if (pg.pSketch == nullptr) return;
  RECT rc{};
  pg.pSketch->VGetInvalidateRect(hDlg, idFirst, idSecond, &rc);
  InvalidateRect(hDlg, &rc, fErase);
}
void CtInvalidatePicture(const CVCOLORPAGE& pg, HWND hDlg, BOOL fErase = TRUE) {
  CtInvalidate(pg, hDlg, IDC_BTN_PREVIEW_LAND, IDC_BTN_PREVIEW_PORT, fErase);
}
void CtInvalidateDimensions(const CVCOLORPAGE& pg, HWND hDlg) {
  CtInvalidate(pg, hDlg, IDC_PREVIEW_DIMENSIONS, IDC_PREVIEW_DIMENSIONS, FALSE);
}

// Without sheet information the table is empty, with a count of 0, and the text methods can still
// be called.
CVPAPERTABLE CtPaperTable(const CVSHEETINFO* pInfo) {
  if (pInfo == nullptr) return {0, nullptr, nullptr};
  return {pInfo->cPapers, pInfo->pwPaperIds, pInfo->pPaperSizes};
}

// The position of the page among the plug-in's pages in this sheet.
int CtPageIndex(const CVCOLORPAGE& pg) {
  return pg.pContext->IGetPageIndex(Private(pg.pPage), CV_PAGE_COLOR);
}

void CtUpdatePrinterServices(const CVCOLORPAGE& pg) {
  ShowIf(pg.pPage->H(IDC_BTN_PRINTER_SERVICES), CCVCommon::BGetToolboxPath(CtPrinter(pg.pPage)) != FALSE);
}

// The roll limits the helper document gives for the page sketch.
void CtBuildPaperSourceSummary(const CVCOLORPAGE& pg) {
  // Needs the plug-in for its rules and the sketch as receiver. If the helper document gives no
  // limits, the sketch keeps what it had.
  if (pg.pPlugin == nullptr || pg.pSketch == nullptr) return;
  CVROLLLIMITTEXTS limits;
  if (!pg.pContext->BBuildPaperSourceSummary(&pg.pPlugin->m_XmlRules, &limits)) return;
  LPCWSTR psz[5];
  // These pointers lead into limits and are valid only until this function returns.
  for (int i = 0; i < 5; i++) psz[i] = limits.aszText[i].c_str();
  pg.pSketch->VSetRollLimits(&psz[0], &psz[1], &psz[2], &psz[3], &psz[4]);
}

// Help for the control a WM_HELP or WM_CONTEXTMENU names; disabled
// controls inside the group boxes have help too.
void CtShowHelp(const CVCOLORPAGE& pg, HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  static const int kGroupBoxes[] = {IDC_GB_HUEGUARD, IDC_GB_CMYK_INKS, IDC_GB_COLOR_OPTIONS, IDC_GB_COLOR_SPACE, 0};
  HWND hwnd = CCVUIBase::HGetHelpTarget(hDlg, uMsg, wParam, lParam, kGroupBoxes);
  if (hwnd == nullptr) return;
  // Zeroed first, then filled anew for every request, because topics depend on locks, orientation
  // and pages per sheet at that moment.
  int aTable[CCVColorTab::kHelpEntries][2] = {};
  pg.pPage->VBuildHelpIdTable(aTable, nullptr);
  CCVUIBase::BShowControlHelp(hwnd, aTable, CCVColorTab::kHelpEntries, Private(pg.pPage)->szHelpPath);
}

// The orientation toggle of a click on the page picture.
void CtToggleOrientation(const CVCOLORPAGE& pg, HWND hDlg) {
  CCVColorTab& page = *pg.pPage;
  CCVUIContext& ctx = *pg.pContext;
  PRIVATEDEVMODE& s = ctx.m_UIState;
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  // Option index for the items below: 0 is portrait, 1 is landscape.
  int iNew = 0;
  if (s.sOrientation == DMORIENT_LANDSCAPE) {
    s.sOrientation = DMORIENT_PORTRAIT;
    iNew = 0;
  } else {
    s.sOrientation = DMORIENT_LANDSCAPE;
    iNew = 1;
  }
  if (s.dwPDLType == CV_PDL_PS) {
    // Reads the old option and selects the other one. A value that is neither of the two is left
    // alone, yet the current option is still sent to the plug-in.
    std::u16string o = Option(&ctx, u"CVOrientation");
    if (o == u"CVOrientationLandscape") SelectIndex(&ctx, u"CVOrientation", 0);
    else if (o == u"CVOrientationPortrait") SelectIndex(&ctx, u"CVOrientation", 1);
    if (pg.pPlugin != nullptr) pg.pPlugin->VApplyDocUISetting(u"CVOrientation", Option(&ctx, u"CVOrientation").c_str(), 0);
  }
  OPTITEM* pOwn = nullptr;
  // Where the plug-in has its own item 103, it is selected and marked as changed in addition to
  // the system's orientation item.
  if (CCVCommon::IFindOEMItemByDMPubID(p, 103, &pOwn) == CV_OPT_OK && pOwn != nullptr) {
    CCVCommon::ISelectItemOptionByDMPubID(p, 103, 0, iNew);
    pOwn->Sel = iNew;
    pOwn->Flags |= OPTIF_CHANGED;
  }
  CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_ORIENTATION, 0, iNew);
  if (pg.pPlugin != nullptr) {
    pg.pPlugin->VApplyDocUISetting(u"Orientation", Option(&ctx, u"Orientation").c_str(), 0);
    // Staples depend on the orientation, so the macro is run with the current staple choice. The
    // feature's name differs between PostScript and the other page languages.
    std::u16string staple = Option(&ctx, page.m_pSheetParam != nullptr && IsPostScript(&page) ? u"StapleLocation"
                                                                                             : u"Stapling");
    if (pg.pPlugin->m_XmlRules.BIsLoaded())
      pg.pPlugin->m_XmlRules.BCallMacro(u"macro_StaplingConstraints", staple.c_str(), p);
  }
  page.BNotifySheetIfChanged(hDlg, nullptr);
  if (ctx.BIsWidebedPrinter()) {
    CVPAPERTABLE table = CtPaperTable(pg.pInfo);
    page.VSetPrintedOnText(&s, &table, page.H(IDC_PREVIEW_DIMENSIONS), page.m_SketchState.nMarginKind);
    CtInvalidateDimensions(pg, hDlg);
    page.BSetDocumentSizeText(&s, &table, page.H(IDC_PREVIEW_DOCSIZE));
    CtInvalidate(pg, hDlg, IDC_PREVIEW_DOCSIZE, IDC_PREVIEW_DOCSIZE, FALSE);
  }
  CtInvalidatePicture(pg, hDlg);
  // Two or four pages per sheet turn the sheet against the page, so the picture buttons swap
  // roles. Landscape with one page focuses the LAND button, landscape with two pages the PORT
  // button; VBuildHelpIdTable uses the same rule.
  const bool twoOrFour = s.dwPagesPerSheet == 2 || s.dwPagesPerSheet == 4;
  int idFocus;
  if (s.sOrientation == DMORIENT_LANDSCAPE) idFocus = twoOrFour ? IDC_BTN_PREVIEW_PORT : IDC_BTN_PREVIEW_LAND;
  else idFocus = twoOrFour ? IDC_BTN_PREVIEW_LAND : IDC_BTN_PREVIEW_PORT;
  if (HWND h = page.H(idFocus)) SetFocus(h);
}

// The alert area again after a change of the printer's media.
void CtRefreshAlerts(const CVCOLORPAGE& pg) {
  if (pg.pPlugin == nullptr) return;
  if (pg.pContext->BIsAutoConfigurationInstalled()) return;
  if (pg.pContext->BIsWidebedPrinter()) pg.pPlugin->VRefreshInstalledRolls();
}

// The factory defaults of the colour settings, after the user agreed.
void CtFactoryDefaults(const CVCOLORPAGE& pg, HWND hDlg) {
  CCVColorTab& page = *pg.pPage;
  CCVUIContext& ctx = *pg.pContext;
  CVPAGEPARAMS* pParams = &page.m_Params;
  if (ctx.IShowConfirmBox(5157, 5162, 5163, MB_OKCANCEL, hDlg) == IDOK && pg.pPlugin != nullptr) {
    CCVOemUI& plugin = *pg.pPlugin;
    Enable(page.H(IDC_CBO_GRAYSCALE), false);
    // Applies three times with the media type macros between: apply, macros, apply, macros, apply.
    // The last pass is an apply, so its values stand over what the macros changed.
    for (int i = 0; i < 3; i++) {
      plugin.m_QuickSets.VApplySelectedColor(nullptr, nullptr, nullptr, &plugin);
        if (i < 2) VRunMediaTypeMacros(&plugin.m_XmlRules, ctx.m_pOEMUIParam);
    }
    ctx.m_fMinimizeMarginsChanged = FALSE;
    // The controls still show the old choices at this point; these calls bring them in line with
    // the reset state before texts and picture are updated.
    page.VUpdateColorControls(pParams);
    page.VShowColorSpaceControls(pParams);
    page.VApplyInputColorSpace(pParams);
    page.VUpdateSepiaForColorSpace(pParams);
    page.VEnableQkdProfileControls(pParams);
    page.VShowQualityGroupGray(pParams);
    if (ctx.BIsWidebedPrinter()) {
      CVPAPERTABLE table = CtPaperTable(pg.pInfo);
      page.VSetPrintedOnText(&ctx.m_UIState, &table, page.H(IDC_PREVIEW_DIMENSIONS), page.m_SketchState.nMarginKind);
    }
    CtBuildPaperSourceSummary(pg);
    const PRIVATEDEVMODE* pdm = Private(&page);
    // With the shortcuts page in use, settings that differ from the chosen set mark the shortcut
    // as modified.
    if (pdm->dwShowShortcutsPage != 0 && plugin.m_QuickSets.BCheckPageAgainstSet(ctx.m_UIState))
      ctx.m_UIState.dwShortcutModified = 1;
    if (!CCVCommon::BIsLocalPrinter(CtPrinter(&page))) Select(&ctx, u"CVPrintPreview", u"False");
    HWND hList = page.H(IDC_CBO_GRAYSCALE);
    if (OPTITEM* pItem = Item(&ctx, u"CVPrintInGrayScale"); pItem != nullptr && pItem->pOptType != nullptr) {
      ShowWindow(hList, SW_SHOW);
      SendMessageW(hList, CB_RESETCONTENT, 0, 0);
      const int count = pItem->pOptType->Count;
      for (int i = 0; i < count; i++) {
        const OPTPARAM& op = pItem->pOptType->pOptParam[i];
        // Hidden options and options without a name get no row, so a row number can be lower than
        // the option's index.
        if ((op.Flags & OPTPF_HIDE) || op.pData == nullptr) continue;
        SendMessageW(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(op.pData));
      }
      SendMessageW(hList, CB_SETCURSEL, (WPARAM)(count - 3), 0);
      std::u16string selected;
      if (pItem->Sel >= 0 && pItem->Sel < count && pItem->pOptType->pOptParam[pItem->Sel].pData != nullptr)
        selected = pItem->pOptType->pOptParam[pItem->Sel].pData;
      // The list can be used only while one of the two gray modes is selected; with any other
      // option it is shown but disabled.
      Enable(hList, selected == u"BlackOnly" || selected == u"HighQuality");
    } else {
      Hide(hList);
    }
    CtInvalidatePicture(pg, hDlg, FALSE);
  }
  CtRefreshAlerts(pg);
}

// A modal colour dialog's end: the change test after OK.
void CtAfterDialog(const CVCOLORPAGE& pg, HWND hDlg, INT_PTR r, bool fApplySpace) {
  if (r != IDOK) return;
  if (fApplySpace) pg.pPage->VApplyInputColorSpace(&pg.pPage->m_Params);
  pg.pPage->BNotifySheetIfChanged(hDlg, nullptr);
}

// Application-managed or printer-managed colours chosen on the simplified page.
void CtColorManagement(const CVCOLORPAGE& pg, HWND hDlg, bool fApplication) {
  CCVColorTab& page = *pg.pPage;
  CCVUIContext& ctx = *pg.pContext;
  CVPAGEPARAMS* pParams = &page.m_Params;
  Select(&ctx, u"CVColorMgmtOptions", fApplication ? u"ApplicationManagedColors" : u"PrinterManagedColors");
  if (IsSimplified(&ctx) && ctx.BIsWidebedPrinter()) {
    struct Pair {
      LPCWSTR feature;
      int label, list;
    };
    const Pair pairs[] = {{u"CVCMYK", IDC_STA_CMYK, IDC_CBO_CMYK},
                          {u"CVRGB", IDC_STA_RGB, IDC_CBO_RGB},
                          {u"CVIntent", IDC_STA_INTENT, IDC_CBO_INTENT}};
    if (IsPostScript(&page)) {
      page.VApplyProfileSelection(pParams, fApplication);
      // Only features the printer has are touched, label and list together, so the two never
      // differ in state.
      for (const Pair& pr : pairs)
        if (Exists(&ctx, pr.feature)) {
          Enable(page.H(pr.label), !fApplication);
          Enable(page.H(pr.list), !fApplication);
        }
      if (fApplication) {
        if (Exists(&ctx, u"CVBlackPoint")) {
          Enable(page.H(IDC_CHK_BLACK_POINT), false);
          Check(page.H(IDC_CHK_BLACK_POINT), false);
        }
      } else {
        // Black point compensation is offered only with the relative colorimetric intent; for
        // another intent the box is disabled and its check removed.
        const bool rel = Option(&ctx, u"CVIntent") == u"RELCOLORIMETRIC";
        Enable(page.H(IDC_CHK_BLACK_POINT), rel);
        if (!rel) Check(page.H(IDC_CHK_BLACK_POINT), false);
        if (ctx.m_UIState.dwPDLType == CV_PDL_PS) page.VSyncColorMgmtWithRgb(pParams);
      }
    } else if (fApplication) {
      // Falls back to the first colour space, shows it in the list, and then locks list and
      // profile name.
      SelectIndex(&ctx, u"CVInputColorSpace", 0);
      Bind(&ctx, u"CVInputColorSpace", page.H(IDC_INPUT_COLORSPACE), 2);
      page.VFillInputColorSpaceCombo(pParams, TRUE);
      Enable(page.H(IDC_INPUT_COLORSPACE), false);
      Enable(page.H(IDC_STA_PROFILENAME), false);
      // Gives the emulation list an entry that stands for no printer. It is appended and the last
      // row selected: with 3 rows before, the count becomes 4 and row 3 is chosen. A sorted list
      // would break this.
      if (Select(&ctx, u"CVEmulatedPrinters", u"EmulatedPrinters_dummy_option") == CV_OPT_OK) {
        HWND hList = page.H(IDC_CBO_EMULATEPRINTER);
        SendMessageW(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"EmulatedPrinters_dummy_option"));
        LRESULT n = SendMessageW(hList, CB_GETCOUNT, 0, 0);
        if (n > 0) SendMessageW(hList, CB_SETCURSEL, (WPARAM)(n - 1), 0);
        if (IsVisible(hList)) {
          Hide(hList);
          Hide(page.H(IDC_STA_EMULATEPRINTER));
        }
      }
    } else {
      Enable(page.H(IDC_INPUT_COLORSPACE), true);
      page.VFillInputColorSpaceCombo(pParams, FALSE);
      // The emulated printer matters only for the PRINTEREMULATION colour space; with another one,
      // its list and label are hidden.
      if (Option(&ctx, u"CVInputColorSpace") != u"PRINTEREMULATION" && IsVisible(page.H(IDC_CBO_EMULATEPRINTER))) {
        Hide(page.H(IDC_CBO_EMULATEPRINTER));
        Hide(page.H(IDC_STA_EMULATEPRINTER));
      }
    }
  }
  page.BNotifySheetIfChanged(hDlg, nullptr);
  // DMICMMETHOD_NONE in the public DEVMODE tells Windows that colour matching is not left to the
  // system, so it does not convert colours a second time.
  if (fApplication && page.m_pSheetParam->pPublicDM != nullptr) {
    page.m_pSheetParam->pPublicDM->dmICMMethod = DMICMMETHOD_NONE;
  }
}

// Builds the page once, in a fixed order: store the block, cache the handles, fill the lists, lay
// out, synchronise, apply locks, set texts. Steps that test a control's visibility or check mark
// depend on the ones before them.
INT_PTR CtOnInitDialog(HWND hDlg, LPARAM lParam) {
  const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
  // The parameter block arrives in the lParam of the property sheet page.
  auto* pParams = psp != nullptr ? reinterpret_cast<CVPAGEPARAMS*>(psp->lParam) : nullptr;
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (pg.pPage == nullptr || pg.pContext == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  CCVColorTab& page = *pg.pPage;
  CCVUIContext& ctx = *pg.pContext;
  // 1
  if (pg.pPlugin != nullptr) page.m_hResourceModule = pg.pPlugin->m_hResourceModule;
  // Tested before DWLP_USER is set: if it fails, the window keeps no block and later messages that
  // need one are turned away.
  if (!CtHasSheet(pg)) return 0;
  page.m_pOEMUIParam = ctx.m_pOEMUIParam;
  SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
  // 2, 3
  page.VCacheControlHandles(hDlg);
  CtUpdatePrinterServices(pg);
  page.VSaveControlRects(hDlg);
  // 4
  if (!ctx.m_fCaptionAppended) {
    ctx.BAppendVersionToCaption(hDlg);
    ctx.m_fCaptionAppended = TRUE;
  }
  // 5
  page.VShowAvailableColorControls(pParams);
  page.VFillCartridgeCombo(pParams);
  page.VFillEmulationCombo(pParams);
  page.VShowColorSpaceControls(pParams);
  page.VApplyInputColorSpace(pParams);
  page.VUpdateIcmMethod(pParams);
  page.VUpdateIcmIntent(pParams);
  // 6, 7
  const bool fSimplified = IsSimplified(&ctx);
  const bool fWidebed = ctx.BIsWidebedPrinter() != FALSE;
  if (pg.pSketch != nullptr) page.VSetRollWidthOverride(pg.pSketch->FGetRollWidth());
  // 8
  if (fWidebed) {
    // Wide-bed pages are laid out in one of two ways: the full page closes the gaps of its missing
    // groups, the simplified page has one arrangement of its own.
    if (!fSimplified) {
      page.VLayoutWithoutHueGuard(pParams);
      page.VLayoutSepia(pParams);
      page.VLayoutColorSpaceGroup(pParams);
    } else {
      page.VLayoutSimplifiedPage(pParams);
    }
  }
  // 9
  page.VSyncControls(pParams, 0);
  page.VUpdateSepiaForColorSpace(pParams);
  page.VEnableQkdProfileControls(pParams);
  // 10
  if (fSimplified) {
    if (fWidebed) {
      page.m_fSimplifiedWidebed = TRUE;
      page.m_fPureBlack = IsOption(&ctx, u"CVColorOptions", u"PureBlack") ? TRUE : FALSE;
    }
    // The pure-black box is not among the cached controls, so it is looked up directly. It appears
    // only if the printer has the feature.
    ShowIf(GetDlgItem(hDlg, IDC_CHK_BLACKONLY),
           CCVUIBase::BFeatureHasOption(ctx.m_pOEMUIParam, u"CVPureBlackAndWhite") != FALSE);
  }
  // 11, 12
  page.VShowAdvColorAdjustments(pParams);
  // Grayscale, colour and sepia exclude each other. When grayscale is checked, the other two
  // marks, the sepia flag and the sepia option are cleared.
  if (Checked(page.H(IDC_CHK_GRAYSCALE))) {
    Check(page.H(IDC_RB_PRINTINCOLOR), false);
    Check(page.H(IDC_CHK_PRINTINSEPIA), false);
    ctx.m_UIState.dwColorWord196 = 0;
    page.ISelectSepia(pParams, FALSE);
    // Manual duplex allows only the high-quality gray mode; the same limit is set again wherever
    // grayscale gets selected.
    if (ctx.m_UIState.dwManualDuplex != 0) page.VRestrictGrayscaleToHighQuality(pParams);
  }
  // 13, 14
  page.VApplyColorLocks(pParams);
  page.VShowQualityGroupGray(pParams);
  CCVUIBase::VSubclassDimensionsLabel(hDlg);
  CCVUIBase::VSubclassDocSizeLabel(hDlg);
  CtBuildPaperSourceSummary(pg);
  // 16, 17, 18
  if (IsOption(&ctx, u"CVBorderLessPhoto", u"TRUE")) page.VRestrictGrayscaleToHighQuality(pParams);
  // Must follow layout and locks, since many captions are set only on controls that are visible at
  // that moment.
  page.VSetControlTexts(pParams);
  // The starting value for the change test: BNotifySheetIfChanged compares the CVColorOptions
  // index with it, and CtOnApply renews it.
  page.m_iColorOptionsIndex = OptionIndex(&ctx, u"CVColorOptions");
  // 19
  page.BCreateAlertWindow(CtPrinter(&page), hDlg, pg.pPlugin);
  // 20
  OSVERSIONINFOW os{};
  // The size must be filled in before the call, or GetVersionExW fails.
  os.dwOSVersionInfoSize = sizeof os;
  // Windows before version 6 gets the question mark button in the caption for context help.
  if (GetVersionExW(&os) && os.dwMajorVersion < 6)
    SetWindowLongPtrW(hDlg, GWL_EXSTYLE, GetWindowLongPtrW(hDlg, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
  // 21
  if (Exists(&ctx, u"CVEWSPrintPreview") && !Exists(&ctx, u"CVPrintPreview")) {
    SelectIndex(&ctx, u"CVEWSPrintPreview", 0);
    Hide(page.H(IDC_CHK_SHOW_PREVIEW_FIN));
  }
  // 22
  page.BApplyTicketColorManagement(pParams);
  return 0;
}

// Brings the page up to date each time it is shown, because other pages of the sheet work on the
// same context. It repeats much of the set-up, but not the layout, caption or alert window.
void CtOnSetActive(const CVCOLORPAGE& pg, HWND hDlg) {
  CCVColorTab& page = *pg.pPage;
  CCVUIContext& ctx = *pg.pContext;
  CVPAGEPARAMS* pParams = &page.m_Params;
  CtUpdatePrinterServices(pg);
  page.VShowColorSpaceControls(pParams);
  page.VApplyInputColorSpace(pParams);
  page.VUpdateIcmMethod(pParams);
  page.VUpdateIcmIntent(pParams);
  page.VFillCartridgeCombo(pParams);
  HWND hGray = page.H(IDC_CBO_GRAYSCALE);
  // The list is shown only if the feature can be bound to it, that is, if the printer has gray
  // modes.
  if (hGray != nullptr) ShowIf(hGray, Bind(&ctx, u"CVPrintInGrayScale", hGray, 1) == CV_OPT_OK);
  page.VSyncControls(pParams, 0);
  page.VUpdateSepiaForColorSpace(pParams);
  page.VEnableQkdProfileControls(pParams);
  page.VShowAdvColorAdjustments(pParams);
  if (Checked(page.H(IDC_CHK_GRAYSCALE))) {
    Check(page.H(IDC_RB_PRINTINCOLOR), false);
    Check(page.H(IDC_CHK_PRINTINSEPIA), false);
    // Clears sepia in the state as well as on screen, so that a grayscale choice does not leave a
    // sepia flag behind.
    ctx.m_UIState.dwColorWord196 = 0;
    if (hGray != nullptr) Bind(&ctx, u"CVPrintInGrayScale", hGray, 3);
    page.ISelectSepia(pParams, FALSE);
    Enable(hGray, true);
    if (ctx.m_UIState.dwManualDuplex != 0) page.VRestrictGrayscaleToHighQuality(pParams);
  }
  page.VShowQualityGroupGray(pParams);
  const int iIndex = CtPageIndex(pg);
  // Keeps the highest index shown so far. If pages 0 and 2 were opened and this one is 2,
  // CtOnApply treats it as the last page.
  if (ctx.m_iHighestPageIndex < iIndex) ctx.m_iHighestPageIndex = iIndex;
  if (ctx.BIsWidebedPrinter()) {
    page.VUpdatePreviewState(pParams);
    CVPAPERTABLE table = CtPaperTable(pg.pInfo);
    const PRIVATEDEVMODE& s = ctx.m_UIState;
    page.VSetPrintedOnText(&s, &table, page.H(IDC_PREVIEW_DIMENSIONS), page.m_SketchState.nMarginKind);
    CtInvalidateDimensions(pg, hDlg);
    HWND hDoc = page.H(IDC_PREVIEW_DOCSIZE);
    // The document size is worth showing only when it can differ from the printed size. At 100
    // percent without fitting it is hidden; at 75 percent it is shown.
    if (s.dwFitToOtherSize == 1 || s.sScaling != 100) {
      Show(hDoc);
      page.BSetDocumentSizeText(&s, &table, hDoc);
      CtInvalidate(pg, hDlg, IDC_PREVIEW_DOCSIZE, IDC_PREVIEW_DOCSIZE, FALSE);
    } else {
      Hide(hDoc);
    }
  }
  CtInvalidatePicture(pg, hDlg);
  if (IsOption(&ctx, u"CVBorderLessPhoto", u"TRUE")) page.VRestrictGrayscaleToHighQuality(pParams);
  // In sepia the button for more options is disabled but kept visible, overriding what the calls
  // above may have set.
  if (Checked(page.H(IDC_CHK_PRINTINSEPIA))) {
    Enable(page.H(IDC_BTN_ADV_COLOR_SETTING), false);
    Visible(page.H(IDC_BTN_ADV_COLOR_SETTING), true);
  }
  if (pg.pPlugin != nullptr) {
    pg.pPlugin->BSetFeatureControlValue(u"CVPrintInGrayScale", hDlg, IDC_CBO_GRAYSCALE);
    int iCancel = 0;
    // Checked on each activation, since the media type may have been changed on another page.
    pg.pPlugin->BCheckFeatureConstraint(u"MediaType", hDlg, &iCancel);
  }
}

// Resolves conflicts first, then reports the page's result. Work needed once per sheet is done by
// the page with the highest index shown: balance and synchronisation before the report, export
// after it.
LRESULT CtOnApply(const CVCOLORPAGE& pg) {
  CCVColorTab& page = *pg.pPage;
  CCVUIContext& ctx = *pg.pContext;
  CVPAGEPARAMS* pParams = &page.m_Params;
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  const int iIndex = CtPageIndex(pg);
  const bool fLast = iIndex == ctx.m_iHighestPageIndex;
  if (pg.pPlugin != nullptr) pg.pPlugin->m_QuickSets.VClearModifiedName();
  // Must come before the report, so that the reported selections are the resolved ones.
  ctx.VResolveConstrainedSelections();
  ctx.IRenotifyConstrainedSelections();
  // a changed cartridge selection is kept for the printer's configuration
  if (OPTITEM* pCart = Item(&ctx, u"CVInstalledPrintCartridges");
      pCart != nullptr && pCart->Sel != ctx.ICachedSelection(u"CVInstalledPrintCartridges"))
    CCVColorTab::BSetPrinterDataFlag(u"PrintCartrigesModified", 1, CtPrinter(&page));
  if (fLast) {
    page.VResetBalanceValues(pParams);
    if (pg.pPlugin != nullptr) pg.pPlugin->VSyncAfterPageChange();
  }
  OPTITEM* pForm = nullptr;
  // A form item that was not found is passed on as null, whatever the search left in the pointer.
  if (CCVCommon::IFindOptItemByDMPubID(p, DMPUB_FORMNAME, 0, &pForm) != CV_OPT_OK) pForm = nullptr;
  const LRESULT lResult = page.LReportSheetResult(iIndex, pForm);
  if (fLast && pg.pPlugin != nullptr) pg.pPlugin->VExportPreConfiguration(u"Printing/");
  // The applied option becomes the new starting value, so the page does not count as changed right
  // after Apply.
  page.m_iColorOptionsIndex = OptionIndex(&ctx, u"CVColorOptions");
  return lResult;
}

// Handles list selections, then opening lists, then clicks. Most branches change the state, adjust
// dependent controls and end with the change test; the return value 1 or 0 goes back as the dialog
// procedure's answer.
INT_PTR CtOnCommand(const CVCOLORPAGE& pg, HWND hDlg, WORD id, WORD code) {
  CCVColorTab& page = *pg.pPage;
  CCVUIContext& ctx = *pg.pContext;
  CVPAGEPARAMS* pParams = &page.m_Params;
  PRIVATEDEVMODE& s = ctx.m_UIState;
  HWND hCtl = GetDlgItem(hDlg, id);
  // Read after the click, so for an automatic check box this is already the new state.
  const bool checked = Checked(hCtl);
  auto notify = [&] { page.BNotifySheetIfChanged(hDlg, pParams); };

  if (code == CBN_SELCHANGE) {
    struct Bound {
      int id;
      LPCWSTR feature;
    };
    static const Bound kLists[] = {
        {IDC_CBO_CMYK_INKS, u"CMYKInks"},         {IDC_CBO_RGB, u"CVRGB"},
        {IDC_CBO_RGB_COLOR, u"RGBColor"},         {IDC_INPUT_COLORSPACE, u"CVInputColorSpace"},
        {IDC_CBO_CMYK, u"CVCMYK"},                {IDC_CBO_INTENT, u"CVIntent"},
        {IDC_CBO_PRINT_CART, u"CVInstalledPrintCartridges"}, {IDC_CBO_EMULATEPRINTER, u"CVEmulatedPrinters"},
        {IDC_CBO_GRAYSCALE, u"CVPrintInGrayScale"}, {IDC_CBO_NEUTRAL_GRAYS, u"CVNeutralGrays"},
    };
    // The table ties each list to its feature. A list that is missing here has its selection
    // ignored.
    for (const Bound& b : kLists) {
      if (b.id != id) continue;
      Bind(&ctx, b.feature, hCtl, 3);
      switch (id) {
        case IDC_CBO_RGB:
          if (s.dwPDLType == CV_PDL_PS) page.VSyncColorMgmtWithRgb(pParams);
          break;
        case IDC_INPUT_COLORSPACE:
          page.VOnInputColorSpaceChanged(pParams, hDlg);
          // Returns at once, without the shared change test that the other lists run after the
          // switch.
          return 0;
        case IDC_CBO_INTENT:
          page.VEnableQkdProfileControls(pParams);
          break;
        case IDC_CBO_PRINT_CART:
          page.VShowIcmProfile(pParams);
          break;
        case IDC_CBO_EMULATEPRINTER:
          page.VEnableQkdProfileControls(pParams);
          CtInvalidateDimensions(pg, hDlg);
          CtInvalidatePicture(pg, hDlg);
          break;
        default:
          break;
      }
      notify();
      return 0;
    }
    return 0;
  }
  if (code == CBN_DROPDOWN) {
    // These lists can hold names wider than the control, so the drop-down is widened as it opens.
    if (id == IDC_CBO_CMYK || id == IDC_CBO_EMULATEPRINTER || id == IDC_CBO_NEUTRAL_GRAYS)
      CCVUIBase::VFitComboDropWidth(hCtl);
    return 0;
  }
  // From here on only clicks count, except for the two preview labels, which pass with any code
  // not handled above.
  if (code != BN_CLICKED && id != IDC_PREVIEW_DIMENSIONS && id != IDC_PREVIEW_DOCSIZE) return 0;

  switch (id) {
    case IDC_RB_AUTO:
      s.dwColorMatchingAuto = 1;
      // Automatic matching drops manual choices: the HueGuard options return to their defaults
      // before the change test.
      page.VResetHueGuardToDefaults(pParams);
      notify();
      return 1;
    case IDC_RB_MANUAL:
      s.dwColorMatchingAuto = 0;
      notify();
      return 1;
    case IDC_BUT_OPT:
      page.VShowColorSettingsTree(pParams, hDlg);
      // Runs whichever way the sheet was closed. After a Cancel the context's list is unchanged,
      // so the settings are applied as they were.
      page.VApplyHueGuardSettings(pParams);
      notify();
      return 1;
    case IDC_BTN_HELP:
      CCVCommon::VShowHelpTopicForControl(hCtl, IDC_BTN_HELP, kHelpTopicPage, Private(&page)->szHelpPath);
      return 0;
    case IDC_CHK_GRAYSCALE:
      if (checked) {
        // Grayscale and pure black are separate states; choosing or leaving this box clears pure
        // black.
        page.m_fPureBlack = FALSE;
        page.VSelectMonochrome(pParams, hDlg);
        if (pg.pPlugin != nullptr) {
          int iCancel = 0;
          pg.pPlugin->BCheckFeatureConstraint(u"MediaType", hDlg, &iCancel);
        }
        if (s.dwManualDuplex != 0) page.VRestrictGrayscaleToHighQuality(pParams);
        page.m_fPureBlack = FALSE;
      } else {
        page.VSelectColor(pParams, hDlg);
      }
      page.VShowAdvColorAdjustments(pParams);
      CtInvalidateDimensions(pg, hDlg);
      CtInvalidatePicture(pg, hDlg);
      return 1;
    case IDC_CHK_PRINTINSEPIA:
      if (checked) {
        // Sepia is a colour mode: it switches off gray printing, clears the grayscale and colour
        // marks and disables the HueGuard settings and the gray list.
        s.dwColorWord196 = 1;
        s.dwPrintAsGray = 0;
        Check(page.H(IDC_CHK_GRAYSCALE), false);
        Check(page.H(IDC_RB_PRINTINCOLOR), false);
        Enable(page.H(IDC_BUT_OPT), false);
        Enable(page.H(IDC_CBO_GRAYSCALE), false);
        page.ISelectSepia(pParams, TRUE);
        page.m_fPureBlack = FALSE;
        // sepia prints in colour: the colour options leave pure black (or
        // gray), and the page's pure-black state follows them
        Select(&ctx, u"CVColorOptions", u"Color");
        page.VShowAdvColorAdjustments(pParams);
        std::u16string space = Option(&ctx, u"CVInputColorSpace");
        // These two spaces are not kept with sepia. The selection goes back to the first entry and
        // the list is updated to show it.
        if (space == u"MANAGEDBYAPPLN" || space == u"ADOBERGB") {
          SelectIndex(&ctx, u"CVInputColorSpace", 0);
          Bind(&ctx, u"CVInputColorSpace", page.H(IDC_INPUT_COLORSPACE), 2);
        }
      } else {
        s.dwColorWord196 = 0;
        Enable(page.H(IDC_BUT_OPT), true);
        page.ISelectSepia(pParams, FALSE);
      }
      // Runs for both directions, as the gray controls have to follow the new sepia state before
      // the colour space is applied.
      page.VShowGrayscaleModes(pParams);
      page.VUpdateGrayscaleRadios(pParams);
      page.VApplyInputColorSpace(pParams);
      notify();
      CtInvalidatePicture(pg, hDlg, FALSE);
      return 1;
    case IDC_BTN_PREVIEW_PORT:
    case IDC_BTN_PREVIEW_LAND:
      CtToggleOrientation(pg, hDlg);
      return 0;
    case IDC_RB_HIGHQUALITY:
    case IDC_RB_BLACKONLY:
    case IDC_RB_PHOTOCOPY:
      page.ISelectGrayscaleFromRadio(pParams, hCtl);
      notify();
      page.m_fPureBlack = FALSE;
      return 0;
    case IDC_BTN_FACTORY_DEFAULTS:
      CtFactoryDefaults(pg, hDlg);
      return 0;
    case IDC_BTN_PRINTER_SERVICES:
      // The result of starting the toolbox is the answer to the message.
      return ctx.BLaunchToolbox(0);
    case IDC_CHK_BLACK_POINT:
      s.dwColorWord204 = checked ? 1 : 0;
      notify();
      return 0;
    case IDC_CHK_PANTONE:
      s.dwColorWord208 = checked ? 1 : 0;
      notify();
      return 0;
    case IDC_CHK_SHOW_PREVIEW_FIN:
      // Without the CVPrintPreview feature the click changes no option; the change test still
      // runs.
      if (Exists(&ctx, u"CVPrintPreview")) SelectIndex(&ctx, u"CVPrintPreview", checked ? 1 : 0);
      notify();
      return 0;
    case IDC_BTN_ADV_COLOR_SETTING:
      CtAfterDialog(pg, hDlg, IRunAdvColorSettingsDialog(hDlg, pParams), true);
      return 0;
    case IDC_PREVIEW_DIMENSIONS:
    case IDC_PREVIEW_DOCSIZE: {
      // A click on either label switches between the two units of measure. Both texts are
      // rewritten from the same flag, so they always show the same unit.
      s.dwMetric = s.dwMetric != 0 ? 0 : 1;
      CVPAPERTABLE table = CtPaperTable(pg.pInfo);
      page.VSetPrintedOnText(&s, &table, page.H(IDC_PREVIEW_DIMENSIONS), page.m_SketchState.nMarginKind);
      page.BSetDocumentSizeText(&s, &table, page.H(IDC_PREVIEW_DOCSIZE));
      if (id == IDC_PREVIEW_DOCSIZE) CtInvalidate(pg, hDlg, IDC_PREVIEW_DOCSIZE, IDC_PREVIEW_DOCSIZE, TRUE);
      return 0;
    }
    case IDC_RB_PRINTINCOLOR:
      // Only the change to checked counts; everything below makes colour the single active mode.
      if (!checked) return 0;
      page.m_fPureBlack = FALSE;
      // Entry 0 takes the gray option out of use, together with dwPrintAsGray and the sepia flag
      // below.
      SelectIndex(&ctx, u"CVPrintInGrayScale", 0);
      Select(&ctx, u"CVColorOptions", u"Color");
      page.VShowAdvColorAdjustments(pParams);
      s.dwPrintAsGray = 0;
      s.dwColorWord196 = 0;
      page.ISelectSepia(pParams, FALSE);
      Check(page.H(IDC_CHK_GRAYSCALE), false);
      Check(page.H(IDC_CHK_PRINTINSEPIA), false);
      Enable(page.H(IDC_CBO_GRAYSCALE), false);
      // A hidden button is left as it is; only one on display is enabled again.
      if (IsVisible(page.H(IDC_BTN_ADV_COLOR_SETTING))) Enable(page.H(IDC_BTN_ADV_COLOR_SETTING), true);
      notify();
      CtInvalidateDimensions(pg, hDlg);
      CtInvalidatePicture(pg, hDlg);
      return 1;
    case IDC_RB_APPLN_MANAGED_SUI:
      if (checked) CtColorManagement(pg, hDlg, true);
      return 0;
    case IDC_RB_PRINTER_MANAGED:
      if (checked) CtColorManagement(pg, hDlg, false);
      return 0;
    case IDC_RB_APP_MANAGED_COLORS:
    case IDC_RB_INPUTPROFILES:
      // Reads both radio buttons into the state first, because the controls enabled next depend on
      // it.
      page.VReadQkdColorManagement(pParams);
      page.VEnableQkdProfileControls(pParams);
      notify();
      return 0;
    case IDC_CHK_BLACKONLY:
      if (checked) {
        page.m_fPureBlack = TRUE;
        // Pure black does not use the gray modes: their option goes to entry 0, while
        // dwPrintAsGray stays set so that the job still counts as gray.
        SelectIndex(&ctx, u"CVPrintInGrayScale", 0);
        s.dwPrintAsGray = 1;
        s.dwColorWord196 = 0;
        page.ISelectSepia(pParams, FALSE);  // sepia goes with its flag
        Select(&ctx, u"CVColorOptions", u"PureBlack");
        page.VShowAdvColorAdjustments(pParams);
      } else {
        // Clears only the page's mark. The print state and CVColorOptions are not changed by this
        // branch itself.
        page.m_fPureBlack = FALSE;
      }
      // (the person's own grey now: the colour choices come back)
      page.VShowQualityGroupGray(pParams);
      notify();
      CtInvalidateDimensions(pg, hDlg);
      CtInvalidatePicture(pg, hDlg);
      return 1;
    case IDC_RB_MONO:
      page.VSelectMonochrome(pParams, hDlg);
      page.m_fPureBlack = FALSE;
      return 1;
    case IDC_RB_COLOR:
      page.VSelectColor(pParams, hDlg);
      page.m_fPureBlack = FALSE;
      return 1;
    case IDC_CHK_ADV_COLOR_ADJUSTMENTS:
      SelectIndex(&ctx, u"CVAdvColorAdjustments", checked ? 1 : 0);
      // The settings button is usable only while the adjustments are switched on.
      Enable(page.H(IDC_BTN_ADV_COLOR_ADJUST_SETTINGS), checked);
      notify();
      return 0;
    case IDC_BTN_ADV_COLOR_ADJUST_SETTINGS:
      CtAfterDialog(pg, hDlg, IRunColorBalanceDialog(hDlg, pParams, Checked(page.H(IDC_RB_PRINTINCOLOR))), false);
      return 0;
    case IDC_BUTTON_REFRESHALERTS:
      CtRefreshAlerts(pg);
      if (pg.pPlugin != nullptr) pg.pPlugin->BRefreshMediaStatus(TRUE);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

// Sorts messages by what they need: set-up, cursor and background come before the parameter block
// is read, owner drawing needs page and context, and the rest needs the private DEVMODE too.
INT_PTR CALLBACK CCVColorTab::IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) return CtOnInitDialog(hDlg, lParam);
  if (uMsg == WM_SETCURSOR) return ISetPictureCursor(hDlg, wParam);
  // Zero leaves the background to the dialog's default handling.
  if (uMsg == WM_ERASEBKGND) return 0;
  CVCOLORPAGE pg = PageFromWindow(hDlg);
  if (pg.pPage == nullptr || pg.pContext == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  CCVColorTab& page = *pg.pPage;
  if (uMsg == WM_DRAWITEM) {
    const auto* pDraw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (pDraw == nullptr) return 0;
    if (pDraw->CtlID == IDC_BTN_PREVIEW_LAND || pDraw->CtlID == IDC_BTN_PREVIEW_PORT) {
      // The picture is not drawn here. Its area is marked as invalid, and the sketch paints it at
      // the next WM_PAINT.
      CtInvalidatePicture(pg, hDlg, TRUE);
      CtInvalidateDimensions(pg, hDlg);
      return 0;
    }
    if (pDraw->CtlID == IDC_INPUT_COLORSPACE)
      return pg.pContext->BDrawMediaComboItem(u"CVInputColorSpace", 0, pDraw, page.H(IDC_INPUT_COLORSPACE));
    return 0;
  }
  if (!CtHasSheet(pg)) return 0;
  switch (uMsg) {
    case WM_PAINT: {
      VPaintPageLogo(hDlg, page.m_hResourceModule, IDC_CVLOGO_HOLDER);
      // Brings the sketch's state up to date first, so that the picture shows the latest choices.
      page.VUpdatePreviewState(&page.m_Params);
      if (pg.pSketch != nullptr) {
        pg.pSketch->VSetState(&page.m_SketchState);
        pg.pSketch->VSetPureBlack(page.m_fPureBlack);
        pg.pSketch->VPaint();
      }
      return 0;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      CtShowHelp(pg, hDlg, uMsg, wParam, lParam);
      return 0;
    case CV_WM_ALERTLINK:
      // The link's target arrives as a string in lParam.
      if (lParam != 0) BLaunchProgram(reinterpret_cast<LPCWSTR>(lParam));
      return 0;
    case WM_COMMAND:
      return CtOnCommand(pg, hDlg, LOWORD(wParam), HIWORD(wParam));
    case WM_NOTIFY: {
      const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
      if (pHdr == nullptr) return 0;
      switch (pHdr->code) {
        case PSN_SETACTIVE:
          CtOnSetActive(pg, hDlg);
          // Answers to sheet notifications go through DWLP_MSGRESULT; here 0 accepts the
          // activation.
          SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
          return 0;
        case PSN_KILLACTIVE:
          // Mode 2 writes the controls' values into the settings before another page or the apply
          // step reads them.
          page.VSyncControls(&page.m_Params, 2);
          // FALSE allows the page to lose the activation.
          SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, FALSE);
          return 0;
        case PSN_APPLY:
          SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, CtOnApply(pg));
          // A nonzero return makes the dialog manager pass on the result stored in DWLP_MSGRESULT.
          return 1;
        case PSN_RESET:
          // After a Cancel the page no longer counts as changed.
          SendMessageW(GetParent(hDlg), PSM_UNCHANGED, reinterpret_cast<WPARAM>(hDlg), 0);
          return 0;
        default:
          return 0;
      }
    }
    case WM_DESTROY:
      page.VReleaseAlertWindow();
      // The page object can outlive its window, so window and control handles are cleared and no
      // later call uses a dead one.
      page.m_hDlg = nullptr;
      std::memset(page.m_ahControls, 0, sizeof page.m_ahControls);
      return 0;
    default:
      return 0;
  }
}

// The array is indexed by control id, so every id in the table must be below its size. A control
// absent from the dialog leaves a null entry.
void CCVColorTab::VCacheControlHandles(HWND hDlg) {
  m_hDlg = hDlg;
  std::memset(m_ahControls, 0, sizeof m_ahControls);
  for (int id : kCachedControls) m_ahControls[id] = GetDlgItem(hDlg, id);
}

// Mode 0 fills the controls from the state, mode 2 commits them to it; other values do nothing.
void CCVColorTab::VSyncControls(CVPAGEPARAMS* pParams, int iMode) {
  if (iMode == 0) VUpdateColorControls(pParams);
  else if (iMode == 2) VCommitColorSettings(pParams);
}

// Compares the edited state with the private DEVMODE and the options with their cached selections,
// stopping at the first difference. The sheet is told in both cases, so undoing a change by hand
// clears the mark again. Returns 1 if something differs.
int CCVColorTab::BNotifySheetIfChanged(HWND hDlg, CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams != nullptr ? pParams : &m_Params);
  if (!CtHasSheet(pg) || pg.pPage != this) return 0;
  CCVUIContext& ctx = *pg.pContext;
  const PRIVATEDEVMODE& s = ctx.m_UIState;
  const PRIVATEDEVMODE& d = *Private(this);
  // A missing control, a feature that cannot be bound and an unchanged selection all count as no
  // change. The comparison value is the cached selection.
  auto test = [&](LPCWSTR feature, int id, BOOL fCheckBox = FALSE) {
    HWND h = H(id);
    if (h == nullptr) return false;
    BOOL fChanged = FALSE;
    const int cached = ctx.ICachedSelection(feature);
    return Bind(&ctx, feature, h, 4, fCheckBox, cached, &fChanged) == CV_OPT_OK && fChanged;
  };
  bool changed = BHueGuardChanged(pParams) != FALSE;
  changed = changed || s.dwPrintAsGray != d.dwPrintAsGray || s.dwColorWord196 != d.dwColorWord196 ||
            s.dwColorWord208 != d.dwColorWord208 || s.dwColorWord204 != d.dwColorWord204 ||
            s.sColorWord200 != d.sColorWord200;
  if (!changed && HasOption(&ctx, GrayFeature(this)))
    changed = m_iGrayscaleIndex != ctx.ICachedSelection(GrayFeature(this));
  // The gray list is tested only when it applies: not with colour printing checked, and not while
  // the group's own gray controls are shown.
  changed = changed || test(u"RGBColor", IDC_CBO_RGB_COLOR) || test(u"CMYKInks", IDC_CBO_CMYK_INKS) ||
            (!Checked(H(IDC_RB_PRINTINCOLOR)) && !m_fGroupGrayShown && test(u"CVPrintInGrayScale", IDC_CBO_GRAYSCALE)) ||
            test(u"CVColorMgmtOptions", IDC_RB_PRINTER_MANAGED, TRUE);
  changed = changed || s.sOrientation != d.sOrientation;
  changed = changed || test(u"CVInputColorSpace", IDC_INPUT_COLORSPACE) || test(u"CVCMYK", IDC_CBO_CMYK) ||
            test(u"CVRGB", IDC_CBO_RGB) || test(u"CVIntent", IDC_CBO_INTENT) ||
            test(u"CVInstalledPrintCartridges", IDC_CBO_PRINT_CART) ||
            test(u"CVEmulatedPrinters", IDC_CBO_EMULATEPRINTER) || test(u"CVNeutralGrays", IDC_CBO_NEUTRAL_GRAYS);
  // Looked at only if the printer has CVPrintPreview, and then for each of the two boxes only
  // while it is visible.
  if (!changed && Exists(&ctx, u"CVPrintPreview"))
    changed = (IsVisible(H(IDC_CHK_SHOW_PREVIEW_FIN)) && test(u"CVPrintPreview", IDC_CHK_SHOW_PREVIEW_FIN, TRUE)) ||
              (IsVisible(H(IDC_CHK_ADV_COLOR_ADJUSTMENTS)) &&
               test(u"CVAdvColorAdjustments", IDC_CHK_ADV_COLOR_ADJUSTMENTS, TRUE));
  // Compares the block of colour adjustments byte by byte, over a fixed 17 bytes.
  changed = changed || std::memcmp(&s.achColorAdjust212[0], &d.achColorAdjust212[0], 17) != 0 ||
            s.dwColorWord232 != d.dwColorWord232;
  // Has its own starting value, taken at set-up and renewed at Apply, instead of the cached
  // selection.
  changed = changed || OptionIndex(&ctx, u"CVColorOptions") != m_iColorOptionsIndex;
  SendMessageW(GetParent(hDlg), changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(hDlg), 0);
  // Whether shortcuts are in use is read from the private DEVMODE, the mark goes into the edited
  // state. It is only set here, not taken back when the page returns to its old values.
  if (changed && d.dwShowShortcutsPage != 0) ctx.m_UIState.dwShortcutModified = 1;
  return changed ? 1 : 0;
}

// Loads each caption by string id, with the English text as a fallback. Needs m_hDlg, so the
// handles must have been cached before.
void CCVColorTab::VSetControlTexts(CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams);
  if (!CtHasSheet(pg)) return;
  CCVUIContext& ctx = *pg.pContext;
  const bool fSimplified = IsSimplified(&ctx);
  const bool fWidebed = ctx.BIsWidebedPrinter() != FALSE;
  const bool fPS = IsPostScript(this);
  auto set = [&](int id, UINT uString, LPCWSTR pszFallback) {
    // Id 0 stands for the page window itself. Controls are looked up in the dialog rather than the
    // cache, which does not hold all of them.
    if (HWND h = id == 0 ? m_hDlg : GetDlgItem(m_hDlg, id)) VSetWindowTextFromId(uString, h, pszFallback);
  };
  // For captions that matter only on visible controls. One that is shown later keeps its old text
  // until this method runs again.
  auto setVisible = [&](int id, UINT uString, LPCWSTR pszFallback) {
    HWND h = GetDlgItem(m_hDlg, id);
    if (h != nullptr && IsVisible(h)) VSetWindowTextFromId(uString, h, pszFallback);
  };
  set(0, 798, u"Color");
  set(IDC_RB_AUTO, 793, u"&Automatic");
  set(IDC_RB_MANUAL, 794, u"&Manual");
  set(IDC_BUT_OPT, 895, u"&Settings...");
  setVisible(IDC_CHK_GRAYSCALE, 796, u"Print In &Grayscale");
  // (a shown box always gets its caption, not only on large-format printers)
  setVisible(IDC_CHK_BLACKONLY, 6425, u"Print in &pure black and white");
  setVisible(IDC_CHK_PRINTINSEPIA, 5296, u"Pri&nt In Sepia");
  set(IDC_RB_MONO, 5440, u"Black && White");
  set(IDC_RB_COLOR, 5441, u"Color");
  set(IDC_STA_NEUTRAL_GRAYS, 5442, u"Neutral Grays:");
  struct Mode {
    int id;
    LPCWSTR option;
  };
  for (const Mode& m : {Mode{IDC_RB_HIGHQUALITY, u"HighQuality"}, Mode{IDC_RB_BLACKONLY, u"BlackOnly"},
                        Mode{IDC_RB_PHOTOCOPY, u"PhotoCopy"}}) {
    // The name is allocated by the call and released here once the window has its own copy. It is
    // freed whenever the pointer is set, even if the text was not used.
    LPWSTR pszName = nullptr;
    HWND h = GetDlgItem(m_hDlg, m.id);
    if (h != nullptr && IGetOptionDisplayNameEx(ctx.m_pOEMUIParam, GrayFeature(this), m.option, &pszName) == CV_OPT_OK &&
        pszName != nullptr)
      SetWindowTextW(h, pszName);
    if (pszName != nullptr) LocalFree(pszName);
  }
  set(IDC_BTN_PREVIEW_PORT, 3072, u"Portrait");
  set(IDC_BTN_PREVIEW_LAND, 3073, u"Landscape");
  set(IDC_BTN_HELP, 797, u"&Help");
  set(IDC_GB_HUEGUARD, 792, u"Color Options");
  set(IDC_GB_CMYK_INKS, 4840, u"Color Themes");
  setVisible(IDC_STA_RGB_COLOR, 4841, u"RGB &Color");
  set(IDC_STA_CMYK_COLOR, 4842, u"CM&YK Color");
  set(IDC_GB_COLOR_SPACE, 4286, u"Color Management");
  setVisible(IDC_STA_INPUTSPACE, 4955, u"Color Matching Method");
  if ((fSimplified && fWidebed && !fPS) || IsVisible(GetDlgItem(m_hDlg, IDC_STA_COLOR_MANAGEMENT)))
    set(IDC_STA_COLOR_MANAGEMENT, 4678, u"Color Management:");
  set(IDC_RB_PRINTINCOLOR, 5289, u"Print In Color");
  set(IDC_GB_COLOR_OPTIONS, 792, u"Color Options");
  set(IDC_BTN_PRINTER_SERVICES, 5158, u"Printer services");
  set(IDC_BTN_FACTORY_DEFAULTS, 5157, u"Factory defaults");
  if (HWND h = GetDlgItem(m_hDlg, IDC_STA_INTENT)) {
    WCHAR szA[300] = {}, szB[300] = {};
    WCHAR sz[256] = {};
    // The colon is a separate string, so a translation can supply its own. With both fallbacks the
    // simplified caption becomes "R&endering Intent:".
    if (!BLoadString(3994, szB)) lstrcpynW(szB, u":", 300);
    if (fSimplified) {
      if (IsVisible(h)) {
        if (!BLoadString(4483, szA)) lstrcpynW(szA, u"R&endering Intent", 300);
        wsprintfW(sz, u"%s%s", szA, szB);
        SetWindowTextW(h, sz);
      }
    } else {
      wsprintfW(sz, u"%s%s", u"&Intent", szB);
      SetWindowTextW(h, sz);
    }
  }
  setVisible(IDC_STA_PRINT_CART, 5307, u"Installed Print &Cartridges:");
  set(IDC_STA_ICM_PROFILE, 5304, u"ICM Profile:");
  set(IDC_BTN_ADV_COLOR_SETTING, 5186, u"More color options...");
  setVisible(IDC_RB_APP_MANAGED_COLORS, 4479, u"A&pplication Managed Colors");
  set(IDC_RB_INPUTPROFILES, 4480, u"&Input Profiles");
  // The simplified PostScript page names the same controls as default source profiles, so they
  // need other strings.
  if (fSimplified && fPS) {
    set(IDC_STA_CMYK, 5642, u"Default CMYK Source profile:");
    set(IDC_STA_RGB, 5641, u"Default RGB Source profile:");
    setVisible(IDC_STA_EMULATEPRINTER, 6529, u"Printer Em&ulation");
  } else {
    if (Exists(&ctx, u"CVRGB")) set(IDC_STA_RGB, 4482, u"&RGB");
    setVisible(IDC_STA_CMYK, 4481, u"CMY&K");
    setVisible(IDC_STA_EMULATEPRINTER, 5035, u"Emula&ted Printers");
  }
  setVisible(IDC_CHK_BLACK_POINT, 4484, u"B&lack Point Compensation");
  setVisible(IDC_CHK_PANTONE, 4485, u"CV Pr&ofessional PANTONE Emulation");
  set(IDC_CHK_ADV_COLOR_ADJUSTMENTS, 6262, u"Advanced color ad&justments");
  set(IDC_BTN_ADV_COLOR_ADJUST_SETTINGS, 895, u"&Settings...");
  set(IDC_CHK_SHOW_PREVIEW_FIN, 5152, u"Show preview before printing");
  setVisible(IDC_RB_APPLN_MANAGED_SUI, 4479, u" A&pplication Managed Colors");
  set(IDC_RB_PRINTER_MANAGED, 5434, u"Printer Managed Colors");
  setVisible(IDC_STA_PROFILE, 5435, u"Source Profile");
}

// Fills pairs of control id and help topic, ended by a pair of zeros. The caller must supply
// kHelpEntries rows; a null pParams means the page's own block.
void CCVColorTab::VBuildHelpIdTable(int (*paTable)[2], CVPAGEPARAMS* pParams) {
  CVCOLORPAGE pg = ColorPageOf(pParams != nullptr ? pParams : &m_Params);
  int n = 0;
  auto add = [&](int id, int topic) {
    // The last row is kept free for the closing zeros; entries beyond the limit are dropped.
    if (n < kHelpEntries - 1) {
      paTable[n][0] = id;
      paTable[n][1] = topic;
      n++;
    }
  };
  if (pg.pContext == nullptr) {
    // Without a context the table is just its end mark, so no control has a topic.
    paTable[0][0] = paTable[0][1] = 0;
    return;
  }
  CCVUIContext& ctx = *pg.pContext;
  HANDLE hPrinter = CtPrinter(this);
  // Asks the printer's preconfiguration whether a value is locked.
  auto locked = [&](LPCWSTR value) {
    return CCVUIContext::BIsPreconfigValueLocked(hPrinter, u"PCFLockData\\Printing", value, nullptr) != FALSE;
  };
  auto helpIndex = [&](LPCWSTR feature, int fallback) {
    int i = -1;
    // Asks the option itself for its help index; the fallback stands in for a printer without that
    // option.
    if (ctx.IBindOptionToControl(0, feature, nullptr, nullptr, OEMCUIP_DOCPROP, 6, FALSE, 0, &i) != CV_OPT_OK)
      return fallback;
    return i;
  };
  const bool fWidebed = ctx.BIsWidebedPrinter() != FALSE;
  const DWORD nup = ctx.m_UIState.dwPagesPerSheet;
  const bool swapped = nup == 2 || nup == 4;
  const bool portrait = ctx.m_UIState.sOrientation != DMORIENT_LANDSCAPE;
  add(IDC_GB_HUEGUARD, ctx.BHasHueGuardItem() ? 15135 : -1);
  add(112, -1);
  add(IDC_RB_AUTO, locked(u"Automatic") ? kHelpTopicLocked : 14012);
  add(IDC_RB_MANUAL, locked(u"Manual") ? kHelpTopicLocked : 13002);
  add(123, -1);
  add(132, -1);
  add(128, -1);
  add(IDC_BUT_OPT, 15119);
  add(101, -1);
  add(IDC_BTN_HELP, 15054);
  // Only one of the two picture buttons gets the topic, by the focus rule in CtToggleOrientation.
  // Portrait with one page gives PORT, portrait with two pages gives LAND, landscape with two
  // pages gives PORT.
  add((portrait != swapped) ? IDC_BTN_PREVIEW_PORT : IDC_BTN_PREVIEW_LAND, 14060);
  add(IDC_CHK_GRAYSCALE, locked(u"PrintColorAsGray") ? kHelpTopicLocked : (fWidebed ? 15732 : 14013));
  add(IDC_GB_CMYK_INKS, -1);
  add(IDC_CBO_CMYK_INKS, helpIndex(u"CMYKInks", -1));
  add(485, 15208);
  add(489, 15209);
  add(490, 15210);
  add(483, -1);
  add(IDC_RB_HIGHQUALITY, 15279);
  add(IDC_RB_BLACKONLY, 15280);
  add(IDC_RB_PHOTOCOPY, 15281);
  add(IDC_GB_COLOR_SPACE, -1);
  // The colour space topic depends on the printer: wide-bed models have one text with emulated
  // printers and another without.
  add(IDC_INPUT_COLORSPACE, fWidebed ? (HasOption(&ctx, u"CVEmulatedPrinters") ? 15740 : 15729) : 15454);
  add(IDC_STA_INTENT, 15453);
  add(IDC_CBO_INTENT, 15453);
  add(IDC_STA_PRINT_CART, 15452);
  add(IDC_CBO_PRINT_CART, 15452);
  add(IDC_STA_ICM_PROFILE, 15451);
  add(IDC_STA_PROFILENAME, 15451);
  add(IDC_CHK_PRINTINSEPIA, 15497);
  add(IDC_BTN_ADV_COLOR_SETTING, helpIndex(u"CVAdvancedColorSetting", 15498));
  add(IDC_RB_APP_MANAGED_COLORS, 15508);
  add(IDC_RB_INPUTPROFILES, 15509);
  add(IDC_STA_CMYK, 15510);
  add(IDC_CBO_CMYK, 15510);
  add(IDC_STA_RGB, 15630);
  add(IDC_CBO_RGB, 15630);
  add(IDC_CHK_BLACK_POINT, 15512);
  add(IDC_CHK_PANTONE, 15513);
  add(IDC_CBO_RGB_COLOR, helpIndex(u"RGBColor", -1));
  add(IDC_STA_RGB_COLOR, -1);
  add(IDC_STA_CMYK_COLOR, -1);
  add(IDC_CVLOGO_HOLDER, -1);
  add(IDC_PREVIEW_DIMENSIONS, -1);
  add(IDC_STA_EMULATEPRINTER, -1);
  add(IDC_CBO_EMULATEPRINTER, 15796);
  add(IDC_STA_COLOR_MANAGEMENT, -1);
  add(IDC_RB_PRINTINCOLOR, 15579);
  add(IDC_CHK_SHOW_PREVIEW_FIN,
      Exists(&ctx, u"CVPrintPreview") ? helpIndex(u"CVPrintPreview", -1) : helpIndex(u"CVEWSPrintPreview", -1));
  add(IDC_BTN_FACTORY_DEFAULTS, 15582);
  add(IDC_BTN_PRINTER_SERVICES, 15580);
  add(IDC_CBO_GRAYSCALE, fWidebed ? 15750 : 15581);
  add(IDC_GB_COLOR_OPTIONS, -1);
  add(IDC_RB_MONO, 15662);
  add(IDC_RB_COLOR, 15663);
  add(563, 15454);
  add(IDC_CBO_NEUTRAL_GRAYS, 15664);
  add(IDC_STA_NEUTRAL_GRAYS, -1);
  add(IDC_RB_APPLN_MANAGED_SUI, 15751);
  add(IDC_RB_PRINTER_MANAGED, 15661);
  add(IDC_BUTTON_REFRESHALERTS, 15725);
  add(IDC_PREVIEW_DOCSIZE, -1);
  add(IDC_STA_MONO_ICON, -1);
  add(IDC_STA_COLOR_ICON, -1);
  add(IDC_CHK_ADV_COLOR_ADJUSTMENTS, 15757);
  add(IDC_BTN_ADV_COLOR_ADJUST_SETTINGS, 15498);
  add(IDC_CHK_BLACKONLY, 15780);
  // The alert window's control id is known only at run time; without such a window the row gets
  // -1, which takes the place of an id.
  add(m_pAlertWnd != nullptr ? m_pAlertWnd->IGetControlId() : -1, 15772);
  // The closing pair always fits, because add stops one row short of the end.
  paTable[n][0] = 0;
  paTable[n][1] = 0;
}
