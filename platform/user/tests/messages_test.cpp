// Sends (synchronous, re-entrant, carried out by the owning thread), posted
// messages, thread messages and the quit message.
#include <atomic>
#include <thread>

#include "platform/user/tests/user_fixture.h"

namespace {

using user_test::UserTest;

// The tests send and post messages to small windows and check the order, the thread and the result
// of their handling. TraceProc answers three private messages: one that sends a second to its own
// window, and one that notes the thread it runs on. Tests with a second thread create the window
// there, because a window's messages are handled by the thread that made it, and pass the handle
// back through an atomic. The last two tests register their own classes to look at class data,
// subclassing and the messages of creation.
struct Trace {
  std::vector<std::string> events;
  DWORD handlerThread = 0;
};
// Must point to a live Trace whenever one of the three private messages is handled, as TraceProc
// uses it without a null check.
Trace* g_trace = nullptr;
constexpr UINT kOuter = WM_APP + 1, kInner = WM_APP + 2, kWhere = WM_APP + 3;

LRESULT CALLBACK TraceProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kOuter: {
      g_trace->events.push_back("outer begin");
      // A send to a window of the same thread calls the procedure directly, so "inner" is logged
      // before this line returns its 5. The outer result is then 10 + 5 = 15.
      LRESULT inner = SendMessageW(h, kInner, 0, 0);
      g_trace->events.push_back("outer end " + std::to_string(inner));
      return 10 + inner;
    }
    case kInner: g_trace->events.push_back("inner"); return 5;
    case kWhere: g_trace->handlerThread = GetCurrentThreadId(); return 77;
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

HWND MakeWindow(const char16_t* cls = u"TraceWindow") {
  // Registers the class once per process. Worker threads come through here too, and the language
  // runs the initialisation of a local static once even when threads meet at it.
  static bool reg = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TraceProc;
    wc.lpszClassName = u"TraceWindow";
    return RegisterClassExW(&wc) != 0;
  }();
  EXPECT_TRUE(reg);
  return CreateWindowExW(0, cls, u"t", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(UserTest, HandlerSendingToItselfIsReenteredOnceAndBothReturnInOrder) {
  Trace t;
  g_trace = &t;
  HWND h = Keep(MakeWindow());
  EXPECT_EQ(SendMessageW(h, kOuter, 0, 0), 15);
  EXPECT_EQ(t.events, (std::vector<std::string>{"outer begin", "inner", "outer end 5"}));
}

TEST_F(UserTest, NullOrDeadWindowAnswersZeroAndDoesNothing) {
  // Clears the old error code, so the check below sees the one set by the failed send.
  SetLastError(0);
  EXPECT_EQ(SendMessageW(nullptr, WM_SETTEXT, 0, (LPARAM)u"x"), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
  HWND h = MakeWindow();
  DestroyWindow(h);
  EXPECT_EQ(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_FALSE(PostMessageW(h, WM_NULL, 0, 0));
  EXPECT_FALSE(SetWindowPos(nullptr, nullptr, 0, 0, 1, 1, SWP_NOZORDER));
  // the desktop answers like any window
  WCHAR cls[16];
  // The desktop's class is named #32769, six characters.
  EXPECT_EQ(GetClassNameW(GetDesktopWindow(), cls, 16), 6);
  EXPECT_EQ(SendMessageW(GetDesktopWindow(), WM_SETCURSOR, 0, HTCLIENT), FALSE);
  EXPECT_FALSE(DestroyWindow(GetDesktopWindow()));
}

TEST_F(UserTest, SendToAnotherThreadsWindowRunsOnThatThreadInsideItsGetMessage) {
  Trace t;
  g_trace = &t;
  std::atomic<HWND> target{nullptr};
  std::atomic<bool> inLoop{false};
  DWORD workerTid = 0;
  std::thread worker([&] {
    workerTid = GetCurrentThreadId();
    HWND h = MakeWindow();
    target = h;
    MSG m;
    // Set after the handle and the thread id, so the main thread finds both filled in once it sees
    // true. A send that comes before GetMessageW is reached waits until the worker gets there.
    inLoop = true;
    while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
    DestroyWindow(h);
  });
  while (!inLoop) std::this_thread::yield();
  LRESULT r = SendMessageW(target, kWhere, 0, 0);
  EXPECT_EQ(r, 77);
  // The send returns after the worker has answered, so the thread id it stored is there to read.
  EXPECT_EQ(t.handlerThread, workerTid);
  EXPECT_NE(t.handlerThread, GetCurrentThreadId());
  // the window's text, set from here, is set by the worker
  EXPECT_TRUE(SetWindowTextW(target, u"from main"));
  WCHAR buf[32];
  EXPECT_EQ(GetWindowTextW(target, buf, 32), 9);
  // WM_QUIT makes the worker's GetMessageW return 0. The worker then destroys the window itself,
  // as a window can't be destroyed from another thread, and the join can finish.
  EXPECT_TRUE(PostThreadMessageW(workerTid, WM_QUIT, 0, 0));
  worker.join();
}

TEST_F(UserTest, SenderIsReleasedWhenTheTargetThreadEndsWithoutAnswering) {
  std::atomic<HWND> target{nullptr};
  std::atomic<bool> go{false};
  std::thread worker([&] {
    target = MakeWindow();
    while (!go) std::this_thread::yield();
    // ends without reading its queue
  });
  while (!target) std::this_thread::yield();
  std::thread sender([&] {
    // The pause gives the main thread time to be waiting inside SendMessageW before the worker is
    // let go. Without it the window might be gone before the send, which also gives 0 but skips
    // the case under test.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    go = true;
  });
  EXPECT_EQ(SendMessageW(target, kWhere, 0, 0), 0);
  sender.join();
  worker.join();
  // The worker never destroyed its window; the end of the owning thread did.
  EXPECT_FALSE(IsWindow(target));
}

TEST_F(UserTest, PostedAndThreadMessagesArriveInOrderWithRegisteredIds) {
  HWND h = Keep(MakeWindow());
  UINT reg = RegisterWindowMessageW(u"cvx-test-message");
  // Registered ids start at 0xC000, above the WM_APP range used for private messages.
  EXPECT_GE(reg, 0xC000u);
  // Names are compared without regard to case, so this gives the same id.
  EXPECT_EQ(RegisterWindowMessageW(u"CVX-TEST-MESSAGE"), reg);
  EXPECT_NE(RegisterWindowMessageW(u"cvx-other"), reg);
  ASSERT_TRUE(PostMessageW(h, WM_APP + 7, 1, 2));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), reg, 3, 4));
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, h);
  EXPECT_EQ(m.message, (UINT)WM_APP + 7);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  // A thread message belongs to no window, so its handle is null; a null window filter in
  // PeekMessageW lets it through along with the window's messages.
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.message, reg);
  EXPECT_EQ(m.wParam, 3u);
  // paints are generated after the posted messages, for the painting windows
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostThreadMessageW(0xFFFFFF, WM_NULL, 0, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_THREAD_ID);
}

TEST_F(UserTest, QuitComesAfterPostedMessagesAndEndsGetMessage) {
  HWND h = Keep(MakeWindow());
  // The quit request is remembered apart from the posted messages and delivered once they are used
  // up, so the message posted after it still comes first.
  PostQuitMessage(3);
  PostMessageW(h, WM_APP + 9, 0, 0);
  MSG m;
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, (UINT)WM_APP + 9);
  while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
  // GetMessageW has filled m before returning 0, so it holds WM_QUIT with the exit code 3 in
  // wParam.
  EXPECT_EQ(m.message, (UINT)WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(UserTest, ClassesDataPropertiesAndSubclassing) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  // Sixteen extra bytes make two slots of 8, at offsets 0 and 8. A read at 9 would end at byte 17
  // and is refused.
  wc.cbWndExtra = 16;
  wc.lpszClassName = u"DataWindow";
  ATOM atom = RegisterClassExW(&wc);
  ASSERT_NE(atom, 0);
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLASS_ALREADY_EXISTS);
  HWND h = Keep(CreateWindowExW(0, MAKEINTATOM(atom), u"d", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(h);
  // The old value is returned, 0 because extra bytes start zeroed. As 0 can also mean failure, the
  // value is read back.
  EXPECT_EQ(SetWindowLongPtrW(h, 8, 1234), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, 8), 1234);
  EXPECT_EQ(GetWindowLongPtrW(h, 9), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_INDEX);
  EXPECT_TRUE(SetPropW(h, u"_Original_Proc_", (HANDLE)0x55));
  EXPECT_EQ(GetPropW(h, u"_original_proc_"), (HANDLE)0x55);
  EXPECT_EQ(RemovePropW(h, u"_Original_Proc_"), (HANDLE)0x55);
  EXPECT_EQ(GetPropW(h, u"_Original_Proc_"), nullptr);
  // the class procedure is read from the class, whatever the window now runs
  static WNDPROC saved;
  // The plus sign turns the lambda into a plain function pointer that can be cast. The old
  // procedure is kept in a static because such a lambda can't capture, and it still handles
  // everything but the text length.
  saved = (WNDPROC)SetWindowLongPtrW(h, GWLP_WNDPROC, (LONG_PTR)+[](HWND w, UINT m, WPARAM a, LPARAM b) -> LRESULT {
    if (m == WM_GETTEXTLENGTH) return 99;
    return CallWindowProcW(saved, w, m, a, b);
  });
  EXPECT_EQ(saved, (WNDPROC)DefWindowProcW);
  // The text "d" has length 1, so 99 shows that the new procedure is running.
  EXPECT_EQ(GetWindowTextLengthW(h), 99);
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetClassInfoExW(nullptr, u"datawindow", &info));
  EXPECT_EQ(info.lpfnWndProc, (WNDPROC)DefWindowProcW);
  EXPECT_EQ(GetClassLongPtrW(h, GCLP_WNDPROC), (ULONG_PTR)DefWindowProcW);
  EXPECT_FALSE(UnregisterClassW(u"DataWindow", nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLASS_HAS_WINDOWS);
  // The class can't be unregistered while a window of it exists, so the window goes first and the
  // second attempt succeeds.
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClassW(u"DataWindow", nullptr));
}

TEST_F(UserTest, CreationMessagesAndRefusal) {
  static std::vector<UINT>* seen;
  std::vector<UINT> s;
  seen = &s;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM a, LPARAM b) -> LRESULT {
    if (m == WM_NCCREATE || m == WM_CREATE || m == WM_SIZE || m == WM_DESTROY || m == WM_NCDESTROY) seen->push_back(m);
    // Creation parameter 1 is the test's signal to refuse. Returning -1 from WM_CREATE makes the
    // system destroy the window and CreateWindowExW return null. The message was logged before the
    // refusal, so it appears in both runs.
    if (m == WM_CREATE && ((CREATESTRUCTW*)b)->lpCreateParams == (void*)1) return -1;
    return DefWindowProcW(h, m, a, b);
  };
  wc.lpszClassName = u"CreateOrder";
  RegisterClassExW(&wc);
  HWND h = CreateWindowExW(0, u"CreateOrder", u"x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  DestroyWindow(h);
  EXPECT_EQ(s, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_DESTROY, WM_NCDESTROY}));
  s.clear();
  EXPECT_EQ(CreateWindowExW(0, u"CreateOrder", u"x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, (void*)1),
            nullptr);
  // Compared with the first run just WM_SIZE is missing: it is sent after WM_CREATE has been
  // accepted. The refused window still gets both destroy messages, so cleanup done there runs for
  // it as well.
  EXPECT_EQ(s, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"x", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CANNOT_FIND_WND_CLASS);
  EXPECT_EQ(CreateWindowExW(0, u"CreateOrder", u"x", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_TLW_WITH_WSCHILD);
}

}  // namespace
