// EMF jobs despooled through the spooler and the print processor: the sheet
// sides that reach the render plug-in, with their device copies, the cell
// records, pause and cancel.
#include <atomic>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/escaperecords.h"
#include "cvprint/emfjob.h"
#include "cvprint/tests/processor_fixture.h"
#include "platform/spooler/printerprops.h"
#include "testsupport/pjl.h"

namespace {

using Strings = std::vector<std::string>;

class EmfJobTest : public cvprinttest::ProcessorPrinterTest {};

TEST_F(EmfJobTest, SheetSidesFollowDuplexCopiesAndDeviceCopies) {
  struct Case {
    const char* name;
    int pages;
    short copies;
    bool collate;
    short duplex;
    DWORD deviceCopies;  // 0: the device makes them all
    Strings sides;       // "<device copies>:<pages>" per side; blank sides have no pages
  } cases[] = {
      {"simplex", 2, 1, false, DMDUP_SIMPLEX, 0, {"1:1", "1:2"}},
      {"duplex 3 pages", 3, 1, false, DMDUP_VERTICAL, 0, {"1:1", "1:2", "1:3", "1:"}},
      {"duplex 4 pages", 4, 1, false, DMDUP_VERTICAL, 0, {"1:1", "1:2", "1:3", "1:4"}},
      {"collated in chunks", 2, 5, true, DMDUP_SIMPLEX, 2,
       {"2:1", "2:2", "2:1", "2:2", "1:1", "1:2"}},
      {"uncollated in chunks", 2, 5, false, DMDUP_SIMPLEX, 2,
       {"2:1", "2:1", "1:1", "2:2", "2:2", "1:2"}},
      {"device makes the copies", 2, 3, true, DMDUP_SIMPLEX, 0, {"3:1", "3:2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_->Reset();
    if (c.deviceCopies) SetPrinterDword(u"TestDeviceCopies", c.deviceCopies);
    else SetPrinterDword(u"TestDeviceCopies", 0);
    DWORD id = PrintEmf(c.pages, Devmode(c.copies, c.collate, c.duplex));
    EXPECT_EQ(Sides(), c.sides);
    std::u16string why;
    EXPECT_EQ(JobStatus(id, &why), DWORD(JOB_STATUS_PRINTED)) << std::string(why.begin(), why.end());
    EXPECT_EQ(Events("end").size(), 1u);
  }
}

TEST_F(EmfJobTest, ProcessorComposesNupSheetsWithTheirCellRecords) {
  state_->Reset();
  PrintEmf(6, Devmode(1, false, DMDUP_SIMPLEX, 4));
  // Two sheets: pages 1 to 4, then 5 and 6 with the sheet ended after page 6.
  EXPECT_EQ(Sides(), (Strings{"1:1,2,3,4", "1:5,6"}));
  // The cell record goes out twice per page (before the overlays and before
  // the page); each names the cells filled so far.
  Strings cells = Events("esc 3883");
  ASSERT_EQ(cells.size(), 12u);
  auto pages = [](const std::string& e) {
    std::string out;
    for (size_t at = 8; (at = e.find(' ', at)) != std::string::npos; ++at) out += e.substr(at + 1, e.find('@', at) - at - 1) + ";";
    return out;
  };
  EXPECT_EQ(pages(cells[7]), "1;2;3;4;");
  EXPECT_EQ(pages(cells[11]), "5;6;") << "a new sheet starts with a cleared record";
}

TEST_F(EmfJobTest, TwoUpWithCollatedCopiesPrintsTheDocumentPerChunk) {
  // 3 pages, 2 per side, 2 collated copies, the device taking one copy at a time.
  SetPrinterDword(u"TestDeviceCopies", 1);
  PrintEmf(3, Devmode(2, true, DMDUP_SIMPLEX, 2));
  EXPECT_EQ(Sides(), (Strings{"1:1,2", "1:3", "1:1,2", "1:3"}));
  // The same job where the device makes both copies.
  state_->Reset();
  SetPrinterDword(u"TestDeviceCopies", 0);
  PrintEmf(3, Devmode(2, true, DMDUP_SIMPLEX, 2));
  EXPECT_EQ(Sides(), (Strings{"2:1,2", "2:3"}));
  // Portrait pages in the two landscape halves of a portrait sheet are
  // turned, and the turned order starts at the bottom half: page 1 below
  // page 2, every page drawn inside its own cell.
  std::map<int, RECT> cells;
  for (const std::string& e : Events("esc 3883 ")) {
    std::istringstream in(e.substr(9));
    for (std::string cell; in >> cell;) {
      RECT r{};
      int page = 0;
      ASSERT_EQ(sscanf(cell.c_str(), "%d@%d,%d,%d,%d", &page, &r.left, &r.top, &r.right, &r.bottom), 5);
      cells[page] = r;
    }
  }
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_GE(cells[1].top, cells[2].bottom);
  EXPECT_EQ(cells[3].top, cells[1].top) << "page 3 starts the next sheet in the first cell";
  for (const std::string& e : Events("blt ")) {
    int color = 0, x = 0, y = 0;
    ASSERT_EQ(sscanf(e.c_str(), "blt %x %d,%d", &color, &x, &y), 3);
    const RECT& r = cells[color & 0xFF];
    EXPECT_TRUE(x >= r.left && x < r.right && y >= r.top && y < r.bottom) << e;
  }
  for (const std::string& e : Events("page ")) EXPECT_NE(e.find("collate=1"), std::string::npos) << e;
}

TEST_F(EmfJobTest, SettingsOfTheRenderPlugInSteerTheJob) {
  struct Case {
    const char* name;
    std::function<void(CVJOBSETTINGS&)> settings;
    short duplex;
    Strings sides;
  } cases[] = {
      // A blank back side is left out for an odd page count when asked.
      {"smart duplex", [](CVJOBSETTINGS& s) { s.iSmartDuplexOdd = 1; }, DMDUP_VERTICAL, {"1:1", "1:2", "1:3"}},
      // A PCL3 job keeps its settings when the preview reply goes unanswered.
      {"unanswered preview reply", [](CVJOBSETTINGS& s) { s.iPdlType = 4; s.iSmartDuplexOdd = 1; }, DMDUP_VERTICAL,
       {"1:1", "1:2", "1:3"}},
      // A job that asks for preview gets no answer from a viewer here (no
      // event module): only its preview pass runs.
      {"preview asked", [](CVJOBSETTINGS& s) { s.bPreview = 1; }, DMDUP_SIMPLEX, {"1:1", "1:2", "1:3"}},
      // Each side twice.
      {"sheet repeat", [](CVJOBSETTINGS& s) { s.iRepeatMode = 1; s.iSheetRepeat = 2; }, DMDUP_SIMPLEX,
       {"1:1", "1:1", "1:2", "1:2", "1:3", "1:3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_->Reset();
    AnswerSettings(c.settings);
    PrintEmf(3, Devmode(1, false, c.duplex));
    EXPECT_EQ(Sides(), c.sides);
  }
}

TEST_F(EmfJobTest, SpecialPagesTakeThePerPageMediaPath) {
  struct Case {
    const char* name;
    const char16_t* pages;
    DWORD kind, detail;
    Strings sides;
    std::vector<int> media;  // of each side
    short duplex = DMDUP_SIMPLEX;
  } cases[] = {
      {"front cover", u"", CV_SPECIAL_COVER, 1, {"1:", "1:1", "1:2", "1:3"}, {5, 2, 2, 2}},
      {"both covers", u"", CV_SPECIAL_COVER, 4, {"1:", "1:1", "1:2", "1:3", "1:"}, {5, 2, 2, 2, 5}},
      {"page 2 on other media", u"2", CV_SPECIAL_PAGE_MEDIA, 0, {"1:1", "1:2", "1:3"}, {2, 5, 2}},
      {"last page", u"Last", CV_SPECIAL_PAGE_MEDIA, CV_SPECIAL_DETAIL_LAST, {"1:1", "1:2", "1:3"}, {2, 2, 5}},
      {"separator before page 2", u"2", CV_SPECIAL_SEPARATOR, 0, {"1:1", "1:", "1:2", "1:3"}, {2, 5, 2, 2}},
      // In duplex a sheet has one media: page 2 takes a sheet of its own,
      // and so does page 3 after it, every sheet with a blank back.
      {"duplex, page 2 on other media", u"2", CV_SPECIAL_PAGE_MEDIA, 0, {"1:1", "1:", "1:2", "1:", "1:3", "1:"},
       {2, 2, 5, 5, 2, 2}, DMDUP_VERTICAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_->Reset();
    AnswerSettings([&](CVJOBSETTINGS& s) {
      s.iOtherMedia = 2;
      for (int i = 0; c.pages[i]; ++i) s.specialPages.szPages[i] = c.pages[i];
      s.specialPages.dwMedia = 5;
      s.specialPages.dwSource = 7;
      s.specialPages.dwKind = c.kind;
      s.specialPages.dwDetail = c.detail;
    });
    DWORD id = PrintEmf(3, Devmode(1, false, c.duplex));
    std::u16string why;
    EXPECT_EQ(JobStatus(id, &why), DWORD(JOB_STATUS_PRINTED)) << std::string(why.begin(), why.end());
    EXPECT_EQ(Sides(), c.sides);
    std::vector<int> media;
    for (const std::string& e : Events("page ")) media.push_back(std::stoi(e.substr(e.find("media=") + 6)));
    EXPECT_EQ(media, c.media);
  }
}

TEST_F(EmfJobTest, JobsThatCannotBePlayedFailKeepingTheirData) {
  struct Case {
    const char* name;
    std::function<void(CVJOBSETTINGS&)> settings;
    DWORD nup;
    const char16_t* error;
  } cases[] = {
      {"3 pages per side", [](CVJOBSETTINGS&) {}, 3, u"(error 87)"},
      {"page order out of range", [](CVJOBSETTINGS& s) { s.iNupOrder = 4; }, 4, u"(error 87)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_->Reset();
    std::remove(PortPath().c_str());
    AnswerSettings(c.settings);
    DWORD id = PrintEmf(2, Devmode(1, false, DMDUP_SIMPLEX, c.nup));
    std::u16string text;
    EXPECT_NE(JobStatus(id, &text) & JOB_STATUS_ERROR, 0u);
    EXPECT_NE(text.find(c.error), std::u16string::npos) << std::string(text.begin(), text.end());
    EXPECT_EQ(PortOutput(), "");
    EXPECT_EQ(Events("page ").size(), 0u);
  }
}

TEST_F(EmfJobTest, PassRecordCountsSheetsTimesCopies) {
  // 5 pages, 2 per side: two sheets of four pages each, three times.
  AnswerSettings([](CVJOBSETTINGS& s) { s.i1724 = 1; });
  PrintEmf(5, Devmode(3, false, DMDUP_SIMPLEX, 2));
  // The record sent last before the sheets is the one that counts.
  ASSERT_FALSE(Events("esc 3882").empty());
  EXPECT_EQ(Events("esc 3882").back(), "esc 3882 6 real=1");
  // A job that asks for preview is rendered as preview in its first pass.
  state_->Reset();
  AnswerSettings([](CVJOBSETTINGS& s) { s.bPreview = 1; });
  PrintEmf(5, Devmode(3, false, DMDUP_SIMPLEX, 2));
  ASSERT_FALSE(Events("esc 3882").empty());
  EXPECT_EQ(Events("esc 3882").back(), "esc 3882 6 real=0");
}

TEST_F(EmfJobTest, PauseBeforeTheFirstSheetHoldsTheJobUntilResume) {
  std::atomic<DWORD> job{0};
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE paged = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool paused = false;
  state_->onEvent = [&](const std::string& e) {
    // (the pass record goes to the device at the job's set-up, before any
    // sheet)
    if (e.rfind("esc 3882", 0) == 0 && !paused) {
      paused = true;
      // The job is paused (from another thread) before any sheet starts.
      std::thread([&] {
        HANDLE h = OpenPrinter(PRINTER_ACCESS_ADMINISTER);
        while (!job.load()) Sleep(1);
        SetJobW(h, job.load(), 0, nullptr, JOB_CONTROL_PAUSE);
        ClosePrinter(h);
      }).join();
      SetEvent(started);
    }
    if (e.rfind("page ", 0) == 0) SetEvent(paged);
  };
  job = PrintEmf(2, Devmode(), false);
  ASSERT_EQ(WaitForSingleObject(started, 10000), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(paged, 300), DWORD(WAIT_TIMEOUT)) << "no sheet while the job is paused";
  EXPECT_NE(JobStatus(job) & JOB_STATUS_PAUSED, 0u);
  HANDLE h = OpenPrinter(PRINTER_ACCESS_ADMINISTER);
  ASSERT_TRUE(SetJobW(h, job, 0, nullptr, JOB_CONTROL_RESUME));
  ClosePrinter(h);
  cvx::spooler::WaitForJobThreads();
  EXPECT_EQ(Sides(), (Strings{"1:1", "1:2"}));
  CloseHandle(started);
  CloseHandle(paged);
}

TEST_F(EmfJobTest, CancelWhilePausedEndsTheJobBeforeItsFirstSheet) {
  std::atomic<DWORD> job{0};
  bool cancelled = false;
  state_->onEvent = [&](const std::string& e) {
    if (e.rfind("esc 3882", 0) != 0 || cancelled) return;
    cancelled = true;
    std::thread([&] {
      HANDLE h = OpenPrinter(PRINTER_ACCESS_ADMINISTER);
      while (!job.load()) Sleep(1);
      SetJobW(h, job.load(), 0, nullptr, JOB_CONTROL_PAUSE);
      // the cancel wakes the paused job, which then sees it
      SetJobW(h, job.load(), 0, nullptr, JOB_CONTROL_CANCEL);
      ClosePrinter(h);
    }).join();
  };
  job = PrintEmf(2, Devmode(), false);
  cvx::spooler::WaitForJobThreads();
  EXPECT_EQ(Events("page ").size(), 0u);
  EXPECT_EQ(PortOutput(), "");
  EXPECT_EQ(JobStatus(job), 0xFFFFFFFFu) << "a cancelled job leaves the queue";
}

TEST_F(EmfJobTest, CancelDuringAPageEndsTheJobAtTheNextSpoolCall) {
  std::atomic<DWORD> job{0};
  state_->onEvent = [&](const std::string& e) {
    if (e.rfind("blt ", 0) != 0 && e.rfind("fill ", 0) != 0) return;
    std::thread([&] {
      HANDLE h = OpenPrinter(PRINTER_ACCESS_ADMINISTER);
      while (!job.load()) Sleep(1);
      EXPECT_TRUE(SetJobW(h, job.load(), 0, nullptr, JOB_CONTROL_CANCEL));
      ClosePrinter(h);
    }).join();
    state_->onEvent = nullptr;
  };
  job = PrintEmf(3, Devmode(), false);
  cvx::spooler::WaitForJobThreads();
  // No page starts after the one being drawn, and nothing reaches the port.
  EXPECT_EQ(Events("page ").size(), 1u);
  EXPECT_EQ(Events("blt ").size(), 1u);
  EXPECT_EQ(PortOutput(), "");
  EXPECT_EQ(JobStatus(job), 0xFFFFFFFFu) << "a cancelled job leaves the queue";
}

}  // namespace

namespace {

// The same jobs through the package's own render plug-in, read back from
// the printer stream at the port.
class EmfStreamTest : public cvprinttest::ProcessorPrinterTest {
 protected:
  std::string RenderModule() override { return CVX_RENDER_MODULE; }
};

TEST_F(EmfStreamTest, OneJobWhoseCopiesAreTheDeviceCopies) {
  struct Case {
    DWORD deviceCopies;  // 0: the device makes them all
    const char* copies;
  } cases[] = {{1, "@PJL SET COPIES=1"}, {0, "@PJL SET COPIES=2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copies);
    std::remove(PortPath().c_str());
    SetPrinterDword(u"TestDeviceCopies", c.deviceCopies);
    // 3 pages, 2 per side, 2 collated copies.
    DWORD id = PrintEmf(3, Devmode(2, true, DMDUP_SIMPLEX, 2));
    EXPECT_EQ(JobStatus(id), DWORD(JOB_STATUS_PRINTED));
    Strings pjl = cvxtest::PjlLines(PortOutput());
    auto count = [&](const std::string& prefix) {
      size_t n = 0;
      for (const std::string& l : pjl) n += l.rfind(prefix, 0) == 0;
      return n;
    };
    EXPECT_EQ(count("@PJL JOB "), 1u);
    EXPECT_EQ(count("@PJL EOJ"), 1u);
    EXPECT_EQ(count("@PJL SET COPIES="), 1u);
    EXPECT_EQ(count(c.copies), 1u);
  }
}

// The processor learns from the render plug-in's job settings whether the
// printer is a mopier: a one-sheet job's copies stay with the device only
// when the plug-in reports the mopier installed (an unanswered escape reads
// as none).
TEST_F(EmfStreamTest, MopierFromTheRenderPluginKeepsTheDeviceCopies) {
  struct Case {
    const char* mopier;
    const char* copies;
  } cases[] = {{"NOTINSTALLED", "@PJL SET COPIES=1"}, {"INSTALLED", "@PJL SET COPIES=2"}};
  SetPrinterDword(u"TestDeviceCopies", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mopier);
    HANDLE h = OpenPrinter();
    ASSERT_EQ(cvx::spooler::SetPrinterProperties(h, {{"DeviceIsMopier", c.mopier}}), DWORD(ERROR_SUCCESS));
    ClosePrinter(h);
    std::remove(PortPath().c_str());
    // one page, 2 collated copies
    DWORD id = PrintEmf(1, Devmode(2, true));
    EXPECT_EQ(JobStatus(id), DWORD(JOB_STATUS_PRINTED));
    Strings pjl = cvxtest::PjlLines(PortOutput());
    size_t n = 0;
    for (const std::string& l : pjl) n += l == c.copies;
    EXPECT_EQ(n, 1u);
  }
  HANDLE h = OpenPrinter();
  cvx::spooler::SetPrinterProperties(h, {{"DeviceIsMopier", "NOTINSTALLED"}});
  ClosePrinter(h);
}

}  // namespace

// The job's DEVMODE as the spooler hands it to the processor may have an
// older, shorter public part: the processor keeps it at full size (fields
// it lacks read as zero) with the driver's part moved behind it, and
// refuses one too short to hold the resolution.
TEST(EmfJobDevmode, ShortJobDevmodeIsKeptAtFullSize) {
  constexpr WORD kShort = 120;
  const BYTE driver[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  DEVMODEW dm{};
  dm.dmSize = kShort;
  dm.dmDriverExtra = sizeof driver;
  dm.dmFields = DM_PAPERSIZE | DM_PRINTQUALITY | DM_YRESOLUTION;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmPrintQuality = dm.dmYResolution = 600;
  // exactly the caller's bytes: the public part, then the driver's
  std::vector<BYTE> bytes(kShort + sizeof driver);
  memcpy(bytes.data(), &dm, kShort);
  memcpy(bytes.data() + kShort, driver, sizeof driver);
  cvx::cvprint::CVPROCESSORDATA handle;
  handle.pDevMode = reinterpret_cast<PDEVMODEW>(bytes.data());
  cvx::cvprint::CVEMFSPOOLSTATE state{};
  ASSERT_TRUE(cvx::cvprint::BGetJobDevMode(&state, &handle));
  ASSERT_NE(state.pJobDevmode, nullptr);
  EXPECT_EQ(state.pJobDevmode->dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(state.pJobDevmode->dmDriverExtra, sizeof driver);
  EXPECT_EQ(state.pJobDevmode->dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(state.pJobDevmode->dmYResolution, 600);
  EXPECT_EQ(state.pJobDevmode->dmMediaType, 0u);
  EXPECT_EQ(memcmp(reinterpret_cast<BYTE*>(state.pJobDevmode) + sizeof(DEVMODEW), driver, sizeof driver), 0);
  GlobalFree(state.pJobDevmode);

  // too short to reach the resolution fields: refused
  reinterpret_cast<DEVMODEW*>(bytes.data())->dmSize = 90;
  cvx::cvprint::CVEMFSPOOLSTATE refused{};
  SetLastError(0);
  EXPECT_FALSE(cvx::cvprint::BGetJobDevMode(&refused, &handle));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(refused.pJobDevmode, nullptr);
}
