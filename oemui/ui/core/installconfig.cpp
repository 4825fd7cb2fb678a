// Install-time configuration and environment probes: the driver-named
// configuration library, the print-processor check, the helper XML document
// and the installation test.
#include <cstring>
#include <string>

#include "common/component.h"
#include "common/optionaccess.h"
#include "common/printerinfo.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"

namespace {

// The contract of the install-time configuration library's entry point.
typedef int(WINAPI* PFN_InstallTimeConfig)(LPCWSTR pszTarget, int iReserved, BOOL fIsAddress, int* piPagesPerMinute,
                                           BOOL* pfDuplexer);

// A file name with no folder part: the library must lie in the driver directory.
bool IsBareFileName(const std::u16string& name) {
  // The colon is refused along with both slashes, so a drive-relative name such as "C:x.dll" fails
  // too. The names "." and ".." hold none of these characters and need tests of their own.
  return !name.empty() && name.find_first_of(u"\\/:") == std::u16string::npos && name != u"." && name != u"..";
}

}  // namespace

// Splits the option into a library and an entry name, calls that entry with the printer's address
// or port, and stores what it reports as printer data. TRUE means that the entry ran and returned
// a positive number; every earlier exit leaves the printer data untouched.
BOOL CCVOemUI::BRunInstallTimeConfig(HANDLE hPrinter) {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  std::u16string option = cvxui::CurrentOption(p, u"CVPInstallTimeConfig");
  if (option.empty()) return FALSE;
  std::u16string library, entry;
  // The first underscore divides the two names: "abc_Run_Now" gives library "abc" and entry
  // "Run_Now", so a library name cannot hold an underscore itself. Without one both stay empty,
  // and the bare-name test below ends the call.
  size_t at = option.find(u'_');
  if (at != std::u16string::npos) {
    library = option.substr(0, std::min<size_t>(at, 255));
    entry = option.substr(at + 1, 255);
  }
  WCHAR szDir[MAX_PATH] = {};
  if (IGetDriverDirectory(hPrinter, szDir, MAX_PATH) <= 0) return FALSE;
  // The option names a file of the driver directory, never a path elsewhere.
  if (!IsBareFileName(library)) return FALSE;
  std::u16string path = std::u16string(szDir) + u"\\" + library;
  if (path.size() > 255) return FALSE;
  std::u16string port;
  {
    CCVUIContext scratch;
    PRINTER_INFO_2W* pInfo = nullptr;
    if (scratch.BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo) && pInfo != nullptr) {
      // The name is copied because pPortName points into the block freed on the next line. If the
      // printer cannot be read, port stays empty and the library is still called.
      if (pInfo->pPortName != nullptr) port.assign(pInfo->pPortName, wcsnlen(pInfo->pPortName, 255));
      LocalFree(pInfo);
    }
  }
  // These starting values stand for "nothing reported": a missing library or entry leaves iResult
  // at 0 and ends in FALSE, and an entry that does not set the speed leaves -1, which is not
  // stored.
  int iResult = 0;
  int iPpm = -1;
  BOOL fDuplexer = FALSE;
  HMODULE hLib = LoadLibraryW(path.c_str());
  if (hLib != nullptr) {
    LPSTR pszEntry = nullptr;
    if (!entry.empty() && CCVCommon::BWideToNarrow(entry.c_str(), &pszEntry, CP_ACP) && pszEntry != nullptr) {
      auto pfn = reinterpret_cast<PFN_InstallTimeConfig>(GetProcAddress(hLib, pszEntry));
      if (pfn != nullptr) {
        WCHAR szAddress[CV_PORT_ADDRESS_CCH] = {};
        // The entry gets the IP address when one is found for the port, else the port name itself;
        // its third argument tells it which of the two it received.
        bool fAddress = !port.empty() && CCVCommon::IGetPortIPAddress(port.c_str(), szAddress) == CV_PORTADDR_FOUND &&
                        szAddress[0] != 0;
        iResult = pfn(fAddress ? szAddress : port.c_str(), 0, fAddress ? TRUE : FALSE, &iPpm, &fDuplexer);
      }
    }
    if (pszEntry != nullptr) LocalFree(pszEntry);
    // The library can go now, since the results lie in local variables.
    FreeLibrary(hLib);
  }
  if (iResult <= 0) return FALSE;
  LPCWSTR pszName = p != nullptr ? p->pPrinterName : nullptr;
  cvxui::SetPrinterText(hPrinter, pszName, u"DuplexerInstalled", fDuplexer ? u"TRUE" : u"FALSE");
  if (iPpm > 0) {
    cvxui::SetPrinterDword(hPrinter, pszName, u"updatePPM", 1);
    cvxui::SetPrinterDword(hPrinter, pszName, u"printRate", (DWORD)iPpm);
    cvxui::SetPrinterDword(hPrinter, pszName, u"printPagesPerMinute", (DWORD)iPpm);
  }
  return TRUE;
}

// Sets dwPrintProcessorKind and dwEMFLevel in the private devmode. It reads the port, server and
// processor names from m_SheetInfo, which must be filled before the call.
void CCVOemUI::VCheckPrintProcessor() {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (m_pCommon == nullptr || p == nullptr || p->pOEMDM == nullptr) return;
  auto* pdm = static_cast<PRIVATEDEVMODE*>(p->pOEMDM);
  WCHAR szOwn[CV_COMPONENT_NAME_CCH] = {};
  BGetComponentName(p->hPrinter, CV_KEY_PRINTPROCESSOR, CV_DEFAULT_PRINTPROCESSOR, szOwn);
  const CVSHEETINFO& si = m_SheetInfo;
  // The kind is 1 for the driver's own processor, 2 for WINPRINT and 3 for any other, compared
  // without regard to case.
  if (lstrcmpiW(si.szPrintProcessorFile, szOwn) == 0) pdm->dwPrintProcessorKind = 1;
  else if (lstrcmpiW(si.szPrintProcessorFile, u"WINPRINT.DLL") == 0) pdm->dwPrintProcessorKind = 2;
  else pdm->dwPrintProcessorKind = 3;
  DWORD cDatatypes = 0;
  if (si.szServer[0] != 0) {
    std::u16string server = si.szServer, processor = si.szPrintProcessor;
    DWORD cbNeeded = 0, c = 0;
    // The first call passes no buffer and only asks for the size. A failure of either call, or a
    // size of 1 MB or more, leaves cDatatypes at 0, which does not force level 1 below.
    EnumPrintProcessorDatatypesW(server.data(), processor.data(), 1, nullptr, 0, &cbNeeded, &c);
    if (cbNeeded > 0 && cbNeeded < (1u << 20)) {
      BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cbNeeded));
      if (pb != nullptr && EnumPrintProcessorDatatypesW(server.data(), processor.data(), 1, pb, cbNeeded, &cbNeeded, &c))
        cDatatypes = c;
      if (pb != nullptr) LocalFree(pb);
    }
  }
  // Upper-casing in place lets a port named "file:" match the search below; si refers to the same
  // record and so sees the change.
  CharUpperW(m_SheetInfo.szPortName);
  const bool fLevel1 = std::u16string(si.szPortName).find(u"FILE:") != std::u16string::npos ||
                       (pdm->dwAppFlags & 0x20) != 0 ||
                       (si.dwAttributes & (PRINTER_ATTRIBUTE_DIRECT | PRINTER_ATTRIBUTE_RAW_ONLY)) != 0 ||
                       pdm->dwPrintProcessorKind == 3 || cDatatypes == 1 || !CCVCommon::BCanPrintProcReverse(p->hPrinter);
  // Kind 3 has already forced level 1, so this choice is between WINPRINT with 2 and the driver's
  // own processor with 3.
  pdm->dwEMFLevel = fLevel1 ? 1 : (pdm->dwPrintProcessorKind == 2 ? 2 : 3);
}

// TRUE only when the document named by the option was opened. The reset comes before the option is
// read, so a printer that names no document does not keep the rules of an earlier one; without a
// UI parameter the rules stay as they were.
BOOL CCVOemUI::BLoadHelperXml() {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (p == nullptr) return FALSE;
  // a failed open leaves the document closed and the loaded flag clear
  m_XmlRules.BReset();
  std::u16string file = cvxui::CurrentOption(p, u"CVXMLFileUsed");
  if (file.empty()) return FALSE;
  LPWSTR pszPath = nullptr;
  BOOL f = FALSE;
  if (CCVCommon::BGetDriverFilePath(p->hPrinter, &pszPath, file.c_str()) && pszPath != nullptr)
    f = m_XmlRules.BOpen(pszPath);
  if (pszPath != nullptr) LocalFree(pszPath);
  return f;
}

// A failed read counts as not settled, and so does any value other than 0. DocumentEvent applies
// the same test.
BOOL CCVOemUI::BIsInstallSettled(HANDLE hPrinter) {
  DWORD dw = 1;
  return cvxui::ReadInstallationComplete(hPrinter, &dw) && dw == 0;
}
