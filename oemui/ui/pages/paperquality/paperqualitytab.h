// CCVPaperQualityTab: the Paper/Quality page object. The page's members are
// grouped by what they serve; each group keeps to its own section below.
// Operations of a group that is not built yet are reached through the
// page's own stand-ins, each named for what it does.
#pragma once

#include <string>

#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/device/alertwnd.h"
#include "oemui/ui/pages/features/custompqdlg.h"
#include "oemui/ui/pages/paperquality/addcustommediadlg.h"
#include "oemui/ui/pages/paperquality/custompaperdlg.h"
#include "oemui/ui/pages/paperquality/imageenhancedlg.h"
#include "oemui/ui/pages/paperquality/layoutmarginsdlg.h"
#include "oemui/ui/sketch/pagesketch.h"
#include "oemui/ui/xml/ctlwrappers.h"

class CCVOemUI;
class CCVStatusAlertSink;

class CCVUIContext;

class CCVPaperQualityTab : public CCVPropertyPage {
 public:
  // ---- the page: dialog procedure, state exchange, commands, sketch state,
  // ---- texts, help and alerts

  CCVPaperQualityTab();
  ~CCVPaperQualityTab() override;
  CCVPaperQualityTab(const CCVPaperQualityTab&) = delete;
  CCVPaperQualityTab& operator=(const CCVPaperQualityTab&) = delete;

  // The page's dialog procedure (pqpage.cpp).
  static INT_PTR CALLBACK IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
  // Poster printing on or off for the selected paper (the plug-in object's rule).
  static void VUpdatePosterPrinting(CVPAGEPARAMS* pParams);

  // ---- controls and options in step (pqstate.cpp)
  // Mode 0: controls from the options; mode 2: controls into the options.
  void VSyncControls(HWND hDlg, CVPAGEPARAMS* pParams, int iMode);
  void VInitControlsFromOptions(CVPAGEPARAMS* pParams);
  void VReadControlsToOptions(HWND hDlg, CVPAGEPARAMS* pParams);
  // PSM_CHANGED or PSM_UNCHANGED to the sheet; the quick-set comparison.
  void VNotifySheetIfChanged(HWND hDlg, CVPAGEPARAMS* pParams);
  LRESULT VResetCoverList(CVPAGEPARAMS* pParams);
  void VSnapshotCheckStates(CVPAGEPARAMS* pParams);
  // Selects the remembered media-type position in the media-type item.
  int VSetOption(CVPAGEPARAMS* pParams);

  // ---- the page's window (pqpage.cpp)
  BOOL BOnInitDialog(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnSetActive(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnKillActive(HWND hDlg, CVPAGEPARAMS* pParams);
  // PSN_APPLY: the page's result for the sheet (PSNRET_*).
  LONG_PTR LOnApply(HWND hDlg, CVPAGEPARAMS* pParams);
  BOOL BOnDrawItem(HWND hDlg, CVPAGEPARAMS* pParams, int iId, const DRAWITEMSTRUCT* pDraw);
  // The printed-on label 889 and the document-size label 890 (shown only
  // while the document is scaled) from the pending UI state.
  void VSetSizeLabels(CVPAGEPARAMS* pParams, BOOL fPrintedOn, BOOL fDocumentSize);
  void VCacheControlHandles(HWND hDlg);
  void VRecordControlRects();
  void VDrawFocusFrame();
  static LRESULT CALLBACK LSizeButtonWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  // The cached handle of a control of the page (null for one not cached).
  HWND HCtl(int iId) const;
  // The recorded rectangle of a control (dialog client coordinates); FALSE
  // for a control whose rectangle is not recorded.
  BOOL BGetRecordedRect(int iId, RECT* prc) const;

  // ---- the paper options (paperoptions.cpp)
  // Shows the Paper Options group's controls the printer and the selected
  // paper have and stacks them from the size list down.
  void VUpdatePaperOptionControls(CVPAGEPARAMS* pParams);
  // Shows the Margins button or the Extended Margins box as the size asks;
  // 1 when one of them shows.
  int VUpdateMarginTypeControls(CVPAGEPARAMS* pParams);

  // ---- the picture of the sheet (pqsketch.cpp)
  void VUpdatePreviewState(CVPAGEPARAMS* pParams);
  // Parts of the picture state the large-format Features page shares: the
  // roll (paper cut from a roll, the roll options) and the margin pair. The
  // source the device chose ("CVBidiInputBin") stands for the page's first
  // two source entries; with fBidiOnlyForAutoSelect only while the paper
  // source is "PrinterAutoSelect".
  void VFillRollState(CVPAGEPARAMS* pParams, CVSKETCHSTATE* pState, BOOL fBidiOnlyForAutoSelect = FALSE);
  void VFillMarginState(CVPAGEPARAMS* pParams, CVSKETCHSTATE* pState);
  // Parts of the picture state every page with the picture fills alike:
  // the document's paper (sPaper) and, fitted to another paper, that one's
  // size, from the sheet's paper table; the poster and its tiles, envelope,
  // banner and borderless paper.
  static void VFillPaperSizeState(const CCVUIContext& ctx, const PRIVATEDEVMODE& s, SHORT sPaper,
                                  const CVPAPERTABLE* pTable, CVSKETCHSTATE* pState);
  static void VFillPaperKindState(CCVUIContext& ctx, const PRIVATEDEVMODE& s, CVSKETCHSTATE* pState);

  // ---- texts, help and alerts (pqtexts.cpp)
  void VSetControlTexts(CVPAGEPARAMS* pParams);
  void VCreateTooltips(CVPAGEPARAMS* pParams);
  BOOL VSetupAlertArea(HANDLE hPrinter, HWND hDlg, CCVOemUI* pPlugin);
  // The help-topic table of the page: {control id, topic} pairs ending with {0, 0}.
  int IBuildHelpTable(CVPAGEPARAMS* pParams, int (*paTable)[2], int cMax);
  void VShowHelp(HWND hDlg, CVPAGEPARAMS* pParams, HWND hwndControl);
  void VOnContextMenu(HWND hDlg, CVPAGEPARAMS* pParams, HWND hwndClicked, LPARAM lParam);
  static void VLaunchAlertCommand(CCVOemUI* pPlugin, int iItem, LPCWSTR pszCommandLine);

  // ---- commands (pqcommands.cpp)
  void VOnShowPreviewClicked(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnBorderlessClicked(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnSketchClicked(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnOrientationRadio(HWND hDlg, CVPAGEPARAMS* pParams, int iId);
  // The special-pages settings of the printer's page-exceptions module.
  void VOnPageExceptionsSettings(HWND hDlg, CVPAGEPARAMS* pParams);
  // The DEVMODE value of a media-type option (0 when unknown).
  DWORD DwMediaIdOfItemOption(CVPAGEPARAMS* pParams, int iOption);
  BOOL BOnCommand(HWND hDlg, CVPAGEPARAMS* pParams, WORD wId, WORD wCode, HWND hwndControl);
  void VOnSliderMoved(HWND hDlg, CVPAGEPARAMS* pParams, HWND hwndSlider);
  // Redraws the union of two controls' rectangles (the sketch windows when
  // the second id is given).
  void VRedraw(HWND hDlg, CVPAGEPARAMS* pParams, int iFirst, int iSecond, BOOL fErase);
  void VRedrawSketch(HWND hDlg, CVPAGEPARAMS* pParams, BOOL fErase) {
    VRedraw(hDlg, pParams, 442, 441, fErase);
  }

  // ---- operations of the other groups the page calls until they are
  // ---- built: each does what the page can do without that group
  // Fills the paper-size, paper-source and paper-type lists (the lists'
  // own operations) and shows their selections.
  void VFillPaperListsFromItems(CVPAGEPARAMS* pParams);
  // Whether the selected paper has a borderless twin (the paper lists' check).
  BOOL BHasBorderlessCounterpart(CVPAGEPARAMS* pParams) { return BIsBorderlessCounterpart(pParams); }
  // The special-pages state (kind bit) of the selected special-pages entry.
  int IGetSelectedPageExceptionsState(CVPAGEPARAMS* pParams) {
    return VShowPageExceptionsState((int)SendMessageW(m_hExceptionsList, LB_GETCURSEL, 0, 0), pParams);
  }

  // ---- data
  HWND m_hDlg = nullptr;
  HMODULE m_hUIResourceModule = nullptr;  // the plug-in object's, taken on WM_INITDIALOG
  void* m_pSheetBlock = nullptr;          // the 4 bytes from the sheet's heap
  CVSKETCHSTATE m_SketchState{};
  HWND m_hwndPreviewPort = nullptr;
  HWND m_hwndPreviewLand = nullptr;
  static constexpr int kCachedControlCount = 72;
  HWND m_ahControls[kCachedControlCount] = {};
  CCVBitmapButton m_ConstraintButton;
  CCVIconListBox m_PageExceptionsList;
  struct RecordedRect {
    int iId;
    RECT rc;
    int cx, cy;
  };
  static constexpr int kRecordedRectCount = 42;
  RecordedRect m_aRects[kRecordedRectCount] = {};
  HWND m_hwndTooltip = nullptr;
  HWND m_hwndSizeDropList = nullptr;
  int m_iSliderPos = 0;
  int m_iPageExceptionsState = 0;
  int m_iMediaTypePos = 0;     // the page's media-type position
  BOOL m_fMediaTypeTreePopup = FALSE;
  BOOL m_fPaperSizeTreePopup = FALSE;
  BOOL m_fDefaultSize = FALSE;
  BOOL m_fPageExceptionsRefreshed = FALSE;
  BOOL m_fSameForm = TRUE;
  BOOL m_fConstraintGuard = TRUE;
  BOOL m_fPrintingHelp = FALSE;
  BOOL m_fCustomPQChanged = FALSE;
  BOOL m_fImageEnhancementModified = FALSE;
  BOOL m_fPageExceptionsEdited = FALSE;
  LPWSTR m_pszSavedMediaType = nullptr;   // LocalAlloc'd
  LPWSTR m_pszSavedPaperSize = nullptr;
  LPWSTR m_pszSavedPaperSource = nullptr;
  int m_iSavedPaperSourcePos = -1;
  CCVAlertWnd* m_pAlertWnd = nullptr;
  HICON m_hIcon = nullptr;
  WCHAR m_szRenderingResolution[256] = {};

  // ---- end of the page section

  // ---- paper source, covers, page exceptions, paper size and type lists,
  // ---- tree pop-ups and paper list changes

  // The page's list controls (null while the page has no window: the
  // simplified sheet keeps this object without one). The page procedure
  // hands its dialog over once it is created.
  void VAttachListControls(HWND hDlg);
  HWND m_hListsDialog = nullptr;
  HWND m_hSizeCombo = nullptr;      // 439
  HWND m_hSizeLabel = nullptr;      // 437
  HWND m_hSizeDimensions = nullptr; // 440
  HWND m_hTypeCombo = nullptr;      // 435
  HWND m_hTypeLabel = nullptr;      // 434
  HWND m_hSourceCombo = nullptr;    // 433
  HWND m_hSourceLabel = nullptr;    // 432
  HWND m_hCoverList = nullptr;      // 427
  HWND m_hDifferentPaper = nullptr; // 430
  HWND m_hCoverPrinted = nullptr;   // 431
  HWND m_hExceptionsLabel = nullptr;      // 438
  HWND m_hExceptionsList = nullptr;       // 436
  HWND m_hExceptionsSettings = nullptr;   // 493
  HWND m_hExceptionsConstraint = nullptr; // 1003

  // -- paper size and paper type lists (paperlists.cpp)
  void VOnMediaTypeChanged(CVPAGEPARAMS* pBlock);
  void VOnPaperSizeChanged(CVPAGEPARAMS* pBlock);
  BOOL VSelectMediaTypeItem(HWND hDlg, CVPAGEPARAMS* pBlock);
  void VFillMediaTypeList(CVPAGEPARAMS* pBlock, LPCWSTR pszName);
  void VFillPaperSizeCombo(HWND hCombo, CVPAGEPARAMS* pBlock);
  void VFillMediaTypeCombo2(HWND hCombo, CVPAGEPARAMS* pBlock);
  void VReselectMediaType(HWND hCombo, CVPAGEPARAMS* pBlock);
  void VSelectSizeByName(CVPAGEPARAMS* pBlock, LPCWSTR pszName);
  void ISelectDefaultPaperSize(CVPAGEPARAMS* pBlock);
  void VRepairResizeTarget(CVPAGEPARAMS* pBlock);
  BOOL VSelectDefaultSize(CVPAGEPARAMS* pBlock);
  BOOL IGetDefaultPaperSizeIndex(CVPAGEPARAMS* pBlock);
  void VSelectCustomSizeItem(CVPAGEPARAMS* pBlock);
  void VCommitPaperSizeChoice(CVPAGEPARAMS* pBlock);
  void VSelectPaperSize(CVPAGEPARAMS* pBlock);
  BOOL BGetDocumentPaperSizeName(CVPAGEPARAMS* pBlock, LPWSTR pszName);
  BOOL BIsBorderlessCounterpart(CVPAGEPARAMS* pBlock);
  BOOL VOnPaperSizeSelected(CVPAGEPARAMS* pBlock);
  void VSetPaperSizeDimensionsText(CVPAGEPARAMS* pBlock);
  int VFillMediaSubList(CVPAGEPARAMS* pBlock, LPCWSTR pszName);
  BOOL BIsMediaTypeSet(CVPAGEPARAMS* pBlock, LPCWSTR pszName);
  // The keyword of the feature's option with this display name (case
  // ignored); empty when none has it.
  static std::u16string SKeywordOfDisplayName(CCVUIContext* pContext, LPCWSTR pszFeature, LPCWSTR pszName);
  // The form of a loaded roll or sheet (inches); TRUE when one matches.
  BOOL VAddRollSizes(double dWidth, double dLength, LPWSTR pszName, BOOL* pfRotated);

  BOOL m_fTypeListRepair = FALSE;  // stored recent types are no longer options
  int m_iMissingTypePlaces = 0;
  BOOL m_fLoadedType = FALSE;      // large format: the recent types were topped up
  SHORT m_sDefaultPaperId = 0;
  WCHAR m_szSizeDimensions[256] = {};

  // -- paper source and covers (papersource.cpp). Entry kinds: 0 first
  // page, 1 other pages, 2 last page, 3 back cover, 4 front cover, 5 back
  // cover from feeder, 6 front cover from feeder.
  int IGetInputBinIndex(int iIndex, CVPAGEPARAMS* pBlock);
  int IFindInputSlotIndexOfBin(int iBin, CVPAGEPARAMS* pBlock);
  int IFindMediaTypeIndexById(int iId, CVPAGEPARAMS* pBlock);
  int IGetMediaTypeIdAt(int iIndex, CVPAGEPARAMS* pBlock);
  int IGetOptionIndexOfText(LPCWSTR pszFeature, BYTE bDMPubID, HWND hCombo, int iComboIndex, CVPAGEPARAMS* pBlock);
  void VSetInputBinOption(CVPAGEPARAMS* pBlock);
  void BGetInputSourceOption(CVPAGEPARAMS* pBlock);
  void VOnSourceChanged(CVPAGEPARAMS* pBlock);
  void VSelectSourceCombo(CVPAGEPARAMS* pBlock);
  void BIsFeatureLocked(CVPAGEPARAMS* pBlock);
  void VFillMediaTypeCombo(CVPAGEPARAMS* pBlock);
  void VFillCoverMediaTypeCombo(CVPAGEPARAMS* pBlock);
  void VFillBackCoverMediaTypeCombo(CVPAGEPARAMS* pBlock);
  void VFillPaperSourceForCover(CVPAGEPARAMS* pBlock, int iSource, int iType, BOOL fFromList);
  int VFillCoverSourceCombo(CVPAGEPARAMS* pBlock);
  void VOnCoverListSelChange(CVPAGEPARAMS* pBlock);
  void VApplyCoverEntry(CVPAGEPARAMS* pBlock, int iKind);
  void VOnCoverMediaChanged(CVPAGEPARAMS* pBlock);
  int VOnCoverListSelChange2(CVPAGEPARAMS* pBlock);
  void VOnCoverChecked(CVPAGEPARAMS* pBlock);
  void VOnBackCoverChecked(CVPAGEPARAMS* pBlock, int iValue);
  void VOnCoverListDblClk(CVPAGEPARAMS* pBlock, int iValue);
  int IGetSelectedEntryMediaIndex(CVPAGEPARAMS* pBlock);
  void VFocusCoverList(CVPAGEPARAMS* pBlock, HWND hDlg);
  int VDrawCoverListItem(LPCWSTR pszFeature, const DRAWITEMSTRUCT* pDraw, HWND hList, CCVUIContext* pContext);
  int VFillCoversCombo(CCVUIContext* pContext, BOOL fRefill);
  int VAddCoverItems(CCVUIContext* pContext, BOOL fAdd, LPCWSTR pszText, int iIndex);
  int IGetCoverEntryKind(LPCWSTR pszText, CCVUIContext* pContext);
  void VResetCoverFeederOptions(CVPAGEPARAMS* pBlock);
  // The kind of the list's selected entry, -1 without a selection.
  int ISelectedCoverKind(CVPAGEPARAMS* pBlock);
  void VRefillTypeCombo(CVPAGEPARAMS* pBlock);
  // The process-wide mark of a paper-size change (see VFillCoverSourceCombo).
  static void VSetPaperSizeChangedFlag(BOOL fOn);

  // per slot (0 first page, 1 other pages = the page's own choice, 2 back
  // cover, 3 last page, 4 front cover, 5 back and 6 front cover from feeder)
  int m_aiSlotSource[7] = {};
  // Whether the page's own source is one of the first two options of the
  // source list (the driver's and the printer's own choice), whose tray the
  // device's report decides.
  BOOL BIsAutomaticSource() const { return m_aiSlotSource[1] == 0 || m_aiSlotSource[1] == 1; }
  int m_aiSlotType[7] = {};
  int m_aiSlotTypeId[7] = {};
  BOOL m_fFirstPageDiffers = FALSE;
  BOOL m_fOtherPagesDiffers = FALSE;
  BOOL m_fLastPageDiffers = FALSE;
  BOOL m_fFrontFeederMark = FALSE;
  BOOL m_fFrontCoverMark = FALSE;
  BOOL m_fBackCoverMark = FALSE;
  BOOL m_fBackFeederMark = FALSE;
  BOOL m_fSourceLocked = FALSE;
  BOOL m_fTypeLocked = FALSE;
  int m_iBackFeederIndex = 0;   // option of "Back_Cover_from_Feeder_InputBin"
  int m_iFrontFeederIndex = 0;  // option of "Front_Cover_from_Feeder_InputBin"
  HICON m_hCoverMarkIcon = nullptr;

  // -- the tree pop-ups' selection by display name (treepopups.cpp)
  int IGetSourceOptionIndex(CVPAGEPARAMS* pBlock, LPCWSTR pszName);
  int VSelectPaperSizeItem(CVPAGEPARAMS* pBlock, LPCWSTR pszName);
  void VEnablePopupItem(HWND hPopup, int (*paHelp)[2], CVPAGEPARAMS* pBlock);

  // -- a new choice in the source (433), type (435) and size (439) combos
  // (paperchanges.cpp): the page procedure calls these on CBN_SELCHANGE.
  void VOnPaperSourceSelChange(HWND hDlg, CVPAGEPARAMS* pBlock);
  void VOnMediaTypeSelChange(HWND hDlg, CVPAGEPARAMS* pBlock);
  void VOnPaperSizeSelChange(HWND hDlg, CVPAGEPARAMS* pBlock);
  // TRUE when the plug-in's constraint check lets the feature's option stand.
  BOOL BCheckListChoice(HWND hDlg, CVPAGEPARAMS* pBlock, LPCWSTR pszFeature);

  // -- page exceptions (pageexceptions.cpp)
  void VUpdatePageExceptionsControls(CVPAGEPARAMS* pBlock);
  void VFillPageExceptionsList(CVPAGEPARAMS* pBlock);
  int VShowPageExceptionsState(int iIndex, CVPAGEPARAMS* pBlock);
  int IFindPageExceptionEntry(int iKind, CVPAGEPARAMS* pBlock);
  void VSwapInPageExceptionControls();
  int m_iPageExceptionKind = 0;  // kind bit of the exception whose settings were opened last

  // ---- end of the lists section

  // ---- paper options and custom-size limits, loaded paper status, the
  // ---- print-quality group and the page's sub-dialogs

  // The custom paper size dialog the page opens (also used by the Features
  // pages through this object).
  CCVCustomPaperSizeDlg m_CustomPaperDlg;
  // The custom print-quality options dialog behind the "Settings..." button.
  CCVCustomPQOptionsDlg m_CustomPQDlg;
  // The quality group's macros after a change that may move the quality,
  // with the warning of the finest resolution; FALSE when they could not run.
  static BOOL VRunQualityGroupMacros(CCVUIContext& ctx, CCVXmlRules* pRules);
  // The margins and layout dialog of large-format printers.
  CCVLayoutMarginsDlg m_LayoutMarginsDlg;
  // The photo adjustments dialog.
  CCVImageEnhancementDlg m_ImageEnhancementDlg;
  // -- what the printer reports as loaded (loadedpaper.cpp)
  BOOL BIsUnknownStatusText(LPCWSTR pszText);
  BOOL BIsUnloadedStatusText(LPCWSTR pszText);
  // The device's answers are current ("ACXStatus" 3); TRUE without a parameter copy.
  BOOL BIsBidiStatusAvailable(CVPAGEPARAMS* pParams);
  // Current answers, and no input whose media name and type are both unknown.
  BOOL BIsDeviceReportUsable(CVPAGEPARAMS* pParams);
  // Selects the printer's tray choice of the first input with known media.
  BOOL BSyncBidiInputBin(CVPAGEPARAMS* pParams);
  // Marks the paper types loaded in the rolls "(loaded on printer)".
  void VAppendLoadedMediaTypes(CVPAGEPARAMS* pParams);
  void VShowLoadedPaperInfo(CVPAGEPARAMS* pParams);
  void VShowRollInfo(CVPAGEPARAMS* pParams);
  void VApplyRollOptionRules(CVPAGEPARAMS* pParams);
  // The status block when the printer's report can be shown, else hidden.
  void VShowLoadedPaperStatus(CVPAGEPARAMS* pParams);
  // Whether the loaded-paper block (902, 903) has something to show: a
  // large-format printer configured from a device whose report is usable.
  bool BShowsLoadedPaperStatus(CVPAGEPARAMS* pParams);
  std::u16string SInputCaption(const std::u16string& input, const std::u16string& previous);
  std::u16string SLoadedLine(CVPAGEPARAMS* pParams, CCVUIContext& ctx, const std::u16string& caption,
                             const std::u16string& prefix, bool fManualFeed, bool* pfWidthMissing);
  void VDrawLoadedHeading();

  // The notice before the colour-management program defines a custom paper.
  CCVAddCustomMediaDlg m_AddCustomMediaDlg;
  // The program's command line: its path, the printer, the user's locale
  // and "add_paper", each quoted, into m_szColorCommand. TRUE when the
  // program is registered; FALSE (nothing to start) otherwise, or when a
  // part holds a quote or the line does not fit.
  BOOL BBuildColorCenterCommand(CVPAGEPARAMS* pParams, CCVOemUI* pPlugin);
  static constexpr int kColorCommandCch = 260;
  WCHAR m_szColorCommand[kColorCommandCch] = {};

  // The custom-size limits (tenths of a millimetre) into the working private
  // DEVMODE and the UI state: from the helper document's first roll-sheet
  // entry, else built-in defaults; on a roll input the largest width is the
  // roll's (the user's override, or the narrowest loaded roll the device
  // reports). FALSE without the UI context or its parameter block.
  static BOOL BComputeCustomSizeLimits(CCVPaperQualityTab* pPage, CVPAGEPARAMS* pParams);
  // Snaps a width (inches) within 0.1 inch of a standard roll width to it.
  static void VGetStandardRollWidths(float* pfWidth);

  // -- the print-quality group (pqquality.cpp)
  // Which of the group's features the printer has.
  struct CVPQPRESENCE {
    BOOL fQualityGroup;      // the helper document is loaded and "PrintQualityGroup" exists
    BOOL fGloss;             // "PrintFinish" on its box
    BOOL fEconomode;         // "Economode" ("JCLEconomode" for PostScript) on its box
    BOOL fOptimizeFor;
    BOOL fMaximumDetail;
    BOOL fImageEnhancement;  // any of the photo adjustments
    BOOL fQuietPrinting;
  };
  // The whole group from the current options: presence, layout, the
  // standard/custom choice with its slider or the quality list, the
  // image-enhancement button.
  void VUpdatePrintQualityControls(CVPAGEPARAMS* pParams);
  // The resolution notes below the quality group's lowest choice, the group
  // grown to hold them.
  void VStackQualityNotes();
  void VGetPQFeaturePresence(CVPAGEPARAMS* pParams, CVPQPRESENCE* pPresence);
  // Shows, hides and stacks the group's controls, then places the paper
  // options below them.
  void VLayoutPrintQualityGroup(const CVPQPRESENCE* pPresence, CVPAGEPARAMS* pParams);
  // The printer offers the standard/custom choice ("CVQKDPQSettings").
  static BOOL BHasQKDPQSettings(CVPAGEPARAMS* pParams);
  // The quality list's choice as the rules' current quality-group keyword.
  BOOL VSelectPQGroupItem(HWND hDlg, CVPAGEPARAMS* pParams);
  // Whether the slider macros' first row (no paper type) applies: the
  // printer lacks the "MediaType" feature (this page), or the caller's page
  // shows no paper-type item (the Printing Shortcuts page).
  enum class SliderMedia { Printer, PageHasItem, PageHasNone };
  // Brings the slider's stop ("CVSlider") to the current quality group
  // under the standard options, and the standard quality to what prints.
  void VAlignSliderWithQualityGroup(CVPAGEPARAMS* pParams);
  // "StandardPrintQuality" as the standard quality of the printed quality,
  // on printers whose slider has its own stop ("CVSlider").
  static void VSelectStandardQualityOfPrinted(CVPAGEPARAMS* pParams);
  // The index in "PrintQuality" of the current quality; -1 when unknown.
  static int ISelectSliderPosition(CVPAGEPARAMS* pParams, SliderMedia media = SliderMedia::Printer);
  // The slider macros of the current media group, then "macro_PQGroup".
  static void VRunSliderPosMacro(CVPAGEPARAMS* pParams, SliderMedia media = SliderMedia::Printer);
  static void VRunSliderMacro(CVPAGEPARAMS* pParams, SliderMedia media = SliderMedia::Printer);
  void VUpdateStandardPQOptions(CVPAGEPARAMS* pParams);
  void VUpdateGlossEnhancer(CVPAGEPARAMS* pParams);
  // The printer's paper-list entry of the current media type (-1 none);
  // keeps its profile count.
  int IGetPaperListIndex(CVPAGEPARAMS* pParams);
  unsigned IGetProfileCount(CVPAGEPARAMS* pParams) const { (void)pParams; return m_uProfileCount; }
  // "Off" (level 0), "EconoMode" (1) or "WholePage" among the gloss
  // enhancer's options; -1 when absent.
  static int IGetGlossOptionIndex(CVPAGEPARAMS* pParams, int iLevel);
  // What the matching paper-list entry (found = 1) allows.
  void VOnMaximumDetail(CVPAGEPARAMS* pParams, int iEntry, int fFound, int iProfile);
  void VDisableAutoCutterBox(CVPAGEPARAMS* pParams, int iEntry, int fFound);
  void VSelectMorePassesFromProfile(CVPAGEPARAMS* pParams, int iEntry, int fFound, int iProfile);
  void VSelectGlossEnhancerFromProfile(CVPAGEPARAMS* pParams, int iEntry, int fFound, int iProfile);
  // The option's index (case ignored); 0 when absent.
  static int IFindOptionIndexByName(CVPAGEPARAMS* pParams, LPCWSTR pszFeature, LPCWSTR pszOption);
  // Black-only printing turns to high quality while the gray lock holds.
  static void VUpdateGrayscale(CVPAGEPARAMS* pParams);
  static void VRunOptimizeForMacro(CVPAGEPARAMS* pParams);
  // The three resolution pairs; FALSE (nothing changed) without "PQDPI".
  BOOL VFillResolutionTexts(CVPAGEPARAMS* pParams);
  void VSetRenderingResolutionText(CVPAGEPARAMS* pParams);
  // The rendering-resolution label; TRUE when the resolution has a name.
  BOOL VUpdateResolutionWarning(CVPAGEPARAMS* pParams, BOOL fAllowPopup);
  void VSetPrintingResolutionText(CVPAGEPARAMS* pParams);
  void VShowPreviewOptions(CVPAGEPARAMS* pParams);
  unsigned m_uProfileCount = 0;
  BOOL m_fSingleProfile = FALSE;

  // ---- end of the options section
};
