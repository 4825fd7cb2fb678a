// What cvx print says of documents it cannot print: a folder, a missing
// file, a large file that is no metafile (refused from its header, before
// the rest is read), a file given as text that is none; none of them makes a job or touches the output file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {

class DocumentInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cvxtest::ProgramRun first = Cvx({"printers"});  // installs the sample printers
    ASSERT_EQ(first.status, 0) << first.err;
  }
  cvxtest::ProgramRun Cvx(std::vector<std::string> args) {
    args.insert(args.begin(), {cvx_, "--root", root_});
    return cvxtest::RunProgram(args, dir_);
  }

  cvxtest::TempFolder scratch_{"cvx-input"};
  std::string cvx_ = cvxtest::BuildProgram("cvx");
  std::string dir_ = scratch_.path();
  std::string root_ = dir_ + "/system";
};

TEST_F(DocumentInputTest, DocumentsThatCannotBePrintedAreRefusedWithTheirReason) {
  const std::string zeros = dir_ + "/zeros.emf";
  {
    // 64 MB of zeros: refused from its first bytes.
    std::ofstream out(zeros, std::ios::binary);
    std::vector<char> block(1 << 20, 0);
    for (int i = 0; i < 64; ++i) out.write(block.data(), std::streamsize(block.size()));
  }
  const std::string cut = dir_ + "/cut.emf";
  {
    // A metafile header that gives more bytes than the file has.
    std::string whole = cvxtest::ReadAll(std::string(CVX_SOURCE_DIR) + "/models/documents/shapes.emf");
    ASSERT_GT(whole.size(), 200u);
    std::ofstream(cut, std::ios::binary) << whole.substr(0, 200);
  }
  const std::string binary = dir_ + "/notes.txt";
  std::ofstream(binary, std::ios::binary) << std::string("line one\nline two\x01\x02\n", 20);
  const std::string shapes = std::string(CVX_SOURCE_DIR) + "/models/documents/shapes.emf";
  const std::string output = dir_ + "/out.prn";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"print", "CVX Office", dir_}, dir_ + ": is a folder, not a metafile"},
      {{"print", "CVX Office", dir_, "--text"}, dir_ + ": is a folder, not a document"},
      {{"print", "CVX Office", dir_ + "/missing.emf"}, dir_ + "/missing.emf: cannot be read: No such file or directory"},
      {{"print", "CVX Raster", dir_ + "/missing.txt", "--raw"},
       dir_ + "/missing.txt: cannot be read: No such file or directory"},
      {{"print", "CVX Office", zeros}, zeros + ": not an enhanced metafile (the data does not start with a metafile header)"},
      {{"print", "CVX Office", cut}, cut + ": not an enhanced metafile (its header gives "},
      // --text takes plain text only
      {{"print", "CVX Office", shapes, "--text"},
       shapes + " is not plain text: it is an enhanced metafile (print it without --text)"},
      {{"print", "CVX Raster", binary, "--text"},
       binary + " is not plain text: it holds the control byte 0x01 at offset 17 (--raw sends printer data as it is)"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.args[2]);
    std::ofstream(output) << "an older stream";
    c.args.insert(c.args.end(), {"-o", output});
    cvxtest::ProgramRun run = Cvx(c.args);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("cvx: " + c.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // The named output holds no stream that would pass for this job's.
    EXPECT_FALSE(std::filesystem::exists(output));
  }
  cvxtest::ProgramRun jobs = Cvx({"jobs", "CVX Office"});
  EXPECT_EQ(jobs.out, "no jobs\n");
}

}  // namespace
