// CCVImageEnhancementDlg: the photo adjustments of the printer: red-eye
// reduction and edge sharpening on or off, contrast, fill-flash, sharpness
// and smoothing at a level of 1 to 4 or automatic, each with a picture of
// its effect. It writes the six features on OK.
#pragma once

#include "common/uibase.h"
#include "platform/windows.h"

struct CVPAGEPARAMS;
class CCVUIContext;

inline constexpr WORD IDD_DLG_IMAGE_ENHANCEMENT = 202;
inline constexpr WORD IDD_DLG_IMAGE_ENHANCEMENT_RTL = 270;
inline constexpr int IDC_REDEYE = 571;
inline constexpr int IDC_CONTRAST = 576;
inline constexpr int IDC_RED_EYE = 579;
inline constexpr int IDC_CONTRAST_ENHANCEMENT = 583;
inline constexpr int IDC_SHADOWLIFT = 587;
inline constexpr int IDC_EDGE_BOOST = 591;
inline constexpr int IDC_EDGEBOOST = 594;
inline constexpr int IDC_SHARP_NESS = 597;
inline constexpr int IDC_SHARPNESS = 599;
inline constexpr int IDC_SMOOTHING = 601;
inline constexpr int IDC_SMOOTH = 603;
inline constexpr int IDC_ONREDEYE = 605;
inline constexpr int IDC_OFFREDEYE = 607;
inline constexpr int IDC_CONTRAST_AUTO = 609;
inline constexpr int IDC_SHADOWLIFT_AUTO = 612;
inline constexpr int IDC_SHARPNESS_AUTO = 613;
inline constexpr int IDC_SMOOTHING_AUTO = 614;
inline constexpr int IDC_EDGEBOOST_ON = 615;
inline constexpr int IDC_EDGEBOOST_OFF = 616;
inline constexpr int IDC_SLIDER_CONTRAST = 617;
inline constexpr int IDC_SLIDER_SHADOWLIFT = 618;
inline constexpr int IDC_SLIDER_SHARPNESS = 619;
inline constexpr int IDC_SLIDER_SMOOTHING = 620;
inline constexpr int IDC_CONTRAST_OFF = 622;
inline constexpr int IDC_CONTRAST_HIGH = 623;
inline constexpr int IDC_SHADOWLIFT_OFF = 624;
inline constexpr int IDC_SHADOWLIFT_HIGH = 626;
inline constexpr int IDC_SHARPNESS_OFF = 627;
inline constexpr int IDC_SHARPNESS_HIGH = 628;
inline constexpr int IDC_SMOOTHING_OFF = 629;
inline constexpr int IDC_SMOOTHING_HIGH = 630;
inline constexpr int IDC_SHADOW_LIFT_NEW = 631;

class CCVImageEnhancementDlg : public CCVUIBase {
 public:
  CCVImageEnhancementDlg();
  ~CCVImageEnhancementDlg() override;
  CCVImageEnhancementDlg(const CCVImageEnhancementDlg&) = delete;
  CCVImageEnhancementDlg& operator=(const CCVImageEnhancementDlg&) = delete;

  // Opens this dialog (a member of the calling page) over the page with the
  // page's parameter block; IDOK, IDCANCEL, or -1 without a usable block.
  INT_PTR IShowModal(HWND hwndOwner, HINSTANCE hModule, CVPAGEPARAMS* pParams);
  static INT_PTR CALLBACK IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  // The four adjustments with a level (0 automatic, 1..4).
  enum Level { kContrast = 0, kFillFlash = 1, kSharpness = 2, kSmoothing = 3, kLevelCount = 4 };

  void VCacheControlHandles(HWND hDlg);
  void VSetControlTexts();
  void VInitControls(CCVUIContext* pContext);
  void VOnTrackbarMoved(int iLevel, int iPosition);
  void VCheckModified(CCVUIContext* pContext);
  void VApplyToOptions(CCVUIContext* pContext);
  // {control id, topic} pairs ending with {0, 0}; 34 entries.
  int IBuildHelpTable(CCVUIContext* pContext, int (*paTable)[2], int cMax);
  void VPaintPreview(int iPictureControl, int iBitmapId);
  // "%d_%d" or "%d_%d_%d_%d" of bitmap ids; FALSE (ids left at 0) for
  // another text.
  static BOOL BParsePictureIds(LPCWSTR pszText, int* piIds, int cIds);

  BOOL m_fModified = FALSE;  // read and cleared by the page's change check
  int m_iRedEyePicture = 0, m_iEdgePicture = 0;
  int m_aiLevelPicture[kLevelCount] = {};
  int m_aiRedEyeIds[2] = {}, m_aiEdgeIds[2] = {};
  int m_aaiLevelIds[kLevelCount][4] = {};
  int m_aiLevel[kLevelCount] = {};
  BOOL m_fBusinessWording = FALSE;
  HWND m_hDlg = nullptr;
  HMODULE m_hPictures = nullptr;  // the plug-in's UI-resource module
  BOOL m_fRightToLeft = FALSE;

 private:
  void VSetAutomatic(int iLevel, bool fAutomatic);
  void VShowHelp(CVPAGEPARAMS* pParams, HWND hControl);
  HWND HCtl(int iId) const { return GetDlgItem(m_hDlg, iId); }
};
