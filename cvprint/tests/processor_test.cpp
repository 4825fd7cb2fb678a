// The print processor's exports: datatypes, the handle and its parameters,
// capabilities, control of a job; RAW despooling with its form-feed rules
// and the TEXT line filling.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cvprint/processor.h"
#include "cvprint/rawtext.h"
#include "cvprint/tests/processor_fixture.h"

namespace {

using namespace cvx::cvprint;
using Strings = std::vector<std::string>;

TEST(ProcessorExports, DatatypeEnumerationPacksNamesBehindTheArray) {
  // Eight DATATYPES_INFO_1W entries of 8 bytes, and the names with their
  // terminators: RAW 4, RAW [FF appended] 18, RAW [FF auto] 14, four
  // NT EMF 1.00x of 13 each and TEXT 5 characters, 93 in all.
  const DWORD kNeeded = 8 * 8 + 93 * 2;
  // count starts at 7 so that the 0 expected further down can only come from a failed call
  // clearing it. The first call has no place for the needed size and fails outright. The second is
  // one byte short, 249 of the 250 bytes that 8 * 8 + 93 * 2 gives, and must report the full size,
  // so a caller can allocate that amount and ask again.
  DWORD needed = 0, count = 7;
  EXPECT_FALSE(EnumPrintProcessorDatatypesW(nullptr, nullptr, 1, nullptr, 0, nullptr, &count));
  std::vector<BYTE> buf(kNeeded);
  SetLastError(0);
  EXPECT_FALSE(EnumPrintProcessorDatatypesW(nullptr, nullptr, 1, buf.data(), kNeeded - 1, &needed, &count));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(needed, kNeeded);
  EXPECT_EQ(count, 0u);
  ASSERT_TRUE(EnumPrintProcessorDatatypesW(nullptr, nullptr, 1, buf.data(), kNeeded, &needed, &count));
  ASSERT_EQ(count, 8u);
  auto* info = reinterpret_cast<DATATYPES_INFO_1W*>(buf.data());
  const char16_t* names[] = {u"RAW",          u"RAW [FF appended]", u"RAW [FF auto]", u"NT EMF 1.003",
                             u"NT EMF 1.006", u"NT EMF 1.007",      u"NT EMF 1.008",  u"TEXT"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(std::u16string(info[i].pName), names[i]);
  // The first name is the last one in the buffer.
  EXPECT_EQ(reinterpret_cast<BYTE*>(info[0].pName), buf.data() + kNeeded - 8);
}

// Each case gives a parameter string, the expected result code and the value. An entry counts only
// when a semicolon ends it, so "COPIES=3" yields 232. A space may follow the equals sign but not
// precede it, case is ignored, and a longer name that begins with the wanted one, such as COPIESX,
// also matches. An entry whose value is no number is passed over, so "COPIES=x3;COPIES=5;" gives
// 5, and a number too large for a LONG stops at 0x7FFFFFFF.
TEST(ProcessorExports, ParametersAreReadAsTheQueueWritesThem) {
  struct Case {
    const char16_t* parameters;
    WORD result;
    LONG value;
  } cases[] = {
      {u"COPIES=3;", 0, 3},         {u"COPIES=3", 232, 0},     {u"COPIES =3;", 232, 0},
      {u"COPIES= 3;", 0, 3},        {u"COPIESX=3;", 0, 3},     {u"copies=3;", 0, 3},
      {u"TABS=4;COPIES=12;", 0, 12}, {u"COPIES=x3;COPIES=5;", 0, 5}, {u"COPIES=7 x;", 232, 0},
      {u"COPIES=99999999999999;", 0, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parameters, c.parameters + std::char_traits<char16_t>::length(c.parameters)));
    LONG value = 0;
    DWORD cb = sizeof value;
    EXPECT_EQ(BParseProcessorParameters(c.parameters, u"COPIES", REG_DWORD, &cb, &value), c.result);
    // The size is an output as well: 4 after a value was stored and 0 after a failure. The value
    // itself is compared only on success, as nothing is promised about it otherwise.
    EXPECT_EQ(cb, c.result ? 0u : 4u);
    if (!c.result) {
      EXPECT_EQ(value, c.value);
    }
  }
  LONG value = 0;
  // Three bytes cannot hold a REG_DWORD, so the call fails before the valid entry is of use and
  // sets the size to 0. The size is put back to 4 afterwards so that the null string is the only
  // thing wrong in the last call.
  DWORD cb = 3;
  EXPECT_EQ(BParseProcessorParameters(u"COPIES=3;", u"COPIES", REG_DWORD, &cb, &value), 122);
  EXPECT_EQ(cb, 0u);
  cb = 4;
  EXPECT_EQ(BParseProcessorParameters(nullptr, u"COPIES", REG_DWORD, &cb, &value), 87);
}

// The full set of copies, pages per side and page order is offered only for an EMF type on a
// printer with attributes 0x40. Adding 0x10 or 0x1000, or having 0x2 instead, brings an EMF job
// down to one copy, one page per side and order 0. RAW and TEXT keep unlimited copies whatever the
// attributes here, but get no layout choices.
TEST(ProcessorExports, CapabilitiesFollowTheDatatypeAndThePrinter) {
  struct Case {
    const char16_t* datatype;
    DWORD attributes;
    DWORD result, copies, nup, order;
  } cases[] = {
      {u"NT EMF 1.006", 0x40, 0, 0xFFFFFFFF, 0x812B, 3},
      {u"NT EMF 1.008", 0x50, 0, 1, 1, 0},
      {u"nt emf 1.007", 0x2, 0, 1, 1, 0},
      {u"NT EMF 1.006", 0x1040, 0, 1, 1, 0},
      {u"RAW [FF auto]", 0x50, 0, 0xFFFFFFFF, 1, 0},
      {u"TEXT", 0, 0, 0xFFFFFFFF, 1, 0},
      {u"NT EMF 1.003", 0x40, 1804, 0, 0, 0},
      {u"PSCRIPT1", 0x40, 1804, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.datatype, c.datatype + std::char_traits<char16_t>::length(c.datatype)));
    BYTE buf[16] = {};
    DWORD needed = 0;
    std::u16string name = c.datatype;
    EXPECT_EQ(GetPrintProcessorCapabilities(name.data(), c.attributes, buf, sizeof buf, &needed), c.result);
    // The needed size is 16 even for a refused datatype. The buffer is read only after a success,
    // as four DWORDs: the level 1, the pages per side, the order and the copies.
    EXPECT_EQ(needed, 16u);
    if (c.result) continue;
    DWORD v[4];
    memcpy(v, buf, sizeof v);
    EXPECT_EQ(v[0], 1u);
    EXPECT_EQ(v[1], c.nup);
    EXPECT_EQ(v[2], c.order);
    EXPECT_EQ(v[3], c.copies);
  }
  // Fifteen bytes is one short of the structure and gives 234, a result distinct from the 87 for a
  // null datatype.
  BYTE buf[16];
  DWORD needed = 0;
  std::u16string emf = u"NT EMF 1.006";
  EXPECT_EQ(GetPrintProcessorCapabilities(emf.data(), 0x40, buf, 15, &needed), 234u);
  EXPECT_EQ(GetPrintProcessorCapabilities(nullptr, 0x40, buf, 16, &needed), 87u);
}

// Opens the print processor by direct calls, so a test can look into the handle's data. Open
// passes pointers to local strings that are gone when it returns, so whatever a test reads from
// the handle later, such as the document name, must be the handle's own copy. The document path
// mixes both kinds of slash so that cutting it down to its tail is tried on each.
class ProcessorHandleTest : public cvprinttest::ProcessorPrinterTest {
 protected:
  HANDLE Open(const char16_t* datatype, const char16_t* parameters = u"", PDEVMODEW devmode = nullptr) {
    std::u16string printer = cvxtest::kSamplePrinter, type = datatype, params = parameters, doc = u"C:\\Docs/a\\Report";
    PRINTPROCESSOROPENDATA od{devmode, type.data(), params.data(), doc.data(), 17, nullptr, printer.data()};
    return OpenPrintProcessor(printer.data(), &od);
  }
};

// The index is the datatype's position in the enumeration, found without regard to case: "raw [ff
// AUTO]" is 2 and TEXT is 7. NT EMF 1.003 is enumerated but refused here. COPIES=0 or an entry
// without its semicolon leaves one copy, and 4000000000 is cut to 32767. TABS counts for TEXT
// only, so the NT EMF 1.008 case keeps 8 although it asks for 4, and TABS=0 also falls back to 8.
TEST_F(ProcessorHandleTest, OpenTakesTheDatatypeTheParametersAndTheDocumentTail) {
  struct Case {
    const char16_t* datatype;
    const char16_t* parameters;
    DWORD error;  // 0: opens
    DWORD index, copies, tabs;
  } cases[] = {
      {u"raw [ff AUTO]", u"COPIES=3;", 0, 2, 3, 8},
      {u"RAW", u"COPIES=3", 0, 0, 1, 8},
      {u"RAW", u"COPIES=0;", 0, 0, 1, 8},
      {u"RAW", u"COPIES=4000000000;", 0, 0, 32767, 8},
      {u"TEXT", u"TABS=0;", 0, 7, 1, 8},
      {u"TEXT", u"TABS=4;COPIES=2;", 0, 7, 2, 4},
      {u"NT EMF 1.008", u"TABS=4;COPIES=2;", 0, 6, 2, 8},
      {u"NT EMF 1.003", u"", ERROR_INVALID_DATATYPE, 0, 0, 0},
      {u"PSCRIPT1", u"", ERROR_INVALID_DATATYPE, 0, 0, 0},
      {u"", u"", ERROR_INVALID_PARAMETER, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.datatype, c.datatype + std::char_traits<char16_t>::length(c.datatype)));
    // The last error is cleared for each case so that the code checked after a refusal was set by
    // this call and not left by an earlier one.
    SetLastError(0);
    HANDLE h = Open(c.datatype, c.parameters);
    if (c.error) {
      EXPECT_EQ(h, nullptr);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    ASSERT_NE(h, nullptr) << GetLastError();
    auto* p = static_cast<CVPROCESSORDATA*>(h);
    EXPECT_EQ(p->dwDatatype, c.index);
    EXPECT_EQ(p->dwCopies, c.copies);
    EXPECT_EQ(p->dwTabSize, c.tabs);
    EXPECT_EQ(std::u16string(p->pszDocumentName), u"Report");
    EXPECT_EQ(p->dwJobId, 17u);
    EXPECT_TRUE(ClosePrintProcessor(h));
  }
  EXPECT_EQ(OpenPrintProcessor(nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// Copies requested in the parameters are dropped for a printer with the direct attribute, for RAW
// and EMF alike. The attribute must be stored before the processor is opened, because the copy
// count is settled at that point.
TEST_F(ProcessorHandleTest, CopiesOnADirectPrinterAreOne) {
  HANDLE printer = nullptr;
  std::u16string name = cvxtest::kSamplePrinter;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &all));
  DWORD needed = 0;
  // The first call only asks for the size. The level 2 data is then read whole, changed in one
  // field and written back, so the printer's other settings stay as they were.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(printer, 2, buf.data(), needed, &needed));
  reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->Attributes |= PRINTER_ATTRIBUTE_DIRECT;
  ASSERT_TRUE(SetPrinterW(printer, 2, buf.data(), 0)) << GetLastError();
  ClosePrinter(printer);
  for (const char16_t* type : {u"RAW", u"NT EMF 1.006"}) {
    HANDLE h = Open(type, u"COPIES=3;");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(static_cast<CVPROCESSORDATA*>(h)->dwCopies, 1u);
    ClosePrintProcessor(h);
  }
}

// The pause event is signalled while the job may run and unsignalled while it is paused. A zero
// wait therefore times out after a pause and succeeds at once after a resume, without the test
// blocking.
TEST_F(ProcessorHandleTest, ControlPausesResumesAndCancels) {
  HANDLE h = Open(u"NT EMF 1.006");
  ASSERT_NE(h, nullptr);
  auto* p = static_cast<CVPROCESSORDATA*>(h);
  EXPECT_TRUE(ControlPrintProcessor(h, JOB_CONTROL_PAUSE));
  EXPECT_TRUE(p->BPaused());
  EXPECT_EQ(WaitForSingleObject(p->hPauseEvent, 0), DWORD(WAIT_TIMEOUT));
  EXPECT_TRUE(ControlPrintProcessor(h, JOB_CONTROL_RESUME));
  EXPECT_FALSE(p->BPaused());
  EXPECT_EQ(WaitForSingleObject(p->hPauseEvent, 0), DWORD(WAIT_OBJECT_0));
  // A cancel wakes a paused job, which then sees the abort.
  EXPECT_TRUE(ControlPrintProcessor(h, JOB_CONTROL_PAUSE));
  EXPECT_TRUE(ControlPrintProcessor(h, JOB_CONTROL_CANCEL));
  EXPECT_TRUE(p->BAborted());
  EXPECT_FALSE(p->BPaused());
  EXPECT_EQ(WaitForSingleObject(p->hPauseEvent, 0), DWORD(WAIT_OBJECT_0));
  // RESTART is not one of the commands the processor takes, so it returns FALSE, and the handle
  // can still be closed normally.
  EXPECT_FALSE(ControlPrintProcessor(h, JOB_CONTROL_RESTART));
  EXPECT_TRUE(ClosePrintProcessor(h));
  SetLastError(0);
  // A zeroed block of the handle's size is turned away with ERROR_INVALID_HANDLE. It lives on the
  // stack, so an attempt to free it as a handle would be fatal.
  BYTE junk[sizeof(CVPROCESSORDATA)] = {};
  EXPECT_FALSE(ClosePrintProcessor(junk));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// The scanner takes one byte at a time and dwLast holds the kind of the last thing that counted.
// Bytes that belong to an escape sequence leave it alone: after ESC K with the count 03 00, low
// byte first, three 0C bytes are data, so "\f" before them still decides and "x" before them gives
// kRawEndData. Likewise ESC X takes two more bytes, so "ab" changes nothing while the "c" in "abc"
// is text.
TEST(RawScanner, FormFeedDecisionFollowsTheEndOfTheData) {
  struct Case {
    std::string data;
    DWORD last;
  } cases[] = {
      {"abc\f", kRawEndFormFeed},
      {"abc", kRawEndData},
      {"abc\x1b" "E", kRawEndReset},
      {"abc\x1bo", kRawEndKind4},
      {std::string("\f\x1bK\x03\x00\x0c\x0c\x0c", 8), kRawEndFormFeed},  // counted bytes are data
      {std::string("x\x1bK\x03\x00\x0c\x0c\x0c", 8), kRawEndData},
      {"\f\x1b&", kRawEndFormFeed},  // not a sequence: '&' is consumed
      {"\f\x1b&l", kRawEndData},     // ... and what follows is text
      {std::string("\f\x1b" "B\x0c\x41\x00", 6), kRawEndFormFeed},
      {std::string("\f\x1b" "B\x0c\x41\x00x", 7), kRawEndData},
      {"\f\x1b[C\x02\x00zz", kRawEndFormFeed},
      {"\f\x1b[Czz", kRawEndFormFeed},  // a 16-bit count of 0x7A7A bytes still running
      {"\f\x1bXab", kRawEndFormFeed},
      {"\f\x1bXabc", kRawEndData},
      {"\f\x1b[?x", kRawEndData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    // The scan state carries an unfinished sequence from byte to byte, so each case needs a fresh
    // one.
    CVRAWSCAN scan;
    for (char ch : c.data) VScanRawForFormFeed(&scan, static_cast<BYTE>(ch));
    EXPECT_EQ(scan.dwLast, c.last);
  }
}

// The auto type adds a form feed only when the data ends in text, not after a form feed or ESC E.
// The appended type adds one even after a form feed, so "abc\f" becomes "abc\f\f", but not after
// ESC o. Plain RAW passes the data on unchanged.
TEST_F(ProcessorHandleTest, RawJobsGetTheirFormFeedThroughTheSpooler) {
  struct Case {
    const char16_t* datatype;
    std::string data, port;
  } cases[] = {
      {u"RAW [FF auto]", "abc\f", "abc\f"},
      {u"RAW [FF auto]", "abc", "abc\f"},
      {u"RAW [FF auto]", "abc\x1b" "E", "abc\x1b" "E"},
      {u"RAW [FF appended]", "abc\f", "abc\f\f"},
      {u"RAW [FF appended]", "abc\x1bo", "abc\x1bo"},
      {u"RAW", "abc", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    // The port file is removed first so that the comparison sees the output of this job alone.
    std::remove(PortPath().c_str());
    PrintRaw(c.datatype, c.data);
    EXPECT_EQ(PortOutput(), c.port);
  }
  // With two copies the form feed belongs to each copy, not to the end of the job: "ab" comes out
  // as "ab\fab\f".
  SetParameters(u"COPIES=2;");
  std::remove(PortPath().c_str());
  PrintRaw(u"RAW [FF auto]", "ab");
  EXPECT_EQ(PortOutput(), "ab\fab\f");
}

TEST_F(ProcessorHandleTest, TextJobsPrintLinesAndPagesThroughAPrinterDC) {
  struct Case {
    const char* name;
    DWORD noTranslation;  // printer data "Winprint_TextNoTranslation"; 2: none
    std::string data;
    Strings lines;  // sheet sides and texts: "<text>@<line>", "+" when not at the left edge
  } cases[] = {
      {"default", 2, "ab\tc\r\nline2\fpage2", {"page", "ab      c@0", "line2@1", "send", "page", "page2@0", "send"}},
      // Without translation a line feed goes down without returning.
      {"no translation", 1, "ab\ncd", {"page", "ab@0", "cd@1+", "send"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_->Reset();
    // The value stays in the printer's data for the cases that follow, so the case that relies on
    // its absence has to come first.
    if (c.noTranslation != 2) SetPrinterDword(u"Winprint_TextNoTranslation", c.noTranslation);
    DWORD id = PrintRaw(u"TEXT", c.data);
    EXPECT_EQ(JobStatus(id), DWORD(JOB_STATUS_PRINTED));
    Strings got;
    int lineHeight = 0;
    for (const std::string& e : state_->events) {
      if (e.rfind("page ", 0) == 0) got.push_back("page");
      if (e == "send") got.push_back("send");
      if (e.rfind("text ", 0) != 0) continue;
      // The coordinates follow the last space, as "x,y". Searching from the end keeps spaces
      // inside the text out of the way, and stoi stops at the comma when it reads x.
      size_t space = e.rfind(' ');
      int x = std::stoi(e.substr(space + 1)), y = std::stoi(e.substr(e.find(',', space) + 1));
      if (y > 0 && !lineHeight) lineHeight = y;
      got.push_back(e.substr(5, space - 5) + "@" + std::to_string(lineHeight ? y / lineHeight : 0) + (x > 0 ? "+" : ""));
    }
    EXPECT_EQ(got, c.lines);
  }
}

// The sample printer starts printing at once: a RAW or TEXT job goes to the
// print processor as the application starts its document, and the processor
// prints what is written so far and waits for the rest. The port gets the
// job once its document has ended; a job cancelled while it is written
// leaves nothing at the port and no job.
TEST_F(ProcessorHandleTest, RawAndTextJobsPrintWhileTheyAreWritten) {
  struct Case {
    const char16_t* datatype;
    bool cancel;
  } cases[] = {{u"RAW", false}, {u"TEXT", false}, {u"RAW", true}, {u"TEXT", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.datatype == std::u16string(u"RAW") ? "RAW" : "TEXT") + (c.cancel ? " cancelled" : ""));
    state_->Reset();
    std::remove(PortPath().c_str());
    HANDLE h = OpenPrinter(PRINTER_ACCESS_USE);
    std::u16string doc = u"Written", type = c.datatype;
    DOC_INFO_1W info{doc.data(), nullptr, type.data()};
    const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(id, 0u) << GetLastError();
    // Returns the outcome instead of checking it, so that the caller can use ASSERT_TRUE and leave
    // the test when a write fails.
    auto write = [&](const std::string& data) {
      DWORD written = 0;
      return WritePrinter(h, const_cast<char*>(data.data()), static_cast<DWORD>(data.size()), &written) != FALSE;
    };
    ASSERT_TRUE(write("first\r\n"));
    cvx::spooler::JobInfo job;
    ASSERT_TRUE(cvx::spooler::GetJobInfo(id, &job));
    // what the processor printed of the job so far
    const std::string output = job.spoolFile.substr(0, job.spoolFile.size() - 4) + ".OUT";
    bool printing = false;
    // The processor works on its own thread, so the state is polled, up to 1000 times with 10 ms
    // between tries. For RAW the output file must also hold exactly the first line, since the
    // printing status alone does not show that the data got through.
    for (int i = 0; i < 1000 && !printing; ++i) {
      printing = (JobStatus(id) & JOB_STATUS_PRINTING) &&
                 (c.datatype != std::u16string(u"RAW") || cvxtest::ReadAll(output) == "first\r\n");
      if (!printing) Sleep(10);
    }
    ASSERT_TRUE(printing) << "the processor has the job while it is written";
    // Both bits are set together because the document is still open while the processor already
    // reads it.
    EXPECT_EQ(JobStatus(id), DWORD(JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING));
    EXPECT_FALSE(fs::exists(PortPath())) << "nothing reaches the port before the document ends";
    if (c.cancel) {
      ASSERT_TRUE(SetJobW(h, id, 0, nullptr, JOB_CONTROL_CANCEL));
      // The writer learns of the cancel here: ending the document of a cancelled job fails.
      EXPECT_FALSE(EndDocPrinter(h));
    } else {
      ASSERT_TRUE(write("second\r\n"));
      ASSERT_TRUE(EndDocPrinter(h));
    }
    ClosePrinter(h);
    // The port and the job may be looked at only after the job's threads have finished, or the
    // checks would race with the processor.
    cvx::spooler::WaitForJobThreads();
    if (c.cancel) {
      EXPECT_FALSE(fs::exists(PortPath())) << PortOutput();
      EXPECT_EQ(JobStatus(id), 0xFFFFFFFF) << "a cancelled job is gone";
      continue;
    }
    EXPECT_EQ(JobStatus(id), DWORD(JOB_STATUS_PRINTED));
    if (c.datatype == std::u16string(u"RAW")) {
      EXPECT_EQ(PortOutput(), "first\r\nsecond\r\n");
      continue;
    }
    Strings texts;
    for (const std::string& e : state_->events)
      if (e.rfind("text ", 0) == 0) texts.push_back(e.substr(5, e.rfind(' ') - 5));
    EXPECT_EQ(texts, (Strings{"first", "second"}));
  }
}

// Under both flags a CR also feeds the line and the LF after it is absorbed, so "ab\r\ncd" gives
// two segments, while without flags CR and LF end a segment each. A tab can cross the edge: at 4
// columns "a\tb" needs seven spaces to reach column 8, of which three fill the first line and four
// the second, and "b" follows.
TEST(TextLines, SegmentsEndAtLineBreaksTabsAndTheEdge) {
  struct Case {
    std::string input;
    DWORD flags;  // the line state at the start
    int column, columns, tab;
    std::vector<std::string> segments;  // text and the ending: | CR, / LF, ^ FF, > wrap, . chunk used up
  } cases[] = {
      {"ab\r\ncd", kTextCrImpliesLf | kTextLfImpliesCr, 0, 80, 8, {"ab|/", "cd."}},
      {"ab\r\ncd", 0, 0, 80, 8, {"ab|", "/", "cd."}},
      {"ab\ncd", kTextLfImpliesCr, 0, 80, 8, {"ab|/", "cd."}},
      {"\tx", kTextCrImpliesLf | kTextLfImpliesCr, 6, 80, 8, {"  x."}},
      {"abcdef", kTextCrImpliesLf | kTextLfImpliesCr, 0, 4, 8, {"abcd|/", "ef."}},
      {"ab\fcd", kTextCrImpliesLf | kTextLfImpliesCr, 0, 80, 8, {"ab^", "cd."}},
      {"a\tb", kTextCrImpliesLf | kTextLfImpliesCr, 0, 4, 8, {"a   |/", "    |/", "b."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // One state serves all calls of a case, because a CR at the end of one segment decides what an
    // LF at the start of the next one means.
    CVTEXTLINE st;
    st.dwFlags = c.flags;
    const BYTE* pos = reinterpret_cast<const BYTE*>(c.input.data());
    const BYTE* end = pos + c.input.size();
    int column = c.column;
    std::vector<std::string> got;
    // The guard ends the loop if a call ever returns a position without moving on. The 128-byte
    // line is enough because no case has more than 80 columns.
    for (int guard = 0; guard < 20; ++guard) {
      BYTE line[128];
      int count = 0;
      const BYTE* next = IGetTextLineEnd(pos, end, line, column, c.columns, c.tab, CP_ACP, &count, &st);
      std::string s(reinterpret_cast<char*>(line), count);
      // The column goes into the next call since tab stops and the edge are counted from the left
      // margin. A CR or a form feed sets it back to 0, but a line feed alone does not.
      column += count;
      if (st.dwFlags & kTextCarriageReturn) s += "|", column = 0;
      if (st.dwFlags & kTextLineFeed) s += "/";
      if (st.dwFlags & kTextFormFeed) s += "^", column = 0;
      if (!next) s += ".";
      if (!s.empty()) got.push_back(s);
      if (!next) break;
      pos = next;
    }
    EXPECT_EQ(got, c.segments);
  }
}

}  // namespace
