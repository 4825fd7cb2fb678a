// Pixel formats of the rendering engine, in two forms:
// - the one-byte pixel types of images, glyphs and band bitmaps, the row
//   blocks in which image sources hand rows out, and the pixel converter
//   that turns rows of one type into another through a palette, a colour
//   translation or a colour context;
// - the pixel-layout descriptors and the row-filter interface of the raster
//   filters (format converter, block-merge stage, CVA2 codec and their
//   pipeline), plus the format converter itself.
//
// A pixel of a 32-bit layout is one little-endian word whose lowest byte is
// the first channel in memory; the X byte of such a word is always 0.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "platform/base/wintypes.h"

static_assert(std::endian::native == std::endian::little, "the raster filters handle pixels as little-endian words");

class CColorContext;
struct XLATEOBJ;

// ---- pixel types

// Pixel types of images and band bitmaps (one byte). Read as a source every
// type gives a colour 0x00BBGGRR; only 24BPP, 32BPP, RGB24 and GREY8 can be
// written as a target.
enum : BYTE {
  PIXTYPE_1BPP = 1,       // indexed, most significant bit first
  PIXTYPE_4BPP = 2,       // indexed, high nibble first
  PIXTYPE_8BPP = 3,       // indexed
  PIXTYPE_16BPP = 4,      // 16-bit device colour, through the colour translation
  PIXTYPE_24BPP = 5,      // bytes blue, green, red
  PIXTYPE_32BPP = 6,      // 32-bit device colour, through the colour translation
  PIXTYPE_RGB24 = 128,    // bytes red, green, blue
  PIXTYPE_GREY8 = 129,    // grey; written as the low byte of the colour
  PIXTYPE_PLANES3 = 130,  // three planes of 1 bit: red, green, blue
  PIXTYPE_PLANES4 = 131,  // one plane of 1 bit, read as white
};

class CPixelFormat {
 public:
  explicit CPixelFormat(BYTE bType = 0) : m_bType(bType) {}
  // Bits of one pixel (of one plane): 1, 4, 8, 16, 24 or 32; 0 for an
  // unknown type.
  int IGetBitsPerPixel() const { return IBitsPerPixel(m_bType); }
  BYTE IGetType() const { return m_bType; }
  static int IBitsPerPixel(BYTE bType);

 private:
  BYTE m_bType;
};

// A block of rows as an image source hands it out. A stride of 0 repeats
// the same row; a negative stride runs downward in memory.
struct ROWBLOCK {
  LONG lStride;
  DWORD cRows;
  DWORD cPlanes;  // 1 to 4
  BYTE* apbPlanes[4];  // first byte of the first row of each plane
};

// Converts rows of one pixel type into another: through the palette for
// indexed types, through the colour translation for 16- and 32-bit device
// colours, and through the colour context's table (when there is one) for
// every colour on its way to the target.
class CPixelConverter {
 public:
  // Direct colour: 24BPP, RGB24, GREY8, and PLANES3 without a context.
  CPixelConverter(BYTE bSourceType, CColorContext* pContext);
  // Indexed types 1BPP, 4BPP and 8BPP. Indexes the palette does not hold
  // read as white.
  CPixelConverter(BYTE bSourceType, const DWORD* pPalette, DWORD cPalette);
  // 16BPP and 32BPP device colours.
  CPixelConverter(BYTE bSourceType, CColorContext* pContext, XLATEOBJ* pxlo);

  // Converts the rows of the source block (cRows of them, cPixels pixels
  // each) into the destination block, of which only the stride and the
  // first plane are used. Rows are converted in order, so the destination
  // may lie one row before the source in the same buffer (a source buffer
  // conversion in place).
  void VConvertRows(ROWBLOCK* pDest, const ROWBLOCK* pSource, DWORD cPixels) const;
  // Bits of one pixel of the target type.
  int ITargetBits() const { return CPixelFormat::IBitsPerPixel(bTargetType); }

  BYTE bSourceType;
  BYTE bTargetType = PIXTYPE_RGB24;  // the creator stores the wanted type
  CColorContext* pContext = nullptr;
  const DWORD* pPalette = nullptr;
  DWORD cPalette = 0;
  XLATEOBJ* pxlo = nullptr;
};

// ---- raster filter layouts

// One channel of a pixel: letter R, G, B, X (filler), C, M, Y, K or I.
struct PIXELCOMPONENT {
  CHAR chChannel;
  INT iBits;
  INT iPlaneMajor;
  INT iResX;
  INT iResY;
};

class CPixelFormatDesc {
 public:
  // Empty descriptor: no components, iPlanar -1, iLayout 0.
  CPixelFormatDesc() = default;
  CPixelFormatDesc(const PIXELCOMPONENT* pComponents, DWORD cComponents, INT iPlanar, INT iLayout);

  // Same components (letter, bits, plane-major flag; resolutions are not
  // compared) in the same order, same planar and layout words.
  BOOL BEquals(const CPixelFormatDesc& other) const;
  DWORD DWBitsPerPixel() const;
  BOOL BIsIntensity() const;
  // TRUE for light-adding layouts (intensity, or pixel-interleaved with an
  // R, G or B channel): their paper white is all bits set.
  BOOL BIsAdditive() const;

  DWORD DWComponents() const { return static_cast<DWORD>(m_components.size()); }
  const PIXELCOMPONENT& Component(DWORD i) const { return m_components[i]; }
  void VAppend(const PIXELCOMPONENT& c) { m_components.push_back(c); }

  INT iPlanar = -1;
  INT iLayout = 0;

 private:
  std::vector<PIXELCOMPONENT> m_components;
};

// The six built-in layouts (8 bits per channel, pixel-interleaved).
extern const CPixelFormatDesc g_fmtBGR;   // B, G, R
extern const CPixelFormatDesc g_fmtRGB;   // R, G, B
extern const CPixelFormatDesc g_fmtBGRX;  // B, G, R, X: white 0x00FFFFFF
extern const CPixelFormatDesc g_fmtXRGB;  // X, R, G, B: white 0xFFFFFF00
extern const CPixelFormatDesc g_fmtCMYK;  // C, M, Y, K: white 0
extern const CPixelFormatDesc g_fmtKCMY;  // K, C, M, Y: white 0

// Base of the parameter objects handed to BInit of the filters; each filter
// takes its own derived record and refuses any other.
class CFilterParams {
 public:
  virtual ~CFilterParams() = default;
};

// A row filter: rows go in with IPushRow, finished rows come out, oldest
// first, with PPopRow.
class CRowFilter {
 public:
  virtual ~CRowFilter() = default;
  // The most output bytes one row of cbIn input bytes can produce.
  virtual DWORD DWOutputBound(DWORD cbIn) const = 0;
  // Prepares the filter for rows of cPixels pixels of the given layout;
  // fEncode TRUE encodes rows for the printer, FALSE decodes encoded rows.
  // FALSE when the layout or the parameters are not supported or memory is
  // short.
  virtual BOOL BInit(BOOL fEncode, const CPixelFormatDesc& fmt, DWORD cPixels, const CFilterParams* pParams) = 0;
  // Hands one row to the filter. *pcReady receives the number of rows that
  // may be taken out now and *pdwCode 7 when encoding. 0 when the row was
  // taken; a negative value when it was refused (filter not set up, or the
  // rows already held must be taken out first).
  virtual INT IPushRow(const BYTE* pbRow, DWORD dwReserved, DWORD cbRow, DWORD* pcReady, DWORD* pdwCode) = 0;
  // Takes out the oldest finished row; its bytes stay valid until the filter
  // is next pushed or popped. NULL with a count of 0 when no row waits.
  virtual const BYTE* PPopRow(DWORD* pcb) = 0;
  virtual DWORD DWPendingRows() const = 0;
  // Frees the filter's buffers.
  virtual BOOL BRelease() = 0;
};

// First stage of the pipeline: turns rows of one of the six layouts into
// rows of 32-bit pixel words of the matching working layout.
class CRowFormatConverter {
 public:
  virtual ~CRowFormatConverter() = default;
  BOOL BInit(const CPixelFormatDesc& fmtIn, DWORD cPixels, const CFilterParams* pParams);
  // Converts one row of cPixels input pixels. The second form reads at most
  // cbIn bytes; pixels the input does not hold come out as paper white.
  void VConvert(const BYTE* pbIn, DWORD* pdwOut) const;
  void VConvert(const BYTE* pbIn, DWORD cbIn, DWORD* pdwOut) const;
  DWORD DWInputRowBytes() const;
  DWORD DWOutputRowBytes() const;
  void VGetOutputFormat(CPixelFormatDesc& fmt) const;
  BOOL BRelease() { return TRUE; }

  // The conversions, for a row of n pixels with cbPixel (3 or 4) input bytes
  // per pixel.
  static void VConvertBgrToBgrx(const BYTE* pbIn, DWORD cbPixel, DWORD n, DWORD* pdwOut);
  static void VConvertRgbToXrgb(const BYTE* pbIn, DWORD cbPixel, DWORD n, DWORD* pdwOut);
  static void VCopyFourChannel(const BYTE* pbIn, DWORD cbPixel, DWORD n, DWORD* pdwOut);
  // n pixels of three bytes b0, b1, b2 into words ((b0 | b1 << 8 | b2 << 16)
  // << shift) & mask, shift 0 or 8.
  static void VExpandPixels(const BYTE* pbIn, DWORD n, DWORD* pdwOut, int shift, DWORD mask);
  // VExpandPixels that also finds the ink of the row, a word other than
  // `mask` (paper white): it sets bit g % 64 of pqwInk[g / 64] where pixels
  // [kInkGroup g, kInkGroup (g + 1)) hold ink, and returns whether it set any.
  // pqwOutInk, when given, holds such bits for what pdwOut holds already
  // (a clear bit: its group is paper white there): a group of paper white
  // over paper white may be left as it is (the stores are what the
  // expansion waits for).
  static constexpr DWORD kInkGroup = 32;
  static bool BExpandPixelsFindingInk(const BYTE* pbIn, DWORD n, DWORD* pdwOut, int shift, DWORD mask,
                                      uint64_t* pqwInk, const uint64_t* pqwOutInk = nullptr);

  struct ROW;  // one row of the conversion table

 private:
  const ROW* m_pRow = nullptr;
  DWORD m_cPixels = 0;
};

// The layout pairs (input, working layout) that the converter and the
// pipeline negotiate over, in their order of preference.
struct FORMATPAIR {
  const CPixelFormatDesc* pfmtIn;
  const CPixelFormatDesc* pfmtWork;
};
const FORMATPAIR* PFindFormatPair(const CPixelFormatDesc& fmtIn);

// Paper white of a 32-bit layout (0x00FFFFFF, 0xFFFFFF00, or 0 for inks).
DWORD DWWhiteWord(const CPixelFormatDesc& fmt);
