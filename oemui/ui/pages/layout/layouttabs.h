// The Effects, Finishing, Output, Job Storage and About pages and the
// watermark editor. This header carries what the plug-in core relies on;
// the pages not built yet show their templates through the placeholder
// procedure.
#pragma once

#include "common/devmode.h"
#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/pages/layout/effectstab.h"
#include "oemui/ui/pages/layout/finishingtab.h"
#include "oemui/ui/pages/layout/jobstoragetab.h"
#include "oemui/ui/pages/layout/watermarkdlg.h"

class CCVOutputTab : public CCVPropertyPage {
 public:
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};

class CCVAboutTab : public CCVPropertyPage {
 public:
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};
