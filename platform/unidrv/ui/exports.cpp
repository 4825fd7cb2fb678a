// The exports of unidrvui.so: the driver UI entry points the spooler, GDI
// and applications call.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/gdi/emfspool.h"
#include "platform/spooler/driverui.h"
#include "platform/unidrv/coredevmode.h"
#include "platform/unidrv/ui/uicore.h"

namespace cvx::unidrv::ui {
LONG DocumentSheets(PPROPSHEETUI_INFO info, LPARAM lParam);
LONG DeviceSheets(PPROPSHEETUI_INFO info, LPARAM lParam);

namespace {

// A session with the plug-in and the caller's DEVMODE loaded.
std::unique_ptr<Session> OpenWith(HANDLE printer, LPCWSTR name, const DEVMODEW* dm) {
  auto s = Session::Open(printer, name ? std::u16string(name) : std::u16string());
  if (!s || !s->LoadPlugin()) return nullptr;
  size_t bytes = dm ? (size_t)dm->dmSize + dm->dmDriverExtra : 0;
  if (!s->LoadDevmode(dm, bytes)) return nullptr;
  return s;
}

PVOID PluginPartOf(Session& s) { return s.PluginPart().empty() ? nullptr : s.PluginPart().data(); }

// A printer DC's document events all come on the one printer handle its
// GDI opened for them, from DOCUMENTEVENT_QUERYFILTER to
// DOCUMENTEVENT_DELETEDC: the session made for the first (the printer, its
// description and the plug-in's object) serves the others, instead of one
// made for each event (two a page). The core asks for DELETEDC itself when
// the plug-in's filter leaves it out, and lets the session go then. A kept
// session is used only while its handle still names its printer (a handle
// closed without a DELETEDC may come back for another printer), and only a
// few are kept.
//
// The table lives as long as the module: when it unloads
// (DLL_PROCESS_DETACH) the sessions still kept go with it, while the plug-in
// and the system are still there, and so does the table. A DC can end
// without DELETEDC (one whose creation failed after the filter), and the
// module may be loaded and unloaded many times in a process. At the end of
// the process nothing is released: the plug-in's module may be gone by then.
struct DcSession {
  std::shared_ptr<Session> session;
  bool pluginWantsDeleteDc = true;
};
using DcSessionTable = std::map<HANDLE, DcSession>;
constexpr size_t kKeptDcSessions = 16;
std::mutex g_dcSessionsMutex;
DcSessionTable* g_dcSessions = nullptr;  // under the mutex; made at the first kept session

// Lets every kept session go (the module unloads).
void ReleaseDcSessions() {
  std::unique_ptr<DcSessionTable> gone;
  {
    std::lock_guard<std::mutex> lock(g_dcSessionsMutex);
    gone.reset(g_dcSessions);
    g_dcSessions = nullptr;
  }
}

std::u16string NameOfPrinter(HANDLE printer) {
  DWORD need = 0;
  GetPrinterW(printer, 4, nullptr, 0, &need);
  std::vector<BYTE> buf(need ? need : 1);
  if (!need || !GetPrinterW(printer, 4, buf.data(), need, &need)) return u"";
  const WCHAR* name = reinterpret_cast<PRINTER_INFO_4W*>(buf.data())->pPrinterName;
  return name ? std::u16string(name) : std::u16string();
}

// The session kept for the DC whose events come on `printer` (nullptr when
// none); `release` lets it go (DELETEDC), telling whether the plug-in asked
// for that event.
std::shared_ptr<Session> KeptDcSession(HANDLE printer, bool release, bool* pluginWantsDeleteDc) {
  if (!printer) return nullptr;
  DcSession kept;
  {
    std::lock_guard<std::mutex> lock(g_dcSessionsMutex);
    if (!g_dcSessions) return nullptr;
    auto it = g_dcSessions->find(printer);
    if (it == g_dcSessions->end()) return nullptr;
    kept = it->second;
    if (release) g_dcSessions->erase(it);
  }
  *pluginWantsDeleteDc = kept.pluginWantsDeleteDc;
  if (!release && NameOfPrinter(printer) != kept.session->PrinterName()) {
    {
      std::lock_guard<std::mutex> lock(g_dcSessionsMutex);
      if (g_dcSessions) {
        auto it = g_dcSessions->find(printer);
        if (it != g_dcSessions->end() && it->second.session == kept.session) g_dcSessions->erase(it);
      }
    }
    *pluginWantsDeleteDc = true;
    return nullptr;
  }
  return kept.session;
}

// After the plug-in answered DOCUMENTEVENT_QUERYFILTER (`result`, its list
// in the filter): keeps the session while DELETEDC is sure to come, adding
// it to a list that leaves it out.
void KeepDcSession(HANDLE printer, const std::shared_ptr<Session>& s, INT result, ULONG cbOut, PVOID pvOut) {
  if (!printer) return;
  DcSession kept{s, true};
  if (result == DOCUMENTEVENT_SUCCESS) {
    auto* filter = static_cast<DOCEVENT_FILTER*>(pvOut);
    const size_t head = offsetof(DOCEVENT_FILTER, aDocEventCall);
    if (!filter || cbOut < head) return;
    const size_t room = std::min<size_t>(filter->cElementsAllocated, (cbOut - head) / sizeof(DWORD));
    const size_t listed = std::min<size_t>(filter->cElementsReturned, room);
    kept.pluginWantsDeleteDc = std::find(filter->aDocEventCall, filter->aDocEventCall + listed,
                                         (DWORD)DOCUMENTEVENT_DELETEDC) != filter->aDocEventCall + listed;
    if (!kept.pluginWantsDeleteDc) {
      if (listed >= room) return;  // no room to ask for it: nothing is kept
      filter->aDocEventCall[listed] = DOCUMENTEVENT_DELETEDC;
      filter->cElementsReturned = (UINT)listed + 1;
      filter->cElementsNeeded = std::max<UINT>(filter->cElementsNeeded, filter->cElementsReturned);
    }
  }
  std::vector<DcSession> gone;  // let go once the table is unlocked
  std::lock_guard<std::mutex> lock(g_dcSessionsMutex);
  if (!g_dcSessions) g_dcSessions = new DcSessionTable;
  auto& sessions = *g_dcSessions;
  DcSession& slot = sessions[printer];
  gone.push_back(std::move(slot));
  slot = kept;
  while (sessions.size() > kKeptDcSessions) {
    auto other = sessions.begin();
    if (other->first == printer) ++other;
    gone.push_back(std::move(other->second));
    sessions.erase(other);
  }
}

}  // namespace
}  // namespace cvx::unidrv::ui

using namespace cvx::unidrv::ui;

CVX_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD dwReason, LPVOID) {
  if (dwReason == DLL_PROCESS_DETACH) ReleaseDcSessions();
  return TRUE;
}

CVX_EXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  return DocumentSheets(pPSUIInfo, lParam);
}

CVX_EXPORT LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  return DeviceSheets(pPSUIInfo, lParam);
}

CVX_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE hPrinter, PWSTR pDeviceName, WORD iDevCap, PVOID pvOutput,
                                               PDEVMODEW pDevMode) {
  auto s = OpenWith(hPrinter, pDeviceName, pDevMode);
  if (!s) return (DWORD)GDI_ERROR;
  int own = cvx::spooler::ModelDeviceCapabilities(s->PrinterName(), iDevCap, static_cast<LPWSTR>(pvOutput));
  DWORD answer = (DWORD)own;
  if (Plugin* plugin = s->LoadedPlugin()) {
    DWORD result = answer;
    HRESULT hr = plugin->ui->DeviceCapabilities(s->UiObject(), s->Printer(), s->MutableName().data(), iDevCap,
                                                pvOutput, s->PublicDevmode(), PluginPartOf(*s), answer, &result);
    if (SUCCEEDED(hr)) answer = result;
  }
  return answer;
}

CVX_EXPORT DWORD WINAPI DrvSplDeviceCaps(HANDLE hPrinter, PWSTR pDeviceName, WORD wCapability, PVOID pOutput,
                                          DWORD cchBufSize, PDEVMODEW pDevmode) {
  DWORD count = DrvDeviceCapabilities(hPrinter, pDeviceName, wCapability, nullptr, pDevmode);
  if (count == (DWORD)GDI_ERROR || !pOutput) return count;
  // Names are 64 characters each (DC_PAPERNAMES, ...); refuse what does not fit.
  DWORD width = wCapability == DC_BINNAMES ? 24 : 64;
  if ((uint64_t)count * width > cchBufSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return (DWORD)GDI_ERROR;
  }
  return DrvDeviceCapabilities(hPrinter, pDeviceName, wCapability, pOutput, pDevmode);
}

CVX_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR pPrinterName, PDEVMODEW pdmIn, PDEVMODEW pdmOut, PLONG pcbNeeded,
                                          DWORD fMode) {
  if (!pcbNeeded || (fMode != CDM_DRIVER_DEFAULT && fMode != CDM_CONVERT && fMode != CDM_CONVERT351)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (fMode != CDM_DRIVER_DEFAULT && !pdmIn) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto s = OpenWith(nullptr, pPrinterName, fMode == CDM_DRIVER_DEFAULT ? nullptr : pdmIn);
  if (!s) return FALSE;
  std::vector<uint8_t> dm = s->Devmode();
  if (!pdmOut || *pcbNeeded < (LONG)dm.size()) {
    *pcbNeeded = (LONG)dm.size();
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(pdmOut, dm.data(), dm.size());
  *pcbNeeded = (LONG)dm.size();
  return TRUE;
}

CVX_EXPORT INT WINAPI DrvDocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                        PVOID pvOut) {
  bool pluginWantsDeleteDc = true;
  std::shared_ptr<Session> s = KeptDcSession(
      hPrinter, iEsc == DOCUMENTEVENT_DELETEDC || iEsc == DOCUMENTEVENT_QUERYFILTER, &pluginWantsDeleteDc);
  if (iEsc == DOCUMENTEVENT_QUERYFILTER) {
    // A DC's first event: a session still kept under its handle is that of
    // a DC that ended without DELETEDC; it goes, and this DC gets its own.
    s = nullptr;
    pluginWantsDeleteDc = true;
  }
  if (!s) {
    s = Session::Open(hPrinter, u"");
    if (!s || !s->LoadPlugin()) return DOCUMENTEVENT_FAILURE;
  }
  // the core's own request: the DC's session goes
  if (iEsc == DOCUMENTEVENT_DELETEDC && !pluginWantsDeleteDc) return DOCUMENTEVENT_SUCCESS;
  Plugin* plugin = s->LoadedPlugin();
  if (!plugin || !plugin->ui2) return DOCUMENTEVENT_UNSUPPORTED;
  INT result = DOCUMENTEVENT_UNSUPPORTED;
  HRESULT hr = plugin->ui2->DocumentEvent(hPrinter, hdc, iEsc, cbIn, pvIn, cbOut, pvOut, &result);
  if (hr == E_NOTIMPL) result = DOCUMENTEVENT_UNSUPPORTED;
  else if (FAILED(hr)) result = DOCUMENTEVENT_FAILURE;
  if (iEsc == DOCUMENTEVENT_QUERYFILTER) KeepDcSession(hPrinter, s, result, cbOut, pvOut);
  return result;
}

CVX_EXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam) {
  auto s = Session::Open(nullptr, pPrinterName ? std::u16string(pPrinterName) : std::u16string());
  if (!s) return FALSE;
  // A new printer gets the core's form-to-tray table: each tray holds the
  // description's default paper until the printer's properties say otherwise.
  if (DriverEvent == PRINTER_EVENT_INITIALIZE) s->InitTrayForms();
  if (!s->LoadPlugin()) return FALSE;
  Plugin* plugin = s->LoadedPlugin();
  if (!plugin) return TRUE;
  HRESULT hr = plugin->ui->PrinterEvent(pPrinterName, DriverEvent, Flags, lParam);
  return SUCCEEDED(hr) || hr == E_NOTIMPL;
}

CVX_EXPORT BOOL WINAPI DrvDriverEvent(DWORD dwDriverEvent, DWORD dwLevel, LPBYTE pDriverInfo, LPARAM lParam) {
  if (dwLevel < 3 || !pDriverInfo) return TRUE;  // no files to find the plug-in by
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(pDriverInfo);
  std::vector<std::u16string> files;
  for (const WCHAR* f = info->pDependentFiles; f && *f; f += files.back().size() + 1) files.emplace_back(f);
  std::u16string path = Plugin::ModuleAmong(files);
  if (path.empty()) return TRUE;
  Plugin plugin;
  std::string error;
  if (!plugin.Load(path, &error)) {
    Trace(error);
    return FALSE;
  }
  HRESULT hr = plugin.ui->DriverEvent(dwDriverEvent, dwLevel, pDriverInfo, lParam);
  return SUCCEEDED(hr) || hr == E_NOTIMPL;
}

CVX_EXPORT BOOL WINAPI DrvUpgradePrinter(DWORD dwLevel, LPBYTE pDriverUpgradeInfo) {
  if (!pDriverUpgradeInfo || (dwLevel != 1 && dwLevel != 2)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* info = reinterpret_cast<DRIVER_UPGRADE_INFO_1*>(pDriverUpgradeInfo);
  auto s = Session::Open(nullptr, info->pPrinterName ? std::u16string(info->pPrinterName) : std::u16string());
  if (!s || !s->LoadPlugin()) return FALSE;
  Plugin* plugin = s->LoadedPlugin();
  if (!plugin) return TRUE;
  HRESULT hr = plugin->ui->UpgradePrinter(dwLevel, pDriverUpgradeInfo);
  return SUCCEEDED(hr) || hr == E_NOTIMPL;
}

CVX_EXPORT BOOL WINAPI DrvQueryJobAttributes(HANDLE hPrinter, PDEVMODEW pDevMode, DWORD dwLevel,
                                              LPBYTE lpAttributeInfo) {
  if (!lpAttributeInfo || dwLevel < 1 || dwLevel > 3) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto s = OpenWith(hPrinter, nullptr, pDevMode);
  if (!s) return FALSE;
  if (Plugin* plugin = s->LoadedPlugin(); plugin && plugin->ui2) {
    HRESULT hr = plugin->ui2->QueryJobAttributes(hPrinter, pDevMode, dwLevel, lpAttributeInfo);
    if (hr != E_NOTIMPL) return SUCCEEDED(hr);
  }
  // The core itself: the pages per side the DEVMODE asks for (dmNup with
  // DM_NUP), laid out by the print processor, in the order of the core's
  // own page-order and booklet settings; the device makes the copies when
  // the model can.
  const DEVMODEW* dm = s->PublicDevmode();
  ATTRIBUTE_INFO_3 a{};
  const bool nup = pDevMode && pDevMode->dmSize >= offsetof(DEVMODEW, dmNup) + sizeof(DWORD) &&
                   (pDevMode->dmFields & DM_NUP) && pDevMode->dmNup >= 1 && pDevMode->dmNup <= 16;
  a.dwJobNumberOfPagesPerSide = nup ? pDevMode->dmNup : 1;
  a.dwDrvNumberOfPagesPerSide = 1;
  a.dwNupBorderFlags = BORDER_PRINT;
  a.dwJobPageOrderFlags = NORMAL_PRINT;
  const size_t dmBytes = pDevMode ? (size_t)pDevMode->dmSize + pDevMode->dmDriverExtra : 0;
  if (CoreSetting(pDevMode, dmBytes, "PageOrder") == "Reverse") a.dwJobPageOrderFlags |= REVERSE_PRINT;
  if (std::string booklet = CoreSetting(pDevMode, dmBytes, "Booklet"); !booklet.empty() && booklet != "None")
    a.dwJobPageOrderFlags |= BOOKLET_PRINT;
  a.dwDrvPageOrderFlags = NORMAL_PRINT;
  a.dwJobNumberOfCopies = (DWORD)std::max<SHORT>(1, dm->dmCopies);
  // Collated copies are the device's only when it can collate; else the
  // print processor makes them.
  const bool collated = pDevMode && (pDevMode->dmFields & DM_COLLATE) && pDevMode->dmCollate == DMCOLLATE_TRUE;
  const bool deviceCopies = s->Description().MaxCopies() > 1 && (!collated || s->Description().FindFeature("Collate"));
  a.dwDrvNumberOfCopies = deviceCopies ? a.dwJobNumberOfCopies : 1;
  a.dmPrintQuality = dm->dmPrintQuality;
  a.dmYResolution = dm->dmYResolution;
  size_t size = dwLevel == 1 ? sizeof(ATTRIBUTE_INFO_1) : dwLevel == 2 ? sizeof(ATTRIBUTE_INFO_2) : sizeof a;
  memcpy(lpAttributeInfo, &a, size);
  return TRUE;
}

CVX_EXPORT BOOL WINAPI DrvQueryColorProfile(HANDLE hPrinter, PDEVMODEW pdmSrc, ULONG ulQueryMode, VOID* pvProfileData,
                                             ULONG* pcbProfileData, FLONG* pflProfileData) {
  auto s = OpenWith(hPrinter, nullptr, pdmSrc);
  if (!s) return FALSE;
  Plugin* plugin = s->LoadedPlugin();
  if (!plugin) {
    // The model names no profile: the system's default applies.
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  HRESULT hr = plugin->ui->QueryColorProfile(hPrinter, s->UiObject(), s->PublicDevmode(), PluginPartOf(*s),
                                             ulQueryMode, pvProfileData, pcbProfileData, pflProfileData);
  return SUCCEEDED(hr);
}

CVX_EXPORT BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo) {
  if (!pDQPInfo || pDQPInfo->cbSize < sizeof(DEVQUERYPRINT_INFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto s = OpenWith(pDQPInfo->hPrinter, nullptr, pDQPInfo->pDevMode);
  if (!s) return FALSE;
  if (Plugin* plugin = s->LoadedPlugin()) {
    HRESULT hr = plugin->ui->DevQueryPrintEx(s->UiObject(), pDQPInfo, s->PublicDevmode(), PluginPartOf(*s));
    if (FAILED(hr) && hr != E_NOTIMPL) return FALSE;
  }
  return TRUE;
}
