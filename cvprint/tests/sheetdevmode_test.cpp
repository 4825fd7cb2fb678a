// The DEVMODE each sheet is printed with, as the device receives it, and the
// blank cover sheets.
#include <gtest/gtest.h>

#include <functional>

#include "cvprint/pageengine.h"
#include "cvprint/tests/sheetdevice.h"

using namespace cvx::cvprint;
using namespace cvprinttest;

namespace {

class SheetDevmodeTest : public SheetDeviceTest {
 protected:
  // The DEVMODE of the last reset the device got.
  DEVMODEW LastReset() {
    auto resets = Log().Of(DeviceEvent::ResetDC);
    DEVMODEW dm{};
    if (!resets.empty()) memcpy(&dm, resets.back()->data.data(), std::min(sizeof dm, resets.back()->data.size()));
    return dm;
  }
  std::vector<DEVMODEW> SheetDevmodes() {
    std::vector<DEVMODEW> out;
    for (const DeviceEvent* e : Log().Of(DeviceEvent::StartPage)) {
      DEVMODEW dm{};
      memcpy(&dm, e->data.data(), std::min(sizeof dm, e->data.size()));
      out.push_back(dm);
    }
    return out;
  }
};

DEVMODEW Page(SHORT source, DWORD media) {
  DEVMODEW dm = A4Devmode();
  dm.dmDefaultSource = source;
  dm.dmMediaType = media;
  return dm;
}

}  // namespace

TEST_F(SheetDevmodeTest, MediaRulesOfASheet) {
  struct Case {
    const char* name;
    DEVMODEW page;
    DWORD kind;
    std::function<void(CVJOBSETTINGS&)> set;
    SHORT source;
    DWORD media;
    SHORT duplex;
    SHORT paper;
  } cases[] = {
      {"first page paper", Page(7, 1), kSheetFirstPage,
       [](CVJOBSETTINGS& s) { s.bPerPageMedia = 1, s.iFirstSource = 258, s.iFirstMedia = 3; }, 258, 3, 1, DMPAPER_A4},
      {"other pages paper", Page(7, 1), kSheetOtherPages,
       [](CVJOBSETTINGS& s) { s.bPerPageMedia = 1, s.iOtherSource = 259, s.iOtherMedia = 4; }, 259, 4, 1, DMPAPER_A4},
      {"last page paper", Page(7, 1), kSheetLastPage,
       [](CVJOBSETTINGS& s) { s.bPerPageMedia = 1, s.iLastSource = 260, s.iLastMedia = 5; }, 260, 5, 1, DMPAPER_A4},
      {"media type carried in the source", Page(1007, 1), kSheetFirstPage,
       [](CVJOBSETTINGS& s) { s.iOtherSource = 2; }, 2, 7, 1, DMPAPER_A4},
      {"forced media type", Page(7, 1), kSheetFirstPage, [](CVJOBSETTINGS& s) { s.iForcedMedia = 9; }, 7, 9, 1,
       DMPAPER_A4},
      {"source of the form's bin", Page(15, 1), kSheetFirstPage, [](CVJOBSETTINGS& s) { s.iFormSource = 261; },
       261, 1, 1, DMPAPER_A4},
      {"letterhead through the duplexer", Page(7, 12), kSheetFirstPage,
       [](CVJOBSETTINGS& s) { s.iLetterheadMedia2 = 12, s.bAltLetterhead = 1; }, 7, 12, DMDUP_HORIZONTAL,
       DMPAPER_A4},
      {"letterhead switch off", Page(7, 12), kSheetFirstPage, [](CVJOBSETTINGS& s) { s.iLetterheadMedia2 = 12; },
       7, 12, DMDUP_SIMPLEX, DMPAPER_A4},
      // 210 mm of A4 do not fit 200 mm: the page takes the target paper
      {"oversize paper", Page(7, 1), kSheetFirstPage,
       [](CVJOBSETTINGS& s) { s.iMaxPrintableWidth = 200000, s.iMaxPrintableHeight = 400000, s.iTargetPaper = DMPAPER_LETTER; },
       7, 1, 1, DMPAPER_LETTER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpoolJob({c.page});
    c.set(job_->settings);
    // the render plug-in answers the settings again for the page
    Log().answerSettings = true;
    Log().settings = job_->settings;
    CCVPageEngine engine(job_.get(), spool_, dc_, &jobDevmode_);
    BOOL changed = FALSE;
    ASSERT_TRUE(BSetSheetDevmode(&engine, 1, &changed, &jobDevmode_, c.kind));
    EXPECT_TRUE(changed);
    const DEVMODEW dm = LastReset();
    EXPECT_EQ(dm.dmDefaultSource, c.source);
    EXPECT_EQ(dm.dmMediaType, c.media);
    EXPECT_EQ(dm.dmDuplex, c.duplex);
    EXPECT_EQ(dm.dmPaperSize, c.paper);
    EXPECT_EQ(job_->bLetterheadSheet, c.duplex == DMDUP_HORIZONTAL);
    // every reset leaves the DC in the advanced mode
    EXPECT_EQ(GetGraphicsMode(dc_), GM_ADVANCED);
    EndJob();
  }
}

TEST_F(SheetDevmodeTest, WhatMakesTwoDevmodesDiffer) {
  struct Extra {
    DEVMODEW dm;
    BYTE driver[8];
  };
  auto make = [] {
    Extra e{};
    e.dm = A4Devmode();
    e.dm.dmDriverExtra = sizeof e.driver;
    memcpy(e.dm.dmFormName, u"A4\0junk", 14);
    e.driver[3] = 0x11;
    return e;
  };
  struct Case {
    const char* name;
    std::function<void(Extra&)> change;
    BOOL differ;
  } cases[] = {
      {"the same", [](Extra&) {}, FALSE},
      {"true-type option", [](Extra& e) { e.dm.dmTTOption = 3; }, FALSE},
      {"text after a name's end", [](Extra& e) { e.dm.dmFormName[5] = u'x'; e.dm.dmDeviceName[30] = u'y'; }, FALSE},
      {"collation", [](Extra& e) { e.dm.dmCollate = 1; }, TRUE},
      {"orientation", [](Extra& e) { e.dm.dmOrientation = DMORIENT_LANDSCAPE; }, TRUE},
      {"form name", [](Extra& e) { e.dm.dmFormName[1] = u'3'; }, TRUE},
      {"media type", [](Extra& e) { e.dm.dmMediaType = 5; }, TRUE},
      {"driver's part", [](Extra& e) { e.driver[7] = 1; }, TRUE},
      {"driver's part size", [](Extra& e) { e.dm.dmDriverExtra = 4; }, TRUE},
  };
  for (const Case& c : cases) {
    Extra a = make(), b = make();
    c.change(b);
    EXPECT_EQ(BDevmodesDiffer(nullptr, &a.dm, &b.dm), c.differ) << c.name;
  }
  Extra a = make();
  EXPECT_FALSE(BDevmodesDiffer(nullptr, &a.dm, &a.dm));
  EXPECT_TRUE(BDevmodesDiffer(nullptr, nullptr, &a.dm));
}

TEST_F(SheetDevmodeTest, CoverSheetsAreBlankSheetsOnTheCoversPaper) {
  struct Case {
    const char* name;
    bool back, duplex;
    DWORD copies, deviceCopies;
    DWORD media;
    std::vector<SHORT> sheetCopies;  // dmCopies of each blank side
    SHORT duplexMode;
  } cases[] = {
      {"front cover, 3 copies by 2", false, false, 3, 2, 20, {2, 1}, DMDUP_SIMPLEX},
      {"back cover on a duplex job", true, true, 1, 1, 21, {1, 1}, DMDUP_SIMPLEX},
      // a simplex cover on letterhead prints with a blank back
      {"letterhead back cover", true, false, 1, 1, 12, {1, 1}, DMDUP_HORIZONTAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpoolJob({Page(7, 1)});
    CVJOBSETTINGS& s = job_->settings;
    s.iFrontCoverSource = 262;
    s.iFrontCoverMedia = 20;
    s.iBackCoverSource = 263;
    s.iBackCoverMedia = c.back ? c.media : 0;
    s.iLetterheadMedia1 = 12;
    s.bAltLetterhead = 1;
    job_->dwDeviceCopies = c.deviceCopies;
    job_->bDuplex = c.duplex;
    CCVPageEngine engine(job_.get(), spool_, dc_, &jobDevmode_);
    if (c.back)
      VEmitBackCoverSheets(&engine, c.copies);
    else
      VEmitFrontCoverSheets(&engine, c.copies);
    const std::vector<DEVMODEW> sides = SheetDevmodes();
    ASSERT_EQ(sides.size(), c.sheetCopies.size());
    for (size_t i = 0; i < sides.size(); ++i) {
      EXPECT_EQ(sides[i].dmCopies, c.sheetCopies[i]);
      EXPECT_EQ(sides[i].dmMediaType, c.media);
      EXPECT_EQ(sides[i].dmDefaultSource, c.back ? 263 : 262);
      EXPECT_EQ(sides[i].dmDuplex, c.duplexMode);
    }
    // afterwards the sheet DEVMODE is the pages' again
    const DEVMODEW after = LastReset();
    EXPECT_EQ(after.dmMediaType, 1u);
    EXPECT_EQ(after.dmDefaultSource, 7);
    EXPECT_EQ(after.dmDuplex, DMDUP_SIMPLEX);
    EndJob();
  }
}

// A page whose DEVMODE differs from the one before asks the render plug-in
// for the settings again; the first page does not (the set-up asked with
// it), and a plug-in that does not answer leaves the job's settings alone.
TEST_F(SheetDevmodeTest, SettingsFollowAChangedPageOnlyWhenAnswered) {
  struct Case {
    const char* name;
    bool answer;
    SHORT source;
    DWORD media;
  } cases[] = {{"unanswered", false, 259, 4}, {"answered without different paper", true, 7, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DEVMODEW landscape = Page(7, 1);
    landscape.dmOrientation = DMORIENT_LANDSCAPE;
    SpoolJob({Page(7, 1), landscape});
    CVJOBSETTINGS& s = job_->settings;
    s.bPerPageMedia = 1;
    s.iOtherSource = 259;
    s.iOtherMedia = 4;
    Log().answerSettings = c.answer;
    Log().settings = s;
    Log().settings.bPerPageMedia = 0;
    CCVPageEngine engine(job_.get(), spool_, dc_, &jobDevmode_);
    BOOL changed = FALSE;
    ASSERT_TRUE(BSetSheetDevmode(&engine, 1, &changed, &jobDevmode_, kSheetFirstPage));
    EXPECT_TRUE(Log().Escapes(CV_ESC_JOB_SETTINGS).empty());
    ASSERT_TRUE(BSetSheetDevmode(&engine, 2, &changed, &jobDevmode_, kSheetOtherPages));
    EXPECT_EQ(Log().Escapes(CV_ESC_JOB_SETTINGS).size(), 1u);
    const DEVMODEW dm = LastReset();
    EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(dm.dmDefaultSource, c.source);
    EXPECT_EQ(dm.dmMediaType, c.media);
    EndJob();
  }
}

// A scale percentage on a large-format printer enlarges the paper itself;
// what the printer's largest width or the DEVMODE's 16-bit lengths cannot
// hold is kept in the job for the playback.
TEST_F(SheetDevmodeTest, EnlargedPaperKeepsWithinTheLargestWidthAndLength) {
  struct Case {
    const char* name;
    SHORT paper;
    LONG percent, widest;
    SHORT width, length;  // written into the DEVMODE (tenths of a millimetre)
    BOOL widthClipped, lengthClipped;
    int trueWidth, trueLength;
  } cases[] = {
      {"fits", DMPAPER_A4, 150, 11180, 3150, 4455, FALSE, FALSE, 0, 0},
      {"wider than the printer", DMPAPER_A4, 200, 4000, 4000, 5940, TRUE, FALSE, 4200, 0},
      {"longer than a DEVMODE holds", DMPAPER_A3, 1000, 0, 29700, 32767, FALSE, TRUE, 0, 42000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DEVMODEW page = Page(7, 1);
    page.dmPaperSize = c.paper;
    page.dmPaperWidth = c.paper == DMPAPER_A4 ? 2100 : 2970;  // as the driver fills them
    page.dmPaperLength = c.paper == DMPAPER_A4 ? 2970 : 4200;
    page.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
    SpoolJob({page});
    cvx::cvprint::CVPROCESSORDATA handle;
    std::u16string printer = cvxtest::kSamplePrinter;
    handle.pszPrinterName = printer.data();
    job_->pHandle = &handle;
    CVJOBSETTINGS& s = job_->settings;
    s.bLargeFormat = 1;
    s.iScalePercent = c.percent;
    s.iMaxPaperWidth = c.widest;
    CCVPageEngine engine(job_.get(), spool_, dc_, &jobDevmode_);
    BOOL changed = FALSE;
    ASSERT_TRUE(BSetSheetDevmode(&engine, 1, &changed, &jobDevmode_, kSheetFirstPage));
    const DEVMODEW dm = LastReset();
    EXPECT_EQ(dm.dmPaperSize, 0);
    EXPECT_EQ(dm.dmPaperWidth, c.width);
    EXPECT_EQ(dm.dmPaperLength, c.length);
    EXPECT_EQ(job_->bWidthClipped, c.widthClipped);
    EXPECT_EQ(job_->bLengthClipped, c.lengthClipped);
    if (c.widthClipped) {
      EXPECT_EQ(job_->iOversizeWidth, c.trueWidth);
    }
    if (c.lengthClipped) {
      EXPECT_EQ(job_->iOversizeLength, c.trueLength);
    }
    job_->pHandle = nullptr;
    handle.pszPrinterName = nullptr;
    EndJob();
  }
}

TEST_F(SheetDevmodeTest, BlankSheetsOfALayout) {
  SpoolJob({Page(7, 1), Page(7, 1), Page(7, 1)});
  CVJOBSETTINGS& s = job_->settings;
  s.iRepeatMode = 1;
  s.iSheetRepeat = -1;  // a negative count repeats twice
  job_->dwPagesPerSide = 2;
  job_->dwNup = 1;      // the device composes: one blank per page of a side
  CCVPageEngine engine(job_.get(), spool_, dc_, &jobDevmode_);
  engine.bSecondPassStart = TRUE;
  ASSERT_TRUE(BEmitBlankSheets(&engine, 3, 0));
  EXPECT_EQ(Log().Sides(), 4u);
  EXPECT_EQ(Log().Escapes(CV_ESC_CELL_INFO).size(), 1u);
  // the first blank sheet of a second pass tells the render plug-in so, once
  EXPECT_EQ(Log().Escapes(CV_ESC_PASS_INFO).size(), 1u);
  EXPECT_FALSE(engine.bSecondPassStart);
}

// An 8K page wider than the printer takes is fitted to the 16K paper of the
// same family. The job's paper id counts the printer's forms from 1 (its
// form list position + 1), and the target is named the same way.
TEST_F(SheetDevmodeTest, OversizeEightKPageIsFittedToItsSixteenKPaper) {
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(cvxtest::kSamplePrinter), &printer, &all));
  // the user's settings GUID, which the form store's lists hang on (one of
  // this test's own, so that no list read by another test is taken)
  const char16_t guid[] = u"{0C8E2B4A-7D31-4F6A-9E52-3B1D8A6C0F17}";
  ASSERT_EQ(SetPrinterDataExW(printer, u"CVPresetRoot", u"CVRestrictedUserGuid", REG_SZ, (BYTE*)guid, sizeof(guid)),
            DWORD(ERROR_SUCCESS));
  const struct {
    const char16_t* name;
    LONG cx, cy;  // thousandths of a millimetre
  } added[] = {{u"8K 270x390 mm", 270000, 390000}, {u"16K 195x270 mm", 195000, 270000}};
  for (const auto& f : added) {
    FORM_INFO_1W form{FORM_USER, const_cast<LPWSTR>(f.name), SIZEL{f.cx, f.cy}, RECTL{0, 0, f.cx, f.cy}};
    ASSERT_TRUE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form))) << GetLastError();
  }
  // the printer's forms in their order: a form's paper id is its position + 1
  DWORD need = 0, count = 0;
  EnumFormsW(printer, 1, nullptr, 0, &need, &count);
  std::vector<BYTE> buffer(need);
  ASSERT_TRUE(EnumFormsW(printer, 1, buffer.data(), need, &need, &count));
  ClosePrinter(printer);
  const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  auto idOf = [&](const char16_t* name) {
    for (DWORD i = 0; i < count; ++i)
      if (std::u16string(forms[i].pName) == name) return SHORT(i + 1);
    return SHORT(0);
  };
  const SHORT eightK = idOf(u"8K 270x390 mm"), sixteenK = idOf(u"16K 195x270 mm");
  ASSERT_GT(eightK, 1);
  ASSERT_GT(sixteenK, 1);

  const struct {
    const char* name;
    SHORT paper;
    LONG target;
  } cases[] = {
      {"8K 270x390 mm", eightK, sixteenK},
      // the form before it in the list is no 8K paper: letter
      {"the form before 8K", SHORT(eightK - 1), DMPAPER_LETTER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DEVMODEW page = A4Devmode();
    page.dmPaperSize = c.paper;
    SpoolJob({page});
    cvx::cvprint::CVPROCESSORDATA handle;
    handle.pszPrinterName = const_cast<LPWSTR>(cvxtest::kSamplePrinter);
    job_->pHandle = &handle;
    job_->dwPagesPerSide = 1;
    job_->settings.bScaleToPaper = 0;
    job_->settings.iMaxPrintableWidth = 100000;  // 100 mm: every page is too wide
    job_->settings.iMaxPrintableHeight = 100000;
    job_->VSetOversizeScaling(&page);
    EXPECT_EQ(job_->settings.bScaleToPaper, 1);
    EXPECT_EQ(job_->settings.iTargetPaper, c.target);
    job_->pHandle = nullptr;
    EndJob();
  }
}

// A large-format sheet of two cells composed by the processor is turned so
// that its paper runs across the roll: A4 (2970 tenths of a millimetre
// long) lies landscape on a roll at least 297 mm wide, stays portrait on a
// narrower one unless pages are turned on the roll; in reverse order the
// second sheet group takes the other orientation.
TEST_F(SheetDevmodeTest, LargeFormatTwoUpSheetsRunAcrossTheRoll) {
  // the user's settings GUID, which the form store (and with it the paper
  // sizes) hangs on
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(cvxtest::kSamplePrinter), &printer, &all));
  const char16_t guid[] = u"{5A1F3C9E-2B64-4D08-8E71-C93B0F2A6D45}";
  ASSERT_EQ(SetPrinterDataExW(printer, u"CVPresetRoot", u"CVRestrictedUserGuid", REG_SZ, (BYTE*)guid, sizeof(guid)),
            DWORD(ERROR_SUCCESS));
  ClosePrinter(printer);
  const struct {
    const char* name;
    LONG maxWidth;
    LONG rotateOnRoll;
    BOOL reverse;
    DWORD page;
    SHORT orientation;
  } cases[] = {
      {"roll as wide as the paper is long", 2970, 0, FALSE, 1, DMORIENT_LANDSCAPE},
      {"narrower roll", 2969, 0, FALSE, 1, DMORIENT_PORTRAIT},
      {"narrower roll, pages turned on it", 2969, 1, FALSE, 1, DMORIENT_LANDSCAPE},
      {"reverse order, first group", 10668, 0, TRUE, 2, DMORIENT_LANDSCAPE},
      {"reverse order, second group", 10668, 0, TRUE, 3, DMORIENT_PORTRAIT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpoolJob({A4Devmode(), A4Devmode(), A4Devmode(), A4Devmode()});
    cvx::cvprint::CVPROCESSORDATA handle;
    handle.pszPrinterName = const_cast<LPWSTR>(cvxtest::kSamplePrinter);
    job_->pHandle = &handle;
    job_->dwPagesPerSide = 2;
    job_->dwNup = 2;
    job_->bReverse = c.reverse;
    job_->settings.bLargeFormat = 1;
    job_->settings.iMaxPaperWidth = c.maxWidth;
    job_->settings.bRotateOnRoll = c.rotateOnRoll;
    CCVPageEngine engine(job_.get(), spool_, dc_, &jobDevmode_);
    BOOL changed = FALSE;
    ASSERT_TRUE(BSetSheetDevmode(&engine, c.page, &changed, &jobDevmode_, kSheetFirstPage));
    // the sheet as the device takes it: the last reset, or the page as it was
    const bool reset = !Log().Of(DeviceEvent::ResetDC).empty();
    EXPECT_EQ(reset ? LastReset().dmOrientation : SHORT(DMORIENT_PORTRAIT), c.orientation);
    job_->pHandle = nullptr;
    EndJob();
  }
}

// Without large format the composed sheet keeps the page's orientation.
TEST_F(SheetDevmodeTest, OfficeTwoUpSheetsKeepThePagesOrientation) {
  SpoolJob({A4Devmode(), A4Devmode()});
  cvx::cvprint::CVPROCESSORDATA handle;
  handle.pszPrinterName = const_cast<LPWSTR>(cvxtest::kSamplePrinter);
  job_->pHandle = &handle;
  job_->dwPagesPerSide = 2;
  job_->dwNup = 2;
  job_->settings.iMaxPaperWidth = 10668;
  CCVPageEngine engine(job_.get(), spool_, dc_, &jobDevmode_);
  BOOL changed = FALSE;
  ASSERT_TRUE(BSetSheetDevmode(&engine, 1, &changed, &jobDevmode_, kSheetFirstPage));
  for (const DeviceEvent* reset : Log().Of(DeviceEvent::ResetDC)) EXPECT_EQ(reset->Devmode()->dmOrientation, DMORIENT_PORTRAIT);
  job_->pHandle = nullptr;
  EndJob();
}
