// Stand-in for a printer's page-exceptions module: the program a driver
// page opens to set which pages print on other paper. It asks the user, in
// a message box owned by the page, whether the special pages are to be
// kept as set (Yes: changed, No: nothing changed), and appends one line per
// call to "cvxpgexc.log" beside itself, in UTF-8. With Yes, the selected
// exception is kept in the first page-exception entry of the state block it
// is handed (private DEVMODE layout): its kind bit joins the kinds at
// offset 8100 and the page's paper type becomes the entry's media id at
// offset 8092.
//   state=<n> media=<n> source=<n> twosided=<n> manual=<n> nup=<n>
//   booklet=<n> one=<n> lowend=<n> page=<0|1> strings=<path> paper=<text>
//   answer=<IDYES|IDNO>
#include <cstring>
#include <string>

#include "common/pageexceptions.h"
#include "models/standin_log.h"
#include "platform/base/codepage.h"
#include "platform/windows.h"

namespace {

void Log(const std::string& line) { StandInLog("cvxpgexc.log", line); }

}  // namespace

CVX_EXPORT BOOL WINAPI PageExceptionsDialog(CVPAGEEXCEPTIONDATA* pData) {
  if (pData == nullptr) return FALSE;
  auto n = [](DWORD v) { return std::to_string(v); };
  WCHAR szText[CV_PAGEEXCEPTION_TEXT_CCH + 1] = {};
  lstrcpynW(szText, pData->szPaperText, CV_PAGEEXCEPTION_TEXT_CCH);
  const int answer = MessageBoxW(pData->hwndPage, u"Keep the special pages as they are set now?", u"Special pages",
                                 MB_YESNO | MB_ICONQUESTION);
  Log("state=" + n(pData->dwPageExceptionsState) + " media=" + n(pData->dwMediaType) + " source=" +
      n(pData->dwPaperSource) + " twosided=" + n(pData->dwTwoSided) + " manual=" + n(pData->dwManualDuplex) +
      " nup=" + n(pData->dwSeveralPagesPerSheet) + " booklet=" + n(pData->dwBooklet) + " one=" + n(pData->dwOne) +
      " lowend=" + n(pData->dwLowEnd) + " page=" + (IsWindow(pData->hwndPage) ? "1" : "0") +
      " strings=" + cvx::base::WideToUtf8(pData->szStringModule) + " paper=" + cvx::base::WideToUtf8(szText) +
      " answer=" + (answer == IDYES ? "IDYES" : "IDNO"));
  if (answer != IDYES) return FALSE;
  if (pData->pUIState != nullptr && pData->dwPageExceptionsState != 0) {
    auto* pState = static_cast<BYTE*>(pData->pUIState);
    DWORD dwKinds = 0;
    std::memcpy(&dwKinds, pState + 8100, sizeof dwKinds);
    dwKinds |= pData->dwPageExceptionsState;
    std::memcpy(pState + 8100, &dwKinds, sizeof dwKinds);
    std::memcpy(pState + 8092, &pData->dwMediaType, sizeof pData->dwMediaType);
  }
  return TRUE;
}
