// Test module: records its DllMain calls and exports two functions.
//
// Each DllMain call appends one line "<reason> <string 1>" to the file named
// by the host environment variable CVX_TEST_DLLMAIN_LOG (reason: attach,
// detach, thread-attach, thread-detach; string 1 is read through the module
// handle, to show resources can be reached from DllMain). With
// CVX_TEST_DLLMAIN_REFUSE set, DLL_PROCESS_ATTACH answers FALSE.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/module.h"
#include "platform/base/resource.h"

namespace {

void Log(HINSTANCE instance, const char* reason) {
  const char* path = std::getenv("CVX_TEST_DLLMAIN_LOG");
  if (!path || !*path) return;
  WCHAR text[64] = {};
  LoadStringW(instance, 1, text, 64);
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %s\n", reason, cvx::base::WideToUtf8(text).c_str());
    std::fclose(f);
  }
}

}  // namespace

CVX_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      Log(instance, "attach");
      return std::getenv("CVX_TEST_DLLMAIN_REFUSE") ? FALSE : TRUE;
    case DLL_PROCESS_DETACH:
      Log(instance, "detach");
      break;
    case DLL_THREAD_ATTACH:
      Log(instance, "thread-attach");
      break;
    case DLL_THREAD_DETACH:
      Log(instance, "thread-detach");
      break;
  }
  return TRUE;
}

CVX_EXPORT int TestAdd(int a, int b) { return a + b; }
CVX_EXPORT int TestTimesTwo(int a) { return 2 * a; }

CVX_EXPORT const CVX_ORDINAL_EXPORT CvxOrdinalExports[] = {{7, "TestAdd"}, {9, "TestTimesTwo"}, {0, nullptr}};
