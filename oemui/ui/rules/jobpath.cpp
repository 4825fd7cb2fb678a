// Output-path and job-mode rules: whether a job may be spooled RAW, the
// 24-bit bitmap mode and transverse printing, mirror printing, face-up
// output against page order, the page positions of the sheet, the "Change"
// push buttons on driver items, and small queries the pages share.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "common/formstore.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/unidrv/printoemui.h"

namespace {

// The id under which IUpdateFaceUpPageOrder looks up its second item, next to the public
// DMPUB_PAGEORDER one.
constexpr BYTE kJobPathPageOrderId = 104;

bool JobSame(const std::u16string& a, LPCWSTR b) { return cvxui::SameText(a, b); }

}  // namespace

// Yields 1 when the job may be spooled raw and 0 otherwise. The answer starts at 0 and becomes 1
// only if the preconditions hold and not one blocking setting is found, so a new feature that
// needs the normal path has to be added to the blocked test. PState() must be valid on entry,
// because the result is stored through it even when the other pointers are null.
DWORD CCVUIContext::DWComputeSpoolFlags() {
  DWORD dwAnswer = 0;
  OEMCUIPPARAM* p = m_pOEMUIParam;
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  PRIVATEDEVMODE* s = PState();
  auto readable = [&](LPCWSTR f) { return BHasCurrentOption(f) != FALSE; };
  auto reads = [&](LPCWSTR f, LPCWSTR v) { return JobSame(SCurrentOption(f), v); };
  // CVEnableRAWSpooling counts as soon as it has a current option; the value of that option is not
  // looked at.
  if (p != nullptr && pdm != nullptr && p->pPublicDM != nullptr && readable(u"CVEnableRAWSpooling")) {
    const bool ps = pdm->dwPDLType == CV_PDL_PS;
    const bool wide = BIsWidebedPrinter() != FALSE;
    // A PostScript job whose media type differs from the combined media type keeps the answer 0,
    // except on a widebed printer, where this difference is ignored.
    if (!(ps && s->sMediaType != s->sCombinedMediaType && !wide)) {
      const bool bitmap = reads(u"CVSendJobAsBitmap", u"VelvetMode24bpp");
      // Decides whether scaling, fit-to-size and transverse count as blockers below. Since bitmap
      // blocks by itself, e makes a difference just where CVSendJobAsBitmap has no current option.
      // With that feature present and set to something other than VelvetMode24bpp, e is false, and
      // a scaling of 50 does not stop raw spooling.
      const bool e = (!readable(u"CVSendJobAsBitmap") || bitmap) && !(ps && wide);
      OPTITEM* pOrder = PFindPublicItem(DMPUB_PAGEORDER);
      // One hit is enough to block. Several pages per sheet are tolerated in a single case: 4
      // pages with sNupPageOrder 0 pass for PostScript on a widebed printer, while another page
      // order, language or printer type blocks. CVTransverse is tested with readable first,
      // because a feature without a current option would otherwise count as "not FALSE" and block.
      const bool blocked =
          reads(u"CVEmulateTonerlineMargins", u"TRUE") || reads(u"CVSymmetricMargins", u"TRUE") ||
          reads(u"CVMinimizeMargins", u"TRUE") || reads(u"CVPosterPrinting", u"TRUE") ||
          (pOrder != nullptr && pOrder->Sel == 1) || reads(u"FaceControl", u"FaceUp") || s->dwStraightPaperPath != 0 ||
          bitmap || (s->dwPagesPerSheet != 1 && (!(ps && wide) || s->sNupPageOrder != 0)) ||
          (e && s->sScaling != 100) || (e && s->dwFitToOtherSize != 0) ||
          (e && readable(u"CVTransverse") && !reads(u"CVTransverse", u"FALSE")) || s->dwWatermarkOn != 0 ||
          s->dwDifferentFirstPage != 0 || s->dwManualDuplex != 0 || reads(u"AlternateLetterHead", u"TRUE") ||
          reads(u"CVSpeedMech", u"TRUE") ||
          [&] {
            // The neutral value is "On" for these four and "Off" for the two in the next loop. A
            // feature the printer lacks is skipped, so its absence does not block.
            for (LPCWSTR f : {u"CVContrast", u"CVShadowLift", u"CVSharpness", u"CVSmoothing"})
              if (readable(f) && !reads(f, u"On")) return true;
            for (LPCWSTR f : {u"CVRedEyeReduction", u"CVEdgeBoost"})
              if (readable(f) && !reads(f, u"Off")) return true;
            return false;
          }() ||
          pdm->dwJobRetentionMode != 0 || (BHasPageExceptions() && s->adwValues8092[2] != 0) ||
          (wide && readable(u"CVPrintPreview") && !reads(u"CVPrintPreview", u"FALSE"));
      dwAnswer = blocked ? 0 : 1;
    }
  }
  // Stored on every path, so that a 1 from an earlier call does not outlive a setting that now
  // blocks. The state and the devmode have to carry the same value.
  s->dwSpoolFlags = dwAnswer;
  if (pdm != nullptr) pdm->dwSpoolFlags = dwAnswer;
  return dwAnswer;
}

// Copies the bitmap choice into the devmode word that other rules test. When the feature has no
// current option the word keeps its value and the result is FALSE, so FALSE means "not loaded" and
// not "mode off".
BOOL CCVUIContext::BLoadBitmapModeFlag() {
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  if (pdm == nullptr || m_pOEMUIParam->poemuiobj == nullptr) return FALSE;
  std::u16string mode = SCurrentOption(u"CVSendJobAsBitmap");
  if (mode.empty()) return FALSE;
  pdm->dwSendAsBitmap = JobSame(mode, u"VelvetMode24bpp") ? 1 : 0;
  return TRUE;
}

// Puts transverse printing back to its first option while the 24-bit bitmap mode is on, unless
// dwEMFLevel is 3. FALSE means that nothing was touched.
BOOL CCVUIContext::BResetTransverseForBitmapMode() {
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  if (pdm == nullptr || PFindItem(u"CVTransverse") == nullptr) return FALSE;
  if (!JobSame(SCurrentOption(u"CVSendJobAsBitmap"), u"VelvetMode24bpp") || pdm->dwEMFLevel == 3) return FALSE;
  CCVCommon::ISelectOptionIndex(m_pOEMUIParam, u"CVTransverse", 0, OEMCUIP_DOCPROP);
  // The state word is cleared together with the option, since VUpdatePreviewCheckbox reads the
  // word and not the item.
  PState()->dwTransverse = 0;
  return TRUE;
}

// Works out where the mirror item stands among the items without a public id, for the search in
// BIsMirrorPrintOff. Position 6 needs a print processor that can reverse, and a sheet whose port
// and attributes do not rule it out; everything else gives 5. Without pInfo the print processor
// alone decides.
int CCVUIContext::IGetMirrorItemPosition(const CVSHEETINFO* pInfo) {
  if (pInfo != nullptr) {
    std::u16string port = pInfo->szPortName;
    // Upper-cases the ASCII letters of a local copy, so a port named "file:" is found as "FILE:"
    // and pInfo stays unchanged.
    for (char16_t& c : port)
      if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    if (port.find(u"FILE:") != std::u16string::npos) return 5;
    if (pInfo->dwAttributes & (PRINTER_ATTRIBUTE_DIRECT | PRINTER_ATTRIBUTE_RAW_ONLY)) return 5;
  }
  HANDLE h = m_pOEMUIParam != nullptr ? m_pOEMUIParam->hPrinter : nullptr;
  return CCVCommon::BCanPrintProcReverse(h) ? 6 : 5;
}

// TRUE needs a PostScript or PCL3 job, a mirror item that was found, and its first option
// selected. FALSE therefore also covers other languages and a missing item, and must not be taken
// to mean that mirroring is on.
BOOL CCVUIContext::BIsMirrorPrintOff(const CVSHEETINFO* pInfo) {
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  if (pdm == nullptr || (pdm->dwPDLType != CV_PDL_PS && pdm->dwPDLType != CV_PDL_PCL3)) return FALSE;
  OPTITEM* pItem = nullptr;
  // The driver's own item wins when there is one; otherwise the item is searched by its position,
  // which depends on the port and the print processor.
  if (BHasMirrorPrintItem()) {
    pItem = PFindItem(u"CVMirrorPrint");
  } else if (CCVCommon::IFindOptItemByDMPubID(m_pOEMUIParam, DMPUB_NONE, IGetMirrorItemPosition(pInfo), &pItem) !=
             CV_OPT_OK) {
    // A failed search must not leave a pointer behind for the Sel test below.
    pItem = nullptr;
  }
  return pItem != nullptr && pItem->Sel == 0;
}

// Keeps the driver's mirror item and the core's in step after the user changes either one. Other
// feature names are ignored, and nothing happens unless both items exist.
void CCVUIContext::VFollowMirrorChoice(LPCWSTR pszFeature, const CVSHEETINFO* pInfo) {
  static constexpr const char16_t* kDriver = u"CVMirrorPrint";
  static constexpr const char16_t* kCore = u"Mirrored Output";
  if (pszFeature == nullptr || m_pOEMUIParam == nullptr) return;
  const bool fDriver = lstrcmpiW(pszFeature, kDriver) == 0;
  if (!fDriver && lstrcmpiW(pszFeature, kCore) != 0) return;
  OPTITEM* pChanged = PFindItem(fDriver ? kDriver : kCore);
  LPCWSTR pszOther = fDriver ? kCore : kDriver;
  if (pChanged == nullptr || PFindItem(pszOther) == nullptr) return;
  // The index is carried over as it is, so both items must list their options in the same order.
  // The selection comes before BIsMirrorPrintOff, which looks at the Sel of an item that may just
  // have been updated here.
  CCVCommon::ISelectOptionIndex(m_pOEMUIParam, pszOther, pChanged->Sel, OEMCUIP_DOCPROP);
  // the render plug-in mirrors by "CVMirrorPrint"; the pages and the
  // shortcuts read the mirror word
  const DWORD dwMirror = BIsMirrorPrintOff(pInfo) ? 1 : 0;
  if (PRIVATEDEVMODE* pdm = PWorkDevmode()) pdm->dwMirror = dwMirror;
  PState()->dwMirror = dwMirror;
}

// Greys out both page order items while the output is face up and frees them otherwise. The result
// is the number of items touched: 2, or 0 when an item is missing or FaceControl has no current
// option.
int CCVUIContext::IUpdateFaceUpPageOrder() {
  OPTITEM* pOrder = PFindPublicItem(DMPUB_PAGEORDER);
  OPTITEM* pOwn = nullptr;
  if (pOrder == nullptr || m_pOEMUIParam == nullptr ||
      CCVCommon::IFindOEMItemByDMPubID(m_pOEMUIParam, kJobPathPageOrderId, &pOwn) != CV_OPT_OK || pOwn == nullptr)
    return 0;
  std::u16string face = SCurrentOption(u"FaceControl");
  if (face.empty()) return 0;
  for (OPTITEM* pItem : {pOrder, pOwn}) {
    if (JobSame(face, u"FaceUp"))
      pItem->Flags |= OPTIF_DISABLED;
    else
      pItem->Flags &= ~OPTIF_DISABLED;
    // Marked in both directions, because re-enabling an item has to reach the screen as much as
    // disabling it.
    pItem->Flags |= OPTIF_CHANGED;
  }
  return 2;
}

// Turns a page code into its tab position, or into the page total for CV_PAGE_COUNT. It starts
// from a layout with every page present and lets each numbered step shift what follows an absent
// or added page. A colour printer with job retention and output accessory, but no simplified UI,
// shortcuts page or proof, gets Paper/Quality 0, Effects 1, Finishing 2, Output 3, Job Storage 4,
// Color 5, Services 6 and a total of 7.
int CCVUIContext::IGetPageIndex(const PRIVATEDEVMODE* pdm, int iCode) {
  if (pdm == nullptr) return 0;
  OEMCUIPPARAM* p = m_pOEMUIParam;
  const bool S = p != nullptr && BHasCurrentOption(u"CVSimplifiedUI");
  const bool SW = BIsSimplifiedWidebedUI(pdm) != FALSE;
  const bool W = BIsWidebedPrinter() != FALSE;
  const bool P = p != nullptr && BIsPrintProofOn(p->hPrinter);
  const bool C = pdm->dwColorMode == 2;
  const bool R = BIsJobRetentionAllowed(pdm) != FALSE;
  const bool A = m_fOutputAccessory != FALSE;
  const DWORD T = pdm->dwEMFLevel;
  const bool H = pdm->dwShowShortcutsPage != 0;

  // (1) the standard order
  int pq = 0, eff = 1, fin = 2, out = 3, js = 4, col = 5, svc = C ? 6 : 5, feat = 7, qkd = 8, spare = C ? 6 : 5;
  // The total begins with all pages counted, including the shortcuts page and the two feature
  // pages: 10 with colour, 9 without. Steps (6) and (8) take off those that do not apply.
  int count = C ? 10 : 9, sc = 0;
  // (2) no job retention: the pages after Job Storage move up
  if (!R) {
    // A step that removes a page lowers the total by one and moves just the pages behind it. With
    // neither job retention nor accessory, and no other extras, a colour printer ends with Color
    // at 3, Services at 4 and a total of 5.
    count--;
    col--, spare--, svc--, feat--, qkd--;
  }
  // (3) no output accessory: the pages after Output move up
  if (!A) {
    count--;
    js--, col--, spare--, svc--, feat--, qkd--;
  }
  // (4), (5) the simplified variants
  if (S && !W) feat = 0, col = 1;
  // These are fixed positions that overwrite the moves of steps (2) and (3), so the assignments
  // must stay behind those steps. Steps (8) and (9) come later because their shifts apply on top.
  if (SW) pq = 0, qkd = 1, col = 2, svc = 3;
  // (6)
  if (!S) count--;
  if (!SW) count--;
  // (7) no EMF page handling: Finishing follows Paper/Quality
  if (!W && (T == 1 || T == 2)) {
    count--;
    // Finishing takes position 1 because the Effects page drops out. For the seven-page colour
    // printer described above this gives Output 2, Job Storage 3, Color 4, Services 5 and a total
    // of 6.
    pq = 0, fin = 1;
    js--, out--, spare--, svc--;
    // In the simplified UI step (4) has already fixed Color at 1, and a further move would put it
    // on top of another page.
    if (!S) col--;
  }
  // (8) the document-centric Printing Shortcuts page first
  if (!H) {
    count--;
  } else {
    sc = 0;
    pq++, eff++, fin++, out++, js++, col++, spare++, feat++, qkd++;
    if (C) svc++;
  }
  // (9) print proof: Settings Information first
  if (P) sc++, pq++, eff++, fin++, out++, js++, col++, spare++;

  // A page that is not shown still yields a number, and an unknown code yields 0, which is also
  // the position of a real page. The result alone does not prove that the page exists.
  switch (iCode) {
    case CV_PAGE_COLOR: return col;
    case CV_PAGE_JOBSTORAGE:
    case CV_PAGE_JOBSTORAGE_2: return js;
    case CV_PAGE_OUTPUT: return out;
    case CV_PAGE_FINISHING: return fin;
    case CV_PAGE_EFFECTS: return eff;
    case CV_PAGE_PAPERQUALITY: return pq;
    case CV_PAGE_SHORTCUTS: return sc;
    case CV_PAGE_SERVICES: return svc;
    case CV_PAGE_SPARE: return spare;
    case CV_PAGE_FEATURES: return feat;
    case CV_PAGE_FEATURES_QKD: return qkd;
    case CV_PAGE_COUNT: return count;
    default: return 0;
  }
}

// ---- push buttons on driver items

BOOL CCVUIContext::BAddChangePushButton(LPCWSTR pszFeature, UINT uStringId) {
  // Hangs an extended push button on a driver item, which lets the item raise a callback when the
  // button is pressed. Missing item, heap or memory gives FALSE and leaves the item as it was.
  OPTITEM* pItem = PFindItem(pszFeature);
  if (pItem == nullptr || m_pOEMUIParam->hOEMHeap == nullptr) return FALSE;
  HANDLE hHeap = m_pOEMUIParam->hOEMHeap;
  // Both blocks come from the core's heap because the item keeps pointing at them after this
  // method returns.
  auto* pPush = static_cast<EXTPUSH*>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, sizeof(EXTPUSH)));
  // 512 bytes hold 256 characters, which is the limit given to lstrcpynW below; the two numbers
  // have to change together.
  auto* pszTitle = static_cast<LPWSTR>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, 512));
  if (pPush == nullptr || pszTitle == nullptr) return FALSE;
  WCHAR sz[512] = {};
  lstrcpynW(pszTitle, BLoadString(uStringId, sz) ? sz : u"Change", 256);
  pPush->cbSize = (WORD)sizeof(EXTPUSH);
  pPush->pTitle = pszTitle;
  pItem->pExtPush = pPush;
  // The first flag tells the core that the extension pointer is a push button and not a check box.
  pItem->Flags |= OPTIF_EXT_IS_EXTPUSH | OPTIF_CALLBACK;
  // The first option stands for "nothing to change", so the button starts hidden there.
  if (pItem->Sel != 0)
    pItem->Flags &= ~OPTIF_EXT_HIDE;
  else
    pItem->Flags |= OPTIF_EXT_HIDE;
  return TRUE;
}

// Brings the buttons in line with the current selections; it has to run again after a selection
// changes, as BResetSliderOptionItem does.
void CCVUIContext::VUpdatePushButtonVisibility() {
  auto show = [](OPTITEM* pItem, bool fShow) {
    pItem->Flags |= OPTIF_CHANGED;
    if (fShow)
      pItem->Flags &= ~OPTIF_EXT_HIDE;
    else
      pItem->Flags |= OPTIF_EXT_HIDE;
  };
  // The three slider items show their button for option 1 alone, so a Sel of 2 hides it. The
  // poster item below shows it for every option but the first.
  for (LPCWSTR f : {u"CVDryTimeOption", u"CVInkVolumeOption", u"CVOverSprayOption"})
    if (OPTITEM* pItem = PFindItem(f)) show(pItem, pItem->Sel == 1);
  if (OPTITEM* pItem = PFindItem(u"CVPosterPrintingOptionSUI")) show(pItem, pItem->Sel != 0);
}

// ---- small queries

BOOL CCVUIContext::BIsGrayscaleTwoState() {
  // Tells whether the grayscale feature is a plain FALSE/TRUE choice, judged by its option
  // keywords. PostScript keeps the feature under another keyword.
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  if (pdm == nullptr) return FALSE;
  const bool ps = pdm->dwPDLType == CV_PDL_PS;
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionKeywords(m_pOEMUIParam, ps ? u"JCLCVPrintInGrayScale" : u"CVPrintInGrayScale", &ppsz, &c,
                                    OEMCUIP_DOCPROP) != CV_OPT_OK)
    return FALSE;
  auto boolean = [](LPCWSTR psz) {
    return psz != nullptr && (lstrcmpiW(psz, u"FALSE") == 0 || lstrcmpiW(psz, u"TRUE") == 0);
  };
  // The count is tested first, so that entries 0 and 1 exist when they are read. A PostScript list
  // of three passes if its first two are FALSE and TRUE in either order; the third is not
  // examined. Three keywords in another language fail.
  BOOL f = (c == 2 || (ps && c == 3)) && boolean(ppsz[0]) && boolean(ppsz[1]);
  CCVCommon::VFreeStringArray(ppsz, c);
  return f;
}

// Looks the name up in the form store and accepts the hit only if its flags are exactly FORM_USER,
// so forms of other kinds give FALSE.
BOOL CCVUIContext::BIsUserFormName(LPCWSTR pszName) {
  if (pszName == nullptr || *pszName == 0 || m_pOEMUIParam == nullptr) return FALSE;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  if (pStore == nullptr) return FALSE;
  CVFORMENTRY form{};
  SHORT sId = 0;
  return pStore->BFindFormByName(pszName, m_pOEMUIParam->hPrinter, &form, &sId) && form.Flags == FORM_USER;
}

// Tells whether the paper option at this index is a form the user stored. An index outside the
// option list gives FALSE.
BOOL CCVUIContext::BIsStoredFormAt(int iOption) {
  OPTITEM* pItem = PFindItem(u"PageSize");
  if (pItem == nullptr) pItem = PFindPublicItem(DMPUB_FORMNAME);
  if (pItem == nullptr || pItem->pOptType == nullptr || iOption < 0 || iOption >= pItem->pOptType->Count) return FALSE;
  LPCWSTR pszName = pItem->pOptType->pOptParam[iOption].pData;
  if (!BIsNameText(pszName) || !BIsUserFormName(pszName)) return FALSE;
  // The PostScript custom page size is the core's own entry, never a form.
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  BOOL fStored = TRUE;
  if (IGetOptionKeywordsCached(m_pOEMUIParam, u"PageSize", &ppsz, &c, OEMCUIP_DOCPROP) == CV_OPT_OK) {
    // The keyword list is assumed to run parallel to the option list, so the index is checked
    // against its length as well. If the keywords cannot be read, the verdict from the form name
    // stands.
    if ((DWORD)iOption < c && ppsz[iOption] != nullptr && lstrcmpiW(ppsz[iOption], u"CustomPageSize") == 0)
      fStored = FALSE;
    CCVCommon::VFreeStringArray(ppsz, c);
  }
  return fStored;
}

// Rereads the paper lists when the PostScript custom page size is selected; with another form the
// lists stay as they are.
void CCVUIContext::VRefreshPostScriptPaperSizes(CVSHEETINFO* pInfo) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || pInfo == nullptr || p->pPrinterName == nullptr) return;
  LPWSTR pszName = nullptr;
  if (CCVCommon::IGetItemSelectionNameByDMPubID(p, DMPUB_FORMNAME, &pszName) != CV_OPT_OK || pszName == nullptr) return;
  const bool fCustom = lstrcmpiW(pszName, u"POSTSCRIPT CUSTOM PAGE SIZE") == 0;
  LocalFree(pszName);
  if (fCustom) BRereadPaperLists(pInfo, pInfo->szPortName);
}

// Fetches fresh paper ids and sizes for the sheet. After TRUE, pointers taken earlier from pInfo's
// two lists are stale.
BOOL CCVUIContext::BRereadPaperLists(CVSHEETINFO* pInfo, LPCWSTR pszPort) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || pInfo == nullptr || p->pPrinterName == nullptr) return FALSE;
  DWORD cIds = 0, cSizes = 0;
  WORD* pIds = nullptr;
  POINT* pSizes = nullptr;
  // The ids and the sizes go together: both lists are replaced, or neither.
  const bool fRead = CCVCommon::BGetPaperSizeIndices(p->pPrinterName, pszPort, p->pPublicDM, &cIds, &pIds) &&
                     CCVCommon::BGetPaperSizes(p->pPrinterName, pszPort, p->pPublicDM, &cSizes, &pSizes) &&
                     cIds == cSizes;
  // Reached also when just one list arrived, or when the counts differ, say 40 ids against 39
  // sizes. What was allocated is freed and pInfo keeps its old lists.
  if (!fRead) {
    if (pIds != nullptr) LocalFree(pIds);
    if (pSizes != nullptr) LocalFree(pSizes);
    return FALSE;
  }
  if (pInfo->pwPaperIds != nullptr) LocalFree(pInfo->pwPaperIds);
  if (pInfo->pPaperSizes != nullptr) LocalFree(pInfo->pPaperSizes);
  pInfo->pwPaperIds = pIds;
  pInfo->pPaperSizes = pSizes;
  // One count serves both arrays, which is why unequal counts were refused above.
  pInfo->cPapers = cIds;
  return TRUE;
}

// Searches the first list of a rules group for the medium. Missing rules, group or argument counts
// as "not in the group".
BOOL CCVUIContext::BIsInMediaGroup(LPCWSTR pszGroup, LPCWSTR pszMedia) {
  CCVXmlRules* pRules = m_pRules;
  if (pszMedia == nullptr || pszGroup == nullptr || pRules == nullptr || !pRules->BIsLoaded()) return FALSE;
  IXMLDOMNode* pFirst = nullptr;
  if (!pRules->BFindGroup(&pFirst, pRules, pszGroup) || pFirst == nullptr) return FALSE;
  LPWSTR* ppsz1 = nullptr;
  LPWSTR* ppsz2 = nullptr;
  DWORD c1 = 0, c2 = 0;
  // The call hands out two lists. The second is not searched, but it still has to be freed below.
  pRules->BGetGroupLists(pFirst, &ppsz1, &ppsz2, &c1, &c2);
  pFirst->Release();
  BOOL f = FALSE;
  for (DWORD i = 0; i < c1 && !f; i++) {
    if (ppsz1[i] == nullptr) continue;
    // The entry is cut to 127 characters before an exact, case-sensitive comparison, so a longer
    // pszMedia cannot match.
    std::u16string entry(ppsz1[i], std::min<size_t>(127, std::char_traits<char16_t>::length(ppsz1[i])));
    f = entry == pszMedia;
  }
  CCVCommon::VFreeStringArray(ppsz1, c1);
  CCVCommon::VFreeStringArray(ppsz2, c2);
  return f;
}

BOOL CCVUIContext::BAreAlertsOn() {
  return PWorkDevmode() != nullptr && JobSame(SCurrentOption(u"CVAlerts"), u"TRUE");
}

// ---- preview check box, reduced resolution, sliders, small queries

void CCVUIContext::VUpdatePreviewCheckbox(HWND hwndCheck) {
  // Decides whether print preview is possible for the current settings and shows or hides the
  // check box to match. The decision stays in m_fPreviewAllowed; a null window handle skips the
  // window part only.
  OEMCUIPPARAM* p = m_pOEMUIParam;
  PRIVATEDEVMODE* pdm = PWorkDevmode();
  if (p == nullptr || pdm == nullptr) return;
  std::u16string bitmap = SCurrentOption(u"CVSendJobAsBitmap");
  // Refreshed first, because the layout test below reads dwSendAsBitmap.
  if (!bitmap.empty()) pdm->dwSendAsBitmap = JobSame(bitmap, u"VelvetMode24bpp") ? 1 : 0;
  const PRIVATEDEVMODE* s = PState();
  const bool fLocal = CCVCommon::BIsLocalPrinter(p->hPrinter) != FALSE;
  OPTITEM* pOrder = PFindPublicItem(DMPUB_PAGEORDER);
  const bool fReversedRemote = pOrder != nullptr && pOrder->Sel == 1 && !fLocal;
  const bool fLayout = s->dwFitToOtherSize == 1 || s->sScaling != 100 || s->dwMediaWord3124 == 1 || s->dwTransverse == 1;
  // For CVGL2, two pages per sheet block outright, while scaling or transverse blocks only in
  // bitmap mode. For PostScript, two pages per sheet block just when sNupPageOrder is not 0.
  const bool fBlocked = (fLayout && pdm->dwPDLType == CV_PDL_CVGL2 && pdm->dwSendAsBitmap == 1) ||
                        (pdm->dwPDLType == CV_PDL_CVGL2 && s->dwPagesPerSheet != 1) ||
                        (pdm->dwPDLType == CV_PDL_PS && s->dwPagesPerSheet != 1 && s->sNupPageOrder != 0) ||
                        fReversedRemote;
  // A local printer is always allowed a preview, whatever the tests above found.
  m_fPreviewAllowed = fBlocked && !fLocal ? FALSE : TRUE;
  if (m_fPreviewAllowed) {
    if (hwndCheck != nullptr) {
      EnableWindow(hwndCheck, TRUE);
      ShowWindow(hwndCheck, SW_SHOW);
    }
  } else {
    // A preview chosen earlier is switched off too, since the user can no longer clear it once the
    // box is hidden.
    CCVCommon::ISelectOptionIndex(p, u"CVEWSPrintPreview", 0, OEMCUIP_DOCPROP);
    if (hwndCheck != nullptr) {
      ShowWindow(hwndCheck, SW_HIDE);
      EnableWindow(hwndCheck, FALSE);
    }
  }
}

// Applies the reduced-resolution choice. Only "Auto" tries to fit the resolution to the page, and
// when that does not succeed the maximum detail rule takes over.
void CCVUIContext::VApplyReducedResolution() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  std::u16string reduced = SCurrentOption(u"CVReducedResolution");
  if (p == nullptr || reduced.empty()) return;
  if (BHasCurrentOption(u"CVMaximumDetail")) VApplyMaximumDetailRule();
  if (!JobSame(reduced, u"Auto")) return;
  if (!CCVCommon::BFitResolutionToPage(p->hPrinter, PWorkDevmode(), p->pPublicDM, p->pPublicDM))
    VApplyMaximumDetailRule();
}

namespace {

// Ties a slider's mode feature to the feature that holds its value. In the mode feature option 0
// is automatic and option 1 shows the chosen value.
struct JobSliderFeatures {
  LPCWSTR pszOption;
  LPCWSTR pszValue;
  // The value feature to use when the job language is PostScript; it may equal pszValue, as for
  // CVOverSpray.
  LPCWSTR pszValuePS;
};
// The row number also indexes m_apszSliderValueNames, so a new row needs a slot there.
constexpr JobSliderFeatures kJobSliders[] = {
    {u"CVDryTimeOption", u"CVDryTime", u"JCLCVDryTime"},
    {u"CVInkVolumeOption", u"CVInkVolume", u"JCLCVInkVolume"},
    {u"CVOverSprayOption", u"CVOverSpray", u"CVOverSpray"},
};

}  // namespace

// Writes the value the rules give into each slider that stands on automatic. Sliders on another
// option keep the user's value.
void CCVUIContext::VApplyAutomaticSliderValues(CCVOemUI* pPlugin) {
  if (m_pOEMUIParam == nullptr) return;
  const bool ps = PWorkDevmode() != nullptr && PWorkDevmode()->dwPDLType == CV_PDL_PS;
  for (const auto& s : kJobSliders) {
    OPTITEM* pItem = PFindItem(s.pszOption);
    if (pItem == nullptr || pItem->Sel != 0) continue;
    const LPCWSTR pszValue = ps ? s.pszValuePS : s.pszValue;
    WCHAR sz[256] = {};
    VGetOptionViaRules(pPlugin, pszValue, sz);
    // An empty text means that there is no value to apply, and the current one stays.
    if (sz[0] != 0) CCVCommon::ISelectOptionByKeyword(m_pOEMUIParam, pszValue, sz, OEMCUIP_DOCPROP);
  }
}

// Replaces the text of option 1 on each slider item with the name of the value now in force, and
// returns TRUE if a text was changed.
BOOL CCVUIContext::BShowSliderValuesOnItems() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || p->hOEMHeap == nullptr) return FALSE;
  constexpr int kNameCch = 64;
  const bool ps = PWorkDevmode() != nullptr && PWorkDevmode()->dwPDLType == CV_PDL_PS;
  BOOL fChanged = FALSE;
  for (size_t i = 0; i < std::size(kJobSliders); i++) {
    OPTITEM* pItem = PFindItem(kJobSliders[i].pszOption);
    // Option 1 is written below, so the item must have at least two options.
    if (pItem == nullptr || pItem->pOptType == nullptr || pItem->pOptType->Count < 2 ||
        pItem->pOptType->pOptParam == nullptr)
      continue;
    const LPCWSTR pszValue = ps ? kJobSliders[i].pszValuePS : kJobSliders[i].pszValue;
    const std::u16string keyword = SCurrentOption(pszValue);
    if (keyword.empty()) continue;
    LPWSTR pszName = nullptr;
    // The raw keyword serves as the text when no display name is available.
    std::u16string name = keyword;
    if (IGetOptionDisplayNameEx(p, pszValue, keyword.c_str(), &pszName) == CV_OPT_OK && pszName != nullptr &&
        pszName[0] != 0)
      name = pszName;
    if (pszName != nullptr) LocalFree(pszName);
    LPWSTR& pszShown = m_apszSliderValueNames[i];
    // The buffer is allocated once per slider and then reused, because the item goes on pointing
    // at it and the core's heap would otherwise grow with each call.
    if (pszShown == nullptr)
      pszShown = static_cast<LPWSTR>(HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, kNameCch * sizeof(WCHAR)));
    if (pszShown == nullptr) continue;
    OPTPARAM& shown = pItem->pOptType->pOptParam[1];
    // A name that fits the buffer and is already shown is left alone, which avoids a needless
    // redraw.
    if (shown.pData == pszShown && lstrcmpW(pszShown, name.c_str()) == 0) continue;
    lstrcpynW(pszShown, name.c_str(), kNameCch);
    shown.pData = pszShown;
    pItem->Flags |= OPTIF_CHANGED;
    fChanged = TRUE;
  }
  return fChanged;
}

// Puts a slider back to automatic when the value the user set equals the one the rules would give.
// TRUE means that the option really was switched.
BOOL CCVUIContext::BResetSliderOptionItem(CCVOemUI* pPlugin, LPCWSTR pszOptionFeature, LPCWSTR pszValueFeature) {
  BOOL fReset = FALSE;
  OPTITEM* pItem = PFindItem(pszOptionFeature);
  if (pItem != nullptr && pItem->Sel == 1 && pszValueFeature != nullptr) {
    WCHAR sz[256] = {};
    VGetOptionViaRules(pPlugin, pszValueFeature, sz);
    if (sz[0] != 0 && JobSame(SCurrentOption(pszValueFeature), sz) &&
        CCVCommon::ISelectOptionIndex(m_pOEMUIParam, pszOptionFeature, 0, OEMCUIP_DOCPROP) == CV_OPT_OK)
      fReset = TRUE;
  }
  // Runs whether or not a reset took place, so the buttons match the selections on return.
  VUpdatePushButtonVisibility();
  return fReset;
}

int CCVUIContext::VApplyPhotoEnhancements(const int aiIndexes[6]) {
  // The order here is the contract for aiIndexes: aiIndexes[3], for instance, selects the option
  // of CVEdgeBoost.
  static const LPCWSTR kFeatures[6] = {u"CVContrast", u"CVShadowLift", u"CVSharpness",
                                       u"CVEdgeBoost", u"CVSmoothing", u"CVRedEyeReduction"};
  if (m_pOEMUIParam == nullptr || aiIndexes == nullptr) return CV_OPT_BAD_ARGUMENT;
  int code = CV_OPT_OK;
  // Every feature is tried even if an earlier one fails; the returned code is that of the last
  // selection.
  for (int i = 0; i < 6; i++) code = CCVCommon::ISelectOptionIndex(m_pOEMUIParam, kFeatures[i], aiIndexes[i], OEMCUIP_DOCPROP);
  return code;
}
