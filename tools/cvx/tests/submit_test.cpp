// cvx submit, run as a user runs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/gdi/emfspool.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {

namespace fs = std::filesystem;

using cvxtest::ReadAll;

class SubmitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  int Cvx(std::vector<std::string> args, std::string* out, std::string* err) {
    args.insert(args.begin(), {cvx_, "--root", root_});
    cvxtest::ProgramRun run = cvxtest::RunProgram(args, dir_);
    *out = run.out;
    *err = run.err;
    return run.status;
  }
  cvxtest::TempFolder scratch_{"cvx-submit"};
  std::string cvx_ = cvxtest::BuildProgram("cvx");
  std::string dir_ = scratch_.path();
  std::string root_ = dir_ + "/system";
};

TEST_F(SubmitTest, SampleDocumentsBecomeAJobWhoseSpoolFileHoldsThePages) {
  std::string docs = std::string(CVX_SOURCE_DIR) + "/models/documents/";
  std::string out, err;
  // A paused printer keeps the job in its queue.
  ASSERT_EQ(Cvx({"printers"}, &out, &err), 0) << err;  // first use: the sample printer
  cvx::testing::SetSystemRoot(root_);
  cvx::testing::ReloadRegistry();
  {
    std::u16string name = u"CVX Office";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &defaults));
    ASSERT_TRUE(SetPrinterW(h, 0, nullptr, PRINTER_CONTROL_PAUSE)) << GetLastError();
    ClosePrinter(h);
  }
  ASSERT_EQ(Cvx({"submit", "CVX Office", docs + "text.emf", docs + "photo.emf", "--name", "Letter"}, &out, &err), 0)
      << err;
  unsigned job = 0;
  ASSERT_EQ(sscanf(out.c_str(), "job %u: 2 pages queued on CVX Office", &job), 1) << out;
  ASSERT_EQ(Cvx({"jobs", "CVX Office"}, &out, &err), 0) << err;
  EXPECT_NE(out.find("NT EMF 1.008"), std::string::npos) << out;
  EXPECT_NE(out.find("Letter"), std::string::npos) << out;
  // the job's spool file holds both pages as they were given
  std::string spool;
  for (auto& e : fs::recursive_directory_iterator(root_)) {
    // the spooler names it by the job id: "00001.SPL"
    std::string name = e.path().filename().string();
    for (auto& c : name) c = (char)toupper(c);
    if (name.size() > 4 && name.substr(name.size() - 4) == ".SPL" && std::stoul(name.substr(0, name.size() - 4)) == job)
      spool = e.path().string();
  }
  ASSERT_FALSE(spool.empty());
  std::string raw = ReadAll(spool);
  std::vector<uint8_t> bytes(raw.begin(), raw.end());
  cvx::gdi::SpoolFile parsed;
  std::string why;
  ASSERT_TRUE(cvx::gdi::ParseSpoolFile(bytes, &parsed, &why)) << why;
  EXPECT_EQ(parsed.docName, u"Letter");
  ASSERT_EQ(parsed.pages.size(), 2u);
  std::string text = ReadAll(docs + "text.emf"), photo = ReadAll(docs + "photo.emf");
  EXPECT_EQ(raw.substr(parsed.pages[0].offset, parsed.pages[0].size), text);
  EXPECT_EQ(raw.substr(parsed.pages[1].offset, parsed.pages[1].size), photo);
}

// The sample printer despools through the package's print processor: the
// submitted document reaches the port as one printer job.
TEST_F(SubmitTest, SampleDocumentsAreDespooledByThePackagesPrintProcessor) {
  std::string docs = std::string(CVX_SOURCE_DIR) + "/models/documents/";
  std::string out, err;
  ASSERT_EQ(Cvx({"printers"}, &out, &err), 0) << err;  // first use: the sample printer
  cvx::testing::SetSystemRoot(root_);
  cvx::testing::ReloadRegistry();
  std::u16string name = u"CVX Office";
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, &defaults));
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> record(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, record.data(), needed, &needed));
  ClosePrinter(h);
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(record.data());
  EXPECT_EQ(std::u16string(info->pPrintProcessor), u"cvxprocessor");
  std::string port = cvx::base::NativePath(info->pPortName);

  // every sample document, in one job
  ASSERT_EQ(Cvx({"submit", "CVX Office", docs + "text.emf", docs + "photo.emf", docs + "shapes.emf", "--name", "Plan"},
                &out, &err),
            0)
      << err;
  ASSERT_EQ(Cvx({"jobs", "CVX Office"}, &out, &err), 0) << err;
  EXPECT_NE(out.find("Plan / printed\n"), std::string::npos) << out;
  // One job at the port: the universal exit and PJL job, the vector job
  // behind its language entry (opened by its padding of 131072 NUL bytes),
  // its end.
  std::string stream = ReadAll(port);
  EXPECT_EQ(stream.compare(0, 30, "\x1b%-12345X@PJL JOB NAME=\"Plan\"\n"), 0) << stream.substr(0, 64);
  const std::string language = "@PJL ENTER LANGUAGE=PCL3GUI\n";
  const size_t body = stream.find(language);
  ASSERT_NE(body, std::string::npos);
  ASSERT_GT(stream.size(), body + language.size() + 131072u);
  EXPECT_EQ(stream.substr(body + language.size(), 131072), std::string(131072, '\0'));
  // the comment names the installed render plug-in's and render core's versions
  EXPECT_NE(stream.find("@PJL COMMENT \"CVX Office (1.0.0.0); "), std::string::npos);
  EXPECT_NE(stream.find("; Unidrv 0.3.7601.17514\"\n@PJL COMMENT \"Username: "), std::string::npos);
  size_t eoj = stream.find("@PJL EOJ");
  EXPECT_NE(eoj, std::string::npos);
  EXPECT_EQ(stream.find("@PJL JOB", stream.find("@PJL JOB") + 1), std::string::npos);
}

// A queue with a print processor of its own: the submitted job goes through
// it before cvx submit returns, and cvx jobs shows how it ended.
TEST_F(SubmitTest, QueueWithItsOwnPrintProcessorPrintsTheJobThroughIt) {
  struct Case {
    const char16_t* parameters;
    std::string port;    // what reaches the port
    std::string status;  // in the jobs list
  } cases[] = {{u"", "page 1\npage 2\n", "printed"},
               {u"FAIL=1;", "", "error (print processor testproc: failed to print the job (error 13))"}};
  std::string docs = std::string(CVX_SOURCE_DIR) + "/models/documents/";
  std::string out, err;
  ASSERT_EQ(Cvx({"printers"}, &out, &err), 0) << err;  // first use: the sample printer
  for (const Case& c : cases) {
    // The queue's processor and parameters, set the way an administrator sets them.
    cvx::testing::SetSystemRoot(root_);
    cvx::testing::ReloadRegistry();
    WCHAR dir[MAX_PATH];
    DWORD needed = 0;
    ASSERT_TRUE(GetPrintProcessorDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed));
    fs::create_directories(cvx::base::NativePath(dir));
    fs::copy_file(cvxtest::BuildLibDir() + "/cvxtest_printproc.so",
                  cvx::base::NativePath(dir) + "/testproc.so", fs::copy_options::overwrite_existing);
    std::u16string name = u"CVX Office", processor = u"testproc", parameters = c.parameters, raw = u"RAW";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &defaults));
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> record(needed);
    ASSERT_TRUE(GetPrinterW(h, 2, record.data(), needed, &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(record.data());
    std::string port = cvx::base::NativePath(info->pPortName);
    info->pPrintProcessor = processor.data();
    info->pParameters = parameters.data();
    info->pDatatype = raw.data();
    ASSERT_TRUE(SetPrinterW(h, 2, record.data(), 0)) << GetLastError();
    ClosePrinter(h);
    fs::remove(port);

    ASSERT_EQ(Cvx({"submit", "CVX Office", docs + "text.emf", docs + "photo.emf", "--name", "Plan"}, &out, &err), 0)
        << err;
    EXPECT_EQ(ReadAll(port), c.port);
    ASSERT_EQ(Cvx({"jobs", "CVX Office"}, &out, &err), 0) << err;
    EXPECT_NE(out.find("Plan / " + c.status + "\n"), std::string::npos) << out;
  }
}

TEST_F(SubmitTest, AFileThatIsNotAMetafileIsRefusedWithOneLine) {
  std::string notes = dir_ + "/notes.txt";
  std::ofstream(notes) << "Shopping list: bread, milk, a new chain for the bicycle.\n";
  std::string out, err;
  ASSERT_EQ(Cvx({"printers"}, &out, &err), 0) << err;  // first use: the sample printer
  EXPECT_EQ(Cvx({"submit", "CVX Office", notes}, &out, &err), 1);
  EXPECT_EQ(err.rfind("cvx: ", 0), 0u) << err;
  EXPECT_NE(err.find("not an enhanced metafile"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(Cvx({"jobs", "CVX Office"}, &out, &err), 0);
  EXPECT_NE(out.find("no jobs"), std::string::npos) << out;
}

}  // namespace
