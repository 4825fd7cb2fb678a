// The renderer interface: every page output of the render plug-in goes
// through CRenderer and its device subclass CDeviceRenderer. The front end
// creates the renderers of a PDEV through the factory functions below, hands
// them the output buffer, page and band rectangles and the job and page
// boundaries; the drawing hooks hand them drawing slots.
//
// Coordinates: rectangles in band pixels, path points in 1/16 band pixel
// (POINTFIX). Records handed to a slot belong to the caller and live for one
// call; a renderer keeps a pointer to one only from a Begin slot to its End
// slot and never changes the caller's arrays.
//
// Pass protocol: BRUSHINFO, PENINFO and IMAGEINFO begin with a pass number.
// The caller sets it to 0 and before each pass increments it (the first pass
// is 1), calls the Begin slot, the drawing slots and the End slot, and
// repeats while the End slot returns TRUE. A Begin slot that does not return
// 2 (IBeginImage: that returns 0) ends the operation; the caller then draws
// another way or reports the failure. A device renderer asks for a second
// pass when the ROP4's two ROP3 bytes differ: pass 1 draws with the
// background ROP3 (second byte), pass 2 with the foreground ROP3 (low byte);
// a pass number above 1 never asks again.
//
// The factory builds the vector renderer (CV-GL/2 with PCL islands) or the
// raster renderer (PCL3 raster bands) as the main renderer, the bitmap
// renderer for bitmap mode and the scaling renderer for scaled jobs.
#pragma once


#include "commonrenderextn/imaging/clipenum.h"
#include "commonrenderextn/imaging/outputbuffer.h"
#include "commonrenderextn/imaging/pixelformat.h"
#include "platform/ddi/winddi.h"

class CColorContext;
class CImageSource;
class CRenderSettings;

// Capability flags (m_dwCaps).
enum : DWORD {
  RCAPS_BEZIERS = 0x001,
  RCAPS_ALTERNATEFILL = 0x002,
  RCAPS_WINDINGFILL = 0x004,
  RCAPS_WIDELINES = 0x008,
  RCAPS_STROKES = 0x010,
  RCAPS_COLORDITHER = 0x020,
  RCAPS_BLTS = 0x040,
  RCAPS_TEXT_IMAGES = 0x080,
  RCAPS_TRANSPARENT = 0x100,
};

struct BRUSHINFO {
  DWORD dwPass;
  DWORD dwColor;  // 0x00BBGGRR, converted
  void* pPattern;
  LONG xOrigin;
  LONG yOrigin;
  DWORD dwRop4;
  CColorContext* pColorContext;
  DWORD dwFillMode;  // 0 even-odd, 1 winding
};

struct PENINFO {
  BRUSHINFO brush;
  DWORD dwJoin;
  DWORD dwEnd;
  DWORD dwWidth;
  DWORD dwMiterLimit;  // thousandths
  DWORD dwStyle;
  DWORD cDashes;
  LONG* plDashes;
  BOOL fBeziers;
  LONG alDashes[20];
};

struct PATTERNQUERY {
  DWORD dwWidth;
  DWORD dwHeight;
  DWORD dwRotation;
  DWORD dwPixelType;
};

struct IMAGEINFO {
  BRUSHINFO brush;
  RECTL rclDest;
  DWORD dwSourceWidth;
  DWORD dwSourceHeight;
  DWORD dwEnlargeX;
  DWORD dwEnlargeY;
  DWORD dwMono;
  BYTE bPixelType;
  BOOL fMasked;
  DWORD dwRotation;
  BOOL fInvertMirror;
  BOOL fMirrorX;
  BOOL fMirrorY;
  BOOL fMergeStrips;
  DWORD dwTransparent;  // 0xFF000000 none
};

struct IMAGEDESC {
  RECTL rclSource;
  CImageSource* pSource;
  CImageSource* pUnstretched;
  CImageSource* pUnenlarged;
  void* pConversion;
  DWORD* pPalette;
  DWORD cPalette;
  BYTE bPixelType;
};

struct IMAGEBAND {
  DWORD dwWidth;
  DWORD dwHeight;
  RECTL rclDest;
  RECTL rclClip;
  CImageSource* pRows;
  CImageSource* pMask;
};

struct IMAGESOURCEBAND {
  IMAGEBAND* pBand;
  DWORD dwMagnification;
};

struct TEXTQUERY {
  ULONG iUniq;
  LONG cxCell;
  LONG cyCell;
  DWORD dwRotation;
  DWORD dwMode;
  DWORD dwMagnification;
};

struct GLYPHIMAGE {
  HGLYPH hGlyph;
  LONG x;
  LONG y;
  CImageSource* pRows;
  BOOL fMagnify;
  BOOL fCompress;
  DWORD dwMagnification;
};

class CImageStripMerger;

// Result of a Begin slot that takes the operation.
inline constexpr int kRenderTaken = 2;
// IBeginImage flags: the caller positions the source rows, the mask rows.
inline constexpr int kImageWantsSource = 2;
inline constexpr int kImageWantsMask = 4;
// Glyph modes of TEXTQUERY.
enum : DWORD { GLYPHMODE_OUTLINES = 0, GLYPHMODE_IMAGES = 1, GLYPHMODE_DOWNLOAD = 2 };

// True when the ROP4's two ROP3 bytes differ (two passes).
inline bool BRopsDiffer(DWORD dwRop4) { return (dwRop4 & 0xFF) != ((dwRop4 >> 8) & 0xFF); }
// The ROP3 a pass draws with: the background byte on pass 1, the foreground
// byte on every other pass.
inline DWORD DWRop3ForPass(DWORD dwRop4, DWORD dwPass) {
  return dwPass == 1 ? (dwRop4 >> 8) & 0xFF : dwRop4 & 0xFF;
}

// Grows *prcl to include *prclOther.
void VUnion(RECTL* prcl, const RECTL* prclOther);
// Integer pre-enlargement of an image: 1 and 1 except for 24-bit and grey
// images smaller than their destination (see IMAGEINFO dwEnlargeX/Y).
void VGetEnlargement(const SIZEL* pSource, const SIZEL* pDest, BYTE bPixelType, DWORD* pdwX, DWORD* pdwY);

class CRenderer {
 public:
  static constexpr DWORD kScratchPoints = 30;

  CRenderer();
  CRenderer(const CRenderer&) = delete;
  CRenderer& operator=(const CRenderer&) = delete;

  // slot 0
  virtual ~CRenderer();
  // slots 1 to 3
  virtual void VSetOutput(COutputBuffer* pOutput) { m_pOutput = pOutput; }
  virtual void VSetPageRect(const RECTL* prcl) {
    if (prcl != nullptr) m_rclPage = *prcl;
  }
  virtual BOOL BWriteOutput(const void* pv, DWORD cb) {
    return m_pOutput != nullptr ? m_pOutput->BWrite(pv, cb) : FALSE;
  }
  // slots 4 to 27
  virtual DWORD IQueryPatternFormat(PATTERNQUERY* pQuery) = 0;
  virtual int IBeginFillRects(BRUSHINFO* pBrush, DWORD cRects, RECTL* prcl) = 0;
  virtual void VFillRects(DWORD cRects, RECTL* prcl) = 0;
  virtual BOOL BEndFillRects() = 0;
  virtual int IBeginStroke(PENINFO* pPen, RECTL* prclClip, DWORD cPoints, POINTFIX* pptfx) = 0;
  virtual BOOL BEndStroke() = 0;
  virtual void VMoveTo(POINTFIX* pptfx) = 0;
  virtual void VCloseFigure() = 0;
  virtual void VLineTo(DWORD cPoints, POINTFIX* pptfx) = 0;
  virtual void VBezierTo(DWORD cPoints, POINTFIX* pptfx) = 0;
  virtual int IBeginFill(BRUSHINFO* pBrush, RECTL* prclClip, DWORD cPoints, POINTFIX* pptfx) = 0;
  virtual BOOL BEndFill() = 0;
  virtual int IBeginStrokeAndFill(PENINFO* pPen, BRUSHINFO* pBrush, RECTL* prclClip, DWORD cPoints,
                                  POINTFIX* pptfx) = 0;
  virtual BOOL BEndStrokeAndFill() = 0;
  virtual int IPrepareImage(IMAGEINFO* pInfo) = 0;
  virtual int IBeginImage(IMAGEDESC* pSource, IMAGEDESC* pMask, IMAGEINFO* pInfo) = 0;
  virtual BOOL BEndImage() = 0;
  virtual void VDrawImageBand(IMAGEBAND* pBand) = 0;
  virtual void VQueryTextMode(TEXTQUERY* pQuery) = 0;
  virtual int IBeginText(BRUSHINFO* pBrush, TEXTQUERY* pQuery, RECTL* prclClip) = 0;
  virtual int IDrawGlyph(HGLYPH hGlyph, LONG x, LONG y) = 0;
  virtual void VDownloadGlyph(GLYPHIMAGE* pGlyph) = 0;
  virtual void VDrawImageSource(IMAGESOURCEBAND* pBand) = 0;
  virtual int VEndText() = 0;

  void VGetPageRect(RECTL* prcl) const {
    if (prcl != nullptr) *prcl = m_rclPage;
  }
  DWORD DWCaps() const { return m_dwCaps; }

  // Point scratch array of the translation layer (kScratchPoints usable).
  POINTL* PScratchPoints() const { return m_pptScratch; }
  DWORD DWScratchCapacity() const { return m_pptScratch != nullptr ? kScratchPoints : 0; }
  // The clip of the current drawing call: the drawing hooks set its bounds
  // and CLIPOBJ and hand it to the translation layer.
  CClipEnumerator clip;
  // Pending merged image strips (created, drawn and deleted by the
  // translation layer).
  CImageStripMerger* pStrips = nullptr;

 protected:
  RECTL m_rclPage = {};
  COutputBuffer* m_pOutput = nullptr;
  POINTL* m_pptScratch = nullptr;
  DWORD m_dwCaps = 0;
};

class CDeviceRenderer : public CRenderer {
 public:
  // slots 28 to 31
  virtual void VBeginJob() = 0;
  virtual void VEndJob() = 0;
  virtual BOOL BBeginPage(DWORD dwPage) = 0;
  virtual BOOL BEndPage(DWORD dwCopies, BOOL fEject) = 0;

  void VSetDocName(LPCWSTR pszName);
  LPCWSTR PszDocName() const { return m_szDocName; }

 protected:
  WCHAR m_szDocName[145] = {};
};

// Holds a band bitmap and replays it as an image into another renderer.
class CBitmapRenderer : public CDeviceRenderer {
 public:
  virtual void VTakeBandSurface(SURFOBJ* pso) = 0;
  virtual BOOL BRenderBand(CRenderer* pTarget, CColorContext* pContext) = 0;
};

// Multiplies all coordinates by the scale divisor and forwards every slot.
class CScalingRenderer : public CDeviceRenderer {
 public:
  virtual void VSetTarget(CRenderer* pTarget) = 0;
};

// Ends and frees the renderer's current drawing context, writing what it holds.
void VEndDrawContext(CRenderer* pRenderer);

// ---- the factory
CDeviceRenderer* PCreateVectorRenderer(CRenderSettings* pSettings);
CDeviceRenderer* PCreateRasterRenderer(CRenderSettings* pSettings);
CBitmapRenderer* PCreateBitmapRenderer(CRenderSettings* pSettings, DWORD dwPixelFormat);
CScalingRenderer* PCreateScalingRenderer(CRenderSettings* pSettings);

