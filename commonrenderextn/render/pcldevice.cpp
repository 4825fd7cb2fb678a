/*
 * Turns drawing settings, glyph bitmaps, brush patterns and image rows into PCL escape sequences
 * and passes the bytes to the owner's BWrite through VWriteBytes. Cached members mirror the
 * printer's state, so a command sent around the setters leaves the cache wrong unless the matching
 * member is reset. An image runs as VConfigureImageData, VBeginRaster, one ICompressRow per plane
 * row, then VEndRaster. A downloaded glyph needs VDefineFont, VSelectFont and VDefineGlyph in that
 * order before VPrintChar. Cursor moves go through VMoveTo, which maps device pixels to PCL axes
 * and updates the position shared with the owner.
 */
#include "commonrenderextn/render/pcldevice.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "commonrenderextn/frontend/rendersettings.h"

namespace {

constexpr BYTE kEsc = 0x1B;
// Marks a palette entry whose printer value is unknown; a colour with a zero top byte never equals
// it, so the next write of that entry goes out.
constexpr DWORD kUnsetColor = 0xFFFFFFFF;
constexpr DWORD kGlyphBlockLimit = 32767;  // a download block stays below this

// Stores a 16-bit field, high byte first. The clamp admits both signed and unsigned fields: -1
// becomes FF FF, and 70000 is held at 65535 rather than wrapping to 4464.
void PutBe16(BYTE* pb, LONGLONG v) {
  const WORD w = WORD(std::clamp<LONGLONG>(v, -32768, 65535));
  pb[0] = BYTE(w >> 8);
  pb[1] = BYTE(w);
}

// Widens before negating, because the smallest LONG has no positive counterpart in 32 bits.
LONGLONG Abs(LONG v) { return v < 0 ? -LONGLONG(v) : LONGLONG(v); }

}  // namespace

// BSetup must not write anything: while this constructor runs the derived part does not exist yet,
// so BWrite cannot be called and VResetPaletteCache resolves to this class's version.
CRasterDevice::CRasterDevice() { BSetup(nullptr); }

CRasterDevice::~CRasterDevice() = default;

// The flag saves refilling 256 entries on repeated resets. Code that stores an entry must clear
// m_fAllUnset, as VSetPalette does, or a later reset would return early and leave stale colours in
// the cache.
void CRasterDevice::VResetPaletteCache() {
  if (m_fAllUnset) return;
  std::fill(std::begin(m_adwPalette), std::end(m_adwPalette), kUnsetColor);
  m_fAllUnset = TRUE;
}

// Writes nothing; it only puts the cache back to its starting values. The origin offset, relative
// mode, upward motion and maximum step are not touched, while the compression mode returns to none
// and has to be chosen again afterwards.
BOOL CRasterDevice::BSetup(CRenderSettings* pSettings) {
  if (pSettings != nullptr) {
    SIZEPAIR sz = {};
    pSettings->VGetPrintableSize(&sz);
    m_szPrintable = SIZE{sz.cx, sz.cy};
    m_fRotated = pSettings->IGetBandDirection() != 0;
    const LONG res = pSettings->QGetResolutionPair();
    // A resolution that does not fit the 16-bit member, or is zero or negative, becomes 300.
    m_wResolution = WORD(res > 0 && res <= 0xFFFF ? res : 300);
    m_dwHint = pSettings->DWGetCompressionHint() & 0xFFFF;
  } else {
    m_szPrintable = SIZE{0, 0};
    m_fRotated = FALSE;
    m_wResolution = 300;
    m_dwHint = 0;
  }
  m_lColorMode = 4;
  m_lBaseMode = 4;
  m_lBitsPerPixel = 0;
  m_lPlanes = 0;
  m_dwKey = 0;
  m_dwBaseKey = 0;
  m_cPalette = 256;
  m_lMethodSent = 255;
  m_lRasterState = 0;
  m_lFontSelected = -1;
  m_lFontId = -1;
  m_lPatternSelected = 255;
  m_lPatternId = -1;
  m_lRenderAlgorithm = 255;
  // The top byte is set, so a plain 24-bit colour never matches and the first foreground colour is
  // written. The key colour and both transparency flags instead start at real values, so asking
  // for those same values first writes nothing.
  m_dwForeground = 0xFF0000FF;
  m_dwKeyColor = 0xFFFFFF;
  m_fPatternTransparent = TRUE;
  m_fSourceTransparent = TRUE;
  m_szSource = SIZE{0, 0};
  m_szDest = SIZE{0, 0};
  m_cbRow = 0;
  m_cbGlyphRow = 0;
  m_cbPatternRow = 0;
  m_cHeld = 0;
  m_fPalettePushed = FALSE;
  // Cleared first so that the reset below really fills the cache instead of returning early.
  m_fAllUnset = FALSE;
  VResetPaletteCache();
  VFreePlanes();
  // The only place that clears the failure flag: after a failed VBeginRaster, further images are
  // dropped until the next set-up.
  m_fRasterFailed = FALSE;
  m_fAdaptive = FALSE;
  m_lCompression = PCLCOMP_NONE;
  m_fExplicit = FALSE;
  m_ptExplicit = POINTL{0, 0};
  return TRUE;
}

void CRasterDevice::VSetExplicitOrigin(const POINTL& pt) {
  m_ptExplicit = pt;
  m_fExplicit = TRUE;
}

// ---- writing

void CRasterDevice::VWriteF(const char* pszFormat, ...) {
  char sz[160];
  va_list args;
  va_start(args, pszFormat);
  const int cch = vsnprintf(sz, sizeof sz, pszFormat, args);
  va_end(args);
  if (cch <= 0) return;
  // vsnprintf returns the length the full text would have had, so the count is cut to the 159
  // characters that are really in the buffer.
  VWriteBytes(sz, DWORD(std::min<int>(cch, int(sizeof sz) - 1)));
}

void CRasterDevice::VWriteEsc(const char* pszText) {
  // the escape and its text in one write (most are a few letters)
  char sz[32];
  const size_t cch = strlen(pszText);
  // Up to 31 characters fit beside the escape byte; longer text takes two writes.
  if (cch < sizeof sz) {
    sz[0] = char(kEsc);
    memcpy(sz + 1, pszText, cch);
    VWriteBytes(sz, DWORD(cch + 1));
    return;
  }
  const BYTE esc = kEsc;
  VWriteBytes(&esc, 1);
  VWriteBytes(pszText, DWORD(cch));
}

// ---- simple settings

void CRasterDevice::VSetSourceTransparency(BOOL fTransparent) {
  // Normalised to TRUE or FALSE so that two different non-zero values do not count as a change.
  // The digit in the command is inverted: 0 means transparent, 1 opaque.
  fTransparent = fTransparent ? TRUE : FALSE;
  if (fTransparent == m_fSourceTransparent) return;
  m_fSourceTransparent = fTransparent;
  VWriteEsc(fTransparent ? "*v0N" : "*v1N");
}

void CRasterDevice::VSetPatternTransparency(BOOL fTransparent) {
  fTransparent = fTransparent ? TRUE : FALSE;
  if (fTransparent == m_fPatternTransparent) return;
  m_fPatternTransparent = fTransparent;
  VWriteEsc(fTransparent ? "*v0O" : "*v1O");
}

// Not cached, so each call writes the command.
void CRasterDevice::VSetLogicalOperation(DWORD dwRop3) { VWriteF("\x1b*l%dO", int(dwRop3 & 0xFF)); }

void CRasterDevice::VAnnounceRasterBytes(ULONGLONG cb) { VWriteF("\x1b-b%lluB", static_cast<unsigned long long>(cb)); }

void CRasterDevice::VSelectPattern(LONG lPattern) {
  if (lPattern == m_lPatternSelected) return;
  m_lPatternSelected = lPattern;
  VWriteF("\x1b*v%dT", int(lPattern));
}

void CRasterDevice::VSetPatternId(LONG lId) {
  if (lId == m_lPatternId) return;
  m_lPatternId = lId;
  // The selected pattern type refers to the current id, so a new id invalidates it; otherwise
  // VSelectPattern with the same type would write nothing and the new pattern would not be
  // selected.
  m_lPatternSelected = 255;
  VWriteF("\x1b*c%dG", int(lId));
}

// Returns to solid colour first, even when the colour itself is unchanged, since a pattern may
// have been selected in between. Red is the low byte: 0x00336699 is sent as 153, 102, 51.
void CRasterDevice::VSetForegroundColor(DWORD dwColor) {
  VSelectPattern(0);
  if (dwColor == m_dwForeground) return;
  m_dwForeground = dwColor;
  // Entry 0 is overwritten only between this push and the pop below, so the image palette and its
  // cache stay valid. The escapes are written directly because m_fPalettePushed tracks the
  // separate push made for images.
  VWriteEsc("*p0P");
  VWriteF("\x1b*v%da%db%dc0I\x1b*v0S", int(dwColor & 0xFF), int((dwColor >> 8) & 0xFF), int((dwColor >> 16) & 0xFF));
  VWriteEsc("*p1P");
}

void CRasterDevice::VSetKeyColor(DWORD dwColor) {
  if (dwColor == m_dwKeyColor) return;
  m_dwKeyColor = dwColor;
  VWriteF("\x1b*v%da%db%dcP", int(dwColor & 0xFF), int((dwColor >> 8) & 0xFF), int((dwColor >> 16) & 0xFF));
}

// Only one level is pushed however often this is called, so that a single VPopPalette restores the
// base palette.
void CRasterDevice::VPushPalette() {
  if (m_fPalettePushed) return;
  VWriteEsc("*p0P");
  m_fPalettePushed = TRUE;
}

void CRasterDevice::VPopPalette() {
  if (!m_fPalettePushed) return;
  VWriteEsc("*p1P");
  m_fPalettePushed = FALSE;
}

// Changed entries are chained into one escape sequence: lower-case 'i' continues it and upper-case
// 'I' ends it. Without pColors a grey ramp is loaded, entry i getting the value i in all three
// channels.
void CRasterDevice::VSetPalette(DWORD cColors, const DWORD* pColors, DWORD iFirst, BOOL fSwapRB) {
  VPushPalette();
  m_fAllUnset = FALSE;
  // The entries the printer's palette and our cache both hold.
  const DWORD limit = std::min<DWORD>(m_cPalette, 256);
  if (iFirst >= limit) return;
  // Cuts the count to what is left of the palette: with 16 entries, ten colours starting at 10
  // become six.
  cColors = std::min<DWORD>(cColors, limit - iFirst);
  bool fStarted = false;
  for (DWORD i = 0; i < cColors; ++i) {
    DWORD c = pColors != nullptr ? pColors[i] : (i & 255) * 0x010101u;
    if (pColors != nullptr && fSwapRB) c = (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF);
    const bool fLast = i + 1 == cColors;
    DWORD& cached = m_adwPalette[iFirst + i];
    // An unchanged entry is skipped, except the last one once a sequence has begun, because its
    // 'I' has to close the sequence. If only the first of three entries changed, the first and
    // third are sent; if none changed, nothing is.
    if (cached == c && !(fLast && fStarted)) continue;
    cached = c;
    if (!fStarted) VWriteEsc("*v");
    fStarted = true;
    VWriteF("%da%db%dc%d%c", int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), int(iFirst + i),
            fLast ? 'I' : 'i');
  }
}

void CRasterDevice::VSetSimpleColor(LONG lValue) {
  if (lValue == m_lColorMode) return;
  m_lColorMode = lValue;
  m_lBitsPerPixel = 1;
  m_lPlanes = lValue == -4 ? 4 : 3;
  // A zero key cannot match a real configuration, so the next VConfigureImageData is sent in full.
  m_dwKey = 0;
  VPushPalette();
  VResetPaletteCache();
  VWriteF("\x1b*r%dU", int(lValue));
}

// Bits per pixel, planes and palette size of a colour mode and key.
void CRasterDevice::VSetModeGeometry(LONG lMode, DWORD dwKey) {
  // Unpacks the key built by VConfigureImageData: index bits in the low byte, then the three plane
  // widths. Mode 3 with 8, 8, 8 gives 24 bits in one plane; mode 1 takes the index bits as the
  // pixel size. Other modes leave the geometry as it was.
  const LONG bits = LONG(dwKey & 0xFF), p1 = LONG(dwKey >> 8 & 0xFF), p2 = LONG(dwKey >> 16 & 0xFF),
             p3 = LONG(dwKey >> 24 & 0xFF);
  switch (lMode) {
    case 0:
    case 2: m_lBitsPerPixel = 1, m_lPlanes = 3; break;
    case 1: m_lBitsPerPixel = bits, m_lPlanes = 1; break;
    case 3: m_lBitsPerPixel = p1 + p2 + p3, m_lPlanes = 1; break;
    default: return;
  }
  m_cPalette = bits == 1 ? 2 : bits == 4 ? 16 : 256;
}

// Keeps two configurations: the base one, set with the palette popped, and a temporary one on the
// pushed level. Modes 0 and 2 are accepted only with 1-bit planes and 3 or 8 index bits; anything
// else is ignored without a write.
void CRasterDevice::VConfigureImageData(LONG lMode, LONG lBits, LONG lP1, LONG lP2, LONG lP3, BOOL fMakeBase) {
  if ((lMode == 0 || lMode == 2) && !(lP1 == 1 && lP2 == 1 && lP3 == 1 && (lBits == 3 || lBits == 8))) return;
  if (lMode < 0 || lMode > 3) return;
  const DWORD key = DWORD(lBits & 0xFF) | DWORD(lP1 & 0xFF) << 8 | DWORD(lP2 & 0xFF) << 16 | DWORD(lP3 & 0xFF) << 24;
  if (key == m_dwKey && lMode == m_lColorMode) return;
  m_dwKey = key;
  m_lColorMode = lMode;
  VSetModeGeometry(lMode, key);
  // A new configuration replaces the printer's palette, so the cached colours no longer describe
  // it.
  VResetPaletteCache();
  if (!fMakeBase) {
    // Going back to the base configuration needs no new command, since popping the palette brings
    // it back.
    if (key == m_dwBaseKey && lMode == m_lBaseMode) {
      VPopPalette();
      return;
    }
    VPushPalette();
  } else {
    // Popped before the command goes out, so that the configuration lands on the base level and
    // survives later pops.
    VPopPalette();
    m_dwBaseKey = key;
    m_lBaseMode = lMode;
  }
  if (lMode == 0 || lMode == 2) {
    const BYTE data[18] = {0,    BYTE(lMode), BYTE(lBits), BYTE(lP1), BYTE(lP2), BYTE(lP3), 0x00, 0xFF, 0x00,
                           0xFF, 0x00,        0xFF,        0,         0,         0,         0,    0,    0};
    VWriteEsc("*v18W");
    VWriteBytes(data, sizeof data);
  } else {
    const BYTE data[6] = {0, BYTE(lMode), BYTE(lBits), BYTE(lP1), BYTE(lP2), BYTE(lP3)};
    VWriteEsc("*v6W");
    VWriteBytes(data, sizeof data);
  }
}

void CRasterDevice::VSetSourceSize(LONG cx, LONG cy) {
  if (cx == m_szSource.cx && cy == m_szSource.cy) return;
  m_szSource = SIZE{cx, cy};
  // From twice the maximum step upwards (65534 with the default step) the height is left out and
  // only the width is sent, the upper-case letter ending the command there.
  if (LONGLONG(cy) >= 2 * LONGLONG(m_lMaxStep))
    VWriteF("\x1b*r%ldS", long(cx));
  else
    VWriteF("\x1b*r%lds%ldT", long(cx), long(cy));
}

void CRasterDevice::VSetDestinationSize(LONG cx, LONG cy) {
  if (cx == m_szDest.cx && cy == m_szDest.cy) return;
  m_szDest = SIZE{cx, cy};
  // Converts pixels to decipoints, 720 to the inch, rounding to nearest: at 300 dpi, 100 pixels
  // become (72000 + 150) / 300 = 240.
  const LONGLONG res = m_wResolution ? m_wResolution : 300;
  const LONGLONG dx = (LONGLONG(cx) * 720 + res / 2) / res, dy = (LONGLONG(cy) * 720 + res / 2) / res;
  VWriteF("\x1b*t%lldh%lldV", static_cast<long long>(dx), static_cast<long long>(dy));
}

void CRasterDevice::VSetRenderAlgorithm(LONG lValue) {
  lValue &= 0xFF;
  if (lValue == m_lRenderAlgorithm) return;
  m_lRenderAlgorithm = lValue;
  VWriteF("\x1b*t%dJ", int(lValue));
}

void CRasterDevice::VSetPatternReference(const POINTL& pt) {
  POINTL p = pt;
  const LONGLONG w = m_szPrintable.cx, h = m_szPrintable.cy;
  // A reference more than one page size outside the printable area falls back to 0, 0. The command
  // takes the cursor as its argument, so the call also changes the shared current position.
  if (p.x < -w || p.x > 2 * w || p.y < -h || p.y > 2 * h) p = POINTL{0, 0};
  VMoveTo(p);
  VWriteEsc("*pR");
}

void CRasterDevice::VWriteUnits() {
  const int res = m_wResolution ? m_wResolution : 300;
  VWriteF("\x1b&u%dD", res);
  VWriteF("\x1b*t%dR", res);
}

void CRasterDevice::VWriteMotionMode(BOOL fFlag) { VWriteEsc(fFlag ? "&a1N" : "&a0N"); }

void CRasterDevice::VEnterPcl() {
  VWriteEsc("%1A");
  // Brings the transparency in line with the owner's current mode, which may have changed while
  // the other language was active.
  VSetPatternTransparency(IGetPatternTransparency());
}

// Closes an open image first, since its rows cannot continue after a language change. Writes no
// language escape itself.
void CRasterDevice::VLeavePcl(BOOL fRestorePalette) {
  if (m_lRasterState != 0) VEndRaster();
  if (fRestorePalette && m_fPalettePushed) {
    VPopPalette();
    // After the pop the printer is back at the base configuration, so mode, key and geometry
    // follow it; the palette cache is cleared because it described the pushed level.
    m_lColorMode = m_lBaseMode;
    m_dwKey = m_dwBaseKey;
    VSetModeGeometry(m_lColorMode, m_dwKey);
    VResetPaletteCache();
  }
}

// ---- fonts and glyphs

void CRasterDevice::VSelectFont(LONG lId) {
  if (lId == m_lFontSelected) return;
  m_lFontSelected = lId;
  VWriteF("\x1b(%dX", int(lId));
}

BOOL CRasterDevice::BSetFontId(LONG lId) {
  if (lId == m_lFontId) return TRUE;
  m_lFontId = lId;
  VWriteF("\x1b*c%dD", int(lId));
  return FALSE;
}

// Sends the font header only when the id changes; repeating the call for the current id does
// nothing.
void CRasterDevice::VDefineFont(LONG lId, WORD wResolution) {
  if (BSetFontId(lId)) return;
  BYTE header[70] = {};
  header[1] = 0x44;
  header[2] = 0x14;
  header[3] = 2;
  header[13] = 1;
  header[15] = 2;
  PutBe16(header + 64, wResolution);
  PutBe16(header + 66, wResolution);
  VWriteEsc(")s70W");
  VWriteBytes(header, sizeof header);
  // Forces the next VSelectFont to write. That call is needed before VDefineGlyph, which takes its
  // font id from m_lFontSelected.
  m_lFontSelected = -1;
}

// Sends glyph data in download blocks below the block limit: each block
// carries whole records (rows or row records) while they fit; a record too
// large for one block is cut into pieces so the download always progresses.
void CRasterDevice::VWriteGlyphBlocks(const BYTE* pbHeader, DWORD cbHeader, const BYTE* pbData, DWORD cbData,
                                      const DWORD* pcbRecords, DWORD cRecords) {
  static const BYTE kContinuation[2] = {0x04, 0xFF};
  DWORD iRecord = 0, offsetInRecord = 0, pos = 0;
  bool fFirst = true;
  // The first pass runs even without data, so an empty glyph still gets its descriptor.
  while (fFirst || pos < cbData) {
    const BYTE* pbHead = fFirst ? pbHeader : kContinuation;
    const DWORD cbHead = fFirst ? cbHeader : 2;
    // Keeps head and data together at 32766 bytes or less: with the 16-byte descriptor the first
    // block has room for 32750, and a continuation with its 2-byte head for 32764.
    const DWORD room = kGlyphBlockLimit - 1 - cbHead;
    DWORD take = 0;
    if (offsetInRecord == 0) {
      while (iRecord < cRecords && take + pcbRecords[iRecord] <= room) take += pcbRecords[iRecord++];
    }
    if (take == 0 && iRecord < cRecords) {
      // The next record does not fit a block on its own: send a piece of it.
      const DWORD left = pcbRecords[iRecord] - offsetInRecord;
      // A 40000-byte record at the start goes out as 32750 and then 7250 bytes. While
      // offsetInRecord is not zero no whole records are added, so the tail gets a block of its
      // own.
      take = std::min(left, room);
      offsetInRecord += take;
      if (offsetInRecord == pcbRecords[iRecord]) {
        offsetInRecord = 0;
        ++iRecord;
      }
    }
    VWriteF("\x1b(s%ldW", long(cbHead + take));
    VWriteBytes(pbHead, cbHead);
    if (take) VWriteBytes(pbData + pos, take);
    pos += take;
    fFirst = false;
  }
}

void CRasterDevice::VDefineGlyph(DWORD dwCode, const SIZE& size, const POINTL& offset, const BYTE* pbBits,
                                 LONG lStride, LONG lScale, BOOL fCompressed) {
  const LONG cx = std::max<LONG>(size.cx, 0), cy = std::max<LONG>(size.cy, 0);
  const LONG scale = std::max<LONG>(lScale, 1);
  const LONGLONG rounded = (LONGLONG(cx) + 7) / 8 * 8;
  // Rows shorter than the glyph's width cannot be read: nothing is sent.
  if (cy > 0 && (pbBits == nullptr || LONGLONG(lStride) < rounded / 8)) return;
  m_cbGlyphRow = DWORD(rounded / 8);
  // Writes nothing when the font just defined is also the selected one.
  BSetFontId(m_lFontSelected);
  VWriteF("\x1b*c%dE", int(dwCode & 0xFF));
  BYTE desc[16] = {4, 0, 14, BYTE(fCompressed ? 2 : 1), 0, 0};
  PutBe16(desc + 6, offset.x);
  PutBe16(desc + 8, offset.y);
  PutBe16(desc + 10, LONGLONG(scale) * rounded);
  PutBe16(desc + 12, LONGLONG(scale) * cy);
  PutBe16(desc + 14, 0);

  std::vector<BYTE> data;
  std::vector<DWORD> records;
  // The leftmost pixel of a byte is its top bit, hence 7 - x % 8.
  auto pixel = [&](LONG row, LONG x) { return (pbBits[LONGLONG(row) * lStride + x / 8] >> (7 - x % 8)) & 1; };
  if (!fCompressed) {
    for (LONG r = 0; r < cy && pbBits != nullptr; ++r) {
      const BYTE* pb = pbBits + LONGLONG(r) * lStride;
      data.insert(data.end(), pb, pb + m_cbGlyphRow);
      records.push_back(m_cbGlyphRow);
    }
  } else {
    // Each compressed record is a repeat count followed by run lengths that alternate white and
    // black. prev and prevStart remember the last record so that equal rows can be folded into it.
    std::vector<BYTE> prev;
    size_t prevStart = 0;
    for (LONG r = 0; r < cy && pbBits != nullptr; ++r) {
      std::vector<BYTE> runs;
      LONG x = 0;
      int colour = 0;  // white first
      while (x < cx) {
        // Stays 0 when the row begins with black, which yields the zero-length white run that
        // keeps the alternation right.
        LONG n = 0;
        while (x < cx && pixel(r, x) == colour) ++x, ++n;
        LONGLONG len = LONGLONG(n) * scale;
        // A run length is one byte, so a longer run is split by an empty run of the other colour:
        // 300 pixels become 255, 0, 45. A run of exactly 255 needs no split.
        while (len > 255) {
          runs.push_back(255);
          runs.push_back(0);
          len -= 255;
        }
        runs.push_back(BYTE(len));
        colour ^= 1;
      }
      // An equal row only raises the count of the previous record: at scale 1, three equal rows
      // leave one record with count 2. When the count would pass 255 a new record starts.
      if (!records.empty() && runs == prev && data[prevStart] + scale <= 255) {
        data[prevStart] = BYTE(data[prevStart] + scale);
        continue;
      }
      prevStart = data.size();
      data.push_back(BYTE(scale - 1 <= 255 ? scale - 1 : 255));
      data.insert(data.end(), runs.begin(), runs.end());
      records.push_back(DWORD(runs.size() + 1));
      prev = std::move(runs);
    }
  }
  VWriteGlyphBlocks(desc, sizeof desc, data.data(), DWORD(data.size()), records.data(), DWORD(records.size()));
}

void CRasterDevice::VPrintChar(DWORD dwCode) {
  // a byte below 33 or above 127 goes through the transparent-print escape
  // (the escape and the byte in one write)
  const BYTE b = BYTE(dwCode);
  const BYTE sz[] = {kEsc, '&', 'p', '1', 'X', b};
  // Read as signed, bytes 128 to 255 are negative, so one comparison catches them together with
  // control codes and the space.
  if (static_cast<signed char>(b) < 33)
    VWriteBytes(sz, sizeof sz);
  else
    VWriteBytes(&b, 1);
}

// ---- user patterns

void CRasterDevice::VDownloadPatternHeader(LONG lId, const SIZE& size, BYTE bFormat, LONG lBits) {
  VSetPatternId(lId);
  if (lBits < 8) lBits = 1;
  const LONGLONG w = std::max<LONG>(size.cx, 0), h = std::max<LONG>(size.cy, 0);
  // Rows are padded to whole 16-bit words: ten 1-bit pixels take 2 bytes, five 24-bit pixels take
  // 16. Callers must supply rows of this length, which DWPatternRowBytes returns.
  m_cbPatternRow = DWORD(((LONGLONG(lBits) * w + 15) >> 4) << 1);
  BYTE header[12] = {bFormat, 0, BYTE(lBits), 0};
  PutBe16(header + 4, h);
  PutBe16(header + 6, w);
  DWORD cbHeader = 8;
  // These two formats carry a resolution pair, making the header 12 bytes long instead of 8.
  if (bFormat == 20 || bFormat == 22) {
    PutBe16(header + 8, 300);
    PutBe16(header + 10, 300);
    cbHeader = 12;
  }
  VWriteF("\x1b*c%lldW", static_cast<long long>(cbHeader + h * m_cbPatternRow));
  VWriteBytes(header, cbHeader);
}

void CRasterDevice::VWritePatternRow(const BYTE* pbRow) {
  if (pbRow != nullptr && m_cbPatternRow) VWriteBytes(pbRow, m_cbPatternRow);
}

// ---- raster images

void CRasterDevice::VFreePlanes() {
  for (PLANEBUF& p : m_planes) p = PLANEBUF{};
}

// Colour configuration and compression mode must be set before this call, as row size, plane count
// and encoder are fixed here for the whole image. An image still open is ended first.
void CRasterDevice::VBeginRaster(const SIZE& srcIn, const SIZE& dstIn, BOOL fAnnounce) {
  if (m_fRasterFailed) return;
  if (m_lRasterState != 0) VEndRaster();
  SIZE src = srcIn, dst = dstIn;
  // On a rotated page sizes are swapped into PCL orientation, so the caller's rows must already
  // run along the PCL x axis.
  if (m_fRotated) {
    std::swap(src.cx, src.cy);
    std::swap(dst.cx, dst.cy);
  }
  src.cx = std::max<LONG>(src.cx, 0);
  src.cy = std::max<LONG>(src.cy, 0);
  // The method-10 encoder takes 24-bit pixel rows only; other layouts fall
  // back to the automatic choice between the byte methods.
  m_fAdaptive = m_lCompression == PCLCOMP_ADAPTIVE && m_lBitsPerPixel == 24 && m_lPlanes == 1;
  if (m_fAdaptive) m_adaptive.VSetup(src, dst, m_dwHint, 0);
  // Whole bytes per plane row, worked out in 64 bits so that a huge width is caught below instead
  // of wrapping: ten 1-bit pixels give 2 bytes.
  const ULONGLONG n64 = (ULONGLONG(std::max<LONG>(m_lBitsPerPixel, 0)) * ULONGLONG(src.cx) + 7) / 8;
  if (n64 >= 0x7FFFFFF0ull) {
    m_fRasterFailed = TRUE;
    return;
  }
  m_cbRow = DWORD(n64);
  const LONG planes = std::clamp<LONG>(m_lPlanes, 0, 4);
  for (LONG i = 0; i < planes; ++i) {
    DWORD extra = 0;
    if (m_fAdaptive) {
      const DWORD px = m_cbRow / 3;
      extra = px < 3 ? 2 : (px - 2) / 255 + 2;
      // Enlarges the slack to the encoder's own bound. The comparison comes first because the
      // subtraction is unsigned and would wrap below zero.
      extra = std::max<DWORD>(extra, CAdaptiveCompressor::DWOutputBound(px) > m_cbRow + 1
                                         ? CAdaptiveCompressor::DWOutputBound(px) - m_cbRow - 1
                                         : 0);
    }
    const DWORD need = m_cbRow + 1 + extra;
    PLANEBUF& p = m_planes[i];
    // Buffers are kept between images and replaced only when too small.
    if (p.cbCapacity < need) {
      p.pbOut.reset(new (std::nothrow) BYTE[need]);
      p.pbSeed.reset(new (std::nothrow) BYTE[need]);
      if (!p.pbOut || !p.pbSeed) {
        p = PLANEBUF{};
        m_fRasterFailed = TRUE;
        return;
      }
      p.cbCapacity = need;
    }
    // The first delta row of an image is compared with an all-zero row, so the seed of the
    // previous image must not survive.
    std::memset(p.pbSeed.get(), 0, p.cbCapacity);
    p.cbLast = 0;
  }
  m_szImageSource = src;
  m_szImageDest = dst;
  // State 1 is an image at its own size, state 2 a scaled one; only the scaled one sends a
  // destination size and starts with mode 3.
  m_lRasterState = src.cx == dst.cx && src.cy == dst.cy ? 1 : 2;
  if (fAnnounce) VAnnounceRasterBytes(ULONGLONG(src.cy) * m_cbRow);
  VSetSourceSize(src.cx, src.cy);
  if (m_lRasterState == 2) VSetDestinationSize(dst.cx, dst.cy);
  m_cHeld = 0;
  VWriteF("\x1b*r%dA", m_lRasterState == 2 ? 3 : 1);
}

// Leaves the result in the plane's output buffer and its length in cbLast, overwriting the
// previous attempt. Method 0 records only the length, because VSendRow then sends the caller's row
// itself.
INT CRasterDevice::ICompress(const BYTE* pbRow, LONG lMethod, DWORD iPlane) {
  if (iPlane >= 4 || !m_planes[iPlane].pbOut) return 0;
  PLANEBUF& p = m_planes[iPlane];
  switch (lMethod) {
    case 1: p.cbLast = ICompressRunLength(pbRow, m_cbRow, p.pbOut.get()); break;
    case 2: p.cbLast = ICompressPackBits(pbRow, m_cbRow, p.pbOut.get()); break;
    case 3: p.cbLast = ICompressDeltaRow(pbRow, m_cbRow, p.pbOut.get(), p.pbSeed.get()); break;
    default: p.cbLast = INT(m_cbRow); break;
  }
  return p.cbLast;
}

INT CRasterDevice::ICompressRow(const BYTE* pbRow, DWORD iPlane) {
  if (m_fRasterFailed || m_lRasterState == 0 || pbRow == nullptr) return 0;
  if (m_fAdaptive) {
    m_adaptive.VAddRow(pbRow);
    // The method-10 encoder works on blocks of four rows, so three calls return 0 and the fourth
    // sends all four. VEndRaster flushes an incomplete block.
    if (++m_cHeld < 4) return 0;
    INT total = 0;
    PLANEBUF& p = m_planes[0];
    for (DWORD r = 0; r < 4; ++r) {
      p.cbLast = m_adaptive.IEncodeRow(r, p.pbOut.get(), p.cbCapacity);
      total += p.cbLast;
      VSendRow(nullptr, 10, 0);
    }
    m_cHeld = 0;
    return total;
  }
  const DWORD n = m_cbRow;
  LONG method;
  INT cb;
  switch (m_lCompression) {
    case PCLCOMP_ADAPTIVE:  // not a 24-bit image: the automatic choice
    case PCLCOMP_AUTO_SPARSE:
      // Accepts the first encoding that is small enough; its output is still in the buffer because
      // no further attempt follows. For a 480-byte row, delta must come below 30 bytes, method 2
      // below 120 and run-length at 480 or less; otherwise the row goes out raw.
      if ((cb = ICompress(pbRow, 3, iPlane)) < INT(n >> 4))
        method = 3;
      else if ((cb = ICompress(pbRow, 2, iPlane)) < INT(n >> 2))
        method = 2;
      else if ((cb = ICompress(pbRow, 1, iPlane)) <= INT(n))
        method = 1;
      else
        method = 0, cb = ICompress(pbRow, 0, iPlane);
      break;
    case PCLCOMP_AUTO_DENSE:
      // Same scheme with other limits: for 480 bytes, method 2 must come below 60, run-length
      // below 120 and delta at 480 or less.
      if ((cb = ICompress(pbRow, 2, iPlane)) < INT(n >> 3))
        method = 2;
      else if ((cb = ICompress(pbRow, 1, iPlane)) < INT(n >> 2))
        method = 1;
      else if ((cb = ICompress(pbRow, 3, iPlane)) <= INT(n))
        method = 3;
      else
        method = 0, cb = ICompress(pbRow, 0, iPlane);
      break;
    case 1:
    case 2:
    case 3:
      method = m_lCompression;
      // A fixed method also gives way to raw data when its result is longer than the row.
      if ((cb = ICompress(pbRow, method, iPlane)) > INT(n)) method = 0, cb = ICompress(pbRow, 0, iPlane);
      break;
    default: method = 0, cb = ICompress(pbRow, 0, iPlane); break;
  }
  VSendRow(pbRow, method, iPlane);
  return cb;
}

void CRasterDevice::VSendRow(const BYTE* pbRow, LONG lMethod, DWORD iPlane) {
  if (LONG(iPlane) >= m_lPlanes || iPlane >= 4 || !m_planes[iPlane].pbOut) return;
  PLANEBUF& p = m_planes[iPlane];
  // The method is named only when it changes; the lower-case 'm' keeps the sequence open for the
  // byte count that follows.
  if (lMethod != m_lMethodSent) {
    m_lMethodSent = lMethod;
    VWriteF("\x1b*b%dm", int(lMethod));
  } else {
    VWriteEsc("*b");
  }
  // 'V' passes a plane and keeps the row open, 'W' ends it. With three planes, 0 and 1 use 'V' and
  // 2 uses 'W', so planes have to arrive in ascending order.
  const bool fLast = LONG(iPlane) + 1 == m_lPlanes;
  const INT cb = lMethod == 0 ? INT(m_cbRow) : p.cbLast;
  VWriteF(fLast ? "%ldW" : "%ldV", long(cb));
  // The seed follows each row sent in a mode that may pick delta coding, whatever method this row
  // used, because the next delta row is measured against the row just printed.
  if (pbRow != nullptr &&
      (m_lCompression == 3 || m_lCompression == PCLCOMP_AUTO_DENSE || m_lCompression == PCLCOMP_AUTO_SPARSE ||
       (m_lCompression == PCLCOMP_ADAPTIVE && !m_fAdaptive)))
    std::memcpy(p.pbSeed.get(), pbRow, m_cbRow);
  if (cb > 0) VWriteBytes(lMethod == 0 ? pbRow : p.pbOut.get(), DWORD(cb));
}

void CRasterDevice::VFlushAdaptive() {
  if (!m_fAdaptive || m_cHeld == 0 || !m_planes[0].pbOut) return;
  PLANEBUF& p = m_planes[0];
  for (DWORD r = 0; r < m_cHeld; ++r) {
    p.cbLast = m_adaptive.IEncodeRow(r, p.pbOut.get(), p.cbCapacity);
    VSendRow(nullptr, 10, 0);
  }
  m_cHeld = 0;
}

void CRasterDevice::VEndRaster() {
  if (m_lRasterState == 0) return;
  // Held rows must go out before the end command, or up to three rows at the bottom of the image
  // would be lost.
  VFlushAdaptive();
  VWriteEsc("*rC");
  // The cursor ends below the image by its printed height, so the shared position moves along. On
  // a rotated page PCL y runs against device x, which is why x is reduced there.
  LONG h = m_lRasterState == 2 ? m_szImageDest.cy : m_szImageSource.cy;
  if (m_fUpward) h = -h;
  const POINTL* pc = PGetCurrentPosition();
  if (pc != nullptr) {
    POINTL c = *pc;
    if (m_fRotated)
      c.x -= h;
    else
      c.y += h;
    VSetCurrentPosition(&c);
  }
  // Makes the first row of the next image name its method again.
  m_lMethodSent = 255;
  m_lRasterState = 0;
}

// ---- positioning

void CRasterDevice::VDeviceToPcl(const POINTL& pt, POINTL* pOut, BOOL fRelative) {
  if (pOut == nullptr) return;
  if (fRelative) {
    const POINTL* pc = PGetCurrentPosition();
    const POINTL c = pc ? *pc : POINTL{0, 0};
    *pOut = m_fRotated ? POINTL{pt.y - c.y, c.x - pt.x} : POINTL{pt.x - c.x, pt.y - c.y};
    return;
  }
  if (!m_fRotated) {
    *pOut = POINTL{pt.x + m_ptOrigin.x, m_fExplicit ? pt.y : pt.y + m_ptOrigin.y};
  } else {
    const LONG e = m_fExplicit ? m_ptExplicit.x : m_szPrintable.cx - m_ptOrigin.x;
    *pOut = POINTL{pt.y + m_ptOrigin.y, e - pt.x};
  }
}

// The exact inverse of VDeviceToPcl, so a change to one needs the same change in the other: in the
// example there, (50, 2300) gives back (100, 50).
void CRasterDevice::VPclToDevice(const POINTL& pt, POINTL* pOut, BOOL fRelative) {
  if (pOut == nullptr) return;
  if (fRelative) {
    const POINTL* pc = PGetCurrentPosition();
    const POINTL c = pc ? *pc : POINTL{0, 0};
    *pOut = m_fRotated ? POINTL{c.x - pt.y, c.y + pt.x} : POINTL{c.x + pt.x, c.y + pt.y};
    return;
  }
  if (!m_fRotated) {
    *pOut = POINTL{pt.x - m_ptOrigin.x, m_fExplicit ? pt.y : pt.y - m_ptOrigin.y};
  } else {
    const LONG e = m_fExplicit ? m_ptExplicit.x : m_szPrintable.cx - m_ptOrigin.x;
    *pOut = POINTL{e - pt.y, pt.x - m_ptOrigin.y};
  }
}

void CRasterDevice::VMoveTo(const POINTL& pt) {
  const BOOL fSavedRelative = m_fRelative;
  POINTL d;
  VDeviceToPcl(pt, &d, m_fRelative);
  if (!m_fRelative) {
    // An absolute move works only for coordinates from 0 to the maximum step; all others are
    // reached from PCL 0, 0 by signed relative steps.
    if (d.x >= 0 && d.x <= m_lMaxStep && d.y >= 0 && d.y <= m_lMaxStep) {
      // (each glyph moves the cursor: written without a format string)
      char sz[48];
      char* e = sz;
      *e++ = char(kEsc), *e++ = '*', *e++ = 'p';
      // each number leaves room for the letter after it
      e = std::to_chars(e, sz + sizeof sz - 1, long(d.x)).ptr;
      *e++ = 'x';
      e = std::to_chars(e, sz + sizeof sz - 1, long(d.y)).ptr;
      *e++ = 'Y';
      VWriteBytes(sz, DWORD(e - sz));
      VSetCurrentPosition(&pt);
      return;
    }
    VWriteEsc("*p0x0Y");
    POINTL origin;
    VPclToDevice(POINTL{0, 0}, &origin, FALSE);
    // The current position must be the device point of PCL 0, 0 before the distance is computed,
    // since the relative conversion measures from it.
    VSetCurrentPosition(&origin);
    m_fRelative = TRUE;
    VDeviceToPcl(pt, &d, TRUE);
  }
  const char sx = d.x < 0 ? '-' : '+', sy = d.y < 0 ? '-' : '+';
  long long mx = Abs(d.x), my = Abs(d.y);
  // Splits the distance into steps of at most m_lMaxStep per axis. Going to (40000, 10) on an
  // upright page without origin writes +32767 and +10, then +7233 for x alone. A relative move of
  // zero distance writes nothing.
  while (mx > 0 || my > 0) {
    long long stepX = m_lMaxStep, stepY = m_lMaxStep;
    if (mx - stepX < 0) stepX = mx, mx = 0; else mx -= stepX;
    if (my - stepY < 0) stepY = my, my = 0; else my -= stepY;
    if (stepX == 0)
      VWriteF("\x1b*p%c%lldY", sy, stepY);
    else if (stepY == 0)
      VWriteF("\x1b*p%c%lldX", sx, stepX);
    else
      VWriteF("\x1b*p%c%lldx%c%lldY", sx, stepX, sy, stepY);
  }
  m_fRelative = fSavedRelative;
  VSetCurrentPosition(&pt);
}
