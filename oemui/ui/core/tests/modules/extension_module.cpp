// Test extension module: each export appends "<event> <file name of this
// module>" as one line to the file named by the environment variable
// CVX_EXTENSION_LOG, and answers the number of its event. With
// CVX_EXTENSION_REFUSE_PAGE set, the sheet function that the opening of
// the printing preferences hands on is wrapped: the page of that title is
// refused as a sheet refuses a page (0 back), and each start-page request
// is logged as "SetStartPage <handle or 0> <second argument>".
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/windows.h"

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

PFNCOMPROPSHEET g_pfnSheet = nullptr;

LONG_PTR CALLBACK RefusingSheetFunction(HANDLE hSheet, UINT uFunction, LPARAM lParam1, LPARAM lParam2) {
  const char* refused = std::getenv("CVX_EXTENSION_REFUSE_PAGE");
  if (uFunction == CPSFUNC_ADD_PROPSHEETPAGEW && lParam1 != 0 && refused != nullptr) {
    const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lParam1);
    if (psp->dwSize != 0 && psp->pszTitle != nullptr && !IS_INTRESOURCE(psp->pszTitle)) {
      std::string title;
      for (LPCWSTR c = psp->pszTitle; *c != 0; ++c) title.push_back(*c < 0x80 ? (char)*c : '?');
      if (title == refused) return 0;
    }
  }
  if (uFunction == CPSFUNC_SET_HSTARTPAGE) {
    char line[64];
    std::snprintf(line, sizeof line, "SetStartPage %s %ld", lParam1 != 0 ? "page" : "0", (long)lParam2);
    Record(line, 0);
  }
  return g_pfnSheet(hSheet, uFunction, lParam1, lParam2);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int DocPropSheetInit(void* pv, long) {
  auto* pInfo = static_cast<PROPSHEETUI_INFO*>(pv);
  if (pInfo != nullptr && std::getenv("CVX_EXTENSION_REFUSE_PAGE") != nullptr &&
      pInfo->Reason == PROPSHEETUI_REASON_INIT && pInfo->pfnComPropSheet != RefusingSheetFunction) {
    g_pfnSheet = pInfo->pfnComPropSheet;
    pInfo->pfnComPropSheet = RefusingSheetFunction;
  }
  return Record("DocPropSheetInit", 13);
}
extern "C" __attribute__((visibility("default"))) int DocPropSheetDestroy(void*, long) {
  return Record("DocPropSheetDestroy", 14);
}
extern "C" __attribute__((visibility("default"))) int CommonUIProp(unsigned, void*) { return Record("CommonUIProp", 19); }
