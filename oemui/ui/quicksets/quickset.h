// One quick set: a named snapshot of document settings, made of a fixed
// settings block (chosen fields of the private DEVMODE) and a list of
// feature/option pairs of the driver's option items.
//
// The first 2228 bytes of CCVQuickSet are stored as they lie in memory (one
// REG_BINARY value per set, "PresetPool:<n>"), followed by the pairs and two
// zero bytes; both records are stored formats with fixed offsets.
#pragma once

#include <cstddef>

#include "common/devmode.h"
#include "platform/base/wintypes.h"

inline constexpr DWORD CV_QS_VERSION = 54;
inline constexpr DWORD CV_QS_NAME_CCH = 82;        // name buffer, at most 81 characters
inline constexpr DWORD CV_QS_SETTINGS_SIZE = 2044;
inline constexpr DWORD CV_QS_HEADER_SIZE = 2228;   // stored part of the record
inline constexpr int CV_QS_MAX_SETS = 50;
inline constexpr DWORD CV_QS_PAIR_CCH = 256;       // pair strings: at most 255 characters

// Flags of a set (never stored).
inline constexpr DWORD QSF_USER = 0x10000;      // may be replaced and deleted
inline constexpr DWORD QSF_READONLY = 0x20000;  // the factory set and sets of another store
inline constexpr DWORD QSF_HIDDEN = 0x40000;    // kept but not offered

// Pool storage names.
inline constexpr WCHAR CV_QS_POOL_KEY[] = u"CVPresetRoot\\PresetPoolData";
inline constexpr WCHAR CV_QS_ROOT_KEY[] = u"CVPresetRoot";
inline constexpr WCHAR CV_QS_VALUE_PREFIX[] = u"PresetPool:";
inline constexpr WCHAR CV_QS_MAX_INDEX_VALUE[] = u"PresetPoolMaxIndexCount";
inline constexpr WCHAR CV_QS_PREDEFINED_COUNT_VALUE[] = u"PredefinedQuicksetCount";

// The settings block. 16-bit and 8-bit DEVMODE fields that sit in a 32-bit
// slot are sign-extended when captured; on apply the low bits go back.
struct CVQUICKSETSETTINGS {
  /*    0 */ SHORT sDuplex;                  // 50
  /*    2 */ SHORT sOrientation;             // 48
  /*    4 */ SHORT sLayoutScaling;           // 52
  /*    6 */ WORD wPad6;
  /*    8 */ DWORD dwDifferentFirstPage;     // 3068
  /*   12 */ LONG lFirstPageSource;          // 3072
  /*   16 */ LONG lFirstPageMediaType;       // 3074
  /*   20 */ DWORD dwBackCover;              // 3076
  /*   24 */ LONG lSourceWord3080;           // 3080
  /*   28 */ LONG lBackCoverSource;          // 3092
  /*   32 */ LONG lBackCoverMediaType;       // 3094
  /*   36 */ LONG lPaperSource;              // 3096
  /*   40 */ LONG lMediaType;                // 3098
  /*   44 */ DWORD dwNupBorders;             // 1848
  /*   48 */ LONG lNupPageOrder;             // 1852
  /*   52 */ DWORD dwRotated180;             // 1856
  /*   56 */ DWORD dwTransverse;             // 1860
  /*   60 */ DWORD dwMirror;                 // 1864
  /*   64 */ LONG lBooklet;                  // 1868
  /*   68 */ DWORD dwPagesPerSheet;          // 1872
  /*   72 */ DWORD dwDuplexWord1876;         // 1876
  /*   76 */ DWORD dwDuplexWord1880;         // 1880
  /*   80 */ DWORD dwNupWord1884;            // 1884
  /*   84 */ DWORD dwUnused84;
  /*   88 */ WCHAR szWatermarkName[256];     // 236
  /*  600 */ DWORD dwFitToOtherSize;         // 1812
  /*  604 */ LONG lFitPaperSize;             // 1816
  /*  608 */ DWORD dwScalePage;              // 1820
  /*  612 */ LONG lScaling;                  // 1824
  /*  616 */ DWORD dwWatermarkFirstPageOnly; // 1836
  /*  620 */ DWORD dwResizeWord1844;         // 1844
  /*  624 */ DWORD dwUnused624;
  /*  628 */ DWORD dwPinRequired;            // 1912
  /*  632 */ DWORD dwPin;                    // 1916
  /*  636 */ WCHAR szUserName[257];          // 1920
  /* 1150 */ WCHAR szJobName[257];           // 2434
  /* 1664 */ DWORD dwJobRetentionMode;       // 2948
  /* 1668 */ DWORD dwJobWord3028;            // 3028
  /* 1672 */ DWORD dwJobWord3032;            // 3032
  /* 1676 */ DWORD dwJobWord3036;            // 3036
  /* 1680 */ DWORD dwJobWord3048;            // 3048
  /* 1684 */ DWORD dwColorMatchingAuto;      // 132
  /* 1688 */ DWORD dwPrintAsGray;            // 188
  /* 1692 */ DWORD dwColorWord196;           // 196
  /* 1696 */ LONG lColorWord200;             // 200
  /* 1700 */ DWORD dwColorWord204;           // 204
  /* 1704 */ DWORD dwColorWord208;           // 208
  /* 1708 */ LONG alColorBytes212[7];        // bytes 212..218
  /* 1736 */ DWORD adwPosterCells[25];       // 7160..7256
  /* 1836 */ LONG alSourceMedia[8];          // 7260..7274, (source, media) x 4
  /* 1868 */ DWORD dwMediaWord7276;          // 7276
  /* 1872 */ DWORD dwMediaWord7280;          // 7280
  /* 1876 */ DWORD dwMediaWord7284;          // 7284
  /* 1880 */ WCHAR szAccountId[32];          // 5916
  /* 1944 */ DWORD dwMediaWord3124;          // 3124
  /* 1948 */ DWORD adwImageShift[9];         // 8036..8068
  /* 1984 */ WCHAR szText8072[10];           // 8072
  /* 2004 */ DWORD adwValues8092[4];         // 8092..8104
  /* 2020 */ SHORT sMediaWord5260;           // 5260
  /* 2022 */ WORD wPad2022;
  /* 2024 */ FLOAT flMediaValue5264;         // 5264
  /* 2028 */ INT8 chColor219;                // byte 219
  /* 2029 */ INT8 chColor220;                // byte 220
  /* 2030 */ INT8 achColor221[8];            // bytes 221..228
  /* 2038 */ WORD wPad2038;
  /* 2040 */ DWORD dwColorWord232;           // 232
};
static_assert(sizeof(CVQUICKSETSETTINGS) == CV_QS_SETTINGS_SIZE);
#define CV_QS_CHECK(field, off) static_assert(offsetof(CVQUICKSETSETTINGS, field) == (off), #field)
CV_QS_CHECK(sOrientation, 2);
CV_QS_CHECK(sLayoutScaling, 4);
CV_QS_CHECK(dwDifferentFirstPage, 8);
CV_QS_CHECK(lFirstPageSource, 12);
CV_QS_CHECK(lFirstPageMediaType, 16);
CV_QS_CHECK(dwBackCover, 20);
CV_QS_CHECK(lSourceWord3080, 24);
CV_QS_CHECK(lBackCoverSource, 28);
CV_QS_CHECK(lBackCoverMediaType, 32);
CV_QS_CHECK(lPaperSource, 36);
CV_QS_CHECK(lMediaType, 40);
CV_QS_CHECK(dwNupBorders, 44);
CV_QS_CHECK(lNupPageOrder, 48);
CV_QS_CHECK(dwRotated180, 52);
CV_QS_CHECK(dwTransverse, 56);
CV_QS_CHECK(dwMirror, 60);
CV_QS_CHECK(lBooklet, 64);
CV_QS_CHECK(dwPagesPerSheet, 68);
CV_QS_CHECK(dwDuplexWord1876, 72);
CV_QS_CHECK(dwDuplexWord1880, 76);
CV_QS_CHECK(dwNupWord1884, 80);
CV_QS_CHECK(szWatermarkName, 88);
CV_QS_CHECK(dwFitToOtherSize, 600);
CV_QS_CHECK(lFitPaperSize, 604);
CV_QS_CHECK(dwScalePage, 608);
CV_QS_CHECK(lScaling, 612);
CV_QS_CHECK(dwWatermarkFirstPageOnly, 616);
CV_QS_CHECK(dwResizeWord1844, 620);
CV_QS_CHECK(dwPinRequired, 628);
CV_QS_CHECK(dwPin, 632);
CV_QS_CHECK(szUserName, 636);
CV_QS_CHECK(szJobName, 1150);
CV_QS_CHECK(dwJobRetentionMode, 1664);
CV_QS_CHECK(dwJobWord3028, 1668);
CV_QS_CHECK(dwJobWord3032, 1672);
CV_QS_CHECK(dwJobWord3036, 1676);
CV_QS_CHECK(dwJobWord3048, 1680);
CV_QS_CHECK(dwColorMatchingAuto, 1684);
CV_QS_CHECK(dwPrintAsGray, 1688);
CV_QS_CHECK(dwColorWord196, 1692);
CV_QS_CHECK(lColorWord200, 1696);
CV_QS_CHECK(dwColorWord204, 1700);
CV_QS_CHECK(dwColorWord208, 1704);
CV_QS_CHECK(alColorBytes212, 1708);
CV_QS_CHECK(adwPosterCells, 1736);
CV_QS_CHECK(alSourceMedia, 1836);
CV_QS_CHECK(dwMediaWord7276, 1868);
CV_QS_CHECK(dwMediaWord7280, 1872);
CV_QS_CHECK(dwMediaWord7284, 1876);
CV_QS_CHECK(szAccountId, 1880);
CV_QS_CHECK(dwMediaWord3124, 1944);
CV_QS_CHECK(adwImageShift, 1948);
CV_QS_CHECK(szText8072, 1984);
CV_QS_CHECK(adwValues8092, 2004);
CV_QS_CHECK(sMediaWord5260, 2020);
CV_QS_CHECK(flMediaValue5264, 2024);
CV_QS_CHECK(chColor219, 2028);
CV_QS_CHECK(chColor220, 2029);
CV_QS_CHECK(achColor221, 2030);
CV_QS_CHECK(dwColorWord232, 2040);
#undef CV_QS_CHECK

// A node of a set's pair list; both strings are LocalAlloc'd.
struct CVQUICKSETPAIR {
  LPWSTR pszFeature;
  LPWSTR pszOption;
  CVQUICKSETPAIR* pNext;
};

// One set, allocated zero-filled with LocalAlloc and owned by the manager's
// list (or embedded, for the baseline).
struct CCVQuickSet {
  // ---- stored
  /*    0 */ DWORD dwSize;        // size of the stored value
  /*    4 */ DWORD dwVersion;     // CV_QS_VERSION
  /*    8 */ DWORD dwNameChars;   // CV_QS_NAME_CCH
  /*   12 */ WCHAR szName[CV_QS_NAME_CCH];
  /*  176 */ DWORD dwSettingsSize;  // CV_QS_SETTINGS_SIZE
  /*  180 */ CVQUICKSETSETTINGS Settings;
  /* 2224 */ DWORD dwPairCount;
  // ---- never stored
  CVQUICKSETPAIR* pPairs;
  DWORD dwFlags;  // QSF_*
  int nPoolIndex;  // n of "PresetPool:<n>"
  CCVQuickSet* pNext;
  CCVQuickSet* pPrev;
};
static_assert(offsetof(CCVQuickSet, dwVersion) == 4);
static_assert(offsetof(CCVQuickSet, dwNameChars) == 8);
static_assert(offsetof(CCVQuickSet, szName) == 12);
static_assert(offsetof(CCVQuickSet, dwSettingsSize) == 176);
static_assert(offsetof(CCVQuickSet, Settings) == 180);
static_assert(offsetof(CCVQuickSet, dwPairCount) == 2224);
static_assert(offsetof(CCVQuickSet, pPairs) >= CV_QS_HEADER_SIZE);
