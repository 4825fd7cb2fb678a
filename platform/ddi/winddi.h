// The graphics engine's driver interface: the objects a printer driver's
// drawing functions receive (SURFOBJ, CLIPOBJ, PATHOBJ, BRUSHOBJ, XLATEOBJ,
// STROBJ, FONTOBJ, XFORMOBJ, LINEATTRS), the functions that work on them,
// the engine's own drawing functions (Eng*), the records a driver fills when
// it is enabled (DRVENABLEDATA, GDIINFO, DEVINFO) and the function numbers
// and hook flags with which it tells the engine what it draws itself.
//
// Conventions the engine keeps:
// - Coordinates are device pixels; path points are 28.4 fixed point
//   (POINTFIX: 16 units per pixel, a whole value is a pixel centre). A
//   rectangle includes its left and top edge and excludes right and bottom.
// - Engine bitmaps are rows of pixels; pvScan0 is the first (top) row and
//   lDelta the signed distance to the next row, negative for bottom-up
//   bitmaps, whose pvBits (lowest address) is then the last row.
// - A device's colours follow the palette given in its DEVINFO: with PAL_RGB
//   a colour index is 0x00BBGGRR and 24-bit pixels are stored red, green,
//   blue; with PAL_BGR a colour is 0x00RRGGBB and pixels blue, green, red.
// - Objects handed to a driver function live for that call only; the
//   driver never frees them.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/wingdi.h"

// ------------------------------------------------------------ basic types
typedef ULONG FLONG;
typedef ULONG MIX;
typedef ULONG ROP4;
typedef ULONG HGLYPH;
typedef FLOAT FLOATL;
typedef LONG LDECI4;
// Entries of a DRVFN table; cast to and from the function's real type
// (`void (*)()` converts to any function pointer type without a warning).
typedef void (*PFN)();
typedef FLOAT FLOATOBJ;
typedef FLOAT* PFLOATOBJ;

CVX_DECLARE_HANDLE(HSURF);
CVX_DECLARE_HANDLE(HDEV);
CVX_DECLARE_HANDLE(DHPDEV);
CVX_DECLARE_HANDLE(DHSURF);
typedef HSURF HBM;

union FLOAT_LONG {
  FLOATL e;
  LONG l;
};
typedef FLOAT_LONG* PFLOAT_LONG;

struct POINTE {
  FLOATL x;
  FLOATL y;
};
struct POINTQF {
  LARGE_INTEGER x;
  LARGE_INTEGER y;
};
typedef POINTFIX* PPOINTFIX;

#define DDI_ERROR 0xFFFFFFFFu
#define HGLYPH_INVALID ((HGLYPH)-1)

// ------------------------------------------------------------ surfaces
#define BMF_1BPP 1
#define BMF_4BPP 2
#define BMF_8BPP 3
#define BMF_16BPP 4
#define BMF_24BPP 5
#define BMF_32BPP 6
#define BMF_4RLE 7
#define BMF_8RLE 8
#define BMF_JPEG 9
#define BMF_PNG 10

// EngCreateBitmap flags and fjBitmap
#define BMF_TOPDOWN 0x0001
#define BMF_NOZEROINIT 0x0002
#define BMF_DONTCACHE 0x0004
#define BMF_USERMEM 0x0008
#define BMF_KMSECTION 0x0010
#define BMF_NOTSYSMEM 0x0020
#define BMF_WINDOW_BLT 0x0040

#define STYPE_BITMAP 0
#define STYPE_DEVICE 1
// A device-format bitmap: the driver's (dhsurf set), or one the engine keeps
// without pixel memory a driver may address (dhsurf NULL), whose pixels the
// driver copies out with EngCopyBits.
#define STYPE_DEVBITMAP 3

struct SURFOBJ {
  DHSURF dhsurf;    // the driver's handle of a device-managed surface, NULL for engine bitmaps
  HSURF hsurf;
  DHPDEV dhpdev;    // the driver's PDEV of the device the surface is associated with
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;     // size of the pixel memory in bytes
  PVOID pvBits;     // lowest address of the pixel memory
  PVOID pvScan0;    // first (top) row
  LONG lDelta;      // bytes from one row to the next, negative for bottom-up bitmaps
  ULONG iUniq;      // changes whenever the pixels change; 0 = do not cache
  ULONG iBitmapFormat;
  USHORT iType;     // STYPE_*
  USHORT fjBitmap;  // BMF_TOPDOWN, BMF_DONTCACHE, ...
};
typedef SURFOBJ* PSURFOBJ;

// ------------------------------------------------------------ clipping
#define DC_TRIVIAL 0
#define DC_RECT 1
#define DC_COMPLEX 3

#define FC_RECT 1
#define FC_RECT4 2
#define FC_COMPLEX 3

#define TC_RECTANGLES 0
#define TC_PATHOBJ 2

#define OC_BANK_CLIP 1

#define CT_RECTANGLES 0u

#define CD_RIGHTDOWN 0x00000000u
#define CD_LEFTDOWN 0x00000001u
#define CD_RIGHTUP 0x00000002u
#define CD_LEFTUP 0x00000003u
#define CD_ANY 0x00000004u
#define CD_LEFTWARDS 0x00000001u
#define CD_UPWARDS 0x00000002u

struct CLIPOBJ {
  ULONG iUniq;
  RECTL rclBounds;    // bounds of the clip region (the part of the device that may be drawn)
  BYTE iDComplexity;  // DC_TRIVIAL (no clipping needed), DC_RECT, DC_COMPLEX
  BYTE iFComplexity;  // FC_RECT, FC_RECT4 (at most four rectangles), FC_COMPLEX
  BYTE iMode;         // TC_RECTANGLES
  BYTE fjOptions;
};
typedef CLIPOBJ* PCLIPOBJ;

struct ENUMRECTS {
  ULONG c;
  RECTL arcl[1];
};

// ------------------------------------------------------------ paths
#define PD_BEGINSUBPATH 0x00000001u
#define PD_ENDSUBPATH 0x00000002u
#define PD_RESETSTYLE 0x00000004u
#define PD_CLOSEFIGURE 0x00000008u
#define PD_BEZIERS 0x00000010u
#define PD_ALL (PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_RESETSTYLE | PD_CLOSEFIGURE | PD_BEZIERS)

#define PO_BEZIERS 0x00000001u
#define PO_ELLIPSE 0x00000002u
#define PO_ALL_INTEGERS 0x00000004u
#define PO_ENUM_AS_INTEGERS 0x00000008u

struct PATHOBJ {
  FLONG fl;       // PO_*
  ULONG cCurves;  // lines and Bezier curves in the path
};
typedef PATHOBJ* PPATHOBJ;

struct PATHDATA {
  FLONG flags;  // PD_*
  ULONG count;
  POINTFIX* pptfx;
};
typedef PATHDATA* PPATHDATA;

// A run of pixels of a line that lies inside the clip region, counted
// along the line's major axis from ptfxA (both ends included).
struct RUN {
  LONG iStart;
  LONG iStop;
};
struct CLIPLINE {
  POINTFIX ptfxA;
  POINTFIX ptfxB;
  LONG lStyleState;
  ULONG c;
  RUN arun[1];
};
typedef CLIPLINE* PCLIPLINE;

// ------------------------------------------------------------ line attributes
#define LA_GEOMETRIC 0x00000001u
#define LA_ALTERNATE 0x00000002u
#define LA_STARTGAP 0x00000004u
#define LA_STYLED 0x00000008u

#define JOIN_ROUND 0
#define JOIN_BEVEL 1
#define JOIN_MITER 2

#define ENDCAP_ROUND 0
#define ENDCAP_SQUARE 1
#define ENDCAP_BUTT 2

struct LINEATTRS {
  FLONG fl;                // LA_*
  ULONG iJoin;             // JOIN_* (geometric lines)
  ULONG iEndCap;           // ENDCAP_* (geometric lines)
  FLOAT_LONG elWidth;      // geometric: e, world units; cosmetic: l, pixels
  FLOATL eMiterLimit;
  ULONG cstyle;            // entries in pstyle
  PFLOAT_LONG pstyle;      // dash and gap lengths: geometric e (world units), cosmetic l (style units)
  FLOAT_LONG elStyleState;
};
typedef LINEATTRS* PLINEATTRS;

// ------------------------------------------------------------ transforms
#define GX_IDENTITY 0u
#define GX_OFFSET 1u
#define GX_SCALE 2u
#define GX_GENERAL 3u

#define XF_LTOL 0u
#define XF_INV_LTOL 1u
#define XF_LTOFX 2u
#define XF_INV_FXTOL 3u

struct XFORML {
  FLOATL eM11;
  FLOATL eM12;
  FLOATL eM21;
  FLOATL eM22;
  FLOATL eDx;
  FLOATL eDy;
};
typedef XFORML* PXFORML;

// x' = eM11 x + eM21 y + eDx, y' = eM12 x + eM22 y + eDy
struct XFORMOBJ {
  ULONG ulReserved;
};
typedef XFORMOBJ* PXFORMOBJ;

// ------------------------------------------------------------ brushes and colours
#define BR_DEVICE_ICM 0x00000001u
#define BR_HOST_ICM 0x00000002u
#define BR_CMYKCOLOR 0x00000004u
#define BR_ORIGCOLOR 0x00000008u

#define HS_DDI_MAX 6

#define FP_ALTERNATEMODE 1u
#define FP_WINDINGMODE 2u

// iSolidColor of a brush that is not solid (a pattern or hatch brush).
#define BRUSH_NOT_SOLID 0xFFFFFFFFu

struct BRUSHOBJ {
  ULONG iSolidColor;  // device colour of a solid brush, 0xFFFFFFFF for a pattern
  PVOID pvRbrush;     // the driver's realisation (BRUSHOBJ_pvAllocRbrush), NULL until realised
  FLONG flColorType;
};
typedef BRUSHOBJ* PBRUSHOBJ;

#define XO_TRIVIAL 0x00000001u
#define XO_TABLE 0x00000002u
#define XO_TO_MONO 0x00000004u
#define XO_FROM_CMYK 0x00000008u
#define XO_DEVICE_ICM 0x00000010u
#define XO_HOST_ICM 0x00000020u

#define XO_SRCPALETTE 1u
#define XO_DESTPALETTE 2u
#define XO_DESTDCPALETTE 3u
#define XO_SRCBITFIELDS 4u
#define XO_DESTBITFIELDS 5u

#define PAL_INDEXED 0x00000001u
#define PAL_BITFIELDS 0x00000002u
#define PAL_RGB 0x00000004u
#define PAL_BGR 0x00000008u
#define PAL_CMYK 0x00000010u

struct XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;    // XO_TRIVIAL, XO_TABLE, ...
  USHORT iSrcType;  // PAL_* of the source
  USHORT iDstType;  // PAL_* of the destination
  ULONG cEntries;   // entries of pulXlate (XO_TABLE)
  ULONG* pulXlate;  // source index -> destination colour
};
typedef XLATEOBJ* PXLATEOBJ;

struct BLENDOBJ {
  BLENDFUNCTION BlendFunction;
};
typedef BLENDOBJ* PBLENDOBJ;

typedef COLORADJUSTMENT* PCOLORADJUSTMENT;

// ------------------------------------------------------------ fonts and strings
#define FO_TYPE_RASTER 0x00000001u
#define FO_TYPE_DEVICE 0x00000002u
#define FO_TYPE_TRUETYPE 0x00000004u
#define FO_TYPE_OPENTYPE 0x00000008u
#define FO_SIM_BOLD 0x00002000u
#define FO_SIM_ITALIC 0x00004000u
#define FO_EM_HEIGHT 0x00008000u
#define FO_GRAY16 0x00010000u
#define FO_NOGRAY16 0x00020000u
#define FO_NOHINTS 0x00040000u
#define FO_NO_CHOICE 0x00080000u

// glyph modes (DrvGetGlyphMode, FONTOBJ_cGetGlyphs)
#define FO_HGLYPHS 0u
#define FO_GLYPHBITS 1u
#define FO_PATHOBJ 2u

#define FM_INFO_TECH_TRUETYPE 0x00000001u
#define FM_INFO_TECH_BITMAP 0x00000002u
#define FM_INFO_TECH_STROKE 0x00000004u
#define FM_INFO_TECH_OUTLINE_NOT_TRUETYPE 0x00000008u
#define FM_INFO_ARB_XFORMS 0x00000010u
#define FM_INFO_1BPP 0x00000020u
#define FM_INFO_4BPP 0x00000040u
#define FM_INFO_8BPP 0x00000080u
#define FM_INFO_16BPP 0x00000100u
#define FM_INFO_24BPP 0x00000200u
#define FM_INFO_32BPP 0x00000400u
#define FM_INFO_INTEGER_WIDTH 0x00000800u
#define FM_INFO_CONSTANT_WIDTH 0x00001000u
#define FM_INFO_NOT_CONTIGUOUS 0x00002000u
#define FM_INFO_TECH_MM 0x00004000u
#define FM_INFO_RETURNS_OUTLINES 0x00008000u
#define FM_INFO_RETURNS_STROKES 0x00010000u
#define FM_INFO_RETURNS_BITMAPS 0x00020000u
#define FM_INFO_DSIG 0x00040000u
#define FM_INFO_RIGHT_HANDED 0x00080000u
#define FM_INFO_INTEGRAL_SCALING 0x00100000u
#define FM_INFO_90DEGREE_ROTATIONS 0x00200000u
#define FM_INFO_OPTICALLY_FIXED_PITCH 0x00400000u
#define FM_INFO_DO_NOT_ENUMERATE 0x00800000u
#define FM_INFO_ISOTROPIC_SCALING_ONLY 0x01000000u
#define FM_INFO_ANISOTROPIC_SCALING_ONLY 0x02000000u
#define FM_INFO_TECH_CFF 0x04000000u
#define FM_INFO_FAMILY_EQUIV 0x08000000u

#define FM_SEL_ITALIC 0x0001
#define FM_SEL_UNDERSCORE 0x0002
#define FM_SEL_NEGATIVE 0x0004
#define FM_SEL_OUTLINED 0x0008
#define FM_SEL_STRIKEOUT 0x0010
#define FM_SEL_BOLD 0x0020
#define FM_SEL_REGULAR 0x0040

typedef SHORT FWORD;

// Metrics of a realised font (the engine's view of the font file, in font
// units). Names are offsets in bytes from the start of the record.
struct IFIMETRICS {
  ULONG cjThis;
  ULONG cjIfiExtra;
  LONG_PTR dpwszFamilyName;
  LONG_PTR dpwszStyleName;
  LONG_PTR dpwszFaceName;
  LONG_PTR dpwszUniqueName;
  LONG_PTR dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;
  LONG lCharBias;
  LONG_PTR dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  ULONG flInfo;  // FM_INFO_*
  USHORT fsSelection;
  USHORT fsType;
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;
  FWORD fwdWinDescender;
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  RECTL rclFontBox;
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  BYTE panose[10];
};
typedef IFIMETRICS* PIFIMETRICS;

struct FONTOBJ {
  ULONG iUniq;          // identifies this realisation (same font, same size and transform)
  ULONG iFace;
  ULONG cxMax;          // widest glyph bitmap in pixels
  FLONG flFontType;     // FO_TYPE_*, FO_SIM_*
  ULONG_PTR iTTUniq;    // identifies the font file and face
  ULONG_PTR iFile;
  SIZE sizLogResPpi;    // device resolution
  ULONG ulStyleSize;
  PVOID pvConsumer;     // the driver's data for this font
  PVOID pvProducer;
};
typedef FONTOBJ* PFONTOBJ;

// A glyph bitmap: 1 bit per pixel, rows of (cx + 7) / 8 bytes, top row
// first, most significant bit leftmost; ptlOrigin is the offset of the top
// left pixel from the glyph's position on the base line.
struct GLYPHBITS {
  POINTL ptlOrigin;
  SIZEL sizlBitmap;
  BYTE aj[1];
};
union GLYPHDEF {
  GLYPHBITS* pgb;
  PATHOBJ* ppo;  // outline in 28.4 relative to the glyph position, y down
};
struct GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF* pgdf;
  POINTL ptl;  // position of the glyph's origin on the base line, device pixels
};
typedef GLYPHPOS* PGLYPHPOS;
struct GLYPHDATA {
  GLYPHDEF gdf;
  HGLYPH hg;
  FIX fxD;         // advance width
  FIX fxA;
  FIX fxAB;
  FIX fxInkTop;
  FIX fxInkBottom;
  RECTL rclInk;
  POINTQF ptqD;
};

#define SO_FLAG_DEFAULT_PLACEMENT 0x00000001u
#define SO_HORIZONTAL 0x00000002u
#define SO_VERTICAL 0x00000004u
#define SO_REVERSED 0x00000008u
#define SO_ZERO_BEARINGS 0x00000010u
#define SO_CHAR_INC_EQUAL_BM_BASE 0x00000020u
#define SO_MAXEXT_EQUAL_BM_SIDE 0x00000040u
#define SO_DO_NOT_SUBSTITUTE_DEVICE_FONT 0x00000080u
#define SO_GLYPHINDEX_TEXTOUT 0x00000100u
#define SO_ESC_NOT_ORIENT 0x00000200u
#define SO_DXDY 0x00000400u
#define SO_CHARACTER_EXTRA 0x00000800u
#define SO_BREAK_EXTRA 0x00001000u

struct STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;       // SO_*
  ULONG ulCharInc;     // fixed advance when not 0
  RECTL rclBkGround;   // the string's background box
  GLYPHPOS* pgp;       // all glyph positions, or NULL (then STROBJ_bEnum hands them out)
  LPWSTR pwszOrg;      // the characters, when known
};
typedef STROBJ* PSTROBJ;

// ------------------------------------------------------------ enabling the driver
// Function numbers of the driver functions (DRVFN.iFunc).
#define INDEX_DrvEnablePDEV 0L
#define INDEX_DrvCompletePDEV 1L
#define INDEX_DrvDisablePDEV 2L
#define INDEX_DrvEnableSurface 3L
#define INDEX_DrvDisableSurface 4L
#define INDEX_DrvAssertMode 5L
#define INDEX_DrvOffset 6L
#define INDEX_DrvResetPDEV 7L
#define INDEX_DrvDisableDriver 8L
#define INDEX_DrvCreateDeviceBitmap 10L
#define INDEX_DrvDeleteDeviceBitmap 11L
#define INDEX_DrvRealizeBrush 12L
#define INDEX_DrvDitherColor 13L
#define INDEX_DrvStrokePath 14L
#define INDEX_DrvFillPath 15L
#define INDEX_DrvStrokeAndFillPath 16L
#define INDEX_DrvPaint 17L
#define INDEX_DrvBitBlt 18L
#define INDEX_DrvCopyBits 19L
#define INDEX_DrvStretchBlt 20L
#define INDEX_DrvSetPalette 22L
#define INDEX_DrvTextOut 23L
#define INDEX_DrvEscape 24L
#define INDEX_DrvDrawEscape 25L
#define INDEX_DrvQueryFont 26L
#define INDEX_DrvQueryFontTree 27L
#define INDEX_DrvQueryFontData 28L
#define INDEX_DrvLineTo 31L
#define INDEX_DrvSendPage 32L
#define INDEX_DrvStartPage 33L
#define INDEX_DrvEndDoc 34L
#define INDEX_DrvStartDoc 35L
#define INDEX_DrvGetGlyphMode 37L
#define INDEX_DrvSynchronize 38L
#define INDEX_DrvSaveScreenBits 40L
#define INDEX_DrvGetModes 41L
#define INDEX_DrvFree 42L
#define INDEX_DrvDestroyFont 43L
#define INDEX_DrvQueryFontCaps 44L
#define INDEX_DrvLoadFontFile 45L
#define INDEX_DrvUnloadFontFile 46L
#define INDEX_DrvFontManagement 47L
#define INDEX_DrvQueryTrueTypeTable 48L
#define INDEX_DrvQueryTrueTypeOutline 49L
#define INDEX_DrvGetTrueTypeFile 50L
#define INDEX_DrvQueryFontFile 51L
#define INDEX_DrvQueryAdvanceWidths 53L
#define INDEX_DrvSetPixelFormat 54L
#define INDEX_DrvDescribePixelFormat 55L
#define INDEX_DrvSwapBuffers 56L
#define INDEX_DrvStartBanding 57L
#define INDEX_DrvNextBand 58L
#define INDEX_DrvGetDirectDrawInfo 59L
#define INDEX_DrvEnableDirectDraw 60L
#define INDEX_DrvDisableDirectDraw 61L
#define INDEX_DrvQuerySpoolType 62L
#define INDEX_DrvIcmCreateColorTransform 64L
#define INDEX_DrvIcmDeleteColorTransform 65L
#define INDEX_DrvIcmCheckBitmapBits 66L
#define INDEX_DrvIcmSetDeviceGammaRamp 67L
#define INDEX_DrvGradientFill 68L
#define INDEX_DrvStretchBltROP 69L
#define INDEX_DrvPlgBlt 70L
#define INDEX_DrvAlphaBlend 71L
#define INDEX_DrvSynthesizeFont 72L
#define INDEX_DrvGetSynthesizedFontFiles 73L
#define INDEX_DrvTransparentBlt 74L
#define INDEX_DrvQueryPerBandInfo 75L
#define INDEX_DrvQueryDeviceSupport 76L
#define INDEX_LAST 89L

// Drawing functions the driver does itself on a device-managed surface
// (EngAssociateSurface, IPrintOemUni::DriverDMS).
#define HOOK_BITBLT 0x00000001u
#define HOOK_STRETCHBLT 0x00000002u
#define HOOK_PLGBLT 0x00000004u
#define HOOK_TEXTOUT 0x00000008u
#define HOOK_PAINT 0x00000010u
#define HOOK_STROKEPATH 0x00000020u
#define HOOK_FILLPATH 0x00000040u
#define HOOK_STROKEANDFILLPATH 0x00000080u
#define HOOK_LINETO 0x00000100u
#define HOOK_COPYBITS 0x00000400u
#define HOOK_MOVEPANNING 0x00000800u
#define HOOK_SYNCHRONIZE 0x00001000u
#define HOOK_STRETCHBLTROP 0x00002000u
#define HOOK_SYNCHRONIZEACCESS 0x00004000u
#define HOOK_TRANSPARENTBLT 0x00008000u
#define HOOK_ALPHABLEND 0x00010000u
#define HOOK_GRADIENTFILL 0x00020000u
#define HOOK_FLAGS 0x0003B5FFu

struct DRVFN {
  ULONG iFunc;  // INDEX_Drv*
  PFN pfn;
};
typedef DRVFN* PDRVFN;

#define DDI_DRIVER_VERSION_NT4 0x00020000u
#define DDI_DRIVER_VERSION_NT5 0x00030000u

struct DRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;
  DRVFN* pdrvfn;
};
typedef DRVENABLEDATA* PDRVENABLEDATA;

// DEVINFO.flGraphicsCaps
#define GCAPS_BEZIERS 0x00000001u
#define GCAPS_GEOMETRICWIDE 0x00000002u
#define GCAPS_ALTERNATEFILL 0x00000004u
#define GCAPS_WINDINGFILL 0x00000008u
#define GCAPS_HALFTONE 0x00000010u
#define GCAPS_COLOR_DITHER 0x00000020u
#define GCAPS_HORIZSTRIKE 0x00000040u
#define GCAPS_VERTSTRIKE 0x00000080u
#define GCAPS_OPAQUERECT 0x00000100u
#define GCAPS_VECTORFONT 0x00000200u
#define GCAPS_MONO_DITHER 0x00000400u
#define GCAPS_ASYNCCHANGE 0x00000800u
#define GCAPS_ASYNCMOVE 0x00001000u
#define GCAPS_DONTJOURNAL 0x00002000u
#define GCAPS_DIRECTDRAW 0x00004000u
#define GCAPS_ARBRUSHOPAQUE 0x00008000u
#define GCAPS_PANNING 0x00010000u
#define GCAPS_HIGHRESTEXT 0x00040000u
#define GCAPS_PALMANAGED 0x00080000u
#define GCAPS_DITHERONREALIZE 0x00200000u
#define GCAPS_NO64BITMEMACCESS 0x00400000u
#define GCAPS_FORCEDITHER 0x00800000u
#define GCAPS_GRAY16 0x01000000u
#define GCAPS_ICM 0x02000000u
#define GCAPS_CMYKCOLOR 0x04000000u
#define GCAPS_LAYERED 0x08000000u
#define GCAPS_ARBRUSHTEXT 0x10000000u
#define GCAPS_SCREENPRECISION 0x20000000u
#define GCAPS_FONT_RASTERIZER 0x40000000u
#define GCAPS_NUP 0x80000000u
// DEVINFO.flGraphicsCaps2
#define GCAPS2_JPEGSRC 0x00000001u
#define GCAPS2_xxxx 0x00000002u
#define GCAPS2_PNGSRC 0x00000008u
#define GCAPS2_CHANGEGAMMARAMP 0x00000010u
#define GCAPS2_ALPHACURSOR 0x00000020u
#define GCAPS2_SYNCFLUSH 0x00000040u
#define GCAPS2_SYNCTIMER 0x00000080u
#define GCAPS2_ICD_MULTIMON 0x00000100u
#define GCAPS2_MOUSETRAILS 0x00000200u
#define GCAPS2_RESERVED1 0x00000400u

struct DEVINFO {
  FLONG flGraphicsCaps;
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  ULONG cFonts;          // device fonts; 0 = none
  ULONG iDitherFormat;   // BMF_* of the device (and of band bitmaps)
  USHORT cxDither;
  USHORT cyDither;
  HPALETTE hpalDefault;  // the device palette (EngCreatePalette)
  FLONG flGraphicsCaps2;
};
typedef DEVINFO* PDEVINFO;

struct CIECHROMA {
  LDECI4 x;
  LDECI4 y;
  LDECI4 Y;
};
struct COLORINFO {
  CIECHROMA Red;
  CIECHROMA Green;
  CIECHROMA Blue;
  CIECHROMA Cyan;
  CIECHROMA Magenta;
  CIECHROMA Yellow;
  CIECHROMA AlignmentWhite;
  LDECI4 RedGamma;
  LDECI4 GreenGamma;
  LDECI4 BlueGamma;
  LDECI4 MagentaInCyanDye;
  LDECI4 YellowInCyanDye;
  LDECI4 CyanInMagentaDye;
  LDECI4 YellowInMagentaDye;
  LDECI4 CyanInYellowDye;
  LDECI4 MagentaInYellowDye;
};

#define GDI_DRIVER_VERSION 0x4000u

// Device geometry and capabilities: sizes in millimetres and pixels, the
// resolution, the printable area (ulHorzRes x ulVertRes) and its offset on
// the sheet (ptlPhysOffset), the whole sheet (szlPhysSize).
struct GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;  // DT_RASPRINTER
  ULONG ulHorzSize;    // printable width in millimetres
  ULONG ulVertSize;
  ULONG ulHorzRes;     // printable width in pixels
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;  // dots per inch
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  ULONG ulAspectXY;
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  POINTL ptlPhysOffset;  // unprintable left and top margin in pixels
  SIZEL szlPhysSize;     // whole sheet in pixels
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;
  ULONG ulHTOutputFormat;
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
  ULONG xPanningAlignment;
  ULONG yPanningAlignment;
  ULONG cxHTPat;
  ULONG cyHTPat;
  LPBYTE pHTPatA;
  LPBYTE pHTPatB;
  LPBYTE pHTPatC;
  ULONG flShadeBlend;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
};
typedef GDIINFO* PGDIINFO;

#define HT_FORMAT_1BPP 0
#define HT_FORMAT_4BPP 2
#define HT_FORMAT_4BPP_IRGB 3
#define HT_FORMAT_8BPP 4
#define HT_FORMAT_16BPP 5
#define HT_FORMAT_24BPP 6
#define HT_FORMAT_32BPP 7
#define HT_PATSIZE_DEFAULT 17
#define PRIMARY_ORDER_ABC 0
#define PRIMARY_ORDER_CBA 5

// ------------------------------------------------------------ driver functions
// The functions a driver hands to the engine in its DRVFN table.
typedef BOOL(APIENTRY* PFN_DrvRealizeBrush)(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern,
                                            SURFOBJ* psoMask, XLATEOBJ* pxlo, ULONG iHatch);
typedef BOOL(APIENTRY* PFN_DrvCopyBits)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                        RECTL* prclDest, POINTL* pptlSrc);
typedef BOOL(APIENTRY* PFN_DrvBitBlt)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                      XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                                      BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
typedef BOOL(APIENTRY* PFN_DrvStretchBlt)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                          XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                          RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
typedef BOOL(APIENTRY* PFN_DrvPlgBlt)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco,
                                      XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx,
                                      RECTL* prcl, POINTL* pptl, ULONG iMode);
typedef BOOL(APIENTRY* PFN_DrvStretchBltROP)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                             XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                                             RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode,
                                             BRUSHOBJ* pbo, DWORD rop4);
typedef BOOL(APIENTRY* PFN_DrvTransparentBlt)(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                              RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved);
typedef BOOL(APIENTRY* PFN_DrvAlphaBlend)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                          RECTL* prclDest, RECTL* prclSrc, BLENDOBJ* pBlendObj);
typedef BOOL(APIENTRY* PFN_DrvGradientFill)(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                                            ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents,
                                            POINTL* pptlDitherOrg, ULONG ulMode);
typedef BOOL(APIENTRY* PFN_DrvTextOut)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                       RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                       MIX mix);
typedef BOOL(APIENTRY* PFN_DrvStrokePath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                          POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
typedef BOOL(APIENTRY* PFN_DrvFillPath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                                        POINTL* pptlBrushOrg, MIX mix, FLONG flOptions);
typedef BOOL(APIENTRY* PFN_DrvStrokeAndFillPath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                                 BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                                 POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
typedef BOOL(APIENTRY* PFN_DrvPaint)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
typedef BOOL(APIENTRY* PFN_DrvLineTo)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2,
                                      LONG y2, RECTL* prclBounds, MIX mix);
typedef BOOL(APIENTRY* PFN_DrvStartPage)(SURFOBJ* pso);
typedef BOOL(APIENTRY* PFN_DrvSendPage)(SURFOBJ* pso);
typedef ULONG(APIENTRY* PFN_DrvEscape)(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
typedef BOOL(APIENTRY* PFN_DrvStartDoc)(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
typedef BOOL(APIENTRY* PFN_DrvEndDoc)(SURFOBJ* pso, FLONG fl);
typedef BOOL(APIENTRY* PFN_DrvNextBand)(SURFOBJ* pso, POINTL* pptl);
typedef BOOL(APIENTRY* PFN_DrvStartBanding)(SURFOBJ* pso, POINTL* pptl);
typedef ULONG(APIENTRY* PFN_DrvGetGlyphMode)(DHPDEV dhpdev, FONTOBJ* pfo);

// DrvEndDoc flags
#define ED_ABORTDOC 0x00000001u

// ------------------------------------------------------------ memory
#define FL_ZERO_MEMORY 0x00000001u
#define FL_NONPAGED_MEMORY 0x00000002u

extern "C" {

// ---- memory and errors
PVOID EngAllocMem(ULONG fl, ULONG cjMemSize, ULONG ulTag);
VOID EngFreeMem(PVOID pv);
VOID EngSetLastError(ULONG iError);
ULONG EngGetLastError();

// ---- surfaces. Formats BMF_1BPP to BMF_32BPP. lWidth is the row size in
// bytes (0: rows of whole DWORDs); pvBits NULL: the engine allocates (zeroed
// unless BMF_NOZEROINIT). Without BMF_TOPDOWN the rows run bottom-up.
HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
// A surface the driver draws itself: no pixels the engine can reach.
HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
// Associates a surface with a device (its dhpdev and hdev) and names the
// drawing functions the driver does itself on it (HOOK_*).
BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
BOOL EngMarkBandingSurface(HSURF hsurf);
SURFOBJ* EngLockSurface(HSURF hsurf);
VOID EngUnlockSurface(SURFOBJ* pso);
// Fails while the surface is locked by someone else than the caller's lock.
BOOL EngDeleteSurface(HSURF hsurf);
BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);

// ---- palettes. PAL_INDEXED: cColors entries 0x00BBGGRR (red in the low
// byte); PAL_BITFIELDS: the three masks; PAL_RGB, PAL_BGR: nothing more.
HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen, FLONG flBlue);
BOOL EngDeletePalette(HPALETTE hpal);

// ---- clip objects: an engine-made clip object has no clipping (DC_TRIVIAL)
// until the engine gives it a region.
CLIPOBJ* EngCreateClip();
VOID EngDeleteClip(CLIPOBJ* pco);
// Rectangles of the region in the order asked (CD_*), in batches.
// Answers the count when it is at most cLimit (0: no limit), else 0xFFFFFFFF.
ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
// Fills an ENUMRECTS of cj bytes with the next rectangles; TRUE while more
// follow. A buffer too small for one rectangle gets none and FALSE.
BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);
// The clip region as a path (rectangles as closed figures); free with EngDeletePath.
PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco);

// ---- paths
PATHOBJ* EngCreatePath();
VOID EngDeletePath(PATHOBJ* ppo);
BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx);
BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo);
VOID PATHOBJ_vEnumStart(PATHOBJ* ppo);
// The next run of points of one kind (lines, or Beziers: three points per
// curve); the first run of a sub-path starts with its first point. TRUE
// while more runs follow.
BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
VOID PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx);
// The path's lines (curves flattened) cut into the runs of pixels that lie
// inside the clip region.
VOID PATHOBJ_vEnumStartClipLines(PATHOBJ* ppo, CLIPOBJ* pco, SURFOBJ* pso, LINEATTRS* pla);
BOOL PATHOBJ_bEnumClipLines(PATHOBJ* ppo, ULONG cb, CLIPLINE* pcl);

// ---- brushes: the driver's realisation of a pattern brush. pvGetRbrush
// calls the driver's DrvRealizeBrush the first time and answers what it
// allocated with pvAllocRbrush (NULL when it did not realise the brush).
PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
// The colour of the brush as the application gave it (0x00BBGGRR), or
// 0xFFFFFFFF for a pattern brush.
ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);

// ---- colour translation
ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
ULONG* XLATEOBJ_piVector(XLATEOBJ* pxlo);
ULONG XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* pPal);

// ---- strings and fonts
VOID STROBJ_vEnumStart(STROBJ* pstro);
BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos);
BOOL STROBJ_bEnumPositionsOnly(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos);
DWORD STROBJ_dwGetCodePage(STROBJ* pstro);
IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo);
// iMode FO_GLYPHBITS or FO_PATHOBJ; *ppvGlyph gets a GLYPHDATA valid until
// the font object goes. Answers the number of glyphs given (1), 0 on failure.
ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph);
XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo);
PVOID FONTOBJ_pvTrueTypeFontFile(FONTOBJ* pfo, ULONG* pcjFile);

// ---- transforms
ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform);
BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut);

// ---- drawing by the engine. On an engine bitmap they draw the pixels; on
// a device-managed surface they draw into a bitmap of their own and hand the
// result to the driver's DrvBitBlt with a mask of the pixels they touched.
BOOL EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
BOOL EngCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                 POINTL* pptlSrc);
BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode);
BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
BOOL EngPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
               COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode);
BOOL EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                       RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved);
BOOL EngAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                   RECTL* prclSrc, BLENDOBJ* pBlendObj);
BOOL EngGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex,
                     PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode);
BOOL EngLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* prclBounds,
               MIX mix);
BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix);
BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions);
BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions);
BOOL EngPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
BOOL EngTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);

// ---- the printer: bytes for the job of the device's printer handle.
BOOL EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
// TRUE when the job of the surface's device was cancelled.
BOOL EngCheckAbort(SURFOBJ* pso);

}  // extern "C"
