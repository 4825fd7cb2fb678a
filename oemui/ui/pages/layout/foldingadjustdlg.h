// The Folding Adjustments dialog of the Output page: the four fold switches
// (fold inward, reverse opening, reverse stack order, crease only) written
// to the printer's features on OK, the fine-tune of the fold positions and
// two pictures of the fold for the current fold type and orientation.
#pragma once

#include <string>

#include "common/uibase.h"
#include "oemui/ui/core/propertypage.h"

class CCVFoldingAdjustDlg : public CCVUIBase {
 public:
  enum : int {
    IDD_DLG_FOLDING_ADJUSTMENTS = 1067,
    IDD_DLG_FOLDING_ADJUSTMENTS_RTL = 1068,
    IDC_CHK_FOLD_INWARD = 1028,
    IDC_CHK_REVERSE_OPENING = 1030,
    IDC_CHK_REVERSE_STACK_ORDER = 1031,
    IDC_CHK_CREASE_ONLY = 1032,
    IDC_EDIT_FOLD1 = 1033,
    IDC_STA_FOLD1 = 1038,
    IDC_STA_FOLD2 = 1039,
    IDC_EDIT_FOLD2 = 1040,
    IDC_GB_FOLD_ADJUSTMENTS1 = 1041,
    IDC_SPIN_FOLD1 = 1042,
    IDC_SPIN_FOLD2 = 1043,
    IDC_STA_FOLD2_MM = 1045,
    IDC_STA_FOLD1_INCHES = 1046,
    IDC_STA_FOLD2_INCHES = 1047,
    IDC_STA_FOLD1_MM2 = 1048,
    IDC_STA_FOLDING_LOCATION_FINE_TUNE = 1049,
    IDC_CHK_USE_INCHES = 908,
    IDC_BUTTON1 = 675,
    IDC_BUTTON2 = 676,
  };
  // The switches in the order of their features.
  static constexpr int kSwitchCount = 4;
  static const char16_t* const kSwitchFeatures[kSwitchCount];
  static const int kSwitchControls[kSwitchCount];
  // The fine-tunes of the two fold positions: their features (options named
  // by millimetres in tenths, "-3.0" to "3.0") and edits.
  static constexpr int kFineTuneCount = 2;
  static const char16_t* const kFineTuneFeatures[kFineTuneCount];
  static const int kFineTuneEdits[kFineTuneCount];
  // The option keyword of a fine-tune in millimetres: to the tenth, within
  // -3..3 ("-0.0" is "0.0").
  static std::u16string SFineTuneKeyword(double dMillimetres);

  CCVFoldingAdjustDlg() = default;
  ~CCVFoldingAdjustDlg() override = default;

  HWND m_hDlg = nullptr;
  int m_aiKept[kSwitchCount] = {};
  int m_iChanged = 0;          // set by an OK that changed a switch; the page clears it
  float m_fRemembered = 0.0f;  // the fine-tune value when its edit took the focus
  std::u16string m_asFineTune[kFineTuneCount];  // the fine-tunes' options as the dialog opened

  static INT_PTR CALLBACK IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  // A fine-tune as typed: digits, a leading '-', at most one '.', within
  // -3..3 mm or -0.12..0.12 in; the empty text is valid.
  static BOOL BIsValidFineTune(LPCWSTR pszText, BOOL fInches);
  // The left and right pictures: fold type ("HalfFold", "HalfFoldNarrow",
  // "LetterFold", "Z_Fold", else the default pair), landscape, which fold
  // edit has the focus (0 none, 1, 2), fold inward, the reversing switch.
  static void VChooseFoldPictures(LPCWSTR pszFold, BOOL fLandscape, int iFocus, BOOL fInward, BOOL fReverse,
                                  UINT* puLeft, UINT* puRight);

  // ---- the dialog's steps
  void VInitControls(CVPAGEPARAMS* pParams);
  void VCheckModified(CVPAGEPARAMS* pParams);
  void VApplyToOptions();
  void VConvertUnits(BOOL fToInches);
  static void VShowUnitLabels(HWND hDlg, BOOL fInches);
  BOOL BOnCommand(CVPAGEPARAMS* pParams, WORD wId, WORD wCode);
  void VOnSpin(int iSpin, int iDelta);
  void VDrawFoldPreview(CVPAGEPARAMS* pParams);
  int IFocusedFold() const;
};
