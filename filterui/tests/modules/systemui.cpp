// A stand-in for the universal driver's UI DLL that records what the filter
// passes on. It exports three driver UI entry points and lacks the others.
#include <cstring>

#include "filterui/tests/modules/systemui.h"
#include "platform/spooler/driverui.h"

extern "C" {
// C linkage keeps the exported name unmangled, so it can be looked up by the plain string
// "FilterTestState".
__attribute__((visibility("default"))) FilterTestSystemUi FilterTestState;
}

CVX_EXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  FilterTestState.sheetsCalls++;
  FilterTestState.lastInfo = pPSUIInfo;
  FilterTestState.lastParam = lParam;
  // lParam is read as a document property header only when pPSUIInfo is null; otherwise it is just
  // recorded.
  auto* h = pPSUIInfo ? nullptr : reinterpret_cast<PDOCUMENTPROPERTYHEADER>(lParam);
  if (h && h->pdmIn && h->pdmOut) {
    size_t bytes = (size_t)h->pdmIn->dmSize + h->pdmIn->dmDriverExtra;
    // The public part and the driver's private part are copied together or not at all: sizes of
    // 220 and 100 need cbOut to be at least 320.
    if (bytes <= h->cbOut) memcpy(h->pdmOut, h->pdmIn, bytes);
    // This follows the copy, which would otherwise overwrite the three paper fields.
    if (FilterTestState.answerPaper) {
      h->pdmOut->dmPaperSize = FilterTestState.answerPaper;
      h->pdmOut->dmPaperLength = FilterTestState.answerLength;
      h->pdmOut->dmPaperWidth = FilterTestState.answerWidth;
    }
  }
  return FilterTestState.sheetsResult;
}

CVX_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE, PWSTR, WORD iDevCap, PVOID, PDEVMODEW) {
  FilterTestState.capsCalls++;
  FilterTestState.lastCap = iDevCap;
  return FilterTestState.capsResult;
}

// Only the pointers are kept, so what they point to must outlive any look at it through the state.
CVX_EXPORT BOOL WINAPI DrvQueryJobAttributes(HANDLE hPrinter, PDEVMODEW pDevMode, DWORD dwLevel,
                                              LPBYTE lpAttributeInfo) {
  FilterTestState.jobPrinter = hPrinter;
  FilterTestState.jobDevmode = pDevMode;
  FilterTestState.jobLevel = dwLevel;
  FilterTestState.jobInfo = lpAttributeInfo;
  return FilterTestState.jobResult;
}
