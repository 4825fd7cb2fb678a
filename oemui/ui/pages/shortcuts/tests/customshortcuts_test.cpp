// The stored form of a custom printing shortcut, byte for byte as the store
// defines it (a text: its UTF-16LE characters, then three zero bytes; a
// number: its low 16 bits little-endian in a 4-byte slot; the value padded
// with zeros to 1036 + per item 520 + 1024 per pair bytes), and what a
// reader does with values that are damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "oemui/ui/pages/shortcuts/customshortcuts.h"
#include "platform/windows.h"

namespace {

using Bytes = std::vector<BYTE>;

// The parts of a stored value, written out as the format says.
void Text(Bytes* b, const std::u16string& s) {
  for (char16_t c : s) {
    b->push_back(BYTE(c & 0xFF));
    b->push_back(BYTE(c >> 8));
  }
  b->insert(b->end(), {0, 0, 0});
}
void Number(Bytes* b, unsigned v) { b->insert(b->end(), {BYTE(v & 0xFF), BYTE((v >> 8) & 0xFF), 0, 0}); }

LPWSTR Field(const std::u16string& s) {
  auto* p = static_cast<LPWSTR>(LocalAlloc(LPTR, 256 * sizeof(WCHAR)));
  lstrcpynW(p, s.c_str(), 256);
  return p;
}

// A record of items {keyword, kind, pairs of (option, display)}.
struct ItemSpec {
  std::u16string keyword;
  DWORD kind;
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
};
CCVCustomShortcut Record(const std::u16string& name, const std::u16string& base, DWORD bitmap,
                         const std::vector<ItemSpec>& items) {
  CCVCustomShortcut r{};
  lstrcpynW(r.szName, name.c_str(), 256);
  lstrcpynW(r.szBaseName, base.c_str(), 256);
  r.dwBitmapId = bitmap;
  r.cItems = (int)items.size();
  r.ppItems = static_cast<CCVShortcutItem**>(LocalAlloc(LPTR, (items.size() + 1) * sizeof(CCVShortcutItem*)));
  for (size_t i = 0; i < items.size(); ++i) {
    auto* p = static_cast<CCVShortcutItem*>(LocalAlloc(LPTR, sizeof(CCVShortcutItem)));
    lstrcpynW(p->szKeyword, items[i].keyword.c_str(), 256);
    p->dwKind = items[i].kind;
    p->cPairs = (int)items[i].pairs.size();
    if (p->cPairs > 0) {
      p->ppszOptions = static_cast<LPWSTR*>(LocalAlloc(LPTR, items[i].pairs.size() * sizeof(LPWSTR)));
      p->ppszDisplay = static_cast<LPWSTR*>(LocalAlloc(LPTR, items[i].pairs.size() * sizeof(LPWSTR)));
      for (size_t j = 0; j < items[i].pairs.size(); ++j) {
        p->ppszOptions[j] = Field(items[i].pairs[j].first);
        p->ppszDisplay[j] = Field(items[i].pairs[j].second);
      }
    }
    r.ppItems[i] = p;
  }
  return r;
}

Bytes Serialize(const CCVCustomShortcut& r) {
  BYTE* pb = nullptr;
  const DWORD cb = DwSerializeCustomShortcut(&pb, r);
  Bytes out(pb, pb + cb);
  if (pb != nullptr) LocalFree(pb);
  return out;
}

// The stored form of the record with two items, the first with one pair,
// the second with none: 1036 + 520 + 1024 + 520 = 3100 bytes.
TEST(CustomShortcutStore, StoredFormIsTheDefinedStreamPaddedToItsAllotment) {
  CCVCustomShortcut r = Record(u"A", u"Photo Printing", 351,
                               {{u"PaperSize", 0, {{u"CUSTOMSIZE", u"Card 4 x 6"}}}, {u"MediaType", 0, {}}});
  Bytes want;
  Text(&want, u"A");
  Text(&want, u"Photo Printing");
  Number(&want, 2);    // items
  Number(&want, 0);    // reserved
  Number(&want, 351);  // bitmap
  Text(&want, u"PaperSize");
  Number(&want, 0);
  Number(&want, 1);
  Text(&want, u"CUSTOMSIZE");
  Text(&want, u"Card 4 x 6");
  Text(&want, u"MediaType");
  Number(&want, 0);
  Number(&want, 0);
  want.resize(3100, 0);
  EXPECT_EQ(DwCustomShortcutSize(r), 3100u);
  const Bytes got = Serialize(r);
  EXPECT_EQ(got, want);
  // the one-character name A: 41 00, then the terminator and the pad byte
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 5), (Bytes{0x41, 0, 0, 0, 0}));

  CCVCustomShortcut back{};
  ASSERT_TRUE(BParseCustomShortcut(got.data(), (DWORD)got.size(), &back));
  EXPECT_EQ(std::u16string(back.szName), u"A");
  EXPECT_EQ(std::u16string(back.szBaseName), u"Photo Printing");
  EXPECT_EQ(back.dwBitmapId, 351u);
  ASSERT_EQ(back.cItems, 2);
  EXPECT_EQ(std::u16string(back.ppItems[0]->szKeyword), u"PaperSize");
  ASSERT_EQ(back.ppItems[0]->cPairs, 1);
  EXPECT_EQ(std::u16string(back.ppItems[0]->ppszOptions[0]), u"CUSTOMSIZE");
  EXPECT_EQ(std::u16string(back.ppItems[0]->ppszDisplay[0]), u"Card 4 x 6");
  EXPECT_EQ(back.ppItems[1]->cPairs, 0);
  VClearCustomShortcut(&back);
  VClearCustomShortcut(&r);
}

// A text longer than its allotment holds is stored cut to 254 characters
// and read back so; numbers keep their low 16 bits.
TEST(CustomShortcutStore, LongTextsAreCutToTheirAllotment) {
  const std::u16string longName(300, u'n');
  CCVCustomShortcut r = Record(longName, u"Envelopes", 0x12345, {});
  const Bytes got = Serialize(r);
  ASSERT_EQ(got.size(), 1036u);
  Bytes want;
  Text(&want, std::u16string(254, u'n'));
  Text(&want, u"Envelopes");
  Number(&want, 0);
  Number(&want, 0);
  Number(&want, 0x2345);
  want.resize(1036, 0);
  EXPECT_EQ(got, want);
  VClearCustomShortcut(&r);
}

// Damaged values: each is refused, nothing is read past its end, and the
// record the reader was given keeps what it held.
TEST(CustomShortcutStore, DamagedValuesAreRefusedWithoutReadingPastThem) {
  CCVCustomShortcut good = Record(u"Mine", u"Two-sided (Duplex) Printing", 351,
                                  {{u"Duplex", 0, {{u"VERTICAL", u"Flip on Long Edge"}}}, {u"MediaType", 0, {}}});
  const Bytes stored = Serialize(good);
  VClearCustomShortcut(&good);
  // where the stream's parts end in the stored value
  const size_t afterName = 2 * 4 + 3, afterBase = afterName + 2 * 27 + 3, afterHeader = afterBase + 12;
  auto cut = [&](size_t n) { return Bytes(stored.begin(), stored.begin() + (long)n); };
  auto withCount = [&](size_t at, unsigned v) {
    Bytes b = stored;
    b[at] = BYTE(v & 0xFF);
    b[at + 1] = BYTE(v >> 8);
    return b;
  };
  Bytes unterminated(600, 0x41);  // "AAAA..." with no terminator anywhere
  struct Case {
    const char* what;
    Bytes value;
  };
  const Case cases[] = {
      {"empty value", {}},
      {"one byte", {0x41}},
      {"name without its terminator", unterminated},
      {"name cut after its terminator, before the pad byte", cut(afterName - 1)},
      {"base name cut in the middle", cut(afterName + 10)},
      {"item count cut short", cut(afterBase + 2)},
      {"sixteen items", withCount(afterBase, 16)},
      {"item count 65535", withCount(afterBase, 0xFFFF)},
      {"more pairs than the value holds", withCount(afterHeader + 2 * 6 + 3 + 4, 200)},
      {"stream whole but its padding cut", cut(stored.size() - 1)},
      {"only the header", cut(afterHeader)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCVCustomShortcut r = Record(u"Kept", u"Photo Printing", 7, {{u"PrintQuality", 0, {}}});
    // the value in a buffer of exactly its size: a read past it is caught
    // by the sanitizer build
    std::vector<BYTE> exact(c.value);
    EXPECT_FALSE(BParseCustomShortcut(exact.empty() ? nullptr : exact.data(), (DWORD)exact.size(), &r));
    EXPECT_EQ(std::u16string(r.szName), u"Kept");
    EXPECT_EQ(std::u16string(r.szBaseName), u"Photo Printing");
    ASSERT_EQ(r.cItems, 1);
    EXPECT_EQ(std::u16string(r.ppItems[0]->szKeyword), u"PrintQuality");
    VClearCustomShortcut(&r);
  }
  // the whole value, and one with zeros after it, are read
  for (size_t extra : {0u, 8u}) {
    Bytes b = stored;
    b.resize(b.size() + extra, 0);
    CCVCustomShortcut r{};
    EXPECT_TRUE(BParseCustomShortcut(b.data(), (DWORD)b.size(), &r));
    EXPECT_EQ(std::u16string(r.szName), u"Mine");
    ASSERT_EQ(r.cItems, 2);
    EXPECT_EQ(std::u16string(r.ppItems[0]->ppszDisplay[0]), u"Flip on Long Edge");
    VClearCustomShortcut(&r);
  }
}

}  // namespace
