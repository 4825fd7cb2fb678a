// Colour tables: three 1-D adjustment curves built from percentages in 12-bit
// fixed point, and optionally a 3-D look-up grid (17 nodes per dimension) read
// from a "CIS " colour-table file, converting RGB to device RGB or to CMYK
// with trilinear interpolation and a 4096-entry result cache.
//
// Colours are 0x00BBGGRR (red in the low byte); a CMYK result is packed
// 0xKKYYMMCC (cyan in the low byte).
//
// The "CIS " file: a directory of 64 big-endian 32-bit offsets at 0 (entry s:
// table set s, entry s + n: its grey curve block, n being the caller's
// directory distance); each table set is a 512-byte header followed by its
// grid tables. Header fields (16-bit, in the byte order the signature shows):
// 0 signature 0x43495320 ("CIS " big-endian, " SIC" little-endian), 6 grid
// points [4 tables][4 dimensions], 50 table count (3 RGB, 4 CMYK), 52
// dimension count, 56 data kind per table (2: the first dimension is stored
// one bit per point). Node (r, g, b) of a table is at r*P0*P1 + g*P1 + b.
#pragma once

#include "commonrenderextn/imaging/filestream.h"
#include "platform/base/wintypes.h"

struct COLORADJUST {
  SHORT sGamma;     // percentages, 100 = unchanged
  SHORT sContrast;
  SHORT sRedGain;
  SHORT sGreenGain;
  SHORT sBlueGain;
};

inline constexpr COLORADJUST kDefaultColorAdjust = {100, 100, 100, 100, 100};

// Loader status codes.
enum : SHORT {
  COLORTABLE_OK = 0,
  COLORTABLE_NO_MEMORY = 2,
  COLORTABLE_BAD_FILE = 4,  // bad selector, bad or truncated file, unusable table set
};

struct COLORCACHEENTRY {
  DWORD dwKey;
  DWORD dwValue;
};

struct CColorTable {
  static constexpr DWORD kCacheEntries = 4096;
  static constexpr DWORD kGridPoints = 17;
  static constexpr DWORD kGridSize = kGridPoints * kGridPoints * kGridPoints;
  static constexpr DWORD kHeaderSize = 512;
  static constexpr DWORD kDirectorySize = 256;
  static constexpr DWORD kGreyBlockSize = 256;
  static constexpr DWORD kSignature = 0x43495320;

  WORD cRef = 0;
  DWORD* pdwRedStride = nullptr;
  DWORD* pdwGreenStride = nullptr;
  BYTE* apbGrid[4] = {};
  BYTE* pbGreyBlock = nullptr;
  WORD wGridDepth = 0;   // log2 of the grid's points per dimension; 0 = curves only
  WORD wTableCount = 0;  // 3 (RGB), 4 (CMYK) or 0 without a grid
  BYTE abCurve[3][256] = {};  // red, green, blue
  COLORCACHEENTRY* pCache = nullptr;
  // The grids interleaved, node by node (four bytes a node, the fourth 0 in
  // a three-table set), made at the first conversion that misses the cache,
  // so that one load gives a node's values in every table. Freed with the
  // grids.
  BYTE* pbNodes = nullptr;

  // RGB to device RGB, in place (the colour is masked to 24 bits first).
  void VConvertRgb(DWORD* pdwColor);
  // RGB to packed CMYK, in place.
  void VConvertRgbToCmyk(DWORD* pdwColor);
};

// Loads a table: curves from the context gamma and the adjustment record
// and, for a selector of 0 or more, table set `sSelector` of the open
// stream. A grey table (fGrey) keeps only its curves, with the set's grey
// curve block folded into the red curve. On any status but COLORTABLE_OK
// *ppTable is NULL and nothing stays allocated.
SHORT IColorTableLoad(CFileStream* pStream, WORD wGreyDistance, CColorTable** ppTable, SHORT sSelector,
                      SHORT sContextGamma, COLORADJUST adjust, WORD fGrey);
// Frees the grids, strides and grey block (grid depth 0); with fFreeObject
// also the object and *ppTable becomes NULL.
void VFreeColorTable(CColorTable** ppTable, BOOL fFreeObject);

// The fixed-point helpers behind the curves (exposed for tests).
namespace colortable {
extern const SHORT kLn[256];    // round(4096 * ln i), kLn[0] = 0
extern const LONG kExp[7];      // round(128 * e^(k - 0.875))
// e^(x / 4096) for a natural logarithm x in 1/4096, rounded; 0..255.
LONG LExp(LONG x);
// Builds the three curves into abCurve[3][256].
void VBuildCurves(BYTE abCurve[3][256], SHORT sContextGamma, const COLORADJUST& adjust);
}  // namespace colortable
