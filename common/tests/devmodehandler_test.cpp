// The DevMode handler against an installed printer: the four requests, the
// steps after a conversion or merge, the booklet duplex fix and the
// resolution fit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/tests/testsupport.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/profile.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "platform/ddi/printoem.h"

using namespace cvtest;

namespace {

using Packed = std::vector<BYTE>;

// Runs CCVCommon's DevMode handler and its static helpers against a sample printer that is
// installed once and shared by the fixture's tests. A test sets printer data, the program path and
// the two public DEVMODEs, builds packed private images with Pack, and ties them together in an
// OEMDMPARAM through Param. After BDevMode returns, it reads the public results straight from in_
// and out_, and the private ones by byte offset from the image that Unpack gives. Printer data
// outlives a single test, so SetUp puts back the values that would steer the next one. The paper
// size tests at the end call the helpers directly, some of them without a printer.
class DevModeHandlerTest : public ::testing::Test {
 protected:
  // Installation failure is not reported here: the error text stays in printer_, and SetUp stops
  // each test on it.
  static void SetUpTestSuite() {
    SamplePrinter setup;
    setup.folder = "devmodehandler";
    printer_ = InstallSamplePrinter(setup);
  }
  static void TearDownTestSuite() { cvx::testing::SetSystemRoot(TempRoot()); }

  // The order matters: the system root must point at the installed printer's folder before
  // OpenPrinterW looks the printer up by name.
  void SetUp() override {
    ASSERT_EQ(printer_.error, "");
    cvx::testing::SetSystemRoot(printer_.root);
    std::u16string name = u"CVX Office";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h_, &defaults));
    // The printer keeps its data between tests, so the media pairing is switched off here and the
    // tests that need it switch it on themselves.
    SetDword(u"CombinedMediaStatus", 0);
    // Results are ignored because a value that no earlier test stored is simply not there to
    // delete.
    for (const char16_t* v : {u"CVResolutions", u"CVResolutionsCount", u"AppName", u"CVMinimumResolution"})
      DeletePrinterDataW(h_, const_cast<LPWSTR>(v));
    in_ = Public();
    out_ = Public();
  }
  // This also runs when SetUp stopped at an assertion, so the handle may still be null.
  void TearDown() override {
    if (h_ != nullptr) ClosePrinter(h_);
    cvx::testing::ResetBase();
    cvx::testing::SetProgramPath(u"");
    cvx::testing::SetSystemRoot(TempRoot());
  }

  // Letter in portrait at 600 dpi, with the paper given in tenths of a millimetre (2159 is 215.9
  // mm). Fields not set here are zero, dmFields included.
  static DEVMODEW Public() {
    DEVMODEW dm = {};
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = DMPAPER_LETTER;
    dm.dmPaperWidth = 2159;
    dm.dmPaperLength = 2794;
    dm.dmPrintQuality = 600;
    dm.dmYResolution = 600;
    dm.dmDuplex = DMDUP_SIMPLEX;
    dm.dmColor = 2;
    return dm;
  }
  void SetDword(const char16_t* name, DWORD value) {
    // A failed assertion here returns from SetDword only; the calling test is marked as failed but
    // runs on.
    ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(name), REG_DWORD, (BYTE*)&value, 4), DWORD(ERROR_SUCCESS));
  }
  // A default working image changed by `edit`, packed.
  Packed Pack(const std::function<void(PRIVATEDEVMODE*)>& edit = {}) {
    // The record is more than 8 KB, so it lives on the heap.
    auto pdm = std::make_unique<PRIVATEDEVMODE>();
    DEVMODEW pub = Public();
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(CCVCommon::BDefaultPrivateDevmode(pdm.get(), &pub, h_));
    // The edit comes after the defaults and before the compression, so it overrides the defaults
    // and ends up in the packed bytes.
    if (edit) edit(pdm.get());
    Packed packed(CV_PACKED_DEVMODE_SIZE);
    EXPECT_TRUE(CCVCommon::BCompressPrivateBlock(pdm.get(), packed.data()));
    return packed;
  }
  static std::unique_ptr<PRIVATEDEVMODE> Unpack(const Packed& packed) {
    auto pdm = std::make_unique<PRIVATEDEVMODE>();
    // On input the count is the room in the record; a smaller value would make the unpacking fail.
    DWORD cb = sizeof(PRIVATEDEVMODE);
    EXPECT_TRUE(CCVCommon::BDecompressPrivateBlock(packed.data(), pdm.get(), &cb));
    return pdm;
  }
  // The record only borrows its pointers: the vectors must outlive the call and must not be
  // resized or reassigned between Param and the call. Both public DEVMODEs are the fixture's own,
  // so what the handler writes shows up in in_ and out_. A null pOut gives a buffer size of 0, as
  // the size request needs.
  OEMDMPARAM Param(Packed* pIn, Packed* pOut) {
    OEMDMPARAM p = {};
    p.cbSize = sizeof(OEMDMPARAM);
    p.hPrinter = h_;
    // Any value but null will do, since the handler refuses a record without a module.
    p.hModule = reinterpret_cast<HANDLE>(0x1000);
    p.pPublicDMIn = &in_;
    p.pPublicDMOut = &out_;
    p.pOEMDMIn = pIn != nullptr ? pIn->data() : nullptr;
    p.pOEMDMOut = pOut != nullptr ? pOut->data() : nullptr;
    p.cbBufSize = pOut != nullptr ? DWORD(pOut->size()) : 0;
    return p;
  }

  // Static because gtest makes a new fixture object for each test, while the installation has to
  // last for the whole suite.
  static inline InstalledPrinter printer_;
  HANDLE h_ = nullptr;
  DEVMODEW in_, out_;
};

TEST_F(DevModeHandlerTest, SizeAndParameterChecks) {
  CCVCommon common;
  OEMDMPARAM p = Param(nullptr, nullptr);
  EXPECT_TRUE(common.BDevMode(OEMDM_SIZE, &p));
  EXPECT_EQ(p.cbBufSize, 6012u);

  // One byte less than the 6012 needed. The 0xAA fill shows that a refused request writes nothing,
  // not even a header.
  Packed out(6011, 0xAA);
  p = Param(nullptr, &out);
  EXPECT_FALSE(common.BDevMode(OEMDM_DEFAULT, &p));
  EXPECT_EQ(out, Packed(6011, 0xAA));

  // Cleared first, so the error code checked below must come from this call.
  SetLastError(0);
  EXPECT_FALSE(common.BDevMode(OEMDM_DEFAULT, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  Packed full(6012);
  // The record is built anew before the next cases, so that each refusal has one cause.
  p = Param(nullptr, &full);
  p.hModule = nullptr;
  EXPECT_FALSE(common.BDevMode(OEMDM_DEFAULT, &p));
  p = Param(nullptr, &full);
  p.cbSize = 36;  // the size of the record on 32-bit builds does not hold ours
  EXPECT_FALSE(common.BDevMode(OEMDM_DEFAULT, &p));
  p = Param(nullptr, &full);
  EXPECT_FALSE(common.BDevMode(OEMDM_MERGE, &p));  // nothing to merge from
  // A request code outside the four is refused, even though the record itself would do.
  EXPECT_FALSE(common.BDevMode(9, &p));
}

TEST_F(DevModeHandlerTest, DefaultWritesThePackedPart) {
  CCVCommon common;
  Packed out(6012);
  // 3000 tenths of a millimetre are 300 mm, which the private record must hold as 300000
  // thousandths; the factor is 100.
  in_.dmPaperWidth = 3000;
  OEMDMPARAM p = Param(nullptr, &out);
  ASSERT_TRUE(common.BDevMode(OEMDM_DEFAULT, &p));
  // Header: 6012, "CVUI" (stored backwards), version 0x00010015.
  EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + 12),
            (std::vector<BYTE>{0x7C, 0x17, 0, 0, 0x49, 0x55, 0x56, 0x43, 0x15, 0, 1, 0}));
  // The checks below go by byte offset and so pin the layout of the record, not just its field
  // names.
  auto pdm = Unpack(out);
  EXPECT_EQ(Dw(pdm.get(), 4), 0x43564544u);  // "CVED"
  EXPECT_EQ(Dw(pdm.get(), 24), 1u);
  EXPECT_EQ(Dw(pdm.get(), 7136), 2u);
  EXPECT_EQ(LONG(Dw(pdm.get(), 7140)), -1);
  EXPECT_EQ(Dw(pdm.get(), 8112), 300000u);  // dmPaperWidth in thousandths of a millimetre
}

TEST_F(DevModeHandlerTest, ConvertTurnsDraftIntoTheSecondSmallestResolution) {
  // Each entry brings its own terminator and the literal adds one more, which together end a
  // REG_MULTI_SZ. The entries are out of order on purpose: the handler has to rank them by value,
  // not by position.
  const char16_t list[] = u"600\0" u"300\0" u"150\0" u"1200\0";
  ASSERT_EQ(SetPrinterDataW(h_, const_cast<LPWSTR>(u"CVResolutions"), REG_MULTI_SZ, (BYTE*)list, sizeof(list)),
            DWORD(ERROR_SUCCESS));
  // Only the first count entries take part. With 4 of them, 150 is the smallest and 300 the
  // second; with 2, the choice is between 600 and 300, so 600 is expected. A count of 1 has no
  // second smallest, and DMRES_HIGH is not converted, so in both cases the output keeps its 1200.
  struct Case {
    SHORT quality;
    DWORD count;
    SHORT expected;
  } cases[] = {{DMRES_DRAFT, 4, 300}, {DMRES_LOW, 4, 300}, {DMRES_DRAFT, 2, 600}, {DMRES_DRAFT, 1, 1200},
               {DMRES_DRAFT, 9, 300},  // more counted than listed: the list's end holds
               {DMRES_HIGH, 4, 1200}};
  for (const Case& c : cases) {
    SetDword(u"CVResolutionsCount", c.count);
    CCVCommon common;
    Packed in = Pack(), out = Pack();
    in_.dmPrintQuality = c.quality;
    // A starting value that differs from the converted results, so an untouched output can be told
    // from a converted one.
    out_.dmPrintQuality = out_.dmYResolution = 1200;
    OEMDMPARAM p = Param(&in, &out);
    ASSERT_TRUE(common.BDevMode(OEMDM_CONVERT, &p));
    EXPECT_EQ(out_.dmPrintQuality, c.expected) << c.quality << " " << c.count;
    EXPECT_EQ(out_.dmYResolution, c.expected);
  }
}

TEST_F(DevModeHandlerTest, ConvertAndMergeSucceedWithoutCombinedMediaStatus) {
  // SetUp stored this value as 0; here it must be absent altogether, and the request must still
  // succeed.
  DeletePrinterDataW(h_, const_cast<LPWSTR>(u"CombinedMediaStatus"));
  for (DWORD mode : {DWORD(OEMDM_CONVERT), DWORD(OEMDM_MERGE)}) {
    CCVCommon common;
    // Only the input gets this colour mode, so finding 2 at offset 16 of the output proves that
    // the private part was carried over.
    Packed in = Pack([](PRIVATEDEVMODE* pdm) { pdm->dwColorMode = 2; });
    Packed out = Pack();
    OEMDMPARAM p = Param(&in, &out);
    EXPECT_TRUE(common.BDevMode(mode, &p)) << mode;
    EXPECT_EQ(Dw(Unpack(out).get(), 16), 2u) << mode;
  }
}

TEST_F(DevModeHandlerTest, AnInputThatDoesNotUnpackLeavesTheOutput) {
  CCVCommon common;
  // A block filled with 0x5A has neither the signature nor a zlib stream. Both requests still
  // report success, and the output must stay the same byte for byte.
  Packed in(6012, 0x5A), out = Pack();
  Packed before = out;
  OEMDMPARAM p = Param(&in, &out);
  EXPECT_TRUE(common.BDevMode(OEMDM_CONVERT, &p));
  EXPECT_TRUE(common.BDevMode(OEMDM_MERGE, &p));
  EXPECT_EQ(out, before);
}

TEST_F(DevModeHandlerTest, MergeTakesEverythingFromTheInput) {
  CCVCommon common;
  Packed in = Pack([](PRIVATEDEVMODE* pdm) { PutStr(pdm, 236, u"Confidential"); });
  Packed out = Pack([](PRIVATEDEVMODE* pdm) {
    PutStr(pdm, 236, u"Draft");
    // Set in the output only. The merge replaces the record as a whole, so this value must fall
    // back to the input's 0 and not survive as a leftover.
    PutDw(pdm, 7304, 0x77);
  });
  OEMDMPARAM p = Param(&in, &out);
  ASSERT_TRUE(common.BDevMode(OEMDM_MERGE, &p));
  auto pdm = Unpack(out);
  EXPECT_EQ(Str(pdm.get(), 236, 256), u"Confidential");
  EXPECT_EQ(Dw(pdm.get(), 7304), 0u);
}

TEST_F(DevModeHandlerTest, AMediaBinSelectsItsMediaType) {
  SetDword(u"CombinedMediaStatus", 1);
  CCVCommon common;
  Packed in = Pack(), out = Pack();
  // Bins of this kind are numbered 1000 plus the media type, so source 1007 must turn type 1 into
  // 7. The input DEVMODE is updated together with the output.
  in_.dmDefaultSource = 1007;
  in_.dmMediaType = 1;
  out_.dmMediaType = 1;
  OEMDMPARAM p = Param(&in, &out);
  ASSERT_TRUE(common.BDevMode(OEMDM_MERGE, &p));
  EXPECT_EQ(in_.dmMediaType, 7u);
  EXPECT_EQ(out_.dmMediaType, 7u);
}

TEST_F(DevModeHandlerTest, AMediaTypeMatchedToASourceSelectsItsBin) {
  SetDword(u"CombinedMediaStatus", 1);
  // SetUp does not clear this value, so it stays on the shared printer after the test.
  SetDword(u"CVMediaCount", 3);
  cvx::testing::SetProgramPath(u"C:\\Apps\\WRITER.EXE");
  // The record matches media type 5 with source 15.
  auto edit = [](PRIVATEDEVMODE* pdm) {
    PutSh(pdm, 3066, 2);
    PutSh(pdm, 3096, 15);
    PutSh(pdm, 3098, 5);
  };
  CCVCommon common;
  Packed in = Pack(edit), out = Pack(edit);
  // Source 15 and type 5 are the pair held in the record, so the source becomes 1000 + 5 = 1005 in
  // both public DEVMODEs.
  in_.dmDefaultSource = 15;
  in_.dmMediaType = 5;
  OEMDMPARAM p = Param(&in, &out);
  ASSERT_TRUE(common.BDevMode(OEMDM_MERGE, &p));
  EXPECT_EQ(in_.dmDefaultSource, 1005);
  EXPECT_EQ(out_.dmDefaultSource, 1005);

  // Another source is remembered as the source chosen by media.
  CCVCommon other;
  in = Pack(edit);
  out = Pack(edit);
  // Source 11 does not match the 15 in the record, so it stays as it is and is written to offset
  // 3104 of the output record.
  in_.dmDefaultSource = 11;
  p = Param(&in, &out);
  ASSERT_TRUE(other.BDevMode(OEMDM_MERGE, &p));
  EXPECT_EQ(in_.dmDefaultSource, 11);
  EXPECT_EQ(Sh(Unpack(out).get(), 3104), 11);
}

TEST_F(DevModeHandlerTest, UserNameAndCallingApplication) {
  // The name has 25 characters; the record is expected to hold the first 16 of them in upper case.
  cvx::testing::SetUserName(u"averyveryverylongusername");
  cvx::testing::SetProgramPath(u"C:\\Program Files\\Office\\WINWORD.EXE");
  // A null key deletes the whole section, so nothing stored there earlier can influence the name.
  WritePrivateProfileStringW(u"NWUSERNAME", nullptr, nullptr, u"cvxnwuser.ini");
  CCVCommon common;
  Packed in = Pack(), out = Pack();
  OEMDMPARAM p = Param(&in, &out);
  ASSERT_TRUE(common.BDevMode(OEMDM_MERGE, &p));
  auto pdm = Unpack(out);
  EXPECT_EQ(Str(pdm.get(), 1920, 257), u"AVERYVERYVERYLON");
  // The file name is kept in single-byte characters at 7144, while the full path goes to 7308 in
  // wide characters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pdm.get()) + 7144), "WINWORD.EXE");
  EXPECT_EQ(Dw(pdm.get(), 7300), 0x9C000200u);
  EXPECT_EQ(Str(pdm.get(), 7308, 260), u"C:\\Program Files\\Office\\WINWORD.EXE");

  // A name the user chose stays.
  Packed chosen = Pack([](PRIVATEDEVMODE* d) {
    // A 1 at offset 3028 marks the name at 1920 as the user's own choice, which keeps the merge
    // from replacing it with the logon name.
    PutDw(d, 3028, 1);
    PutStr(d, 1920, u"OPERATOR");
  });
  out = chosen;
  // A copy of its own, so that input and output do not share a buffer.
  Packed in2 = chosen;
  p = Param(&in2, &out);
  ASSERT_TRUE(common.BDevMode(OEMDM_MERGE, &p));
  EXPECT_EQ(Str(Unpack(out).get(), 1920, 257), u"OPERATOR");
}

// The three stages depend on each other through the printer's AppName value: the first stores it,
// the second reads it from within the spooler, and the third removes it. They cannot be reordered
// or split into tests of their own, because SetUp deletes the value.
TEST_F(DevModeHandlerTest, AnApplicationThatAsksIsRememberedForTheSpooler) {
  cvx::testing::SetProgramPath(u"C:\\Program Files\\Office\\OUTLOOK.EXE");
  {
    CCVCommon common;
    Packed in = Pack(), out = Pack();
    OEMDMPARAM p = Param(&in, &out);
    ASSERT_TRUE(common.BDevMode(OEMDM_MERGE, &p));
  }
  BYTE data[32] = {};
  DWORD type = 0, cb = 0;
  ASSERT_EQ(GetPrinterDataW(h_, const_cast<LPWSTR>(u"AppName"), &type, data, sizeof(data), &cb), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(type, DWORD(REG_BINARY));
  // Eleven characters and the terminator make 12 bytes. The explicit length keeps the final zero
  // in the expected string, which a plain literal would drop.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), cb), std::string("OUTLOOK.EXE\0", 12));

  // Rendering in the spooler: the job keeps the application's name.
  cvx::testing::SetProgramPath(u"C:\\Windows\\System32\\spoolsv.exe");
  CCVCommon spooler;
  Packed in = Pack(), out = Pack();
  OEMDMPARAM p = Param(&in, &out);
  ASSERT_TRUE(spooler.BDevMode(OEMDM_MERGE, &p));
  auto pdm = Unpack(out);
  // The running program is spoolsv.exe, yet the record names the application that was remembered
  // on the printer.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pdm.get()) + 7144), "OUTLOOK.EXE");
  EXPECT_EQ(Dw(pdm.get(), 7300), 0x20004000u);
  EXPECT_EQ(Str(pdm.get(), 7308, 260), u"");  // the spooler's own path is not recorded

  // Another application forgets the name.
  cvx::testing::SetProgramPath(u"C:\\Apps\\CALC.EXE");
  CCVCommon calc;
  in = Pack();
  out = Pack();
  p = Param(&in, &out);
  ASSERT_TRUE(calc.BDevMode(OEMDM_MERGE, &p));
  // The query has to fail now: the value is gone, not merely overwritten with the new program's
  // name.
  EXPECT_NE(GetPrinterDataW(h_, const_cast<LPWSTR>(u"AppName"), &type, data, sizeof(data), &cb),
            DWORD(ERROR_SUCCESS));
}

TEST_F(DevModeHandlerTest, BookletDuplexFix) {
  // Vertical duplex turns on the long edge, horizontal on the short edge. A booklet, or 2 or 4
  // pages per sheet in portrait, needs horizontal; one page in portrait needs vertical. One page
  // in landscape needs horizontal, unless the orientation switch turns it back to vertical.
  // Simplex is left alone even for a booklet.
  struct Case {
    const char* what;
    SHORT booklet;
    DWORD pagesPerSheet;
    DWORD orientationSwitch;
    SHORT orientation;
    SHORT duplexIn;
    SHORT expected;
  } cases[] = {
      {"booklet", 1, 1, 0, DMORIENT_PORTRAIT, DMDUP_VERTICAL, DMDUP_HORIZONTAL},
      {"two up, portrait", 0, 2, 0, DMORIENT_PORTRAIT, DMDUP_VERTICAL, DMDUP_HORIZONTAL},
      {"six up, portrait", 0, 4, 0, DMORIENT_PORTRAIT, DMDUP_VERTICAL, DMDUP_HORIZONTAL},
      {"one up, portrait", 0, 1, 0, DMORIENT_PORTRAIT, DMDUP_HORIZONTAL, DMDUP_VERTICAL},
      {"one up, landscape", 0, 1, 0, DMORIENT_LANDSCAPE, DMDUP_VERTICAL, DMDUP_HORIZONTAL},
      {"one up, landscape, switched", 0, 1, 1, DMORIENT_LANDSCAPE, DMDUP_HORIZONTAL, DMDUP_VERTICAL},
      {"simplex", 1, 1, 0, DMORIENT_PORTRAIT, DMDUP_SIMPLEX, DMDUP_SIMPLEX},
  };
  for (const Case& c : cases) {
    Packed out = Pack([&](PRIVATEDEVMODE* pdm) {
      PutDw(pdm, 36, 1);  // no EMF features
      PutSh(pdm, 1868, c.booklet);
      PutDw(pdm, 1872, c.pagesPerSheet);
      PutDw(pdm, 1880, c.orientationSwitch);
    });
    in_.dmOrientation = c.orientation;
    in_.dmDuplex = c.duplexIn;
    // Zero is no duplex mode, so the expected value can only be there if the fix wrote it to the
    // output too.
    out_.dmDuplex = 0;
    OEMDMPARAM p = Param(nullptr, &out);
    CCVCommon::VFixDuplexForBooklet(&p);
    EXPECT_EQ(in_.dmDuplex, c.expected) << c.what;
    EXPECT_EQ(out_.dmDuplex, c.expected) << c.what;
  }
  // With EMF features the processor does the booklet: nothing changes.
  Packed out = Pack([](PRIVATEDEVMODE* pdm) {
    PutDw(pdm, 36, 3);
    PutSh(pdm, 1868, 1);
  });
  in_.dmDuplex = DMDUP_VERTICAL;
  // Must still be zero afterwards, which shows that the fix leaves the output alone and does not
  // even copy the input's mode.
  out_.dmDuplex = 0;
  OEMDMPARAM p = Param(nullptr, &out);
  CCVCommon::VFixDuplexForBooklet(&p);
  EXPECT_EQ(in_.dmDuplex, DMDUP_VERTICAL);
  EXPECT_EQ(out_.dmDuplex, 0);
}

TEST_F(DevModeHandlerTest, ResolutionFitHalvesUntilThePageFits) {
  // The longer side decides. 12192 tenths of a millimetre are 48 inches: at 1200 dpi that is 57600
  // pixels, and one halving gives 28800, which fits. At 120 inches, 2400 goes through 1200 and 600
  // down to 300, where the default floor ends the halving.
  struct Case {
    const char16_t* quality;
    SHORT width, length;  // tenths of a millimetre
    DWORD flags;
    BOOL asked;
    SHORT expected;
  } cases[] = {
      {u"600", 9144, 12192, 0x10000, TRUE, 600},    // 36 x 48 inches: 28800 pixels
      {u"1200", 9144, 12192, 0x10000, TRUE, 600},   // 57600 pixels: halved once
      {u"2400", 30480, 30480, 0x10000, TRUE, 300},  // stops at the floor with 36000 pixels left
      {u"1200", 9144, 12192, 0, FALSE, 1234},       // not asked: nothing changes
      {u"", 9144, 12192, 0x10000, TRUE, 617},       // no text: the public quality (1234) halved
  };
  for (const Case& c : cases) {
    auto pdm = std::make_unique<PRIVATEDEVMODE>();
    std::memset(pdm.get(), 0, sizeof(PRIVATEDEVMODE));
    PutStr(pdm.get(), 3132, c.quality);
    // Bit 0x10000 asks for the fit. Without it the function returns FALSE and leaves both DEVMODEs
    // as they were.
    PutDw(pdm.get(), 7300, c.flags);
    PutSh(pdm.get(), 108, DMPAPER_USER);
    PutSh(pdm.get(), 1824, 100);
    DEVMODEW in = Public(), out = Public();
    in.dmPaperSize = DMPAPER_USER;
    in.dmPaperWidth = c.width;
    in.dmPaperLength = c.length;
    // 1234 matches none of the quality texts, so the result tells whether the text or the public
    // value was the starting point. In the first case nothing is halved, yet 1234 still becomes
    // the 600 of the text.
    in.dmPrintQuality = in.dmYResolution = 1234;
    out.dmPrintQuality = out.dmYResolution = 1234;
    EXPECT_EQ(CCVCommon::BFitResolutionToPage(h_, pdm.get(), &in, &out), c.asked);
    EXPECT_EQ(in.dmPrintQuality, c.expected) << cvx::base::WideToUtf8(c.quality);
    EXPECT_EQ(in.dmYResolution, c.expected);
    EXPECT_EQ(out.dmPrintQuality, c.expected);
  }
  // A floor of the printer's own.
  const char16_t floor[] = u"600";
  // The floor is stored as text, terminator included. From 2400 the halving now ends at 600,
  // although 600 x 120 inches is still 72000 pixels; with the default floor it would go on to 300.
  SetPrinterDataW(h_, const_cast<LPWSTR>(u"CVMinimumResolution"), REG_SZ, (BYTE*)floor, sizeof(floor));
  auto pdm = std::make_unique<PRIVATEDEVMODE>();
  std::memset(pdm.get(), 0, sizeof(PRIVATEDEVMODE));
  PutStr(pdm.get(), 3132, u"2400");
  PutDw(pdm.get(), 7300, 0x10000);
  PutSh(pdm.get(), 108, DMPAPER_USER);
  DEVMODEW in = Public();
  in.dmPaperSize = DMPAPER_USER;
  in.dmPaperWidth = in.dmPaperLength = 30480;
  // The output DEVMODE is optional; with null only the input is adjusted.
  EXPECT_TRUE(CCVCommon::BFitResolutionToPage(h_, pdm.get(), &in, nullptr));
  EXPECT_EQ(in.dmPrintQuality, 600);
}

TEST(PaperSizeTest, ChoosingWhereTheSizeComesFrom) {
  auto pdm = std::make_unique<PRIVATEDEVMODE>();
  std::memset(pdm.get(), 0, sizeof(PRIVATEDEVMODE));
  DEVMODEW pub = {};
  pub.dmPaperSize = 9;
  // Without a record only the id counts: 0 and 256 give 5, 5003 gives 2 and 9 gives 0. With a
  // record its own paper size counts as well: id 9 gives 0, 1 or 3 when the record holds 9, 11 or
  // 5001. Id 5001 still gives 2 with a record that holds 9.
  struct Case {
    SHORT id;
    SHORT record;
    bool withRecord;
    int selector;
  } cases[] = {
      {0, 0, false, 5},     {256, 0, false, 5},     {5003, 0, false, 2},   {9, 0, false, 0},
      {256, 256, true, 4},  {256, 5002, true, 3},   {256, 9, true, 1},     {256, 1, true, 0},
      {5001, 9, true, 2},   {9, 9, true, 0},        {9, 5001, true, 3},    {9, 11, true, 1},
      {11, 12, true, 0},
  };
  for (const Case& c : cases) {
    pdm->sPaperSize = c.record;
    EXPECT_EQ(CCVCommon::IChoosePaperForSize(&pub, c.id, c.withRecord ? pdm.get() : nullptr, nullptr), c.selector)
        << c.id << " " << c.record;
  }
  pdm->sScaling = 50;
  pdm->dwPDLType = CV_PDL_PCL3;
  EXPECT_EQ(CCVCommon::IClassifyScaledPaper(256, pdm.get()), 2);
  EXPECT_EQ(CCVCommon::IClassifyScaledPaper(5000, pdm.get()), 3);
  EXPECT_EQ(CCVCommon::IClassifyScaledPaper(9, pdm.get()), 1);
  // The same paper and scaling as in the line before, but class 0 instead of 1: the page language
  // takes part in the choice.
  pdm->dwPDLType = CV_PDL_CVGL2;
  EXPECT_EQ(CCVCommon::IClassifyScaledPaper(9, pdm.get()), 0);

  // Without a form, landscape sizes are given in portrait.
  pub.dmOrientation = DMORIENT_LANDSCAPE;
  pub.dmPaperWidth = 2970;
  pub.dmPaperLength = 2100;
  LONG w = 0, l = 0;
  // With no printer there is no form to look up. The landscape 2970 x 2100 must come back as 2100
  // x 2970, short side first.
  ASSERT_TRUE(CCVCommon::BGetPaperSizeForScaling(nullptr, &pub, 9, &w, &l, nullptr));
  EXPECT_EQ(w, 2100);
  EXPECT_EQ(l, 2970);
}

TEST_F(DevModeHandlerTest, PaperSizesFromTheStoredForms) {
  const char16_t guid[] = u"{AAAAAAAA-0000-4000-8000-000000000001}";
  SetPrinterDataExW(h_, u"CVPresetRoot", u"CVRestrictedUserGuid", REG_SZ, (BYTE*)guid, sizeof(guid));
  DEVMODEW pub = Public();
  LONG w = 0, l = 0;
  // DMPAPER_LETTER is printer form 0: 215900 x 279400 thousandths, rounded up to tenths.
  ASSERT_TRUE(CCVCommon::BGetPaperSizeForScaling(h_, &pub, DMPAPER_LETTER, &w, &l, nullptr));
  EXPECT_EQ(w, 2159);
  EXPECT_EQ(l, 2794);

  // The default paper: the user's DEVMODE, else the printer data value.
  SetDword(u"DefaultPaper", 0x00050000 | 11);
  EXPECT_EQ(CCVCommon::SGetDefaultPaperSize(h_, nullptr), 11);
  DeletePrinterDataW(h_, const_cast<LPWSTR>(u"DefaultPaper"));
  // With neither a DEVMODE nor a stored value, Letter is the last resort.
  EXPECT_EQ(CCVCommon::SGetDefaultPaperSize(h_, nullptr), DMPAPER_LETTER);
}

}  // namespace
