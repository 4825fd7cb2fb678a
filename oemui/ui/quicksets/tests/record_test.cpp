// The stored form of a quick set and the copy of DEVMODE fields into its
// settings block, checked byte by byte against the layouts (offsets worked
// out from the record tables, not from the structures).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/devmode.h"
#include "common/tests/testsupport.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/quicksets/tests/block_fields.h"

namespace {

using cvtest::Dw;
using cvtest::PutDw;
using cvtest::PutSh;
using cvtest::PutStr;
using cvtest::Sh;
using cvtest::Str;

// Low byte first and no terminator: "A" becomes 0x41, 0. Callers add whatever ends the string.
std::vector<BYTE> Utf16Bytes(const std::u16string& s) {
  std::vector<BYTE> b;
  for (char16_t c : s) b.insert(b.end(), {BYTE(c), BYTE(c >> 8)});
  return b;
}

// One stored pair as the format lays it out.
std::vector<BYTE> PairBytes(const std::u16string& f, const std::u16string& o) {
  std::vector<BYTE> b = Utf16Bytes(f);
  // Two zero bytes end the string, one more is padding, then comes the separator. The pair A and B
  // therefore takes 2 + 4 + 2 + 4 = 12 bytes.
  b.insert(b.end(), {0, 0, 0, '.'});
  std::vector<BYTE> ob = Utf16Bytes(o);
  b.insert(b.end(), ob.begin(), ob.end());
  b.insert(b.end(), {0, 0, 0, '^'});
  return b;
}

// A stored value built from the format: header fields at their offsets, the
// settings block given as bytes, pairs, two zero bytes. dwSize is the size.
std::vector<BYTE> StoredValue(const std::u16string& name, const std::vector<BYTE>& block, DWORD blockSize,
                              const std::vector<std::pair<std::u16string, std::u16string>>& pairs,
                              DWORD nameChars = 82) {
  // Three 4-byte fields come before the name. With 82 name characters the block size lands at 12 +
  // 164 = 176 and the block at 180. A block of 2044 bytes puts the pair count at 2224 and the
  // first pair at 2228, the offsets the tests patch.
  std::vector<BYTE> v(12 + 2 * nameChars, 0);
  PutDw(v.data(), 4, 54);
  PutDw(v.data(), 8, nameChars);
  // A name longer than nameChars is cut, and a shorter one keeps the zeros behind it as its
  // terminator.
  for (size_t i = 0; i < name.size() && i < nameChars; ++i) {
    v[12 + 2 * i] = BYTE(name[i]);
    v[13 + 2 * i] = BYTE(name[i] >> 8);
  }
  BYTE size[4];
  PutDw(size, 0, blockSize);
  v.insert(v.end(), size, size + 4);
  v.insert(v.end(), block.begin(), block.end());
  PutDw(size, 0, DWORD(pairs.size()));
  v.insert(v.end(), size, size + 4);
  for (auto& [f, o] : pairs) {
    auto b = PairBytes(f, o);
    v.insert(v.end(), b.begin(), b.end());
  }
  v.insert(v.end(), {0, 0});
  // Written last, because the total is known only once the pairs and the closing zeros are in. It
  // counts its own four bytes too.
  PutDw(v.data(), 0, DWORD(v.size()));
  return v;
}

// Keeps the list's order, so comparing the result also checks the order of the pairs.
std::vector<std::pair<std::u16string, std::u16string>> Pairs(const CCVQuickSet* s) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  for (auto* p = s->pPairs; p != nullptr; p = p->pNext) out.emplace_back(p->pszFeature, p->pszOption);
  return out;
}

// Sets are made through NewSet and released in TearDown, so a failed ASSERT does not leak them.
// The manager is used without BInitialize: it has no factory set unless a test puts one in.
class QuickSetRecordTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (CCVQuickSet* s : sets_) {
      // The pairs are allocations of their own and are reachable only through the set, so they are
      // freed before it.
      CCVQuickSetManager::VFreePairList(&s->pPairs);
      LocalFree(s);
    }
  }
  CCVQuickSet* NewSet() {
    // LPTR zeroes the memory, so a new set starts with a null pair list, which both appending and
    // the clean-up in TearDown rely on.
    auto* s = static_cast<CCVQuickSet*>(LocalAlloc(LPTR, sizeof(CCVQuickSet)));
    sets_.push_back(s);
    return s;
  }
  CCVQuickSetManager manager_;
  std::vector<CCVQuickSet*> sets_;
};

TEST_F(QuickSetRecordTest, StoredValueIsTheHeaderThenThePairsThenTwoZeroBytes) {
  CCVQuickSet* s = NewSet();
  s->dwVersion = 54;
  s->dwNameChars = 82;
  lstrcpynW(s->szName, u"Office", 82);
  s->dwSettingsSize = 2044;
  // The three fields sit at the start, near the start and at the very end of the block: offsets 0,
  // 12 and 2040, the last filling bytes 2040 to 2043 of 2044.
  s->Settings.sDuplex = 2;
  s->Settings.lFirstPageSource = -2;
  s->Settings.dwColorWord232 = 0x11223344;
  CCVQuickSetManager::VAppendPair(&s->pPairs, u"A", u"B");
  CCVQuickSetManager::VAppendPair(&s->pPairs, u"Duplex", u"2");
  BYTE* pb = nullptr;
  ASSERT_TRUE(manager_.BSerializeQuickSet(&pb, s));
  // 2228 + (2+2+8) + (12+2+8) + 2
  const DWORD cb = 2228 + 12 + 22 + 2;
  // The serializer reports the length through dwSize. This has to be an ASSERT, as the next line
  // reads cb bytes from the returned buffer.
  ASSERT_EQ(s->dwSize, cb);
  std::vector<BYTE> v(pb, pb + cb);
  LocalFree(pb);
  EXPECT_EQ(Dw(v.data(), 0), cb);
  EXPECT_EQ(Dw(v.data(), 4), 54u);
  EXPECT_EQ(Dw(v.data(), 8), 82u);
  EXPECT_EQ(Str(v.data(), 12, 82), u"Office");
  EXPECT_EQ(Dw(v.data(), 176), 2044u);
  EXPECT_EQ(Sh(v.data(), 180 + 0), 2);
  // The signed value -2 is stored as its 32-bit two's complement.
  EXPECT_EQ(Dw(v.data(), 180 + 12), 0xFFFFFFFEu);
  EXPECT_EQ(Dw(v.data(), 180 + 2040), 0x11223344u);
  EXPECT_EQ(Dw(v.data(), 2224), 2u);
  // Spelled out by hand rather than through PairBytes, so that a mistake in that helper cannot
  // hide one in the serializer.
  const std::vector<BYTE> first = {0x41, 0, 0, 0, 0, 0x2E, 0x42, 0, 0, 0, 0, 0x5E};
  EXPECT_EQ(std::vector<BYTE>(v.begin() + 2228, v.begin() + 2240), first);
  // The first pair is 12 bytes long, so the second starts at 2228 + 12 = 2240.
  auto second = PairBytes(u"Duplex", u"2");
  EXPECT_EQ(std::vector<BYTE>(v.begin() + 2240, v.begin() + 2240 + long(second.size())), second);
  EXPECT_EQ(v[cb - 2], 0);
  EXPECT_EQ(v[cb - 1], 0);

  // The name length and settings size of this set are zero, yet the full name and block are still
  // written: 2228 bytes, no pairs, 2 closing bytes.
  CCVQuickSet* empty = NewSet();
  ASSERT_TRUE(manager_.BSerializeQuickSet(&pb, empty));
  EXPECT_EQ(empty->dwSize, 2230u);
  LocalFree(pb);
}

TEST_F(QuickSetRecordTest, StoredValueReadsBackIntoTheSameSet) {
  std::vector<BYTE> block(2044, 0);
  // Offsets 0, 68 and 88 of the block are read back below as sDuplex, dwPagesPerSheet and
  // szWatermarkName.
  PutSh(block.data(), 0, 3);
  PutDw(block.data(), 68, 4);
  PutStr(block.data(), 88, u"Draft");
  auto v = StoredValue(u"Two up", block, 2044, {{u"PaperSize", u"A4"}, {u"Copies", u"3"}});
  CCVQuickSet* s = NewSet();
  ASSERT_TRUE(manager_.BParseQuickSet(v.data(), DWORD(v.size()), s));
  EXPECT_EQ(std::u16string(s->szName), u"Two up");
  EXPECT_EQ(s->dwVersion, 54u);
  EXPECT_EQ(s->dwSettingsSize, 2044u);
  EXPECT_EQ(s->Settings.sDuplex, 3);
  EXPECT_EQ(s->Settings.dwPagesPerSheet, 4u);
  EXPECT_EQ(std::u16string(s->Settings.szWatermarkName), u"Draft");
  EXPECT_EQ(s->dwPairCount, 2u);
  EXPECT_EQ(Pairs(s), (std::vector<std::pair<std::u16string, std::u16string>>{{u"PaperSize", u"A4"}, {u"Copies", u"3"}}));
  // written again it gives the same bytes
  BYTE* pb = nullptr;
  // Equality of the whole value also covers bytes not checked by field, such as the zeros after
  // the name and the rest of the block.
  ASSERT_TRUE(manager_.BSerializeQuickSet(&pb, s));
  EXPECT_EQ(std::vector<BYTE>(pb, pb + s->dwSize), v);
  LocalFree(pb);
}

// Damaged values are refused whole, never read past their end.
TEST_F(QuickSetRecordTest, DamagedValuesAreRefused) {
  std::vector<BYTE> block(2044, 0);
  // The pairs take 30 and 22 bytes, so this value is 2228 + 52 + 2 = 2282 bytes long. All cases
  // but the short block start from it and damage one thing.
  const auto good = StoredValue(u"Good", block, 2044, {{u"PaperSize", u"A4"}, {u"Duplex", u"2"}});
  struct Case {
    const char* what;
    std::vector<BYTE> value;
  };
  std::vector<Case> cases;
  // Takes the vector by value, so good itself stays intact for the cases that follow.
  auto sized = [](std::vector<BYTE> v, DWORD size) {
    PutDw(v.data(), 0, size);
    return v;
  };
  cases.push_back({"size one less than the value", sized(good, DWORD(good.size()) - 1)});
  cases.push_back({"size one more than the value", sized(good, DWORD(good.size()) + 1)});
  // Each cut ends in a different part: the size field, the header, the name, the block size, the
  // block, the pair count and the first pair. The last one leaves 2279 bytes, which drops the
  // closing '^' of the second pair and both zero bytes.
  for (size_t cut : {size_t(3), size_t(11), size_t(100), size_t(178), size_t(1000), size_t(2226), size_t(2232),
                     good.size() - 3}) {
    std::vector<BYTE> v(good.begin(), good.begin() + long(cut));
    // The size field is made to agree with the cut, so the refusal has to come from a later check
    // than the plain size comparison. Three bytes have no room for the field.
    if (v.size() >= 4) PutDw(v.data(), 0, DWORD(v.size()));
    cases.push_back({"truncated", v});
  }
  {
    auto v = good;
    // One more than the 82 characters the record's name holds.
    PutDw(v.data(), 8, 83);
    cases.push_back({"name longer than the record", v});
  }
  {
    auto v = good;
    PutDw(v.data(), 2224, 0x40000000);
    cases.push_back({"pair count past the value", v});
  }
  {
    auto v = good;
    // After the two real pairs just the two closing zero bytes are left, so looking for a third
    // must stop at the end.
    PutDw(v.data(), 2224, 3);
    cases.push_back({"one pair more than stored", v});
  }
  {
    // a block size past the end of the value
    auto v = good;
    // Adding the block's offset of 180 gives 0x800000A4, which is negative as a signed 32-bit
    // number. A check that adds before comparing could be fooled by it.
    PutDw(v.data(), 176, 0x7FFFFFF0);
    cases.push_back({"block size past the value", v});
  }
  {
    // a short block with no factory set to complete it from
    auto v = StoredValue(u"Short", std::vector<BYTE>(1000, 0), 1000, {});
    cases.push_back({"short block without a factory set", v});
  }
  for (const Case& c : cases) {
    CCVQuickSet* s = NewSet();
    EXPECT_FALSE(manager_.BParseQuickSet(c.value.data(), DWORD(c.value.size()), s)) << c.what;
    // A refusal must leave no half-read list. In the case with one pair too many, two good pairs
    // come before the failure.
    EXPECT_EQ(s->pPairs, nullptr) << c.what;
  }
}

TEST_F(QuickSetRecordTest, PairWithoutSeparatorIsDroppedAndLongStringsAreCut) {
  std::vector<BYTE> block(2044, 0);
  // a pair whose separator is not '.': the feature, its terminator and pad,
  // another byte, then the closing byte; then a pair whose option is 300
  // characters long
  auto v = StoredValue(u"Odd", block, 2044, {});
  // Takes off the two closing zero bytes so that pairs can be added by hand; they are put back
  // after the last one.
  v.resize(v.size() - 2);
  auto drop = Utf16Bytes(u"Drop");
  drop.insert(drop.end(), {0, 0, 0, 'x', '^'});
  v.insert(v.end(), drop.begin(), drop.end());
  std::u16string longOption(300, u'z');
  auto extra = PairBytes(u"Long", longOption);
  v.insert(v.end(), extra.begin(), extra.end());
  v.insert(v.end(), {0, 0});
  // The stored count includes the malformed pair. Reading must step over it to reach the second
  // one, and dwPairCount then says 1, the number kept.
  PutDw(v.data(), 2224, 2);
  PutDw(v.data(), 0, DWORD(v.size()));
  CCVQuickSet* s = NewSet();
  ASSERT_TRUE(manager_.BParseQuickSet(v.data(), DWORD(v.size()), s));
  auto pairs = Pairs(s);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first, u"Long");
  EXPECT_EQ(pairs[0].second, std::u16string(255, u'z'));
  EXPECT_EQ(s->dwPairCount, 1u);
}

TEST_F(QuickSetRecordTest, ShortBlockIsCompletedFromTheFactorySet) {
  // The manager tells the factory set from others by this name, and the two cases below differ in
  // nothing else.
  lstrcpynW(manager_.m_szFactoryName, u"Factory Defaults", 82);
  CCVQuickSet factory{};
  lstrcpynW(factory.szName, u"Factory Defaults", 82);
  std::memset(&factory.Settings, 0x5A, sizeof(factory.Settings));
  // Points at a local of this test, so it is cleared again at the end: manager_ outlives the test
  // body.
  manager_.m_pFactorySet = &factory;
  std::vector<BYTE> shortBlock(1000, 0x11);
  struct Case {
    std::u16string name;
    BYTE firstByte;
  } cases[] = {{u"Mine", 0x11}, {u"Factory Defaults", 0x5A}};
  for (const Case& c : cases) {
    auto v = StoredValue(c.name, shortBlock, 1000, {{u"Copies", u"2"}});
    CCVQuickSet* s = NewSet();
    ASSERT_TRUE(manager_.BParseQuickSet(v.data(), DWORD(v.size()), s));
    const BYTE* b = reinterpret_cast<const BYTE*>(&s->Settings);
    // Under another name the 1000 stored bytes are kept, 0x11 at both ends. Under the factory
    // set's own name they give way to the 0x5A bytes of the set in memory.
    EXPECT_EQ(b[0], c.firstByte);
    EXPECT_EQ(b[999], c.firstByte);
    EXPECT_EQ(b[1000], 0x5A);  // beyond the stored bytes: the factory set's
    EXPECT_EQ(Pairs(s).size(), 1u);  // the pairs follow the 1000 stored bytes
  }
  manager_.m_pFactorySet = nullptr;
}

// Reading stops at the first character that is no digit, so "7:9" gives 7. A missing number and
// one too large for an int both give 0, which a caller cannot tell from the real index 0.
TEST(QuickSetPoolIndex, NumberAfterTheColon) {
  struct Case {
    const char16_t* name;
    int n;
  } cases[] = {{u"PresetPool:12", 12}, {u"PresetPool:0", 0}, {u"PresetPool", 0}, {u"PresetPool:", 0},
               {u"PresetPool:7:9", 7}, {u"X:99999999999", 0}};
  for (const Case& c : cases) EXPECT_EQ(CCVQuickSetManager::IParsePoolIndex(c.name), c.n);
}

// The capture copies each DEVMODE field to its slot in the block, 16-bit
// and 8-bit fields sign-extended; the apply gives them back.
TEST_F(QuickSetRecordTest, CaptureCopiesEveryFieldToItsSlot) {
  std::vector<qstest::BlockField> fields = qstest::BlockFields();
  PRIVATEDEVMODE dm{};
  BYTE* d = reinterpret_cast<BYTE*>(&dm);
  // distinct negative values, so that sign extension shows
  int k = 0;
  // The running number keeps values apart, and the top bit makes them negative: the first value is
  // 0x81 for a one-byte field and 0x8001 for a two-byte one. A one-byte value stays negative while
  // k is below 128.
  auto value = [&](int width) -> DWORD {
    ++k;
    if (width == 1) return DWORD(BYTE(0x80 + k));
    if (width == 2) return DWORD(WORD(0x8000 + k));
    return 0x80000000u + DWORD(k);
  };
  std::vector<DWORD> put;
  for (const qstest::BlockField& f : fields) {
    DWORD v = value(f.width);
    put.push_back(v);
    for (int b = 0; b < f.width; ++b) d[f.dm + size_t(b)] = BYTE(v >> (8 * b));
  }
  // pages per sheet 1 keeps the scale choice (the fix-up leaves it)
  PutDw(d, 1872, 1);
  // The expected value has to follow the change just made, so entry 18 of BlockFields must remain
  // the field at DEVMODE offset 1872.
  put[18] = 1;
  PutStr(d, 236, u"Confidential");
  PutStr(d, 1920, u"JANE");
  PutStr(d, 2434, u"Report");
  PutStr(d, 5916, u"Acct-7");
  PutStr(d, 8072, u"Entry");

  CVQUICKSETSETTINGS block{};
  // The filler makes a slot that is skipped, or written too narrowly, show up as 0xEE bytes.
  std::memset(&block, 0xEE, sizeof(block));
  // A last argument of 0 copies from the DEVMODE to the block; 1, used further down, copies the
  // other way.
  manager_.VCopyDevmodeFields(&dm, &block, 0);
  const BYTE* b = reinterpret_cast<const BYTE*>(&block);
  for (size_t i = 0; i < fields.size(); ++i) {
    const qstest::BlockField& f = fields[i];
    DWORD expect = put[i];
    // A one-byte 0x81 is expected as 0xFFFFFF81 in a four-byte slot.
    if (f.width == 1) expect = DWORD(int32_t(int8_t(BYTE(expect))));
    if (f.width == 2) expect = DWORD(int32_t(int16_t(WORD(expect))));
    DWORD got = 0;
    for (int q = 0; q < f.slot; ++q) got |= DWORD(b[f.block + size_t(q)]) << (8 * q);
    // A narrower slot holds just the low bytes: for two bytes the mask is 0xFFFF. Four-byte slots
    // are left out because shifting a 32-bit value by 32 is undefined.
    if (f.slot < 4) expect &= (1u << (8 * f.slot)) - 1;
    EXPECT_EQ(got, expect) << "devmode offset " << f.dm << " block offset " << f.block;
  }
  EXPECT_EQ(Str(b, 88, 256), u"Confidential");
  EXPECT_EQ(Str(b, 636, 257), u"JANE");
  EXPECT_EQ(Str(b, 1150, 257), u"Report");
  EXPECT_EQ(Str(b, 1880, 32), u"Acct-7");
  EXPECT_EQ(Str(b, 1984, 10), u"Entry");

  // and back: every field returns to its place
  PRIVATEDEVMODE back{};
  manager_.VCopyDevmodeFields(&back, &block, 1);
  const BYTE* r = reinterpret_cast<const BYTE*>(&back);
  for (size_t i = 0; i < fields.size(); ++i) {
    const qstest::BlockField& f = fields[i];
    for (int q = 0; q < f.width; ++q)
      EXPECT_EQ(r[f.dm + size_t(q)], d[f.dm + size_t(q)]) << "devmode offset " << f.dm;
  }
  EXPECT_EQ(Str(r, 236, 256), u"Confidential");
  EXPECT_EQ(Str(r, 5916, 32), u"Acct-7");
}

// Pages per sheet without a booklet print unscaled: the capture clears the
// scale choice in the block and in the DEVMODE.
TEST_F(QuickSetRecordTest, CaptureClearsScalingForPagesPerSheetWithoutBooklet) {
  // Two pages without a booklet lose the scale choice; a booklet, or a single page per sheet,
  // keeps it.
  struct Case {
    DWORD pages;
    SHORT booklet;
    DWORD scale;
  } cases[] = {{2, 0, 0}, {2, 1, 1}, {1, 0, 1}};
  for (const Case& c : cases) {
    PRIVATEDEVMODE dm{};
    BYTE* d = reinterpret_cast<BYTE*>(&dm);
    PutDw(d, 1872, c.pages);
    PutSh(d, 1868, c.booklet);
    // The choice starts at 1 in the DEVMODE and 0 in the block. A 1 in the block thus proves the
    // copy, and a 0 in the DEVMODE proves that the capture also writes to its source.
    PutDw(d, 1820, 1);
    CVQUICKSETSETTINGS block{};
    manager_.VCopyDevmodeFields(&dm, &block, 0);
    EXPECT_EQ(Dw(&block, 608), c.scale);
    EXPECT_EQ(Dw(d, 1820), c.scale);
  }
}

}  // namespace
