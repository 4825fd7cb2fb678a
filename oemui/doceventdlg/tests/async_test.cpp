// The asynchronous road of cvxevents: the requests its exports send from
// version 6 on, the entry points the print-UI host calls with their replies,
// the module reference released 50 seconds after a reply, and the preview
// entry points handing a preview to the viewer.
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/previewparams.h"
#include "oemui/doceventdlg/tests/eventstest.h"

namespace {

using namespace eventstest;
using cvx::testing::AsyncUIAnswer;
using cvx::testing::AsyncUIRequest;
using cvtest::PutDw;
using cvtest::PutStr;

typedef BOOL(WINAPI* DisplayProc)(CVDUPLEXDATA, BOOL, HANDLE);
typedef int(WINAPI* WarningProc)(HANDLE, CVWARNINGDATA, HMODULE);
typedef LPVOID(WINAPI* EntryProc)(LPVOID);

// The request document of one entry point, as the host's schema writes it.
std::u16string Request(const std::u16string& entry) {
  return u"<?xml version=\"1.0\" ?><asyncPrintUIRequest "
         u"xmlns=\"http://schemas.microsoft.com/2003/print/asyncui/v1/request\"><v1><requestOpen><customData "
         u"dll=\"cvxevents.dll\" entrypoint=\"" +
         entry + u"\" bidi=\"true\"></customData></requestOpen></v1></asyncPrintUIRequest>";
}

std::vector<BYTE> Bytes(const void* p, size_t cb) {
  return std::vector<BYTE>(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + cb);
}

// A reply's text; the block is freed as the host frees it.
std::u16string Reply(LPVOID reply) {
  if (reply == nullptr) return u"(null)";
  std::u16string s = static_cast<const char16_t*>(reply);
  free(reply);
  return s;
}

class AsyncTest : public EventsTest {
 protected:
  void SetUp() override {
    EventsTest::SetUp();
    cvx::testing::SetOsVersion(6, 1, 7601);
  }
  CVDUPLEXDATA Duplex(DWORD modal) const {
    CVDUPLEXDATA d;
    std::memset(&d, 0, sizeof d);
    Put(d.szStringModule, 256, Strings());
    Put(d.szBitmapModule, 256, Pictures());
    d.dwStep1Bitmap = 311;
    d.dwStep1String = 3181;
    d.dwStep2Bitmap = 321;
    d.dwStep2String = 3185;
    d.dwStep3Bitmap = 331;
    d.dwStep3String = 3189;
    d.dwRequested = 1;
    d.dwModal = modal;
    d.dwPrinter = DwPrinterToDuplexData(h_);
    return d;
  }
  CVWARNINGDATA Warning() const {
    CVWARNINGDATA d;
    std::memset(&d, 0, sizeof d);
    PutDw(&d, 4, 7401);
    PutDw(&d, 12, 1);
    PutStr(&d, 20, u"Maximum dpi takes longer.");
    PutDw(&d, 2068, 3119);
    PutDw(&d, 2092, 849);
    PutDw(&d, 2096, 850);
    Put(d.szStringModule, 256, Strings());
    return d;
  }
};

TEST_F(AsyncTest, RequestsNameTheEntryPointAndCarryTheRecord) {
  std::u16string reply = u"OK";
  cvx::testing::SetAsyncUIHostHandler([&](const AsyncUIRequest&) {
    return AsyncUIAnswer{AsyncUIAnswer::kReply, reply};
  });
  const CVDUPLEXDATA modal = Duplex(1), modeless = Duplex(0);
  const CVWARNINGDATA warning = Warning();
  auto display = Export<DisplayProc>("VDisplayDialog");
  auto warn = Export<WarningProc>("IShowWarningDialog");
  display(modal, TRUE, nullptr);
  display(modeless, TRUE, nullptr);
  EXPECT_EQ(warn(h_, warning, nullptr), 1);
  reply = u"Cancel";
  EXPECT_EQ(warn(h_, warning, nullptr), 0);
  cvx::testing::WaitForAsyncUIHost();
  auto requests = cvx::testing::TakeAsyncUIRequests();
  ASSERT_EQ(requests.size(), 4u);
  const struct {
    const char16_t* entry;
    std::vector<BYTE> record;
  } expected[] = {
      {u"EvtDlgAsyncUIEntryPointManualDuplexModal", Bytes(&modal, 1576)},
      {u"EvtDlgAsyncUIEntryPointManualDuplexModeless", Bytes(&modeless, 1576)},
      {u"EvtDlgAsyncUIEntryPointJobUI", Bytes(&warning, 2612)},
      {u"EvtDlgAsyncUIEntryPointJobUI", Bytes(&warning, 2612)},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i].printer, u"CVX Office");
    EXPECT_TRUE(requests[i].bidirectional);
    EXPECT_EQ(requests[i].text, Request(expected[i].entry));
    EXPECT_EQ(requests[i].record, expected[i].record);  // whole, right behind the NUL
  }
}

TEST_F(AsyncTest, WithoutAPrinterNothingIsSent) {
  CVDUPLEXDATA d = Duplex(1);
  d.dwPrinter = 0;
  Export<DisplayProc>("VDisplayDialog")(d, TRUE, nullptr);
  EXPECT_EQ(Export<WarningProc>("IShowWarningDialog")(nullptr, Warning(), nullptr), 0);
  cvx::testing::WaitForAsyncUIHost();
  EXPECT_TRUE(cvx::testing::TakeAsyncUIRequests().empty());
}

// The host runs the entry point on its thread: the warning's reply is "OK"
// only for its OK button.
TEST_F(AsyncTest, TheWarningRequestIsAnsweredByItsDialog) {
  auto warn = Export<WarningProc>("IShowWarningDialog");
  for (int press : {IDOK, IDCANCEL, 285, 0}) {
    SCOPED_TRACE(press);
    std::u16string caption;
    cvx::testing::PushModalScript([&](HWND dlg) {
      caption = Text(dlg, 0);
      if (press == 0) cvx::testing::CloseFromCaption(dlg);
      else cvx::testing::ClickWindow(GetDlgItem(dlg, press));
    });
    EXPECT_EQ(warn(h_, Warning(), nullptr), press == IDOK ? 1 : 0);
    EXPECT_EQ(caption, u"Maximum dpi");
  }
}

// The waiting instructions return once the user has answered them, in
// process before version 6 and through the host's entry point from it on:
// Continue lets the job go on, Cancel (between Continue and Help) asks it to
// end with the first sides; the entry point's reply says which.
TEST_F(AsyncTest, TheWaitingManualDuplexRequestReturnsTheUsersAnswer) {
  for (DWORD major : {5u, 6u}) {
    for (int press : {IDOK, IDCANCEL}) {
      SCOPED_TRACE(std::to_string(major) + " " + std::to_string(press));
      cvx::testing::SetOsVersion(major, 1, 7601);
      bool ran = false;
      std::u16string ok, cancel, step1;
      RECT rcOk{}, rcCancel{}, rcHelp{};
      cvx::testing::PushModalScript([&](HWND dlg) {
        ok = Text(dlg, IDOK);
        cancel = Text(dlg, IDCANCEL);
        step1 = Text(dlg, 1002);
        GetWindowRect(GetDlgItem(dlg, IDOK), &rcOk);
        GetWindowRect(GetDlgItem(dlg, IDCANCEL), &rcCancel);
        GetWindowRect(GetDlgItem(dlg, 1027), &rcHelp);
        cvx::testing::ClickWindow(GetDlgItem(dlg, press));
        ran = true;
      });
      EXPECT_EQ(Export<DisplayProc>("VDisplayDialog")(Duplex(1), TRUE, nullptr), press == IDOK ? TRUE : FALSE);
      EXPECT_TRUE(ran);
      EXPECT_EQ(ok, u"C&ontinue");
      EXPECT_EQ(cancel, u"Cancel");
      EXPECT_LT(rcOk.left, rcCancel.left);
      EXPECT_LT(rcCancel.left, rcHelp.left);
      EXPECT_EQ(step1, u"Remove the paper stack from the Output Bin and turn it around, top edge to bottom.  Do not "
                       u"discard blank sheets.");
      auto requests = cvx::testing::TakeAsyncUIRequests();
      EXPECT_EQ(requests.size(), major >= 6 ? 1u : 0u);
    }
  }
  // The host's entry point replies with the answer.
  for (int press : {IDOK, IDCANCEL}) {
    cvx::testing::PushModalScript([&](HWND dlg) { cvx::testing::ClickWindow(GetDlgItem(dlg, press)); });
    CVDUPLEXDATA d = Duplex(1);
    EXPECT_EQ(Reply(Export<EntryProc>("EvtDlgAsyncUIEntryPointManualDuplexModal")(&d)),
              press == IDOK ? u"OK" : u"Cancel");
  }
}

// The modeless instructions answer at once and stay on a thread of the
// host's process, which keeps cvxevents loaded until the dialog has closed.
TEST_F(AsyncTest, TheModelessDialogKeepsTheModuleLoaded) {
  std::promise<void> shown, close;
  std::shared_future<void> closing = close.get_future().share();
  cvx::testing::PushModalScript([&, closing](HWND dlg) {
    shown.set_value();
    closing.wait();
    EndDialog(dlg, IDOK);
  });
  Export<DisplayProc>("VDisplayDialog")(Duplex(0), TRUE, nullptr);
  ASSERT_EQ(shown.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  cvx::testing::WaitForAsyncUIHost();
  FreeLibrary(events_);
  events_ = nullptr;
  EXPECT_NE(GetModuleHandleW(eventsPath_.c_str()), nullptr);
  close.set_value();
  EXPECT_TRUE(Unloaded(eventsPath_));
}

TEST_F(AsyncTest, EntryPointsReplyInNewBlocks) {
  // The job-storage entry replies "Cancel" at once, its notice on its own thread.
  CVJOBSTORAGEDATA job;
  std::memset(&job, 0, sizeof job);
  Put(job.szUserName, 17, u"BOB");
  Put(job.szJobName, 17, u"Invoice");
  Put(job.szStringModule, 256, Strings());
  std::promise<std::u16string> user;
  cvx::testing::PushModalScript([&](HWND dlg) {
    user.set_value(Text(dlg, 1025) + u"/" + Text(dlg, 1026));
    EndDialog(dlg, IDOK);
  });
  EXPECT_EQ(Reply(Export<EntryProc>("EvtDlgAsyncUIEntryPointJobStorage")(&job)), u"Cancel");
  auto f = user.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(f.get(), u"BOB/Invoice");
  auto debug = cvx::testing::TakeDebugOutput();
  ASSERT_FALSE(debug.empty());
  EXPECT_EQ(debug[0], u"##########  Come to EvtDlgAsyncUIEntryPointJobStorage: !!!!!!!!!!\n");
  // A missing record shows nothing.
  for (const char* entry : {"EvtDlgAsyncUIEntryPointJobStorage", "EvtDlgAsyncUIEntryPointManualDuplexModal",
                            "EvtDlgAsyncUIEntryPointManualDuplexModeless", "EvtDlgAsyncUIEntryPointJobUI",
                            "EvtDlgAsyncUIEntryPointPrintPreview", "EvtDlgAsyncUIEntryPointPrintPreviewQKD"}) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(Reply(Export<EntryProc>(entry)(nullptr)), u"Cancel");
  }
}

// A caller's reference on cvxevents, handed over with the request, is
// released 50 seconds after the reply.
TEST_F(AsyncTest, TheModuleIsReleasedFiftySecondsAfterTheReply) {
  FreeLibrary(events_);
  events_ = nullptr;
  ASSERT_EQ(GetModuleHandleW(eventsPath_.c_str()), nullptr);
  HMODULE mine = LoadLibraryW(eventsPath_.c_str());
  ASSERT_NE(mine, nullptr);
  auto warn = reinterpret_cast<WarningProc>(GetProcAddress(mine, "IShowWarningDialog"));
  cvx::testing::SetAsyncUIHostHandler([](const AsyncUIRequest&) { return AsyncUIAnswer{AsyncUIAnswer::kReply, u"OK"}; });
  cvx::testing::UseManualSleepClock(true);
  int result = -1;
  const CVWARNINGDATA record = Warning();
  std::thread sender([&] { result = warn(h_, record, mine); });
  // The sender's short pause after the reply and the release both wait.
  for (int i = 0; i < 4000 && cvx::testing::ManualSleepClockSleepers() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(cvx::testing::ManualSleepClockSleepers(), 2);
  cvx::testing::AdvanceSleepClock(50);
  sender.join();
  EXPECT_EQ(result, 1);
  cvx::testing::AdvanceSleepClock(49949);
  Sleep(0);
  EXPECT_NE(GetModuleHandleW(eventsPath_.c_str()), nullptr);
  EXPECT_EQ(cvx::testing::ManualSleepClockSleepers(), 1);
  cvx::testing::AdvanceSleepClock(1);
  EXPECT_TRUE(Unloaded(eventsPath_));
  cvx::testing::UseManualSleepClock(false);
}

// ---------------------------------------------------------------- preview

typedef void (*PreviewSetupProc)(int, BOOL);
typedef void (*PreviewReleaseProc)();
typedef void (*PreviewSeenProc)(int*, int*, DWORD*, int*, float*, int*, WCHAR*);

class PreviewEntryTest : public AsyncTest {
 protected:
  void SetUp() override {
    AsyncTest::SetUp();
    // Kept loaded by the test, so that what it saw outlives each entry.
    viewer_ = LoadLibraryW((driverDir_ + u"\\cvxpreview.dll").c_str());
    ASSERT_NE(viewer_, nullptr);
    setup_ = reinterpret_cast<PreviewSetupProc>(GetProcAddress(viewer_, "CvxTestPreviewSetup"));
    release_ = reinterpret_cast<PreviewReleaseProc>(GetProcAddress(viewer_, "CvxTestPreviewRelease"));
    seen_ = reinterpret_cast<PreviewSeenProc>(GetProcAddress(viewer_, "CvxTestPreviewSeen"));
    ASSERT_TRUE(setup_ && release_ && seen_);
  }
  void TearDown() override {
    if (viewer_ != nullptr) {
      release_();
      FreeLibrary(viewer_);
    }
    AsyncTest::TearDown();
  }
  // The block and its page records as a request carries them.
  std::vector<BYTE> Data(const std::u16string& printer, DWORD n) const {
    std::vector<BYTE> data(sizeof(CCVPreviewParams) + n * sizeof(CCVPreviewPageRecord));
    PutStr(data.data(), 1540, printer);
    PutDw(data.data(), 2768, n);
    for (DWORD i = 0; i < n; ++i) {
      BYTE* r = data.data() + sizeof(CCVPreviewParams) + i * sizeof(CCVPreviewPageRecord);
      const float width = 850.0f + float(i);
      memcpy(r + 4, &width, 4);
      memset(r + 40, 0xEE, 8);  // a link that means nothing here
    }
    return data;
  }
  struct Seen {
    int calls = 0, qkd = 0, walked = 0, loads = 0;
    DWORD sheets = 0;
    float firstWidth = 0;
    std::u16string printer;
  };
  Seen Look() {
    Seen s;
    WCHAR printer[256] = {};
    seen_(&s.calls, &s.qkd, &s.sheets, &s.walked, &s.firstWidth, &s.loads, printer);
    s.printer = printer;
    return s;
  }

  HMODULE viewer_ = nullptr;
  PreviewSetupProc setup_ = nullptr;
  PreviewReleaseProc release_ = nullptr;
  PreviewSeenProc seen_ = nullptr;
};

TEST_F(PreviewEntryTest, TheHeldPreviewAnswersThePrintChoice) {
  auto entry = Export<EntryProc>("EvtDlgAsyncUIEntryPointPrintPreviewQKD");
  for (int answer : {1, 0}) {
    setup_(answer, FALSE);
    std::vector<BYTE> data = Data(u"CVX Office", 2);
    EXPECT_EQ(Reply(entry(data.data())), answer ? u"OK" : u"Cancel");
    Seen s = Look();
    EXPECT_EQ(s.qkd, 1);
    EXPECT_EQ(s.printer, u"CVX Office");
    EXPECT_EQ(s.sheets, 2u);
  }
}

// The viewer of the plain entry runs on past the reply, in a block and a
// record list that the entry keeps for it.
TEST_F(PreviewEntryTest, ThePlainViewerKeepsItsRecordsPastTheReply) {
  auto entry = Export<EntryProc>("EvtDlgAsyncUIEntryPointPrintPreview");
  for (DWORD n : {3u, 0u}) {
    SCOPED_TRACE(n);
    setup_(1, TRUE);
    {
      std::vector<BYTE> data = Data(u"CVX Office", n);
      EXPECT_EQ(Reply(entry(data.data())), u"OK");
    }  // the host's data is gone
    EXPECT_EQ(Look().walked, -1);  // the viewer still runs
    release_();
    Seen s;
    for (int i = 0; i < 2000 && (s = Look()).walked < 0; ++i) Sleep(5);
    EXPECT_EQ(s.walked, int(n));
    if (n) {
      EXPECT_EQ(s.firstWidth, 850.0f);
    }
    EXPECT_EQ(s.qkd, 0);
    for (int i = 0; i < 2000 && (s = Look()).loads == 0; ++i) Sleep(5);
    EXPECT_EQ(s.loads, 1);  // waited for through the viewer
  }
}

TEST_F(PreviewEntryTest, AnUnknownPrinterOrCountIsRefused) {
  setup_(1, FALSE);
  std::vector<BYTE> unknown = Data(u"No Such Printer", 1);
  EXPECT_EQ(Reply(Export<EntryProc>("EvtDlgAsyncUIEntryPointPrintPreviewQKD")(unknown.data())), u"Cancel");
  std::vector<BYTE> huge = Data(u"CVX Office", 0);
  PutDw(huge.data(), 2768, 0x7FFFFFFF);
  EXPECT_EQ(Reply(Export<EntryProc>("EvtDlgAsyncUIEntryPointPrintPreview")(huge.data())), u"Cancel");
  EXPECT_EQ(Look().calls, 0);
}

}  // namespace
