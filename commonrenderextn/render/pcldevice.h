// The PCL command device: writes the PCL part of a vector job's printer
// stream (cursor positioning, colour set-up, transparency and logical
// operations, user patterns, downloaded bitmap fonts and glyphs, and raster
// images with per-row compression). It remembers the last value of every
// setting and writes a command only when the value changes; an unset marker
// forces the next command out.
//
// The class is abstract: the page device derived from it supplies the byte
// sink (BWrite, every write here is tagged as PCL) and the current position
// it shares with the vector writer.
#pragma once

#include <memory>

#include "commonrenderextn/render/glwriter.h"
#include "commonrenderextn/render/rowcompress.h"
#include "platform/base/wintypes.h"

class CRenderSettings;

// Raster row compression chosen by the owner before an image.
enum : LONG {
  PCLCOMP_NONE = 0,
  PCLCOMP_RUNLENGTH = 1,
  PCLCOMP_TIFF = 2,
  PCLCOMP_DELTA = 3,
  PCLCOMP_AUTO_DENSE = 5,   // TIFF first, then run-length, then delta row
  PCLCOMP_AUTO_SPARSE = 6,  // delta row first, then TIFF, then run-length
  PCLCOMP_ADAPTIVE = 10,    // 24-bit rows through the method-10 encoder
};

class CRasterDevice {
 public:
  CRasterDevice();
  CRasterDevice(const CRasterDevice&) = delete;
  CRasterDevice& operator=(const CRasterDevice&) = delete;
  virtual ~CRasterDevice();

  // ---- supplied by the owner
  // Appends bytes of a language (OUTLANG_*); this class writes PCL only.
  virtual BOOL BWrite(const void* pv, DWORD cb, int iLanguage) = 0;
  virtual void VSetCurrentPosition(const POINTL* ppt) = 0;
  virtual const POINTL* PGetCurrentPosition() = 0;
  virtual int IGetPatternTransparency() = 0;
  // Marks every palette entry unset (nothing while all are unset already).
  virtual void VResetPaletteCache();

  // ---- set-up
  // Reads the printable size, band direction, resolution and compression
  // hint (defaults without settings: 0 x 0, upright, 300 dpi, hint 0) and
  // forgets every cached value. TRUE.
  BOOL BSetup(CRenderSettings* pSettings);
  void VSetExplicitOrigin(const POINTL& pt);
  void VSetOriginOffset(const POINTL& pt) { m_ptOrigin = pt; }
  void VSetCompressionMode(LONG lMode) { m_lCompression = lMode; }
  void VSetMaxStep(LONG lStep) { m_lMaxStep = lStep > 0 ? lStep : 1; }
  void VSetRelative(BOOL fRelative) { m_fRelative = fRelative; }
  void VSetUpwardMotion(BOOL fUp) { m_fUpward = fUp; }

  // ---- commands
  void VSetSourceTransparency(BOOL fTransparent);
  void VSetPatternTransparency(BOOL fTransparent);
  void VSetLogicalOperation(DWORD dwRop3);
  void VAnnounceRasterBytes(ULONGLONG cb);
  void VSelectPattern(LONG lPattern);
  void VSetPatternId(LONG lId);
  void VSetForegroundColor(DWORD dwColor);
  void VSetKeyColor(DWORD dwColor);
  // Writes the entries that differ from the cache as one combined command;
  // entries beyond the palette or the cache are left out.
  void VSetPalette(DWORD cColors, const DWORD* pColors, DWORD iFirst, BOOL fSwapRB);
  void VSetSimpleColor(LONG lValue);
  void VConfigureImageData(LONG lMode, LONG lBitsPerIndex, LONG lP1, LONG lP2, LONG lP3, BOOL fMakeBase);
  void VSetSourceSize(LONG cx, LONG cy);
  void VSetDestinationSize(LONG cx, LONG cy);
  void VSetRenderAlgorithm(LONG lValue);
  void VSetPatternReference(const POINTL& pt);
  void VWriteMotionMode(BOOL fFlag);
  // Names the units a PCL reader would otherwise assume: cursor positions
  // in device pixels (ESC "&u%dD") and raster pictures at the device
  // resolution (ESC "*t%dR"); both with the resolution in dpi.
  void VWriteUnits();
  void VEnterPcl();
  void VLeavePcl(BOOL fRestorePalette);

  // ---- fonts and glyphs
  void VSelectFont(LONG lId);
  // TRUE when the ID was current already (nothing written).
  BOOL BSetFontId(LONG lId);
  void VDefineFont(LONG lId, WORD wResolution);
  // A 1-bit glyph bitmap of size.cx x size.cy pixels, rows lStride bytes
  // apart, most significant bit first.
  void VDefineGlyph(DWORD dwCode, const SIZE& size, const POINTL& offset, const BYTE* pbBits, LONG lStride,
                    LONG lScale, BOOL fCompressed);
  void VPrintChar(DWORD dwCode);

  // ---- user patterns
  void VDownloadPatternHeader(LONG lId, const SIZE& size, BYTE bFormat, LONG lBitsPerPixel);
  void VWritePatternRow(const BYTE* pbRow);
  DWORD DWPatternRowBytes() const { return m_cbPatternRow; }

  // ---- raster images
  void VBeginRaster(const SIZE& src, const SIZE& dst, BOOL fAnnounce);
  // Compresses and sends one plane row of the current image; the encoded
  // length (0 while method-10 rows are held back; the four lengths added
  // when a block goes out).
  INT ICompressRow(const BYTE* pbRow, DWORD iPlane);
  INT ICompress(const BYTE* pbRow, LONG lMethod, DWORD iPlane);
  void VSendRow(const BYTE* pbRow, LONG lMethod, DWORD iPlane);
  void VEndRaster();

  // ---- positioning
  void VMoveTo(const POINTL& pt);
  void VDeviceToPcl(const POINTL& pt, POINTL* pOut, BOOL fRelative);
  void VPclToDevice(const POINTL& pt, POINTL* pOut, BOOL fRelative);

  // ---- state, for the owner
  LONG LColorMode() const { return m_lColorMode; }
  LONG LBitsPerPixel() const { return m_lBitsPerPixel; }
  LONG LPlanes() const { return m_lPlanes; }
  LONG LRasterState() const { return m_lRasterState; }
  DWORD DWRowBytes() const { return m_cbRow; }
  BOOL BRasterFailed() const { return m_fRasterFailed; }
  BOOL BRotated() const { return m_fRotated; }
  BOOL BPalettePushed() const { return m_fPalettePushed; }
  WORD WResolution() const { return m_wResolution; }
  DWORD DWKeyColor() const { return m_dwKeyColor; }

 protected:
  // printf-style command text, written as PCL.
  void VWriteF(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
  void VWriteEsc(const char* pszText);
  void VWriteBytes(const void* pv, DWORD cb) { BWrite(pv, cb, OUTLANG_PCL); }

 private:
  struct PLANEBUF {
    std::unique_ptr<BYTE[]> pbOut;
    std::unique_ptr<BYTE[]> pbSeed;
    DWORD cbCapacity = 0;
    INT cbLast = 0;
  };

  void VPushPalette();
  void VPopPalette();
  void VSetModeGeometry(LONG lMode, DWORD dwKey);
  void VFreePlanes();
  void VFlushAdaptive();
  void VWriteGlyphBlocks(const BYTE* pbHeader, DWORD cbHeader, const BYTE* pbData, DWORD cbData,
                         const DWORD* pcbRows, DWORD cRows);

  POINTL m_ptExplicit = {};
  BOOL m_fExplicit = FALSE;
  LONG m_lColorMode = 4;
  LONG m_lBitsPerPixel = 0;
  LONG m_lPlanes = 0;
  DWORD m_dwKey = 0;
  DWORD m_dwBaseKey = 0;
  DWORD m_cPalette = 256;
  DWORD m_adwPalette[256] = {};
  BOOL m_fAllUnset = FALSE;
  LONG m_lBaseMode = 4;
  BOOL m_fPalettePushed = FALSE;
  LONG m_lCompression = PCLCOMP_NONE;
  LONG m_lMethodSent = 255;
  LONG m_lRasterState = 0;
  BOOL m_fRelative = FALSE;
  WORD m_wResolution = 300;
  SIZE m_szSource = {};
  DWORD m_cbRow = 0;
  DWORD m_cbGlyphRow = 0;
  PLANEBUF m_planes[4];
  DWORD m_cHeld = 0;  // method-10 rows held back
  DWORD m_dwHint = 0;
  DWORD m_cbPatternRow = 0;
  BOOL m_fPatternTransparent = TRUE;
  BOOL m_fSourceTransparent = TRUE;
  LONG m_lMaxStep = 32767;
  BOOL m_fRotated = FALSE;
  POINTL m_ptOrigin = {};
  SIZE m_szPrintable = {};
  LONG m_lRenderAlgorithm = 255;
  LONG m_lFontSelected = -1;
  LONG m_lFontId = -1;
  LONG m_lPatternSelected = 255;
  LONG m_lPatternId = -1;
  BOOL m_fRasterFailed = FALSE;
  SIZE m_szDest = {};
  DWORD m_dwForeground = 0xFF0000FF;
  DWORD m_dwKeyColor = 0xFFFFFF;
  BOOL m_fUpward = FALSE;
  SIZE m_szImageSource = {};  // sizes of the open image, in PCL orientation
  SIZE m_szImageDest = {};
  BOOL m_fAdaptive = FALSE;   // the open image goes through the method-10 encoder
  CAdaptiveCompressor m_adaptive;
};
