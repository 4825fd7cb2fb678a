// The About page of the printer's properties, plain and right-to-left: the
// driver's heading and copyright lines, the file list, the configuration
// status and the logo.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

DialogTemplate AboutPage(bool fRightToLeft) {
  DialogTemplate dlg = Dialog(0, 0, 252, 218, DS_CONTROL | WS_CHILD | WS_CAPTION, fRightToLeft ? WS_EX_LAYOUTRTL : 0);
  dlg.items = {
      CText(168, 7, 8, 238, 10),
      CText(174, 7, 22, 238, 10),
      CText(176, 7, 34, 238, 8),
      LText(182, 7, 50, 238, 8),
      ListBox(166, 7, 60, 238, 66, LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP),
      LText(184, 7, 132, 238, 8),
      ListBox(170, 7, 142, 238, 48, LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP),
      // the logo's holder: a simple static without text, so that the logo
      // the page paints in its place shows
      LText(172, 7, 196, 60, 18, SS_SIMPLE),
  };
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(AboutPage, rc) {
  rc.Dialog(104, LANG_NEUTRAL, AboutPage(false));
  rc.Dialog(149, LANG_NEUTRAL, AboutPage(true));
}
