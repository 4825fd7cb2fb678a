// The large-format Features page: its window, texts and help, the exchange
// between its controls and the UI state, change detection, the percentage
// box and its scroll bar, the orientation toggle of the preview buttons, and
// the sheet's notifications.
#include "oemui/ui/pages/features/qkdfeaturestab.h"

#include <algorithm>
#include <string>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "common/formstore.h"
#include "common/scalerange.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/device/alertwnd.h"
#include "oemui/ui/pages/features/featuressupport.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/sketch/pagesketch.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {

// The mode handed to the option helpers throughout this page: its options belong to the document
// properties.
constexpr DWORD kQkMode = OEMCUIP_DOCPROP;
// The roll boxes shown from and stored into their features, in that order.
constexpr struct {
  // VInitControls and VReadControls walk this table to load and store the boxes, and
  // BNotifySheetIfChanged looks the feature name up by id. A new roll box has to be added to that
  // method's own id list as well, or its changes go unnoticed.
  int iId;
  LPCWSTR pszFeature;
} kQkRollBoxes[] = {{1006, u"CVSaveRollPaper"},
                    {1005, u"CVDisableAutoCutter"},
                    {1014, u"CVEnableCropLines"},
                    {1012, u"CVAutorotate"},
                    {1007, u"CVRemoveMarginsBetweenPages"}};

// Borrowed pointers collected anew for each message; the frame owns none of them.
struct QkFrame {
  CVPAGEPARAMS* pParams = nullptr;
  CCVFeaturesTabQKD* pPage = nullptr;
  CCVUIContext* pContext = nullptr;
  CCVOemUI* pPlugin = nullptr;
  PRIVATEDEVMODE* pdm = nullptr;
};

// The page's record and what every handler needs; FALSE with
// ERROR_INVALID_DATA when something is missing.
bool QkFrameOf(HWND hDlg, QkFrame* f) {
  // DWLP_USER is filled in the middle of BOnInitDialog. Until then, and for good if the
  // initialisation fails earlier, it is null and the handlers that ask for a frame turn their
  // messages away.
  f->pParams = reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  if (f->pParams != nullptr) {
    f->pPage = static_cast<CCVFeaturesTabQKD*>(f->pParams->apv[0]);
    f->pContext = static_cast<CCVUIContext*>(f->pParams->apv[1]);
    f->pPlugin = static_cast<CCVOemUI*>(f->pParams->apv[5]);
  }
  if (f->pPage != nullptr && f->pPage->m_pSheetParam != nullptr)
    f->pdm = static_cast<PRIVATEDEVMODE*>(f->pPage->m_pSheetParam->pOEMDM);
  // The plug-in object is not among the conditions, so pPlugin may be null in a valid frame and
  // its users test it themselves.
  if (f->pPage == nullptr || f->pContext == nullptr || f->pContext->m_pOEMUIParam == nullptr || f->pdm == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

// A dialog procedure cannot return a notification's result directly: the value goes into
// DWLP_MSGRESULT, and TRUE tells the dialog manager to use it.
BOOL QkReply(HWND hDlg, LONG_PTR lResult) {
  SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, lResult);
  return TRUE;
}

bool QkChecked(HWND h) { return SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The "Printed on" label's text (with the margin the picture shows) and its
// area, not erased.
void QkPrintedOnText(HWND hDlg, CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  const auto* pPage = static_cast<const CCVFeaturesTabQKD*>(pParams->apv[0]);
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  // Without sheet information the paper table is passed with a count of 0 and null lists, so the
  // label is still written.
  CVPAPERTABLE table{pInfo != nullptr ? pInfo->cPapers : 0, pInfo != nullptr ? pInfo->pwPaperIds : nullptr,
                     pInfo != nullptr ? pInfo->pPaperSizes : nullptr};
  ctx.VSetPrintedOnText(ctx.PState(), &table, GetDlgItem(hDlg, 889),
                        pPage != nullptr ? pPage->m_SketchState.nMarginKind : 0);
  auto* pSketch = static_cast<CCVPageSketch*>(pParams->apv[2]);
  RECT rc{};
  // FALSE leaves the background in place, which avoids a flicker while the text changes with each
  // step of the scale.
  if (pSketch != nullptr && pSketch->VGetInvalidateRect(hDlg, 889, 889, &rc) != 0) InvalidateRect(hDlg, &rc, FALSE);
}

// The "Printed on" label and the areas of the label and the preview buttons.
void QkRefresh(HWND hDlg, CVPAGEPARAMS* pParams) {
  // The label's text is set first so that the repaint requested below already shows it.
  QkPrintedOnText(hDlg, pParams);
  auto* pSketch = static_cast<CCVPageSketch*>(pParams->apv[2]);
  RECT rc{};
  if (pSketch != nullptr && pSketch->VGetInvalidateRect(hDlg, 442, 441, &rc) != 0) InvalidateRect(hDlg, &rc, TRUE);
}

// The page's result to the sheet through the common property-sheet UI.
LONG_PTR QkReportResult(CCVFeaturesTabQKD& page, int iIndex) {
  const auto* pData =
      page.m_pSheetParam != nullptr ? static_cast<const ULONG_PTR*>(page.m_pSheetParam->pOEMUserData) : nullptr;
  // The sheet data holds the property-sheet function in slot 0, its handle in slot 1 and the page
  // results from slot 2 on. Page index 0 therefore reads slot 2, and the upper bound keeps 2 +
  // iIndex inside the array. With nothing to report to, the answer is 1, which LOnApply takes as
  // success.
  if (pData == nullptr || pData[0] == 0 || iIndex < 0 || iIndex >= CV_SHEETDATA_SLOTS - 2) return 1;
  auto pfn = reinterpret_cast<PFNCOMPROPSHEET>(pData[0]);
  return pfn(reinterpret_cast<HANDLE>(pData[1]), CPSFUNC_SET_RESULT, static_cast<LPARAM>(pData[2 + iIndex]), CPSUI_OK);
}

// EnumChildWindows: the visible child under a point (screen coordinates)
// other than the excluded window.
struct QkChildSearch {
  HWND hFound;
  HWND hExcluded;
  POINT pt;
};
BOOL CALLBACK QkFindChildAtPointProc(HWND hChild, LPARAM lParam) {
  auto* s = reinterpret_cast<QkChildSearch*>(lParam);
  if (s == nullptr) return TRUE;
  RECT rc{};
  GetWindowRect(hChild, &rc);
  // The excluded window is the group box that covers the point; without this test the search could
  // return the box again instead of the control inside it.
  if (PtInRect(&rc, s->pt) && IsWindowVisible(hChild) && hChild != s->hExcluded) {
    s->hFound = hChild;
    // FALSE ends the enumeration, so the first match in the enumeration order wins.
    return FALSE;
  }
  return TRUE;
}

}  // namespace

CCVFeaturesTabQKD::CCVFeaturesTabQKD() = default;

// Gives code outside this file access to the file-local refresh.
void CCVFeaturesTabQKD::VRefreshPrintedOn(HWND hDlg, CVPAGEPARAMS* pParams) { QkRefresh(hDlg, pParams); }
// The alert window belongs to the page: its window is destroyed first, while the object that
// manages it still exists, and then the object is deleted.
CCVFeaturesTabQKD::~CCVFeaturesTabQKD() {
  VFreePaperNames();
  if (m_pAlertWnd != nullptr) {
    m_pAlertWnd->BDestroy();
    delete m_pAlertWnd;
  }
}

// Looks the controls up once; the other methods use the stored handles. It has to run before
// VSetControlTexts and VSyncControls. An id missing from the dialog leaves a null handle, and
// messages sent to that do nothing.
void CCVFeaturesTabQKD::VCacheControlHandles(HWND hDlg) {
  m_hDlg = hDlg;
  auto at = [&](int id) { return GetDlgItem(hDlg, id); };
  m_hHelpButton = at(409);
  m_hResizeGroup = at(996), m_hActualSize = at(991), m_hPrintOn = at(992), m_hScaling = at(993);
  m_hPaperList = at(989), m_hScaleBox = at(994), m_hScroll = at(995);
  m_hSavingGroup = at(997), m_hPagesLabel = at(998), m_hPagesList = at(999), m_hOrderLabel = at(1000);
  m_hOrderList = at(1001), m_hBorders = at(1002);
  m_hPreviewBox = at(1003);
  m_hRotate = at(1008), m_hRollWidthLabel = at(1013), m_hRollWidthList = at(1046), m_hRollGroup = at(1004);
  m_hCutter = at(1005), m_hBlankAreas = at(1006), m_hAutorotate = at(1012), m_hMargins = at(1007);
  m_hCropLines = at(1014);
  m_hAccountGroup = at(1009), m_hAccountLabel = at(1010), m_hAccountBox = at(1011);
}

// Each caption is given as a string id with an English literal as the fallback. The ampersands
// mark the access keys, so a changed literal must not reuse a letter already taken on the page.
void CCVFeaturesTabQKD::VSetControlTexts() {
  VSetWindowTextFromId(5198, m_hDlg, u"Features");
  VSetWindowTextFromId(3038, m_hResizeGroup, u"Resizing Options");
  VSetWindowTextFromId(3321, m_hActualSize, u"Actu&al Size");
  VSetWindowTextFromId(806, m_hPrintOn, u"Pr&int Document On");
  VSetWindowTextFromId(808, m_hScaling, u"% o&f actual size:");
  VSetWindowTextFromId(5154, m_hSavingGroup, u"Paper saving Options");
  VSetWindowTextFromId(815, m_hPagesLabel, u"Pages per Sheet");
  VSetWindowTextFromId(817, m_hOrderLabel, u"Page Order");
  VSetWindowTextFromId(816, m_hBorders, u"Print Page &Borders");
  VSetWindowTextFromId(5152, m_hPreviewBox, u"Show preview before printing");
  VSetWindowTextFromId(5774, m_hRollGroup, u"Roll Options");
  VSetWindowTextFromId(6050, m_hCutter, u"Disa&ble Automatic Cutter");
  VSetWindowTextFromId(5784, m_hBlankAreas, u"R&emove Top/Bottom Blank Areas");
  VSetWindowTextFromId(6428, m_hCropLines, u"Crop lin&es");
  VSetWindowTextFromId(5942, m_hMargins, u"Remove Margins Between Pages");
  VSetWindowTextFromId(4521, m_hRotate, u"Rotate by 90 &degrees");
  VSetWindowTextFromId(4957, m_hAutorotate, u"A&utoRotate");
  VSetWindowTextFromId(6279, m_hRollWidthLabel, u"Roll width");
  VSetWindowTextFromId(5023, m_hAccountGroup, u"Accounting");
  VSetWindowTextFromId(5025, m_hAccountLabel, u"&Account ID:");
  VSetWindowTextFromId(797, m_hHelpButton, u"&Help");
}

// Compares the work devmode with the page's current state and tells the sheet the outcome, which
// turns its Apply button on or off. The handlers call it after they have changed the state, since
// fields not yet written there would be missed.
BOOL CCVFeaturesTabQKD::BNotifySheetIfChanged(HWND hDlg, CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  const PRIVATEDEVMODE* w = ctx.PWorkDevmode();
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const PRIVATEDEVMODE* s = ctx.PState();
  bool changed = w->sOrientation != s->sOrientation || w->dwPagesPerSheet != s->dwPagesPerSheet;
  // Borders and page order have no effect on a single page, so a difference in them counts just
  // from two pages per sheet on.
  if (s->dwPagesPerSheet > 1)
    changed = changed || w->dwNupBorders != s->dwNupBorders || w->sNupPageOrder != s->sNupPageOrder;
  if (ctx.PFindItem(u"CVTransverse") != nullptr) changed = changed || w->dwTransverse != s->dwTransverse;
  changed = changed || w->dwFitToOtherSize != s->dwFitToOtherSize || w->sFitPaperSize != s->sFitPaperSize;
  // A disabled percentage box does not take part in the job, so the scaling left in the state is
  // not counted as a change.
  if (IsWindowEnabled(m_hScaleBox)) changed = changed || w->sScaling != s->sScaling;
  for (int id : {1006, 1007, 1005, 1014, 1012}) {
    LPCWSTR pszFeature = nullptr;
    for (const auto& b : kQkRollBoxes)
      if (b.iId == id) pszFeature = b.pszFeature;
    BOOL fDiffers = FALSE;
    // Action 4 compares the box with the selection cached for its feature and answers through
    // fDiffers; it is reset for each box so that one difference does not carry over to the next.
    ctx.IBindOptionToControl(0, pszFeature, GetDlgItem(hDlg, id), &fDiffers, kQkMode, 4, TRUE,
                             ctx.ICachedSelection(pszFeature), nullptr);
    changed = changed || fDiffers;
  }
  // The comparison ignores case, so "abc" retyped as "ABC" does not count as a change.
  changed = changed || lstrcmpiW(w->szAccountId, s->szAccountId) != 0;
  if (ctx.BHasRollWidthControl())
    changed = changed || w->sMediaWord5260 != s->sMediaWord5260 || w->flMediaValue5264 != s->flMediaValue5264;
  if (ctx.m_iPreviewKind == 1)
    changed = changed || (QkChecked(m_hPreviewBox) ? 1 : 0) != ctx.ICachedSelection(u"CVPrintPreview");
  HWND hParent = GetParent(hDlg);
  // PSM_UNCHANGED is sent as well, so undoing the last edit by hand disables Apply again for this
  // page.
  SendMessageW(hParent, changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(hDlg), 0);
  return changed ? TRUE : FALSE;
}

// Direction 0 loads the controls from the state and 2 stores them back; other values do nothing.
void CCVFeaturesTabQKD::VSyncControls(HWND hDlg, CVPAGEPARAMS* pParams, int iDirection) {
  (void)hDlg;
  if (iDirection == 0) VInitControls(pParams);
  else if (iDirection == 2) VReadControls(pParams);
}

// Loads the controls from the state. BM_SETCHECK and CB_SETCURSEL send no click or selection
// notifications, so setting the boxes and lists here does not run the command handlers.
void CCVFeaturesTabQKD::VInitControls(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  const PRIVATEDEVMODE* s = ctx.PState();
  SendMessageW(m_hBorders, BM_SETCHECK, s->dwNupBorders != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
  SendMessageW(m_hOrderList, CB_SETCURSEL, (WPARAM)s->sNupPageOrder, 0);
  // The list position and the stored page count are different numbers, hence the conversion here
  // and its reverse in VReadControls. The page order controls are enabled afterwards, when the new
  // selection is in place.
  SendMessageW(m_hPagesList, CB_SETCURSEL, (WPARAM)CCVCommon::INupChoiceToIndex((int)s->dwPagesPerSheet), 0);
  VEnablePageOrderControls(pParams);
  if (ctx.PFindItem(u"CVTransverse") != nullptr)
    SendMessageW(m_hRotate, BM_SETCHECK, s->dwTransverse != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
  VInitResizingControls(pParams);
  for (const auto& b : kQkRollBoxes)
    ctx.IBindOptionToControl(0, b.pszFeature, GetDlgItem(m_hDlg, b.iId), nullptr, kQkMode, 2, TRUE, 0, nullptr);
  VInitPreviewBox(pParams);
}

// Stores the controls into the state when the page is left. The order matters: the document's
// paper is settled before the fit paper is compared with it, and the rules for several pages per
// sheet come after the resizing controls, whose values they override.
void CCVFeaturesTabQKD::VReadControls(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  PRIVATEDEVMODE* s = ctx.PState();
  PRIVATEDEVMODE* w = ctx.PWorkDevmode();
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  // the document's paper from its form name
  if (p != nullptr && p->pPublicDM != nullptr && p->pPublicDM->dmFormName[0] != 0) {
    const SHORT i = CCVFormStore::PGetInstance()->SFindFormIndex(p->pPublicDM->dmFormName, 1, p->hPrinter);
    // A stored form is kept as a base value plus its index, so index 3 becomes CV_STORED_FORM_BASE
    // + 3. A name not found returns a negative index and leaves the paper size as it was.
    if (i >= 0) s->sPaperSize = (SHORT)(CV_STORED_FORM_BASE + i);
  }
  const LRESULT pages = SendMessageW(m_hPagesList, CB_GETCURSEL, 0, 0);
  // CB_ERR means that nothing is selected and is read as the first entry, not passed on as -1.
  s->dwPagesPerSheet = (DWORD)CCVCommon::INupIndexToChoice(pages == CB_ERR ? 0 : (int)pages);
  const LRESULT order = SendMessageW(m_hOrderList, CB_GETCURSEL, 0, 0);
  s->sNupPageOrder = (SHORT)(order == CB_ERR ? 0 : order);
  s->dwNupBorders = QkChecked(m_hBorders) ? 1 : 0;
  if (ctx.PFindItem(u"CVTransverse") != nullptr) {
    s->dwTransverse = QkChecked(m_hRotate) ? 1 : 0;
    // The rotation exists twice, as a devmode field and as an option item; both are written so
    // that they agree.
    CCVCommon::ISelectOptionIndex(p, u"CVTransverse", (int)s->dwTransverse, kQkMode);
  }
  // printed on the list's paper when it is another than the document's
  if (SendMessageW(m_hPrintOn, BM_GETCHECK, 0, 0) == BST_CHECKED) {
    s->sFitPaperSize = IFindPaperIndexByName(pParams, (int)SendMessageW(m_hPaperList, CB_GETCURSEL, 0, 0));
    // Printing on the document's own paper is no fitting at all, so the flag is set just when the
    // two sizes differ.
    s->dwFitToOtherSize = s->sFitPaperSize != s->sPaperSize ? 1 : 0;
  } else {
    s->dwFitToOtherSize = 0;
  }
  BOOL fOk = FALSE;
  const UINT typed = GetDlgItemInt(m_hDlg, 994, &fOk, FALSE);
  // An empty box or a number below the minimum stores the minimum: with a minimum of 25, a typed
  // 10 becomes 25. A disabled box stores 100, whatever text it still shows.
  if (IsWindowEnabled(m_hScaleBox)) s->sScaling = (SHORT)(fOk && (int)typed >= m_iScaleMin ? typed : (UINT)m_iScaleMin);
  else s->sScaling = 100;
  // Unlike sScaling, this field follows the text of the box even when the box is disabled; an
  // empty box or a 0 gives 100.
  s->sLayoutScaling = (SHORT)(fOk && typed != 0 ? typed : 100);
  // Called before the block below puts sScaling back to 100, so the state still holds the value
  // taken from the box at this point.
  VStoreScaleFactor(pParams);
  // Several pages per sheet exclude resizing. The scale returns to 100, the fit is switched off
  // and the fit paper follows the document's paper, whatever the controls said above.
  if (s->dwPagesPerSheet != 1) {
    s->sScaling = 100;
    s->dwFitToOtherSize = 0;
    if (p != nullptr && p->pPublicDM != nullptr) s->sFitPaperSize = p->pPublicDM->dmPaperSize;
  }
  VUpdatePSScaling(pParams);
  s->lStartPage = 5198;
  lstrcpynW(s->szAccountId, m_szAccountAccepted, 32);
  for (const auto& b : kQkRollBoxes)
    ctx.IBindOptionToControl(0, b.pszFeature, GetDlgItem(m_hDlg, b.iId), nullptr, kQkMode, 3, TRUE, 0, nullptr);
  // The roll width takes the other direction: it is taken over from the work devmode. Until this
  // copy BNotifySheetIfChanged sees the two records differ and keeps the sheet marked as changed.
  if (w != nullptr) {
    s->sMediaWord5260 = w->sMediaWord5260;
    s->flMediaValue5264 = w->flMediaValue5264;
  }
}

void CCVFeaturesTabQKD::VBuildHelpTable(CVPAGEPARAMS* pParams, int (*paTable)[2]) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  HANDLE hPrinter = m_pSheetParam != nullptr ? m_pSheetParam->hPrinter : nullptr;
  // A locked value shows topic 15147 in place of its own. The lookup may hand back the locked
  // text, which must be freed here even though it is not used.
  auto locked = [&](LPCWSTR pszValue, int iTopic) {
    LPWSTR psz = nullptr;
    const BOOL f = CCVUIContext::BIsPreconfigValueLocked(hPrinter, u"PCFLockData\\Printing", pszValue, &psz);
    if (psz != nullptr) LocalFree(psz);
    return f ? 15147 : iTopic;
  };
  // Action 6 asks for the option's help topic. A printer without the feature skips the call, and
  // the box gets -1, no topic.
  auto helpOf = [&](LPCWSTR pszFeature, int id) {
    int i = -1;
    if (ctx.PFindItem(pszFeature) != nullptr)
      ctx.IBindOptionToControl(0, pszFeature, GetDlgItem(m_hDlg, id), nullptr, kQkMode, 6, TRUE, 0, &i);
    return i;
  };
  const PRIVATEDEVMODE* s = ctx.PState();
  const bool twoOrFour = s->dwPagesPerSheet == 2 || s->dwPagesPerSheet == 3;
  const bool portrait = s->sOrientation != 2;
  // Two preview windows lie on each other and just the shown one gets the topic. Portrait with one
  // page gives 442; portrait with two pages per sheet is drawn as a landscape sheet and gives 441.
  const int shown = (portrait != twoOrFour) ? 442 : 441;
  const int table[34][2] = {{996, -1},
                            {992, locked(u"FitToOtherSizeChoice", 14063)},
                            {989, 14080},
                            {994, 14053},
                            {993, 15052},
                            {995, 15053},
                            {991, 15282},
                            {997, -1},
                            {998, -1},
                            {shown, 14060},
                            {999, locked(u"NUpChoice", 14051)},
                            {1000, -1},
                            {1001, locked(u"NUpPageOrderChoice", 14065)},
                            {1002, locked(u"NUpBordersChoice", 14064)},
                            {1003, 15466},
                            {1004, -1},
                            {1005, helpOf(u"CVDisableAutoCutter", 1005)},
                            {1006, helpOf(u"CVSaveRollPaper", 1006)},
                            {1007, helpOf(u"CVRemoveMarginsBetweenPages", 1007)},
                            {1008, 15507},
                            {1012, helpOf(u"CVAutorotate", 1012)},
                            {1009, -1},
                            {1010, 15727},
                            {1011, 15727},
                            {111, -1},
                            {409, 15054},
                            {1989, 15725},
                            {889, -1},
                            {890, -1},
                            {1013, 15786},
                            {1046, 15786},
                            {1014, helpOf(u"CVEnableCropLines", 1014)},
                            {-1, -1},
                            {0, 0}};
  // Copies the full table, the closing {0, 0} row included, so paTable must have room for 34 rows,
  // as the array in VShowHelp has.
  for (int i = 0; i < 34; i++) paTable[i][0] = table[i][0], paTable[i][1] = table[i][1];
}

void CCVFeaturesTabQKD::VShowHelp(CVPAGEPARAMS* pParams, HWND hControl) {
  int table[34][2];
  VBuildHelpTable(pParams, table);
  WCHAR szTopic[64] = {};
  if (!CCVUIBase::BGetHelpTopic(hControl, table, 34, szTopic, 64)) return;
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  const PRIVATEDEVMODE* w = ctx.PWorkDevmode();
  // The help path is read from the work devmode, so without one there is no file to open and the
  // request is dropped.
  if (w == nullptr) return;
  WCHAR szFile[256];
  VSplitHelpFilePath(szFile, w->szHelpPath);
  BShowHtmlHelpTopic(szFile, hControl, szTopic);
}

// Sets the page up once, in a fixed order: handles, captions and list entries first, then the
// record for the message handlers, then the values. FALSE before the record is stored leaves a
// page that ignores later commands and notifications.
BOOL CCVFeaturesTabQKD::BOnInitDialog(HWND hDlg, CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  // The module is kept because the logo is loaded from it at every paint.
  if (pPlugin != nullptr) m_hUIResourceModule = pPlugin->m_hResourceModule;
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (p == nullptr || m_pSheetParam == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // The block comes from the sheet's heap, and the allocation is tested together with the other
  // things the page cannot do without.
  m_pPageBlock = HeapAlloc(m_pSheetParam->hOEMHeap, HEAP_ZERO_MEMORY, 4);
  if (m_pPageBlock == nullptr || pParams->apv[4] == nullptr || p->pOEMDM == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  m_pOEMUIParam = p;
  m_hStringModule = ctx.m_hStringModule;
  // The caption is shared by the pages, so the version is appended just when no page has done so
  // yet.
  if (!ctx.m_fCaptionAppended) ctx.BAppendVersionToCaption(hDlg);
  VCacheControlHandles(hDlg);
  VSetControlTexts();
  VFillLayoutCombos(pParams);
  BGetPaperSizeNames(pParams);
  // Stored before the values are set: the percentage box answers a new text with EN_CHANGE at
  // once, and that handler finds its page through this pointer.
  SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
  if (ctx.BIsWidebedPrinter()) {
    // A large-format printer takes a higher limit with four digits. Both must be set before the
    // text limit and the scroll range are derived from them.
    m_iScaleMax = LCVScaleMost(true);
    m_iScaleDigits = 4;
  }
  SendMessageW(m_hScaleBox, EM_LIMITTEXT, (WPARAM)m_iScaleDigits, 0);
  VSyncControls(hDlg, pParams, 0);
  VArrangeControls(pParams);
  if (ctx.BHasRollWidthControl()) {
    FFillRollWidthCombo(static_cast<CCVXmlRules*>(pParams->apv[4]), pParams, ctx.PWorkDevmode(), 0);
  }
  CCVUIBase::VSubclassDimensionsLabel(hDlg);
  CCVUIBase::VSubclassDocSizeLabel(hDlg);
  // 31 characters and the terminator fill the 32-character account buffers used here and in the
  // devmode.
  SendMessageW(m_hAccountBox, EM_LIMITTEXT, 31, 0);
  // Both copies are filled before the box gets its text, because setting the text sends EN_CHANGE,
  // which runs VOnAccountIdChanged.
  lstrcpynW(m_szAccountAccepted, ctx.PState()->szAccountId, 32);
  lstrcpynW(m_szAccountEdit, ctx.PState()->szAccountId, 32);
  SetWindowTextW(m_hAccountBox, ctx.PState()->szAccountId);
  BSetupAlertArea(m_pSheetParam->hPrinter, hDlg, pPlugin);
  // With preview kind 0 the box is switched off as an option, hidden and also disabled, since a
  // hidden control alone could still be reached through its access key.
  if (ctx.m_iPreviewKind == 0) {
    CCVCommon::ISelectOptionIndex(p, u"CVEWSPrintPreview", 0, kQkMode);
    ShowWindow(m_hPreviewBox, SW_HIDE);
    EnableWindow(m_hPreviewBox, FALSE);
  }
  OSVERSIONINFOW version{};
  // GetVersionExW fails unless the structure states its own size.
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExW(&version) && version.dwMajorVersion < 6)
    SetWindowLongPtrW(hDlg, GWL_EXSTYLE, GetWindowLongPtrW(hDlg, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
  // of the sketch's two windows, which lie on each other, the one for the
  // sheet's shape shows
  const PRIVATEDEVMODE* s = ctx.PState();
  const bool twoOrFour = s->dwPagesPerSheet == 2 || s->dwPagesPerSheet == 3;
  // The same rule as in VBuildHelpTable: the window whose shape fits the sheet stays visible and
  // the other is hidden first, so that they never show together.
  const int shown = (s->sOrientation != 2) != twoOrFour ? 442 : 441;
  ShowWindow(GetDlgItem(hDlg, shown == 442 ? 441 : 442), SW_HIDE);
  ShowWindow(GetDlgItem(hDlg, shown), SW_SHOW);
  return TRUE;
}

// Runs each time the page comes to the front. Other pages work on the same state, so paper lists,
// control values and dependent options are renewed here and not just at initialisation.
void CCVFeaturesTabQKD::VOnSetActive(HWND hDlg, CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  const PRIVATEDEVMODE* w = ctx.PWorkDevmode();
  // a direct large-format printer sending a 24-bit bitmap prints at actual
  // size: the other resizing modes are shut
  const int iBitmap = cvxfeat::FtDirectBitmapMode(pParams, w);
  if (iBitmap == 1) {
    // The click passes through VOnCommand like one by the user and so runs VSelectActualSize; it
    // has to come before the other modes are disabled.
    SendMessageW(m_hActualSize, BM_CLICK, 0, 0);
    for (HWND h : {m_hPrintOn, m_hPaperList, m_hScaling, m_hScaleBox, m_hScroll}) EnableWindow(h, FALSE);
  } else if (iBitmap == 0) {
    EnableWindow(m_hPrintOn, TRUE);
    EnableWindow(m_hScaling, TRUE);
  }
  if (ctx.BIsWidebedPrinter()) {
    // the picture's state first: the "Printed on" label tells its margin
    VUpdatePreviewState(pParams);
    HWND hPrintedOn = GetDlgItem(hDlg, 889);
    ShowWindow(hPrintedOn, SW_SHOW);
    EnableWindow(hPrintedOn, TRUE);
    QkPrintedOnText(hDlg, pParams);
    VShowDocumentSize(pParams);
  }
  BGetPaperSizeNames(pParams);
  // The list is filled from the names fetched just above, and before VSyncControls, which can
  // select an entry only when it is there.
  VFillFitToPaperCombo(pParams);
  VSyncControls(hDlg, pParams, 0);
  const int iIndex = ctx.IGetPageIndex(w, CV_PAGE_FEATURES_QKD);
  // Remembers the highest page index visited. LOnApply uses it to find the page that commits:
  // after visits to pages 0 and 2 the value is 2, and the page at index 2 does the final work.
  if (iIndex > ctx.m_iHighestPageIndex) ctx.m_iHighestPageIndex = iIndex;
  BUpdateSourceDependentOptions(pParams);
  QkRefresh(hDlg, pParams);
  // "TRUE" and "True" both turn an option on: the box must not show it off
  // and store it off again when the page is left
  SendMessageW(m_hCutter, BM_SETCHECK,
               cvxui::SameText(ctx.SCurrentOption(u"CVDisableAutoCutter"), u"True") ? BST_CHECKED : BST_UNCHECKED, 0);
  if (pPlugin != nullptr) {
    pPlugin->BSetFeatureControlValue(u"CVDisableAutoCutter", hDlg, 1005);
    pPlugin->BSetFeatureControlValue(u"CVSaveRollPaper", hDlg, 1006);
    if (ctx.PFindItem(u"CVRemoveMarginsBetweenPages") != nullptr)
      pPlugin->BSetFeatureControlValue(u"CVRemoveMarginsBetweenPages", hDlg, 1007);
    pPlugin->BSetFeatureControlValue(u"CVAutorotate", hDlg, 1012);
  }
  // Crop lines are shown off while blank areas are removed, unless the printer language is CVGL2.
  // The blank-areas box is read from the screen, so it must have its value by now. Without a work
  // devmode the option alone decides.
  const bool crop = cvxui::SameText(ctx.SCurrentOption(u"CVEnableCropLines"), u"True") &&
                    !(QkChecked(m_hBlankAreas) && w != nullptr && w->dwPDLType != CV_PDL_CVGL2);
  SendMessageW(m_hCropLines, BM_SETCHECK, crop ? BST_CHECKED : BST_UNCHECKED, 0);
  if (pPlugin != nullptr) {
    pPlugin->BSetFeatureControlValue(u"CVEnableCropLines", hDlg, 1014);
    int iCancel = 0;
    // The constraints are checked after the boxes have their values, one feature after the other.
    for (LPCWSTR f : {u"CVPrintWithMargins", u"CVRemoveMarginsBetweenPages", u"CVSaveRollPaper", u"CVEnableCropLines"})
      pPlugin->BCheckFeatureConstraint(f, hDlg, &iCancel);
  }
  if (pPlugin != nullptr && pPlugin->m_pPaperQualityTab != nullptr &&
      pPlugin->m_pPaperQualityTab->BIsDeviceReportUsable(pParams))
    VSyncBidiInputBin(pParams);
  // Comes last, so that the rules work on the final values of the roll boxes and not on those from
  // before the updates above.
  VApplyRollOptionRules(pParams);
}

LONG_PTR CCVFeaturesTabQKD::LOnApply(HWND hDlg, CVPAGEPARAMS* pParams) {
  (void)hDlg;
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  const int iIndex = ctx.IGetPageIndex(ctx.PWorkDevmode(), CV_PAGE_FEATURES_QKD);
  // The sheet sends PSN_APPLY to each page that has been created. The work meant for the whole
  // sheet is done once, by the page with the highest visited index; the others just report their
  // own result.
  const bool fCommitting = ctx.m_iHighestPageIndex == iIndex;
  if (fCommitting && pPlugin != nullptr) pPlugin->VSyncAfterPageChange();
  ctx.VSyncNupWithBooklet(static_cast<CVSHEETINFO*>(pParams->apv[3]));
  // The form selection is noted before the report and put back after it, because the call into the
  // property-sheet code may move it.
  OPTITEM* pForm = ctx.PFindPublicItem(DMPUB_FORMNAME);
  const LONG lForm = pForm != nullptr ? pForm->Sel : -1;
  // A known position in the sheet takes precedence over the computed page index, which serves when
  // m_iPosition is negative.
  const LONG_PTR r = QkReportResult(*this, m_iPosition >= 0 ? m_iPosition : iIndex);
  if (pForm != nullptr && pForm->Sel != lForm) pForm->Sel = lForm;
  if (fCommitting && pPlugin != nullptr) pPlugin->VExportPreConfiguration(u"Printing/");
  // 2 is PSNRET_INVALID_NOCHANGEPAGE, which keeps the sheet open on the current page; 0 accepts
  // the apply.
  return r < 1 ? 2 : 0;
}

// Runs for every change of the percentage text, its own corrections included. Each correction
// returns right after setting the new text, because the nested call has then done the rest. A
// value below the minimum is left alone, as "1" may be the start of "150"; VOnScaleLeft raises it
// later.
void CCVFeaturesTabQKD::VOnScaleChanged(HWND hDlg, CVPAGEPARAMS* pParams) {
  if (!IsWindowEnabled(m_hScaleBox)) return;
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  WCHAR sz[16] = {};
  GetWindowTextW(m_hScaleBox, sz, 16);
  if (sz[0] != 0 && !CCVUIBase::BIsDigitString(sz)) {
    SetWindowTextW(m_hScaleBox, u"100");  // re-enters with the corrected text
    SendMessageW(m_hScaleBox, EM_SETSEL, 3, 3);
    return;
  }
  BOOL fOk = FALSE;
  int value = (int)GetDlgItemInt(hDlg, 994, &fOk, FALSE);
  // An emptied box is a normal step while typing, so the state keeps the last number.
  if (!fOk) return;
  if (value > m_iScaleMax) {
    SetDlgItemInt(hDlg, 994, (UINT)m_iScaleMax, FALSE);  // re-enters with the limit
    return;
  }
  // A scroll bar reaches at most its maximum minus the page size plus 1. The 9 added makes the
  // limit reachable: with a limit of 400 the range ends at 409, and 409 - 10 + 1 = 400.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, m_iScaleMin, m_iScaleMax + 9, 10, value, 0};
  SetScrollInfo(m_hScroll, SB_CTL, &si, TRUE);
  ctx.PState()->sScaling = (SHORT)value;
  BNotifySheetIfChanged(hDlg, pParams);
  if (ctx.BIsWidebedPrinter()) {
    VUpdateRotateControl(pParams);
    if (PRIVATEDEVMODE* w = ctx.PWorkDevmode()) w->dwMediaWord3124 = 1;
  }
  QkRefresh(hDlg, pParams);
}

// Completes the text once the box loses the focus: empty becomes 100 and too small a number
// becomes the minimum. The closing call brings scroll bar and state in line even when the text was
// not touched.
void CCVFeaturesTabQKD::VOnScaleLeft(HWND hDlg, CVPAGEPARAMS* pParams) {
  WCHAR sz[16] = {};
  GetWindowTextW(m_hScaleBox, sz, 16);
  BOOL fOk = FALSE;
  const UINT value = GetDlgItemInt(hDlg, 994, &fOk, FALSE);
  if (sz[0] == 0) SetDlgItemInt(hDlg, 994, 100, FALSE);
  else if (fOk && value < (UINT)m_iScaleMin) SetDlgItemInt(hDlg, 994, (UINT)m_iScaleMin, FALSE);
  BNotifySheetIfChanged(hDlg, pParams);
  QkRefresh(hDlg, pParams);
  VOnScaleChanged(hDlg, pParams);
}

void CCVFeaturesTabQKD::VOnScroll(HWND hDlg, CVPAGEPARAMS* pParams, WPARAM wParam) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  int lo = 0, hi = 0;
  // The upper end read here includes the 9 added to the scale limit, so a position can pass the
  // limit for a moment.
  GetScrollRange(m_hScroll, SB_CTL, &lo, &hi);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(m_hScroll, SB_CTL, &si);
  int pos = si.nPos;
  switch (LOWORD(wParam)) {
    case SB_LINELEFT: if (pos > lo) pos--; break;
    case SB_LINERIGHT: if (pos < hi) pos++; break;
    case SB_PAGELEFT: pos = std::max(lo, pos - (int)si.nPage); break;
    case SB_PAGERIGHT: pos = std::min(hi, pos + (int)si.nPage); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = (SHORT)HIWORD(wParam); break;
    case SB_LEFT: pos = lo; break;
    case SB_RIGHT: pos = hi; break;
    // Other codes, such as the end of a scroll, carry no new position.
    default: return;
  }
  // With a limit of 400, a page step from 395 gives 405. Setting 405 makes the box's change
  // handler replace it by 400 before this call returns, so the box is read again below and the bar
  // is set to 400.
  SetDlgItemInt(hDlg, 994, (UINT)pos, FALSE);  // the box clamps it to the scale limit
  BOOL fOk = FALSE;
  const int shown = (int)GetDlgItemInt(hDlg, 994, &fOk, FALSE);
  SCROLLINFO set{sizeof set, SIF_RANGE | SIF_PAGE | SIF_POS, m_iScaleMin, m_iScaleMax + 9, 10, fOk ? shown : pos, 0};
  SetScrollInfo(m_hScroll, SB_CTL, &set, TRUE);
  if (ctx.BIsWidebedPrinter()) VUpdateRotateControl(pParams);
  BNotifySheetIfChanged(hDlg, pParams);
  QkRefresh(hDlg, pParams);
}

// A click on the picture turns the page: the state, the option items and the focus change
// together. The notification and the redraw come after both the state and the items are set.
void CCVFeaturesTabQKD::VOnOrientationToggle(HWND hDlg, CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  PRIVATEDEVMODE* s = ctx.PState();
  s->sOrientation = s->sOrientation == 2 ? 1 : 2;
  // The devmode counts orientations from 1, the option items from 0: landscape is 2 there and 1
  // here.
  const LONG value = s->sOrientation == 2 ? 1 : 0;
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  CCVCommon::ISelectItemOptionByDMPubID(p, 103, -1, value);
  CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_ORIENTATION, -1, value);
  for (DWORD i = 0; p != nullptr && i < p->cOEMOptItems; i++)
    if (p->pOEMOptItems != nullptr && p->pOEMOptItems[i].DMPubID == 103) p->pOEMOptItems[i].Flags |= OPTIF_CHANGED;
  BNotifySheetIfChanged(hDlg, pParams);
  QkRefresh(hDlg, pParams);
  if (ctx.BIsWidebedPrinter()) VUpdateRotateControl(pParams);
  const bool twoOrFour = s->dwPagesPerSheet == 2 || s->dwPagesPerSheet == 3;
  const bool landscape = s->sOrientation == 2;
  // The focus goes to the preview window that fits the new sheet shape. Landscape with one page
  // compares true with false and gives 441; landscape with two pages gives 442.
  SetFocus(GetDlgItem(hDlg, (landscape == twoOrFour) ? 442 : 441));
}

void CCVFeaturesTabQKD::VOnCommand(HWND hDlg, CVPAGEPARAMS* pParams, int iId, int iCode) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  PRIVATEDEVMODE* w = ctx.PWorkDevmode();
  const std::u16string bitmap = ctx.SCurrentOption(u"CVSendJobAsBitmap");
  // Renewed at every command, whatever its control, so the work devmode follows the option before
  // a handler below uses it. A printer without the option leaves the field as it is.
  if (!bitmap.empty() && w != nullptr) w->dwSendAsBitmap = cvxui::SameText(bitmap, u"VelvetMode24bpp") ? 1 : 0;
  if (iCode == CBN_DROPDOWN && iId == 999) {
    CCVUIBase::VFitComboDropWidth(m_hPagesList);
    return;
  }
  if (iCode == BN_CLICKED) {
    switch (iId) {
      case 889:
      case 890: {
        PRIVATEDEVMODE* s = ctx.PState();
        // A click on either size label switches between the two units; the refresh then rewrites
        // the label in the new one.
        s->dwMetric = s->dwMetric != 0 ? 0 : 1;
        QkRefresh(hDlg, pParams);
        return;
      }
      case 409:
        if (w != nullptr) CCVCommon::VShowHelpTopicForControl(m_hHelpButton, 409, 15400, w->szHelpPath);
        return;
      case 441:
      case 442:
        VOnOrientationToggle(hDlg, pParams);
        return;
      case 991:
      case 992:
      case 993:
        // The mode is changed just when the radio button is really checked, so a click
        // notification from an unchecked button has no effect.
        if (!QkChecked(GetDlgItem(hDlg, iId))) return;
        if (iId == 991) VSelectActualSize(pParams);
        else if (iId == 992) VSelectPrintOn(pParams);
        else VSelectPercentage(pParams);
        return;
      case 1989: {
        // the loaded media read again, and the rolls asked for
        auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
        if (pPlugin == nullptr) return;
        pPlugin->BRefreshMediaStatus(FALSE);
        // The rolls are asked for on a large-format printer without automatic configuration, and
        // just when the device report can be used.
        if (!ctx.BIsAutoConfigurationInstalled() && ctx.BIsWidebedPrinter() && pPlugin->m_pPaperQualityTab != nullptr &&
            pPlugin->m_pPaperQualityTab->BIsDeviceReportUsable(pParams))
          pPlugin->VRefreshInstalledRolls();
        return;
      }
      case 1002:
        ctx.PState()->dwNupBorders = QkChecked(m_hBorders) ? 1 : 0;
        BNotifySheetIfChanged(hDlg, pParams);
        QkRefresh(hDlg, pParams);
        return;
      case 1003:
        if (ctx.m_iPreviewKind == 1)
          CCVCommon::ISelectOptionIndex(ctx.m_pOEMUIParam, u"CVPrintPreview", QkChecked(m_hPreviewBox) ? 1 : 0, kQkMode);
        BNotifySheetIfChanged(hDlg, pParams);
        return;
      case 1005:
      case 1006:
      case 1007:
      case 1008:
      case 1012:
      case 1014:
        VOnRollBox(hDlg, pParams, iId);
        return;
      default:
        return;
    }
  }
  if (iCode == CBN_SELCHANGE && (iId == 999 || iId == 1001)) {
    PRIVATEDEVMODE* s = ctx.PState();
    const LRESULT sel = SendMessageW(GetDlgItem(hDlg, iId), CB_GETCURSEL, 0, 0);
    if (iId == 1001) {
      s->sNupPageOrder = (SHORT)(sel == CB_ERR ? 0 : sel);
    } else {
      s->dwPagesPerSheet = (DWORD)CCVCommon::INupIndexToChoice(sel == CB_ERR ? 0 : (int)sel);
      VEnablePageOrderControls(pParams);
      if (s->dwPagesPerSheet == 1) {
        // Back to one page: borders and order lose their meaning and return to 0, so they cannot
        // come back unseen with the next multi-page choice.
        s->dwNupBorders = 0;
        s->sNupPageOrder = 0;
        s->dwScalePage = 1;
      } else {
        auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
        // Papers beyond the range, banner papers and borderless papers are exchanged for a
        // counterpart before several pages are put on the sheet.
        if ((ctx.BIsPaperLargerThanRange(static_cast<CVSHEETINFO*>(pParams->apv[3])) ||
             ctx.BIsBannerPaperSelected() || ctx.BIsBorderlessPaperSelected()) &&
            pPlugin != nullptr)
          ctx.VSelectBorderlessCounterpart(pPlugin, static_cast<CCVXmlRules*>(pParams->apv[4]));
        s->dwFitToOtherSize = 0;
        s->dwScalePage = 0;
        s->sScaling = 100;
        // CheckRadioButton sends no click notification, so VSelectActualSize is called explicitly.
        // The focus then goes back to the list, where the user was working.
        CheckRadioButton(hDlg, 991, 993, 991);
        VSelectActualSize(pParams);
        SetFocus(m_hPagesList);
      }
    }
    BNotifySheetIfChanged(hDlg, pParams);
    QkRefresh(hDlg, pParams);
    return;
  }
  // Leaving the box and typing in it are handled apart: the lower limit is enforced just on
  // leaving.
  if (iId == 994 && iCode == EN_KILLFOCUS) {
    VOnScaleLeft(hDlg, pParams);
    return;
  }
  if (iId == 994 && iCode == EN_CHANGE) {
    VOnScaleChanged(hDlg, pParams);
    return;
  }
  if (iId == 1011 && (iCode == EN_CHANGE || iCode == EN_KILLFOCUS)) VOnAccountIdChanged(hDlg, pParams);
  if (iId == 1046 && iCode == CBN_SELCHANGE) VOnRollWidthChanged(hDlg, pParams);
  if (iId == 989 && iCode == CBN_SELCHANGE) VOnFitPaperChanged(pParams);
}

INT_PTR CALLBACK CCVFeaturesTabQKD::IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) {
    // At creation the record comes from the property-sheet page's lParam; later messages find it
    // through DWLP_USER, which BOnInitDialog sets.
    const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    auto* pParams = psp != nullptr ? reinterpret_cast<CVPAGEPARAMS*>(psp->lParam) : nullptr;
    auto* pPage = pParams != nullptr ? static_cast<CCVFeaturesTabQKD*>(pParams->apv[0]) : nullptr;
    if (pPage == nullptr || pParams->apv[1] == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    return pPage->BOnInitDialog(hDlg, pParams);
  }
  if (uMsg == WM_SETCURSOR) {
    POINT pt{};
    GetCursorPos(&pt);
    bool overPreview = false;
    for (int id : {441, 442}) {
      RECT rc{};
      HWND h = GetDlgItem(hDlg, id);
      if (h != nullptr && IsWindowVisible(h) && GetWindowRect(h, &rc) && PtInRect(&rc, pt)) overPreview = true;
    }
    SetCursor(LoadCursorW(nullptr, overPreview ? IDC_HAND : IDC_ARROW));
    // TRUE as the result stops the default handling, which would otherwise put the class cursor
    // back over the hand.
    return QkReply(hDlg, TRUE);
  }
  if (uMsg == WM_DRAWITEM) {
    const auto* pParams = reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
    if (pParams == nullptr || pParams->apv[0] == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    InvalidateRect(GetDlgItem(hDlg, 889), nullptr, FALSE);
    return FALSE;
  }
  QkFrame f;
  switch (uMsg) {
    case WM_COMMAND:
      if (!QkFrameOf(hDlg, &f)) return FALSE;
      f.pPage->VOnCommand(hDlg, f.pParams, LOWORD(wParam), HIWORD(wParam));
      return FALSE;
    case WM_HSCROLL:
      if (!QkFrameOf(hDlg, &f)) return FALSE;
      f.pPage->VOnScroll(hDlg, f.pParams, wParam);
      return FALSE;
    case WM_PAINT: {
      if (!QkFrameOf(hDlg, &f)) return FALSE;
      // Logo and picture are drawn before the FALSE below passes the message on to the default
      // handling, which completes the paint cycle.
      VPaintPageLogo(hDlg, f.pPage->m_hUIResourceModule, 111);
      f.pPage->VPaintPicture(f.pParams);
      return FALSE;
    }
    case WM_ERASEBKGND:
      if (!QkFrameOf(hDlg, &f)) return FALSE;
      return FALSE;
    case WM_HELP: {
      if (!QkFrameOf(hDlg, &f)) return FALSE;
      auto* pInfo = reinterpret_cast<HELPINFO*>(lParam);
      // Help requested for a menu item carries no window handle, so just the window case is
      // answered.
      if (pInfo != nullptr && pInfo->iContextType == HELPINFO_WINDOW)
        f.pPage->VShowHelp(f.pParams, static_cast<HWND>(pInfo->hItemHandle));
      return FALSE;
    }
    case WM_CONTEXTMENU: {
      if (!QkFrameOf(hDlg, &f)) return FALSE;
      HWND hControl = reinterpret_cast<HWND>(wParam);
      POINT screen{(SHORT)LOWORD(lParam), (SHORT)HIWORD(lParam)};
      if (hControl == hDlg) {
        POINT client = screen;
        ScreenToClient(hDlg, &client);
        hControl = ChildWindowFromPoint(hDlg, client);
        const int id = hControl != nullptr ? GetDlgCtrlID(hControl) : 0;
        // A group box covers the controls inside it and can be what ChildWindowFromPoint finds
        // first. A second search, in screen coordinates and without the box, then looks for the
        // control; if there is none, the box itself is kept.
        if (id == 996 || id == 997 || id == 1004 || id == 1009) {
          // a control inside a group box, a disabled one included
          QkChildSearch search{nullptr, hControl, screen};
          EnumChildWindows(hDlg, QkFindChildAtPointProc, reinterpret_cast<LPARAM>(&search));
          if (search.hFound != nullptr) hControl = search.hFound;
        }
      }
      if (hControl != nullptr && hControl != hDlg && IsWindowVisible(hControl)) f.pPage->VShowHelp(f.pParams, hControl);
      return FALSE;
    }
    case WM_NOTIFY: {
      const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
      if (pHdr == nullptr || !QkFrameOf(hDlg, &f)) return FALSE;
      switch (pHdr->code) {
        case PSN_SETACTIVE:
          f.pPage->VOnSetActive(hDlg, f.pParams);
          return QkReply(hDlg, 0);
        case PSN_KILLACTIVE: {
          WCHAR sz[16] = {};
          GetWindowTextW(f.pPage->m_hScaleBox, sz, 16);
          BOOL fOk = FALSE;
          const UINT value = GetDlgItemInt(hDlg, 994, &fOk, FALSE);
          // The box is put right before it is read: an emptied one gets the last stored scaling
          // back, and one below the minimum gets the minimum. Without this VReadControls would
          // take an empty box as the minimum.
          if (sz[0] == 0) SetDlgItemInt(hDlg, 994, (UINT)f.pContext->PState()->sScaling, FALSE);
          else if (fOk && value < (UINT)f.pPage->m_iScaleMin) SetDlgItemInt(hDlg, 994, (UINT)f.pPage->m_iScaleMin, FALSE);
          lstrcpynW(f.pContext->PState()->szAccountId, f.pPage->m_szAccountEdit, 32);
          f.pPage->VSyncControls(hDlg, f.pParams, 2);
          // 0 lets the page lose the activation; the corrections above make a refusal unnecessary.
          return QkReply(hDlg, 0);
        }
        case PSN_APPLY:
          return QkReply(hDlg, f.pPage->LOnApply(hDlg, f.pParams));
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}
