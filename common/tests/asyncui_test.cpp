// The asynchronous print-UI request objects: the reply rules, the data
// object's copies and the callback that always releases the sender.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "common/asyncui.h"

namespace {

// Text counts only after its marker: the third case holds button ID 1 but gives OTHER because the
// ID stands before messageBoxUI, and the "OK" in front of CustomUI loses to the Cancel inside it.
// Empty text is a valid input and gives OTHER.
TEST(AsyncUiReply, RepliesAreJudgedByTheirMarkers) {
  struct Case {
    const char16_t* text;
    LONG reply;
  } cases[] = {
      {u"<messageBoxUI><buttonID>1</buttonID></messageBoxUI>", CV_ASYNC_REPLY_OK},
      {u"<messageBoxUI><buttonID>2</buttonID></messageBoxUI>", CV_ASYNC_REPLY_OTHER},
      {u"<buttonID>1</buttonID><messageBoxUI>", CV_ASYNC_REPLY_OTHER},
      {u"<CustomData>OK</CustomData>", CV_ASYNC_REPLY_OK},
      {u"<CustomData>Cancel</CustomData>", CV_ASYNC_REPLY_OTHER},
      {u"OK<CustomUI>Cancel</CustomUI>", CV_ASYNC_REPLY_OTHER},
      // Custom data wins over a message box.
      {u"<CustomUI>Cancel</CustomUI><messageBoxUI><buttonID>1</buttonID>", CV_ASYNC_REPLY_OTHER},
      {u"customui OK", CV_ASYNC_REPLY_OTHER},
      {u"", CV_ASYNC_REPLY_OTHER},
  };
  for (const Case& c : cases) {
    // The copy is needed because data() gives a writable pointer only on a non-const string. The
    // length goes along in characters, without the terminator.
    std::u16string t = c.text;
    EXPECT_EQ(CCVAsyncUICallback::LParseReply(t.data(), t.size()), c.reply) << std::string(t.begin(), t.end());
  }
}

// Lives on the stack, so Release only counts and does not delete. That lets the test read refs
// after the callback has finished with the object.
class Reply final : public IPrintAsyncNotifyDataObject {
 public:
  explicit Reply(std::u16string t) : text(std::move(t)) {}
  STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP AcquireData(BYTE** d, ULONG* n, PrintAsyncNotificationType** t) override {
    // Fails before any output is written or a reference taken, so a caller must not call
    // ReleaseData after it.
    if (fail) return E_FAIL;
    *d = reinterpret_cast<BYTE*>(text.data());
    *n = static_cast<ULONG>(text.size() * 2);
    *t = nullptr;
    // Paired with the Release in ReleaseData: a full round takes refs from 1 to 2 and back to 1.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP ReleaseData() override {
    Release();
    return S_OK;
  }
  std::u16string text;
  ULONG refs = 1;
  bool fail = false;
};

TEST(AsyncUiCallback, EveryAnswerSignalsTheSender) {
  struct Case {
    const char* name;
    bool closed;
    const char16_t* text;  // null: no data
    bool failAcquire;
    LONG reply;
  } cases[] = {
      {"notify OK", false, u"<CustomUI>OK</CustomUI>", false, CV_ASYNC_REPLY_OK},
      {"notify Cancel", false, u"<CustomUI>Cancel</CustomUI>", false, CV_ASYNC_REPLY_OTHER},
      {"closed with OK", true, u"<CustomUI>OK</CustomUI>", false, CV_ASYNC_REPLY_OK},
      {"closed without data", true, nullptr, false, CV_ASYNC_REPLY_OTHER},
      {"notify without data", false, nullptr, false, CV_ASYNC_REPLY_OTHER},
      {"unreadable data", false, u"<CustomUI>OK</CustomUI>", true, CV_ASYNC_REPLY_OTHER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Auto-reset and not signalled at the start, so the zero-timeout wait below succeeds only if
    // the callback set the event before it returned.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    auto* cb = new CCVAsyncUICallback(event, nullptr);
    Reply data(c.text ? c.text : u"");
    data.fail = c.failAcquire;
    IPrintAsyncNotifyDataObject* d = c.text ? &data : nullptr;
    auto* channel = reinterpret_cast<IPrintAsyncNotifyChannel*>(&data);  // only compared against null
    if (c.closed) cb->ChannelClosed(channel, d);
    else cb->OnEventNotify(channel, d);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(cb->LReply(), c.reply);
    // Holds for each row: with no data or a failed AcquireData nothing was taken, otherwise
    // ReleaseData must have given the reference back.
    EXPECT_EQ(data.refs, 1u) << "the data is released";
    EXPECT_EQ(cb->Release(), 0u);
    CloseHandle(event);
  }
}

TEST(AsyncUiData, TheRequestIsCopiedAndHandedOutWithAReference) {
  BYTE request[5] = {1, 2, 3, 4, 5};
  const GUID type = CV_ASYNC_UI_NOTIFICATION_TYPE;
  auto* d = new CCVAsyncUIData(request, sizeof request, type);
  // Changing the source after construction shows that the object has its own copy: the first byte
  // read back must still be 1.
  request[0] = 9;
  BYTE* bytes = nullptr;
  ULONG n = 0;
  PrintAsyncNotificationType* t = nullptr;
  // The type pointer is required. This refused call must take no reference, or the count after
  // Release below would be 2 and not 1.
  EXPECT_EQ(d->AcquireData(&bytes, &n, nullptr), E_INVALIDARG);
  ASSERT_EQ(d->AcquireData(&bytes, &n, &t), S_OK);
  ASSERT_EQ(n, 5u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_TRUE(*t == type);
  void* p = nullptr;
  EXPECT_EQ(d->QueryInterface(IID_IPrintAsyncNotifyCallback, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  // The creator's reference goes first, from 2 to 1, so the data outlives its creator until the
  // reader calls ReleaseData. After that call d must not be used.
  EXPECT_EQ(d->Release(), 1u) << "AcquireData holds a reference";
  EXPECT_EQ(d->ReleaseData(), S_OK);
}

}  // namespace
