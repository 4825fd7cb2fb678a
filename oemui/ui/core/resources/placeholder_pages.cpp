// The dialog templates of the vendor pages, in their plain and right-to-left
// forms, as long as the pages themselves are not built: a page of the size
// the sheet expects with one line that says what will be shown there. Each
// page's own template replaces its two entries here.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

DialogTemplate PlaceholderPage(const char16_t* pszWhat, bool fRightToLeft) {
  DialogTemplate dlg = Dialog(0, 0, 252, 218, DS_CONTROL | WS_CHILD | WS_CAPTION, fRightToLeft ? WS_EX_LAYOUTRTL : 0);
  DialogItem text = LText(1000, 7, 7, 238, 20);
  text.title = pszWhat;
  dlg.items = {text};
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(PlaceholderPages, rc) {
  struct Page {
    WORD plain, rtl;
    const char16_t* what;
  };
  static const Page kPages[] = {
      {393, 394, u"Printing Shortcuts: this page is not available yet."},
  };
  for (const Page& p : kPages) {
    rc.Dialog(p.plain, LANG_NEUTRAL, PlaceholderPage(p.what, false));
    rc.Dialog(p.rtl, LANG_NEUTRAL, PlaceholderPage(p.what, true));
  }
}
