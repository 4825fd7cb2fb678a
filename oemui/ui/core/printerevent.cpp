// Printer events and printer upgrade: what the plug-in does when a printer
// of this driver is created, connected to, refreshed, deleted or given a new
// driver. A new printer gets the per-user copy of the extension-module file
// name, the restricted-user GUID, the tray and media lists, the package's
// print processor, the copy-file description of the bidirectional component,
// the device-communication components with one update from the device,
// its installation defaults (both sheets opened once while printer data
// "InstallationComplete" reads 1, accepted without anybody at them), the
// installation date and the device's serial number. Each step is
// best-effort: a failed step is skipped and the spooler hears success.
#include <cstring>
#include <string>

#include "common/component.h"
#include "common/formstore.h"
#include "common/perftimer.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/device/bidispl.h"

namespace {

constexpr const char16_t* kInstallationComplete = u"InstallationComplete";

HANDLE HOpenAllAccess(const std::u16string& name) {
  if (name.empty()) return nullptr;
  std::u16string n = name;
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  return OpenPrinterW(n.data(), &h, &all) ? h : nullptr;
}

bool WriteDword(HANDLE hPrinter, LPCWSTR pszValue, DWORD dw) {
  return SetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), REG_DWORD, reinterpret_cast<LPBYTE>(&dw),
                         sizeof dw) == ERROR_SUCCESS;
}

bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Serial number from the status string of the device: the text after the
// first "SN:" up to the next ";" (at most 519 characters); empty when the
// string has no such field.
std::u16string SerialFromStatus(const std::u16string& status) {
  size_t at = status.find(u"SN:");
  if (at == std::u16string::npos) return {};
  std::u16string serial = status.substr(at + 3, 519);
  size_t end = serial.find(u';');
  if (end != std::u16string::npos) serial.resize(end);
  return serial;
}

// Asks the device on the printer's connection for its status text through
// the spooler's bidirectional interface, which keeps the answer as printer
// data "CVSTSSTR". Without a device (a file port, nobody answering) the
// stored text stays as it was.
void AskDeviceStatusText(LPCWSTR pszPrinterName) {
  const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IBidiSpl* pSpl = nullptr;
  IBidiRequest* pRequest = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_BidiSpl, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiSpl,
                                 reinterpret_cast<void**>(&pSpl))) &&
      SUCCEEDED(pSpl->BindDevice(pszPrinterName, BIDI_ACCESS_USER))) {
    if (SUCCEEDED(CoCreateInstance(CLSID_BidiRequest, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiRequest,
                                   reinterpret_cast<void**>(&pRequest))) &&
        SUCCEEDED(pRequest->SetSchema(u"/Printer/StatusString")))
      pSpl->SendRecv(BIDI_ACTION_GET, pRequest);
    pSpl->UnbindDevice();
  }
  if (pRequest != nullptr) pRequest->Release();
  if (pSpl != nullptr) pSpl->Release();
  if (hrCom == S_OK || hrCom == S_FALSE) CoUninitialize();
}

}  // namespace

namespace cvxui {

bool IsWellFormedGuidText(const std::u16string& text) {
  std::u16string t = text;
  if (t.size() >= 2 && t.front() == u'{' && t.back() == u'}') t = t.substr(1, t.size() - 2);
  // The first group may lack its leading zeros; the others have their full width.
  static const size_t kWidths[] = {8, 4, 4, 4, 12};
  size_t pos = 0;
  for (int g = 0; g < 5; g++) {
    size_t end = g < 4 ? t.find(u'-', pos) : t.size();
    if (end == std::u16string::npos) return false;
    size_t n = end - pos;
    if (n == 0 || n > kWidths[g] || (g > 0 && n != kWidths[g])) return false;
    for (size_t i = pos; i < end; i++)
      if (!IsHex(t[i])) return false;
    pos = end + 1;
  }
  return true;
}

}  // namespace cvxui

BOOL BIsNative64BitSystem() {
  SYSTEM_INFO si{};
  GetNativeSystemInfo(&si);
  return si.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

BOOL CCVOemUI::BPrinterEvent(LPCWSTR pszPrinterName, INT iEvent, DWORD dwFlags, LPARAM lParam) {
  if (m_pCommon == nullptr) return FALSE;
  // A name longer than the copies hold leaves them empty.
  std::u16string name;
  if (pszPrinterName != nullptr && lstrlenW(pszPrinterName) <= 254) name = pszPrinterName;
  HANDLE hPrinter = nullptr;
  LPWSTR pszDriver = nullptr;
  bool fLists = false;
  if (pszPrinterName != nullptr) {
    hPrinter = HOpenAllAccess(pszPrinterName);
    if (hPrinter != nullptr && BGetDriverRegistryPath(hPrinter, &pszDriver))
      fLists = BLoadExtensionModuleList(hPrinter, pszDriver) != FALSE;
  }
  auto fire = [&](int iExtension) {
    if (fLists) VFirePrinterExtensionEvent(pszPrinterName, iEvent, dwFlags, lParam, iExtension);
  };
  switch (iEvent) {
    case PRINTER_EVENT_INITIALIZE: {
      // The switch below is set under this process's key: whatever an
      // earlier process of the same id left there (it ended before it could
      // clear its own) goes first.
      VDeleteStaleProcessKey();
      if (pszDriver != nullptr) BSaveExtensionFileCopy(pszDriver, hPrinter);
      fire(0);
      VResetInterruptedInstallPass(hPrinter);
      CCVUIBase::BEnsureRestrictedUserGuid(name.c_str());
      CCVUIBase::BSaveTrayInfo(name.c_str());
      CCVUIBase::BSaveMediaInfo(name.c_str());
      VRegisterPrintProcessor(name.c_str());
      VInstallBidiComponentFiles(name.c_str());
      if (pszPrinterName != nullptr) PGetDeviceAccess()->VInstallComponentsAndUpdate(this, pszPrinterName, hPrinter);
      CCVPerfTimer timer;
      timer.VStart();
      // The administrator's configuration, applied by the capture below; a
      // driver that ships only an export file gets its export-only copy.
      if (pszPrinterName != nullptr) {
        // The import has a copy of the name of its own, cut at 255
        // characters; a long name does not skip it.
        WCHAR szImportName[256] = {};
        lstrcpynW(szImportName, pszPrinterName, 256);
        if (!BImportPreConfiguration(szImportName, 0, FALSE)) BExportConfigFile(szImportName);
      }
      VSetExtensionDisabledForProcess(nullptr);
      BCaptureInstallDefaults(name.c_str());
      timer.VStop();
      timer.VTrace(u"installation defaults", FALSE, FALSE, TRUE);
      VClearExtensionDisabledForProcess(nullptr);
      CCVUIBase::BStampInstallDate(name.c_str());
      fire(1);
      if (!name.empty()) VRefreshSerialNumber(name.c_str());
      break;
    }
    case PRINTER_EVENT_ADD_CONNECTION:
      CCVCommon::BSyncToolboxSettings(hPrinter);
      VStoreExtensionFileName(pszPrinterName, hPrinter);
      if (pszPrinterName != nullptr) PGetDeviceAccess()->VInstallComponentsAndUpdate(this, pszPrinterName, hPrinter);
      fire(3);
      break;
    case PRINTER_EVENT_DELETE_CONNECTION:
      VDeleteConnectionSettings(pszPrinterName);
      break;
    case PRINTER_EVENT_DELETE:
      fire(2);
      if (hPrinter != nullptr) VDeleteExportedConfigFile(hPrinter);
      break;
    case PRINTER_EVENT_CACHE_REFRESH:
      fire(4);
      break;
    default:
      break;
  }
  if (hPrinter != nullptr) ClosePrinter(hPrinter);
  if (pszDriver != nullptr) LocalFree(pszDriver);
  return TRUE;
}

void CCVOemUI::VResetInterruptedInstallPass(HANDLE hPrinter) {
  // Only the capture itself sets the value to 1 and it always sets it back;
  // a 1 found here was left by a capture that never finished, and would
  // keep document events and the device answers switched off for good.
  DWORD dw = 0;
  if (hPrinter != nullptr && cvxui::ReadInstallationComplete(hPrinter, &dw) && dw == 1)
    WriteDword(hPrinter, kInstallationComplete, 0);
}

void CCVOemUI::VRefreshSerialNumber(LPCWSTR pszPrinterName) {
  HANDLE hPrinter = HOpenAllAccess(pszPrinterName);
  if (hPrinter == nullptr) return;
  DWORD dwType = 0, cb = 0;
  // A value present but empty stops the refresh; a value with text is
  // refreshed at every initialisation.
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"SerialNumber"), &dwType, nullptr, 0, &cb) == ERROR_SUCCESS) {
    ClosePrinter(hPrinter);
    return;
  }
  AskDeviceStatusText(pszPrinterName);
  cb = 0;
  GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"CVSTSSTR"), &dwType, nullptr, 0, &cb);
  std::u16string serial;
  if (cb > 0 && cb < (1u << 20)) {
    // Zero-filled with room for a terminator the value may lack.
    auto* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cb + 2));
    DWORD cbRead = cb;
    LPWSTR pszWide = nullptr;
    if (pb != nullptr &&
        GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"CVSTSSTR"), &dwType, pb, cb, &cbRead) == ERROR_SUCCESS &&
        CCVCommon::BNarrowToWide(&pszWide, reinterpret_cast<LPCSTR>(pb), CP_ACP) && pszWide != nullptr) {
      serial = SerialFromStatus(pszWide);
      OutputDebugStringW((u"serial number: " + serial + u"\n").c_str());
    }
    if (pszWide != nullptr) LocalFree(pszWide);
    if (pb != nullptr) LocalFree(pb);
  }
  if (!serial.empty())
    SetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"SerialNumber"), REG_SZ,
                    reinterpret_cast<LPBYTE>(serial.data()), (DWORD)((serial.size() + 1) * sizeof(WCHAR)));
  ClosePrinter(hPrinter);
}

void CCVOemUI::VDeleteConnectionSettings(LPCWSTR pszPrinterName) {
  if (pszPrinterName == nullptr) return;
  std::u16string name = pszPrinterName;
  HANDLE hPrinter = nullptr;
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(name.data(), &hPrinter, &use)) return;
  WCHAR szGuid[261] = {};
  DWORD dwType = 0, cb = 0;
  if (GetPrinterDataExW(hPrinter, CV_PRESET_ROOT_KEY, CV_USER_GUID_VALUE, &dwType, reinterpret_cast<LPBYTE>(szGuid),
                        520, &cb) == ERROR_SUCCESS) {
    szGuid[260] = 0;
    // Only a GUID names one printer's tree: an empty or odd value would
    // make the path the root of every printer's settings, or another key.
    std::u16string guid(szGuid, wcsnlen(szGuid, 260));
    if (cvxui::IsWellFormedGuidText(guid)) CCVUIBase::VDeleteUserKeyTree((CV_USER_ROOT_KEY + guid).c_str());
  }
  ClosePrinter(hPrinter);
}

void CCVOemUI::VRegisterPrintProcessor(LPCWSTR pszPrinterName) {
  if (m_pCommon == nullptr || pszPrinterName == nullptr) return;
  HANDLE hPrinter = HOpenAllAccess(pszPrinterName);
  if (hPrinter == nullptr) return;
  PRINTER_INFO_2W* pInfo = nullptr;
  if (CCVCommon::BGetPrinterInfo2(hPrinter, nullptr, nullptr, &pInfo) && pInfo != nullptr) {
    WCHAR szFile[64] = {};
    BGetComponentName(hPrinter, u"Component_F_B", u"cvxprocessor.DLL", szFile);
    szFile[63] = 0;
    if (WCHAR* pDot = wcsrchr(szFile, u'.')) *pDot = 0;
    if (pInfo->pPrintProcessor == nullptr || lstrcmpiW(pInfo->pPrintProcessor, szFile) != 0) {
      pInfo->pPrintProcessor = szFile;
      SetPrinterW(hPrinter, 2, reinterpret_cast<LPBYTE>(pInfo), 0);
    }
  }
  if (pInfo != nullptr) LocalFree(pInfo);
  ClosePrinter(hPrinter);
}

BOOL CCVOemUI::BIsCopyEventDependentFile(HANDLE hPrinter) {
  DRIVER_INFO_3W* pInfo = nullptr;
  if (!CCVCommon::BGetDriverInfo3(hPrinter, nullptr, nullptr, &pInfo) || pInfo == nullptr) return FALSE;
  WCHAR szName[32] = {};
  BGetComponentName(hPrinter, u"Component_F_G", u"cvxcopyevt.DLL", szName);
  std::u16string wanted = szName;
  CharUpperW(wanted.data());
  BOOL fFound = FALSE;
  for (LPCWSTR psz = pInfo->pDependentFiles; psz != nullptr && *psz != 0 && !fFound; psz += wcslen(psz) + 1) {
    WCHAR szEntry[261] = {};
    lstrcpynW(szEntry, psz, 261);
    CharUpperW(szEntry);
    std::u16string entry = szEntry;
    size_t at = wanted.empty() ? std::u16string::npos : entry.find(wanted);
    fFound = at != std::u16string::npos && at + wanted.size() == entry.size();
  }
  LocalFree(pInfo);
  return fFound;
}

void CCVOemUI::VInstallBidiComponentFiles(LPCWSTR pszPrinterName) {
  if (pszPrinterName == nullptr || *pszPrinterName == 0) return;
  WCHAR szDir[MAX_PATH] = {};
  DWORD cb = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(szDir), sizeof szDir - 2, &cb)) return;
  HANDLE hPrinter = HOpenAllAccess(pszPrinterName);
  if (hPrinter == nullptr) return;
  WCHAR szCopyEvent[32] = {};
  BGetComponentName(hPrinter, u"Component_F_G", u"cvxcopyevt.DLL", szCopyEvent);
  const std::u16string dir = szDir;
  const std::u16string pathA = dir + u"\\3\\" + szCopyEvent;
  WIN32_FIND_DATAW found{};
  HANDLE hFind = FindFirstFileW(pathA.c_str(), &found);
  const bool fLocal = CCVCommon::BIsLocalPrinter(hPrinter) != FALSE;
  if (!BIsNative64BitSystem() && fLocal && hFind != INVALID_HANDLE_VALUE && BIsCopyEventDependentFile(hPrinter)) {
    size_t cut = dir.find_last_of(u'\\');
    std::u16string folder = (cut == std::u16string::npos ? std::u16string() : dir.substr(0, cut + 1)) + u"BIDI";
    if (CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
      CopyFileW((dir + u"\\3\\cvxbidi.dll").c_str(), (folder + u"\\cvxbidi.dll").c_str(), FALSE);
    const std::u16string key = u"CopyFiles\\BIDI";
    const std::u16string bidi = u"BIDI";
    SetPrinterDataExW(hPrinter, key.c_str(), u"Directory", REG_SZ,
                      reinterpret_cast<LPBYTE>(const_cast<char16_t*>(bidi.c_str())),
                      (DWORD)((bidi.size() + 1) * sizeof(WCHAR)));
    static const WCHAR kFiles[] = u"CVXBIDI.DLL\0";
    SetPrinterDataExW(hPrinter, key.c_str(), u"FILES", REG_MULTI_SZ,
                      reinterpret_cast<LPBYTE>(const_cast<WCHAR*>(kFiles)), sizeof kFiles);
    size_t spool = pathA.find(u"spool");
    std::u16string module = spool == std::u16string::npos ? std::u16string() : pathA.substr(spool);
    SetPrinterDataExW(hPrinter, key.c_str(), u"Module", REG_SZ, reinterpret_cast<LPBYTE>(module.data()),
                      (DWORD)((module.size() + 1) * sizeof(WCHAR)));
  }
  if (hFind != INVALID_HANDLE_VALUE) FindClose(hFind);
  ClosePrinter(hPrinter);
}

BOOL CCVOemUI::BCaptureInstallDefaults(LPCWSTR pszPrinterName) {
  std::u16string name = pszPrinterName != nullptr ? pszPrinterName : u"";
  HANDLE hPrinter = HOpenAllAccess(name);
  if (hPrinter == nullptr) return FALSE;
  BOOL fResult = FALSE;
  if (WriteDword(hPrinter, kInstallationComplete, 1)) {
    // Both sheets accept themselves at their first page activation
    // (CCVUIContext::BWaitInstallationComplete); what they store is the defaults.
    PrinterProperties(nullptr, hPrinter);
    LONG cb = DocumentPropertiesW(nullptr, hPrinter, name.data(), nullptr, nullptr, 0);
    if (cb > 0) {
      auto* pdm = static_cast<DEVMODEW*>(GlobalAlloc(GPTR, (SIZE_T)cb));
      if (pdm != nullptr) {
        if (DocumentPropertiesW(nullptr, hPrinter, name.data(), pdm, nullptr, DM_OUT_BUFFER) > 0 &&
            DocumentPropertiesW(nullptr, hPrinter, name.data(), pdm, pdm, DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER) ==
                IDOK) {
          WriteDword(hPrinter, u"DefaultPaper", (DWORD)(WORD)pdm->dmPaperSize);
          PRINTER_INFO_8W info{pdm};
          fResult = SetPrinterW(hPrinter, 8, reinterpret_cast<LPBYTE>(&info), 0);
        }
        GlobalFree(pdm);
      }
    }
  }
  WriteDword(hPrinter, kInstallationComplete, 0);
  ClosePrinter(hPrinter);
  return fResult;
}

void CCVOemUI::VDeleteExportedConfigFile(HANDLE hPrinter) {
  LPWSTR pszName = nullptr;
  if (!CCVCommon::BGetPrinterName(hPrinter, &pszName) || pszName == nullptr) return;
  std::u16string printer(pszName, wcsnlen(pszName, 256));
  LocalFree(pszName);
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + printer;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS) return;
  char szPath[256] = {};
  DWORD dwType = 0, cb = 255;
  LONG rc = RegQueryValueExW(hKey, u"ConfigFile", nullptr, &dwType, reinterpret_cast<LPBYTE>(szPath), &cb);
  RegCloseKey(hKey);
  if (rc != ERROR_SUCCESS || szPath[0] == 0) return;
  LPWSTR pszPath = nullptr;
  if (CCVCommon::BNarrowToWide(&pszPath, szPath, CP_ACP) && pszPath != nullptr) DeleteFileW(pszPath);
  if (pszPath != nullptr) LocalFree(pszPath);
}

WORD CCVOemUI::SGetDefaultPaperSize(HANDLE hPrinter, LPCWSTR pszDevice) {
  return CCVCommon::SGetDefaultPaperSize(hPrinter, pszDevice);
}

BOOL CCVOemUI::BUpgradePrinter(DWORD dwLevel, const BYTE* pInfo) {
  if (pInfo == nullptr || (dwLevel != 1 && dwLevel != 2)) return TRUE;
  // DRIVER_UPGRADE_INFO_1 and _2 both begin with the printer's name.
  LPCWSTR pszPrinter = reinterpret_cast<const DRIVER_UPGRADE_INFO_1*>(pInfo)->pPrinterName;
  if (pszPrinter == nullptr) return TRUE;
  VRegisterPrintProcessor(pszPrinter);
  HANDLE hPrinter = HOpenAllAccess(pszPrinter);
  bool fSameDriver = false;
  if (hPrinter != nullptr && dwLevel == 2) {
    WCHAR szDriver[261] = {};
    DWORD dwType = 0, cb = 0;
    LPCWSTR pszNew = reinterpret_cast<const DRIVER_UPGRADE_INFO_2*>(pInfo)->pName;
    if (GetPrinterDataExW(hPrinter, u"DsSpooler", u"driverName", &dwType, reinterpret_cast<LPBYTE>(szDriver), 520,
                          &cb) == ERROR_SUCCESS &&
        pszNew != nullptr) {
      szDriver[260] = 0;
      fSameDriver = wcscmp(szDriver, pszNew) == 0;
    }
  }
  VResetInterruptedInstallPass(hPrinter);
  VInstallBidiComponentFiles(pszPrinter);
  // The configuration imported anew; for the same driver again the
  // installation defaults are captured anew with it.
  BImportPreConfiguration(pszPrinter, 3, fSameDriver ? TRUE : FALSE);
  if (hPrinter != nullptr) ClosePrinter(hPrinter);
  return TRUE;
}
