// The option selections of the universal driver as a DEVMODE and the
// printer carry them, shared by the UI core (unidrvui) and the render core.
//
// A DEVMODE chooses an option of each document feature: the public fields
// carry paper size, bin, resolution, media type, orientation, duplex, colour
// and collation; the core's part of the driver extra (coredevmode.h) carries
// every other feature whose option is not the model's default.
//
// Printer features (*FeatureType: PRINTER_PROPERTY, and installable
// options) are not the document's: they are the printer's properties
// (platform/spooler/printerprops.h), changed through the printer-properties
// sheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/unidrv/description.h"

namespace cvx::unidrv {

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
// itself; it is cleared here and DM_FORMNAME dropped. A custom size whose
// width and length the DEVMODE gives (DM_PAPERWIDTH and DM_PAPERLENGTH)
// keeps its paper fields and form name: that is how a form of the spooler's
// that is no paper of the description is carried. Any other paper drops the
// width and length.
void PublicFieldsFromSelection(const PrinterDescription& d, const Selection& selection, DEVMODEW* dm);

// The option of the PaperSize feature that takes a sheet of `width` by
// `length` tenths of a millimetre (width across the paper path) as a custom
// size: the one named CUSTOMSIZE when it takes it, else the first custom
// size that does; none when no custom size of the printer takes it.
std::optional<size_t> CustomSizeOption(const PrinterDescription& d, LONG width, LONG length);

// The core's part of the driver extra for the features of a selection in
// `which` (the UI core writes the document's; a printer's settings, once
// stored, win over what a DEVMODE says of printer features).
std::vector<uint8_t> EncodeCorePart(const PrinterDescription& d, const Selection& selection,
                                    FeatureScope which = FeatureScope::kAll);

// The document options of `selection` that the printer's own features (its
// installed options and properties) rule out, moved to the first option
// they allow: a DEVMODE made before the printer's properties changed, or for
// another printer, asks for nothing the printer lacks (a paper source it no
// longer feeds, say). Conflicts among the document's own options are left
// to the UI to resolve.
void DropWhatThePrinterLacks(const PrinterDescription& d, Selection* selection);

// The printer's properties over `selection` (its printer features take the
// saved option, else the model's default, and what they rule out of the
// document's options goes, as DropWhatThePrinterLacks does; a printer the
// spooler does not know leaves `selection` as it is). ERROR_FILE_CORRUPT when the printer's
// data cannot be read: what is saved for it is not known, and `selection`
// is left as it is.
[[nodiscard]] DWORD ApplyPrinterSettings(const PrinterDescription& d, const std::u16string& printer, Selection* selection);
// Saves the printer features of `selection` as the printer's properties;
// ERROR_SUCCESS or the error of SetPrinterProperties (ERROR_ACCESS_DENIED
// for a handle that may not change the printer).
DWORD SavePrinterSettings(const PrinterDescription& d, HANDLE printer, const Selection& selection);

}  // namespace cvx::unidrv
