// The universal driver's part of a job's DEVMODE, as cvx makes it anew
// from the choices of the description's features: the entries of the core
// that no feature holds (page order, booklet) are carried over from the
// DEVMODE the job starts from. Used by both cvx print and cvx prefs.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/unidrv/coredevmode.h"
#include "platform/unidrv/description.h"

namespace cvx::tool {

// The core part `fresh` with the entries of the core part `old` (of `cb`
// bytes) that name no feature of `d` and are not among `dropped` (entries
// the job sets itself).
inline std::vector<uint8_t> MergedCorePart(const cvx::unidrv::PrinterDescription& d, const std::vector<uint8_t>& fresh,
                                           const uint8_t* old, size_t cb, const std::vector<std::string>& dropped) {
  auto text = [](const uint8_t* part, size_t size) {
    CORE_DMPART_HEADER head{};
    if (part == nullptr || size < sizeof head) return std::string();
    memcpy(&head, part, sizeof head);
    return std::string(reinterpret_cast<const char*>(part + sizeof head),
                       std::min<size_t>(head.cbOptions, size - sizeof head));
  };
  std::string merged = text(fresh.data(), fresh.size());
  const std::string kept = text(old, cb);
  for (size_t at = 0; at < kept.size();) {
    size_t end = std::min(kept.find('\n', at), kept.size());
    const std::string line = kept.substr(at, end - at);
    at = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    const std::string key = line.substr(0, eq);
    // (a feature left out of the fresh part has its default)
    if (d.FindFeature(key) || std::find(dropped.begin(), dropped.end(), key) != dropped.end()) continue;
    if (("\n" + merged).find("\n" + key + "=") != std::string::npos) continue;
    merged += (merged.empty() || merged.back() == '\n' ? "" : "\n") + line;
  }
  CORE_DMPART_HEADER head{DWORD((sizeof head + merged.size() + 3) & ~size_t(3)), CORE_DMPART_SIGNATURE,
                          CORE_DMPART_VERSION, DWORD(merged.size())};
  std::vector<uint8_t> part(head.dwSize, 0);
  memcpy(part.data(), &head, sizeof head);
  memcpy(part.data() + sizeof head, merged.data(), merged.size());
  return part;
}

}  // namespace cvx::tool
