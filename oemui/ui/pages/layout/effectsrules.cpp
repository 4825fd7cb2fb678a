// The Effects page's cycle and controls: initialisation, activation,
// leaving and apply; the watermark combo and the editor; the resizing
// choices (actual size, the document on another paper, a percentage) with
// the fit scale, the scale edit and scroll bar and the PostScript scaling
// features; the margin boxes, "Center On Page" and borderless photos; the
// change notification and help.
#include <cstring>
#include <string>

#include "common/help.h"
#include "common/optionaccess.h"
#include "common/scalerange.h"
#include "common/uibase.h"
#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/device/alertwnd.h"
#include "oemui/ui/pages/layout/effectsrules.h"
#include "oemui/ui/pages/layout/layouttabs.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/quicksets/quicksetmanager.h"

using namespace cveffects;

// Turns the page's clicks, typing and combo choices into fields of the settings that State()
// returns and into driver feature options, then brings the labels, combos and preview sketch back
// in line. OnCommand routes control notifications to handlers, and NotifyIfChanged compares
// State() with r_.pWork, and the margin boxes with their recorded starting values, to tell the
// sheet whether the page differs. Init must run first, because it stores the dialog handle, heap
// block and starting values that later calls use. OnSetActive derives the scaling type, watermark
// angle and combo contents again, while OnKillActive reads the resizing controls back before the
// page loses focus.
int EffectsNumber(const std::u16string& t, bool* pfEmpty, bool* pfDigits) {
  *pfEmpty = t.empty();
  *pfDigits = CCVUIBase::BIsDigitString(t.c_str()) != FALSE;
  // Only the leading digits count, so "75x" gives 75 with *pfDigits reporting on the whole string,
  // and "" or "abc" gives 0. Callers need the two flags to tell those cases from a typed 0.
  long v = 0;
  for (char16_t c : t) {
    if (c < u'0' || c > u'9') break;
    v = v * 10 + (c - u'0');
    // Stopping above 100000 keeps the product inside a 32-bit long: the largest value that is
    // multiplied is 100000, giving at most 1000009. "1234567" therefore returns 123456, which is
    // still a large number but not the one typed.
    if (v > 100000) break;
  }
  return (int)v;
}

// The slots carry no type information, so whoever fills apv must keep exactly this order and these
// types. A null pParams returns the default references, and a null context leaves both p and pWork
// null; callers that dereference them need a filled block.
EffectsRefs EffectsRefsOf(CVPAGEPARAMS* pParams) {
  EffectsRefs r;
  if (pParams == nullptr) return r;
  r.pParams = pParams;
  r.pPage = static_cast<CCVEffectsTab*>(pParams->apv[0]);
  r.pCtx = static_cast<CCVUIContext*>(pParams->apv[1]);
  r.pSketch = static_cast<CCVPageSketch*>(pParams->apv[2]);
  r.pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  r.pPlugin = static_cast<CCVOemUI*>(pParams->apv[4]);
  r.p = r.pCtx != nullptr ? r.pCtx->m_pOEMUIParam : nullptr;
  r.pWork = r.p != nullptr ? static_cast<PRIVATEDEVMODE*>(r.p->pOEMDM) : nullptr;
  return r;
}

// ---- small helpers

bool CCVEffectsPageSteps::FeatureIs(LPCWSTR pszFeature, LPCWSTR pszValue) {
  // The option string belongs to this caller and is released with LocalFree on every path. The
  // comparison ignores case. False also covers a feature that cannot be read, so it does not prove
  // that the feature has some other value.
  LPWSTR psz = nullptr;
  bool f = CCVCommon::IGetFeatureOption(r_.p, pszFeature, &psz) == 0 && psz != nullptr && lstrcmpiW(psz, pszValue) == 0;
  if (psz != nullptr) LocalFree(psz);
  return f;
}

// Asks only whether the feature yields a value at all, which a false result from FeatureIs cannot
// tell.
bool CCVEffectsPageSteps::FeatureReadable(LPCWSTR pszFeature) {
  LPWSTR psz = nullptr;
  bool f = CCVCommon::IGetFeatureOption(r_.p, pszFeature, &psz) == 0 && psz != nullptr;
  if (psz != nullptr) LocalFree(psz);
  return f;
}

void CCVEffectsPageSteps::SelectIndex(LPCWSTR pszFeature, int i) {
  CCVCommon::ISelectOptionIndex(r_.p, pszFeature, i, OEMCUIP_DOCPROP);
}

// Setting the text of a single-line edit control raises EN_CHANGE at once, so OnCommand can enter
// OnScaleEditChange before this method returns. Code that writes the scale from inside that
// handler must allow for the nested call.
void CCVEffectsPageSteps::SetScaleEdit(int v) {
  WCHAR sz[16] = {};
  wsprintfW(sz, u"%d", v);
  SetWindowTextW(Item(IDC_TXT_NORMAL_SIZE), sz);
}

int CCVEffectsPageSteps::ScaleEditValue(bool* pfEmpty, bool* pfDigits) {
  WCHAR sz[32] = {};
  GetWindowTextW(Item(IDC_TXT_NORMAL_SIZE), sz, 32);
  return EffectsNumber(sz, pfEmpty, pfDigits);
}

void CCVEffectsPageSteps::InvalidatePicture(BOOL fErase) {
  RECT rc{};
  if (r_.pSketch != nullptr && r_.pSketch->VGetInvalidateRect(hDlg_, IDC_BTN_PREVIEW_PORT, IDC_BTN_PREVIEW_LAND, &rc) != 0)
    InvalidateRect(hDlg_, &rc, fErase);
}

void CCVEffectsPageSteps::RefreshLabel() {
  CVPAPERTABLE table = r_.Table();
  pg_.VSetPrintedOnText(&State(), &table, Item(IDC_PREVIEW_DIMENSIONS), -1);
}

// All three conditions are needed: the stored dwManualDuplex flag alone does not count when the
// context does not align margins for it or manual duplex is unavailable.
bool CCVEffectsPageSteps::ManualDuplexInEffect() {
  return r_.pCtx->m_fAlignMarginsForMD && r_.pCtx->BIsManualDuplexAvailable() && State().dwManualDuplex != 0;
}

bool CCVEffectsPageSteps::AutoDuplexInEffect() {
  // Manual duplex is excluded explicitly because sDuplex can be non-simplex in that mode too. The
  // two tests can therefore never both be true.
  return r_.pCtx->BIsDuplexUnitAvailable(FALSE) && State().sDuplex != DMDUP_SIMPLEX && !ManualDuplexInEffect();
}

// Pages per sheet back to one and poster printing off.
void CCVEffectsPageSteps::ClearPosterAndNup() {
  PRIVATEDEVMODE& s = State();
  CCVFinishingTab* pFin = r_.pPlugin != nullptr ? r_.pPlugin->m_pFinishingTab : nullptr;
  // With no finishing page object, poster printing counts as off, so one page per sheet is then
  // enough to leave without touching any option.
  if (s.dwPagesPerSheet == 1 && !(pFin != nullptr && pFin->m_fPosterOn == 1)) return;
  s.dwPagesPerSheet = 1;
  s.sNupPageOrder = 0;
  // The order of the tests matters. The option is selected only where poster printing is
  // available, and the finishing page's flag and button change only after that selection
  // succeeded, so a refused selection leaves m_fPosterOn as it was.
  if (r_.pCtx->BIsPosterPrintingAvailable() &&
      CCVCommon::ISelectOptionIndex(r_.p, u"CVPosterPrinting", 0, OEMCUIP_DOCPROP) == CV_OPT_OK && pFin != nullptr) {
    pFin->m_fPosterOn = 0;
    if (pFin->m_hTileButton != nullptr) EnableWindow(pFin->m_hTileButton, FALSE);
  }
}

// ---- initialisation and the sheet's cycle

BOOL CCVEffectsPageSteps::Init() {
  CCVEffectsTab& pg = pg_;
  pg.m_hDlg = hDlg_;
  pg.m_pOEMUIParam = r_.p;
  // The block is allocated once and kept, so a repeated Init reuses it. A missing heap or a failed
  // allocation makes Init return FALSE before any caption or combo is filled.
  if (pg.m_pHeapBlock == nullptr && r_.p->hOEMHeap != nullptr)
    pg.m_pHeapBlock = HeapAlloc(r_.p->hOEMHeap, HEAP_ZERO_MEMORY, 4);
  if (pg.m_pHeapBlock == nullptr) return FALSE;
  struct Caption {
    int id;
    UINT uString;
    LPCWSTR pszFallback;
  };
  static const Caption kCaptions[] = {
      {IDC_GB_PRINT_DOC, 3038, u"Resizing Options"},
      {IDC_RB_ACTUAL_SIZE, 3321, u"Actu&al Size"},
      {IDC_RB_PRINT_DOC_ON, 806, u"Pr&int Document On"},
      {IDC_CHK_FIT_TO_SCALE, 807, u"&Scale to Fit"},
      {IDC_RB_SCALING, 808, u"% of N&ormal Size"},
      {IDC_CHECK_CENTER_ON_PAGE, 4747, u"Center On Page"},
      {IDC_GB_MARGIN, 4717, u"Margins"},
      {IDC_CHECK_EMULATE_MARGINS, 896, u"Emulate Tonerline Margins"},
      {IDC_CHECK_SYMMETRICAL_MARGINS, 897, u"Symmetrical Margins"},
      {IDC_CHECK_MINIMIZE_MARGINS, 4038, u"Minimize Margin"},
      {IDC_BTN_PREVIEW_PORT, 3072, u"Portrait"},
      {IDC_BTN_PREVIEW_LAND, 3073, u"Landscape"},
      {IDC_GB_WATER_MARK, 809, u"Watermarks"},
      {IDC_CHK_FIRST_PAGE_WM, 810, u"First Page Only"},
      {IDC_BTN_EDIT_WM, 811, u"&Edit..."},
      {IDC_BTN_EFFECTS_HELP, 797, u"&Help"},
  };
  pg.VSetWindowTextFromId(812, hDlg_, u"Effects");
  for (const Caption& c : kCaptions) pg.VSetWindowTextFromId(c.uString, Item(c.id), c.pszFallback);
  SetWindowTextW(Item(IDC_EFFECTS_LOGO_HOLDER), u"");
  SetWindowTextW(Item(IDC_STATIC_ALERTWND), u"");
  // The flag lives in the shared context rather than in this page, so the append runs once for all
  // users of that context instead of once per Init.
  if (!r_.pCtx->m_fCaptionAppended) {
    r_.pCtx->BAppendVersionToCaption(hDlg_);
    r_.pCtx->m_fCaptionAppended = TRUE;
  }
  // These limits have to be set before InitResizingControls, the EM_LIMITTEXT message and the
  // widening of the edit box further down, which depend on the page's scale settings or read
  // m_iEditLength.
  if (r_.pCtx->BIsWidebedPrinter()) {
    pg.m_iScaleMax = LCVScaleMost(true);
    pg.m_iEditLength = 4;
    pg.m_fScaleToFitOffered = FALSE;
  }
  pg.BGetPaperNames(r_.pParams);
  pg.m_iScalingType = CCVUIContext::IGetScalingType(State().dwFitToOtherSize, State().sScaling);
  pg.m_WatermarkDlg.m_lDiagonalAngle = pg.IComputeDiagonalAngle(r_.pParams);
  FillFitToPaperCombo();
  // The watermark dialog object is used well before its dialog opens: FillWatermarkCombo takes the
  // listed names from it. Its parameter, heap block and resource module are therefore handed over
  // first.
  pg.m_WatermarkDlg.m_pOEMUIParam = r_.p;
  pg.m_WatermarkDlg.m_pHeapBlock = pg.m_pHeapBlock;
  pg.m_WatermarkDlg.m_hResourceModule = r_.pPlugin != nullptr ? r_.pPlugin->m_hResourceModule : nullptr;
  FillWatermarkCombo();
  pg.m_WatermarkDlg.VBuildUntitledNames();
  // the four boxes' options as the sheet opened
  if (!pg.m_fInitialRecorded) {
    // The order must match kBoxes in NotifyIfChanged, because both index m_aiInitialBoxes by
    // position. A feature that cannot be read is recorded as 0, the same as an unchecked box.
    // Recording happens once, so a second Init does not move the baseline.
    const LPCWSTR kBoxes[4] = {u"CVEmulateTonerlineMargins", u"CVSymmetricMargins", u"CVMinimizeMargins",
                               u"CVCenterOnPage"};
    for (int i = 0; i < 4; i++) {
      int v = 0;
      pg.m_aiInitialBoxes[i] = CCVCommon::IGetFeatureOptionIndex(r_.p, kBoxes[i], &v) == CV_OPT_OK ? v : 0;
    }
    pg.m_fInitialRecorded = TRUE;
  }
  UpdateCenterOnPage();
  InitResizingControls();
  // This limits what the user can type; it does not shorten text placed with SetWindowTextW, so
  // SetScaleEdit is not bound by it.
  SendMessageW(Item(IDC_TXT_NORMAL_SIZE), EM_LIMITTEXT, (WPARAM)pg.m_iEditLength, 0);
  CCVUIBase::VSubclassDimensionsLabel(hDlg_);
  // A four-character limit needs a slightly wider box, so it grows by 5 pixels while its position,
  // height and z-order stay the same.
  if (pg.m_iEditLength == 4) {
    RECT rc{};
    int cx = 0, cy = 0;
    CCVUIBase::VGetChildRect(hDlg_, Item(IDC_TXT_NORMAL_SIZE), &rc, &cx, &cy);
    SetWindowPos(Item(IDC_TXT_NORMAL_SIZE), nullptr, rc.left, rc.top, cx + 5, cy, SWP_NOZORDER);
  }
  // status alerts are not shown on this page
  for (int id : {IDC_STATIC_ALERTWND, IDC_BUTTON_REFRESHALERTS}) {
    EnableWindow(Item(id), FALSE);
    ShowWindow(Item(id), SW_HIDE);
  }
  RefreshLabel();
  return TRUE;
}

void CCVEffectsPageSteps::OnSetActive() {
  CCVUIContext& ctx = *r_.pCtx;
  PRIVATEDEVMODE& s = State();
  if (ctx.BIsDuplexUnitAvailable(FALSE) && ctx.BIsManualDuplexAvailable() && s.sDuplex != DMDUP_SIMPLEX &&
      s.dwManualDuplex != 1) {
    CCVCommon::ISelectItemOptionByDMPubID(r_.p, DMPUB_DUPLEX, 0, 0);
    ctx.VSetManualDuplexOption(TRUE);
  }
  // Settings such as orientation or paper can change while another page is showing, so the derived
  // values are computed afresh on each activation. The diagonal angle has to be stored before
  // RefreshWatermarkAngles, which copies it into the records.
  pg_.m_iScalingType = CCVUIContext::IGetScalingType(s.dwFitToOtherSize, s.sScaling);
  pg_.m_WatermarkDlg.m_lDiagonalAngle = pg_.IComputeDiagonalAngle(r_.pParams);
  RefreshWatermarkAngles();
  FillFitToPaperCombo();
  UpdateCenterOnPage();
  UpdateBorderlessCenter();
  InitResizingControls();
  RefreshLabel();
  const int iIndex = ctx.IGetPageIndex(r_.pWork, CV_PAGE_EFFECTS);
  // This is a high-water mark: activating page 3 and then page 1 leaves it at 3. OnApply uses it
  // to choose the one page that performs the sheet-wide work.
  if (ctx.m_iHighestPageIndex < iIndex) ctx.m_iHighestPageIndex = iIndex;
  InvalidatePicture(TRUE);
}

void CCVEffectsPageSteps::OnKillActive() {
  CCVUIContext& ctx = *r_.pCtx;
  if (ctx.BIsDuplexUnitAvailable(FALSE) && ctx.BIsManualDuplexAvailable()) {
    ctx.VUpdateDuplexSelection();
    ctx.VResolveCustomSizeDuplex();
  }
  bool fEmpty = false, fDigits = false;
  int v = ScaleEditValue(&fEmpty, &fDigits);
  // The edit box is repaired before ReadResizingControls takes its value. With a minimum of 25, a
  // typed "7" becomes 25, while an empty box gets the stored sScaling back. A value above the
  // maximum is not altered in this step.
  if (!fEmpty) {
    if (v < pg_.m_iScaleMin) SetScaleEdit(pg_.m_iScaleMin);
  } else {
    SetScaleEdit(State().sScaling);
  }
  ReadResizingControls();
}

LRESULT CCVEffectsPageSteps::OnApply() {
  CCVUIContext& ctx = *r_.pCtx;
  const int iIndex = ctx.IGetPageIndex(r_.pWork, CV_PAGE_EFFECTS);
  pg_.m_WatermarkDlg.m_lDiagonalAngle = pg_.IComputeDiagonalAngle(r_.pParams);
  if (r_.pPlugin != nullptr) r_.pPlugin->m_QuickSets.VClearModifiedName();
  ctx.VResolveConstrainedSelections();
  ctx.IRenotifyConstrainedSelections();
  // A property sheet sends its apply notification to each page it has created. Restricting the
  // synchronisation and the export to the highest page activated runs them once per apply, after
  // the lower pages have had their turn. The export follows LReportSheetResult, and its own
  // outcome does not affect the returned result.
  const bool fCommit = iIndex == ctx.m_iHighestPageIndex;
  if (fCommit && r_.pPlugin != nullptr) r_.pPlugin->VSyncAfterPageChange();
  const LRESULT result = pg_.LReportSheetResult(iIndex);
  if (fCommit && r_.pPlugin != nullptr) r_.pPlugin->VExportPreConfiguration(u"Printing/");
  return result;
}

// ---- change notification

void CCVEffectsPageSteps::NotifyIfChanged() {
  const PRIVATEDEVMODE& s = State();
  const PRIVATEDEVMODE* w = r_.pWork;
  // The scale counts as a change only while its edit box is enabled, so a leftover sScaling does
  // not mark the page as changed when another resizing choice is active.
  bool fDiffers = s.dwFitToOtherSize != w->dwFitToOtherSize || s.sFitPaperSize != w->sFitPaperSize ||
                  s.dwScalePage != w->dwScalePage ||
                  (IsWindowEnabled(Item(IDC_TXT_NORMAL_SIZE)) && s.sScaling != w->sScaling) ||
                  s.sWatermarkWord != w->sWatermarkWord ||
                  s.dwWatermarkFirstPageOnly != w->dwWatermarkFirstPageOnly || s.sOrientation != w->sOrientation;
  const int kBoxes[4] = {IDC_CHECK_EMULATE_MARGINS, IDC_CHECK_SYMMETRICAL_MARGINS, IDC_CHECK_MINIMIZE_MARGINS,
                         IDC_CHECK_CENTER_ON_PAGE};
  // Hidden boxes are skipped because the user cannot have changed them. A box recorded as 1 makes
  // the page differ when cleared and stops doing so when checked again.
  for (int i = 0; i < 4 && !fDiffers; i++)
    if (IsWindowVisible(Item(kBoxes[i])) && (Checked(kBoxes[i]) ? 1 : 0) != pg_.m_aiInitialBoxes[i]) fDiffers = true;
  if (pg_.m_WatermarkDlg.m_fModified) {
    fDiffers = true;
    pg_.m_WatermarkDlg.m_fModified = 0;
  }
  // Both outcomes are sent, so undoing an edit can withdraw the change. The sheet disables its
  // Apply button only when no other page has reported changes.
  SendMessageW(GetParent(hDlg_), fDiffers ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(hDlg_), 0);
  if (r_.pWork->dwShowShortcutsPage != 0 && r_.pPlugin != nullptr &&
      r_.pPlugin->m_QuickSets.BPageDiffersFromSet(s, 6))
    State().dwShortcutModified = 1;
}

// ---- commands

INT_PTR CCVEffectsPageSteps::OnCommand(int id, int code) {
  switch (id) {
    case IDC_BTN_PREVIEW_PORT:
    case IDC_BTN_PREVIEW_LAND:
      if (code != BN_CLICKED) return FALSE;
      SwitchOrientation();
      NotifyIfChanged();
      RefreshLabel();
      InvalidatePicture(TRUE);
      return TRUE;
    case IDC_CHECK_EMULATE_MARGINS:
    case IDC_CHECK_SYMMETRICAL_MARGINS:
    case IDC_CHECK_MINIMIZE_MARGINS:
      if (code != BN_CLICKED) return FALSE;
      // The user's choice is saved after MarginExclusivity has run and before UpdateMarginRules,
      // so the remembered value is the box state between the two rather than whatever the rules
      // leave behind.
      MarginExclusivity(id);
      if (id == IDC_CHECK_SYMMETRICAL_MARGINS) {
        pg_.m_fSymmetricUserSet = TRUE;
        pg_.m_iSymmetricUserValue = Checked(id) ? 1 : 0;
      } else if (id == IDC_CHECK_MINIMIZE_MARGINS) {
        r_.pCtx->m_fMinimizeMarginsPage = TRUE;
        r_.pCtx->m_iMinimizeMarginsSaved = Checked(id) ? 1 : 0;
      }
      UpdateMarginRules();
      if (id == IDC_CHECK_MINIMIZE_MARGINS) OnAutoDuplexScaling();
      NotifyIfChanged();
      InvalidatePicture(FALSE);
      return TRUE;
    case IDC_RB_ACTUAL_SIZE:
      // The three resizing buttons act only if they are really checked when the click arrives, so
      // a handler never runs for a choice that is not selected.
      if (code == BN_CLICKED && Checked(id)) OnActualSize();
      return TRUE;
    case IDC_RB_PRINT_DOC_ON:
      if (code == BN_CLICKED && Checked(id)) OnPrintDocOn();
      return TRUE;
    case IDC_RB_SCALING:
      if (code == BN_CLICKED && Checked(id)) OnScaling();
      return TRUE;
    case IDC_CHK_FIT_TO_SCALE:
      if (code == BN_CLICKED) OnScaleToFit();
      return TRUE;
    case IDC_CHECK_CENTER_ON_PAGE:
      if (code != BN_CLICKED) return FALSE;
      SelectIndex(u"CVCenterOnPage", Checked(id) ? 1 : 0);
      OnCenterOnPage();
      NotifyIfChanged();
      InvalidatePicture(TRUE);
      return TRUE;
    case IDC_CHK_FIRST_PAGE_WM:
      if (code != BN_CLICKED) return FALSE;
      State().dwWatermarkFirstPageOnly = Checked(id) ? 1 : 0;
      NotifyIfChanged();
      InvalidatePicture(FALSE);
      return TRUE;
    case IDC_BTN_EDIT_WM:
      if (code == BN_CLICKED) OnEditWatermarks();
      return TRUE;
    case IDC_BTN_EFFECTS_HELP:
      if (code == BN_CLICKED)
        CCVCommon::VShowHelpTopicForControl(Item(id), id, 15243, r_.pWork->szHelpPath);
      return TRUE;
    case IDC_PREVIEW_DIMENSIONS:
      // Any nonzero value turns to 0, and 0 turns to 1. Only the label is redrawn; NotifyIfChanged
      // is not called, so switching units by itself does not report the page as changed.
      State().dwMetric = State().dwMetric ? 0 : 1;
      RefreshLabel();
      return TRUE;
    case IDC_CBO_WATERMARKS:
      if (code == CBN_SELCHANGE) OnWatermarkChosen();
      else if (code == CBN_DROPDOWN) CCVUIBase::VFitComboDropWidth(Item(id));
      return TRUE;
    case IDC_CBO_DEST_PAPER_SIZE:
      if (code == CBN_SELCHANGE) OnFitPaperChosen();
      else if (code == CBN_DROPDOWN) CCVUIBase::VFitComboDropWidth(Item(id));
      return TRUE;
    case IDC_TXT_NORMAL_SIZE:
      if (code == EN_CHANGE) OnScaleEditChange();
      else if (code == EN_KILLFOCUS) OnScaleEditLeave();
      return TRUE;
    default:
      return FALSE;
  }
}

void CCVEffectsPageSteps::SwitchOrientation() {
  PRIVATEDEVMODE& s = State();
  // Orientation is 1 or 2 in the settings but 0 or 1 as an option index. Landscape, 2, becomes
  // sOrientation 1 with v 0; any other value becomes 2 with v 1.
  s.sOrientation = s.sOrientation == 2 ? 1 : 2;
  const int v = s.sOrientation == 2 ? 1 : 0;
  if (s.dwPDLType == CV_PDL_PS) {
    // The "else" is essential: after landscape has been switched to index 0, a second independent
    // test would find portrait and switch it straight back.
    if (FeatureIs(u"CVOrientation", u"CVOrientationLandscape")) SelectIndex(u"CVOrientation", 0);
    else if (FeatureIs(u"CVOrientation", u"CVOrientationPortrait")) SelectIndex(u"CVOrientation", 1);
    LPWSTR psz = nullptr;
    // The option is read again after the selection so that the plugin receives the name now in
    // force, not the one from before the switch.
    if (CCVCommon::IGetFeatureOption(r_.p, u"CVOrientation", &psz) == 0 && psz != nullptr && r_.pPlugin != nullptr)
      r_.pPlugin->VApplyDocUISetting(u"CVOrientation", psz, 0);
    if (psz != nullptr) LocalFree(psz);
  }
  OPTITEM* pItem = nullptr;
  if (CCVCommon::IFindOEMItemByDMPubID(r_.p, 103, &pItem) == 0 && pItem != nullptr) {
    pItem->Sel = v;
    pItem->Flags |= OPTIF_CHANGED;
  }
  CCVCommon::ISelectItemOptionByDMPubID(r_.p, DMPUB_ORIENTATION, 0, v);
  LPWSTR psz = nullptr;
  if (CCVCommon::IGetFeatureOption(r_.p, u"Orientation", &psz) == 0 && psz != nullptr && r_.pPlugin != nullptr)
    r_.pPlugin->VApplyDocUISetting(u"Orientation", psz, 0);
  if (psz != nullptr) LocalFree(psz);
  // The pointer is cleared because it has just been freed. If the next read failed without writing
  // to it, the LocalFree below would release the same block twice.
  psz = nullptr;
  LPCWSTR pszStaple = s.dwPDLType == CV_PDL_PS ? u"StapleLocation" : u"Stapling";
  if (CCVCommon::IGetFeatureOption(r_.p, pszStaple, &psz) == 0 && psz != nullptr && r_.pPlugin != nullptr &&
      r_.pPlugin->m_XmlRules.BIsLoaded())
    r_.pPlugin->m_XmlRules.BCallMacro(u"macro_StaplingConstraints", psz, r_.p);
  if (psz != nullptr) LocalFree(psz);
  // For dwPagesPerSheet values 2 and 3 the two picture buttons swap roles. With sOrientation 2 and
  // a value of 2, focus goes to the portrait button; with a value of 1 it goes to the landscape
  // button. ShowHelp applies the same rule.
  const bool fTwoOrFour = s.dwPagesPerSheet == 2 || s.dwPagesPerSheet == 3;
  const bool fPort = (s.sOrientation == 1 && !fTwoOrFour) || (s.sOrientation == 2 && fTwoOrFour);
  SetFocus(Item(fPort ? IDC_BTN_PREVIEW_PORT : IDC_BTN_PREVIEW_LAND));
  // The angle must be computed after the orientation and its options have changed, then passed on
  // to the records that follow it.
  pg_.m_WatermarkDlg.m_lDiagonalAngle = pg_.IComputeDiagonalAngle(r_.pParams);
  RefreshWatermarkAngles();
}

// ---- the watermark group

void CCVEffectsPageSteps::FillWatermarkCombo() {
  CCVWatermarkDlg& wm = pg_.m_WatermarkDlg;
  HWND h = Item(IDC_CBO_WATERMARKS);
  SendMessageW(h, CB_RESETCONTENT, 0, 0);
  for (const std::u16string& name : wm.ListedNames()) SendMessageW(h, CB_ADDSTRING, 0, (LPARAM)name.c_str());
  // Resetting the combo also drops its selection, so refilling has to end by selecting an entry
  // again.
  SelectWatermarkByName();
}

void CCVEffectsPageSteps::SelectWatermarkByName() {
  HWND h = Item(IDC_CBO_WATERMARKS);
  // The search falls back in steps: the stored name, then the "none" entry, then index 0. A
  // watermark that has since been deleted therefore shows as none instead of leaving the combo
  // blank.
  int i = IComboFindText(h, State().szWatermarkName);
  if (i < 0) i = IComboFindText(h, pg_.m_WatermarkDlg.m_szNoneName);
  if (i < 0) i = 0;
  SendMessageW(h, CB_SETCURSEL, (WPARAM)i, 0);
}

void CCVEffectsPageSteps::RefreshWatermarkAngles() {
  CCVWatermarkDlg& wm = pg_.m_WatermarkDlg;
  // Only records in angle mode 0 follow the page diagonal; the others keep the angle stored in
  // them.
  for (CCVWatermarkRecord* r = wm.m_pHead; r != nullptr; r = r->pNext)
    if (r->dwAngleMode == 0) r->dwAngle = (DWORD)wm.m_lDiagonalAngle;
}

void CCVEffectsPageSteps::TurnOffPosterForWatermark() {
  if (FeatureIs(u"CVPosterPrinting", u"TRUE") && r_.pWork->dwEMFLevel == 3) {
    r_.pCtx->VTurnOffPosterPrinting(FALSE, pg_.m_WatermarkDlg.m_szNoneName);
    // The finishing page keeps its own poster flag, which ClearPosterAndNup tests, so it has to be
    // cleared together with the option.
    if (r_.pPlugin != nullptr && r_.pPlugin->m_pFinishingTab != nullptr) r_.pPlugin->m_pFinishingTab->m_fPosterOn = 0;
  }
}

void CCVEffectsPageSteps::OnWatermarkChosen() {
  CCVWatermarkDlg& wm = pg_.m_WatermarkDlg;
  PRIVATEDEVMODE& s = State();
  HWND h = Item(IDC_CBO_WATERMARKS);
  std::u16string text = ComboSelectedText(h);
  CCVWatermarkRecord* r = wm.PFindWatermark(text.c_str());
  // A missing or shadowed record leaves the earlier watermark fields in place. The copies hold at
  // most 255 characters plus the terminator, so longer strings are cut.
  if (r != nullptr && !(r->dwFlags & WMREC_SHADOWED)) {
    lstrcpynW(s.szWatermarkName, r->szName, 256);
    lstrcpynW(s.szWatermarkText, r->szMessage, 256);
    lstrcpynW(s.szWatermarkFont, r->szFont, 256);
    // The record's angle is refreshed before it is copied on the next line; otherwise a diagonal
    // watermark would carry the angle of the previous paper or orientation into the settings.
    if (r->dwAngleMode == 0) r->dwAngle = (DWORD)wm.m_lDiagonalAngle;
    s.dwWatermarkAngle = r->dwAngle;
    s.dwWatermarkSize = r->dwSize;
    s.dwWatermarkDirection = r->dwAngleMode;
    s.dwWatermarkShade = (DWORD)r->lShade;
    s.dwWatermarkStyle = (DWORD)r->lStyle;
    s.dwWatermarkColorChoice = r->dwColor;
  }
  s.sWatermarkWord = (SHORT)SendMessageW(h, CB_GETCURSEL, 0, 0);
  // A real watermark switches off "Center On Page", both the option and its box, and may switch
  // off poster printing. Choosing none clears and disables the first-page box but does not restore
  // either of those.
  if (text != wm.m_szNoneName) {
    Enable(IDC_CHK_FIRST_PAGE_WM, true);
    s.dwWatermarkOn = 1;
    TurnOffPosterForWatermark();
    SelectIndex(u"CVCenterOnPage", 0);
    Check(IDC_CHECK_CENTER_ON_PAGE, false);
  } else {
    Check(IDC_CHK_FIRST_PAGE_WM, false);
    Enable(IDC_CHK_FIRST_PAGE_WM, false);
    s.dwWatermarkFirstPageOnly = 0;
    s.dwWatermarkOn = 0;
  }
  wm.m_lDiagonalAngle = pg_.IComputeDiagonalAngle(r_.pParams);
  NotifyIfChanged();
  InvalidatePicture(FALSE);
}

void CCVEffectsPageSteps::OnEditWatermarks() {
  CCVWatermarkDlg& wm = pg_.m_WatermarkDlg;
  PRIVATEDEVMODE& s = State();
  // The extended combo class must be registered before the dialog is created, because a template
  // that uses an unregistered window class fails to open.
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_USEREX_CLASSES};
  InitCommonControlsEx(&icc);
  wm.m_lDiagonalAngle = pg_.IComputeDiagonalAngle(r_.pParams);
  HINSTANCE hInstance = reinterpret_cast<HINSTANCE>(HGetPluginModule());
  const WORD idTemplate = r_.pCtx->m_fRightToLeft ? IDD_DLG_WATER_MARK_RTL : IDD_DLG_WATER_MARK;
  INT_PTR result = DialogBoxParamW(hInstance, MAKEINTRESOURCEW(idTemplate), hDlg_, &CCVWatermarkDlg::IDlgProc,
                                   reinterpret_cast<LPARAM>(r_.pParams));
  HWND h = Item(IDC_CBO_WATERMARKS);
  // Anything other than IDOK, including a dialog that could not be created, goes to the second
  // branch.
  if (result == IDOK) {
    FillWatermarkCombo();
    RefreshWatermarkAngles();
    SelectWatermarkByName();
    // The rebuilt list may place the same watermark at a different index, so the stored index is
    // taken again after the selection.
    s.sWatermarkWord = (SHORT)SendMessageW(h, CB_GETCURSEL, 0, 0);
    if (lstrcmpW(s.szWatermarkName, wm.m_szNoneName) != 0) {
      Enable(IDC_CHK_FIRST_PAGE_WM, true);
      s.dwWatermarkOn = 1;
      TurnOffPosterForWatermark();
    } else {
      Check(IDC_CHK_FIRST_PAGE_WM, false);
      Enable(IDC_CHK_FIRST_PAGE_WM, false);
      if (GetFocus() == nullptr) SetFocus(h);
      s.dwWatermarkOn = 0;
    }
    NotifyIfChanged();
  } else {
    // The visible text is saved before the combo is emptied, then selected again by exact match.
    // If several entries match, the last one wins because the loop does not stop. If none match,
    // the selection made by FillWatermarkCombo stays.
    std::u16string text = ComboSelectedText(h);
    FillWatermarkCombo();
    int c = (int)SendMessageW(h, CB_GETCOUNT, 0, 0);
    for (int j = 0; j < c; j++)
      if (ComboEntryText(h, j) == text) SendMessageW(h, CB_SETCURSEL, (WPARAM)j, 0);
    // The next Paint sees this flag and copies the selected record into the settings again; the
    // invalidation at the end of this method brings that paint about.
    pg_.m_fWatermarksChanged = TRUE;
    if (wm.m_lCancelResult == 1) {
      Check(IDC_CHK_FIRST_PAGE_WM, false);
      Enable(IDC_CHK_FIRST_PAGE_WM, false);
      s.dwWatermarkOn = 0;
    }
  }
  InvalidatePicture(TRUE);
}

// ---- painting and help

void CCVEffectsPageSteps::Paint() {
  // the logo, in the page's own paint (a paint left to the dialog's default
  // would erase it again)
  VPaintPageLogo(hDlg_, r_.pPlugin != nullptr ? r_.pPlugin->m_hResourceModule : nullptr, IDC_EFFECTS_LOGO_HOLDER);
  // Without a sketch object only the logo is drawn, and a pending m_fWatermarksChanged stays set
  // for a later paint.
  if (r_.pSketch == nullptr) return;
  CCVWatermarkDlg& wm = pg_.m_WatermarkDlg;
  PRIVATEDEVMODE& s = State();
  if (pg_.m_fWatermarksChanged) {
    std::u16string text = ComboSelectedText(Item(IDC_CBO_WATERMARKS));
    CCVWatermarkRecord* r = wm.PFindWatermark(text.c_str());
    if (r == nullptr) r = wm.PFindWatermark(wm.m_szNoneName);
    if (r != nullptr) {
      lstrcpynW(s.szWatermarkName, text.c_str(), 256);
      lstrcpynW(s.szWatermarkText, r->szMessage, 256);
      lstrcpynW(s.szWatermarkFont, r->szFont, 256);
      s.dwWatermarkAngle = r->dwAngle;
      s.dwWatermarkSize = r->dwSize;
      s.dwWatermarkShade = (DWORD)r->lShade;
      s.dwWatermarkStyle = (DWORD)r->lStyle;
      s.dwWatermarkColorChoice = r->dwColor;
    }
    SelectWatermarkByName();
  }
  bool fEmpty = false, fDigits = false;
  // Fitting to another paper draws at 100, since the edit box does not apply there. Otherwise the
  // typed number is used: "50" draws at 50, while an empty box reads as 0 and is raised to 100, so
  // the sketch never receives a zero scale while the user is typing.
  int scale = s.dwFitToOtherSize ? 100 : ScaleEditValue(&fEmpty, &fDigits);
  if (scale == 0) scale = 100;
  pg_.VFillSketchState(&pg_.m_Sketch, r_.pParams, s.sOrientation, scale, Checked(IDC_CHK_FIRST_PAGE_WM),
                       s.dwScalePage != 0);
  r_.pSketch->VSetState(&pg_.m_Sketch);
  r_.pSketch->VPaint();
  pg_.m_fWatermarksChanged = FALSE;
}

void CCVEffectsPageSteps::ShowHelp(HWND hwndControl) {
  if (hwndControl == nullptr) return;
  const PRIVATEDEVMODE& s = State();
  const bool fTwoOrFour = s.dwPagesPerSheet == 2 || s.dwPagesPerSheet == 3;
  const int shownPicture =
      ((s.sOrientation == 1 && !fTwoOrFour) || (s.sOrientation == 2 && fTwoOrFour)) ? IDC_BTN_PREVIEW_PORT
                                                                                     : IDC_BTN_PREVIEW_LAND;
  // A help index above 0 found through the feature binding wins; otherwise the fallback is used.
  // The symmetric margin entry falls back to the emulation entry's result, so emulate must be
  // computed first.
  auto helpIndex = [&](LPCWSTR pszFeature, int iFallback) {
    int h = -1;
    r_.pCtx->IBindOptionToControl(0, pszFeature, nullptr, nullptr, OEMCUIP_DOCPROP, 6, TRUE, 0, &h);
    return h > 0 ? h : iFallback;
  };
  const int emulate = helpIndex(u"CVEmulateTonerlineMargins", -1);
  const int symmetric = helpIndex(u"CVSymmetricMargins", emulate);
  // Each row pairs a control id with a help topic. The table is built per call because the picture
  // button and some topics depend on current state. The count of 27 passed below includes the
  // closing {0, 0} row and must change when rows are added or removed.
  int table[][2] = {{190, -1},   {183, -1},   {827, -1},   {111, -1},   {889, -1},   {483, -1},
                    {483, -1},   {499, 14063}, {197, 14080}, {199, 15144}, {181, 14053}, {501, 15052},
                    {194, 15053}, {186, 14089}, {187, 14024}, {188, 14091}, {shownPicture, 14060}, {409, 15054},
                    {485, 15208}, {489, 15209}, {490, 15210}, {500, 15282}, {456, emulate}, {458, symmetric},
                    {463, helpIndex(u"CVMinimizeMargins", 15318)},   {828, helpIndex(u"CVCenterOnPage", 15475)},
                    {0, 0}};
  static const CCVUIContext::CVLOCKEDSETTING kLocks[] = {
      {499, u"FitToOtherSizeChoice"}, {199, u"ScalePageChoice"}, {186, u"Watermarks"}, {187, u"WMFirstPageOnly"}};
  // The lock test comes first, so a control whose setting is locked shows topic 15147 instead of
  // its own entry. The 4 is the number of rows in kLocks and has to stay in step with it.
  if (CCVUIContext::BIsControlSettingLocked(r_.p->hPrinter, hwndControl, kLocks, 4))
    CCVUIBase::BShowHelpTopicNumber(15147, r_.pWork->szHelpPath, hDlg_);
  else
    CCVUIBase::BShowControlHelp(hwndControl, table, 27, r_.pWork->szHelpPath, hDlg_);
}
