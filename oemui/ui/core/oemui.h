// CCVOemUI: the UI plug-in object that the universal driver's UI core
// loads from cvxui through DllGetClassObject. It implements IPrintOemUI2;
// each method marks activity for the module's idle unloader and hands over
// to a body of its own: CommonUIProp's set-up of the UI model, the assembly
// of both property sheets, the page-common sync, the extension modules, the
// device-services page and the install-time probes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/component.h"
#include "common/cvcommon.h"
#include "common/preconfiglib.h"
#include "common/uibase.h"
#include "common/watermarkpool.h"
#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/core/quicksetaccess.h"
#include "oemui/ui/core/statusalerts.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/sketch/pagesketch.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"

class CCVColorTab;
class CCVEffectsTab;
class CCVAboutTab;
class CCVJobStorageTab;
class CCVPaperQualityTab;
class CCVOutputTab;
class CCVFinishingTab;
class CCVQuillaPage;
class CCVPrintingShortcutsTab;
class CCVPrintingShortcutsSUITab;
class CCVShortcutsPageHolder;
class CCVFeaturesTab;
class CCVFeaturesTabQKD;
class CCVConstraintEngine;

// ---- module-wide state (core/module.cpp)
HMODULE HGetPluginModule();
void VSetPluginModule(HMODULE hModule);  // tests that link the plug-in statically
// The idle unloader's activity mark (nothing when the module runs without one).
void VMarkPluginActivity();
// The cached activation context of a sheet kind (1 document, 2 device).
HANDLE* PSheetActCtxSlot(int iKind);

// The sheet information record the pages receive.
struct CVSHEETINFO {
  WCHAR szPortName[256];
  WCHAR szPrintProcessorFile[256];  // pPrintProcessor + ".dll"
  DWORD dwAttributes;
  WCHAR szCleared[256];
  WCHAR szHelpFile[256];
  // capability lists (LocalAlloc'd; the sheet's DESTROY frees them)
  DWORD cPapers;
  WORD* pwPaperIds;
  POINT* pPaperSizes;
  DWORD cBins;
  WORD* pwBinIds;
  WCHAR* pBinNames;  // 24 WCHARs each
  DWORD cMediaTypes;
  DWORD* pdwMediaTypeIds;
  DWORD dwStringDllVersionMS;
  DWORD dwStringDllVersionLS;
  WCHAR* pMediaTypeNames;  // 64 WCHARs each
  DWORD cMediaTypeNames;
  WCHAR szPrintProcessor[256];
  WCHAR szServer[256];
};

// The binding of the device-services DLL while a document sheet shows its page.
typedef BOOL(WINAPI* PFN_ServicesInit)(CCVComponentModule*, OEMUIPSPARAM*, OEMCUIPPARAM*, IPrintOemDriverUI*,
                                       HINSTANCE*, DLGPROC*, LPARAM*, LPCWSTR*);
typedef BOOL(WINAPI* PFN_ServicesDeInit)(LPARAM);
struct CVSERVICESBINDING {
  HANDLE hComPropSheet;
  CCVComponentModule* pModule;
  PFN_ServicesDeInit pfnDeInit;
  LPARAM lPageObject;
};

// The printer's paper list as loaded (strings at most 255 characters).
struct CVPAPERPROFILE {
  std::u16string name;
  std::u16string qualityLevel;
  DWORD dwMaxDetail = 0;
  DWORD dwGlossEnhancer = 0;
  DWORD dwExtraPasses = 0;
};
struct CVPAPERLISTENTRY {
  std::u16string id;
  std::u16string name;
  std::u16string categoryId;       // "CV_EXTENDED_MEDIA": extended media
  std::u16string originalPaperId;  // empty for an original paper
  DWORD dwGlossEnhancer = 0;
  DWORD dwGrayscaleGloss = 0;
  DWORD dwExtraPasses = 0;
  DWORD dwMaxDetail = 0;
  std::u16string calibrationStatus;
  std::u16string defaultProfile;
  DWORD dwBorderless = 0;
  DWORD dwFrontManualFeed = 0;
  DWORD dwCutter = 0;
  std::vector<CVPAPERPROFILE> profiles;
};

// One event's extension modules: a list of names with a cursor.
struct CVEVENTMODULENODE {
  LPWSTR pszName;
  CVEVENTMODULENODE* pNext;
};
struct CCVEventModuleList {
  CVEVENTMODULENODE* pFirst = nullptr;
  CVEVENTMODULENODE* pCursor = nullptr;
  void* pReserved[2] = {};
};
inline constexpr int CV_EXTENSION_EVENT_COUNT = 20;
// The export names of the twenty extension events, in index order.
extern const LPCWSTR g_apszExtensionEvents[CV_EXTENSION_EVENT_COUNT];

// Sheet kinds.
inline constexpr int CV_SHEET_DOCUMENT = 1;
inline constexpr int CV_SHEET_DEVICE = 2;

// Slots of CVSHEETUSERDATA.
inline constexpr int CV_SHEETDATA_SLOTS = 13;

class CCVOemUI : public IPrintOemUI2 {
 public:
  CCVOemUI();
  virtual ~CCVOemUI();
  CCVOemUI(const CCVOemUI&) = delete;
  CCVOemUI& operator=(const CCVOemUI&) = delete;

  // ---- IUnknown
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  // ---- IPrintOemUI2
  STDMETHOD(GetInfo)(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) override;
  STDMETHOD(DevMode)(DWORD dwMode, POEMDMPARAM pOemDMParam) override;
  STDMETHOD(PublishDriverInterface)(IUnknown* pIUnknown) override;
  STDMETHOD(CommonUIProp)(DWORD dwMode, POEMCUIPPARAM pOemCUIPParam) override;
  STDMETHOD(DocumentPropertySheets)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) override;
  STDMETHOD(DevicePropertySheets)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) override;
  STDMETHOD(DevQueryPrintEx)(POEMUIOBJ poemuiobj, PDEVQUERYPRINT_INFO pDQPInfo, PDEVMODEW pPublicDM,
                             PVOID pOEMDM) override;
  STDMETHOD(DeviceCapabilities)(POEMUIOBJ poemuiobj, HANDLE hPrinter, PWSTR pDeviceName, WORD wCapability,
                                PVOID pOutput, PDEVMODEW pPublicDM, PVOID pOEMDM, DWORD dwOld,
                                DWORD* pdwResult) override;
  STDMETHOD(UpgradePrinter)(DWORD dwLevel, PBYTE pDriverUpgradeInfo) override;
  STDMETHOD(PrinterEvent)(PWSTR pPrinterName, INT iDriverEvent, DWORD dwFlags, LPARAM lParam) override;
  STDMETHOD(DriverEvent)(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam) override;
  STDMETHOD(QueryColorProfile)(HANDLE hPrinter, POEMUIOBJ poemuiobj, PDEVMODEW pPublicDM, PVOID pOEMDM,
                               ULONG ulQueryMode, VOID* pvProfileData, ULONG* pcbProfileData,
                               FLONG* pflProfileData) override;
  STDMETHOD(FontInstallerDlgProc)(HWND hWnd, UINT usMsg, WPARAM wParam, LPARAM lParam) override;
  STDMETHOD(UpdateExternalFonts)(HANDLE hPrinter, HANDLE hHeap, PWSTR pwstrCartridges) override;
  STDMETHOD(QueryJobAttributes)(HANDLE hPrinter, PDEVMODEW pDevmode, DWORD dwLevel, LPBYTE lpAttributeInfo) override;
  STDMETHOD(HideStandardUI)(DWORD dwMode) override;
  STDMETHOD(DocumentEvent)(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut,
                           PINT piResult) override;

  // ---- CommonUIProp set-up (core/commonuiprop.cpp)
  BOOL BCommonUIProp(DWORD dwMode, OEMCUIPPARAM* pParam);
  void VLoadUIStateFromDevmode();

  // ---- the plug-in's own items (core/optitems.cpp)
  DWORD DWGetDocumentItemCount() const { return 4; }
  DWORD DWGetDeviceItemCount() const { return 0; }
  // The printer sheet's roll items: five for each input the installed
  // rolls name, ten at least; none without installed rolls.
  DWORD DWGetRollItemCount(OEMCUIPPARAM* p);
  BOOL BBuildDocumentOptItems();
  // The option tree's "Watermarks" item is the plug-in's own (the core's,
  // which knows only the description's watermarks, is hidden): it lists
  // the watermarks the Effects page lists, the person's own among them,
  // and shows the one the settings hold. TRUE when the item changed.
  BOOL BRefreshWatermarkItem();
  // That item, null when the sheet shows none.
  OPTITEM* PWatermarkItem();
  // A watermark chosen on it: the settings take the listed watermark.
  void VTakeWatermarkItemChoice(CCVUIContext& ctx);
  BOOL BBuildRollOptItems();
  BOOL BBuildMediaSlotOptItems();

  // ---- install-time configuration and probes (core/installconfig.cpp)
  BOOL BRunInstallTimeConfig(HANDLE hPrinter);
  void VCheckPrintProcessor();
  BOOL BLoadHelperXml();
  static BOOL BIsInstallSettled(HANDLE hPrinter);

  // ---- property sheets (core/sheets.cpp)
  LONG BDocumentPropertySheets(PROPSHEETUI_INFO* pInfo, LPARAM lParam);
  LONG BDevicePropertySheets(PROPSHEETUI_INFO* pInfo, LPARAM lParam);
  LONG LPropSheetDispatch(PROPSHEETUI_INFO* pInfo, LPARAM lParam, int iKind);
  LONG LPropSheetInit(PROPSHEETUI_INFO* pInfo, OEMUIPSPARAM* pParam, int iKind);
  void VFreePageState(int iKind);
  static BOOL BIsPrintProofEnabled(HANDLE hPrinter);
  BOOL BIsNativeUIHidden(LPCWSTR pszPrinter, HANDLE hPrinter, const PRIVATEDEVMODE* pdm);
  void VApplySheetDefaults();
  HANDLE HGetSheetActCtx(int iKind);
  BOOL HCreateSheetActCtx(int iKind);
  void VLoadStringModules(HANDLE hPrinter);

  // ---- the pages' part (pages/sheetpages.cpp): the page objects the sheet
  // builds, and what the set-up, the sync and the rules tell them
  int IBuildPageList(PROPSHEETPAGEW** ppPages, OEMUIPSPARAM* pCopy, int iKind);
  BOOL BCreatePageObjects();
  void VDeletePageObjects();
  // The Effects page's watermarks loaded for the sheet (fRestricted: the
  // user may not write the printer's data), their built-in list at the
  // installation (the values older drivers left removed), and the lists
  // freed with the sheet.
  void VLoadPageWatermarks(PRIVATEDEVMODE* pdm, OEMCUIPPARAM* pCopy, BOOL fRestricted);
  void VBuildDefaultWatermarks(OEMCUIPPARAM* pCopy, BOOL fRestricted);
  void VFreePageWatermarkLists();
  // The watermark the settings name, as the Effects page lists it (the
  // no-watermark entry when it lists none of that name).
  void VSelectSetWatermark(PRIVATEDEVMODE* pState);
  // The watermarks the Effects page let the user edit, stored.
  void VSaveEditedWatermarks(OEMCUIPPARAM* pParam);
  // The names of the watermarks the Effects page lists, as it lists them;
  // the no-watermark entry's name; the listed watermark of a name (null
  // when none is listed by that name).
  std::vector<std::u16string> ListedWatermarks();
  std::u16string NoWatermarkName();
  const CCVWatermarkRecord* PFindListedWatermark(LPCWSTR pszName);
  void VSetEffectsScalingType(int iScalingType);
  // Poster printing on the Finishing page: offered, on and its tiles.
  void VSetUpFinishingPoster(OEMCUIPPARAM* pCopy);
  void VSetFinishingPosterOn(BOOL fOn);
  void VDisableTileButton();
  void VComputePaperCustomSizeLimits();
  // The colour profile chosen on the Features page; null without the page.
  LPCWSTR PszFeaturesProfileName();

  // ---- page-common sync (core/pagesync.cpp)
  void VSyncAfterPageChange();
  void VSyncPaperSection();
  void VSyncLayoutSection();
  void VSyncEffectsSection();
  void VSyncJobStorageSection();
  void VSyncColorSection();
  void VSyncOutputSection();
  void VSyncAccountingSection();
  void VSyncShortcutsSection();

  // ---- page-common helpers (core/pagehelpers.cpp)
  // The status-alert icon; FALSE only for a null out pointer.
  BOOL BGetStatusContext(HICON* phIcon);
  // The paper-list id of the entry shown under the media option's display name.
  BOOL BGetUserPaperId(LPCWSTR pszMedia, LPWSTR pszOut, DWORD cchOut);
  // The media keyword of the paper a user media derives from (LocalAlloc'd).
  BOOL BGetBaseMediaOfUserMedia(LPCWSTR pszMedia, LPWSTR* ppszBase);
  // The manual-feed slot's custom media size the device reports, in inches.
  BOOL BGetTrayCustomMediaWidth(double* pdWidth, double* pdLength);
  // The installed roll's width in whole inches; FALSE when none is known.
  BOOL BGetRollWidthInches(int* piInches);
  // Poster printing, scaling, duplex and page order after a paper change.
  void VUpdatePosterPrinting();
  // HKLM "SOFTWARE\PrinterCalibrationRef" names the printer utility's link.
  BOOL BRegisterCalibrationLink();
  // "Oversize: <paper>" stored forms for the printer's own papers.
  BOOL BAddOversizeForms();
  // A page's choice kept as the feature's document setting (the settings
  // the helper document names); nothing without both texts.
  void VApplyDocUISetting(LPCWSTR pszFeature, LPCWSTR pszValue, int iIndex);

  // ---- option constraints (core/constraints.cpp)
  // Sets up the engine over the helper document when the description has
  // "CVConstraints"; the constraints-active flag.
  BOOL BInitConstraints();
  BOOL BConstraintsActive() const { return m_fConstraintsActive; }
  BOOL BCreateFeatureControls();
  BOOL BSetFeatureControlValue(LPCWSTR pszFeature, HWND hDlg, int iControlId);
  BOOL BRefreshFeatureControl(LPCWSTR pszFeature);
  // Applies the constraints of the feature's current option (a user media
  // checked as its base media, a custom form as "CustomPageSize").
  BOOL BCheckFeatureConstraint(LPCWSTR pszFeature, HWND hDlg, int* piCancel);
  BOOL BIsFeatureControlActive(LPCWSTR pszFeature);
  void VSyncMarginsWithPageSize();
  // The option a feature's constraints are checked under.
  std::u16string SConstraintOption(LPCWSTR pszFeature);

  // ---- status alerts (core/statusalerts.cpp)
  // The alerts-enabled flag: "CVAlerts" on and the device part's alert
  // rules loaded from the helper document.
  BOOL BSetupStatusAlerts();
  void VFreeStatusAlerts();
  BOOL BAddStatusListener(CCVStatusAlertSink* pSink);
  // A page's strip that goes away is no longer told of alerts.
  BOOL BRemoveStatusListener(CCVStatusAlertSink* pSink);
  BOOL BIsBidiStatusEnabled() const { return m_fAlertsEnabled; }
  // The device asked again (a page's refresh button, or the first automatic
  // refresh), or the stored alerts shown again (later automatic ones).
  BOOL BRefreshMediaStatus(BOOL fAutomatic);
  BOOL BPushAlertsToListeners(CCVBidiMediaStatus* pStatus);
  BOOL BFillMediaStatus(CCVBidiMediaStatus* pStatus);
  BOOL BGetScaledPaperSize(const CCVBidiMediaStatus* pStatus, LONG* plWidth, LONG* plHeight);
  // The media keyword the device reports under an identifier; FALSE while no
  // alert source is loaded.
  BOOL BAlertIdToMediaType(DWORD dwId, LPWSTR pszOut, size_t cchOut);
  // A form's size in inches; FALSE when the printer has no form of that name.
  BOOL BGetFormSizeInches(LPCWSTR pszForm, double* pdWidth, double* pdHeight);
  // The pages' owner-drawn refresh-alerts button: a push-button frame with
  // the alert bitmap centred on it.
  BOOL BDrawAlertButton(const DRAWITEMSTRUCT* pItem);
  // The lines of a loaded-media (6418, 6967) or roll-width (6516) alert, one
  // for each installed roll the job may go to (a loaded-media alert of a
  // printer without rolls: one line for the tray in use), with the format
  // of the id.
  std::vector<std::u16string> RollAlertTexts(const CCVBidiMediaStatus& status, int id, const std::u16string& format,
                                             const CVTEXTLOADER& load);
  // The display name of the media type the device reports loaded in the
  // tray it uses ("Unknown" when the device's identifier names none).
  std::u16string LoadedMediaName(const CCVBidiMediaStatus& status);

  // ---- extension modules (core/extensions.cpp)
  BOOL BLoadExtensionModuleList(HANDLE hPrinter, LPCWSTR pszName);
  int VFirePrinterExtensionEvent(LPCWSTR pszPrinterName, INT iDriverEvent, DWORD dwFlags, LPARAM lParam, int iEvent);
  int VFireDocumentExtensionEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                  PVOID pvOut, PINT piResult, int iEvent);
  int IFirePropSheetExtensionEvent(PROPSHEETUI_INFO* pInfo, LPARAM lParam, int iEvent);
  int VFireDriverExtensionEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam, int iEvent);
  int VFireCommonUIPropExtensionEvent(DWORD dwMode, OEMCUIPPARAM* pParam, int iEvent);
  void VFreeExtensionModules();
  static BOOL BIsExtensionDisabledForProcess(const PRIVATEDEVMODE* pdm);
  static void VSetExtensionDisabledForProcess(const PRIVATEDEVMODE* pdm);
  static void VClearExtensionDisabledForProcess(const PRIVATEDEVMODE* pdm);
  // Removes this process's key with all it holds: one found before this
  // process set anything was left by an earlier process of the same id.
  static void VDeleteStaleProcessKey();
  BOOL BGetExtensionFileName(HANDLE hPrinter, LPCWSTR pszName, LPWSTR* ppszFile);
  static BOOL BGetSavedExtensionFileName(LPCWSTR pszName, LPWSTR* ppszFile);
  BOOL BSaveExtensionFileCopy(LPCWSTR pszName, HANDLE hPrinter);
  void VStoreExtensionFileName(LPCWSTR pszPrinter, HANDLE hPrinter);
  static BOOL BGetDriverRegistryPath(HANDLE hPrinter, LPWSTR* ppszDriver);
  // The driver's key under HKLM (LocalAlloc'd): through the driver's
  // registry path, else through `pszName`; null when neither gives one.
  LPWSTR PszDriverKey(HANDLE hPrinter, LPCWSTR pszName);
  BOOL BIsPSDocumentEventEnabled(HANDLE hPrinter);

  // ---- device-services page (core/services.cpp)
  BOOL BIsServicesTabAvailable(OEMUIPSPARAM* pCopy, char* pszBaseName);
  BOOL BBindServicesPage(PROPSHEETPAGEW* pPage, LPCSTR pszBaseName, OEMUIPSPARAM* pCopy);
  void VUnbindServicesPage();

  // ---- installed rolls and the paper list (core/paperlist.cpp)
  void VBuildUserPaperList(HANDLE hPrinter);
  // The roll values reset to the "unknown" texts, per user and as printer
  // data; CV_OPT_OK or the option layer's code.
  int IResetNumberedRollValues();
  int IResetNamedRollValues();
  // The named reset when the current "InstalledRolls" option holds "_",
  // else the numbered one.
  void VResetRollValues();
  // Asks the device (the components registered for the time of the query)
  // and shows what its rolls hold in the roll values and items; a device
  // that cannot be asked leaves the values "unknown". The sheet set-up's
  // form runs only while "AutoConfiguration" is "On"; the pages' form always.
  void VAutoRefreshInstalledRolls();
  void VRefreshInstalledRolls();
  void VRefreshRolls(BOOL fOnlyWhenAutomatic);

  // ---- document events (core/docevents.cpp)
  BOOL BHandleDocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut,
                            PINT piResult);

  // ---- DeviceCapabilities (core/devcaps.cpp): *pdwResult starts as dwOld.
  DWORD DWDeviceCapabilities(HANDLE hPrinter, LPCWSTR pszDevice, WORD wCapability, PVOID pOutput,
                             const DEVMODEW* pPublic, PVOID pOEMDM, DWORD dwOld, DWORD* pdwResult);

  // ---- printer events (core/printerevent.cpp)
  BOOL BPrinterEvent(LPCWSTR pszPrinterName, INT iEvent, DWORD dwFlags, LPARAM lParam);
  // Always TRUE: each step is best-effort.
  BOOL BUpgradePrinter(DWORD dwLevel, const BYTE* pInfo);
  BOOL BCaptureInstallDefaults(LPCWSTR pszPrinterName);
  void VRegisterPrintProcessor(LPCWSTR pszPrinterName);
  void VInstallBidiComponentFiles(LPCWSTR pszPrinterName);
  static BOOL BIsCopyEventDependentFile(HANDLE hPrinter);
  static void VDeleteExportedConfigFile(HANDLE hPrinter);
  static WORD SGetDefaultPaperSize(HANDLE hPrinter, LPCWSTR pszDevice);
  // "SerialNumber" from the device's status string "CVSTSSTR".
  static void VRefreshSerialNumber(LPCWSTR pszPrinterName);
  // Removes the user's settings tree of a printer connection.
  static void VDeleteConnectionSettings(LPCWSTR pszPrinterName);
  // "InstallationComplete" left at 1 by a capture that never finished goes to 0.
  static void VResetInterruptedInstallPass(HANDLE hPrinter);

  // ---- pre-configuration (device/preconfig*.cpp)
  // The administrator's configuration from the pre-configuration library
  // into printer data (reason 0 installation, 3 upgrade); with fCapture the
  // installation defaults are captured again afterwards.
  BOOL BImportPreConfiguration(LPCWSTR pszPrinterName, int iReason, BOOL fCapture);
  // The stored configuration applied to the work copy and the items (mode 1
  // document, 2 device); always TRUE.
  BOOL BApplyPreConfiguration(int iMode);
  // Greys the items the administrator locked.
  void VApplyPreConfigLocks(OEMCUIPPARAM* pParam);
  // The settings written back to the library after a change ("Printing/" or
  // "Physical/").
  void VExportPreConfiguration(LPCWSTR pszSection);
  void VRunPreConfigExport(LPCWSTR pszSection);
  static BOOL BIsAlwaysExport(HANDLE hPrinter);
  // The export-only configuration file made from the driver's ".exp" file.
  BOOL BExportConfigFile(LPCWSTR pszPrinterName);
  // A process's own configuration (its per-process key) applied in place of
  // the printer's, each item reported to the process's ticket manager.
  BOOL BApplyMarlowConfiguration(int iMode, PRIVATEDEVMODE* pdm);
  BOOL BCallTicketManager(int iMode, const PRIVATEDEVMODE* pdm, PFN_Annotate* ppfnAnnotate, HMODULE* phModule);

  // ---- members, in the order the object is built
  HMODULE m_hStringModule = nullptr;
  HMODULE m_hResourceModule = nullptr;
  OEMCUIPPARAM* m_pCuiParamCopy = nullptr;   // CommonUIProp's work copy (pOEMDM owned when unpacked)
  OEMUIPSPARAM* m_pSheetParamCopy = nullptr;  // the sheet parameter copy (pOEMDM owned when unpacked)
  BOOL m_fSheetCopyOwnsImage = FALSE;
  BOOL m_fCuiCopyOwnsImage = FALSE;
  CCVUIBase m_UIBase{CVUIBASE_PLAIN{}};
  // the quick sets (the seam the core and the rules use, and the manager
  // itself for the pages)
  std::unique_ptr<ICVQuickSets> m_pQuickSets{PCreateQuickSets()};
  CCVQuickSetManager& m_QuickSets{m_pQuickSets->Manager()};
  CCVUIContext m_UIContext;
  CCVXmlRules m_XmlRules;
  IPrintOemDriverUI* m_pDriverUI = nullptr;
  LONG m_cRef = 1;
  CCVCommon* m_pCommon = nullptr;
  CCVPageSketch m_PageSketch;
  OIEXT m_OIExt{};
  CCVFeaturesTab* m_pFeaturesPageBlock = nullptr;
  WCHAR m_aszText[4][256] = {};
  CVSERVICESBINDING* m_pServices = nullptr;
  BYTE m_abWorkBlock[20] = {};
  LPWSTR m_apszMediaNames[256] = {};
  DWORD m_cMediaNames = 0;
  CCVEventModuleList* m_pEventLists = nullptr;
  std::vector<HMODULE> m_KeptModules;
  IPrintCoreHelper* m_pCoreHelper = nullptr;
  CVSHEETINFO m_SheetInfo{};

  // the page objects
  CCVColorTab* m_pColorTab = nullptr;
  CCVAboutTab* m_pAboutTab = nullptr;
  CCVJobStorageTab* m_pJobStorageTab = nullptr;
  CCVPaperQualityTab* m_pPaperQualityTab = nullptr;
  CCVPageSketch* m_pSketchPage = nullptr;
  CCVOutputTab* m_pOutputTab = nullptr;
  CCVFinishingTab* m_pFinishingTab = nullptr;
  CCVEffectsTab* m_pEffectsPage = nullptr;
  CCVQuillaPage* m_pQuillaPage = nullptr;
  CCVPrintingShortcutsTab* m_pShortcutsTab = nullptr;
  CCVPrintingShortcutsSUITab* m_pShortcutsSUITab = nullptr;
  CCVShortcutsPageHolder* m_pShortcutsHolder = nullptr;
  CCVFeaturesTab* m_pFeaturesTab = nullptr;
  CCVFeaturesTabQKD* m_pFeaturesQKDTab = nullptr;

  // per-sheet state: the user data of the latest sheet and the kind of its
  // Marlow pass
  ULONG_PTR* m_pSheetUserData = nullptr;
  BOOL m_fSheetMarlow = FALSE;
  // the printer's paper list
  std::vector<CVPAPERLISTENTRY> m_PaperList;
  DWORD m_dwPaperCount = 0;
  DWORD m_dwPaperListUpdated = 0;
  DWORD m_dwPaperListVersion = 0;
  // the per-user media names collected by the set-up
  LPWSTR m_apszUserMedia[256] = {};
  DWORD m_cUserMedia = 0;
  // status alerts: the device part's alert source, the pages' strips, the
  // record of the last check and the strips' icon and button bitmap
  CCVStatusAlertSource* m_pAlertSource = nullptr;
  BOOL m_fAlertsEnabled = FALSE;
  DWORD m_cAutoRefresh = 0;
  std::vector<CCVStatusAlertSink*> m_Listeners;
  CCVBidiMediaStatus m_MediaStatus;
  HICON m_hStatusIcon = nullptr;
  HBITMAP m_hStatusBitmap = nullptr;
  // option constraints: the engine and whether it is in use
  CCVConstraintEngine* m_pConstraints = nullptr;
  BOOL m_fConstraintsActive = FALSE;

 private:
  // Replaces the kept CommonUIProp work copy.
  void VKeepWorkCopy(OEMCUIPPARAM* pCopy, BOOL fOwnsImage);
};

// The native processor is AMD64 (also for a 32-bit process there).
BOOL BIsNative64BitSystem();

namespace cvxui {
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in hexadecimal, optionally in
// braces; the first group may have fewer digits.
bool IsWellFormedGuidText(const std::u16string& text);
}  // namespace cvxui

// Starts an outside program by its command line (at most 511 characters);
// FALSE, after a message box naming the command line, when it cannot.
BOOL BLaunchProgram(LPCWSTR pszCommandLine);

// The process-wide pointer to the plug-in object of the latest document set-up.
CCVOemUI* PGetCurrentPlugin();
void VSetCurrentPlugin(CCVOemUI* pPlugin);

// The print-ticket provider's object for an interface id (the class
// factory's fallback when the plug-in object does not serve it).
HRESULT HCreatePrintTicketProvider(REFIID riid, void** ppv);
