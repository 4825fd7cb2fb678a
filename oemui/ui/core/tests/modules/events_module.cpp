// Test stand-in for the document-event dialog DLL: each export records what
// it was handed in the folder named by the environment variable
// CVX_EVENTS_LOG: the line "<export>" appended to "calls", and the record it
// received by value written whole to "<export>.bin".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/duplexdata.h"
#include "common/jobstoragedata.h"

namespace {

void Record(const char* name, const void* pv, size_t cb) {
  const char* dir = std::getenv("CVX_EVENTS_LOG");
  if (dir == nullptr) return;
  if (FILE* f = std::fopen((std::string(dir) + "/calls").c_str(), "a")) {
    std::fprintf(f, "%s\n", name);
    std::fclose(f);
  }
  if (FILE* f = std::fopen((std::string(dir) + "/" + name + ".bin").c_str(), "wb")) {
    std::fwrite(pv, 1, cb, f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HANDLE WINAPI VJobStorageDialog(CVJOBSTORAGEDATA data) {
  Record("VJobStorageDialog", &data, sizeof data);
  return nullptr;
}

extern "C" __attribute__((visibility("default"))) void WINAPI VDisplayDialog(CVDUPLEXDATA data, BOOL, HANDLE) {
  Record("VDisplayDialog", &data, sizeof data);
}
