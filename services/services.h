// cvxsvc: the device-services page of the document sheet, its maintenance
// wizards with the RAW jobs they send, and the launchers of the device's web
// pages, support pages, help and tools.
//
// cvxui binds the library through a CCVComponentModule (module: this
// library, which serves the dialog templates; companion: the services string
// module, named by component "Component_R_C") and calls ServicesInit, which
// makes the page object, registers it in the process-wide page registry and
// hands back ServicesProxy as the page's dialog procedure.
#pragma once

#include <cstdint>

#include "common/component.h"
#include "common/cvcommon.h"
#include "common/memblock.h"
#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"

class CCVServicesPage;

// One live services page: its dialog window (null until WM_INITDIALOG), the
// maintenance step dialog now open on it and the page object.
struct CVSERVICEPAGEENTRY {
  CVSERVICEPAGEENTRY* pNext;
  HWND hwndPage;
  HWND hwndStep;
  CCVServicesPage* pPage;
};

// A named mutex of the session ("SHRMUT_<name>"), locked and unlocked
// through the object that created or opened it.
class CCVNamedMutex {
 public:
  explicit CCVNamedMutex(LPCWSTR pszName);
  ~CCVNamedMutex();
  CCVNamedMutex(const CCVNamedMutex&) = delete;
  CCVNamedMutex& operator=(const CCVNamedMutex&) = delete;
  // 0, or -2821 when the mutex could not be created.
  int ICreate(LPCWSTR pszFullName);
  // 0 when taken, -2821 otherwise.
  virtual DWORD DWLock();
  // 0 when released for the last lock of this object, 2823 when earlier
  // locks still hold it, -2821 when the release failed.
  virtual int IUnlock();

 private:
  DWORD m_cLocks = 0;
  HANDLE m_hMutex = nullptr;
};

// ---- the page registry (all under the mutex "SrvChain")
int IRegisterPage(CCVServicesPage* pPage);
CVSERVICEPAGEENTRY* PFindPageEntry(CCVServicesPage* pPage);
CVSERVICEPAGEENTRY* PFindPageByDialog(HWND hwnd);
CVSERVICEPAGEENTRY* PFindPageByStepDialog(HWND hwnd);
// The step-dialog window of a page's entry (under the mutex); FALSE when the
// page is not registered or the window is already set (fOnlyWhenFree).
BOOL BSetStepDialog(CCVServicesPage* pPage, HWND hwnd, BOOL fOnlyWhenFree);
int IUnregisterPage(CCVServicesPage* pPage);
// This library's module handle.
HINSTANCE HGetServicesModule();

// A link option of "CVLinkDeck".
struct CVLINKDECKENTRY {
  int32_t iImage;
  WCHAR szLabel[256];
  WCHAR szDescription[256];
  WCHAR szTarget[260];
};

// Service flags (indexes into m_afService), in the order of the page's table.
enum CVSERVICE {
  kSvcLights, kSvcSupplies, kSvcWebServer, kSvcSupportSite, kSvcConfigPage, kSvcToolbox, kSvcHelpNow,
  kSvcColorLog, kSvcStatus, kSvcStatus1, kSvcStatus2, kSvcStatus3, kSvcStatus4, kSvcStatus5, kSvcMedia,
  kSvcQueueManage, kSvcUserHelp, kSvcTrouble, kSvcLinkColorCenter, kSvcLinkStatus, kSvcLinkTShoot,
  kSvcLinkDoc, kSvcLinkIQ, kSvcLinkQueue, kSvcCalibrate, kSvcCalibrateColor, kSvcClean, kSvcCount
};

// Indexes of the kept service texts.
enum CVSERVICETEXT {
  kTextStatus, kTextMedia, kTextQueueManage, kTextUserHelp, kTextTrouble, kTextColorCenter, kTextLinkStatus,
  kTextTShoot, kTextIQ, kTextQueue, kTextDoc, kTextCount
};

// Results of the maintenance sequences besides the ending button ids.
inline constexpr int kWizardFailed = 106;

class CCVServicesPage {
 public:
  CCVServicesPage(CCVComponentModule* pComponent, OEMUIPSPARAM* pParams, OEMCUIPPARAM* pOemCUIPParam,
                  IPrintOemDriverUI* pDriverUI, HINSTANCE hServices, int fPrimingOffered, int fWarnFirst);
  virtual ~CCVServicesPage();
  CCVServicesPage(const CCVServicesPage&) = delete;
  CCVServicesPage& operator=(const CCVServicesPage&) = delete;

  virtual BOOL BIsValid();
  virtual INT_PTR DlgProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  virtual int BRunAlignWizard(HWND hwndOwner);
  virtual int BRunCleanWizard(HWND hwndOwner);
  virtual int BRunConfigPageWizard(HWND hwndOwner);
  virtual int BRunColorCalibration(HWND hwndOwner);
  virtual BOOL BPrintColorUsageLog();
  virtual int BLaunchService(int iControl, LPCWSTR pszTarget, LPCWSTR pszExtra);
  virtual void VParseServiceItem(LPCWSTR pszKeyword, int* piFirst, int* piSecond, int* piThird);
  virtual BOOL BNoService(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  virtual BOOL IStepProc1(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  virtual void VPaintButtonBitmap(HWND hwndDialog, HDC hdc, UINT uImage, UINT uMask, int iControl, HMODULE hModule);
  virtual BOOL IStepProc2(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;
  virtual BOOL IStepProc3(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  virtual BOOL IStepProc4(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  virtual BOOL IStepProc5(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  virtual BOOL StepDlgProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  virtual BOOL BNoService2(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  virtual BOOL BSendStream12();
  virtual BOOL BSelections() = 0;
  virtual BOOL BSendStream13();
  virtual BOOL BSendStream2();
  virtual BOOL BSendStream4();
  virtual BOOL IHandleHelpRequest(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  virtual BOOL BTrue() { return TRUE; }

  // ---- services of the page object
  BOOL BLoadCommandStreamModule(OEMUIPSPARAM* pParams);
  // Bitmap `uImage` of `hModule` at its own size, left- and bottom-aligned
  // in the control's place, magenta keyed out.
  void VDrawTransparentBitmap(HWND hwndDialog, HDC hdc, UINT uImage, int iControl, HMODULE hModule);
  // A step's picture drawn over the step dialog's control `iControl`,
  // mirrored for right-to-left steps.
  void VPaintStepBitmap(HWND hwndDialog, HDC hdc, bool fMirrored, UINT uBitmap, int iControl, HMODULE hModule);
  // The locked stream (resource type 275, integer id) and its size; null
  // with size 0 when there is no module or no such stream.
  const BYTE* PGetCommandStream(UINT uId, DWORD* pcb);
  BOOL BGetDriverVersionText(DWORD dwLow, DWORD dwHigh, LPWSTR pszOut);
  BOOL BIsAutoConfigNotInstalled();
  BOOL BGetCartridgeChoices(LPCSTR pszFeature, char* pszOut, DWORD cbOut);

  // ---- maintenance jobs
  BOOL BSendCommandStream(UINT uStream, UINT uJobName);
  BOOL BReadCleaningFiles();
  // The job name of string `uId` (at most 62 characters), else string 88,
  // else the fallback.
  void VGetJobName(UINT uId, LPWSTR pszOut, LPCWSTR pszFallback);

  // ---- wizards
  int IRunStepDialog(HWND hwndOwner, UINT uTemplate, DLGPROC pfnProc);
  // Opens step uStep (its right-to-left twin uRtl in right-to-left mode).
  int IRunStep(HWND hwndOwner, int iStep, UINT uRtl, DLGPROC pfnProc);
  int IWarningStep(HWND hwndOwner);
  int IMessageBox(UINT uCaption, UINT uText, UINT uStyle, HWND hwndOwner);
  int VSetDlgItemString(UINT uId, HWND hwnd, LPCWSTR pszText);
  int IGetCartridgeCode();
  int IApplyCartridgeCombo(HWND hwnd);
  void VFillCartridgeCombo(HWND hwnd);

  // ---- launchers and checks
  BOOL BHasToolboxOption();
  BOOL BHasHelpNowOption();
  int IGetPortKind(HANDLE hPrinter);
  BOOL BIsDeviceReachable();
  void VLocalizeSupportAddress(LPWSTR pszAddress, size_t cch);

  // ---- page building (WM_INITDIALOG)
  void VInitPage(HWND hwnd);
  void VBuildLinks(HWND hwnd);
  void VBuildServices(HWND hwnd);
  void VRunCommand(HWND hwnd, int iControl);
  void VMoveControls(int cShown);
  int IHelpFileService(int iControl, LPWSTR pszOut, size_t cch);
  int IToolboxCommand(LPWSTR pszOut, size_t cch);
  int IHelpNowCommand(LPWSTR pszOut, size_t cch);
  LPCWSTR PszOptionDisplayName(LPCWSTR pszKeyword, LPWSTR pszOut, size_t cch);

  // ---- the page's state
  int32_t m_iCurrentStep = 0;
  BYTE m_fRightToLeft = 0;
  CCVCommon m_Common;
  uint32_t m_cbSize = 0;
  CCVComponentModule* m_pComponent = nullptr;
  HMODULE m_hCommandStreams = nullptr;
  LPWSTR m_pszPrinterName = nullptr;
  LONG m_lCommandGuard = 0;
  HINSTANCE m_hServices = nullptr;
  int32_t m_fPrimingOffered = 0;
  int32_t m_fWarnFirst = 0;
  int32_t m_cchPrinterName = 0;
  int32_t m_aiAlign[4] = {};  // A, B, C, D
  CCVMemBlock m_NameBlock{0, 0};
  WCHAR m_szHelpFile[261] = {};
  int32_t m_iCartridgeCode = 0;
  int32_t m_fAlignPageRequested = 0;
  OEMCUIPPARAM* m_pOemCUIPParam = nullptr;
  int32_t m_iFinalCleanStream = 0;
  int32_t m_aiCleanStreams[3][3] = {};
  WCHAR m_szAlignKind[16] = {};
  WCHAR m_szWebServer[256] = {};
  int32_t m_afService[kSvcCount] = {};
  int32_t m_fColorLogPresent = 0;
  int32_t m_iSupportSiteIndex = -1;
  int32_t m_iCleanLabel = 0;
  int32_t m_fWebServerReachable = 0;
  int32_t m_fBrowserStarted = 0;
  HBITMAP m_ahImages[13] = {};
  // Images of the services after the thirteenth (a description may offer
  // every service, and the links count in the running index too).
  HBITMAP m_ahMoreImages[32] = {};
  HBITMAP* PImageSlot(int iIndex) {
    if (iIndex >= 0 && iIndex < 13) return &m_ahImages[iIndex];
    if (iIndex >= 13 && iIndex < 13 + 32) return &m_ahMoreImages[iIndex - 13];
    return nullptr;
  }
  int32_t m_fLinks = 0;
  int32_t m_iSelectedLink = 0;
  int32_t m_aiStatusTopics[5] = {-1, -1, -1, -1, -1};
  int32_t m_aiServiceTopics[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int32_t m_aiLinkImages[6] = {};
  LPWSTR m_apszServiceTexts[kTextCount] = {};
  WCHAR m_aszStatusSlots[5][256] = {};
  LPWSTR m_pszLauncherText = nullptr;
  CVLINKDECKENTRY* m_pLinks = nullptr;
  DWORD m_cLinks = 0;
  int32_t m_fToolboxRegistered = 0;
  OEMUIPSPARAM* m_pParams = nullptr;
  DRIVER_INFO_6W* m_pDriverInfo = nullptr;
  // The About box's texts: notice, rights, title, version line, driver name.
  WCHAR m_szAboutNotice[260] = {};
  WCHAR m_szAboutRights[260] = {};
  WCHAR m_szAboutTitle[260] = {};
  WCHAR m_szVersionLine[256] = {};
  WCHAR m_szDriverName[256] = {};
  IPrintOemDriverUI* m_pDriverUI = nullptr;
  PVOID m_poemuiobj = nullptr;
  HWND m_hwnd = nullptr;
  // Control rectangles as the template placed them (page client coordinates).
  struct ControlRect {
    HWND hwnd;
    RECT rc;
    int cx, cy;
  };
  ControlRect Rect(int id) const;
  HWND Ctl(int id) const { return m_hwnd != nullptr ? GetDlgItem(m_hwnd, id) : nullptr; }
  static constexpr int kcRects = 96;
  int m_aiRectIds[kcRects] = {};
  ControlRect m_aRects[kcRects] = {};
  int m_cRects = 0;

 private:
  void VRelease();
};

class CCVDeviceServicesPage : public CCVServicesPage {
 public:
  using CCVServicesPage::CCVServicesPage;
  ~CCVDeviceServicesPage() override = default;

  int BRunAlignWizard(HWND hwndOwner) override;
  int BRunCleanWizard(HWND hwndOwner) override;
  BOOL IStepProc2(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  BOOL BSendStream12() override;
  BOOL BSelections() override;
  BOOL BSendCleanLevel(int iLevel);
};

// ---- the exports
CVX_EXPORT BOOL WINAPI ServicesInit(CCVComponentModule* pComponent, OEMUIPSPARAM* pParams, OEMCUIPPARAM* pOemCUIPParam,
                                    IPrintOemDriverUI* pDriverUI, HINSTANCE* phInstance, DLGPROC* ppfnDlgProc,
                                    LPARAM* plPage, LPCWSTR* ppTemplate);
CVX_EXPORT BOOL WINAPI ServicesDeInit(LPARAM lPage);
CVX_EXPORT INT_PTR CALLBACK ServicesProxy(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// ---- step dialog procedures
INT_PTR CALLBACK StepDlgProc1(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK StepDlgProc2(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK StepDlgProc3(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK StepDlgProc4(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK StepDlgProc5(HWND, UINT, WPARAM, LPARAM);
CCVServicesPage* PGetStepDialogPage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDlgProc(HWND, UINT, WPARAM, LPARAM);

// ---- hand cursor and hyperlink look of the page's clickable controls
BOOL BSubclassHandCursor(HWND hwnd);
BOOL BMakeHyperlink(HWND hwnd);
void VMakeDlgItemHyperlink(HWND hwndDialog, int id);
void VSubclassDlgItemHandCursor(HWND hwndDialog, int id);
// A service button: the hand cursor over it, its own procedure kept once
// for the process (all of them are buttons of one class).
void VSubclassHandCursorButton(HWND hwnd);

// ---- PML set requests of the alignment choices
struct CVPMLOBJECT {
  BYTE cb;
  BYTE ab[7];
};
static_assert(sizeof(CVPMLOBJECT) == 8);
BOOL BAppendAlignmentSetting(int iCode, const int* piValues, WORD cValues, BYTE** ppbWrite, BYTE* pbEnd);
BOOL BAppendPmlValues(int iFirst, int cValues, const WORD* pwObjects, const int* piValues, BYTE** ppbWrite,
                      BYTE* pbEnd);
BOOL BAppendPmlSetRequest(const CVPMLOBJECT* pObject, BYTE bType, const void* pValue, DWORD cbValue,
                          BYTE** ppbWrite, BYTE* pbEnd);
BOOL BPrintByteRange(LPCWSTR pszPrinter, const BYTE* pbFirst, const BYTE* pbEnd, LPCWSTR pszJobName);

// ---- the colour-usage log's device answer into printer data
BOOL BStoreDeviceAnswer(LPCWSTR pszValue, HANDLE hPrinter, const BYTE* pbData, DWORD cbData, BYTE bType);

// The printer-utility command ("RunPU"), empty when none.
BOOL BGetPrinterUtilityCommand(LPWSTR pszOut, DWORD cchOut);
