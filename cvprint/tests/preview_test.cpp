// Jobs that ask for preview, despooled through the spooler: the preview
// pass, the request to the print-UI host with the parameter block, the info
// file the viewer reads, and the answer that decides whether the job prints.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "common/escaperecords.h"
#include "cvprint/tests/processor_fixture.h"
#include "platform/testing.h"

namespace {

using cvx::testing::AsyncUIAnswer;
using cvx::testing::AsyncUIRequest;
using Strings = std::vector<std::string>;

uint32_t U32(const std::vector<BYTE>& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) memcpy(&v, &b[at], 4);
  return v;
}
uint64_t U64(const std::vector<BYTE>& b, size_t at) {
  uint64_t v = 0;
  if (at + 8 <= b.size()) memcpy(&v, &b[at], 8);
  return v;
}
float F32(const std::vector<BYTE>& b, size_t at) {
  float v = 0;
  if (at + 4 <= b.size()) memcpy(&v, &b[at], 4);
  return v;
}
// A NUL-terminated UTF-16 field of `cch` characters.
std::u16string Text(const std::vector<BYTE>& b, size_t at, size_t cch) {
  std::u16string s;
  for (size_t i = 0; i < cch && at + 2 * i + 2 <= b.size(); ++i) {
    char16_t c;
    memcpy(&c, &b[at + 2 * i], 2);
    if (!c) break;
    s.push_back(c);
  }
  return s;
}

class PreviewJobTest : public cvprinttest::ProcessorPrinterTest {
 protected:
  void TearDown() override {
    cvx::testing::ResetAsyncUI();
    ProcessorPrinterTest::TearDown();
  }
  // Prints `pages` pages with the job's DEVMODE `devmode`, a white `width` x
  // `height` bitmap standing for the render plug-in's page bitmap of the
  // first sheet (written before the preview pass draws that sheet), and
  // returns the viewer's info file.
  std::vector<BYTE> PreviewWithPageBitmap(int pages, std::vector<uint8_t> devmode, int width, int height);
  // Waits (bounded) until the info file named in the block holds the
  // block and its records, and reads it.
  static std::vector<BYTE> InfoFile(const std::vector<BYTE>& block) {
    std::string path = cvx::base::NativePath(Text(block, 1024, 256));
    for (int i = 0; i < 400; ++i) {
      std::ifstream f(path, std::ios::binary);
      std::vector<BYTE> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      if (bytes.size() >= 4632) return bytes;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return {};
  }
};

TEST_F(PreviewJobTest, TheAnswerDecidesWhetherTheJobPrints) {
  struct Case {
    const char* name;
    AsyncUIAnswer answer;
    bool printed;
  } cases[] = {
      {"OK", {AsyncUIAnswer::kReply, u"OK"}, true},
      {"Cancel", {AsyncUIAnswer::kReply, u"Cancel"}, false},
      {"closed without data", {AsyncUIAnswer::kCloseChannel, u""}, false},
      // No event module in the driver directory: the host closes the channel.
      {"no event module", {AsyncUIAnswer::kRunModule, u""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_->Reset();
    cvx::testing::TakeAsyncUIRequests();
    AnswerSettings([](CVJOBSETTINGS& s) { s.bPreview = 1; });
    cvx::testing::SetAsyncUIHostHandler([&](const AsyncUIRequest& r) {
      InfoFile(r.record);  // the answer comes once the viewer could read its pages
      return c.answer;
    });
    DWORD id = PrintEmf(2, Devmode());
    cvx::testing::WaitForAsyncUIHost();
    // The preview pass draws both pages, the printing pass draws them again.
    EXPECT_EQ(Sides(), c.printed ? (Strings{"1:1", "1:2", "1:1", "1:2"}) : (Strings{"1:1", "1:2"}));
    Strings passes;
    for (const std::string& e : Events("esc 3882")) passes.push_back(e.substr(e.rfind(' ') + 1));
    ASSERT_FALSE(passes.empty());
    EXPECT_EQ(passes.front(), "real=0");
    EXPECT_EQ(passes.back(), c.printed ? "real=1" : "real=0");
    std::u16string why;
    const DWORD status = JobStatus(id, &why);
    if (c.printed) EXPECT_EQ(status, DWORD(JOB_STATUS_PRINTED)) << std::string(why.begin(), why.end());
    else EXPECT_NE(status & JOB_STATUS_ERROR, 0u) << "a job that is not printed stays with its error";
    EXPECT_EQ(cvx::testing::TakeAsyncUIRequests().size(), 1u);
  }
}

TEST_F(PreviewJobTest, TheRequestAndTheInfoFileDescribeTheJob) {
  AnswerSettings([](CVJOBSETTINGS& s) {
    s.bPreview = 1;
    s.iUserScale = 90;
    s.bLargeFormat = 1;  // the viewer's synchronous mode
    lstrcpynW(s.szPaperName, u"Letter", 100);
  });
  std::mutex m;
  std::vector<BYTE> record, info;
  std::u16string text;
  cvx::testing::SetAsyncUIHostHandler([&](const AsyncUIRequest& r) {
    std::vector<BYTE> file = InfoFile(r.record);
    std::lock_guard<std::mutex> lock(m);
    record = r.record;
    text = r.text;
    info = file;
    return AsyncUIAnswer{AsyncUIAnswer::kReply, u"OK"};
  });
  DWORD id = PrintEmf(3, Devmode(2, true));
  cvx::testing::WaitForAsyncUIHost();
  std::lock_guard<std::mutex> lock(m);
  // the request form of the print-UI schema, in its namespace, on one line
  EXPECT_EQ(text,
            u"<?xml version=\"1.0\" ?><asyncPrintUIRequest "
            u"xmlns=\"http://schemas.microsoft.com/2003/print/asyncui/v1/request\"><v1><requestOpen>"
            u"<customData dll=\"cvxevents.dll\" entrypoint=\"EvtDlgAsyncUIEntryPointPrintPreviewQKD\" "
            u"bidi=\"true\"></customData></requestOpen></v1></asyncPrintUIRequest>");
  // The request carries the block as it was when the viewer was started.
  ASSERT_EQ(record.size(), 4632u);
  EXPECT_EQ(U32(record, 1536), id);
  EXPECT_EQ(Text(record, 1540, 256), cvxtest::kSamplePrinter);
  EXPECT_EQ(Text(record, 2052, 256), u"Pages");
  WCHAR name[64];
  wsprintfW(name, u"PreviewInfo_[Job%04d].txt", static_cast<int>(id));
  std::u16string infoPath = Text(record, 1024, 256);
  EXPECT_EQ(infoPath.substr(infoPath.size() - lstrlenW(name)), name);
  EXPECT_NE(Text(record, 0, 256).find(u"cvxstrings.DLL"), std::u16string::npos);
  EXPECT_EQ(U32(record, 2984), 1u) << "QKD mode";
  EXPECT_EQ(U32(record, 2768), 0u) << "the sheet count follows in the info file";
  // The info file: the block, then one 64-byte record per sheet.
  ASSERT_EQ(info.size(), 4632u + 3 * 64);
  EXPECT_EQ(U32(info, 2768), 3u);
  EXPECT_EQ(Text(info, 2564, 100), u"Letter");
  EXPECT_EQ(U32(info, 2764), 90u);
  EXPECT_EQ(U32(info, 2796), 2u) << "copies";
  EXPECT_EQ(U32(info, 2800), 1u) << "collate";
  EXPECT_EQ(U32(info, 2804), 1u) << "simplex";
  EXPECT_EQ(U32(info, 2816), 1u) << "pages per side";
  EXPECT_EQ(U32(info, 2828), 100u);
  const uint32_t dpi = U32(info, 2872);
  EXPECT_GE(dpi, 10u);
  EXPECT_EQ(dpi % 10, 0u);
  for (int i = 0; i < 3; ++i) {
    const size_t at = 4632 + 64 * static_cast<size_t>(i);
    EXPECT_GT(F32(info, at + 4), 0.0f);
    EXPECT_EQ(U32(info, at + 36), 1u) << "portrait";
    EXPECT_EQ(U64(info, at + 40) != 0, i < 2) << "next is set in every record but the last";
  }
  // The info file is gone once the answer is known.
  EXPECT_FALSE(std::filesystem::exists(cvx::base::NativePath(infoPath)));
}

TEST_F(PreviewJobTest, ACancelDuringTheWaitEndsItAtOnce) {
  AnswerSettings([](CVJOBSETTINGS& s) { s.bPreview = 1; });
  // The host hands the request's block over and never answers; the
  // canceller, a thread of the test's own, cancels the job once it waits.
  std::mutex m;
  std::condition_variable handed;
  std::vector<BYTE> block;
  std::atomic<DWORD> job{0};
  cvx::testing::SetAsyncUIHostHandler([&](const AsyncUIRequest& r) {
    std::lock_guard<std::mutex> lock(m);
    block = r.record;
    handed.notify_all();
    return AsyncUIAnswer{AsyncUIAnswer::kNoAnswer, u""};
  });
  std::thread canceller([&] {
    std::vector<BYTE> request;
    {
      std::unique_lock<std::mutex> lock(m);
      if (!handed.wait_for(lock, std::chrono::seconds(30), [&] { return !block.empty(); })) return;
      request = block;
    }
    // Once the info file is written the job waits for the answer.
    InfoFile(request);
    while (!job.load()) Sleep(1);
    HANDLE h = OpenPrinter(PRINTER_ACCESS_ADMINISTER);
    SetJobW(h, job.load(), 0, nullptr, JOB_CONTROL_CANCEL);
    ClosePrinter(h);
  });
  job = PrintEmf(2, Devmode(), false);
  cvx::spooler::WaitForJobThreads();  // would wait for the bound without the cancel
  cvx::testing::WaitForAsyncUIHost();
  canceller.join();
  EXPECT_EQ(Sides(), (Strings{"1:1", "1:2"})) << "only the preview pass";
}

}  // namespace

namespace {

TEST_F(PreviewJobTest, BeforeVersion6TheViewerRunsOnAThreadOfTheProcessor) {
  // No viewer module in the driver directory: the preview thread answers 0
  // and the job ends unprinted, without a request to the print-UI host.
  cvx::testing::SetOsVersion(5, 1, 2600);
  cvx::testing::TakeAsyncUIRequests();
  AnswerSettings([](CVJOBSETTINGS& s) { s.bPreview = 1; });
  DWORD id = PrintEmf(2, Devmode());
  cvx::testing::SetOsVersion(6, 1, 7601);
  EXPECT_EQ(Sides(), (Strings{"1:1", "1:2"})) << "only the preview pass";
  EXPECT_NE(JobStatus(id) & JOB_STATUS_ERROR, 0u);
  EXPECT_TRUE(cvx::testing::TakeAsyncUIRequests().empty());
}

}  // namespace

namespace {

// A 24-bit BMP file of width x height white pixels, from the format.
std::vector<BYTE> WhiteBmp(uint32_t width, uint32_t height) {
  const uint32_t stride = (width * 3 + 3) & ~3u;
  std::vector<BYTE> b(54 + stride * height, 0xFF);
  const uint32_t h32[] = {static_cast<uint32_t>(b.size()), 0, 54, 40, width, height};
  b[0] = 'B';
  b[1] = 'M';
  memcpy(&b[2], h32, sizeof h32);
  const uint16_t planesBits[] = {1, 24};
  memcpy(&b[26], planesBits, 4);
  memset(&b[30], 0, 24);
  return b;
}

std::vector<BYTE> PreviewJobTest::PreviewWithPageBitmap(int pages, std::vector<uint8_t> devmode, int width,
                                                        int height) {
  std::mutex m;
  std::vector<BYTE> info;
  HANDLE written = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  state_->onEvent = [&](const std::string& e) {
    if (e.rfind("page ", 0) == 0) WaitForSingleObject(written, 10000);
  };
  cvx::testing::SetAsyncUIHostHandler([&](const AsyncUIRequest& r) {
    WCHAR name[64];
    wsprintfW(name, u"[j%04d]-[p%02d].bmp", static_cast<int>(U32(r.record, 1536)), 1);
    WCHAR dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::vector<BYTE> bmp = WhiteBmp(width, height);
    std::ofstream(cvx::base::NativePath(std::u16string(dir) + name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    SetEvent(written);
    std::vector<BYTE> file = InfoFile(r.record);
    std::lock_guard<std::mutex> lock(m);
    info = file;
    return AsyncUIAnswer{AsyncUIAnswer::kReply, u"OK"};
  });
  PrintEmf(pages, std::move(devmode));
  cvx::testing::WaitForAsyncUIHost();
  CloseHandle(written);
  state_->onEvent = nullptr;
  std::lock_guard<std::mutex> lock(m);
  return info;
}

TEST_F(PreviewJobTest, TwoPagesPerSideTurnTheSheetRecord) {
  AnswerSettings([](CVJOBSETTINGS& s) { s.bPreview = 1; });
  std::vector<BYTE> info = PreviewWithPageBitmap(2, Devmode(1, false, DMDUP_SIMPLEX, 2), 30, 20);
  ASSERT_EQ(info.size(), 4632u + 64);
  EXPECT_EQ(U32(info, 2768), 1u);
  EXPECT_EQ(U32(info, 2816), 2u);
  const size_t rec = 4632;
  EXPECT_EQ(U32(info, rec + 36), 2u) << "a portrait sheet with two cells is shown turned";
  EXPECT_GT(F32(info, rec + 4), F32(info, rec + 8)) << "its width and height exchanged";
  EXPECT_EQ(F32(info, rec + 12), 20.0f);
  EXPECT_EQ(F32(info, rec + 16), 30.0f);
  EXPECT_EQ(U64(info, rec + 40), 0u) << "the only record is the last";
}

}  // namespace

namespace {

TEST_F(PreviewJobTest, MarginTrimOfTheSynchronousViewer) {
  AnswerSettings([](CVJOBSETTINGS& s) {
    s.bPreview = 1;
    s.bLargeFormat = 1;  // the viewer's synchronous mode
    s.aiPreview[4] = 1;  // margin trim
    const float mm[4] = {10, 20, 30, 40};  // left, top, right, bottom
    memcpy(s.afTrim, mm, sizeof mm);
  });
  std::vector<BYTE> info = PreviewWithPageBitmap(1, Devmode(), 3000, 2000);
  ASSERT_GE(info.size(), 4632u);
  const double r = U32(info, 2872);
  const auto px = [&](double mm) { return static_cast<uint32_t>(static_cast<int>(mm * r / 25.4)); };
  EXPECT_EQ(U32(info, 4608), px(10));
  EXPECT_EQ(U32(info, 4616), px(20));
  EXPECT_EQ(U32(info, 4612), px(30));
  EXPECT_EQ(U32(info, 4620), px(40));
  EXPECT_EQ(U32(info, 3808), 3000 - px(30) - px(10)) << "content width of sheet 1";
  EXPECT_EQ(U32(info, 4208), 2000 - px(40) - px(20)) << "content height of sheet 1";
  EXPECT_EQ(U32(info, 3812), 0u) << "no second sheet";
}

}  // namespace
