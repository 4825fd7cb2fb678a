// The item half of the Printing Shortcuts pages, in its interim form: the
// simplified page loads the selected shortcut's items but shows no summary
// controls for them, and the plain page shows its template. The item half
// replaces this file with its own.
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"
#include "oemui/ui/quicksets/quicksetmanager.h"

CCVPrintingShortcutsTab::CCVPrintingShortcutsTab() = default;
CCVPrintingShortcutsTab::~CCVPrintingShortcutsTab() = default;

void CCVPrintingShortcutsTab::VInitShortcuts(CCVPrintingShortcutsTab* pPage, CVPAGEPARAMS* pParams) {
  if (pPage != nullptr) pPage->VInitShortcutsCheck(pParams);
}

INT_PTR CALLBACK CCVPrintingShortcutsTab::IPageProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return IPlaceholderPageProc(h, m, w, l);
}

void CCVPrintingShortcutsSUITab::VShowShortcut(HINSTANCE, CVPAGEPARAMS* pParams, BOOL) {
  m_fScalingShown = m_fCopiesShown = FALSE;
  IXMLDOMNode* pNode = nullptr;
  if (BGetSelectedShortcut(pParams, &pNode)) BLoadShortcutItems(pNode, pParams);
  if (pNode != nullptr) pNode->Release();
}

void CCVPrintingShortcutsSUITab::VShowCurrentSettings(CVPAGEPARAMS*) {}

void CCVPrintingShortcutsSUITab::VApplySelectedSet(LPCWSTR pszSetName, CVPAGEPARAMS* pParams) {
  if (CCVOemUI* pPlugin = PPlugin(pParams)) pPlugin->m_QuickSets.VApplySelectedSUI(pszSetName, pPlugin);
}

void CCVPrintingShortcutsSUITab::VSyncPaperSizeEntry(CVPAGEPARAMS*) {}
void CCVPrintingShortcutsSUITab::VBuildHelpIdTable(int (*)[2], CVPAGEPARAMS*) {}
void CCVPrintingShortcutsSUITab::VOnControlChanged(CVPAGEPARAMS*, int) {}
BOOL CCVPrintingShortcutsSUITab::VOnPaperSizeChanged(CVPAGEPARAMS*, int, int) { return FALSE; }
void CCVPrintingShortcutsSUITab::VOnScalingChanged(CVPAGEPARAMS*, BOOL) {}
void CCVPrintingShortcutsSUITab::VOnCopiesChanged(LPCWSTR, CVPAGEPARAMS*, int) {}
void CCVPrintingShortcutsSUITab::VSyncOrientationItem(CVPAGEPARAMS*) {}
BOOL CCVPrintingShortcutsSUITab::BHasPaperSizeItem(CVPAGEPARAMS*) {
  int i = 0;
  return BFindItemIndex(m_szPaperSizeKey, &i);
}
