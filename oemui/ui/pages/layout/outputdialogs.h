// What the Output page's Image Shift and Folding Adjustments dialogs share:
// their caption tables, and the texts of their distance edits, read and
// written through the ANSI code page as the C library reads and writes
// numbers.
#pragma once

#include <cstddef>
#include <string>

#include "common/uibase.h"
#include "platform/windows.h"

namespace cvxoutdlg {

// A control's caption: the string of the resource module, else the fallback.
struct Caption {
  int id;
  UINT uString;
  LPCWSTR pszFallback;
};
void SetCaptions(CCVUIBase& dlg, HWND hDlg, const Caption* pCaptions, size_t cCaptions);
template <size_t N>
void SetCaptions(CCVUIBase& dlg, HWND hDlg, const Caption (&aCaptions)[N]) {
  SetCaptions(dlg, hDlg, aCaptions, N);
}

// The text of a dialog item (up to 63 characters).
std::u16string ItemText(HWND hDlg, int id);
// The number a text starts with, as atof reads it (0 when it starts with
// none).
double TextNumber(const std::u16string& text);
// A dialog item's text set from ANSI characters.
void SetItemText(HWND hDlg, int id, const char* psz);
// A dialog item's text set to a number written in a printf format.
void SetItemNumber(HWND hDlg, int id, const char* pszFormat, double d);
// A distance as typed: digits, a leading '-' and at most one '.', its value
// within -fLimit..fLimit; the empty text is valid, null is not.
BOOL BIsDistanceText(LPCWSTR pszText, float fLimit);
bool Checked(HWND hDlg, int id);

}  // namespace cvxoutdlg
