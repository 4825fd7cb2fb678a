// The part of cvx that draws, in a module of its own (cvxtool_drawing.so):
// cvx loads it, and with it the drawing half of the platform layer, only for
// the commands that need it (drawing.h).
#include "platform/gdi/emfspool.h"
#include "tools/cvx/drawing.h"

extern "C" __attribute__((visibility("default"))) DWORD CvxToolSubmitEmfFiles(
    const std::u16string& printer, const std::vector<std::string>& files, const std::u16string& docName,
    std::string* why) {
  return cvx::gdi::SubmitEmfFiles(printer, files, docName, why);
}
