// CCVColorTab: the Color page object; the page is not built yet and shows
// its template through the placeholder procedure.
#pragma once

#include "oemui/ui/core/propertypage.h"

class CCVColorTab : public CCVPropertyPage {
 public:
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};
