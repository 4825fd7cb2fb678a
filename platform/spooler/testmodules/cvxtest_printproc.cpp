// A print processor for the spooler's tests: two datatypes and its own
// capabilities. Its EnumPrintProcessorDatatypesW has the name of the
// spooler's call of the same name; the spooler must reach this one.
#include <cstring>

#include "platform/spooler/winspool.h"

CVX_EXPORT BOOL EnumPrintProcessorDatatypesW(LPWSTR pName, LPWSTR pPrintProcessorName, DWORD Level, LPBYTE pDatatypes,
                                             DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  (void)pName;
  (void)pPrintProcessorName;
  static const char16_t kRaw[] = u"RAW";
  static const char16_t kEmf[] = u"NT EMF 1.008";
  const DWORD needed = 2 * sizeof(DATATYPES_INFO_1W) + sizeof kRaw + sizeof kEmf;
  *pcbNeeded = needed;
  *pcReturned = 0;
  if (Level != 1 || !pDatatypes || cbBuf < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* list = reinterpret_cast<DATATYPES_INFO_1W*>(pDatatypes);
  auto* text = reinterpret_cast<WCHAR*>(pDatatypes + 2 * sizeof(DATATYPES_INFO_1W));
  memcpy(text, kRaw, sizeof kRaw);
  memcpy(text + 4, kEmf, sizeof kEmf);
  list[0].pName = text;
  list[1].pName = text + 4;
  *pcReturned = 2;
  return TRUE;
}

CVX_EXPORT DWORD GetPrintProcessorCapabilities(LPWSTR pValueName, DWORD dwAttributes, LPBYTE pData, DWORD nSize,
                                               LPDWORD pcbNeeded) {
  (void)pValueName;
  (void)dwAttributes;
  *pcbNeeded = sizeof(PRINTPROCESSOR_CAPS_1);
  if (!pData || nSize < sizeof(PRINTPROCESSOR_CAPS_1)) return ERROR_INSUFFICIENT_BUFFER;
  PRINTPROCESSOR_CAPS_1 caps{1, 0x3, REVERSE_PRINT, 42};
  memcpy(pData, &caps, sizeof caps);
  return ERROR_SUCCESS;
}
