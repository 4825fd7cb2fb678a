// The option selections of a job: which option of each printer feature a
// DEVMODE chooses, read from its public fields (paper size, bin, resolution,
// media type, orientation, duplex, colour, collation) and from the universal
// driver's part of the driver extra (every other feature), with the printer
// description's defaults for the rest.
//
// The universal driver's part comes first in the driver extra, before the
// plug-ins' parts:
//   DWORD dwSize        the whole part, a multiple of 4
//   DWORD dwSignature   CORE_DMPART_SIGNATURE
//   DWORD dwVersion     CORE_DMPART_VERSION
//   DWORD cbOptions     bytes of option text that follow
//   option text         "Feature=Option" entries (UTF-8) separated by '\n',
//                       only the features whose option is not the default
//   padding             zeros up to dwSize
// Layer: internal to platform/ddi
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/unidrv/description.h"

#define CORE_DMPART_SIGNATURE 0x4C534455u  // "UDSL"
#define CORE_DMPART_VERSION 0x00010000u

namespace cvx::ddi {

struct CORE_DMPART_HEADER {
  DWORD dwSize;
  DWORD dwSignature;
  DWORD dwVersion;
  DWORD cbOptions;
};
static_assert(sizeof(CORE_DMPART_HEADER) == 16);

class JobOptions {
 public:
  JobOptions() = default;
  // `dm` holds `dmBytes` bytes (public part and driver extra), checked.
  JobOptions(std::shared_ptr<const unidrv::PrinterDescription> description, const DEVMODEW* dm, size_t dmBytes);

  const unidrv::PrinterDescription* Description() const { return d_.get(); }
  // The chosen option of a feature; null when the printer has no such feature.
  const unidrv::Option* Selected(std::string_view feature) const;
  // How many options of the feature are chosen (1 for a known feature, 0 otherwise).
  size_t Count(std::string_view feature) const { return Selected(feature) ? 1 : 0; }
  // Chooses an option (both by keyword); false when either is unknown.
  bool Select(std::string_view feature, std::string_view option);
  // The chosen option index of every feature, in feature order.
  const unidrv::Selection& Choices() const { return sel_; }
  // The driver extra's first part for these choices.
  std::vector<uint8_t> EncodePart() const;

  // The universal driver's part of a DEVMODE, when it carries one: its
  // offset from the start of the DEVMODE and its size.
  static bool FindPart(const uint8_t* dm, size_t dmBytes, size_t* offset, size_t* size);

 private:
  std::shared_ptr<const unidrv::PrinterDescription> d_;
  unidrv::Selection sel_;
};

// The printer description of a printer's driver (read once per file
// version); null with the thread error set when it cannot be read.
std::shared_ptr<const unidrv::PrinterDescription> DescriptionOfPrinter(const std::u16string& printer);

}  // namespace cvx::ddi
