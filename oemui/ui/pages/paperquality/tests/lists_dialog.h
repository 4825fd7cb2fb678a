// A dialog with the Paper/Quality page's list controls (ids and styles of
// the page template) and readers of its combos, for the tests of the page's
// list operations.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/resource_table.h"
#include "platform/base/resource_templates.h"
#include "platform/windows.h"

namespace pqtest {

// Returning TRUE for WM_INITDIALOG leaves the initial focus to the dialog manager; any other
// message gets FALSE and so its default handling.
inline INT_PTR CALLBACK ListsTestDlgProc(HWND, UINT uMsg, WPARAM, LPARAM) { return uMsg == WM_INITDIALOG; }

// The page's list controls, with the styles of the page template.
inline HWND CreateListsDialog() {
  using namespace cvx::rc;
  DialogTemplate dlg = Dialog(0, 0, 395, 295, DS_SETFONT | WS_POPUP | WS_CAPTION | WS_VISIBLE);
  dlg.pointSize = 8;
  dlg.typeface = u"MS Shell Dlg";
  // CBS_HASSTRINGS makes an owner-drawn combo keep its own text. Without it CB_GETLBTEXT would
  // return the item data, and the readers below would find no strings.
  const DWORD od = CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL;
  dlg.items = {LText(437, 18, 23, 133, 8),
               PushButton(440, 96, 24, 91, 8, BS_OWNERDRAW),
               ComboBox(439, 18, 36, 166, 96, od | CBS_SORT),
               AutoCheckBox(430, 18, 100, 174, 10),
               ListBox(427, 13, 143, 164, 48, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT),
               AutoCheckBox(431, 18, 169, 168, 10),
               LText(432, 18, 183, 174, 8),
               ComboBox(433, 18, 197, 166, 102, od),
               LText(434, 16, 209, 182, 8),
               ComboBox(435, 18, 222, 166, 61, od),
               ListBox(436, 18, 195, 164, 42, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS),
               LText(438, 17, 183, 175, 8),
               PushButton(493, 116, 239, 68, 14),
               PushButton(1003, 5, 195, 12, 12, BS_OWNERDRAW)};
  std::vector<BYTE> bytes;
  std::string err;
  // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void; after a
  // failure the creation below still runs.
  EXPECT_TRUE(cvx::base::BuildDialogTemplate(dlg, &bytes, &err)) << err;
  // The dialog is modeless and the template is needed only during this call, so the local buffer
  // may go. The caller owns the window and must destroy it.
  return CreateDialogIndirectParamW(nullptr, bytes.data(), nullptr,
                                    ListsTestDlgProc, 0);
}

inline std::vector<std::u16string> ComboEntries(HWND combo) {
  std::vector<std::u16string> out;
  LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; i++) {
    // CB_GETLBTEXT takes no buffer size, so an entry may have at most 255 characters plus its
    // terminator.
    WCHAR sz[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(sz));
    out.push_back(sz);
  }
  return out;
}
inline std::u16string ComboSelection(HWND combo) {
  LRESULT i = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // The marker tells a combo without a selection from one whose selected entry is empty.
  if (i == CB_ERR) return u"<none>";
  WCHAR sz[256] = {};
  SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(sz));
  return sz;
}

inline std::vector<std::u16string> ListEntries(HWND list) {
  std::vector<std::u16string> out;
  // A failed call gives LB_ERR (-1), so the loop is skipped and the result is empty.
  LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; i++) {
    WCHAR sz[256] = {};
    SendMessageW(list, LB_GETTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(sz));
    out.push_back(sz);
  }
  return out;
}

}  // namespace pqtest
