// CCVPaperQualityTab: the Paper/Quality page object. The page's members are
// grouped by what they serve; each group keeps to its own section below.
// Until a group is built the page shows its template through the
// placeholder procedure.
#pragma once

#include "oemui/ui/core/propertypage.h"

class CCVPaperQualityTab : public CCVPropertyPage {
 public:
  // ---- the page: dialog procedure, state exchange, commands, sketch state,
  // ---- texts, help and alerts

  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }

  // ---- end of the page section

  // ---- paper source, covers, page exceptions, paper size and type lists,
  // ---- tree pop-ups and paper list changes

  // ---- end of the lists section

  // ---- paper options and custom-size limits, loaded paper status, the
  // ---- print-quality group and the page's sub-dialogs

  // Recomputes the custom-size limits of the page; not built yet (nothing computed).
  static BOOL BComputeCustomSizeLimits(CCVPaperQualityTab* pPage, CVPAGEPARAMS* pParams) {
    (void)pPage; (void)pParams;
    return FALSE;
  }

  // ---- end of the options section
};
