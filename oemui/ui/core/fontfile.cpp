// The font metrics reader, the metrics block and the installed font file.
#include "oemui/ui/core/fontfile.h"

#include <algorithm>
#include <cstring>

#include "common/cvcommon.h"

namespace {

// Little-endian reads of a record whose bounds the caller checked.
WORD Word(const BYTE* pb, size_t at) { return (WORD)(pb[at] | (pb[at + 1] << 8)); }
// Each byte is widened to DWORD before its shift, so a top byte of 0x80 or more shifted by 24
// cannot overflow a signed int.
DWORD Dword(const BYTE* pb, size_t at) {
  return (DWORD)pb[at] | ((DWORD)pb[at + 1] << 8) | ((DWORD)pb[at + 2] << 16) | ((DWORD)pb[at + 3] << 24);
}

// A narrow string at an offset, ending inside cb bytes.
bool NarrowAt(const BYTE* pb, size_t cb, size_t at, std::string* pOut) {
  // The offset is tested first so that cb - at cannot wrap. A string with no zero byte before cb
  // is refused, and pOut is written only on success.
  if (at >= cb) return false;
  const void* pEnd = std::memchr(pb + at, 0, cb - at);
  if (pEnd == nullptr) return false;
  pOut->assign(reinterpret_cast<const char*>(pb + at), static_cast<const BYTE*>(pEnd) - (pb + at));
  return true;
}

// Writer of little-endian values into a growing block.
class Block {
 public:
  std::vector<BYTE> b;
  size_t Size() const { return b.size(); }
  // Grows the block but never shrinks it, and the new bytes are zero. The builders below rely on
  // this: a field they do not write reads as 0, and strings get their terminator this way.
  void Grow(size_t n) {
    if (b.size() < n) b.resize(n, 0);
  }
  // Rounds the size up to a multiple of 8: 49 becomes 56, and 56 stays 56.
  void Align8() { Grow((b.size() + 7) & ~(size_t)7); }
  // Keeps the low 16 bits of v, so a negative value is stored in two's complement: -3 gives the
  // bytes FD FF.
  void W16(size_t at, int v) {
    Grow(at + 2);
    b[at] = (BYTE)v;
    b[at + 1] = (BYTE)(v >> 8);
  }
  void W32(size_t at, DWORD v) {
    Grow(at + 4);
    for (int i = 0; i < 4; i++) b[at + i] = (BYTE)(v >> (8 * i));
  }
  void Bytes(size_t at, const void* pv, size_t n) {
    Grow(at + n);
    if (n != 0) std::memcpy(b.data() + at, pv, n);
  }
  // A wide string and its terminator at the end; its offset.
  size_t AppendWide(const std::u16string& s) {
    // The string goes wherever the block ends now, so a caller that wants it aligned must call
    // Align8 first.
    size_t at = b.size();
    for (char16_t c : s) {
      b.push_back((BYTE)c);
      b.push_back((BYTE)(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
    return at;
  }
};

// The offset counts bytes, not fields, and the result is signed. Each use in BuildFontMetrics
// stands behind a test of hasEtm.
SHORT EtmShort(const cvxui::CVPFMFONT& f, size_t at) { return (SHORT)Word(f.etm, at); }

// The selection string the driver information carries for the language.
std::string SelectionString(const std::string& data, int iPdl) {
  // The data may hold a part for each language, with ~XL~ between them. PCL 5 takes the escape
  // sequence before the marker, or whatever follows the marker when the data does not start with
  // an escape. Without a marker, xl is npos and substr(0, xl) takes the whole string.
  const size_t xl = data.find("~XL~");
  if (iPdl == cvxui::CV_FONT_PDL_PCL5) {
    if (!data.empty() && data[0] == '\x1B') return data.substr(0, xl);
    return xl == std::string::npos ? std::string() : data.substr(xl + 4);
  }
  size_t at;
  if (!data.empty() && data[0] == '!') {
    at = 1;
  } else {
    if (xl == std::string::npos) return {};
    // Skips the four characters of the marker and the one after it, which matches starting at 1
    // when the data itself begins with '!'.
    at = xl + 5;
  }
  // A marker at the very end of the data puts the start one past the size.
  if (at > data.size()) return {};
  // The result is the text between the second and third '!', or up to the end if there is no
  // third: "!12!abc!" gives "abc".
  size_t bang = data.find('!', at);
  if (bang == std::string::npos) return {};
  at = bang + 1;
  size_t end = data.find('!', at);
  return data.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

char16_t Ansi(BYTE c) {
  WCHAR w = 0;
  char ch = (char)c;
  // A byte that does not convert alone, such as a lead byte in a double-byte code page, keeps its
  // own value as the character.
  return MultiByteToWideChar(CP_ACP, 0, &ch, 1, &w, 1) == 1 ? w : (char16_t)c;
}

}  // namespace

namespace cvxui {

// Reads one metrics record. Everything goes into a local font that is moved out only at the end,
// so a refused record leaves *pFont as it was.
bool ParsePfm(const BYTE* pb, size_t cb, CVPFMFONT* pFont) {
  constexpr size_t kHeader = 117, kExtension = 30;
  if (pb == nullptr || cb < kHeader) return false;
  // The record states its own size, and from here on that size, not cb, is the bound for every
  // offset. Trailing bytes in the buffer are therefore ignored.
  const size_t size = Dword(pb, 2);
  if (size < kHeader || size > cb) return false;
  CVPFMFONT f;
  f.dfVertRes = Word(pb, 70);
  f.dfHorizRes = Word(pb, 72);
  f.dfAscent = Word(pb, 74);
  f.dfInternalLeading = Word(pb, 76);
  f.dfExternalLeading = Word(pb, 78);
  f.dfUnderline = pb[81];
  f.dfStrikeOut = pb[82];
  f.dfWeight = Word(pb, 83);
  f.dfCharSet = pb[85];
  f.dfPixWidth = Word(pb, 86);
  f.dfPixHeight = Word(pb, 88);
  f.dfPitchAndFamily = pb[90];
  f.dfAvgWidth = Word(pb, 91);
  f.dfMaxWidth = Word(pb, 93);
  f.dfFirstChar = pb[95];
  f.dfLastChar = pb[96];
  f.dfDefaultChar = pb[97];
  f.dfBreakChar = pb[98];
  // Later code depends on this order: the width count below stays positive, and BuildFontMetrics
  // gets a character range with at least one element.
  if (f.dfLastChar < f.dfFirstChar) return false;
  if (!NarrowAt(pb, size, Dword(pb, 105), &f.face)) return false;
  size_t ext = kHeader;
  if (f.dfPitchAndFamily & 1) {
    // One width for each character plus one extra entry. First 32 and last 255 give 225 entries,
    // or 450 bytes, and the extension then starts at 117 + 450 = 567. A fixed pitch font has no
    // table, and its extension starts at 117.
    const size_t n = (size_t)(f.dfLastChar - f.dfFirstChar) + 2;
    if (ext + 2 * n > size) return false;
    for (size_t i = 0; i < n; i++) f.widths.push_back(Word(pb, ext + 2 * i));
    ext += 2 * n;
  }
  if (ext + kExtension > size) return false;
  const size_t etm = Dword(pb, ext + 2), kern = Dword(pb, ext + 14), driver = Dword(pb, ext + 22);
  // An offset of zero or beyond the record means the part is absent and the font is still
  // accepted. An offset inside the record with too few bytes behind it refuses the whole record.
  // Kerning and driver information follow the same rule.
  if (etm != 0 && etm < size) {
    if (size - etm < sizeof f.etm) return false;
    std::memcpy(f.etm, pb + etm, sizeof f.etm);
    f.hasEtm = true;
  }
  if (kern != 0 && kern < size) {
    // entries of 4 bytes up to the first with a zero character
    size_t at = kern;
    // The size test precedes each step of 4, so at never passes size and the subtraction cannot
    // wrap. A list that runs out before its closing entry refuses the record.
    for (;;) {
      if (size - at < 4) return false;
      if (pb[at] == 0 || pb[at + 1] == 0) break;
      f.kerning.push_back({pb[at], pb[at + 1], (SHORT)Word(pb, at + 2)});
      at += 4;
    }
    f.hasKerning = true;
  }
  if (driver != 0 && driver < size) {
    if (size - driver < 12) return false;
    const size_t selection = Dword(pb, driver + 8);
    // hasDriverInfo is set only once a terminated selection string has been read. Without it,
    // IsFontForPdl and BuildFontMetrics both turn the font down.
    if (selection != 0) {
      if (!NarrowAt(pb, size, selection, &f.selection)) return false;
      f.hasDriverInfo = true;
    }
  }
  *pFont = std::move(f);
  return true;
}

// False means only that the data does not start like a cartridge file, and IInstallFontFiles then
// tries it as a single record. True may still come with no fonts.
bool ParsePcm(const BYTE* pb, size_t cb, std::string* pTitle, std::vector<CVPFMFONT>* pFonts) {
  pFonts->clear();
  pTitle->clear();
  if (pb == nullptr || cb < 16 || Word(pb, 0) != 0x0CAC) return false;
  // A stated length beyond the buffer is cut to the buffer.
  const size_t total = std::min<size_t>(Dword(pb, 4), cb);
  const size_t title = Dword(pb, 8);
  // The result is not needed: a title that cannot be read stays empty and the fonts are still
  // read.
  if (title != 0) NarrowAt(pb, total, title, pTitle);
  size_t at = Dword(pb, 12);
  // Six bytes are the least that hold the record's size, which lies at bytes 2 to 5.
  while (at < total && total - at >= 6) {
    const size_t record = Dword(pb, at + 2);
    // A zero size would keep the loop on the same record for ever, and one past the end leaves no
    // next record to find.
    if (record == 0 || record > total - at) break;
    CVPFMFONT font;
    // Offsets inside a record count from the record's own start, hence pb + at. A record that does
    // not parse is passed over, and the walk goes on by its stated size.
    if (ParsePfm(pb + at, record, &font)) pFonts->push_back(std::move(font));
    at += record;
  }
  return true;
}

bool IsFontForPdl(const CVPFMFONT& font, int iPdl) {
  if (!font.hasDriverInfo || font.selection.empty()) return false;
  auto suits = [iPdl](char c) {
    return (iPdl == CV_FONT_PDL_PCL5 && c == '\x1B') || (iPdl == CV_FONT_PDL_PCL6 && c == '!');
  };
  // The language shows in the first character of the string or in the one after the marker, so a
  // font with both parts suits both languages.
  if (suits(font.selection[0])) return true;
  size_t xl = font.selection.find("~XL~");
  return xl != std::string::npos && xl + 4 < font.selection.size() && suits(font.selection[xl + 4]);
}

std::u16string FontDisplayName(const CVPFMFONT& font) {
  // The cut is made in bytes, before the conversion to wide characters.
  std::string face = font.face.substr(0, 79);
  LPWSTR pszWide = nullptr;
  std::u16string name;
  if (CCVCommon::BNarrowToWide(&pszWide, face.c_str(), CP_ACP) && pszWide != nullptr) name = pszWide;
  if (pszWide != nullptr) LocalFree(pszWide);
  return name;
}

std::vector<BYTE> BuildFontMetrics(const CVPFMFONT& f, const std::u16string& name, int iPdl) {
  // An empty result tells the caller to leave the font out.
  if (!f.hasDriverInfo) return {};
  Block m;
  // The first 48 bytes are the header. Its offset fields at 16, 20, 24, 28 and 32 are filled as
  // each part is placed, and an offset left at 0 means the font has no such part.
  m.Grow(48);
  // driver information at 48
  const std::string sel = SelectionString(f.selection, iPdl);
  const size_t drv = 48;
  m.Grow(drv + 48);
  // The size counts the string and its terminator: 5 characters give 48 + 5 + 1 = 54. The string's
  // own offset, 48, is relative to drv and not to the block.
  m.W32(drv + 0, 48 + (sel.empty() ? 0 : (DWORD)sel.size() + 1));
  m.W32(drv + 4, 2 | (f.dfPixWidth == 0 ? 4 : 0));
  m.W16(drv + 8, 1);
  m.W16(drv + 12, f.dfHorizRes);
  m.W16(drv + 14, f.dfVertRes);
  if (!sel.empty()) {
    m.W32(drv + 24, (DWORD)sel.size());
    m.W32(drv + 28, 48);
    m.Bytes(drv + 48, sel.data(), sel.size());
    m.Grow(drv + 48 + sel.size() + 1);
  }
  // IFIMETRICS, IFIEXTRA and the two name copies
  m.Align8();
  const size_t ifi = m.Size();
  m.Grow(ifi + 208);
  const bool etm = f.hasEtm;
  const BYTE pitch = f.dfPitchAndFamily != 0 ? 1 : 2;
  // A weight outside 1 to 1000 is replaced by 400.
  const int weight = (f.dfWeight == 0 || f.dfWeight > 1000) ? 400 : f.dfWeight;
  int unitsPerEm = etm ? EtmShort(f, 12) : (int)f.dfPixHeight - (int)f.dfInternalLeading;
  // Keeps the em size from being 0 when the pixel height equals the internal leading.
  if (!etm && unitsPerEm == 0) unitsPerEm = 1;
  const int descender = std::abs((int)f.dfAscent + (int)f.dfInternalLeading - unitsPerEm);
  const int ave = f.dfAvgWidth;
  const int maxInc = std::max<int>(f.dfMaxWidth, ave);
  const int slant = etm ? EtmShort(f, 22) : 0;
  DWORD flInfo = 0x82822;
  if (f.dfPixWidth != 0 || (pitch & 0x0F) == 1) flInfo |= 0x401000;
  if (pitch == 2 || (etm && EtmShort(f, 8) != EtmShort(f, 10))) flInfo |= 0x1000000;
  m.W32(ifi + 4, 24);
  m.W32(ifi + 32, (DWORD)slant);
  m.b[ifi + 44] = (f.dfCharSet & 0xCA) != 0 ? 0 : f.dfCharSet;
  m.b[ifi + 45] = pitch;
  m.W16(ifi + 46, weight);
  m.W32(ifi + 48, flInfo);
  m.W16(ifi + 52, (f.dfUnderline ? 2 : 0) | (f.dfStrikeOut ? 16 : 0));
  m.W16(ifi + 54, 2);
  m.W16(ifi + 56, unitsPerEm);
  if (etm) m.W16(ifi + 58, EtmShort(f, 8));
  // The same ascender, descender and line gap go into three sets of fields: Windows, Macintosh and
  // typographic.
  for (size_t at : {60, 64, 70}) m.W16(ifi + at, f.dfAscent);
  for (size_t at : {62, 66, 72}) m.W16(ifi + at, descender);
  // The leading is read as signed and negative values become 0: 0xFFFE is -2 and is stored as 0.
  for (size_t at : {68, 74}) m.W16(ifi + at, std::max<int>((SHORT)f.dfExternalLeading, 0));
  m.W16(ifi + 76, ave);
  m.W16(ifi + 78, maxInc);
  if (etm) {
    m.W16(ifi + 80, EtmShort(f, 14));
    m.W16(ifi + 82, EtmShort(f, 16));
    m.W16(ifi + 86, EtmShort(f, 30));  // subscript size and offset
    m.W16(ifi + 90, EtmShort(f, 26));
    m.W16(ifi + 94, EtmShort(f, 28));  // superscript size and offset
    m.W16(ifi + 98, EtmShort(f, 24));
    m.W16(ifi + 100, EtmShort(f, 34));
    m.W16(ifi + 102, -EtmShort(f, 32));
    m.W16(ifi + 104, EtmShort(f, 46));
    m.W16(ifi + 106, EtmShort(f, 44));
  }
  // These horizontal sizes and offsets come from the average width alone, with or without extended
  // metrics: 600 gives 150 and 450.
  m.W16(ifi + 84, ave / 4);
  m.W16(ifi + 92, ave / 4);
  m.W16(ifi + 88, ave * 3 / 4);
  m.W16(ifi + 96, ave * 3 / 4);
  m.b[ifi + 108] = f.dfFirstChar;
  m.b[ifi + 109] = f.dfLastChar;
  // The record stores the default and break characters relative to the first one: first 32 and
  // break 0 give 32.
  m.b[ifi + 110] = (BYTE)(f.dfDefaultChar + f.dfFirstChar);
  m.b[ifi + 111] = (BYTE)(f.dfBreakChar + f.dfFirstChar);
  std::vector<char16_t> range;
  // The counter is an int because a BYTE could never pass a last character of 255, and the loop
  // would not end.
  for (int c = f.dfFirstChar; c <= f.dfLastChar; c++) range.push_back(Ansi((BYTE)c));
  // The extremes are searched for because the code page need not keep the order of the bytes: in
  // code page 1252, byte 0x80 maps to U+20AC, above the character of byte 0xFF.
  m.W16(ifi + 112, *std::min_element(range.begin(), range.end()));
  m.W16(ifi + 114, *std::max_element(range.begin(), range.end()));
  // The relative value serves directly as the index here, and one outside the range gives 0.
  m.W16(ifi + 116, f.dfDefaultChar < range.size() ? range[f.dfDefaultChar] : 0);
  m.W16(ifi + 118, f.dfBreakChar < range.size() ? range[f.dfBreakChar] : 0);
  m.W32(ifi + 120, 1);
  m.W32(ifi + 128, f.dfHorizRes);
  m.W32(ifi + 132, f.dfVertRes);
  m.W32(ifi + 136, slant != 0 ? 3153 : 0);
  m.W32(ifi + 140, slant != 0 ? 10000 : 1);
  m.W32(ifi + 148, f.dfAscent);
  m.W32(ifi + 152, (DWORD)maxInc);
  m.W32(ifi + 156, (DWORD)-descender);
  m.Bytes(ifi + 160, "Unkn", 4);
  // The cast to WORD stops a count of 0x8000 or more from being sign-extended into the 32-bit
  // field.
  if (f.hasKerning && etm) m.W32(ifi + 164, (DWORD)(WORD)EtmShort(f, 48));
  m.b[ifi + 173] = (pitch & 0xF0) == 0x20 ? 11 : 0;
  // Turns the weight into the 1-based PANOSE step: 400 gives 5 and 700 gives 8.
  m.b[ifi + 174] = (BYTE)(weight / 100 + 1);
  m.b[ifi + 175] = (pitch & 1) ? 9 : 0;
  // IFIEXTRA: the glyph count
  m.W32(ifi + 184 + 8, (DWORD)(f.dfLastChar - f.dfFirstChar));
  // Name offsets count from ifi. The block ends at ifi + 208 here, so a name of 5 characters lies
  // at 208, its copy at 220, and the total is 232.
  const size_t face = m.AppendWide(name) - ifi;
  const size_t family = m.AppendWide(name) - ifi;
  // Must follow both names, since the size includes them.
  m.W32(ifi + 0, (DWORD)(m.Size() - ifi));
  m.W32(ifi + 16, (DWORD)face);
  m.W32(ifi + 8, (DWORD)family);
  m.W32(20, (DWORD)ifi);
  // extended text metrics, the underline offset negated
  if (etm) {
    m.Align8();
    const size_t at = m.Size();
    m.Bytes(at, f.etm, sizeof f.etm);
    // Overwrites one field of the copy just made. The sign then agrees with the underline position
    // stored at ifi + 102.
    m.W16(at + 32, -EtmShort(f, 32));
    m.W32(24, (DWORD)at);
  }
  // width table
  m.Align8();
  const size_t wt = m.Size();
  const bool proportional = (f.dfPitchAndFamily & 1) != 0;
  // A fixed pitch font still gets the table, with a count of 0 and no widths after its 16 bytes.
  const size_t n = proportional ? f.widths.size() : 0;
  m.W32(wt + 0, 16);
  m.W32(wt + 4, 1);
  m.W16(wt + 8, 1);
  m.W16(wt + 10, (int)n);
  m.W32(wt + 12, 16);
  for (size_t i = 0; i < n; i++) m.W16(wt + 16 + 2 * i, f.widths[i]);
  // One zero value closes the widths: 225 of them make a table of 16 + 450 + 2 = 468 bytes.
  if (proportional) m.W16(wt + 16 + 2 * n, 0);
  m.W32(28, (DWORD)wt);
  // kerning pairs, by second character, then first
  if (f.hasKerning) {
    struct WidePair {
      char16_t first, second;
      SHORT amount;
    };
    std::vector<WidePair> pairs;
    for (const auto& p : f.kerning) {
      char ab[2] = {(char)p.first, (char)p.second};
      WCHAR w[2] = {};
      // Two bytes that do not give exactly two characters, such as a double-byte pair that merges
      // into one, are used as they are.
      if (MultiByteToWideChar(CP_ACP, 0, ab, 2, w, 2) != 2) w[0] = p.first, w[1] = p.second;
      pairs.push_back({w[0], w[1], p.amount});
    }
    // Sorting follows the conversion because wide values may order differently from bytes. The
    // sort is stable, so equal pairs keep the order of the record.
    std::stable_sort(pairs.begin(), pairs.end(), [](const WidePair& a, const WidePair& b) {
      return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    m.Align8();
    const size_t kp = m.Size();
    // 8 bytes of size and count, 6 for each pair and 8 zero bytes at the end: 3 pairs give 34. The
    // Grow after the loop supplies those zeros.
    m.W32(kp + 0, (DWORD)(6 * pairs.size() + 16));
    m.W32(kp + 4, (DWORD)pairs.size());
    for (size_t i = 0; i < pairs.size(); i++) {
      m.W16(kp + 8 + 6 * i, pairs[i].first);
      m.W16(kp + 10 + 6 * i, pairs[i].second);
      m.W16(kp + 12 + 6 * i, pairs[i].amount);
    }
    m.Grow(kp + 6 * pairs.size() + 16);
    m.W32(32, (DWORD)kp);
  }
  m.Align8();
  // header
  m.W32(0, (DWORD)m.Size());
  m.W32(4, 0x00010000);
  m.W32(8, 1252);
  m.W32(16, (DWORD)drv);
  // A member of a local object is not moved on return by itself, so without std::move the whole
  // block would be copied.
  return std::move(m.b);
}

std::vector<BYTE> BuildFontFile(const std::vector<CVINSTALLFONT>& fonts) {
  Block f;
  const size_t count = fonts.size();
  f.Bytes(0, "UFF1", 4);
  f.W32(4, 0x00010001);
  f.W32(8, 48);
  f.W32(12, (DWORD)count);
  f.W32(24, count != 0 ? 48 : 0);
  f.W32(28, count != 0 ? 1 : 0);
  // The whole directory is reserved before any name is added, because AppendWide writes at the end
  // of the block. With 2 fonts the first name lies at 48 + 72 = 120.
  f.Grow(48 + 36 * count);
  for (size_t i = 0; i < count; i++) {
    const size_t dir = 48 + 36 * i;
    f.Bytes(dir, "FREC", 4);
    f.W16(dir + 4, 36);
    f.W16(dir + 6, (int)i);
    f.W16(dir + 10, 1);
    f.Bytes(dir + 12, "CVFI", 4);
    f.Align8();
    // The name and data offsets in an entry count from the start of the file, unlike those inside
    // a metrics block.
    f.W32(dir + 16, (DWORD)f.AppendWide(fonts[i].name.substr(0, 255)));
    f.Align8();
    const size_t data = f.Size();
    f.Bytes(data, "DUFM", 4);
    f.W16(data + 4, 16);
    f.W16(data + 6, (int)i);
    f.W32(data + 8, (DWORD)fonts[i].metrics.size());
    f.Bytes(data + 16, fonts[i].metrics.data(), fonts[i].metrics.size());
    f.W32(dir + 24, (DWORD)data);
    // The extra byte makes the next Align8 move even from an aligned end, so at least one zero
    // byte follows each metrics block.
    f.Grow(f.Size() + 1);
  }
  return std::move(f.b);
}

namespace {

// The fonts of an installed font file: name and metrics block of each
// directory entry whose parts lie within the file; others are passed over.
std::vector<CVINSTALLFONT> ReadInstalledFonts(const std::vector<BYTE>& f) {
  std::vector<CVINSTALLFONT> fonts;
  if (f.size() < 48 || std::memcmp(f.data(), "UFF1", 4) != 0) return fonts;
  const size_t count = Dword(f.data(), 12), dir = Dword(f.data(), 24);
  // Dividing the space left, rather than multiplying the count by 36, keeps a huge count from
  // overflowing the test.
  if (dir == 0 || dir > f.size() || count > (f.size() - dir) / 36) return fonts;
  for (size_t i = 0; i < count; i++) {
    const size_t e = dir + 36 * i;
    const size_t name = Dword(f.data(), e + 16), data = Dword(f.data(), e + 24);
    CVINSTALLFONT font;
    bool ended = false;
    for (size_t at = name; at + 1 < f.size(); at += 2) {
      const char16_t c = (char16_t)Word(f.data(), at);
      if (c == 0) {
        ended = true;
        break;
      }
      font.name.push_back(c);
    }
    // The order matters: data is compared with the size before the subtraction, and 16 bytes must
    // remain before the tag and the length are read.
    if (!ended || font.name.empty() || data == 0 || data > f.size() || f.size() - data < 16 ||
        std::memcmp(f.data() + data, "DUFM", 4) != 0)
      continue;
    const size_t cb = Dword(f.data(), data + 8);
    // Compared with the room after the 16-byte data header, so the range copied next ends inside
    // the file.
    if (cb > f.size() - data - 16) continue;
    font.metrics.assign(f.begin() + (ptrdiff_t)(data + 16), f.begin() + (ptrdiff_t)(data + 16 + cb));
    fonts.push_back(std::move(font));
  }
  return fonts;
}

bool ReadWholeFile(const std::u16string& path, std::vector<BYTE>* pData) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  DWORD size = GetFileSize(h, &high);
  // Files above 16 MB are refused outright. An empty file succeeds with no data, and a short read
  // counts as a failure.
  bool ok = size != INVALID_FILE_SIZE && high == 0 && size <= (16u << 20);
  if (ok) {
    pData->resize(size);
    DWORD read = 0;
    ok = size == 0 || (ReadFile(h, pData->data(), size, &read, nullptr) && read == size);
  }
  CloseHandle(h);
  return ok;
}

// "<GUID>.UFF" under the "unifont" folder beside the spooler's drivers.
bool NewFontFilePath(HANDLE hPrinter, std::u16string* pPath) {
  GUID guid{};
  if (FAILED(CoCreateGuid(&guid))) return false;
  auto word = [&](int i) { return unsigned(guid.Data4[i] | guid.Data4[i + 1] << 8); };
  WCHAR szName[50];
  // The name is at most 8 + 4 + 4 + 4 + 12 digits, 4 hyphens and the 4 characters of ".UFF", 40 in
  // all, so it fits with its terminator.
  _snwprintf(szName, 50, u"%lx-%04x-%04x-%04x-%04x%04x%04x.UFF", (unsigned long)guid.Data1, unsigned(guid.Data2),
             unsigned(guid.Data3), word(0), word(2), word(4), word(6));
  LPWSTR pszDir = nullptr;
  if (!CCVCommon::BGetDriverFilePath(hPrinter, &pszDir, nullptr) || pszDir == nullptr) return false;
  std::u16string dir = pszDir;
  LocalFree(pszDir);
  // The lower-case copy serves only for searching. It has the same length, so positions found in
  // it hold for dir, whose own spelling goes into the result.
  std::u16string lower = dir;
  CharLowerW(lower.data());
  size_t at = lower.find(u"drivers");
  if (at == std::u16string::npos) return false;
  size_t slash = lower.find(u'\\', at);
  if (slash == std::u16string::npos) return false;
  std::u16string folder = dir.substr(0, slash + 1) + u"unifont";
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  *pPath = folder + u"\\" + szName;
  return true;
}

bool WriteFileWhole(const std::u16string& path, const std::vector<BYTE>& data) {
  // The data goes to a temporary file in the same folder and is renamed only when complete, so a
  // failed write leaves the earlier file at path untouched.
  const std::u16string temp = path + u".tmp";
  HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, data.data(), (DWORD)data.size(), &written, nullptr) && written == data.size();
  // CloseHandle stands first so that it runs even after a failed write. The handle was opened
  // without sharing and must be closed before the move.
  ok = CloseHandle(h) && ok;
  if (ok) ok = MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (!ok) DeleteFileW(temp.c_str());
  return ok;
}

}  // namespace

int IInstallFontFiles(HANDLE hPrinter, int iPdl, const std::vector<std::u16string>& files) {
  // The fonts installed before stay, in the file the printer names when it
  // is one of ours.
  std::u16string path;
  std::vector<CVINSTALLFONT> fonts;
  {
    // One element more than the 512 bytes asked for below, so the last stays zero even if the
    // value fills the buffer.
    WCHAR sz[257] = {};
    DWORD dwType = 0, cb = 0;
    std::u16string value = u"ExternalFontFile";
    if (GetPrinterDataW(hPrinter, value.data(), &dwType, reinterpret_cast<LPBYTE>(sz), 512, &cb) == ERROR_SUCCESS &&
        dwType == REG_SZ) {
      std::u16string old(sz, wcsnlen(sz, 256)), lower = old;
      CharLowerW(lower.data());
      std::vector<BYTE> data;
      if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, u".uff") == 0 &&
          lower.find(u"\\unifont\\") != std::u16string::npos) {
        path = old;
        if (ReadWholeFile(old, &data)) fonts = ReadInstalledFonts(data);
      }
    }
  }
  const size_t cKept = fonts.size();
  // Fonts for the other language are dropped, and so is a name already in the list, ignoring case.
  // The list starts with the fonts installed before, so those win over new ones of the same name.
  auto add = [&](const CVPFMFONT& font) {
    if (!IsFontForPdl(font, iPdl)) return;
    CVINSTALLFONT entry{FontDisplayName(font), {}};
    for (const auto& have : fonts)
      if (lstrcmpiW(have.name.c_str(), entry.name.c_str()) == 0) return;
    entry.metrics = BuildFontMetrics(font, entry.name, iPdl);
    if (!entry.metrics.empty()) fonts.push_back(std::move(entry));
  };
  for (const std::u16string& file : files) {
    std::vector<BYTE> data;
    // A file that cannot be read or parsed is passed over and does not fail the call.
    if (!ReadWholeFile(file, &data)) continue;
    std::string title;
    std::vector<CVPFMFONT> cartridge;
    // The cartridge form is tried first because it has a signature to test, which a single record
    // lacks.
    if (ParsePcm(data.data(), data.size(), &title, &cartridge)) {
      for (const auto& font : cartridge) add(font);
      continue;
    }
    CVPFMFONT font;
    if (ParsePfm(data.data(), data.size(), &font)) add(font);
  }
  if ((path.empty() && !NewFontFilePath(hPrinter, &path)) || !WriteFileWhole(path, BuildFontFile(fonts))) return -1;
  std::u16string value = u"ExternalFontFile";
  // The size is in bytes and includes the terminator, as REG_SZ data requires.
  if (SetPrinterDataW(hPrinter, value.data(), REG_SZ, reinterpret_cast<LPBYTE>(path.data()),
                      (DWORD)((path.size() + 1) * sizeof(WCHAR))) != ERROR_SUCCESS) {
    DeleteFileW(path.c_str());
    return -1;
  }
  // Counts only the fonts added by this call. It is 0 when each one was unsuitable or already
  // there.
  return (int)(fonts.size() - cKept);
}

namespace {

// The printer's font file when it is one of ours (a ".UFF" under the
// spooler's "unifont" folder); empty otherwise.
std::u16string PrinterFontFilePath(HANDLE hPrinter) {
  WCHAR sz[257] = {};
  DWORD dwType = 0, cb = 0;
  std::u16string value = u"ExternalFontFile";
  if (hPrinter == nullptr ||
      GetPrinterDataW(hPrinter, value.data(), &dwType, reinterpret_cast<LPBYTE>(sz), 512, &cb) != ERROR_SUCCESS ||
      dwType != REG_SZ)
    return {};
  // The length is bounded because registry strings need not be terminated. The tests use a
  // lower-case copy, and the path is returned as it was stored.
  std::u16string path(sz, wcsnlen(sz, 256)), lower = path;
  CharLowerW(lower.data());
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, u".uff") == 0 &&
      lower.find(u"\\unifont\\") != std::u16string::npos)
    return path;
  return {};
}

}  // namespace

bool BReadFontMetricsFile(const std::u16string& path, std::vector<BYTE>* pData) {
  return pData != nullptr && ReadWholeFile(path, pData);
}

int IReadFontFileNames(HANDLE hPrinter, std::u16string* pPath, std::vector<std::u16string>* pNames) {
  if (pPath == nullptr || pNames == nullptr) return -1;
  pNames->clear();
  *pPath = PrinterFontFilePath(hPrinter);
  std::vector<BYTE> data;
  // -1 means there is no such file or it cannot be read, while 0 means it was read and lists no
  // fonts. *pPath is set in either case.
  if (pPath->empty() || !ReadWholeFile(*pPath, &data)) return -1;
  for (const CVINSTALLFONT& f : ReadInstalledFonts(data)) pNames->push_back(f.name);
  return (int)pNames->size();
}

int IWriteFontFile(HANDLE hPrinter, const std::vector<std::u16string>& keep, const std::vector<CVINSTALLFONT>& add,
                   std::u16string* pPath) {
  std::u16string path = PrinterFontFilePath(hPrinter);
  std::vector<CVINSTALLFONT> fonts;
  // With nothing to keep, the old file is not read, and its contents are replaced by the added
  // fonts alone.
  if (!path.empty() && !keep.empty()) {
    std::vector<BYTE> data;
    if (!ReadWholeFile(path, &data)) return -1;  // the fonts to keep cannot be read: nothing changes
    for (CVINSTALLFONT& f : ReadInstalledFonts(data))
      for (const std::u16string& k : keep)
        if (f.name == k) {
          fonts.push_back(std::move(f));
          // The font has been moved from, so a name listed twice in keep must not reach it again.
          break;
        }
  }
  for (const CVINSTALLFONT& f : add) {
    bool dup = false;
    for (const CVINSTALLFONT& have : fonts) dup = dup || lstrcmpiW(have.name.c_str(), f.name.c_str()) == 0;
    if (!dup && !f.metrics.empty()) fonts.push_back(f);
  }
  const bool fNew = path.empty();
  if ((fNew && !NewFontFilePath(hPrinter, &path)) || !WriteFileWhole(path, BuildFontFile(fonts))) return -1;
  // An existing file is rewritten under the same path, which the printer already names, so only a
  // new one has to be recorded.
  if (fNew) {
    std::u16string value = u"ExternalFontFile";
    if (SetPrinterDataW(hPrinter, value.data(), REG_SZ, reinterpret_cast<LPBYTE>(path.data()),
                        (DWORD)((path.size() + 1) * sizeof(WCHAR))) != ERROR_SUCCESS) {
      // The printer does not point to the new file, so it is removed rather than left behind.
      DeleteFileW(path.c_str());
      return -1;
    }
  }
  if (pPath != nullptr) *pPath = path;
  // The total now in the file, kept and added, unlike the result of IInstallFontFiles.
  return (int)fonts.size();
}

}  // namespace cvxui
