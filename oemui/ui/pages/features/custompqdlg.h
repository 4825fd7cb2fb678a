// CCVCustomPQOptionsDlg: the modal dialog behind the "Settings..." button of
// the print-quality group on printers with the standard/custom quality
// choice. While it is open it sets the quality level, maximum detail, photo
// resolution, economode, more passes and the gloss enhancer straight in the
// driver's options and runs their macros; Cancel puts back what it found, OK
// tells the Paper/Quality page whether anything differs from its cached
// selections. The page owns one object and opens it with its parameter block.
#pragma once

#include "common/uibase.h"
#include "oemui/ui/core/constraints/featurecontrols.h"  // the ids the constraint engine shares
#include "platform/windows.h"

struct CVPAGEPARAMS;
class CCVUIContext;

inline constexpr WORD IDD_DLG_CUSTOM_PRINT_QUALITY_OPTIONS = 362;
inline constexpr WORD IDD_DLG_CUSTOM_PRINT_QUALITY_OPTIONS_RTL = 1017;
inline constexpr int IDC_PQ_GROUPBOX = 1990;
inline constexpr int IDC_PQ_STATIC_QUALITY_LEVEL = 995;
inline constexpr int IDC_PQ_CBO_QUALITY_LEVEL = 996;
inline constexpr int IDC_PQ_CHECK_PHOTO_RESOLUTION = 976;
inline constexpr int IDC_PQ_STATIC_RENDER_DPI = 997;

class CCVCustomPQOptionsDlg : public CCVUIBase {
 public:
  CCVCustomPQOptionsDlg();
  ~CCVCustomPQOptionsDlg() override;
  CCVCustomPQOptionsDlg(const CCVCustomPQOptionsDlg&) = delete;
  CCVCustomPQOptionsDlg& operator=(const CCVCustomPQOptionsDlg&) = delete;

  // Opens the dialog over the owner (the right-to-left template when the UI
  // context asks for it): IDOK, IDCANCEL, or -1 when it cannot open.
  static INT_PTR IShowModal(HWND hwndOwner, HINSTANCE hModule, CVPAGEPARAMS* pParams);
  // lParam of WM_INITDIALOG is the Paper/Quality page's parameter block.
  static INT_PTR CALLBACK IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  // ---- the dialog's operations
  void VCacheControlHandles(HWND hDlg);
  void VSetControlTexts();
  void VInitControls(CVPAGEPARAMS* pParams);
  void VFillQualityList(CVPAGEPARAMS* pParams);
  void VRunQualityGroupMacros(CVPAGEPARAMS* pParams);
  // "CVQKDGlossEnhancer" has a current option; on glossy media the gloss
  // combo is also set to it.
  BOOL BIsGlossReadable(CVPAGEPARAMS* pParams);
  void VRefreshGloss(CVPAGEPARAMS* pParams);
  BOOL BIsMorePassesMedia(CVPAGEPARAMS* pParams);
  BOOL BIsMorePassesAllowed(CVPAGEPARAMS* pParams);
  void VApplyMorePassesRule(CVPAGEPARAMS* pParams);
  void VApplyStandardQualityRule(CVPAGEPARAMS* pParams);
  // The paper of the current media type names an original paper whose media
  // type is glossy.
  BOOL BIsOriginalPaperGlossy(CVPAGEPARAMS* pParams);
  void VSaveOptionIndexes(CVPAGEPARAMS* pParams);
  void VRestoreOptionIndexes(CVPAGEPARAMS* pParams);
  void VRecordChanges(CVPAGEPARAMS* pParams);
  void VRefreshConstraintControls(CVPAGEPARAMS* pParams);
  // FALSE when the plug-in's constraint check refuses "MediaType" or
  // "PrintQuality" as they now stand.
  BOOL BCheckQualityConstraints(CVPAGEPARAMS* pParams);
  void VOnCheckBox(CVPAGEPARAMS* pParams, int iId);
  void VOnQualitySelChange(CVPAGEPARAMS* pParams);
  void VOnGlossSelChange(CVPAGEPARAMS* pParams);
  void VShowHelp(CVPAGEPARAMS* pParams, HWND hControl);

  // ---- state
  HWND m_hDlg = nullptr;
  HWND m_hGroup = nullptr, m_hQualityLabel = nullptr, m_hGlossLabel = nullptr;
  HWND m_hMaxDetail = nullptr, m_hMorePasses = nullptr, m_hPhotoResolution = nullptr, m_hEconomode = nullptr;
  HWND m_hQualityCombo = nullptr, m_hGlossCombo = nullptr, m_hCancel = nullptr, m_hOK = nullptr;
  // option indexes found when the dialog opened (-1: feature missing)
  int m_iSavedQualityGroup = -1;
  int m_iSavedMaximumDetail = -1;
  int m_iSavedMorePasses = -1;
  int m_iSavedGloss = -1;
  int m_iSavedPhotoResolution = -1;
  int m_iSavedEconomode = -1;
  CVPAGEPARAMS* m_pParams = nullptr;
  // the last combo selections that passed the constraint check
  int m_iAcceptedQuality = 0;
  int m_iAcceptedGloss = 0;
  BOOL m_fRecheck = TRUE;
  // the help table: {control id, topic}, HelpIndex values from the options
  int m_aHelp[11][2] = {};
};
