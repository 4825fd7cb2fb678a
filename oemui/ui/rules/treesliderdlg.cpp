// The tree-view slider dialog: the feature's options as trackbar stops
// (one fewer for PostScript, whose last option is no stop), the first and
// last option's names at the ends, OK writing the chosen option and telling
// the sheet whether that is a change, and help on every control.
#include "oemui/ui/rules/treesliderdlg.h"

#include <string>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/uicontext.h"

namespace {

// Runs one modal opening of the slider from a parameter block that the caller keeps alive.
// IShowModal checks the block and passes it to IDlgProc, which on WM_INITDIALOG fills the
// controls, loads the keywords, builds the trackbar and then stores the block's pointer in the
// dialog for later messages. The position in m_Slider is the shared state: scrolling updates it,
// and OK first compares it with the cached selection and then writes it back. Stops count from 1,
// while keywords and cached selections count from 0.
constexpr DWORD kTsMode = OEMCUIP_DOCPROP;

// Without a context or work devmode the answer is false, so the slider then gets a stop for every
// option.
bool TsPostScript(CCVUIContext* pContext) {
  const PRIVATEDEVMODE* pdm = pContext != nullptr ? pContext->PWorkDevmode() : nullptr;
  return pdm != nullptr && pdm->dwPDLType == CV_PDL_PS;
}

std::u16string TsDisplayName(CCVUIContext* pContext, LPCWSTR pszFeature, LPCWSTR pszKeyword) {
  LPWSTR pszName = nullptr;
  std::u16string name;
  if (pContext->IGetOptionDisplayNameEx(pContext->m_pOEMUIParam, pszFeature, pszKeyword, &pszName) == CV_OPT_OK &&
      pszName != nullptr)
    name = pszName;
  // The name is copied before its buffer is released. The buffer is freed on the returned pointer
  // alone, so one handed back with a failure code is released too; the caller then gets an empty
  // string.
  if (pszName != nullptr) LocalFree(pszName);
  return name;
}

}  // namespace

CCVTreeViewSliderDlg::CCVTreeViewSliderDlg() = default;

CCVTreeViewSliderDlg::~CCVTreeViewSliderDlg() {
  if (m_ppszKeywords != nullptr) CCVCommon::VFreeStringArray(m_ppszKeywords, m_cKeywords);
}

INT_PTR CCVTreeViewSliderDlg::IShowModal(HINSTANCE hModule, CVTREESLIDERPARAMS* pParams) {
  if (pParams == nullptr || pParams->pDlg == nullptr || pParams->pContext == nullptr ||
      pParams->pCallback == nullptr || pParams->pszFeature == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return -1;
  }
  // This must be set before DialogBoxParamW, because WM_INITDIALOG arrives inside that call and
  // creates the trackbar with this instance.
  pParams->pDlg->m_hInstance = hModule;
  const WORD id = pParams->pContext->m_fRightToLeft ? IDD_DLG_TREEVIEWSLIDER_RTL : IDD_DLG_TREEVIEWSLIDER;
  return DialogBoxParamW(hModule, MAKEINTRESOURCEW(id), pParams->pCallback->hDlg, &CCVTreeViewSliderDlg::IDlgProc,
                         reinterpret_cast<LPARAM>(pParams));
}

void CCVTreeViewSliderDlg::VCacheControlHandles(HWND hDlg) {
  m_hDlg = hDlg;
  m_hPlaceholder = GetDlgItem(hDlg, IDC_SLIDER_TREEVIEWSLIDER);
  m_hGroup = GetDlgItem(hDlg, IDC_GB_TREEVIEWSLIDER);
  m_hLess = GetDlgItem(hDlg, IDC_STA_LESS);
  m_hMore = GetDlgItem(hDlg, IDC_STA_MORE);
  m_hOK = GetDlgItem(hDlg, IDOK);
  m_hCancel = GetDlgItem(hDlg, IDCANCEL);
}

void CCVTreeViewSliderDlg::VSetControlTexts(CVTREESLIDERPARAMS* pParams) {
  OPTITEM* pItem = pParams->pContext->PFindItem(pParams->pszFeature);
  // An item name may be a resource number packed into the pointer, which SetWindowTextW would read
  // as an address. In that case, or without an item, the template's texts stay.
  if (pItem != nullptr && pItem->pName != nullptr && !IS_INTRESOURCE(pItem->pName)) {
    SetWindowTextW(m_hDlg, pItem->pName);
    SetWindowTextW(m_hGroup, pItem->pName);
  }
  VSetWindowTextFromId(849, m_hOK, u"OK");
  VSetWindowTextFromId(850, m_hCancel, u"Cancel");
}

void CCVTreeViewSliderDlg::VInitSlider(CVTREESLIDERPARAMS* pParams) {
  CCVUIContext* pContext = pParams->pContext;
  // the keywords of this opening replace those of the last
  if (m_ppszKeywords != nullptr) CCVCommon::VFreeStringArray(m_ppszKeywords, m_cKeywords);
  m_ppszKeywords = nullptr;
  m_cKeywords = 0;
  // Clearing first means that an early return below leaves a null hwndPlaceholder, which IDlgProc
  // tests to recognise a feature without options.
  m_Slider = CVSLIDERINFO{};
  if (pContext->m_pOEMUIParam == nullptr ||
      CCVCommon::IGetOptionKeywords(pContext->m_pOEMUIParam, pParams->pszFeature, &m_ppszKeywords, &m_cKeywords, 1) !=
          CV_OPT_OK ||
      m_cKeywords == 0)
    return;
  const bool ps = TsPostScript(pContext);
  // Four keywords give three stops for PostScript and four otherwise. A lone PostScript option
  // keeps its stop, so cStops - 1 below remains a valid index.
  const DWORD cStops = ps && m_cKeywords > 1 ? m_cKeywords - 1 : m_cKeywords;
  SetWindowTextW(m_hLess, TsDisplayName(pContext, pParams->pszFeature, m_ppszKeywords[0]).c_str());
  SetWindowTextW(m_hMore, TsDisplayName(pContext, pParams->pszFeature, m_ppszKeywords[cStops - 1]).c_str());
  const std::u16string current = pContext->SCurrentOption(pParams->pszFeature);
  // Stop 1 is the fallback when no keyword equals the current option. With keywords -5, 0, 5, 10
  // and the current option 0, the match at index 1 gives position 2.
  int position = 1;
  for (DWORD i = 0; i < m_cKeywords; i++)
    if (m_ppszKeywords[i] != nullptr && current == m_ppszKeywords[i]) {
      position = (int)i + 1;
      break;
    }
  m_Slider.hwndPlaceholder = m_hPlaceholder;
  m_Slider.iControlId = IDC_SLIDER_TREEVIEWSLIDER;
  m_Slider.iMin = 1;
  m_Slider.iMax = (int)cStops;
  m_Slider.iPos = position;
  m_Slider.iTicFrequency = 1;
  m_Slider.hwndInsertAfter = m_hGroup;
}

void CCVTreeViewSliderDlg::VBuildHelpIdTable(CVTREESLIDERPARAMS* pParams) {
  // One topic serves the group, both end labels and the slider; -1 stands unless the binding call
  // supplies another.
  int topic = -1;
  pParams->pContext->IBindOptionToControl(0, pParams->pszFeature, m_hPlaceholder, nullptr, kTsMode, 6, FALSE, 0,
                                          &topic);
  const int table[6][2] = {{IDD_DLG_TREEVIEWSLIDER, -1},
                           {IDC_GB_TREEVIEWSLIDER, topic},
                           {IDC_STA_LESS, topic},
                           {IDC_STA_MORE, topic},
                           {IDC_SLIDER_TREEVIEWSLIDER, topic},
                           {0, 0}};
  for (int i = 0; i < 6; i++) {
    m_aiHelp[i][0] = table[i][0];
    m_aiHelp[i][1] = table[i][1];
  }
}

void CCVTreeViewSliderDlg::VNotifyParent(CVTREESLIDERPARAMS* pParams) {
  const int cached = pParams->pContext->ICachedSelection(pParams->pszFeature);
  // The cached index is shifted by one to compare it with the stop: cached 1 equals stop 2 and
  // reports no change, while stop 4 reports one. A cached -1 is reported as unchanged.
  const bool changed = cached != -1 && m_Slider.iPos != cached + 1;
  HWND hPage = pParams->pCallback->hDlg;
  SendMessageW(GetParent(hPage), changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(hPage), 0);
}

void CCVTreeViewSliderDlg::VApplySliderToOption(CVTREESLIDERPARAMS* pParams) {
  const int index = m_Slider.iPos - 1;
  pParams->pContext->VSetCachedSelection(pParams->pszFeature, index);
  // A cleared slider has position 0 and thus index -1, which this check keeps from reading the
  // keyword array.
  if (index >= 0 && (DWORD)index < m_cKeywords && m_ppszKeywords[index] != nullptr)
    CCVCommon::ISelectOptionByKeyword(pParams->pContext->m_pOEMUIParam, pParams->pszFeature, m_ppszKeywords[index],
                                      kTsMode);
}

// A result of 0 can mean a match at the first entry, no match, or a null argument, so callers
// cannot tell these apart. Null entries are skipped.
int CCVTreeViewSliderDlg::IFindString(LPWSTR* ppszArray, DWORD cCount, LPCWSTR pszText) {
  if (ppszArray == nullptr || pszText == nullptr) return 0;
  for (DWORD i = 0; i < cCount; i++)
    if (ppszArray[i] != nullptr && lstrcmpW(ppszArray[i], pszText) == 0) return (int)i;
  return 0;
}

void CCVTreeViewSliderDlg::VShowHelp(CVTREESLIDERPARAMS* pParams, HWND hControl) {
  if (hControl == nullptr || !IsWindowVisible(hControl)) return;
  WCHAR szTopic[64] = {};
  if (!CCVUIBase::BGetHelpTopic(hControl, m_aiHelp, 6, szTopic, 64)) return;
  LPCWSTR pszPath = pParams->pszHelpPath;
  const PRIVATEDEVMODE* pdm = pParams->pContext->PWorkDevmode();
  // A path given in the block takes precedence over the one in the work devmode.
  if (pszPath == nullptr && pdm != nullptr) pszPath = pdm->szHelpPath;
  if (pszPath == nullptr) return;
  WCHAR szFile[256];
  VSplitHelpFilePath(szFile, pszPath);
  BShowHtmlHelpTopic(szFile, hControl, szTopic);
}

INT_PTR CALLBACK CCVTreeViewSliderDlg::IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) {
    auto* pParams = reinterpret_cast<CVTREESLIDERPARAMS*>(lParam);
    if (pParams == nullptr || pParams->pDlg == nullptr || pParams->pCallback == nullptr ||
        pParams->pContext == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    CCVTreeViewSliderDlg& self = *pParams->pDlg;
    self.VCacheControlHandles(hDlg);
    self.VSetControlTexts(pParams);
    self.VInitSlider(pParams);
    self.VBuildHelpIdTable(pParams);
    // the trackbar over its placeholder (with the cleared values for a
    // feature without options)
    if (self.m_Slider.hwndPlaceholder == nullptr) {
      self.m_Slider.hwndPlaceholder = self.m_hPlaceholder;
      self.m_Slider.iControlId = IDC_SLIDER_TREEVIEWSLIDER;
      self.m_Slider.hwndInsertAfter = self.m_hGroup;
    }
    CCVUIBase::VCreateTrackbar(hDlg, self.m_hInstance, &self.m_Slider);
    // Stored last, so messages reaching the dialog during the setup above find no block and are
    // left unhandled.
    SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
    // FALSE tells the dialog manager not to set the default keyboard focus.
    return FALSE;
  }
  auto* pParams = reinterpret_cast<CVTREESLIDERPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  if (pParams == nullptr || pParams->pDlg == nullptr || pParams->pCallback == nullptr ||
      pParams->pContext == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  CCVTreeViewSliderDlg& self = *pParams->pDlg;
  switch (uMsg) {
    case WM_HSCROLL:
      if (self.m_Slider.hwndTrackbar != nullptr)
        self.m_Slider.iPos = (int)SendMessageW(self.m_Slider.hwndTrackbar, TBM_GETPOS, 0, 0);
      return TRUE;
    case WM_COMMAND:
      // Button clicks carry notification code 0; other notifications are left to default handling.
      if (HIWORD(wParam) != 0) return FALSE;
      if (LOWORD(wParam) == IDOK) {
        // The comparison must precede the write: VApplySliderToOption overwrites the cached
        // selection, after which a moved slider would look unchanged.
        self.VNotifyParent(pParams);
        self.VApplySliderToOption(pParams);
        EndDialog(hDlg, IDOK);
        return TRUE;
      }
      // The moved position is simply dropped, since the next opening computes it again from the
      // current option.
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(hDlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      EndDialog(hDlg, IDCANCEL);
      return TRUE;
    case WM_HELP:
    // TRUE is returned even when no topic is found, which stops default handling from passing the
    // request to the parent window.
    case WM_CONTEXTMENU: self.VShowHelp(pParams, CCVUIBase::HGetHelpTarget(hDlg, uMsg, wParam, lParam)); return TRUE;
    default:
      return FALSE;
  }
}
