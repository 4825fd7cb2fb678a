// The helper object's small utilities and the growable array.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/tests/testsupport.h"
#include "platform/base/codepage.h"
#include "platform/base/memory.h"
#include "platform/testing.h"

using namespace cvtest;

namespace {

// ---- growable array

TEST(GrowableArrayTest, GrowthSteps) {
  CCVGrowableArray a;
  a.VSetSize(10);
  EXPECT_EQ(a.IGetCount(), 10);
  EXPECT_EQ(a.IGetCapacity(), 10);
  for (INT_PTR i = 0; i < 10; i++) EXPECT_EQ(a.GetAt(i), 0u);

  ULONG_PTR v = 77;
  ASSERT_TRUE(a.VSetAtGrow(10, &v));  // 10 / 8 = 1, clamped up to 4
  EXPECT_EQ(a.IGetCount(), 11);
  EXPECT_EQ(a.IGetCapacity(), 14);
  EXPECT_EQ(a.GetAt(10), 77u);

  a.VSetSize(3);  // shortening keeps the block
  EXPECT_EQ(a.IGetCapacity(), 14);
  a.VSetSize(12);  // grown again within the capacity: the added items are zero
  EXPECT_EQ(a.GetAt(10), 0u);

  a.VSetSize(40);  // more than the growth: the new count itself
  EXPECT_EQ(a.IGetCapacity(), 40);

  a.VSetSize(0);
  EXPECT_EQ(a.IGetCount(), 0);
  EXPECT_EQ(a.IGetCapacity(), 0);
  EXPECT_EQ(a.PGetData(), nullptr);
}

TEST(GrowableArrayTest, LargeArraysGrowBy1024AndFixedStepsHold) {
  CCVGrowableArray a;
  a.VSetSize(16000);
  a.VSetSize(16001);
  EXPECT_EQ(a.IGetCapacity(), 16000 + 1024);

  CCVGrowableArray b;
  b.VSetSize(5, 100);
  ULONG_PTR v = 1;
  b.VSetAtGrow(5, &v);
  EXPECT_EQ(b.IGetCapacity(), 105);
  EXPECT_FALSE(b.VSetAtGrow(-1, &v));
}

TEST(GrowableArrayTest, RemoveAtMovesTheRestDown) {
  CCVGrowableArray a;
  for (ULONG_PTR v = 0; v < 6; v++) a.VSetAtGrow(INT_PTR(v), &v);
  a.VRemoveAt(1, 2);  // 0 3 4 5
  ASSERT_EQ(a.IGetCount(), 4);
  EXPECT_EQ(a.GetAt(1), 3u);
  EXPECT_EQ(a.GetAt(3), 5u);
  a.VRemoveAt(2, 10);  // a count past the end stops at the end: 0 3
  ASSERT_EQ(a.IGetCount(), 2);
  a.VRemoveAt(5, 1);  // outside: nothing
  a.VRemoveAt(-1, 1);
  EXPECT_EQ(a.IGetCount(), 2);
  EXPECT_EQ(a.GetAt(1), 3u);
}

// ---- memory texts

TEST(MemoryTextTest, ParseMemorySize) {
  struct Case {
    const char* text;
    int megabytes;
  } cases[] = {{"128-256MB", 256}, {"64 MB", 64}, {"X 32MB", 32}, {"512", 512}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(CCVCommon::IParseMemorySize(c.text), c.megabytes) << c.text;
  EXPECT_EQ(CCVCommon::IParseMemorySize(nullptr), 0);
}

TEST(MemoryTextTest, ParseMemoryText) {
  struct Case {
    int mode;
    const char* text;
    bool ok;
    DWORD low, high;
  } cases[] = {
      {3, "128-256MB", true, 128, 256},
      {3, "64MB", true, 64, 64},
      {3, "512", false, 0, 0},
      {3, "128-256", false, 0, 0},
      {1, "64 MB", true, 64, 64},
      {1, "X 32MB", true, 32, 32},
      {1, "512", false, 0, 0},
  };
  for (const Case& c : cases) {
    DWORD low = 0xDEAD, high = 0xDEAD;
    EXPECT_EQ(bool(CCVCommon::BParseMemoryText(c.mode, c.text, &low, &high)), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(low, c.low) << c.text;
      EXPECT_EQ(high, c.high) << c.text;
    }
  }
}

// ---- job retention

TEST(JobRetentionTest, ConstraintsOfTheRecord) {
  struct Case {
    const char* name;
    DWORD hasFeature, required, installed, minMem, mem, constraint, disk;
    DWORD flags[4];
    bool allowed;
  } cases[] = {
      {"no feature", 0, 0, 0, 0, 0, 2, 0, {}, false},
      {"none needed", 1, 0, 0, 0, 0, 2, 0, {}, true},
      {"required, not installed", 1, 1, 0, 0, 0, 2, 0, {}, false},
      {"required and installed", 1, 1, 1, 0, 0, 2, 0, {}, true},
      {"too little memory", 1, 0, 0, 64, 32, 2, 0, {}, false},
      {"full, no disk", 1, 0, 0, 0, 0, 0, 0, {}, false},
      {"full, disk", 1, 0, 0, 0, 0, 0, 1, {}, true},
      {"partial 1000", 1, 0, 0, 0, 0, 1, 1, {1, 0, 0, 0}, false},
      {"partial 1100", 1, 0, 0, 0, 0, 1, 1, {1, 1, 0, 0}, true},
      {"partial 0000", 1, 0, 0, 0, 0, 1, 1, {0, 0, 0, 0}, true},
      {"invalid constraint", 1, 0, 0, 0, 0, DWORD(-1), 1, {}, false},
  };
  for (const Case& c : cases) {
    auto pdm = std::make_unique<PRIVATEDEVMODE>();
    BYTE* p = reinterpret_cast<BYTE*>(pdm.get());
    PutDw(p, 1904, c.hasFeature);
    PutDw(p, 3004, c.required);
    PutDw(p, 3016, c.installed);
    PutDw(p, 3008, c.minMem);
    PutDw(p, 3020, c.mem);
    PutDw(p, 2952, c.constraint);
    PutDw(p, 3012, c.disk);
    for (int i = 0; i < 4; i++) PutDw(p, 2956 + 4 * i, c.flags[i]);
    EXPECT_EQ(bool(CCVCommon::BIsJobRetentionAllowed(pdm.get())), c.allowed) << c.name;
  }
  // Without the disk the flags of the other list decide.
  auto pdm = std::make_unique<PRIVATEDEVMODE>();
  PutDw(pdm.get(), 1904, 1);
  PutDw(pdm.get(), 2952, 1);
  PutDw(pdm.get(), 2956, 0);  // first "installed" flag clear: would allow
  PutDw(pdm.get(), 2980, 1);  // "not installed": 1, 0, 0, 0
  EXPECT_FALSE(CCVCommon::BIsJobRetentionAllowed(pdm.get()));
  EXPECT_FALSE(CCVCommon::BIsJobRetentionAllowed(nullptr));
}

// ---- byte stream

TEST(ByteStreamTest, WritesTheStoredFormat) {
  BYTE buf[32];
  std::memset(buf, 0xEE, sizeof(buf));
  CVBYTESTREAM s = CVMakeByteStream(buf, sizeof(buf));
  CCVCommon::VWriteByte(&s, 0x11);
  CCVCommon::VWriteWordSlot(&s, 0x12345678);
  CCVCommon::VWriteDword(&s, 0xA1B2C3D4);
  CCVCommon::VWriteWideString(&s, u"AB");
  CCVCommon::VWriteWideString(&s, u"");
  const BYTE expected[] = {0x11,                                           // byte
                           0x78, 0x56, 0xEE, 0xEE,                         // word slot: the low 16 bits
                           0xD4, 0xC3, 0xB2, 0xA1,                         // dword
                           0x41, 0x00, 0x42, 0x00, 0x00, 0x00, 0x00,       // "AB", terminator, extra zero
                           0x00, 0x00, 0x00};                              // "" likewise
  ASSERT_EQ(size_t(s.pbCur - buf), sizeof(expected));
  EXPECT_EQ(std::memcmp(buf, expected, sizeof(expected)), 0);
  EXPECT_FALSE(s.fOverrun);
}

TEST(ByteStreamTest, WideStringsRoundTripWithZeroLowBytes) {
  // U+0100 and U+4E00 both have a zero low byte; U+6F22 a zero-free one.
  const std::u16string texts[] = {u"Pool \u0100 \u4E00\u6F22", u"\u4E00", u"", u"Plain"};
  std::vector<BYTE> buf(256, 0);
  CVBYTESTREAM w = CVMakeByteStream(buf.data(), buf.size());
  for (const auto& t : texts) {
    CCVCommon::VWriteWideString(&w, t.c_str());
    CCVCommon::VWriteDword(&w, 0xCAFE0000 | DWORD(t.size()));
  }
  ASSERT_FALSE(w.fOverrun);

  CVBYTESTREAM r = CVMakeByteStream(buf.data(), size_t(w.pbCur - buf.data()));
  for (const auto& t : texts) {
    WCHAR out[64];
    CCVCommon::VReadWideString(&r, out, 64);
    EXPECT_EQ(std::u16string(out), t);
    EXPECT_EQ(CCVCommon::DWReadDword(&r), 0xCAFE0000 | DWORD(t.size()));  // still in step
  }
  EXPECT_EQ(r.pbCur, w.pbCur);
  EXPECT_FALSE(r.fOverrun);
}

TEST(ByteStreamTest, ReadsStayInsideTheStreamAndTheBuffer) {
  std::u16string longText(300, u'x');
  std::vector<BYTE> buf(1024, 0);
  CVBYTESTREAM w = CVMakeByteStream(buf.data(), buf.size());
  CCVCommon::VWriteWideString(&w, longText.c_str());
  CCVCommon::VWriteDword(&w, 7);

  // A longer text is cut to the buffer, and the stream moves past all of it.
  CVBYTESTREAM r = CVMakeByteStream(buf.data(), size_t(w.pbCur - buf.data()));
  WCHAR out[16];
  CCVCommon::VReadWideString(&r, out, 16);
  EXPECT_EQ(std::u16string(out), std::u16string(15, u'x'));
  EXPECT_EQ(CCVCommon::DWReadDword(&r), 7u);
  EXPECT_FALSE(r.fOverrun);

  // A string without its terminator inside the stream reads as empty.
  CVBYTESTREAM cut = CVMakeByteStream(buf.data(), 100);
  CCVCommon::VReadWideString(&cut, out, 16);
  EXPECT_EQ(out[0], 0);
  EXPECT_TRUE(cut.fOverrun);
  EXPECT_EQ(CCVCommon::DWReadDword(&cut), 0u);

  // Writes past the end write nothing.
  BYTE small[5] = {};
  CVBYTESTREAM ws = CVMakeByteStream(small, sizeof(small));
  CCVCommon::VWriteWideString(&ws, u"ABC");
  EXPECT_TRUE(ws.fOverrun);
  EXPECT_EQ(ws.pbCur, small);
  EXPECT_EQ(small[0], 0);
}

// ---- colour-management keywords

TEST(ColorMgmtTableTest, Rows) {
  EXPECT_EQ(std::u16string(g_aColorMgmtKeywords[0].pszMode), u"ApplicationManagedColors");
  EXPECT_EQ(std::u16string(g_aColorMgmtKeywords[1].pszMode), u"PrinterManagedColors");
  const char16_t* features[] = {u"CVRGB", u"CVCMYK", u"CVInputColorSpace", u"CVColorMgmt"};
  for (int row = 0; row < 2; row++) {
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(std::u16string(g_aColorMgmtKeywords[row].aPairs[i].pszFeature), features[i]);
      EXPECT_EQ(g_aColorMgmtKeywords[row].aPairs[i].dwOptionIndex, DWORD(row));
    }
  }
}

// ---- UI language and text

// The language is kept for the whole process once read, so the first read
// may have happened in an earlier test of the same program: it is the
// user's language then or now, and a later change of it is not seen.
TEST(HelperObjectTest, UILanguageIsReadOnce) {
  cvx::testing::SetUiLanguage(0x0407);
  const LANGID first = CCVCommon::WGetUILanguage();
  EXPECT_NE(first, 0);
  cvx::testing::SetUiLanguage(0x0409);
  EXPECT_EQ(CCVCommon::WGetUILanguage(), first);
  CCVCommon::VSetUILanguage(0x040C);
  EXPECT_EQ(CCVCommon::WGetUILanguage(), 0x040C);
  cvx::testing::ResetBase();
}

TEST(HelperObjectTest, TextConversions) {
  LPSTR narrow = nullptr;
  ASSERT_TRUE(CCVCommon::BWideToNarrow(u"Caf\u00E9", &narrow, CP_ACP));
  EXPECT_STREQ(narrow, "Caf\xE9");
  LocalFree(narrow);
  ASSERT_TRUE(CCVCommon::BWideToNarrow(u"Caf\u00E9", &narrow, CP_UTF8));
  EXPECT_STREQ(narrow, "Caf\xC3\xA9");
  LocalFree(narrow);

  LPWSTR wide = nullptr;
  ASSERT_TRUE(CCVCommon::BNarrowToWide(&wide, "Caf\xC3\xA9", CP_UTF8));
  EXPECT_EQ(std::u16string(wide), u"Caf\u00E9");
  LocalFree(wide);
  ASSERT_TRUE(CCVCommon::BNarrowToWide(&wide, "CVRGB", CP_ACP));
  EXPECT_EQ(std::u16string(wide), u"CVRGB");
  LocalFree(wide);

  // A code page that does not exist gives FALSE and no buffer.
  narrow = reinterpret_cast<LPSTR>(1);
  EXPECT_FALSE(CCVCommon::BWideToNarrow(u"x", &narrow, 12345));
  EXPECT_EQ(narrow, nullptr);
  wide = reinterpret_cast<LPWSTR>(1);
  EXPECT_FALSE(CCVCommon::BNarrowToWide(&wide, "x", 12345));
  EXPECT_EQ(wide, nullptr);
}

TEST(HelperObjectTest, PrivatePartOfAPrinterDevmode) {
  std::vector<BYTE> buf(sizeof(DEVMODEW) + 8, 0);
  DEVMODEW* pdm = reinterpret_cast<DEVMODEW*>(buf.data());
  pdm->dmSize = sizeof(DEVMODEW);
  pdm->dmDriverExtra = 8;
  std::memcpy(buf.data() + sizeof(DEVMODEW), "PRIV", 4);
  PRINTER_INFO_2W info = {};
  info.pDevMode = pdm;
  EXPECT_TRUE(CCVCommon::BHasDriverPrivateDevmode(&info));
  std::memcpy(buf.data() + sizeof(DEVMODEW), "CVUI", 4);
  EXPECT_FALSE(CCVCommon::BHasDriverPrivateDevmode(&info));
  pdm->dmDriverExtra = 0;  // nothing after the public part to look at
  std::memcpy(buf.data() + sizeof(DEVMODEW), "PRIV", 4);
  EXPECT_FALSE(CCVCommon::BHasDriverPrivateDevmode(&info));
  info.pDevMode = nullptr;
  EXPECT_FALSE(CCVCommon::BHasDriverPrivateDevmode(&info));
}

}  // namespace
