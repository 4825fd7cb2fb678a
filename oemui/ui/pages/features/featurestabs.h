// The Features pages (plain and QKD) and the Settings Information page.
// This header carries what the plug-in core relies on; the QKD and Settings
// Information pages are not built yet and show their templates through the
// placeholder procedure.
#pragma once

#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/pages/features/featurestab.h"

class CCVFeaturesTabQKD : public CCVPropertyPage {
 public:
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};

class CCVQuillaPage : public CCVPropertyPage {
 public:
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};
