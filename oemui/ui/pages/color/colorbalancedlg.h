// CCVColorBalanceDlg: the colour balance and gray balance dialogs of the
// Color page (one object, two templates). Both carry a lightness slider.
// The colour variant adds cyan-red, magenta-green and yellow-blue balance
// sliders; the gray variant three zone sliders (where highlights, midtones
// and shadows end) and a colour wheel per zone on which the user picks the
// zone's tint, with "apply midtone adjustments to all". The sample picture
// shows unchanged and through CCVBalanceTransform. Ranges come from the
// driver's "CVAdvancedAdjstmentsRange" options; OK stores the values in the
// colour section of the UI state, Cancel nothing.
#pragma once

#include "common/uibase.h"
#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/pages/color/balancetransform.h"
#include "platform/windows.h"

class CCVUIContext;

// Controls of the templates (their ids are the Color page's, colortab.h).
enum : int {
  IDC_BALANCE_RESET = 3,
  IDC_SLIDER_LIGHTNESS = 758,
  IDC_STA_RED = 756,
  IDC_STA_GREEN = 763,
  IDC_STA_BLUE = 764,
  IDC_EDIT_LIGHTNESS = 799,  // the template's 799 (the Advanced dialog's black box)
  IDC_STA_LIGHTNESS_MIN = 788,
  IDC_STA_LIGHTNESS_MAX = 787,
  IDC_PREVIEW_AFTER = 1047,
  IDC_GB_COLOR_BALANCE = 1046,
  IDC_GB_LIGHTNESS = 1048,
  IDC_GB_GRAY_BALANCE = 1050,
  IDC_GB_ZONE_DEFINITIONS = 1052,
  IDC_CHK_APPLY_MIDTONE = 904,
  IDC_STA_HIGHLIGHT = 1051,
  IDC_EDIT_HIGHLIGHT = 1061,
  IDC_SLIDER_HIGHLIGHT = 1062,
  IDC_STA_HIGHLIGHT_MIN = 1063,
  IDC_STA_HIGHLIGHT_MAX = 1064,
  IDC_STA_MIDTONE = 1065,
  IDC_EDIT_MIDTONE = 1066,
  IDC_SLIDER_MIDTONE = 1067,
  IDC_STA_MIDTONE_MIN = 1068,
  IDC_STA_MIDTONE_MAX = 1069,
  IDC_STA_SHADOW = 1070,
  IDC_EDIT_SHADOW = 1071,
  IDC_SLIDER_SHADOW = 1072,
  IDC_STA_SHADOW_MIN = 1073,
  IDC_STA_SHADOW_MAX = 1074,
  IDC_GB_HIGHLIGHT = 1053,
  IDC_GB_MIDTONE = 1054,
  IDC_GB_SHADOW = 1056,
};
inline constexpr UINT IDB_GRAY_SAMPLE = 456;
inline constexpr UINT IDB_TINT_WHEEL = 457;
inline constexpr UINT IDB_WHEEL_CROSS = 458;
inline constexpr UINT IDB_WHEEL_BORDER = 460;

class CCVColorBalanceDlg : public CCVUIBase {
 public:
  struct Slider {
    HWND hwndTrackbar = nullptr;
    int iPlaceholderId = 0;
    int iMin = 0, iMax = 0, iValue = 0, iDefault = 0, iLower = 0, iUpper = 0;
    HWND hwndPlaceholder = nullptr;
  };
  struct Wheel {
    int iMin = 0, iMax = 0;
    int iXLabel = 0, iXSpin = 0, iXEdit = 0, iX = 0, iXDefault = 0;
    int iYLabel = 0, iYSpin = 0, iYEdit = 0, iY = 0, iYDefault = 0;
    int iBorder = 0, iArea = 0, iCross = 0, iSpot = 0;
    BOOL fEnabled = TRUE;
  };
  enum { kNoWheel = 3, kNoZone = 4 };

  CCVColorBalanceDlg();
  ~CCVColorBalanceDlg() override;

  // Runs the colour variant (fColor) or the gray variant modally over the
  // Color page; IDOK or IDCANCEL. The dialog itself behaves by the UI
  // state's grayscale flag.
  static INT_PTR IShowModal(HWND hwndOwner, CVPAGEPARAMS* pParams, BOOL fColor);
  static INT_PTR CALLBACK IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  // ---- state (read by tests)
  HWND m_hDlg = nullptr;
  CCVBalanceTransform m_Transform;
  BOOL m_fGray = FALSE;
  Slider m_aSliders[4];  // lightness, then the three balance steps or zones
  Wheel m_aWheels[3];    // highlight, midtone, shadow (gray)
  BOOL m_fApplyMidtoneToAll = TRUE;
  int m_iDragged = kNoWheel;
  RECT m_rcSavedClip{};
  int m_iPendingZone = kNoZone;

 private:
  BOOL BInit(HWND hDlg, CVPAGEPARAMS* pParams);
  void VSetTexts();
  void VReadRanges();
  void VLoadValues();
  void VCreateTrackbars();
  void VUpdatePreview();
  void VOnSliderEdit(int iRecord, HWND hwndEdit);
  void VOnWheelEdit(int iWheel, bool fX);
  void VOnEditLeft(int iId);
  void VOnScroll(HWND hwndTrackbar);
  void VEnforceZoneOrder(int iZone);
  void VSetZoneValue(int iZone, int iValue);
  void VApplyMidtoneToAll();
  void VPlaceCross(int iWheel, bool fShow);
  void VSetWheelEnabled(int iWheel, BOOL fEnabled);
  void VSetWheelPoint(int iWheel, int iX, int iY);
  bool BHitWheel(int iWheel, POINT ptClient, POINT* pWheel) const;
  void VOnButtonDown(POINT ptClient);
  void VOnMouseMove(POINT ptClient);
  void VOnButtonUp();
  void VReset();
  void VOnOk();
  void VPaint();
  void VPaintWheel(int iWheel, int iZoneValue);
  void VPaintAfter();
  void VShowHelp(HWND hwndControl);
  // The edit's text made a number the record or wheel accepts.
  void VValidateEdit(HWND hwndEdit, int iMin, int iMax, int iCurrent);
  int IEditOfRecord(int iRecord) const;

  CCVUIContext* m_pContext = nullptr;
  HMODULE m_hResources = nullptr;
  DEVMODEW* m_pPublicDM = nullptr;
};
