// The Output page: the output bin with face-down or face-up delivery, the
// finishing of the output accessory (stapling, punching, folding), image
// shift, and the picture of the sheet. It opens the Image Shift and the
// Folding Adjustments dialogs.
//
// The page works on the core driver's items and the UI context's settings
// block; the plug-in core commits both when the sheet is applied. Its
// parameter block: the page, the UI context, (nothing), the page sketch,
// the sheet's capability lists, the plug-in object.
#pragma once

#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/pages/layout/foldingadjustdlg.h"
#include "oemui/ui/pages/layout/imageshiftdlg.h"
#include "oemui/ui/sketch/pagesketch.h"

class CCVUIContext;
class CCVOemUI;
struct CVSHEETINFO;

class CCVOutputTab : public CCVPropertyPage {
 public:
  // Controls of the page's template.
  enum : int {
    IDC_CVLOGO_HOLDER = 111,
    IDC_GB_OUTPUT_BIN_OPTIONS = 352,
    IDC_CBO_BIN = 354,
    IDC_STA_OUTPUT_BIN = 358,
    IDC_BTN_HELP = 409,
    IDC_CBO_STAPLE = 445,
    IDC_CBO_PUNCH = 518,
    IDC_CBO_FOLDSTITCH = 521,
    IDC_GB_OUTPUT_STATIC = 527,
    IDC_STA_FOLDSTATIC_STATIC = 530,
    IDC_STA_PUNCH_STATIC = 532,
    IDC_STA_STAPLE_STATIC = 534,
    IDC_CHK_IMAGE_SHIFT = 544,
    IDC_BTN_IMAGE_SHIFT = 675,
    IDC_BTN_FOLDING_ADJUSTMENTS = 676,
    IDC_RB_FACEDOWN = 816,
    IDC_RB_FACEUP = 817,
  };
  static constexpr UINT kTitleId = 4029;

  // Where a control stands in the page's client area.
  struct Placement {
    RECT rc;
    int cx;
    int cy;
  };
  // The placed controls, in the order their places are recorded.
  enum : int {
    kPlaceBinGroup,
    kPlaceBinLabel,
    kPlaceBin,
    kPlaceStapleLabel,
    kPlaceStaple,
    kPlacePunchLabel,
    kPlacePunch,
    kPlaceFoldLabel,
    kPlaceFold,
    kPlaceFoldAdjust,
    kPlaceShiftBox,
    kPlaceShiftButton,
    kPlaceCount
  };

  CCVOutputTab() = default;
  ~CCVOutputTab() override = default;

  static INT_PTR CALLBACK IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  CCVImageShiftDlg m_ImageShiftDlg;
  CCVFoldingAdjustDlg m_FoldingDlg;
  HWND m_hDlg = nullptr;
  struct Controls {
    HWND hBinGroup, hBinLabel, hBin, hStapleLabel, hStaple, hPunchLabel, hPunch, hFoldLabel, hFold, hFoldAdjust,
        hShiftBox, hShiftButton, hOutputGroup, hFaceDown, hFaceUp, hPortrait, hLandscape, hDimensions;
  };
  Controls m_c{};
  Placement m_aPlaces[kPlaceCount]{};
  // the option indexes the combos named when the page was last left (-1 none)
  int m_aiRemembered[4] = {-1, -1, -1, -1};
  CVSKETCHSTATE m_Sketch{};

  // ---- the page's steps
  BOOL BInitDialog(HWND hDlg, CVPAGEPARAMS* pParams);
  void VSetControlTexts();
  void VRecordControlRects();
  void VSyncControls(CVPAGEPARAMS* pParams, int iMode);
  void VUpdateAllControls(CVPAGEPARAMS* pParams);
  void VUpdatePunchFold(CVPAGEPARAMS* pParams);
  void VUpdateStaple(CVPAGEPARAMS* pParams);
  void VUpdateFinishingButtons(CVPAGEPARAMS* pParams);
  void VUpdateFinishingControls(CVPAGEPARAMS* pParams);
  void VUpdateFaceControl(CVPAGEPARAMS* pParams);
  void VSetFaceControl(CVPAGEPARAMS* pParams, LPCWSTR pszKeyword);
  void VReadControlsToOptions(CVPAGEPARAMS* pParams);
  void VRememberComboSelections(CVPAGEPARAMS* pParams);
  void VRunStaplingToFaceMacro(CVPAGEPARAMS* pParams);
  void VRunFaceToStaplingMacro(CVPAGEPARAMS* pParams);
  void VRunStaplingConstraints(CVPAGEPARAMS* pParams);
  void VSyncFaceControlMedia(CVPAGEPARAMS* pParams);
  void VRunFaceControlMacro(CVPAGEPARAMS* pParams, SHORT* psMedia);
  void VApplyOutputBinLock();
  BOOL VNotifySheetIfChanged(CVPAGEPARAMS* pParams);
  void VUpdatePreviewState(CVPAGEPARAMS* pParams);
  void VRepaintPicture(CVPAGEPARAMS* pParams, BOOL fErase);
  void VOnOrientationToggle(CVPAGEPARAMS* pParams);
  BOOL BOnCommand(CVPAGEPARAMS* pParams, WORD wId, WORD wCode);
  LRESULT LOnNotify(CVPAGEPARAMS* pParams, UINT uCode);
  int IHelpTopic(int iControlId);
  void VShowHelp(HWND hwndControl);
  // The preview button that shows the sheet for the current orientation
  // and pages per sheet.
  int IShownPreviewButton(CVPAGEPARAMS* pParams);
  INT_PTR IRunDialog(CVPAGEPARAMS* pParams, int iButton);
};
