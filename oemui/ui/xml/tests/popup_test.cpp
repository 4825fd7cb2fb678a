// Warning pop-ups on an installed printer: the message-box request of
// version 6 and its answers, the message box before it, the record handed to
// the event-dialog DLL, the body built from text references, and the
// nesting limit of pop-up macros.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/asyncui.h"
#include "common/duplexdata.h"
#include "common/warningdata.h"
#include "oemui/ui/xml/tests/fake_sheet.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/base/codepage.h"
#include "platform/base/module.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "platform/user/winuser.h"
#include "testsupport/sample_printer.h"
#include "testsupport/system_folder.h"

namespace {

using cvx::testing::AsyncUIAnswer;
using cvx::testing::AsyncUIRequest;

// These signatures must match the exports of the test dialog DLL by hand: GetProcAddress returns
// an untyped pointer, so the compiler cannot check them.
typedef void (*SetAnswerProc)(int);
// Returns the number of dialogs requested since the last take, and sets that count back to 0.
typedef int (*TakeWarningProc)(void*, HANDLE*, HMODULE*);

// Reads four bytes, lowest first, so the record is checked by byte offset and not through the
// struct. The bytes 2C 23 00 00, for example, give 9004.
DWORD Dw(const BYTE* p, size_t off) { return DWORD(p[off] | p[off + 1] << 8 | p[off + 2] << 16 | p[off + 3] << 24); }
// cch counts UTF-16 characters, not bytes, so the offset moves on by two per character. Reading
// ends at the first zero or after cch characters.
std::u16string Str(const BYTE* p, size_t off, size_t cch) {
  std::u16string s;
  for (size_t i = 0; i < cch; ++i) {
    char16_t c = char16_t(p[off + 2 * i] | p[off + 2 * i + 1] << 8);
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

// One document serves all tests of the fixture. message_type is given twice where a macro sets
// both the kind of window and its buttons. What follows the colon of a string_id is added after
// its text: 9002:N and then 9003 give "First line", a line break and "Second", while 9003:T:x
// gives "Second", a tab and a space. A and B show their text before they call each other, so the
// order of the boxes follows the order of the calls.
const char kMacros[] = R"(<macros>
  <macro><name>macro_POP_UP_Ink</name><title>9001</title><icon>MB_ICONWARNING</icon>
    <message_type>MSG_BOX</message_type><message_type>MB_OKCANCEL</message_type>
    <string_id>9002:N</string_id><string_id>9003</string_id><showpopup>MB_OK</showpopup></macro>
  <macro><name>macro_POP_UP_Plain</name><title>9004</title><message_type>MSG_BOX</message_type>
    <string_id>9002</string_id><showpopup>MB_OK</showpopup></macro>
  <macro><name>macro_POP_UP_Dialog</name><title>9004</title><icon>MB_ICONINFORMATION</icon>
    <message_type>MODAL_DLG</message_type><message_type>MB_YESNO</message_type><checkbox_present>TRUE</checkbox_present>
    <dialog_id>612</dialog_id><help_id>5101</help_id><butt1>849</butt1><butt2>850</butt2><reg_name>CVWarnInk</reg_name>
    <string_id>9003:T:x</string_id><showpopup>MB_OK</showpopup></macro>
  <macro><name>macro_POP_UP_Modeless</name><message_type>MODELESS_DLG</message_type><showpopup>MB_OK</showpopup></macro>
  <macro><name>macro_POP_UP_Cut</name><title>9001</title><string_id>9002</string_id><help_id/><title>9004</title></macro>
  <macro><name>macro_POP_UP_A</name><message_type>MSG_BOX</message_type><string_id>9002</string_id>
    <showpopup>MB_OK</showpopup><call>macro_POP_UP_B</call></macro>
  <macro><name>macro_POP_UP_B</name><message_type>MSG_BOX</message_type><string_id>9003</string_id>
    <showpopup>MB_OK</showpopup><call>macro_POP_UP_A</call></macro>
  <macro><name>Caller</name><hide>Duplex</hide><call>macro_POP_UP_Plain</call></macro>
</macros><features/>)";

// Shows pop-ups on an installed sample printer whose component values name the test's dialog DLL
// and its string DLL. Call runs a macro with the sheet's parameters, which carry the printer
// handle. The tests then look at where the request ended up, be it the async host, the message-box
// record or the dialog DLL, and at the answer the rules object kept.
class PopupTest : public cvxtest::SystemFolderTest {
 protected:
  // The base set-up comes first because root_ is used below. A fatal failure in it returns from
  // the base method alone, so it has to be checked here before going on.
  void SetUp() override {
    SystemFolderTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string lib = cvxtest::BuildLibDir();
    cvxtest::SamplePrinterSetup setup;
    setup.componentValues = {{u"Component_F_E", u"cvxtest_warnings.dll"},
                             {u"Component_R_B", u"cvxtest_popup_strings.dll"}};
    setup.modules = {lib + "/cvxtest_warnings.so", lib + "/cvxtest_popup_strings.so"};
    // The installer returns its error as text, so an empty string means success.
    ASSERT_EQ(cvxtest::InstallSamplePrinter(setup, root_ + "/scratch", nullptr), "");
    // OpenPrinterW takes a pointer to writable characters, hence the local copy of the name.
    std::u16string name = cvxtest::kSamplePrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    // This is the one way the printer reaches a macro run through Call. The dialog test expects
    // this very handle to arrive in the DLL.
    sheet_.Param()->hPrinter = printer_;
    ASSERT_TRUE(rules_.BOpen(xmltest::WriteHelperDocument(root_, "popups.xml", kMacros).c_str()));
  }
  // Runs even when SetUp gave up early, so printer_ may still be null. The handle is closed before
  // the base class tears down its part.
  void TearDown() override {
    cvx::testing::ResetAsyncUI();
    if (printer_ != nullptr) ClosePrinter(printer_);
    SystemFolderTest::TearDown();
  }
  void Call(const char16_t* macro) { rules_.BCallMacro(macro, nullptr, sheet_.Param()); }

  HANDLE printer_ = nullptr;
  xmltest::FakeSheet sheet_{{{"Duplex", {u"NONE", u"VERTICAL"}}}};
  CCVXmlRules rules_;
};

TEST_F(PopupTest, VersionSixSendsTheMessageBoxRequestAndKeepsTheAnswer) {
  // The head ends inside the open title element. A case adds the title, the body and the buttons,
  // and the tail closes the rest, so the request is compared whole.
  const std::u16string head =
      u"<?xml version=\"1.0\" ?><asyncPrintUIRequest "
      u"xmlns=\"http://schemas.microsoft.com/2003/print/asyncui/v1/request\"><v1><requestOpen><messageBoxUI><title>";
  const std::u16string tail = u"</messageBoxUI></requestOpen></v1></asyncPrintUIRequest>";
  const std::u16string both = u"<buttons><button buttonID=\"IDOK\"/><button buttonID=\"IDCANCEL\"/></buttons>";
  const std::u16string okOnly = u"<buttons><button buttonID=\"IDOK\"/></buttons>";
  // The escaped title shows that <, &, > and quotes become entities, while the line break in the
  // body is sent as it is. A channel closed without a reply counts as 2, the same as Cancel.
  struct Case {
    const char16_t* macro;
    AsyncUIAnswer answer;
    std::u16string request;
    DWORD result;
  } cases[] = {
      {u"macro_POP_UP_Ink", {AsyncUIAnswer::kReply, u"1"},
       head + u"Paper &lt;&amp;&gt; &quot;Ink&quot;</title><body>First line\nSecond</body>" + both + tail, 1},
      {u"macro_POP_UP_Ink", {AsyncUIAnswer::kReply, u"2"},
       head + u"Paper &lt;&amp;&gt; &quot;Ink&quot;</title><body>First line\nSecond</body>" + both + tail, 2},
      {u"macro_POP_UP_Ink", {AsyncUIAnswer::kCloseChannel, u""},
       head + u"Paper &lt;&amp;&gt; &quot;Ink&quot;</title><body>First line\nSecond</body>" + both + tail, 2},
      // MSG_BOX alone leaves the button set at MB_OK: IDOK only.
      {u"macro_POP_UP_Plain", {AsyncUIAnswer::kReply, u"1"},
       head + u"Warning</title><body>First line</body>" + okOnly + tail, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(cvx::base::WideToUtf8(c.macro));
    // The handler captures its own copy, so it does not depend on the table row after this turn of
    // the loop.
    AsyncUIAnswer answer = c.answer;
    cvx::testing::SetAsyncUIHostHandler([answer](const AsyncUIRequest&) { return answer; });
    // Two rows in succession expect 2. Without this reset, the answer of the earlier one could
    // pass for that of the later one.
    rules_.VSetPopupAnswer(0);
    Call(c.macro);
    // The host must have finished before its requests are collected.
    cvx::testing::WaitForAsyncUIHost();
    std::vector<AsyncUIRequest> requests = cvx::testing::TakeAsyncUIRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, c.request);
    EXPECT_TRUE(requests[0].bidirectional);
    EXPECT_TRUE(requests[0].record.empty());
    EXPECT_EQ(requests[0].printer, cvxtest::kSamplePrinter);
    EXPECT_EQ(rules_.DWPopupAnswer(), c.result);
  }
}

TEST_F(PopupTest, BeforeVersionSixAMessageBoxAsks) {
  cvx::testing::SetOsVersion(5, 1, 2600);
  // Discards boxes recorded earlier, so that the count below covers this macro alone.
  cvx::testing::TakeMessageBoxes();
  // The answer has to be queued first, because the box is answered while the macro is running.
  cvx::testing::PushMessageBoxAnswer(IDCANCEL);
  Call(u"macro_POP_UP_Ink");
  std::vector<cvx::testing::MessageBoxRecord> boxes = cvx::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The caption is the raw resource text: entities belong to the XML request and are not used
  // here.
  EXPECT_EQ(boxes[0].caption, u"Paper <&> \"Ink\"");
  EXPECT_EQ(boxes[0].text, u"First line\nSecond");
  // The icon and the button set come from separate elements of the macro and are combined into one
  // type value. The request of version 6 carries no icon.
  EXPECT_EQ(boxes[0].type, UINT(MB_ICONWARNING | MB_OKCANCEL));
  EXPECT_EQ(rules_.DWPopupAnswer(), DWORD(IDCANCEL));
  EXPECT_TRUE(cvx::testing::TakeAsyncUIRequests().empty());
}

TEST_F(PopupTest, DialogKindsGoToTheEventDialogDllWithTheWholeRecord) {
  // The copy in the driver directory, which the engine loads too.
  HMODULE events = HLoadEventsModule(printer_);
  ASSERT_NE(events, nullptr);
  // The answer and the last record are globals of the DLL, so the test has to reach them in the
  // same loaded module that the engine calls.
  auto setAnswer = reinterpret_cast<SetAnswerProc>(GetProcAddress(events, "CvxTestSetWarningAnswer"));
  auto take = reinterpret_cast<TakeWarningProc>(GetProcAddress(events, "CvxTestTakeWarning"));
  ASSERT_NE(setAnswer, nullptr);
  ASSERT_NE(take, nullptr);
  // With null pointers nothing is copied out; the call just sets the count back to 0.
  take(nullptr, nullptr, nullptr);
  setAnswer(IDYES);
  Call(u"macro_POP_UP_Dialog");
  // 2612 bytes is the whole record: the module name at offset 2100 plus 256 characters of two
  // bytes. The DLL copies its full struct through a bare pointer, so the buffer must not be
  // smaller. The 0xCC filling makes bytes that were not written stand out from real zeros.
  std::vector<BYTE> record(2612, 0xCC);
  HANDLE printer = nullptr;
  // Starts non-null, so that the null checked below must have come from the DLL.
  HMODULE freeLater = reinterpret_cast<HMODULE>(1);
  ASSERT_EQ(take(record.data(), &printer, &freeLater), 1);
  const BYTE* r = record.data();
  EXPECT_EQ(Dw(r, 0), 1u);        // active
  EXPECT_EQ(Dw(r, 4), 9004u);     // title
  EXPECT_EQ(Dw(r, 8), 64u);       // MB_ICONINFORMATION
  EXPECT_EQ(Dw(r, 12), 1u);       // MODAL_DLG
  EXPECT_EQ(Dw(r, 16), 4u);       // MB_YESNO
  // The body field holds 1024 characters, 2048 bytes from offset 20, which puts the help id at
  // 2068.
  EXPECT_EQ(Str(r, 20, 1024), u"Second\t ");
  EXPECT_EQ(Dw(r, 2068), 5101u);  // help
  EXPECT_EQ(Dw(r, 2072), 1u);     // check box
  EXPECT_EQ(Dw(r, 2076), 612u);   // dialog template
  for (size_t i = 2080; i < 2092; ++i) EXPECT_EQ(r[i], 0) << i;
  EXPECT_EQ(Dw(r, 2092), 849u);
  EXPECT_EQ(Dw(r, 2096), 850u);
  // The module is recorded with a directory in front of its name, not as a bare file name.
  std::u16string module = Str(r, 2100, 256);
  EXPECT_NE(module.find(u"cvxtest_popup_strings.dll"), std::u16string::npos) << cvx::base::WideToUtf8(module);
  EXPECT_NE(module.find(u"\\"), std::u16string::npos);
  EXPECT_EQ(printer, printer_);
  EXPECT_EQ(freeLater, nullptr);
  // What the DLL returns becomes the pop-up's answer unchanged.
  EXPECT_EQ(rules_.DWPopupAnswer(), DWORD(IDYES));

  // The DLL shows nothing for a modeless pop-up; it answers 0.
  setAnswer(0);
  Call(u"macro_POP_UP_Modeless");
  ASSERT_EQ(take(record.data(), nullptr, nullptr), 1);
  EXPECT_EQ(Dw(r, 12), 2u);
  // The 0 has to replace the IDYES kept from the dialog before.
  EXPECT_EQ(rules_.DWPopupAnswer(), 0u);
  EXPECT_TRUE(cvx::testing::TakeAsyncUIRequests().empty());
  // Gives back the reference taken by HLoadEventsModule above.
  FreeLibrary(events);
}

TEST_F(PopupTest, AnEmptyChildEndsThePopupMacro) {
  // The empty help_id stands before a second title, which is therefore not reached, so 9001 stays.
  // The body is filled as soon as its string_id is read, without waiting for a showpopup.
  Call(u"macro_POP_UP_Cut");
  EXPECT_EQ(rules_.m_Warning.iTitleId, 9001);
  EXPECT_EQ(std::u16string(rules_.m_Warning.szBody), u"First line");
}

// A and B take turns, three boxes each, until the seventh nested macro is refused. Pop-up macros
// have a depth counter of their own, and it has to return to 0 along with the general one.
TEST_F(PopupTest, ACyclicPairOfPopupMacrosShowsSixAndEnds) {
  cvx::testing::SetOsVersion(5, 1, 2600);
  cvx::testing::TakeMessageBoxes();
  Call(u"macro_POP_UP_A");
  std::vector<cvx::testing::MessageBoxRecord> boxes = cvx::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 6u);
  EXPECT_EQ(boxes[0].text, u"First line");
  EXPECT_EQ(boxes[1].text, u"Second");
  EXPECT_EQ(rules_.m_wPopupDepth, 0);
  EXPECT_EQ(rules_.m_wMacroDepth, 0);
  // The next one runs in full again.
  rules_.BRunPopupMacro(u"macro_POP_UP_B", printer_);
  // Entered directly, with a printer handle and no sheet, the cycle gets its full six runs again.
  EXPECT_EQ(cvx::testing::TakeMessageBoxes().size(), 6u);
}

TEST_F(PopupTest, APopupCallInAMacroShowsTheCalledPopup) {
  cvx::testing::SetOsVersion(5, 1, 2600);
  cvx::testing::TakeMessageBoxes();
  // An ordinary macro does its own verb first and then calls a pop-up by name, so both the hidden
  // item and the box must show.
  Call(u"Caller");
  EXPECT_TRUE(sheet_.Item("Duplex").Flags & OPTIF_HIDE);
  std::vector<cvx::testing::MessageBoxRecord> boxes = cvx::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Warning");
}

TEST_F(PopupTest, ChannelKindsOfTheSender) {
  std::u16string text = BuildMessageBoxRequest(u"t", u"b", MB_OK);
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  // The length is in bytes and includes the terminating zero.
  const ULONG cb = ULONG((text.size() + 1) * sizeof(WCHAR));
  cvx::testing::SetAsyncUIHostHandler([](const AsyncUIRequest&) { return AsyncUIAnswer{AsyncUIAnswer::kReply, u"1"}; });
  // "BIDI" in capitals and "unidi" in lower case are both accepted. The kind decides whether the
  // request is recorded as bidirectional.
  EXPECT_TRUE(BSendAsyncUIRequest(cvxtest::kSamplePrinter, u"BIDI", bytes, cb, nullptr));
  EXPECT_TRUE(BSendAsyncUIRequest(cvxtest::kSamplePrinter, u"unidi", bytes, cb, nullptr));
  cvx::testing::WaitForAsyncUIHost();
  std::vector<AsyncUIRequest> requests = cvx::testing::TakeAsyncUIRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].bidirectional);
  EXPECT_FALSE(requests[1].bidirectional);
  // Any other kind opens no channel; an unknown printer has none.
  EXPECT_FALSE(BSendAsyncUIRequest(cvxtest::kSamplePrinter, u"both", bytes, cb, nullptr));
  EXPECT_FALSE(BSendAsyncUIRequest(u"No Such Printer", u"bidi", bytes, cb, nullptr));
  cvx::testing::WaitForAsyncUIHost();
  // The two refused sends must leave no request behind at the host.
  EXPECT_TRUE(cvx::testing::TakeAsyncUIRequests().empty());
}

TEST(MessageBoxRequest, LongTextsAreCutWithinTheBufferAndKeepTheirEnd) {
  // Each < becomes the four characters &lt;, so this title alone would need 12000 characters
  // uncut.
  std::u16string title(3000, u'<');
  std::u16string body(3000, u'b');
  std::u16string text = BuildMessageBoxRequest(title.c_str(), body.c_str(), MB_YESNO);
  EXPECT_LE(text.size(), CV_ASYNC_MESSAGEBOX_MAX_CCH);
  const std::u16string end = u"</messageBoxUI></requestOpen></v1></asyncPrintUIRequest>";
  // Keeps the subtraction below from wrapping if the text were shorter than its ending.
  ASSERT_GE(text.size(), end.size());
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
  // Whole entities only.
  size_t open = text.find(u"<title>") + 7, close = text.find(u"</title>");
  // The kept title holds entities and no raw <, so the first closing tag found is the real end.
  std::u16string kept = text.substr(open, close - open);
  // Every kept entity has four characters, so a remainder would mean that one was cut in the
  // middle.
  EXPECT_EQ(kept.size() % 4, 0u);
  for (size_t i = 0; i < kept.size(); i += 4) EXPECT_EQ(kept.substr(i, 4), u"&lt;");
  // The buttons follow the body, so finding one shows that the long texts did not push them out.
  EXPECT_NE(text.find(u"buttonID=\"IDCANCEL\""), std::u16string::npos);
}

}  // namespace
