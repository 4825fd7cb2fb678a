// A driver UI module for the print processor's tests, installed as the
// sample printer's "cvxfilter": it answers only DrvQueryJobAttributes, the
// way a driver that leaves N-up to the print processor does. Pages per side
// are what the DEVMODE asks for in dmNup (with DM_NUP); the device makes up
// to the printer data value "TestDeviceCopies" copies at once (all of them
// when the value is missing).
#include "platform/windows.h"

CVX_EXPORT BOOL WINAPI DrvQueryJobAttributes(HANDLE hPrinter, PDEVMODEW pDevMode, DWORD dwLevel, LPBYTE lpAttributeInfo) {
  if (!pDevMode || !lpAttributeInfo || dwLevel != 3) return FALSE;
  auto* a = reinterpret_cast<ATTRIBUTE_INFO_3*>(lpAttributeInfo);
  DWORD nup = (pDevMode->dmFields & DM_NUP) ? pDevMode->dmNup : 1;
  DWORD copies = (pDevMode->dmFields & DM_COPIES) && pDevMode->dmCopies > 0 ? DWORD(pDevMode->dmCopies) : 1;
  DWORD device = copies, type = 0, needed = 0, value = 0;
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"TestDeviceCopies"), &type, reinterpret_cast<LPBYTE>(&value),
                      sizeof value, &needed) == ERROR_SUCCESS &&
      value > 0 && value < device)
    device = value;
  a->dwJobNumberOfPagesPerSide = nup ? nup : 1;
  a->dwDrvNumberOfPagesPerSide = 1;
  a->dwNupBorderFlags = NO_BORDER_PRINT;
  a->dwJobPageOrderFlags = NORMAL_PRINT;
  a->dwDrvPageOrderFlags = NORMAL_PRINT;
  a->dwJobNumberOfCopies = copies;
  a->dwDrvNumberOfCopies = device;
  a->dwColorOptimization = NO_COLOR_OPTIMIZATION;
  a->dmPrintQuality = pDevMode->dmPrintQuality;
  a->dmYResolution = pDevMode->dmYResolution;
  return TRUE;
}
