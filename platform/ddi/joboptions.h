// The option selections of a job: which option of each printer feature a
// DEVMODE chooses, read from its public fields (paper size, bin, resolution,
// media type, orientation, duplex, colour, collation) and from the universal
// driver's part of the driver extra (every other feature), with the printer
// description's defaults for the rest.
//
// The universal driver's part of the driver extra is declared in
// platform/unidrv/coredevmode.h.
// Layer: internal to platform/ddi
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/unidrv/coredevmode.h"
#include "platform/unidrv/description.h"

namespace cvx::ddi {

class JobOptions {
 public:
  JobOptions() = default;
  // `dm` holds `dmBytes` bytes (public part and driver extra), checked.
  // With a printer named, its own features (installable parts, printer
  // properties) are what is saved for that printer, whatever the DEVMODE
  // says; every query below answers them so.
  JobOptions(std::shared_ptr<const unidrv::PrinterDescription> description, const DEVMODEW* dm, size_t dmBytes,
             const std::u16string& printer = u"");

  const unidrv::PrinterDescription* Description() const { return d_.get(); }
  // The chosen option of a feature; null when the printer has no such feature.
  const unidrv::Option* Selected(std::string_view feature) const;
  // How many options of the feature are chosen (1 for a known feature, 0 otherwise).
  size_t Count(std::string_view feature) const { return Selected(feature) ? 1 : 0; }
  // Chooses an option (both by keyword); false when either is unknown.
  bool Select(std::string_view feature, std::string_view option);
  // The chosen option index of every feature, in feature order.
  const unidrv::Selection& Choices() const { return sel_; }
  // The driver extra's first part for these choices (the document's
  // features; the printer's own are not the document's to carry).
  std::vector<uint8_t> EncodePart() const;
  // ERROR_FILE_CORRUPT when the printer's saved properties could not be
  // read (the choices are then the DEVMODE's alone, not to print with).
  DWORD PrinterError() const { return printerError_; }

 private:
  std::shared_ptr<const unidrv::PrinterDescription> d_;
  unidrv::Selection sel_;
  DWORD printerError_ = ERROR_SUCCESS;
};

// The printer description of a printer's driver (read once per file
// version); null with the thread error set when it cannot be read.
std::shared_ptr<const unidrv::PrinterDescription> DescriptionOfPrinter(const std::u16string& printer);

}  // namespace cvx::ddi
