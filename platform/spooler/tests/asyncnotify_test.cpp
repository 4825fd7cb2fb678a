// The asynchronous print-UI channel: requests reach the host on a thread of
// its own, the host's answer reaches the sender's callback, and a closed
// channel hears nothing more.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/module.h"

#include "platform/com/object.h"
#include "platform/spooler/asyncnotify.h"
#include "platform/spooler/tests/spooler_fixture.h"
#include "testsupport/system_folder.h"

namespace {

using cvx::testing::AsyncUIAnswer;
using cvx::testing::AsyncUIRequest;

// Plays both ends of an asynchronous print-UI channel: a test sets a handler that stands in for
// the host, opens a channel with a callback, sends a request and checks what comes back. Requests
// travel as Bytes objects and the host's answer lands in a Recorder, whose Wait blocks the test
// thread until the host's thread has delivered it. The handler and the list of seen requests are
// shared by the whole process, so tests wait for the host to finish before they read that list or
// let captured locals go. Reference counts are part of what is tested, so the order of the Release
// calls matters.
constexpr GUID kType = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

// Lives on the heap and starts with one reference, which belongs to whoever called new. The sender
// may drop it right after SendNotification.
class Bytes final : public cvx::com::Object<IPrintAsyncNotifyDataObject, IID_IPrintAsyncNotifyDataObject> {
 public:
  Bytes(std::vector<BYTE> b, GUID type) : b_(std::move(b)), type_(type) {}
  // Hands out a pointer into the vector, not a copy, and takes a reference so that the bytes
  // outlive the sender's own Release. Each successful call must be paired with ReleaseData.
  STDMETHODIMP AcquireData(BYTE** d, ULONG* n, PrintAsyncNotificationType** t) override {
    *d = b_.data();
    *n = static_cast<ULONG>(b_.size());
    if (t) *t = &type_;
    AddRef();
    return S_OK;
  }
  // May destroy the object, so pointers obtained from AcquireData are dead after this.
  STDMETHODIMP ReleaseData() override {
    Release();
    return S_OK;
  }

 private:
  std::vector<BYTE> b_;
  GUID type_;
};

// Records the one call the host makes.
class Recorder final : public cvx::com::Object<IPrintAsyncNotifyCallback, IID_IPrintAsyncNotifyCallback> {
 public:
  // Both callback methods end in Note, and the first word of the text tells which of them the host
  // used.
  STDMETHODIMP OnEventNotify(IPrintAsyncNotifyChannel*, IPrintAsyncNotifyDataObject* data) override {
    return Note("notify", data);
  }
  STDMETHODIMP ChannelClosed(IPrintAsyncNotifyChannel*, IPrintAsyncNotifyDataObject* data) override {
    return Note("closed", data);
  }
  // "notify <text>", "closed <text>" or "closed" without data; empty when
  // nothing came within a while.
  std::string Wait() {
    std::unique_lock<std::mutex> lock(m_);
    // The predicate covers a call that came before the wait began as well as spurious wakeups.
    // After ten seconds the text is still empty, so a lost answer fails a comparison instead of
    // hanging the test. Nothing clears the text, so a second Wait on the same recorder returns at
    // once.
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !call_.empty(); });
    return call_;
  }
  // Written under the lock before the text is set, so it is valid once Wait has returned a text.
  DWORD thread = 0;

 private:
  HRESULT Note(const char* what, IPrintAsyncNotifyDataObject* data) {
    std::string s = what;
    if (data) {
      BYTE* b = nullptr;
      ULONG n = 0;
      PrintAsyncNotificationType* t = nullptr;
      if (SUCCEEDED(data->AcquireData(&b, &n, &t))) {
        // The length is in bytes, hence the halving to UTF-16 units. One closing null is dropped
        // so that expected strings can leave it out.
        std::u16string text(reinterpret_cast<const char16_t*>(b), n / 2);
        if (!text.empty() && text.back() == 0) text.pop_back();
        // Narrows each UTF-16 unit to one char, which keeps only ASCII text intact.
        s += " " + std::string(text.begin(), text.end());
        data->ReleaseData();
      }
    }
    // Taken after the data has been given back, so a test woken by Wait never races with this
    // method's use of the data object.
    std::lock_guard<std::mutex> lock(m_);
    thread = GetCurrentThreadId();
    call_ = s;
    cv_.notify_all();
    return S_OK;
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::string call_;
};

// Lays out a request as null-terminated UTF-16 text followed directly by the raw record. For
// "hello" the text takes (5 + 1) * 2 = 12 bytes, so a record would start at offset 12.
std::vector<BYTE> Request(const std::u16string& text, const std::vector<BYTE>& record) {
  std::vector<BYTE> b((text.size() + 1) * 2, 0);
  memcpy(b.data(), text.data(), text.size() * 2);
  b.insert(b.end(), record.begin(), record.end());
  return b;
}

// The bidi attribute is always "true" here, even when the channel is unidirectional, so a test can
// tell the channel's style from the request's text.
const std::u16string kCustom =
    u"<?xml version=\"1.0\" ?><asyncPrintUIRequest><v1><requestOpen><customData dll=\"cvxevents.dll\" "
    u"entrypoint=\"EvtDlgAsyncUIEntryPointPrintPreviewQKD\" bidi=\"true\"></customData></requestOpen></v1>"
    u"</asyncPrintUIRequest>";

class AsyncNotifyTest : public spooler_test::SpoolerTest {
 protected:
  // Handlers capture a test's locals by reference, so none may carry over into the next test.
  void TearDown() override {
    cvx::testing::ResetAsyncUI();
    SpoolerTest::TearDown();
  }
  // Uses EXPECT because gtest's fatal assertions need a function returning void. A failed creation
  // is therefore reported, but the caller still gets the pointer back and has to check it before
  // going on.
  IPrintAsyncNotifyChannel* Open(Recorder* r, PrintAsyncNotifyConversationStyle style = kBiDirectional) {
    GUID type = kType;
    std::u16string name = cvxtest::kSamplePrinter;
    IPrintAsyncNotifyChannel* ch = nullptr;
    EXPECT_EQ(CreatePrintAsyncNotifyChannel(name.c_str(), &type, kPerUser, style, r, &ch), S_OK);
    return ch;
  }
  // Gives up the only reference held here before waiting, so the channel has to keep the data
  // alive by itself until the host has read it.
  std::string Send(IPrintAsyncNotifyChannel* ch, Recorder* r, const std::vector<BYTE>& bytes) {
    auto* data = new Bytes(bytes, kType);
    EXPECT_EQ(ch->SendNotification(data), S_OK);
    data->Release();
    return r->Wait();
  }
};

// The style decides how a reply travels: a bidirectional channel gets it through OnEventNotify, a
// unidirectional one through ChannelClosed with data. When the host gives no reply, ChannelClosed
// comes without data.
TEST_F(AsyncNotifyTest, TheHostsAnswerReachesTheCallbackOnAnotherThread) {
  struct Case {
    const char* name;
    AsyncUIAnswer answer;
    PrintAsyncNotifyConversationStyle style;
    std::string call;
  } cases[] = {
      {"OK", {AsyncUIAnswer::kReply, u"OK"}, kBiDirectional,
       "notify <?xml version=\"1.0\" ?><asyncPrintUIResponse><v1><response><CustomUI>OK</CustomUI></response></v1>"
       "</asyncPrintUIResponse>"},
      {"unidirectional", {AsyncUIAnswer::kReply, u"Cancel"}, kUniDirectional,
       "closed <?xml version=\"1.0\" ?><asyncPrintUIResponse><v1><response><CustomUI>Cancel</CustomUI></response>"
       "</v1></asyncPrintUIResponse>"},
      {"closed", {AsyncUIAnswer::kCloseChannel, u""}, kBiDirectional, "closed"},
      // The sample printer's driver directory has no such module.
      {"module missing", {AsyncUIAnswer::kRunModule, u""}, kBiDirectional, "closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cvx::testing::SetAsyncUIHostHandler([&](const AsyncUIRequest&) { return c.answer; });
    auto* r = new Recorder;
    IPrintAsyncNotifyChannel* ch = Open(r, c.style);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(Send(ch, r, Request(kCustom, {1, 2, 3})), c.call);
    EXPECT_NE(r->thread, GetCurrentThreadId());
    ch->Release();
    r->Release();
    // The callback can arrive before the host's thread is done, so wait before taking the
    // requests. Each round expects exactly one, which also shows that taking them empties the
    // list.
    cvx::testing::WaitForAsyncUIHost();
    auto seen = cvx::testing::TakeAsyncUIRequests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].printer, cvxtest::kSamplePrinter);
    EXPECT_EQ(seen[0].dll, u"cvxevents.dll");
    EXPECT_EQ(seen[0].entryPoint, u"EvtDlgAsyncUIEntryPointPrintPreviewQKD");
    EXPECT_EQ(seen[0].record, (std::vector<BYTE>{1, 2, 3}));
    EXPECT_EQ(seen[0].bidirectional, c.style == kBiDirectional);
  }
}

// Sets no handler, so the answer is the host's own default. IDOK in the request comes back as its
// numeric value, 1.
TEST_F(AsyncNotifyTest, MessageBoxesGetTheDefaultButton) {
  auto* r = new Recorder;
  IPrintAsyncNotifyChannel* ch = Open(r);
  std::u16string box =
      u"<?xml version=\"1.0\" ?><asyncPrintUIRequest><v1><requestOpen><messageBoxUI><title>T</title><body>B</body>"
      u"<buttons><button buttonID=\"IDOK\"/></buttons></messageBoxUI></requestOpen></v1></asyncPrintUIRequest>";
  EXPECT_NE(Send(ch, r, Request(box, {})).find("<messageBoxUI><buttonID>1</buttonID></messageBoxUI>"),
            std::string::npos);
  ch->Release();
  r->Release();
}

TEST_F(AsyncNotifyTest, RefusedChannelsAndRequests) {
  auto* r = new Recorder;
  GUID type = kType;
  // Starts as a non-null dummy, so the null check below proves that the failing call wrote to the
  // out parameter.
  IPrintAsyncNotifyChannel* ch = reinterpret_cast<IPrintAsyncNotifyChannel*>(1);
  EXPECT_EQ(CreatePrintAsyncNotifyChannel(u"No Such Printer", &type, kPerUser, kBiDirectional, r, &ch),
            HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME));
  EXPECT_EQ(ch, nullptr);
  EXPECT_EQ(CreatePrintAsyncNotifyChannel(cvxtest::kSamplePrinter, &type, kPerUser, kBiDirectional, nullptr, &ch),
            E_INVALIDARG);
  // Version 5.1 is Windows XP, where the call reports E_NOTIMPL. The later version has to be set
  // again before Open, which expects success.
  cvx::testing::SetOsVersion(5, 1, 2600);
  EXPECT_EQ(CreatePrintAsyncNotifyChannel(cvxtest::kSamplePrinter, &type, kPerUser, kBiDirectional, r, &ch), E_NOTIMPL);
  cvx::testing::SetOsVersion(6, 1, 7601);
  ch = Open(r);
  // A request of another type is refused; a text that is not a request
  // closes the channel.
  auto* other = new Bytes(Request(kCustom, {}), GUID_NULL);
  // Refused on the spot, without a call to the callback: otherwise the recorder would already hold
  // a text, and the Send below would return that one.
  EXPECT_EQ(ch->SendNotification(other), E_INVALIDARG);
  other->Release();
  EXPECT_EQ(Send(ch, r, Request(u"hello", {})), "closed");
  // After CloseChannel nothing reaches the callback.
  auto* r2 = new Recorder;
  IPrintAsyncNotifyChannel* ch2 = Open(r2);
  // The delay gives CloseChannel time to run while the host is still working on its answer.
  cvx::testing::SetAsyncUIHostHandler([&](const AsyncUIRequest&) {
    Sleep(100);
    return AsyncUIAnswer{AsyncUIAnswer::kReply, u"OK"};
  });
  auto* data = new Bytes(Request(kCustom, {}), kType);
  EXPECT_EQ(ch2->SendNotification(data), S_OK);
  data->Release();
  EXPECT_EQ(ch2->CloseChannel(nullptr), S_OK);
  // Lets a late answer run its course, so that a reference or call left over would show in the
  // checks below.
  cvx::testing::WaitForAsyncUIHost();
  // A refused send leaves the sender's reference in place, so the object is kept in a variable and
  // released afterwards.
  EXPECT_EQ(ch2->SendNotification(other = new Bytes(Request(kCustom, {}), kType)), HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
  other->Release();
  ch->Release();
  ch2->Release();
  r->Release();
  // The closed channel let its callback go: this is the last reference.
  EXPECT_EQ(r2->Release(), 0u);
}

// The sender's module freed while the host still holds the channel: the
// channel keeps the module that holds the callback's code until it lets the
// callback go, and then frees it.
TEST_F(AsyncNotifyTest, TheCallbacksModuleStaysUntilTheChannelLetsItGo) {
  const std::u16string path = cvx::base::Utf8ToWide(cvxtest::BuildLibDir() + "/cvxtest_asynccallback.so");
  struct Case {
    const char* name;
    bool closeFirst;  // the sender closes the channel before it lets it go
  } cases[] = {{"released", false}, {"closed, then released", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    using Make = IPrintAsyncNotifyCallback* (*)(std::atomic<int>*);
    auto make = reinterpret_cast<Make>(reinterpret_cast<void (*)()>(GetProcAddress(module, "CreateTestCallback")));
    ASSERT_NE(make, nullptr);
    // Lives outside the module, so the count can still be read after the module has been unloaded.
    std::atomic<int> calls{0};
    // A manual-reset event that holds the host inside its handler until the checks on the module
    // are done. The handler's ten-second limit keeps a failed round from hanging.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    cvx::testing::SetAsyncUIHostHandler([&](const AsyncUIRequest&) {
      WaitForSingleObject(go, 10000);
      return AsyncUIAnswer{AsyncUIAnswer::kReply, u"OK"};
    });
    IPrintAsyncNotifyCallback* callback = make(&calls);
    GUID type = kType;
    IPrintAsyncNotifyChannel* ch = nullptr;
    ASSERT_EQ(CreatePrintAsyncNotifyChannel(cvxtest::kSamplePrinter, &type, kPerUser, kBiDirectional, callback, &ch),
              S_OK);
    auto* data = new Bytes(Request(kCustom, {}), kType);
    EXPECT_EQ(ch->SendNotification(data), S_OK);
    data->Release();
    if (c.closeFirst) {
      EXPECT_EQ(ch->CloseChannel(nullptr), S_OK);
    }
    // From here to FreeLibrary the sender gives up everything it holds, so only the channel can
    // still keep the module loaded.
    ch->Release();
    callback->Release();
    FreeLibrary(module);
    HMODULE still = nullptr;
    // The flag looks the module up without adding a reference, so the check does not itself keep
    // it loaded. It is expected to be present after a mere release and gone after CloseChannel.
    EXPECT_EQ(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &still) != FALSE,
              !c.closeFirst)
        << "a closed channel holds nothing of its sender";
    // The host must be let go and waited for before the handle is closed, because the handler uses
    // both the event and this round's locals.
    SetEvent(go);
    cvx::testing::WaitForAsyncUIHost();
    EXPECT_EQ(calls.load(), c.closeFirst ? 0 : 1);
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &still))
        << "the channel freed the module with the callback";
    CloseHandle(go);
  }
}

// CloseChannel waits for an answer under way on another thread: once it
// returns, nothing of the channel reaches the callback any more.
TEST_F(AsyncNotifyTest, CloseChannelWaitsForTheAnswerUnderWay) {
  class Slow final : public cvx::com::Object<IPrintAsyncNotifyCallback, IID_IPrintAsyncNotifyCallback> {
   public:
    STDMETHODIMP OnEventNotify(IPrintAsyncNotifyChannel*, IPrintAsyncNotifyDataObject*) override {
      inside = true;
      Sleep(200);
      inside = false;
      done = true;
      return S_OK;
    }
    STDMETHODIMP ChannelClosed(IPrintAsyncNotifyChannel*, IPrintAsyncNotifyDataObject*) override { return S_OK; }
    std::atomic<bool> inside{false}, done{false};
  };
  cvx::testing::SetAsyncUIHostHandler([](const AsyncUIRequest&) { return AsyncUIAnswer{AsyncUIAnswer::kReply, u"OK"}; });
  auto* slow = new Slow;
  GUID type = kType;
  IPrintAsyncNotifyChannel* ch = nullptr;
  ASSERT_EQ(CreatePrintAsyncNotifyChannel(cvxtest::kSamplePrinter, &type, kPerUser, kBiDirectional, slow, &ch), S_OK);
  auto* data = new Bytes(Request(kCustom, {}), kType);
  EXPECT_EQ(ch->SendNotification(data), S_OK);
  data->Release();
  // Polls for up to 1000 * 5 ms, five seconds. The callback stays inside for 200 ms, long enough
  // for a 5 ms poll to catch it and for CloseChannel to meet it still running.
  for (int i = 0; i < 1000 && !slow->inside; ++i) Sleep(5);
  ASSERT_TRUE(slow->inside.load());
  EXPECT_EQ(ch->CloseChannel(nullptr), S_OK);
  EXPECT_TRUE(slow->done.load()) << "CloseChannel returned while the callback ran";
  ch->Release();
  cvx::testing::WaitForAsyncUIHost();
  EXPECT_EQ(slow->Release(), 0u);
}

}  // namespace
