// The spooler's bidirectional interface on the simulated printer: the three
// questions the driver asks, the status text kept as printer data, and what
// a queue without an answering device gives.
#include <chrono>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/wstring.h"
#include "platform/device/bidispl.h"
#include "platform/device/tests/device_fixture.h"
#include "platform/spooler/winspool.h"

namespace device_test {
namespace {

// Both codes start as E_FAIL, so a question that was never sent cannot pass for an answered one. A
// request can be sent with S_OK and still carry a failure in result.
struct Reply {
  HRESULT sent = E_FAIL;
  HRESULT result = E_FAIL;
  std::vector<std::pair<DWORD, std::string>> answers;  // type, bytes
};

class BidiSplTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // test would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    ASSERT_EQ(CoCreateInstance(CLSID_BidiSpl, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiSpl,
                               reinterpret_cast<void**>(&spl_)),
              S_OK);
  }
  void TearDown() override {
    // Released before the base TearDown, which uninitializes COM; the pointer is still null when
    // SetUp stopped early.
    if (spl_) spl_->Release();
    DeviceTest::TearDown();
  }
  // Makes a new request object for each question, so no answer carries over from the one before.
  // The checks are EXPECT, since gtest's fatal ASSERT cannot be used in a function that returns a
  // value.
  Reply Ask(const char16_t* schema, const char16_t* action = BIDI_ACTION_GET) {
    Reply r;
    IBidiRequest* req = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_BidiRequest, nullptr, CLSCTX_INPROC_SERVER, IID_IBidiRequest,
                               reinterpret_cast<void**>(&req)),
              S_OK);
    if (!req) return r;
    EXPECT_EQ(req->SetSchema(schema), S_OK);
    r.sent = spl_->SendRecv(action, req);
    // A refused send leaves result at E_FAIL and the answers empty.
    if (r.sent == S_OK) {
      EXPECT_EQ(req->GetResult(&r.result), S_OK);
      DWORD n = 0;
      EXPECT_EQ(req->GetEnumCount(&n), S_OK);
      for (DWORD i = 0; i < n; ++i) {
        LPWSTR path = nullptr;
        DWORD type = 0;
        BYTE* data = nullptr;
        ULONG size = 0;
        EXPECT_EQ(req->GetOutputData(i, &path, &type, &data, &size), S_OK);
        EXPECT_TRUE(path && cvx::base::EqualsNoCase(path, schema));
        // Copied by size, because UTF-16 text holds zero bytes that would end a C string.
        r.answers.emplace_back(type, std::string(reinterpret_cast<char*>(data), size));
        CoTaskMemFree(path);
        CoTaskMemFree(data);
      }
    }
    req->Release();
    return r;
  }
  static std::string Int(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
  // Returns the stored bytes, closing zero included. A failed read gives its error code in angle
  // brackets, such as <2>, so that a failed comparison shows the cause.
  std::string StatusValue() {
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kNetPrinter), &h, nullptr));
    DWORD type = 0, needed = 0;
    char buf[1024];
    DWORD rc = GetPrinterDataW(h, const_cast<LPWSTR>(u"CVSTSSTR"), &type, reinterpret_cast<LPBYTE>(buf),
                               sizeof buf, &needed);
    ClosePrinter(h);
    if (rc != ERROR_SUCCESS) return "<" + std::to_string(rc) + ">";
    EXPECT_EQ(type, DWORD(REG_BINARY));
    return std::string(buf, needed);
  }
  IBidiSpl* spl_ = nullptr;
};

TEST_F(BidiSplTest, TheThreeQuestionsAreAnsweredFromTheDevice) {
  ASSERT_EQ(spl_->BindDevice(kNetPrinter, BIDI_ACCESS_USER), S_OK);
  struct Case {
    const char16_t* schema;
    DWORD value;
  } cases[] = {
      {u"/Printer/PenStatus", 5},
      {u"/Printer/Installableoption/Duplexunit", 1},
      {u"/printer/installableoption/DUPLEXUNIT", 1},  // letter case does not matter
      {u"/Printer/InputBin", 1},                      // tray 2 is there
  };
  for (const Case& c : cases) {
    Reply r = Ask(c.schema);
    EXPECT_EQ(r.sent, S_OK);
    EXPECT_EQ(r.result, S_OK);
    ASSERT_EQ(r.answers.size(), 1u);
    EXPECT_EQ(r.answers[0].first, DWORD(BIDI_INT));
    EXPECT_EQ(r.answers[0].second, Int(c.value));
  }
  // A device without a duplex path and with one tray.
  printer_.SetState("tray1 = 250, CASSETTE\npen_status = 0\n");
  // The binding is kept while the printer's state changes, so these answers must come from a new
  // reading. at(0) throws on a missing answer, where [0] would read past an empty vector.
  EXPECT_EQ(Ask(u"/Printer/Installableoption/Duplexunit").answers.at(0).second, Int(0));
  EXPECT_EQ(Ask(u"/Printer/InputBin").answers.at(0).second, Int(0));
  Reply unknown = Ask(u"/Printer/Nothing");
  EXPECT_EQ(unknown.result, HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
  EXPECT_TRUE(unknown.answers.empty());
  // An action other than Get is refused by SendRecv itself, while the unknown schema above fails
  // only in the request's result.
  EXPECT_EQ(Ask(u"/Printer/PenStatus", u"Set").sent, E_NOTIMPL);
  EXPECT_EQ(spl_->UnbindDevice(), S_OK);
  EXPECT_EQ(Ask(u"/Printer/PenStatus").sent, HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
}

TEST_F(BidiSplTest, WithoutAnAnsweringDeviceNoQuestionIsAnswered) {
  printer_.SetState("silent = 1\n");
  // Binding needs just an existing queue: it succeeds with a silent device, and the failure
  // appears in the result of each question.
  ASSERT_EQ(spl_->BindDevice(kNetPrinter, BIDI_ACCESS_USER), S_OK);
  for (const char16_t* schema : {u"/Printer/PenStatus", u"/Printer/Installableoption/Duplexunit", u"/Printer/InputBin"}) {
    Reply r = Ask(schema);
    EXPECT_EQ(r.sent, S_OK);
    EXPECT_EQ(r.result, CVDEV_E_NO_DEVICE);
    EXPECT_TRUE(r.answers.empty());
  }
  spl_->UnbindDevice();
  EXPECT_EQ(spl_->BindDevice(u"No Such Printer", BIDI_ACCESS_USER), HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(BidiSplTest, TheStatusTextIsKeptAsPrinterData) {
  ASSERT_EQ(spl_->BindDevice(kNetPrinter, BIDI_ACCESS_USER), S_OK);
  Reply r = Ask(u"/Printer/StatusString");
  ASSERT_EQ(r.answers.size(), 1u);
  EXPECT_EQ(r.answers[0].first, DWORD(BIDI_STRING));
  std::u16string expectedText = u"VSTATUS:0100000A000000000;SN:SN0001;";
  // The answer is UTF-16 with its closing zero: 36 characters and the zero make 37 * 2 = 74 bytes.
  // The printer data below holds the same text in one byte per character, 37 bytes.
  EXPECT_EQ(r.answers[0].second,
            std::string(reinterpret_cast<const char*>(expectedText.c_str()), (expectedText.size() + 1) * 2));
  EXPECT_EQ(StatusValue(), std::string("VSTATUS:0100000A000000000;SN:SN0001;\0", 37));

  // The empty job of that name asks the spooler to read it again.
  printer_.SetState("status = S:0200;\n");
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kNetPrinter), &h, nullptr));
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"UpdateNow2KJob"), const_cast<LPWSTR>(u""), const_cast<LPWSTR>(u"RAW")};
  // Nothing is written between start and end; the document name alone triggers the reading. The
  // value is checked without a wait, so it must be stored by the time these calls have returned.
  ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
  EXPECT_TRUE(EndDocPrinter(h));
  ClosePrinter(h);
  EXPECT_EQ(StatusValue(), std::string("S:0200;\0", 8));

  // A device that no longer answers leaves the value as it was.
  printer_.SetState("silent = 1\n");
  // The refresh must report its failure and still keep the last good text, here the 7 characters
  // of S:0200; and their zero.
  EXPECT_NE(cvx::device::RefreshStatusString(kNetPrinter), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(StatusValue(), std::string("S:0200;\0", 8));
}

}  // namespace
}  // namespace device_test
