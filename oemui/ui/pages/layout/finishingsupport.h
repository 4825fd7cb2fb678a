// What the Finishing page's files share: the objects of its parameter
// block, the option reads and selections it makes, and the control chores.
#pragma once

#include <string>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/layout/finishingtab.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/windows.h"

namespace cvxfin {

// The parameter block: the page, the UI context, the sketch, the sheet's
// capability lists (its paper table) and the plug-in object.
inline CCVUIContext* Ctx(CVPAGEPARAMS* p) { return static_cast<CCVUIContext*>(p->apv[1]); }
inline CCVPageSketch* Sketch(CVPAGEPARAMS* p) { return static_cast<CCVPageSketch*>(p->apv[2]); }
inline CVSHEETINFO* Info(CVPAGEPARAMS* p) { return static_cast<CVSHEETINFO*>(p->apv[3]); }
inline CCVOemUI* Plugin(CVPAGEPARAMS* p) { return static_cast<CCVOemUI*>(p->apv[4]); }
inline OEMCUIPPARAM* Param(CVPAGEPARAMS* p) { return Ctx(p)->m_pOEMUIParam; }
// The settings the page edits (laid out like the private DEVMODE).
inline PRIVATEDEVMODE* State(CVPAGEPARAMS* p) { return Ctx(p)->PState(); }
// The private DEVMODE work copy of the sheet.
inline PRIVATEDEVMODE* Work(CCVFinishingTab* page) {
  return page->m_pSheetParam != nullptr ? static_cast<PRIVATEDEVMODE*>(page->m_pSheetParam->pOEMDM) : nullptr;
}
inline CVPAPERTABLE PaperTable(CVPAGEPARAMS* p) {
  CVSHEETINFO* pInfo = Info(p);
  if (pInfo == nullptr) return {};
  return {pInfo->cPapers, pInfo->pwPaperIds, pInfo->pPaperSizes};
}

inline bool IsPostScript(CVPAGEPARAMS* p) { return Ctx(p)->m_dwPDLType == CV_PDL_PS; }
inline DWORD Level(CVPAGEPARAMS* p) {
  PRIVATEDEVMODE* w = Ctx(p)->PWorkDevmode();
  return w != nullptr ? w->dwEMFLevel : 3;
}
inline LPCWSTR ManualDuplexFeature(CVPAGEPARAMS* p) {
  return IsPostScript(p) ? u"JCLCVPrintOnBothSidesManually" : u"CVPrintOnBothSidesManually";
}
inline LPCWSTR StapleFeature(CVPAGEPARAMS* p) { return IsPostScript(p) ? u"StapleLocation" : u"Stapling"; }
inline LPCWSTR GrayscaleFeature(CVPAGEPARAMS* p) {
  return IsPostScript(p) ? u"JCLCVPrintInGrayScale" : u"CVPrintInGrayScale";
}

// The feature's current option keyword; empty when it has none.
inline std::u16string Opt(CVPAGEPARAMS* p, LPCWSTR pszFeature) { return Ctx(p)->SCurrentOption(pszFeature); }
inline bool Readable(CVPAGEPARAMS* p, LPCWSTR pszFeature) { return Ctx(p)->BHasCurrentOption(pszFeature) != FALSE; }
inline bool OptIs(CVPAGEPARAMS* p, LPCWSTR pszFeature, LPCWSTR pszValue) {
  std::u16string o = Opt(p, pszFeature);
  return !o.empty() && lstrcmpiW(o.c_str(), pszValue) == 0;
}
inline OPTITEM* Item(CVPAGEPARAMS* p, LPCWSTR pszFeature) { return Ctx(p)->PFindItem(pszFeature); }
inline bool HasItem(CVPAGEPARAMS* p, LPCWSTR pszFeature) { return Item(p, pszFeature) != nullptr; }
inline int Select(CVPAGEPARAMS* p, LPCWSTR pszFeature, int iIndex) {
  OEMCUIPPARAM* q = Param(p);
  return q != nullptr ? CCVCommon::ISelectOptionIndex(q, pszFeature, iIndex, OEMCUIP_DOCPROP) : CV_OPT_BAD_ARGUMENT;
}
// The option of an item carries the constraint mark.
inline bool Marked(const OPTITEM* pItem, int iOption) {
  return pItem != nullptr && pItem->pOptType != nullptr && iOption >= 0 && iOption < pItem->pOptType->Count &&
         (pItem->pOptType->pOptParam[iOption].Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
}

inline bool Checked(HWND h) { return h != nullptr && SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED; }
inline void Check(HWND h, bool f) {
  if (h != nullptr) SendMessageW(h, BM_SETCHECK, f ? BST_CHECKED : BST_UNCHECKED, 0);
}
inline void Enable(HWND h, bool f) {
  if (h != nullptr) EnableWindow(h, f ? TRUE : FALSE);
}
inline void Show(HWND h, bool f) {
  if (h != nullptr) ShowWindow(h, f ? SW_SHOW : SW_HIDE);
}
inline void ShowEnable(HWND h, bool f) {
  Show(h, f);
  Enable(h, f);
}
inline int ComboSel(HWND h) { return h != nullptr ? (int)SendMessageW(h, CB_GETCURSEL, 0, 0) : -1; }
inline int ComboCount(HWND h) { return h != nullptr ? (int)SendMessageW(h, CB_GETCOUNT, 0, 0) : -1; }
inline void ComboSet(HWND h, int i) {
  if (h != nullptr) SendMessageW(h, CB_SETCURSEL, (WPARAM)i, 0);
}

// Selects an option of an item for a moment, as the core driver would take
// it, so that the other items' constraint marks show what it allows; the
// earlier selection comes back with Restore. The selected option's own mark
// is lifted around each update so that the core takes the selection.
class Probe {
 public:
  Probe(OEMCUIPPARAM* p, OPTITEM* pItem, int iOption) : m_p(p), m_pItem(pItem) {
    if (p == nullptr || pItem == nullptr || pItem->pOptType == nullptr || iOption < 0 ||
        iOption >= pItem->pOptType->Count)
      return;
    m_lPrevious = pItem->Sel;
    Set(iOption, m_lPrevious);
    m_fActive = true;
  }
  ~Probe() { Restore(); }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  bool Active() const { return m_fActive; }
  void Restore() {
    if (!m_fActive) return;
    m_fActive = false;
    Set(m_lPrevious, m_pItem->Sel);
  }

 private:
  void Set(LONG lSel, LONG lPrevious) {
    OPTPARAM& op = m_pItem->pOptType->pOptParam[lSel];
    const BYTE bMark = op.Flags & OPTPF_OVERLAY_WARNING_ICON;
    op.Flags &= ~OPTPF_OVERLAY_WARNING_ICON;
    m_pItem->Sel = lSel;
    m_pItem->Flags |= OPTIF_CHANGED;
    CCVCommon::LUpdateUISetting(m_p, m_pItem, (DWORD)lPrevious, OEMCUIP_DOCPROP);
    op.Flags |= bMark;
  }
  OEMCUIPPARAM* m_p;
  OPTITEM* m_pItem;
  LONG m_lPrevious = 0;
  bool m_fActive = false;
};

// The form item's option whose name is the paper the document is fitted
// to; -1 when the paper is not among the printer's papers or no form option
// bears its name.
inline int FitPaperFormOption(CVPAGEPARAMS* pParams) {
  OEMCUIPPARAM* p = Param(pParams);
  CCVUIContext* ctx = Ctx(pParams);
  if (p == nullptr || p->pPublicDM == nullptr) return -1;
  DWORD cIds = 0, cNames = 0;
  WORD* pwIds = nullptr;
  LPWSTR pNames = nullptr;
  int iOption = -1;
  if (CCVCommon::BGetPaperSizeIndices(p->pPrinterName, u"LPT1:", p->pPublicDM, &cIds, &pwIds) &&
      CCVCommon::BGetPaperSizeNames(p->pPrinterName, u"LPT1:", p->pPublicDM, &cNames, &pNames)) {
    const SHORT sFit = State(pParams)->sFitPaperSize;
    for (DWORD i = 0; i < cIds && i < cNames; i++) {
      if (pwIds[i] != (WORD)sFit) continue;
      WCHAR szName[64] = {};
      lstrcpynW(szName, pNames + i * 64, 64);
      OPTITEM* pForm = ctx->PFindPublicItem(DMPUB_FORMNAME);
      if (pForm != nullptr && pForm->pOptType != nullptr)
        for (WORD o = 0; o < pForm->pOptType->Count; o++) {
          LPCWSTR pszOption = pForm->pOptType->pOptParam[o].pData;
          if (reinterpret_cast<ULONG_PTR>(pszOption) >= 0x10000 && lstrcmpiW(pszOption, szName) == 0) {
            iOption = o;
            break;
          }
        }
      break;
    }
  }
  if (pwIds != nullptr) LocalFree(pwIds);
  if (pNames != nullptr) LocalFree(pNames);
  return iOption;
}

// The duplex options (long and short edge) and option 1 of the manual
// duplex item: which carry the constraint mark.
struct DuplexMarks {
  bool fLong = false, fShort = false, fManual = false;
};
inline DuplexMarks ReadDuplexMarks(CVPAGEPARAMS* pParams) {
  OPTITEM* pDuplex = Ctx(pParams)->PFindPublicItem(DMPUB_DUPLEX);
  OPTITEM* pManual = Item(pParams, ManualDuplexFeature(pParams));
  return {Marked(pDuplex, 1), Marked(pDuplex, 2), Marked(pManual, 1)};
}

}  // namespace cvxfin
