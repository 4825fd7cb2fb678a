// The texts of the Output page's dialogs' distance edits.
#include "oemui/ui/pages/layout/outputdialogs.h"

#include <cstdio>
#include <cstdlib>

namespace cvxoutdlg {

// A control id the dialog lacks yields a null window handle, which is still passed on with its
// string id and fallback.
void SetCaptions(CCVUIBase& dlg, HWND hDlg, const Caption* pCaptions, size_t cCaptions) {
  for (size_t i = 0; i < cCaptions; i++)
    dlg.VSetWindowTextFromId(pCaptions[i].uString, GetDlgItem(hDlg, pCaptions[i].id), pCaptions[i].pszFallback);
}

std::u16string ItemText(HWND hDlg, int id) {
  WCHAR sz[64] = {};
  GetDlgItemTextW(hDlg, id, sz, 64);
  return sz;
}

// The buffer is zeroed and the conversion is offered one byte less than its size, so atof finds a
// terminating zero however long the text is.
double TextNumber(const std::u16string& text) {
  char sz[64] = {};
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, sz, (int)sizeof sz - 1, nullptr, nullptr);
  return std::atof(sz);
}

void SetItemText(HWND hDlg, int id, const char* psz) {
  WCHAR sz[64] = {};
  MultiByteToWideChar(CP_ACP, 0, psz, -1, sz, 64);
  SetDlgItemTextW(hDlg, id, sz);
}

void SetItemNumber(HWND hDlg, int id, const char* pszFormat, double d) {
  char sz[32];
  std::snprintf(sz, sizeof sz, pszFormat, d);
  SetItemText(hDlg, id, sz);
}

// A lone "-" or "." passes and counts as 0, while "1.2.3" fails at its second point.
BOOL BIsDistanceText(LPCWSTR pszText, float fLimit) {
  if (pszText == nullptr) return FALSE;
  int cPoints = 0;
  for (int i = 0; pszText[i] != 0; i++) {
    const WCHAR c = pszText[i];
    if (c >= u'0' && c <= u'9') continue;
    if (c == u'-' && i == 0) continue;
    if (c == u'.' && ++cPoints == 1) continue;
    return FALSE;
  }
  // Narrowed to float so a value typed equal to the limit passes: 0.7 as a double exceeds 0.7f.
  const float f = (float)TextNumber(pszText);
  return f >= -fLimit && f <= fLimit;
}

bool Checked(HWND hDlg, int id) { return IsDlgButtonChecked(hDlg, id) == BST_CHECKED; }

}  // namespace cvxoutdlg
