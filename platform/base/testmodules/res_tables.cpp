// Resources of cvxtest_res (a resource-only module).
#include "platform/base/resource_table.h"

using namespace cvx::rc;

CVX_RESOURCE_TABLE(TestStrings, rc) {
  // String resources are stored in blocks of 16, block id / 16 + 1: 15 takes the last slot of
  // block 1, and 874 takes slot 10 of block 55 (54 * 16 = 864).
  rc.Strings(0x0409, {
                         {1, u"Hello"},
                         {2, u"World"},
                         {15, u"Last of block one"},
                         {874, u" [none]"},
                     });
  rc.Strings(0x0407, {{1, u"Hallo"}, {874, u" [keine]"}});
  // French has string 1 alone, and German lacks 2 and 15, so some ids exist in English only.
  rc.Strings(0x040C, {{1, u"Bonjour"}});
}

CVX_RESOURCE_TABLE(TestDialogs, rc) {
  DialogTemplate dlg = Dialog(0, 0, 252, 218, DS_SETFONT | DS_CONTROL | WS_CHILD | WS_CAPTION, WS_EX_CONTROLPARENT);
  dlg.items = {
      PushButton(677, 76, 275, 107, 14),
      AutoCheckBox(1012, 7, 20, 120, 10),
      ComboBox(1013, 7, 34, 120, 80, CBS_DROPDOWNLIST | WS_VSCROLL),
      LText(DWORD(-1), 7, 50, 60, 8),
      Control(u"msctls_trackbar32", 1020, 7, 62, 100, 15, WS_TABSTOP, WS_EX_STATICEDGE),
      IconStatic(1021, 224, 200, 7),
  };
  rc.Dialog(117, LANG_NEUTRAL, dlg);
  // Works on a copy so that 117 keeps its left-to-right layout; 1092 has the same controls and
  // differs only in the extended style.
  DialogTemplate rtl = dlg;
  rtl.exStyle |= WS_EX_LAYOUTRTL;
  rc.Dialog(1092, LANG_NEUTRAL, rtl);
  rc.Dialog(u"Named_Dialog", LANG_NEUTRAL, Dialog(10, 10, 100, 50, WS_POPUP | WS_CAPTION));
}

CVX_RESOURCE_TABLE(TestPictures, rc) {
  // 3 x 2: red, green, blue / white, black, magenta.
  rc.Bitmap(192, LANG_NEUTRAL,
            MakeDib24(3, 2, {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255), RGB(0, 0, 0),
                             RGB(255, 0, 255)}));
  // One colour value per pixel: 16 * 16 = 256 and 32 * 32 = 1024.
  rc.Icon(224, LANG_NEUTRAL,
          {MakeIconImage32(16, 16, std::vector<DWORD>(256, 0xFF112233)),
           MakeIconImage32(32, 32, std::vector<DWORD>(1024, 0xFF445566))});
}

CVX_RESOURCE_TABLE(TestMenusAndBlobs, rc) {
  MenuTemplate menu;
  MenuItem file{MF_POPUP, 0, u"&File", {}};
  // The children are filled in before the popup goes into menu.items, which takes a copy.
  file.children = {{0, 101, u"&Print", {}}, {MF_SEPARATOR, 0, u"", {}}, {MF_GRAYED, 102, u"E&xit", {}}};
  menu.items = {file, {0, 103, u"&Help", {}}};
  rc.Menu(300, LANG_NEUTRAL, menu);
  // Starts with zero bytes, so a reader must go by the size of 5 and not stop at a terminator.
  rc.Data(275, 397, LANG_NEUTRAL, {0, 0, 0, 0x1B, 'E'});
  rc.DataFile(275, 403, LANG_NEUTRAL, "sample_stream.bin");
  rc.Data(u"CVXDATA", u"IDF_ALIGN", LANG_NEUTRAL, {'a', 'l', 'i', 'g', 'n'});
}

CVX_RESOURCE_TABLE(TestVersion, rc) {
  VersionInfo v;
  // The numeric version and the FileVersion text below are separate entries; change both together
  // to keep them at 2.3.4.5.
  v.fileVersion[0] = 2;
  v.fileVersion[1] = 3;
  v.fileVersion[2] = 4;
  v.fileVersion[3] = 5;
  v.productVersion[0] = 2;
  v.productVersion[1] = 3;
  v.strings = {{0x0409, 1252,
                {{u"CompanyName", u"Corvane"},
                 {u"FileDescription", u"Test resources"},
                 {u"FileVersion", u"2.3.4.5"},
                 {u"ProductName", u"Test Product"}}}};
  rc.Version(v);
}
