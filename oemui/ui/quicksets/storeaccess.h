// Readers of the quick-set stores shared by the pool and the built-in sets.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace cvqs {

struct StoredValue {
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Every value of a printer-data key, in enumeration order; empty when the
// key has none or cannot be read.
std::vector<StoredValue> EnumPrinterValues(HANDLE hPrinter, LPCWSTR pszKey);
// HKCU "Software\Corvane\<guid>" of the printer, empty without a GUID.
std::u16string PerUserRoot(HANDLE hPrinter);

}  // namespace cvqs
