// CCVFeaturesTab: the Features page, the one vendor page of the simplified
// document sheet. It shows the paper, quality, resizing and paper-saving
// choices of the Paper/Quality, Effects and Finishing pages on one tab and
// calls those pages' objects (which exist without windows on this sheet)
// where the two show the same thing. The members are grouped by what they
// serve; each group keeps to its own section below.
#pragma once

#include <string>

#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/pages/features/featureslists.h"
#include "oemui/ui/sketch/pagesketch.h"

class CCVOemUI;
class CCVPaperQualityTab;
class CCVUIContext;
class CCVXmlRules;

class CCVFeaturesTab : public CCVPropertyPage {
 public:
  // ---- the page: dialog procedure, state exchange, covers, source and
  // ---- print quality, texts, help, picture state, paper and quality commands

  CCVFeaturesTab();
  ~CCVFeaturesTab() override;
  CCVFeaturesTab(const CCVFeaturesTab&) = delete;
  CCVFeaturesTab& operator=(const CCVFeaturesTab&) = delete;

  // The page's dialog procedure (ftpage.cpp).
  static INT_PTR CALLBACK IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
  // The ICC profile name of the selected media entry; the page keeps no
  // media table, so null.
  LPCWSTR PszSelectedProfileName() const { return nullptr; }

  // -- the window (ftpage.cpp)
  BOOL BOnInitDialog(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnSetActive(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnKillActive(HWND hDlg, CVPAGEPARAMS* pParams);
  // PSN_APPLY: the page's result for the sheet (PSNRET_*).
  LONG_PTR LOnApply(HWND hDlg, CVPAGEPARAMS* pParams);
  BOOL BOnDrawItem(HWND hDlg, CVPAGEPARAMS* pParams, int iId, const DRAWITEMSTRUCT* pDraw);
  void VCacheControlHandles(HWND hDlg);
  // The cached handle of a control of the page (null for one the template lacks).
  HWND HCtl(int iId) const;
  // Redraws the two sketch windows' area.
  void VInvalidateSketch(HWND hDlg, CVPAGEPARAMS* pParams, BOOL fErase);
  // The Printer services button shown and enabled only with a toolbox path.
  void VShowPrinterServices(CVPAGEPARAMS* pParams);
  // Grayscale "BlackOnly" has no borderless printing: the box off and disabled.
  void VApplyBlackOnlyRule(CVPAGEPARAMS* pParams);
  // The orientation radios from the plug-in's own orientation item.
  void VShowOrientationRadios(CVPAGEPARAMS* pParams, BOOL fUncheckOther);
  // Whether a print-quality group turns PicMend off ("PQGroup_3", "PQGroup_4").
  static BOOL BIsPicMendOffGroup(const std::u16string& group);
  // Takes the print-quality list's choice into "PrintQualityGroup" and
  // PicMend follows it; TRUE when the group was selected.
  BOOL BSelectQualityFromCombo(CVPAGEPARAMS* pParams);

  // -- controls and options in step (ftstate.cpp)
  void VSyncControls(HWND hDlg, CVPAGEPARAMS* pParams, int iMode);
  void VInitControlsFromOptions(CVPAGEPARAMS* pParams);
  void VReadControlsToOptions(HWND hDlg, CVPAGEPARAMS* pParams);
  // Three PSM_CHANGED/PSM_UNCHANGED notifications and the quick-set check;
  // the result is the changed flag.
  BOOL VNotifySheetIfChanged(HWND hDlg, CVPAGEPARAMS* pParams);
  int IFindSourcePositionOfBin(int iBin, CVPAGEPARAMS* pParams);
  int IGetBinOfSourcePosition(int iPosition, CVPAGEPARAMS* pParams);
  int IFindMediaPositionOfId(int iId, CVPAGEPARAMS* pParams);
  int IGetMediaIdOfPosition(int iPosition, CVPAGEPARAMS* pParams);
  int IFillSourceTypeAndPicMendCombos(CVPAGEPARAMS* pParams);
  void VFillFrontFeederCombos(CVPAGEPARAMS* pParams);
  void VFillBackFeederCombos(CVPAGEPARAMS* pParams);
  void VSelectSourceAndTypeEntries(CVPAGEPARAMS* pParams, int iSource, int iMedia, BOOL fFromList);
  void VReadSourceAndTypeCombos(CVPAGEPARAMS* pParams);
  LRESULT IRefillSourceCombo(CVPAGEPARAMS* pParams);
  void VOnSourceChanged(CVPAGEPARAMS* pParams);
  void VSetInputBinOption(CVPAGEPARAMS* pParams);
  int ISelectOtherPagesMedia(CVPAGEPARAMS* pParams);
  // Entry kinds as the Paper/Quality page counts them: 0 first page, 2 last
  // page, 3 back cover, 4 front cover, 5 back and 6 front cover from feeder.
  void VApplyEntry(CVPAGEPARAMS* pParams, int iKind);
  void VResetCoverEntries(CVPAGEPARAMS* pParams);
  LRESULT IResetCoversList(CVPAGEPARAMS* pParams);
  void VReadPreconfigLocks(CVPAGEPARAMS* pParams);
  BOOL BStoreMediaTypeKeyword(HWND hDlg, CVPAGEPARAMS* pParams);
  BOOL BStorePQGroupKeyword(HWND hDlg, CVPAGEPARAMS* pParams);
  void VLayoutPrintQualityGroup(CVPAGEPARAMS* pParams);
  void VUpdatePrintQualityControls(CVPAGEPARAMS* pParams);
  void VRefreshMediaTypeCombo(CVPAGEPARAMS* pParams);
  void VOnPaperSizeChanged(CVPAGEPARAMS* pParams);
  void VSnapshotCheckStates(CVPAGEPARAMS* pParams);
  void VFillLayoutCombos(CVPAGEPARAMS* pParams);
  // The process-wide flag that makes the next source refill pick the
  // rules' remembered source once.
  static void VSetReselectSourceFlag(BOOL fOn);
  static BOOL BReselectSourceFlag();

  // -- texts, help, recorded rectangles and the picture state (fttexts.cpp)
  void VSetControlTexts(CVPAGEPARAMS* pParams);
  // {control id, topic} pairs, -1 for no topic; the table ends with {0, 0}.
  static constexpr int kHelpTableSize = 74;
  void VBuildHelpTable(int (*paTable)[2], CVPAGEPARAMS* pParams);
  void VShowHelp(HWND hDlg, CVPAGEPARAMS* pParams, HWND hwndControl);
  void VOnContextMenu(HWND hDlg, CVPAGEPARAMS* pParams, HWND hwndClicked, LPARAM lParam);
  void VRecordControlRects();
  // The recorded rectangle of a control (dialog client coordinates).
  BOOL BGetRecordedRect(int iId, RECT* prc) const;
  void VUpdatePreviewState(CVPAGEPARAMS* pParams);

  // -- commands of the paper and quality controls and the buttons (ftcommands.cpp)
  // The result is the procedure's result (0, or the toolbox launch's).
  INT_PTR IOnCommand(HWND hDlg, CVPAGEPARAMS* pParams, WORD wId, WORD wCode);
  void VOnPrintQualityChanged(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnPaperSourceChanged(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnMediaTypeChanged(HWND hDlg, CVPAGEPARAMS* pParams);
  INT_PTR VSyncMediaDependentControls(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnPaperSizeSelChanged(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnBorderlessClicked(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnPicMendChanged(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnFactoryDefaults(HWND hDlg, CVPAGEPARAMS* pParams);

  // -- data
  HWND m_hDlg = nullptr;
  HMODULE m_hUIResourceModule = nullptr;  // the plug-in's, taken on WM_INITDIALOG
  void* m_pSheetBlock = nullptr;          // the 4 bytes from the sheet's heap
  CVSKETCHSTATE m_SketchState{};
  HWND m_hwndPreviewPort = nullptr;  // 442
  HWND m_hwndPreviewLand = nullptr;  // 441
  static constexpr int kCachedControlCount = 48;
  HWND m_ahControls[kCachedControlCount] = {};
  struct RecordedRect {
    int iId;
    RECT rc;
    int cx, cy;
  };
  static constexpr int kRecordedRectCount = 21;
  RecordedRect m_aRects[kRecordedRectCount] = {};
  // per entry (0 first page, 1 other pages = the page's paper, 2 back cover,
  // 3 last page, 4 front cover, 5 back and 6 front cover from feeder)
  int m_aiEntrySource[7] = {};
  int m_aiEntryMedia[7] = {};
  int m_aiEntryMediaId[7] = {};
  BOOL m_fTypeLocked = FALSE;
  BOOL m_fSourceLocked = FALSE;
  BOOL m_fMediaTypeTreePopup = FALSE;  // remembered-media mode
  BOOL m_fPaperSizeTreePopup = FALSE;  // remembered-size mode
  BOOL m_fPrintingHelp = FALSE;
  BOOL m_fPreserveLayout = TRUE;  // the "Preserve layout" box as last clicked
  HICON m_hWarningIcon = nullptr;
  void* m_pWorkBuffer = nullptr;  // LocalAlloc'd
  WCHAR m_szPaperDimensions[256] = {};

  // ---- end of the page section

  // ---- lists: paper size and type lists, resizing options, orientation,
  // ---- resizing and paper-saving commands, two-sided printing, pages per
  // ---- sheet and booklet
  //
  // The operations of this group the page calls; the lists group below
  // does the work (featureslistspage.cpp).
  void VFillPaperSizeCombo(HWND hCombo, CVPAGEPARAMS* pParams);
  void VApplyPaperSizeChoice(CVPAGEPARAMS* pParams);
  void VApplyPaperSizeRules(CVPAGEPARAMS* pParams);
  void VUpdatePaperDimensionsText(CVPAGEPARAMS* pParams);
  // The option index of a feature (or of the driver item dmPubId when the
  // feature is null) whose display name is the combo entry's text; -1 when none.
  int IFindOptionIndexOfComboText(LPCWSTR pszFeature, BYTE bDMPubID, HWND hCombo, int iEntry, CVPAGEPARAMS* pParams);
  BOOL BSetRenderResolutionTexts(CVPAGEPARAMS* pParams);
  void VRefreshCoversList(CCVUIContext* pContext, BOOL fRebuild);
  BOOL BHasDocumentPaperName(CVPAGEPARAMS* pParams);
  BOOL BSelectDocumentPaper(CVPAGEPARAMS* pParams);
  void VFillMediaTypeCombo(HWND hCombo, CVPAGEPARAMS* pParams);
  void VSelectCurrentMediaType(HWND hCombo, CVPAGEPARAMS* pParams);
  void VSelectMediaTypeByName(LPCWSTR pszName, CVPAGEPARAMS* pParams);
  void VRememberChosenMediaType(LPCWSTR pszName, CVPAGEPARAMS* pParams);
  void VShowResolutionInfo(HWND hDlg, CVPAGEPARAMS* pParams);
  void VFillFitToPaperCombo(CVPAGEPARAMS* pParams);
  void VSyncResizingControls(HWND hDlg, CVPAGEPARAMS* pParams, int iMode);
  void VSyncLayoutControls(HWND hDlg, CVPAGEPARAMS* pParams, int iMode);
  void VCacheResizingHandles(HWND hDlg);
  void VCacheLayoutHandles(HWND hDlg);
  void VArrangeControls(CVPAGEPARAMS* pParams);
  void VShowLayoutOptions(CVPAGEPARAMS* pParams);
  BOOL BIsPosterEntrySelected(HWND hCombo, CVPAGEPARAMS* pParams);
  void VApplyDiscLabelMediaLimits(CVPAGEPARAMS* pParams);
  void VUpdateBorderlessCenter(CVPAGEPARAMS* pParams);
  void VInitLayoutControls(CVPAGEPARAMS* pParams);
  void VInitResizingControls(CVPAGEPARAMS* pParams);
  void VEnablePageOrderControls(CVPAGEPARAMS* pParams);
  void VApplyDuplexLock(CVPAGEPARAMS* pParams);
  BOOL BGetPaperSizeNames(CVPAGEPARAMS* pParams);
  // The commands of the orientation, resizing and paper-saving controls;
  // TRUE when the control is one of them.
  BOOL BOnLayoutCommand(HWND hDlg, CVPAGEPARAMS* pParams, WORD wId, WORD wCode);
  BOOL m_fPosterEntrySelected = FALSE;
  int m_iPosterType = 0;
  int m_iResizingMode = 0;  // 0 actual size, 1 another paper, 2 by percent
  // The group's operations and states; the page's states it reads go in
  // before each operation and its own come back after.
  CCVFeaturesLists m_Lists;
  void VListsIn();
  void VListsOut();

  // ---- end of the lists section

  // ---- options: the custom print-quality options dialog and the
  // ---- preview-information page the Features pages open

  // ---- end of the options section
};
