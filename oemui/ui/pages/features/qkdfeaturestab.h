// CCVFeaturesTabQKD: the single Features page of large-format printers with
// the simplified UI. On one page: the resizing options (actual size or a
// percentage of it), the paper-saving options, the roll options, "Show
// preview before printing" and the accounting ID. Controls go to the UI
// state (and the roll and preview options to their features) at once; the
// page compares the UI state with the working DEVMODE to tell the sheet
// whether anything changed.
#pragma once

#include <string>

#include "common/scalerange.h"
#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/sketch/pagesketch.h"

class CCVAlertWnd;
class CCVUIContext;
class CCVOemUI;
class CCVXmlRules;
struct PRIVATEDEVMODE;

inline constexpr WORD IDD_DLG_FEATURESPAGEQKD = 1018;
inline constexpr WORD IDD_DLG_FEATURESPAGEQKD_RTL = 1080;

class CCVFeaturesTabQKD : public CCVPropertyPage {
 public:
  CCVFeaturesTabQKD();
  ~CCVFeaturesTabQKD() override;
  CCVFeaturesTabQKD(const CCVFeaturesTabQKD&) = delete;
  CCVFeaturesTabQKD& operator=(const CCVFeaturesTabQKD&) = delete;

  static INT_PTR CALLBACK IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  // ---- the page (qkdfeaturestab.cpp)
  void VCacheControlHandles(HWND hDlg);
  void VSetControlTexts();
  // PSM_CHANGED or PSM_UNCHANGED to the sheet; TRUE when something changed.
  BOOL BNotifySheetIfChanged(HWND hDlg, CVPAGEPARAMS* pParams);
  // 0: controls from the UI state and the options; 2: controls into them.
  void VSyncControls(HWND hDlg, CVPAGEPARAMS* pParams, int iDirection);
  void VInitControls(CVPAGEPARAMS* pParams);
  void VReadControls(CVPAGEPARAMS* pParams);
  // {control id, topic} pairs ending with {0, 0}.
  void VBuildHelpTable(CVPAGEPARAMS* pParams, int (*paTable)[2]);
  void VShowHelp(CVPAGEPARAMS* pParams, HWND hControl);
  BOOL BOnInitDialog(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnSetActive(HWND hDlg, CVPAGEPARAMS* pParams);
  LONG_PTR LOnApply(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnCommand(HWND hDlg, CVPAGEPARAMS* pParams, int iId, int iCode);
  void VOnScroll(HWND hDlg, CVPAGEPARAMS* pParams, WPARAM wParam);
  // The percentage box as typed: digits only, within the limits.
  void VOnScaleChanged(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnScaleLeft(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnOrientationToggle(HWND hDlg, CVPAGEPARAMS* pParams);
  // The "Printed on" label and the areas of the label and the pictures.
  void VRefreshPrintedOn(HWND hDlg, CVPAGEPARAMS* pParams);

  // ---- resizing and paper-saving options (qkdlayout.cpp)
  void VFillLayoutCombos(CVPAGEPARAMS* pParams);
  void VEnablePageOrderControls(CVPAGEPARAMS* pParams);
  void VApplyResizingMode(CVPAGEPARAMS* pParams);
  void VStoreScaleFactor(CVPAGEPARAMS* pParams);
  // The resizing group's controls from the UI state.
  void VInitResizingControls(CVPAGEPARAMS* pParams);
  // The driver's paper names (DC_PAPERNAMES), 64 WCHARs each in the order of
  // the sheet's paper ids, with one empty entry after the last.
  BOOL BGetPaperSizeNames(CVPAGEPARAMS* pParams);
  void VFreePaperNames();
  // The paper id of an entry of the "print document on" list (the first id
  // when its name is not found); the entry of a paper id, or -1.
  SHORT IFindPaperIndexByName(CVPAGEPARAMS* pParams, int iListIndex);
  int IFindPaperNameIndexByValue(CVPAGEPARAMS* pParams, SHORT sPaper);
  // The papers the document can be printed on (list 989).
  void VFillFitToPaperCombo(CVPAGEPARAMS* pParams);
  // The stored forms within the custom-size limits (LocalAlloc'd copies).
  BOOL BGetCustomSizeNames(CVPAGEPARAMS* pParams, LPWSTR** pppszNames, DWORD* pc);
  // A paper larger than the printer's actual range: the list shows the
  // paper to print it on.
  void VSelectLargePaperTarget(CVPAGEPARAMS* pParams);
  // The three resizing buttons and the list clicked or chosen.
  void VSelectActualSize(CVPAGEPARAMS* pParams);
  void VSelectPrintOn(CVPAGEPARAMS* pParams);
  void VSelectPercentage(CVPAGEPARAMS* pParams);
  void VOnFitPaperChanged(CVPAGEPARAMS* pParams);
  // Printing by percentage: no fitting, one page per sheet, no banner or
  // borderless paper.
  void VResetForScaling(CVPAGEPARAMS* pParams);
  // The PostScript resizing features from the resizing mode.
  void VUpdatePSScaling(CVPAGEPARAMS* pParams);
  // The percentage that fits the document's paper on the list's paper.
  int IComputeFitScale(CVPAGEPARAMS* pParams);
  // The document's paper id, a stored form's taken again from its name.
  SHORT SDocumentPaper(CVPAGEPARAMS* pParams);
  // Label 890 (the document's size) shown while the document is resized,
  // or always (a percentage just chosen, whatever the box holds yet).
  void VShowDocumentSize(CVPAGEPARAMS* pParams, bool fAlways = false);

  // ---- the picture (qkdpicture.cpp): the sketch state, then the sketch
  // drawn from it
  void VUpdatePreviewState(CVPAGEPARAMS* pParams);
  void VPaintPicture(CVPAGEPARAMS* pParams);

  // ---- roll, preview and accounting options (qkdrolloptions.cpp)
  void VArrangeControls(CVPAGEPARAMS* pParams);
  void VApplyRollOptionRules(CVPAGEPARAMS* pParams);
  BOOL BUpdateSourceDependentOptions(CVPAGEPARAMS* pParams);
  void VUpdateRotateControl(CVPAGEPARAMS* pParams);
  void VUpdateAutorotateControl(CVPAGEPARAMS* pParams);
  void VOnRollBox(HWND hDlg, CVPAGEPARAMS* pParams, int iId);
  void VInitPreviewBox(CVPAGEPARAMS* pParams);
  void VOnAccountIdChanged(HWND hDlg, CVPAGEPARAMS* pParams);
  // The roll-width list (1046) from the helper document: mode 0 fills it
  // (0 back), mode 1 gives the width in inches of the DEVMODE's roll-width
  // index, any other mode -1; the list then shows that index.
  float FFillRollWidthCombo(CCVXmlRules* pRules, CVPAGEPARAMS* pParams, PRIVATEDEVMODE* pdm, int iMode);
  // The helper document's roll limits with the chosen width as the roll's.
  void VSetSketchRollLimits(CCVPageSketch* pSketch, CCVXmlRules* pRules, float fInches);
  void VOnRollWidthChanged(HWND hDlg, CVPAGEPARAMS* pParams);
  // The paper source summary from the loaded roll, its limits to the sketch.
  void VRebuildRollSummary(CVPAGEPARAMS* pParams);
  // The alert area (the device's alerts and the refresh button).
  BOOL BSetupAlertArea(HANDLE hPrinter, HWND hDlg, CCVOemUI* pPlugin);
  // The printer's own input choice ("CVBidiInputBin") from what the device
  // reports loaded, while the paper source is automatic.
  void VSyncBidiInputBin(CVPAGEPARAMS* pParams);

  // ---- state
  HWND m_hDlg = nullptr;
  HWND m_hHelpButton = nullptr;
  int m_iResizeMode = 0;  // 0 actual size, 1 on another paper, 2 percentage of actual size
  HWND m_hResizeGroup = nullptr, m_hActualSize = nullptr, m_hPrintOn = nullptr, m_hScaling = nullptr;
  HWND m_hPaperList = nullptr, m_hScaleBox = nullptr, m_hScroll = nullptr;
  int m_iScaleMin = kCVScaleLeast;
  int m_iScaleMax = LCVScaleMost(false);
  int m_iScaleDigits = 3;
  HWND m_hSavingGroup = nullptr, m_hPagesLabel = nullptr, m_hPagesList = nullptr, m_hOrderLabel = nullptr,
       m_hOrderList = nullptr, m_hBorders = nullptr;
  HWND m_hPreviewBox = nullptr;
  HWND m_hRotate = nullptr, m_hRollWidthLabel = nullptr, m_hRollWidthList = nullptr, m_hRollGroup = nullptr,
       m_hCutter = nullptr, m_hBlankAreas = nullptr, m_hAutorotate = nullptr, m_hMargins = nullptr,
       m_hCropLines = nullptr;
  HWND m_hAccountGroup = nullptr, m_hAccountLabel = nullptr, m_hAccountBox = nullptr;
  WCHAR m_szAccountEdit[32] = {};
  WCHAR m_szAccountAccepted[32] = {};
  WCHAR* m_pPaperNames = nullptr;  // LocalAlloc'd, 64 WCHARs a name
  DWORD m_cPaperNames = 0;
  std::u16string m_FormName;  // the document paper's name while large papers are scaled down
  CCVAlertWnd* m_pAlertWnd = nullptr;
  void* m_pPageBlock = nullptr;  // 4 bytes from the sheet's heap
  HMODULE m_hUIResourceModule = nullptr;
  CVSKETCHSTATE m_SketchState{};
};
