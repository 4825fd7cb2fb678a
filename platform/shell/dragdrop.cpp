// Drag and drop of files onto a window: the drop handle that WM_DROPFILES
// carries, and the calls that read it.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/shell/shellapi.h"
#include "platform/testing.h"

// Passes dropped files to a window as one heap block whose address is both the drop handle and the
// wParam of WM_DROPFILES. DropFiles allocates and posts it; once the post succeeds, the receiver
// owns the block and must end it with DragFinish. The query calls and DragFinish check the magic
// number before they use the handle. A live count rises before the post and falls on finish, so
// tests can see drops that were not finished.
struct HDROP__ {
  uint32_t magic = 0x44524F50;  // "DROP"
  std::vector<std::u16string> files;
  POINT point{};
};

namespace cvx::shell {
namespace {

std::atomic<int> g_liveDrops{0};

HDROP__* Valid(HDROP drop) {
  auto* d = reinterpret_cast<HDROP__*>(drop);
  return d && d->magic == 0x44524F50 ? d : nullptr;
}

}  // namespace
}  // namespace cvx::shell

extern "C" {

void WINAPI DragAcceptFiles(HWND hwnd, BOOL accept) {
  if (!IsWindow(hwnd)) return;
  LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  ex = accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~static_cast<LONG_PTR>(WS_EX_ACCEPTFILES));
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex);
}

UINT WINAPI DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT cch) {
  HDROP__* d = cvx::shell::Valid(drop);
  if (!d) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(d->files.size());
  if (index >= d->files.size()) return 0;
  const std::u16string& path = d->files[index];
  if (!file) return static_cast<UINT>(path.size());
  if (cch == 0) return 0;
  // One unit is kept for the terminator: with cch 4, a path of 10 units is cut to 3 and the call
  // returns 3.
  const size_t n = std::min<size_t>(path.size(), cch - 1);
  memcpy(file, path.data(), n * sizeof(WCHAR));
  file[n] = 0;
  return static_cast<UINT>(n);
}

BOOL WINAPI DragQueryPoint(HDROP drop, LPPOINT point) {
  HDROP__* d = cvx::shell::Valid(drop);
  if (!d || !point) return FALSE;
  *point = d->point;
  return TRUE;
}

void WINAPI DragFinish(HDROP drop) {
  HDROP__* d = cvx::shell::Valid(drop);
  if (!d) return;
  d->magic = 0;
  delete d;
  --cvx::shell::g_liveDrops;
}

}  // extern "C"

namespace cvx::testing {

bool DropFiles(HWND hwnd, const std::vector<std::u16string>& files, POINT client) {
  if (!IsWindow(hwnd) || files.empty()) return false;
  if (!(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) return false;
  auto* d = new HDROP__;
  d->files = files;
  d->point = client;
  ++cvx::shell::g_liveDrops;
  // After a failed post no window will finish the drop, so it is finished here, which also brings
  // the live count back down.
  if (!PostMessageW(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(d), 0)) {
    DragFinish(reinterpret_cast<HDROP>(d));
    return false;
  }
  return true;
}

int LiveDropHandles() { return cvx::shell::g_liveDrops; }

}  // namespace cvx::testing
