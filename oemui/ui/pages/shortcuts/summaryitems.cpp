// The plain Printing Shortcuts page's summary controls and their handlers
// in their interim form: none yet (the page shows its shortcut's pictures,
// applies the shortcut picked and keeps the Scaling and Copies groups
// hidden). Its own forms replace this file.
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"

void CCVPrintingShortcutsTab::VLayoutSummaryItems(HINSTANCE, HFONT, CVPAGEPARAMS*, BOOL) {}
void CCVPrintingShortcutsTab::VOnControlChanged(CVPAGEPARAMS*, int) {}
void CCVPrintingShortcutsTab::VOnScalingChanged(CVPAGEPARAMS*, BOOL) {}
void CCVPrintingShortcutsTab::VOnCopiesChanged(LPCWSTR, CVPAGEPARAMS*, int) {}
void CCVPrintingShortcutsTab::VSyncOrientationItem(CVPAGEPARAMS*) {}
