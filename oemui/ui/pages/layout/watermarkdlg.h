// The watermark editor object: the stored watermarks (the in-memory lists,
// the built-in set, and the pool of watermark values in the printer's data or
// in a restricted user's own registry key) and the "Watermark Details"
// dialog that edits them. The object every caller uses is the one embedded in
// the Effects page object.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/devmode.h"
#include "common/uibase.h"
#include "common/watermarkpool.h"
#include "oemui/ui/sketch/pagesketch.h"
#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"

// A name a restricted user deleted since the last save.
struct CVWMNAMEENTRY {
  WCHAR szName[256];
  CVWMNAMEENTRY* pNext;
  CVWMNAMEENTRY* pPrev;
};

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
  // The names a person chooses from, wherever the sheet lists the
  // watermarks (the Effects page's list, the option tree's item): each
  // listed record once, the no-watermark entry among them, in the order of
  // a sorted list.
  std::vector<std::u16string> ListedNames();

  // ---- pool and defaults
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
