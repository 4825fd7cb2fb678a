// CCVUIContext: the UI context that keeps options and controls consistent.
// The plug-in object embeds one for its whole life (the persistent
// context); each property-sheet callback builds a temporary one on its
// stack that works on the persistent context's UI state block. The pages
// and the callbacks reach it through their parameter blocks.
//
// The plug-in object (core/) declares it; its rule families live in files of
// their own in rules/:
//   uicontext.cpp     the class, the UI state copy, saved selections
//   printerdata.cpp   the printer-data tables the other modules read
//   duplexrules.cpp   automatic and manual duplex
//   paperrules.cpp    paper size, trays, custom sizes, keyword-to-id lookups
//   featurequeries.cpp feature queries and finishing codes
//   rulesglue.cpp     media groups, custom-size limits and roll limits
//                     through the helper document's rules object
//   rollitems.cpp     roll-media device items and the roll width of a job
//   jobpath.cpp       RAW spooling, bitmap mode, mirror, page positions,
//                     push buttons
//   installable.cpp   installable options, job storage and the device items
#pragma once

#include <string>

#include "common/devmode.h"
#include "common/uibase.h"
#include "common/watermarkpool.h"
#include "platform/windows.h"

struct CVSHEETINFO;
struct CVSKETCHSTATE;
class CCVXmlRules;
class CCVOemUI;

// Codes of CCVUIContext::IGetPageIndex.
enum : int {
  CV_PAGE_COLOR = 1,
  CV_PAGE_JOBSTORAGE = 2,
  CV_PAGE_JOBSTORAGE_2 = 3,
  CV_PAGE_OUTPUT = 4,
  CV_PAGE_FINISHING = 5,
  CV_PAGE_EFFECTS = 6,
  CV_PAGE_PAPERQUALITY = 7,
  CV_PAGE_SHORTCUTS = 9,
  CV_PAGE_SERVICES = 10,
  CV_PAGE_SPARE = 11,
  CV_PAGE_FEATURES = 12,
  CV_PAGE_FEATURES_QKD = 13,
  CV_PAGE_COUNT = 14,
};

// Option indexes saved when the document sheet opens and re-selected when
// the user reverts the items (-1: the feature had no item then).
struct CVSAVEDSELECTIONS {
  int iEconomode = -1;
  int iOHTInterleave = -1;
  int iPrintFinish = -1;
  int iEmulateTonerlineMargins = -1;
  int iSymmetricMargins = -1;
  int iCMYKInks = -1;
  int iColor = -1;  // also written on every document-page activation
  int iOutputBin = -1;
  int iStapling = -1;
  int iMaximumDetail = -1;
  int iOptimizeFor = 1;
  int iRedEyeReduction = -1;
  int iEdgeBoost = -1;
  int iBorderLessPhoto = -1;
  int iBorderLessAutoFit = -1;
};

class CCVUIContext;

// A node of the colour-preset list: a group header (kind 1), a sub-setting
// (kind 2) or an option (kind 3); 0 when it was not filled.
struct HueGuardOptionNode {
  int iKind;
  int iIndex;  // kind 2: the item's selection - 3; else -1
  WCHAR szName[80];
  WCHAR szOptionName[256];
  int iNumber1;
  int iNumber2;
  WCHAR szText[80];
  HueGuardOptionNode* pNext;
  HueGuardOptionNode* pPrevious;
};
// The parallel list of the preset nodes' indexes.
struct PresetIndexNode {
  int iIndex;
  PresetIndexNode* pNext;
  PresetIndexNode* pPrevious;
};

// The device status a port leaves in "CVSTSSTR": entry 0 a byte, the others
// one hexadecimal digit each.
struct CVSTATUSRECORD {
  int aiEntry[13];
};

inline constexpr size_t CV_SELECTION_CACHE_COUNT = 75;

// What the rules learn from the printer's device. The device part provides
// it (PGetDeviceAccess); the plug-in core hands it to its persistent
// context, and the callbacks pass it on to their temporary ones. A context
// without it treats the device as unreachable.
class ICVDeviceAccess {
 public:
  virtual ~ICVDeviceAccess() = default;
  // The device-configuration installer is one of the driver's dependent
  // files: the device can be asked for its configuration at all.
  virtual BOOL BHasInstallerComponent(HANDLE hPrinter, LPCWSTR pszPrinter) = 0;
  // The spooler's bidirectional answers for the printer: the pen status (0
  // without an answer), the duplex unit and the input bin (-1 without an
  // answer; 1 installed). A null pointer's question is not asked. FALSE,
  // with nothing asked, when no query can be bound to the printer.
  virtual BOOL BAskSpooler(LPCWSTR pszPrinter, int* piPenStatus, int* piDuplexUnit, int* piInputBin) = 0;
  // The update a user asks for in the printer properties (AutoConfiguration
  // "INSTALLED"): the device's answers applied to the sheet's items; TRUE
  // when options were applied.
  virtual BOOL BUpdateFromPrinterProperties(OEMCUIPPARAM* pCopy, CCVXmlRules* pRules, CCVUIContext* pPersistent) = 0;

  // ---- the plug-in's auto-configuration (with its helper document's rules
  // and the driver's interface)
  // The installation's sheet with automatic configuration on: the
  // device-communication components, one question to the device and what
  // its rolls (or trays) hold; a device that gives no answer leaves the roll
  // values "unknown". The status of the attempt is stored.
  virtual void VConfigureAtInstallation(CCVOemUI* pPlugin, OEMCUIPPARAM* pCopy, LPCWSTR pszPrinterName,
                                        HANDLE hPrinter) = 0;
  // Answers an update stored without a sheet (installation, the ticket
  // provider) applied to the installable options and trays.
  virtual void VApplyStoredDeviceValues(CCVOemUI* pPlugin, OEMCUIPPARAM* pCopy, LPCWSTR pszPrinterName,
                                        HANDLE hPrinter) = 0;
  // The device asked what its rolls (or trays) hold, shown in the roll
  // values and items; without an answer the values go back to "unknown".
  virtual void VRefreshLoadedMedia(CCVOemUI* pPlugin, OEMCUIPPARAM* pParam) = 0;
  // A printer event's installer run (see VConfigureAtInstallation) with one
  // update from the device, without a sheet.
  virtual void VInstallComponentsAndUpdate(CCVOemUI* pPlugin, LPCWSTR pszPrinterName, HANDLE hPrinter) = 0;
};

// The device part's one instance (it keeps no state of its own).
ICVDeviceAccess* PGetDeviceAccess();

// Launches a command line; a failed start is shown in a message box.
BOOL BLaunchCommandLine(LPCWSTR pszCommandLine);
// "CustomMediaSelected" of the user's media list; -1 when missing.
int BReadCustomMediaSelected();
// 0 older or unknown, 1 Windows 5.0, 2 5.1, 3 5.2, 4 later.
int IGetOSVersionClass();

// The roll limits of the helper document as the page sketch takes them:
// MinJobPageWidth, MaxJobPageWidth, the roll width of the job (in the
// RollRealWidth place), MinJobPageHeight, MaxJobPageHeight; inches as text.
struct CVROLLLIMITTEXTS {
  std::u16string aszText[5];
};

// A paper of the printer's paper list as the media naming takes it: its
// display name and its kind (the paper's category).
struct CVMEDIARECORD {
  LPCWSTR pszName;
  LPCWSTR pszKind;
};

// The OEM user data of the document items (on the sheet heap, built by the
// plug-in core).
struct CVDOCITEMUSERDATA {
  CCVUIContext* pContext;  // the persistent context
  CVSHEETINFO* pSheetInfo;  // the printer capability lists
  CCVXmlRules* pRules;
  PRIVATEDEVMODE* pUIState;  // the persistent context's UI state block
  CCVOemUI* pPlugin;
};

// The OEM user data of the device items.
struct CVDEVITEMUSERDATA {
  HMODULE hStringModule;
  WCHAR szHelpPath[256];
  CCVUIContext* pContext;
  CCVOemUI* pPlugin;
};

class CCVUIContext : public CCVUIBase {
 public:
  CCVUIContext();
  ~CCVUIContext() override;
  CCVUIContext(const CCVUIContext&) = delete;
  CCVUIContext& operator=(const CCVUIContext&) = delete;

  // ---- data (m_pOEMUIParam, the context's copy of the sheet's parameter
  // block, is the UI base's)
  void* m_apWorkBuffers[3] = {};  // LocalAlloc'd by rule methods; freed here
  LPWSTR m_apszSliderValueNames[3] = {};  // from the sheet's heap (BShowSliderValuesOnItems)
  int m_iHighestPageIndex = -1;   // highest page position reported on activation
  LONG m_lScaleInStep = -1;       // the percentage both scale controls last showed; -1 not yet compared
  OEMCUIPPARAM* m_pCallerOEMUIParam = nullptr;  // the block as the caller passed it
  DWORD m_dwPDLType = 0;                        // CV_PDL_*
  WCHAR m_szHelpFile[256] = {};
  HICON m_hConstraintIcon = nullptr;  // destroyed here
  CVSAVEDSELECTIONS m_SavedSelections;
  BOOL m_fMinimizeMarginsChanged = FALSE;  // the "CVMinimizeMargins" pair
  int m_iMinimizeMarginsSaved = 0;
  BOOL m_fMinimizeMarginsPage = FALSE;     // set and tested by the pages
  PRIVATEDEVMODE m_UIState{};              // the pages' image (persistent context only)
  PRIVATEDEVMODE* m_pUIState = nullptr;    // the image in use
  PRIVATEDEVMODE* m_pQuickSetImage = nullptr;  // for the quick-set comparison
  BOOL m_fSendHardwareOff = FALSE;
  BOOL m_fCaptionAppended = FALSE;
  int m_iBookletSelection = 0;  // the Finishing page's booklet choice until the page is left
  // what the person chose on the pages: preserve layout (and its value) and
  // the symmetric margins
  BOOL m_fPreserveLayoutSetByUser = FALSE;
  BOOL m_fPreserveLayoutValue = FALSE;
  BOOL m_fSymmetricMarginsSetByUser = FALSE;
  // Saved selections of the driver items (kind 1 all items, kind 2 trays);
  // LocalAlloc'd on first use, freed by the core when the sheet closes.
  void* m_pSheetBuffer1 = nullptr;
  void* m_pSheetBuffer2 = nullptr;
  CCVXmlRules* m_pRules = nullptr;
  ICVDeviceAccess* m_pDevice = nullptr;  // not owned; null: no device to ask
  BOOL m_fDuplexUnitComputed = FALSE;  // the duplex-unit answer, once computed
  BOOL m_fDuplexUnitAvailable = TRUE;
  BOOL m_fPreviewAllowed = TRUE;
  // ---- set by the plug-in core
  BOOL m_fEmulateTonerlineMargins = FALSE;
  BOOL m_fSymmetricMargins = FALSE;
  BOOL m_fMinimizeMargins = FALSE;
  BOOL m_fAlignMarginsForMD = FALSE;
  BOOL m_fDeviceWebPageAvailable = FALSE;
  BOOL m_fRightToLeft = FALSE;
  int m_iStartPage = -1;  // the sheet's start page among the plug-in's pages, -1 the Advanced page
  BOOL m_fOutputAccessory = FALSE;
  BOOL m_fAccountingPage = FALSE;
  BOOL m_fShowJobStorageDialog = FALSE;
  DWORD m_dwCustomWidth = 0;  // thousandths of a millimetre
  DWORD m_dwCustomLength = 0;

  // ---- the UI state and saved selections (uicontext.cpp)
  // Copies the layout words of the UI state into the working DEVMODE.
  void VCopyUIStateToDevmode();
  // Saves the option indexes of the revertible features (persistent context).
  void VSaveSelections();
  // Re-selects the saved indexes on this context's items; TRUE when any
  // selection changed.
  BOOL BRestoreSavedSelections(CCVUIContext* pPersistent);
  // 5 without a parameter block, the finder's code when the item is
  // missing, 3 when the index is out of range or already selected, else the
  // selection's code.
  int ISelectOptionIfChanged(LPCWSTR pszFeature, int iIndex);
  // Saves the selection of every driver item (kind 1) or of the tray items
  // (kind 2, only items 0.."CVTrayCount" with fTraysOnly).
  int ISaveItemSelections(int iKind, BOOL fTraysOnly = FALSE);
  void VSaveTraySelectionsIfInstalled(HANDLE hPrinter, BOOL fTraysOnly);
  // The process-wide last paper selection of the document sheets, kept per
  // printer so that sheets of different printers do not mix; -1 when none.
  static LONG LGetLastPaperSelection(LPCWSTR pszPrinter);
  static void VSetLastPaperSelection(LPCWSTR pszPrinter, LONG lSel);

  // ---- printer-data tables (printerdata.cpp)
  BOOL BWriteDuplexPaperConstraints();
  BOOL BWriteDuplexMediaConstraints();
  BOOL BWriteALMPaperConstraints();
  BOOL BWriteCustomPaperRanges();
  BOOL BWriteResolutionList();
  // Writes only the limits that the "CustomSize" macros set. Always TRUE.
  BOOL BWriteCustomSizeLimits(HANDLE hPrinter, CCVXmlRules* pRules);
  BOOL BWriteCombinedMediaStatus();
  void VWriteCustomRange();
  BOOL BWriteNotifyDate(HANDLE hPrinter);

  // ---- duplex (duplexrules.cpp)
  BOOL BIsDuplexUnitAvailable(BOOL fUpdate);
  BOOL BIsManualDuplexAvailable();
  int IGetAutoDuplexUnitUse();
  int ISelectDuplexItem(int iDuplex);
  void VUpdateDuplexSelection();
  void VSetManualDuplexOption(BOOL fOn);
  void VResolveCustomSizeDuplex();
  void VSetStraightPaperPath(BOOL fOn);
  void VResetDuplexStateWhenUnavailable(PRIVATEDEVMODE* pdm, DEVMODEW* pPublic, PRIVATEDEVMODE* pSaved);
  BOOL BLoadManualDuplexDialogItems();
  BOOL BLoadManualFeedOrientation();
  void VLoadOutputBinOrientation();
  void VSelectItemOptionKeepMark(BYTE bDMPubID, int iIndex);
  // The source-item option of a DeviceCapabilities bin id (0 when its name
  // is no option); FALSE when the id is not a bin of the printer.
  BOOL BFindPaperSourceIndex(WORD wBinId, int* piIndex);
  // With a constrained colour space, commits a constrained media or (else)
  // print-quality selection again so the core re-checks it.
  int IRenotifyConstrainedSelections();

  // ---- paper (paperrules.cpp)
  void VGetActualCustomRange(DWORD* pdwWidth, DWORD* pdwLength);
  BOOL BIsScaleFromLargePaperInstalled();
  BOOL BIsPaperLargerThanRange(const CVSHEETINFO* pInfo);
  BOOL BIsEnvelopeSelected();
  BOOL BIsPaperSizeTreeviewPopup();
  BOOL BHasQKDPaperSizeTreeview();
  BOOL BIsBannerPaperSelected();
  BOOL BIsUnnamedBannerPaper(LPCWSTR pszKeyword, LPCWSTR pszName);
  BOOL BIsBorderlessPaperSelected();
  // A banner paper, or a borderless one other than a postcard, prints one
  // page a side on one side at full size: booklet, duplex, pages per sheet,
  // scaling and poster printing (`pszPosterFeature`) are turned off, a
  // banner's page order reversed. FALSE, and nothing changed, for other
  // papers.
  BOOL BSetUpEdgeToEdgePage(LPCWSTR pszPosterFeature);
  int IGetCustomSizeDuplexRange();
  BOOL BGetHalfSizePaperName(LPWSTR* ppszName);
  void VUpdateSelectedPaperId();
  void VHideOversizedTrayPapers();
  void VHideTrayPapersOutsideRange();
  void VCheckPosterPrintingConstraints(const CVSHEETINFO* pInfo, PRIVATEDEVMODE* pState);
  void VGetPaperSizeTreeviewRange(DWORD* pdwFirst, DWORD* pdwSecond);
  int IGetPaperTreeviewCount();
  int IGetMediaTreeviewCount();
  BOOL BHasSeveralPaperSources();
  // Whether the paper entries of the UI state (the first page's, the other
  // pages', the back cover's and the four sources' paper source and type,
  // as far as the pages show them, and the entries' switches) differ from
  // those of `saved`.
  BOOL BPaperEntriesDiffer(const PRIVATEDEVMODE& saved);
  BOOL BIsPageSizeCustomForm();
  static BOOL BIsBinNameKnown(LPCWSTR pNames, DWORD cNames, LPCWSTR pszName);  // 24-character names
  // With the watermark flag the watermark goes off instead of the poster.
  void VTurnOffPosterPrinting(BOOL fWatermark, LPCWSTR pszName);
  void VUpdateMediaWidthSensor(int iMode, LPCWSTR pszPaper);
  // Keyword-to-id lookups against the printer's DeviceCapabilities lists.
  BOOL BLookupPaperSizeId(LPCWSTR pszKeyword, DWORD* pdwId);
  BOOL BLookupMediaTypeId(LPCWSTR pszKeyword, DWORD* pdwId);
  BOOL BLookupPaperSourceBinId(LPCWSTR pszKeyword, DWORD* pdwId);

  // ---- feature queries (featurequeries.cpp)
  int IGetStapleLocationCode();
  int IGetAccessoryOutputBinCode();
  int IGetPunchCode();
  int IGetFoldCode();
  // A fold selected beside a staple or a punch goes back to no fold, as the
  // Output page keeps them apart (CVFoldWithoutClash); TRUE when it did.
  BOOL BResolveFoldingClash();
  int IGetPunchUnitType();
  // The finishing the page sketch draws: the staple, punch and fold codes
  // above and the kind of stapler of the accessory output bin.
  void VFillSketchFinishing(CVSKETCHSTATE* pState);
  // The margin pair of "CVPrintWithMargins" as the page sketch draws it;
  // clipping by the margins draws the page borderless, and so does no
  // margins with the borderless item, which then decides the borderless
  // state (or, with `fKeepBorderless`, only turns it on).
  void VFillSketchMargins(CVSKETCHSTATE* pState, bool fKeepBorderless);
  static int IMapSketchLayoutCode(int iCode);
  static int IGetScalingType(DWORD dwFitToPage, int iScale) {
    return dwFitToPage == 1 ? 1 : (dwFitToPage == 0 && iScale != 100 ? 2 : 0);
  }
  BOOL BIsWatermarkInstalled();
  BOOL BIsBookletInstalled();
  BOOL BIsFirstPageChoiceInstalled();
  BOOL BIsMediaTypeTreeviewPopup();
  BOOL BHasRotate180Item();
  // Turns the pages of the UI state by 180 degrees or straightens them
  // (its flag and the option together).
  void VSetRotate180(BOOL fOn);
  BOOL BHasTransverseItem();
  BOOL BHasMirrorPrintItem();
  BOOL BIsPosterPrintingAvailable();
  int IGetEconomodeState();
  BOOL BGetPosterTiles(int* piType);
  BOOL BUpdateMailboxModesItem();
  BOOL BLoadVendorLogo();
  void VSetColorModeForQualityGroup();
  // Whether the colour mode is the print-quality group's (a raster printer
  // whose draft group prints in grayscale): its item then says what the
  // group prints, not what the person chose, which the UI state's grey
  // word keeps.
  bool BColorModeFollowsQualityGroup();
  // Whether the job prints in grey as the settings `s` stand: the person's
  // grey, or the grayscale of a quality group that sets the colour mode
  // (what the page sketches show).
  BOOL BPrintsInGray(const PRIVATEDEVMODE& s);
  // Whether the job prints in grey only because of its quality group (the
  // person chose colour in `s`): the Color page then shows the grey the
  // group prints and holds the colour choices until another quality is
  // chosen.
  BOOL BQualityGroupHoldsGray(const PRIVATEDEVMODE& s);
  int ISetPageOrderItems(int iReverse);
  int ISelectHighQualityOption(LPCWSTR pszFeature);
  BOOL BGetMediaGroupSizes(LPWSTR* ppszText);

  // ---- rules-engine glue (rulesglue.cpp)
  BOOL BIsMediaInGroup(LPCWSTR pszGroup, BOOL fMapUserMedia);
  void VGetMediaGroupOfMedia(LPWSTR* ppszGroup);
  void VApplyMaximumDetailRule();
  void VApplyRulesDefaultOptions(CCVXmlRules* pRules);
  BOOL BCheckRollWidthRange(CCVXmlRules* pRules, LPWSTR pszWidth);
  void VGetOptionViaRules(CCVOemUI* pPlugin, LPCWSTR pszFeature, LPWSTR pszOut);
  BOOL BIsPrintProofOn(HANDLE hPrinter);
  BOOL BHasPageExceptions();
  BOOL BHasPageExceptionsLowEnd();
  // The first page-exception entry of the settings in use, as the
  // page-exceptions module leaves it (the entry at offset 8072 of the
  // private DEVMODE: its text, the media id at 8092 and the kinds at 8100,
  // an OR of 1 chapter pages, 2 blank and 4 printed insertions, 8 covers).
  struct CVPAGEEXCEPTIONENTRY {
    DWORD dwMediaId;
    DWORD dwFlags;
  };
  CVPAGEEXCEPTIONENTRY FirstPageException();
  void VUpdateGlossEnhancer(LPCWSTR pszMedia, int iIndex);
  void VRunMinimizeMarginPopUp(CCVOemUI* pPlugin, CCVXmlRules* pRules);
  // The persistent context behind a callback's temporary one (this one
  // when it is itself the persistent context).
  CCVUIContext* PPersistentContext();

  // ---- roll media (rollitems.cpp)
  // The device-page builders of the roll items: a header at level 2, edits
  // and combos at level 3.
  void VInitRollHeaderItem(int iItem, UINT uTitle, DWORD dwHelp, OIEXT* pExt);
  void VInitRollEditItem(int iItem, UINT uTitle, DWORD dwHelp, OIEXT* pExt, BYTE bDMPubID, LPCWSTR pszValue,
                         BOOL fDisabled);
  void VInitRollComboItem(int iItem, UINT uTitle, DWORD dwHelp, OIEXT* pExt, LPWSTR* ppszNames, DWORD cNames,
                          BYTE bDMPubID, LPCWSTR pszValue);
  int IFindStoredRollOption(LPCWSTR pszValue, LPWSTR* ppszNames, DWORD cNames);
  static BYTE IGetRollFieldDMPubID(int iRoll, LPCWSTR pszField);
  static BYTE IGetMediaFieldDMPubID(LPCWSTR pszValueName);
  void VSaveRollItems();
  void VSaveSourceMediaItems();
  void VCheckRollCustomWidths(CCVXmlRules* pRules);
  void VCheckSourceCustomWidths(CCVXmlRules* pRules);
  static int IFindRollSource(LPCWSTR pszSource);
  // The roll width a job prints on, stored at offset 3108 of the working
  // DEVMODE (tenths of a millimetre), and the roll limits for the page
  // sketch; TRUE when the helper document gave the limits.
  BOOL BBuildPaperSourceSummary(CCVXmlRules* pRules, CVROLLLIMITTEXTS* pLimits);
  // The roll a multi-roll printer takes for the current media: "Roll1",
  // "Roll2", or empty when none can be chosen.
  std::u16string SAutomaticRollChoice();
  BOOL BHasRollWidthControl();

  // ---- job path and pages (jobpath.cpp)
  // Whether the job may be spooled RAW; stored at offset 7304 of the UI
  // state and of the working DEVMODE.
  DWORD DWComputeSpoolFlags();
  BOOL BLoadBitmapModeFlag();
  BOOL BResetTransverseForBitmapMode();
  int IGetMirrorItemPosition(const CVSHEETINFO* pInfo);
  BOOL BIsMirrorPrintOff(const CVSHEETINFO* pInfo);
  // Mirror printing is one setting: when the description carries both the
  // driver's "CVMirrorPrint" and the core's own "Mirrored Output", the
  // other one takes the choice just made on `pszFeature` (both list the
  // mirrored picture first), and the mirror word follows.
  void VFollowMirrorChoice(LPCWSTR pszFeature, const CVSHEETINFO* pInfo);
  int IUpdateFaceUpPageOrder();
  // Position of a vendor page in the document sheet (codes above), or the
  // base page count for CV_PAGE_COUNT; 0 for an unknown code.
  int IGetPageIndex(const PRIVATEDEVMODE* pdm, int iCode);
  // The current option of "CVPrinterClass" is exactly "CVWidebed".
  BOOL BIsWidebedPrinter();
  // "CVSimplifiedUI" has a current option and the printer is a Widebed one.
  BOOL BIsSimplifiedWidebedUI(const PRIVATEDEVMODE* pdm);
  BOOL BAddChangePushButton(LPCWSTR pszFeature, UINT uStringId);
  void VUpdatePushButtonVisibility();
  // The drying time, ink volume and overspray items read as the value they
  // print with, as the other items read as their choice: their second
  // option (the one whose push button opens the slider) is named after the
  // value feature's chosen option ("20 s"), not after the button. The
  // names live in the sheet's heap and are kept by the sheet's own context,
  // on which this runs; TRUE when an item's text changed.
  BOOL BShowSliderValuesOnItems();
  void VApplyAutomaticSliderValues(CCVOemUI* pPlugin);
  BOOL BResetSliderOptionItem(CCVOemUI* pPlugin, LPCWSTR pszOptionFeature, LPCWSTR pszValueFeature);
  void VUpdatePreviewCheckbox(HWND hwndCheck);
  void VApplyReducedResolution();
  // Selects the six photo-enhancement indexes; the code of the last selection.
  int VApplyPhotoEnhancements(const int aiIndexes[6]);
  BOOL BIsGrayscaleTwoState();
  // The "PageSize" option at that index names a form the user stored
  // (FORM_USER), other than the PostScript custom page size.
  BOOL BIsStoredFormAt(int iOption);
  // A paper name is a form of the user's (FORM_USER) in the printer's or
  // the stored forms.
  BOOL BIsUserFormName(LPCWSTR pszName);
  // With the PostScript custom page size chosen, the lists' paper sizes are
  // read again (its size is the one the user just gave).
  void VRefreshPostScriptPaperSizes(CVSHEETINFO* pInfo);
  // The sheet's paper ids and sizes read again for the DEVMODE in use; the
  // lists stay as they were when either cannot be read.
  BOOL BRereadPaperLists(CVSHEETINFO* pInfo, LPCWSTR pszPort);
  BOOL BIsInMediaGroup(LPCWSTR pszGroup, LPCWSTR pszMedia);
  BOOL BAreAlertsOn();
  // Caches the index of the current "CVPDLType" option.
  BOOL BLoadPDLType();
  // Printer code, colour mode, PDL type (with the watermark defaults) and
  // maximum resolution of the working DEVMODE from their features, each only
  // while 0; the job-storage words. FALSE without a work copy (installable.cpp).
  BOOL BInitDevmodeModelFields();

  // Hides "AutoConfiguration" (printer mode) when the device cannot be
  // asked: no installer component and no device-id configuration; a
  // large-format printer then also goes to its option 0 (installable.cpp).
  void VCheckAutoConfigurationSupport();

  // ---- the colour presets (presets.cpp)
  BOOL BHasHueGuardItem();
  BOOL BApplyFeatureOptionPresets();
  void VAppendPresetNode(HueGuardOptionNode* pNode);
  void VFillPresetNode(const OPTITEM* pItem, LPCWSTR pszName, LPWSTR* ppszKeywords, DWORD cKeywords,
                       HueGuardOptionNode* pNode, int iKind, int iOption);
  void VBuildPresetIndexList();
  void VAppendPresetIndexNode(PresetIndexNode* pNode);
  void VCopyPresetIndexes();
  void VFreePresetIndexList();
  void VFreePresetList();
  HueGuardOptionNode* m_pPresetHead = nullptr;  // owned; freed by the destructor
  HueGuardOptionNode* m_pPresetTail = nullptr;
  PresetIndexNode* m_pPresetIndexList = nullptr;

  // ---- the selection cache (selectioncache.cpp)
  void VCacheOptionSelections();
  // The cached selection of a feature (either name of a PostScript twin),
  // -1 for a feature the cache does not hold.
  int ICachedSelection(LPCWSTR pszFeature) const;
  // Records an option as the one last taken over (a dialog that commits
  // its own choice); nothing for a feature the cache does not hold.
  void VSetCachedSelection(LPCWSTR pszFeature, int iIndex);
  BOOL BLoadPrintQualityText();
  int m_aiSelectionCache[CV_SELECTION_CACHE_COUNT] = {};
  int m_iPreviewKind = 2;  // 0 the device's web preview, 1 the driver's preview

  // ---- media names and the media combos (medianames.cpp)
  int IGetUserMediaCategory(LPCWSTR pszMedia);
  int IFindMediaTypeOption(LPCWSTR pszName);
  BOOL BFindMediaTypeIndex(DWORD dwMediaId, const CVSHEETINFO* pInfo, int* piIndex);
  int IApplyUserDefinedMediaNames(LPWSTR* ppszNames, DWORD* pcNames);
  // The blank media options named after the records of one kind ("CUSTOM",
  // "CV_EXTENDED_MEDIA") of the printer's paper list, in the records' order;
  // placeholders left over keep their blank.
  int IApplyCustomMediaNames(DWORD cRecords, const CVMEDIARECORD* pRecords);
  int IApplyExtendedMediaNames(DWORD cRecords, const CVMEDIARECORD* pRecords);
  int IApplyMediaRecordNames(DWORD cRecords, const CVMEDIARECORD* pRecords, LPCWSTR pszKind);
  BOOL BApplyOutputBinNames();
  // The device's per-user lists: a LocalAlloc'd multi-string and its count.
  BOOL BReadUserDefinedMedia(HANDLE hPrinter, LPWSTR* ppszList, DWORD* pc);
  BOOL BReadOutputBinNames(HANDLE hPrinter, LPWSTR* ppszList, DWORD* pc);
  static BOOL BHasMarkerPrefix(LPCWSTR pszText);
  static BOOL BStripMarkerPrefix(LPWSTR pszText);
  BOOL BDrawMediaComboItem(LPCWSTR pszFeature, BYTE bDMPubID, const DRAWITEMSTRUCT* pDraw, HWND hwndCombo);

  // ---- tool launchers (launchers.cpp)
  BOOL BHasNebroToolbox();
  BOOL BLaunchToolbox(int iValue);
  BOOL BLaunchWithBrowserCheck(int iValue, LPCWSTR pszCommandLine);
  int IShowConfirmBox(UINT uTitle, UINT uText1, UINT uText2, UINT uType, HWND hwndOwner);

  // ---- pre-configuration values (preconfig.cpp)
  BOOL BApplyPreconfigWatermark();
  int BStoreWatermarkPoolEntry(int iPool);
  void VApplyPreconfigQuality(CCVXmlRules* pRules);
  void VApplyPreconfigQualityOptions(CCVXmlRules* pRules);
  static BOOL BIsPreconfigValueLocked(HANDLE hPrinter, LPCWSTR pszKey, LPCWSTR pszValue, LPWSTR* ppszText);
  // TRUE when the control is one of the listed ones ({control id, value name
  // under "PCFLockData\Printing"}) and the pre-configuration locks its
  // setting: its help is then the lock topic.
  struct CVLOCKEDSETTING {
    int iControl;
    LPCWSTR pszValue;
  };
  static BOOL BIsControlSettingLocked(HANDLE hPrinter, HWND hwndControl, const CVLOCKEDSETTING* paLocks, int cLocks);

  // ---- constrained selections after a paper change (duplexrules.cpp)
  void VResolveConstrainedSelections();

  // ---- more of the installable options (installable.cpp)
  BOOL BInitInstallableOptionItems(OIEXT* pExt, DWORD dwMode, const CVSHEETINFO* pInfo);
  BOOL BInitInstallableDeviceItems();
  BOOL BIsAutoConfigurationInstalled();
  int IUpdateInstallableOptionsFromStatus();
  int IUpdateCartridgeConfigItems(LPCWSTR pszPrinter);
  static BOOL BDecodeStatusString(LPCSTR pszValue, CVSTATUSRECORD* pStatus);

  // ---- the property-sheet callbacks (callbacks.cpp)
  // The apply of the document items: grayscale, duplex, media, paper and
  // layout words from the UI state and the items. Always 0.
  int IApplyDocumentChanges(PCPSUICBPARAM pcb, const CVSHEETINFO* pInfo);
  BOOL BOnDocumentItemChanged(PCPSUICBPARAM pcb);
  BOOL BOnDocumentPageActivated(PCPSUICBPARAM pcb);
  void VSyncNupWithBooklet(const CVSHEETINFO* pInfo);
  void VHideNupItem();
  void VGetNupDirection();
  void VCheckColorSpaceForGray(BOOL* pfGray);
  void VHideDialogButtons(PCPSUICBPARAM pcb);
  BOOL BAppendVersionToCaption(HWND hPage);
  // While the installation capture runs (or a pre-configuration process
  // works on the DEVMODE) the sheet is hidden and, with fApply, accepted.
  BOOL BWaitInstallationComplete(HWND hPage, HANDLE hPrinter, BOOL fApply, const PRIVATEDEVMODE* pdm);
  void VSelectBorderlessCounterpart(CCVOemUI* pPlugin, CCVXmlRules* pRules);

  // ---- installable options and device items (installable.cpp)
  BOOL BLoadJobRetentionConstraints();
  void VLoadStorageInstallState();
  // Sends the RAW job that switches the automatic power-off as the
  // "CVHardwareAutoOff" option says ("FALSE" or "TRUE"; anything else sends
  // nothing); TRUE only when the spooler took the whole job.
  BOOL BSendHardwareOffJob(HANDLE hPrinter, BOOL fSend);
  BOOL BIsStorageItem(PCPSUICBPARAM pcb, CCVUIContext* pPersistent);
  BOOL BSelectFirstUnconstrainedOption(OPTITEM* pItem, CCVUIContext* pPersistent);
  BOOL BRefreshStorageDependentItems(CCVUIContext* pPersistent, BOOL fAfterInstall);

  // ---- the selection cache and the UI state (selectioncache.cpp)
  void VRefreshUIStateFromItems();
  // The percentage the page is printed at has two controls: the option
  // tree's Scaling item (the UI core's own, the public DEVMODE's scale) and
  // the driver's resizing (the Features page's percentage, in the UI
  // state). Whichever changed since they were last made alike gives its
  // value to the other, the tree first; with `fWork` the work image takes
  // it too, as the sheet's DEVMODE is assembled. The record of their last
  // agreement is kept by `pPersistent` (this context when null). Nothing
  // on PostScript printers, whose core scales the page itself.
  void VKeepScaleInStep(CCVUIContext* pPersistent, BOOL fWork);

  // ---- option binding and the driver-item filter (optionbinding.cpp)
  // Actions: 0 hide, 1 fill combo, 2 show current, 3 store choice, 4 test,
  // 5 fill source combo, 6 help index. Codes CV_OPT_*; a help entry only
  // hides the control (CV_OPT_NO_SUCH_OPTION), a current option missing
  // from the combo shows the fallback entry (CV_OPT_READ_BACK).
  int IBindOptionToControl(BYTE bDMPubID, LPCWSTR pszFeature, HWND hwnd, BOOL* pfChanged, DWORD dwMode, int iAction,
                           BOOL fCheckBox, int iCompare, int* piHelpIndex);
  void VHideDriverOptItems(const CVSHEETINFO* pInfo);
  // "Send Job as Bitmap" offers what the renderer can send: no objects
  // while the raster renderer is chosen.
  void VOfferWhatTheRendererSends();
  BOOL BGetOptionTableIndex(LPCWSTR pszFeature, const LPCWSTR* ppszTable, DWORD cTable, DWORD* pdwIndex);
  int IFindOptionByWindowText(HWND hwnd, LPCWSTR pszFeature);
  static BOOL BIsStringInList(const LPCWSTR* ppszList, DWORD c, LPCWSTR pszText);
  static LONG LGetPrinterData(HANDLE hPrinter, LPCWSTR pszValue, BYTE* pb, DWORD* pcb);
  void VResetPostScriptItemForWatermark();
  BOOL BIsWatermarkAt300Dpi();
  void VSelectVectorGraphicsMode();
  BOOL BWatermarkTextNeedsUnicode();
  void VCopyPageOrderAndOrientation();
  void VUpdateFirstPlainItem();
  // The plain item that decides metafile spooling: one position on for the
  // EMF road, one more when the driver has a colour item.
  int IGetMetafileItemPosition(const CVSHEETINFO* pInfo);
  void VForceMetafileSpoolingItem(const CVSHEETINFO* pInfo);
  void VUpdateTextAsBlackItem(const CVSHEETINFO* pInfo);
  // Printing all text black is one setting with two items: the tree shows
  // "TextAsBlack", and an administrator's configuration sets the hidden
  // "PrintAllTextAsBlack". At the sheet's opening the shown item is on when
  // either is; when the configuration locks the hidden one, the shown item
  // takes its choice, on or off, and is greyed. A choice on the shown item
  // is then made on both.
  void VJoinTextAsBlackItems();
  void VFollowTextAsBlackChoice();
  // A watermark chosen on the tree's "Watermarks" item is the watermark the
  // print processor draws: its name and text go into the settings (as the
  // Effects page keeps them), "None" turns it off. At the tree's
  // activation the item shows the watermark the settings hold.
  void VFollowWatermarkChoice();
  void VShowWatermarkOnItem();
  // The watermark the settings print (the working settings and the pages'
  // state): `name` on, or off (the no-watermark entry); with `pRecord` the
  // whole watermark (font, size, angle, shade, style, colour), else its
  // name as its text.
  void VSetSettingsWatermark(bool fOn, const std::u16string& name, const CCVWatermarkRecord* pRecord);
  // Printing in grey chosen on one of its items ("Print Color as Gray",
  // the colour mode, the grayscale or colour options) is the one grey
  // setting: the UI state's grey word, which the sheet's apply and the
  // Color page take it from, and the other grey items with it.
  void VFollowGrayChoice(LPCWSTR pszFeature);
  // The fix-ups after a change (with the page-order copy) or an activation.
  void VRunPdlFixUps(BOOL fItemChanged);
  BOOL m_fMediaItemHidden = FALSE;  // the filter hid a visible media item

  // ---- helpers of the families
  // The current option keyword of a feature; empty when it has none.
  std::u16string SCurrentOption(LPCWSTR pszFeature);
  BOOL BHasCurrentOption(LPCWSTR pszFeature);
  // The feature reads "INSTALLED" or "TRUE" (ignoring case).
  BOOL BIsFeatureInstalled(LPCWSTR pszFeature);
  // The driver item of a feature, or null.
  OPTITEM* PFindItem(LPCWSTR pszFeature);
  OPTITEM* PFindPublicItem(BYTE bDMPubID);
  PRIVATEDEVMODE* PWorkDevmode();
  PRIVATEDEVMODE* PState() { return m_pUIState != nullptr ? m_pUIState : &m_UIState; }
};

// The OEMCUIPCALLBACKs of the plug-in's document and device items.
LONG APIENTRY LDocumentPropertyCallback(PCPSUICBPARAM pCallbackParam, OEMCUIPPARAM* pOEMUIParam);
LONG APIENTRY LDevicePropertyCallback(PCPSUICBPARAM pCallbackParam, OEMCUIPPARAM* pOEMUIParam);

// Splits a text at every "_" (empty parts dropped) into a LocalAlloc'd array
// (CCVCommon::VFreeStringArray); 0, 4 out of memory, 5 without the
// context's parameter block or its OEMUIOBJ. A text without any part gives
// a count of 0 and no array.
int ISplitUnderscoreList(CCVUIContext* pContext, OEMCUIPPARAM* p, LPCWSTR pszText, LPWSTR** pppszParts,
                         DWORD* pcParts);

// The feature keyword of a driver item (its ANSI user data) as UTF-16;
// empty for an item without one.
std::u16string ItemFeatureKeyword(const OPTITEM* pItem);
