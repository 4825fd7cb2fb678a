// The Features pages (plain and QKD) and the Settings Information page.
// This header carries what the plug-in core relies on; the pages themselves
// are not built yet and show their templates through the placeholder
// procedure.
#pragma once

#include "oemui/ui/core/propertypage.h"

class CCVFeaturesTab : public CCVPropertyPage {
 public:
  // The ICC profile name of the currently selected media entry; null while
  // the page has no media table (not built yet).
  LPCWSTR PszSelectedProfileName() const { return nullptr; }
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};

class CCVFeaturesTabQKD : public CCVPropertyPage {
 public:
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};

class CCVQuillaPage : public CCVPropertyPage {
 public:
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};
