// What the Effects page's handlers share: the objects of its parameter
// block and the steps of its cycle, its controls' handlers and the resizing
// and margin rules.
#pragma once

#include <string>

#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/layout/effectstab.h"

// The objects of the Effects page's parameter block (page, UI context,
// sketch, printer information, plug-in) with the sheet's driver parameter
// and its private DEVMODE work copy.
struct EffectsRefs {
  CVPAGEPARAMS* pParams = nullptr;
  CCVEffectsTab* pPage = nullptr;
  CCVUIContext* pCtx = nullptr;
  CCVPageSketch* pSketch = nullptr;
  CVSHEETINFO* pInfo = nullptr;
  CCVOemUI* pPlugin = nullptr;
  OEMCUIPPARAM* p = nullptr;
  PRIVATEDEVMODE* pWork = nullptr;
  bool Ok() const { return pPage != nullptr && pCtx != nullptr && p != nullptr; }
  CVPAPERTABLE Table() const {
    return pInfo != nullptr ? CVPAPERTABLE{pInfo->cPapers, pInfo->pwPaperIds, pInfo->pPaperSizes} : CVPAPERTABLE{};
  }
};
EffectsRefs EffectsRefsOf(CVPAGEPARAMS* pParams);
// The number a numeric edit box of the page or the watermark dialog holds:
// its leading digits (reading stops past 100000); whether the text is empty
// and whether it is digits only.
int EffectsNumber(const std::u16string& t, bool* pfEmpty, bool* pfDigits);

class CCVEffectsPageSteps {
 public:
  CCVEffectsPageSteps(CCVEffectsTab& page, const EffectsRefs& r, HWND hDlg) : pg_(page), r_(r), hDlg_(hDlg) {}

  BOOL Init();
  void OnSetActive();
  void OnKillActive();
  LRESULT OnApply();
  INT_PTR OnCommand(int id, int code);
  void OnScroll(int code);
  void Paint();
  void ShowHelp(HWND hwndControl);

  // ---- the watermark group
  void FillWatermarkCombo();
  void SelectWatermarkByName();
  void OnWatermarkChosen();
  void OnEditWatermarks();
  void RefreshWatermarkAngles();
  void TurnOffPosterForWatermark();

  // ---- resizing and margins
  void FillFitToPaperCombo();
  void SelectDestPaperSize();
  void SelectDocumentPaper();
  void InitResizingControls();
  void ReadResizingControls();
  void UpdatePSScaling();
  void UpdateMarginControls();
  void UpdateMarginRules();
  void MarginExclusivity(int id);
  void UpdateCenterOnPage();
  void UpdateBorderlessCenter();
  void OnCenterOnPage();
  void OnAutoDuplexScaling();
  void OnActualSize();
  void OnPrintDocOn();
  void OnScaling();
  void OnScaleToFit();
  void OnFitPaperChosen();
  void OnScaleEditChange();
  void OnScaleEditLeave();
  void ComputeScaleFactor();

  // ---- shared
  void NotifyIfChanged();
  void RefreshLabel();
  void InvalidatePicture(BOOL fErase);
  void SwitchOrientation();
  bool ManualDuplexInEffect();
  bool AutoDuplexInEffect();
  bool FeatureIs(LPCWSTR pszFeature, LPCWSTR pszValue);
  bool FeatureReadable(LPCWSTR pszFeature);
  void SelectIndex(LPCWSTR pszFeature, int i);
  HWND Item(int id) const { return GetDlgItem(hDlg_, id); }
  PRIVATEDEVMODE& State() const { return r_.pCtx->m_UIState; }
  bool Checked(int id) const { return IsDlgButtonChecked(hDlg_, id) == BST_CHECKED; }
  void Check(int id, bool f) { CheckDlgButton(hDlg_, id, f ? BST_CHECKED : BST_UNCHECKED); }
  void Enable(int id, bool f) { EnableWindow(Item(id), f ? TRUE : FALSE); }
  void SetScaleEdit(int v);
  int ScaleEditValue(bool* pfEmpty, bool* pfDigits);
  void ClearPosterAndNup();

 private:
  CCVEffectsTab& pg_;
  EffectsRefs r_;
  HWND hDlg_;
};
