// Test extension module: each export appends "<event> <file name of this
// module>" as one line to the file named by the environment variable
// CVX_EXTENSION_LOG, and answers the number of its event.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Record(const char* event, int answer) {
  const char* log = std::getenv("CVX_EXTENSION_LOG");
  if (log == nullptr) return answer;
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&Record), &info);
  const char* self = info.dli_fname != nullptr ? info.dli_fname : "?";
  const char* slash = std::strrchr(self, '/');
  if (FILE* f = std::fopen(log, "a")) {
    std::fprintf(f, "%s %s\n", event, slash != nullptr ? slash + 1 : self);
    std::fclose(f);
  }
  return answer;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int DocPropSheetInit(void*, long) { return Record("DocPropSheetInit", 13); }
extern "C" __attribute__((visibility("default"))) int DocPropSheetDestroy(void*, long) {
  return Record("DocPropSheetDestroy", 14);
}
extern "C" __attribute__((visibility("default"))) int CommonUIProp(unsigned, void*) { return Record("CommonUIProp", 19); }
