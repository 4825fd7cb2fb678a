// Small helpers the Color page's files share: options by keyword through
// the UI context's parameter block, and showing, enabling and checking the
// page's controls.
#pragma once

#include <string>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/pages/color/colortab.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/windows.h"

namespace cvcolor {

inline OEMCUIPPARAM* Param(CCVUIContext* c) { return c != nullptr ? c->m_pOEMUIParam : nullptr; }

// The feature has a driver item.
inline bool Exists(CCVUIContext* c, LPCWSTR pszFeature) {
  OPTITEM* pItem = nullptr;
  return Param(c) != nullptr && CCVCommon::IFindFeatureOptItem(Param(c), pszFeature, &pItem) == CV_OPT_OK &&
         pItem != nullptr;
}
inline OPTITEM* Item(CCVUIContext* c, LPCWSTR pszFeature) {
  OPTITEM* pItem = nullptr;
  if (Param(c) == nullptr || CCVCommon::IFindFeatureOptItem(Param(c), pszFeature, &pItem) != CV_OPT_OK) return nullptr;
  return pItem;
}
// The current option keyword; empty when the feature has none.
inline std::u16string Option(CCVUIContext* c, LPCWSTR pszFeature) {
  return Param(c) != nullptr ? cvxui::CurrentOption(Param(c), pszFeature) : std::u16string();
}
inline bool HasOption(CCVUIContext* c, LPCWSTR pszFeature) { return !Option(c, pszFeature).empty(); }
inline bool Same(const std::u16string& a, LPCWSTR b) { return cvxui::SameText(a, b); }
inline bool Exact(const std::u16string& a, LPCWSTR b) { return a == b; }
inline bool IsOption(CCVUIContext* c, LPCWSTR pszFeature, LPCWSTR pszOption) {
  std::u16string o = Option(c, pszFeature);
  return !o.empty() && Same(o, pszOption);
}

// Selections commit to the core driver at once.
inline int Select(CCVUIContext* c, LPCWSTR pszFeature, LPCWSTR pszOption) {
  return Param(c) != nullptr ? CCVCommon::ISelectOptionByKeyword(Param(c), pszFeature, pszOption, OEMCUIP_DOCPROP)
                             : CV_OPT_BAD_ARGUMENT;
}
inline int SelectIndex(CCVUIContext* c, LPCWSTR pszFeature, int iIndex) {
  return Param(c) != nullptr ? CCVCommon::ISelectOptionIndex(Param(c), pszFeature, iIndex, OEMCUIP_DOCPROP)
                             : CV_OPT_BAD_ARGUMENT;
}
inline int OptionIndex(CCVUIContext* c, LPCWSTR pszFeature) {
  int i = 0;
  if (Param(c) == nullptr || CCVCommon::IGetFeatureOptionIndex(Param(c), pszFeature, &i) != CV_OPT_OK) return 0;
  return i;
}

// The binding of a feature to a control: 1 fill a combo, 2 show the
// current option, 3 store the control's choice, 4 test against iCompare.
inline int Bind(CCVUIContext* c, LPCWSTR pszFeature, HWND hwnd, int iAction, BOOL fCheckBox = FALSE,
                int iCompare = 0, BOOL* pfChanged = nullptr) {
  if (c == nullptr) return CV_OPT_BAD_ARGUMENT;
  return c->IBindOptionToControl(0, pszFeature, hwnd, pfChanged, OEMCUIP_DOCPROP, iAction, fCheckBox, iCompare,
                                 nullptr);
}

// ---- controls (a missing control does nothing)
inline void Show(HWND h) {
  if (h == nullptr) return;
  EnableWindow(h, TRUE);
  ShowWindow(h, SW_SHOW);
}
inline void Hide(HWND h) {
  if (h == nullptr) return;
  EnableWindow(h, FALSE);
  ShowWindow(h, SW_HIDE);
}
inline void ShowIf(HWND h, bool f) { f ? Show(h) : Hide(h); }
inline void Visible(HWND h, bool f) {
  if (h != nullptr) ShowWindow(h, f ? SW_SHOW : SW_HIDE);
}
inline void Enable(HWND h, bool f) {
  if (h != nullptr) EnableWindow(h, f ? TRUE : FALSE);
}
inline bool IsVisible(HWND h) { return h != nullptr && CCVUIBase::BIsWindowVisibleStyle(h); }
inline bool Checked(HWND h) { return h != nullptr && SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED; }
inline void Check(HWND h, bool f) {
  if (h != nullptr) SendMessageW(h, BM_SETCHECK, f ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The private DEVMODE work copy of the sheet.
inline PRIVATEDEVMODE* Private(const CCVColorTab* pPage) {
  return pPage != nullptr && pPage->m_pSheetParam != nullptr ? static_cast<PRIVATEDEVMODE*>(pPage->m_pSheetParam->pOEMDM)
                                                            : nullptr;
}
inline bool IsPostScript(const CCVColorTab* pPage) {
  const PRIVATEDEVMODE* pdm = Private(pPage);
  return pdm != nullptr && pdm->dwPDLType == CV_PDL_PS;
}
// Whether the page offers the choice between colours the application
// manages and input profiles: on a large-format printer under PostScript.
inline bool OffersQkdColorManagement(const CCVColorTab* pPage, CCVUIContext* c) {
  return c != nullptr && c->BIsWidebedPrinter() && IsPostScript(pPage);
}
// The grayscale feature: its PostScript twin under PostScript.
inline LPCWSTR GrayFeature(const CCVColorTab* pPage) {
  return IsPostScript(pPage) ? u"JCLCVPrintInGrayScale" : u"CVPrintInGrayScale";
}
inline bool IsSimplified(CCVUIContext* c) { return HasOption(c, u"CVSimplifiedUI"); }

// Clears the advanced adjustments of the UI state: brightness, saturation
// and colour tone always, the three inks only when the advanced-adjustment
// switch has no current option, black always.
inline void ClearAdvancedAdjustments(CCVUIContext* c) {
  PRIVATEDEVMODE& s = c->m_UIState;
  s.achColorAdjust212[0] = s.achColorAdjust212[1] = s.achColorAdjust212[2] = 0;
  if (!HasOption(c, u"CVAdvColorAdjustments")) s.chRedBrightness = s.chGreenBrightness = s.chBlueBrightness = 0;
  s.chColorAdjust218 = 0;
}

}  // namespace cvcolor
