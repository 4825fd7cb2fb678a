// The Features page: its object, the dialog procedure's frame, the set-up
// on WM_INITDIALOG, the property-sheet notifications, painting, the
// owner-drawn lists and the control-handle cache.
#include <algorithm>
#include <string>

#include "common/cvcommon.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/features/featurestab.h"
#include "oemui/ui/pages/layout/layouttabs.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {

// Runs the Features property page as a dialog procedure that hands its messages to members of
// CCVFeaturesTab. Most messages recover the page's objects from the CVPAGEPARAMS record in
// DWLP_USER; WM_INITDIALOG takes it from the PROPSHEETPAGE, and BOnInitDialog stores it once the
// controls have been loaded. Control handles are cached early in that set-up, because HCtl answers
// from the cache alone. Afterwards activation loads the controls from the options, deactivation
// writes them back, and apply settles conflicts and reports to the sheet. Pending settings are in
// the context's PState, apart from the sheet's own DEVMODE in pOEMDM.
constexpr DWORD kFtMode = OEMCUIP_DOCPROP;

// The controls whose handles the page keeps.
const int kFtCachedIds[CCVFeaturesTab::kCachedControlCount] = {
    433, 435, 432, 434, 382, 460, 547, 542, 549, 574, 564, 567, 677, 678, 932, 933,
    934, 952, 536, 538, 423, 500, 949, 918, 961, 962, 995, 439, 437, 409, 442, 441,
    499, 197, 729, 269, 276, 425, 390, 266, 261, 426, 389, 111, 0,   0,   0,   0};

// Borrowed pointers for one message; the frame owns and frees none of them. FtFrameOf fills it,
// and the fields may be trusted to be set only after it returned true. pSketch is outside that
// test and may be null even then.
struct FtFrame {
  CVPAGEPARAMS* pParams = nullptr;
  CCVFeaturesTab* pPage = nullptr;
  CCVUIContext* pContext = nullptr;
  CCVPageSketch* pSketch = nullptr;
  CCVXmlRules* pRules = nullptr;
  CCVOemUI* pPlugin = nullptr;
  PRIVATEDEVMODE* pdm = nullptr;
};

// The page's record from DWL_USER and what hangs on it; false (with the
// thread's error set) when any of it is missing.
bool FtFrameOf(HWND hDlg, FtFrame* f, bool fNeedRules) {
  // The window word is zero until BOnInitDialog stores the record, so a message that arrives
  // during set-up ends in the false return below.
  f->pParams = reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  if (f->pParams != nullptr) {
    f->pPage = static_cast<CCVFeaturesTab*>(f->pParams->apv[0]);
    f->pContext = static_cast<CCVUIContext*>(f->pParams->apv[1]);
    f->pSketch = static_cast<CCVPageSketch*>(f->pParams->apv[2]);
    f->pRules = static_cast<CCVXmlRules*>(f->pParams->apv[4]);
    f->pPlugin = static_cast<CCVOemUI*>(f->pParams->apv[5]);
  }
  // The private DEVMODE is reached through the page's sheet block and not through the record, so
  // the page pointer has to be known first.
  if (f->pPage != nullptr && f->pPage->m_pSheetParam != nullptr)
    f->pdm = static_cast<PRIVATEDEVMODE*>(f->pPage->m_pSheetParam->pOEMDM);
  // The rules are demanded only where the handler needs them: WM_COMMAND and WM_DRAWITEM pass
  // true, while help, painting and the sheet notifications go on without them.
  if (f->pParams == nullptr || f->pPage == nullptr || f->pContext == nullptr || f->pPage->m_pSheetParam == nullptr ||
      f->pdm == nullptr || f->pPlugin == nullptr || (fNeedRules && f->pRules == nullptr)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}

// A dialog procedure's return value only says whether the message was handled. The answer itself
// goes into DWLP_MSGRESULT, and the TRUE makes the dialog manager pass that on to the sender.
BOOL FtReply(HWND hDlg, LONG_PTR lResult) {
  SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, lResult);
  return TRUE;
}

void FtCheck(HWND hwnd, bool fOn) { SendMessageW(hwnd, BM_SETCHECK, fOn ? BST_CHECKED : BST_UNCHECKED, 0); }

// The item's selection, -1 without the item.
int FtItemSel(CCVUIContext& ctx, LPCWSTR pszFeature) {
  // The -1 lets callers tell a printer without the feature from one whose first option, 0, is
  // selected.
  OPTITEM* pItem = ctx.PFindItem(pszFeature);
  return pItem != nullptr ? (int)pItem->Sel : -1;
}

// The Paper/Quality page object and its record (the object exists on the
// simplified sheet too, without a window).
CCVPaperQualityTab* FtPaperQuality(CCVOemUI* pPlugin) { return pPlugin != nullptr ? pPlugin->m_pPaperQualityTab : nullptr; }

}  // namespace

// ---- the object

namespace {
BOOL g_fFtReselectSource = FALSE;  // process-wide; the sheet's thread only
}  // namespace

// A one-shot request: IRefillSourceCombo clears it on finding it set, and then selects the bin the
// rules remember in place of the page's own source.
void CCVFeaturesTab::VSetReselectSourceFlag(BOOL fOn) { g_fFtReselectSource = fOn; }
BOOL CCVFeaturesTab::BReselectSourceFlag() { return g_fFtReselectSource; }

CCVFeaturesTab::CCVFeaturesTab() = default;

// The work buffer has to come from LocalAlloc, as it goes back through LocalFree. The block taken
// from the sheet's heap is left alone here, because that heap is not the page's to manage.
CCVFeaturesTab::~CCVFeaturesTab() {
  if (m_pWorkBuffer != nullptr) {
    LocalFree(m_pWorkBuffer);
    m_pWorkBuffer = nullptr;
  }
  if (m_hWarningIcon != nullptr) DestroyIcon(m_hWarningIcon);
}

// Fills m_ahControls in the order of kFtCachedIds, so slot 0 holds control 433 and slot 1 holds
// 435. It has to run before anything that uses HCtl, including the two calls at its end.
void CCVFeaturesTab::VCacheControlHandles(HWND hDlg) {
  m_hDlg = hDlg;
  // Id 0 marks a spare slot and gives a null handle, as does an id the dialog template lacks.
  for (int i = 0; i < kCachedControlCount; i++)
    m_ahControls[i] = kFtCachedIds[i] != 0 ? GetDlgItem(hDlg, kFtCachedIds[i]) : nullptr;
  m_hwndPreviewPort = HCtl(442);
  m_hwndPreviewLand = HCtl(441);
  VCacheResizingHandles(hDlg);
  VCacheLayoutHandles(hDlg);
}

HWND CCVFeaturesTab::HCtl(int iId) const {
  // Without this test id 0 would match the first spare slot of the table.
  if (iId == 0) return nullptr;
  // Only ids in kFtCachedIds can be found. A control that is on the dialog but not in the table
  // gives null, so a new control needs its id added there first.
  for (int i = 0; i < kCachedControlCount; i++)
    if (kFtCachedIds[i] == iId) return m_ahControls[i];
  return nullptr;
}

// Asks the sketch for the area to repaint from the portrait and landscape controls 442 and 441.
// Nothing is invalidated without a record, without a sketch, or when the sketch answers 0.
void CCVFeaturesTab::VInvalidateSketch(HWND hDlg, CVPAGEPARAMS* pParams, BOOL fErase) {
  auto* pSketch = pParams != nullptr ? static_cast<CCVPageSketch*>(pParams->apv[2]) : nullptr;
  RECT rc{};
  if (pSketch != nullptr && pSketch->VGetInvalidateRect(hDlg, 442, 441, &rc) != 0) InvalidateRect(hDlg, &rc, fErase);
}

void CCVFeaturesTab::VShowPrinterServices(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  // Without the sheet's parameter block there is no printer to ask, and the button is treated as
  // having no toolbox behind it.
  const BOOL fToolbox = ctx.m_pOEMUIParam != nullptr && CCVCommon::BGetToolboxPath(ctx.m_pOEMUIParam->hPrinter);
  EnableWindow(HCtl(678), fToolbox);
  ShowWindow(HCtl(678), fToolbox ? SW_SHOW : SW_HIDE);
}

// This only switches the borderless box off and does not switch it back on. It therefore has to
// follow VSyncControls, which sets the same box; both callers keep that order.
void CCVFeaturesTab::VApplyBlackOnlyRule(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  const auto* pdm = static_cast<const PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  // PostScript keeps the grey choice under a feature name of its own, so the page description
  // language decides which one is read.
  LPCWSTR pszGray = pdm->dwPDLType == CV_PDL_PS ? u"JCLCVPrintInGrayScale" : u"CVPrintInGrayScale";
  if (ctx.SCurrentOption(pszGray) == u"BlackOnly") {
    FtCheck(HCtl(460), false);
    EnableWindow(HCtl(460), FALSE);
  }
}

// Reads the plug-in's own item 103, where selection 1 is landscape. With 1, radio 538 is checked
// and, if fUncheckOther is set, 536 is cleared; any other selection does the reverse. Without the
// item both radios stay as they are.
void CCVFeaturesTab::VShowOrientationRadios(CVPAGEPARAMS* pParams, BOOL fUncheckOther) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  OPTITEM* pOwn = nullptr;
  if (ctx.m_pOEMUIParam == nullptr || CCVCommon::IFindOEMItemByDMPubID(ctx.m_pOEMUIParam, 103, &pOwn) != CV_OPT_OK ||
      pOwn == nullptr)
    return;
  const bool landscape = pOwn->Sel == 1;
  FtCheck(HCtl(landscape ? 538 : 536), true);
  if (fUncheckOther) FtCheck(HCtl(landscape ? 536 : 538), false);
}

// The one place that names the quality groups without PicMend. BSelectQualityFromCombo and
// VUpdatePrintQualityControls both ask here, so the two agree on when controls 961 and 962 are
// disabled.
BOOL CCVFeaturesTab::BIsPicMendOffGroup(const std::u16string& group) {
  return cvxui::SameText(group, u"PQGroup_3") || cvxui::SameText(group, u"PQGroup_4");
}

// ---- the procedure

INT_PTR CALLBACK CCVFeaturesTab::IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_SETCURSOR) {
    // the hand over the sketch, whether or not the page has its record yet
    POINT pt{};
    GetCursorPos(&pt);
    bool overSketch = false;
    for (int id : {441, 442}) {
      RECT rc{};
      HWND hwnd = GetDlgItem(hDlg, id);
      if (hwnd != nullptr && GetWindowRect(hwnd, &rc) && PtInRect(&rc, pt)) overSketch = true;
    }
    SetCursor(LoadCursorW(nullptr, overSketch ? IDC_HAND : IDC_ARROW));
    // The TRUE result ends the cursor handling. Without it default processing would go on and
    // could set the window's usual cursor over this one.
    return FtReply(hDlg, TRUE);
  }
  if (uMsg == WM_INITDIALOG) {
    const auto* pSheetPage = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    // The lParam of WM_INITDIALOG is the property sheet page, whose own lParam carries the record.
    // Nothing is in DWLP_USER yet.
    auto* pParams = pSheetPage != nullptr ? reinterpret_cast<CVPAGEPARAMS*>(pSheetPage->lParam) : nullptr;
    auto* pPage = pParams != nullptr ? static_cast<CCVFeaturesTab*>(pParams->apv[0]) : nullptr;
    // Only the entries that BOnInitDialog dereferences without a test are checked here. It checks
    // the rules and the DEVMODE itself and accepts a missing sketch.
    if (pPage == nullptr || pParams->apv[1] == nullptr || pParams->apv[5] == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    return pPage->BOnInitDialog(hDlg, pParams);
  }

  FtFrame f;
  switch (uMsg) {
    case WM_COMMAND: {
      if (!FtFrameOf(hDlg, &f, true)) return FALSE;
      const WORD code = HIWORD(wParam);
      // Higher notification codes are dropped: a click (0), a new combo selection (1) and a list
      // dropping down (7) pass, while a list closing (8) does not.
      if (code > 7) return 0;
      return f.pPage->IOnCommand(hDlg, f.pParams, LOWORD(wParam), code);
    }
    case WM_HELP: {
      if (!FtFrameOf(hDlg, &f, false)) return FALSE;
      const auto* pInfo = reinterpret_cast<const HELPINFO*>(lParam);
      if (pInfo != nullptr) f.pPage->VShowHelp(hDlg, f.pParams, reinterpret_cast<HWND>(pInfo->hItemHandle));
      return 0;
    }
    case WM_CONTEXTMENU:
      if (!FtFrameOf(hDlg, &f, false)) return FALSE;
      f.pPage->VOnContextMenu(hDlg, f.pParams, reinterpret_cast<HWND>(wParam), lParam);
      return 0;
    case WM_PAINT: {
      if (!FtFrameOf(hDlg, &f, false)) return FALSE;
      VPaintPageLogo(hDlg, f.pPage->m_hUIResourceModule, 111);
      VPaintPageSketch(f.pSketch, *f.pPage, f.pParams, f.pPage->m_SketchState);
      return 0;
    }
    case WM_DRAWITEM:
      if (!FtFrameOf(hDlg, &f, true)) return FALSE;
      return f.pPage->BOnDrawItem(hDlg, f.pParams, (int)wParam, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_NOTIFY: {
      const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
      if (pHdr == nullptr || !FtFrameOf(hDlg, &f, false)) return FALSE;
      switch (pHdr->code) {
        case PSN_SETACTIVE:
          f.pPage->VOnSetActive(hDlg, f.pParams);
          // Zero accepts the activation; -1 or a page id would send the sheet to another page.
          return FtReply(hDlg, 0);
        case PSN_KILLACTIVE:
          f.pPage->VOnKillActive(hDlg, f.pParams);
          // FALSE lets the page lose the activation. VOnKillActive has no way to veto the change.
          return FtReply(hDlg, FALSE);
        case PSN_APPLY:
          return FtReply(hDlg, f.pPage->LOnApply(hDlg, f.pParams));
        case PSN_RESET:
          // A cancelled sheet must not go on counting this page as changed.
          SendMessageW(GetParent(hDlg), PSM_UNCHANGED, reinterpret_cast<WPARAM>(hDlg), 0);
          return FtReply(hDlg, 0);
        default:
          return 0;
      }
    }
    default:
      return FALSE;
  }
}

// ---- WM_INITDIALOG

BOOL CCVFeaturesTab::BOnInitDialog(HWND hDlg, CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pSketch = static_cast<CCVPageSketch*>(pParams->apv[2]);
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  // 1. the page's block of the sheet's heap
  if (m_pSheetParam != nullptr && m_pSheetBlock == nullptr && m_pSheetParam->hOEMHeap != nullptr)
    m_pSheetBlock = HeapAlloc(m_pSheetParam->hOEMHeap, HEAP_ZERO_MEMORY, 4);
  auto* pdm = m_pSheetParam != nullptr ? static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM) : nullptr;
  // The set-up stops before any control is touched. As the record is stored only further down,
  // FtFrameOf then refuses the messages that need it.
  if (m_pSheetBlock == nullptr || pRules == nullptr || pdm == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  const bool ps = pdm->dwPDLType == CV_PDL_PS;
  // 2. the UI-resource module for the logo and the sketch
  m_hUIResourceModule = pPlugin->m_hResourceModule;
  // 3, 4. Printer services; handles and rectangles
  VCacheControlHandles(hDlg);
  // Uses HCtl, so it has to come after the handles are cached.
  VShowPrinterServices(pParams);
  VRecordControlRects();
  // 6. the driver version in the sheet's caption, once
  if (!ctx.m_fCaptionAppended) {
    // The flag is in the context and not in the page, so the version is not appended again when
    // the flag is already set, whichever code set it.
    ctx.BAppendVersionToCaption(hDlg);
    ctx.m_fCaptionAppended = TRUE;
  }
  // 7. the base's option block (the sheet's DEVMODEs)
  m_pOEMUIParam = ctx.m_pOEMUIParam;
  // 8, 9. the lists
  m_fMediaTypeTreePopup = ctx.BIsMediaTypeTreeviewPopup();
  IFillSourceTypeAndPicMendCombos(pParams);
  // VFillLayoutCombos appends without emptying the lists first, so a second call for the same
  // dialog would double the entries.
  VFillLayoutCombos(pParams);
  m_fPaperSizeTreePopup = ctx.BIsPaperSizeTreeviewPopup();
  if (m_fPaperSizeTreePopup) VFillPaperSizeCombo(HCtl(439), pParams);
  else ctx.IBindOptionToControl(DMPUB_FORMNAME, nullptr, HCtl(439), nullptr, kFtMode, 1, FALSE, 0, nullptr);
  // 10. the remembered margin and layout choices
  if (ctx.PFindItem(u"CVMinimizeMargins") != nullptr) {
    // Step 17 of VOnSetActive decides the Preserve layout box from these remembered values, not
    // from the options as the macros leave them.
    ctx.m_iMinimizeMarginsSaved = FtItemSel(ctx, u"CVMinimizeMargins");
    ctx.m_fMinimizeMarginsChanged = TRUE;
  }
  if (ctx.PFindItem(u"CVAutoDuplexScaling") != nullptr) {
    ctx.m_fPreserveLayoutValue = FtItemSel(ctx, u"CVAutoDuplexScaling") != 0;
    ctx.m_fPreserveLayoutSetByUser = TRUE;
  }
  // 11. the photo options before the macros run
  static const LPCWSTR kPhoto[6] = {u"CVContrast", u"CVShadowLift", u"CVSharpness",
                                    u"CVEdgeBoost", u"CVSmoothing", u"CVRedEyeReduction"};
  // Read ahead of the macros, which may move these options. A feature the printer lacks reads -1
  // and is kept as 0, the lowest selection.
  int aiPhoto[6] = {};
  for (int i = 0; i < 6; i++) aiPhoto[i] = std::max(0, FtItemSel(ctx, kPhoto[i]));
  // Kept as -1 when the printer has no PicMend, and step 13 then restores nothing.
  const int iPicMend = FtItemSel(ctx, u"CVPicMend");
  // 12. the macros of the current choices again; the paper type's only
  // grey and hide (what they choose was chosen with the paper type, and
  // the person may have changed it since)
  if (pRules->BIsLoaded() && p != nullptr) {
    OPTITEM* pMediaItem = ctx.PFindPublicItem(DMPUB_MEDIATYPE);
    // The type and the quality group are read before the paper-size macros run, because those
    // macros may change both.
    const int iMediaSel = pMediaItem != nullptr ? (int)pMediaItem->Sel : -1;
    const int iGroupSel = FtItemSel(ctx, u"PrintQualityGroup");
    LPCWSTR pszPaper = ps ? u"PageSize" : u"PaperSize";
    if (ctx.BHasCurrentOption(pszPaper)) {
      // With the paper type locked, the paper-size macros run only for PostScript.
      if (ps || !m_fTypeLocked) pRules->BRunFeatureMacros(pszPaper, nullptr, p);
      if (iMediaSel != -1) {
        // Puts back the type that was selected before the paper-size macros; its own macros then
        // apply states only, as step 12 says.
        CCVCommon::ISelectOptionIndex(p, u"MediaType", iMediaSel, kFtMode);
        if (ctx.BHasCurrentOption(u"MediaType")) {
          pRules->BApplyFeatureMacroStates(u"MediaType", p);
          if (iGroupSel != -1) {
            // The group goes back the same way, but its macros run in full, which is why the photo
            // options are restored after them.
            CCVCommon::ISelectOptionIndex(p, u"PrintQualityGroup", iGroupSel, kFtMode);
            if (ctx.BHasCurrentOption(u"PrintQualityGroup")) pRules->BRunFeatureMacros(u"PrintQualityGroup", nullptr, p);
            // the photo options keep the values they had before the macros
            if (ctx.BHasCurrentOption(u"CVInputColorSpace")) ctx.VApplyPhotoEnhancements(aiPhoto);
          }
        }
      }
    }
  }
  // 13. PicMend as it was
  if (iPicMend != -1 && p != nullptr) CCVCommon::ISelectOptionIndex(p, u"CVPicMend", iPicMend, kFtMode);
  // 14.
  VOnPaperSizeChanged(pParams);
  // Paper size, type and quality are refreshed in this order because the paper-size call may fall
  // back to Letter and run macros that change the other two.
  VRefreshMediaTypeCombo(pParams);
  VUpdatePrintQualityControls(pParams);
  // 15. borderless printing follows the paper
  if (p != nullptr && ctx.PFindItem(u"CVBorderLessPhoto") != nullptr) {
    if (!ctx.BIsBorderlessPaperSelected()) CCVCommon::ISelectOptionIndex(p, u"CVBorderLessPhoto", 0, kFtMode);
    else if (BHasDocumentPaperName(pParams)) CCVCommon::ISelectOptionIndex(p, u"CVBorderLessPhoto", 1, kFtMode);
  }
  // 16. every control from the options; the record for every later message
  VSyncControls(hDlg, pParams, 0);
  // Copies the first-page entry into other slots, so it has to follow VSyncControls, which loads
  // that entry from the UI state.
  VResetCoverEntries(pParams);
  // Declared outside the lambda because the pointers handed to the sketch aim into its strings; it
  // stays alive through all three calls of the lambda.
  CVROLLLIMITTEXTS limits;
  auto summary = [&] {
    if (pSketch != nullptr && ctx.BBuildPaperSourceSummary(pRules, &limits)) {
      LPCWSTR a[5];
      for (int i = 0; i < 5; i++) a[i] = limits.aszText[i].c_str();
      pSketch->VSetRollLimits(&a[0], &a[1], &a[2], &a[3], &a[4]);
    }
  };
  summary();
  // From here on FtFrameOf succeeds for this window, so commands can reach the page. The lists and
  // options above were set while commands were still refused.
  SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
  // 17. black-only printing has no borderless printing
  VApplyBlackOnlyRule(pParams);
  // 18. captions, the page's paper names, resizing
  VSetControlTexts(pParams);
  BGetPaperSizeNames(pParams);
  VSyncResizingControls(hDlg, pParams, 0);
  summary();
  // 19. rectangles again now that the texts are set
  VRecordControlRects();
  // 20 - 22. the paper-saving choices
  VShowLayoutOptions(pParams);
  VSyncLayoutControls(hDlg, pParams, 0);
  BYTE* pData = nullptr;
  // Only the presence of the value counts. Its data is not looked at, but the buffer still has to
  // be freed here.
  if (BReadPrinterData(m_pSheetParam->hPrinter, u"PCFExist", &pData)) {
    VApplyDuplexLock(pParams);
    LocalFree(pData);
  }
  BIsPosterEntrySelected(HCtl(390), pParams);
  // 23. without a tile choice a poster prints every tile
  if (ctx.PFindItem(u"CVTilingSelection") == nullptr && ctx.BIsPosterPrintingAvailable())
    for (DWORD& cell : ctx.PState()->adwPosterCells) cell = 1;
  summary();
  // 25. orientation from the plug-in's own item
  VShowOrientationRadios(pParams, FALSE);
  // 26. disc labels
  if (ctx.SCurrentOption(u"MediaType") == u"CV_CD_LABELSKIN_PAPER") VApplyDiscLabelMediaLimits(pParams);
  // 27. The default print settings are not applied here: the page shows the
  // settings the sheet was opened on (a program's, or the user's last), which
  // Factory Defaults alone takes back.
  return TRUE;
}

// ---- the property-sheet notifications

void CCVFeaturesTab::VOnSetActive(HWND hDlg, CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  auto* pdm = static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  PRIVATEDEVMODE* s = ctx.PState();
  // 1, 2.
  VShowPrinterServices(pParams);
  if (m_fPaperSizeTreePopup) VFillPaperSizeCombo(HCtl(439), pParams);
  // 3. two-sided printing by hand where the unit is not used
  if (p != nullptr && ctx.BIsDuplexUnitAvailable(FALSE) && ctx.BIsManualDuplexAvailable() && s->sDuplex != 1 &&
      s->dwManualDuplex != 1) {
    // With sDuplex 2 and dwManualDuplex 0 this branch runs: the driver's duplex item goes to its
    // first option, and only then is the manual option switched on. With sDuplex 1 nothing is
    // done.
    CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_DUPLEX, -1, 0);
    ctx.VSetManualDuplexOption(TRUE);
  }
  // 4 - 6. the controls again: other pages may have changed the options
  if (m_fMediaTypeTreePopup) {
    VRefreshMediaTypeCombo(pParams);
    // Stores what the lists show in the entry slots and the UI state, so the load on the next line
    // starts from the refreshed paper type and not from an older one.
    VReadSourceAndTypeCombos(pParams);
    VSyncControls(hDlg, pParams, 0);
  }
  VSyncControls(hDlg, pParams, 0);
  // 7. the highest page shown commits the sheet
  const int iIndex = ctx.IGetPageIndex(pdm, CV_PAGE_FEATURES);
  // LOnApply commits on the page whose index equals this maximum. If pages 1 and 3 were shown,
  // page 3 commits and page 1 does not.
  if (ctx.m_iHighestPageIndex < iIndex) ctx.m_iHighestPageIndex = iIndex;
  // 8, 9.
  VRefreshMediaTypeCombo(pParams);
  // Selects from the other-pages entry, which the VSyncControls above has just loaded.
  IRefillSourceCombo(pParams);
  VReadPreconfigLocks(pParams);
  VArrangeControls(pParams);
  VInvalidateSketch(hDlg, pParams, FALSE);
  VApplyBlackOnlyRule(pParams);
  // 10, 11. resizing and layout
  BSetRenderResolutionTexts(pParams);
  VFillFitToPaperCombo(pParams);
  VUpdateBorderlessCenter(pParams);
  VSyncResizingControls(hDlg, pParams, 0);
  CCVPaperQualityTab* pPQ = FtPaperQuality(pPlugin);
  // The call takes the Paper/Quality page's own record, because it works on that page's members
  // and not on this one's.
  if (pPQ != nullptr) pPQ->VResetCoverFeederOptions(&pPQ->m_Params);
  VSyncLayoutControls(hDlg, pParams, 0);
  // 12, 13. orientation
  VShowOrientationRadios(pParams, TRUE);
  if (pPQ != nullptr) pPQ->VResetCoverFeederOptions(&pPQ->m_Params);
  VInvalidateSketch(hDlg, pParams, FALSE);
  VShowLayoutOptions(pParams);
  BIsPosterEntrySelected(HCtl(390), pParams);
  // 14. borderless paper prints one page per sheet
  {
    const LRESULT sel = SendMessageW(HCtl(390), CB_GETCURSEL, 0, 0);
    // The list index is not the page count, so it goes through the conversion. A list without a
    // selection counts as one page per sheet.
    const int choice = sel == CB_ERR ? 1 : CCVCommon::INupIndexToChoice((int)sel);
    // A choice of 2 pages per sheet, or a poster, on borderless paper is undone: the state goes to
    // one page at 100 percent without borders or fitting. The lists then follow the state, and the
    // border list 261 is disabled.
    if ((choice != 1 || m_fPosterEntrySelected) && ctx.BIsBorderlessPaperSelected()) {
      s->dwNupBorders = 0;
      s->dwFitToOtherSize = 0;
      s->dwScalePage = 0;
      s->sScaling = 100;
      SendMessageW(HCtl(390), CB_SETCURSEL, 0, 0);
      SendMessageW(HCtl(261), CB_SETCURSEL, 0, 0);
      EnableWindow(HCtl(261), FALSE);
      s->dwPagesPerSheet = 1;
      s->dwShortcutModified = 1;
    }
  }
  // 15. disc labels
  if (ctx.SCurrentOption(u"MediaType") == u"CV_CD_LABELSKIN_PAPER") {
    VApplyDiscLabelMediaLimits(pParams);
    s->dwShortcutModified = 1;
  }
  // 16. a booklet keeps its layout
  if (ctx.m_iBookletSelection != 0 && p != nullptr) {
    // The option and the box are changed together, since the box alone would leave the old value
    // in the option.
    if (ctx.PFindItem(u"CVAutoDuplexScaling") != nullptr) CCVCommon::ISelectOptionIndex(p, u"CVAutoDuplexScaling", 0, kFtMode);
    FtCheck(HCtl(276), false);
    EnableWindow(HCtl(276), FALSE);
  }
  // 17. Preserve layout follows the remembered choices
  if (s->sDuplex != 1 && ctx.m_fMinimizeMarginsChanged && p != nullptr) {
    // Remembered margins other than 0 tick the box and lock it. With margins 0 it is ticked but
    // free, unless the user had set the layout choice to off, which leaves it clear and free.
    // Coming after the booklet step, this one decides box 276 when both apply.
    int option = 0;
    bool checked = false, enabled = true;
    if (ctx.m_iMinimizeMarginsSaved != 0) {
      option = 1, checked = true, enabled = false;
    } else if (!ctx.m_fPreserveLayoutSetByUser || ctx.m_fPreserveLayoutValue) {
      option = 1, checked = true;
    }
    if (ctx.PFindItem(u"CVAutoDuplexScaling") != nullptr)
      CCVCommon::ISelectOptionIndex(p, u"CVAutoDuplexScaling", option, kFtMode);
    FtCheck(HCtl(276), checked);
    EnableWindow(HCtl(276), enabled);
  }
  // 18. the print-quality list's choice
  BSelectQualityFromCombo(pParams);
  (void)pRules;
}

// Commits the list's entry to the option by its display name and then adjusts PicMend to the new
// group. TRUE means the option was set, even when no rules are loaded; a missing item, selection
// or text gives FALSE and leaves everything alone.
BOOL CCVFeaturesTab::BSelectQualityFromCombo(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  HWND hCombo = HCtl(382);
  const LRESULT sel = SendMessageW(hCombo, CB_GETCURSEL, 0, 0);
  OPTITEM* pGroup = ctx.PFindItem(u"PrintQualityGroup");
  if (p == nullptr || sel == CB_ERR || pGroup == nullptr) return FALSE;
  const std::u16string text = ComboEntryText(hCombo, sel);
  if (text.empty()) return FALSE;
  if (CCVCommon::ISelectOptionByDisplayName(p, pGroup, text.c_str(), 1) != CV_OPT_OK) return FALSE;
  if (pRules == nullptr || !pRules->BIsLoaded()) return TRUE;
  // The group is read back from the option, because BIsPicMendOffGroup compares keywords while the
  // list holds display names.
  const std::u16string group = ctx.SCurrentOption(u"PrintQualityGroup");
  if (group.empty()) return TRUE;
  const bool off = BIsPicMendOffGroup(group);
  EnableWindow(HCtl(961), off ? FALSE : TRUE);
  EnableWindow(HCtl(962), off ? FALSE : TRUE);
  if (off) {
    // Disabling the list would not be enough: the option itself has to go to 0, or its old choice
    // would stay in force behind a disabled control.
    if (ctx.PFindItem(u"CVPicMend") != nullptr) CCVCommon::ISelectOptionIndex(p, u"CVPicMend", 0, 1);
    SendMessageW(HCtl(961), CB_SETCURSEL, 0, 0);
  }
  return TRUE;
}

void CCVFeaturesTab::VOnKillActive(HWND hDlg, CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  const auto* pdm = static_cast<const PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  // 1, 2.
  if (ctx.BIsDuplexUnitAvailable(FALSE) && ctx.BIsManualDuplexAvailable()) ctx.VUpdateDuplexSelection();
  ctx.VResolveCustomSizeDuplex();
  // 3. the controls into the UI state and the options
  VRefreshMediaTypeCombo(pParams);
  // Mode 2 reads the controls into the options. The type list was refreshed just before so that
  // this read takes the current type option and not a stale entry.
  VSyncControls(hDlg, pParams, 2);
  VSyncResizingControls(hDlg, pParams, 2);
  VSyncLayoutControls(hDlg, pParams, 2);
  // 4. the quick set in use
  if (pdm->dwShowShortcutsPage != 0 && pPlugin->m_QuickSets.BCheckPageAgainstSet(*ctx.PState()))
    ctx.PState()->dwShortcutModified = 1;
}

// Settles the conflicts, lets the last page commit, and reports the page's position to the sheet.
// That position is m_iPosition, or the page index when m_iPosition is negative.
LONG_PTR CCVFeaturesTab::LOnApply(HWND hDlg, CVPAGEPARAMS* pParams) {
  (void)hDlg;
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  auto* pdm = static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  // 1, 2.
  const int iIndex = ctx.IGetPageIndex(pdm, CV_PAGE_FEATURES);
  pPlugin->m_QuickSets.VClearModifiedName();
  // The selections are resolved before they are notified again, so that the notice carries the
  // settled values.
  ctx.VResolveConstrainedSelections();
  ctx.IRenotifyConstrainedSelections();
  ctx.BLoadPrintQualityText();
  // 3. the last page shown packs the sheet's DEVMODE
  const bool fCommitting = ctx.m_iHighestPageIndex == iIndex;
  // Only the committing page packs the DEVMODE and, further down, exports the settings. Doing it
  // on every page would repeat the work with the same shared state.
  if (fCommitting) pPlugin->VSyncAfterPageChange();
  // 4.
  ctx.VSyncNupWithBooklet(pInfo);
  pPlugin->m_QuickSets.m_bSheetChanged = FALSE;
  // 5, 6.
  const LONG_PTR r = LReportOkToSheet(m_iPosition >= 0 ? m_iPosition : iIndex);
  if (fCommitting) pPlugin->VExportPreConfiguration(u"Printing/");
  // A report of 0 or less refuses the apply, and the sheet then stays open.
  return r > 0 ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
}

// ---- owner-drawn lists

BOOL CCVFeaturesTab::BOnDrawItem(HWND hDlg, CVPAGEPARAMS* pParams, int iId, const DRAWITEMSTRUCT* pDraw) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  // Puts the other-pages source into the source item before any entry is drawn. The call is
  // repeated below, so the item holds that position afterwards whatever the drawing did to it.
  VSetInputBinOption(pParams);
  BOOL fResult = FALSE;
  if (pDraw != nullptr) {
    if (pDraw->hwndItem == HCtl(435)) {
      fResult = ctx.BDrawMediaComboItem(nullptr, DMPUB_MEDIATYPE, pDraw, HCtl(435));
    } else if (pDraw->hwndItem == HCtl(433)) {
      fResult = ctx.BDrawMediaComboItem(nullptr, DMPUB_DEFSOURCE, pDraw, HCtl(433));
    } else if (pDraw->hwndItem == HCtl(439)) {
      fResult = ctx.BDrawMediaComboItem(nullptr, DMPUB_FORMNAME, pDraw, HCtl(439));
      // a line between "More..." and "Custom" in the drop-down list
      COMBOBOXINFO info{};
      // GetComboBoxInfo fails unless the structure's size is filled in first.
      info.cbSize = sizeof info;
      const LRESULT count = SendMessageW(HCtl(439), CB_GETCOUNT, 0, 0);
      // The line goes under the last entry but one: in a list of 10 that is item 8. The edit field
      // is excluded, since it draws the selected entry on its own and has no neighbour to be
      // divided from.
      if (ctx.BHasCurrentOption(u"CVConsumerCustomPaper") && count >= 2 && GetComboBoxInfo(HCtl(439), &info) &&
          info.hwndList != nullptr && pDraw->hDC != nullptr && (pDraw->itemState & ODS_COMBOBOXEDIT) == 0 &&
          (int)pDraw->itemID == (int)count - 2) {
        HPEN hPen = CreatePen(PS_SOLID, 1, 0x404040);
        HGDIOBJ old = SelectObject(pDraw->hDC, hPen);
        MoveToEx(pDraw->hDC, pDraw->rcItem.left + 6, pDraw->rcItem.bottom - 1, nullptr);
        LineTo(pDraw->hDC, pDraw->rcItem.right - 6, pDraw->rcItem.bottom - 1);
        // The old pen goes back first, because a pen still selected into a device context must not
        // be deleted.
        SelectObject(pDraw->hDC, old);
        DeleteObject(hPen);
      }
    }
  }
  VSetInputBinOption(pParams);
  if (iId == 442 || iId == 441) VInvalidateSketch(hDlg, pParams, TRUE);
  return fResult;
}
