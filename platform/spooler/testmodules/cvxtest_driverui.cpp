// A driver UI module for the spooler's tests: a DEVMODE with 8 bytes of
// driver data, paper A4 unless the input asks for another, and two papers.
// While it makes a DEVMODE it asks the spooler for the printer's record, as
// real drivers do.
#include <cstring>
#include <vector>

#include "platform/spooler/driverui.h"

namespace {
const DWORD kSize = sizeof(DEVMODEW) + 8;
}

CVX_EXPORT LONG DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  if (info || !lParam) return -1;
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam);
  if (header->fMode == 0) {
    header->cbOut = kSize;
    return static_cast<LONG>(kSize);
  }
  DWORD needed = 0;
  GetPrinterW(header->hPrinter, 2, nullptr, 0, &needed);
  std::vector<BYTE> record(needed ? needed : 1);
  if (!GetPrinterW(header->hPrinter, 2, record.data(), needed, &needed)) return -1;
  if (!header->pdmOut) return 1;
  if (header->cbOut < kSize) return -1;
  DEVMODEW dm{};
  memcpy(dm.dmDeviceName, header->pszPrinterName, 2 * 8);
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = 8;
  dm.dmFields = DM_PAPERSIZE | DM_COPIES;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmCopies = 1;
  if ((header->fMode & DM_IN_BUFFER) && header->pdmIn && (header->pdmIn->dmFields & DM_PAPERSIZE))
    dm.dmPaperSize = header->pdmIn->dmPaperSize;
  memcpy(header->pdmOut, &dm, sizeof dm);
  memcpy(reinterpret_cast<BYTE*>(header->pdmOut) + sizeof dm, "TESTPRIV", 8);
  return 1;
}

CVX_EXPORT DWORD DrvDeviceCapabilities(HANDLE hPrinter, PWSTR pDeviceName, WORD iDevCap, PVOID pvOutput,
                                       PDEVMODEW pDevMode) {
  (void)hPrinter;
  (void)pDeviceName;
  (void)pDevMode;
  if (iDevCap != DC_PAPERS) return static_cast<DWORD>(-1);
  if (pvOutput) {
    WORD* ids = static_cast<WORD*>(pvOutput);
    ids[0] = DMPAPER_A4;
    ids[1] = DMPAPER_A5;
  }
  return 2;
}
