// The universal driver's own part of a DEVMODE's driver extra, shared by the
// UI core and the render core.
//
// The driver extra of a DEVMODE of a printer served by the universal driver
// starts with the core's part; the plug-in's private part (its
// OEM_DMEXTRAHEADER first) follows right after it:
//
//   public DEVMODEW (dmSize bytes)
//   core part       CORE_DMPART_HEADER, then the option text, zero padded
//                   to dwSize (a multiple of 4)
//   plug-in part    OEM_DMEXTRAHEADER.dwSize bytes
//
// The option text holds "Feature=Option" entries (UTF-8) separated by '\n',
// only for the features whose option is not the model's default; the public
// fields (paper size, bin, resolution, media type, orientation, duplex,
// colour, collation) carry their own features.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"

#define CORE_DMPART_SIGNATURE 0x4C534455u  // "UDSL"
#define CORE_DMPART_VERSION 0x00010000u

struct CORE_DMPART_HEADER {
  DWORD dwSize;       // the whole part, header included, a multiple of 4
  DWORD dwSignature;  // CORE_DMPART_SIGNATURE
  DWORD dwVersion;    // CORE_DMPART_VERSION
  DWORD cbOptions;    // bytes of option text after the header
};
static_assert(sizeof(CORE_DMPART_HEADER) == 16);
static_assert(offsetof(CORE_DMPART_HEADER, dwSignature) == 4);
static_assert(offsetof(CORE_DMPART_HEADER, cbOptions) == 12);

namespace cvx::unidrv {

// The core's part of a DEVMODE of `dmBytes` bytes (public part and driver
// extra): its offset from the start of the DEVMODE and its size. False when
// the driver extra does not start with a sound core part.
bool FindCoreDevmodePart(const uint8_t* dm, size_t dmBytes, size_t* offset, size_t* size);

// The plug-in's part: right after the core's, the rest of the driver extra.
// False when there is no core part or nothing after it.
bool FindPluginDevmodePart(const uint8_t* dm, size_t dmBytes, size_t* offset, size_t* size);

}  // namespace cvx::unidrv
