// A dialog of 65 controls from a resource module: every control sits at its
// dialog-unit position, and the dialog with its contents draws to a PNG
// (left in the build folder to be looked at).
#include <cstdlib>
#include <string>

#include "platform/user/tests/user_fixture.h"
#include "testsupport/system_folder.h"

namespace {

using user_test::UserTest;

// The test loads a module for its resources and reads dialog template 200 twice: once into a
// parsed list that supplies the expected positions, once through CreateDialogParamW to get real
// windows. It walks the list, finds each window by id and compares the two in client pixels. It
// then gives many of the controls contents by message, shows the dialog with FillProc painting the
// owner-drawn items, and saves a picture. The contents have to be in place before the picture is
// taken, and the module stays loaded until the dialog is destroyed.
std::string BuildDir() {
  return cvxtest::BuildDir();
}

std::u16string ClassOf(HWND h) {
  WCHAR buf[64] = {};
  GetClassNameW(h, buf, 64);
  return buf;
}

// The TRUE from WM_DRAWITEM says the item has been painted here. WM_INITDIALOG also gets TRUE,
// which leaves the first focus to the dialog manager; other messages get FALSE and so their
// default handling.
INT_PTR CALLBACK FillProc(HWND h, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_DRAWITEM) {
    auto* di = (DRAWITEMSTRUCT*)lp;
    RECT r = di->rcItem;
    HBRUSH b = CreateSolidBrush((di->itemState & ODS_SELECTED) ? RGB(200, 60, 60) : RGB(250, 220, 220));
    FillRect(di->hDC, &r, b);
    DeleteObject(b);
    SetBkMode(di->hDC, TRANSPARENT);
    DrawTextW(di->hDC, u"Owner", 5, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    if (di->itemState & ODS_FOCUS) DrawFocusRect(di->hDC, &r);
    return TRUE;
  }
  return msg == WM_INITDIALOG;
  (void)h;
}

TEST_F(UserTest, SixtyFiveControlsSitAtTheirDialogUnitPositionsAndDrawToAPicture) {
  std::string lib = BuildDir() + "/lib/cvxtest_controls.so";
  // The path is widened one char to one UTF-16 unit, so it has to be ASCII. Loading as a data file
  // gives access to the resources without running code from the module.
  HMODULE mod = LoadLibraryExW(std::u16string(lib.begin(), lib.end()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(mod) << lib;
  cvx::base::DialogTemplate t;
  ASSERT_TRUE(cvx::base::LoadDialogTemplate(mod, MAKEINTRESOURCEW(200), &t));
  ASSERT_EQ(t.items.size(), 65u);
  HWND dlg = Keep(CreateDialogParamW(mod, MAKEINTRESOURCEW(200), nullptr, FillProc, 0));
  ASSERT_TRUE(dlg);
  int checked = 0;
  for (const auto& item : t.items) {
    HWND c = GetDlgItem(dlg, (int)item.id);
    ASSERT_TRUE(c) << item.id;
    // MapDialogRect scales edges, not sizes, so the width and height are first turned into right
    // and bottom edges. Scaling cx by itself could round differently from the edge the control
    // really gets.
    RECT want{item.x, item.y, item.x + item.cx, item.y + item.cy};
    MapDialogRect(dlg, &want);
    RECT got;
    GetWindowRect(c, &got);
    // The count of 2 treats the rectangle as its top-left and bottom-right points, which brings it
    // from screen to client coordinates, where the mapped template rectangle lies.
    MapWindowPoints(nullptr, dlg, (POINT*)&got, 2);
    std::u16string cls = ClassOf(c);
    DWORD style = (DWORD)GetWindowLongW(c, GWL_STYLE);
    EXPECT_EQ(got.left, want.left) << item.id;
    EXPECT_EQ(got.top, want.top) << item.id;
    // The low two style bits hold the combo type, so anything but CBS_SIMPLE counts as a
    // drop-down. SS_ICON (3) and SS_BITMAP (14) are values sharing a bit, not flags, hence the
    // comparison of the whole masked type.
    bool sizesItself = ((cls == u"ComboBox" || cls == u"ComboBoxEx32") && (style & 3) != CBS_SIMPLE) ||
                       (cls == u"Static" && ((style & SS_TYPEMASK) == SS_ICON || (style & SS_TYPEMASK) == SS_BITMAP));
    if (sizesItself) {
      // combos are as high as their field, pictures as large as the picture
      EXPECT_GT(got.bottom, got.top) << item.id;
      // The bound is the larger of the template height and 32: a template height of 20 pixels lets
      // the control be up to 32 high, one of 80 up to 80.
      EXPECT_LE(got.bottom - got.top, std::max<LONG>(want.bottom - want.top, 32)) << item.id;
    } else {
      EXPECT_EQ(got.right, want.right) << item.id;
      EXPECT_EQ(got.bottom, want.bottom) << item.id;
    }
    ++checked;
  }
  EXPECT_EQ(checked, 65);
  // some contents, then the picture
  auto fill = [&](int id, UINT msg, std::initializer_list<const char16_t*> texts) {
    for (auto s : texts) SendDlgItemMessageW(dlg, id, msg, 0, (LPARAM)s);
  };
  fill(1031, CB_ADDSTRING, {u"Letter", u"Legal", u"A4"});
  // Index 2 is A4 in the order of insertion; in a sorted combo it would be Letter.
  SendDlgItemMessageW(dlg, 1031, CB_SETCURSEL, 2, 0);
  fill(1032, CB_ADDSTRING, {u"Draft", u"Normal"});
  SetDlgItemTextW(dlg, 1032, u"Typed name");
  fill(1033, CB_ADDSTRING, {u"Zebra", u"Apple"});
  SendDlgItemMessageW(dlg, 1033, CB_SETCURSEL, 0, 0);
  fill(1034, LB_ADDSTRING, {u"First entry", u"Second entry", u"Third entry", u"Fourth entry", u"Fifth entry"});
  SendDlgItemMessageW(dlg, 1034, LB_SETCURSEL, 1, 0);
  fill(1035, LB_ADDSTRING, {u"Multi one", u"Multi two"});
  fill(1059, LB_ADDSTRING, {u"pear", u"Apple", u"fig"});
  fill(1060, CB_ADDSTRING, {u"Simple one", u"Simple two"});
  CheckDlgButton(dlg, 1003, BST_CHECKED);
  CheckDlgButton(dlg, 1005, BST_INDETERMINATE);
  CheckDlgButton(dlg, 1006, BST_CHECKED);
  // The two ends travel as signed 16-bit halves, so -50 survives the packing. Position 25 then
  // lies three quarters along the track: (25 + 50) / 100.
  SendDlgItemMessageW(dlg, 1037, TBM_SETRANGE, TRUE, MAKELPARAM(-50, 50));
  SendDlgItemMessageW(dlg, 1037, TBM_SETTICFREQ, 10, 0);
  SendDlgItemMessageW(dlg, 1037, TBM_SETPOS, TRUE, 25);
  SendDlgItemMessageW(dlg, 1038, TBM_SETSEL, TRUE, MAKELPARAM(20, 60));
  SendDlgItemMessageW(dlg, 1038, TBM_SETPOS, TRUE, 40);
  SendDlgItemMessageW(dlg, 1058, TBM_SETPOS, TRUE, 70);
  // The up-down range takes its upper limit in the low word and its lower limit in the high word,
  // so this means 0 to 10, and 7 lies within it.
  SendDlgItemMessageW(dlg, 1040, UDM_SETRANGE, 0, MAKELONG(10, 0));
  SendDlgItemMessageW(dlg, 1040, UDM_SETPOS, 0, 7);
  // Minimum 0, maximum 100, page 20, position 40. The page limits the position to 100 - 20 + 1 =
  // 81, so 40 is kept as given.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 100, 20, 40, 0};
  SetScrollInfo(GetDlgItem(dlg, 1041), SB_CTL, &si, TRUE);
  SetScrollInfo(GetDlgItem(dlg, 1042), SB_CTL, &si, TRUE);
  HWND tree = GetDlgItem(dlg, 1046);
  TVINSERTSTRUCTW is{};
  is.hParent = TVI_ROOT;
  is.hInsertAfter = TVI_LAST;
  is.item.mask = TVIF_TEXT;
  is.item.pszText = (LPWSTR)u"Document";
  // The returned handle becomes the parent for the next three inserts. The same structure serves
  // the whole tree, with just the parent and the text changing between sends.
  HTREEITEM root = (HTREEITEM)SendMessageW(tree, TVM_INSERTITEMW, 0, (LPARAM)&is);
  is.hParent = root;
  for (auto s : {u"Paper size", u"Copies", u"Orientation"}) {
    is.item.pszText = (LPWSTR)s;
    SendMessageW(tree, TVM_INSERTITEMW, 0, (LPARAM)&is);
  }
  is.hParent = TVI_ROOT;
  is.item.pszText = (LPWSTR)u"Printer";
  HTREEITEM printer = (HTREEITEM)SendMessageW(tree, TVM_INSERTITEMW, 0, (LPARAM)&is);
  is.hParent = printer;
  is.item.pszText = (LPWSTR)u"Tray";
  SendMessageW(tree, TVM_INSERTITEMW, 0, (LPARAM)&is);
  // Expanding needs children to show, so it follows the inserts. The caret then goes to the first
  // child of the root, Paper size.
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)root);
  SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET,
               SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)root));
  HWND lv = GetDlgItem(dlg, 1047);
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 90;
  col.pszText = (LPWSTR)u"Page";
  SendMessageW(lv, LVM_INSERTCOLUMNW, 0, (LPARAM)&col);
  col.cx = 80;
  col.pszText = (LPWSTR)u"Size";
  SendMessageW(lv, LVM_INSERTCOLUMNW, 1, (LPARAM)&col);
  // A mask of 0 in wParam makes the given styles replace the whole extended style.
  SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  for (int i = 0; i < 3; ++i) {
    std::u16string page = u"Page " + std::u16string(1, (char16_t)(u'1' + i));
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.iItem = i;
    it.pszText = page.data();
    SendMessageW(lv, LVM_INSERTITEMW, 0, (LPARAM)&it);
    // An insert creates the row with its column 0 text; the second column has to be set
    // afterwards, on a row that already exists.
    it.iSubItem = 1;
    it.pszText = (LPWSTR)u"A4";
    SendMessageW(lv, LVM_SETITEMTEXTW, i, (LPARAM)&it);
  }
  HWND ex = GetDlgItem(dlg, 1048);
  COMBOBOXEXITEMW ci{};
  ci.mask = CBEIF_TEXT;
  // Index -1 appends the entry at the end of the list.
  ci.iItem = -1;
  ci.pszText = (LPWSTR)u"Tray 1";
  SendMessageW(ex, CBEM_INSERTITEMW, 0, (LPARAM)&ci);
  SendMessageW(ex, CB_SETCURSEL, 0, 0);
  HWND status = GetDlgItem(dlg, 1049);
  // These are right edges, not widths: the first part ends at pixel 60 and -1 runs the second to
  // the end of the bar.
  int parts[] = {60, -1};
  SendMessageW(status, SB_SETPARTS, 2, (LPARAM)parts);
  SendMessageW(status, SB_SETTEXTW, 0, (LPARAM)u"Ready");
  SendMessageW(status, SB_SETTEXTW, 1, (LPARAM)u"Page 1");
  HWND bar = GetDlgItem(dlg, 1050);
  HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR32, 2, 2);
  HBITMAP strip = (HBITMAP)LoadImageW(mod, MAKEINTRESOURCEW(192), IMAGE_BITMAP, 0, 0, 0);
  ASSERT_TRUE(strip);
  EXPECT_EQ(ImageList_Add(il, strip, nullptr), 0);  // 24 pixels wide: one whole image of 16
  SendMessageW(bar, TB_SETIMAGELIST, 0, (LPARAM)il);
  // The third button has state 0, without TBSTATE_ENABLED, so the picture shows a disabled button
  // beside an enabled one, both using image 0.
  TBBUTTON buttons[3] = {{0, 501, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, 0},
                         {0, 0, 0, BTNS_SEP, {}, 0, 0},
                         {0, 502, 0, BTNS_BUTTON, {}, 0, 0}};
  // The toolbar learns the layout of TBBUTTON from this size, so it must be sent before buttons
  // are added.
  SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageW(bar, TB_ADDBUTTONSW, 3, (LPARAM)buttons);
  ShowWindow(dlg, SW_SHOW);
  // Showing the dialog can activate it and move the focus, so the focus is placed afterwards.
  SetFocus(GetDlgItem(dlg, 1024));
  std::string png = BuildDir() + "/controls_gallery.png";
  ASSERT_TRUE(cvx::testing::SaveWindowPicture(dlg, png));
  FILE* f = fopen(png.c_str(), "rb");
  ASSERT_TRUE(f);
  unsigned char sig[8] = {};
  EXPECT_EQ(fread(sig, 1, 8, f), 8u);
  fclose(f);
  // A PNG file starts with the byte 0x89 followed by the letters PNG, so the P is at index 1.
  EXPECT_EQ(sig[1], 'P');
  DestroyWindow(dlg);
  // The toolbar does not own its image list, and ImageList_Add copied the bitmap, so both are
  // freed here, once the window using the list is gone.
  ImageList_Destroy(il);
  DeleteObject(strip);
  FreeLibrary(mod);
}

}  // namespace
