// Reverse, N-up ordered, two-pass and booklet jobs despooled through the
// spooler and the print processor: the sheet sides that reach the render
// plug-in, and the page structure of the package's own printer stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/cvcommon.h"
#include "common/escaperecords.h"
#include "commonrenderextn/render/tests/streamdecoder.h"
#include "cvprint/tests/processor_fixture.h"

namespace {

using Strings = std::vector<std::string>;

class LayoutJobTest : public cvprinttest::ProcessorPrinterTest {};

TEST_F(LayoutJobTest, SidesComeInTheLayoutsOrder) {
  struct Case {
    const char* name;
    int pages;
    short duplex;
    DWORD nup;
    const char* options;                            // the DEVMODE's driver options
    std::function<void(CVJOBSETTINGS&)> settings;  // null: the escape goes unanswered
    Strings sides;                                  // "<device copies>:<pages drawn>" per side
  } cases[] = {
      {"reverse simplex", 3, DMDUP_SIMPLEX, 1, "PageOrder=Reverse", nullptr, {"1:3", "1:2", "1:1"}},
      {"reverse duplex", 5, DMDUP_VERTICAL, 1, "PageOrder=Reverse", nullptr,
       {"1:5", "1:", "1:3", "1:4", "1:1", "1:2"}},
      {"2-up duplex reverse", 6, DMDUP_VERTICAL, 2, "PageOrder=Reverse", nullptr,
       {"1:5,6", "1:", "1:1,2", "1:3,4"}},
      {"4-up down then across", 6, DMDUP_SIMPLEX, 4, "", [](CVJOBSETTINGS& s) { s.iNupOrder = 1; },
       {"1:1,3,2,4", "1:5,6"}},
      // fronts first (side codes 0 and 3): the second pass starts with the
      // blank back of the last sheet
      {"two-pass", 5, DMDUP_SIMPLEX, 1, "",
       [](CVJOBSETTINGS& s) { s.bTwoPass = 1, s.iTwoPassStart = 0, s.i1684 = 1, s.i1688 = 1; },
       {"1:1", "1:3", "1:5", "1:", "1:4", "1:2"}},
      // left-edge booklet bound on the short edge: sheet 0 front (8, 1),
      // back (2, 7); sheet 1 front (6, 3), back (4, 5); 7 and 8 are empty
      {"booklet", 6, DMDUP_VERTICAL, 1, "Booklet=LeftEdge", nullptr, {"1:1", "1:2", "1:6,3", "1:4,5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_->Reset();
    if (c.settings) AnswerSettings(c.settings);
    DWORD id = PrintEmf(c.pages, WithOptions(Devmode(1, false, c.duplex, c.nup), c.options));
    std::u16string why;
    EXPECT_EQ(JobStatus(id, &why), DWORD(JOB_STATUS_PRINTED)) << std::string(why.begin(), why.end());
    EXPECT_EQ(Sides(), c.sides);
  }
}

TEST_F(LayoutJobTest, ReversePagesOnOtherMediaKeepTheirOwnSheets) {
  // page 2 of 4 on media 5: a sheet never mixes media, so pages 2 and 3
  // start sheets of their own, and the sheets come last to first
  AnswerSettings([](CVJOBSETTINGS& s) {
    s.iOtherMedia = 2;
    s.specialPages.szPages[0] = u'2';
    s.specialPages.dwMedia = 5;
    s.specialPages.dwSource = 7;
    s.specialPages.dwKind = CV_SPECIAL_PAGE_MEDIA;
  });
  DWORD id = PrintEmf(4, WithOptions(Devmode(1, false, DMDUP_VERTICAL), "PageOrder=Reverse"));
  EXPECT_EQ(JobStatus(id), DWORD(JOB_STATUS_PRINTED));
  EXPECT_EQ(Sides(), (Strings{"1:3", "1:4", "1:2", "1:", "1:1", "1:"}));
  std::vector<int> media;
  for (const std::string& e : Events("page ")) media.push_back(std::stoi(e.substr(e.find("media=") + 6)));
  EXPECT_EQ(media, (std::vector<int>{2, 2, 5, 5, 2, 2}));
}

TEST_F(LayoutJobTest, SecondPassTellsTheRenderPlugInWhereItStarts) {
  AnswerSettings([](CVJOBSETTINGS& s) { s.bTwoPass = 1, s.i1684 = 1, s.i1688 = 1; });
  PrintEmf(3, Devmode());
  // sides 1, 3, then the second pass: the blank back of sheet 2 and page 2;
  // the pass record goes at the set-up and with the second pass's first side
  Strings marks;
  for (const std::string& e : state_->events)
    if (e == "send" || e.rfind("esc 3882", 0) == 0) marks.push_back(e == "send" ? "side" : "pass");
  // (the first pass record goes with the job's set-up, before its counts are known)
  EXPECT_EQ(marks, (Strings{"pass", "pass", "side", "side", "pass", "side", "side"}));
}

TEST_F(LayoutJobTest, ReverseCopiesRepeatTheOrder) {
  struct Case {
    const char* name;
    bool collate;
    Strings sides;
  } cases[] = {
      {"collated", true, {"1:2", "1:1", "1:2", "1:1"}},
      {"uncollated", false, {"1:2", "1:2", "1:1", "1:1"}},
  };
  SetPrinterDword(u"TestDeviceCopies", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_->Reset();
    PrintEmf(2, WithOptions(Devmode(2, c.collate), "PageOrder=Reverse"));
    EXPECT_EQ(Sides(), c.sides);
  }
}

TEST_F(LayoutJobTest, AnEngineThatFailsFailsTheJob) {
  // a booklet binding the engine does not know fills no sheet
  AnswerSettings([](CVJOBSETTINGS& s) { s.iBooklet = 3; });
  std::remove(PortPath().c_str());
  DWORD id = PrintEmf(4, Devmode(1, false, DMDUP_VERTICAL));
  std::u16string why;
  EXPECT_NE(JobStatus(id, &why) & JOB_STATUS_ERROR, 0u);
  EXPECT_NE(why.find(u"(error 87)"), std::u16string::npos) << std::string(why.begin(), why.end());
  EXPECT_EQ(Sides(), Strings{});
  EXPECT_EQ(PortOutput(), "");
}

// The same booklet through the package's own render plug-in.
class LayoutStreamTest : public cvprinttest::ProcessorPrinterTest {
 protected:
  std::string RenderModule() override { return CVX_RENDER_MODULE; }

  // The DEVMODE with the render plug-in's own part after the core's: its
  // defaults for the printer, changed by `edit`, packed as the plug-in keeps it.
  std::vector<uint8_t> WithPrivatePart(std::vector<uint8_t> dm, const std::function<void(PRIVATEDEVMODE&)>& edit) {
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    std::vector<uint8_t> image(sizeof(PRIVATEDEVMODE), 0);
    auto* pdm = reinterpret_cast<PRIVATEDEVMODE*>(image.data());
    HANDLE h = OpenPrinter(PRINTER_ACCESS_USE);
    EXPECT_TRUE(CCVCommon::BDefaultPrivateDevmode(pdm, pub, h));
    ClosePrinter(h);
    edit(*pdm);
    std::vector<uint8_t> packed(CV_PACKED_DEVMODE_SIZE, 0);
    EXPECT_TRUE(CCVCommon::BCompressPrivateBlock(pdm, packed.data()));
    size_t end = static_cast<size_t>(pub->dmSize) + pub->dmDriverExtra;
    dm.resize(end);
    dm.insert(dm.end(), packed.begin(), packed.end());
    pub = reinterpret_cast<DEVMODEW*>(dm.data());
    pub->dmDriverExtra = static_cast<WORD>(dm.size() - pub->dmSize);
    return dm;
  }
};

TEST_F(LayoutStreamTest, BookletOfSixPagesIsFourSheetSides) {
  std::remove(PortPath().c_str());
  // the booklet as the settings ask for it: in the plug-in's part, which
  // the plug-in reads when it answers the processor's job-settings escape
  DWORD id = PrintEmf(6, WithPrivatePart(WithOptions(Devmode(1, false, DMDUP_VERTICAL), "Booklet=LeftEdge"),
                                         [](PRIVATEDEVMODE& p) { p.sBooklet = 1; }));
  EXPECT_EQ(JobStatus(id), DWORD(JOB_STATUS_PRINTED));
  // the job's padding once, then four sheet sides, each ended by its page
  // advance; the second and later sides begin a plot of their own
  Strings marks;
  for (const std::string& t : streamtest::Decode(PortOutput()))
    if (t.rfind("NUL", 0) == 0 || t.rfind("BP", 0) == 0 || t == "PG;") marks.push_back(t.rfind("BP", 0) == 0 ? "BP" : t);
  EXPECT_EQ(marks, (Strings{"NUL*131072", "PG;", "BP", "PG;", "BP", "PG;", "BP", "PG;"}));
}

}  // namespace
