// The simplified Printing Shortcuts page's print-quality slider: a trackbar
// between "Speed" and "Quality" in place of the quality item's drop-down.
// Its positions are the options of "CVSlider"; the helper document's slider
// macros of the current paper type's media group turn a position into the
// print-quality features, as on the Paper/Quality page.
#include <string>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/user/commctrl.h"
#include "platform/windows.h"

namespace {

// The block the Paper/Quality page's slider routines read: the UI context
// and the rules engine.
CVPAGEPARAMS QualityBlock(CVPAGEPARAMS* pParams) {
  CVPAGEPARAMS block{};
  if (pParams == nullptr) return block;
  block.apv[1] = CCVShortcutsPageBase::PContext(pParams);
  CCVOemUI* pPlugin = CCVShortcutsPageBase::PPlugin(pParams);
  block.apv[4] = pPlugin != nullptr ? &pPlugin->m_XmlRules : nullptr;
  return block;
}

// The number of slider positions: the rules' count when the printer has
// "CVSlider", else two.
int SliderPositions(CVPAGEPARAMS* pParams) {
  OEMCUIPPARAM* p = CCVShortcutsPageBase::PParam(pParams);
  CCVOemUI* pPlugin = pParams != nullptr ? CCVShortcutsPageBase::PPlugin(pParams) : nullptr;
  OPTITEM* pItem = nullptr;
  if (p == nullptr || pPlugin == nullptr || CCVCommon::IFindFeatureOptItem(p, u"CVSlider", &pItem) != CV_OPT_OK)
    return 2;
  const int n = pPlugin->m_XmlRules.m_iSliderCount;
  return n > 0 ? n : 1;
}

// The slider macros' media rows as the page sees them: the first row
// stands for a shortcut that shows no paper-type item.
CCVPaperQualityTab::SliderMedia SliderMediaOf(const CCVPrintingShortcutsSUITab& page) {
  int i = 0;
  return page.BFindItemIndex(u"MediaType", &i) ? CCVPaperQualityTab::SliderMedia::PageHasItem
                                               : CCVPaperQualityTab::SliderMedia::PageHasNone;
}

RECT SliderPageRect(HWND hDlg, HWND hwnd) {
  RECT rc{};
  GetWindowRect(hwnd, &rc);
  MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

}  // namespace

BOOL CCVPrintingShortcutsSUITab::VCreateQualitySlider(CVPAGEPARAMS* pParams, HINSTANCE hModule, HFONT hFont,
                                                     int iLabelStringId, int iComboId, int* piTrackbarId,
                                                     int* piLabelId) {
  if (m_hDlg == nullptr) return FALSE;
  HWND hCombo = GetDlgItem(m_hDlg, iComboId);
  const RECT rcCombo = hCombo != nullptr ? SliderPageRect(m_hDlg, hCombo) : RECT{};
  // as wide as the drop-down it stands for, so that it keeps to its column
  // (200 pixels where there is none)
  const int cx = rcCombo.right > rcCombo.left ? int(rcCombo.right - rcCombo.left) : 200;
  // The label stands where the drop-down's own label stood (the drop-down
  // one unit below its 14-high label), level with the labels of the items
  // beside it, and the trackbar takes the drop-down's place under it.
  const int labelTop = hCombo != nullptr ? int(rcCombo.top) - 15 : 0;
  WCHAR szLabel[512] = {};
  if (iLabelStringId != 0) BLoadString((UINT)iLabelStringId, szLabel);
  auto advance = [this]() {
    ++m_iNextControlId;
    if (m_iLastControlId < m_iNextControlId) m_iLastControlId = m_iNextControlId;
  };
  // the label: a static left at this id is reused
  const int iLabelId = m_iNextControlId;
  HWND hLabel = GetDlgItem(m_hDlg, iLabelId);
  WCHAR szClass[64] = {};
  if (hLabel != nullptr && (GetClassNameW(hLabel, szClass, 64) == 0 || lstrcmpiW(szClass, u"Static") != 0)) {
    DestroyWindow(hLabel);
    hLabel = nullptr;
  }
  if (hLabel == nullptr) {
    hLabel = CreateWindowExW(0, u"Static", szLabel, WS_CHILD | WS_VISIBLE, rcCombo.left, labelTop, cx, 14, m_hDlg,
                             reinterpret_cast<HMENU>((INT_PTR)iLabelId), hModule, nullptr);
  } else {
    // a label of the shortcut shown before stands elsewhere
    SetWindowTextW(hLabel, szLabel);
    SetWindowPos(hLabel, nullptr, rcCombo.left, labelTop, cx, 14, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (hLabel != nullptr) {
    SendMessageW(hLabel, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
    SetWindowPos(hLabel, m_hwndInsertAfter, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  }
  if (piLabelId != nullptr) *piLabelId = iLabelId;
  advance();
  // the trackbar below it, with the positions the media group's position
  // macro gives (none may have run yet on this sheet)
  VRunSliderPosMacro(pParams);
  const int n = SliderPositions(pParams);
  const int iTrackbarId = m_iNextControlId;
  if (HWND hOld = GetDlgItem(m_hDlg, iTrackbarId)) DestroyWindow(hOld);
  const int y = hLabel != nullptr ? SliderPageRect(m_hDlg, hLabel).bottom + 1 : labelTop + 15;
  HWND hTrackbar = CreateWindowExW(0, TRACKBAR_CLASSW, u"Trackbar", WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS,
                                   rcCombo.left, y, cx, 30, m_hDlg, reinterpret_cast<HMENU>((INT_PTR)iTrackbarId),
                                   hModule, nullptr);
  if (hTrackbar != nullptr) {
    SendMessageW(hTrackbar, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
    SendMessageW(hTrackbar, TBM_SETRANGE, TRUE, MAKELPARAM(0, n - 1));
    SetWindowPos(hTrackbar, hLabel, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    m_hwndInsertAfter = hTrackbar;
  }
  if (piTrackbarId != nullptr) *piTrackbarId = iTrackbarId;
  advance();
  if (hTrackbar == nullptr) return FALSE;
  if (hCombo != nullptr) ShowWindow(hCombo, SW_HIDE);
  return TRUE;
}

void CCVPrintingShortcutsSUITab::VUpdateQualitySlider(CVPAGEPARAMS* pParams, HWND hwndTrackbar, HWND hwndLabel,
                                                     LPCWSTR pszQuality) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  OEMCUIPPARAM* p = PParam(pParams);
  if (pContext == nullptr || p == nullptr) return;
  for (HWND h : {m_hwndSliderSpeed, m_hwndSliderQuality})
    if (h != nullptr) ShowWindow(h, SW_SHOW);
  if (!pContext->BHasCurrentOption(u"CVQKDPQSettings")) return;
  const std::u16string settings = pContext->SCurrentOption(u"CVQKDPQSettings");
  // The thumb stands at the quality's own stop: the stops of "CVSlider"
  // are named after the standard qualities, so a quality that is one of
  // them is its position (Best is the Quality end of three stops, not the
  // middle); without the feature the two stops are Fast and Best.
  int iPosition = 0;
  OPTITEM* pSlider = pContext->PFindItem(u"CVSlider");
  CVOPTIONSEARCH search{p, pszQuality, u"CVSlider", nullptr};
  const int iStop = pSlider != nullptr && pszQuality != nullptr ? CCVCommon::IFindOptionIndexByKeyword(&search) : -1;
  if (iStop >= 0) iPosition = iStop;
  else if (pszQuality != nullptr && lstrcmpiW(pszQuality, u"Best") == 0) iPosition = 1;
  else if (pszQuality != nullptr && lstrcmpiW(pszQuality, u"Fast") == 0) iPosition = 0;
  else if (pSlider != nullptr) iPosition = (int)pSlider->Sel;
  SendMessageW(hwndTrackbar, TBM_SETPOS, TRUE, iPosition);
  if (settings == u"StandardOptions") {
    for (HWND h : {hwndTrackbar, m_hwndSliderSpeed, m_hwndSliderQuality})
      if (h != nullptr) EnableWindow(h, TRUE);
    if (pContext->PFindItem(u"PrintQualityGroup") != nullptr) {
      int iQuality = VUpdateSliderFromQuality(pParams);
      if (iQuality == -1) iQuality = iPosition;
      if (!pContext->BHasCurrentOption(u"CVSlider"))
        CCVCommon::ISelectOptionIndex(p, u"PrintQualityGroup", iQuality, kDocMode);
    }
  }
  // the ends below the trackbar, each at its own left edge
  if (hwndTrackbar != nullptr && m_hDlg != nullptr) {
    const RECT rcTrack = SliderPageRect(m_hDlg, hwndTrackbar);
    const struct {
      HWND hwnd;
      UINT uId;
      LPCWSTR pszEnglish;
    } ends[] = {{m_hwndSliderSpeed, 5772, u"Speed"}, {m_hwndSliderQuality, 5773, u"Quality"}};
    for (const auto& e : ends) {
      if (e.hwnd == nullptr) continue;
      const RECT rc = SliderPageRect(m_hDlg, e.hwnd);
      SetWindowPos(e.hwnd, nullptr, rc.left, rcTrack.bottom + 1, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      VSetWindowTextFromId(e.uId, e.hwnd, e.pszEnglish);
    }
  }
  if (settings == u"CustomOptions")
    for (HWND h : {hwndTrackbar, hwndLabel, m_hwndSliderSpeed, m_hwndSliderQuality})
      if (h != nullptr) ShowWindow(h, SW_HIDE);
}

int CCVPrintingShortcutsSUITab::VUpdateSliderFromQuality(CVPAGEPARAMS* pParams) {
  CVPAGEPARAMS block = QualityBlock(pParams);
  return CCVPaperQualityTab::ISelectSliderPosition(&block, SliderMediaOf(*this));
}

int CCVPrintingShortcutsSUITab::VRunSliderMacro(CVPAGEPARAMS* pParams) {
  CVPAGEPARAMS block = QualityBlock(pParams);
  CCVPaperQualityTab::VRunSliderMacro(&block, SliderMediaOf(*this));
  return 0;
}

int CCVPrintingShortcutsSUITab::VRunSliderPosMacro(CVPAGEPARAMS* pParams) {
  CVPAGEPARAMS block = QualityBlock(pParams);
  CCVPaperQualityTab::VRunSliderPosMacro(&block, SliderMediaOf(*this));
  return 0;
}

void CCVPrintingShortcutsSUITab::VOnSliderMoved(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  OEMCUIPPARAM* p = PParam(pParams);
  int iItem = 0;
  if (pContext == nullptr || p == nullptr || !BFindItemIndex(u"CVSlider", &iItem) || m_ppItems[iItem] == nullptr) return;
  const CCVDocFeatureItem* pItem = m_ppItems[iItem];
  if (pItem->iSelected < 0 || pItem->iSelected >= pItem->cOptions || pItem->ppszOptions == nullptr ||
      pItem->ppszOptions[pItem->iSelected] == nullptr)
    return;
  const std::u16string keyword = pItem->ppszOptions[pItem->iSelected];
  VRunSliderPosMacro(pParams);
  CVOPTIONSEARCH search{p, keyword.c_str(), u"CVSlider", nullptr};
  const int iPosition = CCVCommon::IFindOptionIndexByKeyword(&search);
  if (iPosition < 0 || !pContext->BHasCurrentOption(u"CVSlider")) return;
  if (HWND hTrackbar = m_hDlg != nullptr && pItem->iControlId != 0 ? GetDlgItem(m_hDlg, pItem->iControlId) : nullptr) {
    SendMessageW(hTrackbar, WM_SETFONT, SendMessageW(m_hDlg, WM_GETFONT, 0, 0), FALSE);
    SendMessageW(hTrackbar, TBM_SETRANGE, TRUE, MAKELPARAM(0, SliderPositions(pParams) - 1));
    SendMessageW(hTrackbar, TBM_SETPOS, TRUE, iPosition);
  }
  CCVCommon::ISelectOptionIndex(p, u"CVSlider", iPosition, kDocMode);
  VRunSliderMacro(pParams);
}

int CCVPrintingShortcutsSUITab::VOnMaxDpiWarning(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  CCVOemUI* pPlugin = pParams != nullptr ? PPlugin(pParams) : nullptr;
  OEMCUIPPARAM* p = PParam(pParams);
  if (pContext == nullptr || pPlugin == nullptr || p == nullptr || !pPlugin->m_XmlRules.BIsLoaded() ||
      !pContext->BHasCurrentOption(u"PrintQualityGroup"))
    return 0;
  int result = pPlugin->m_XmlRules.BRunFeatureMacros(u"PrintQualityGroup", nullptr, p);
  if (cvxui::SameText(pContext->SCurrentOption(u"PrintQuality"), u"4800x1200"))
    result = pPlugin->m_XmlRules.BCallMacro(u"macro_pop_up_4800_1200_warning", nullptr, p);
  return result;
}
