// The update from the device: the temporary registration of the
// device-communication components, the probe, the prepared slots, the
// query and the outcome (ACXStatus, DevSetUpdate).
#include <cstring>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "platform/unidrv/printoemui.h"
#include "oemui/ui/device/bidiautoconfig.h"
#include "oemui/ui/xml/xmlrules.h"

namespace {

// BIsInstallerDependentFile looks for this name among the driver's dependent files. Without it
// BLocateComponent gives no path and BUpdateFromDevice registers nothing.
constexpr WCHAR kInstaller[] = u"cvxioinst.dll";
// A registration process is waited for this long at most: a registration
// program that never ends must not hold the property sheet for ever.
constexpr DWORD kRegistrationWaitMs = 60000;

// classes[i] and iids[i] belong together for i below count; the entries from count on are null and
// must not be dereferenced. flag marks the group in the masks that BRegisterComponents returns and
// BUnregisterComponents takes.
struct Group {
  DWORD flag;
  const CLSID* classes[2];
  const IID* iids[2];
  int count;
};
// The order of the rows is the order of registration and of removal. A new row also needs its own
// case in GroupFiles, whose default returns the files of the component group.
const Group kGroups[] = {
    {CV_BIDI_GROUP_PROBE, {&CLSID_CVBidiProbe, nullptr}, {&IID_ICVBidiProbe, nullptr}, 1},
    {CV_BIDI_GROUP_SESSION,
     {&CLSID_CVDeviceSession, &CLSID_CVOidRequest},
     {&IID_ICVDeviceSession, &IID_ICVOidRequest},
     2},
    {CV_BIDI_GROUP_COMPONENT, {&CLSID_CVBidiComponent, nullptr}, {&IID_ICVBidiComponent, nullptr}, 1},
};

bool CanCreate(const CLSID& clsid, const IID& iid) {
  IUnknown* p = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, reinterpret_cast<void**>(&p));
  if (p) p->Release();
  return SUCCEEDED(hr) && p;
}

bool GroupCreatable(const Group& g) {
  for (int i = 0; i < g.count; ++i)
    if (!CanCreate(*g.classes[i], *g.iids[i])) return false;
  return true;
}

std::u16string Upper(LPCWSTR psz) {
  std::u16string s(psz ? psz : u"");
  CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

}  // namespace

// ---- dependent files and registration

BOOL CCVBidiAutoConfig::BFindDriverDependentFile(LPWSTR pszPath, LPCWSTR pszFile) {
  // pszPath may be null when just the answer matters; otherwise it must hold 256 characters, and
  // it is emptied first.
  if (pszPath) pszPath[0] = 0;
  if (!m_hPrinter || !pszFile) return FALSE;
  DWORD cbNeeded = 0;
  GetPrinterDriverW(m_hPrinter, nullptr, 3, nullptr, 0, &cbNeeded);
  if (cbNeeded == 0) return FALSE;
  std::vector<BYTE> buffer(cbNeeded);
  if (!GetPrinterDriverW(m_hPrinter, nullptr, 3, buffer.data(), cbNeeded, &cbNeeded)) return FALSE;
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
  std::u16string file = Upper(pszFile);
  // The names form a multi-string: each entry ends with a zero and an empty entry ends the list,
  // so p steps by length plus one. The match ignores case and accepts a part of an entry, so a
  // bare file name is found within a full path.
  for (LPCWSTR p = info->pDependentFiles; p && *p; p += lstrlenW(p) + 1) {
    WCHAR szEntry[256];
    lstrcpynW(szEntry, p, 256);
    if (Upper(szEntry).find(file) != std::u16string::npos) {
      if (pszPath) lstrcpynW(pszPath, szEntry, 256);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CCVBidiAutoConfig::BIsDriverDependentFile(LPCWSTR pszFile) { return BFindDriverDependentFile(nullptr, pszFile); }

BOOL CCVBidiAutoConfig::BIsInstallerDependentFile() { return BIsDriverDependentFile(kInstaller); }

// Builds a path in the system directory without looking whether the file exists. pszPath must hold
// 256 characters; a path of 256 or more is refused rather than cut short.
BOOL CCVBidiAutoConfig::BLocateComponent(LPCWSTR pszFile, LPWSTR pszPath) {
  if (!pszPath) return FALSE;
  pszPath[0] = 0;
  if (!BIsInstallerDependentFile()) return FALSE;
  WCHAR szDir[256];
  UINT n = GetSystemDirectoryW(szDir, 256);
  if (n == 0 || n >= 256) return FALSE;
  std::u16string path = std::u16string(szDir) + u"\\" + pszFile;
  if (path.size() >= 256) return FALSE;
  lstrcpynW(pszPath, path.c_str(), 256);
  return TRUE;
}

static BOOL CallRegistrationEntry(LPCWSTR pszPath, const char* pszEntry) {
  HMODULE hModule = LoadLibraryW(pszPath);
  if (reinterpret_cast<ULONG_PTR>(hModule) < 32) return FALSE;
  using Entry = HRESULT (*)();
  auto entry = reinterpret_cast<Entry>(GetProcAddress(hModule, pszEntry));
  // S_OK is the one result that counts as success; a missing entry point or S_FALSE is a failure.
  BOOL fOk = entry && entry() == S_OK;
  FreeLibrary(hModule);
  return fOk;
}

BOOL CCVBidiAutoConfig::BRegisterComponentDll(LPCWSTR pszPath) { return CallRegistrationEntry(pszPath, "DllRegisterServer"); }

BOOL CCVBidiAutoConfig::BUnregisterComponentDll(LPCWSTR pszPath) {
  return CallRegistrationEntry(pszPath, "DllUnregisterServer");
}

static BOOL RunRegistrationProgram(LPWSTR pszPath, LPCWSTR pszSwitch) {
  // CreateProcessW may write into the command line, so it gets the buffer of a local string and
  // not a constant.
  std::u16string command = std::u16string(pszPath) + pszSwitch;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return FALSE;
  // Neither the outcome of the wait nor the exit code is looked at: TRUE says that the program was
  // started. BRegisterComponents learns whether it worked by calling GroupCreatable afterwards.
  WaitForSingleObject(pi.hProcess, kRegistrationWaitMs);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return TRUE;
}

BOOL CCVBidiAutoConfig::BRegisterComponentExe(LPWSTR pszPath) { return RunRegistrationProgram(pszPath, u" -RegServer"); }

BOOL CCVBidiAutoConfig::BUnregisterComponentExe(LPWSTR pszPath) {
  return RunRegistrationProgram(pszPath, u" -UnregServer");
}

// The files of a group in registration order.
static std::vector<std::u16string> GroupFiles(CCVBidiAutoConfig* self, DWORD flag) {
  // The choice between .exe and .dll follows the driver's own list, and the .dll is taken when the
  // .exe is not listed. Registration and removal both ask here, so they work on the same files as
  // long as that list does not change.
  switch (flag) {
    case CV_BIDI_GROUP_PROBE:
      return {u"cvxbproPS.dll", self->BIsDriverDependentFile(u"cvxbpro.exe") ? u"cvxbpro.exe" : u"cvxbpro.dll"};
    case CV_BIDI_GROUP_SESSION:
      return {u"cvxbmiapi.dll"};
    default:
      return {u"Cvxbidips.dll", self->BIsDriverDependentFile(u"Cvxbidi.exe") ? u"Cvxbidi.exe" : u"Cvxbidi.dll"};
  }
}

static bool IsExe(const std::u16string& file) {
  return file.size() > 4 && lstrcmpiW(file.c_str() + file.size() - 4, u".exe") == 0;
}

BOOL CCVBidiAutoConfig::BRegisterComponents(DWORD* pdwFlags) {
  if (!pdwFlags) return FALSE;
  *pdwFlags = 0;
  for (const Group& g : kGroups) {
    // A group that already works is skipped and its flag stays clear, so the later removal leaves
    // components alone that were there before. If just the session group is missing, *pdwFlags
    // ends as CV_BIDI_GROUP_SESSION.
    if (GroupCreatable(g)) continue;
    for (const std::u16string& file : GroupFiles(this, g.flag)) {
      WCHAR szPath[256];
      if (!BLocateComponent(file.c_str(), szPath)) return FALSE;
      BOOL fOk = IsExe(file) ? BRegisterComponentExe(szPath) : BRegisterComponentDll(szPath);
      if (!fOk) return FALSE;
    }
    // Set before the test: what this call registered is removed afterwards
    // even when the objects still cannot be made.
    *pdwFlags |= g.flag;
    if (!GroupCreatable(g)) return FALSE;
  }
  return TRUE;
}

BOOL CCVBidiAutoConfig::BUnregisterComponents(DWORD dwFlags) {
  for (const Group& g : kGroups) {
    if (!(dwFlags & g.flag)) continue;
    for (const std::u16string& file : GroupFiles(this, g.flag)) {
      WCHAR szPath[256];
      if (!BLocateComponent(file.c_str(), szPath)) return FALSE;
      BOOL fOk = IsExe(file) ? BUnregisterComponentExe(szPath) : BUnregisterComponentDll(szPath);
      if (!fOk) return FALSE;
    }
  }
  return TRUE;
}

// Zero means that this update registered no group. The result is dropped, so a failed removal does
// not change the outcome of the update.
void CCVBidiAutoConfig::VUnregisterComponents(DWORD dwFlags) {
  if (dwFlags) BUnregisterComponents(dwFlags);
}

BOOL CCVBidiAutoConfig::BTestComponentsRegistered() {
  for (const Group& g : kGroups)
    if (!GroupCreatable(g)) return FALSE;
  return TRUE;
}

// ---- probe, status and the update

int CCVBidiAutoConfig::IProbeDevice() {
  // Gives 0 when the printer info or the probe object cannot be had, 1 when the probe does not
  // report the device as reachable, and 2 when it does. BUpdateFromDevice goes on with 2 alone.
  PRINTER_INFO_2W* pInfo = nullptr;
  if (!CCVCommon::BGetPrinterInfo2(m_hPrinter, nullptr, nullptr, &pInfo) || !pInfo) return 0;
  lstrcpynW(m_szPrinterName, pInfo->pPrinterName ? pInfo->pPrinterName : u"", 256);
  ICVBidiProbe* pProbe = nullptr;
  int iResult = 0;
  if (SUCCEEDED(CoCreateInstance(CLSID_CVBidiProbe, nullptr, CLSCTX_ALL, IID_ICVBidiProbe,
                                 reinterpret_cast<void**>(&pProbe))) &&
      pProbe) {
    DWORD dwReachable = 0, dwValue = 0;
    HRESULT hr = pProbe->ProbeDevice(pInfo->pPrinterName, pInfo->pPortName, &dwReachable, &dwValue);
    iResult = (hr == S_OK && dwReachable) ? 2 : 1;
    pProbe->Release();
  }
  LocalFree(pInfo);
  return iResult;
}

BOOL CCVBidiAutoConfig::BWriteACXStatus(DWORD dwStatus, HANDLE hPrinter) {
  if (!hPrinter) return FALSE;
  return BWriteSetting(hPrinter, TRUE, CV_BIDI_INFO_KEY, u"ACXStatus", reinterpret_cast<const BYTE*>(&dwStatus), 4,
                       REG_DWORD);
}

// FALSE when the value cannot be read or is still the placeholder. An empty text differs from the
// placeholder and so counts as an answer.
BOOL CCVBidiAutoConfig::BHasAnsweredText(LPCWSTR pszName) {
  BYTE* pb = nullptr;
  DWORD cb = 0;
  if (!BReadAnswer(pszName, &pb, &cb) || !pb) return FALSE;
  // The reader terminates what it hands out; " " is the placeholder.
  BOOL fAnswered = lstrcmpW(reinterpret_cast<LPCWSTR>(pb), CV_BIDI_TEXT_PLACEHOLDER) != 0;
  LocalFree(pb);
  return fAnswered;
}

// m_dwStatus tells how far the update came: 0 the installer file is not among the driver's, 1
// registration, probe or preparation failed, 2 no model name was answered, 3 one was. The result
// is TRUE only when the model name was answered and DevSetUpdate could be written. With
// fSkipRegistration the components must be registered already.
BOOL CCVBidiAutoConfig::BUpdateFromDevice(BOOL fSkipRegistration) {
  DWORD dwFlags = 0;
  if (!fSkipRegistration) {
    if (!BIsInstallerDependentFile()) {
      m_dwStatus = 0;
      return FALSE;
    }
    if (!BRegisterComponents(&dwFlags)) {
      m_dwStatus = 1;
      VUnregisterComponents(dwFlags);
      return FALSE;
    }
  }
  m_dwStatus = 1;
  if (IProbeDevice() != 2) {
    if (!fSkipRegistration) VUnregisterComponents(dwFlags);
    BWriteACXStatus(1, m_hPrinter);
    return FALSE;
  }

  CVQUERYNODE* pList = nullptr;
  // A list, if one is built, limits both the preparation and the query to its names; otherwise the
  // fixed slots and the device table are used.
  BOOL fListMode = BBuildQueryList(&pList) && pList;
  BOOL fPrepared = TRUE;
  if (fListMode) {
    // The placeholders replace old answers so that BHasAnsweredText can tell a fresh one. If one
    // cannot be written, the query is skipped and the status stays 1.
    for (CVQUERYNODE* node = pList; node; node = node->pNext)
      if (!BWriteTextPlaceholder(node->pszName)) fPrepared = FALSE;
  } else {
    BPrepareAnswerSlots();
  }

  BOOL fResult = FALSE;
  if (fPrepared) {
    BOOL fQueried = fListMode ? BQueryDeviceList(pList) : BQueryDeviceTable();
    // Not final: the model name test below sets the status again, so a query that reports failure
    // still ends as 3 if the model name arrived.
    if (!fQueried) m_dwStatus = 2;
    BOOL fModel = FALSE;
    if (fListMode) {
      for (CVQUERYNODE* node = pList; node; node = node->pNext) {
        BYTE* pb = nullptr;
        DWORD cb = 0;
        BOOL fRead = BReadAnswer(node->pszName, &pb, &cb);
        if (pb) LocalFree(pb);
        if (!fRead) break;
        if (lstrcmpW(node->pszName, u"MODEL_NAME") == 0) {
          fModel = BHasAnsweredText(node->pszName);
          break;
        }
      }
    } else {
      fModel = BHasAnsweredText(u"MODEL_NAME");
    }
    if (fModel) {
      fResult = BWriteNumber(u"DevSetUpdate", 1);
      m_dwStatus = 3;
    } else {
      m_dwStatus = 2;
    }
  }
  BWriteACXStatus(m_dwStatus, m_hPrinter);
  VFreeQueryList(pList);
  // Removal comes last, because the query needs the components registered.
  if (!fSkipRegistration) VUnregisterComponents(dwFlags);
  return fResult;
}

// ---- the installation bracket, the error box and the connection test

BOOL CCVBidiAutoConfig::BOpenPrinterForBidi() {
  // S_FALSE means that the thread was initialised before, yet it still has to be matched by a
  // CoUninitialize. RPC_E_CHANGED_MODE adds no reference and must not be matched.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (hr != S_OK && hr != S_FALSE && hr != RPC_E_CHANGED_MODE) return FALSE;
  // Only a successful initialisation is undone by the close (a thread
  // already in another model keeps it).
  m_fComInitialized = hr == S_OK || hr == S_FALSE;
  // The components run in this process: there is no process security to
  // set for them.
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(m_szPrinterName, &h, &access)) {
    // A user without the right to administer the printer is refused full access, so plain use
    // access is tried next.
    access.DesiredAccess = PRINTER_ACCESS_USE;
    if (!OpenPrinterW(m_szPrinterName, &h, &access)) h = nullptr;
  }
  if (!h) {
    if (m_fComInitialized) CoUninitialize();
    m_fComInitialized = FALSE;
    return FALSE;
  }
  // A second open replaces the handle of the first, which is closed here so that it does not leak.
  // This waits until the new handle is in hand, so a failed open leaves the old ones as they were.
  if (m_hOwnPrinter) ClosePrinter(m_hOwnPrinter);
  m_hOwnPrinter = h;
  m_hPrinter = h;
  return TRUE;
}

// Must run on the thread that called BOpenPrinterForBidi, as COM initialisation belongs to a
// thread. A second call does nothing, since the flag and the own handle are cleared.
void CCVBidiAutoConfig::VCloseBidi() {
  if (m_fComInitialized) CoUninitialize();
  m_fComInitialized = FALSE;
  // A handle the caller lent stays open: it is the caller's to close.
  if (m_hOwnPrinter) {
    if (m_hPrinter == m_hOwnPrinter) m_hPrinter = nullptr;
    ClosePrinter(m_hOwnPrinter);
    m_hOwnPrinter = nullptr;
  }
}

BOOL CCVBidiAutoConfig::BShowCommunicationError() {
  if (!BLoadStringResourceModule(m_szPrinterName) || !m_hStringModule) return FALSE;
  WCHAR szText[300];
  WCHAR szCaption[300];
  if (ILoadStringFromModule(m_hStringModule, 3890, szText, 300) <= 0)
    lstrcpynW(szText, u"This command could not be completed because a printer communication error occurred.", 300);
  if (ILoadStringFromModule(m_hStringModule, 3889, szCaption, 300) <= 0)
    lstrcpynW(szCaption, u"For Your Information", 300);
  MessageBoxW(nullptr, szText, szCaption, MB_ICONERROR);
  VFreeStringModule();
  return TRUE;
}

BOOL CCVBidiAutoConfig::BTestDeviceConnection() {
  ICVDeviceSession* pSession = nullptr;
  if (FAILED(CoCreateInstance(CLSID_CVDeviceSession, nullptr, CLSCTX_ALL, IID_ICVDeviceSession,
                              reinterpret_cast<void**>(&pSession))) ||
      !pSession)
    return FALSE;
  PRINTER_INFO_2W* pInfo = nullptr;
  BOOL fOk = CCVCommon::BGetPrinterInfo2(m_hPrinter, nullptr, nullptr, &pInfo) && pInfo && pInfo->pPrinterName &&
             SUCCEEDED(pSession->Open(pInfo->pPrinterName));
  if (pInfo) LocalFree(pInfo);
  // The session checks that the device answers.
  if (fOk) {
    // Open has succeeded here, so Close is due whatever SetOptions returns; after a failed Open
    // just the Release runs.
    fOk = pSession->SetOptions(0, 0, 1, -1, -1, -1, -1) == S_OK;
    pSession->Close();
  }
  pSession->Release();
  return fOk;
}

// ---- the update the printer properties ask for

BOOL CCVBidiAutoConfig::BRunFromPrinterProperties(OEMCUIPPARAM* pCopy, CCVXmlRules* pRules,
                                                 CCVUIContext* pPersistent) {
  if (!pCopy || !pCopy->hPrinter) return FALSE;
  CCVBidiAutoConfig config(pRules);
  config.BSetPrinterHandle(pCopy->hPrinter);
  lstrcpynW(config.m_szPrinterName, pCopy->pPrinterName ? pCopy->pPrinterName : u"", 256);
  config.m_pOEMUIParam = pCopy;
  config.BLoadPDLType();
  auto readList = [&](LPCWSTR pszValue, std::vector<BYTE>* out) {
    out->clear();
    BYTE* pb = nullptr;
    DWORD cb = 0;
    if (config.BReadAnswer(pszValue, &pb, &cb) && pb) out->assign(pb, pb + cb);
    if (pb) LocalFree(pb);
  };
  std::vector<BYTE> mediaBefore, binsBefore;
  // Both lists are taken before the update can change them; a missing value gives an empty vector.
  readList(u"UserDefinedMedia", &mediaBefore);
  readList(u"OutputBinNames", &binsBefore);
  if (config.BUpdateFromDevice(FALSE)) {
    config.VApplyDeviceValues();
    config.VApplyRollMedia();
    config.VApplyJobRetention();
    if (pPersistent) config.BRefreshStorageDependentItems(pPersistent, FALSE);
    // Read again after the apply steps, so that whatever those store takes part in the comparison.
    std::vector<BYTE> mediaAfter, binsAfter;
    readList(u"UserDefinedMedia", &mediaAfter);
    readList(u"OutputBinNames", &binsAfter);
    // The lists as multi-strings, terminated once more for the walk.
    auto text = [](std::vector<BYTE>& v) {
      // Four zero bytes are two WCHAR terminators, so even an empty list gives a valid pointer and
      // ends at once. The insert may move the buffer, so the pointer is taken after it.
      v.insert(v.end(), {0, 0, 0, 0});
      return reinterpret_cast<LPCWSTR>(v.data());
    };
    // The sizes are taken before text() adds its bytes: a list of 20 bytes is passed as 20
    // although its vector then holds 24.
    DWORD cbMediaBefore = DWORD(mediaBefore.size()), cbMediaAfter = DWORD(mediaAfter.size());
    DWORD cbBinsBefore = DWORD(binsBefore.size()), cbBinsAfter = DWORD(binsAfter.size());
    config.VStampNotifyDateIfChanged(text(mediaBefore), text(mediaAfter), cbMediaBefore, cbMediaAfter);
    config.VStampNotifyDateIfBinsChanged(text(binsBefore), text(binsAfter), cbBinsBefore, cbBinsAfter);
    return TRUE;
  }
  LPWSTR pszIdAcx = nullptr;
  // The option's presence is what counts here; its text is freed unread.
  BOOL fIdAcx = CCVCommon::IGetFeatureOption(pCopy, u"CVEnableDeviceIDACX", &pszIdAcx) == CV_OPT_OK && pszIdAcx;
  if (pszIdAcx) LocalFree(pszIdAcx);
  if (fIdAcx && config.IUpdateInstallableOptionsFromStatus() != 0) {
    // Replaces the status that the failed update may have stored, as the installable options could
    // be updated by the other route. The error box is shown when that route gives nothing either.
    BWriteACXStatus(3, pCopy->hPrinter);
    return TRUE;
  }
  config.BShowCommunicationError();
  return FALSE;
}
