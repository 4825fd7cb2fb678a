// Jobs: RAW documents to file, device and TCP ports, aborts, job records,
// the queue, and the job store for non-RAW datatypes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <fstream>
#include <thread>

#include "platform/spooler/jobs.h"
#include "platform/spooler/tests/spooler_fixture.h"

namespace spooler_test {
namespace {

const std::string kParts[] = {"\x1b%-12345X@PJL JOB\r\n", std::string("\x00\x01\x02\xff", 4), "\x1b%-12345X"};

class JobsTest : public SpoolerTest {
 protected:
  // Prints the three parts as one RAW document; returns the job id (0 on failure).
  DWORD PrintRaw(HANDLE h, const char16_t* doc, const char16_t* datatype = u"RAW", const char16_t* output = nullptr,
                 bool end = true) {
    std::u16string d = doc, t = datatype, o = output ? output : u"";
    DOC_INFO_1W info{d.data(), output ? o.data() : nullptr, t.data()};
    DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
    if (!job) return 0;
    EXPECT_TRUE(StartPagePrinter(h));
    for (const auto& part : kParts) {
      DWORD written = 0;
      EXPECT_TRUE(WritePrinter(h, const_cast<char*>(part.data()), static_cast<DWORD>(part.size()), &written));
      EXPECT_EQ(written, part.size());
    }
    EXPECT_TRUE(EndPagePrinter(h));
    if (end && !EndDocPrinter(h)) return 0;
    return job;
  }
  std::string All() { return kParts[0] + kParts[1] + kParts[2]; }
  std::vector<BYTE> Job(HANDLE h, DWORD id, DWORD level) {
    DWORD needed = 0;
    EXPECT_FALSE(GetJobW(h, id, level, nullptr, 0, &needed));
    std::vector<BYTE> buf(needed);
    EXPECT_TRUE(GetJobW(h, id, level, buf.data(), needed, &needed)) << GetLastError();
    return buf;
  }
  DWORD JobCount(HANDLE h) {
    DWORD needed = 0, count = 0;
    EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buf(needed + 1);
    EXPECT_TRUE(EnumJobsW(h, 0, 100, 1, buf.data(), needed, &needed, &count));
    return count;
  }
};

TEST_F(JobsTest, RawJobLeavesExactlyItsBytesInThePortFileAndARecord) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  DWORD id = PrintRaw(h, u"Status refresh");
  ASSERT_NE(id, 0u) << GetLastError();
  EXPECT_EQ(ReadAll(Native(u"C:\\Out\\office.prn")), All());

  auto buf1 = Job(h, id, 1);
  auto* j1 = reinterpret_cast<JOB_INFO_1W*>(buf1.data());
  EXPECT_EQ(j1->JobId, id);
  EXPECT_EQ(std::u16string(j1->pDocument), u"Status refresh");
  EXPECT_EQ(std::u16string(j1->pDatatype), u"RAW");
  EXPECT_EQ(std::u16string(j1->pPrinterName), kPrinter);
  EXPECT_EQ(j1->Status, DWORD(JOB_STATUS_PRINTED));
  EXPECT_EQ(j1->TotalPages, 1u);
  auto buf2 = Job(h, id, 2);
  auto* j2 = reinterpret_cast<JOB_INFO_2W*>(buf2.data());
  EXPECT_EQ(j2->Size, All().size());
  EXPECT_EQ(std::u16string(j2->pDriverName), driver_);
  ASSERT_NE(j2->pDevMode, nullptr);
  EXPECT_EQ(j2->pDevMode->dmSize, sizeof(DEVMODEW));

  // The record survives a restart; the next job gets a new id.
  Restart(root_);
  h = Open(PRINTER_ACCESS_USE);
  auto again = Job(h, id, 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<JOB_INFO_1W*>(again.data())->pDocument), u"Status refresh");
  DWORD next = PrintRaw(h, u"Second");
  EXPECT_GT(next, id);
  EXPECT_EQ(ReadAll(Native(u"C:\\Out\\office.prn")), All()) << "a file port holds the last job";
}

// A job opened with an older, shorter DEVMODE keeps it at full size: the
// fields it lacks read as zero and the driver's part follows the full
// public part, so the print processor reads nothing past the record.
TEST_F(JobsTest, ShortDevmodeOfAJobIsKeptAtFullSize) {
  constexpr WORD kShort = 120;
  const BYTE driver[6] = {9, 8, 7, 6, 5, 4};
  DEVMODEW dm{};
  dm.dmSize = kShort;
  dm.dmDriverExtra = sizeof driver;
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE;
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  dm.dmPaperSize = DMPAPER_A4;
  std::vector<BYTE> bytes(kShort + sizeof driver);
  memcpy(bytes.data(), &dm, kShort);
  memcpy(bytes.data() + kShort, driver, sizeof driver);
  std::u16string name = kPrinter;
  PRINTER_DEFAULTSW defaults{nullptr, reinterpret_cast<LPDEVMODEW>(bytes.data()), PRINTER_ACCESS_USE};
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, &defaults)) << GetLastError();
  DWORD id = PrintRaw(h, u"Short");
  ASSERT_NE(id, 0u) << GetLastError();
  auto buf = Job(h, id, 2);
  const DEVMODEW* kept = reinterpret_cast<JOB_INFO_2W*>(buf.data())->pDevMode;
  ClosePrinter(h);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(kept->dmDriverExtra, sizeof driver);
  EXPECT_EQ(kept->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(kept->dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(kept->dmMediaType, 0u);
  EXPECT_EQ(memcmp(reinterpret_cast<const BYTE*>(kept) + sizeof(DEVMODEW), driver, sizeof driver), 0);
}

TEST_F(JobsTest, RawJobReachesATcpListener) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string received;
  std::thread server([&] {
    int c = accept(listener, nullptr, nullptr);
    if (c < 0) return;
    char buf[256];
    ssize_t n;
    while ((n = read(c, buf, sizeof buf)) > 0) received.append(buf, static_cast<size_t>(n));
    close(c);
  });
  SetPort(u"127.0.0.1:" + cvx::spooler::Widen(std::to_string(ntohs(addr.sin_port))));
  HANDLE h = Open(PRINTER_ACCESS_USE);
  DWORD id = PrintRaw(h, u"Over the network");
  EXPECT_NE(id, 0u) << GetLastError();
  server.join();
  close(listener);
  EXPECT_EQ(received, All());
}

TEST_F(JobsTest, UnreachableListenerFailsTheJobAndKeepsItsData) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  close(s);  // nobody listens there now
  SetPort(u"127.0.0.1:" + cvx::spooler::Widen(std::to_string(ntohs(addr.sin_port))));
  HANDLE h = Open(PRINTER_ACCESS_USE);
  EXPECT_EQ(PrintRaw(h, u"Lost"), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
  ASSERT_EQ(JobCount(h), 1u);
  std::vector<DWORD> pending = cvx::spooler::PendingJobs(kPrinter);
  ASSERT_EQ(pending.size(), 1u);
  cvx::spooler::JobInfo info;
  ASSERT_TRUE(cvx::spooler::GetJobInfo(pending[0], &info));
  EXPECT_TRUE(info.status & JOB_STATUS_ERROR);
  EXPECT_EQ(ReadAll(info.spoolFile), All());
}

TEST_F(JobsTest, AbortedOrUnfinishedJobLeavesNoOutput) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  DWORD id = PrintRaw(h, u"Aborted", u"RAW", nullptr, /*end=*/false);
  ASSERT_NE(id, 0u);
  cvx::spooler::JobInfo info;
  ASSERT_TRUE(cvx::spooler::GetJobInfo(id, &info));
  EXPECT_TRUE(info.open);
  EXPECT_TRUE(AbortPrinter(h));
  EXPECT_FALSE(fs::exists(Native(u"C:\\Out\\office.prn")));
  EXPECT_FALSE(fs::exists(info.spoolFile));
  EXPECT_FALSE(cvx::spooler::GetJobInfo(id, &info));
  EXPECT_EQ(JobCount(h), 0u);
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SPL_NO_STARTDOC));
  // A handle closed in the middle of a document drops it too.
  HANDLE other = Open(PRINTER_ACCESS_USE);
  ASSERT_NE(PrintRaw(other, u"Unfinished", u"RAW", nullptr, false), 0u);
  Close(other);
  EXPECT_FALSE(fs::exists(Native(u"C:\\Out\\office.prn")));
  EXPECT_EQ(JobCount(h), 0u);
}

TEST_F(JobsTest, DevicePortsAreFilesOfTheSystemFolderThatCollectTheJobs) {
  for (const char16_t* port : {u"USB001", u"DOT4_001", u"LPT1:", u"COM2:"}) {
    SetPort(port);
    HANDLE h = Open(PRINTER_ACCESS_USE);
    ASSERT_NE(PrintRaw(h, u"One"), 0u) << cvx::spooler::Narrow(port);
    ASSERT_NE(PrintRaw(h, u"Two"), 0u);
    std::u16string name = port;
    if (name.back() == u':') name.pop_back();
    std::string file = Native(u"C:\\Windows\\System32\\spool") + "/ports/" + cvx::spooler::Narrow(name);
    EXPECT_EQ(ReadAll(file), All() + All()) << file;
    Close(h);
  }
}

TEST_F(JobsTest, OutputFileAndFilePortAndFormFeedDatatypes) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  // DOC_INFO_1.pOutputFile sends the job to that file instead of the port.
  ASSERT_NE(PrintRaw(h, u"To file", u"RAW", u"C:\\Out\\named.prn"), 0u);
  EXPECT_EQ(ReadAll(Native(u"C:\\Out\\named.prn")), All());
  EXPECT_FALSE(fs::exists(Native(u"C:\\Out\\office.prn")));
  Close(h);
  SetPort(u"FILE:");
  h = Open(PRINTER_ACCESS_USE);
  std::u16string doc = u"No name";
  DOC_INFO_1W noFile{doc.data(), nullptr, nullptr};
  EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&noFile)), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  ASSERT_NE(PrintRaw(h, u"FF", u"RAW [FF appended]", u"C:\\Out\\ff.prn"), 0u);
  EXPECT_EQ(ReadAll(Native(u"C:\\Out\\ff.prn")), All() + "\f");
  EXPECT_EQ(PrintRaw(h, u"Bad", u"NO SUCH TYPE", u"C:\\Out\\x.prn"), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATATYPE));
}

TEST_F(JobsTest, PausedPrinterHoldsJobsUntilResumed) {
  HANDLE admin = Open(PRINTER_ALL_ACCESS);
  ASSERT_TRUE(SetPrinterW(admin, 0, nullptr, PRINTER_CONTROL_PAUSE));
  DWORD id = PrintRaw(admin, u"Held");
  ASSERT_NE(id, 0u);
  EXPECT_FALSE(fs::exists(Native(u"C:\\Out\\office.prn")));
  EXPECT_EQ(cvx::spooler::PendingJobs(kPrinter), std::vector<DWORD>{id});
  ASSERT_TRUE(SetPrinterW(admin, 0, nullptr, PRINTER_CONTROL_RESUME));
  EXPECT_EQ(ReadAll(Native(u"C:\\Out\\office.prn")), All());
  EXPECT_TRUE(cvx::spooler::PendingJobs(kPrinter).empty());
  // A job cancelled while it is written never prints.
  HANDLE h = Open(PRINTER_ACCESS_USE);
  DWORD second = PrintRaw(h, u"Cancelled", u"RAW", u"C:\\Out\\cancelled.prn", false);
  ASSERT_TRUE(SetJobW(h, second, 0, nullptr, JOB_CONTROL_CANCEL));
  DWORD written = 0;
  EXPECT_FALSE(WritePrinter(h, const_cast<char*>("x"), 1, &written));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_FALSE(fs::exists(Native(u"C:\\Out\\cancelled.prn")));
}

TEST_F(JobsTest, EmfJobKeepsItsSpoolFileAndPagesInTheQueue) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  std::u16string doc = u"Drawing", type = u"NT EMF 1.008";
  DOC_INFO_1W info{doc.data(), nullptr, type.data()};
  DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(id, 0u);
  EXPECT_EQ(cvx::spooler::JobOfHandle(h), id);
  DWORD written;
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(StartPagePrinter(h));
    ASSERT_TRUE(WritePrinter(h, const_cast<char*>("PAGE"), 4, &written));
    ASSERT_TRUE(EndPagePrinter(h));
  }
  ASSERT_TRUE(EndDocPrinter(h));
  EXPECT_EQ(cvx::spooler::JobOfHandle(h), 0u);
  cvx::spooler::JobInfo job;
  ASSERT_TRUE(cvx::spooler::GetJobInfo(id, &job));
  EXPECT_FALSE(job.printed);
  EXPECT_EQ(job.datatype, u"NT EMF 1.008");
  EXPECT_EQ(job.pageOffsets, (std::vector<uint64_t>{0, 4}));
  EXPECT_EQ(ReadAll(job.spoolFile), "PAGEPAGE");
  EXPECT_EQ(Native(job.spoolFileW), job.spoolFile);
  EXPECT_EQ(job.spoolFile.rfind(root_, 0), 0u) << "the spool file lies in the system folder";
  EXPECT_FALSE(fs::exists(Native(u"C:\\Out\\office.prn")));
  // A print processor reads the job through "<printer>, Job <id>".
  HANDLE reader = Open(PRINTER_ACCESS_USE, std::u16string(kPrinter) + u", Job " + cvx::spooler::Widen(std::to_string(id)));
  char buf[16];
  DWORD read = 0;
  ASSERT_TRUE(ReadPrinter(reader, buf, sizeof buf, &read));
  EXPECT_EQ(std::string(buf, read), "PAGEPAGE");
  // The despooler hands back the printer's data.
  std::string rendered = root_ + "/rendered.bin";
  WriteAll(rendered, "PCL");
  EXPECT_EQ(cvx::spooler::SendJobOutput(id, rendered), ERROR_SUCCESS);
  EXPECT_EQ(ReadAll(Native(u"C:\\Out\\office.prn")), "PCL");
  ASSERT_TRUE(cvx::spooler::GetJobInfo(id, &job));
  EXPECT_TRUE(job.printed);
}

TEST_F(JobsTest, JobRecordWithADamagedDevmodeIsReportedAndKept) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  std::u16string doc = u"Drawing", type = u"NT EMF 1.008";
  DOC_INFO_1W info{doc.data(), nullptr, type.data()};
  DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(EndDocPrinter(h));
  cvx::spooler::JobInfo job;
  ASSERT_TRUE(cvx::spooler::GetJobInfo(id, &job));
  ASSERT_GE(job.devmode.size(), sizeof(DEVMODEW));
  std::string record = job.spoolFile.substr(0, job.spoolFile.size() - 4) + ".SHD";
  std::string text = ReadAll(record);
  size_t at = text.find("\ndevmode ");
  ASSERT_NE(at, std::string::npos) << text;
  // Two bytes where a DEVMODE should be, one whose sizes claim more, and
  // ones with a byte that is no hex digit (the characters either side of
  // the digits' and letters' ranges), early and in the last digits.
  std::string shortHex = "0102";
  const std::string stored = text.substr(at + 9, text.find('\n', at + 1) - at - 9);
  std::string longer = stored;
  longer.replace(2 * 70, 4, "ff00");  // dmDriverExtra 255 with no driver data stored
  std::vector<std::string> damages = {shortHex, longer};
  const char notDigits[] = {'/', ':', '@', 'G', '`', 'g', ' ', '\x80'};
  for (size_t k = 0; k < sizeof notDigits; ++k) {
    std::string bad = stored;
    bad[k % 2 ? bad.size() - 1 - k : 17 + 8 * k] = notDigits[k];
    damages.push_back(bad);
  }
  for (const std::string& hex : damages) {
    std::string damaged = text.substr(0, at + 9) + hex + text.substr(text.find('\n', at + 1));
    WriteAll(record, damaged);
    Restart(root_);
    auto problems = cvx::spooler::Problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(record + ": line"), std::string::npos) << problems[0];
    EXPECT_FALSE(cvx::spooler::GetJobInfo(id, &job));
    EXPECT_EQ(ReadAll(record), damaged) << "a damaged record is left as it is";
  }
}

// Kept jobs come back from the index of their records when the record files
// are as they were; a record changed since is read from its file.
TEST_F(JobsTest, KeptJobsComeBackFromTheIndexUntilTheirRecordChanges) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  DWORD first = PrintRaw(h, u"First"), second = PrintRaw(h, u"Second");
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  cvx::spooler::JobInfo job;
  ASSERT_TRUE(cvx::spooler::GetJobInfo(first, &job));
  const std::vector<BYTE> devmode = job.devmode;
  ASSERT_GE(devmode.size(), sizeof(DEVMODEW));
  auto record = [&](DWORD id) {
    EXPECT_TRUE(cvx::spooler::GetJobInfo(id, &job));
    return job.spoolFile.substr(0, job.spoolFile.size() - 4) + ".SHD";
  };
  const std::string firstRecord = record(first), secondRecord = record(second);
  // Records written an hour ago: settled, so the next start indexes them.
  auto age = [](const std::string& path, time_t seconds) {
    struct timespec times[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  };
  age(firstRecord, 3600);
  age(secondRecord, 3600);
  Restart(root_);
  ASSERT_TRUE(cvx::spooler::GetJobInfo(first, &job));

  // The first record's DEVMODE damaged in place, its file's size and time
  // kept: the index still gives the job as it was, DEVMODE and all.
  const std::string text = ReadAll(firstRecord);
  const size_t at = text.find("\ndevmode ");
  ASSERT_NE(at, std::string::npos);
  struct stat before {};
  ASSERT_EQ(stat(firstRecord.c_str(), &before), 0);
  {
    std::fstream f(firstRecord, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at + 9));
    f.put('z');
  }
  struct timespec same[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, firstRecord.c_str(), same, 0), 0);
  // The second record rewritten with another document name (an older time
  // than before, as an edit of another tool could leave it).
  std::string secondText = ReadAll(secondRecord);
  size_t doc = secondText.find("\ndocument Second\n");
  ASSERT_NE(doc, std::string::npos);
  secondText.replace(doc, 17, "\ndocument Renamed\n");
  WriteAll(secondRecord, secondText);
  age(secondRecord, 7200);
  Restart(root_);

  EXPECT_TRUE(cvx::spooler::Problems().empty());
  ASSERT_TRUE(cvx::spooler::GetJobInfo(first, &job));
  EXPECT_EQ(job.document, u"First");
  EXPECT_EQ(job.devmode, devmode);
  EXPECT_TRUE(job.printed);
  ASSERT_TRUE(cvx::spooler::GetJobInfo(second, &job));
  EXPECT_EQ(job.document, u"Renamed");
  EXPECT_EQ(job.devmode, devmode);

  // A job another process prints after this one took the kept jobs from
  // the index is listed with them.
  fflush(nullptr);
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    std::u16string name = kPrinter, doc = u"Third", type = u"RAW";
    HANDLE c = nullptr;
    DOC_INFO_1W info{doc.data(), nullptr, type.data()};
    DWORD written = 0;
    bool ok = OpenPrinterW(name.data(), &c, nullptr) && StartDocPrinterW(c, 1, reinterpret_cast<LPBYTE>(&info)) &&
              WritePrinter(c, const_cast<char*>("third"), 5, &written) && EndDocPrinter(c);
    cvx::spooler::WaitForJobThreads();
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  DWORD needed = 0, count = 0;
  EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed + 1);
  ASSERT_TRUE(EnumJobsW(h, 0, 100, 1, buf.data(), needed, &needed, &count));
  std::vector<std::string> documents;
  for (DWORD i = 0; i < count; ++i)
    documents.push_back(cvx::spooler::Narrow(reinterpret_cast<JOB_INFO_1W*>(buf.data())[i].pDocument));
  EXPECT_EQ(documents, (std::vector<std::string>{"First", "Renamed", "Third"}));

  // A damaged index is read past: every record is read from its file. Its
  // own header with a count and nothing after it, and the index cut short
  // in its last record.
  const std::string index = firstRecord.substr(0, firstRecord.rfind("/PRINTERS/")) + "/config/jobs.idx";
  const std::string whole = ReadAll(index);
  ASSERT_GT(whole.size(), 12u);
  for (const std::string& damaged : {whole.substr(0, 8) + std::string("\x05", 1), whole.substr(0, whole.size() - 5)}) {
    WriteAll(index, damaged);
    Restart(root_);
    ASSERT_TRUE(cvx::spooler::GetJobInfo(second, &job));
    EXPECT_EQ(job.document, u"Renamed");
    EXPECT_FALSE(cvx::spooler::GetJobInfo(first, &job));
    ASSERT_EQ(cvx::spooler::Problems().size(), 1u);
    EXPECT_NE(cvx::spooler::Problems()[0].find(firstRecord), std::string::npos);
  }
}

// A wait for a job's change is woken by that job's changes only: other
// jobs printed meanwhile leave it waiting until its time is up. A change
// made before the wait begins is kept for it, and a thread waiting is woken
// by the change.
TEST_F(JobsTest, AWaitForAJobChangeWakesOnlyForThatJob) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  std::u16string name = u"Waited for", datatype = u"RAW";
  DOC_INFO_1W info{name.data(), nullptr, datatype.data()};
  const DWORD waited = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(waited, 0u) << GetLastError();
  cvx::spooler::JobChangeWait changes(waited);
  EXPECT_FALSE(changes.Wait(10));

  HANDLE other = Open(PRINTER_ACCESS_USE);
  for (int i = 0; i < 3; ++i) ASSERT_NE(PrintRaw(other, u"Another"), 0u);
  EXPECT_FALSE(changes.Wait(50)) << "woken by other jobs";

  ASSERT_TRUE(StartPagePrinter(h));
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(h, const_cast<char*>(kParts[0].data()), static_cast<DWORD>(kParts[0].size()), &written));
  EXPECT_TRUE(changes.Wait(0)) << "the bytes written before the wait";
  EXPECT_FALSE(changes.Wait(0)) << "a change is told once";

  bool woke = false;
  std::thread waiter([&] { woke = changes.Wait(600000); });
  ASSERT_TRUE(EndPagePrinter(h));
  waiter.join();
  EXPECT_TRUE(woke);
  EXPECT_TRUE(EndDocPrinter(h));
}

// A purge of the printer cancels its jobs not printed yet: one waiting
// goes at once; one still being written is marked deleting, and whoever
// waits for it hears of it at once (its reader's wait is woken by the
// purge, not by its time running out) and fails; its writer's next write
// is refused, and nothing reaches the port.
TEST_F(JobsTest, APurgeWakesTheWaitsForAJobStillBeingWritten) {
  HANDLE admin = Open(PRINTER_ALL_ACCESS);
  ASSERT_TRUE(SetPrinterW(admin, 0, nullptr, PRINTER_CONTROL_PAUSE));
  const DWORD waiting = PrintRaw(admin, u"Waiting");
  ASSERT_NE(waiting, 0u);
  HANDLE h = Open(PRINTER_ACCESS_USE);
  const DWORD written = PrintRaw(h, u"Being written", u"RAW", nullptr, /*end=*/false);
  ASSERT_NE(written, 0u);
  HANDLE reader = Open(PRINTER_ACCESS_USE, std::u16string(kPrinter) + u", Job " +
                                               cvx::spooler::Widen(std::to_string(written)));
  std::vector<char> buf(All().size() + 16);
  DWORD read = 0;
  ASSERT_TRUE(ReadPrinter(reader, buf.data(), static_cast<DWORD>(buf.size()), &read));
  EXPECT_EQ(std::string(buf.data(), read), All());

  cvx::spooler::JobChangeWait changes(written);
  ASSERT_FALSE(changes.Wait(0));
  BOOL readMore = TRUE;
  DWORD readError = 0;
  std::thread waiter([&] {
    readMore = ReadPrinter(reader, buf.data(), static_cast<DWORD>(buf.size()), &read);
    readError = GetLastError();
  });
  ASSERT_TRUE(SetPrinterW(admin, 0, nullptr, PRINTER_CONTROL_PURGE)) << GetLastError();
  EXPECT_TRUE(changes.Wait(0)) << "the purge did not wake the job's waits";
  waiter.join();
  EXPECT_FALSE(readMore);
  EXPECT_EQ(readError, DWORD(ERROR_PRINT_CANCELLED));

  cvx::spooler::JobInfo info;
  EXPECT_FALSE(cvx::spooler::GetJobInfo(waiting, &info)) << "a waiting job goes at once";
  ASSERT_TRUE(cvx::spooler::GetJobInfo(written, &info));
  EXPECT_EQ(info.status & JOB_STATUS_DELETING, DWORD(JOB_STATUS_DELETING));
  DWORD n = 0;
  EXPECT_FALSE(WritePrinter(h, const_cast<char*>("x"), 1, &n));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
  EXPECT_FALSE(EndDocPrinter(h));
  ASSERT_TRUE(SetPrinterW(admin, 0, nullptr, PRINTER_CONTROL_RESUME));
  EXPECT_EQ(JobCount(h), 0u);
  EXPECT_FALSE(fs::exists(Native(u"C:\\Out\\office.prn")));
}

// A purge that fails (the record of another process's job cannot be marked
// deleting) reports the failure and leaves the printer as it was: the
// settings given with it are not kept, in memory or in the store. Once the
// job store takes the mark, the same call purges and keeps them.
TEST_F(JobsTest, AFailedPurgeReportsItAndLeavesThePrinterAsItWas) {
  HANDLE admin = Open(PRINTER_ALL_ACCESS);
  ASSERT_TRUE(SetPrinterW(admin, 0, nullptr, PRINTER_CONTROL_PAUSE));
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  fflush(nullptr);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {  // another process writes a job and waits
    close(ready[0]);
    close(go[1]);
    std::u16string name = kPrinter, doc = u"Other process", type = u"RAW";
    HANDLE c = nullptr;
    DOC_INFO_1W info{doc.data(), nullptr, type.data()};
    DWORD job = 0, written = 0;
    if (OpenPrinterW(name.data(), &c, nullptr)) job = StartDocPrinterW(c, 1, reinterpret_cast<LPBYTE>(&info));
    if (job) WritePrinter(c, const_cast<char*>(kParts[0].data()), DWORD(kParts[0].size()), &written);
    if (write(ready[1], &job, sizeof job) != ssize_t(sizeof job)) _exit(1);
    char b = 0;
    if (read(go[0], &b, 1) != 1) _exit(1);
    if (job) EndDocPrinter(c);
    cvx::spooler::WaitForJobThreads();
    _exit(0);
  }
  close(ready[1]);
  close(go[0]);
  DWORD job = 0;
  ASSERT_EQ(read(ready[0], &job, sizeof job), ssize_t(sizeof job));
  close(ready[0]);
  ASSERT_NE(job, 0u);

  auto comment = [&](HANDLE h) {
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    EXPECT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed)) << GetLastError();
    const auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    return std::u16string(info->pComment ? info->pComment : u"");
  };
  const std::u16string before = comment(admin), changed = u"Emptied at noon";
  ASSERT_NE(before, changed);
  DWORD needed = 0;
  GetPrinterW(admin, 2, nullptr, 0, &needed);
  std::vector<BYTE> settings(needed);
  ASSERT_TRUE(GetPrinterW(admin, 2, settings.data(), needed, &needed));
  reinterpret_cast<PRINTER_INFO_2W*>(settings.data())->pComment = const_cast<char16_t*>(changed.c_str());

  cvx::testing::InjectFailure("SaveJob", ERROR_DISK_FULL);
  EXPECT_FALSE(SetPrinterW(admin, 2, settings.data(), PRINTER_CONTROL_PURGE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
  cvx::testing::ClearInjectedFailures();
  EXPECT_EQ(comment(admin), before) << "a purge that failed changed the printer";
  cvx::spooler::JobInfo info;
  ASSERT_TRUE(cvx::spooler::GetJobInfo(job, &info));
  EXPECT_EQ(info.status & JOB_STATUS_DELETING, 0u);
  Restart(root_);
  admin = Open(PRINTER_ALL_ACCESS);
  EXPECT_EQ(comment(admin), before) << "a purge that failed changed the stored printer";

  EXPECT_TRUE(SetPrinterW(admin, 2, settings.data(), PRINTER_CONTROL_PURGE)) << GetLastError();
  EXPECT_EQ(comment(admin), changed);
  ASSERT_TRUE(cvx::spooler::GetJobInfo(job, &info));
  EXPECT_EQ(info.status & JOB_STATUS_DELETING, DWORD(JOB_STATUS_DELETING));
  const char b = 1;
  ASSERT_EQ(write(go[1], &b, 1), 1);
  close(go[1]);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(SetPrinterW(admin, 0, nullptr, PRINTER_CONTROL_RESUME));
}

TEST_F(JobsTest, ThreadsPrintingAtOnceGetDistinctJobs) {
  SetPort(u"USB001");
  std::vector<std::thread> threads;
  std::vector<DWORD> ids(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::u16string name = kPrinter;
      HANDLE h = nullptr;
      ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
      ids[t] = PrintRaw(h, u"Parallel");
      ClosePrinter(h);
    });
  }
  for (auto& t : threads) t.join();
  std::sort(ids.begin(), ids.end());
  EXPECT_NE(ids[0], 0u);
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
  std::string all = ReadAll(Native(u"C:\\Windows\\System32\\spool") + "/ports/USB001");
  EXPECT_EQ(all, All() + All() + All() + All()) << "each job arrives whole";
}

// The parts of a file port's jobs beside the port file, by name.
std::vector<std::string> PartsOf(const std::string& port) {
  std::vector<std::string> parts;
  const std::string prefix = fs::path(port).filename().string() + ".part";
  for (const auto& e : fs::directory_iterator(fs::path(port).parent_path()))
    if (e.path().filename().string().compare(0, prefix.size(), prefix) == 0) parts.push_back(e.path().string());
  std::sort(parts.begin(), parts.end());
  return parts;
}

// A process killed while it writes a job to a file port leaves the job's
// part beside the port file. Here the writer runs into its file-size limit
// with the job's last byte (the form feed of "RAW [FF appended]"), which
// kills it there. The spooler that finds the job's despooler gone removes
// the part; a part that no job tells of is removed by the next job on the
// port, unless its writer still holds it; and no part is ever the output.
TEST_F(JobsTest, PartsAKilledWriterLeftAtAFilePortAreRemovedAndNeverOutput) {
  const std::string port = Native(u"C:\\Out\\office.prn");
  HANDLE h = Open(PRINTER_ACCESS_USE);
  ASSERT_NE(PrintRaw(h, u"Before"), 0u);
  ASSERT_EQ(ReadAll(port), All());
  const std::string payload(1 << 20, 'x');
  fflush(nullptr);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    rlimit none{0, 0}, size{payload.size(), payload.size()};
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &size);
    signal(SIGXFSZ, SIG_DFL);
    std::u16string name = kPrinter, doc = u"Killed", type = u"RAW [FF appended]";
    HANDLE c = nullptr;
    DOC_INFO_1W info{doc.data(), nullptr, type.data()};
    DWORD written = 0;
    if (OpenPrinterW(name.data(), &c, nullptr) && StartDocPrinterW(c, 1, reinterpret_cast<LPBYTE>(&info)) &&
        WritePrinter(c, const_cast<char*>(payload.data()), DWORD(payload.size()), &written))
      EndDocPrinter(c);
    cvx::spooler::WaitForJobThreads();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the writer ended otherwise: " << status;
  const std::vector<std::string> left = PartsOf(port);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].find(port + ".part" + std::to_string(writer) + "-"), 0u) << left[0];
  EXPECT_EQ(fs::file_size(left[0]), payload.size());
  EXPECT_NE(ReadAll(port), payload);

  // The spooler finds the job's despooler gone: the job fails and its part goes.
  DWORD needed = 0, count = 0;
  EnumJobsW(h, 0, 100, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed + 1);
  ASSERT_TRUE(EnumJobsW(h, 0, 100, 2, buf.data(), needed, &needed, &count));
  bool failed = false;
  for (DWORD i = 0; i < count; ++i) {
    const auto& job = reinterpret_cast<JOB_INFO_2W*>(buf.data())[i];
    if (cvx::spooler::Narrow(job.pDocument) == "Killed")
      failed = (job.Status & JOB_STATUS_ERROR) && job.pStatus &&
               cvx::spooler::Narrow(job.pStatus).find("ended before the job was printed") != std::string::npos;
  }
  EXPECT_TRUE(failed);
  EXPECT_TRUE(PartsOf(port).empty());

  // A part no job tells of, left by a process that ended, and one that a
  // live writer holds.
  fflush(nullptr);
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) {
    std::ofstream(port + ".part" + std::to_string(getpid()) + "-3") << "half a job";
    _exit(0);
  }
  ASSERT_EQ(waitpid(ended, &status, 0), ended);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  fflush(nullptr);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    close(go[1]);
    const std::string part = port + ".part" + std::to_string(getpid()) + "-0";
    int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    flock(fd, LOCK_EX);
    if (write(fd, "being written", 13) != 13) _exit(1);
    char c;
    while (read(go[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(go[0]);
  const std::string held = port + ".part" + std::to_string(holder) + "-0";
  for (int i = 0; i < 500 && !(fs::exists(held) && fs::file_size(held) == 13); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(PartsOf(port).size(), 2u);
  ASSERT_NE(PrintRaw(h, u"After"), 0u);
  EXPECT_EQ(ReadAll(port), All());
  EXPECT_EQ(PartsOf(port), std::vector<std::string>{held});
  close(go[1]);
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  ASSERT_NE(PrintRaw(h, u"Last"), 0u);
  EXPECT_EQ(ReadAll(port), All());
  EXPECT_TRUE(PartsOf(port).empty());
}

}  // namespace
}  // namespace spooler_test
