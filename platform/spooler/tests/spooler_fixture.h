// A fresh system folder per test, with the sample printer installed from the
// source tree's models/office.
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
#include "platform/spooler/store.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"

namespace spooler_test {

namespace fs = std::filesystem;

inline std::string SourceDir() {
  return CVX_SOURCE_DIR;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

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

class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/cvx-spooler-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    cvx::testing::SetSystemRoot(root_);
    cvx::testing::SetRegistryStandardUser(false);
    cvx::spooler::PackageSpec desc;
    desc.modelDir = SourceDir() + "/models/office";
    desc.printerName = kPrinter;
    desc.port = u"C:\\Out\\office.prn";
    cvx::spooler::InstallResult result;
    std::string message;
    ASSERT_EQ(cvx::spooler::InstallPrinterPackage(desc, &result, &message), ERROR_SUCCESS) << message;
    driver_ = result.driverName;
  }
  void TearDown() override {
    for (HANDLE h : open_) ClosePrinter(h);
    cvx::testing::SetRegistryStandardUser(false);
    std::error_code ec;
    fs::remove_all(root_, ec);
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

  static constexpr const char16_t* kPrinter = u"CVX Office";
  std::string root_;
  std::u16string driver_;
  std::vector<HANDLE> open_;
};

}  // namespace spooler_test
