// The option selections of the universal driver as a DEVMODE and the
// printer carry them, shared by the UI core (unidrvui) and the render core.
//
// A DEVMODE chooses an option of each document feature: the public fields
// carry paper size, bin, resolution, media type, orientation, duplex, colour
// and collation; the core's part of the driver extra (coredevmode.h) carries
// every other feature whose option is not the model's default.
//
// Printer features (*FeatureType: PRINTER_PROPERTY, and installable
// options) are not the document's: they are the printer's settings, kept in
// the printer's data (value kPrinterFeatureValue, the same "Feature=Option"
// lines as the core part) and changed through the printer-properties sheet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/unidrv/description.h"

namespace cvx::unidrv {

// Printer data value (REG_SZ) with the printer's feature settings.
inline constexpr const char16_t* kPrinterFeatureValue = u"PrinterFeatureOptions";

// Whether a feature belongs to the printer rather than to the document.
bool IsPrinterFeature(const Feature& feature);

// "Feature=Option" lines: parsed into `selection` (unknown names and help
// entries passed over) and written for the entries of `selection` that
// differ from the defaults, restricted to `which` (document or printer
// features).
enum class FeatureScope { kDocument, kPrinter, kAll };
void ApplyOptionText(const PrinterDescription& d, std::string_view text, FeatureScope which, Selection* selection);
std::string OptionText(const PrinterDescription& d, const Selection& selection, FeatureScope which);

// The selection a DEVMODE of `dmBytes` bytes makes (public part and driver
// extra, checked): the defaults, the core part's entries for document
// features, then the public fields the DEVMODE sets.
Selection SelectionFromDevmode(const PrinterDescription& d, const DEVMODEW* dm, size_t dmBytes);

// Sets the public fields the selection decides (with their dmFields bits).
// The form name follows the paper size only when the caller names the form
// itself; it is cleared here and DM_FORMNAME dropped.
void PublicFieldsFromSelection(const PrinterDescription& d, const Selection& selection, DEVMODEW* dm);

// The core's part of the driver extra for the features of a selection in
// `which` (the UI core writes the document's; a printer's settings, once
// stored, win over what a DEVMODE says of printer features).
std::vector<uint8_t> EncodeCorePart(const PrinterDescription& d, const Selection& selection,
                                    FeatureScope which = FeatureScope::kAll);

// The printer's feature settings, read from its printer data over `selection`
// (printer features only: when the printer has stored settings, every
// printer feature takes the stored option or its default). Printer: any
// handle with read access.
void ApplyPrinterSettings(const PrinterDescription& d, HANDLE printer, Selection* selection);
// Stores the printer features of `selection` as the printer's settings;
// ERROR_SUCCESS or the error of SetPrinterDataW (ERROR_ACCESS_DENIED for a
// handle without administer access).
DWORD SavePrinterSettings(const PrinterDescription& d, HANDLE printer, const Selection& selection);

}  // namespace cvx::unidrv
