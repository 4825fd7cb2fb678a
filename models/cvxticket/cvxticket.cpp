// Stand-in for a ticket manager: the program that hands a process its own
// configuration and wants to hear which items the driver applied. It
// appends one line per call to "cvxticket.log" beside itself:
//   start <ticket path> <printer>
//   item <name> = <value> <status>      (status 0 applied, -1 not)
//   end <ticket path>
// in UTF-8, so a person or a test can read what the driver reported.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "common/preconfiglib.h"
#include "platform/windows.h"

namespace {

std::string Utf8(LPCWSTR psz) {
  if (psz == nullptr) return {};
  int cb = WideCharToMultiByte(CP_UTF8, 0, psz, -1, nullptr, 0, nullptr, nullptr);
  std::string s(cb > 0 ? (size_t)cb : 0, '\0');
  if (cb > 0) WideCharToMultiByte(CP_UTF8, 0, psz, -1, s.data(), cb, nullptr, nullptr);
  if (!s.empty()) s.pop_back();
  return s;
}

void Log(const std::string& line) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Log), &info) == 0 || info.dli_fname == nullptr) return;
  std::string path = info.dli_fname;
  path = path.substr(0, path.find_last_of('/') + 1) + "cvxticket.log";
  if (FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

}  // namespace

CVX_EXPORT int WINAPI StartAnnotation(LPCWSTR pszTicketPath, LPCWSTR pszPrinter) {
  Log("start " + Utf8(pszTicketPath) + " " + Utf8(pszPrinter));
  return 1;
}

CVX_EXPORT int WINAPI EndAnnotation(LPCWSTR pszTicketPath) {
  Log("end " + Utf8(pszTicketPath));
  return 1;
}

CVX_EXPORT int WINAPI Annotate(LPCWSTR pszItem, LPCWSTR pszValue, int iStatus) {
  Log("item " + Utf8(pszItem) + " = " + Utf8(pszValue) + " " + std::to_string(iStatus));
  return 1;
}
