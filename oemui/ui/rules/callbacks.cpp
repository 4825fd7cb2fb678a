// The two item callbacks of the property sheets (document and device) and
// what only they run: the apply of the document items, pages per sheet kept
// in step with the booklet, the version in the sheet's caption and the end
// of the sheets the installation capture opens.
//
// Each callback works on a temporary context built on its stack: it copies
// the caller's parameter block, unpacks the caller's private part into a
// work copy, works on the persistent context's UI state through the items'
// user data, and packs the work copy back over the caller's part.
#include <cstring>
#include <string>

#include "common/loadedinput.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/rules/treesliderdlg.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/unidrv/printoemui.h"
#include "platform/user/prsht.h"

namespace {

// Tests by address whether the item lies inside the driver's own array, from pDrvOptItems up to
// but not including pDrvOptItems + cDrvOptItems. Items the plug-in added lie elsewhere and fail,
// as does a null item or array. The selection handlers ask for a feature keyword only after this
// test passes.
bool CbIsDriverItem(const OEMCUIPPARAM* p, const OPTITEM* pItem) {
  return p != nullptr && pItem != nullptr && p->pDrvOptItems != nullptr && pItem >= p->pDrvOptItems &&
         pItem < p->pDrvOptItems + p->cDrvOptItems;
}

// The frame both callbacks share: the parameter copy with its work copy,
// made on entry and packed back on the way out.
class CbFrame {
 public:
  // Each early return leaves m_pCopy null, which makes Ready() false and turns the destructor into
  // a no-op, so a frame that failed to build can simply go out of scope.
  explicit CbFrame(OEMCUIPPARAM* pCaller) : m_pCaller(pCaller) {
    if (pCaller == nullptr) return;
    m_pCopy = static_cast<OEMCUIPPARAM*>(LocalAlloc(LPTR, sizeof(OEMCUIPPARAM)));
    if (m_pCopy == nullptr) return;
    // The copy is shallow. The item arrays and the public DEVMODE it points to are still the
    // caller's, so changes made through them take effect at once; just the private part is
    // replaced below by an unpacked block of the frame's own.
    std::memcpy(m_pCopy, pCaller, sizeof(OEMCUIPPARAM));
    // Only a current packed part is unpacked; anything else leaves the
    // callback without a work copy and the caller's part as it is.
    m_pCopy->pOEMDM = pCaller->pOEMDM != nullptr ? cvxui::UnpackPrivate(pCaller->pOEMDM) : nullptr;
    context.m_pOEMUIParam = m_pCopy;
    context.m_pCallerOEMUIParam = pCaller;
    context.m_hStringModule = nullptr;
  }
  // Runs on every way out of a callback, early returns included, so a handler needs no packing or
  // freeing of its own. Without a work copy nothing is packed and the caller's part stays
  // untouched.
  ~CbFrame() {
    if (m_pCopy == nullptr) return;
    if (m_pCopy->pOEMDM != nullptr) {
      if (m_fPack && m_pCaller->pOEMDM != nullptr)
        cvxui::PackPrivate(static_cast<PRIVATEDEVMODE*>(m_pCopy->pOEMDM), m_pCaller->pOEMDM);
      LocalFree(m_pCopy->pOEMDM);
    }
    // The context is a member and is destroyed after this body has run. Its pointer is cleared
    // first so that it doesn't outlive the parameter block freed on the next line.
    context.m_pOEMUIParam = nullptr;
    LocalFree(m_pCopy);
  }
  // A copied frame would free the same two blocks a second time, and pack twice, so copying is
  // ruled out.
  CbFrame(const CbFrame&) = delete;
  CbFrame& operator=(const CbFrame&) = delete;

  // Tells only that the parameter copy exists. Work() can still be null when the caller's private
  // part was absent or could not be unpacked; the document callback gives up then, while the
  // device callback goes on and passes the null along.
  bool Ready() const { return m_pCopy != nullptr; }
  OEMCUIPPARAM* Copy() const { return m_pCopy; }
  PRIVATEDEVMODE* Work() const { return m_pCopy != nullptr ? static_cast<PRIVATEDEVMODE*>(m_pCopy->pOEMDM) : nullptr; }
  // After this call the destructor still frees the work copy but no longer packs it, so changes
  // made to it are dropped.
  void NoPack() { m_fPack = false; }

  CCVUIContext context;

 private:
  // Borrowed from the caller of the callback and not freed here; it must stay valid until the
  // destructor has packed into its private part.
  OEMCUIPPARAM* m_pCaller;
  OEMCUIPPARAM* m_pCopy = nullptr;
  bool m_fPack = true;
};

}  // namespace

// ---- operations the callbacks run

void CCVUIContext::VHideNupItem() {
  // Assigns the whole flag word instead of adding a bit, so other flags on the item, such as
  // OPTIF_CHANGED from a selection made just before, are dropped.
  if (OPTITEM* pItem = PFindPublicItem(DMPUB_NUP)) pItem->Flags = OPTIF_HIDE;
}

// Stores the selection index of the item found as it stands, without mapping it. If the lookup
// fails, dwPSLayout keeps its former value.
void CCVUIContext::VGetNupDirection() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  OPTITEM* pItem = nullptr;
  if (p == nullptr || CCVCommon::IFindOptItemByDMPubID(p, DMPUB_NONE, 2, &pItem) != CV_OPT_OK) return;
  PState()->dwPSLayout = (DWORD)pItem->Sel;
}

// Sets the flag to TRUE only when the job is grey and its colour space is not one of the two
// exempt ones, and in that case also clears colour adjustments in the UI state. On each other path
// the flag is FALSE and the adjustments are left as they were.
void CCVUIContext::VCheckColorSpaceForGray(BOOL* pfGray) {
  if (pfGray == nullptr) return;
  *pfGray = FALSE;
  // The feature's own item has precedence; the public colour item is the fallback for printers
  // without it. With neither item, and no quality group setting the mode, the job counts as
  // colour.
  OPTITEM* pColor = PFindItem(u"ColorMode");
  if (pColor == nullptr) pColor = PFindPublicItem(DMPUB_COLOR);
  // A colour mode the quality group sets is no choice of the person's (the
  // draft group's grayscale would stay after another group is chosen):
  // their grey is the UI state's.
  const bool fMono = BColorModeFollowsQualityGroup() ? PState()->dwPrintAsGray != 0
                                                     : pColor != nullptr && pColor->Sel == 0;
  if (!fMono) return;
  std::u16string space = SCurrentOption(u"CVInputColorSpace");
  // With these two colour spaces the adjustments are kept even for a grey job, and the caller is
  // told FALSE.
  if (space == u"MANAGEDBYAPPLN" || space == u"ICM") return;
  PRIVATEDEVMODE* s = PState();
  // Elements 1 and 2 are cleared while element 0 is left alone, so this must not become a clearing
  // of the whole array.
  s->achColorAdjust212[1] = 0;
  s->achColorAdjust212[2] = 0;
  if (!BHasCurrentOption(u"CVAdvColorAdjustments")) {
    s->chRedBrightness = 0;
    s->chGreenBrightness = 0;
    s->chBlueBrightness = 0;
  }
  s->chColorAdjust218 = 0;
  *pfGray = TRUE;
}

// Called after each handled reason, so it has to bear repetition: once 1503 and 1504 are
// destroyed, GetDlgItem finds nothing and the loop passes over them.
void CCVUIContext::VHideDialogButtons(PCPSUICBPARAM pcb) {
  if (pcb == nullptr || pcb->hDlg == nullptr) return;
  for (int id : {1503, 1504}) {
    if (HWND h = GetDlgItem(pcb->hDlg, id)) {
      ShowWindow(h, SW_HIDE);
      DestroyWindow(h);
    }
  }
  // OK and Cancel are kept as windows, unlike the two above, and are disabled as well as hidden,
  // because a hidden button that is still enabled can be triggered from the keyboard.
  for (int id : {IDOK, IDCANCEL}) {
    if (HWND h = GetDlgItem(pcb->hDlg, id)) {
      EnableWindow(h, FALSE);
      ShowWindow(h, SW_HIDE);
    }
  }
}

// Takes the first display name of CVVersionString and adds it in brackets to the title of the
// page's parent: "Office" with version "1.2" becomes "Office (1.2)". Returns FALSE when nothing
// was added, which includes a caption that already has the tag.
BOOL CCVUIContext::BAppendVersionToCaption(HWND hPage) {
  if (hPage == nullptr || m_pOEMUIParam == nullptr) return FALSE;
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  std::u16string version;
  if (CCVCommon::IGetOptionDisplayNames(m_pOEMUIParam, u"CVVersionString", &ppsz, &c) == CV_OPT_OK && c > 0 &&
      ppsz[0] != nullptr)
    version = ppsz[0];
  // The array is released whatever the call returned, as long as it handed one out; the version
  // was copied into a string before this.
  if (ppsz != nullptr) CCVCommon::VFreeStringArray(ppsz, c);
  HWND hSheet = GetParent(hPage);
  if (version.empty() || hSheet == nullptr) return FALSE;
  // Room for 256 characters and the terminator; GetWindowTextW cuts a longer caption to fit.
  WCHAR szCaption[257] = {};
  GetWindowTextW(hSheet, szCaption, 257);
  std::u16string tag = u"(" + version + u")";
  std::u16string caption = szCaption;
  // Looks for the tag anywhere in the caption, so a second call does not append the version again.
  if (caption.find(tag) != std::u16string::npos) return FALSE;
  std::u16string text = caption + u" " + tag;
  return SetWindowTextW(hSheet, text.c_str());
}

// Returns TRUE when the sheet was hidden. Either sign is enough: the printer's installation value
// or the mark in the private part, and pdm may be null. Callers pass fApply FALSE when an item
// takes the focus, which only hides the sheet, and TRUE at a page's activation, which also accepts
// it.
BOOL CCVUIContext::BWaitInstallationComplete(HWND hPage, HANDLE hPrinter, BOOL fApply, const PRIVATEDEVMODE* pdm) {
  if (hPage == nullptr || hPrinter == nullptr) return FALSE;
  HWND hSheet = GetParent(hPage);
  if (hSheet == nullptr) return FALSE;
  DWORD dw = 0;
  // The value counts only if it could be read and is exactly 1; a failed read leaves the decision
  // to the private part.
  const bool fCapture = cvxui::ReadInstallationComplete(hPrinter, &dw) && dw == 1;
  if (!fCapture && !(pdm != nullptr && CCVCommon::BIsProcessingMarlow(pdm))) return FALSE;
  // Nobody sits at these sheets: they are hidden, and at a page's activation
  // accepted as they stand. OK is posted so that the activation in progress
  // completes first; the sheet's own loop then applies and ends it (a quit
  // message would end the loop of whoever opened the sheet as well).
  SetWindowPos(hSheet, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW | SWP_NOACTIVATE);
  if (fApply) PostMessageW(hSheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  return TRUE;
}

// Brings the driver's pages-per-sheet item in line with the UI state. The UI state is the source
// and the item follows; the item is hidden afterwards, since it is not where the person makes this
// choice.
void CCVUIContext::VSyncNupWithBooklet(const CVSHEETINFO* pInfo) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  if (p == nullptr || p->pPublicDM == nullptr || p->poemuiobj == nullptr || pdm == nullptr) return;
  PRIVATEDEVMODE* s = PState();
  int n = CCVCommon::INupChoiceToIndex((int)s->dwPagesPerSheet);
  // A paper beyond the range cannot keep several pages per sheet: both the UI state and the index
  // go back to one page. A booklet is exempt here because the next step sets its index anyway.
  if (BIsPaperLargerThanRange(pInfo) && s->sBooklet == 0 && n != 0) {
    s->dwPagesPerSheet = 1;
    n = 0;
  }
  // A booklet overrides the index worked out above and uses index 6, whatever dwPagesPerSheet
  // says. The exception is PostScript with manual duplex on, where the item goes to index 0.
  // dwPagesPerSheet itself is not changed here.
  if (s->sBooklet != 0) n = (pdm->dwPDLType == CV_PDL_PS && s->dwManualDuplex == 1) ? 0 : 6;
  CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_NUP, 0, n);
  if (n == 6) VUpdateDuplexSelection();
  VHideNupItem();
}

// Settles the items and the UI state against each other in numbered steps and copies the result
// into the work copy, which the frame packs for the caller. The steps build on each other, so
// their order matters. The return value is 0, which the callback passes on as "no action".
int CCVUIContext::IApplyDocumentChanges(PCPSUICBPARAM pcb, const CVSHEETINFO* pInfo) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  if (pcb == nullptr || p == nullptr || pdm == nullptr) return 0;
  PRIVATEDEVMODE* s = PState();
  const bool ps = pdm->dwPDLType == CV_PDL_PS;
  // 1. the fix-ups of the page-description language
  VRunPdlFixUps(FALSE);
  // a fold beside a staple or punch (settings the sheet opened on) is not kept
  BResolveFoldingClash();
  // 2. grayscale or colour, from the UI state
  const bool gray = s->dwPrintAsGray != 0;
  // Index 0 of the colour item is grey and index 1 is colour, the reverse of dwPrintAsGray.
  CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_COLOR, 0, gray ? 0 : 1);
  // (the grey options go with it: one set apart prints the other way)
  cvxui::SetPrintInGray(p, pdm, gray);
  // the input the printer is told it feeds is the one the source names
  {
    cvxui::SheetColorOptions options(p);
    CVFollowChosenInput(&options);
  }
  if (p->pPublicDM != nullptr) {
    // dmColor counts for a reader of a DEVMODE only when DM_COLOR is set in dmFields, so the two
    // are written together.
    p->pPublicDM->dmColor = gray ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    p->pPublicDM->dmFields |= DM_COLOR;
  }
  // 3. duplex from the duplex item
  const bool fManualAvailable = BIsManualDuplexAvailable() != FALSE;
  // A booklet needs both sides of the sheet, so it ends with duplex, and its fit-to-size goes with
  // it. Without a booklet dwFitToOtherSize is left alone, as it may be a choice of its own.
  auto duplexOff = [&] {
    s->sDuplex = DMDUP_SIMPLEX;
    s->dwNupOrientationSwitch = 0;
    if (s->sBooklet != 0) {
      s->sBooklet = 0;
      s->dwFitToOtherSize = 0;
    }
  };
  // Index 1 is long edge and 2 is short edge; any other index but 0 means one-sided. Index 0
  // switches duplex off only if manual duplex is not available: otherwise sDuplex may stand for
  // manual duplex, which this item does not show, and step 4 decides.
  if (OPTITEM* pDuplex = PFindPublicItem(DMPUB_DUPLEX)) {
    if (pDuplex->Sel == 1) s->sDuplex = DMDUP_VERTICAL;
    else if (pDuplex->Sel == 2) s->sDuplex = DMDUP_HORIZONTAL;
    else if (pDuplex->Sel != 0) s->sDuplex = DMDUP_SIMPLEX;
    else if (!fManualAvailable) duplexOff();
  }
  // 4. manual duplex turned off on its item
  if (fManualAvailable && s->dwManualDuplex == 1) {
    // The feature has another name under PostScript. A missing item is no answer, so manual duplex
    // is ended only when the item exists and stands at index 0.
    OPTITEM* pManual = PFindItem(ps ? u"JCLCVPrintOnBothSidesManually" : u"CVPrintOnBothSidesManually");
    if (pManual != nullptr && pManual->Sel == 0) {
      s->dwManualDuplex = 0;
      duplexOff();
    }
  }
  // 5. straight paper path
  if (OPTITEM* pPath = PFindItem(u"CVStraightPaperPath"); pPath != nullptr && pPath->Sel == 0) s->dwStraightPaperPath = 0;
  // 6. the media id of the media item's selection
  OPTITEM* pMedia = PFindPublicItem(DMPUB_MEDIATYPE);
  // The media item's selection serves as an index into the sheet's list of ids, so both ends are
  // checked first: with 12 media types only 0 to 11 are looked up, and a negative selection is
  // skipped.
  if (pMedia != nullptr && pInfo != nullptr && pInfo->pdwMediaTypeIds != nullptr && pMedia->Sel >= 0 &&
      (DWORD)pMedia->Sel < pInfo->cMediaTypes) {
    // Only the low word of the id is kept, so an entry of 0x00010005 would be stored as 5. The
    // work copy gets the same value on the next line.
    s->sCombinedMediaType = (SHORT)LOWORD(pInfo->pdwMediaTypeIds[pMedia->Sel]);
    pdm->sCombinedMediaType = s->sCombinedMediaType;
  }
  // 7. the paper's size from the capability lists: a paper of the lists
  // takes its size there; a custom size keeps its own
  if (DEVMODEW* pPub = p->pPublicDM) {
    LONG lWidth = 0, lLength = 0;
    // Without sheet information the table is empty instead of missing, so the lookup below can be
    // called the same way in both cases.
    const CVPAPERTABLE table{pInfo != nullptr ? pInfo->cPapers : 0, pInfo != nullptr ? pInfo->pwPaperIds : nullptr,
                             pInfo != nullptr ? pInfo->pPaperSizes : nullptr};
    if (BGetListedPaperSize(pPub->dmPaperSize, &lWidth, &lLength, &table)) {
      pPub->dmPaperWidth = (SHORT)lWidth;
      pPub->dmPaperLength = (SHORT)lLength;
    }
    // Runs whether or not the paper was found in the lists, so a custom size is carried over too.
    // The work copy and the UI state then agree with the public part on the paper.
    for (PRIVATEDEVMODE* d : {pdm, s}) {
      d->sPaperSize = pPub->dmPaperSize;
      d->sPaperLength = pPub->dmPaperLength;
      d->sPaperWidth = pPub->dmPaperWidth;
    }
  }
  // 8. 16-bit application compatibility
  std::u16string compat = SCurrentOption(u"CV16BitAppCompatibility");
  // Any text other than "Disabled" switches the compatibility on; a printer without the option
  // keeps both values as they are.
  if (!compat.empty()) pdm->b16BitAppCompat = s->b16BitAppCompat = cvxui::SameText(compat, u"Disabled") ? 0 : 1;
  // 9. pages per sheet, then the layout words into the work copy
  VSyncNupWithBooklet(pInfo);
  // Has to come last: the steps above change the UI state, and a change made after this copy would
  // miss the record that is packed for the caller.
  VCopyUIStateToDevmode();
  return 0;
}

// TRUE means the fix-ups ran, not that one of them changed something; the selection handler turns
// it into a request to refresh the items.
BOOL CCVUIContext::BOnDocumentItemChanged(PCPSUICBPARAM pcb) {
  if (pcb == nullptr || m_pOEMUIParam == nullptr) return FALSE;
  VRunPdlFixUps(TRUE);
  return TRUE;
}

// Works out once whether the job is grey and sets each item that shows it to match, so that they
// do not contradict each other when the page appears.
BOOL CCVUIContext::BOnDocumentPageActivated(PCPSUICBPARAM pcb) {
  if (pcb == nullptr || m_pOEMUIParam == nullptr) return FALSE;
  VRunPdlFixUps(FALSE);
  OEMCUIPPARAM* p = m_pOEMUIParam;
  OPTITEM* pColor = PFindItem(u"ColorMode");
  if (pColor == nullptr) pColor = PFindPublicItem(DMPUB_COLOR);
  // (the person's grey, not the quality group's colour mode)
  const bool gray = BColorModeFollowsQualityGroup() ? PState()->dwPrintAsGray != 0
                                                    : pColor != nullptr && pColor->Sel == 0;
  CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_COLOR, 0, gray ? 0 : 1);
  if (PFindItem(u"ColorMode") != nullptr) CCVCommon::ISelectOptionIndex(p, u"ColorMode", gray ? 0 : 1, OEMCUIP_DOCPROP);
  // This item counts the other way round: index 1 is grey here, while index 0 is grey on ColorMode
  // and the public colour item.
  if (PFindItem(u"CVColorasGray") != nullptr)
    CCVCommon::ISelectOptionIndex(p, u"CVColorasGray", gray ? 1 : 0, OEMCUIP_DOCPROP);
  // Written to the temporary context, which ends with the callback; the caller copies iColor into
  // the persistent one straight afterwards.
  m_SavedSelections.iColor = gray ? 0 : 1;
  VShowWatermarkOnItem();
  return FALSE;
}

// Asks the rules for a paper keyword, turns it into the display name, finds that name in the paper
// item and selects its index. When a step yields nothing the function returns and the present
// paper stays selected.
void CCVUIContext::VSelectBorderlessCounterpart(CCVOemUI* pPlugin, CCVXmlRules* pRules) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  OPTITEM* pPaper = PFindPublicItem(DMPUB_FORMNAME);
  if (p == nullptr || pPaper == nullptr || pPaper->pOptType == nullptr) return;
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  const LPCWSTR pszFeature = pdm != nullptr && pdm->dwPDLType == CV_PDL_PS ? u"PageSize" : u"PaperSize";
  WCHAR szKeyword[256] = {};
  VGetOptionViaRules(pPlugin, pszFeature, szKeyword);
  if (szKeyword[0] == 0) return;
  CCVCommon common;
  LPWSTR pszName = nullptr;
  if (common.IGetOptionDisplayNameEx(p, pszFeature, szKeyword, &pszName) != CV_OPT_OK || pszName == nullptr) return;
  int found = -1;
  for (int i = 0; i < pPaper->pOptType->Count && found < 0; i++) {
    // An option's pData need not point to text, so BIsNameText is asked before the string
    // comparison reads it. The comparison ignores case, and the first match ends the loop.
    LPCWSTR pData = pPaper->pOptType->pOptParam[i].pData;
    if (BIsNameText(pData) && lstrcmpiW(pData, pszName) == 0) found = i;
  }
  // Freed before the result is tested, so that the return for "not found" releases the name as
  // well.
  LocalFree(pszName);
  if (found < 0) return;
  CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_FORMNAME, 0, found);
  // The borderless switches are turned off only after the new paper is selected, and only where
  // the printer has them.
  if (PFindItem(u"CVBorderLessPhoto") != nullptr) CCVCommon::ISelectOptionIndex(p, u"CVBorderLessPhoto", 0, OEMCUIP_DOCPROP);
  if (PFindItem(u"CVBorderLessAutoFit") != nullptr)
    CCVCommon::ISelectOptionIndex(p, u"CVBorderLessAutoFit", 0, OEMCUIP_DOCPROP);
  // Runs after the paper and its switches are set, so the macros for the new keyword start from
  // the finished selection.
  if (pRules != nullptr && pRules->BIsLoaded()) pRules->BRunFeatureMacros(pszFeature, szKeyword, p);
}

// ---- the document callback

namespace {

// "CVMinimizeMargins" after its item changed.
void CbMinimizeMarginsChanged(CCVUIContext& ctx, CCVUIContext* P, OPTITEM* pItem, CCVOemUI* pPlugin,
                              CCVXmlRules* pRules) {
  PRIVATEDEVMODE* s = ctx.PState();
  // The change and the chosen index are kept in the persistent context, because later callbacks
  // need them: when no poster is set, the selection handler puts the margins item back to this
  // saved index.
  P->m_fMinimizeMarginsChanged = TRUE;
  P->m_iMinimizeMarginsSaved = (int)pItem->Sel;
  if (pItem->Sel == 1) {
    ctx.VRunMinimizeMarginPopUp(pPlugin, pRules);
    // Option 1 does not go together with a borderless paper, so the paper is exchanged and the fit
    // and scale values that went with it are cleared.
    if (ctx.BIsBorderlessPaperSelected()) {
      ctx.VSelectBorderlessCounterpart(pPlugin, pRules);
      s->dwFitToOtherSize = 0;
      s->dwScalePage = 0;
    }
  } else {
    P->m_fMinimizeMarginsPage = FALSE;
  }
}

// The poster switch of the sheet's items and its consequences.
void CbPosterItems(CCVUIContext& ctx, CCVUIContext* P, CCVOemUI* pPlugin, CCVXmlRules* pRules,
                   const CVSHEETINFO* pInfo, SHORT sBookletAtStart) {
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  PRIVATEDEVMODE* s = ctx.PState();
  // Comes before the test of the SUI item, so the page order is reset for a poster even on a
  // printer without that item.
  if (cvxui::SameText(ctx.SCurrentOption(u"CVPosterPrinting"), u"TRUE")) ctx.ISetPageOrderItems(0);
  OPTITEM* pSui = ctx.PFindItem(u"CVPosterPrintingOptionSUI");
  if (pSui == nullptr || pSui->Sel == 0) return;
  s->sDuplex = DMDUP_SIMPLEX;
  // Uses the booklet value from before the handler ran, since the fix-ups may have changed the UI
  // state in the meantime.
  if (sBookletAtStart != 0) {
    s->sBooklet = 0;
    s->dwPagesPerSheet = 1;
    // For a paper beyond the range this keeps fit and scale for now. The end of the function
    // clears dwFitToOtherSize regardless, so what can survive is dwScalePage, and only if the
    // paper is not borderless.
    if (!ctx.BIsPaperLargerThanRange(pInfo)) {
      s->dwFitToOtherSize = 0;
      s->dwScalePage = 0;
    }
  }
  WCHAR sz[256] = {};
  ctx.VGetOptionViaRules(pPlugin, u"CVMinimizeMargins", sz);
  if (sz[0] != 0) CCVCommon::ISelectOptionByKeyword(p, u"CVMinimizeMargins", sz, OEMCUIP_DOCPROP);
  ctx.ISelectDuplexItem(s->sDuplex);
  // Selects index 0 on a feature that has an item and passes over features this printer does not
  // have.
  auto zero = [&](LPCWSTR f) {
    if (ctx.PFindItem(f) != nullptr) CCVCommon::ISelectOptionIndex(p, f, 0, OEMCUIP_DOCPROP);
  };
  zero(u"CVMinimizeMargins");
  zero(u"CVUseAutoDuplexUnit");
  ctx.VUpdateDuplexSelection();
  ctx.ISetPageOrderItems(0);
  if (ctx.BIsBorderlessPaperSelected()) {
    ctx.VSelectBorderlessCounterpart(pPlugin, pRules);
    s->dwFitToOtherSize = 0;
    s->dwScalePage = 0;
  }
  // A poster spreads one page over several sheets, so pages per sheet is held at one, whether or
  // not a booklet was on before.
  s->dwPagesPerSheet = 1;
  s->dwFitToOtherSize = 0;
  // Set once more because the change of paper above can run the rules' macros; index 0 must be
  // what remains after them.
  zero(u"CVMinimizeMargins");
  (void)P;
}

// The paper item changed: duplex follows it, and a paper the core marks as
// excluded by the other settings goes back to the paper chosen before.
void CbPaperChanged(CCVUIContext& ctx, OPTITEM* pPaper) {
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  ctx.VUpdateDuplexSelection();
  // Reads the warning flag on the option now selected. The index is checked against both ends
  // first, as an item can have no valid selection.
  auto constrained = [&] {
    return pPaper->pOptType != nullptr && pPaper->Sel >= 0 && pPaper->Sel < pPaper->pOptType->Count &&
           (pPaper->pOptType->pOptParam[pPaper->Sel].Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
  };
  if (constrained()) {
    // The remembered index may not fit the present list: with 10 papers an index of 12 is refused,
    // and so is a negative one, and the marked paper then stays selected.
    LONG last = CCVUIContext::LGetLastPaperSelection(p->pPrinterName);
    if (last >= 0 && pPaper->pOptType != nullptr && last < pPaper->pOptType->Count) {
      // The old index must be taken before Sel is overwritten, because LUpdateUISetting is told
      // what the item is changing from.
      DWORD dwPrevious = (DWORD)pPaper->Sel;
      pPaper->Sel = last;
      pPaper->Flags |= OPTIF_CHANGED;
      CCVCommon::LUpdateUISetting(p, pPaper, dwPrevious, OEMCUIP_DOCPROP);
    }
  }
  // Remembers the paper that is selected in the end, which after a fallback is the restored one.
  // The next conflict goes back to this index.
  CCVUIContext::VSetLastPaperSelection(p->pPrinterName, pPaper->Sel);
}

// Handles a changed item in a fixed order: general fix-ups, margins, poster, paper, then what
// belongs to the single feature. The steps at the end look at the items as a whole, so they must
// follow everything that may still move a selection.
LONG CbDocumentSelectionChanged(CCVUIContext& ctx, CCVUIContext* P, PCPSUICBPARAM pcb, CCVOemUI* pPlugin,
                                CCVXmlRules* pRules, CVSHEETINFO* pInfo, SHORT sBookletAtStart) {
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  PRIVATEDEVMODE* pdm = ctx.PWorkDevmode();
  PRIVATEDEVMODE* s = ctx.PState();
  OPTITEM* pItem = pcb->pCurItem;
  LONG result = ctx.BOnDocumentItemChanged(pcb) ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
  if (pdm->dwPDLType == CV_PDL_PCL6) ctx.VUpdateTextAsBlackItem(pInfo);
  if (pdm->dwPDLType == CV_PDL_PS) ctx.VRefreshPostScriptPaperSizes(pInfo);
  // For an item that is not the driver's the keyword stays empty, and the whole block of
  // per-feature branches below is skipped.
  const std::u16string keyword = CbIsDriverItem(p, pItem) ? ItemFeatureKeyword(pItem) : std::u16string();
  if (pItem != nullptr && cvxui::SameText(keyword, u"CVMinimizeMargins"))
    CbMinimizeMarginsChanged(ctx, P, pItem, pPlugin, pRules);
  int iTiles = 0;
  if (ctx.BGetPosterTiles(&iTiles)) {
    if (pPlugin != nullptr) pPlugin->VSetFinishingPosterOn(TRUE);
    s->dwShortcutModified = 1;
  } else {
    if (pPlugin != nullptr) pPlugin->VSetFinishingPosterOn(FALSE);
    // With no poster the margins item returns to the person's last choice. This goes through the
    // persistent context, so it is left out when that has no parameter block or when the temporary
    // context stands in for it.
    if (P->m_pOEMUIParam != nullptr && P != &ctx && P->PFindItem(u"CVMinimizeMargins") != nullptr)
      P->ISelectOptionIfChanged(u"CVMinimizeMargins", P->m_iMinimizeMarginsSaved);
  }
  if (pItem != nullptr && pItem->DMPubID == DMPUB_FORMNAME && CbIsDriverItem(p, pItem)) CbPaperChanged(ctx, pItem);
  if (ctx.BIsBannerPaperSelected()) {
    OPTITEM* pOrder = ctx.PFindPublicItem(DMPUB_PAGEORDER);
    if (pOrder != nullptr && pOrder->Sel != 1) ctx.VSelectBorderlessCounterpart(pPlugin, pRules);
  }
  if (ctx.BIsPosterPrintingAvailable()) CbPosterItems(ctx, P, pPlugin, pRules, pInfo, sBookletAtStart);
  if (!keyword.empty()) {
    // Shows or hides the item's extension button by its hide bit. OPTIF_CHANGED and the returned
    // action are both needed for the sheet to redraw the item.
    auto pushButton = [&](bool fShow) {
      pItem->Flags |= OPTIF_CHANGED;
      if (fShow) pItem->Flags &= ~(DWORD)OPTIF_EXT_HIDE;
      else pItem->Flags |= OPTIF_EXT_HIDE;
      result = CPSUICB_ACTION_OPTIF_CHANGED;
    };
    if (cvxui::SameText(keyword, u"CVDryTimeOption") || cvxui::SameText(keyword, u"CVInkVolumeOption") ||
        cvxui::SameText(keyword, u"CVOverSprayOption")) {
      // The button to the slider appears only at index 1; the poster item further down shows its
      // button at any index but 0.
      pushButton(pItem->Sel == 1);
    } else if (cvxui::SameText(keyword, u"CVSendJobAsBitmap")) {
      ctx.BResetTransverseForBitmapMode();
      result = CPSUICB_ACTION_OPTIF_CHANGED;
    } else if (cvxui::SameText(keyword, u"CVPosterPrintingOptionSUI")) {
      pushButton(pItem->Sel != 0);
    } else if (cvxui::SameText(keyword, u"TextAsBlack")) {
      ctx.VFollowTextAsBlackChoice();
    } else if (cvxui::SameText(keyword, u"Watermarks")) {
      ctx.VFollowWatermarkChoice();
    } else if (cvxui::SameText(keyword, u"CVColorasGray") || cvxui::SameText(keyword, u"ColorMode") ||
               cvxui::SameText(keyword, u"CVPrintInGrayScale") || cvxui::SameText(keyword, u"CVColorOptions")) {
      ctx.VFollowGrayChoice(keyword.c_str());
      result = CPSUICB_ACTION_OPTIF_CHANGED;
    } else if (cvxui::SameText(keyword, u"CVMirrorPrint") || cvxui::SameText(keyword, u"Mirrored Output")) {
      ctx.VFollowMirrorChoice(keyword.c_str(), pInfo);
      result = CPSUICB_ACTION_OPTIF_CHANGED;
    }
    ctx.VApplyAutomaticSliderValues(pPlugin);
  }
  ctx.VApplyReducedResolution();
  ctx.BLoadBitmapModeFlag();
  // Whether the job may go RAW depends on the items: worked out again at once.
  ctx.DWComputeSpoolFlags();
  return result;
}

// Handles the extension button of an item: three features open the slider dialog, PageSize reads
// the paper lists again, and other features do nothing and report no action.
LONG CbDocumentPushButton(CCVUIContext& ctx, CCVUIContext* P, PCPSUICBPARAM pcb, [[maybe_unused]] CCVOemUI* pPlugin,
                          CVSHEETINFO* pInfo) {
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  const bool ps = ctx.PWorkDevmode()->dwPDLType == CV_PDL_PS;
  const std::u16string k = ItemFeatureKeyword(pcb->pCurItem);
  LONG result = CPSUICB_ACTION_NONE;
  // Drying time, ink volume and overspray are chosen on a slider of their
  // options.
  {
    // Names the feature whose options the slider sets, which is not the feature the button belongs
    // to. PostScript uses a JCL name for drying time and ink volume but not for overspray. Null
    // means the button has no slider.
    LPCWSTR pszValue = nullptr;
    if (cvxui::SameText(k, u"CVDryTimeOption")) pszValue = ps ? u"JCLCVDryTime" : u"CVDryTime";
    else if (cvxui::SameText(k, u"CVInkVolumeOption")) pszValue = ps ? u"JCLCVInkVolume" : u"CVInkVolume";
    else if (cvxui::SameText(k, u"CVOverSprayOption")) pszValue = u"CVOverSpray";
    if (pszValue != nullptr) {
      CCVTreeViewSliderDlg dlg;
      CVTREESLIDERPARAMS params{&dlg, &ctx, pszValue, pcb, nullptr};
      // The dialog is modal, so its parameters can live on this stack. Only OK reports a change;
      // after Cancel the result stays at no action.
      if (CCVTreeViewSliderDlg::IShowModal(static_cast<HINSTANCE>(p->hModule), &params) == IDOK)
        result = CPSUICB_ACTION_OPTIF_CHANGED;
    }
  }
  if (cvxui::SameText(k, u"PageSize")) ctx.BRereadPaperLists(pInfo, u"LPT1:");
  (void)P;
  (void)pPlugin;
  return result;
}

}  // namespace

// Sets up the temporary context from the item data, dispatches on the reason, then runs the steps
// common to every reason. What must last until the next call has to be written to P, the UI state
// or the private part, because ctx ends here.
LONG APIENTRY LDocumentPropertyCallback(PCPSUICBPARAM pcb, OEMCUIPPARAM* pCaller) {
  if (pcb == nullptr || pCaller == nullptr) return CPSUICB_ACTION_NONE;
  CbFrame frame(pCaller);
  if (!frame.Ready()) return CPSUICB_ACTION_NONE;
  PRIVATEDEVMODE* pdm = frame.Work();
  // Both DEVMODE parts are needed from here on. The frame's destructor still runs on this return
  // and frees what it holds.
  if (pdm == nullptr || frame.Copy()->pPublicDM == nullptr) return CPSUICB_ACTION_NONE;
  CCVUIContext& ctx = frame.context;
  OEMCUIPPARAM* p = frame.Copy();
  const auto* pData = static_cast<const CVDOCITEMUSERDATA*>(pCaller->pOEMUserData);
  // Without item data the temporary context plays both parts, so the code below can use P without
  // a null test; what is stored in it then ends with this call.
  CCVUIContext* P = pData != nullptr && pData->pContext != nullptr ? pData->pContext : &ctx;
  CVSHEETINFO* pInfo = pData != nullptr ? pData->pSheetInfo : nullptr;
  CCVXmlRules* pRules = pData != nullptr ? pData->pRules : nullptr;
  CCVOemUI* pPlugin = pData != nullptr ? pData->pPlugin : nullptr;
  ctx.m_pUIState = pData != nullptr && pData->pUIState != nullptr ? pData->pUIState : &ctx.m_UIState;
  ctx.m_pRules = pRules;
  ctx.m_pDevice = P->m_pDevice;
  ctx.m_dwPDLType = pdm->dwPDLType;
  PRIVATEDEVMODE* s = ctx.PState();
  const bool fMarlow = CCVCommon::BIsProcessingMarlow(pdm) != FALSE;
  const bool fConvert = CCVCommon::BIsProcessingConvertDevmode(pdm) != FALSE;
  // Taken before any handler runs, so that the poster handling can tell whether a booklet was on
  // when the callback began.
  const SHORT sBookletAtStart = s->sBooklet;
  const DWORD pdl = pdm->dwPDLType;
  LONG result = CPSUICB_ACTION_NONE;

  switch (pcb->Reason) {
    case CPSUICB_REASON_SEL_CHANGED:
      // The watermark item is the plug-in's own and has its own handling. The break skips the
      // general selection steps, but those after the switch still run.
      if (pPlugin != nullptr && pcb->pCurItem != nullptr && pcb->pCurItem == pPlugin->PWatermarkItem()) {
        pPlugin->VTakeWatermarkItemChoice(ctx);
        result = CPSUICB_ACTION_OPTIF_CHANGED;
        break;
      }
      result = CbDocumentSelectionChanged(ctx, P, pcb, pPlugin, pRules, pInfo, sBookletAtStart);
      break;
    case CPSUICB_REASON_EXTPUSH:
      result = CbDocumentPushButton(ctx, P, pcb, pPlugin, pInfo);
      break;
    case CPSUICB_REASON_APPLYNOW:
      ctx.BLoadBitmapModeFlag();
      ctx.VKeepScaleInStep(P, TRUE);
      // The document changes are skipped only when BIsProcessingMarlow holds and
      // BIsProcessingConvertDevmode does not; with both set they are still applied.
      if (!fMarlow || fConvert) result = ctx.IApplyDocumentChanges(pcb, pInfo);
      // Without any of the plug-in's pages seen, the pages had no chance to
      // hand their settings on: the apply does.
      if ((P->m_iHighestPageIndex == -1 || fConvert) && pPlugin != nullptr) {
        pPlugin->VExportPreConfiguration(u"Printing/");
        pPlugin->m_pQuickSets->BCheckPageAgainstSet(*s);
      }
      if (pdl == CV_PDL_PCL6) ctx.VUpdateTextAsBlackItem(pInfo);
      // Kept in the persistent context, and only after the changes above, so the selections saved
      // are the applied ones.
      P->ISaveItemSelections(1, FALSE);
      ctx.DWComputeSpoolFlags();
      break;
    case CPSUICB_REASON_OPTITEM_SETFOCUS:
      // The flag lives in the persistent context and is set even if nothing was appended, so the
      // caption is tried once and not at each change of focus.
      if (!P->m_fCaptionAppended) {
        ctx.BAppendVersionToCaption(pcb->hDlg);
        P->m_fCaptionAppended = TRUE;
      }
      ctx.BWaitInstallationComplete(pcb->hDlg, p->hPrinter, FALSE, pdm);
      break;
    case CPSUICB_REASON_ITEMS_REVERTED:
      result = ctx.BRestoreSavedSelections(P) ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
      // The buttons and slider values depend on the selections, so they follow only after the
      // saved ones are back.
      ctx.VUpdatePushButtonVisibility();
      ctx.VApplyAutomaticSliderValues(pPlugin);
      break;
    case CPSUICB_REASON_SETACTIVE: {
      result = ctx.BOnDocumentPageActivated(pcb) ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
      // the tree shows the percentage a page set
      ctx.VKeepScaleInStep(P, FALSE);
      P->m_SavedSelections.iColor = ctx.m_SavedSelections.iColor;
      if (pRules != nullptr && pRules->BIsLoaded()) ctx.VApplyMaximumDetailRule();
      if (pdl == CV_PDL_PCL6) ctx.VUpdateTextAsBlackItem(pInfo);
      ctx.VUpdatePushButtonVisibility();
      result = CPSUICB_ACTION_OPTIF_CHANGED;
      if (pdl == CV_PDL_PS && ctx.IUpdateFaceUpPageOrder() == 0) result = CPSUICB_ACTION_OPTIF_CHANGED;
      if (ctx.BIsPosterPrintingAvailable()) {
        if (cvxui::SameText(ctx.SCurrentOption(u"CVPosterPrinting"), u"TRUE")) ctx.ISetPageOrderItems(0);
        OPTITEM* pSui = ctx.PFindItem(u"CVPosterPrintingOptionSUI");
        if (pSui != nullptr && pSui->Sel != 0) {
          ctx.ISetPageOrderItems(0);
          if (ctx.PFindItem(u"CVMinimizeMargins") != nullptr)
            CCVCommon::ISelectOptionIndex(p, u"CVMinimizeMargins", 0, OEMCUIP_DOCPROP);
        }
      }
      // Seeds the remembered paper at activation, so that the first paper change has an index to
      // fall back on.
      if (OPTITEM* pPaper = ctx.PFindPublicItem(DMPUB_FORMNAME))
        CCVUIContext::VSetLastPaperSelection(p->pPrinterName, pPaper->Sel);
      // the watermarks as the Effects page lists them now, and the one the
      // pages chose
      if (pPlugin != nullptr) pPlugin->BRefreshWatermarkItem();
      ctx.DWComputeSpoolFlags();
      // Last: during the installation capture this accepts the sheet.
      ctx.BWaitInstallationComplete(pcb->hDlg, p->hPrinter, TRUE, pdm);
      break;
    }
    case CPSUICB_REASON_KILLACTIVE:
      // The UI state has to be read from the items first, because the steps below work from it.
      ctx.VRefreshUIStateFromItems();
      // the pages show the percentage set in the tree
      ctx.VKeepScaleInStep(P, FALSE);
      if (!fMarlow) ctx.VSyncNupWithBooklet(pInfo);
      if (pPlugin != nullptr) pPlugin->m_pQuickSets->VCheckSelectedSetOptions();
      break;
    default:
      break;
  }

  // after every reason
  ctx.VHideDialogButtons(pcb);
  // Reached from every branch of the switch, the default one included, but not from the early
  // returns at the top.
  ctx.VHideDriverOptItems(pInfo);
  if (pdl == CV_PDL_PCL3 || pdl == CV_PDL_PCL3GUI) {
    ctx.VForceMetafileSpoolingItem(pInfo);
    ctx.VSetColorModeForQualityGroup();
  }
  // the slider items read as the values they print with, which the slider,
  // a paper type's rule or a reverted sheet may just have changed
  if (P->BShowSliderValuesOnItems() && result == CPSUICB_ACTION_NONE && pcb->Reason != CPSUICB_REASON_APPLYNOW)
    result = CPSUICB_ACTION_OPTIF_CHANGED;
  return result;
}

// ---- the device callback

namespace {

// The custom-width companion of a roll or source width combo (0 for none).
BYTE CbCustomWidthCompanion(BYTE bId) {
  // Pairs a combo with the edit item that takes a custom width, so 107 leads to 105. As 0 stands
  // for "no companion", the result can be used directly as a condition.
  switch (bId) {
    case 107: return 105;
    case 108: return 106;
    case 122: return 119;
    case 123: return 120;
    case 124: return 121;
    default: return 0;
  }
}

// Has to list the same five ids that the function above can return; a new pair must be entered in
// both.
bool CbIsCustomWidthEdit(BYTE bId) { return bId == 105 || bId == 106 || bId == 119 || bId == 120 || bId == 121; }

// A sheet-heap copy of a text (512 bytes, at most 255 characters).
LPWSTR CbHeapText(HANDLE hHeap, const std::u16string& text) {
  // 512 bytes hold 256 wide characters, so lstrcpynW with 256 leaves room for the terminator. The
  // items keep the pointer after the callback returns, which is why the text comes from the
  // sheet's heap and not from a local; nothing here frees it. Null comes back without a heap or
  // when the allocation fails.
  if (hHeap == nullptr) return nullptr;
  auto* psz = static_cast<LPWSTR>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, 512));
  if (psz != nullptr) lstrcpynW(psz, text.c_str(), 256);
  return psz;
}

// Deals with two kinds of item: a width combo, which enables or disables its edit item, and the
// edit item itself, whose text is checked and put in form.
LONG CbRollItemChanged(CCVUIContext& ctx, OPTITEM* pItem, CCVXmlRules* pRules) {
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  LONG result = CPSUICB_ACTION_OPTIF_CHANGED;
  const BYTE id = pItem->DMPubID;
  const std::u16string unknown = cvxui::LoadText(ctx, 5089, u"Unknown");
  if (BYTE companionId = CbCustomWidthCompanion(id)) {
    OPTITEM* pCompanion = nullptr;
    if (CCVCommon::IFindOEMItemByDMPubID(p, companionId, &pCompanion) == CV_OPT_OK && pCompanion != nullptr) {
      // The custom entry is the last option of the combo: with a Count of 5 it is index 4.
      const bool custom = pItem->pOptType != nullptr && pItem->Sel == pItem->pOptType->Count - 1;
      pCompanion->Flags |= OPTIF_CHANGED;
      if (custom) {
        pCompanion->Flags &= ~(DWORD)OPTIF_DISABLED;
      } else {
        pCompanion->Flags |= OPTIF_DISABLED;
        // If no memory is to be had the edit item keeps its old text. The unit beside it is
        // cleared next, as "Unknown" is not a measure.
        if (LPWSTR psz = CbHeapText(p->hOEMHeap, unknown)) pCompanion->pSel = psz;
        if (pCompanion->pOptType != nullptr && pCompanion->pOptType->pOptParam != nullptr)
          pCompanion->pOptType->pOptParam[0].pData = nullptr;
      }
    }
  } else if (CbIsCustomWidthEdit(id) && pItem->pSel != nullptr) {
    const std::u16string unloaded = cvxui::LoadText(ctx, 5092, u"Unloaded");
    std::u16string text = pItem->pSel;
    OPTPARAM* pUnit = pItem->pOptType != nullptr ? pItem->pOptType->pOptParam : nullptr;
    // The two placeholder texts are not widths and must not reach the range check or the number
    // formatting.
    if (!cvxui::SameText(text, unknown.c_str()) && !cvxui::SameText(text, unloaded.c_str())) {
      WCHAR sz[256] = {};
      // The check is given a local buffer and not the item's own text, so the item changes only
      // through the heap copies below.
      lstrcpynW(sz, text.c_str(), 256);
      ctx.BCheckRollWidthRange(pRules, sz);
      if (!CCVUIBase::BIsDecimalString(sz)) {
        char narrow[64] = {};
        // Writes the value with two decimals: 36 becomes "36.00", and a text that wcstod cannot
        // read gives 0 and becomes "0.00".
        snprintf(narrow, sizeof narrow, "%1.2f", wcstod(sz, nullptr));
        std::u16string formatted(narrow, narrow + strlen(narrow));
        if (LPWSTR psz = CbHeapText(p->hOEMHeap, formatted)) pItem->pSel = psz;
      } else if (lstrcmpW(sz, pItem->pSel) != 0) {
        if (LPWSTR psz = CbHeapText(p->hOEMHeap, sz)) pItem->pSel = psz;
      }
      if (pUnit != nullptr) pUnit->pData = CbHeapText(p->hOEMHeap, cvxui::LoadText(ctx, 3333, u"inches"));
    } else if (cvxui::SameText(text, unknown.c_str()) && pUnit != nullptr) {
      pUnit->pData = nullptr;
    }
  }
  // These ids report no action even though their item may have been changed above; the others keep
  // the refresh. So 105 returns none, while its combo 107 asks for a redraw.
  switch (id) {
    case 105: case 106: case 109: case 110: case 113: case 114: case 115: case 120: case 121: case 122:
      result = CPSUICB_ACTION_NONE;
      break;
    default:
      break;
  }
  return result;
}

LONG CbDeviceSelectionChanged(CCVUIContext& ctx, CCVUIContext* P, PCPSUICBPARAM pcb) {
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  OPTITEM* pItem = pcb->pCurItem;
  LONG result = CPSUICB_ACTION_NONE;
  const bool fDriver = CbIsDriverItem(p, pItem);
  const std::u16string keyword = fDriver ? ItemFeatureKeyword(pItem) : std::u16string();
  // Only noted here, in the persistent context; the job itself is sent when the sheet is applied.
  if (cvxui::SameText(keyword, u"CVHardwareAutoOff")) P->m_fSendHardwareOff = TRUE;
  if (cvxui::SameText(keyword, u"AutoConfiguration") && cvxui::SameText(ctx.SCurrentOption(u"AutoConfiguration"), u"INSTALLED")) {
    // The user asks for an update from the device (or, where the printer
    // offers it, from its status string when the device cannot be asked).
    if (P->m_pDevice != nullptr) P->m_pDevice->BUpdateFromPrinterProperties(p, P->m_pRules, P);
    // the item asks for an action: it goes back to what it showed
    if (pItem->pOptType != nullptr && pcb->OldSel >= 0 && pcb->OldSel < pItem->pOptType->Count) {
      // The previous index is saved before Sel goes back to OldSel, so that the core is told about
      // the change in the right direction.
      DWORD dwPrevious = (DWORD)pItem->Sel;
      pItem->Sel = pcb->OldSel;
      pItem->Flags |= OPTIF_CHANGED;
      CCVCommon::LUpdateUISetting(p, pItem, dwPrevious, OEMCUIP_PRNPROP);
    }
    result = CPSUICB_ACTION_OPTIF_CHANGED;
  }
  if (ctx.BHasCurrentOption(u"CVConfigureCartridge") && fDriver &&
      cvxui::SameText(keyword, u"CVConfigureCartridge")) {
    int code = ctx.IUpdateCartridgeConfigItems(p->pPrinterName);
    if (code == -1 || code == 0 || code == 6 || code == 7 || code == 8)
      CCVCommon::IDisableFeatureItem(p, u"CVConfigureCartridge", OEMCUIP_PRNPROP);
  }
  if (ctx.BUpdateMailboxModesItem()) result = CPSUICB_ACTION_OPTIF_CHANGED;
  if (ctx.BIsStorageItem(pcb, P) && ctx.BRefreshStorageDependentItems(P, FALSE)) result = CPSUICB_ACTION_OPTIF_CHANGED;
  ctx.VHideOversizedTrayPapers();
  // From here the result is a refresh whatever the steps above returned; only the roll handler
  // below can still replace it with no action.
  result = CPSUICB_ACTION_OPTIF_CHANGED;
  // The roll handler goes by the ids of the plug-in's own items, so the driver's must not reach
  // it. Items without a name and those at level 1 are left out too.
  if (pItem != nullptr && !fDriver && pItem->pName != nullptr && pItem->Level != 1)
    result = CbRollItemChanged(ctx, pItem, P->m_pRules);
  return result;
}

}  // namespace

// Works like the document callback but does not insist on an unpacked private part: pdm may be
// null here and is only handed to the installation check, which allows for that.
LONG APIENTRY LDevicePropertyCallback(PCPSUICBPARAM pcb, OEMCUIPPARAM* pCaller) {
  if (pcb == nullptr || pCaller == nullptr) return CPSUICB_ACTION_NONE;
  CbFrame frame(pCaller);
  if (!frame.Ready()) return CPSUICB_ACTION_NONE;
  CCVUIContext& ctx = frame.context;
  OEMCUIPPARAM* p = frame.Copy();
  const auto* pData = static_cast<const CVDEVITEMUSERDATA*>(pCaller->pOEMUserData);
  CCVUIContext* P = pData != nullptr && pData->pContext != nullptr ? pData->pContext : &ctx;
  if (pData != nullptr) {
    ctx.m_hStringModule = pData->hStringModule;
    lstrcpynW(ctx.m_szHelpFile, pData->szHelpPath, 256);
  }
  // Taken from P, so both contexts work on the same UI state and changes made through ctx last
  // beyond this call.
  ctx.m_pUIState = P->PState();
  ctx.m_pRules = P->m_pRules;
  ctx.m_pDevice = P->m_pDevice;
  ctx.m_dwPDLType = P->m_dwPDLType;
  PRIVATEDEVMODE* pdm = frame.Work();
  HANDLE hPrinter = p->hPrinter;
  LONG result = CPSUICB_ACTION_NONE;

  switch (pcb->Reason) {
    case CPSUICB_REASON_SEL_CHANGED:
      result = CbDeviceSelectionChanged(ctx, P, pcb);
      break;
    case CPSUICB_REASON_APPLYNOW: {
      CCVCommon::BUpdateEWSAddress(hPrinter);
      DWORD dw = 0;
      // During an installation the job is asked for even if the person did not touch the item; a
      // failed read leaves the flag as it was.
      if (cvxui::ReadInstallationComplete(hPrinter, &dw) && dw == 1) P->m_fSendHardwareOff = TRUE;
      ctx.BSendHardwareOffJob(hPrinter, P->m_fSendHardwareOff);
      // Cleared once used, so that applying the sheet again does not repeat the request.
      P->m_fSendHardwareOff = FALSE;
      ctx.BWriteCombinedMediaStatus();
      P->BWriteNotifyDate(hPrinter);
      std::u16string rolls = ctx.SCurrentOption(u"InstalledRolls");
      if (!rolls.empty()) {
        // An underscore anywhere in the InstalledRolls option selects the handling by source;
        // without one the roll items are checked and saved. A printer without the option skips
        // both.
        if (rolls.find(u'_') != std::u16string::npos) {
          ctx.VSaveSourceMediaItems();
          ctx.VCheckSourceCustomWidths(P->m_pRules);
        } else {
          ctx.VCheckRollCustomWidths(P->m_pRules);
          ctx.VSaveRollItems();
        }
      }
      if (pData != nullptr && pData->pPlugin != nullptr) pData->pPlugin->VExportPreConfiguration(u"Physical/");
      break;
    }
    case CPSUICB_REASON_OPTITEM_SETFOCUS:
      ctx.BWaitInstallationComplete(pcb->hDlg, hPrinter, FALSE, pdm);
      break;
    case CPSUICB_REASON_SETACTIVE: {
      ctx.BIsDuplexUnitAvailable(TRUE);
      result = ctx.BUpdateMailboxModesItem() ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE;
      ctx.VWriteCustomRange();
      BYTE* pb = nullptr;
      DWORD cb = 0;
      // Serves only as a test for the presence of the setting: its content is not looked at, and
      // the buffer is released below whether or not the read succeeded.
      if (CCVCommon::BReadUserPrinterSetting(hPrinter, u"CVBIDIInfo", u"DevSetUpdate", &pb, &cb)) {
        if (ctx.BRefreshStorageDependentItems(P, TRUE)) result = CPSUICB_ACTION_OPTIF_CHANGED;
      }
      if (pb != nullptr) LocalFree(pb);
      P->VSaveTraySelectionsIfInstalled(hPrinter, TRUE);
      // Last: during the installation capture this accepts the sheet.
      ctx.BWaitInstallationComplete(pcb->hDlg, hPrinter, TRUE, pdm);
      break;
    }
    default:
      break;
  }
  return result;
}
