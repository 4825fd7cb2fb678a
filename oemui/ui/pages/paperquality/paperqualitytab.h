// CCVPaperQualityTab: the Paper/Quality page object. This header carries
// what the plug-in core relies on; the page itself (its controls, its
// sub-dialogs) is not built yet and shows its template through the
// placeholder procedure.
#pragma once

#include "oemui/ui/core/propertypage.h"

class CCVPaperQualityTab : public CCVPropertyPage {
 public:
  // Recomputes the custom-size limits of the page; not built yet (nothing computed).
  static BOOL BComputeCustomSizeLimits(CCVPaperQualityTab* pPage, CVPAGEPARAMS* pParams) {
    (void)pPage; (void)pParams;
    return FALSE;
  }
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};
