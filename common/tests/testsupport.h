// Helpers shared by the common library's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/wintypes.h"

namespace cvtest {

// Little-endian readers and writers at byte offsets, so that tests check the
// stored layout by its offsets rather than by the struct's field names.
inline DWORD Dw(const void* p, size_t off) {
  const BYTE* b = static_cast<const BYTE*>(p) + off;
  return DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
}
inline SHORT Sh(const void* p, size_t off) {
  const BYTE* b = static_cast<const BYTE*>(p) + off;
  return SHORT(WORD(b[0] | b[1] << 8));
}
inline void PutDw(void* p, size_t off, DWORD v) {
  BYTE* b = static_cast<BYTE*>(p) + off;
  for (int i = 0; i < 4; i++) b[i] = BYTE(v >> (8 * i));
}
inline void PutSh(void* p, size_t off, SHORT v) {
  BYTE* b = static_cast<BYTE*>(p) + off;
  b[0] = BYTE(WORD(v));
  b[1] = BYTE(WORD(v) >> 8);
}
inline void PutStr(void* p, size_t off, const std::u16string& s) {
  BYTE* b = static_cast<BYTE*>(p) + off;
  for (size_t i = 0; i <= s.size(); i++) {
    WCHAR c = i < s.size() ? s[i] : 0;
    b[2 * i] = BYTE(c);
    b[2 * i + 1] = BYTE(c >> 8);
  }
}
// The UTF-16 text stored at an offset, read up to its terminator or cchMax.
inline std::u16string Str(const void* p, size_t off, size_t cchMax) {
  std::u16string s;
  const BYTE* b = static_cast<const BYTE*>(p) + off;
  for (size_t i = 0; i < cchMax; i++) {
    WCHAR c = WCHAR(b[2 * i] | b[2 * i + 1] << 8);
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}
inline float Fl(const void* p, size_t off) {
  float f;
  std::memcpy(&f, static_cast<const BYTE*>(p) + off, 4);
  return f;
}
// The same over a record read back into a byte vector.
inline int32_t I32(const std::vector<BYTE>& b, size_t off) { return int32_t(Dw(b.data(), off)); }
inline float F32(const std::vector<BYTE>& b, size_t off) { return Fl(b.data(), off); }
inline std::u16string Text(const std::vector<BYTE>& b, size_t off, size_t cchMax) { return Str(b.data(), off, cchMax); }

// A temporary system folder for the whole test program.
std::string TempRoot();

// Folders of the source tree and of the built modules.
std::string SourceDir();
std::string BuildLibDir();

// The sample printer installed into a system folder of its own
// (TempRoot()/<folder>), from a copy of models/office whose component INI
// gets the given values, with the given built modules (base names of
// BuildLibDir()/<name>.so) as dependent files.
struct SamplePrinter {
  std::string folder;
  std::string model = "office";  // or a derived model (cvxtest::SamplePrinterSetup)
  std::u16string printerName = u"CVX Office";
  std::u16string port;  // empty: a file port
  std::vector<std::pair<std::u16string, std::u16string>> componentValues;
  std::vector<std::string> modules;
  // Features taken out of the printer description (cvxtest::SamplePrinterSetup).
  std::vector<std::string> removedFeatures;
  // Texts of the description replaced (cvxtest::SamplePrinterSetup).
  std::vector<std::pair<std::string, std::string>> descriptionEdits;
};
struct InstalledPrinter {
  std::string root;          // the system folder
  std::u16string driverName;
  std::string error;         // empty when installed
};
InstalledPrinter InstallSamplePrinter(const SamplePrinter& setup);

// The printer's initialisation as the spooler raises it (DrvPrinterEvent
// PRINTER_EVENT_INITIALIZE of the printer's UI core, with
// "InstallationComplete" 1): the install-time pass opens the sheets,
// accepted with OK, and keeps the printer's quick sets. FALSE when the core
// or its entry cannot be found or the event fails.
bool RunPrinterInstallPass(HANDLE hPrinter, const std::u16string& printerName);

}  // namespace cvtest
