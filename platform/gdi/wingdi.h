// The graphics device interface of the stand-in system: device contexts
// (display, window, memory, metafile, printer), drawing objects, drawing,
// text, raster operations, transforms, clipping, enhanced metafiles and the
// document calls. Pixels are drawn in software (cairo for shapes and glyphs);
// text uses the bundled DejaVu faces, so metrics are the same everywhere.
#pragma once

#include "platform/base/wintypes.h"

// ---------------------------------------------------------------- constants
#ifndef ERROR_CAN_NOT_COMPLETE
#define ERROR_CAN_NOT_COMPLETE 1003L
#endif
#define CLR_INVALID 0xFFFFFFFFu
#define GDI_ERROR 0xFFFFFFFFu
// The cast through LONG_PTR sign-extends -1 to the full width of a pointer, so the value has all
// bits set on 32-bit and 64-bit builds alike. Compare handles with this macro, not with the 32-bit
// GDI_ERROR.
#define HGDI_ERROR ((HGDIOBJ)(LONG_PTR)-1)

// object types (GetObjectType)
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13

// stock objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
// The numbering skips 9, so a loop over the stock indexes has to allow for a value that names
// nothing.
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

// pen styles
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
// A pen style packs four fields into one DWORD, each read through its own mask. PS_GEOMETRIC |
// PS_JOIN_MITER | PS_ENDCAP_FLAT | PS_DASH is 0x00012201, and masking that with PS_STYLE_MASK
// gives 1, PS_DASH.
#define PS_STYLE_MASK 0x0000000F
// Round caps, round joins, solid lines and cosmetic pens are all zero, so no bit test can find
// them. Mask the field and compare the result with the constant.
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

// brush styles and hatches
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// binary raster operations (SetROP2)
#define R2_BLACK 1
// Each R2 value less one is a four-bit truth table, indexed by pen * 2 + destination. R2_XORPEN is
// 7, and 6 is 0110 in binary: the result bit is set at indexes 1 and 2, where pen and destination
// differ.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// ternary raster operations
#define SRCCOPY 0x00CC0020u
// Bits 16 to 23 hold the truth table of the operation, indexed by pattern * 4 + source * 2 +
// destination. Here 0xEE is 11101110 in binary, clear only at indexes 0 and 4, where source and
// destination are both 0, which makes it source OR destination.
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
// The table 0xF0 depends on the pattern alone. Codes whose table gives the same bit for source 0
// and source 1, such as this one, PATINVERT and DSTINVERT, need no source DC and so suit PatBlt.
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u
// This flag and CAPTUREBLT sit in the top byte, outside the truth table, so they can be ORed onto
// a raster code. MAKEROP4 puts its background code in that same byte, so the flags must not be
// mixed with it.
#define NOMIRRORBITMAP 0x80000000u
#define CAPTUREBLT 0x40000000u
// Moves the truth table of the background code into the top byte and keeps the foreground code
// below it. MAKEROP4(PATCOPY, SRCCOPY) shifts 0x00CC0020 to 0xCC002000, masks that to 0xCC000000
// and gives 0xCCF00021.
#define MAKEROP4(fore, back) (DWORD)((((back) << 8) & 0xFF000000) | (fore))

// background modes, fill modes, stretch modes
#define TRANSPARENT 1
#define OPAQUE 2
// Background modes, fill modes and stretch modes reuse the values 1 and 2, and their setters take
// a plain int, so the compiler cannot tell when a constant from the wrong family is passed.
#define ALTERNATE 1
#define WINDING 2
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// mapping modes and graphics modes
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
// The modes before this one, MM_TEXT to MM_TWIPS, have fixed scales. This one and MM_ANISOTROPIC
// take their scale from the window and viewport extents, so select the mode first and set the
// extents afterwards.
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8
#define GM_COMPATIBLE 1
#define GM_ADVANCED 2
#define MWT_IDENTITY 1
// Matrix products are not commutative. Left multiplication applies the new transform before the
// current one, right multiplication after it, which decides whether an offset is itself scaled by
// what was already set.
#define MWT_LEFTMULTIPLY 2
#define MWT_RIGHTMULTIPLY 3
#define AD_COUNTERCLOCKWISE 1
#define AD_CLOCKWISE 2

// regions and clipping
#define ERROR 0
// An empty region is a successful result, distinct from ERROR. A nonzero answer therefore means
// the call worked, not that any area is left to draw in.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
// The one combination where the order of the sources matters: it keeps the part of the first
// region that lies outside the second.
#define RGN_DIFF 4
#define RGN_COPY 5

// flood fill
#define FLOODFILLBORDER 0
#define FLOODFILLSURFACE 1

// GetDeviceCaps
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define RASTERCAPS 38
#define SHADEBLENDCAPS 120
// The DT_ values here answer GetDeviceCaps(TECHNOLOGY) and have nothing to do with the DrawText
// flags of the same prefix. DT_RASPRINTER and DT_RIGHT are both 2.
#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_METAFILE 5
#define RC_BITBLT 1
#define RC_BANDING 2
#define RC_SCALING 4
#define RC_BITMAP64 8
#define RC_DI_BITMAP 0x0080
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000
#define SB_PIXEL_ALPHA 0x00000002
#define SB_CONST_ALPHA 0x00000001

// text alignment and output options
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// The alignment values share bits: 6 contains TA_RIGHT (2), and TA_BASELINE (24) contains
// TA_BOTTOM (8). Mask with TA_CENTER or TA_BASELINE and compare the whole field, since testing for
// TA_RIGHT alone also matches centred text.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_RTLREADING 256
// The sum works as an OR because no two terms share a bit: 24 + 6 + 1 + 256 is 287, or 0x11F.
#define TA_MASK (TA_BASELINE + TA_CENTER + TA_UPDATECP + TA_RTLREADING)
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define ETO_GLYPH_INDEX 0x0010
#define ETO_RTLREADING 0x0080
#define ETO_NUMERICSLOCAL 0x0400
#define ETO_NUMERICSLATIN 0x0800
#define ETO_IGNORELANGUAGE 0x1000
#define ETO_PDY 0x2000

// DrawText
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
// With this flag, bits 8 to 15 of the format carry the tab width. Those are the bits of flags such
// as DT_NOCLIP, DT_CALCRECT and DT_NOPREFIX, so they cannot be combined with it: a width of 4 is
// 0x400, the same bit as DT_CALCRECT.
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
// Measures only: the rectangle is changed to fit the text and nothing is drawn, so a caller that
// still needs the original rectangle must pass a copy.
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000

// fonts
#define LF_FACESIZE 32
#define LF_FULLFACESIZE 64
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define HANGUL_CHARSET 129
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define OEM_CHARSET 255
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define RUSSIAN_CHARSET 204
#define EASTEUROPE_CHARSET 238
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_LH_ANGLES 0x10
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
// The family fills the upper four bits and the pitch the lowest two, so one byte holds both:
// FIXED_PITCH | FF_MODERN is 0x31.
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50
// Reads the opposite way to its name: in tmPitchAndFamily a set bit means the font has variable
// pitch, and a clear bit means fixed pitch.
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_DEVICE 0x08
#define TMPF_TRUETYPE 0x04
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004

// bitmaps
#define DIB_RGB_COLORS 0
// The colour table then holds 16-bit indexes into the palette of the DC instead of RGBQUAD
// entries, so it takes half the space and means nothing without that palette.
#define DIB_PAL_COLORS 1
#define CBM_INIT 0x04

// blending and gradients
#define AC_SRC_OVER 0x00
// Turns on per-pixel alpha. The colour channels must already be multiplied by their alpha:
// half-transparent pure red is alpha 128 with red 128, not red 255.
#define AC_SRC_ALPHA 0x01
#define GRADIENT_FILL_RECT_H 0x00
#define GRADIENT_FILL_RECT_V 0x01
#define GRADIENT_FILL_TRIANGLE 0x02

// escapes and printing
#define NEWFRAME 1
#define ABORTDOC 2
#define NEXTBAND 3
#define QUERYESCSUPPORT 8
#define GETPHYSPAGESIZE 12
#define GETPRINTINGOFFSET 13
#define PASSTHROUGH 19
#define GETTECHNOLOGY 20
#define SETCOPYCOUNT 17
#define POSTSCRIPT_PASSTHROUGH 4115
#define SP_NOTREPORTED 0x4000
// Failure codes are negative, so a caller that treats every result of zero or less as failure
// catches them all.
#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
#define SP_OUTOFDISK (-4)
#define SP_OUTOFMEMORY (-5)
#define DI_APPBANDING 0x00000001
#define DI_ROPS_READ_DESTINATION 0x00000002

#define ENHMETA_SIGNATURE 0x464D4520u
// Marks an object index in a metafile record as a stock object rather than a slot of the
// HANDLETABLE. 0x80000005 means NULL_BRUSH, so the bit has to be tested before the table is
// indexed.
#define ENHMETA_STOCK_OBJECT 0x80000000u
#define GDICOMMENT_IDENTIFIER 0x43494447u

// ---------------------------------------------------------------- records
struct XFORM {
  // Points are row vectors: x' = x * eM11 + y * eM21 + eDx and y' = x * eM12 + y * eM22 + eDy.
  // With eM11 = 0, eM12 = 1, eM21 = -1, eM22 = 0, eDx = 100 and eDy = 0, the point (10, 0) goes to
  // (100, 10).
  FLOAT eM11;
  FLOAT eM12;
  FLOAT eM21;
  FLOAT eM22;
  FLOAT eDx;
  FLOAT eDy;
};
typedef XFORM* PXFORM;
typedef XFORM* LPXFORM;

struct LOGPEN {
  UINT lopnStyle;
  // A POINT although a pen has one width: x holds the width and y is not used.
  POINT lopnWidth;
  COLORREF lopnColor;
};
typedef LOGPEN* PLOGPEN;
typedef LOGPEN* LPLOGPEN;

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  // What this holds depends on lbStyle: an HS_ value for BS_HATCHED, a bitmap handle for
  // BS_PATTERN, a pointer to a packed DIB for BS_DIBPATTERNPT. That is why it is as wide as a
  // pointer.
  ULONG_PTR lbHatch;
};
typedef LOGBRUSH* PLOGBRUSH;
typedef LOGBRUSH* LPLOGBRUSH;

struct EXTLOGPEN {
  DWORD elpPenStyle;
  DWORD elpWidth;
  UINT elpBrushStyle;
  COLORREF elpColor;
  ULONG_PTR elpHatch;
  DWORD elpNumEntries;
  // The first element of a variable-length array of elpNumEntries dash and gap lengths. Allocate
  // by the offset of this member plus 4 bytes an entry: with 8-byte pointers the offset is 28, so
  // four entries need 44 bytes, more than sizeof(EXTLOGPEN).
  DWORD elpStyleEntry[1];
};

struct LOGFONTW {
  // The sign chooses what is measured: negative asks for a character (em) height, positive for a
  // cell height including internal leading, and zero for a default. A 10 point font at 96 pixels
  // per inch is 10 * 96 / 72 = 13.3, passed as -13.
  LONG lfHeight;
  LONG lfWidth;
  // In tenths of a degree, counterclockwise from the x axis, so 900 makes the line run upwards.
  // lfOrientation uses the same unit for the single characters.
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  // The size includes the terminating null, which leaves 31 characters for the name. A longer name
  // must be cut before it is copied in.
  WCHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONTW* PLOGFONTW;
typedef LOGFONTW* LPLOGFONTW;
typedef LOGFONTW LOGFONT;
// Five 4-byte fields, eight bytes and 32 characters of 2 bytes make 20 + 8 + 64 = 92. With a
// 4-byte WCHAR it would be 156, so this stops a build whose character type would break the binary
// layout.
static_assert(sizeof(LOGFONTW) == 92);

// The LOGFONTW comes first, so a callback of EnumFontFamiliesExW, which is handed a LOGFONTW
// pointer, can cast it to this type to reach the full name, style and script.
struct ENUMLOGFONTEXW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
  WCHAR elfScript[LF_FACESIZE];
};

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  // This space is part of tmHeight, whereas tmExternalLeading is added between lines. A cell
  // height of 16 with 3 of internal leading is an em height of 13, the font that lfHeight = -13
  // asks for.
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
typedef TEXTMETRICW* PTEXTMETRICW;
typedef TEXTMETRICW* LPTEXTMETRICW;
typedef TEXTMETRICW TEXTMETRIC;

struct NEWTEXTMETRICW {
  TEXTMETRICW tm;
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
};
struct FONTSIGNATURE {
  DWORD fsUsb[4];
  DWORD fsCsb[2];
};
struct CHARSETINFO {
  UINT ciCharset;
  UINT ciACP;
  FONTSIGNATURE fs;
};
typedef CHARSETINFO* LPCHARSETINFO;
#define TCI_SRCCHARSET 1
#define TCI_SRCCODEPAGE 2
#define TCI_SRCFONTSIG 3
struct NEWTEXTMETRICEXW {
  NEWTEXTMETRICW ntmTm;
  FONTSIGNATURE ntmFontSig;
};

// The callback returns nonzero to go on and zero to stop the enumeration, and the enumerating
// function returns its last answer.
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD fontType, LPARAM lParam);

// The advance of a character is A + B + C, where A and C may be negative for overhanging glyphs:
// -1 + 8 - 1 is 6. Since abcB is unsigned, convert it to int before adding, or a negative sum
// turns into a huge unsigned value.
struct ABC {
  int abcA;
  UINT abcB;
  int abcC;
};

// Blue comes first in memory, the reverse of a COLORREF, whose lowest byte is red. Pure red is the
// bytes 00 00 FF 00 here but 0x000000FF as a COLORREF, so copying one over the other swaps red and
// blue.
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // The sign gives the row order: positive means the bottom row is stored first, negative the top
  // row. Take the absolute value before using it as a number of rows.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  // Zero means the full table for the bit depth, not an empty one: at 4 bits a pixel it stands for
  // 16 entries. Resolve it before working out where the pixels of a packed DIB start.
  DWORD biClrUsed;
  DWORD biClrImportant;
};
typedef BITMAPINFOHEADER* PBITMAPINFOHEADER;
typedef BITMAPINFOHEADER* LPBITMAPINFOHEADER;
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // Room for one entry only. A 256-colour table needs 40 + 256 * 4 = 1064 bytes, so allocate by
  // that sum and not by sizeof(BITMAPINFO).
  RGBQUAD bmiColors[1];
};
typedef BITMAPINFO* PBITMAPINFO;
typedef BITMAPINFO* LPBITMAPINFO;

#pragma pack(push, 2)
// Packed to 2 bytes because bfSize follows a single WORD. With natural alignment it would move
// from offset 2 to offset 4 and the struct would grow from 14 to 16 bytes, no longer matching the
// header of a bitmap file.
struct BITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};
typedef BITMAP* PBITMAP;
typedef BITMAP* LPBITMAP;

struct DIBSECTION {
  // First member, so code that knows only BITMAP can read the start of this struct. The size that
  // GetObjectW answers tells a DIB section from a plain bitmap.
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};

// Red comes first here, unlike RGBQUAD, so entries must be converted field by field and not copied
// as a block.
struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  // Followed by the rest of the palNumEntries entries: a palette of 256 colours takes 4 + 256 * 4
  // = 1028 bytes.
  PALETTEENTRY palPalEntry[1];
};

struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  // Scales the whole source: 255 leaves it at full strength and 0 makes it invisible. With
  // AC_SRC_ALPHA it is applied on top of the alpha of each pixel.
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
};

typedef USHORT COLOR16;
struct TRIVERTEX {
  LONG x;
  LONG y;
  // Channels have 16 bits, with the familiar 8-bit value in the upper byte: 0x80 becomes 0x8000.
  // An unshifted value such as 0xFF is almost black.
  COLOR16 Red;
  COLOR16 Green;
  COLOR16 Blue;
  COLOR16 Alpha;
};
typedef TRIVERTEX* PTRIVERTEX;
struct GRADIENT_RECT {
  // An index into the vertex array given to GradientFill, not a coordinate. Both corner members
  // must be below vertexCount, and the same holds for the three members of GRADIENT_TRIANGLE.
  ULONG UpperLeft;
  ULONG LowerRight;
};
struct GRADIENT_TRIANGLE {
  ULONG Vertex1;
  ULONG Vertex2;
  ULONG Vertex3;
};

// Describes the rectangles that follow in RGNDATA::Buffer. The header takes 32 bytes and each RECT
// 16, so a region of three rectangles needs 32 + 3 * 16 = 80 bytes; dwSize is the size of the
// header alone.
struct RGNDATAHEADER {
  DWORD dwSize;
  DWORD iType;
  DWORD nCount;
  DWORD nRgnSize;
  RECT rcBound;
};
struct RGNDATA {
  RGNDATAHEADER rdh;
  char Buffer[1];
};
#define RDH_RECTANGLES 1

struct DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;
  LPCWSTR lpszDatatype;
  DWORD fwType;
};
typedef DOCINFOW* LPDOCINFOW;
typedef DOCINFOW DOCINFO;

struct ENHMETAHEADER {
  DWORD iType;
  DWORD nSize;
  RECTL rclBounds;
  // In hundredths of a millimetre, while rclBounds is in device units. A picture 100 mm wide has a
  // frame width of 10000, whatever the resolution of the reference device.
  RECTL rclFrame;
  DWORD dSignature;
  DWORD nVersion;
  DWORD nBytes;
  DWORD nRecords;
  WORD nHandles;
  WORD sReserved;
  DWORD nDescription;
  DWORD offDescription;
  DWORD nPalEntries;
  SIZEL szlDevice;
  SIZEL szlMillimeters;
  DWORD cbPixelFormat;
  DWORD offPixelFormat;
  DWORD bOpenGL;
  SIZEL szlMicrometers;
};
// The header is read and written as raw bytes of a metafile, so its layout is fixed. The last
// three groups of fields were appended to a shorter header; readers go by nSize to know which of
// them are present.
static_assert(sizeof(ENHMETAHEADER) == 108);

struct ENHMETARECORD {
  DWORD iType;
  // Size of the whole record in bytes, including iType and this field. The next record starts
  // nSize bytes on, and (nSize - 8) / 4 gives the number of parameters, so a record of 12 bytes
  // has one.
  DWORD nSize;
  DWORD dParm[1];
};

struct HANDLETABLE {
  // Objects made during playback, indexed by the numbers in the records. Slot 0 belongs to the
  // metafile itself, so created objects start at 1.
  HGDIOBJ objectHandle[1];
};

typedef int(CALLBACK* ENHMFENUMPROC)(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* record, int objects,
                                     LPARAM data);

// ---------------------------------------------------------------- functions
extern "C" {

// device contexts
HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* devmode);
HDC WINAPI CreateICW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* devmode);
// A new memory DC holds a monochrome bitmap of one pixel. Select a bitmap of the wanted size
// before drawing, and select the old one back before deleting either.
HDC WINAPI CreateCompatibleDC(HDC hdc);
BOOL WINAPI DeleteDC(HDC hdc);
HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* devmode);
HDC WINAPI GetDC(HWND hwnd);
// Pairs with GetDC, while DeleteDC pairs with the creating calls. Mixing the two pairs is an error
// in the caller.
int WINAPI ReleaseDC(HWND hwnd, HDC hdc);
int WINAPI SaveDC(HDC hdc);
// A positive number is a level returned by SaveDC, a negative one counts back from the newest, so
// -1 undoes the last save. Restoring level 1 while level 2 exists drops both.
BOOL WINAPI RestoreDC(HDC hdc, int saved);
int WINAPI GetDeviceCaps(HDC hdc, int index);
BOOL WINAPI GdiFlush(void);

// objects
HGDIOBJ WINAPI GetStockObject(int index);
// Answers the object it replaces, which the caller must keep and select back before deleting its
// own. For a region the result is a region code instead of a handle, and failure is HGDI_ERROR.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ obj);
BOOL WINAPI DeleteObject(HGDIOBJ obj);
int WINAPI GetObjectW(HGDIOBJ obj, int size, LPVOID out);
DWORD WINAPI GetObjectType(HGDIOBJ obj);
HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
HPEN WINAPI CreatePen(int style, int width, COLORREF color);
HPEN WINAPI CreatePenIndirect(const LOGPEN* pen);
HPEN WINAPI ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles);
HBRUSH WINAPI CreateSolidBrush(COLORREF color);
HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF color);
HBRUSH WINAPI CreatePatternBrush(HBITMAP bitmap);
HBRUSH WINAPI CreateDIBPatternBrushPt(const void* packedDib, UINT usage);
HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* brush);
HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font);
HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                         DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette);
HPALETTE WINAPI CreateHalftonePalette(HDC hdc);
HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground);
UINT WINAPI RealizePalette(HDC hdc);
UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color);
COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color);

// bitmaps
HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits);
// Takes its colour format from what the DC holds now. For a fresh memory DC that is the one-pixel
// monochrome bitmap, so pass the window or screen DC to get a colour bitmap.
HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int width, int height);
// The pixel memory stored through bits belongs to the bitmap and goes away with it. Call GdiFlush
// between drawing through a DC and touching that memory directly.
HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                DWORD offset);
HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                              const BITMAPINFO* info, UINT usage);
// With a null bits pointer it fills in the header instead of copying rows, which is how a caller
// learns the size to allocate. The bitmap must not be selected into a DC during the call.
int WINAPI GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage);
int WINAPI SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                     UINT usage);
int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                             UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                         int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                         DWORD rop);
UINT WINAPI GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors);
UINT WINAPI SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors);

// attributes
COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
COLORREF WINAPI GetTextColor(HDC hdc);
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
COLORREF WINAPI GetBkColor(HDC hdc);
int WINAPI SetBkMode(HDC hdc, int mode);
int WINAPI GetBkMode(HDC hdc);
int WINAPI SetROP2(HDC hdc, int rop2);
int WINAPI GetROP2(HDC hdc);
int WINAPI SetPolyFillMode(HDC hdc, int mode);
int WINAPI GetPolyFillMode(HDC hdc);
// Colour adjustment of a DC: how its halftoned stretches adjust colours
// (gammas and reference white in 1/10000, the others -100 .. 100).
struct COLORADJUSTMENT {
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  WORD caRedGamma;
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;
  WORD caReferenceWhite;
  SHORT caContrast;
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;
};
typedef COLORADJUSTMENT* LPCOLORADJUSTMENT;
#define CA_NEGATIVE 0x0001
#define CA_LOG_FILTER 0x0002
#define ILLUMINANT_MAX_INDEX 8
BOOL WINAPI SetColorAdjustment(HDC hdc, const COLORADJUSTMENT* lpca);
BOOL WINAPI GetColorAdjustment(HDC hdc, LPCOLORADJUSTMENT lpca);
int WINAPI SetStretchBltMode(HDC hdc, int mode);
int WINAPI GetStretchBltMode(HDC hdc);
UINT WINAPI SetTextAlign(HDC hdc, UINT align);
UINT WINAPI GetTextAlign(HDC hdc);
int WINAPI SetArcDirection(HDC hdc, int direction);
int WINAPI GetArcDirection(HDC hdc);
BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT org);
BOOL WINAPI SetMiterLimit(HDC hdc, FLOAT limit, FLOAT* old);
int WINAPI SetTextCharacterExtra(HDC hdc, int extra);
int WINAPI GetTextCharacterExtra(HDC hdc);

// coordinate spaces
int WINAPI SetGraphicsMode(HDC hdc, int mode);
int WINAPI GetGraphicsMode(HDC hdc);
// Needs GM_ADVANCED on the DC first, and SetGraphicsMode cannot go back to GM_COMPATIBLE until the
// transform is the identity again.
BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* xform);
BOOL WINAPI GetWorldTransform(HDC hdc, LPXFORM xform);
BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* xform, DWORD mode);
// The result applies first, then second. Scaling by 2 and then moving by 5 takes x = 10 to 25;
// with the operands swapped it gives 30.
BOOL WINAPI CombineTransform(LPXFORM out, const XFORM* first, const XFORM* second);
int WINAPI SetMapMode(HDC hdc, int mode);
int WINAPI GetMapMode(HDC hdc);
// The layout of a DC: left to right (0), the default, also for a mirrored
// window's DC (its controls place what they draw themselves); or right to
// left (LAYOUT_RTL), where x counts from the right edge of the DC's surface
// (its window's client area, its bitmap), shapes and pictures are mirrored
// and text keeps its reading direction, a reference point that starts a
// line (TA_LEFT) ending it. GDI_ERROR for a handle that is no DC; SetLayout
// answers the layout it replaces.
#define LAYOUT_RTL 0x00000001u
#define LAYOUT_BITMAPORIENTATIONPRESERVED 0x00000008u
DWORD WINAPI GetLayout(HDC hdc);
DWORD WINAPI SetLayout(HDC hdc, DWORD layout);
BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT org);
BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old);
BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE ext);
BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT org);
BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old);
BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE ext);
BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old);
BOOL WINAPI ScaleViewportExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, LPSIZE old);
BOOL WINAPI ScaleWindowExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, LPSIZE old);
BOOL WINAPI LPtoDP(HDC hdc, LPPOINT points, int count);
BOOL WINAPI DPtoLP(HDC hdc, LPPOINT points, int count);

// drawing
BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT old);
BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT pos);
// Draws up to but not including the end point, then makes that point the current position, so
// connected calls do not paint a shared point twice. That matters with R2_XORPEN, where a second
// pass would undo the first.
BOOL WINAPI LineTo(HDC hdc, int x, int y);
BOOL WINAPI Polyline(HDC hdc, const POINT* points, int count);
BOOL WINAPI PolylineTo(HDC hdc, const POINT* points, DWORD count);
BOOL WINAPI PolyPolyline(HDC hdc, const POINT* points, const DWORD* counts, DWORD polys);
BOOL WINAPI Polygon(HDC hdc, const POINT* points, int count);
BOOL WINAPI PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int polys);
// Needs 3 * n + 1 points for n curves: a start, then two control points and an end for each.
// PolyBezierTo starts from the current position and so takes 3 * n.
BOOL WINAPI PolyBezier(HDC hdc, const POINT* points, DWORD count);
BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* points, DWORD count);
BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL WINAPI Arc(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL WINAPI ArcTo(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL WINAPI Chord(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL WINAPI Pie(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int WINAPI FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
BOOL WINAPI InvertRect(HDC hdc, const RECT* rect);
// Draws by XOR, so a second call with the same rectangle removes the frame. Calls must be paired,
// with the rectangle unchanged between them.
BOOL WINAPI DrawFocusRect(HDC hdc, const RECT* rect);
BOOL WINAPI ExtFloodFill(HDC hdc, int x, int y, COLORREF color, UINT type);
BOOL WINAPI FloodFill(HDC hdc, int x, int y, COLORREF color);
COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);
BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color);

// paths
BOOL WINAPI BeginPath(HDC hdc);
// Drawing between BeginPath and EndPath is collected and not painted. The path must be closed by
// this call before it can be filled, stroked or turned into a region, and those uses consume it.
BOOL WINAPI EndPath(HDC hdc);
BOOL WINAPI AbortPath(HDC hdc);
BOOL WINAPI CloseFigure(HDC hdc);
BOOL WINAPI FillPath(HDC hdc);
BOOL WINAPI StrokePath(HDC hdc);
BOOL WINAPI StrokeAndFillPath(HDC hdc);
BOOL WINAPI FlattenPath(HDC hdc);
BOOL WINAPI SelectClipPath(HDC hdc, int mode);
HRGN WINAPI PathToRegion(HDC hdc);

// raster operations
BOOL WINAPI PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
BOOL WINAPI StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                       int srcHeight, DWORD rop);
BOOL WINAPI TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                           int srcHeight, UINT transparent);
BOOL WINAPI AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                       int srcHeight, BLENDFUNCTION blend);
BOOL WINAPI GradientFill(HDC hdc, const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh, ULONG meshCount,
                         ULONG mode);

// regions and clipping
HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom);
HRGN WINAPI CreateRectRgnIndirect(const RECT* rect);
HRGN WINAPI CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN WINAPI CreatePolygonRgn(const POINT* points, int count, int fillMode);
BOOL WINAPI SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
// The destination must already be a valid region, since its contents are replaced and no handle is
// created. It may be one of the sources.
int WINAPI CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
int WINAPI OffsetRgn(HRGN rgn, int dx, int dy);
int WINAPI GetRgnBox(HRGN rgn, LPRECT rect);
BOOL WINAPI PtInRegion(HRGN rgn, int x, int y);
BOOL WINAPI RectInRegion(HRGN rgn, const RECT* rect);
BOOL WINAPI EqualRgn(HRGN a, HRGN b);
DWORD WINAPI GetRegionData(HRGN rgn, DWORD size, RGNDATA* data);
HRGN WINAPI ExtCreateRegion(const XFORM* xform, DWORD size, const RGNDATA* data);
BOOL WINAPI FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
BOOL WINAPI FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height);
BOOL WINAPI PaintRgn(HDC hdc, HRGN rgn);
BOOL WINAPI InvertRgn(HDC hdc, HRGN rgn);
// Works on a copy, so the caller still owns the region and may delete it at once. A null region
// removes the clipping. Regions are in device units, whereas IntersectClipRect takes logical ones.
int WINAPI SelectClipRgn(HDC hdc, HRGN rgn);
int WINAPI ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode);
int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
int WINAPI OffsetClipRgn(HDC hdc, int dx, int dy);
int WINAPI GetClipBox(HDC hdc, LPRECT rect);
// Answers 1 when the DC has a clipping region, 0 when it has none and -1 on failure, so it must
// not be read as a BOOL. The region passed in must already exist.
int WINAPI GetClipRgn(HDC hdc, HRGN rgn);
BOOL WINAPI PtVisible(HDC hdc, int x, int y);

// text
BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count);
// Bytes of the code page of the DC's font's character set (the ANSI code
// page when that code page is not known here), drawn as TextOutW draws.
BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR text, int count);
// Character set, code page and font-signature bit of each other: the source
// is a character set (TCI_SRCCHARSET, the value itself), a code page
// (TCI_SRCCODEPAGE) or a font signature (TCI_SRCFONTSIG, its fsCsb words).
BOOL WINAPI TranslateCharsetInfo(DWORD* src, CHARSETINFO* cs, DWORD flags);
// Cancels what is pending on a printer DC: its document, page, drawing and
// escape calls fail from now on (ERROR_PRINT_CANCELLED) until it is deleted;
// AbortDoc and DeleteDC still work. Any thread may call it.
BOOL WINAPI CancelDC(HDC hdc);
BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                        const INT* dx);
int WINAPI DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format);
BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size);
BOOL WINAPI GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT dx,
                                  LPSIZE size);
BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW metrics);
int WINAPI GetTextFaceW(HDC hdc, int count, LPWSTR face);
// The range includes last, so the array needs last - first + 1 entries: 'A' to 'Z' takes 26.
BOOL WINAPI GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT widths);
int WINAPI EnumFontsW(HDC hdc, LPCWSTR face, FONTENUMPROCW proc, LPARAM lParam);
int WINAPI EnumFontFamiliesExW(HDC hdc, LPLOGFONTW font, FONTENUMPROCW proc, LPARAM lParam, DWORD flags);

// enhanced metafiles
HDC WINAPI CreateEnhMetaFileW(HDC reference, LPCWSTR file, const RECT* frame, LPCWSTR description);
// Ends the recording and consumes the DC, which must not be used or deleted afterwards. The
// returned handle is a separate object that DeleteEnhMetaFile frees.
HENHMETAFILE WINAPI CloseEnhMetaFile(HDC hdc);
HENHMETAFILE WINAPI GetEnhMetaFileW(LPCWSTR file);
HENHMETAFILE WINAPI SetEnhMetaFileBits(UINT size, const BYTE* data);
UINT WINAPI GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, LPBYTE data);
UINT WINAPI GetEnhMetaFileHeader(HENHMETAFILE emf, UINT size, ENHMETAHEADER* header);
HENHMETAFILE WINAPI CopyEnhMetaFileW(HENHMETAFILE emf, LPCWSTR file);
BOOL WINAPI DeleteEnhMetaFile(HENHMETAFILE emf);
BOOL WINAPI PlayEnhMetaFile(HDC hdc, HENHMETAFILE emf, const RECT* rect);
BOOL WINAPI EnumEnhMetaFile(HDC hdc, HENHMETAFILE emf, ENHMFENUMPROC proc, LPVOID data, const RECT* rect);
BOOL WINAPI GdiComment(HDC hdc, UINT size, const BYTE* data);

// bitmaps from resource modules (RT_BITMAP), as device-dependent bitmaps
HBITMAP WINAPI LoadBitmapW(HINSTANCE instance, LPCWSTR name);

// documents and escapes
int WINAPI StartDocW(HDC hdc, const DOCINFOW* info);
// Pages are bracketed by StartPage and EndPage, inside StartDocW and EndDoc. AbortDoc takes the
// place of EndDoc when the job is given up.
int WINAPI StartPage(HDC hdc);
int WINAPI EndPage(HDC hdc);
int WINAPI EndDoc(HDC hdc);
int WINAPI AbortDoc(HDC hdc);
int WINAPI ExtEscape(HDC hdc, int escape, int inSize, LPCSTR in, int outSize, LPSTR out);
int WINAPI Escape(HDC hdc, int escape, int inSize, LPCSTR in, LPVOID out);

}  // extern "C"

// ---------------------------------------------------------------- helpers
namespace cvx::gdi {

// A device-dependent bitmap made from a packed DIB (BITMAPINFOHEADER or
// BITMAPCOREHEADER, colour table, pixels) of `size` bytes, as resource
// loaders need it. Null with the
// last error ERROR_INVALID_DATA when the block is damaged or truncated.
HBITMAP CreateBitmapFromPackedDib(const void* packedDib, size_t size);

// Bytes per row of a DIB: rows are padded to 4 bytes.
inline DWORD DibStride(LONG width, WORD bitCount) {
  // Rounds the bits of a row up to whole 32-bit units. Five pixels of 24 bits are 120 bits; (120 +
  // 31) / 32 is 4, times 4 gives 16 bytes for 15 bytes of pixels. The product is formed in 64 bits
  // so that a large width cannot overflow before the division, and a negative width counts by its
  // magnitude.
  return (DWORD)((((uint64_t)(width < 0 ? -width : width) * bitCount + 31) / 32) * 4);
}

// Window surfaces: the window manager attaches one surface per window it
// creates, so that GetDC(hwnd) gives a DC that draws into it. The client area
// is width x height pixels of 32 bits (0x00RRGGBB).
bool AttachWindowSurface(HWND hwnd, int width, int height);
// Takes the size of the client area in pixels, as AttachWindowSurface does, and is meant for a
// window that already has a surface.
bool ResizeWindowSurface(HWND hwnd, int width, int height);
void DetachWindowSurface(HWND hwnd);
bool HasWindowSurface(HWND hwnd);

}  // namespace cvx::gdi
