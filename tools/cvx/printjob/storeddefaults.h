// The default settings a printer's record keeps: the printer's own and the
// user's own. Inline, so that cvx reads them without loading the print library.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/spooler/winspool.h"

namespace cvx::tool {

// The default DEVMODE the printer's record of `level` holds (2 or 8: the
// printer's own, 9: the user's), driver part included; empty when it holds
// none or cannot be read.
inline std::vector<uint8_t> StoredDefaults(HANDLE h, DWORD level) {
  DWORD need = 0;
  GetPrinterW(h, level, nullptr, 0, &need);
  if (need == 0) return {};
  std::vector<BYTE> info(need);
  if (!GetPrinterW(h, level, info.data(), need, &need)) return {};
  // Levels 8 and 9 hold the DEVMODE alone; level 2 among the printer's data.
  const DEVMODEW* dm = level == 2 ? reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode
                                  : reinterpret_cast<PRINTER_INFO_9W*>(info.data())->pDevMode;
  if (!dm) return {};
  const auto* bytes = reinterpret_cast<const uint8_t*>(dm);
  return std::vector<uint8_t>(bytes, bytes + dm->dmSize + dm->dmDriverExtra);
}

// The defaults a job starts from, as a program's print starts from them
// (document properties asked without a DEVMODE of its own): the user's own
// when they stored some, else the printer's; with `printersOwn`, the
// printer's always (an administrator changing them). Empty when there are
// none.
inline std::vector<uint8_t> PrinterDefaults(HANDLE h, bool printersOwn = false) {
  std::vector<uint8_t> own = printersOwn ? std::vector<uint8_t>() : StoredDefaults(h, 9);
  return own.empty() ? StoredDefaults(h, 2) : own;
}

}  // namespace cvx::tool
