// The universal driver's own part of a DEVMODE's driver extra.
#include "platform/unidrv/coredevmode.h"

#include <cstring>

namespace cvx::unidrv {

namespace {

// Finds the core part and the plug-in part inside a DEVMODE's raw bytes, checking each size before
// using it. Both finders start from Sizes, and the plug-in's place depends on the core part being
// found first.
bool Sizes(const uint8_t* dm, size_t dmBytes, WORD* dmSize, WORD* extra) {
  if (!dm || dmBytes < offsetof(DEVMODEW, dmFields)) return false;
  memcpy(dmSize, dm + offsetof(DEVMODEW, dmSize), 2);
  memcpy(extra, dm + offsetof(DEVMODEW, dmDriverExtra), 2);
  return (size_t)*dmSize + *extra <= dmBytes;
}

}  // namespace

bool FindCoreDevmodePart(const uint8_t* dm, size_t dmBytes, size_t* offset, size_t* size) {
  WORD dmSize, extra;
  if (!Sizes(dm, dmBytes, &dmSize, &extra) || extra < sizeof(CORE_DMPART_HEADER)) return false;
  CORE_DMPART_HEADER h;
  memcpy(&h, dm + dmSize, sizeof h);
  // The order matters: dwSize is known to cover the header before the subtraction, so that cannot
  // wrap below zero.
  if (h.dwSignature != CORE_DMPART_SIGNATURE || h.dwSize > extra || h.dwSize < sizeof h || h.dwSize % 4 != 0 ||
      h.cbOptions > h.dwSize - sizeof h)
    return false;
  *offset = dmSize;
  *size = h.dwSize;
  return true;
}

bool FindPluginDevmodePart(const uint8_t* dm, size_t dmBytes, size_t* offset, size_t* size) {
  size_t coreOff = 0, coreSize = 0;
  if (!FindCoreDevmodePart(dm, dmBytes, &coreOff, &coreSize)) return false;
  WORD dmSize = 0, extra = 0;
  if (!Sizes(dm, dmBytes, &dmSize, &extra)) return false;
  size_t end = (size_t)dmSize + extra, at = coreOff + coreSize;
  // With dmSize 220, extra 100 and a core part of 40, this yields offset 260, size 60.
  if (at >= end) return false;
  *offset = at;
  *size = end - at;
  return true;
}

}  // namespace cvx::unidrv
