// CCVTreeViewSliderDlg: the small modal dialog that the driver's option
// tree opens from the change buttons of drying time, ink volume and
// overspray: the feature's options as the stops of a trackbar between a
// "less" and a "more" label; OK selects the chosen option.
#pragma once

#include "common/uibase.h"
#include "platform/cpsui/compstui.h"
#include "platform/windows.h"

class CCVUIContext;
class CCVTreeViewSliderDlg;

inline constexpr WORD IDD_DLG_TREEVIEWSLIDER = 418;
inline constexpr WORD IDD_DLG_TREEVIEWSLIDER_RTL = 420;
inline constexpr int IDC_SLIDER_TREEVIEWSLIDER = 731;
inline constexpr int IDC_STA_LESS = 732;
inline constexpr int IDC_STA_MORE = 733;
inline constexpr int IDC_GB_TREEVIEWSLIDER = 734;

// What the option tree's callback hands the dialog.
struct CVTREESLIDERPARAMS {
  CCVTreeViewSliderDlg* pDlg;
  CCVUIContext* pContext;
  LPCWSTR pszFeature;         // "CVDryTime", "JCLCVInkVolume", "CVOverSpray" ...
  PCPSUICBPARAM pCallback;    // its hDlg is the sheet page that holds the tree
  LPCWSTR pszHelpPath;        // the driver's compiled help ("file.chm::..."), may be null
};

class CCVTreeViewSliderDlg : public CCVUIBase {
 public:
  CCVTreeViewSliderDlg();
  ~CCVTreeViewSliderDlg() override;
  CCVTreeViewSliderDlg(const CCVTreeViewSliderDlg&) = delete;
  CCVTreeViewSliderDlg& operator=(const CCVTreeViewSliderDlg&) = delete;

  // Opens the dialog over the callback's page (the right-to-left template
  // when the context asks for it); IDOK, IDCANCEL, or -1 when the block
  // lacks the dialog, the context or the callback record.
  static INT_PTR IShowModal(HINSTANCE hModule, CVTREESLIDERPARAMS* pParams);
  static INT_PTR CALLBACK IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  void VCacheControlHandles(HWND hDlg);
  void VSetControlTexts(CVTREESLIDERPARAMS* pParams);
  void VInitSlider(CVTREESLIDERPARAMS* pParams);
  void VBuildHelpIdTable(CVTREESLIDERPARAMS* pParams);
  // PSM_CHANGED or PSM_UNCHANGED to the sheet: whether the position differs
  // from the option the sheet last took over.
  void VNotifyParent(CVTREESLIDERPARAMS* pParams);
  // Remembers the position as the feature's taken-over option and selects it.
  void VApplySliderToOption(CVTREESLIDERPARAMS* pParams);
  // Index of the string in the array (exact comparison); 0 when absent.
  static int IFindString(LPWSTR* ppszArray, DWORD cCount, LPCWSTR pszText);

  HWND m_hDlg = nullptr;
  HWND m_hPlaceholder = nullptr, m_hGroup = nullptr, m_hLess = nullptr, m_hMore = nullptr;
  HWND m_hOK = nullptr, m_hCancel = nullptr;
  CVSLIDERINFO m_Slider{};
  LPWSTR* m_ppszKeywords = nullptr;  // the feature's option keywords, kept until the next opening
  DWORD m_cKeywords = 0;
  int m_aiHelp[6][2] = {};

 private:
  void VShowHelp(CVTREESLIDERPARAMS* pParams, HWND hControl);
  HINSTANCE m_hInstance = nullptr;
};
