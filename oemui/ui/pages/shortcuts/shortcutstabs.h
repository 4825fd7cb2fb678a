// The Printing Shortcuts pages (plain and simplified) and the shortcuts
// page holder. This header carries what the plug-in core relies on; the
// pages are not built yet and show their templates through the placeholder
// procedure.
#pragma once

#include "oemui/ui/core/propertypage.h"

class CCVPrintingShortcutsTab : public CCVPropertyPage {
 public:
  // Builds the initial shortcut list during the installation-time capture; not built yet.
  static void VInitShortcuts(CCVPrintingShortcutsTab* pPage, CVPAGEPARAMS* pParams) { (void)pPage; (void)pParams; }
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};

class CCVPrintingShortcutsSUITab : public CCVPropertyPage {
 public:
  static void VInitShortcuts(CCVPrintingShortcutsSUITab* pPage, CVPAGEPARAMS* pParams) { (void)pPage; (void)pParams; }
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};

// Created and deleted with the pages, given its own parameter block, never added as a page.
class CCVShortcutsPageHolder : public CCVPropertyPage {};
