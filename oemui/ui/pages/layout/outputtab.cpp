// The Output page: its dialog procedure, the controls it fills from the
// driver's items and reads back, the rules between output bin, delivery
// side, stapling, punching and folding, its change test and its picture.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/finishing.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "oemui/ui/pages/layout/finishingsupport.h"
#include "oemui/ui/pages/layout/outputtab.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/quicksets/quicksetmanager.h"

using namespace cvxfin;

namespace {

// The Output page's parameter block: the page, the UI context, (nothing),
// the page sketch, the sheet's capability lists, the plug-in object.
CCVPageSketch* OutSketch(CVPAGEPARAMS* p) { return static_cast<CCVPageSketch*>(p->apv[3]); }
CVSHEETINFO* OutInfo(CVPAGEPARAMS* p) { return static_cast<CVSHEETINFO*>(p->apv[4]); }
CCVOemUI* OutPlugin(CVPAGEPARAMS* p) { return static_cast<CCVOemUI*>(p->apv[5]); }
// The settings block the sheet was opened with, which the change test compares with the block
// State returns. Null when the page has no sheet parameters, so callers test it before use.
PRIVATEDEVMODE* OutWork(CCVPropertyPage* page) {
  return page->m_pSheetParam != nullptr ? static_cast<PRIVATEDEVMODE*>(page->m_pSheetParam->pOEMDM) : nullptr;
}
// Without capability lists the result is an empty table, so callers can pass it on without a test
// of their own. The table borrows the sheet's arrays and must not outlive them.
CVPAPERTABLE OutPaperTable(CVPAGEPARAMS* p) {
  CVSHEETINFO* pInfo = OutInfo(p);
  if (pInfo == nullptr) return {};
  return {pInfo->cPapers, pInfo->pwPaperIds, pInfo->pPaperSizes};
}
bool OutRulesLoaded(CVPAGEPARAMS* p) { return OutPlugin(p) != nullptr && OutPlugin(p)->m_XmlRules.BIsLoaded(); }

// The feature has options (an item with at least one).
bool OutHasOptions(CVPAGEPARAMS* p, LPCWSTR pszFeature) {
  OPTITEM* pItem = Item(p, pszFeature);
  return pItem != nullptr && pItem->pOptType != nullptr && pItem->pOptType->Count > 0;
}
// The -1 for a missing item lets callers test "> 0" for a choice other than the first option
// without checking first that the feature exists.
int OutSelection(CVPAGEPARAMS* p, LPCWSTR pszFeature) {
  OPTITEM* pItem = Item(p, pszFeature);
  return pItem != nullptr ? (int)pItem->Sel : -1;
}

// The bound-option actions of the UI context.
enum : int { kOutFill = 5, kOutShow = 2, kOutStore = 3, kOutTest = 4, kOutHelp = 6 };
// Wraps the context's bind call for document properties. The call takes an address for its change
// flag, so a local stands in when the caller doesn't ask for one. iCompare matters to the kOutTest
// action, where the change test passes the cached selection.
int OutBind(CVPAGEPARAMS* p, LPCWSTR pszFeature, HWND h, int iAction, bool fCheckBox = false, int iCompare = 0,
            BOOL* pfChanged = nullptr) {
  BOOL fChanged = FALSE;
  const int r = Ctx(p)->IBindOptionToControl(0, pszFeature, h, pfChanged != nullptr ? pfChanged : &fChanged,
                                              OEMCUIP_DOCPROP, iAction, fCheckBox ? TRUE : FALSE, iCompare, nullptr);
  return r;
}

// One row of the page's caption table: the control, its string id and the text for when the string
// can't be loaded.
struct OutCaption {
  int id;
  UINT uString;
  LPCWSTR pszFallback;
};
// An ampersand in a fallback marks the access key, as in "&Staple:" for Alt+S. A control that gets
// its caption at run time needs a row here, as VSetControlTexts walks this table alone.
const OutCaption kOutCaptions[] = {
    {CCVOutputTab::IDC_GB_OUTPUT_STATIC, 4005, u"Output Features"},
    {CCVOutputTab::IDC_STA_STAPLE_STATIC, 4006, u"&Staple:"},
    {CCVOutputTab::IDC_STA_PUNCH_STATIC, 4007, u"&Punch:"},
    {CCVOutputTab::IDC_STA_FOLDSTATIC_STATIC, 6221, u"Fo&ld:"},
    {CCVOutputTab::IDC_BTN_FOLDING_ADJUSTMENTS, 6222, u"&Folding Adjustments..."},
    {CCVOutputTab::IDC_CHK_IMAGE_SHIFT, 4044, u"&Image Shift"},
    {CCVOutputTab::IDC_GB_OUTPUT_BIN_OPTIONS, 802, u"Output Bin Options"},
    {CCVOutputTab::IDC_STA_OUTPUT_BIN, 803, u"Bin:"},
    {IDC_BTN_PREVIEW_PORT, 3072, u"Portrait"},
    {IDC_BTN_PREVIEW_LAND, 3073, u"Landscape"},
    {CCVOutputTab::IDC_BTN_HELP, 797, u"&Help"},
    {CCVOutputTab::IDC_RB_FACEDOWN, 4654, u"Face Down (Faster)"},
    {CCVOutputTab::IDC_RB_FACEUP, 4655, u"Face Up (Straightest Path)"},
    {CCVOutputTab::IDC_BTN_IMAGE_SHIFT, 5420, u"Image shift s&ettings..."},
};

}  // namespace

// ---- initialisation

BOOL CCVOutputTab::BInitDialog(HWND hDlg, CVPAGEPARAMS* pParams) {
  // The checks come before any member is touched, so a failed start leaves the page as it was. The
  // rest depends on its order: handles, then captions and recorded places, then list contents,
  // then the first full sync.
  CCVUIContext* ctx = Ctx(pParams);
  if (ctx == nullptr || m_pSheetParam == nullptr || m_pSheetParam->pOEMDM == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // Both child dialogs get the context's parameter block now, long before IRunDialog may open
  // them.
  m_ImageShiftDlg.m_pOEMUIParam = ctx->m_pOEMUIParam;
  m_FoldingDlg.m_pOEMUIParam = ctx->m_pOEMUIParam;
  m_hDlg = hDlg;
  auto item = [&](int id) { return GetDlgItem(hDlg, id); };
  m_c.hBinGroup = item(IDC_GB_OUTPUT_BIN_OPTIONS);
  m_c.hBinLabel = item(IDC_STA_OUTPUT_BIN);
  m_c.hBin = item(IDC_CBO_BIN);
  m_c.hStapleLabel = item(IDC_STA_STAPLE_STATIC);
  m_c.hStaple = item(IDC_CBO_STAPLE);
  m_c.hPunchLabel = item(IDC_STA_PUNCH_STATIC);
  m_c.hPunch = item(IDC_CBO_PUNCH);
  m_c.hFoldLabel = item(IDC_STA_FOLDSTATIC_STATIC);
  m_c.hFold = item(IDC_CBO_FOLDSTITCH);
  m_c.hFoldAdjust = item(IDC_BTN_FOLDING_ADJUSTMENTS);
  m_c.hShiftBox = item(IDC_CHK_IMAGE_SHIFT);
  m_c.hShiftButton = item(IDC_BTN_IMAGE_SHIFT);
  m_c.hOutputGroup = item(IDC_GB_OUTPUT_STATIC);
  m_c.hFaceDown = item(IDC_RB_FACEDOWN);
  m_c.hFaceUp = item(IDC_RB_FACEUP);
  m_c.hPortrait = item(IDC_BTN_PREVIEW_PORT);
  m_c.hLandscape = item(IDC_BTN_PREVIEW_LAND);
  m_c.hDimensions = item(IDC_PREVIEW_DIMENSIONS);
  VSetControlTexts();
  // Must run before the first sync: VUpdateFinishingButtons moves the rows, and it computes their
  // new positions from the places the dialog template gave them.
  VRecordControlRects();
  // this page has no quick-set controls: the manager finds none
  if (CCVOemUI* pPlugin = OutPlugin(pParams)) {
    HWND hGroup = nullptr, hCombo = nullptr, hSave = nullptr, hDelete = nullptr;
    pPlugin->m_QuickSets.VInitPageControls(hDlg, &hGroup, &hCombo, &hSave, &hDelete);
  }
  // The flag lives in the context rather than in the page, so the version text is added to the
  // caption once, however many pages share that context.
  if (!ctx->m_fCaptionAppended) {
    ctx->BAppendVersionToCaption(hDlg);
    ctx->m_fCaptionAppended = TRUE;
  }
  // These two calls fill the punch, fold and staple lists. The sync after them fills the bin list
  // itself but for the other three mainly shows the current selection, which needs a filled list.
  VUpdatePunchFold(pParams);
  VUpdateStaple(pParams);
  VSyncControls(pParams, 0);
  CCVUIBase::VSubclassDimensionsLabel(hDlg);
  if (CCVOemUI* pPlugin = OutPlugin(pParams)) {
    CVROLLLIMITTEXTS limits;
    ctx->BBuildPaperSourceSummary(&pPlugin->m_XmlRules, &limits);
  }
  // The dialog keeps the parameter block in its user slot from here on. The block is borrowed, so
  // it has to live as long as the window.
  SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
  return TRUE;
}

void CCVOutputTab::VSetControlTexts() {
  VSetWindowTextFromId(kTitleId, m_hDlg, u"Output");
  for (const OutCaption& c : kOutCaptions) VSetWindowTextFromId(c.uString, GetDlgItem(m_hDlg, c.id), c.pszFallback);
}

// The order of the handles must match the kPlace constants, because VUpdateFinishingButtons looks
// the places up by those names. A control the template lacks keeps a zeroed place.
void CCVOutputTab::VRecordControlRects() {
  const HWND ah[kPlaceCount] = {m_c.hBinGroup, m_c.hBinLabel, m_c.hBin,         m_c.hStapleLabel,
                                m_c.hStaple,   m_c.hPunchLabel, m_c.hPunch,     m_c.hFoldLabel,
                                m_c.hFold,     m_c.hFoldAdjust, m_c.hShiftBox,  m_c.hShiftButton};
  for (int i = 0; i < kPlaceCount; i++) {
    m_aPlaces[i] = {};
    if (ah[i] != nullptr) CCVUIBase::VGetChildRect(m_hDlg, ah[i], &m_aPlaces[i].rc, &m_aPlaces[i].cx, &m_aPlaces[i].cy);
  }
}

// ---- the controls from the options

void CCVOutputTab::VSyncControls(CVPAGEPARAMS* pParams, int iMode) {
  if (iMode == 0) {
    VUpdateAllControls(pParams);
    if (CCVOemUI* pPlugin = OutPlugin(pParams)) pPlugin->m_QuickSets.VRefreshCombo(nullptr, nullptr, nullptr);
  } else if (iMode == 2) {
    VReadControlsToOptions(pParams);
  }
}

// Fills the punch and fold lists and selects their current options. Hardware decides as well as
// the item: a row is hidden when the punch unit or the accessory can't do the work, or when the
// list can't be filled. The options themselves are left as they are.
void CCVOutputTab::VUpdatePunchFold(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  if (HasItem(pParams, u"Punching")) {
    bool fShown = false;
    if (CVPunchUnitPunches(ctx->IGetPunchUnitType())) {
      ShowEnable(m_c.hPunchLabel, true);
      ShowEnable(m_c.hPunch, true);
      if (OutBind(pParams, u"Punching", m_c.hPunch, kOutFill) == CV_OPT_OK) {
        OutBind(pParams, u"Punching", m_c.hPunch, kOutShow);
        fShown = true;
      }
    }
    // Covers both ways to fail, a unit that doesn't punch and a list that couldn't be filled,
    // since the controls were already shown for the fill.
    if (!fShown) {
      ShowEnable(m_c.hPunchLabel, false);
      ShowEnable(m_c.hPunch, false);
    }
  }
  if (HasItem(pParams, u"Folding")) {
    if (CVAccessoryFolds(ctx->IGetAccessoryOutputBinCode()) && OutBind(pParams, u"Folding", m_c.hFold, kOutFill) == CV_OPT_OK) {
      OutBind(pParams, u"Folding", m_c.hFold, kOutShow);
    } else {
      ShowEnable(m_c.hFoldLabel, false);
      ShowEnable(m_c.hFold, false);
    }
  }
}

// Unlike the punch and fold lists, a staple choice the accessory can't carry out is also reset to
// option 0, so that a hidden control doesn't leave a staple in the job.
void CCVOutputTab::VUpdateStaple(CVPAGEPARAMS* pParams) {
  LPCWSTR pszStaple = StapleFeature(pParams);
  if (!HasItem(pParams, pszStaple)) {
    ShowEnable(m_c.hStapleLabel, false);
    ShowEnable(m_c.hStaple, false);
    return;
  }
  if (CVAccessoryStaples(Ctx(pParams)->IGetAccessoryOutputBinCode())) {
    ShowEnable(m_c.hStaple, true);
    OutBind(pParams, pszStaple, m_c.hStaple, kOutFill);
    OutBind(pParams, pszStaple, m_c.hStaple, kOutShow);
  } else {
    ShowEnable(m_c.hStapleLabel, false);
    ShowEnable(m_c.hStaple, false);
    Select(pParams, pszStaple, 0);
  }
}

// Brings the whole page in line with the options. The steps build on each other: first each
// control is shown by feature, then the rows are stacked, then the exclusions disable what
// clashes, and last the lock takes the bin away. Later steps overrule earlier ones, so a new step
// belongs before those that must win over it.
void CCVOutputTab::VUpdateAllControls(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  if (ctx == nullptr || ctx->m_pOEMUIParam == nullptr || m_hDlg == nullptr) return;
  // 1 the output bin
  if (OutBind(pParams, u"OutputBin", m_c.hBin, kOutFill) != CV_OPT_OK) {
    for (HWND h : {m_c.hBinGroup, m_c.hBinLabel, m_c.hBin}) ShowEnable(h, false);
  } else {
    for (HWND h : {m_c.hBinGroup, m_c.hBinLabel, m_c.hBin}) ShowEnable(h, true);
    OutBind(pParams, u"OutputBin", m_c.hBin, kOutShow);
  }
  // 2, 3 image shift
  ShowEnable(m_c.hShiftButton, HasItem(pParams, u"CVImageShiftKestrel"));
  if (HasItem(pParams, u"CVImageShift")) {
    Check(m_c.hShiftBox, true);
    OutBind(pParams, u"CVImageShift", m_c.hShiftBox, kOutShow, true);
  } else {
    Check(m_c.hShiftBox, false);
  }
  // 4 staple
  LPCWSTR pszStaple = StapleFeature(pParams);
  if (!HasItem(pParams, pszStaple)) {
    ShowEnable(m_c.hStapleLabel, false);
    ShowEnable(m_c.hStaple, false);
  } else {
    // With accessory code 8 the bin controls are hidden again, although the first step may just
    // have shown them.
    if (ctx->IGetAccessoryOutputBinCode() == 8)
      for (HWND h : {m_c.hBinGroup, m_c.hBinLabel, m_c.hBin}) Show(h, false);
    ShowEnable(m_c.hStapleLabel, true);
    ShowEnable(m_c.hStaple, true);
    OutBind(pParams, pszStaple, m_c.hStaple, kOutShow);
  }
  // 5 punch
  const bool fPunch = HasItem(pParams, u"Punching");
  ShowEnable(m_c.hPunchLabel, fPunch);
  ShowEnable(m_c.hPunch, fPunch);
  if (fPunch) OutBind(pParams, u"Punching", m_c.hPunch, kOutShow);
  // 6 fold
  if (!HasItem(pParams, u"Folding")) {
    for (HWND h : {m_c.hFold, m_c.hFoldLabel, m_c.hFoldAdjust}) ShowEnable(h, false);
  } else {
    ShowEnable(m_c.hFold, true);
    ShowEnable(m_c.hFoldLabel, true);
    OutBind(pParams, u"Folding", m_c.hFold, kOutShow);
  }
  // 7 delivery side
  if (!HasItem(pParams, u"FaceControl")) {
    ShowEnable(m_c.hFaceDown, false);
    ShowEnable(m_c.hFaceUp, false);
  } else {
    // Shown without being enabled: VUpdateFaceControl decides that, since a bin that fixes the
    // side must leave both buttons disabled.
    Show(m_c.hFaceDown, true);
    Show(m_c.hFaceUp, true);
    VUpdateFaceControl(pParams);
  }
  // 8 the printed-on dimensions of large-format printers
  ShowEnable(m_c.hDimensions, ctx->BIsWidebedPrinter() != FALSE);
  // 9 a fold stored beside a staple or punch goes, as the page keeps them
  // apart (with both chosen the lists would all be disabled)
  if (ctx->BResolveFoldingClash() && HasItem(pParams, u"Folding")) OutBind(pParams, u"Folding", m_c.hFold, kOutShow);
  // The rows are laid out before the exclusions are applied. The layout enables each row it shows,
  // so in the opposite order it would enable again the lists that VUpdateFinishingControls has
  // just disabled.
  VRememberComboSelections(pParams);
  VUpdateFinishingButtons(pParams);
  VUpdateFinishingControls(pParams);
  // 10 a paper beyond the custom range prints no poster
  if (ctx->BIsPaperLargerThanRange(OutInfo(pParams))) {
    if (CCVOemUI* pPlugin = OutPlugin(pParams); pPlugin != nullptr && pPlugin->m_pFinishingTab != nullptr)
      pPlugin->m_pFinishingTab->m_fPosterOn = FALSE;
  }
  // 11 the administrator's lock of the output bin
  BYTE* pb = nullptr;
  // Runs after the first step, which enables the bin controls whenever their list fills. An
  // earlier lock would be undone by it.
  if (BReadPrinterData(m_pSheetParam->hPrinter, u"PCFExist", &pb)) VApplyOutputBinLock();
  // Freed whether or not the read succeeded, as the test is on the pointer alone.
  if (pb != nullptr) LocalFree(pb);
}

// Just the locked state counts here; the value that comes with it is freed unread. A locked bin
// stays visible but disabled, so the user still sees which bin is in force.
void CCVOutputTab::VApplyOutputBinLock() {
  LPWSTR psz = nullptr;
  const BOOL fLocked =
      CCVUIContext::BIsPreconfigValueLocked(m_pSheetParam->hPrinter, u"PCFLockData\\Printing", u"OutputBin", &psz);
  if (psz != nullptr) LocalFree(psz);
  if (!fLocked) return;
  for (HWND h : {m_c.hBinLabel, m_c.hBin, m_c.hBinGroup}) Enable(h, false);
}

// Folding excludes stapling and punching, and the other way round.
void CCVOutputTab::VUpdateFinishingControls(CVPAGEPARAMS* pParams) {
  // For example, with staple option 1, punch 0 and fold 0, the fold list is disabled and
  // fStapleOrPunch keeps the last step from enabling it. With fold option 1 and the others at 0,
  // the staple and punch lists end up disabled and the fold list enabled.
  LPCWSTR pszStaple = StapleFeature(pParams);
  bool fStapleOrPunch = false;
  if (HasItem(pParams, pszStaple)) {
    // An item without options offers nothing to choose, so its row is hidden rather than left as
    // an empty list.
    if (!OutHasOptions(pParams, pszStaple)) {
      ShowEnable(m_c.hStapleLabel, false);
      ShowEnable(m_c.hStaple, false);
    } else if (OutSelection(pParams, pszStaple) > 0) {
      Enable(m_c.hFold, false);
      Enable(m_c.hFoldLabel, false);
      fStapleOrPunch = true;
    }
    // Refills the punch and fold lists after the staple check. It may enable the punch list again,
    // which is why the fold check that disables that list stands at the end.
    VUpdatePunchFold(pParams);
  }
  if (HasItem(pParams, u"Punching")) {
    if (!OutHasOptions(pParams, u"Punching")) {
      ShowEnable(m_c.hPunchLabel, false);
      ShowEnable(m_c.hPunch, false);
    } else if (OutSelection(pParams, u"Punching") > 0) {
      Enable(m_c.hFold, false);
      Enable(m_c.hFoldLabel, false);
      fStapleOrPunch = true;
    }
    // VUpdateStaple enables the staple list when the accessory staples, so this call too has to
    // come before the fold check.
    VUpdateStaple(pParams);
  }
  if (HasItem(pParams, u"Folding")) {
    if (!OutHasOptions(pParams, u"Folding")) {
      ShowEnable(m_c.hFold, false);
      ShowEnable(m_c.hFoldLabel, false);
    } else if (OutSelection(pParams, u"Folding") > 0) {
      // A chosen fold disables the staple and punch controls. It has to follow both refresh calls
      // above, which would otherwise switch these controls back on.
      for (HWND h : {m_c.hStaple, m_c.hStapleLabel, m_c.hPunchLabel, m_c.hPunch}) Enable(h, false);
    }
    // Enables the fold list once neither a staple nor a punch is chosen, which undoes the
    // disabling left from an earlier choice.
    if (!fStapleOrPunch) {
      Enable(m_c.hFold, true);
      Enable(m_c.hFoldLabel, true);
    }
  }
}

// Stacks the rows of the "Output Features" group that the printer offers.
void CCVOutputTab::VUpdateFinishingButtons(CVPAGEPARAMS* pParams) {
  // The variable y carries the top of the next free row down the group. Rows that are absent don't
  // advance it, so the rows below close the gap. Positions always derive from the recorded places,
  // not from where the controls stand now, so repeated calls don't drift.
  CCVUIContext* ctx = Ctx(pParams);
  const int iCode = ctx->IGetAccessoryOutputBinCode();
  const bool fStaple = HasItem(pParams, StapleFeature(pParams)) && CVAccessoryStaples(iCode);
  const bool fPunch = CVPunchUnitPunches(ctx->IGetPunchUnitType());
  const bool fFold = HasItem(pParams, u"Folding") && CVAccessoryFolds(iCode);
  const bool fShift = HasItem(pParams, u"CVImageShift");
  const bool fKestrel = HasItem(pParams, u"CVImageShiftKestrel");
  const bool fFoldAdjust = HasItem(pParams, u"CVPewterFoldAdjustments") && fFold;
  const HWND aGroup[] = {m_c.hStapleLabel, m_c.hStaple, m_c.hPunchLabel, m_c.hPunch,     m_c.hFoldLabel,
                         m_c.hFold,        m_c.hShiftBox, m_c.hShiftButton, m_c.hFoldAdjust};
  // With no row left to show, the group frame goes too, and nothing is moved.
  if (!fStaple && !fPunch && !fFold && !fShift && !fKestrel && !fFoldAdjust) {
    ShowEnable(m_c.hOutputGroup, false);
    for (HWND h : aGroup) ShowEnable(h, false);
    return;
  }
  ShowEnable(m_c.hOutputGroup, true);
  // Changes just the vertical position; the left edge and the size stay as recorded. A control the
  // template lacks is skipped.
  auto move = [&](HWND h, int iPlace, double y) {
    const Placement& pl = m_aPlaces[iPlace];
    if (h != nullptr) SetWindowPos(h, nullptr, pl.rc.left, (int)y, pl.cx, pl.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  // The height of a label plus a gap of 4. The Image Shift box uses it as its row height: a fold
  // label 16 high gives a step of 20.
  const double foldLabelStep = m_aPlaces[kPlaceFoldLabel].cy + 4;
  // The staple row is first and is never moved. When it is shown, the next row starts at the
  // recorded top of the punch label; otherwise the next row takes the staple's place.
  double y = m_aPlaces[kPlaceStapleLabel].rc.top;
  if (fStaple) {
    ShowEnable(m_c.hStapleLabel, true);
    ShowEnable(m_c.hStaple, true);
    y = m_aPlaces[kPlacePunchLabel].rc.top;
  } else {
    ShowEnable(m_c.hStapleLabel, false);
    ShowEnable(m_c.hStaple, false);
  }
  if (fPunch) {
    ShowEnable(m_c.hPunchLabel, true);
    ShowEnable(m_c.hPunch, true);
    move(m_c.hPunchLabel, kPlacePunchLabel, y);
    // The list sits below its label, by the label's height and a gap of 8.
    move(m_c.hPunch, kPlacePunch, y + m_aPlaces[kPlacePunchLabel].cy + 8);
    // Suppose the recorded tops of the staple, punch and fold labels are 20, 60 and 100. With
    // staple and punch the punch label stays at 60 and the next row starts at 100. With punch
    // alone it moves up to 20 and the next row starts at 60.
    y = fStaple ? m_aPlaces[kPlaceFoldLabel].rc.top : m_aPlaces[kPlacePunchLabel].rc.top;
  } else {
    ShowEnable(m_c.hPunchLabel, false);
    ShowEnable(m_c.hPunch, false);
  }
  if (fFold) {
    ShowEnable(m_c.hFold, true);
    ShowEnable(m_c.hFoldLabel, true);
    move(m_c.hFoldLabel, kPlaceFoldLabel, y);
    // From here on the rows are spaced by their own heights instead of recorded tops. With y at
    // 100, a label 16 high and a list 20 high, the list goes to 120 and the next row to 144.
    const double c = y + m_aPlaces[kPlaceFoldLabel].cy + 4;
    move(m_c.hFold, kPlaceFold, c);
    y = c + m_aPlaces[kPlaceFold].cy + 4;
  } else {
    ShowEnable(m_c.hFold, false);
    ShowEnable(m_c.hFoldLabel, false);
  }
  if (fFoldAdjust) {
    Show(m_c.hFoldAdjust, true);
    // There is nothing to adjust without a fold, so the button stays visible but disabled while
    // the option is "None". If the option can't be read, its enabled state is left as it is.
    if (Readable(pParams, u"Folding")) Enable(m_c.hFoldAdjust, Opt(pParams, u"Folding") != u"None");
    move(m_c.hFoldAdjust, kPlaceFoldAdjust, y);
    // the button is taller than a label: the next row starts below it
    y += m_aPlaces[kPlaceFoldAdjust].cy + 4;
  } else {
    ShowEnable(m_c.hFoldAdjust, false);
  }
  if (fShift) {
    ShowEnable(m_c.hShiftBox, true);
    move(m_c.hShiftBox, kPlaceShiftBox, y);
    y += foldLabelStep;
  } else {
    ShowEnable(m_c.hShiftBox, false);
  }
  // The last row, so y needs no further step. A row added below it would have to advance y here
  // first.
  if (fKestrel) {
    ShowEnable(m_c.hShiftButton, true);
    move(m_c.hShiftButton, kPlaceShiftButton, y);
  } else {
    ShowEnable(m_c.hShiftButton, false);
  }
}

// The delivery side: a bin keyword such as "Left_FaceUp" fixes it.
void CCVOutputTab::VUpdateFaceControl(CVPAGEPARAMS* pParams) {
  // For "Left_FaceUp" the underscore is at 4 and the side becomes "FaceUp". The second cut drops a
  // further part, so "Left_FaceUp_Tray" gives the same side. A keyword without an underscore
  // leaves the choice to the user.
  const std::u16string bin = Opt(pParams, u"OutputBin");
  const size_t at = bin.find(u'_');
  if (at != std::u16string::npos) {
    std::u16string side = bin.substr(at + 1);
    side = side.substr(0, side.find(u'_'));
    // The side is written to the FaceControl option as well as to the buttons, so the job follows
    // the bin even though the user can no longer click either button.
    VSetFaceControl(pParams, side.c_str());
    Enable(m_c.hFaceDown, false);
    Enable(m_c.hFaceUp, false);
  } else {
    VSetFaceControl(pParams, Opt(pParams, u"FaceControl").c_str());
    Enable(m_c.hFaceDown, true);
    Enable(m_c.hFaceUp, true);
  }
}

// Sets both buttons and the option together so they can't disagree: option 0 is face down and
// option 1 is face up. The comparison ignores case, and any other keyword changes nothing.
void CCVOutputTab::VSetFaceControl(CVPAGEPARAMS* pParams, LPCWSTR pszKeyword) {
  if (lstrcmpiW(pszKeyword, u"FaceDown") == 0) {
    Check(m_c.hFaceDown, true);
    Check(m_c.hFaceUp, false);
    Select(pParams, u"FaceControl", 0);
  } else if (lstrcmpiW(pszKeyword, u"FaceUp") == 0) {
    Check(m_c.hFaceUp, true);
    Check(m_c.hFaceDown, false);
    Select(pParams, u"FaceControl", 1);
  }
}

// The position of a row is its index in m_aiRemembered: bin 0, staple 1, punch 2, fold 3. The
// order must therefore stay fixed.
void CCVOutputTab::VRememberComboSelections(CVPAGEPARAMS* pParams) {
  struct {
    LPCWSTR feature;
    HWND h;
    bool needsSelection;
  } const rows[] = {{u"OutputBin", m_c.hBin, false},
                    {StapleFeature(pParams), m_c.hStaple, true},
                    {u"Punching", m_c.hPunch, true},
                    {u"Folding", m_c.hFold, true}};
  for (int i = 0; i < 4; i++) {
    OPTITEM* pItem = Item(pParams, rows[i].feature);
    if (pItem == nullptr) continue;
    const int sel = ComboSel(rows[i].h);
    // An empty list or one with no selection would overwrite the remembered staple, punch or fold
    // with nothing, so the earlier value is kept. The bin row is stored regardless.
    if (rows[i].needsSelection && sel < 0) continue;
    m_aiRemembered[i] = CCVCommon::IFindOptionIndexOfComboText(sel, rows[i].h, pItem);
  }
}

// ---- the controls back into the options

void CCVOutputTab::VReadControlsToOptions(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  OutBind(pParams, u"OutputBin", m_c.hBin, kOutStore);
  // Has to follow the bin's store and precede the page's leaving, since the macro may change the
  // media types in the settings block.
  VSyncFaceControlMedia(pParams);
  // Option 1 of FaceControl is face up; on PostScript this also selects item 1 of the page order.
  if (IsPostScript(pParams) && OutSelection(pParams, u"FaceControl") == 1) ctx->ISetPageOrderItems(1);
  ctx->VLoadOutputBinOrientation();
  VRememberComboSelections(pParams);
  if (PRIVATEDEVMODE* w = OutWork(this)) w->lStartPage = (LONG)kTitleId;
}

// ---- the helper document's macros

void CCVOutputTab::VRunStaplingConstraints(CVPAGEPARAMS* pParams) {
  if (!OutRulesLoaded(pParams)) return;
  const std::u16string staple = Opt(pParams, StapleFeature(pParams));
  OutPlugin(pParams)->m_XmlRules.BCallMacro(u"macro_StaplingConstraints", staple.c_str(), Param(pParams));
}

void CCVOutputTab::VRunStaplingToFaceMacro(CVPAGEPARAMS* pParams) {
  if (!OutRulesLoaded(pParams) || !Readable(pParams, StapleFeature(pParams))) return;
  const std::u16string staple = Opt(pParams, StapleFeature(pParams));
  // Without a staple there is nothing that could demand a side, so the user's choice of side
  // stands.
  if (staple != u"None")
    OutPlugin(pParams)->m_XmlRules.BCallMacro(u"macro_Stapling_to_FaceControl", staple.c_str(), Param(pParams));
}

// The opposite direction of VRunStaplingToFaceMacro. The macro can change the staple option behind
// the control, so the list is shown anew afterwards.
void CCVOutputTab::VRunFaceToStaplingMacro(CVPAGEPARAMS* pParams) {
  if (!OutRulesLoaded(pParams) || !Readable(pParams, u"FaceControl")) return;
  const std::u16string face = Opt(pParams, u"FaceControl");
  OutPlugin(pParams)->m_XmlRules.BCallMacro(u"macro_FaceControl_to_Stapling", face.c_str(), Param(pParams));
  OutBind(pParams, StapleFeature(pParams), m_c.hStaple, kOutShow);
}

// The media types the job uses, as the settings block keeps them (16-bit
// values of the printer's media list), and their positions in the
// media-type item: position i carries the list's i-th value. A value the
// list does not hold has no position (-1); nothing is selected for it, so
// an unknown value never turns into the first media type.
static int OutMediaPosition(CVPAGEPARAMS* pParams, SHORT sValue) {
  CVSHEETINFO* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[4]);
  OPTITEM* pItem = Ctx(pParams)->PFindPublicItem(DMPUB_MEDIATYPE);
  if (pInfo == nullptr || pInfo->pdwMediaTypeIds == nullptr || pItem == nullptr || pItem->pOptType == nullptr)
    return -1;
  // The two lists have separate lengths, so the loop stops at the shorter one. An entry without a
  // name is passed over even when its value matches.
  for (DWORD i = 0; i < pInfo->cMediaTypes && i < (DWORD)pItem->pOptType->Count; i++) {
    const LPCWSTR pszName = pItem->pOptType->pOptParam[i].pData;
    // The list holds wider values than the settings block, so both sides are compared as 16 bits.
    // A list value of 40000 matches a stored -25536.
    if ((SHORT)pInfo->pdwMediaTypeIds[i] == sValue && pszName != nullptr && pszName[0] != 0) return (int)i;
  }
  return -1;
}
// The way back from a position to the value the settings block stores, cut to 16 bits in the same
// manner. A position outside the list, including -1, gives 0.
static SHORT OutMediaValue(CVPAGEPARAMS* pParams, int iPosition) {
  CVSHEETINFO* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[4]);
  if (pInfo == nullptr || pInfo->pdwMediaTypeIds == nullptr || iPosition < 0 || (DWORD)iPosition >= pInfo->cMediaTypes)
    return 0;
  return (SHORT)pInfo->pdwMediaTypeIds[iPosition];
}

// The face-control macro may choose another media type for each media the
// job uses; the settings block keeps what it chose.
void CCVOutputTab::VSyncFaceControlMedia(CVPAGEPARAMS* pParams) {
  if (!HasItem(pParams, u"FaceControl") || !OutRulesLoaded(pParams)) return;
  PRIVATEDEVMODE* s = State(pParams);
  // The first-page, combined and back-cover media count only when the first page differs, and the
  // back cover only when it is in use as well. Otherwise the main media type is the one to check.
  if (s->dwDifferentFirstPage != 1) {
    VRunFaceControlMacro(pParams, &s->sMediaType);
  } else {
    VRunFaceControlMacro(pParams, &s->sFirstPageMediaType);
    VRunFaceControlMacro(pParams, &s->sMediaType);
    VRunFaceControlMacro(pParams, &s->sCombinedMediaType);
    if (s->dwBackCover == 1) VRunFaceControlMacro(pParams, &s->sBackCoverMediaType);
  }
  // Each macro run leaves its own media type selected in the media item. The job's main type is
  // selected again here, or the last one checked, such as the back cover's, would remain. The
  // stored value is read afresh because the macro may have changed it.
  const int iPosition = OutMediaPosition(pParams, s->sMediaType);
  if (iPosition >= 0) CCVCommon::ISelectItemOptionByDMPubID(Param(pParams), DMPUB_MEDIATYPE, 0, iPosition);
}

// Tries one media type: selects it, runs the macro with the current side, and writes back another
// value if the macro moved the selection. psMedia points into the settings block, so the change
// takes effect at once. A media type the list doesn't hold is left untouched.
void CCVOutputTab::VRunFaceControlMacro(CVPAGEPARAMS* pParams, SHORT* psMedia) {
  const int iPosition = OutMediaPosition(pParams, *psMedia);
  if (iPosition < 0 || !Readable(pParams, u"FaceControl")) return;
  OPTITEM* pMedia = Ctx(pParams)->PFindPublicItem(DMPUB_MEDIATYPE);
  CCVCommon::ISelectItemOptionByDMPubID(Param(pParams), DMPUB_MEDIATYPE, 0, iPosition);
  // Read after this media type has been selected, so that a difference later on comes from the
  // macro and not from the selection above.
  const LONG lBefore = pMedia != nullptr ? pMedia->Sel : -1;
  const std::u16string face = Opt(pParams, u"FaceControl");
  OutPlugin(pParams)->m_XmlRules.BCallMacro(u"macro_FaceControl", face.c_str(), Param(pParams));
  const LONG lAfter = pMedia != nullptr ? pMedia->Sel : -1;
  if (lAfter != lBefore) *psMedia = OutMediaValue(pParams, (int)lAfter);
}

// ---- change test

BOOL CCVOutputTab::VNotifySheetIfChanged(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* w = OutWork(this);
  if (ctx == nullptr || w == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  PRIVATEDEVMODE* s = State(pParams);
  bool changed = false;
  // Counts as changed only if the bind call succeeds and sets the flag. A feature the printer
  // doesn't offer therefore can't make the page look changed.
  auto differs = [&](LPCWSTR pszFeature, HWND h, bool fCheck) {
    BOOL fChanged = FALSE;
    return OutBind(pParams, pszFeature, h, kOutTest, fCheck, ctx->ICachedSelection(pszFeature), &fChanged) ==
               CV_OPT_OK &&
           fChanged;
  };
  // The test stands to the left of the || in these lines, so it runs even when an earlier feature
  // has already changed.
  changed = differs(u"OutputBin", m_c.hBin, false) || changed;
  changed = differs(StapleFeature(pParams), m_c.hStaple, false) || changed;
  changed = differs(u"Punching", m_c.hPunch, false) || changed;
  changed = differs(u"Folding", m_c.hFold, false) || changed;
  changed = differs(u"CVImageShift", m_c.hShiftBox, true) || changed;
  changed = differs(u"FaceControl", m_c.hFaceUp, true) || changed;
  // Orientation has no list on this page, so the edited block is compared with the sheet's block
  // directly.
  changed = changed || s->sOrientation != w->sOrientation;
  if (m_FoldingDlg.m_iChanged != 0) {
    changed = true;
    m_FoldingDlg.m_iChanged = 0;
  }
  SendMessageW(GetParent(m_hDlg), changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hDlg), 0);
  CCVOemUI* pPlugin = OutPlugin(pParams);
  // Marks the shortcut as modified once the page departs from the chosen set. The mark is only set
  // here and not taken back when the page matches again.
  if (w->dwShowShortcutsPage != 0 && pPlugin != nullptr && pPlugin->m_QuickSets.BPageDiffersFromSet(*s, 2))
    s->dwShortcutModified = 1;
  return changed ? TRUE : FALSE;
}

// ---- the picture

void CCVOutputTab::VRepaintPicture(CVPAGEPARAMS* pParams, BOOL fErase) {
  CCVPageSketch* pSketch = OutSketch(pParams);
  if (m_hDlg == nullptr || pSketch == nullptr) return;
  RECT rc{};
  // The area is worked out from both preview buttons, so it covers the picture in either
  // orientation.
  pSketch->VGetInvalidateRect(m_hDlg, IDC_BTN_PREVIEW_PORT, IDC_BTN_PREVIEW_LAND, &rc);
  InvalidateRect(m_hDlg, &rc, fErase);
}

// The turn flips the result: a landscape sheet with dwPagesPerSheet 2 shows the portrait button,
// and a portrait sheet with the same value shows the landscape one. Help and keyboard focus rely
// on this to pick the button in view.
int CCVOutputTab::IShownPreviewButton(CVPAGEPARAMS* pParams) {
  PRIVATEDEVMODE* s = State(pParams);
  // two and six pages a side turn the sheet
  const bool fTurned = s->dwPagesPerSheet == 2 || s->dwPagesPerSheet == 4;
  const bool fPortrait = (s->sOrientation != DMORIENT_LANDSCAPE) != fTurned;
  return fPortrait ? IDC_BTN_PREVIEW_PORT : IDC_BTN_PREVIEW_LAND;
}

// Rebuilds from scratch the state the sketch is drawn from. It gathers the settings block, the
// context, the sheet's public settings and the Finishing page, so it must be run again after any
// of them change and before the picture is painted.
void CCVOutputTab::VUpdatePreviewState(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  PRIVATEDEVMODE* w = OutWork(this);
  CVSKETCHSTATE& st = m_Sketch;
  // Cleared first because several fields below are set only under a condition and would otherwise
  // keep their values from the previous picture.
  st = {};
  st.hwndPortrait = m_c.hPortrait;
  st.hwndLandscape = m_c.hLandscape;
  st.nOrientation = s->sOrientation;
  st.nDuplex = s->sDuplex;
  st.nNUpCode = (int)s->dwPagesPerSheet;
  st.bPageBorders = s->dwNupBorders;
  st.nPageOrder = s->sNupPageOrder;
  st.nBooklet = s->sBooklet;
  st.bAccessoryMarks = TRUE;
  st.nEconomode = ctx->IGetEconomodeState();
  CVPAPERTABLE table = OutPaperTable(pParams);
  VFillWatermarkPreview(&st.Watermark, &table, *s);
  st.bNoWatermark = BIsNoWatermarkText(s->szWatermarkText);
  st.bWatermarkFirstPageOnly = s->dwWatermarkFirstPageOnly;
  // When the page is fitted to another paper the target size determines the scale, so the stored
  // percentage is set aside and 100 is used.
  st.nScale = s->dwFitToOtherSize == 1 ? 100 : s->sScaling;
  st.bFitToPaper = s->dwFitToOtherSize;
  LONG lW = 0, lL = 0;
  if (s->dwFitToOtherSize == 1 && BGetPaperDimensions(s->sFitPaperSize, &lW, &lL, &table)) {
    st.nTargetWidth = lW;
    st.nTargetHeight = lL;
  }
  st.bScaleToFit = s->dwScalePage == 1;
  // The sheet's own paper comes from the public settings. If the size isn't in the table, the
  // width and height keep their cleared values.
  if (m_pSheetParam->pPublicDM != nullptr && BGetPaperDimensions(m_pSheetParam->pPublicDM->dmPaperSize, &lW, &lL, &table)) {
    st.nPaperWidth = lW;
    st.nPaperHeight = lL;
  }
  ctx->VFillSketchFinishing(&st);
  st.nPunchUnit = ctx->IGetPunchUnitType();
  st.bFoldInward = Opt(pParams, u"FoldInward") == u"TRUE";
  st.bContentOrientation = Readable(pParams, u"CVContentOrientation");
  int iType = 0;
  st.bPoster = ctx->BGetPosterTiles(&iType);
  st.nPosterTiles = iType;
  // The Finishing page's poster type takes precedence over the context's, as it holds the choice
  // currently on screen. The grid is derived from that type.
  if (CCVOemUI* pPlugin = OutPlugin(pParams); pPlugin != nullptr && pPlugin->m_pFinishingTab != nullptr) {
    st.nPosterTiles = pPlugin->m_pFinishingTab->m_iPosterType;
    st.nPosterGrid = CCVUIContext::IMapSketchLayoutCode(st.nPosterTiles);
  }
  // The grid is square, so 3 means 9 cells. The bound of 25 keeps a larger grid from running past
  // the cells that are copied.
  for (int i = 0; i < st.nPosterGrid * st.nPosterGrid && i < 25; i++) st.abTiles[i] = s->adwPosterCells[i];
  st.bEnvelope = ctx->BIsEnvelopeSelected();
  st.bBanner = ctx->BIsBannerPaperSelected();
  st.bBorderless = ctx->BIsBorderlessPaperSelected();
  // Written only if the option can be read, so a printer without it keeps the cleared default. The
  // automatic cutter below follows the same rule, with its meaning inverted because the option
  // disables it.
  if (Readable(pParams, u"CVCenterOnPage")) st.bCenterOnPage = OptIs(pParams, u"CVCenterOnPage", u"TRUE");
  st.bSaveRollPaper = OptIs(pParams, u"CVSaveRollPaper", u"TRUE");
  st.bAutorotate = OptIs(pParams, u"CVAutorotate", u"TRUE");
  if (Readable(pParams, u"CVDisableAutoCutter")) st.bAutoCutter = !OptIs(pParams, u"CVDisableAutoCutter", u"TRUE");
  {
    const std::u16string paper = Opt(pParams, IsPostScript(pParams) ? u"PageSize" : u"PaperSize");
    // Paper counts as roll-fed unless its keyword contains "_SHEET" or the chosen source is
    // "Sheet" or "Manual Feed". The source's index is checked against the option count before its
    // name is read.
    bool fRoll = paper.find(u"_SHEET") == std::u16string::npos;
    OPTITEM* pSource = ctx->PFindPublicItem(DMPUB_DEFSOURCE);
    if (fRoll && pSource != nullptr && pSource->pOptType != nullptr && pSource->Sel > 0 &&
        pSource->Sel < pSource->pOptType->Count) {
      LPCWSTR pszName = pSource->pOptType->pOptParam[pSource->Sel].pData;
      if (BIsNameText(pszName) &&
          (lstrcmpiW(pszName, u"Sheet") == 0 || lstrcmpiW(pszName, u"Manual Feed") == 0))
        fRoll = false;
    }
    st.bRollFed = fRoll;
  }
  st.bLargeFormat = ctx->BIsWidebedPrinter();
  st.nPdl = (int)ctx->m_dwPDLType;
  st.bColorDevice = s->dwColorMode == 2;
  st.bFlipUp = s->dwNupOrientationSwitch;
  st.bGrayscale = ctx->BPrintsInGray(*s);
  // Without the sheet's settings block the sketch is given layout level 3.
  st.nLayoutLevel = w != nullptr ? (int)w->dwEMFLevel : 3;
  if (w != nullptr) st.dwReserved = w->dwSendAsBitmap;
}

// ---- commands

void CCVOutputTab::VOnOrientationToggle(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  OEMCUIPPARAM* p = Param(pParams);
  CCVOemUI* pPlugin = OutPlugin(pParams);
  if (p == nullptr) return;
  s->sOrientation = s->sOrientation == DMORIENT_LANDSCAPE ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
  const int iIndex = s->sOrientation == DMORIENT_LANDSCAPE ? 1 : 0;
  if (IsPostScript(pParams)) {
    const std::u16string o = Opt(pParams, u"CVOrientation");
    // The swap goes by the option's own current keyword, and a keyword other than these two is
    // left alone. The indexes agree with iIndex: 0 for portrait, 1 for landscape.
    if (o == u"CVOrientationLandscape") Select(pParams, u"CVOrientation", 0);
    else if (o == u"CVOrientationPortrait") Select(pParams, u"CVOrientation", 1);
    if (pPlugin != nullptr) pPlugin->VApplyDocUISetting(u"CVOrientation", Opt(pParams, u"CVOrientation").c_str(), -1);
  }
  OPTITEM* pOwn = nullptr;
  // The driver's own item is found by its id 103 and marked as changed by hand, while the public
  // item below goes through the helper.
  if (CCVCommon::IFindOEMItemByDMPubID(p, 103, &pOwn) == CV_OPT_OK && pOwn != nullptr) {
    pOwn->Sel = iIndex;
    pOwn->Flags |= OPTIF_CHANGED;
  }
  CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_ORIENTATION, 0, iIndex);
  if (pPlugin != nullptr) pPlugin->VApplyDocUISetting(u"Orientation", Opt(pParams, u"Orientation").c_str(), -1);
  VRunStaplingConstraints(pParams);
  LPCWSTR pszStaple = StapleFeature(pParams);
  LPWSTR pszName = nullptr;
  // Read after the constraints macro, which may have replaced the staple for the new orientation.
  const std::u16string staple = Opt(pParams, pszStaple);
  if (!staple.empty() && IGetOptionDisplayNameEx(p, pszStaple, staple.c_str(), &pszName) == CV_OPT_OK &&
      pszName != nullptr) {
    VSyncControls(pParams, 0);
    // The list is searched by display name, since its text is what the user sees. If the name
    // isn't found, the search gives -1, which clears the selection.
    SendMessageW(m_c.hStaple, CB_SETCURSEL,
                 (WPARAM)SendMessageW(m_c.hStaple, CB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(pszName)),
                 0);
  }
  if (pszName != nullptr) LocalFree(pszName);
  VNotifySheetIfChanged(pParams);
  if (ctx->BIsWidebedPrinter()) {
    CVPAPERTABLE table = OutPaperTable(pParams);
    VSetPrintedOnText(s, &table, m_c.hDimensions, 0);
  }
  if (m_c.hDimensions != nullptr) InvalidateRect(m_c.hDimensions, nullptr, FALSE);
  VRepaintPicture(pParams, TRUE);
  // The turn also changes which of the two preview buttons is in view, so the focus moves to that
  // one and the keyboard can turn the page back.
  SetFocus(GetDlgItem(m_hDlg, IShownPreviewButton(pParams)));
}

// Runs either child dialog, picked by the button, in its right-to-left layout if the context asks
// for one. The call is modal and returns the dialog's result, or -1 when the dialog can't be
// created.
INT_PTR CCVOutputTab::IRunDialog(CVPAGEPARAMS* pParams, int iButton) {
  CCVUIContext* ctx = Ctx(pParams);
  const bool fShift = iButton == IDC_BTN_IMAGE_SHIFT;
  CCVUIBase& dlg = fShift ? static_cast<CCVUIBase&>(m_ImageShiftDlg) : static_cast<CCVUIBase&>(m_FoldingDlg);
  // Handed over before the dialog opens, because its captions are loaded from this module.
  dlg.m_hStringModule = m_hStringModule;
  WORD wTemplate = 0;
  if (fShift)
    wTemplate = ctx->m_fRightToLeft ? CCVImageShiftDlg::IDD_DLG_IMAGE_SHIFT_RTL : CCVImageShiftDlg::IDD_DLG_IMAGE_SHIFT;
  else
    wTemplate = ctx->m_fRightToLeft ? CCVFoldingAdjustDlg::IDD_DLG_FOLDING_ADJUSTMENTS_RTL
                                    : CCVFoldingAdjustDlg::IDD_DLG_FOLDING_ADJUSTMENTS;
  // Registers the up-down control class first; a dialog whose template names an unregistered class
  // isn't created.
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&icc);
  const INT_PTR r = DialogBoxParamW(reinterpret_cast<HINSTANCE>(HGetPluginModule()), MAKEINTRESOURCEW(wTemplate), m_hDlg,
                                    fShift ? &CCVImageShiftDlg::IDlgProc : &CCVFoldingAdjustDlg::IDlgProc,
                                    reinterpret_cast<LPARAM>(pParams));
  // Only OK can have altered settings that the sheet should hear about, so Cancel skips the change
  // test.
  if (r == IDOK) VNotifySheetIfChanged(pParams);
  return r;
}

BOOL CCVOutputTab::BOnCommand(CVPAGEPARAMS* pParams, WORD wId, WORD wCode) {
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  LPCWSTR pszStaple = StapleFeature(pParams);
  // Punching and folding go to the first bin, so choosing either one drops the bin the user had
  // and the straight paper path with it.
  auto selectFirstBin = [&] {
    Select(pParams, u"OutputBin", 0);
    OutBind(pParams, u"OutputBin", m_c.hBin, kOutShow);
    ctx->VSetStraightPaperPath(FALSE);
  };
  // The order matters: the controls are brought in line with the options first, as the change test
  // reads the controls, and the picture is repainted last.
  auto finish = [&] {
    VSyncControls(pParams, 0);
    VNotifySheetIfChanged(pParams);
    VRepaintPicture(pParams, TRUE);
  };
  switch (wId) {
    case IDC_CBO_BIN:
    case IDC_CBO_STAPLE:
    case IDC_CBO_PUNCH:
    case IDC_CBO_FOLDSTITCH: {
      HWND h = GetDlgItem(m_hDlg, wId);
      if (wCode == CBN_DROPDOWN) {
        CCVUIBase::VFitComboDropWidth(h);
        return TRUE;
      }
      // Notifications other than an opened list or a new selection are left to the dialog's
      // default handling.
      if (wCode != CBN_SELCHANGE) return FALSE;
      LPCWSTR pszFeature = wId == IDC_CBO_BIN ? u"OutputBin"
                           : wId == IDC_CBO_STAPLE ? pszStaple
                           : wId == IDC_CBO_PUNCH ? u"Punching"
                                                  : u"Folding";
      // Stored before any of the rules below run, because the macros and the exclusions read the
      // option and not the list.
      OutBind(pParams, pszFeature, h, kOutStore);
      const bool fFirst = ComboSel(h) == 0;
      if (wId == IDC_CBO_BIN) {
        if (!fFirst) ctx->VSetStraightPaperPath(FALSE);
        // A new bin may clash with the finishing already chosen. Where the selected option is
        // marked after the bin's store, it falls back to option 0.
        for (LPCWSTR f : {pszStaple, u"Punching", u"Folding"}) {
          OPTITEM* pItem = Item(pParams, f);
          if (pItem != nullptr && Marked(pItem, (int)pItem->Sel)) Select(pParams, f, 0);
        }
      } else if (wId == IDC_CBO_STAPLE) {
        if (!fFirst) {
          OutBind(pParams, u"OutputBin", m_c.hBin, kOutShow);
          ctx->VSetStraightPaperPath(FALSE);
          // The staple may call for a certain side, so the side is settled first and the bin's
          // orientation is loaded after it.
          VRunStaplingToFaceMacro(pParams);
          ctx->VLoadOutputBinOrientation();
        }
        VUpdateFinishingControls(pParams);
        VSyncControls(pParams, 0);
        VRunStaplingConstraints(pParams);
        // Looked up after the constraints have run, since they can mark the bin that is selected.
        // Such a bin gives way to the first one, so the new staple wins.
        OPTITEM* pBin = Item(pParams, u"OutputBin");
        if (pBin != nullptr && Marked(pBin, (int)pBin->Sel)) Select(pParams, u"OutputBin", 0);
      } else if (wId == IDC_CBO_PUNCH) {
        if (!fFirst) selectFirstBin();
        VUpdateFinishingControls(pParams);
      } else {
        if (!fFirst) {
          // Gives the exclusion at once; the sync in finish works it out again from the stored
          // options.
          for (HWND c : {m_c.hPunch, m_c.hStaple, m_c.hStapleLabel, m_c.hPunchLabel}) Enable(c, false);
          ShowEnable(m_c.hFoldAdjust, true);
          selectFirstBin();
        } else {
          for (HWND c : {m_c.hPunch, m_c.hStaple, m_c.hStapleLabel, m_c.hPunchLabel}) Enable(c, true);
          ShowEnable(m_c.hFoldAdjust, false);
        }
      }
      finish();
      return TRUE;
    }
    default: break;
  }
  // Both codes are 0, so one test serves the buttons as well as the dimensions label, which is a
  // static control.
  if (wCode != BN_CLICKED && wCode != STN_CLICKED) return FALSE;
  switch (wId) {
    case IDC_RB_FACEDOWN:
      Select(pParams, u"FaceControl", 0);
      // Run after the side has been stored, as the macro is called with the option's keyword.
      VRunFaceToStaplingMacro(pParams);
      VNotifySheetIfChanged(pParams);
      return TRUE;
    case IDC_RB_FACEUP:
      Select(pParams, u"FaceControl", 1);
      VRunFaceToStaplingMacro(pParams);
      VNotifySheetIfChanged(pParams);
      VRepaintPicture(pParams, FALSE);
      return TRUE;
    case IDC_CHK_IMAGE_SHIFT:
      Select(pParams, u"CVImageShift", Checked(m_c.hShiftBox) ? 1 : 0);
      return VNotifySheetIfChanged(pParams);
    case IDC_BTN_IMAGE_SHIFT:
    case IDC_BTN_FOLDING_ADJUSTMENTS: IRunDialog(pParams, wId); return TRUE;
    case IDC_PREVIEW_DIMENSIONS: {
      // A click on the label switches between the two units and rewrites its text from the same
      // paper table.
      s->dwMetric = s->dwMetric ? 0 : 1;
      CVPAPERTABLE table = OutPaperTable(pParams);
      VSetPrintedOnText(s, &table, m_c.hDimensions, 0);
      return TRUE;
    }
    case IDC_BTN_HELP: {
      if (PRIVATEDEVMODE* w = OutWork(this))
        CCVCommon::VShowHelpTopicForControl(GetDlgItem(m_hDlg, IDC_BTN_HELP), IDC_BTN_HELP, 15243, w->szHelpPath);
      return TRUE;
    }
    case IDC_BTN_PREVIEW_PORT:
    case IDC_BTN_PREVIEW_LAND: VOnOrientationToggle(pParams); return TRUE;
    default: return FALSE;
  }
}

LRESULT CCVOutputTab::LOnNotify(CVPAGEPARAMS* pParams, UINT uCode) {
  CCVUIContext* ctx = Ctx(pParams);
  CCVOemUI* pPlugin = OutPlugin(pParams);
  PRIVATEDEVMODE* w = OutWork(this);
  switch (uCode) {
    case PSN_SETACTIVE: {
      // Another page may have changed the options since this one was last in view. The constraints
      // run first so that the sync shows their result.
      VRunStaplingConstraints(pParams);
      VSyncControls(pParams, 0);
      const int iIndex = ctx->IGetPageIndex(w, CV_PAGE_OUTPUT);
      // Remembers the highest page index activated so far. PSN_APPLY uses it to pick the page that
      // does the work meant for the whole sheet.
      if (ctx->m_iHighestPageIndex < iIndex) ctx->m_iHighestPageIndex = iIndex;
      if (pPlugin != nullptr && pPlugin->m_pPaperQualityTab != nullptr)
        pPlugin->m_pPaperQualityTab->VResetCoverFeederOptions(&pPlugin->m_pPaperQualityTab->m_Params);
      if (ctx->BIsWidebedPrinter()) {
        VUpdatePreviewState(pParams);
        CVPAPERTABLE table = OutPaperTable(pParams);
        VSetPrintedOnText(State(pParams), &table, m_c.hDimensions, 0);
      }
      VRepaintPicture(pParams, FALSE);
      return 0;
    }
    // Returning FALSE lets the sheet leave the page.
    case PSN_KILLACTIVE: VSyncControls(pParams, 2); return FALSE;
    case PSN_APPLY: {
      const int iIndex = ctx->IGetPageIndex(w, CV_PAGE_OUTPUT);
      if (pPlugin != nullptr) pPlugin->m_QuickSets.VClearModifiedName();
      ctx->VResolveConstrainedSelections();
      ctx->IRenotifyConstrainedSelections();
      // If this page has index 4 and no higher index was recorded, it does the closing work. If
      // page 6 was also activated, this page leaves that work out.
      const bool fLast = iIndex == ctx->m_iHighestPageIndex;
      if (fLast && pPlugin != nullptr) pPlugin->VSyncAfterPageChange();
      // The array holds the print system's callback at 0, its handle at 1 and the page handles
      // from 2 on, so page index 3 uses element 5. The index is limited to 0..9 before it is used.
      const auto* pData = static_cast<const ULONG_PTR*>(m_pSheetParam->pOEMUserData);
      // Failure is assumed at the start, so a missing callback or an index out of range keeps the
      // sheet open on the current page.
      LRESULT result = PSNRET_INVALID_NOCHANGEPAGE;
      if (pData != nullptr && pData[0] != 0 && iIndex >= 0 && iIndex < 10) {
        auto pfn = reinterpret_cast<PFNCOMPROPSHEET>(pData[0]);
        const LONG_PTR r = pfn(reinterpret_cast<HANDLE>(pData[1]), CPSFUNC_SET_RESULT,
                               static_cast<LPARAM>(pData[2 + iIndex]), CPSUI_OK);
        result = r > 0 ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
      }
      if (fLast && pPlugin != nullptr) pPlugin->VExportPreConfiguration(u"Printing/");
      return result;
    }
    case PSN_RESET:
      SendMessageW(GetParent(m_hDlg), PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hDlg), 0);
      return 0;
    default: return 0;
  }
}

// ---- help

int CCVOutputTab::IHelpTopic(int iControlId) {
  CVPAGEPARAMS* pParams = &m_Params;
  switch (iControlId) {
    case IDC_BTN_HELP: return 15054;
    case IDC_BTN_PREVIEW_PORT:
    case IDC_BTN_PREVIEW_LAND: return iControlId == IShownPreviewButton(pParams) ? 14060 : -1;
    case IDC_CBO_BIN: {
      LPWSTR psz = nullptr;
      const BOOL fLocked = CCVUIContext::BIsPreconfigValueLocked(m_pSheetParam->hPrinter, u"PCFLockData\\Printing",
                                                                 u"OutputBin", &psz);
      if (psz != nullptr) LocalFree(psz);
      // A locked bin gets a topic of its own in place of the topic for its options.
      if (fLocked) return 15147;
      int iHelp = -1;
      BOOL fChanged = FALSE;
      // Calls the context directly because OutBind passes no address for the topic number that
      // this action returns.
      if (Ctx(pParams)->IBindOptionToControl(0, u"OutputBin", m_c.hBin, &fChanged, OEMCUIP_DOCPROP, kOutHelp, FALSE, 0,
                                             &iHelp) != CV_OPT_OK)
        return -1;
      return iHelp > 0 ? iHelp : -1;
    }
    case IDC_CBO_PUNCH: return 15312;
    case IDC_CHK_IMAGE_SHIFT: return 15310;
    case IDC_CBO_STAPLE: return 15106;
    case IDC_CBO_FOLDSTITCH: return 15313;
    case IDC_RB_FACEDOWN: return 15528;
    case IDC_RB_FACEUP: return 15529;
    case IDC_BTN_IMAGE_SHIFT: return 15649;
    default: return -1;
  }
}

void CCVOutputTab::VShowHelp(HWND hwndControl) {
  // The dialog itself and hidden controls have no help to show.
  if (hwndControl == nullptr || hwndControl == m_hDlg || !IsWindowVisible(hwndControl)) return;
  const int iId = GetDlgCtrlID(hwndControl);
  const int iTopic = IHelpTopic(iId);
  PRIVATEDEVMODE* w = OutWork(this);
  if (w == nullptr) return;
  // A table of id and topic pairs that ends with a pair of zeros, built for just this control.
  const int aTable[2][2] = {{iId, iTopic}, {0, 0}};
  WCHAR szTopic[64] = {};
  if (!CCVUIBase::BGetHelpTopic(hwndControl, aTable, 2, szTopic, 64)) return;
  WCHAR szFile[256] = {};
  VSplitHelpFilePath(szFile, w->szHelpPath);
  BShowHtmlHelpTopic(szFile, m_hDlg, szTopic);
}

// ---- the dialog procedure

INT_PTR CALLBACK CCVOutputTab::IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Messages can arrive before WM_INITDIALOG has supplied the parameters. They fail the test below
  // and get the default handling, so the cases further down can rely on the page, the context and
  // the settings block.
  CVPAGEPARAMS* pParams = PPageParamsOf(hDlg, uMsg, lParam);
  auto* page = pParams != nullptr ? static_cast<CCVOutputTab*>(pParams->apv[0]) : nullptr;
  if (page == nullptr || Ctx(pParams) == nullptr || page->m_pSheetParam == nullptr ||
      page->m_pSheetParam->pOEMDM == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  switch (uMsg) {
    case WM_INITDIALOG: return page->BInitDialog(hDlg, pParams);
    case WM_COMMAND: return page->BOnCommand(pParams, LOWORD(wParam), HIWORD(wParam));
    case WM_NOTIFY:
      return IAnswerPageNotify(hDlg, lParam, [&](UINT uCode) { return page->LOnNotify(pParams, uCode); });
    case WM_HELP:
    case WM_CONTEXTMENU: page->VShowHelp(CCVUIBase::HGetHelpTarget(hDlg, uMsg, wParam, lParam)); return TRUE;
    case WM_PAINT: {
      CCVOemUI* pPlugin = OutPlugin(pParams);
      VPaintPageLogo(hDlg, pPlugin != nullptr ? pPlugin->m_hResourceModule : nullptr, IDC_CVLOGO_HOLDER);
      VPaintPageSketch(OutSketch(pParams), *page, pParams, page->m_Sketch);
      // Returning 0 leaves the message to the dialog's default handling, which validates the
      // window.
      return 0;
    }
    case WM_DRAWITEM: {
      const auto* pItem = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (pItem == nullptr || (pItem->CtlID != IDC_BTN_PREVIEW_PORT && pItem->CtlID != IDC_BTN_PREVIEW_LAND))
        return FALSE;
      // The owner-drawn buttons are part of the picture, so the whole sketch is painted rather
      // than the one button. The dimensions label is then invalidated so that it appears on top
      // again.
      VPaintPageSketch(OutSketch(pParams), *page, pParams, page->m_Sketch);
      if (page->m_c.hDimensions != nullptr) InvalidateRect(page->m_c.hDimensions, nullptr, FALSE);
      return TRUE;
    }
    case WM_SETCURSOR: {
      POINT pt{};
      GetCursorPos(&pt);
      RECT rp{}, rl{};
      // Both rectangles and the cursor position are in screen coordinates. If a button is missing
      // its rectangle stays empty, and no point lies in it.
      GetWindowRect(page->m_c.hPortrait, &rp);
      GetWindowRect(page->m_c.hLandscape, &rl);
      const bool fOver = PtInRect(&rp, pt) || PtInRect(&rl, pt);
      SetCursor(LoadCursorW(nullptr, fOver ? IDC_HAND : IDC_ARROW));
      // A dialog procedure returns the message's own result through this slot; TRUE keeps the
      // default handling from setting the cursor back.
      SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    case WM_DESTROY:
      // The page object outlives its window. With the handles cleared, VUpdateAllControls and
      // VRepaintPicture return early instead of using a destroyed window.
      page->m_hDlg = nullptr;
      page->m_c = {};
      return FALSE;
    default: return FALSE;
  }
}
