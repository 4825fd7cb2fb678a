// The spooler tests' fixture: the sample printer in a fresh system folder
// (the test-support library) and handles of it closed after each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/spooler/install.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/store.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "testsupport/sample_printer.h"

namespace spooler_test {

namespace fs = std::filesystem;

using cvxtest::ReadAll;
using cvxtest::SourceDir;
using cvxtest::WriteAll;

// Reloads the spooler's state from the files, as a new process would.
inline void Restart(const std::string& root) {
  char tmpl[] = "/tmp/cvx-spooler-other-XXXXXX";
  std::string other = mkdtemp(tmpl);
  cvx::testing::SetSystemRoot(other);
  cvx::spooler::Problems();  // touches the state of the other folder
  cvx::testing::SetSystemRoot(root);
  cvx::testing::ReloadRegistry();
  std::error_code ec;
  fs::remove_all(other, ec);
}

class SpoolerTest : public cvxtest::SamplePrinterTest {
 protected:
  void TearDown() override {
    cvx::spooler::WaitForJobThreads();
    for (HANDLE h : open_) ClosePrinter(h);
    SamplePrinterTest::TearDown();
  }

  HANDLE Open(ACCESS_MASK access, const std::u16string& name = kPrinter) {
    std::u16string n = name;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(n.data(), &h, &defaults)) << GetLastError();
    if (h) open_.push_back(h);
    return h;
  }
  void Close(HANDLE h) {
    ClosePrinter(h);
    open_.erase(std::remove(open_.begin(), open_.end(), h), open_.end());
  }

  // Changes the printer's port (SetPrinterW level 2).
  void SetPort(const std::u16string& port) {
    HANDLE h = Open(PRINTER_ALL_ACCESS);
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    std::u16string p = port;
    info->pPortName = p.data();
    ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0)) << GetLastError();
    Close(h);
  }

  std::string Native(const std::u16string& path) { return cvx::base::NativePath(path); }

  static constexpr const char16_t* kPrinter = cvxtest::kSamplePrinter;
  std::vector<HANDLE> open_;
};

}  // namespace spooler_test
