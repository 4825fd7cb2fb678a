// A preview viewer for the tests of the preview entry points: its exports
// record what they were given and answer as the test says. The viewer of
// BDisplayCVPrintPreview runs on a thread of its own that waits until the
// test lets it end, then walks the page records it was given (so that a
// block freed too early shows) and writes its answer into the block.
#include <cstring>
#include <mutex>
#include <string>

#include "common/previewparams.h"
#include "platform/windows.h"

namespace {

struct Seen {
  int calls = 0;            // exports called
  int qkdCalls = 0;
  std::u16string printer;   // of the last block
  DWORD sheets = 0;         // N of the last block
  int recordsWalked = -1;   // records the last viewer walked, -1 none yet
  float firstWidth = 0;     // the first record's sheet width
  int loadCalls = 0;        // BLoadPreviewPages
};

std::mutex g_lock;
Seen g_seen;
int g_answer = 1;
HANDLE g_release = nullptr;  // manual reset; set: viewers may end

DWORD WINAPI ViewerThread(LPVOID pv) {
  auto* block = static_cast<CCVPreviewParams*>(pv);
  WaitForSingleObject(g_release, INFINITE);
  int n = 0;
  float first = 0;
  for (const CCVPreviewPageRecord* r = block->pPageList; r != nullptr && n < 100000; r = r->pNext) {
    if (n == 0) first = r->fSheetWidth;
    ++n;
  }
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_seen.recordsWalked = n;
    g_seen.firstWidth = first;
    block->iAnswer = g_answer;
  }
  return 0;
}

void Record(const CCVPreviewParams* block, bool qkd) {
  std::lock_guard<std::mutex> hold(g_lock);
  ++g_seen.calls;
  if (qkd) ++g_seen.qkdCalls;
  g_seen.printer = block->szPrinterName;
  g_seen.sheets = block->dwSheetCount;
}

}  // namespace

CVX_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_release = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (reason == DLL_PROCESS_DETACH && g_release != nullptr) CloseHandle(g_release);
  return TRUE;
}

CVX_EXPORT BOOL WINAPI BDisplayCVPrintPreview(CCVPreviewParams* block) {
  if (block == nullptr) return FALSE;
  Record(block, false);
  block->iAnswer = 1;
  DWORD id = 0;
  block->hViewerThread = CreateThread(nullptr, 0, ViewerThread, block, 0, &id);
  block->dwViewerThreadId = id;
  return block->hViewerThread != nullptr;
}

CVX_EXPORT BOOL WINAPI BDisplayCVPrintPreviewQKD(CCVPreviewParams* block) {
  if (block == nullptr) return FALSE;
  Record(block, true);
  std::lock_guard<std::mutex> hold(g_lock);
  return g_answer;
}

CVX_EXPORT BOOL WINAPI BLoadPreviewPages(CCVPreviewParams* block) {
  if (block == nullptr) return FALSE;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    ++g_seen.loadCalls;
  }
  if (block->iAnswer != 0 && block->hViewerThread != nullptr) WaitForSingleObject(block->hViewerThread, INFINITE);
  return block->iAnswer;
}

// ---- test controls
// The viewer's answer (1 Print, 0 Cancel) and whether its viewers may end.
CVX_EXPORT void CvxTestPreviewSetup(int answer, BOOL holdViewers) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_answer = answer;
  g_seen = Seen();
  if (holdViewers) ResetEvent(g_release);
  else SetEvent(g_release);
}
CVX_EXPORT void CvxTestPreviewRelease() { SetEvent(g_release); }
// What the exports saw: calls, QKD calls, N, records walked by the last
// viewer (-1 while none ended), the first record's width, BLoadPreviewPages
// calls; the printer name into `printer` (256 units).
CVX_EXPORT void CvxTestPreviewSeen(int* calls, int* qkdCalls, DWORD* sheets, int* walked, float* firstWidth,
                                   int* loadCalls, WCHAR* printer) {
  std::lock_guard<std::mutex> hold(g_lock);
  *calls = g_seen.calls;
  *qkdCalls = g_seen.qkdCalls;
  *sheets = g_seen.sheets;
  *walked = g_seen.recordsWalked;
  *firstWidth = g_seen.firstWidth;
  *loadCalls = g_seen.loadCalls;
  lstrcpynW(printer, g_seen.printer.c_str(), 256);
}
