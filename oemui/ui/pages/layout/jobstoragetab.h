// The Job Storage page: how the printer keeps a job (retention mode, PIN,
// user and job names, job ID display, what to do with a name already stored).
#pragma once

#include "oemui/ui/core/propertypage.h"

class CCVJobStorageTab : public CCVPropertyPage {
 public:
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};
