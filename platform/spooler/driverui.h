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

#include "platform/spooler/winspool.h"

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

}  // namespace cvx::spooler
