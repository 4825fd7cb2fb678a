// The printer a headless printing-preferences sheet of cvx opens for: the
// printer opened by name, the sheet shown on the printer's defaults (as its
// preferences open) and answered by the modal scripts the caller set, the
// DEVMODE it gives back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/spooler/winspool.h"

namespace cvx::tool {

class SheetPrinter {
 public:
  SheetPrinter() = default;
  ~SheetPrinter() {
    if (h_) ClosePrinter(h_);
  }
  SheetPrinter(const SheetPrinter&) = delete;
  SheetPrinter& operator=(const SheetPrinter&) = delete;

  // ERROR_SUCCESS, or the error (with *why when the driver gives no DEVMODE).
  DWORD Open(const std::u16string& printer, std::string* why) {
    name_ = printer;
    if (!OpenPrinterW(name_.data(), &h_, nullptr)) {
      h_ = nullptr;
      return GetLastError();
    }
    const LONG size = DocumentPropertiesW(nullptr, h_, name_.data(), nullptr, nullptr, 0);
    if (size <= 0) {
      const DWORD error = GetLastError();
      *why = "the printer's driver gives no DEVMODE";
      return error ? error : ERROR_INVALID_DATA;
    }
    out_.assign(static_cast<size_t>(size), 0);
    DWORD need = 0;
    GetPrinterW(h_, 8, nullptr, 0, &need);
    std::vector<BYTE> info(need ? need : 1);
    if (need && GetPrinterW(h_, 8, info.data(), need, &need)) {
      if (const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_8W*>(info.data())->pDevMode)
        defaults_.assign(reinterpret_cast<const uint8_t*>(dm),
                         reinterpret_cast<const uint8_t*>(dm) + dm->dmSize + dm->dmDriverExtra);
    }
    return ERROR_SUCCESS;
  }
  // Shows the sheet: IDOK (the DEVMODE given back in Out()), IDCANCEL, or
  // below 0 when it could not be shown.
  LONG Show() {
    return DocumentPropertiesW(nullptr, h_, name_.data(), reinterpret_cast<PDEVMODEW>(out_.data()),
                               defaults_.empty() ? nullptr : reinterpret_cast<PDEVMODEW>(defaults_.data()),
                               DM_IN_PROMPT | DM_OUT_BUFFER | (defaults_.empty() ? 0 : DM_IN_BUFFER));
  }
  std::vector<uint8_t>& Out() { return out_; }

 private:
  HANDLE h_ = nullptr;
  std::u16string name_;
  std::vector<uint8_t> defaults_, out_;
};

}  // namespace cvx::tool
