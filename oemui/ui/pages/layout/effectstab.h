// The Effects page object: resizing options, margins, the watermark choice
// with its editor, and the page picture.
#pragma once

#include "common/devmode.h"
#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/pages/layout/watermarkdlg.h"

class CCVEffectsTab : public CCVPropertyPage {
 public:
  CCVEffectsTab() = default;
  ~CCVEffectsTab() override = default;

  CCVWatermarkDlg m_WatermarkDlg;
  // The watermark editor may be used: the sheet's commit then rewrites the
  // watermark pool.
  BOOL m_fEditAllowed = FALSE;
  BOOL m_fWatermarksChanged = FALSE;  // the editor was cancelled since the last paint
  int m_iScalingType = 0;

  // Reads the watermark pool (or builds the built-ins) once per document
  // sheet set-up, before any page exists, and writes the pool back.
  BOOL BLoadWatermarks(PRIVATEDEVMODE* pdm, OEMCUIPPARAM* p, BOOL fRestricted);
  static void VFreeWatermarkLists(CCVEffectsTab* pPage);
  // Resets the state's watermark section when its watermark is not listed.
  static void VValidateSelectedWatermark(CCVEffectsTab* pPage, CVPAGEPARAMS* pParams);
  static INT_PTR CALLBACK IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) { return IPlaceholderPageProc(h, m, w, l); }
};
