// The calls of cvx that draw. They live in the module cvxtool_drawing.so
// beside the platform libraries, which cvx loads on first use, so that the
// commands that only read or change the system's state start without the
// drawing libraries.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

extern "C" {
// cvx::gdi::SubmitEmfFiles.
DWORD CvxToolSubmitEmfFiles(const std::u16string& printer, const std::vector<std::string>& files,
                            const std::u16string& docName, std::string* why);
}

namespace cvx::tool {

// The function `name` of the drawing module, loaded on the first call;
// throws Error when the module or the function cannot be loaded.
void* DrawingFunction(const char* name);

template <class F>
F* Drawing(F*, const char* name) {
  return reinterpret_cast<F*>(DrawingFunction(name));
}

}  // namespace cvx::tool
