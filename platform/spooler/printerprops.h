// Printer properties: the options a printer is set to for the features of
// its model that describe the printer itself rather than a document (the
// installable features, such as "DuplexUnit", "PrinterHardDisk",
// "JobRetention", and the features of type PRINTER_PROPERTY, such as
// "DeviceIsMopier" or "ManualDuplex"). The UI core saves what the user sets
// on the printer's properties sheet here; the render core and the UI core
// answer the option queries for these features from here.
//
// They are kept in the printer's data: the value "PrinterProperties" of the
// key "PrinterDriverData", a REG_MULTI_SZ of "Feature=Option" entries in
// the model's feature order. Like all printer data they also appear in the
// registry, in the printer's key under HKLM
// "SYSTEM\CurrentControlSet\Control\Print\Printers\<printer>\PrinterDriverData".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/winspool.h"

namespace cvx::spooler {

inline constexpr const char16_t* kPrinterPropertiesValue = u"PrinterProperties";

struct PrinterProperty {
  std::string feature;  // the model's feature keyword
  std::string option;   // the option keyword
  bool operator==(const PrinterProperty&) const = default;
};

// Every printer-property feature of the printer's model, in the model's
// order, with the option saved for the printer, else the model's default
// (also when the saved option is no longer one of the feature's).
// ERROR_SUCCESS, ERROR_INVALID_PRINTER_NAME, the error reading the model, or
// ERROR_FILE_CORRUPT when the printer's data cannot be read.
DWORD GetPrinterProperties(const std::u16string& printer, std::vector<PrinterProperty>* out);
// One feature of them: ERROR_INVALID_PARAMETER when the model has no such
// printer-property feature.
DWORD GetPrinterProperty(const std::u16string& printer, std::string_view feature, std::string* option);
// Saves options through a printer handle that may change the printer; the
// features not named keep theirs. Every entry must name a printer-property
// feature of the model and one of its options, else nothing is saved
// (ERROR_INVALID_PARAMETER); ERROR_ACCESS_DENIED without the right.
DWORD SetPrinterProperties(HANDLE hPrinter, const std::vector<PrinterProperty>& settings);

}  // namespace cvx::spooler
