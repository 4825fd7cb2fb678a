// The plain Printing Shortcuts page in its interim form: it shows its
// template. Its own page procedure replaces this file.
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"

CCVPrintingShortcutsTab::CCVPrintingShortcutsTab() = default;
CCVPrintingShortcutsTab::~CCVPrintingShortcutsTab() = default;

void CCVPrintingShortcutsTab::VInitShortcuts(CCVPrintingShortcutsTab* pPage, CVPAGEPARAMS* pParams) {
  if (pPage != nullptr) pPage->VInitShortcutsCheck(pParams);
}

INT_PTR CALLBACK CCVPrintingShortcutsTab::IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return IPlaceholderPageProc(h, m, w, l);
}
