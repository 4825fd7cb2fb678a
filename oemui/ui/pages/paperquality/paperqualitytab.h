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

  // The custom-size limits (tenths of a millimetre) into the working private
  // DEVMODE and the UI state: from the helper document's first roll-sheet
  // entry, else built-in defaults; on a roll input the largest width is the
  // roll's (the user's override, or the narrowest loaded roll the device
  // reports). FALSE without the UI context or its parameter block.
  static BOOL BComputeCustomSizeLimits(CCVPaperQualityTab* pPage, CVPAGEPARAMS* pParams);
  // Snaps a width (inches) within 0.1 inch of a standard roll width to it.
  static void VGetStandardRollWidths(float* pfWidth);

  // ---- end of the options section
};
