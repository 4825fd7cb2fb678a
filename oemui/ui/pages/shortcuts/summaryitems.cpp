// The item half of the Printing Shortcuts pages, in its interim form: the
// page shows the selected shortcut without summary controls, and the plain
// page its template. The item half replaces this file with its own.
#include "oemui/ui/device/alertwnd.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"

CCVPrintingShortcutsTab::CCVPrintingShortcutsTab() = default;
CCVPrintingShortcutsTab::~CCVPrintingShortcutsTab() = default;

void CCVPrintingShortcutsTab::VInitShortcuts(CCVPrintingShortcutsTab*, CVPAGEPARAMS*) {}

INT_PTR CALLBACK CCVPrintingShortcutsTab::IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return IPlaceholderPageProc(h, m, w, l);
}

CCVShortcutsPageHolder::~CCVShortcutsPageHolder() {
  if (m_pAlertWnd != nullptr) {
    m_pAlertWnd->BDestroy();
    delete m_pAlertWnd;
  }
}
