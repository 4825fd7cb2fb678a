// The Paper Options group of the Paper/Quality page: which of its controls
// a printer and the selected paper show, and how the shown ones stack one
// under the other from the size list down, each at its recorded left edge
// and size, so that hidden ones leave no gap and shown ones never overlap.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/optionaccess.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {

void PoShow(HWND hwnd, bool fOn) {
  if (hwnd == nullptr) return;
  if (!fOn) EnableWindow(hwnd, FALSE);
  ShowWindow(hwnd, fOn ? SW_SHOW : SW_HIDE);
}

bool PoChecked(HWND hwnd) { return hwnd != nullptr && SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// An entry of `list` begins with `key`.
bool PoListHas(LPWSTR* list, DWORD count, const std::u16string& key) {
  if (key.empty()) return false;
  for (DWORD i = 0; i < count; ++i)
    if (list[i] != nullptr && std::u16string(list[i]).compare(0, key.size(), key) == 0) return true;
  return false;
}

}  // namespace

int CCVPaperQualityTab::VUpdateMarginTypeControls(CVPAGEPARAMS* pParams) {
  auto* pCtx = static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  if (pCtx == nullptr) return 0;
  CCVUIContext& ctx = *pCtx;
  bool fMargins = false, fExtended = false;
  // the size keyword the lists are matched against
  const DWORD pdl = ctx.PState()->dwPDLType;
  std::u16string size;
  if (pdl == CV_PDL_PS) size = ctx.SCurrentOption(u"PageSize");
  else if (pdl == CV_PDL_PCL3 || pdl == CV_PDL_CVGL2 || pdl == CV_PDL_PCL3GUI) size = ctx.SCurrentOption(u"PaperSize");
  IXMLDOMNode* pFirst = nullptr;
  if (!size.empty() && pRules != nullptr && pRules->BFindGroup(&pFirst, pRules, u"CVMarginType") && pFirst != nullptr) {
    LPWSTR* list1 = nullptr;
    LPWSTR* list2 = nullptr;
    DWORD c1 = 0, c2 = 0;
    pRules->BGetGroupLists(pFirst, &list1, &list2, &c1, &c2);
    fMargins = PoListHas(list1, c1, size);
    fExtended = !fMargins && PoListHas(list2, c2, size);
    if (list1 != nullptr) CCVCommon::VFreeStringArray(list1, c1);
    if (list2 != nullptr) CCVCommon::VFreeStringArray(list2, c2);
    pFirst->Release();
  }
  // an oversize paper of the form store on a large-format printer
  if (!fMargins && ctx.BIsWidebedPrinter() && m_hSizeCombo != nullptr) {
    WCHAR szName[256] = {};
    GetWindowTextW(m_hSizeCombo, szName, 256);
    CCVFormStore* pStore = CCVFormStore::PGetInstance();
    HANDLE h = ctx.m_pOEMUIParam != nullptr ? ctx.m_pOEMUIParam->hPrinter : nullptr;
    CVFORMENTRY form{};
    SHORT id = -1;
    if (szName[0] != 0 && pStore != nullptr && pStore->SFindFormIndex(szName, 1, h) >= 0 &&
        pStore->BFindFormByName(szName, h, &form, &id) && form.wFormFlags == 0)
      fMargins = true;
  }
  PoShow(HCtl(675), fMargins);
  PoShow(HCtl(677), fExtended);
  if (fMargins) EnableWindow(HCtl(675), TRUE);
  if (fExtended) EnableWindow(HCtl(677), TRUE);
  return fMargins || fExtended ? 1 : 0;
}

void CCVPaperQualityTab::VUpdatePaperOptionControls(CVPAGEPARAMS* pParams) {
  auto* pCtx = static_cast<CCVUIContext*>(pParams->apv[1]);
  if (pCtx == nullptr || m_hDlg == nullptr || pCtx->m_pOEMUIParam == nullptr) return;
  CCVUIContext& ctx = *pCtx;
  const bool fWide = ctx.BIsWidebedPrinter() != FALSE;
  auto rect = [&](int id, RECT* prc) {
    *prc = RECT{};
    return BGetRecordedRect(id, prc) != FALSE;
  };
  auto height = [&](int id) {
    RECT rc;
    return rect(id, &rc) ? rc.bottom - rc.top : 0;
  };
  // (the special-pages list and its constraint button are not kept among
  // the page's handles)
  auto ctl = [&](int id) { return HCtl(id) != nullptr ? HCtl(id) : GetDlgItem(m_hDlg, id); };
  auto moveTo = [&](int id, int y) {
    RECT rc;
    if (rect(id, &rc)) CCVUIBase::BMoveWindow(ctl(id), &rc, rc.right - rc.left, rc.bottom - rc.top, (float)y);
  };
  auto top = [&](int id) {
    RECT rc;
    return rect(id, &rc) ? (int)rc.top : 0;
  };
  auto has = [&](LPCWSTR f) { return ctx.PFindItem(f) != nullptr; };
  // 1.1 the cover choices
  const PRIVATEDEVMODE* pWork = m_pSheetParam != nullptr ? static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM) : nullptr;
  // (where the driver has special pages, they take the covers' place)
  const bool fCovers = ctx.BIsFirstPageChoiceInstalled() && pWork != nullptr && pWork->dwEMFLevel == 3 &&
                       !ctx.BHasPageExceptions();
  // 1.2 custom sizes
  bool fCustom = ctx.BHasCurrentOption(u"CVConsumerCustomPaper") != FALSE;
  if (!fCustom && m_pSheetParam != nullptr) {
    HANDLE hWrite = nullptr;
    BOOL fOpened = FALSE;
    if (CCVCommon::BOpenPrinterForWrite(m_pSheetParam->hPrinter, nullptr, nullptr, &hWrite, &fOpened))
      fCustom = ctx.PState()->dwPDLType != CV_PDL_PS;
    if (fOpened && hWrite != nullptr) ClosePrinter(hWrite);
  }
  // 3. from below the size list
  int y = top(439) + height(439) + 4;
  int t = 0;
  auto stack = [&](int id, bool fShown) {
    PoShow(HCtl(id), fShown);
    if (!fShown) return;
    EnableWindow(HCtl(id), TRUE);
    t = std::max(y, top(id));
    moveTo(id, t);
    y = t + height(id) + 4;
  };
  // 4. custom, margins (beside it when both fit on one line), borderless
  // printing, quiet printing, auto fit
  stack(492, fCustom);
  const int yAfterCustom = y;
  if (VUpdateMarginTypeControls(pParams)) {
    for (int id : {675, 677}) {
      if (!CCVUIBase::BIsWindowVisibleStyle(HCtl(id))) continue;
      RECT rcMargins, rcCustom;
      rect(id, &rcMargins);
      rect(492, &rcCustom);
      // the two share the row when they stand side by side in the template
      const bool fBeside = fCustom && (rcMargins.right <= rcCustom.left || rcMargins.left >= rcCustom.right);
      if (fBeside) y = t;
      t = y;
      moveTo(id, t);
      y = std::max(yAfterCustom, t + height(id) + 4);
    }
  }
  stack(460, has(u"CVBorderLessPhoto"));
  PoShow(HCtl(720), has(u"CVQuietPrinting"));
  if (has(u"CVBorderLessAutoFit")) {
    PoShow(HCtl(462), true);
    t = y;
    moveTo(462, t);
    y = t + height(462) + 4;
  } else {
    PoShow(HCtl(462), false);
  }
  // use different paper and its list
  const bool fDifferent = fCovers && PoChecked(m_hDifferentPaper);
  if (fCovers) {
    PoShow(m_hDifferentPaper, true);
    EnableWindow(m_hDifferentPaper, TRUE);
    t = y;
    moveTo(430, t);
    if (fDifferent) {
      PoShow(m_hCoverList, true);
      EnableWindow(m_hCoverList, TRUE);
      const int yList = t + height(430) + 2;
      moveTo(427, yList);
      y = yList + height(427) + 4;
    } else {
      PoShow(m_hCoverList, false);
      y = t + height(430) + 4;
    }
  } else {
    PoShow(m_hDifferentPaper, false);
    PoShow(m_hCoverList, false);
  }
  // 5. the cover check box, and whether source and type show
  bool fSource = false, fType = false;
  if (fDifferent) {
    const int kind = ISelectedCoverKind(pParams);
    if (kind >= 3 && kind <= 6) {
      PoShow(m_hCoverPrinted, true);
      EnableWindow(m_hCoverPrinted, TRUE);
      const PRIVATEDEVMODE* s = ctx.PState();
      const DWORD printed = kind == 3 ? s->dwBackCover : kind == 4 ? s->dwMediaWord7280 : kind == 5 ? s->dwMediaWord7276
                                                                                                     : s->dwMediaWord7284;
      SendMessageW(m_hCoverPrinted, BM_SETCHECK, printed != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
      moveTo(431, y);
      y += height(431) + 4;
      fSource = fType = printed != 0;
    } else {
      PoShow(m_hCoverPrinted, false);
      fSource = fType = true;
    }
  } else {
    PoShow(m_hCoverPrinted, false);
    fSource = ctx.BHasSeveralPaperSources() != FALSE;
    fType = ctx.m_fMediaItemHidden != FALSE;
  }
  // 6. the loaded rolls of large-format printers, when the printer reports
  // them (else the block stays hidden, and takes no room)
  if (fWide && BShowsLoadedPaperStatus(pParams)) {
    PoShow(HCtl(903), true);
    EnableWindow(HCtl(903), TRUE);
    moveTo(902, y);
    const int y2 = y + height(902) + 4;
    moveTo(903, y2);
    y = y2 + height(903) + 4;
  } else {
    PoShow(HCtl(903), false);
  }
  // 7. the paper source
  auto labelled = [&](int label, int combo, bool fShown) {
    PoShow(HCtl(label), fShown);
    PoShow(HCtl(combo), fShown);
    if (!fShown) return;
    moveTo(label, y);
    const int yCombo = y + height(label) + 2;
    moveTo(combo, yCombo);
    y = yCombo + height(combo) + 4;
  };
  labelled(432, 433, fSource);
  // 8. the roll-paper boxes of other printers
  for (auto [pszFeature, id] : {std::pair{u"CVSaveRollPaper", 717}, std::pair{u"CVDisableAutoCutter", 719},
                                std::pair{u"CVAutorotate", 904}}) {
    const bool fShown = !fWide && has(pszFeature);
    PoShow(HCtl(id), fShown);
    if (!fShown) continue;
    moveTo(id, y);
    y += height(id) + 4;
  }
  // 9. the printed-on label
  PoShow(HCtl(889), fWide);
  if (fWide) EnableWindow(HCtl(889), TRUE);
  // 10. the different-paper caption
  if (CCVUIBase::BIsWindowVisibleStyle(m_hDifferentPaper)) {
    if (CCVUIBase::BFeatureHasOption(ctx.m_pOEMUIParam, u"CVNBackCover"))
      VSetWindowTextFromId(828, m_hDifferentPaper, u"&Use Different Paper");
    else if (!ctx.BHasPageExceptions())
      VSetWindowTextFromId(3998, m_hDifferentPaper, u"&Use Different Paper/Covers");
  }
  // 11. the paper type
  labelled(434, 435, fType);
  // 12. transparency separator sheets
  const bool fInterleave = !fWide && has(u"OHTInterleave");
  PoShow(HCtl(976), fInterleave);
  if (fInterleave) {
    moveTo(976, y);
    y += height(976) + 4;
  }
  // 13. the special pages
  if (ctx.BHasPageExceptions()) {
    moveTo(438, y);
    const int y2 = y + height(438) + 4;
    moveTo(436, y2);
    moveTo(1003, y2);
    moveTo(493, y2 + height(436) + 4);
    y = y2 + height(436) + 4 + height(493) + 4;
  }
  // the group holds what it shows; on large-format printers the orientation
  // group below it moves down when the options reach it
  RECT group;
  if (!rect(429, &group)) return;
  RECT now{};
  CCVUIBase::VGetChildRect(m_hDlg, HCtl(429), &now, nullptr, nullptr);
  const int bottom = std::max(y + 2, (int)now.top + 20);
  SetWindowPos(HCtl(429), nullptr, std::min(now.left, now.right), now.top, std::abs(now.right - now.left),
               bottom - now.top, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT orientation;
  if (fWide && rect(540, &orientation)) {
    // where the quality group's layout puts the group and its two choices,
    // lowered as far as the options need
    const int top540 = std::max((int)orientation.top, bottom + 6);
    moveTo(540, top540);
    moveTo(536, top540 + 30);
    moveTo(538, top540 + 30 + height(536) + 8);
  }
}
