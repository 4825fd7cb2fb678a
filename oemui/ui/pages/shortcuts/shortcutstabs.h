// The Printing Shortcuts pages (plain and simplified) and the shortcuts
// page holder. The plain page is not built yet and shows its template
// through the placeholder procedure. The simplified page carries the
// quick-set group: picking a set applies it to the sheet, Save keeps the
// current settings under a new name, Delete removes a set of the user's.
#pragma once

#include "oemui/ui/core/propertypage.h"

class CCVOemUI;
class CCVQuickSetManager;

class CCVPrintingShortcutsTab : public CCVPropertyPage {
 public:
  // Builds the initial shortcut list during the installation-time capture; not built yet.
  static void VInitShortcuts(CCVPrintingShortcutsTab* pPage, CVPAGEPARAMS* pParams) { (void)pPage; (void)pParams; }
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};

class CCVPrintingShortcutsSUITab : public CCVPropertyPage {
 public:
  // The installation-time capture needs no list of its own here: the
  // shortcuts are the quick sets, which the pool rebuild makes.
  static void VInitShortcuts(CCVPrintingShortcutsSUITab* pPage, CVPAGEPARAMS* pParams) { (void)pPage; (void)pParams; }
  static INT_PTR CALLBACK IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  // The quick-set group of the page (null until WM_INITDIALOG).
  HWND m_hwndGroup = nullptr;
  HWND m_hwndCombo = nullptr;
  HWND m_hwndSave = nullptr;
  HWND m_hwndDelete = nullptr;

 private:
  // Applies the set picked in the combo to the sheet.
  void VApplyPickedSet(HWND hDlg, CCVOemUI* pPlugin);
  // Brings the sheet's duplex item in step with the pages' duplex word,
  // which a quick set's settings carry.
  static void VSyncDuplexItem(CCVOemUI* pPlugin);
  // PSN_APPLY: the sheet's settings committed when this page was the last
  // one shown, and the page's result reported to the sheet.
  LRESULT LApply(CCVOemUI* pPlugin);
};

// Created and deleted with the pages, given its own parameter block, never added as a page.
class CCVShortcutsPageHolder : public CCVPropertyPage {};
