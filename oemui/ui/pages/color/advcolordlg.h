// CCVAdvColorDlg: the Advanced Color Settings dialog of the Color page.
// Up to seven sliders, each with an edit box: brightness, saturation and
// colour tone (-50..50) and one per ink (cyan, magenta, yellow, black) with
// the range the printer's driver data gives. The sample picture shows
// unchanged under "Before:" and through CCVColorTransform under "After:".
// OK stores the seven steps in the colour section of the UI state and picks
// the ink steps in the driver's ink features; Cancel stores nothing.
#pragma once

#include "common/uibase.h"
#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/pages/color/colortransform.h"
#include "platform/windows.h"

class CCVUIContext;
class CCVOemUI;

// Controls of the template (its ids are the Color page's, colortab.h).
enum : int {
  IDC_PREVIEW = 742,
  IDC_STA_BRIGHTNESS = 743,
  IDC_STA_DARKER = 744,
  IDC_SLIDER_BRIGHTNESS = 745,
  IDC_STA_LIGHTER = 746,
  IDC_STA_SATURATION = 747,
  IDC_STA_MUTED = 748,
  IDC_SLIDER_SATURATION = 749,
  IDC_STA_VIBRANT = 750,
  IDC_STA_COLORTONE = 751,
  IDC_STA_COOLER = 752,
  IDC_SLIDER_COLORTONE = 753,
  IDC_STA_WARMER = 754,
  IDC_STA_CYAN = 755,
  IDC_SLIDER_CYAN = 757,
  IDC_STA_MAGENTA = 759,
  IDC_PREVIEW_BEFORE = 760,
  IDC_STA_CYAN_MAX = 762,
  IDC_STA_CYAN_MIN = 765,
  IDC_STA_MAGENTA_MIN = 780,
  IDC_SLIDER_MAGENTA = 781,
  IDC_STA_MAGENTA_MAX = 782,
  IDC_STA_YELLOW = 783,
  IDC_STA_YELLOW_MIN = 784,
  IDC_SLIDER_YELLOW = 785,
  IDC_STA_YELLOW_MAX = 786,
  IDC_STA_BLACK = 787,
  IDC_STA_BLACK_MIN = 788,
  IDC_SLIDER_BLACK = 789,
  IDC_STA_BLACK_MAX = 790,
  IDC_GB_ADV_COLORSETTING = 791,
  IDC_GB_PREVIEW = 792,
  IDC_EDIT_BRIGHTNESS = 793,
  IDC_EDIT_SATURATION = 794,
  IDC_EDIT_COLORTONE = 795,
  IDC_EDIT_CYAN = 796,
  IDC_EDIT_MAGENTA = 797,
  IDC_EDIT_YELLOW = 798,
  IDC_EDIT_BLACK = 799,
  IDC_STA_ZERO = 800,
  IDC_STA_ZERO1 = 801,
  IDC_STA_ZERO2 = 802,
  IDC_STA_ZERO3 = 803,
  IDC_STA_ZERO4 = 804,
  IDC_STA_ZERO5 = 805,
  IDC_STA_ZERO6 = 806,
  IDC_MAGENTA_BMP = 725,
  IDC_YELLOW_BMP = 726,
  IDC_BLACK_BMP = 727,
  IDC_CYAN_BMP = 728,
  IDC_STA_AFTERIMAGE = 882,
  IDC_STA_BEFOREIMAGE = 883,
};
// Pictures of the UI-resource module.
inline constexpr UINT IDB_COLOR_SAMPLE = 192;
inline constexpr UINT IDB_SWATCH_YELLOW = 204;
inline constexpr UINT IDB_SWATCH_BLACK = 205;
inline constexpr UINT IDB_SWATCH_MAGENTA = 206;
inline constexpr UINT IDB_SWATCH_CYAN = 207;

class CCVAdvColorDlg : public CCVUIBase {
 public:
  enum Row { kBrightness, kSaturation, kColorTone, kCyan, kMagenta, kYellow, kBlack, kRowCount };
  struct Slider {
    HWND hwndTrackbar = nullptr;  // null until created
    int iPlaceholderId = 0;
    int iMin = 0;
    int iMax = 0;
    int iValue = 0;
    HWND hwndEdit = nullptr;
  };

  CCVAdvColorDlg();
  ~CCVAdvColorDlg() override;

  // Runs the dialog modally over the Color page (the template by the UI
  // context's right-to-left flag, inside the sheet's activation context);
  // IDOK or IDCANCEL. pParams is the page's parameter block: page object,
  // UI context, -, -, plug-in object.
  static INT_PTR IShowModal(HWND hwndOwner, CVPAGEPARAMS* pParams);
  static INT_PTR CALLBACK IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  // ---- state (read by tests)
  HWND m_hDlg = nullptr;
  BOOL m_fCompactLayout = TRUE;  // none of brightness, saturation, colour tone offered
  Slider m_aSliders[kRowCount];
  CCVColorTransform m_Transform;

 private:
  struct Measured {
    RECT rc;
    int cx, cy;
  };
  BOOL BInit(HWND hDlg, CVPAGEPARAMS* pParams);
  void VSetTexts();
  void VReadInkRanges();
  void VShowRows();
  void VApplyCompactLayout();
  void VMeasure(int iId, Measured* pOut);
  void VMoveTo(int iId, const Measured& m, int iLeft, int iTop);
  void VUpdatePreview();
  void VOnEditChanged(int iRow);
  void VOnEditLeft(int iRow);
  void VOnScroll(HWND hwndTrackbar);
  void VOnOk();
  void VPaint();
  int IRowOfEdit(int iId) const;

  CVPAGEPARAMS* m_pParams = nullptr;
  CCVUIContext* m_pContext = nullptr;
  HMODULE m_hResources = nullptr;  // the UI-resource module (pictures)
  DEVMODEW* m_pPublicDM = nullptr;
  Measured m_aMeasured[64] = {};   // by control, see VMeasure
  int m_aiMeasuredIds[64] = {};
  int m_cMeasured = 0;
};
