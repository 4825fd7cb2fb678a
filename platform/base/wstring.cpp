/*
 * Implements UTF-16 and ANSI string handling in layers: case mapping by code ranges, word-sort
 * collation, a printf-style formatter, and bounded copy, append and length cores. The Windows and
 * C-runtime style functions further down mostly check arguments, call one of these layers and
 * translate the result into their own return convention. Collation turns a text into weight
 * elements and compares them level by level, with a quick path for plain ASCII. Formatting builds
 * the whole text in a string first, and the callers then store it under their own truncation
 * rules. The ANSI comparisons and case functions convert to wide text so that both widths share
 * the same tables.
 */
#include "platform/base/wstring.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/error.h"

namespace cvx::base {

// ---------------------------------------------------------------- case mapping

namespace {

// Greek accented capitals and their small forms.
struct CasePair {
  WCHAR upper;
  WCHAR lower;
};
// A table is needed because the distance between the two forms varies: 0x386 to 0x3AC is 0x26,
// 0x388 to 0x3AD is 0x25 and 0x38C to 0x3CC is 0x40. These codes lie outside the arithmetic Greek
// ranges used in ToUpper and ToLower.
constexpr CasePair kGreekPairs[] = {{0x386, 0x3AC}, {0x388, 0x3AD}, {0x389, 0x3AE}, {0x38A, 0x3AF},
                                    {0x38C, 0x3CC}, {0x38E, 0x3CD}, {0x38F, 0x3CE}};

// Latin Extended-A: even code is the capital for these ranges.
bool EvenUpperExtA(WCHAR c) {
  // The two ranges are split because the parity flips at 0x139 and flips back at 0x14A. Codes such
  // as 0x138, 0x149 and 0x178 break the pairing and belong to neither parity helper.
  return (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
}
// Here the odd code is the capital, so 0x139 pairs with 0x13A, the reverse of the ranges above.
bool OddUpperExtA(WCHAR c) { return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E); }
bool EvenUpperExtAdditional(WCHAR c) {
  return (c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF);
}

}  // namespace

// Maps one UTF-16 unit to one unit, so a text keeps its length. The tests run from low to high
// codes, and a unit that no rule covers, including a surrogate half, comes back unchanged.
WCHAR ToUpper(WCHAR c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? WCHAR(c - 0x20) : c;
  // 0xF7 is the division sign sitting among the small letters; without the exception it would turn
  // into the multiplication sign 0xD7.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return WCHAR(c - 0x20);
  // The capital of this letter lies outside Latin-1, so subtracting 0x20 would give 0xDF, a
  // different letter.
  if (c == 0xFF) return 0x178;
  if (EvenUpperExtA(c) || EvenUpperExtAdditional(c)) return (c & 1) ? WCHAR(c - 1) : c;
  if (OddUpperExtA(c)) return (c & 1) ? c : WCHAR(c - 1);
  if (c == 0x131) return 'I';
  // Final sigma 0x3C2 is left out because subtracting 0x20 gives 0x3A2, which is no letter. It
  // shares the capital 0x3A3 with 0x3C3, so upper-casing and then lower-casing a final sigma
  // yields 0x3C3.
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return WCHAR(c - 0x20);
  if (c == 0x3C2) return 0x3A3;
  for (const auto& p : kGreekPairs)
    if (c == p.lower) return p.upper;
  if (c >= 0x430 && c <= 0x44F) return WCHAR(c - 0x20);
  // The second Cyrillic block lies 0x50 from its capitals instead of 0x20: 0x451 becomes 0x401.
  if (c >= 0x450 && c <= 0x45F) return WCHAR(c - 0x50);
  if (c >= 0x460 && c <= 0x481 && (c & 1)) return WCHAR(c - 1);
  if (c >= 0x48A && c <= 0x4BF && (c & 1)) return WCHAR(c - 1);
  if (c >= 0xFF41 && c <= 0xFF5A) return WCHAR(c - 0x20);
  return c;
}

// Mirrors ToUpper range by range. A range changed in one function needs the same change in the
// other, since collation and the IsChar tests detect case by checking whether a mapping alters the
// unit.
WCHAR ToLower(WCHAR c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? WCHAR(c + 0x20) : c;
  // 0xD7 is the multiplication sign, skipped for the same reason as 0xF7 in ToUpper.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return WCHAR(c + 0x20);
  if (c == 0x178) return 0xFF;
  if (EvenUpperExtA(c) || EvenUpperExtAdditional(c)) return (c & 1) ? c : WCHAR(c + 1);
  if (OddUpperExtA(c)) return (c & 1) ? WCHAR(c + 1) : c;
  if (c == 0x130) return 'i';
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return WCHAR(c + 0x20);
  for (const auto& p : kGreekPairs)
    if (c == p.upper) return p.lower;
  if (c >= 0x410 && c <= 0x42F) return WCHAR(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return WCHAR(c + 0x50);
  if (c >= 0x460 && c <= 0x481 && !(c & 1)) return WCHAR(c + 1);
  if (c >= 0x48A && c <= 0x4BF && !(c & 1)) return WCHAR(c + 1);
  if (c >= 0xFF21 && c <= 0xFF3A) return WCHAR(c + 0x20);
  return c;
}

std::u16string ToUpper(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = ToUpper(c);
  return r;
}

std::u16string ToLower(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = ToLower(c);
  return r;
}

// Orders by upper-cased code unit, not by collation weight. The direction of folding matters for
// characters between the two ASCII letter blocks: '_' (0x5F) sorts after 'a' here, because 'a' is
// compared as 0x41.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    WCHAR x = ToUpper(a[i]), y = ToUpper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // The shared part is equal, so a text that is a prefix of the other sorts first.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  // Comparing sizes first is sound because case mapping does not change the number of units.
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// A null pointer counts as an empty string.
size_t WLen(const WCHAR* s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// ---------------------------------------------------------------- collation
//
// A compact model of the word sort of the original: symbols sort before
// digits, digits before letters; letters compare by their base letter first,
// then by accents, then by case (small before capital); the hyphen and the
// apostrophe are ignored unless the texts are otherwise equal.

namespace {

// The numeric order is the sort order of accents on the same base letter, since CompareKeys
// compares these values directly. Reordering the names changes how texts sort: an unaccented
// letter comes first, then acute, then grave.
enum Diacritic : uint8_t {
  kNone = 0,
  kAcute,
  kGrave,
  kCircumflex,
  kCaron,
  kBreve,
  kRing,
  kDiaeresis,
  kDoubleAcute,
  kTilde,
  kDot,
  kStroke,
  kCedilla,
  kOgonek,
  kMacron,
  kSpecial
};

// Latin-1 letters 0xC0..0xFF: base letter (0 = not a letter, '2' = expansion)
// and accent.
constexpr char kLatin1Base[] =
    "AAAAAA2CEEEEIIIIDNOOOOO\0OUUUUY\xFE"
    "2"
    "aaaaaa2ceeeeiiiidnooooo\0ouuuuy\xFEy";
// Runs parallel to kLatin1Base with the same index, c - 0xC0. The entries for expansions and for
// thorn are placeholders, because AddLetter handles those letters before it looks up a mark.
constexpr Diacritic kLatin1Mark[] = {
    kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kRing, kNone, kCedilla,                   // C0
    kGrave, kAcute, kCircumflex, kDiaeresis, kGrave, kAcute, kCircumflex, kDiaeresis,          // C8
    kStroke, kTilde, kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kNone,                   // D0
    kStroke, kGrave, kAcute, kCircumflex, kDiaeresis, kAcute, kNone, kNone,                    // D8
    kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kRing, kNone, kCedilla,                   // E0
    kGrave, kAcute, kCircumflex, kDiaeresis, kGrave, kAcute, kCircumflex, kDiaeresis,          // E8
    kStroke, kTilde, kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kNone,                   // F0
    kStroke, kGrave, kAcute, kCircumflex, kDiaeresis, kAcute, kNone, kDiaeresis};              // F8

// Latin Extended-A 0x100..0x17F, two characters per entry (capital, small)
// except where noted; base letters and accents.
constexpr char kExtABase[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi22JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo22RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
constexpr Diacritic kExtAMark[] = {
    kMacron, kMacron, kBreve, kBreve, kOgonek, kOgonek, kAcute, kAcute, kCircumflex, kCircumflex,  // 100
    kDot, kDot, kCaron, kCaron, kCaron, kCaron, kStroke, kStroke, kMacron, kMacron,                // 10A
    kBreve, kBreve, kDot, kDot, kOgonek, kOgonek, kCaron, kCaron, kCircumflex, kCircumflex,        // 114
    kBreve, kBreve, kDot, kDot, kCedilla, kCedilla, kCircumflex, kCircumflex, kStroke, kStroke,    // 11E
    kTilde, kTilde, kMacron, kMacron, kBreve, kBreve, kOgonek, kOgonek, kDot, kSpecial,            // 128
    kNone, kNone, kCircumflex, kCircumflex, kCedilla, kCedilla, kSpecial, kAcute, kAcute,          // 132
    kCedilla, kCedilla, kCaron, kCaron, kDot, kDot, kStroke, kStroke, kAcute, kAcute,              // 13B
    kCedilla, kCedilla, kCaron, kCaron, kSpecial, kSpecial, kSpecial, kMacron, kMacron,            // 145
    kBreve, kBreve, kDoubleAcute, kDoubleAcute, kNone, kNone, kAcute, kAcute, kCedilla, kCedilla,  // 14E
    kCaron, kCaron, kAcute, kAcute, kCircumflex, kCircumflex, kCedilla, kCedilla, kCaron, kCaron,  // 158
    kCedilla, kCedilla, kCaron, kCaron, kStroke, kStroke, kTilde, kTilde, kMacron, kMacron,        // 162
    kBreve, kBreve, kRing, kRing, kDoubleAcute, kDoubleAcute, kOgonek, kOgonek, kCircumflex,       // 16C
    kCircumflex, kCircumflex, kCircumflex, kDiaeresis, kAcute, kAcute, kDot, kDot, kCaron, kCaron, // 175
    kSpecial};                                                                                      // 17F
// AddLetter indexes both tables with c - 0x100 for 0x100 to 0x17F and has no further bounds check,
// so each must have exactly 128 entries. The base table is a string literal, hence the terminator
// taken off.
static_assert(sizeof(kExtABase) - 1 == 128);
static_assert(sizeof(kExtAMark) / sizeof(kExtAMark[0]) == 128);

bool IsLetterUnit(WCHAR c) {
  // Setting bit 0x20 folds the capitals onto the small letters without letting neighbours in: '@'
  // becomes 0x60, just below 'a', and '[' becomes 0x7B, just above 'z'.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
  if (c == 0xD7 || c == 0xF7) return false;
  if (c < 0x250) return true;                    // Latin-1 letters, Extended-A and B
  if (c >= 0x250 && c < 0x2B0) return true;      // IPA
  if (c >= 0x370 && c < 0x3FF) return c != 0x37E && c != 0x387;  // Greek
  if (c >= 0x400 && c < 0x530) return !(c >= 0x482 && c <= 0x489);  // Cyrillic
  if (c >= 0x531 && c < 0x587) return true;      // Armenian
  if (c >= 0x5D0 && c <= 0x5EA) return true;     // Hebrew
  if (c >= 0x620 && c <= 0x64A) return true;     // Arabic
  if (c >= 0x671 && c <= 0x6D3) return true;
  if (c >= 0xE01 && c <= 0xE30) return true;     // Thai
  if (c >= 0x1E00 && c < 0x2000) return true;    // Latin/Greek extended
  if (c >= 0x3041 && c <= 0x30FF) return c != 0x30FB;  // kana
  if (c >= 0x3400 && c <= 0x9FFF) return true;   // CJK
  if (c >= 0xAC00 && c <= 0xD7A3) return true;   // Hangul
  // Surrogate halves count as letters one by one, so characters outside the basic plane are
  // weighed as two letter units.
  if (c >= 0xD800 && c <= 0xDFFF) return true;   // other planes
  if (c >= 0xF900 && c <= 0xFAFF) return true;
  if (c >= 0xFF21 && c <= 0xFF3A) return true;   // full-width
  if (c >= 0xFF41 && c <= 0xFF5A) return true;
  if (c >= 0xFF66 && c <= 0xFF9F) return true;
  return false;
}

bool IsDigitUnit(WCHAR c) { return (c >= '0' && c <= '9') || (c >= 0xFF10 && c <= 0xFF19); }
// Expects a unit that IsDigitUnit accepts; full-width 0xFF13 gives 3.
int DigitValue(WCHAR c) { return c <= '9' ? c - '0' : c - 0xFF10; }

// One sorting position with three levels: primary is the character's rank, secondary its accent,
// tertiary its case or width. A lower level counts only when the higher ones are equal over the
// whole text.
struct Element {
  uint32_t primary;
  uint8_t secondary;
  uint8_t tertiary;
};

// The bases keep the classes in separate bands. A symbol adds at most 0xFFFF and stays below the
// digits, and the Latin letters end well below kLetterBase. kNumberBase has a digit count added to
// it, which stays under the Latin band for runs shorter than 0xF000 digits.
constexpr uint32_t kSymbolBase = 0x10000;
constexpr uint32_t kDigitBase = 0x20000;
constexpr uint32_t kNumberBase = 0x21000;
constexpr uint32_t kLatinBase = 0x30000;
constexpr uint32_t kLetterBase = 0x40000;

// Takes either case of an ASCII letter. The step of 4 leaves gaps between letters for extra ones:
// 'a' is 0x30000, 'b' is 0x30004, and thorn uses 0x30066, two above 'z'.
uint32_t LatinPrimary(char base) { return kLatinBase + uint32_t((base | 0x20) - 'a') * 4; }

// Appends the weights of one character; expansions give two elements.
void AddLetter(std::vector<Element>& out, WCHAR c) {
  // A capital gets the tertiary weight 1, which puts the small form first when nothing else
  // differs.
  bool upper = ToLower(c) != c;
  uint8_t ter = upper ? 1 : 0;
  auto latin = [&](char base, Diacritic mark) { out.push_back({LatinPrimary(base), uint8_t(mark), ter}); };
  // Both elements carry the case of the single source letter and no accent, so sharp s has the
  // same weights as "ss" and the capital AE ligature the same as "AE".
  auto expand = [&](const char* two) {
    out.push_back({LatinPrimary(two[0]), kNone, ter});
    out.push_back({LatinPrimary(two[1]), kNone, ter});
  };
  if (c < 0x80) return latin(char(c), kNone);
  // Full-width letters are moved down onto ASCII, 0xFF21 to 'A', and get the same weights as the
  // ASCII letter of the same case.
  if (c >= 0xFF21 && c <= 0xFF5A) return latin(char(c - 0xFEE0), kNone);
  if (c >= 0xC0 && c <= 0xFF) {
    char base = kLatin1Base[c - 0xC0];
    if (base == '2') {
      if (c == 0xDF) return expand("ss");
      return expand("ae");
    }
    // Both sides are plain char, so the test holds whether char is signed or not.
    if (base == '\xFE') {  // thorn sorts after z
      out.push_back({LatinPrimary('z') + 2, kNone, ter});
      return;
    }
    if (base) return latin(base, kLatin1Mark[c - 0xC0]);
  }
  if (c >= 0x100 && c <= 0x17F) {
    char base = kExtABase[c - 0x100];
    // The marker '2' occurs at 0x132 and 0x133 (ij) and at 0x152 and 0x153 (oe); 0x140 merely
    // separates the two pairs.
    if (base == '2') return expand(c < 0x140 ? "ij" : "oe");
    return latin(base, kExtAMark[c - 0x100]);
  }
  if (c == 0xAA) return latin('a', kSpecial);
  if (c == 0xBA) return latin('o', kSpecial);
  // Letters without a table entry rank after the Latin ones, ordered by their small form's code.
  // Case still shows in the tertiary weight.
  out.push_back({kLetterBase + ToLower(c), kNone, ter});
}

struct Key {
  std::vector<Element> elements;
  std::u16string ignored;  // hyphens and apostrophes (word sort), in order
};

// Turns n units into a comparison key and needs n to be zero or more. A character may add no
// element, one or two, so element positions do not match text positions.
Key MakeKey(const WCHAR* s, int n, DWORD flags) {
  Key key;
  bool stringSort = flags & SORT_STRINGSORT;
  bool numbers = flags & SORT_DIGITSASNUMBERS;
  for (int i = 0; i < n; ++i) {
    WCHAR c = s[i];
    // Embedded NULs carry no weight, so a counted text with NULs inside can compare equal to one
    // without them.
    if (c == 0) continue;
    // With SORT_STRINGSORT these marks fall through and are weighed as ordinary symbols instead.
    // This test precedes the symbol test, so NORM_IGNORESYMBOLS does not drop the marks from the
    // ignored list.
    if (!stringSort && (c == '-' || c == '\'' || c == 0xAD || c == 0x2010 || c == 0x2011)) {
      key.ignored.push_back(c);
      continue;
    }
    if (IsDigitUnit(c)) {
      if (numbers) {
        // Skips leading zeros but keeps the last digit of the run, so "007" is read as 7 and "000"
        // as 0.
        int j = i;
        while (j < n && IsDigitUnit(s[j]) && DigitValue(s[j]) == 0 && j + 1 < n && IsDigitUnit(s[j + 1])) ++j;
        int start = j;
        while (j < n && IsDigitUnit(s[j])) ++j;
        // The digit count goes in front of the digits, so a longer number ranks higher before its
        // digits are looked at: 9 gives count 1 and 10 gives count 2, hence 9 sorts before 10.
        key.elements.push_back({kNumberBase + uint32_t(j - start), kNone, 0});
        for (int k = start; k < j; ++k)
          key.elements.push_back({kDigitBase + uint32_t(DigitValue(s[k])), kNone, uint8_t(s[k] > '9')});
        // The loop's own increment then moves to the first unit after the run.
        i = j - 1;
        continue;
      }
      key.elements.push_back({kDigitBase + uint32_t(DigitValue(c)), kNone, uint8_t(c > '9')});
      continue;
    }
    if (IsLetterUnit(c)) {
      AddLetter(key.elements, c);
      continue;
    }
    if (flags & NORM_IGNORESYMBOLS) continue;
    // A full-width symbol takes the primary weight of its ASCII form, 0xFF01 becoming '!', and
    // differs from it at the tertiary level alone.
    WCHAR folded = (c >= 0xFF01 && c <= 0xFF5E) ? WCHAR(c - 0xFEE0) : c;
    key.elements.push_back({kSymbolBase + folded, kNone, uint8_t(folded != c)});
  }
  return key;
}

int Sign(long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Compares one complete level before the next, so an early accent does not outweigh a later base
// letter. Both keys must be built with the same flags that are passed here.
int CompareKeys(const Key& a, const Key& b, DWORD flags) {
  size_t n = std::min(a.elements.size(), b.elements.size());
  for (size_t i = 0; i < n; ++i)
    if (a.elements[i].primary != b.elements[i].primary)
      return a.elements[i].primary < b.elements[i].primary ? -1 : 1;
  // Length is decided before accents: an accented "é" sorts before "ea", since the bases agree and
  // the first text is shorter. Past this line both keys have n elements, so the loops below cover
  // them fully.
  if (a.elements.size() != b.elements.size()) return a.elements.size() < b.elements.size() ? -1 : 1;
  // Accent order decides between texts with the same base letters: "cote" comes before "coté".
  if (!(flags & (NORM_IGNORENONSPACE | LINGUISTIC_IGNOREDIACRITIC)))
    for (size_t i = 0; i < n; ++i)
      if (a.elements[i].secondary != b.elements[i].secondary)
        return Sign(long(a.elements[i].secondary) - long(b.elements[i].secondary));
  // Width differences of digits and symbols live in this level too, so ignoring case ignores them
  // as well.
  if (!(flags & (NORM_IGNORECASE | LINGUISTIC_IGNORECASE)))
    for (size_t i = 0; i < n; ++i)
      if (a.elements[i].tertiary != b.elements[i].tertiary)
        return Sign(long(a.elements[i].tertiary) - long(b.elements[i].tertiary));
  // The last tie-break, applied under any flags: fewer ignored marks come first, so "coop"
  // precedes "co-op". The marks are kept without their positions, so "co-op" and "coop-" compare
  // equal.
  if (a.ignored != b.ignored) {
    if (a.ignored.size() != b.ignored.size()) return a.ignored.size() < b.ignored.size() ? -1 : 1;
    return a.ignored < b.ignored ? -1 : 1;
  }
  return 0;
}

// A negative count means the text ends at its terminator; any other count is taken as given.
int LengthOf(const WCHAR* s, int n) {
  if (n >= 0) return n;
  return int(WLen(s));
}

// The one primary weight of a plain ASCII unit that gives exactly one
// element of its key under `flags`; false for any other unit (an ignored
// hyphen or apostrophe, a digit read as part of a number, a symbol left out,
// a NUL, anything past ASCII).
bool SimplePrimary(WCHAR c, DWORD flags, uint32_t* primary) {
  // The weights handed out here must match those that MakeKey and AddLetter give the same unit
  // under the same flags. If one side changes alone, CollateW orders texts differently depending
  // on which path it takes.
  if (c == 0 || c >= 0x80) return false;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
    *primary = LatinPrimary(char(c));
    return true;
  }
  if (c >= '0' && c <= '9') {
    if (flags & SORT_DIGITSASNUMBERS) return false;
    *primary = kDigitBase + uint32_t(c - '0');
    return true;
  }
  if (!(flags & SORT_STRINGSORT) && (c == '-' || c == '\'')) return false;
  if (flags & NORM_IGNORESYMBOLS) return false;
  *primary = kSymbolBase + c;
  return true;
}

}  // namespace

// Returns -1, 0 or 1. A negative length means a zero-terminated text.
int CollateW(const WCHAR* a, int na, const WCHAR* b, int nb, DWORD flags) {
  const int la = LengthOf(a, na), lb = LengthOf(b, nb);
  if (la == lb && std::equal(a, a + la, b)) return 0;
  // Keys are compared by their first differing primary weight, so while
  // both strings go on in units that each give one element, the first
  // pair of units that differ there decides without building the keys.
  for (int i = 0, n = std::min(la, lb); i < n; ++i) {
    uint32_t pa = 0, pb = 0;
    // One unit that is not simple ends the quick path for good, because from there on positions in
    // the two texts may no longer match positions in their keys.
    if (!SimplePrimary(a[i], flags, &pa) || !SimplePrimary(b[i], flags, &pb)) break;
    // "file" and "find" are settled here at index 2, as 'l' has a lower weight than 'n'. A pair
    // such as 'a' and 'A' has equal weights and lets the loop go on.
    if (pa != pb) return pa < pb ? -1 : 1;
  }
  // Reached when the primaries did not decide: one text is a prefix of the other, they differ in
  // case, or a unit needed the full rules. The keys are then built from the start of both texts.
  Key ka = MakeKey(a, la, flags);
  Key kb = MakeKey(b, lb, flags);
  return CompareKeys(ka, kb, flags);
}

// ---------------------------------------------------------------- formatting

namespace {

template <class C>
struct Field {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  // Minus one means not given, which differs from zero: a precision of 0 prints no characters of a
  // string.
  int width = -1;
  int precision = -1;
  enum Size { kDefault, kShort, kChar, kLong, kLongLong, kPtr, kWide, kNarrow } size = kDefault;
};

template <class C>
void AppendNarrow(std::basic_string<C>& out, const char* s, size_t n) {
  // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended into a wrong
  // wide unit.
  for (size_t i = 0; i < n; ++i) out.push_back(C(static_cast<unsigned char>(s[i])));
}

template <class C>
void Pad(std::basic_string<C>& out, int count) {
  if (count > 0) out.append(size_t(count), C(' '));
}

// Cuts to the precision first and then pads to the width, so "%-5.2s" with "abcd" gives "ab" and
// three spaces. Padding here is done with spaces even when the zero flag is set.
template <class C>
void AppendText(std::basic_string<C>& out, const std::basic_string<C>& text, const Field<C>& desc) {
  size_t n = text.size();
  if (desc.precision >= 0 && size_t(desc.precision) < n) n = size_t(desc.precision);
  int pad = desc.width > int(n) ? desc.width - int(n) : 0;
  if (!desc.left) Pad(out, pad);
  out.append(text, 0, n);
  if (desc.left) Pad(out, pad);
}

// Rebuilds the parsed options as a narrow format for snprintf, with '*' values already replaced by
// their numbers. The caller still has to add the length modifier and the conversion letter.
std::string SpecPrefix(bool left, bool plus, bool space, bool alt, bool zero, int width, int precision) {
  std::string f = "%";
  if (left) f += '-';
  if (plus) f += '+';
  if (space) f += ' ';
  if (alt) f += '#';
  if (zero) f += '0';
  if (width >= 0) f += std::to_string(width);
  if (precision >= 0) f += "." + std::to_string(precision);
  return f;
}

// Formats into a stack buffer and repeats into an exact-size string if the result does not fit.
// snprintf returns the length without the terminator, so 127 characters still fit in the first
// buffer. On a negative result nothing is appended.
template <class C>
void AppendSnprintf(std::basic_string<C>& out, const std::string& f, auto value) {
  char small[128];
  int n = std::snprintf(small, sizeof small, f.c_str(), value);
  if (n < 0) return;
  if (size_t(n) < sizeof small) {
    AppendNarrow(out, small, size_t(n));
    return;
  }
  std::string big(size_t(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), f.c_str(), value);
  AppendNarrow(out, big.data(), size_t(n));
}

// Text in the output's own width from the other width.
std::u16string ToOut(const char* s, std::u16string*) { return AnsiToWide(s); }
// The unnamed pointer is a tag for the output type; it is not read, and callers pass null.
std::string ToOut(const WCHAR* s, std::string*) { return WideToAnsi(s); }

// Parses one specification at a time in the printf order of flags, width, precision, size and
// conversion, and appends the result to out. It consumes ap, so a caller that needs its list
// afterwards must hand over a copy. Numbers go through snprintf; characters and strings are
// handled here because they may need converting between widths.
template <class C>
void FormatImpl(std::basic_string<C>& out, const C* fmt, va_list ap) {
  using Str = std::basic_string<C>;
  constexpr bool kWideOut = sizeof(C) == 2;
  if (!fmt) return;
  for (const C* p = fmt; *p;) {
    if (*p != C('%')) {
      out.push_back(*p++);
      continue;
    }
    // Kept so that an unfinished or unknown specification can be copied to the output as written.
    const C* start = p++;
    if (*p == C('%')) {
      out.push_back(C('%'));
      ++p;
      continue;
    }
    Field<C> desc;
    // Flags may come in any order and may repeat. A leading zero is taken as a flag here, so the
    // width digits that follow start with 1 to 9.
    for (;; ++p) {
      if (*p == C('-')) desc.left = true;
      else if (*p == C('+')) desc.plus = true;
      else if (*p == C(' ')) desc.space = true;
      else if (*p == C('#')) desc.alt = true;
      else if (*p == C('0')) desc.zero = true;
      else break;
    }
    if (*p == C('*')) {
      int w = va_arg(ap, int);
      if (w < 0) {
        desc.left = true;
        // A negative '*' width means left alignment with its absolute value. INT_MIN has no
        // positive counterpart, and negating it would overflow.
        w = w == INT_MIN ? INT_MAX : -w;
      }
      desc.width = w;
      ++p;
    } else if (*p >= C('0') && *p <= C('9')) {
      long w = 0;
      while (*p >= C('0') && *p <= C('9')) {
        // Capping at every digit keeps the running value far from overflow however many digits the
        // format holds.
        w = std::min(w * 10 + (*p - C('0')), 1000000L);
        ++p;
      }
      desc.width = int(w);
    }
    if (*p == C('.')) {
      ++p;
      if (*p == C('*')) {
        int prec = va_arg(ap, int);
        // A negative '*' precision counts as not given, while a dot with no digits after it gives
        // precision 0.
        desc.precision = prec < 0 ? -1 : prec;
        ++p;
      } else {
        long prec = 0;
        while (*p >= C('0') && *p <= C('9')) {
          prec = std::min(prec * 10 + (*p - C('0')), 1000000L);
          ++p;
        }
        desc.precision = int(prec);
      }
    }
    // size
    if (*p == C('h')) {
      ++p;
      desc.size = Field<C>::kShort;
      if (*p == C('h')) {
        ++p;
        desc.size = Field<C>::kChar;
      }
    } else if (*p == C('l')) {
      ++p;
      desc.size = Field<C>::kLong;
      if (*p == C('l')) {
        ++p;
        desc.size = Field<C>::kLongLong;
      }
    } else if (*p == C('L') || *p == C('q') || *p == C('j')) {
      ++p;
      desc.size = Field<C>::kLongLong;
    } else if (*p == C('w')) {
      ++p;
      desc.size = Field<C>::kWide;
    } else if (*p == C('z') || *p == C('t')) {
      ++p;
      desc.size = Field<C>::kPtr;
    } else if (*p == C('I')) {
      if (p[1] == C('6') && p[2] == C('4')) {
        p += 3;
        desc.size = Field<C>::kLongLong;
      } else if (p[1] == C('3') && p[2] == C('2')) {
        p += 3;
        desc.size = Field<C>::kLong;
      } else {
        ++p;
        desc.size = Field<C>::kPtr;
      }
    }
    C conv = *p;
    // The format ended inside a specification, so what was read is output literally: "abc%-5"
    // stays "abc%-5".
    if (!conv) {
      out.append(start, p);
      break;
    }
    ++p;
    switch (conv) {
      case C('d'):
      case C('i'):
      case C('u'):
      case C('o'):
      case C('x'):
      case C('X'): {
        bool isSigned = conv == C('d') || conv == C('i');
        long long sv = 0;
        unsigned long long uv = 0;
        switch (desc.size) {
          case Field<C>::kLongLong:
            sv = va_arg(ap, long long);
            uv = static_cast<unsigned long long>(sv);
            break;
          case Field<C>::kPtr:
            sv = va_arg(ap, intptr_t);
            uv = static_cast<uintptr_t>(sv);
            break;
          default: {
            // Small types arrive promoted to int. The l size is read as int too, because long has
            // 32 bits on Windows, so callers must pass a 32-bit value for %ld.
            int v = va_arg(ap, int);
            if (desc.size == Field<C>::kShort) {
              // The value is cut back to the requested size: %hu with 70000 prints 4464, and %hhd
              // with 200 prints -56.
              sv = short(v);
              uv = static_cast<unsigned short>(v);
            } else if (desc.size == Field<C>::kChar) {
              sv = static_cast<signed char>(v);
              uv = static_cast<unsigned char>(v);
            } else {
              sv = v;
              // Passing through unsigned int avoids sign extension, so %x with -1 prints ffffffff
              // and not sixteen digits.
              uv = static_cast<unsigned int>(v);
            }
          }
        }
        std::string f = SpecPrefix(desc.left, desc.plus, desc.space, desc.alt, desc.zero, desc.width,
                                   desc.precision);
        // Whatever size was requested, the value has been widened to 64 bits, so the format given
        // to snprintf must say ll.
        f += "ll";
        f += char(conv);
        if (isSigned)
          AppendSnprintf(out, f, sv);
        else
          AppendSnprintf(out, f, uv);
        break;
      }
      case C('f'):
      case C('F'):
      case C('e'):
      case C('E'):
      case C('g'):
      case C('G'):
      case C('a'):
      case C('A'): {
        // The size modifier plays no part here: L is read as a plain double, which is what long
        // double is on Windows.
        double v = va_arg(ap, double);
        std::string f = SpecPrefix(desc.left, desc.plus, desc.space, desc.alt, desc.zero, desc.width,
                                   desc.precision);
        f += char(conv);
        AppendSnprintf(out, f, v);
        break;
      }
      case C('p'): {
        void* v = va_arg(ap, void*);
        std::basic_string<C> text;
        // Pointers print as 16 upper-case hex digits without a prefix. The precision is cleared
        // below so that it cannot cut digits off, while the width still applies.
        AppendSnprintf(text, std::string("%016llX"), static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v)));
        Field<C> s2 = desc;
        s2.precision = -1;
        AppendText(out, text, s2);
        break;
      }
      case C('c'):
      case C('C'): {
        int v = va_arg(ap, int);
        bool wideArg;
        // An explicit h means narrow and l or w means wide. Otherwise %c follows the output's own
        // width and %C takes the opposite one; %s and %S below work the same way.
        if (desc.size == Field<C>::kShort) wideArg = false;
        else if (desc.size == Field<C>::kLong || desc.size == Field<C>::kWide) wideArg = true;
        else wideArg = (conv == C('c')) == kWideOut;
        Str text;
        if (wideArg) {
          WCHAR w[2] = {WCHAR(v), 0};
          if constexpr (kWideOut)
            text.push_back(C(w[0]));
          else
            text = ToOut(w, static_cast<std::string*>(nullptr));
        } else {
          char n[2] = {char(v), 0};
          if constexpr (kWideOut)
            text = ToOut(n, static_cast<std::u16string*>(nullptr));
          else
            text.push_back(C(n[0]));
        }
        Field<C> s2 = desc;
        s2.precision = -1;
        AppendText(out, text, s2);
        break;
      }
      case C('s'):
      case C('S'):
      case C('Z'): {
        const void* v = va_arg(ap, const void*);
        bool wideArg;
        if (desc.size == Field<C>::kShort) wideArg = false;
        else if (desc.size == Field<C>::kLong || desc.size == Field<C>::kWide) wideArg = true;
        else wideArg = (conv == C('s')) == kWideOut;
        Str text;
        if (!v) {
          // The placeholder text obeys the precision like a real string, so "%.3s" with a null
          // pointer prints "(nu".
          AppendNarrow(text, "(null)", 6);
        } else if (wideArg) {
          const WCHAR* w = static_cast<const WCHAR*>(v);
          if constexpr (kWideOut) {
            // Read no further than the precision allows.
            size_t n = 0;
            while ((desc.precision < 0 || n < size_t(desc.precision)) && w[n]) ++n;
            text.assign(reinterpret_cast<const C*>(w), n);
          } else {
            // The source is converted up to its terminator, and AppendText then applies the
            // precision to the converted characters.
            text = ToOut(w, static_cast<std::string*>(nullptr));
          }
        } else {
          const char* s = static_cast<const char*>(v);
          if constexpr (kWideOut) {
            // The precision is tested before the unit is read, so a buffer without a terminator
            // can be printed by giving its length as the precision.
            size_t n = 0;
            while ((desc.precision < 0 || n < size_t(desc.precision)) && s[n]) ++n;
            text = AnsiToWide(std::string_view(s, n));
          } else {
            size_t n = 0;
            while ((desc.precision < 0 || n < size_t(desc.precision)) && s[n]) ++n;
            text.assign(s, n);
          }
        }
        AppendText(out, text, desc);
        break;
      }
      case C('n'):
        // Writing the count through an argument is refused.
        (void)va_arg(ap, void*);
        break;
      default:
        // No argument is consumed for an unknown conversion, so later conversions start with the
        // argument it might have been meant for.
        out.append(start, p);
        break;
    }
  }
}

template <class C>
size_t Len(const C* s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

// ---- strsafe cores
template <class C>
HRESULT CopyCore(C* dest, size_t cchDest, const C* src, size_t maxSrc, C** end, size_t* remaining,
                 DWORD flags) {
  // cchDest counts units including the terminator. This early failure leaves end and remaining
  // unset.
  if (cchDest == 0 || cchDest > STRSAFE_MAX_CCH || !dest) {
    if (dest && cchDest > 0 && cchDest <= STRSAFE_MAX_CCH) dest[0] = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  if (!src) {
    if (!(flags & STRSAFE_IGNORE_NULLS)) {
      dest[0] = 0;
      return STRSAFE_E_INVALID_PARAMETER;
    }
    // A zero UTF-16 unit consists of zero bytes, so the literal reads as an empty string for
    // narrow text too.
    src = reinterpret_cast<const C*>(u"");
  }
  size_t i = 0;
  // One unit is held back for the terminator. The maxSrc test comes before the read, so a source
  // limited by maxSrc needs no terminator.
  while (i + 1 < cchDest && i < maxSrc && src[i]) {
    dest[i] = src[i];
    ++i;
  }
  // Stopping at maxSrc is not truncation. Into a buffer of 4, "hello" with maxSrc 3 succeeds as
  // "hel", while without a limit it gives the same text and the insufficient-buffer code.
  bool truncated = i < maxSrc && src[i] != 0;
  dest[i] = 0;
  HRESULT hr = S_OK;
  if (truncated) {
    hr = STRSAFE_E_INSUFFICIENT_BUFFER;
    // With either flag a cut text is not kept. Resetting i makes the fill, end and remaining below
    // describe the empty string.
    if (flags & (STRSAFE_NULL_ON_FAILURE | STRSAFE_NO_TRUNCATION)) {
      dest[0] = 0;
      i = 0;
    }
  }
  // The low byte of the flags is the fill value. Filling starts after the terminator and ends with
  // the last unit of the buffer.
  if (flags & STRSAFE_FILL_BEHIND_NULL)
    std::memset(dest + i + 1, int(flags & 0xFF), (cchDest - i - 1) * sizeof(C));
  if (end) *end = dest + i;
  // The count includes the terminator: "abc" in a buffer of 8 leaves 5.
  if (remaining) *remaining = cchDest - i;
  return hr;
}

template <class C>
HRESULT CatCore(C* dest, size_t cchDest, const C* src, size_t maxSrc, C** end, size_t* remaining, DWORD flags) {
  if (cchDest == 0 || cchDest > STRSAFE_MAX_CCH || !dest) return STRSAFE_E_INVALID_PARAMETER;
  size_t len = 0;
  while (len < cchDest && dest[len]) ++len;
  // Without a terminator inside the buffer there is no end to append at.
  if (len == cchDest) return STRSAFE_E_INVALID_PARAMETER;
  // The one unit left holds the existing terminator, so a non-empty source cannot add anything.
  if (cchDest - len == 1 && src && src[0] && maxSrc > 0) {
    if (end) *end = dest + len;
    if (remaining) *remaining = 1;
    return STRSAFE_E_INSUFFICIENT_BUFFER;
  }
  C* tailEnd = nullptr;
  size_t tailRemaining = 0;
  // CopyCore sees only the tail, and blanking that would not tell the two failure flags apart.
  // They are masked out and handled afterwards: one empties the whole destination, the other cuts
  // it back to the text it held before.
  HRESULT hr = CopyCore(dest + len, cchDest - len, src, maxSrc, &tailEnd, &tailRemaining,
                        flags & ~DWORD(STRSAFE_NULL_ON_FAILURE | STRSAFE_NO_TRUNCATION));
  if (FAILED(hr) && (flags & (STRSAFE_NULL_ON_FAILURE | STRSAFE_NO_TRUNCATION))) {
    if (flags & STRSAFE_NULL_ON_FAILURE)
      dest[0] = 0;
    else
      dest[len] = 0;
  }
  if (end) *end = tailEnd;
  if (remaining) *remaining = tailRemaining;
  return hr;
}

// The terminator must lie within cchMax, so "abc" needs a limit of at least 4. On failure the
// reported length is 0.
template <class C>
HRESULT LengthCore(const C* s, size_t cchMax, size_t* pcch) {
  if (!s || cchMax > STRSAFE_MAX_CCH) {
    if (pcch) *pcch = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  size_t n = 0;
  while (n < cchMax && s[n]) ++n;
  if (n == cchMax) {
    if (pcch) *pcch = 0;
    return STRSAFE_E_INVALID_PARAMETER;
  }
  if (pcch) *pcch = n;
  return S_OK;
}

// The text is formatted in full before copying, so a short buffer receives a terminated beginning
// of it along with the insufficient-buffer code.
template <class C>
HRESULT PrintfCore(C* dest, size_t cchDest, const C* fmt, va_list ap) {
  if (cchDest == 0 || cchDest > STRSAFE_MAX_CCH || !dest) return STRSAFE_E_INVALID_PARAMETER;
  std::basic_string<C> text;
  FormatImpl(text, fmt, ap);
  return CopyCore(dest, cchDest, text.c_str(), text.size(), static_cast<C**>(nullptr),
                  static_cast<size_t*>(nullptr), 0);
}

}  // namespace

std::u16string VFormatW(const WCHAR* format, va_list args) {
  std::u16string out;
  va_list copy;
  // Formatting advances the list, and on platforms where va_list is an array type this would also
  // advance the caller's. Working on a copy leaves the caller's list usable.
  va_copy(copy, args);
  FormatImpl(out, format, copy);
  va_end(copy);
  return out;
}

std::u16string FormatW(const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::u16string out;
  FormatImpl(out, format, ap);
  va_end(ap);
  return out;
}

std::string VFormatA(const char* format, va_list args) {
  std::string out;
  va_list copy;
  va_copy(copy, args);
  FormatImpl(out, format, copy);
  va_end(copy);
  return out;
}

std::string FormatA(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string out;
  FormatImpl(out, format, ap);
  va_end(ap);
  return out;
}

}  // namespace cvx::base

using cvx::base::WLen;

// ================================================================ lstr*

int lstrlenW(LPCWSTR s) { return int(WLen(s)); }
int lstrlenA(LPCSTR s) { return s ? int(std::strlen(s)) : 0; }

LPWSTR lstrcpyW(LPWSTR d, LPCWSTR s) {
  if (!d || !s) return nullptr;
  size_t n = WLen(s);
  // memmove allows the two texts to overlap. The destination must have room for the terminator as
  // well, as there is no size to check against.
  std::memmove(d, s, (n + 1) * sizeof(WCHAR));
  return d;
}
LPSTR lstrcpyA(LPSTR d, LPCSTR s) {
  if (!d || !s) return nullptr;
  std::memmove(d, s, std::strlen(s) + 1);
  return d;
}

// max includes the terminator, so "hello" with max 4 gives "hel". A max of zero or less leaves the
// destination untouched, and a null source empties it.
LPWSTR lstrcpynW(LPWSTR d, LPCWSTR s, int max) {
  if (!d || max <= 0) return d;
  if (!s) {
    d[0] = 0;
    return d;
  }
  int i = 0;
  for (; i + 1 < max && s[i]; ++i) d[i] = s[i];
  d[i] = 0;
  return d;
}
LPSTR lstrcpynA(LPSTR d, LPCSTR s, int max) {
  if (!d || max <= 0) return d;
  if (!s) {
    d[0] = 0;
    return d;
  }
  int i = 0;
  for (; i + 1 < max && s[i]; ++i) d[i] = s[i];
  d[i] = 0;
  return d;
}

LPWSTR lstrcatW(LPWSTR d, LPCWSTR s) {
  if (!d || !s) return nullptr;
  lstrcpyW(d + WLen(d), s);
  return d;
}
LPSTR lstrcatA(LPSTR d, LPCSTR s) {
  if (!d || !s) return nullptr;
  lstrcpyA(d + std::strlen(d), s);
  return d;
}

int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  // A null string sorts before a non-null one, and two nulls are equal.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  return cvx::base::CollateW(a, -1, b, -1, 0);
}
int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  return cvx::base::CollateW(a, -1, b, -1, NORM_IGNORECASE);
}
int lstrcmpA(LPCSTR a, LPCSTR b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  // Converting to wide text gives the ANSI functions the same sort order as the wide ones. The
  // converted lengths are passed on, since they need not equal the byte counts.
  auto wa = cvx::base::AnsiToWide(a), wb = cvx::base::AnsiToWide(b);
  return cvx::base::CollateW(wa.c_str(), int(wa.size()), wb.c_str(), int(wb.size()), 0);
}
int lstrcmpiA(LPCSTR a, LPCSTR b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  auto wa = cvx::base::AnsiToWide(a), wb = cvx::base::AnsiToWide(b);
  return cvx::base::CollateW(wa.c_str(), int(wa.size()), wb.c_str(), int(wb.size()), NORM_IGNORECASE);
}

// ================================================================ compares

namespace {
constexpr DWORD kValidCompareFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS |
                                     SORT_DIGITSASNUMBERS | LINGUISTIC_IGNORECASE | LINGUISTIC_IGNOREDIACRITIC |
                                     SORT_STRINGSORT | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH |
                                     NORM_LINGUISTIC_CASING;
}

// Zero is the failure result, so the order is reported through the CSTR constants, which are not
// zero. The locale argument is ignored; one sort order serves all locales.
int CompareStringW(LCID, DWORD flags, LPCWSTR a, int na, LPCWSTR b, int nb) {
  if (!a || !b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags & ~kValidCompareFlags) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  int r = cvx::base::CollateW(a, na, b, nb, flags);
  return r < 0 ? CSTR_LESS_THAN : (r == 0 ? CSTR_EQUAL : CSTR_GREATER_THAN);
}

// A negative count means a zero-terminated string. The flags are checked later, in CompareStringW.
int CompareStringA(LCID lcid, DWORD flags, LPCSTR a, int na, LPCSTR b, int nb) {
  if (!a || !b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto wa = cvx::base::AnsiToWide(na < 0 ? std::string_view(a) : std::string_view(a, size_t(na)));
  auto wb = cvx::base::AnsiToWide(nb < 0 ? std::string_view(b) : std::string_view(b, size_t(nb)));
  return CompareStringW(lcid, flags, wa.c_str(), int(wa.size()), wb.c_str(), int(wb.size()));
}

int CompareStringOrdinal(LPCWSTR a, int na, LPCWSTR b, int nb, BOOL ignoreCase) {
  if (!a || !b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string_view va(a, na < 0 ? WLen(a) : size_t(na)), vb(b, nb < 0 ? WLen(b) : size_t(nb));
  // Both paths compare code units with no linguistic weights, so hyphens and accents count by
  // their codes, unlike in CompareStringW.
  int r = ignoreCase ? cvx::base::CompareNoCase(va, vb) : va.compare(vb);
  return r < 0 ? CSTR_LESS_THAN : (r == 0 ? CSTR_EQUAL : CSTR_GREATER_THAN);
}

// ================================================================ case mapping

LPWSTR CharUpperW(LPWSTR s) {
  // A value that fits in 16 bits is a single character, not an address; the mapped character is
  // returned in place of a pointer. A null pointer also lands here and comes back as null.
  if ((reinterpret_cast<ULONG_PTR>(s) >> 16) == 0)
    return reinterpret_cast<LPWSTR>(ULONG_PTR(cvx::base::ToUpper(WCHAR(reinterpret_cast<ULONG_PTR>(s)))));
  for (WCHAR* p = s; *p; ++p) *p = cvx::base::ToUpper(*p);
  return s;
}
LPWSTR CharLowerW(LPWSTR s) {
  if ((reinterpret_cast<ULONG_PTR>(s) >> 16) == 0)
    return reinterpret_cast<LPWSTR>(ULONG_PTR(cvx::base::ToLower(WCHAR(reinterpret_cast<ULONG_PTR>(s)))));
  for (WCHAR* p = s; *p; ++p) *p = cvx::base::ToLower(*p);
  return s;
}

namespace {
// ANSI (1252) case mapping through the wide one.
char AnsiCase(char c, bool upper) {
  WCHAR w = 0;
  if (MultiByteToWideChar(CP_ACP, 0, &c, 1, &w, 1) != 1) return c;
  WCHAR m = upper ? cvx::base::ToUpper(w) : cvx::base::ToLower(w);
  char out = c;
  BOOL usedDefault = FALSE;
  // The byte is kept when its mapped letter has no place in the code page. In 1252 the small oe
  // ligature 0x9C goes through 0x153 and 0x152 to 0x8C.
  if (WideCharToMultiByte(CP_ACP, 0, &m, 1, &out, 1, nullptr, &usedDefault) != 1 || usedDefault) return c;
  return out;
}
}  // namespace

LPSTR CharUpperA(LPSTR s) {
  // The cast to unsigned char keeps a high byte from being sign-extended when the character is
  // widened to a pointer value.
  if ((reinterpret_cast<ULONG_PTR>(s) >> 16) == 0)
    return reinterpret_cast<LPSTR>(ULONG_PTR(static_cast<unsigned char>(
        AnsiCase(char(reinterpret_cast<ULONG_PTR>(s)), true))));
  for (char* p = s; *p; ++p) *p = AnsiCase(*p, true);
  return s;
}
LPSTR CharLowerA(LPSTR s) {
  if ((reinterpret_cast<ULONG_PTR>(s) >> 16) == 0)
    return reinterpret_cast<LPSTR>(ULONG_PTR(static_cast<unsigned char>(
        AnsiCase(char(reinterpret_cast<ULONG_PTR>(s)), false))));
  for (char* p = s; *p; ++p) *p = AnsiCase(*p, false);
  return s;
}
// Works on a count, not up to a terminator, so NULs inside the buffer are passed over. Returns the
// number of units processed.
DWORD CharUpperBuffW(LPWSTR s, DWORD n) {
  if (!s) return 0;
  for (DWORD i = 0; i < n; ++i) s[i] = cvx::base::ToUpper(s[i]);
  return n;
}
DWORD CharLowerBuffW(LPWSTR s, DWORD n) {
  if (!s) return 0;
  for (DWORD i = 0; i < n; ++i) s[i] = cvx::base::ToLower(s[i]);
  return n;
}
BOOL IsCharAlphaW(WCHAR c) { return cvx::base::IsLetterUnit(c); }
BOOL IsCharAlphaNumericW(WCHAR c) { return cvx::base::IsLetterUnit(c) || cvx::base::IsDigitUnit(c); }
// Case is judged by whether the opposite mapping changes the unit, so digits and scripts without
// case are neither upper nor lower.
BOOL IsCharUpperW(WCHAR c) { return cvx::base::ToLower(c) != c; }
BOOL IsCharLowerW(WCHAR c) { return cvx::base::ToUpper(c) != c; }
// Steps over a surrogate pair as one character and stays put at the terminator. Reading s[1] is
// within the string because s[0] is not the terminator.
LPWSTR CharNextW(LPCWSTR s) {
  if (!s || !*s) return const_cast<LPWSTR>(s);
  if (*s >= 0xD800 && *s <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) return const_cast<LPWSTR>(s + 2);
  return const_cast<LPWSTR>(s + 1);
}
LPWSTR CharPrevW(LPCWSTR start, LPCWSTR cur) {
  if (!start || !cur || cur <= start) return const_cast<LPWSTR>(start);
  const WCHAR* p = cur - 1;
  // The p > start test guards the read of p[-1]; a low half at the very start is stepped onto by
  // itself.
  if (p > start && *p >= 0xDC00 && *p <= 0xDFFF && p[-1] >= 0xD800 && p[-1] <= 0xDBFF) --p;
  return const_cast<LPWSTR>(p);
}
LPSTR CharNextA(LPCSTR s) {
  if (!s || !*s) return const_cast<LPSTR>(s);
  return const_cast<LPSTR>(s + 1);
}

// ================================================================ strsafe

using cvx::base::CatCore;
using cvx::base::CopyCore;
using cvx::base::LengthCore;
using cvx::base::PrintfCore;

// SIZE_MAX as the source limit means copying up to the terminator.
HRESULT StringCchCopyW(LPWSTR d, size_t n, LPCWSTR s) { return CopyCore(d, n, s, SIZE_MAX, (WCHAR**)nullptr, nullptr, 0); }
HRESULT StringCchCopyA(LPSTR d, size_t n, LPCSTR s) { return CopyCore(d, n, s, SIZE_MAX, (char**)nullptr, nullptr, 0); }
HRESULT StringCchCopyNW(LPWSTR d, size_t n, LPCWSTR s, size_t m) {
  // An oversized source limit is refused before the destination is touched.
  if (m > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  return CopyCore(d, n, s, m, (WCHAR**)nullptr, nullptr, 0);
}
HRESULT StringCchCopyNA(LPSTR d, size_t n, LPCSTR s, size_t m) {
  if (m > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  return CopyCore(d, n, s, m, (char**)nullptr, nullptr, 0);
}
HRESULT StringCchCatW(LPWSTR d, size_t n, LPCWSTR s) { return CatCore(d, n, s, SIZE_MAX, (WCHAR**)nullptr, nullptr, 0); }
HRESULT StringCchCatA(LPSTR d, size_t n, LPCSTR s) { return CatCore(d, n, s, SIZE_MAX, (char**)nullptr, nullptr, 0); }
HRESULT StringCchCatNW(LPWSTR d, size_t n, LPCWSTR s, size_t m) {
  if (m > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  return CatCore(d, n, s, m, (WCHAR**)nullptr, nullptr, 0);
}
HRESULT StringCchCatNA(LPSTR d, size_t n, LPCSTR s, size_t m) {
  if (m > STRSAFE_MAX_CCH) return STRSAFE_E_INVALID_PARAMETER;
  return CatCore(d, n, s, m, (char**)nullptr, nullptr, 0);
}
HRESULT StringCchLengthW(LPCWSTR s, size_t max, size_t* n) { return LengthCore(s, max, n); }
HRESULT StringCchLengthA(LPCSTR s, size_t max, size_t* n) { return LengthCore(s, max, n); }
HRESULT StringCchVPrintfW(LPWSTR d, size_t n, LPCWSTR f, va_list ap) { return PrintfCore(d, n, f, ap); }
HRESULT StringCchVPrintfA(LPSTR d, size_t n, LPCSTR f, va_list ap) { return PrintfCore(d, n, f, ap); }
HRESULT StringCchPrintfW(LPWSTR d, size_t n, LPCWSTR f, ...) {
  va_list ap;
  va_start(ap, f);
  HRESULT hr = PrintfCore(d, n, f, ap);
  va_end(ap);
  return hr;
}
HRESULT StringCchPrintfA(LPSTR d, size_t n, LPCSTR f, ...) {
  va_list ap;
  va_start(ap, f);
  HRESULT hr = PrintfCore(d, n, f, ap);
  va_end(ap);
  return hr;
}
HRESULT StringCchCopyExW(LPWSTR d, size_t n, LPCWSTR s, LPWSTR* end, size_t* rem, DWORD flags) {
  return CopyCore(d, n, s, SIZE_MAX, end, rem, flags);
}
HRESULT StringCchCatExW(LPWSTR d, size_t n, LPCWSTR s, LPWSTR* end, size_t* rem, DWORD flags) {
  return CatCore(d, n, s, SIZE_MAX, end, rem, flags);
}
// Byte counts are rounded down to whole units, so 7 bytes hold 3 units. A single byte becomes 0
// units, which CopyCore rejects.
HRESULT StringCbCopyW(LPWSTR d, size_t cb, LPCWSTR s) { return StringCchCopyW(d, cb / sizeof(WCHAR), s); }
HRESULT StringCbCopyA(LPSTR d, size_t cb, LPCSTR s) { return StringCchCopyA(d, cb, s); }
HRESULT StringCbCopyNW(LPWSTR d, size_t cb, LPCWSTR s, size_t cbToCopy) {
  return StringCchCopyNW(d, cb / sizeof(WCHAR), s, cbToCopy / sizeof(WCHAR));
}
HRESULT StringCbCatW(LPWSTR d, size_t cb, LPCWSTR s) { return StringCchCatW(d, cb / sizeof(WCHAR), s); }
HRESULT StringCbCatA(LPSTR d, size_t cb, LPCSTR s) { return StringCchCatA(d, cb, s); }
HRESULT StringCbLengthW(LPCWSTR s, size_t cbMax, size_t* pcb) {
  size_t n = 0;
  HRESULT hr = LengthCore(s, cbMax / sizeof(WCHAR), &n);
  // The unit count is scaled back to bytes, terminator not included.
  if (pcb) *pcb = SUCCEEDED(hr) ? n * sizeof(WCHAR) : 0;
  return hr;
}
HRESULT StringCbLengthA(LPCSTR s, size_t cbMax, size_t* pcb) { return LengthCore(s, cbMax, pcb); }
HRESULT StringCbPrintfW(LPWSTR d, size_t cb, LPCWSTR f, ...) {
  va_list ap;
  va_start(ap, f);
  HRESULT hr = PrintfCore(d, cb / sizeof(WCHAR), f, ap);
  va_end(ap);
  return hr;
}
HRESULT StringCbPrintfA(LPSTR d, size_t cb, LPCSTR f, ...) {
  va_list ap;
  va_start(ap, f);
  HRESULT hr = PrintfCore(d, cb, f, ap);
  va_end(ap);
  return hr;
}

// ================================================================ wsprintf

namespace {
// Includes the terminator, so at most 1023 units of text are stored. Longer text is cut, and the
// caller's buffer is assumed to hold whatever is written up to this size.
constexpr size_t kWsprintfMax = 1024;

template <class C>
int StoreWsprintf(C* out, const std::basic_string<C>& text) {
  if (!out) return 0;
  size_t n = std::min(text.size(), kWsprintfMax - 1);
  std::memcpy(out, text.data(), n * sizeof(C));
  out[n] = 0;
  return int(n);
}

// Follows the _snprintf convention, where the result may lack a terminator. With count 3, "ab" is
// terminated and returns 2, "abc" fills the buffer without a terminator and returns 3, and "abcd"
// stores "abc" and returns -1.
template <class C>
int StoreSn(C* buffer, size_t count, const std::basic_string<C>& text) {
  if (!buffer) return -1;
  if (text.size() < count) {
    std::memcpy(buffer, text.data(), text.size() * sizeof(C));
    buffer[text.size()] = 0;
    return int(text.size());
  }
  std::memcpy(buffer, text.data(), count * sizeof(C));
  return text.size() == count ? int(count) : -1;
}
}  // namespace

int wvsprintfW(LPWSTR out, LPCWSTR fmt, va_list ap) { return StoreWsprintf(out, cvx::base::VFormatW(fmt, ap)); }
int wvsprintfA(LPSTR out, LPCSTR fmt, va_list ap) { return StoreWsprintf(out, cvx::base::VFormatA(fmt, ap)); }
int wsprintfW(LPWSTR out, LPCWSTR fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = wvsprintfW(out, fmt, ap);
  va_end(ap);
  return r;
}
int wsprintfA(LPSTR out, LPCSTR fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = wvsprintfA(out, fmt, ap);
  va_end(ap);
  return r;
}
int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list ap) {
  return StoreSn(buffer, count, cvx::base::VFormatW(format, ap));
}
int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = _vsnwprintf(buffer, count, format, ap);
  va_end(ap);
  return r;
}
// Folds ASCII letters alone; other bytes are compared as unsigned values. The loop ends at the
// first difference or at the terminator both strings share.
int _stricmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int x = (*a >= 'A' && *a <= 'Z') ? *a + 32 : static_cast<unsigned char>(*a);
    int y = (*b >= 'A' && *b <= 'Z') ? *b + 32 : static_cast<unsigned char>(*b);
    if (x != y || !x) return x - y;
  }
}
int _strnicmp(const char* a, const char* b, size_t n) {
  for (; n; --n, ++a, ++b) {
    int x = (*a >= 'A' && *a <= 'Z') ? *a + 32 : static_cast<unsigned char>(*a);
    int y = (*b >= 'A' && *b <= 'Z') ? *b + 32 : static_cast<unsigned char>(*b);
    if (x != y || !x) return x - y;
  }
  return 0;
}

// ================================================================ C-runtime wide helpers

size_t wcslen(const WCHAR* s) { return WLen(s); }
size_t wcsnlen(const WCHAR* s, size_t maxlen) {
  size_t n = 0;
  while (n < maxlen && s[n]) ++n;
  return n;
}
int wcscmp(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b)
    if (*a != *b || !*a) return int(*a) - int(*b);
}
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n) {
  for (; n; --n, ++a, ++b)
    if (*a != *b || !*a) return int(*a) - int(*b);
  return 0;
}
// Folds to small letters, unlike CompareNoCase, which changes the order around '_': here '_'
// (0x5F) sorts before 'A', compared as 0x61, while CompareStringOrdinal with ignoreCase puts it
// after.
int _wcsicmp(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    int x = cvx::base::ToLower(*a), y = cvx::base::ToLower(*b);
    if (x != y || !x) return x - y;
  }
}
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n) {
  for (; n; --n, ++a, ++b) {
    int x = cvx::base::ToLower(*a), y = cvx::base::ToLower(*b);
    if (x != y || !x) return x - y;
  }
  return 0;
}
const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
  for (;; ++s) {
    // Testing for a match before the end lets a search for 0 return the terminator's position.
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}
// The cast to const selects the other overload; without it the function would call itself.
WCHAR* wcschr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(s), c)); }
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
  const WCHAR* found = nullptr;
  for (;; ++s) {
    // The terminator is tested as a match too, so searching for 0 finds the end of the string.
    if (*s == c) found = s;
    if (!*s) return found;
  }
}
WCHAR* wcsrchr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(s), c)); }
const WCHAR* wcsstr(const WCHAR* s, const WCHAR* find) {
  std::u16string_view hay(s), needle(find);
  // An empty search text is found at position 0, which returns s itself.
  size_t pos = hay.find(needle);
  return pos == std::u16string_view::npos ? nullptr : s + pos;
}
WCHAR* wcsstr(WCHAR* s, const WCHAR* find) { return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(s), find)); }

// Unlike _vsnwprintf, this terminates the buffer whenever count is above zero and reports a text
// that does not fit as -1: with count 4, "abcd" stores "abc".
int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list ap) {
  if (!buffer || count == 0) return -1;
  std::u16string text = cvx::base::VFormatW(format, ap);
  if (text.size() >= count) {
    std::memcpy(buffer, text.data(), (count - 1) * sizeof(WCHAR));
    buffer[count - 1] = 0;
    return -1;
  }
  std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
  buffer[text.size()] = 0;
  return int(text.size());
}
int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vswprintf(buffer, count, format, ap);
  va_end(ap);
  return r;
}

namespace {
constexpr int kEINVAL = 22, kERANGE = 34, kSTRUNCATE = 80;
}

// The limit stays one below SIZE_MAX, the value of _TRUNCATE, so a source that is too long fails
// with kERANGE and is not cut silently.
int wcscpy_s(WCHAR* dest, size_t destsz, const WCHAR* src) { return wcsncpy_s(dest, destsz, src, SIZE_MAX - 1); }

int wcsncpy_s(WCHAR* dest, size_t destsz, const WCHAR* src, size_t count) {
  if (!dest || destsz == 0) return kEINVAL;
  if (!src) {
    dest[0] = 0;
    return kEINVAL;
  }
  bool truncateOk = count == _TRUNCATE;
  size_t n = 0;
  // The count test precedes the read of src[n], and n + 1 < destsz reserves the terminator's
  // place.
  while (n < count && src[n] && n + 1 < destsz) {
    dest[n] = src[n];
    ++n;
  }
  // True when the copy stopped for lack of room. With destsz 4 and "hello", _TRUNCATE keeps "hel"
  // and returns kSTRUNCATE, count 5 empties the buffer and returns kERANGE, and count 3 succeeds
  // with "hel".
  bool more = n < count && src[n];
  if (more) {
    if (truncateOk) {
      dest[n] = 0;
      return kSTRUNCATE;
    }
    dest[0] = 0;
    return kERANGE;
  }
  dest[n] = 0;
  return 0;
}

int wcscat_s(WCHAR* dest, size_t destsz, const WCHAR* src) {
  if (!dest || destsz == 0) return kEINVAL;
  size_t len = wcsnlen(dest, destsz);
  // No terminator was found within the stated size, so there is no valid text to append to.
  if (len == destsz) {
    dest[0] = 0;
    return kEINVAL;
  }
  if (!src) {
    dest[0] = 0;
    return kEINVAL;
  }
  size_t n = WLen(src);
  // The extra unit is the terminator: "abc" plus "de" needs exactly 6. A text that does not fit
  // empties the destination and is not appended in part.
  if (len + n + 1 > destsz) {
    dest[0] = 0;
    return kERANGE;
  }
  std::memcpy(dest + len, src, (n + 1) * sizeof(WCHAR));
  return 0;
}

namespace {
// ASCII copy of the leading part a number parser may read.
std::string NumberPrefix(const WCHAR* s) {
  std::string out;
  // One char is written per unit, so an offset in the copy is the same offset in s; the callers
  // rely on this to set their end pointers. The copy stops at the first non-ASCII unit or after
  // 512 characters.
  for (; *s && *s < 0x80 && out.size() < 512; ++s) out.push_back(char(*s));
  return out;
}
}  // namespace

long wcstol(const WCHAR* s, WCHAR** end, int base) {
  std::string n = NumberPrefix(s);
  char* e = nullptr;
  long long v = std::strtoll(n.c_str(), &e, base);
  // With no digits the parser leaves e at the start of the copy, so end points back at s.
  if (end) *end = const_cast<WCHAR*>(s + (e - n.c_str()));
  // Windows long is 32 bits: clamp as its strtol does.
  if (v > INT_MAX) {
    errno = ERANGE;
    return INT_MAX;
  }
  if (v < INT_MIN) {
    errno = ERANGE;
    return INT_MIN;
  }
  return long(v);
}
unsigned long wcstoul(const WCHAR* s, WCHAR** end, int base) {
  std::string n = NumberPrefix(s);
  char* e = nullptr;
  unsigned long long v = std::strtoull(n.c_str(), &e, base);
  if (end) *end = const_cast<WCHAR*>(s + (e - n.c_str()));
  bool negative = n.find('-') != std::string::npos && e != n.c_str();
  if (!negative && v > UINT_MAX) {
    errno = ERANGE;
    return UINT_MAX;
  }
  // strtoull wraps a negated value to 64 bits, and keeping the low 32 gives the 32-bit result:
  // "-1" becomes 0xFFFFFFFF.
  return static_cast<unsigned long>(static_cast<uint32_t>(v));
}
double wcstod(const WCHAR* s, WCHAR** end) {
  std::string n = NumberPrefix(s);
  char* e = nullptr;
  double v = std::strtod(n.c_str(), &e);
  if (end) *end = const_cast<WCHAR*>(s + (e - n.c_str()));
  return v;
}
// Null gives 0. The cast loses nothing because wcstol has already clamped the value to the int
// range.
int _wtoi(const WCHAR* s) { return s ? int(wcstol(s, nullptr, 10)) : 0; }
long _wtol(const WCHAR* s) { return s ? wcstol(s, nullptr, 10) : 0; }
