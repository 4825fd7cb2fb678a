// The private DEVMODE record: defaults, conversions, tag block. Expected
// values are written by stored offset, as the record's layout gives them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/cvcommon.h"
#include "common/tests/testsupport.h"
#include "platform/base/error.h"
#include "platform/base/profile.h"
#include "platform/testing.h"

using namespace cvtest;

namespace {

constexpr size_t kSize = 8120;

const BYTE kTagBlock[64] = {
    0x49, 0x50, 0x41, 0x43, 0x44, 0x52, 0x57, 0x44, 0x53, 0x47, 0x41, 0x54, 0x43, 0x41, 0x50, 0x49,  // IPAC DRWD SGAT CAPI
    0x1B, 0x3B, 0xAB, 0x46, 0x87, 0x34, 0xE8, 0x45, 0x81, 0xD4, 0xDF, 0x38, 0x13, 0x51, 0x3B, 0x4B,  // first GUID
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,     // marker
    0x00, 0x69, 0x9A, 0xDD, 0x85, 0x26, 0xF8, 0x45, 0x89, 0x25, 0xEA, 0x39, 0xAA, 0x10, 0x78, 0xC8,  // last GUID
};

// A4, portrait, simplex, colour, one copy, automatic source, plain media.
DEVMODEW A4Public() {
  DEVMODEW dm = {};
  std::memcpy(dm.dmDeviceName, u"Office Printer", 30);
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_COLOR | DM_DUPLEX | DM_FORMNAME;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmPaperLength = 2970;
  dm.dmPaperWidth = 2100;
  dm.dmScale = 100;
  dm.dmCopies = 1;
  dm.dmDefaultSource = DMBIN_AUTO;
  dm.dmPrintQuality = 600;
  dm.dmColor = DMCOLOR_COLOR;
  dm.dmDuplex = DMDUP_SIMPLEX;
  dm.dmYResolution = 600;
  dm.dmTTOption = DMTT_DOWNLOAD;
  dm.dmCollate = DMCOLLATE_TRUE;
  std::memcpy(dm.dmFormName, u"A4", 6);
  dm.dmICMMethod = DMICMMETHOD_SYSTEM;
  dm.dmICMIntent = DMICM_CONTRAST;
  dm.dmMediaType = DMMEDIA_STANDARD;
  return dm;
}

// The default record for A4Public(), written out by hand.
std::vector<BYTE> ExpectedDefault(const std::u16string& userName, bool metric) {
  std::vector<BYTE> e(kSize, 0);
  BYTE* p = e.data();
  PutDw(p, 0, 6012);
  PutDw(p, 4, 0x43564544);  // "CVED"
  PutDw(p, 8, 0x00010015);
  PutDw(p, 24, 1);  // own print processor
  // layout
  PutSh(p, 48, 1);
  PutSh(p, 50, 1);
  PutSh(p, 52, 100);
  PutSh(p, 108, 9);
  PutSh(p, 110, 2970);
  PutSh(p, 112, 2100);
  for (int i = 0; i < 8; i++) PutSh(p, 116 + 2 * i, -1);
  // colour
  PutDw(p, 132, 1);
  PutSh(p, 136, 6);
  PutDw(p, 188, 0);  // colour job: not gray
  PutSh(p, 200, 1);
  PutDw(p, 208, 1);
  p[220] = 25;
  p[221] = 50;
  p[222] = 75;
  PutDw(p, 232, 1);
  // watermark and resize
  PutStr(p, 236, u" [none]");
  PutStr(p, 748, u" [none]");
  PutDw(p, 1772, 52);
  PutDw(p, 1776, 80);
  PutDw(p, 1784, 1);
  PutDw(p, 1792, 0xC0C0C0);
  PutDw(p, 1800, 0xC0C0C0);
  PutSh(p, 1816, 9);
  PutDw(p, 1820, 1);
  PutSh(p, 1824, 100);
  float one = 1.0f;
  std::memcpy(p + 1840, &one, 4);
  // N-up and booklet
  PutDw(p, 1872, 1);
  PutDw(p, 1892, 1);
  for (int i = 0; i < 25; i++) PutDw(p, 7160 + 4 * i, 1);
  // job storage
  PutStr(p, 1920, userName);
  PutDw(p, 3036, 1);
  PutDw(p, 3048, 1);
  // paper source and media: source 7 (automatic), media 1 (standard)
  for (size_t off : {3064, 3072, 3092, 3096, 7260, 7264, 7268, 7272}) {
    PutSh(p, off, 7);
    PutSh(p, off + 2, 1);
  }
  PutSh(p, 3080, -1);
  PutDw(p, 3108, 10668);
  PutDw(p, 3116, 2100);
  PutDw(p, 3120, 2100);
  PutDw(p, 5256, metric ? 1 : 0);
  // printing shortcuts
  PutSh(p, 5848, 100);
  PutSh(p, 5850, 1);
  // remaining fields
  PutDw(p, 7136, 2);
  PutDw(p, 7140, DWORD(-1));
  std::memcpy(p + 7972, kTagBlock, 64);
  PutDw(p, 8112, 210000);
  PutDw(p, 8116, 297000);
  return e;
}

// Offset of the first byte where two records differ, or -1.
long FirstDifference(const void* a, const void* b, size_t cb = kSize) {
  const BYTE* pa = static_cast<const BYTE*>(a);
  const BYTE* pb = static_cast<const BYTE*>(b);
  for (size_t i = 0; i < cb; i++) {
    if (pa[i] != pb[i]) return long(i);
  }
  return -1;
}

class DevmodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cvx::testing::ResetBase();
    cvx::testing::SetUserName(u"jdoe");
    cvx::testing::SetEnvironmentValue(u"NWUSERNAME", std::nullopt);
    pdm_ = std::make_unique<PRIVATEDEVMODE>();
  }
  void TearDown() override { cvx::testing::ResetBase(); }

  std::unique_ptr<PRIVATEDEVMODE> pdm_;
};

TEST_F(DevmodeTest, DefaultRecordMatchesTheLayoutByteForByte) {
  DEVMODEW pub = A4Public();
  ASSERT_TRUE(CCVCommon::BDefaultPrivateDevmode(pdm_.get(), &pub, nullptr));
  std::vector<BYTE> expected = ExpectedDefault(u"JDOE", false);
  EXPECT_EQ(FirstDifference(pdm_.get(), expected.data()), -1);
  // The header bytes as stored.
  const BYTE kHeader[12] = {0x7C, 0x17, 0, 0, 0x44, 0x45, 0x56, 0x43, 0x15, 0x00, 0x01, 0x00};
  EXPECT_EQ(std::memcmp(pdm_.get(), kHeader, 12), 0);
}

TEST_F(DevmodeTest, DefaultFollowsThePublicColourLocaleAndUser) {
  DEVMODEW pub = A4Public();
  pub.dmColor = DMCOLOR_MONOCHROME;
  cvx::testing::SetUserLocale(0x0407);  // Germany: metric
  cvx::testing::SetEnvironmentValue(u"NWUSERNAME", u"netuser");
  ASSERT_TRUE(CCVCommon::BDefaultPrivateDevmode(pdm_.get(), &pub, nullptr));
  EXPECT_EQ(Dw(pdm_.get(), 188), 1u);   // print colour as gray
  EXPECT_EQ(Dw(pdm_.get(), 5256), 1u);  // metric
  EXPECT_EQ(Str(pdm_.get(), 1920, 257), u"NETUSER");
  // The NetWare name is remembered in the profile file ...
  WCHAR text[64] = {};
  GetPrivateProfileStringW(u"NWUSERNAME", u"NWUSERNAME", u"", text, 64, u"cvxnwuser.ini");
  EXPECT_EQ(std::u16string(text), u"netuser");
  EXPECT_EQ(GetPrivateProfileIntW(u"NWUSERNAME", u"NOVELL", 0, u"cvxnwuser.ini"), 1u);

  cvx::testing::SetUserLocale(0x0409);
  cvx::testing::SetEnvironmentValue(u"NWUSERNAME", std::nullopt);
  ASSERT_TRUE(CCVCommon::BDefaultPrivateDevmode(pdm_.get(), &pub, nullptr));
  EXPECT_EQ(Dw(pdm_.get(), 5256), 0u);
  EXPECT_EQ(Str(pdm_.get(), 1920, 257), u"JDOE");
  // ... and forgotten once the Windows user is the one known.
  EXPECT_EQ(GetPrivateProfileIntW(u"NWUSERNAME", u"NOVELL", 0, u"cvxnwuser.ini"), 0u);
}

// On a live record the section defaults write their own fields only: what
// the UI context or the whole-record operations fill stays as it was.
TEST_F(DevmodeTest, SectionDefaultsLeaveFieldsTheyDoNotOwn) {
  struct Range {
    size_t first, last;
  } untouched[] = {
      {0, 48},        // header and model words
      {54, 62},       // copies, collate, TrueType option, colour
      {64, 104},      // ICM method and intent, form name
      {116, 132},     // paper-size history
      {1260, 1772},   // watermark font name
      {1904, 1908},   // the printer has JobRetention
      {2952, 2976},   // job-retention constraints and mode lists
      {2980, 3000},
      {3004, 3028},
      {3084, 3092},   // EconoMode, media word
      {3100, 3104},   // maximum resolution
      {6364, 7040},   // help path, quick-set name
      {7136, 7160},   // TrueType marker, start page, calling module
      {7292, 7828},   // vendor logo, application and spool flags, module path
      {7833, 7844},
      {7972, 8036},   // tag block
      {8108, 8120},
  };
  DEVMODEW pub = A4Public();
  std::memset(pdm_.get(), 0x5A, kSize);
  PRIVATEDEVMODE* p = pdm_.get();
  ASSERT_TRUE(CCVCommon::BDefaultLayout(p, &pub));
  ASSERT_TRUE(CCVCommon::BDefaultColor(p, &pub));
  ASSERT_TRUE(CCVCommon::BDefaultWatermark(p, &pub));
  ASSERT_TRUE(CCVCommon::BDefaultBitmapMode(p, &pub));
  ASSERT_TRUE(CCVCommon::BDefaultNup(p, &pub));
  ASSERT_TRUE(CCVCommon::BDefaultJobStorage(p, &pub));
  ASSERT_TRUE(CCVCommon::BDefaultPaperSource(p, &pub, nullptr));
  VDefaultManualDuplexTable(p);
  ASSERT_TRUE(CCVCommon::BDefaultShortcut(p, &pub));
  ASSERT_TRUE(CCVCommon::BDefaultAppAccounting(p, &pub));
  ASSERT_TRUE(CCVCommon::BDefaultImageShift(p, &pub));
  ASSERT_TRUE(CCVCommon::BDefaultSection8072(p, &pub));
  std::vector<BYTE> expected = ExpectedDefault(u"JDOE", false);
  for (const Range& r : untouched) std::memset(expected.data() + r.first, 0x5A, r.last - r.first);
  long diff = FirstDifference(p, expected.data());
  EXPECT_EQ(diff, -1);
}

TEST_F(DevmodeTest, SectionOperationsRefuseMissingRecords) {
  DEVMODEW pub = A4Public();
  std::memset(pdm_.get(), 0x5A, kSize);
  SetLastError(0);
  EXPECT_FALSE(CCVCommon::BConvertNup(pdm_.get(), nullptr, pdm_.get()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  EXPECT_FALSE(CCVCommon::BConvertLayout(pdm_.get(), nullptr, pdm_.get()));
  EXPECT_FALSE(CCVCommon::BDefaultPrivateDevmode(pdm_.get(), nullptr, nullptr));
  EXPECT_FALSE(CCVCommon::BConvertPrivateDevmode(nullptr, &pub, pdm_.get(), nullptr));
  // Nothing was touched.
  for (size_t i = 0; i < kSize; i++) ASSERT_EQ(reinterpret_cast<BYTE*>(pdm_.get())[i], 0x5A) << i;
}

// ---- conversion

// An old record of the current version with every byte set to printable,
// non-zero text (so that every text field runs to its end unterminated).
std::unique_ptr<PRIVATEDEVMODE> PatternedOld(DWORD version) {
  auto old = std::make_unique<PRIVATEDEVMODE>();
  BYTE* p = reinterpret_cast<BYTE*>(old.get());
  for (size_t i = 0; i < kSize; i++) p[i] = BYTE(0x21 + i % 0x5D);
  PutDw(p, 0, 6012);
  PutDw(p, 4, 0x43564544);
  PutDw(p, 8, version);
  return old;
}

// The converted record, worked out from the conversion rules: copied ranges,
// texts copied within their limits, public fields, everything else zero.
std::vector<BYTE> ExpectedCurrentConversion(const BYTE* old, const DEVMODEW& pub) {
  std::vector<BYTE> e(kSize, 0);
  BYTE* p = e.data();
  auto copy = [&](size_t first, size_t last) { std::memcpy(p + first, old + first, last - first); };
  // text copy: the first `limit` characters of the old field, then zeros
  auto text = [&](size_t off, size_t limit) { std::memcpy(p + off, old + off, 2 * limit); };

  PutDw(p, 0, 6012);
  PutDw(p, 4, 0x43564544);
  PutDw(p, 8, 0x00010015);
  copy(12, 48);      // model words
  copy(48, 54);      // orientation, duplex, layout scaling
  copy(104, 108);    // page order
  copy(116, 132);    // paper-size history
  copy(132, 138);    // colour
  copy(140, 202);
  copy(204, 229);
  copy(232, 236);
  text(236, 255);    // watermark name, text, font
  text(748, 255);
  text(1260, 255);
  copy(1772, 1804);
  copy(1806, 1818);
  copy(1820, 1826);
  copy(1828, 1848);
  copy(1848, 1854);  // N-up and booklet
  copy(1856, 1870);
  copy(1872, 1904);
  copy(1904, 1920);  // job storage
  text(1920, 16);    // user name
  text(2434, 16);    // job name
  copy(2948, 2976);
  copy(2980, 3000);
  copy(3004, 3052);
  copy(3064, 3082);  // paper source and media
  copy(3084, 3106);
  copy(3108, 3132);
  text(3132, 31);
  copy(3196, 3208);
  for (int i = 0; i < 8; i++) text(3208 + 256 * i, 127);
  copy(5256, 5262);
  copy(5264, 5268);
  copy(5268, 5272);  // printing shortcuts
  text(5272, 255);
  copy(5784, 5852);
  text(5852, 31);    // application and accounting
  text(5916, 31);
  text(5980, 31);
  text(6044, 79);
  text(6204, 79);
  text(6876, 81);    // quick-set name
  copy(7040, 7144);  // manual-duplex table, TrueType marker, start page
  std::memcpy(p + 7144, old + 7144, 14);  // calling module (ANSI)
  copy(7160, 7292);  // poster cells, source/media pairs, media words
  copy(7300, 7308);  // application and spool flags
  text(7308, 255);   // module path
  copy(7828, 7832);
  text(7844, 63);    // user-defined media
  copy(7972, 8052);  // tag block, image shift
  copy(8056, 8072);
  text(8072, 9);
  copy(8092, 8120);
  // From the public DEVMODE.
  PutSh(p, 54, pub.dmCopies);
  PutSh(p, 56, pub.dmCollate);
  PutSh(p, 58, pub.dmTTOption);
  PutSh(p, 60, pub.dmColor);
  PutDw(p, 64, pub.dmICMMethod);
  PutDw(p, 68, pub.dmICMIntent);
  PutStr(p, 72, std::u16string(pub.dmFormName).substr(0, 15));
  PutSh(p, 108, pub.dmPaperSize);
  PutSh(p, 110, pub.dmPaperLength);
  PutSh(p, 112, pub.dmPaperWidth);
  return e;
}

TEST_F(DevmodeTest, CurrentVersionKeepsCopiedFieldsAndZeroesTheRest) {
  auto old = PatternedOld(0x00010015);
  PutDw(old.get(), 20, 3);  // PostScript
  PutDw(old.get(), 3196, 0);  // not large-format
  DEVMODEW pub = A4Public();
  ASSERT_TRUE(CCVCommon::BConvertPrivateDevmode(pdm_.get(), &pub, old.get(), nullptr));
  std::vector<BYTE> expected = ExpectedCurrentConversion(reinterpret_cast<const BYTE*>(old.get()), pub);
  long diff = FirstDifference(pdm_.get(), expected.data());
  EXPECT_EQ(diff, -1) << "got " << int(reinterpret_cast<BYTE*>(pdm_.get())[diff < 0 ? 0 : diff]) << " expected "
                      << int(expected[diff < 0 ? 0 : diff]);
  // A PostScript record hands its scaling percent back to the public DEVMODE.
  EXPECT_EQ(pub.dmScale, Sh(old.get(), 1824));
}

TEST_F(DevmodeTest, OtherVersionTakesEverySectionsDefault) {
  auto old = PatternedOld(0x00010014);
  DEVMODEW pub = A4Public();
  ASSERT_TRUE(CCVCommon::BConvertPrivateDevmode(pdm_.get(), &pub, old.get(), nullptr));
  std::vector<BYTE> e = ExpectedDefault(u"JDOE", false);
  BYTE* p = e.data();
  // Outside the sections nothing is read: model words, TrueType marker,
  // start page, paper-size history and custom size stay 0.
  PutDw(p, 24, 0);
  PutDw(p, 7136, 0);
  PutDw(p, 7140, 0);
  for (int i = 0; i < 8; i++) PutSh(p, 116 + 2 * i, 0);
  PutDw(p, 8112, 0);
  PutDw(p, 8116, 0);
  // The layout conversion takes these from the public DEVMODE in every case.
  PutSh(p, 54, 1);
  PutSh(p, 56, DMCOLLATE_TRUE);
  PutSh(p, 58, DMTT_DOWNLOAD);
  PutSh(p, 60, DMCOLOR_COLOR);
  PutDw(p, 64, DMICMMETHOD_SYSTEM);
  PutDw(p, 68, DMICM_CONTRAST);
  PutStr(p, 72, u"A4");
  EXPECT_EQ(FirstDifference(pdm_.get(), p), -1);
  EXPECT_EQ(pub.dmScale, 100);
}

TEST_F(DevmodeTest, PaperSizeRulesOfTheLayoutConversion) {
  struct Case {
    SHORT publicSize;
    SHORT expectSize, expectLength, expectWidth;
    DWORD sizeFields = 0;  // DM_PAPERWIDTH | DM_PAPERLENGTH when the public DEVMODE gives them
  } cases[] = {
      {DMPAPER_A4, 9, 2970, 2100},        // the public DEVMODE's paper
      {DMPAPER_USER, 5, 3556, 2159},      // user size without its size: the old record's paper
      {DMPAPER_USER, DMPAPER_USER, 2970, 2100, DM_PAPERWIDTH | DM_PAPERLENGTH},  // a custom size keeps its own
      {0, 5, 3556, 2159},                 // no paper: the old record's paper
      {5003, 5003, 2970, 2100},           // a stored form
  };
  auto old = PatternedOld(0x00010015);
  PutSh(old.get(), 108, 5);
  PutSh(old.get(), 110, 3556);
  PutSh(old.get(), 112, 2159);
  for (const Case& c : cases) {
    DEVMODEW pub = A4Public();
    pub.dmPaperSize = c.publicSize;
    pub.dmFields |= c.sizeFields;
    ASSERT_TRUE(CCVCommon::BConvertPrivateDevmode(pdm_.get(), &pub, old.get(), nullptr));
    EXPECT_EQ(Sh(pdm_.get(), 108), c.expectSize) << c.publicSize;
    EXPECT_EQ(Sh(pdm_.get(), 110), c.expectLength) << c.publicSize;
    EXPECT_EQ(Sh(pdm_.get(), 112), c.expectWidth) << c.publicSize;
  }
}

TEST_F(DevmodeTest, FormNameKeepsFifteenCharacters) {
  auto old = PatternedOld(0x00010015);
  DEVMODEW pub = A4Public();
  std::memcpy(pub.dmFormName, u"ABCDEFGHIJKLMNOPQRST", 42);  // 20 characters
  ASSERT_TRUE(CCVCommon::BConvertPrivateDevmode(pdm_.get(), &pub, old.get(), nullptr));
  EXPECT_EQ(Str(pdm_.get(), 72, 16), u"ABCDEFGHIJKLMNO");
  EXPECT_EQ(Sh(pdm_.get(), 72 + 30), 0);
}

// ---- tag block

TEST(TagBlockTest, FinderScansForTheFirstMatchingBlock) {
  std::vector<BYTE> buf(300, 0xEE);
  std::memcpy(buf.data() + 37, kTagBlock, 64);
  std::memcpy(buf.data() + 150, kTagBlock, 64);
  const GUID* marker = nullptr;
  ASSERT_TRUE(CCVCommon::BFindPrivateBlock(buf.data(), buf.size(), &marker));
  EXPECT_EQ(reinterpret_cast<const BYTE*>(marker), buf.data() + 37 + 32);

  // A block whose marker is neither null nor the one asked for is skipped.
  const GUID other = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
  std::memcpy(buf.data() + 37 + 32, &other, 16);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(CCVCommon::PFindPrivateBlock(buf.data(), buf.size(), GUID{})),
            buf.data() + 150 + 32);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(CCVCommon::PFindPrivateBlock(buf.data(), buf.size(), other)),
            buf.data() + 37 + 32);
  // Through the wrapper the marker is not tested.
  ASSERT_TRUE(CCVCommon::BFindPrivateBlock(buf.data(), buf.size(), &marker));
  EXPECT_EQ(reinterpret_cast<const BYTE*>(marker), buf.data() + 37 + 32);
}

TEST(TagBlockTest, FinderNeedsAWholeBlock) {
  std::vector<BYTE> buf(kTagBlock, kTagBlock + 64);
  const GUID* marker = nullptr;
  EXPECT_TRUE(CCVCommon::BFindPrivateBlock(buf.data(), 64, &marker));
  EXPECT_FALSE(CCVCommon::BFindPrivateBlock(buf.data(), 63, &marker));
  EXPECT_FALSE(CCVCommon::BFindPrivateBlock(nullptr, 64, &marker));
  EXPECT_FALSE(CCVCommon::BFindPrivateBlock(buf.data(), 64, nullptr));
  buf[63] ^= 1;  // last GUID damaged
  EXPECT_FALSE(CCVCommon::BFindPrivateBlock(buf.data(), 64, &marker));
}

}  // namespace
