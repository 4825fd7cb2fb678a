// The sample printer with the built print processor as its processor, the
// recording render plug-in as its render plug-in and a driver module that
// answers the job attributes; jobs printed through the spooler.
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/escaperecords.h"
#include "cvprint/tests/modules/recordingrender.h"
#include "platform/base/paths.h"
#include "platform/ddi/rendercore.h"
#include "platform/spooler/jobs.h"
#include "platform/unidrv/coredevmode.h"
#include "platform/windows.h"
#include "testsupport/emf_builder.h"
#include "testsupport/sample_printer.h"

namespace cvprinttest {

namespace fs = std::filesystem;

class ProcessorPrinterTest : public cvxtest::SamplePrinterTest {
 protected:
  std::vector<std::string> PackageModules() override {
    fs::create_directories(root_ + "/modules");
    std::vector<std::string> out;
    for (auto [from, name] : std::vector<std::pair<std::string, std::string>>{
             {CVX_PROCESSOR_MODULE, "cvxprocessor.so"},
             {RenderModule(), "cvxrender.so"},
             {CVX_JOB_ATTRIBUTES_MODULE, "cvxfilter.so"}}) {
      std::string to = root_ + "/modules/" + name;
      fs::copy_file(from, to, fs::copy_options::overwrite_existing);
      out.push_back(to);
    }
    return out;
  }
  // The render plug-in installed with the printer.
  virtual std::string RenderModule() { return CVX_RECORDING_RENDER_MODULE; }

  void SetUp() override {
    cvxtest::SamplePrinterTest::SetUp();
    if (HasFatalFailure()) return;
    // The printer DCs reach the render plug-in through the render core (a
    // test before may have put another device in its place).
    cvx::ddi::InstallRenderCore();
    WCHAR dir[MAX_PATH];
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed));
    if (RenderModule() == CVX_RECORDING_RENDER_MODULE) {
      std::u16string plugin = std::u16string(dir) + u"\\3\\cvxrender.dll";
      module_ = LoadLibraryW(plugin.c_str());
      ASSERT_NE(module_, nullptr);
      auto get = reinterpret_cast<PFN_RecordingRender_State>(
          reinterpret_cast<void (*)()>(GetProcAddress(module_, "RecordingRender_State")));
      ASSERT_NE(get, nullptr);
      state_ = get();
      state_->Reset();
    }
  }
  void TearDown() override {
    cvx::spooler::WaitForJobThreads();
    if (state_) state_->Reset();
    if (module_) FreeLibrary(module_);
    cvxtest::SamplePrinterTest::TearDown();
  }

  HANDLE OpenPrinter(DWORD access = PRINTER_ALL_ACCESS) {
    std::u16string name = cvxtest::kSamplePrinter;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(name.data(), &h, &defaults)) << GetLastError();
    return h;
  }
  void SetParameters(const std::u16string& parameters) {
    HANDLE h = OpenPrinter();
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
    std::u16string params = parameters;
    reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pParameters = params.data();
    ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0)) << GetLastError();
    ClosePrinter(h);
  }
  void SetPrinterDword(const char16_t* name, DWORD value) {
    HANDLE h = OpenPrinter();
    ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), sizeof value),
              DWORD(ERROR_SUCCESS));
    ClosePrinter(h);
  }

  std::string PortPath() { return cvx::base::NativePath(cvxtest::kSamplePort); }
  std::string PortOutput() { return fs::exists(PortPath()) ? cvxtest::ReadAll(PortPath()) : std::string(); }

  // A RAW job of the given datatype, printed to its end.
  DWORD PrintRaw(const char16_t* datatype, const std::string& data) {
    HANDLE h = OpenPrinter(PRINTER_ACCESS_USE);
    std::u16string doc = u"Raw", type = datatype;
    DOC_INFO_1W info{doc.data(), nullptr, type.data()};
    DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
    EXPECT_NE(job, 0u) << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(WritePrinter(h, const_cast<char*>(data.data()), static_cast<DWORD>(data.size()), &written));
    EXPECT_TRUE(EndDocPrinter(h));
    ClosePrinter(h);
    cvx::spooler::WaitForJobThreads();
    return job;
  }

  // The printer's default DEVMODE with the job's choices.
  std::vector<uint8_t> Devmode(short copies = 1, bool collate = false, short duplex = DMDUP_SIMPLEX, DWORD nup = 1) {
    HANDLE h = OpenPrinter(PRINTER_ACCESS_USE);
    std::u16string name = cvxtest::kSamplePrinter;
    LONG need = DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0);
    EXPECT_GT(need, 0);
    std::vector<uint8_t> dm(static_cast<size_t>(need > 0 ? need : sizeof(DEVMODEW)));
    EXPECT_GT(DocumentPropertiesW(nullptr, h, name.data(), reinterpret_cast<PDEVMODEW>(dm.data()), nullptr,
                                  DM_OUT_BUFFER), 0);
    ClosePrinter(h);
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    pub->dmCopies = copies;
    pub->dmCollate = collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    pub->dmDuplex = duplex;
    pub->dmNup = nup;
    pub->dmFields |= DM_COPIES | DM_COLLATE | DM_DUPLEX | DM_NUP;
    return dm;
  }

  // A DEVMODE whose core part holds the given "Feature=Option" entries in
  // place of its own, or in front of the driver extra when it has none.
  static std::vector<uint8_t> WithOptions(std::vector<uint8_t> dm, const std::string& options) {
    size_t at = 0, size = 0;
    if (!cvx::unidrv::FindCoreDevmodePart(dm.data(), dm.size(), &at, &size)) {
      at = reinterpret_cast<DEVMODEW*>(dm.data())->dmSize;
      size = 0;
    }
    CORE_DMPART_HEADER head = {DWORD(sizeof head + ((options.size() + 3) & ~size_t(3))), CORE_DMPART_SIGNATURE,
                               CORE_DMPART_VERSION, DWORD(options.size())};
    std::vector<uint8_t> part(head.dwSize, 0);
    memcpy(part.data(), &head, sizeof head);
    memcpy(part.data() + sizeof head, options.data(), options.size());
    dm.erase(dm.begin() + at, dm.begin() + at + size);
    dm.insert(dm.begin() + at, part.begin(), part.end());
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    pub->dmDriverExtra = static_cast<WORD>(dm.size() - pub->dmSize);
    return dm;
  }

  // Page k: a filled square whose colour names the page (red = k).
  static std::vector<uint8_t> Page(int k) {
    cvxtest::EmfBuilder emf(400, 400);
    emf.Select(emf.Brush(static_cast<uint8_t>(k), 0x40, 0x80));
    emf.Rectangle(100, 100, 300, 300);
    return emf.Finish();
  }

  // An EMF job of `pages` pages with one DEVMODE (the job's and every
  // page's), written as an EMF spool file: a 16-byte header (version
  // 0x00010000, its size, no names), a DEVMODE record (type 3), then per page
  // the metafile (type 12) and the distance back to it (type 13). Returns
  // when the job is done unless `wait` is false.
  DWORD PrintEmf(int pages, std::vector<uint8_t> devmode, bool wait = true) {
    std::u16string name = cvxtest::kSamplePrinter, type = u"NT EMF 1.008", doc = u"Pages";
    PRINTER_DEFAULTSW defaults{type.data(), reinterpret_cast<PDEVMODEW>(devmode.data()), PRINTER_ACCESS_USE};
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(name.data(), &h, &defaults));
    DOC_INFO_1W info{doc.data(), nullptr, type.data()};
    DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
    EXPECT_NE(job, 0u) << GetLastError();
    auto write = [&](const std::vector<uint8_t>& bytes) {
      DWORD done = 0;
      EXPECT_TRUE(WritePrinter(h, const_cast<uint8_t*>(bytes.data()), static_cast<DWORD>(bytes.size()), &done));
    };
    auto record = [&](DWORD kind, const std::vector<uint8_t>& body) {
      std::vector<uint8_t> r(8 + ((body.size() + 3) & ~size_t(3)), 0);
      DWORD head[2] = {kind, static_cast<DWORD>(r.size() - 8)};
      memcpy(r.data(), head, 8);
      memcpy(r.data() + 8, body.data(), body.size());
      write(r);
      return r.size();
    };
    std::vector<uint8_t> header(16, 0);
    DWORD v[4] = {0x00010000, 16, 0, 0};
    memcpy(header.data(), v, 16);
    write(header);
    record(3, devmode);
    for (int k = 1; k <= pages; ++k) {
      EXPECT_TRUE(StartPagePrinter(h));
      uint64_t back = record(12, Page(k));
      std::vector<uint8_t> ext(8);
      memcpy(ext.data(), &back, 8);
      record(13, ext);
      EXPECT_TRUE(EndPagePrinter(h));
    }
    EXPECT_TRUE(EndDocPrinter(h));
    ClosePrinter(h);
    if (wait) cvx::spooler::WaitForJobThreads();
    return job;
  }

  // The sheet sides the render plug-in received: for each side, the device
  // copies it was printed with and the pages drawn on it, e.g. "2:1,2".
  std::vector<std::string> Sides() const {
    std::vector<std::string> out;
    std::string side;
    bool open = false;
    for (const std::string& e : state_->events) {
      if (e.rfind("page copies=", 0) == 0) {
        side = e.substr(12, e.find(' ', 12) - 12) + ":";
        open = true;
      } else if (open && (e.rfind("fill ", 0) == 0 || e.rfind("blt ", 0) == 0)) {
        // The colour is 0xBBGGRR: red names the page.
        int red = std::stoi(e.substr(e.find(' ') + 1, 6), nullptr, 16) & 0xFF;
        if (side.back() != ':') side += ",";
        side += std::to_string(red);
      } else if (open && e == "send") {
        out.push_back(side);
        open = false;
      }
    }
    return out;
  }
  std::vector<std::string> Events(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& e : state_->events)
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }

  DWORD JobStatus(DWORD id, std::u16string* text = nullptr) {
    HANDLE h = OpenPrinter(PRINTER_ACCESS_USE);
    DWORD needed = 0;
    GetJobW(h, id, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed ? needed : 1);
    BOOL ok = needed && GetJobW(h, id, 2, buf.data(), needed, &needed);
    ClosePrinter(h);
    if (!ok) return 0xFFFFFFFF;
    auto* j = reinterpret_cast<JOB_INFO_2W*>(buf.data());
    if (text) *text = j->pStatus ? j->pStatus : u"";
    return j->Status;
  }

  // The job settings the render plug-in answers (escape 3880): the print
  // processor's own defaults for an unanswered escape (PDL type 1, scale
  // 100, two-pass printing starting with the fronts, every poster tile
  // printed), with the given changes.
  void AnswerSettings(const std::function<void(CVJOBSETTINGS&)>& change) {
    CVJOBSETTINGS s{};
    s.iPdlType = 1;
    s.iScalePercent = 100;
    s.iTwoPassStart = 1;
    for (LONG& t : s.aiPosterTiles) t = 1;
    change(s);
    const BYTE* p = reinterpret_cast<const BYTE*>(&s);
    state_->settings.assign(p, p + sizeof s);
  }

  HMODULE module_ = nullptr;
  RecordingRenderState* state_ = nullptr;
};

}  // namespace cvprinttest
