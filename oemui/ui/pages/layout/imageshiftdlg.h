// The Image Shift dialog of the Output page: how far the printed image is
// moved on the front and on the back of the sheet, in millimetres or
// inches, with reduce-to-fit and the back side mirrored from the front.
// The working values live in the UI context's settings block while the
// dialog is open; OK writes them, in whole millimetres, to the private
// DEVMODE work copy.
#pragma once

#include "common/devmode.h"
#include "common/uibase.h"
#include "oemui/ui/core/propertypage.h"

class CCVImageShiftDlg : public CCVUIBase {
 public:
  enum : int {
    IDD_DLG_IMAGE_SHIFT = 915,
    IDD_DLG_IMAGE_SHIFT_RTL = 1029,
    IDC_LB_HZ_FRONT = 975,
    IDC_LB_VL_FRONT = 976,
    IDC_LB_HZ_BACK = 977,
    IDC_LB_VL_BACK = 978,
    IDC_STA_HZ_FRONT = 979,
    IDC_STA_VL_FRONT = 980,
    IDC_STA_HZ_BACK = 981,
    IDC_STA_VL_BACK = 982,
    IDC_GB_IMAGE_SHIFT = 983,
    IDC_CHK_FRONT_SHIFT = 985,
    IDC_CHK_BACK_SHIFT = 986,
    IDC_IMAGE_SHIFT = 987,
    IDC_CHK_REDUCE_FIT = 906,
    IDC_CHK_MIRROR_FRONT = 907,
    IDC_CHK_USE_INCHES = 908,
    IDC_STA_FH_MM = 996,
    IDC_STA_FV_MM = 997,
    IDC_STA_BH_MM = 998,
    IDC_STA_BV_MM = 999,
    IDC_STA_FH_IN = 994,
    IDC_STA_FV_IN = 995,
    IDC_STA_BH_IN = 993,
    IDC_STA_BV_IN = 992,
    IDC_STATIC_FRONT = 1024,
    IDC_STATIC_BACK = 1023,
  };
  // The image-shift words, in the order the DEVMODE keeps them.
  enum : int {
    kFrontOn = 0,
    kBackOn = 1,
    kReduceToFit = 2,
    kMirror = 3,
    kUseInches = 4,
    kFrontVertical = 5,
    kBackVertical = 6,
    kFrontHorizontal = 7,
    kBackHorizontal = 8,
  };

  CCVImageShiftDlg() = default;
  ~CCVImageShiftDlg() override = default;

  HWND m_hDlg = nullptr;
  int m_iLastConversion = 0;  // 1 towards millimetres, 0 towards inches

  static INT_PTR CALLBACK IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  // A shift as typed: digits, a leading '-', at most one '.', within
  // -250..250 mm or -9.9..9.9 in; the empty text is valid.
  static BOOL BIsValidShiftText(LPCWSTR pszText, BOOL fInches);
  // The text of a value negated for the back side.
  static std::u16string SNegatedText(float fValue);

  // ---- the dialog's steps
  void VSetControlTexts();
  void VUpdateControls(PRIVATEDEVMODE* s);
  void VUpdateFrontControls(PRIVATEDEVMODE* s);
  void VUpdateBackControls(PRIVATEDEVMODE* s);
  void VConvertUnits(PRIVATEDEVMODE* s, BOOL fToMillimetres);
  void VOnEditChange(PRIVATEDEVMODE* s, int iId);
  void VMirrorFront(PRIVATEDEVMODE* s, BOOL fHorizontal, BOOL fVertical);
  void VReadControls(PRIVATEDEVMODE* s);
  BOOL BOnCommand(CVPAGEPARAMS* pParams, WORD wId, WORD wCode);
  void VShowHelp(HWND hwndControl);
  void VPaintPicture(CVPAGEPARAMS* pParams);
};
