// The driver's private part of the DEVMODE.
//
// Two forms exist. PRIVATEDEVMODE is the 8120-byte working form that pages,
// rules and the render plug-in read field by field. PACKEDPRIVATEDEVMODE is
// what travels in the last 6012 bytes of the DEVMODE's driver-extra area: a
// 12-byte header followed by the zlib stream of the working form.
//
// Both are stored formats: every offset below is fixed (the comment before
// each field gives it, and a static_assert checks it). All values are
// little-endian. Lengths are in tenths of a millimetre unless a field says
// otherwise. "Public" means the DEVMODEW the private part travels with.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

// Signatures hold their first character in the most significant byte, so the
// bytes in storage read backwards ("CVED" is stored 44 45 56 43).
#define CV_MAKESIGNATURE(a, b, c, d) \
  ((DWORD)(((DWORD)(BYTE)(a) << 24) | ((DWORD)(BYTE)(b) << 16) | ((DWORD)(BYTE)(c) << 8) | (DWORD)(BYTE)(d)))

inline constexpr DWORD CV_PRIVATE_DEVMODE_SIZE = 8120;  // working form
inline constexpr DWORD CV_PACKED_DEVMODE_SIZE = 6012;   // packed form
inline constexpr DWORD CV_PACKED_HEADER_SIZE = 12;
inline constexpr DWORD CV_PACKED_STREAM_ROOM = CV_PACKED_DEVMODE_SIZE - CV_PACKED_HEADER_SIZE;  // 6000
inline constexpr DWORD CV_DEVMODE_VERSION = 0x00010015;
inline constexpr DWORD CV_SIGNATURE_WORKING = CV_MAKESIGNATURE('C', 'V', 'E', 'D');  // 0x43564544
inline constexpr DWORD CV_SIGNATURE_PACKED = CV_MAKESIGNATURE('C', 'V', 'U', 'I');   // 0x43565549
// The signature that an earlier private part of the public DEVMODE carries
// right after dmSize ("PRIV" as stored bytes).
inline constexpr DWORD CV_SIGNATURE_PRIV = 0x56495250;

// Values of the model words.
enum : DWORD {
  CV_PDL_INVALID = 0,
  CV_PDL_PCL5 = 1,
  CV_PDL_PCL6 = 2,
  CV_PDL_PS = 3,
  CV_PDL_PCL3 = 4,
  CV_PDL_CVGL2 = 5,
  CV_PDL_PCL3GUI = 6,
};

// Application flags (dwAppFlags).
inline constexpr DWORD CV_APPFLAG_FIT_RESOLUTION = 0x00010000;
inline constexpr DWORD CV_APPFLAG_NO_TRANSVERSE = 0x00000100;
inline constexpr DWORD CV_APPFLAG_REMEMBER_APP = 0x40000000;

inline constexpr LONG CV_START_PAGE_NONE = -1;
inline constexpr LONG CV_START_PAGE_FEATURES = -999;
inline constexpr DWORD CV_TRUETYPE_MARKER = 2;
inline constexpr DWORD CV_DEFAULT_MAX_PAPER_WIDTH = 10668;
inline constexpr WCHAR CV_WATERMARK_NONE[] = u" [none]";

// Tag block: lets outside programs mark a DEVMODE; a non-null marker names
// the per-process settings key in place of the process id.
struct CVTAGBLOCK {
  DWORD adwTag[4];  // 0x43415049, 0x44575244, 0x54414753, 0x49504143
  GUID guidFirst;   // {46AB3B1B-3487-45E8-81D4-DF3813513B4B}
  GUID guidMarker;  // GUID_NULL as this driver writes it
  GUID guidLast;    // {DD9A6900-2685-45F8-8925-EA39AA1078C8}
};
static_assert(sizeof(CVTAGBLOCK) == 64);
static_assert(offsetof(CVTAGBLOCK, guidMarker) == 32);

inline constexpr DWORD CV_TAG_WORDS[4] = {0x43415049, 0x44575244, 0x54414753, 0x49504143};
inline constexpr GUID CV_TAG_GUID_FIRST = {0x46AB3B1B, 0x3487, 0x45E8, {0x81, 0xD4, 0xDF, 0x38, 0x13, 0x51, 0x3B, 0x4B}};
inline constexpr GUID CV_TAG_GUID_LAST = {0xDD9A6900, 0x2685, 0x45F8, {0x89, 0x25, 0xEA, 0x39, 0xAA, 0x10, 0x78, 0xC8}};
// Passed to the finder when the marker slot is not to be tested.
inline constexpr GUID CV_TAG_ANY_MARKER = {0x20DD6654, 0xBD23, 0x42AE, {0x91, 0x99, 0x2F, 0x3D, 0x77, 0xE1, 0xAC, 0x62}};

// The colour adjustment bytes are signed on every target (plain char is
// unsigned on some).
typedef signed char INT8;
static_assert(sizeof(INT8) == 1);

// One (paper source, media type) pair.
struct CVSOURCEMEDIA {
  SHORT sSource;
  SHORT sMediaType;
};
static_assert(sizeof(CVSOURCEMEDIA) == 4);

// The working form. Every field is zero unless a default sets it; the reserved
// gaps are always written as zero.
struct PRIVATEDEVMODE {
  // ---- header and model words (0 to 47)
  /*    0 */ DWORD dwSize;                  // 6012: the size of the packed form
  /*    4 */ DWORD dwSignature;             // CV_SIGNATURE_WORKING
  /*    8 */ DWORD dwVersion;               // CV_DEVMODE_VERSION
  /*   12 */ DWORD dwPrinterCode;           // "CVPrinterCode": 0 MODEL_NOT_NEEDED, 1 CVCTL5 ... 6 CVR7070
  /*   16 */ DWORD dwColorMode;             // "CVColorMode": 0 invalid, 1 monochrome, 2 colour
  /*   20 */ DWORD dwPDLType;               // "CVPDLType": CV_PDL_*
  /*   24 */ DWORD dwPrintProcessorKind;    // 1 own processor, 2 system WINPRINT, 3 another
  /*   28 */ DWORD dwModelWord28;
  /*   32 */ DWORD dwModelWord32;
  /*   36 */ DWORD dwEMFLevel;              // 1 no EMF features, 2 system processor, 3 own processor
  /*   40 */ DWORD dwPSLayout;              // PostScript layout word
  /*   44 */ DWORD dwFirstOpening;          // set when the first document sheet opened

  // ---- layout section (48 to 131)
  /*   48 */ SHORT sOrientation;            // DMORIENT_*
  /*   50 */ SHORT sDuplex;                 // DMDUP_*
  /*   52 */ SHORT sLayoutScaling;          // 100
  /*   54 */ SHORT sCopies;
  /*   56 */ SHORT sCollate;
  /*   58 */ SHORT sTTOption;
  /*   60 */ SHORT sColor;
  /*   62 */ WORD wReserved62;
  /*   64 */ DWORD dwICMMethod;
  /*   68 */ DWORD dwICMIntent;
  /*   72 */ WCHAR szFormName[16];          // first 15 characters of the public dmFormName
  /*  104 */ DWORD dwPageOrder;             // 0 FrontToBack, 1 BackToFront
  /*  108 */ SHORT sPaperSize;              // 5000 + i names stored form i
  /*  110 */ SHORT sPaperLength;
  /*  112 */ SHORT sPaperWidth;
  /*  114 */ WORD wReserved114;
  /*  116 */ SHORT asPaperSizeHistory[8];   // -1 in empty slots

  // ---- colour section (132 to 235)
  /*  132 */ DWORD dwColorMatchingAuto;     // "CVHueGuard": 1 Automatic, 0 Manual
  /*  136 */ SHORT sColorWord136;           // 6
  /*  138 */ WORD wReserved138;
  /*  140 */ DWORD adwColorWords140[12];    // 140 to 184
  /*  188 */ DWORD dwPrintAsGray;           // 1 unless the public dmColor is DMCOLOR_COLOR
  /*  192 */ DWORD dwColorWord192;
  /*  196 */ DWORD dwColorWord196;
  /*  200 */ SHORT sColorWord200;           // 1
  /*  202 */ WORD wReserved202;
  /*  204 */ DWORD dwColorWord204;
  /*  208 */ DWORD dwColorWord208;          // 1
  /*  212 */ INT8 achColorAdjust212[3];
  /*  215 */ INT8 chRedBrightness;          // signed
  /*  216 */ INT8 chGreenBrightness;
  /*  217 */ INT8 chBlueBrightness;
  /*  218 */ INT8 chColorAdjust218;
  /*  219 */ INT8 chLightness;              // signed
  /*  220 */ INT8 chGrayHighlight;          // 25
  /*  221 */ INT8 chGrayMidtone;            // 50
  /*  222 */ INT8 chGrayShadow;             // 75
  /*  223 */ INT8 chGrayHighlightX;
  /*  224 */ INT8 chGrayHighlightY;
  /*  225 */ INT8 chGrayMidtoneX;
  /*  226 */ INT8 chGrayMidtoneY;
  /*  227 */ INT8 chGrayShadowX;
  /*  228 */ INT8 chGrayShadowY;
  /*  229 */ BYTE abReserved229[3];
  /*  232 */ DWORD dwColorWord232;          // 1

  // ---- watermark and resize section (236 to 1847)
  /*  236 */ WCHAR szWatermarkName[256];    // " [none]"
  /*  748 */ WCHAR szWatermarkText[256];    // " [none]"
  /* 1260 */ WCHAR szWatermarkFont[256];
  /* 1772 */ DWORD dwWatermarkAngle;        // degrees, 52
  /* 1776 */ DWORD dwWatermarkSize;         // points, 80
  /* 1780 */ DWORD dwWatermarkDirection;    // 0 diagonal, 1 horizontal, 2 vertical or custom
  /* 1784 */ DWORD dwWatermarkShade;        // 0 lightest ... 8 darkest; 1
  /* 1788 */ DWORD dwWatermarkStyle;        // 0 regular, 1 bold, 2 italic, 3 bold italic
  /* 1792 */ DWORD dwWatermarkColor;        // COLORREF, 0xC0C0C0
  /* 1796 */ DWORD dwWatermarkColorChoice;  // 0 gray ... 6 magenta
  /* 1800 */ DWORD dwWatermarkColor2;       // COLORREF, 0xC0C0C0
  /* 1804 */ WORD wReserved1804;
  /* 1806 */ SHORT sWatermarkWord;
  /* 1808 */ DWORD dwWatermarkOn;
  /* 1812 */ DWORD dwFitToOtherSize;        // 0 PrintActualSize, 1 FitToOtherSize
  /* 1816 */ SHORT sFitPaperSize;           // public dmPaperSize
  /* 1818 */ WORD wReserved1818;
  /* 1820 */ DWORD dwScalePage;             // 0 FitWithoutScaling, 1 ScaleToFit
  /* 1824 */ SHORT sScaling;                // percent, 100
  /* 1826 */ WORD wReserved1826;
  /* 1828 */ DWORD dwResizeWord1828;
  /* 1832 */ DWORD dwResizeWord1832;
  /* 1836 */ DWORD dwWatermarkFirstPageOnly;
  /* 1840 */ FLOAT flScalingFactor;         // scaling / 100, 1.0
  /* 1844 */ DWORD dwResizeWord1844;

  // ---- N-up and booklet section (1848 to 1903)
  /* 1848 */ DWORD dwNupBorders;            // 0 NoBorders, 1 PrintBorders
  /* 1852 */ SHORT sNupPageOrder;           // 0 RightThenDown ... 3 DownThenLeft
  /* 1854 */ WORD wReserved1854;
  /* 1856 */ DWORD dwRotated180;
  /* 1860 */ DWORD dwTransverse;
  /* 1864 */ DWORD dwMirror;
  /* 1868 */ SHORT sBooklet;                // 0 off, 1 LeftEdge, 2 RightEdge
  /* 1870 */ WORD wReserved1870;
  /* 1872 */ DWORD dwPagesPerSheet;         // 1 OneUp ... 6 SixteenUp
  /* 1876 */ DWORD dwStraightPaperPath;
  /* 1880 */ DWORD dwNupOrientationSwitch;
  /* 1884 */ DWORD dwManualDuplex;
  /* 1888 */ SHORT sManualFeedBin;
  /* 1890 */ SHORT sTray1Bin;
  /* 1892 */ DWORD dwManualFeedFaceUp;      // 1
  /* 1896 */ DWORD dwOutputBinFaceUp;
  /* 1900 */ DWORD dwManualDuplexAvailable;

  // ---- job storage and accounting section (1904 to 3063)
  /* 1904 */ DWORD dwHasJobRetention;
  /* 1908 */ DWORD dwJobStorageWord1908;
  /* 1912 */ DWORD dwPinRequired;
  /* 1916 */ DWORD dwPin;
  /* 1920 */ WCHAR szUserName[257];         // upper case
  /* 2434 */ WCHAR szJobName[257];
  /* 2948 */ DWORD dwJobRetentionMode;      // 0 OFF, 1 ProofNHold, 2 PrivatePrint, 3 QuickCopy, 4 StoreJob
  /* 2952 */ DWORD dwJRHardDiskConstraint;  // -1 invalid, 0 JRCHDFull, 1 JRCHDPartial, 2 JRCHDNone
  /* 2956 */ DWORD adwJRHDInstalled[5];
  /* 2976 */ DWORD dwReserved2976;
  /* 2980 */ DWORD adwJRHDNotInstalled[5];
  /* 3000 */ DWORD dwReserved3000;
  /* 3004 */ DWORD dwJobRetentionRequired;
  /* 3008 */ DWORD dwJRMinimumMemoryMB;
  /* 3012 */ DWORD dwHardDiskInstalled;
  /* 3016 */ DWORD dwJobRetentionInstalled;
  /* 3020 */ DWORD dwInstalledMemoryMB;
  /* 3024 */ DWORD dwHasOutputBin;
  /* 3028 */ DWORD dwUserNameChosen;
  /* 3032 */ DWORD dwJobStorageWord3032;
  /* 3036 */ DWORD dwShowJobStorageDialog;  // 1
  /* 3040 */ DWORD dwHasDuplicateJobNameOverride;
  /* 3044 */ DWORD dwDuplicateJobNameSWFW;
  /* 3048 */ DWORD dwJobStorageWord3048;    // 1
  /* 3052 */ BYTE abReserved3052[12];

  // ---- paper source and media section (3064 to 5267, also 7260 to 7291)
  /* 3064 */ SHORT sPaperSource;
  /* 3066 */ SHORT sMediaType;              // media type to match (combined-media rule)
  /* 3068 */ DWORD dwDifferentFirstPage;
  /* 3072 */ SHORT sFirstPageSource;
  /* 3074 */ SHORT sFirstPageMediaType;
  /* 3076 */ DWORD dwBackCover;             // 1 UseAlternateSource, 0 NoBackPage
  /* 3080 */ SHORT sPrintQualityGroup;      // -1 when unset
  /* 3082 */ WORD wReserved3082;
  /* 3084 */ DWORD dwEconoMode;
  /* 3088 */ DWORD dwMediaWord3088;
  /* 3092 */ SHORT sBackCoverSource;
  /* 3094 */ SHORT sBackCoverMediaType;
  /* 3096 */ SHORT sCombinedSource;
  /* 3098 */ SHORT sCombinedMediaType;
  /* 3100 */ DWORD dwMaxResolution;         // 0 invalid, 1 150 dpi ... 4 1200 dpi
  /* 3104 */ SHORT sSavedSource;
  /* 3106 */ WORD wReserved3106;
  /* 3108 */ DWORD dwMaxPaperWidth;         // printer data "MaxPaperWidth", 10668
  /* 3112 */ DWORD dwMediaWord3112;
  /* 3116 */ DWORD dwMediaSize3116;         // 2100
  /* 3120 */ DWORD dwMediaSize3120;         // 2100
  /* 3124 */ DWORD dwMediaWord3124;
  /* 3128 */ DWORD dwReportPrintQuality;
  /* 3132 */ WCHAR szPrintQuality[32];      // leading number: dots per inch
  /* 3196 */ DWORD dwLargeFormat;
  /* 3200 */ DWORD dwMediaIdPreprinted;
  /* 3204 */ DWORD dwMediaIdLetterhead;
  /* 3208 */ WCHAR aszMediaHistory[8][128];
  /* 5256 */ DWORD dwMetric;
  /* 5260 */ SHORT sMediaWord5260;
  /* 5262 */ WORD wReserved5262;
  /* 5264 */ FLOAT flMediaValue5264;

  // ---- printing-shortcut section (5268 to 5851)
  /* 5268 */ DWORD dwShowShortcutsPage;
  /* 5272 */ WCHAR szShortcutName[256];
  /* 5784 */ DWORD dwShortcutModified;
  /* 5788 */ DWORD adwShortcutWords[15];
  /* 5848 */ SHORT sShortcutWord5848;       // 100
  /* 5850 */ SHORT sShortcutWord5850;       // 1

  // ---- application and accounting section (5852 to 6363)
  /* 5852 */ WCHAR szAppDescription[32];
  /* 5916 */ WCHAR szAccountId[32];
  /* 5980 */ WCHAR szText5980[32];
  /* 6044 */ WCHAR szGroupNames1[80];
  /* 6204 */ WCHAR szGroupNames2[80];

  // ---- remaining fields
  /* 6364 */ WCHAR szHelpPath[256];         // never converted
  /* 6876 */ WCHAR szQuickSetName[82];
  /* 7040 */ DWORD adwManualDuplexTable[3][8];  // per step: four (bitmap id, string id) pairs
  /* 7136 */ DWORD dwTrueTypeMarker;        // 2
  /* 7140 */ LONG lStartPage;               // string id; -1 none, -999 Features page
  /* 7144 */ CHAR szCallingModule[15];      // ANSI base name
  /* 7159 */ BYTE bReserved7159;
  /* 7160 */ DWORD adwPosterCells[25];      // 1 each
  /* 7260 */ CVSOURCEMEDIA aSourceMedia[4]; // third and fourth: front and back covers
  /* 7276 */ DWORD dwMediaWord7276;
  /* 7280 */ DWORD dwMediaWord7280;
  /* 7284 */ DWORD dwMediaWord7284;
  /* 7288 */ DWORD dwMediaIdPlain;
  /* 7292 */ DWORD adwVendorLogo[2];        // never converted
  /* 7300 */ DWORD dwAppFlags;              // CV_APPFLAG_*
  /* 7304 */ DWORD dwSpoolFlags;
  /* 7308 */ WCHAR szModulePath[260];
  /* 7828 */ DWORD dwSendAsBitmap;
  /* 7832 */ BYTE b16BitAppCompat;          // never converted
  /* 7833 */ BYTE abReserved7833[11];
  /* 7844 */ WCHAR szUserMedia[64];
  /* 7972 */ CVTAGBLOCK TagBlock;
  /* 8036 */ DWORD adwImageShift[9];        // [4] (8052) is never converted
  /* 8072 */ WCHAR szText8072[10];
  /* 8092 */ DWORD adwValues8092[4];
  /* 8108 */ DWORD dwPaperQualityWord;
  /* 8112 */ DWORD dwCustomWidth;           // thousandths of a millimetre
  /* 8116 */ DWORD dwCustomLength;          // thousandths of a millimetre
};
typedef PRIVATEDEVMODE* PPRIVATEDEVMODE;

// Whether the pages print turned by 180 degrees. The rotate flag and the
// "CVOrientRotate180" option (its keyword, or null where the printer has
// none) are written together; a DEVMODE in which only one of them says so
// prints turned all the same: the option alone, as a program or a ticket
// that knows only the option sets it, or the flag alone, as settings
// stored before the two went together keep it.
bool CVIsTurnedBy180(const PRIVATEDEVMODE* pdm, LPCWSTR pszOption);

// The packed form.
struct PACKEDPRIVATEDEVMODE {
  /*  0 */ DWORD dwSize;       // 6012
  /*  4 */ DWORD dwSignature;  // CV_SIGNATURE_PACKED
  /*  8 */ DWORD dwVersion;    // CV_DEVMODE_VERSION
  /* 12 */ BYTE abStream[CV_PACKED_STREAM_ROOM];
};
typedef PACKEDPRIVATEDEVMODE* PPACKEDPRIVATEDEVMODE;

static_assert(sizeof(PACKEDPRIVATEDEVMODE) == 6012);
static_assert(offsetof(PACKEDPRIVATEDEVMODE, abStream) == 12);

#define CV_CHECK_OFFSET(field, offset) static_assert(offsetof(PRIVATEDEVMODE, field) == (offset), #field)
static_assert(sizeof(PRIVATEDEVMODE) == 8120);
CV_CHECK_OFFSET(dwSize, 0);
CV_CHECK_OFFSET(dwSignature, 4);
CV_CHECK_OFFSET(dwVersion, 8);
CV_CHECK_OFFSET(dwPrinterCode, 12);
CV_CHECK_OFFSET(dwColorMode, 16);
CV_CHECK_OFFSET(dwPDLType, 20);
CV_CHECK_OFFSET(dwPrintProcessorKind, 24);
CV_CHECK_OFFSET(dwModelWord28, 28);
CV_CHECK_OFFSET(dwModelWord32, 32);
CV_CHECK_OFFSET(dwEMFLevel, 36);
CV_CHECK_OFFSET(dwPSLayout, 40);
CV_CHECK_OFFSET(dwFirstOpening, 44);
CV_CHECK_OFFSET(sOrientation, 48);
CV_CHECK_OFFSET(sDuplex, 50);
CV_CHECK_OFFSET(sLayoutScaling, 52);
CV_CHECK_OFFSET(sCopies, 54);
CV_CHECK_OFFSET(sCollate, 56);
CV_CHECK_OFFSET(sTTOption, 58);
CV_CHECK_OFFSET(sColor, 60);
CV_CHECK_OFFSET(wReserved62, 62);
CV_CHECK_OFFSET(dwICMMethod, 64);
CV_CHECK_OFFSET(dwICMIntent, 68);
CV_CHECK_OFFSET(szFormName, 72);
CV_CHECK_OFFSET(dwPageOrder, 104);
CV_CHECK_OFFSET(sPaperSize, 108);
CV_CHECK_OFFSET(sPaperLength, 110);
CV_CHECK_OFFSET(sPaperWidth, 112);
CV_CHECK_OFFSET(wReserved114, 114);
CV_CHECK_OFFSET(asPaperSizeHistory, 116);
CV_CHECK_OFFSET(dwColorMatchingAuto, 132);
CV_CHECK_OFFSET(sColorWord136, 136);
CV_CHECK_OFFSET(adwColorWords140, 140);
CV_CHECK_OFFSET(adwColorWords140[11], 184);
CV_CHECK_OFFSET(dwPrintAsGray, 188);
CV_CHECK_OFFSET(dwColorWord192, 192);
CV_CHECK_OFFSET(dwColorWord196, 196);
CV_CHECK_OFFSET(sColorWord200, 200);
CV_CHECK_OFFSET(dwColorWord204, 204);
CV_CHECK_OFFSET(dwColorWord208, 208);
CV_CHECK_OFFSET(achColorAdjust212, 212);
CV_CHECK_OFFSET(chRedBrightness, 215);
CV_CHECK_OFFSET(chGreenBrightness, 216);
CV_CHECK_OFFSET(chBlueBrightness, 217);
CV_CHECK_OFFSET(chColorAdjust218, 218);
CV_CHECK_OFFSET(chLightness, 219);
CV_CHECK_OFFSET(chGrayHighlight, 220);
CV_CHECK_OFFSET(chGrayMidtone, 221);
CV_CHECK_OFFSET(chGrayShadow, 222);
CV_CHECK_OFFSET(chGrayHighlightX, 223);
CV_CHECK_OFFSET(chGrayHighlightY, 224);
CV_CHECK_OFFSET(chGrayMidtoneX, 225);
CV_CHECK_OFFSET(chGrayMidtoneY, 226);
CV_CHECK_OFFSET(chGrayShadowX, 227);
CV_CHECK_OFFSET(chGrayShadowY, 228);
CV_CHECK_OFFSET(abReserved229, 229);
CV_CHECK_OFFSET(dwColorWord232, 232);
CV_CHECK_OFFSET(szWatermarkName, 236);
CV_CHECK_OFFSET(szWatermarkText, 748);
CV_CHECK_OFFSET(szWatermarkFont, 1260);
CV_CHECK_OFFSET(dwWatermarkAngle, 1772);
CV_CHECK_OFFSET(dwWatermarkSize, 1776);
CV_CHECK_OFFSET(dwWatermarkDirection, 1780);
CV_CHECK_OFFSET(dwWatermarkShade, 1784);
CV_CHECK_OFFSET(dwWatermarkStyle, 1788);
CV_CHECK_OFFSET(dwWatermarkColor, 1792);
CV_CHECK_OFFSET(dwWatermarkColorChoice, 1796);
CV_CHECK_OFFSET(dwWatermarkColor2, 1800);
CV_CHECK_OFFSET(wReserved1804, 1804);
CV_CHECK_OFFSET(sWatermarkWord, 1806);
CV_CHECK_OFFSET(dwWatermarkOn, 1808);
CV_CHECK_OFFSET(dwFitToOtherSize, 1812);
CV_CHECK_OFFSET(sFitPaperSize, 1816);
CV_CHECK_OFFSET(wReserved1818, 1818);
CV_CHECK_OFFSET(dwScalePage, 1820);
CV_CHECK_OFFSET(sScaling, 1824);
CV_CHECK_OFFSET(wReserved1826, 1826);
CV_CHECK_OFFSET(dwResizeWord1828, 1828);
CV_CHECK_OFFSET(dwResizeWord1832, 1832);
CV_CHECK_OFFSET(dwWatermarkFirstPageOnly, 1836);
CV_CHECK_OFFSET(flScalingFactor, 1840);
CV_CHECK_OFFSET(dwResizeWord1844, 1844);
CV_CHECK_OFFSET(dwNupBorders, 1848);
CV_CHECK_OFFSET(sNupPageOrder, 1852);
CV_CHECK_OFFSET(wReserved1854, 1854);
CV_CHECK_OFFSET(dwRotated180, 1856);
CV_CHECK_OFFSET(dwTransverse, 1860);
CV_CHECK_OFFSET(dwMirror, 1864);
CV_CHECK_OFFSET(sBooklet, 1868);
CV_CHECK_OFFSET(wReserved1870, 1870);
CV_CHECK_OFFSET(dwPagesPerSheet, 1872);
CV_CHECK_OFFSET(dwStraightPaperPath, 1876);
CV_CHECK_OFFSET(dwNupOrientationSwitch, 1880);
CV_CHECK_OFFSET(dwManualDuplex, 1884);
CV_CHECK_OFFSET(sManualFeedBin, 1888);
CV_CHECK_OFFSET(sTray1Bin, 1890);
CV_CHECK_OFFSET(dwManualFeedFaceUp, 1892);
CV_CHECK_OFFSET(dwOutputBinFaceUp, 1896);
CV_CHECK_OFFSET(dwManualDuplexAvailable, 1900);
CV_CHECK_OFFSET(dwHasJobRetention, 1904);
CV_CHECK_OFFSET(dwJobStorageWord1908, 1908);
CV_CHECK_OFFSET(dwPinRequired, 1912);
CV_CHECK_OFFSET(dwPin, 1916);
CV_CHECK_OFFSET(szUserName, 1920);
CV_CHECK_OFFSET(szJobName, 2434);
CV_CHECK_OFFSET(dwJobRetentionMode, 2948);
CV_CHECK_OFFSET(dwJRHardDiskConstraint, 2952);
CV_CHECK_OFFSET(adwJRHDInstalled, 2956);
CV_CHECK_OFFSET(dwReserved2976, 2976);
CV_CHECK_OFFSET(adwJRHDNotInstalled, 2980);
CV_CHECK_OFFSET(dwReserved3000, 3000);
CV_CHECK_OFFSET(dwJobRetentionRequired, 3004);
CV_CHECK_OFFSET(dwJRMinimumMemoryMB, 3008);
CV_CHECK_OFFSET(dwHardDiskInstalled, 3012);
CV_CHECK_OFFSET(dwJobRetentionInstalled, 3016);
CV_CHECK_OFFSET(dwInstalledMemoryMB, 3020);
CV_CHECK_OFFSET(dwHasOutputBin, 3024);
CV_CHECK_OFFSET(dwUserNameChosen, 3028);
CV_CHECK_OFFSET(dwJobStorageWord3032, 3032);
CV_CHECK_OFFSET(dwShowJobStorageDialog, 3036);
CV_CHECK_OFFSET(dwHasDuplicateJobNameOverride, 3040);
CV_CHECK_OFFSET(dwDuplicateJobNameSWFW, 3044);
CV_CHECK_OFFSET(dwJobStorageWord3048, 3048);
CV_CHECK_OFFSET(abReserved3052, 3052);
CV_CHECK_OFFSET(sPaperSource, 3064);
CV_CHECK_OFFSET(sMediaType, 3066);
CV_CHECK_OFFSET(dwDifferentFirstPage, 3068);
CV_CHECK_OFFSET(sFirstPageSource, 3072);
CV_CHECK_OFFSET(sFirstPageMediaType, 3074);
CV_CHECK_OFFSET(dwBackCover, 3076);
CV_CHECK_OFFSET(sPrintQualityGroup, 3080);
CV_CHECK_OFFSET(wReserved3082, 3082);
CV_CHECK_OFFSET(dwEconoMode, 3084);
CV_CHECK_OFFSET(dwMediaWord3088, 3088);
CV_CHECK_OFFSET(sBackCoverSource, 3092);
CV_CHECK_OFFSET(sBackCoverMediaType, 3094);
CV_CHECK_OFFSET(sCombinedSource, 3096);
CV_CHECK_OFFSET(sCombinedMediaType, 3098);
CV_CHECK_OFFSET(dwMaxResolution, 3100);
CV_CHECK_OFFSET(sSavedSource, 3104);
CV_CHECK_OFFSET(wReserved3106, 3106);
CV_CHECK_OFFSET(dwMaxPaperWidth, 3108);
CV_CHECK_OFFSET(dwMediaWord3112, 3112);
CV_CHECK_OFFSET(dwMediaSize3116, 3116);
CV_CHECK_OFFSET(dwMediaSize3120, 3120);
CV_CHECK_OFFSET(dwMediaWord3124, 3124);
CV_CHECK_OFFSET(dwReportPrintQuality, 3128);
CV_CHECK_OFFSET(szPrintQuality, 3132);
CV_CHECK_OFFSET(dwLargeFormat, 3196);
CV_CHECK_OFFSET(dwMediaIdPreprinted, 3200);
CV_CHECK_OFFSET(dwMediaIdLetterhead, 3204);
CV_CHECK_OFFSET(aszMediaHistory, 3208);
CV_CHECK_OFFSET(dwMetric, 5256);
CV_CHECK_OFFSET(sMediaWord5260, 5260);
CV_CHECK_OFFSET(wReserved5262, 5262);
CV_CHECK_OFFSET(flMediaValue5264, 5264);
CV_CHECK_OFFSET(dwShowShortcutsPage, 5268);
CV_CHECK_OFFSET(szShortcutName, 5272);
CV_CHECK_OFFSET(dwShortcutModified, 5784);
CV_CHECK_OFFSET(adwShortcutWords, 5788);
CV_CHECK_OFFSET(sShortcutWord5848, 5848);
CV_CHECK_OFFSET(sShortcutWord5850, 5850);
CV_CHECK_OFFSET(szAppDescription, 5852);
CV_CHECK_OFFSET(szAccountId, 5916);
CV_CHECK_OFFSET(szText5980, 5980);
CV_CHECK_OFFSET(szGroupNames1, 6044);
CV_CHECK_OFFSET(szGroupNames2, 6204);
CV_CHECK_OFFSET(szHelpPath, 6364);
CV_CHECK_OFFSET(szQuickSetName, 6876);
CV_CHECK_OFFSET(adwManualDuplexTable, 7040);
CV_CHECK_OFFSET(dwTrueTypeMarker, 7136);
CV_CHECK_OFFSET(lStartPage, 7140);
CV_CHECK_OFFSET(szCallingModule, 7144);
CV_CHECK_OFFSET(bReserved7159, 7159);
CV_CHECK_OFFSET(adwPosterCells, 7160);
CV_CHECK_OFFSET(aSourceMedia, 7260);
CV_CHECK_OFFSET(dwMediaWord7276, 7276);
CV_CHECK_OFFSET(dwMediaWord7280, 7280);
CV_CHECK_OFFSET(dwMediaWord7284, 7284);
CV_CHECK_OFFSET(dwMediaIdPlain, 7288);
CV_CHECK_OFFSET(adwVendorLogo, 7292);
CV_CHECK_OFFSET(dwAppFlags, 7300);
CV_CHECK_OFFSET(dwSpoolFlags, 7304);
CV_CHECK_OFFSET(szModulePath, 7308);
CV_CHECK_OFFSET(dwSendAsBitmap, 7828);
CV_CHECK_OFFSET(b16BitAppCompat, 7832);
CV_CHECK_OFFSET(abReserved7833, 7833);
CV_CHECK_OFFSET(szUserMedia, 7844);
CV_CHECK_OFFSET(TagBlock, 7972);
CV_CHECK_OFFSET(adwImageShift, 8036);
CV_CHECK_OFFSET(adwImageShift[4], 8052);
CV_CHECK_OFFSET(szText8072, 8072);
CV_CHECK_OFFSET(adwValues8092, 8092);
CV_CHECK_OFFSET(dwPaperQualityWord, 8108);
CV_CHECK_OFFSET(dwCustomWidth, 8112);
CV_CHECK_OFFSET(dwCustomLength, 8116);
#undef CV_CHECK_OFFSET

#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The private DEVMODE is stored little-endian; this build assumes a little-endian target."
#endif
