// The Effects, Finishing, Output, Job Storage and About pages and the
// watermark editor. This header carries what the plug-in core relies on;
// the pages are not built yet and show their templates through the
// placeholder procedure, and the watermark store keeps nothing yet.
#pragma once

#include "common/devmode.h"
#include "oemui/ui/core/propertypage.h"

class CCVWatermarkDlg : public CCVUIBase {
 public:
  // ---- not built yet: no list is built or stored
  BOOL BBuildDefaultList(OEMCUIPPARAM* p, BOOL fWritable) { (void)p; (void)fWritable; return FALSE; }
  static BOOL BSaveWatermarkPool(CCVWatermarkDlg* pEditor, OEMCUIPPARAM* p) { (void)pEditor; (void)p; return FALSE; }
};

// Deletes the watermark values of older drivers from printer data; not built yet.
inline void VRemoveLegacyWatermarkData(OEMCUIPPARAM* p) { (void)p; }

class CCVEffectsTab : public CCVPropertyPage {
 public:
  CCVWatermarkDlg m_WatermarkDlg;
  BOOL m_fWatermarksChanged = FALSE;
  int m_iScalingType = 0;

  // ---- not built yet
  BOOL BLoadWatermarks(PRIVATEDEVMODE* pdm, OEMCUIPPARAM* p, BOOL fWritable) {
    (void)pdm; (void)p; (void)fWritable;
    return FALSE;
  }
  static void VFreeWatermarkLists(CCVEffectsTab* pPage) { (void)pPage; }
  static void VValidateSelectedWatermark(CCVEffectsTab* pPage, CVPAGEPARAMS* pParams) { (void)pPage; (void)pParams; }
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};

class CCVFinishingTab : public CCVPropertyPage {
 public:
  BOOL m_fPosterOffered = FALSE;
  BOOL m_fPosterOn = FALSE;
  int m_iPosterType = 0;
  HWND m_hTileButton = nullptr;  // the tile-selection button, while the page shows
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};

class CCVOutputTab : public CCVPropertyPage {
 public:
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};

class CCVJobStorageTab : public CCVPropertyPage {
 public:
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};

class CCVAboutTab : public CCVPropertyPage {
 public:
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};
