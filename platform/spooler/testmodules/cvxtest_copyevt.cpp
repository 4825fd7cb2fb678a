// A copy-file event module for the spooler's tests: it records its calls
// (CopyEvt_Calls), and GenerateCopyFilePaths sends the files of a
// description whose directory is "MOVE" to the folder "CLIENT" beside the
// source, and those of "ESCAPE" to a folder outside the spool folder.
#include <string>
#include <vector>

#include "platform/spooler/winspool.h"

namespace {
std::vector<std::string> g_calls;

std::string Narrow(const WCHAR* text) {
  std::string out;
  for (; text && *text; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

void SetText(LPWSTR buffer, LPDWORD size, const std::u16string& text) {
  if (!buffer || !size || text.size() + 1 > *size) return;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
}
}  // namespace

CVX_EXPORT std::vector<std::string>* CopyEvt_Calls() { return &g_calls; }

CVX_EXPORT DWORD WINAPI GenerateCopyFilePaths(LPCWSTR pszPrinterName, LPCWSTR pszDirectory, LPBYTE pSplClientInfo,
                                              DWORD dwLevel, LPWSTR pszSourceDir, LPDWORD pcchSourceDirSize,
                                              LPWSTR pszTargetDir, LPDWORD pcchTargetDirSize, DWORD dwFlags) {
  auto* client = reinterpret_cast<SPLCLIENT_INFO_1*>(pSplClientInfo);
  g_calls.push_back("GenerateCopyFilePaths " + Narrow(pszPrinterName) + " " + Narrow(pszDirectory) + " level " +
                    std::to_string(dwLevel) + " flags " + std::to_string(dwFlags) + " client " +
                    (client && client->dwSize == sizeof *client ? "yes" : "no"));
  std::u16string dir = pszDirectory ? pszDirectory : u"";
  std::u16string source = pszSourceDir ? pszSourceDir : u"";
  if (dir == u"MOVE") SetText(pszTargetDir, pcchTargetDirSize, source.substr(0, source.rfind(u'\\')) + u"\\CLIENT");
  if (dir == u"ESCAPE") SetText(pszTargetDir, pcchTargetDirSize, u"C:\\Windows\\Escaped");
  (void)pcchSourceDirSize;
  return ERROR_SUCCESS;
}

CVX_EXPORT BOOL WINAPI SpoolerCopyFileEvent(LPWSTR pszPrinterName, LPWSTR pszKey, DWORD dwCopyFileEvent) {
  g_calls.push_back("SpoolerCopyFileEvent " + Narrow(pszPrinterName) + " " + Narrow(pszKey) + " " +
                    std::to_string(dwCopyFileEvent));
  return TRUE;
}
