// cvxpreview's entry points: DllMain, the three exports, the viewer thread
// with its message loop, the loader thread with its poll of the info file,
// the building of the page store and the clean-up of the page bitmaps.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "printpreviewer/previewer.h"
#include "printpreviewer/viewerwindows.h"

namespace cvx::preview {

namespace {

HMODULE g_module = nullptr;
HMODULE g_stringModule = nullptr;
std::atomic<LANGID> g_language{0x0409};
bool g_paperTableHeld = false;

constexpr DWORD kPollMs = 50;
// The print processor gives up waiting for an answer after this long; the
// viewer stops waiting for its info file no later.
constexpr DWORD kInfoFileBoundMs = 30u * 60u * 1000u;
// A file that holds data but stops growing short of its records is taken
// as damaged after this long.
constexpr DWORD kStallMs = 1000;

// The loader's view of one viewer.
struct LoaderContext {
  CCVPageStore* store = nullptr;
  CCVWindow* frame = nullptr;
  HCURSOR previousCursor = nullptr;
  HCURSOR waitCursor = nullptr;
  HMODULE module = nullptr;
  WCHAR title[256] = {};
  CCVPreviewParams* block = nullptr;
  HANDLE stop = nullptr;  // set when the viewer's loop has ended
  std::atomic<bool> failed{false};
};

// The wait cursor as the class cursor for a scope.
class CCVWaitCursor {
 public:
  CCVWaitCursor(HWND hwnd, HCURSOR wait) : hwnd_(hwnd) {
    if (hwnd_ && wait) previous_ = reinterpret_cast<HCURSOR>(SetClassLongPtrW(hwnd_, GCLP_HCURSOR, (LONG_PTR)wait));
  }
  ~CCVWaitCursor() {
    if (hwnd_ && previous_) SetClassLongPtrW(hwnd_, GCLP_HCURSOR, (LONG_PTR)previous_);
  }
  CCVWaitCursor(const CCVWaitCursor&) = delete;
  CCVWaitCursor& operator=(const CCVWaitCursor&) = delete;

 private:
  HWND hwnd_;
  HCURSOR previous_ = nullptr;
};

int VLoadPagesIntoWindow(LoaderContext* ctx) {
  CCVWaitCursor wait(ctx->frame->hwnd, ctx->waitCursor);
  CCVPageStore* store = PBuildPageStore(ctx->block, ctx->module);
  if (!store) return 0;
  ctx->store = store;
  CCVPageStore* old = ctx->frame->VSetPageStore(store, ctx->block->szPrinterName, ctx->module);
  if (old && old != store) delete old;
  ctx->frame->VEnableCommands(true);
  if (ctx->previousCursor && ctx->frame->hwnd)
    SetClassLongPtrW(ctx->frame->hwnd, GCLP_HCURSOR, (LONG_PTR)ctx->previousCursor);
  return 1;
}

DWORD WINAPI DWPreviewLoaderThread(LPVOID param) {
  auto* ctx = static_cast<LoaderContext*>(param);
  DWORD result = 0;
  if (BReadPreviewInfoFile(ctx->block, ctx->stop) && ctx->block->pPageList) {
    // From now on a posted WM_CLOSE closes the viewer.
    std::atomic_ref<DWORD>(ctx->block->dwPagesLoaded).store(1, std::memory_order_release);
    result = static_cast<DWORD>(VLoadPagesIntoWindow(ctx));
  }
  if (!result) {
    ctx->failed = true;
    if (ctx->frame->hwnd) PostMessageW(ctx->frame->hwnd, kMsgStoreAttached, 0, 1);
  }
  return result;
}

DWORD WINAPI DWPreviewUIThread(LPVOID param) {
  auto* block = static_cast<CCVPreviewParams*>(param);
  std::atomic_ref<INT>(block->iAnswer).store(IRunPreviewWindow(g_module, block), std::memory_order_release);
  return 0;
}

// Reads exactly `size` bytes at `offset`; the count read.
DWORD ReadAt(HANDLE file, uint64_t offset, void* buffer, DWORD size) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return 0;
  DWORD got = 0;
  if (!ReadFile(file, buffer, size, &got, nullptr)) return 0;
  return got;
}

uint64_t FileSize(HANDLE file) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(file, &size) && size.QuadPart > 0 ? static_cast<uint64_t>(size.QuadPart) : 0;
}

template <size_t N>
void Terminate(WCHAR (&field)[N]) {
  field[N - 1] = 0;
}

}  // namespace

HMODULE HGetViewerModule() { return g_module; }
void VSetViewerModule(HMODULE module) { g_module = module; }

// ------------------------------------------------------------ strings

void VLoadStringModule(const WCHAR* path) {
  if (g_stringModule || !path || !*path) return;
  g_stringModule = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

void VResetStringModule() {
  if (g_stringModule) FreeLibrary(g_stringModule);
  g_stringModule = nullptr;
}

LANGID WGetResolvedLanguage() { return g_language; }

namespace {

int LoadFromModule(HMODULE module, UINT id, WCHAR* buffer, int cch, bool resolve) {
  if (!buffer || cch <= 0) return 0;
  buffer[0] = 0;
  LANGID language = GetUserDefaultUILanguage();
  if (resolve) g_language = language;
  if (!module) return 0;
  const LPCWSTR block = MAKEINTRESOURCEW(id / 16 + 1);
  HRSRC res = FindResourceExW(module, RT_STRING, block, language);
  if (!res) {
    // The block exists, though not in this language: the fallback language.
    if (!FindResourceW(module, block, RT_STRING)) return 0;
    language = CCVCommon::VEnumStringLanguages(module, language);
    if (resolve) g_language = language;
    res = FindResourceExW(module, RT_STRING, block, language);
    if (!res) return 0;
  }
  HGLOBAL data = LoadResource(module, res);
  const auto* p = static_cast<const WCHAR*>(LockResource(data));
  const size_t words = SizeofResource(module, res) / sizeof(WCHAR);
  if (!p) return 0;
  size_t at = 0;
  for (UINT k = 0; k < id % 16; ++k) {
    if (at >= words) return 0;
    at += 1 + p[at];
  }
  if (at >= words || p[at] == 0) return 0;
  const size_t length = std::min<size_t>(p[at], words - at - 1);
  const size_t copy = std::min<size_t>({length, static_cast<size_t>(cch - 1), 255});
  memcpy(buffer, p + at + 1, copy * sizeof(WCHAR));
  buffer[copy] = 0;
  return static_cast<int>(length);
}

}  // namespace

int BLoadViewerString(UINT id, WCHAR* buffer, int cch) { return LoadFromModule(g_stringModule, id, buffer, cch, true); }

std::u16string ViewerString(UINT id, const char16_t* fallback) {
  WCHAR buffer[256];
  if (BLoadViewerString(id, buffer, 256) > 0) return buffer;
  return fallback ? fallback : u"";
}

std::u16string OwnString(UINT id, const char16_t* fallback) {
  WCHAR buffer[256];
  if (LoadFromModule(g_module, id, buffer, 256, false) > 0) return buffer;
  return fallback ? fallback : u"";
}

// ------------------------------------------------------------ info file

BOOL BReadPreviewInfoFile(CCVPreviewParams* block, HANDLE stop) {
  if (!block) return FALSE;
  Terminate(block->szInfoFile);
  HANDLE file = CreateFileW(block->szInfoFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH | FILE_FLAG_RANDOM_ACCESS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    OutputDebugStringA("cvxpreview: the preview info file can't be opened\n");
    return FALSE;
  }
  auto buffer = std::make_unique<CCVPreviewParams>();
  std::unique_ptr<BYTE[]> records;
  DWORD n = 0;
  bool ok = false;
  const DWORD start = GetTickCount();
  DWORD stallSince = 0;
  uint64_t lastSize = 0;
  for (;;) {
    // The print processor creates the file empty and writes the block and
    // its records in one piece once every page is rendered.
    const uint64_t size = FileSize(file);
    if (size >= sizeof(CCVPreviewParams) &&
        ReadAt(file, 0, buffer.get(), sizeof(CCVPreviewParams)) == sizeof(CCVPreviewParams)) {
      n = buffer->dwSheetCount;
      if (n > CV_PREVIEW_MAX_RECORDS) {
        OutputDebugStringA("cvxpreview: the preview info file names too many pages\n");
        break;
      }
      const uint64_t need = sizeof(CCVPreviewParams) + uint64_t(n) * sizeof(CCVPreviewPageRecord);
      if (size >= need) {
        records.reset(new (std::nothrow) BYTE[std::max<size_t>(size_t(n) * sizeof(CCVPreviewPageRecord), 1)]());
        if (!records) break;
        const DWORD bytes = n * static_cast<DWORD>(sizeof(CCVPreviewPageRecord));
        ok = !bytes || ReadAt(file, sizeof(CCVPreviewParams), records.get(), bytes) == bytes;
        break;
      }
    }
    const DWORD now = GetTickCount();
    if (size != lastSize) {
      lastSize = size;
      stallSince = now;
    } else if (size > 0 && now - stallSince >= kStallMs) {
      OutputDebugStringA("cvxpreview: the preview info file is cut short\n");
      break;
    }
    if (now - start >= kInfoFileBoundMs) {
      OutputDebugStringA("cvxpreview: the preview info file was never written\n");
      break;
    }
    if (stop ? WaitForSingleObject(stop, kPollMs) == WAIT_OBJECT_0 : (Sleep(kPollMs), false)) break;
  }
  CloseHandle(file);
  if (!ok) return FALSE;
  std::vector<BYTE> bytes(sizeof(CCVPreviewParams) + size_t(n) * sizeof(CCVPreviewPageRecord));
  memcpy(bytes.data(), buffer.get(), sizeof(CCVPreviewParams));
  if (n) memcpy(bytes.data() + sizeof(CCVPreviewParams), records.get(), size_t(n) * sizeof(CCVPreviewPageRecord));
  return BParsePreviewInfo(bytes.data(), bytes.size(), block);
}

BOOL BParsePreviewInfo(const BYTE* data, size_t size, CCVPreviewParams* block) {
  if (!data || !block || size < sizeof(CCVPreviewParams)) return FALSE;
  CCVPreviewParams file;
  memcpy(static_cast<void*>(&file), data, sizeof file);
  const DWORD n = file.dwSheetCount;
  if (n > CV_PREVIEW_MAX_RECORDS ||
      size < sizeof(CCVPreviewParams) + uint64_t(n) * sizeof(CCVPreviewPageRecord))
    return FALSE;
  // The print processor's final values, except what others own while the
  // viewer runs: the thread handle, its id and the answer (its caller's),
  // and whether the pages are loaded (the viewer's window thread's). Those
  // are never written here, not even with the value they hold: the caller
  // reads them while this runs.
  const size_t keep[][2] = {{offsetof(CCVPreviewParams, dwPagesLoaded), sizeof(DWORD)},
                            {offsetof(CCVPreviewParams, hViewerThread),
                             offsetof(CCVPreviewParams, iAnswer) + sizeof(INT) - offsetof(CCVPreviewParams, hViewerThread)}};
  size_t from = 0;
  for (const auto& k : keep) {
    memcpy(reinterpret_cast<BYTE*>(block) + from, reinterpret_cast<const BYTE*>(&file) + from, k[0] - from);
    from = k[0] + k[1];
  }
  memcpy(reinterpret_cast<BYTE*>(block) + from, reinterpret_cast<const BYTE*>(&file) + from, sizeof file - from);
  block->pPageList = nullptr;
  Terminate(block->szStringModule);
  Terminate(block->szReserved512);
  Terminate(block->szInfoFile);
  Terminate(block->szPrinterName);
  Terminate(block->szDocumentName);
  Terminate(block->szPaperName);
  if (n == 0) return TRUE;
  auto* list = new (std::nothrow) CCVPreviewPageRecord[n];
  if (!list) return FALSE;
  const BYTE* records = data + sizeof(CCVPreviewParams);
  for (DWORD i = 0; i < n; ++i) {
    memcpy(&list[i], records + size_t(i) * sizeof(CCVPreviewPageRecord), sizeof(CCVPreviewPageRecord));
    list[i].pNext = i + 1 < n ? &list[i + 1] : nullptr;
  }
  block->pPageList = list;
  return TRUE;
}

void VFreeRecordList(CCVPreviewParams* block) {
  if (!block) return;
  delete[] block->pPageList;
  block->pPageList = nullptr;
}

// ------------------------------------------------------------ page store

CCVPageStore* PBuildPageStore(CCVPreviewParams* block, HMODULE module) {
  auto* store = new (std::nothrow) CCVPageStore(module, block);
  if (!store) return nullptr;
  store->firstRecord = store->currentRecord = block->pPageList;
  // The walk leaves the block's list head where it is: the block owns the
  // list and frees it from its head.
  const CCVPreviewPageRecord* record = block->pPageList;
  const DWORD n = std::min(block->dwSheetCount, CV_PREVIEW_MAX_RECORDS);
  for (DWORD i = 0; i < n; ++i) {
    store->AppendPage(block, record);
    if (record && record->pNext) record = record->pNext;
  }
  return store;
}

void VDeletePageBitmaps(CCVPageStore** store) {
  if (!store || !*store) return;
  CCVPageStore* s = *store;
  int64_t count = static_cast<int64_t>(s->count) * s->copies;
  if (s->kind == 2) count *= std::max(s->posterCells, 1);
  count = std::min<int64_t>(count, 1000000);
  for (int64_t p = 1; p <= count; ++p) {
    std::u16string path = s->PageBitmapPath(static_cast<int>(p));
    if (!path.empty()) DeleteFileW(path.c_str());
  }
  delete s;
  *store = nullptr;
}

// ------------------------------------------------------------ viewer

int IRunPreviewWindow(HMODULE module, CCVPreviewParams* block) {
  if (!block) return 0;
  Terminate(block->szStringModule);
  Terminate(block->szPrinterName);
  VLoadStringModule(block->szStringModule);
  auto ctx = std::make_unique<LoaderContext>();
  ctx->block = block;
  ctx->module = module;
  std::u16string title = ViewerString(4339, u"cv preview");
  lstrcpynW(ctx->title, title.c_str(), 256);
  ctx->waitCursor = LoadCursorW(nullptr, IDC_WAIT);
  CCVWindow* frame = nullptr;
  if (block->bCompactFrame == 1) {
    frame = new (std::nothrow) CCVCompactFrame(module);
    if (frame)
      frame->HWNDCreateClassWindow(0, u"Preview", ctx->title, WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                   module);
  } else {
    frame = new (std::nothrow) CCVPreviewFrame(module);
    if (frame)
      frame->HWNDCreateClassWindow(0, u"Preview", ctx->title, WS_VISIBLE | WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, GetForegroundWindow(),
                                   module ? LoadMenuW(module, MAKEINTRESOURCEW(kMenuFrame)) : nullptr, module);
  }
  if (!frame) return 0;
  if (!frame->hwnd) {
    // Without a window nobody can answer: the job is not printed.
    delete frame;
    return 0;
  }
  ctx->frame = frame;
  SetForegroundWindow(frame->hwnd);
  block->dwPagesLoaded = 0;
  // The commands go off and the wait cursor on before the loader starts:
  // a loader that is done at once turns them back.
  frame->VEnableCommands(false);
  ctx->previousCursor = reinterpret_cast<HCURSOR>(SetClassLongPtrW(frame->hwnd, GCLP_HCURSOR, (LONG_PTR)ctx->waitCursor));
  ctx->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE loader = CreateThread(nullptr, 0, DWPreviewLoaderThread, ctx.get(), 0, nullptr);
  if (!loader) {
    ctx->failed = true;
    PostMessageW(frame->hwnd, kMsgStoreAttached, 0, 1);
  }
  ShowWindow(frame->hwnd, SW_SHOW);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Until the info file is read, a posted WM_CLOSE is not taken (unless
    // the pages could not be loaded at all).
    if (msg.message == WM_CLOSE && std::atomic_ref<DWORD>(block->dwPagesLoaded).load(std::memory_order_acquire) == 0 &&
        !ctx->failed)
      continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (ctx->stop) SetEvent(ctx->stop);
  if (loader) {
    WaitForSingleObject(loader, INFINITE);
    CloseHandle(loader);
  }
  if (ctx->stop) CloseHandle(ctx->stop);
  if (ctx->store) {
    // The frame's reference goes with the store.
    frame->store = nullptr;
    frame->canvas.store = nullptr;
    VDeletePageBitmaps(&ctx->store);
  }
  const int result = frame->printFlag ? 1 : 0;
  if (frame->hwnd && IsWindow(frame->hwnd)) DestroyWindow(frame->hwnd);
  delete frame;
  VFreeRecordList(block);
  return result;
}

}  // namespace cvx::preview

using namespace cvx::preview;

CVX_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    VInitFormStoreLock();
    EnterCriticalSection(PGetGlobalLock());
    CCVFormStore::PGetInstance();
    CCVFormStore::LAddRef();
    g_paperTableHeld = true;
    LeaveCriticalSection(PGetGlobalLock());
  } else if (reason == DLL_PROCESS_DETACH) {
    if (g_paperTableHeld) {
      EnterCriticalSection(PGetGlobalLock());
      CCVFormStore::VRelease();
      g_paperTableHeld = false;
      LeaveCriticalSection(PGetGlobalLock());
    }
    VDeleteFormStoreLock();
  }
  return TRUE;
}

CVX_EXPORT BOOL WINAPI BDisplayCVPrintPreview(CCVPreviewParams* block) {
  if (!block) return FALSE;
  block->iAnswer = 1;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, DWPreviewUIThread, block, CREATE_SUSPENDED, &id);
  if (!thread) return FALSE;
  block->hViewerThread = thread;
  block->dwViewerThreadId = id;
  ResumeThread(thread);
  return TRUE;
}

CVX_EXPORT BOOL WINAPI BDisplayCVPrintPreviewQKD(const CCVPreviewParams* block) {
  if (!block) return FALSE;
  // The viewer works on its own copy: the caller's block stays as it was.
  auto copy = std::make_unique<CCVPreviewParams>();
  memcpy(static_cast<void*>(copy.get()), block, sizeof *copy);
  return IRunPreviewWindow(g_module, copy.get());
}

CVX_EXPORT BOOL WINAPI BLoadPreviewPages(CCVPreviewParams* block) {
  if (!block) return FALSE;
  const UINT message = RegisterWindowMessageW(u"E3CB1BFE-3798-48ab-A80C-6858933E3650_Preview_LoadImg");
  // (the viewer's thread writes the answer when it ends)
  if (std::atomic_ref<INT>(block->iAnswer).load(std::memory_order_acquire)) {
    if (message) PostThreadMessageW(block->dwViewerThreadId, message, 0, 0);
    if (block->hViewerThread) WaitForSingleObject(block->hViewerThread, INFINITE);
  }
  return block->iAnswer;
}
