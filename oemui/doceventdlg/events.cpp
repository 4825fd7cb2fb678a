// cvxevents' entry: DllMain, the exports that the UI and render plug-ins
// call in process, the asynchronous print-UI entry points that the print-UI
// host calls in the user's session, and the dialog threads.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/asyncui.h"
#include "common/cvcommon.h"
#include "common/previewparams.h"
#include "oemui/doceventdlg/doceventdlg.h"

namespace cvx::events {

namespace {

HMODULE g_hModule = nullptr;

// The handle of the thread that each starter created last; closed at every
// thread detach of the process.
enum Starter { kJobStorageExport, kDisplayExport, kModelessEntry, kJobStorageEntry, kStarterCount };
std::atomic<HANDLE> g_ahThreads[kStarterCount];

constexpr WCHAR kOwnFileName[] = u"cvxevents.dll";
constexpr WCHAR kViewerFileName[] = u"cvxpreview.DLL";
constexpr WCHAR kEntryDuplexModal[] = u"EvtDlgAsyncUIEntryPointManualDuplexModal";
constexpr WCHAR kEntryDuplexModeless[] = u"EvtDlgAsyncUIEntryPointManualDuplexModeless";
constexpr WCHAR kEntryJobUI[] = u"EvtDlgAsyncUIEntryPointJobUI";
// Replies are new blocks of this size from the C run-time heap; the host
// frees them.
constexpr size_t kReplyBytes = 520;

void VKeepThread(Starter s, HANDLE hThread) {
  HANDLE hOld = g_ahThreads[s].exchange(hThread);
  // Only the newest handle is kept; the one it replaces is of no use.
  if (hOld != nullptr) CloseHandle(hOld);
}

void VCloseKeptThreads() {
  for (auto& slot : g_ahThreads) {
    HANDLE h = slot.exchange(nullptr);
    if (h != nullptr) CloseHandle(h);
  }
}

// A dialog thread holds its own reference on this module, so that its code
// stays loaded however soon the caller or the host lets the module go.
struct CVDIALOGTHREAD {
  DWORD (*pfnBody)(void*);
  void* pArg;
  HMODULE hSelf;
};

DWORD WINAPI DWDialogThreadMain(LPVOID pv) {
  CVDIALOGTHREAD start = *static_cast<CVDIALOGTHREAD*>(pv);
  delete static_cast<CVDIALOGTHREAD*>(pv);
  start.pfnBody(start.pArg);
  FreeLibraryAndExitThread(start.hSelf, 0);
}

// Starts the body on a thread of its own and keeps the thread's handle in the
// starter's slot. FALSE when no thread could be started; the argument is then
// still the caller's.
BOOL BStartDialogThread(Starter s, DWORD (*pfnBody)(void*), void* pArg) {
  HMODULE hSelf = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&g_hModule), &hSelf))
    return FALSE;
  auto* start = new (std::nothrow) CVDIALOGTHREAD{pfnBody, pArg, hSelf};
  HANDLE hThread = start != nullptr ? CreateThread(nullptr, 0, DWDialogThreadMain, start, 0, nullptr) : nullptr;
  if (hThread == nullptr) {
    delete start;
    FreeLibrary(hSelf);
    return FALSE;
  }
  VKeepThread(s, hThread);
  return TRUE;
}

// A new zeroed local heap block holding a copy of the record.
template <typename T>
T* PCopyRecord(const void* pRecord) {
  auto* p = static_cast<T*>(LocalAlloc(LPTR, sizeof(T)));
  if (p != nullptr && pRecord != nullptr) memcpy(p, pRecord, sizeof(T));
  return p;
}

// A reply: the text in a new 520-byte block, null when none can be had.
LPVOID PReply(const WCHAR* pszText) {
  auto* p = static_cast<WCHAR*>(calloc(1, kReplyBytes));
  if (p != nullptr) lstrcpynW(p, pszText, int(kReplyBytes / sizeof(WCHAR)));
  return p;
}
LPVOID PReplyOk(BOOL fOk) { return PReply(fOk ? u"OK" : u"Cancel"); }

// The request that names one of this module's entry points, followed by the
// record: the document in UTF-16, its NUL, the record.
std::u16string RequestText(const WCHAR* pszEntryPoint) { return BuildCustomDataRequest(kOwnFileName, pszEntryPoint); }

// Sends the request on the printer's "bidi" channel and waits for the reply;
// TRUE when it was "OK". Nothing is sent without the printer's name.
// *pfAnswered, when given: whether any reply came back.
BOOL BSendEntryRequest(HANDLE hPrinter, const WCHAR* pszEntryPoint, const void* pRecord, DWORD cbRecord,
                       HMODULE hFreeLater, BOOL* pfAnswered = nullptr) {
  if (pfAnswered != nullptr) *pfAnswered = FALSE;
  DWORD cbNeeded = 0;
  if (hPrinter != nullptr) GetPrinterW(hPrinter, 4, nullptr, 0, &cbNeeded);
  if (cbNeeded == 0) return FALSE;
  auto* pInfo = static_cast<BYTE*>(LocalAlloc(LPTR, cbNeeded));
  if (pInfo == nullptr) return FALSE;
  BOOL fOk = FALSE;
  const auto* pInfo4 = reinterpret_cast<const PRINTER_INFO_4W*>(pInfo);
  if (GetPrinterW(hPrinter, 4, pInfo, cbNeeded, &cbNeeded) && pInfo4->pPrinterName != nullptr) {
    const std::u16string text = RequestText(pszEntryPoint);
    const DWORD cbText = DWORD((text.size() + 1) * sizeof(WCHAR));
    auto* pRequest = static_cast<BYTE*>(LocalAlloc(LPTR, cbText + cbRecord));
    if (pRequest != nullptr) {
      memcpy(pRequest, text.c_str(), cbText);
      memcpy(pRequest + cbText, pRecord, cbRecord);
      LONG lReply = CV_ASYNC_REPLY_NONE;
      fOk = BSendAsyncUIRequest(pInfo4->pPrinterName, u"bidi", pRequest, cbText + cbRecord, hFreeLater, &lReply);
      if (pfAnswered != nullptr) *pfAnswered = lReply != CV_ASYNC_REPLY_NONE;
      LocalFree(pRequest);
    }
  }
  LocalFree(pInfo);
  return fOk;
}

// ---- preview

typedef BOOL(WINAPI* PFN_BDisplayCVPrintPreview)(CCVPreviewParams* pBlock);
typedef BOOL(WINAPI* PFN_BLoadPreviewPages)(CCVPreviewParams* pBlock);

// What a preview entry hands the viewer: its own block, the record list, the
// loaded viewer. For the viewer that runs on its own thread, all of it stays
// until that viewer has ended.
struct CVPREVIEWRUN {
  CCVPreviewParams block;
  CCVPreviewPageRecord* pRecords = nullptr;
  HMODULE hViewer = nullptr;
  HMODULE hSelf = nullptr;
};

void VEndPreviewRun(CVPREVIEWRUN* run) {
  if (run->hViewer != nullptr) FreeLibrary(run->hViewer);
  if (run->pRecords != nullptr) LocalFree(run->pRecords);
  delete run;
}

// Waits for the viewer that BDisplayCVPrintPreview started: through the
// viewer's own wait when it has one, else on its thread.
void VWaitForViewer(CVPREVIEWRUN* run) {
  auto pfnLoad = reinterpret_cast<PFN_BLoadPreviewPages>(GetProcAddress(run->hViewer, "BLoadPreviewPages"));
  if (pfnLoad != nullptr) pfnLoad(&run->block);
  else if (run->block.hViewerThread != nullptr) WaitForSingleObject(run->block.hViewerThread, INFINITE);
}

DWORD WINAPI DWViewerKeeperThread(LPVOID pv) {
  auto* run = static_cast<CVPREVIEWRUN*>(pv);
  VWaitForViewer(run);
  HMODULE hSelf = run->hSelf;
  VEndPreviewRun(run);
  FreeLibraryAndExitThread(hSelf, 0);
}

// The viewer's path: the printer's driver directory, else the bare name.
HMODULE HLoadViewer(const WCHAR* pszPrinter) {
  std::u16string name = pszPrinter;
  HANDLE hPrinter = nullptr;
  if (!OpenPrinterW(name.data(), &hPrinter, nullptr) || hPrinter == nullptr) return nullptr;
  LPWSTR pszPath = nullptr;
  BOOL fPath = CCVCommon::BGetDriverFilePath(hPrinter, &pszPath, kViewerFileName) && pszPath != nullptr;
  ClosePrinter(hPrinter);
  HMODULE hViewer = LoadLibraryW(fPath ? pszPath : kViewerFileName);
  if (pszPath != nullptr) LocalFree(pszPath);
  return hViewer;
}

LPVOID PRunPreviewEntry(const void* pData, bool fQkd) {
  if (pData == nullptr) return PReplyOk(FALSE);
  auto* run = new (std::nothrow) CVPREVIEWRUN;
  if (run == nullptr) return PReplyOk(FALSE);
  memcpy(&run->block, pData, sizeof run->block);
  CCVPreviewParams& block = run->block;
  block.szPrinterName[CV_PREVIEW_TEXT_CCH - 1] = 0;
  block.pPageList = nullptr;
  if (!fQkd) {
    // The records follow the block; each is linked to the next one here.
    const DWORD n = block.dwSheetCount;
    if (n > CV_PREVIEW_MAX_RECORDS) {
      VEndPreviewRun(run);
      return PReplyOk(FALSE);
    }
    if (n != 0) {
      run->pRecords = static_cast<CCVPreviewPageRecord*>(LocalAlloc(LPTR, n * sizeof(CCVPreviewPageRecord)));
      if (run->pRecords == nullptr) {
        VEndPreviewRun(run);
        return PReplyOk(FALSE);
      }
      memcpy(run->pRecords, static_cast<const BYTE*>(pData) + sizeof block, n * sizeof(CCVPreviewPageRecord));
      for (DWORD i = 0; i < n; ++i) run->pRecords[i].pNext = i + 1 < n ? &run->pRecords[i + 1] : nullptr;
      block.pPageList = run->pRecords;
    }
  }
  run->hViewer = HLoadViewer(block.szPrinterName);
  BOOL fResult = FALSE;
  if (run->hViewer != nullptr) {
    auto pfnShow = reinterpret_cast<PFN_BDisplayCVPrintPreview>(
        GetProcAddress(run->hViewer, fQkd ? "BDisplayCVPrintPreviewQKD" : "BDisplayCVPrintPreview"));
    if (pfnShow != nullptr) fResult = pfnShow(&block);
  }
  if (!fQkd && fResult) {
    // The viewer runs on its own thread in this block: a keeper thread frees
    // it all once that viewer has ended, and the reply goes now.
    HANDLE hKeeper = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&g_hModule),
                           &run->hSelf)) {
      hKeeper = CreateThread(nullptr, 0, DWViewerKeeperThread, run, 0, nullptr);
      if (hKeeper == nullptr) {
        FreeLibrary(run->hSelf);
        run->hSelf = nullptr;
      }
    }
    if (hKeeper != nullptr) {
      CloseHandle(hKeeper);
      return PReplyOk(TRUE);
    }
    VWaitForViewer(run);
  }
  VEndPreviewRun(run);
  return PReplyOk(fResult);
}

}  // namespace

HMODULE HThisModule() { return g_hModule; }

BOOL BIsVersion6OrLater() {
  OSVERSIONINFOW vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
  return GetVersionExW(&vi) && vi.dwMajorVersion >= 6;
}

namespace {

// The warning dialog on a terminated copy of a record it does not own.
int IShowWarningCopy(const CVWARNINGDATA* pRecord, BOOL* pfShown) {
  auto* pCopy = PCopyRecord<CVWARNINGDATA>(pRecord);
  if (pfShown != nullptr) *pfShown = pCopy != nullptr;
  if (pCopy == nullptr) return 0;
  pCopy->szBody[CV_WARNING_BODY_CCH - 1] = 0;
  pCopy->szStringModule[CV_WARNING_PATH_CCH - 1] = 0;
  int result = IShowWarningFor(pCopy);
  LocalFree(pCopy);
  return result;
}

}  // namespace

}  // namespace cvx::events

using namespace cvx::events;

CVX_EXPORT BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  switch (dwReason) {
    case DLL_PROCESS_ATTACH:
      g_hModule = hInstance;
      break;
    case DLL_THREAD_DETACH:
    case DLL_PROCESS_DETACH:
      VCloseKeptThreads();
      break;
    default:
      break;
  }
  return TRUE;
}

// ---- in process

// The answer is the handle this module keeps of the notice's thread (null
// when none started); it stays the module's.
CVX_EXPORT HANDLE WINAPI VJobStorageDialog(CVJOBSTORAGEDATA data) {
  auto* pCopy = PCopyRecord<CVJOBSTORAGEDATA>(&data);
  if (pCopy == nullptr) return nullptr;
  if (!BStartDialogThread(kJobStorageExport, DWJobStorageThread, pCopy)) {
    LocalFree(pCopy);
    return nullptr;
  }
  return g_ahThreads[kJobStorageExport].load();
}

// FALSE only when the user answered the waiting dialog with Cancel: the job
// is not to print its second sides. Everything else lets it go on.
CVX_EXPORT BOOL WINAPI VDisplayDialog(CVDUPLEXDATA data, BOOL fAsync, HANDLE hFreeLater) {
  const BOOL fRequest = fAsync && BIsVersion6OrLater();
  if (fRequest) {
    if (data.dwModal == 0) {
      BSendEntryRequest(HPrinterFromDuplexData(data.dwPrinter), kEntryDuplexModeless, &data, sizeof data,
                        static_cast<HMODULE>(hFreeLater));
      return TRUE;
    }
    // The waiting dialog's reply is the user's answer: "OK" to go on. A
    // request that could not be sent or answered asks nobody, and the job
    // goes on as it would without the dialog.
    BOOL fAnswered = FALSE;
    const BOOL fOk = BSendEntryRequest(HPrinterFromDuplexData(data.dwPrinter), kEntryDuplexModal, &data, sizeof data,
                                       static_cast<HMODULE>(hFreeLater), &fAnswered);
    return fOk || !fAnswered;
  }
  auto* pCopy = PCopyRecord<CVDUPLEXDATA>(&data);
  if (pCopy == nullptr) return TRUE;
  if (data.dwModal != 0) return DWDuplexDialogThread(pCopy) != IDCANCEL;
  if (!BStartDialogThread(kDisplayExport, DWDuplexDialogThread, pCopy)) LocalFree(pCopy);
  return TRUE;
}

CVX_EXPORT int WINAPI IShowWarningDialog(HANDLE hPrinter, CVWARNINGDATA data, HMODULE hFreeLater) {
  if (data.iKind != CV_POPUP_MODAL_DLG) return 0;
  if (!BIsVersion6OrLater()) return IShowWarningCopy(&data, nullptr);
  return BSendEntryRequest(hPrinter, kEntryJobUI, &data, sizeof data, hFreeLater) ? 1 : 0;
}

// ---- asynchronous entry points; the records stay the host's

CVX_EXPORT LPVOID WINAPI EvtDlgAsyncUIEntryPointJobStorage(LPVOID pRecord) {
  OutputDebugStringW(u"##########  Come to EvtDlgAsyncUIEntryPointJobStorage: !!!!!!!!!!\n");
  if (pRecord == nullptr) return PReplyOk(FALSE);
  auto* pCopy = PCopyRecord<CVJOBSTORAGEDATA>(pRecord);
  if (pCopy == nullptr) return nullptr;
  if (!BStartDialogThread(kJobStorageEntry, DWJobStorageThread, pCopy)) LocalFree(pCopy);
  return PReplyOk(FALSE);
}

CVX_EXPORT LPVOID WINAPI EvtDlgAsyncUIEntryPointManualDuplexModal(LPVOID pRecord) {
  OutputDebugStringW(u"within EvtDlgAsyncUIEntryPointManualDuplexModal");
  if (pRecord == nullptr) return PReplyOk(FALSE);
  auto* pCopy = PCopyRecord<CVDUPLEXDATA>(pRecord);
  if (pCopy == nullptr) return nullptr;
  // "OK" when the user goes on to the second sides.
  return PReplyOk(DWDuplexDialogThread(pCopy) == IDOK);
}

CVX_EXPORT LPVOID WINAPI EvtDlgAsyncUIEntryPointManualDuplexModeless(LPVOID pRecord) {
  if (pRecord == nullptr) return PReplyOk(FALSE);
  auto* pCopy = PCopyRecord<CVDUPLEXDATA>(pRecord);
  if (pCopy == nullptr) return nullptr;
  if (!BStartDialogThread(kModelessEntry, DWDuplexDialogThread, pCopy)) LocalFree(pCopy);
  return PReplyOk(FALSE);
}

CVX_EXPORT LPVOID WINAPI EvtDlgAsyncUIEntryPointJobUI(LPVOID pRecord) {
  OutputDebugStringW(u"##########  Come to EvtDlgAsyncUIEntryPointJobUI: !!!!!!!!!!\n");
  if (pRecord == nullptr) return PReplyOk(FALSE);
  BOOL fShown = FALSE;
  int result = IShowWarningCopy(static_cast<const CVWARNINGDATA*>(pRecord), &fShown);
  if (!fShown) return nullptr;
  return PReplyOk(result == IDOK);
}

CVX_EXPORT LPVOID WINAPI EvtDlgAsyncUIEntryPointPrintPreview(LPVOID pData) { return PRunPreviewEntry(pData, false); }

CVX_EXPORT LPVOID WINAPI EvtDlgAsyncUIEntryPointPrintPreviewQKD(LPVOID pData) { return PRunPreviewEntry(pData, true); }
