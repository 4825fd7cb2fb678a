// The print-processor host: a queued job despooled through its queue's
// processor module on a job thread, the processor's calls in order, pause,
// resume and cancel from another thread, failures kept on the job, and a
// job printed while the application still spools it.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/base/sync.h"
#include "platform/gdi/emfspool.h"
#include "platform/gdi/wingdi.h"
#include "platform/spooler/tests/spooler_fixture.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace spooler_test {
namespace {

const std::string kData = "0123456789abcdefghij";  // three chunks of the test processor

// The lines the test processor logged so far.
std::vector<std::string> ProcessorLog() {
  WCHAR dir[MAX_PATH];
  DWORD needed = 0;
  if (!GetPrintProcessorDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed)) return {};
  std::istringstream in(ReadAll(cvx::base::NativePath(dir) + "/cvxtest_printproc.log"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether the test processor logs `line` within ten seconds.
bool ProcessorLogs(const std::string& line) {
  for (int i = 0; i < 1000; ++i) {
    const std::vector<std::string> log = ProcessorLog();
    if (std::find(log.begin(), log.end(), line) != log.end()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// An application's document on the printer's DC, page by page.
struct Document {
  HDC dc = nullptr;
  int job = 0;
  explicit Document(const char16_t* printer) {
    dc = CreateDCW(nullptr, printer, nullptr, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"Spooled", nullptr, nullptr, 0};
    job = dc ? StartDocW(dc, &di) : 0;
  }
  ~Document() {
    if (dc) DeleteDC(dc);
  }
  bool StartPage() { return ::StartPage(dc) > 0 && Rectangle(dc, 100, 200, 301, 401); }
  bool EndPage() { return ::EndPage(dc) > 0; }
};

// A program of its own working on the test's system folder: one of the
// PrintProcessorChild tests below.
struct Child {
  bool ended = false;  // false: it was still running after 30 seconds, and was killed
  int status = 0;      // as waitpid gives it
  std::string out;
};
Child RunChild(const std::string& test, DWORD job = 0, DWORD command = 0) {
  // (not a cvxtest::TempFolder: its end waits for the job threads, which
  // may wait for what the test does next)
  char folder[] = "/tmp/cvx-printproc-child-XXXXXX";
  if (!mkdtemp(folder)) return {};
  const std::string scratch = folder;
  const pid_t pid = cvxtest::StartProgram(
      {"/proc/self/exe", "--gtest_filter=PrintProcessorChild." + test}, scratch,
      {"CVX_PRINTPROC_CHILD_ROOT=" + cvx::testing::SystemRoot(), "CVX_PRINTPROC_CHILD_JOB=" + std::to_string(job),
       "CVX_PRINTPROC_CHILD_COMMAND=" + std::to_string(command)});
  Child child;
  if (pid <= 0) {
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return child;
  }
  for (int i = 0; i < 3000 && !child.ended; ++i) {
    child.ended = waitpid(pid, &child.status, WNOHANG) == pid;
    if (!child.ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!child.ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  child.out = ReadAll(scratch + "/out.txt");
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return child;
}

bool ExitedWell(const Child& c) { return c.ended && WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0; }

class PrintProcessorTest : public SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    WCHAR dir[MAX_PATH];
    DWORD needed = 0;
    ASSERT_TRUE(GetPrintProcessorDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed));
    procDir_ = Native(dir);
    fs::create_directories(procDir_);
    fs::copy_file(cvxtest::BuildLibDir() + "/cvxtest_printproc.so", procDir_ + "/testproc.so");
    step_ = CreateEventW(nullptr, FALSE, FALSE, u"cvxtest-printproc-step");
    go_ = CreateEventW(nullptr, FALSE, FALSE, u"cvxtest-printproc-go");
  }
  void TearDown() override {
    if (go_) SetEvent(go_);
    SpoolerTest::TearDown();
    if (step_) CloseHandle(step_);
    if (go_) CloseHandle(go_);
  }

  // The printer's processor and parameter string (SetPrinterW level 2), and
  // with `queued` the printer starts a job only once it is spooled whole
  // (PRINTER_ATTRIBUTE_QUEUED).
  void UseProcessor(const std::u16string& processor, const std::u16string& parameters, bool queued = false) {
    HANDLE h = Open(PRINTER_ALL_ACCESS);
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    std::u16string proc = processor, params = parameters, raw = u"RAW";
    info->pPrintProcessor = proc.data();
    info->pParameters = params.data();
    info->pDatatype = raw.data();
    info->Attributes = queued ? info->Attributes | PRINTER_ATTRIBUTE_QUEUED : info->Attributes & ~PRINTER_ATTRIBUTE_QUEUED;
    ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0)) << GetLastError();
    Close(h);
  }

  DWORD PrintRaw(HANDLE h, const std::string& data) {
    std::u16string doc = u"Report", type = u"RAW";
    DOC_INFO_1W info{doc.data(), nullptr, type.data()};
    DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
    EXPECT_NE(job, 0u) << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(WritePrinter(h, const_cast<char*>(data.data()), static_cast<DWORD>(data.size()), &written));
    EXPECT_TRUE(EndDocPrinter(h)) << GetLastError();
    return job;
  }

  std::vector<std::string> Log() { return ProcessorLog(); }

  DWORD Status(HANDLE h, DWORD id, std::u16string* text = nullptr) {
    DWORD needed = 0;
    GetJobW(h, id, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    if (!GetJobW(h, id, 2, buf.data(), needed, &needed)) return 0xFFFFFFFF;
    auto* j = reinterpret_cast<JOB_INFO_2W*>(buf.data());
    if (text) *text = j->pStatus ? j->pStatus : u"";
    return j->Status;
  }

  void WaitStep() { ASSERT_EQ(WaitForSingleObject(step_, 10000), WAIT_OBJECT_0) << "the processor did not get there"; }

  std::string Port() { return Native(u"C:\\Out\\office.prn"); }
  std::string DataName(DWORD id) { return "CVX Office, Job " + std::to_string(id); }

  std::string procDir_;
  HANDLE step_ = nullptr, go_ = nullptr;
};

TEST_F(PrintProcessorTest, RawJobGoesThroughTheQueueProcessorIntoItsOwnOutput) {
  UseProcessor(u"testproc", u"COPIES=2;");
  HANDLE h = Open(PRINTER_ACCESS_USE);
  DWORD id = PrintRaw(h, kData);
  cvx::spooler::WaitForJobThreads();

  EXPECT_EQ(ReadAll(Port()), kData + kData);
  auto log = Log();
  ASSERT_EQ(log.size(), 10u);
  EXPECT_EQ(log[0], "open CVX Office|CVX Office|RAW|COPIES=2;|Report|" + std::to_string(id) + "|CVX Office");
  EXPECT_EQ(log[1], "print " + DataName(id));
  // The processor's document on the printer is the despooled job itself.
  EXPECT_EQ(log[2], "startdoc " + std::to_string(id));
  for (int i = 3; i < 9; ++i) EXPECT_EQ(log[i], "chunk");
  EXPECT_EQ(log[9], "close");
  EXPECT_EQ(Status(h, id), DWORD(JOB_STATUS_PRINTED));
  DWORD needed = 0, count = 0;
  EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> jobs(needed);
  ASSERT_TRUE(EnumJobsW(h, 0, 100, 1, jobs.data(), needed, &needed, &count));
  EXPECT_EQ(count, 1u) << "one job per print";
}

TEST_F(PrintProcessorTest, EmfJobReachesTheProcessorThroughTheSpoolFunctions) {
  UseProcessor(u"testproc", u"");
  std::string doc = SourceDir() + "/models/documents/shapes.emf";
  std::string why;
  DWORD id = cvx::gdi::SubmitEmfFiles(kPrinter, {doc, doc}, u"Shapes", &why);
  ASSERT_NE(id, 0u) << why;
  cvx::spooler::WaitForJobThreads();
  EXPECT_EQ(ReadAll(Port()), "page 1\npage 2\n");
  auto log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "open CVX Office|CVX Office|NT EMF 1.008||Shapes|" + std::to_string(id) + "|CVX Office");
  EXPECT_EQ(log[2], "pages 2");
  HANDLE h = Open(PRINTER_ACCESS_USE);
  EXPECT_EQ(Status(h, id), DWORD(JOB_STATUS_PRINTED));
}

// Pause, then resume or cancel, from this process or from another one
// (which reaches the processor through the job's record).
TEST_F(PrintProcessorTest, PauseStopsTheNextChunkUntilResumeOrCancel) {
  struct Case {
    DWORD then;
    bool elsewhere;    // asked by another process
    std::string port;  // what reaches the port
  } cases[] = {{JOB_CONTROL_RESUME, false, kData},
               {JOB_CONTROL_CANCEL, false, ""},
               {JOB_CONTROL_RESUME, true, kData},
               {JOB_CONTROL_CANCEL, true, ""}};
  UseProcessor(u"testproc", u"HOLD=1;");
  HANDLE h = Open(PRINTER_ACCESS_USE);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.then) + (c.elsewhere ? " from another process" : ""));
    fs::remove(procDir_ + "/cvxtest_printproc.log");
    fs::remove(Port());
    auto control = [&](DWORD id, DWORD command) {
      if (!c.elsewhere) {
        ASSERT_TRUE(SetJobW(h, id, 0, nullptr, command));
        return;
      }
      Child child = RunChild("ControlsTheJob", id, command);
      ASSERT_TRUE(ExitedWell(child)) << child.out;
      EXPECT_TRUE(ProcessorLogs("control " + std::to_string(command))) << "the processor was not told";
    };
    DWORD id = PrintRaw(h, kData);
    WaitStep();  // the first chunk is written
    EXPECT_EQ(Status(h, id), DWORD(JOB_STATUS_PRINTING));
    control(id, JOB_CONTROL_PAUSE);
    EXPECT_EQ(Status(h, id), DWORD(JOB_STATUS_PRINTING | JOB_STATUS_PAUSED));
    SetEvent(go_);
    WaitStep();  // the processor waits in its pause
    EXPECT_EQ(Log(), (std::vector<std::string>{Log()[0], "print " + DataName(id), "startdoc " + std::to_string(id),
                                               "chunk", "control 1", "paused"}));
    EXPECT_FALSE(fs::exists(Port())) << "nothing reaches the port while the job prints";
    control(id, c.then);
    if (c.then == JOB_CONTROL_CANCEL) {
      EXPECT_EQ(Status(h, id) & JOB_STATUS_DELETING, DWORD(JOB_STATUS_DELETING));
    }
    cvx::spooler::WaitForJobThreads();
    EXPECT_EQ(ReadAll(Port()), c.port);
    EXPECT_EQ(fs::exists(Port()), !c.port.empty());
    auto log = Log();
    EXPECT_EQ(log.back(), "close");
    EXPECT_EQ(log[6], c.then == JOB_CONTROL_CANCEL ? "control 3" : "control 2");
    if (c.then == JOB_CONTROL_CANCEL) {
      EXPECT_EQ(log[7], "aborted");
      EXPECT_EQ(Status(h, id), 0xFFFFFFFF) << "a cancelled job is gone";
    } else {
      EXPECT_EQ(Status(h, id), DWORD(JOB_STATUS_PRINTED));
    }
  }
}

TEST_F(PrintProcessorTest, FailingProcessorLeavesTheJobInErrorWithItsData) {
  HANDLE h = Open(PRINTER_ALL_ACCESS);
  // The processor fails the job; a processor module that is gone cannot load.
  UseProcessor(u"testproc", u"FAIL=1;");
  DWORD failed = PrintRaw(h, kData);
  cvx::spooler::WaitForJobThreads();
  ASSERT_TRUE(SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_PAUSE));
  UseProcessor(u"testproc", u"");
  DWORD missing = PrintRaw(h, kData);
  fs::remove(procDir_ + "/testproc.so");
  ASSERT_TRUE(SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_RESUME));
  cvx::spooler::WaitForJobThreads();

  struct Case {
    DWORD id;
    std::u16string reason;
  } cases[] = {{failed, u"print processor testproc: failed to print the job (error 13)"},
               {missing, u"print processor testproc: cannot be loaded"}};
  for (const Case& c : cases) {
    std::u16string text;
    EXPECT_EQ(Status(h, c.id, &text), DWORD(JOB_STATUS_ERROR));
    EXPECT_EQ(text.substr(0, c.reason.size()), c.reason);
    cvx::spooler::JobInfo info;
    ASSERT_TRUE(cvx::spooler::GetJobInfo(c.id, &info));
    EXPECT_EQ(ReadAll(info.spoolFile), kData) << "the data stays until the job is deleted";
    ASSERT_TRUE(SetJobW(h, c.id, 0, nullptr, JOB_CONTROL_DELETE));
    EXPECT_FALSE(fs::exists(info.spoolFile));
  }
  EXPECT_FALSE(fs::exists(Port()));
}

// A job that fails after one that printed: the printer's port file holds
// nothing, not the earlier job's stream as if it were the failed one's.
TEST_F(PrintProcessorTest, AFailedJobLeavesNoEarlierStreamAtThePort) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  UseProcessor(u"testproc", u"");
  PrintRaw(h, kData);
  cvx::spooler::WaitForJobThreads();
  ASSERT_EQ(ReadAll(Port()), kData);
  UseProcessor(u"testproc", u"FAIL=1;");
  DWORD failed = PrintRaw(h, "the next report");
  cvx::spooler::WaitForJobThreads();
  EXPECT_EQ(Status(h, failed), DWORD(JOB_STATUS_ERROR));
  EXPECT_FALSE(fs::exists(Port())) << ReadAll(Port());
}

TEST_F(PrintProcessorTest, BuiltinProcessorRefusesTheOldestEmfDatatype) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  for (const char16_t* type : {u"NT EMF 1.003", u"NT EMF 9.999"}) {
    std::u16string doc = u"Old", t = type;
    DOC_INFO_1W info{doc.data(), nullptr, t.data()};
    EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATATYPE));
  }
  EXPECT_EQ(PrintRaw(h, kData), 1u);
  EXPECT_EQ(ReadAll(Port()), kData) << "the built-in processor still serves RAW";
}

// A queue that starts printing at once takes an EMF job to its processor
// when the application begins the first page: the processor has each page
// once the application has ended it, never a page still being drawn, and
// hears of the job's end at EndDoc. A queue that waits for the last page
// hears of nothing until then, and then plays the same pages.
TEST_F(PrintProcessorTest, AJobPrintsWhileItIsSpooledPageByPage) {
  for (bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "start after the last page" : "start at once");
    ResetEvent(step_);  // (what a job before signalled)
    fs::remove(procDir_ + "/cvxtest_printproc.log");
    fs::remove(Port());
    UseProcessor(u"testproc", u"STREAM=1;", queued);
    HANDLE h = Open(PRINTER_ACCESS_USE);
    Document doc(kPrinter);
    ASSERT_GT(doc.job, 0) << GetLastError();
    const DWORD id = static_cast<DWORD>(doc.job);
    auto played = [&] {
      std::vector<std::string> lines;
      for (const std::string& line : Log())
        if (line.rfind("want", 0) == 0 || line.rfind("played", 0) == 0 || line == "end") lines.push_back(line);
      return lines;
    };
    for (int page = 1; page <= 2; ++page) {
      ASSERT_TRUE(doc.StartPage());
      if (!queued) {
        WaitStep();  // the processor asks for the page being drawn
        EXPECT_EQ(Status(h, id), DWORD(JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING));
      }
      // time enough for a reader that does not wait for the page's end
      Sleep(50);
      std::vector<std::string> expected;
      for (int before = 1; !queued && before < page; ++before)
        expected.insert(expected.end(), {"want " + std::to_string(before), "played " + std::to_string(before)});
      if (!queued) expected.push_back("want " + std::to_string(page));
      EXPECT_EQ(played(), expected) << "page " << page << " is being drawn";
      ASSERT_TRUE(doc.EndPage());
    }
    if (!queued) WaitStep();  // page 2 is played, page 3 asked for
    EXPECT_FALSE(fs::exists(Port())) << "the job reaches the port once it is whole";
    ASSERT_GT(EndDoc(doc.dc), 0);
    cvx::spooler::WaitForJobThreads();
    EXPECT_EQ(played(), (std::vector<std::string>{"want 1", "played 1", "want 2", "played 2", "want 3", "end"}));
    EXPECT_EQ(Status(h, id), DWORD(JOB_STATUS_PRINTED));
  }
}

// A job that prints while it is spooled and is cancelled before its next
// page (from the queue, or by the application giving up its document), or
// whose application ends the document without another page: the
// processor waiting for that page hears of the cancel at once, the
// application's next page fails, and nothing reaches the port.
TEST_F(PrintProcessorTest, AJobCancelledWhileItIsSpooledLeavesNothingAtThePort) {
  enum class Stop { kCancelFromTheQueue, kPurgeThePrinter, kCancelFromAnotherProcess, kAbortDoc, kDeleteDcUnended };
  for (Stop stop : {Stop::kCancelFromTheQueue, Stop::kPurgeThePrinter, Stop::kCancelFromAnotherProcess, Stop::kAbortDoc,
                    Stop::kDeleteDcUnended}) {
    SCOPED_TRACE(static_cast<int>(stop));
    ResetEvent(step_);  // (what a job before signalled)
    fs::remove(procDir_ + "/cvxtest_printproc.log");
    fs::remove(Port());
    UseProcessor(u"testproc", u"STREAM=1;");
    HANDLE h = Open(PRINTER_ACCESS_USE);
    auto doc = std::make_unique<Document>(kPrinter);
    ASSERT_GT(doc->job, 0) << GetLastError();
    const DWORD id = static_cast<DWORD>(doc->job);
    ASSERT_TRUE(doc->StartPage());
    WaitStep();  // the processor asks for page 1
    ASSERT_TRUE(doc->EndPage());
    WaitStep();  // page 1 played, page 2 asked for
    switch (stop) {
      case Stop::kCancelFromTheQueue:
        ASSERT_TRUE(SetJobW(h, id, 0, nullptr, JOB_CONTROL_CANCEL));
        EXPECT_EQ(::StartPage(doc->dc), SP_ERROR) << "the application's next page fails";
        AbortDoc(doc->dc);
        break;
      case Stop::kPurgeThePrinter:
        ASSERT_TRUE(SetPrinterW(Open(PRINTER_ALL_ACCESS), 0, nullptr, PRINTER_CONTROL_PURGE)) << GetLastError();
        EXPECT_EQ(::StartPage(doc->dc), SP_ERROR) << "the application's next page fails";
        AbortDoc(doc->dc);
        break;
      case Stop::kCancelFromAnotherProcess: {
        Child child = RunChild("ControlsTheJob", id, JOB_CONTROL_CANCEL);
        ASSERT_TRUE(ExitedWell(child)) << child.out;
        EXPECT_EQ(::StartPage(doc->dc), SP_ERROR) << "the application's next page fails";
        AbortDoc(doc->dc);
        break;
      }
      case Stop::kAbortDoc:
        ASSERT_EQ(AbortDoc(doc->dc), 1);
        break;
      case Stop::kDeleteDcUnended:
        doc.reset();
        break;
    }
    cvx::spooler::WaitForJobThreads();
    const auto log = Log();
    const std::string failed = "failed " + std::to_string(ERROR_PRINT_CANCELLED);
    std::string all;
    for (const std::string& line : log) all += line + "\n";
    EXPECT_NE(std::find(log.begin(), log.end(), failed), log.end()) << "the processor's wait for page 2 fails\n" << all;
    EXPECT_EQ(std::find(log.begin(), log.end(), "played 2"), log.end());
    EXPECT_EQ(log.back(), "close");
    EXPECT_FALSE(fs::exists(Port())) << ReadAll(Port());
    EXPECT_EQ(Status(h, id), 0xFFFFFFFF) << "a cancelled job is gone";
    cvx::spooler::JobInfo info;
    EXPECT_FALSE(cvx::spooler::GetJobInfo(id, &info));
  }
}

// A RAW job on a queue that starts printing at once reaches its processor
// as the application writes it: the processor has the first bytes while
// the document is still open and waits for the rest. The port gets the
// whole job once the document has ended; a cancel while it is written
// (from the queue, from another process, or the application's
// AbortPrinter) fails the processor's waiting read with
// ERROR_PRINT_CANCELLED and leaves nothing at the port.
TEST_F(PrintProcessorTest, ARawJobPrintsWhileItIsWritten) {
  enum class End { kEndDoc, kCancelFromTheQueue, kPurgeThePrinter, kCancelFromAnotherProcess, kAbortPrinter };
  const std::string cancelled = "read failed " + std::to_string(ERROR_PRINT_CANCELLED);
  UseProcessor(u"testproc", u"");
  for (End end : {End::kEndDoc, End::kCancelFromTheQueue, End::kPurgeThePrinter, End::kCancelFromAnotherProcess,
                  End::kAbortPrinter}) {
    SCOPED_TRACE(static_cast<int>(end));
    fs::remove(procDir_ + "/cvxtest_printproc.log");
    fs::remove(Port());
    HANDLE h = Open(PRINTER_ACCESS_USE);
    std::u16string doc = u"Report", type = u"RAW";
    DOC_INFO_1W info{doc.data(), nullptr, type.data()};
    const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(id, 0u) << GetLastError();
    auto write = [&](const std::string& data) {
      DWORD written = 0;
      return WritePrinter(h, const_cast<char*>(data.data()), static_cast<DWORD>(data.size()), &written) != FALSE;
    };
    ASSERT_TRUE(write(kData.substr(0, 8)));
    ASSERT_TRUE(ProcessorLogs("chunk")) << "the processor has the first bytes while the document is open";
    EXPECT_EQ(Status(h, id), DWORD(JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING));
    EXPECT_FALSE(fs::exists(Port())) << "nothing reaches the port while the job is written";
    switch (end) {
      case End::kEndDoc:
        ASSERT_TRUE(write(kData.substr(8)));
        ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
        break;
      case End::kCancelFromTheQueue:
        ASSERT_TRUE(SetJobW(h, id, 0, nullptr, JOB_CONTROL_CANCEL));
        EXPECT_FALSE(write(kData.substr(8))) << "the application's next write fails";
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
        EXPECT_FALSE(EndDocPrinter(h));
        break;
      case End::kPurgeThePrinter:
        ASSERT_TRUE(SetPrinterW(Open(PRINTER_ALL_ACCESS), 0, nullptr, PRINTER_CONTROL_PURGE)) << GetLastError();
        EXPECT_FALSE(write(kData.substr(8))) << "the application's next write fails";
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
        EXPECT_FALSE(EndDocPrinter(h));
        break;
      case End::kCancelFromAnotherProcess: {
        Child child = RunChild("ControlsTheJob", id, JOB_CONTROL_CANCEL);
        ASSERT_TRUE(ExitedWell(child)) << child.out;
        EXPECT_TRUE(ProcessorLogs(cancelled)) << "the waiting read hears of the cancel";
        EXPECT_FALSE(write(kData.substr(8))) << "the application's next write fails";
        EXPECT_FALSE(EndDocPrinter(h));
        break;
      }
      case End::kAbortPrinter:
        ASSERT_TRUE(AbortPrinter(h));
        break;
    }
    cvx::spooler::WaitForJobThreads();
    const auto log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "close");
    const bool failed = std::find(log.begin(), log.end(), cancelled) != log.end();
    if (end == End::kEndDoc) {
      EXPECT_FALSE(failed);
      EXPECT_EQ(ReadAll(Port()), kData);
      EXPECT_EQ(Status(h, id), DWORD(JOB_STATUS_PRINTED));
      continue;
    }
    EXPECT_TRUE(failed) << "the processor's waiting read fails";
    EXPECT_FALSE(fs::exists(Port())) << ReadAll(Port());
    EXPECT_EQ(Status(h, id), 0xFFFFFFFF) << "a cancelled job is gone";
  }
}

// A job that has not begun printing (it waits on a queue that prints
// after the last page, paused, or on a paused printer) and another process
// pauses, resumes or cancels it, or resumes its printer: the job waits
// while it or its printer is paused and prints once both are resumed,
// whichever process resumes them; a cancelled one is gone.
TEST_F(PrintProcessorTest, AJobNotBegunFollowsWhatAnotherProcessAsks) {
  enum Step { kPauseHere, kPausePrinterHere, kResumePrinterHere, kElsewhere, kEndDoc };
  struct Ask {
    Step step;
    DWORD command = 0;  // kElsewhere: SetJobW's command, or 0 for resuming the printer
  };
  struct Case {
    const char* name;
    std::vector<Ask> asks;  // in order, the document written in between
    bool printed;
  } cases[] = {
      {"paused here, resumed elsewhere", {{kPauseHere}, {kEndDoc}, {kElsewhere, JOB_CONTROL_RESUME}}, true},
      {"paused here, cancelled elsewhere", {{kPauseHere}, {kEndDoc}, {kElsewhere, JOB_CONTROL_CANCEL}}, false},
      {"paused elsewhere while its printer is paused, resumed elsewhere after the printer",
       {{kPausePrinterHere},
        {kEndDoc},
        {kElsewhere, JOB_CONTROL_PAUSE},
        {kResumePrinterHere},
        {kElsewhere, JOB_CONTROL_RESUME}},
       true},
      {"its printer resumed elsewhere", {{kPausePrinterHere}, {kEndDoc}, {kElsewhere, 0}}, true},
  };
  UseProcessor(u"testproc", u"", /*queued=*/true);
  HANDLE admin = Open(PRINTER_ALL_ACCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(procDir_ + "/cvxtest_printproc.log");
    fs::remove(Port());
    HANDLE h = Open(PRINTER_ACCESS_USE);
    std::u16string doc = u"Report", type = u"RAW";
    DOC_INFO_1W info{doc.data(), nullptr, type.data()};
    const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(id, 0u) << GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, const_cast<char*>(kData.data()), static_cast<DWORD>(kData.size()), &written));
    for (const Ask& ask : c.asks) {
      switch (ask.step) {
        case kPauseHere:
          ASSERT_TRUE(SetJobW(h, id, 0, nullptr, JOB_CONTROL_PAUSE));
          break;
        case kPausePrinterHere:
          ASSERT_TRUE(SetPrinterW(admin, 0, nullptr, PRINTER_CONTROL_PAUSE));
          break;
        case kResumePrinterHere:
          ASSERT_TRUE(SetPrinterW(admin, 0, nullptr, PRINTER_CONTROL_RESUME));
          break;
        case kEndDoc:
          ASSERT_TRUE(EndDocPrinter(h)) << GetLastError();
          break;
        case kElsewhere: {
          Child child = RunChild(ask.command ? "ControlsTheJob" : "ResumesThePrinter", id, ask.command);
          ASSERT_TRUE(ExitedWell(child)) << child.out;
          break;
        }
      }
      if (&ask == &c.asks.back()) break;
      // Until the last step the job waits.
      cvx::spooler::WaitForJobThreads();
      EXPECT_FALSE(fs::exists(Port())) << "printed before it was resumed (step " << ask.step << ")";
    }
    // What the last step asked reaches the job in this process.
    bool settled = false;
    for (int i = 0; i < 1000 && !settled; ++i) {
      const DWORD status = Status(h, id);
      settled = c.printed ? status == DWORD(JOB_STATUS_PRINTED) : status == 0xFFFFFFFF;
      if (!settled) Sleep(10);
    }
    EXPECT_TRUE(settled) << "status " << Status(h, id);
    cvx::spooler::WaitForJobThreads();
    EXPECT_EQ(ReadAll(Port()), c.printed ? kData : "");
    Close(h);
  }
}

// The files of the jobs in the spool folder's PRINTERS (records, spool
// files, processors' output).
std::vector<std::string> JobFiles() {
  std::vector<std::string> names;
  const std::string dir = cvx::base::NativePath(u"C:\\Windows\\System32\\spool\\PRINTERS");
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string ext = e.path().extension().string();
    if (ext == ".SHD" || ext == ".SPL" || ext == ".OUT") names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A program that ends with a document printing while it is spooled and
// another waiting behind it, each with a page begun: it ends (instead of
// waiting for ever for the job thread, which took the waiting job again
// and again), and leaves neither job nor anything at the port.
TEST_F(PrintProcessorTest, AProgramEndingWithUnfinishedDocumentsEndsAndLeavesNoJob) {
  UseProcessor(u"testproc", u"STREAM=1;");
  fs::remove(procDir_ + "/cvxtest_printproc.log");
  Child child = RunChild("EndsWithTwoUnfinishedDocuments");
  ASSERT_TRUE(ExitedWell(child)) << (child.ended ? "it failed" : "it did not end") << "\n" << child.out;
  HANDLE h = Open(PRINTER_ACCESS_USE);
  DWORD needed = 0, count = 0;
  EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
  EXPECT_EQ(needed, 0u) << "no job is left";
  EXPECT_EQ(JobFiles(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(Port())) << ReadAll(Port());
}

// A program that ends while it writes a RAW job that prints as it is
// written: the processor's waiting read fails, the program ends, and
// neither the job nor anything at the port is left.
TEST_F(PrintProcessorTest, AProgramEndingWhileItWritesARawJobLeavesNoJob) {
  UseProcessor(u"testproc", u"");
  fs::remove(procDir_ + "/cvxtest_printproc.log");
  Child child = RunChild("EndsWhileItWritesARawJob");
  ASSERT_TRUE(ExitedWell(child)) << (child.ended ? "it failed" : "it did not end") << "\n" << child.out;
  const auto log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "read failed " + std::to_string(ERROR_PRINT_CANCELLED)), log.end());
  HANDLE h = Open(PRINTER_ACCESS_USE);
  DWORD needed = 0, count = 0;
  EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
  EXPECT_EQ(needed, 0u) << "no job is left";
  EXPECT_EQ(JobFiles(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(Port())) << ReadAll(Port());
}

// A writer killed while its job prints as it is spooled: the next process
// drops the unfinished job with every file of it, the output its processor
// had made too.
TEST_F(PrintProcessorTest, AWriterKilledWhileItsJobPrintsLeavesNoFileOfIt) {
  UseProcessor(u"testproc", u"STREAM=1;");
  fs::remove(procDir_ + "/cvxtest_printproc.log");
  Child child = RunChild("IsKilledWhileItsJobPrints");
  ASSERT_TRUE(child.ended && WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGKILL) << child.out;
  const size_t at = child.out.find("job ");
  ASSERT_NE(at, std::string::npos) << child.out;
  char name[16];
  snprintf(name, sizeof name, "%05lu.OUT", std::stoul(child.out.substr(at + 4)));
  std::vector<std::string> left = JobFiles();
  ASSERT_NE(std::find(left.begin(), left.end(), name), left.end()) << "the processor's output was there";
  Restart(root_);
  HANDLE h = Open(PRINTER_ACCESS_USE);
  DWORD needed = 0, count = 0;
  EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
  EXPECT_EQ(needed, 0u) << "the unfinished job is dropped";
  EXPECT_EQ(JobFiles(), std::vector<std::string>{});
}

// What the tests above run as programs of their own, on their system
// folder (skipped when run otherwise).
class PrintProcessorChild : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = getenv("CVX_PRINTPROC_CHILD_ROOT");
    if (!root) GTEST_SKIP() << "run by the print-processor tests in a program of its own";
    cvx::testing::SetSystemRoot(root);
    job_ = static_cast<DWORD>(std::stoul(getenv("CVX_PRINTPROC_CHILD_JOB")));
    command_ = static_cast<DWORD>(std::stoul(getenv("CVX_PRINTPROC_CHILD_COMMAND")));
  }
  DWORD job_ = 0, command_ = 0;
};

TEST_F(PrintProcessorChild, ControlsTheJob) {
  std::u16string name = cvxtest::kSamplePrinter;
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  EXPECT_TRUE(SetJobW(h, job_, 0, nullptr, command_)) << GetLastError();
  ClosePrinter(h);
}

TEST_F(PrintProcessorChild, ResumesThePrinter) {
  std::u16string name = cvxtest::kSamplePrinter;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, &defaults));
  EXPECT_TRUE(SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_RESUME)) << GetLastError();
  ClosePrinter(h);
}

TEST_F(PrintProcessorChild, EndsWithTwoUnfinishedDocuments) {
  Document first(cvxtest::kSamplePrinter), second(cvxtest::kSamplePrinter);
  ASSERT_GT(first.job, 0);
  ASSERT_GT(second.job, 0);
  ASSERT_TRUE(first.StartPage());
  ASSERT_TRUE(first.EndPage());
  ASSERT_TRUE(ProcessorLogs("want 2"));  // the first job prints
  ASSERT_TRUE(second.StartPage());       // the second waits for the printer
  std::exit(0);
}

TEST_F(PrintProcessorChild, EndsWhileItWritesARawJob) {
  std::u16string name = cvxtest::kSamplePrinter, doc = u"Report", type = u"RAW";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  DOC_INFO_1W info{doc.data(), nullptr, type.data()};
  ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(h, const_cast<char*>(kData.data()), 8, &written));
  ASSERT_TRUE(ProcessorLogs("chunk"));  // the job prints
  std::exit(0);
}

TEST_F(PrintProcessorChild, IsKilledWhileItsJobPrints) {
  Document doc(cvxtest::kSamplePrinter);
  ASSERT_GT(doc.job, 0);
  ASSERT_TRUE(doc.StartPage());
  ASSERT_TRUE(doc.EndPage());
  ASSERT_TRUE(ProcessorLogs("want 2"));
  printf("job %d\n", doc.job);
  fflush(stdout);
  raise(SIGKILL);
}

}  // namespace
}  // namespace spooler_test
