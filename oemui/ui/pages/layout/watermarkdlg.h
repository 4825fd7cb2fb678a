// The watermark editor object: the stored watermarks (the in-memory lists,
// the built-in set, and the pool of watermark values in the printer's data or
// in a restricted user's own registry key) and the "Watermark Details"
// dialog that edits them. The object every caller uses is the one embedded in
// the Effects page object.
#pragma once

#include <cstddef>

#include "common/devmode.h"
#include "common/uibase.h"
#include "oemui/ui/sketch/pagesketch.h"
#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"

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

// A name a restricted user deleted since the last save.
struct CVWMNAMEENTRY {
  WCHAR szName[256];
  CVWMNAMEENTRY* pNext;
  CVWMNAMEENTRY* pPrev;
};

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

// The editor's working copy of the selected watermark.
struct CVWMEDITCOPY {
  WCHAR szMessage[256];
  WCHAR szName[256];
  WCHAR szFont[256];
  LONG lShade;
  LONG lFontPos;
  LONG lColor;
  LONG lStyle;
  DWORD dwSize;
  LONG lAngle;
  LONG lMessageLength;
  LONG lAngleMode;
};

// A free-or-used "Untitled" name.
struct CVWMNAMESLOT {
  LONG fUsed;
  WCHAR szName[20];
};
inline constexpr int CV_WM_NAME_SLOTS = 30;

class CCVWatermarkDlg : public CCVUIBase {
 public:
  CCVWatermarkDlg();
  ~CCVWatermarkDlg() override;
  CCVWatermarkDlg(const CCVWatermarkDlg&) = delete;
  CCVWatermarkDlg& operator=(const CCVWatermarkDlg&) = delete;

  // ---- list primitives
  static CCVWatermarkRecord* PAllocWatermark(CCVWatermarkRecord** ppHead, CCVWatermarkRecord** ppTail);
  static void VAppendWatermark(CCVWatermarkRecord* pRec, CCVWatermarkRecord** ppHead, CCVWatermarkRecord** ppTail);
  // Unlinks a record of the watermark list and frees it.
  void VUnlinkWatermark(CCVWatermarkRecord* pRec);
  static void VFreeWatermarkList(CCVWatermarkRecord** ppHead, CCVWatermarkRecord** ppTail = nullptr);
  static CVWMNAMEENTRY* PAllocNameEntry(CVWMNAMEENTRY** ppHead, CVWMNAMEENTRY** ppTail);
  static void VAppendNameEntry(CVWMNAMEENTRY* pEntry, CVWMNAMEENTRY** ppHead, CVWMNAMEENTRY** ppTail);
  static void VFreeNameList(CVWMNAMEENTRY** ppHead, CVWMNAMEENTRY** ppTail = nullptr);
  CCVWatermarkRecord* PFindWatermark(LPCWSTR pszName) const;
  int ICountWatermarks() const;
  int ICountDuplicateEntries() const;
  BOOL BIsWatermarkListed(LPCWSTR pszName) const;

  // ---- the pool value
  // A new zero-filled LocalAlloc'd value of CV_WATERMARK_POOL_CB bytes.
  static BOOL BSerializeWatermark(const CCVWatermarkRecord* pRec, BYTE** ppBlob);
  // cbData bounds the read: nothing is read past the value's data, and no
  // string beyond 255 units is kept. FALSE without data or record.
  static BOOL BParseWatermark(const BYTE* pbData, DWORD cbData, CCVWatermarkRecord* pRec);

  // ---- pool and defaults
  static BOOL VWritePoolValue(const CCVWatermarkRecord* pRec, BOOL fRestricted, HANDLE hPrinter, int iIndex);
  static BOOL BDeleteWatermarkPool(BOOL fRestricted, HANDLE hPrinter);
  BOOL BReadWatermarkPool(OEMCUIPPARAM* p, BOOL fRestricted);
  void VAppendPrinterPoolWatermarks(BOOL fRestricted, OEMCUIPPARAM* p, int cInList);
  BOOL BReadPoolWatermark(HANDLE hPrinter, LPCWSTR pszPrinter, PRIVATEDEVMODE* pPrivate, DEVMODEW* pPublic);
  BOOL VBuildBuiltInWatermarks();
  void VEnsureNoneWatermark();
  BOOL BBuildDefaultList(OEMCUIPPARAM* p, BOOL fRestricted);
  void VSyncFromDevmode(PRIVATEDEVMODE* pdm);
  static BOOL BSaveWatermarkPool(CCVWatermarkDlg* pEditor, OEMCUIPPARAM* p);
  BOOL BSaveWatermarkPool(OEMCUIPPARAM* p);

  // Fills a record with the no-watermark values (name and message given).
  void VFillNoneRecord(CCVWatermarkRecord* pRec, LPCWSTR pszName);
  // String 874 of the current language, " [none]" without it.
  void VLoadNoneName(LPWSTR pszOut, int cchOut);

  // ---- the dialog side
  static INT_PTR CALLBACK IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
  void VBuildUntitledNames();

  // ---- store members
  CCVWatermarkRecord* m_pHead = nullptr;
  CCVWatermarkRecord* m_pTail = nullptr;
  CCVWatermarkRecord* m_pPoolHead = nullptr;
  CCVWatermarkRecord* m_pPoolTail = nullptr;
  CVWMNAMEENTRY* m_pDeletedHead = nullptr;
  CVWMNAMEENTRY* m_pDeletedTail = nullptr;
  WCHAR m_szNoneName[16] = {};
  LONG m_lDiagonalAngle = CV_WATERMARK_ANGLE_DEFAULT;

  // ---- dialog members
  LONG m_fModified = 0;
  CVSKETCHSTATE m_Sketch{};
  CVWMEDITCOPY* m_pEdit = nullptr;
  CCVWatermarkRecord* m_pSelected = nullptr;
  HWND m_hDlg = nullptr;
  LONG m_fPendingNew = 0;
  LONG m_fProgrammatic = 0;
  WCHAR m_szCurrentName[256] = {};
  WCHAR m_szPreviousName[256] = {};
  LONG m_fNoneSelected = 0;
  LONG m_fNoneChosen = 0;
  LONG m_lCancelResult = 0;
  HIMAGELIST m_hColorImages = nullptr;
  SHORT m_sPreviewOrientation = 1;
  CVWMNAMESLOT m_aNameSlots[CV_WM_NAME_SLOTS] = {};
  void* m_pHeapBlock = nullptr;     // the page's 4-byte block
  HMODULE m_hResourceModule = nullptr;

 private:
  // Reads the printer pool (at most 31 values) into the given list; the
  // names read are appended to *pNames when given.
  int IReadPrinterPool(HANDLE hPrinter, BOOL fRestricted, CCVWatermarkRecord** ppHead, CCVWatermarkRecord** ppTail);
  INT_PTR IHandle(UINT uMsg, WPARAM wParam, LPARAM lParam);
};

// Deletes the watermark values that older drivers kept in the printer's data.
void VRemoveLegacyWatermarkData(OEMCUIPPARAM* p);
