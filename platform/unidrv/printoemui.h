// The universal driver's UI core (unidrvui) and its UI plug-in.
//
// The UI core is the driver's UI module: the spooler (DocumentPropertiesW,
// PrinterProperties, DeviceCapabilitiesW, GetJobAttributes) and the printing
// applications reach it through its exports below. It reads the printer
// description, keeps the option selections of a DEVMODE and of the printer,
// builds its own OPTITEMs (one per feature) and hosts a UI plug-in: the
// module named OEMConfigFile1 in section [OEMFiles] of the driver's INI (its
// first dependent file containing ".INI"), else the dependent file
// "cvxui.dll". The plug-in's DllGetClassObject serves CLSID_OEMUI; its object
// offers IPrintOemUI (IPrintOemUI2 when it can).
//
// The core calls the plug-in in this order:
//   DllGetClassObject(CLSID_OEMUI) -> IClassFactory::CreateInstance(IID_IPrintOemUI)
//   -> QueryInterface(IID_IPrintOemUI2)
//   -> PublishDriverInterface(object offering IPrintOemDriverUI)
//   -> GetInfo(OEMGI_GETREQUESTEDHELPERINTERFACES)
//   -> PublishDriverInterface(object offering IPrintCoreHelper), when the
//      answer has OEMPUBLISH_IPRINTCOREHELPER
//   -> GetInfo(OEMGI_GETSIGNATURE) -> GetInfo(OEMGI_GETVERSION)
//   -> DevMode(OEMDM_SIZE) -> DevMode(OEMDM_DEFAULT)
//   -> DevMode(OEMDM_MERGE) when the caller's DEVMODE has a part of this
//      plug-in (its signature and size), DevMode(OEMDM_CONVERT) when it has
//      one of another size or version
//   then, for a sheet: CommonUIProp(mode, no items: the count) ->
//   CommonUIProp(mode, the items to fill) -> DocumentPropertySheets or
//   DevicePropertySheets (as a PFNPROPSHEETUI of the common property-sheet
//   UI: INIT, GET_INFO_HEADER, ... SET_RESULT, DESTROY, its lParam the
//   OEMUIPSPARAM); for the other exports the method of the same name.
//   Release when the call is over (the sheet's DESTROY for a sheet).
//
// The core's OPTITEMs: one per feature of the description that the sheet
// shows, in the description's order, except features concealed from the UI
// and help entries. The document sheet: the document features at the top
// level, then the copy count (DMPUB_COPIES_COLLATE, Sel the count). The
// device sheet: the header "Form To Tray Assignment" with one item per paper
// source but the automatic one (named by the bin's text, its options the
// papers: the form loaded there, kept in the printer data "TrayFormTable"),
// then a header named IDS_CPSUI_INSTALLABLE_OPTION with the installable
// options under it, then a header named IDS_CPSUI_DEVICEOPTIONS with the
// other printer features. An item's UserData points to a
// USERDATA record whose pKeyWordName is the feature's keyword; standard
// features carry their DMPubID (PaperSize DMPUB_FORMNAME, InputBin
// DMPUB_DEFSOURCE, Resolution DMPUB_PRINTQUALITY, ColorMode DMPUB_COLOR,
// Duplex DMPUB_DUPLEX, MediaType DMPUB_MEDIATYPE, Orientation
// DMPUB_ORIENTATION, OutputBin DMPUB_OUTPUTBIN).
// Ahead of the description's features the document sheet has the core's
// own standard items, always all of them and in this order:
//   page order    DMPUB_PAGEORDER  "Front to Back", "Back to Front" (the
//                                  core part's "PageOrder=Reverse")
//   pages/sheet   DMPUB_NUP        1, 2, 4, 6, 9, 16 (dmNup, DM_NUP)
//   scale         DMPUB_SCALE      TVOT_UDARROW, Sel 1..400 % (dmScale)
//   TrueType      DMPUB_TTOPTION   soft font, device font, bit image
//                                  (DMTT_DOWNLOAD, DMTT_SUBDEV, DMTT_BITMAP)
//   ICM method    DMPUB_ICMMETHOD  none, host system, printer, printer
//                                  calibration (DMICMMETHOD_NONE..DEVICE)
//   ICM intent    DMPUB_ICMINTENT  pictures, graphics, proof, match
//                                  (DMICM_SATURATE..ABS_COLORIMETRIC)
//   quality       DMPUB_QUALITY    "Better", "Best", "Draft" (the core
//                                  part's "Quality=")
// Their names are the common UI's resource ids; each has OPTIF_CALLBACK and
// commits like the others.
// The automatic source (InputBin FORMSOURCE) is named by the common UI's
// standard text IDS_CPSUI_FORMSOURCE, an option without a *Name by the
// resource id of its *rcNameID, the other options by their text. Options
// that the current selections exclude carry OPTPF_OVERLAY_WARNING_ICON.
// Every core item has OPTIF_CALLBACK: the core commits a change made on the
// tree page at once and then passes the callback on to the plug-in's
// OEMCUIPCallback (for every item and page reason).
#pragma once

#include "platform/base/module.h"  // FARPROC, which the common UI's records name
#include "platform/cpsui/compstui.h"
#include "platform/com/oleauto.h"
#include "platform/spooler/driverui.h"
#include "platform/unidrv/oemcommon.h"
#include "platform/xml/xmldom.h"

typedef ULONG FLONG;

// ------------------------------------------------------------ identifiers
// {ABCE80D7-9F46-11D1-882A-00C04FB961EC}: the class a UI plug-in module serves.
inline constexpr CLSID CLSID_OEMUI = {0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
// {C6A7A9D0-774C-11D1-947F-00A0C90640B8}
inline constexpr IID IID_IPrintOemUI = {0xC6A7A9D0, 0x774C, 0x11D1, {0x94, 0x7F, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};
// {292515F9-B54B-489B-9275-BAB56821395E}
inline constexpr IID IID_IPrintOemUI2 = {0x292515F9, 0xB54B, 0x489B, {0x92, 0x75, 0xBA, 0xB5, 0x68, 0x21, 0x39, 0x5E}};
// {92B05D50-78BC-11D1-9480-00A0C90640B8}
inline constexpr IID IID_IPrintOemDriverUI = {
    0x92B05D50, 0x78BC, 0x11D1, {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};
// {A89EC53E-3905-49C6-9C1A-C0A88117FDB6}
inline constexpr IID IID_IPrintCoreHelper = {
    0xA89EC53E, 0x3905, 0x49C6, {0x9C, 0x1A, 0xC0, 0xA8, 0x81, 0x17, 0xFD, 0xB6}};

// CommonUIProp modes, also the dwMode of DrvUpdateUISetting.
#define OEMCUIP_DOCPROP 1
#define OEMCUIP_PRNPROP 2

// The event codes and the records the spooler and GDI pass with them are
// in platform/spooler/driverui.h.

// QueryColorProfile
#define QCP_DEVICEPROFILE 0x0000
#define QCP_SOURCEPROFILE 0x0001
#define QCP_PROFILEMEMORY 0x0001
#define QCP_PROFILEDISK 0x0002

// DrvConvertDevMode
#define CDM_CONVERT 0x01
#define CDM_CONVERT351 0x02
#define CDM_DRIVER_DEFAULT 0x04

// ------------------------------------------------------------ records
struct DEVQUERYPRINT_INFO {
  WORD cbSize;
  WORD Level;
  HANDLE hPrinter;
  DEVMODEW* pDevMode;
  LPWSTR pszErrorStr;
  DWORD cchErrorStr;
  DWORD cchNeeded;
};
typedef DEVQUERYPRINT_INFO* PDEVQUERYPRINT_INFO;

// A feature and one of its options by keyword (IPrintCoreHelper).
struct PRINT_FEATURE_OPTION {
  PCSTR pszFeature;
  PCSTR pszOption;
};
typedef PRINT_FEATURE_OPTION* PPRINT_FEATURE_OPTION;

// What the UserData of each of the core's OPTITEMs points to.
struct USERDATA {
  DWORD dwSize;
  ULONG_PTR dwItemID;   // the feature's index in the description
  PSTR pKeyWordName;    // the feature's keyword (ANSI)
  DWORD dwReserved[8];
};
typedef USERDATA* PUSERDATA;

// The core's two item functions, handed to the plug-in in every OEMUIOBJ:
// the same work as IPrintOemDriverUI's methods, pdriverobj being the OEMUIOBJ.
typedef BOOL(APIENTRY* PFN_DrvGetDriverSetting)(PVOID pdriverobj, PCSTR Feature, PVOID pOutput, DWORD cbSize,
                                                 PDWORD pcbNeeded, PDWORD pdwOptionsReturned);
typedef BOOL(APIENTRY* PFN_DrvUpdateUISetting)(PVOID pdriverobj, PVOID pOptItem, DWORD dwPreviousSelection,
                                                DWORD dwMode);
struct OEMUIPROCS {
  PFN_DrvGetDriverSetting DrvGetDriverSetting;
  PFN_DrvUpdateUISetting DrvUpdateUISetting;
};
typedef OEMUIPROCS* POEMUIPROCS;

struct OEMUIOBJ {
  DWORD cbSize;
  POEMUIPROCS pOemUIProcs;
};
typedef OEMUIOBJ* POEMUIOBJ;

struct OEMCUIPPARAM;
typedef OEMCUIPPARAM* POEMCUIPPARAM;
typedef LONG(APIENTRY* OEMCUIPCALLBACK)(PCPSUICBPARAM pCallbackParam, POEMCUIPPARAM pOEMUIParam);

// CommonUIProp: the sheet's items. The first call has pOEMOptItems null and
// asks for cOEMOptItems; the second hands cOEMOptItems zeroed items to fill.
// hOEMHeap is the sheet's heap: blocks the plug-in takes from it live until
// the sheet closes.
struct OEMCUIPPARAM {
  DWORD cbSize;
  POEMUIOBJ poemuiobj;
  HANDLE hPrinter;
  LPWSTR pPrinterName;
  HANDLE hModule;
  HANDLE hOEMHeap;
  PDEVMODEW pPublicDM;
  PVOID pOEMDM;
  DWORD dwFlags;
  POPTITEM pDrvOptItems;
  DWORD cDrvOptItems;
  POPTITEM pOEMOptItems;
  DWORD cOEMOptItems;
  PVOID pOEMUserData;
  OEMCUIPCALLBACK OEMCUIPCallback;
};

// DocumentPropertySheets / DevicePropertySheets: PROPSHEETUI_INFO.lParamInit.
struct OEMUIPSPARAM {
  DWORD cbSize;
  POEMUIOBJ poemuiobj;
  HANDLE hPrinter;
  LPWSTR pPrinterName;
  HANDLE hModule;
  HANDLE hOEMHeap;
  PDEVMODEW pPublicDM;
  PVOID pOEMDM;
  PVOID pOEMUserData;
  DWORD dwFlags;
  PVOID pOemEntry;
};
typedef OEMUIPSPARAM* POEMUIPSPARAM;

// OEMCUIPPARAM.dwFlags / OEMUIPSPARAM.dwFlags: the sheet may change the
// settings (printer properties: the handle has administer access).
#define OEMCUIP_UPDATE_PERMISSION 0x0001

struct OEMFONTINSTPARAM {
  DWORD cbSize;
  HANDLE hPrinter;
  HANDLE hModule;
  HANDLE hHeap;
  DWORD dwFlags;
  PWSTR pFontInstallerName;
};
typedef OEMFONTINSTPARAM* POEMFONTINSTPARAM;
// OEMFONTINSTPARAM dwFlags: the caller may change the installed fonts.
#define FG_CANCHANGE 0x00000080

// ------------------------------------------------------------ interfaces
// The core's item helper, published to the plug-in first.
struct IPrintOemDriverUI : public IUnknown {
  // The current option keyword of a feature (ANSI) for the sheet or call
  // that `pci` (an OEMUIOBJ) stands for, NUL-terminated: with a null buffer
  // or too small a size, *pcbNeeded and FALSE-like E_... result; an unknown
  // feature answers an empty text (one NUL byte).
  STDMETHOD(DrvGetDriverSetting)(PVOID pci, PCSTR Feature, PVOID pOutput, DWORD cbSize, PDWORD pcbNeeded,
                                 PDWORD pdwOptionsReturned) PURE;
  // Sets an option of a printer feature in the printer's stored settings.
  STDMETHOD(DrvUpgradeRegistrySetting)(HANDLE hPrinter, PCSTR pFeature, PCSTR pOption) PURE;
  // Commits an OPTITEM (one of the core's, or the plug-in's own) at once:
  // its Sel, flags and option marks; the next DrvGetDriverSetting answers it.
  STDMETHOD(DrvUpdateUISetting)(PVOID pci, PVOID pOptItem, DWORD dwPreviousSelection, DWORD dwMode) PURE;
};

// The core's option helper, published to the plug-in second. The lists it
// answers belong to the helper and stay valid while the plug-in holds it.
struct IPrintCoreHelper : public IUnknown {
  // The option of a feature in a DEVMODE (the public part and the core's part).
  STDMETHOD(GetOption)(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR pszFeatureRequested, PCSTR* ppszOption) PURE;
  // Sets options in a DEVMODE (cbSize bytes). bResolveConflicts: options
  // that the result excludes are moved to ones it allows.
  STDMETHOD(SetOptions)(PDEVMODEW pDevmode, DWORD cbSize, BOOL bResolveConflicts,
                        const PRINT_FEATURE_OPTION* pFOPairs, DWORD cPairs, PDWORD pcPairsWritten,
                        PDWORD pdwResult) PURE;
  STDMETHOD(EnumConstrainedOptions)(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR pszFeatureKeyword,
                                    PCSTR** pConstrainedOptionList, DWORD* pdwNumOptions) PURE;
  STDMETHOD(WhyConstrained)(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR pszFeatureKeyword,
                            PCSTR pszOptionKeyword, const PRINT_FEATURE_OPTION** ppFOConstraints,
                            DWORD* pdwNumOptions) PURE;
  STDMETHOD(EnumFeatures)(PCSTR** pFeatureList, DWORD* pdwNumFeatures) PURE;
  STDMETHOD(EnumOptions)(PCSTR pszFeatureKeyword, PCSTR** pOptionList, DWORD* pdwNumOptions) PURE;
  STDMETHOD(GetFontSubstitution)(PCWSTR pszTrueTypeFontName, PCWSTR* ppszDevFontName) PURE;
  STDMETHOD(SetFontSubstitution)(PCWSTR pszTrueTypeFontName, PCWSTR pszDevFontName) PURE;
  // The XML objects of the platform (CLSID_DOMDocument, the namespace manager).
  STDMETHOD(CreateInstanceOfMSXMLObject)(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                         LPVOID* ppv) PURE;
};

struct IPrintOemUI : public IPrintOemCommon {
  STDMETHOD(PublishDriverInterface)(IUnknown* pIUnknown) PURE;
  STDMETHOD(CommonUIProp)(DWORD dwMode, POEMCUIPPARAM pOemCUIPParam) PURE;
  STDMETHOD(DocumentPropertySheets)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) PURE;
  STDMETHOD(DevicePropertySheets)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) PURE;
  STDMETHOD(DevQueryPrintEx)(POEMUIOBJ poemuiobj, PDEVQUERYPRINT_INFO pDQPInfo, PDEVMODEW pPublicDM,
                             PVOID pOEMDM) PURE;
  // *pdwResult: the answer; dwOld the core's own.
  STDMETHOD(DeviceCapabilities)(POEMUIOBJ poemuiobj, HANDLE hPrinter, PWSTR pDeviceName, WORD wCapability,
                                PVOID pOutput, PDEVMODEW pPublicDM, PVOID pOEMDM, DWORD dwOld,
                                DWORD* pdwResult) PURE;
  STDMETHOD(UpgradePrinter)(DWORD dwLevel, PBYTE pDriverUpgradeInfo) PURE;
  STDMETHOD(PrinterEvent)(PWSTR pPrinterName, INT iDriverEvent, DWORD dwFlags, LPARAM lParam) PURE;
  STDMETHOD(DriverEvent)(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam) PURE;
  STDMETHOD(QueryColorProfile)(HANDLE hPrinter, POEMUIOBJ poemuiobj, PDEVMODEW pPublicDM, PVOID pOEMDM,
                               ULONG ulQueryMode, VOID* pvProfileData, ULONG* pcbProfileData,
                               FLONG* pflProfileData) PURE;
  STDMETHOD(FontInstallerDlgProc)(HWND hWnd, UINT usMsg, WPARAM wParam, LPARAM lParam) PURE;
  STDMETHOD(UpdateExternalFonts)(HANDLE hPrinter, HANDLE hHeap, PWSTR pwstrCartridges) PURE;
};

struct IPrintOemUI2 : public IPrintOemUI {
  STDMETHOD(QueryJobAttributes)(HANDLE hPrinter, PDEVMODEW pDevmode, DWORD dwLevel, LPBYTE lpAttributeInfo) PURE;
  STDMETHOD(HideStandardUI)(DWORD dwMode) PURE;
  STDMETHOD(DocumentEvent)(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut,
                           PINT piResult) PURE;
};

// ------------------------------------------------------------ print tickets
// The UI core serves the universal driver's print-ticket provider class
// through its DllGetClassObject. A ticket (root psf:PrintTicket, prefixes
// psf, psk, xsi, xsd and ns0000 for the core's namespace kCoreTicketNamespace
// declared on it) carries every document feature of the printer
// description. The features the public keywords name go by them:
//   PaperSize   psk:PageMediaSize (psk:NorthAmericaLetter, psk:ISOA4, ...
//               by paper id; psk:MediaSizeWidth/Height in micrometres)
//   MediaType   psk:PageMediaType (psk:Plain, ...; psk:DisplayName property)
//   Orientation psk:PageOrientation   Duplex psk:JobDuplexAllDocumentsContiguously
//   ColorMode   psk:PageOutputColor   InputBin psk:JobInputBin
//   Resolution  psk:PageResolution (psk:ResolutionX/Y)
// an option by its public keyword when it alone has it, else ns0000:<keyword>;
// every other feature is ns0000:Job<keyword> (job features) or
// ns0000:Page<keyword>, its options ns0000:<keyword>; names are XML
// qualified names, so a keyword's characters other than ASCII letters,
// digits and '_' are written '_' ("Mirrored Output" gives
// ns0000:PageMirrored_Output) and an option keyword that starts with a
// digit gets a '_' before it (ns0000:_600dpi); an option whose name would
// be an earlier option's adds its index ("-5" and "5": _5 and _5_4):
//   <psf:Feature name="ns0000:PageCVInputColorSpace"><psf:Option name="ns0000:SRGB"/></psf:Feature>
// The core's own settings follow: psk:PageColorManagement (psk:None,
// psk:System, psk:Driver, psk:Device from dmICMMethod), psk:JobPageOrder
// (psk:Standard, psk:Reverse), psk:DocumentNUp (psk:PagesPerSheet),
// psk:PageScaling (psk:None, or psk:CustomSquare with the parameter
// psk:PageScalingScale) and the parameter psk:JobCopiesAllDocuments. A
// ticket is read back by namespace, whatever its prefixes; a name the core
// does not know is passed over. The capabilities list every feature with
// its options and their psk:DisplayName. A UI plug-in
// whose class object also makes IPrintOemPrintTicketProvider objects gets
// each call after the core's own work (BindPrinter and
// PublishPrintTicketHelperInterface with the core helper first).
// {46AC151B-8490-4531-96CC-55BF2BF19E11}
inline constexpr CLSID CLSID_PTPROVIDER = {0x46AC151B, 0x8490, 0x4531, {0x96, 0xCC, 0x55, 0xBF, 0x2B, 0xF1, 0x9E, 0x11}};
// {BB5116DB-0A23-4C3A-A6B6-89E5558DFB5D}
inline constexpr IID IID_IPrintTicketProvider = {
    0xBB5116DB, 0x0A23, 0x4C3A, {0xA6, 0xB6, 0x89, 0xE5, 0x55, 0x8D, 0xFB, 0x5D}};
// {BCF5E011-F60A-49FF-AB2F-E06F4ABDF281}
inline constexpr IID IID_IPrintOemPrintTicketProvider = {
    0xBCF5E011, 0xF60A, 0x49FF, {0xAB, 0x2F, 0xE0, 0x6F, 0x4A, 0xBD, 0xF2, 0x81}};
inline constexpr const char16_t* kCoreTicketNamespace = u"urn:cvx:unidrv:printschema:keywords";
// The framework namespace of tickets and capabilities (psf) and the public
// keywords namespace (psk) on this system, and the XML Schema namespaces
// the values' types come from (xsd, xsi).
inline constexpr const char16_t* kPrintSchemaFramework = u"urn:cvx:printschema:framework";
inline constexpr const char16_t* kPrintSchemaKeywords = u"urn:cvx:printschema:keywords";
inline constexpr const char16_t* kXmlSchema = u"http://www.w3.org/2001/XMLSchema";
inline constexpr const char16_t* kXmlSchemaInstance = u"http://www.w3.org/2001/XMLSchema-instance";

#define S_PT_NO_CONFLICT ((HRESULT)0x00040001L)
#define S_PT_CONFLICT_RESOLVED ((HRESULT)0x00040002L)
#define E_VERSION_NOT_SUPPORTED ((HRESULT)0x80040001L)

enum SHIMOPTS { PTSHIM_DEFAULT = 0, PTSHIM_NOSNAPSHOT = 1 };
enum OEMPTOPTS { OEMPT_DEFAULT = 0, OEMPT_NOSNAPSHOT = 1 };
typedef OEMPTOPTS* POEMPTOPTS;

// The core's provider, as the print-ticket system (or the package's filter) uses it.
struct IPrintTicketProvider : public IUnknown {
  // A CoTaskMemAlloc'd array of the schema versions (1).
  STDMETHOD(GetSupportedVersions)(HANDLE hPrinter, INT* ppVersions[], INT* cVersions) PURE;
  STDMETHOD(BindPrinter)(HANDLE hPrinter, INT version, SHIMOPTS* pOptions, DWORD* pDevModeFlags, INT* cNamespaces,
                         BSTR** ppNamespaces) PURE;
  STDMETHOD(QueryDeviceNamespace)(BSTR* pDefaultNamespace) PURE;
  // *ppDevmodeOut is CoTaskMemAlloc'd.
  STDMETHOD(ConvertPrintTicketToDevMode)(IXMLDOMDocument2* pPrintTicket, ULONG cbDevmodeIn, PDEVMODEW pDevmodeIn,
                                         ULONG* pcbDevmodeOut, PDEVMODEW* ppDevmodeOut) PURE;
  STDMETHOD(ConvertDevModeToPrintTicket)(ULONG cbDevmode, PDEVMODEW pDevmode, IXMLDOMDocument2* pPrintTicket) PURE;
  STDMETHOD(GetPrintCapabilities)(IXMLDOMDocument2* pPrintTicket, IXMLDOMDocument2** ppCapabilities) PURE;
  // S_PT_NO_CONFLICT, or S_PT_CONFLICT_RESOLVED with the ticket changed.
  STDMETHOD(ValidatePrintTicket)(IXMLDOMDocument2* pBaseTicket) PURE;
};

// A UI plug-in's part of the conversions.
struct IPrintOemPrintTicketProvider : public IUnknown {
  STDMETHOD(GetSupportedVersions)(HANDLE hPrinter, INT* ppVersions[], INT* cVersions) PURE;
  STDMETHOD(BindPrinter)(HANDLE hPrinter, INT version, POEMPTOPTS pOptions, INT* cNamespaces, BSTR** ppNamespaces) PURE;
  STDMETHOD(PublishPrintTicketHelperInterface)(IUnknown* pHelper) PURE;
  STDMETHOD(QueryDeviceDefaultNamespace)(BSTR* pbstrNamespaceUri) PURE;
  STDMETHOD(ConvertPrintTicketToDevMode)(IXMLDOMDocument2* pPrintTicket, ULONG cbDevmode, PDEVMODEW pDevmode,
                                         ULONG cbDrvPrivateSize, PVOID pPrivateDevmode) PURE;
  STDMETHOD(ConvertDevModeToPrintTicket)(ULONG cbDevmode, PDEVMODEW pDevmode, ULONG cbDrvPrivateSize,
                                         PVOID pPrivateDevmode, IXMLDOMDocument2* pPrintTicket) PURE;
  STDMETHOD(GetPrintCapabilities)(IXMLDOMDocument2* pPrintTicket, IXMLDOMDocument2* pCapabilities) PURE;
  STDMETHOD(ExpandIntentOptions)(IXMLDOMDocument2* pPrintTicket) PURE;
  STDMETHOD(ValidatePrintTicket)(IXMLDOMDocument2* pBaseTicket) PURE;
};
