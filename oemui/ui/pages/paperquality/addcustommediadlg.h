// CCVAddCustomMediaDlg: the notice shown before the colour-management
// program starts to define a custom paper type: the printing dialog stays
// open, and the paper-type list is refreshed afterwards. Continue or Cancel.
#pragma once

#include "common/uibase.h"
#include "platform/windows.h"

struct CVPAGEPARAMS;

inline constexpr WORD IDD_DLG_ADD_CUSTOM_MEDIA = 1013;
inline constexpr WORD IDD_DLG_ADD_CUSTOM_MEDIA_RTL = 1089;
inline constexpr int IDC_STA_CUSTOM_MEDIA3 = 922;
inline constexpr int IDC_STA_CUSTOM_MEDIA5 = 924;
inline constexpr int IDC_STA_CUSTOM_MEDIA0 = 927;
inline constexpr int IDC_ACM_LOGO = 111;  // the logo holder

class CCVAddCustomMediaDlg : public CCVUIBase {
 public:
  CCVAddCustomMediaDlg();
  ~CCVAddCustomMediaDlg() override;
  CCVAddCustomMediaDlg(const CCVAddCustomMediaDlg&) = delete;
  CCVAddCustomMediaDlg& operator=(const CCVAddCustomMediaDlg&) = delete;

  // Opens this notice (a member of the calling page) over the page with
  // the page's parameter block; IDOK (Continue), IDCANCEL, or -1 without a
  // usable block.
  INT_PTR IShowModal(HWND hwndOwner, HINSTANCE hModule, CVPAGEPARAMS* pParams);
  static INT_PTR CALLBACK IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  void VCacheControlHandles(HWND hDlg);
  void VSetControlTexts();

  HWND m_hDlg = nullptr;
  HMODULE m_hPictures = nullptr;  // the plug-in's UI-resource module (the logo)
  BOOL m_fRightToLeft = FALSE;

 private:
  void VShowHelp(CVPAGEPARAMS* pParams, HWND hControl);
};
