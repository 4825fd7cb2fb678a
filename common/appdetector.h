// The calling-application detector: which program is using the driver, and
// the flags its entry in the application table gives. The helper object makes
// one on first need and owns it.
#pragma once

#include "platform/base/wintypes.h"

class CCVAppDetector {
 public:
  CCVAppDetector() = default;
  virtual ~CCVAppDetector() = default;
  CCVAppDetector(const CCVAppDetector&) = delete;
  CCVAppDetector& operator=(const CCVAppDetector&) = delete;
};
