// The spooler's side of a printer driver's UI module (the driver's config
// file, DRIVER_INFO_2.pConfigFile): the records it passes and the entry
// points it calls.
//
// DocumentPropertiesW calls DrvDocumentPropertySheets(NULL, &header) when no
// sheet is shown: with header.fMode 0 the driver sets header.cbOut to the
// full DEVMODE size (public part and driver extra) and returns it; otherwise
// it writes its DEVMODE (the defaults merged with pdmIn when DM_IN_BUFFER is
// set) into pdmOut (cbOut bytes) and returns a value > 0; a value <= 0 is a
// failure. With DM_IN_PROMPT the spooler shows the sheet through
// CommonPropertySheetUIW(hWnd, DrvDocumentPropertySheets, &header, &result)
// and answers IDOK or IDCANCEL from the result. PrinterProperties does the
// same with DrvDevicePropertySheets and DEVICEPROPERTYHEADER.
// DeviceCapabilitiesW calls DrvDeviceCapabilities with a printer handle it
// opened for the call.
#pragma once

#include <string>
#include <vector>

#include "platform/spooler/winspool.h"

namespace cvx::unidrv {
class PrinterDescription;
}

struct PROPSHEETUI_INFO;
typedef PROPSHEETUI_INFO* PPROPSHEETUI_INFO;
typedef LONG(CALLBACK* PFNPROPSHEETUI)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);

struct DOCUMENTPROPERTYHEADER {
  WORD cbSize;
  WORD Reserved;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
  PDEVMODEW pdmIn;
  PDEVMODEW pdmOut;
  DWORD cbOut;
  DWORD fMode;
};
typedef DOCUMENTPROPERTYHEADER* PDOCUMENTPROPERTYHEADER;

#define DPS_NOPERMISSION 0x0001
struct DEVICEPROPERTYHEADER {
  WORD cbSize;
  WORD Flags;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
};
typedef DEVICEPROPERTYHEADER* PDEVICEPROPERTYHEADER;

// ---- events: DrvDocumentEvent (GDI, on every printer DC), DrvPrinterEvent
// and DrvDriverEvent (the spooler), with DrvUpgradePrinter when a printer's
// driver is replaced.
#define DOCUMENTEVENT_FIRST 1
#define DOCUMENTEVENT_CREATEDCPRE 1
#define DOCUMENTEVENT_CREATEDCPOST 2
#define DOCUMENTEVENT_RESETDCPRE 3
#define DOCUMENTEVENT_RESETDCPOST 4
#define DOCUMENTEVENT_STARTDOC 5
#define DOCUMENTEVENT_STARTPAGE 6
#define DOCUMENTEVENT_ENDPAGE 7
#define DOCUMENTEVENT_ENDDOC 8
#define DOCUMENTEVENT_ABORTDOC 9
#define DOCUMENTEVENT_DELETEDC 10
#define DOCUMENTEVENT_ESCAPE 11
#define DOCUMENTEVENT_ENDDOCPOST 12
#define DOCUMENTEVENT_STARTDOCPOST 13
#define DOCUMENTEVENT_QUERYFILTER 14
#define DOCUMENTEVENT_LAST 15
#define DOCUMENTEVENT_FAILURE (-1)
#define DOCUMENTEVENT_UNSUPPORTED 0
#define DOCUMENTEVENT_SUCCESS 1

#define PRINTER_EVENT_CONFIGURATION_CHANGE 0
#define PRINTER_EVENT_ADD_CONNECTION 1
#define PRINTER_EVENT_DELETE_CONNECTION 2
#define PRINTER_EVENT_INITIALIZE 3
#define PRINTER_EVENT_DELETE 4
#define PRINTER_EVENT_CACHE_REFRESH 5
#define PRINTER_EVENT_CACHE_DELETE 6
#define PRINTER_EVENT_ATTRIBUTES_CHANGED 7
#define PRINTER_EVENT_FLAG_NO_UI 0x00000001

#define DRIVER_EVENT_INITIALIZE 0x00000001
#define DRIVER_EVENT_DELETE 0x00000002

#ifndef ERROR_UNHANDLED_EXCEPTION
#define ERROR_UNHANDLED_EXCEPTION 574L
#endif

struct DOCEVENT_FILTER {
  UINT cbSize;
  UINT cElementsAllocated;
  UINT cElementsNeeded;
  UINT cElementsReturned;
  DWORD aDocEventCall[1];
};
typedef DOCEVENT_FILTER* PDOCEVENT_FILTER;

// DOCUMENTEVENT_CREATEDCPRE's input.
struct DOCEVENT_CREATEDCPRE {
  PWSTR pszDriver;
  PWSTR pszDevice;
  PDEVMODEW pdm;
  BOOL bIC;
};
// DOCUMENTEVENT_ESCAPE's input.
struct DOCEVENT_ESCAPE {
  int iEscape;
  int cjInput;
  PVOID pvInData;
};

struct DRIVER_UPGRADE_INFO_1W {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
};
struct DRIVER_UPGRADE_INFO_2W {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
  LPWSTR pszzPreviousNames;
};

typedef DRIVER_UPGRADE_INFO_1W DRIVER_UPGRADE_INFO_1;
typedef DRIVER_UPGRADE_INFO_2W DRIVER_UPGRADE_INFO_2;

typedef INT(WINAPI* PFN_DrvDocumentEvent)(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                          PVOID pvOut);
typedef BOOL(WINAPI* PFN_DrvPrinterEvent)(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam);
typedef BOOL(WINAPI* PFN_DrvDriverEvent)(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam);
typedef BOOL(WINAPI* PFN_DrvUpgradePrinter)(DWORD dwLevel, LPBYTE pDriverUpgradeInfo);

typedef LONG(WINAPI* PFN_DrvDocumentPropertySheets)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
typedef LONG(WINAPI* PFN_DrvDevicePropertySheets)(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
typedef DWORD(WINAPI* PFN_DrvDeviceCapabilities)(HANDLE hPrinter, PWSTR pDeviceName, WORD iDevCap, PVOID pvOutput,
                                                 PDEVMODEW pDevMode);

namespace cvx::spooler {

// What the spooler knows of a printer from its driver's printer description,
// for a driver UI module that answers from the same model: the public
// DEVMODE of the description's defaults with the fields of `in` (inBytes
// bytes, may be null) that the printer supports, and DeviceCapabilities.
// False / -1 with the thread error set when the printer or its description
// cannot be read.
bool ModelPublicDevmode(const std::u16string& printer, const DEVMODEW* in, size_t inBytes, DEVMODEW* out);
int ModelDeviceCapabilities(const std::u16string& printer, WORD capability, LPWSTR output);
// The printer's current settings, which a document-properties call without
// a DEVMODE of the caller's starts from: the user's own defaults (level 9),
// else the printer's stored ones (level 8). Empty when neither is stored,
// and while this thread is asking the driver for its own defaults.
std::vector<BYTE> CurrentDevmode(const std::u16string& printer);

// A form added to the spooler (AddFormW) that a printer takes as a custom
// size: a DEVMODE chooses it with its paper number, its name as form name
// and its width and length, and the printer description's custom-size
// option.
struct CustomSizeForm {
  std::u16string name;
  SHORT paperId = 0;     // its place among the spooler's forms (EnumFormsW), from 1
  LONG width = 0;        // tenths of a millimetre
  LONG length = 0;
  size_t option = 0;     // the PaperSize option that takes it
};
// The added forms that the printer of description `d` takes, in the
// spooler's order.
std::vector<CustomSizeForm> CustomSizeForms(const cvx::unidrv::PrinterDescription& d);
// The form a public DEVMODE (`size` bytes of it readable) chooses among
// `forms`: by its form name when it gives one (DM_FORMNAME, the first 31
// characters, without regard to case), else by its paper number when that
// is no paper of the description; null when it chooses none of them.
const CustomSizeForm* ChosenForm(const cvx::unidrv::PrinterDescription& d, const std::vector<CustomSizeForm>& forms,
                                 const DEVMODEW& dm, size_t size);

}  // namespace cvx::spooler
