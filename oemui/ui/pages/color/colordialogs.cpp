// The colour dialogs the Color page opens, on the page object's dialog
// objects and the process's Color Settings tree.
#include "oemui/ui/pages/color/colordialogs.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "oemui/ui/pages/color/advcolordlg.h"
#include "oemui/ui/pages/color/colorbalancedlg.h"
#include "oemui/ui/pages/color/colorsettingstree.h"

INT_PTR IRunAdvColorSettingsDialog(HWND hPage, CVPAGEPARAMS* pParams) {
  return CCVAdvColorDlg::IShowModal(hPage, pParams);
}

INT_PTR IRunColorBalanceDialog(HWND hPage, CVPAGEPARAMS* pParams, BOOL fColor) {
  return CCVColorBalanceDlg::IShowModal(hPage, pParams, fColor);
}

INT_PTR IRunColorSettingsTree(HWND hPage, CVPAGEPARAMS* pParams) {
  DWORD dwResult = CPSUI_CANCEL;
  if (CCVColorSettingsTree::LShowSheet(hPage, pParams, &dwResult) < 0) return -1;
  return dwResult == CPSUI_OK ? IDOK : IDCANCEL;
}

namespace cvcolordlg {

std::u16string EditText(HWND hwnd) {
  WCHAR sz[257] = {};
  if (hwnd != nullptr) GetWindowTextW(hwnd, sz, 257);
  return sz;
}

void SetEditNumber(HWND hwnd, int i) {
  std::string s = std::to_string(i);
  SetWindowTextW(hwnd, std::u16string(s.begin(), s.end()).c_str());
}

int ParseTruncated(const std::u16string& s) {
  std::string narrow;
  for (char16_t c : s) narrow.push_back(c < 0x80 ? (char)c : '?');
  const double d = std::strtod(narrow.c_str(), nullptr);
  if (!(d > -1e6 && d < 1e6)) return d < 0 ? -999999 : (d > 0 ? 999999 : 0);
  return (int)std::trunc(d);
}

}  // namespace cvcolordlg
