// The large-format Features page's resizing and paper-saving groups: the
// pages-per-sheet and page-order lists; printing at actual size, on another
// paper (the "print document on" list of the printer's papers) or at a
// percentage; the PostScript resizing features and the print scale factor.
#include <algorithm>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "common/formstore.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/pages/features/featuressupport.h"
#include "oemui/ui/pages/features/qkdfeaturestab.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/windows.h"

using namespace cvxfeat;

namespace {

// Turns the three resizing choices into state the rest of the driver can use. Handlers for a click
// or a list choice write the UI state returned by PState() first, then bring the PostScript
// features, the buttons and the box into line, and last notify the sheet and refresh the "Printed
// on" area. The "print document on" list is filtered, so its positions differ from those of the
// sheet's paper table; two lookups convert between them by way of the driver's paper names. Those
// names must be loaded before a lookup can succeed. The document's paper is read through one
// method that also refreshes the public DEVMODE.
constexpr DWORD kQlMode = OEMCUIP_DOCPROP;

// The drop-down of the list grows to a name's width.
void QlWiden(HWND hList, LPCWSTR pszName) {
  // The text is measured in the list's own font, since a fresh DC holds the default one. The width
  // only grows, so calling this once per name leaves the list as wide as its widest name.
  HDC dc = GetDC(hList);
  if (dc == nullptr) return;
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(hList, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, pszName, lstrlenW(pszName), &size);
  SelectObject(dc, old);
  ReleaseDC(hList, dc);
  const LRESULT width = SendMessageW(hList, CB_GETDROPPEDWIDTH, 0, 0);
  if (width != CB_ERR && size.cx > width) SendMessageW(hList, CB_SETDROPPEDWIDTH, (WPARAM)size.cx, 0);
}

// "ScaleFromLargePaper" reads "INSTALLED" or "TRUE".
bool QlScalesLargePaper(CCVUIContext& ctx) {
  // Any other reading, an empty one included, counts as not scaling from large papers.
  const std::u16string v = ctx.SCurrentOption(u"ScaleFromLargePaper");
  return cvxui::SameText(v, u"INSTALLED") || cvxui::SameText(v, u"TRUE");
}

}  // namespace

// Nothing here empties the two fixed lists, so a second call would append their entries again; the
// paper list is reset by its own filler.
void CCVFeaturesTabQKD::VFillLayoutCombos(CVPAGEPARAMS* pParams) {
  auto add = [&](HWND hList, UINT uId) {
    WCHAR sz[300] = {};
    // A string that fails to load is still added, as an empty entry, so that later entries keep
    // the positions from which the choice is worked out.
    if (!BLoadString(uId, sz)) sz[0] = 0;
    SendMessageW(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(sz));
    SendMessageW(hList, CB_SETCURSEL, 0, 0);
  };
  for (UINT id = 3300; id <= 3305; id++) add(m_hPagesList, id);
  for (UINT id = 700; id <= 703; id++) add(m_hOrderList, id);
  VFillFitToPaperCombo(pParams);
}

// Works from the list's selection, not from the UI state, so callers must set the selection first.
// It changes controls only; the page order and borders in the state are left to the caller.
void CCVFeaturesTabQKD::VEnablePageOrderControls(CVPAGEPARAMS* pParams) {
  const LRESULT sel = SendMessageW(m_hPagesList, CB_GETCURSEL, 0, 0);
  // No selection counts as the first entry. A choice of 1 means one page per sheet, for which
  // order and borders have no meaning.
  if (CCVCommon::INupIndexToChoice(sel == CB_ERR ? 0 : (int)sel) != 1) {
    EnableWindow(m_hOrderLabel, TRUE);
    EnableWindow(m_hOrderList, TRUE);
    EnableWindow(m_hBorders, TRUE);
    return;
  }
  (void)pParams;
  if (SendMessageW(m_hOrderList, CB_SETCURSEL, 0, 0) == CB_ERR) return;
  EnableWindow(m_hOrderLabel, FALSE);
  EnableWindow(m_hOrderList, FALSE);
  SendMessageW(m_hBorders, BM_SETCHECK, BST_UNCHECKED, 0);
  EnableWindow(m_hBorders, FALSE);
}

// Brings buttons, list, box and scroll bar into line with m_iResizeMode. Callers set the mode, and
// for a percentage also the box, before calling. Only actual size writes the UI state here.
void CCVFeaturesTabQKD::VApplyResizingMode(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  if (ctx.BIsBannerPaperSelected() || ctx.BIsBorderlessPaperSelected() || ctx.PState()->dwPagesPerSheet != 1)
    CheckRadioButton(m_hDlg, 991, 993, 991);
  // A scroll bar with a page of 10 stops 9 short of its maximum, hence the added 9: for a limit of
  // 400 the range ends at 409 and the thumb can reach 409 - 10 + 1 = 400.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, m_iScaleMin, m_iScaleMax + 9, 10, 100, 0};
  switch (m_iResizeMode) {
    case 0:
      CheckRadioButton(m_hDlg, 991, 993, 991);
      EnableWindow(m_hPaperList, FALSE);
      SetScrollInfo(m_hScroll, SB_CTL, &si, TRUE);
      EnableWindow(m_hScaleBox, FALSE);
      SetDlgItemInt(m_hDlg, 994, 100, FALSE);
      ctx.PState()->sScaling = 100;
      EnableWindow(m_hScroll, FALSE);
      break;
    case 1:
      CheckRadioButton(m_hDlg, 991, 993, 992);
      EnableWindow(m_hPaperList, TRUE);
      SetScrollInfo(m_hScroll, SB_CTL, &si, TRUE);
      EnableWindow(m_hScaleBox, FALSE);
      EnableWindow(m_hScroll, FALSE);
      break;
    case 2: {
      CheckRadioButton(m_hDlg, 991, 993, 993);
      EnableWindow(m_hPaperList, FALSE);
      BOOL fOk = FALSE;
      // The position comes from the box and not from sScaling, so the box must already hold the
      // wanted percentage. Text that is no number puts the thumb at 100.
      const UINT shown = GetDlgItemInt(m_hDlg, 994, &fOk, FALSE);
      si.nPos = fOk ? (int)shown : 100;
      SetScrollInfo(m_hScroll, SB_CTL, &si, TRUE);
      EnableWindow(m_hScaleBox, TRUE);
      EnableWindow(m_hScroll, TRUE);
      break;
    }
    default:
      break;
  }
}

// Sets flScalingFactor by precedence: a percentage other than 100 wins, then fitting with
// dwScalePage 0 gives 1.0, and otherwise the ratio of the list's paper to the document's paper is
// used. Without a paper table the old factor stays.
void CCVFeaturesTabQKD::VStoreScaleFactor(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  PRIVATEDEVMODE* s = ctx.PState();
  const SHORT sDoc = SDocumentPaper(pParams);
  if (s->sScaling != 100) {
    // A percentage becomes a plain factor, so 75 is stored as 0.75.
    s->flScalingFactor = (FLOAT)s->sScaling / 100.0f;
    return;
  }
  if (s->dwFitToOtherSize == 1 && s->dwScalePage == 0) {
    s->flScalingFactor = 1.0f;
    return;
  }
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  if (pInfo == nullptr || pInfo->pPaperSizes == nullptr || pInfo->cPapers == 0) return;
  const CVPAPERTABLE table{pInfo->cPapers, pInfo->pwPaperIds, pInfo->pPaperSizes};
  LONG fitW = 0, fitL = 0, docW = 0, docL = 0;
  const SHORT sFit = IFindPaperIndexByName(pParams, (int)SendMessageW(m_hPaperList, CB_GETCURSEL, 0, 0));
  if (!ctx.BGetPaperDimensions(sFit, &fitW, &fitL, &table) || !ctx.BGetPaperDimensions(sDoc, &docW, &docL, &table) ||
      docW <= 0 || docL <= 0) {
    s->flScalingFactor = 1.0f;
    return;
  }
  // The smaller ratio keeps both sides on the sheet. A document of 2000 x 3000 on a paper of 1000
  // x 1200 gives 0.5 and 0.4, so 0.4 is stored; 0.5 would make it 1500 long.
  s->flScalingFactor = std::min((FLOAT)fitW / (FLOAT)docW, (FLOAT)fitL / (FLOAT)docL);
}

// The same ratio as in VStoreScaleFactor, but returned as a whole percentage and not stored. In
// percentage mode the stored value is returned as it is; unknown sizes give 100.
int CCVFeaturesTabQKD::IComputeFitScale(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  const SHORT sDoc = SDocumentPaper(pParams);
  if (m_iResizeMode == 2) return ctx.PState()->sScaling;
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  if (pInfo == nullptr || pInfo->pPaperSizes == nullptr || pInfo->cPapers == 0) return 100;
  const CVPAPERTABLE table{pInfo->cPapers, pInfo->pwPaperIds, pInfo->pPaperSizes};
  LONG fitW = 0, fitL = 0, docW = 0, docL = 0;
  const SHORT sFit = IFindPaperIndexByName(pParams, (int)SendMessageW(m_hPaperList, CB_GETCURSEL, 0, 0));
  if (!ctx.BGetPaperDimensions(sFit, &fitW, &fitL, &table) || !ctx.BGetPaperDimensions(sDoc, &docW, &docL, &table) ||
      docW <= 0 || docL <= 0)
    return 100;
  const float ratio = std::min((float)fitW / (float)docW, (float)fitL / (float)docL);
  // The cast cuts off the fraction, so the result never rounds up past the paper: 2100 x 2970 on
  // 4200 x 5000 gives ratios of 2.0 and about 1.683, hence 168.
  return (int)(100.0f * ratio);
}

// Reading has a side effect: when the DEVMODE names a stored form, dmPaperSize is rewritten with
// the id found now. Returns 0 when there is no public DEVMODE.
SHORT CCVFeaturesTabQKD::SDocumentPaper(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (p == nullptr || p->pPublicDM == nullptr) return 0;
  if (p->pPublicDM->dmFormName[0] != 0) {
    // A stored form's id is CV_STORED_FORM_BASE plus its index, so an id kept from earlier may no
    // longer fit once the stored forms change. The name is looked up again each time; if it is not
    // found, the id in the DEVMODE stands.
    const SHORT i = CCVFormStore::PGetInstance()->SFindFormIndex(p->pPublicDM->dmFormName, 1, p->hPrinter);
    if (i >= 0) p->pPublicDM->dmPaperSize = (SHORT)(CV_STORED_FORM_BASE + i);
  }
  return p->pPublicDM->dmPaperSize;
}

// ---- the printer's paper names

BOOL CCVFeaturesTabQKD::BGetPaperSizeNames(CVPAGEPARAMS* pParams) {
  // The old array is freed first, so after a failure the page holds no names, and lookups by value
  // return -1 until a later call succeeds.
  VFreePaperNames();
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (p == nullptr || p->pPrinterName == nullptr) return FALSE;
  DWORD c = 0;
  LPWSTR pNames = nullptr;
  if (!CCVCommon::BGetPaperSizeNames(p->pPrinterName, pInfo != nullptr ? pInfo->szPortName : u"", p->pPublicDM, &c,
                                     &pNames))
    return FALSE;
  // The page now owns the array; VFreePaperNames releases it with LocalFree.
  m_pPaperNames = pNames;
  m_cPaperNames = c;
  return TRUE;
}

void CCVFeaturesTabQKD::VFreePaperNames() {
  if (m_pPaperNames != nullptr) LocalFree(m_pPaperNames);
  // Clearing the pointer and the count allows repeated calls and makes the lookups treat the names
  // as absent.
  m_pPaperNames = nullptr;
  m_cPaperNames = 0;
}

// Goes from list entry to text, from text to position in the driver's names, and from there to the
// id at the same position. Returns 0 when the sheet has no paper ids. A caller cannot tell the
// fallback to the first id from a real match.
SHORT CCVFeaturesTabQKD::IFindPaperIndexByName(CVPAGEPARAMS* pParams, int iListIndex) {
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  if (pInfo == nullptr || pInfo->pwPaperIds == nullptr || pInfo->cPapers == 0) return 0;
  const std::u16string text = ComboEntryText(m_hPaperList, iListIndex);
  // Names and ids are parallel arrays with separate counts; the smaller one keeps the index inside
  // both.
  const DWORD c = std::min(m_cPaperNames, pInfo->cPapers);
  int found = -1;
  for (DWORD i = 0; m_pPaperNames != nullptr && i < c; i++) {
    WCHAR sz[65] = {};
    // A name that fills all 64 WCHARs has no terminator, and the next name follows directly.
    // Copying with a limit of 65 takes at most 64 characters and adds the terminator.
    lstrcpynW(sz, m_pPaperNames + 64 * (size_t)i, 65);
    if (lstrcmpiW(sz, text.c_str()) == 0) found = (int)i;  // the last that matches
  }
  return (SHORT)pInfo->pwPaperIds[found >= 0 ? found : 0];
}

// The way back: from a paper id to its name and then to the entry with that text. The result is a
// position in the filtered list, not in the paper table, so it must not be used as an index into
// the ids.
int CCVFeaturesTabQKD::IFindPaperNameIndexByValue(CVPAGEPARAMS* pParams, SHORT sPaper) {
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  if (m_pPaperNames == nullptr || pInfo == nullptr || pInfo->pwPaperIds == nullptr) return -1;
  const DWORD c = std::min(m_cPaperNames, pInfo->cPapers);
  for (DWORD j = 0; j < c; j++) {
    // Ids are kept as WORDs, so the SHORT is cast to compare the same 16 bits, even for ids that
    // are negative as a SHORT.
    if (pInfo->pwPaperIds[j] != (WORD)sPaper) continue;
    WCHAR sz[65] = {};
    lstrcpynW(sz, m_pPaperNames + 64 * (size_t)j, 65);
    // Only the first position with this id is tried. A paper that was filtered out of the list has
    // a name but no entry, which is why callers have their own fallbacks.
    return sz[0] != 0 ? FtFindExact(m_hPaperList, sz) : -1;
  }
  return -1;
}

// ---- the "print document on" list

void CCVFeaturesTabQKD::VFillFitToPaperCombo(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (p == nullptr || p->pPublicDM == nullptr || m_hPaperList == nullptr) return;
  OPTITEM* pAuto = ctx.PFindItem(u"CVPSAutoScaling");
  if (pAuto != nullptr) {
    // PostScript: the scaling feature's papers, bordered or borderless as
    // the document's paper is
    SendMessageW(m_hPaperList, CB_RESETCONTENT, 0, 0);
    CCVFormStore* pStore = CCVFormStore::PGetInstance();
    const SHORT sDoc = SDocumentPaper(pParams);
    const bool fBorderless = pStore->BIsBorderlessForm(sDoc, p->hPrinter) != FALSE;
    auto formKind = [&](LPCWSTR pszName, bool* pfBorderless, bool* pfUser) {
      CVFORMENTRY form{};
      SHORT sId = 0;
      *pfBorderless = *pfUser = false;
      if (!pStore->BFindFormByName(pszName, p->hPrinter, &form, &sId)) return;
      *pfBorderless = pStore->BIsBorderlessForm(sId, p->hPrinter) != FALSE;
      *pfUser = pStore->BIsUserCustomForm(sId, p->hPrinter) != FALSE;
    };
    // the custom-size option, by its name or (named for the user) by its
    // keyword, stands for the stored custom sizes: it is no paper itself
    LPWSTR* ppszKeys = nullptr;
    DWORD cKeys = 0;
    // If the keywords cannot be read, the count of 0 turns off the keyword test and the
    // custom-size option is recognized by its name alone.
    if (CCVCommon::IGetOptionKeywords(p, u"CVPSAutoScaling", &ppszKeys, &cKeys, kQlMode) != CV_OPT_OK) cKeys = 0;
    auto isCustom = [&](int o, LPCWSTR pszName) {
      return lstrcmpiW(pszName, u"CVCustomPaperSize") == 0 ||
             ((DWORD)o < cKeys && ppszKeys[o] != nullptr && lstrcmpiW(ppszKeys[o], u"CVCustomPaperSize") == 0);
    };
    // Starts at 1 because option 0 is the one VUpdatePSScaling selects when no fitting is wanted;
    // it is no target paper.
    for (int o = 1; o < FtOptionCount(pAuto); o++) {
      LPCWSTR psz = PszOptionText(pAuto, o);
      if (psz == nullptr) continue;
      if (!isCustom(o, psz)) {
        if (!FtVisible(pAuto, o)) continue;
        QlWiden(m_hPaperList, psz);
        bool fFormBorderless = false, fUser = false;
        formKind(psz, &fFormBorderless, &fUser);
        // For a bordered document the user's own sizes are held back here, since they come in
        // through the custom-size option below; adding them here too would list them twice.
        if ((fFormBorderless || fUser) == fBorderless)
          SendMessageW(m_hPaperList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(psz));
        continue;
      }
      LPWSTR* ppsz = nullptr;
      DWORD cNames = 0;
      // On failure only the custom sizes are missing; the remaining options are still added. The
      // names belong to this loop and are freed after each use.
      if (!BGetCustomSizeNames(pParams, &ppsz, &cNames)) continue;
      for (DWORD i = 0; i < cNames; i++) {
        if (ppsz[i] == nullptr) continue;
        QlWiden(m_hPaperList, ppsz[i]);
        bool fFormBorderless = false, fUser = false;
        formKind(ppsz[i], &fFormBorderless, &fUser);
        if (fFormBorderless == fBorderless)
          SendMessageW(m_hPaperList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ppsz[i]));
      }
      CCVCommon::VFreeStringArray(ppsz, cNames);
    }
    if (ppszKeys != nullptr) CCVCommon::VFreeStringArray(ppszKeys, cKeys);
    return;
  }
  OPTITEM* pForm = ctx.PFindPublicItem(DMPUB_FORMNAME);
  if (pForm == nullptr) return;
  DWORD dwMaxW = 0, dwMaxL = 0;
  ctx.VGetActualCustomRange(&dwMaxW, &dwMaxL);
  const bool fLargeScale = ctx.BIsScaleFromLargePaperInstalled() != FALSE;
  DWORD cNames = 0;
  LPWSTR pNames = nullptr;
  const bool fNames = CCVCommon::BGetPaperSizeNames(p->pPrinterName, pInfo != nullptr ? pInfo->szPortName : u"",
                                                    p->pPublicDM, &cNames, &pNames) &&
                      pNames != nullptr;
  LPWSTR* ppszKeys = nullptr;
  DWORD cKeys = 0;
  const PRIVATEDEVMODE* w = ctx.PWorkDevmode();
  const LPCWSTR pszSizeFeature = w != nullptr && w->dwPDLType == CV_PDL_PS ? u"PageSize" : u"PaperSize";
  const bool fKeys = CCVCommon::IGetOptionKeywords(p, pszSizeFeature, &ppszKeys, &cKeys, kQlMode) == CV_OPT_OK;
  SendMessageW(m_hPaperList, CB_RESETCONTENT, 0, 0);
  if (fNames) {
    for (DWORD n = 0; n < cNames; n++) {
      WCHAR szName[65] = {};
      lstrcpynW(szName, pNames + 64 * (size_t)n, 65);
      bool fKept = false;
      // A driver name is kept only if a visible form option has exactly the same text and is
      // neither a banner nor a borderless paper. The search goes on after a rejected match, as
      // another option may carry the same name.
      for (int o = 0; o < FtOptionCount(pForm) && !fKept; o++) {
        LPCWSTR psz = PszOptionText(pForm, o);
        if (!FtVisible(pForm, o) || lstrcmpW(psz, szName) != 0) continue;
        // Keywords are taken by option position. Without one, the banner and borderless tests get
        // a null keyword.
        LPCWSTR pszKey = fKeys && (DWORD)o < cKeys ? ppszKeys[o] : nullptr;
        if (CVIsBannerPaperKeyword(pszKey) || CVIsBorderlessPaperKeyword(pszKey)) continue;
        // a paper the machine keeps a value for is no paper to print on
        fKept = CCVCommon::BQueryMakerRegValue(psz) == FALSE;
      }
      if (szName[0] != 0) QlWiden(m_hPaperList, szName);
      if (!fKept) continue;
      if (fLargeScale && pInfo != nullptr && pInfo->pPaperSizes != nullptr && n < pInfo->cPapers) {
        const POINT& size = pInfo->pPaperSizes[n];
        // Papers beyond the printer's range are what gets scaled down, so they cannot be targets.
        // The range is in units a hundred times finer than the table: a maximum of 914400 becomes
        // 9144 and admits a width of up to 9144. Both sides must fit.
        if (!(dwMaxW / 100 >= (DWORD)size.x && dwMaxL / 100 >= (DWORD)size.y)) continue;
      }
      SendMessageW(m_hPaperList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szName));
    }
  } else {
    // Without the driver's names, the visible form options are listed as they are, with none of
    // the checks above.
    for (int o = 0; o < FtOptionCount(pForm); o++) {
      if (!FtVisible(pForm, o)) continue;
      QlWiden(m_hPaperList, PszOptionText(pForm, o));
      SendMessageW(m_hPaperList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PszOptionText(pForm, o)));
    }
  }
  if (pNames != nullptr) LocalFree(pNames);
  if (ppszKeys != nullptr) CCVCommon::VFreeStringArray(ppszKeys, cKeys);
}

// TRUE with a count of 0 means there are no sizes to offer; FALSE means something needed was
// absent or memory ran out. The caller frees the array and its strings with VFreeStringArray, even
// when every form was filtered out.
BOOL CCVFeaturesTabQKD::BGetCustomSizeNames(CVPAGEPARAMS* pParams, LPWSTR** pppszNames, DWORD* pc) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (pppszNames == nullptr || pc == nullptr || p == nullptr || pPlugin == nullptr ||
      pPlugin->m_pPaperQualityTab == nullptr)
    return FALSE;
  *pppszNames = nullptr;
  *pc = 0;
  CCVPaperQualityTab* pPQ = pPlugin->m_pPaperQualityTab;
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  if (pRules == nullptr) return FALSE;
  // the helper document's size macros give the custom-size limits
  pRules->m_pCustomSizeLimits = &pPQ->m_CustomPaperDlg.m_Limits;
  // The macros run before the limits are used below, so the sizes are tested against current
  // values. If the helper document is not loaded, the limits stay as they were.
  if (pRules->BIsLoaded()) pRules->BRunFeatureMacros(u"CustomSize", nullptr, p);
  const CVCUSTOMSIZELIMITS& limits = pPQ->m_CustomPaperDlg.m_Limits;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  const SHORT cPrinter = pStore->SGetFormCount(0, p->hPrinter);
  const SHORT cStored = pStore->SGetFormCount(1, p->hPrinter);
  if (cStored <= 0) return TRUE;
  const PRIVATEDEVMODE* w = ctx.PWorkDevmode();
  const bool fPostScript = w != nullptr && w->dwPDLType == CV_PDL_PS;
  // Sized for every stored form; the kept names are packed at the front and the unused rest stays
  // null.
  auto** ppsz = static_cast<LPWSTR*>(LocalAlloc(LPTR, sizeof(LPWSTR) * (size_t)cStored));
  if (ppsz == nullptr) return FALSE;
  DWORD kept = 0;
  for (SHORT j = 0; j < cStored; j++) {
    CVFORMENTRY form{};
    if (!pStore->BGetForm((SHORT)(CV_STORED_FORM_BASE + j), p->hPrinter, &form) || form.szName[0] == 0) continue;
    if (fPostScript) {
      // only a size the PostScript description names
      if (CCVPaperQualityTab::SKeywordOfDisplayName(&ctx, u"PageSize", form.szName).empty()) continue;
    } else {
      // A stored form whose name the printer's own forms also carry is left out.
      const SHORT iPrinter = pStore->SFindFormIndex(form.szName, 0, p->hPrinter);
      if (iPrinter >= 0 && iPrinter < cPrinter && pStore->SFindFormIndex(form.szName, 1, p->hPrinter) >= 0) continue;
    }
    if (LPWSTR psz = cvxfeat::PszFormNameWithin(form, limits)) ppsz[kept++] = psz;
  }
  *pppszNames = ppsz;
  *pc = kept;
  return TRUE;
}

// ---- the resizing group

void CCVFeaturesTabQKD::VSelectLargePaperTarget(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  const SHORT sDoc = SDocumentPaper(pParams);
  int i = IFindPaperNameIndexByValue(pParams, ctx.PState()->sFitPaperSize);
  if (i < 0) i = IFindPaperNameIndexByValue(pParams, sDoc);
  if (i < 0) i = FtFindExact(m_hPaperList, u"LETTER");
  SendMessageW(m_hPaperList, CB_SETCURSEL, (WPARAM)i, 0);
}

// Sets up the group when the state is already known, so it reads the state and does not call the
// click handlers. The list selection comes first, then the box, then VApplyResizingMode, which
// needs the box filled in percentage mode.
void CCVFeaturesTabQKD::VInitResizingControls(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  PRIVATEDEVMODE* s = ctx.PState();
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  // 1, 2
  m_iResizeMode = CCVUIContext::IGetScalingType(s->dwFitToOtherSize, s->sScaling);
  const bool fLarge = QlScalesLargePaper(ctx);
  if (fLarge) {
    OPTITEM* pForm = ctx.PFindPublicItem(DMPUB_FORMNAME);
    LPCWSTR psz = pForm != nullptr ? PszOptionText(pForm, pForm->Sel) : nullptr;
    m_FormName = psz != nullptr ? psz : u"";
  }
  const bool fLarger = fLarge && ctx.BIsPaperLargerThanRange(pInfo) != FALSE;
  // 3
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, m_iScaleMin, m_iScaleMax + 9, 10, s->sScaling, 0};
  SetScrollInfo(m_hScroll, SB_CTL, &si, TRUE);
  // 4
  const SHORT sDoc = SDocumentPaper(pParams);
  if (s->dwFitToOtherSize != 0) {
    EnableWindow(m_hPaperList, TRUE);
    if (fLarger) {
      VSelectLargePaperTarget(pParams);
    } else {
      int i = IFindPaperNameIndexByValue(pParams, s->sFitPaperSize);
      if (i < 0) i = IFindPaperNameIndexByValue(pParams, sDoc);
      if (i < 0) i = FtFindExact(m_hPaperList, u"LETTER");
      SendMessageW(m_hPaperList, CB_SETCURSEL, (WPARAM)i, 0);
    }
    EnableWindow(m_hScaleBox, FALSE);
    EnableWindow(m_hScroll, FALSE);
  } else if (fLarger) {
    EnableWindow(m_hPaperList, TRUE);
    VSelectLargePaperTarget(pParams);
    EnableWindow(m_hScaleBox, FALSE);
  } else {
    EnableWindow(m_hPaperList, FALSE);
    int i = IFindPaperNameIndexByValue(pParams, sDoc);
    if (i < 0) {
      // Banner and borderless papers are kept out of the list filled from the driver's names, so
      // the lookup by id can fail for them. A banner is then shown by its half-size paper.
      if (ctx.BIsBannerPaperSelected()) {
        LPWSTR pszHalf = nullptr;
        if (ctx.BGetHalfSizePaperName(&pszHalf) && pszHalf != nullptr) i = FtFindExact(m_hPaperList, pszHalf);
        if (pszHalf != nullptr) LocalFree(pszHalf);
      } else if (ctx.BIsBorderlessPaperSelected()) {
        auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
        WCHAR szDoc[256] = {};
        if (pPlugin != nullptr && pPlugin->m_pPaperQualityTab != nullptr &&
            pPlugin->m_pPaperQualityTab->BGetDocumentPaperSizeName(pParams, szDoc) && szDoc[0] != 0) {
          const int n = ComboCount(m_hPaperList);
          // Each entry is translated to its PaperSize display name and compared with the name of
          // the document's paper; the loop ends at the first match. LETTER is the last resort.
          for (int k = 0; k < n && i < 0; k++) {
            const std::u16string name = ComboEntryText(m_hPaperList, k);
            LPWSTR pszName = nullptr;
            CCVCommon common;
            if (common.IGetOptionDisplayName(p, u"PaperSize", name.c_str(), &pszName) == CV_OPT_OK &&
                pszName != nullptr && lstrcmpiW(pszName, szDoc) == 0)
              i = k;
            if (pszName != nullptr) LocalFree(pszName);
          }
        }
        if (i < 0) i = FtFindExact(m_hPaperList, u"LETTER");
      } else {
        i = 0;
      }
    }
    SendMessageW(m_hPaperList, CB_SETCURSEL, (WPARAM)i, 0);
  }
  // 5
  UINT shown = (UINT)s->sScaling;
  // Reads the enabled state set further up, so it must come before VApplyResizingMode, which sets
  // it anew.
  if (!IsWindowEnabled(m_hScaleBox) && s->dwScalePage == 1)
    shown = m_iResizeMode == 1 ? 100u : (UINT)IComputeFitScale(pParams);
  // A percentage of 0 is shown as 100.
  SetDlgItemInt(m_hDlg, 994, shown > 0 ? shown : 100, FALSE);
  // 6
  VApplyResizingMode(pParams);
}

// Does nothing except on wide-bed printers. The decision uses the UI state, so handlers update
// that state before calling.
void CCVFeaturesTabQKD::VShowDocumentSize(CVPAGEPARAMS* pParams, bool fAlways) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  if (!ctx.BIsWidebedPrinter()) return;
  HWND hLabel = GetDlgItem(m_hDlg, 890);
  const PRIVATEDEVMODE* s = ctx.PState();
  const bool fResized = fAlways || s->dwFitToOtherSize == 1 || s->sScaling != 100;
  ShowWindow(hLabel, fResized ? SW_SHOW : SW_HIDE);
  EnableWindow(hLabel, fResized ? TRUE : FALSE);
  if (fResized) {
    auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
    const CVPAPERTABLE table = pInfo != nullptr ? CVPAPERTABLE{pInfo->cPapers, pInfo->pwPaperIds, pInfo->pPaperSizes}
                                                : CVPAPERTABLE{};
    ctx.BSetDocumentSizeText(s, &table, hLabel);
    InvalidateRect(hLabel, nullptr, TRUE);
  }
}

void CCVFeaturesTabQKD::VSelectActualSize(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  PRIVATEDEVMODE* s = ctx.PState();
  // 1, 2
  m_iResizeMode = 0;
  s->dwFitToOtherSize = 0;
  s->dwResizeWord1844 = 0;
  if (ctx.BIsPaperLargerThanRange(pInfo) && pPlugin != nullptr)
    ctx.VSelectBorderlessCounterpart(pPlugin, static_cast<CCVXmlRules*>(pParams->apv[4]));
  // 3
  const int i = IFindPaperNameIndexByValue(pParams, SDocumentPaper(pParams));
  SendMessageW(m_hPaperList, CB_SETCURSEL, (WPARAM)(i >= 0 ? i : 0), 0);
  // 4. the core hears of the paper the list shows, and keeps the choice it had
  OPTITEM* pForm = ctx.PFindPublicItem(DMPUB_FORMNAME);
  if (pForm != nullptr && p != nullptr) {
    const std::u16string text = ComboSelectedText(m_hPaperList);
    const LONG lBefore = pForm->Sel;
    for (int o = 0; o < FtOptionCount(pForm); o++) {
      LPCWSTR psz = PszOptionText(pForm, o);
      // The comparison is exact. If no option has the list's text, the core is not called at all.
      if (psz == nullptr || text != psz) continue;
      pForm->Sel = o;
      // With option 3 selected and the list showing option 7, the first call reports 7 with 3 as
      // the earlier choice, the second reports 3 with 7 as the earlier one, and Sel ends at 3 as
      // before.
      CCVCommon::LUpdateUISetting(p, pForm, (DWORD)lBefore, kQlMode);
      pForm->Sel = lBefore;
      CCVCommon::LUpdateUISetting(p, pForm, (DWORD)o, kQlMode);
      break;
    }
  }
  // 5
  s->sFitPaperSize = IFindPaperIndexByName(pParams, (int)SendMessageW(m_hPaperList, CB_GETCURSEL, 0, 0));
  // In actual-size mode this puts both PostScript features back to their option 0.
  VUpdatePSScaling(pParams);
  SetDlgItemInt(m_hDlg, 994, 100, FALSE);
  for (HWND h : {m_hPaperList, m_hScaleBox, m_hScroll}) EnableWindow(h, FALSE);
  s->sScaling = 100;
  if (ctx.BIsWidebedPrinter()) {
    HWND hLabel = GetDlgItem(m_hDlg, 890);
    EnableWindow(hLabel, FALSE);
    ShowWindow(hLabel, SW_HIDE);
    VUpdateRotateControl(pParams);
  }
  VApplyResizingMode(pParams);
  BNotifySheetIfChanged(m_hDlg, pParams);
  VRefreshPrintedOn(m_hDlg, pParams);
}

void CCVFeaturesTabQKD::VSelectPrintOn(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  PRIVATEDEVMODE* s = ctx.PState();
  // 1. one page per sheet
  m_iResizeMode = 1;
  // Selecting an entry from code sends no change notification, so the state is reset by hand. The
  // list is set first because VEnablePageOrderControls reads its selection.
  if (s->dwPagesPerSheet != 1) {
    SendMessageW(m_hPagesList, CB_SETCURSEL, 0, 0);
    VEnablePageOrderControls(pParams);
    s->dwPagesPerSheet = 1;
    s->sNupPageOrder = 0;
    s->dwNupBorders = 0;
  }
  // 2. the paper the list shows
  s->sFitPaperSize = IFindPaperIndexByName(pParams, (int)SendMessageW(m_hPaperList, CB_GETCURSEL, 0, 0));
  if ((ctx.BIsBannerPaperSelected() || ctx.BIsBorderlessPaperSelected()) && pPlugin != nullptr) {
    ctx.VSelectBorderlessCounterpart(pPlugin, static_cast<CCVXmlRules*>(pParams->apv[4]));
    const int i = IFindPaperNameIndexByValue(pParams, SDocumentPaper(pParams));
    SendMessageW(m_hPaperList, CB_SETCURSEL, (WPARAM)(i >= 0 ? i : 0), 0);
    VUpdatePSScaling(pParams);
  }
  // 3
  EnableWindow(m_hPaperList, TRUE);
  s->dwFitToOtherSize = 1;
  EnableWindow(m_hScaleBox, FALSE);
  EnableWindow(m_hScroll, FALSE);
  // VStoreScaleFactor looks at the percentage first, so a value left over from percentage mode
  // would override the fit to the chosen paper.
  s->sScaling = 100;
  SetDlgItemInt(m_hDlg, 994, 100, FALSE);
  // 4
  VApplyResizingMode(pParams);
  if (ctx.BIsWidebedPrinter()) VUpdateRotateControl(pParams);
  BNotifySheetIfChanged(m_hDlg, pParams);
  VRefreshPrintedOn(m_hDlg, pParams);
  VShowDocumentSize(pParams);
}

void CCVFeaturesTabQKD::VSelectPercentage(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  PRIVATEDEVMODE* s = ctx.PState();
  // 1
  m_iResizeMode = 2;
  if (s->dwPagesPerSheet != 1) {
    SendMessageW(m_hPagesList, CB_SETCURSEL, 0, 0);
    VEnablePageOrderControls(pParams);
    s->dwPagesPerSheet = 1;
    s->sNupPageOrder = 0;
    s->dwNupBorders = 0;
  }
  // If the document was being fitted, this also puts the box at 100, so the value read from it
  // further down starts from there.
  VResetForScaling(pParams);
  // 2. the document's own paper
  const SHORT sDoc = SDocumentPaper(pParams);
  const int i = IFindPaperNameIndexByValue(pParams, sDoc);
  SendMessageW(m_hPaperList, CB_SETCURSEL, (WPARAM)(i >= 0 ? i : 0), 0);
  s->sFitPaperSize = IFindPaperIndexByName(pParams, i >= 0 ? i : 0);
  CVFORMENTRY form{};
  // The custom size takes the document's own form here, unlike VOnFitPaperChanged, which takes the
  // target paper's. For a paper that is no form the old values stay.
  if (p != nullptr && CCVFormStore::PGetInstance()->BGetForm(sDoc, p->hPrinter, &form)) {
    s->dwCustomWidth = (DWORD)form.Size.cx;
    s->dwCustomLength = (DWORD)form.Size.cy;
  }
  // 3
  VUpdatePSScaling(pParams);
  EnableWindow(m_hPaperList, FALSE);
  // 4. the box's value, within the limit
  EnableWindow(m_hScaleBox, TRUE);
  EnableWindow(m_hScroll, TRUE);
  BOOL fOk = FALSE;
  int value = (int)GetDlgItemInt(m_hDlg, 994, &fOk, FALSE);
  if (!fOk) value = 100;
  // The box is rewritten along with the value, since VApplyResizingMode sets the scroll bar from
  // it: with a limit of 400, a typed 500 becomes 400 in the box, the state and the scroll bar.
  if (value > m_iScaleMax) {
    value = m_iScaleMax;
    SetDlgItemInt(m_hDlg, 994, (UINT)value, FALSE);
  }
  s->sScaling = (SHORT)value;
  VApplyResizingMode(pParams);
  // 5
  if (ctx.BIsWidebedPrinter()) VUpdateRotateControl(pParams);
  BNotifySheetIfChanged(m_hDlg, pParams);
  VRefreshPrintedOn(m_hDlg, pParams);
  // At exactly 100 percent the state alone would hide the label, so showing it is forced.
  VShowDocumentSize(pParams, true);
}

void CCVFeaturesTabQKD::VResetForScaling(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  PRIVATEDEVMODE* s = ctx.PState();
  // Fitting and a percentage exclude each other; after fitting, the percentage starts afresh at
  // 100.
  if (s->dwFitToOtherSize != 0) {
    s->dwFitToOtherSize = 0;
    s->sScaling = 100;
    SetDlgItemInt(m_hDlg, 994, 100, FALSE);
  }
  if (s->dwPagesPerSheet != 1) {
    s->dwPagesPerSheet = 1;
    s->sNupPageOrder = 0;
  }
  // These papers are exchanged for their counterpart, which may change the document's paper, so
  // callers read that paper again afterwards.
  if ((ctx.BIsBannerPaperSelected() || ctx.BIsPaperLargerThanRange(pInfo) || ctx.BIsBorderlessPaperSelected()) &&
      pPlugin != nullptr)
    ctx.VSelectBorderlessCounterpart(pPlugin, static_cast<CCVXmlRules*>(pParams->apv[4]));
}

void CCVFeaturesTabQKD::VOnFitPaperChanged(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  PRIVATEDEVMODE* s = ctx.PState();
  const int iSel = (int)SendMessageW(m_hPaperList, CB_GETCURSEL, 0, 0);
  s->sFitPaperSize = IFindPaperIndexByName(pParams, iSel);
  // Binding stores the list's text as the feature's option. A stored custom size is listed under
  // its own name, which the feature does not know, so the general custom-size option is chosen for
  // it.
  if (ctx.PFindItem(u"CVPSAutoScaling") != nullptr &&
      ctx.IBindOptionToControl(0, u"CVPSAutoScaling", m_hPaperList, nullptr, kQlMode, 3, FALSE, 0, nullptr) ==
          CV_OPT_NO_OPTION_FOR_TEXT)
    CCVCommon::ISelectOptionByKeyword(p, u"CVPSAutoScaling", u"CVCustomPaperSize", kQlMode);
  // The result is not used; the call refreshes dmPaperSize from the form name before the sheet
  // compares the settings.
  SDocumentPaper(pParams);
  CVFORMENTRY form{};
  if (p != nullptr && CCVFormStore::PGetInstance()->BGetForm(s->sFitPaperSize, p->hPrinter, &form)) {
    s->dwCustomWidth = (DWORD)form.Size.cx;
    s->dwCustomLength = (DWORD)form.Size.cy;
  }
  BNotifySheetIfChanged(m_hDlg, pParams);
  if (ctx.BIsWidebedPrinter()) VUpdateRotateControl(pParams);
  VRefreshPrintedOn(m_hDlg, pParams);
  VShowDocumentSize(pParams);
}

void CCVFeaturesTabQKD::VUpdatePSScaling(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  PRIVATEDEVMODE* s = ctx.PState();
  int v = 0;
  // CVPSDocumentOptions gets 1 for another paper, 2 for a percentage and 0 otherwise. Choosing the
  // document's own paper, or 100 percent, changes nothing on the page and so counts as 0.
  if (m_iResizeMode == 1) v = s->sFitPaperSize != s->sPaperSize ? 1 : 0;
  else if (m_iResizeMode == 2) v = s->sScaling != 100 ? 2 : 0;
  // Where this feature cannot be set, the scaling feature and the custom size are left untouched.
  if (CCVCommon::ISelectOptionIndex(p, u"CVPSDocumentOptions", v, kQlMode) != CV_OPT_OK) return;
  // Unless the document is fitted to a paper, the target goes back to option 0, so that an earlier
  // choice does not linger.
  if (v != 1) {
    CCVCommon::ISelectOptionIndex(p, u"CVPSAutoScaling", 0, kQlMode);
    return;
  }
  if (ctx.IBindOptionToControl(0, u"CVPSAutoScaling", m_hPaperList, nullptr, kQlMode, 3, FALSE, 0, nullptr) !=
      CV_OPT_NO_OPTION_FOR_TEXT)
    return;
  if (CCVCommon::ISelectOptionByKeyword(p, u"CVPSAutoScaling", u"CVCustomPaperSize", kQlMode) != CV_OPT_OK) return;
  CVFORMENTRY form{};
  SHORT sId = 0;
  const std::u16string text = ComboSelectedText(m_hPaperList);
  // The size is looked up by the list's text and not by sFitPaperSize, because that id falls back
  // to the first paper when the driver's names lack the entry.
  if (CCVFormStore::PGetInstance()->BFindFormByName(text.c_str(), p->hPrinter, &form, &sId)) {
    s->dwResizeWord1828 = (DWORD)form.Size.cx;
    s->dwResizeWord1832 = (DWORD)form.Size.cy;
  }
}
