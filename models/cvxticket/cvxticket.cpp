// Stand-in for a ticket manager: the program that hands a process its own
// configuration and wants to hear which items the driver applied. It
// appends one line per call to "cvxticket.log" beside itself:
//   start <ticket path> <printer>
//   item <name> = <value> <status>      (status 0 applied, -1 not)
//   end <ticket path>
// in UTF-8, so a person or a test can read what the driver reported.
#include <string>

#include "common/preconfiglib.h"
#include "models/standin_log.h"
#include "platform/base/codepage.h"
#include "platform/windows.h"

namespace {

void Log(const std::string& line) { StandInLog("cvxticket.log", line); }

}  // namespace

CVX_EXPORT int WINAPI StartAnnotation(LPCWSTR pszTicketPath, LPCWSTR pszPrinter) {
  Log("start " + cvx::base::WideToUtf8(pszTicketPath) + " " + cvx::base::WideToUtf8(pszPrinter));
  return 1;
}

CVX_EXPORT int WINAPI EndAnnotation(LPCWSTR pszTicketPath) {
  Log("end " + cvx::base::WideToUtf8(pszTicketPath));
  return 1;
}

CVX_EXPORT int WINAPI Annotate(LPCWSTR pszItem, LPCWSTR pszValue, int iStatus) {
  Log("item " + cvx::base::WideToUtf8(pszItem) + " = " + cvx::base::WideToUtf8(pszValue) + " " + std::to_string(iStatus));
  return 1;
}
