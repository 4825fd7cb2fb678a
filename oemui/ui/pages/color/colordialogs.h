// The colour dialogs the Color page opens, run modally with the page as
// their owner and the page's parameter block: the Advanced Color Settings
// dialog, the colour or gray balance dialog and the "Color Settings" tree.
// Each answers IDOK or IDCANCEL, or -1 when the dialog cannot be shown (the
// page then takes it as cancelled).
#pragma once

#include <string>

#include "oemui/ui/core/propertypage.h"
#include "platform/windows.h"

INT_PTR IRunAdvColorSettingsDialog(HWND hPage, CVPAGEPARAMS* pParams);
// fColor: the colour balance dialog, else the gray balance dialog.
INT_PTR IRunColorBalanceDialog(HWND hPage, CVPAGEPARAMS* pParams, BOOL fColor);
INT_PTR IRunColorSettingsTree(HWND hPage, CVPAGEPARAMS* pParams);

// A colour dialog of the plug-in's templates (wTemplateRtl for a
// right-to-left sheet) run modally over the page on its parameter block, in
// the document sheet's activation context: the dialog's answer, or -1 with
// the error set when the block lacks the UI context or the plug-in object.
INT_PTR IRunColorDialog(HWND hwndOwner, CVPAGEPARAMS* pParams, WORD wTemplate, WORD wTemplateRtl, DLGPROC pfnDlgProc);

// The number boxes of the colour dialogs: the text of one (up to 256
// characters), a whole number written into one, and the number a text
// starts with, truncated (0 when it starts with none; -999999 or 999999
// beyond a million).
namespace cvcolordlg {
std::u16string EditText(HWND hwnd);
void SetEditNumber(HWND hwnd, int i);
int ParseTruncated(const std::u16string& s);
}  // namespace cvcolordlg
