// A stored watermark and its pool value, as the watermark editor keeps them
// in the printer's data (or a restricted user's own key) and as the
// pre-configuration writes the administrator's watermark.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/windows.h"

struct PRIVATEDEVMODE;

// ---- record flags
inline constexpr DWORD WMREC_USERPOOL = 0x10000;  // written back by the current user's save
inline constexpr DWORD WMREC_SHARED = 0x20000;    // a restricted user's read-only printer-pool record
inline constexpr DWORD WMREC_SHADOWED = 0x40000;  // a per-user record hidden by a printer-pool namesake

// ---- the pool
inline constexpr DWORD CV_WATERMARK_POOL_CB = 1568;  // every pool value, zero-padded
inline constexpr int CV_WATERMARK_LIST_MAX = 31;     // the no-watermark record and 30 watermarks
inline constexpr int CV_WATERMARK_USER_SAVE_MAX = 30;
inline constexpr WCHAR CV_WATERMARK_POOL_KEY[] = u"CVPresetRoot\\WatermarkPoolData";
inline constexpr WCHAR CV_WATERMARK_POOL_PREFIX[] = u"WatermarkPool:";
inline constexpr int CV_WATERMARK_ANGLE_DEFAULT = 52;

// One watermark (a zero-filled heap block, linked both ways).
struct CCVWatermarkRecord {
  WCHAR szName[256];
  WCHAR szMessage[256];
  WCHAR szFont[256];
  DWORD dwAngle;      // degrees 0..360
  DWORD dwSize;       // points 1..999
  DWORD dwAngleMode;  // 0 diagonal, 1 horizontal, 2 custom
  LONG lShade;        // 0..8
  LONG lStyle;        // 0..3
  DWORD dwColor;      // 0..6
  DWORD dwFlags;      // WMREC_*
  CCVWatermarkRecord* pNext;
  CCVWatermarkRecord* pPrev;
};
static_assert(offsetof(CCVWatermarkRecord, szMessage) == 512);
static_assert(offsetof(CCVWatermarkRecord, szFont) == 1024);
static_assert(offsetof(CCVWatermarkRecord, dwAngle) == 1536);
static_assert(offsetof(CCVWatermarkRecord, dwColor) == 1556);
static_assert(offsetof(CCVWatermarkRecord, dwFlags) == 1560);
static_assert(offsetof(CCVWatermarkRecord, pNext) == 1568);
static_assert(sizeof(CCVWatermarkRecord) == 1584);

// ---- the pool value: name, message and font face as UTF-16LE code units
// each followed by three zero bytes, then (C = the end of the face) angle
// and size as 16-bit numbers in 4-byte slots, angle mode, shade and style as
// single bytes, 0x00C0C0C0, the colour index in a 4-byte slot and 0x00C0C0C0
// again; zeros up to 1568 bytes.
inline constexpr DWORD CV_WMPOOL_ANGLE_AT = 0;        // from C
inline constexpr DWORD CV_WMPOOL_SIZE_AT = 4;
inline constexpr DWORD CV_WMPOOL_ANGLEMODE_AT = 8;
inline constexpr DWORD CV_WMPOOL_SHADE_AT = 9;
inline constexpr DWORD CV_WMPOOL_STYLE_AT = 10;
inline constexpr DWORD CV_WMPOOL_GRAY1_AT = 11;
inline constexpr DWORD CV_WMPOOL_COLOR_AT = 15;
inline constexpr DWORD CV_WMPOOL_GRAY2_AT = 19;
inline constexpr DWORD CV_WMPOOL_NUMBERS_CB = 23;
inline constexpr DWORD CV_WMPOOL_GRAY = 0x00C0C0C0;
// Three strings of 255 units and the numbers fit.
static_assert(3 * (2 * 255 + 3) + CV_WMPOOL_NUMBERS_CB == 1562);
static_assert(1562 <= CV_WATERMARK_POOL_CB);

// A new zero-filled LocalAlloc'd value of CV_WATERMARK_POOL_CB bytes.
BOOL BSerializeWatermark(const CCVWatermarkRecord* pRec, BYTE** ppBlob);
// cbData bounds the read: nothing is read past the value's data, and no
// string beyond 255 units is kept. FALSE without data or record.
BOOL BParseWatermark(const BYTE* pbData, DWORD cbData, CCVWatermarkRecord* pRec);

// One value of the printer's pool as read: the watermark, or none when the
// value is not a pool value (another type) or does not read.
struct CVSTOREDWATERMARK {
  bool fRead = false;
  CCVWatermarkRecord rec{};
};
// The printer's pool (its data under CV_WATERMARK_POOL_KEY), value by value
// in their stored order: the number of values, or -1 when the printer has no
// pool or it cannot be read (nothing listed then).
int ICVReadPrinterWatermarkPool(HANDLE hPrinter, std::vector<CVSTOREDWATERMARK>* pValues);
// The watermark named `pszName` (exactly) among the first
// CV_WATERMARK_LIST_MAX of the printer's pool, as the watermark lists of
// the printing preferences take them. FALSE when the pool holds none.
BOOL BCVFindPrinterPoolWatermark(HANDLE hPrinter, LPCWSTR pszName, CCVWatermarkRecord* pRec);
// The settings of a watermark chosen, from its record: its name, text,
// font, angle, size, direction, shade, style and colour (whether it is on
// is the caller's).
void VCVTakeWatermarkRecord(PRIVATEDEVMODE* pdm, const CCVWatermarkRecord* pRec);
