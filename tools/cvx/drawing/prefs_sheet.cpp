// cvx prefs, the part that shows the printing-preferences sheet: the sheet
// opens headless through DocumentPropertiesW, a script picks each choice on
// its tree page as a person would (the feature's item in the tree, the
// option in its list), reads the items back and presses OK (then Cancel when
// the sheet will not keep the settings).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/cpsui/compstui.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "platform/user/commctrl.h"
#include "platform/user/prsht.h"
#include "tools/cvx/drawing.h"
#include "tools/cvx/drawing/dialog_press.h"

namespace {

std::string Utf8(const std::u16string& w) { return cvx::base::WideToUtf8(w); }

// The quick set the next sheet applies (CvxToolPickQuickSet).
std::u16string& PickedQuickSet() {
  static std::u16string name;
  return name;
}

// The custom-shortcut actions of the next sheet (CvxToolShortcutActions) and
// the shortcut list the last one showed (CvxToolTakeShortcutList).
struct ShortcutActions {
  std::u16string saveAs, remove;
  std::vector<std::string> list;
};
ShortcutActions& PendingShortcutActions() {
  static ShortcutActions actions;
  return actions;
}

// How the next sheet is looked at, and where what is seen goes
// (CvxToolViewSheet).
struct PendingView {
  CvxToolSheetView view;
  CvxToolSheetSeen* seen = nullptr;
};
PendingView& NextView() {
  static PendingView v;
  return v;
}

// The page with the shortcut list: its title, the list (the simplified
// page's list box, the plain page's drop-down), its Save As and Delete
// buttons, and the name dialog's edit.
constexpr char16_t kShortcutsPage[] = u"Printing Shortcuts";
constexpr int kQuickSetList = 956;
constexpr int kPlainShortcutList = 572;
constexpr int kSaveAsButton = 644;
constexpr int kDeleteButton = 676;
constexpr int kNameEdit = 494;

// The id of the page's shortcut list, 0 when it has none.
int ShortcutListId(HWND page) {
  if (page == nullptr) return 0;
  if (GetDlgItem(page, kQuickSetList)) return kQuickSetList;
  return GetDlgItem(page, kPlainShortcutList) ? kPlainShortcutList : 0;
}

// The list's entries, the selected one marked.
std::vector<std::string> ShortcutEntries(HWND page) {
  std::vector<std::string> entries;
  const bool combo = ShortcutListId(page) == kPlainShortcutList;
  HWND list = GetDlgItem(page, ShortcutListId(page));
  const LRESULT n = list ? SendMessageW(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0) : 0;
  const LRESULT selected = list ? SendMessageW(list, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0) : LB_ERR;
  for (LRESULT i = 0; i < n; ++i) {
    WCHAR text[256] = {};
    if (SendMessageW(list, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, (WPARAM)i, 0) > 255) continue;
    SendMessageW(list, combo ? CB_GETLBTEXT : LB_GETTEXT, (WPARAM)i, (LPARAM)text);
    entries.push_back(Utf8(text) + (i == selected ? "  (selected)" : ""));
  }
  return entries;
}

// Deletes and saves custom shortcuts on the page as a person would; the
// problem, empty when both went as asked.
std::string RunShortcutActions(HWND page, const std::u16string& remove, const std::u16string& saveAs) {
  if (!remove.empty()) {
    if (!cvx::testing::SetDialogControl(page, ShortcutListId(page), remove))
      return "the Printing Shortcuts page lists no shortcut \"" + Utf8(remove) + "\"";
    if (!IsWindowEnabled(GetDlgItem(page, kDeleteButton)))
      return "the shortcut \"" + Utf8(remove) + "\" cannot be deleted (it is not a custom shortcut of this user)";
    // the question before the deletion takes its default answer (OK)
    cvx::testing::SetDialogControl(page, kDeleteButton, u"");
  }
  if (!saveAs.empty()) {
    if (!IsWindowEnabled(GetDlgItem(page, kSaveAsButton)))
      return "the Printing Shortcuts page offers no Save As: the settings are those of the shortcut shown";
    bool typed = false;
    cvx::testing::PushModalScript([&](HWND dialog) {
      typed = cvx::testing::SetDialogControl(dialog, kNameEdit, saveAs) &&
              cvx::testing::SetDialogControl(dialog, IDOK, u"");
      if (!typed) cvx::testing::SetDialogControl(dialog, IDCANCEL, u"");
    });
    cvx::testing::SetDialogControl(page, kSaveAsButton, u"");
    if (!typed) return "the name \"" + Utf8(saveAs) + "\" was not taken by the name dialog";
    const std::u16string wanted = saveAs;
    bool listed = false;
    for (const std::string& e : ShortcutEntries(page))
      if (e == Utf8(wanted) + "  (selected)") listed = true;
    if (!listed) return "the shortcut \"" + Utf8(saveAs) + "\" was not saved";
  }
  return {};
}

std::string WindowCaption(HWND h) {
  WCHAR text[512] = {};
  GetWindowTextW(h, text, 512);
  return Utf8(text);
}

// One line per control a window shows once painted (the page sketch picks
// its window then): id, class, left top right bottom, "text".
std::vector<std::string> ControlLines(HWND dialog) {
  UpdateWindow(dialog);
  cvx::testing::PumpMessages();
  std::vector<std::string> lines;
  for (const auto& c : cvx::testing::VisibleControls(dialog)) {
    char head[160];
    snprintf(head, sizeof head, "%d %s %ld %ld %ld %ld ", c.id, Utf8(c.className).c_str(), (long)c.rect.left,
             (long)c.rect.top, (long)c.rect.right, (long)c.rect.bottom);
    std::u16string shown = c.text;
    // a slider says where its thumb stands
    if (lstrcmpiW(c.className.c_str(), TRACKBAR_CLASSW) == 0) {
      const HWND slider = c.hwnd;
      char position[64];
      snprintf(position, sizeof position, "position %ld (%ld to %ld)", (long)SendMessageW(slider, TBM_GETPOS, 0, 0),
               (long)SendMessageW(slider, TBM_GETRANGEMIN, 0, 0), (long)SendMessageW(slider, TBM_GETRANGEMAX, 0, 0));
      shown = cvx::base::Utf8ToWide(position);
    }
    std::string text;
    for (char ch : Utf8(shown)) {
      if (ch == '\n') text += "\\n";
      else if (ch == '\r') continue;
      else if (ch == '"' || ch == '\\') text += std::string("\\") + ch;
      else text += ch;
    }
    lines.push_back(head + ("\"" + text + "\""));
  }
  return lines;
}

// The entries a drop-down or list offers, as " (its entries: "A", "B")";
// empty for other controls.
std::string ListedEntries(HWND control) {
  WCHAR cls[32] = {};
  GetClassNameW(control, cls, 32);
  const bool combo = lstrcmpiW(cls, u"ComboBox") == 0, list = lstrcmpiW(cls, u"ListBox") == 0;
  if (!combo && !list) return "";
  const LRESULT n = SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  std::string entries;
  for (LRESULT i = 0; i < n; ++i) {
    const LRESULT cch = SendMessageW(control, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, (WPARAM)i, 0);
    if (cch < 0) continue;
    std::u16string text((size_t)cch + 1, u'\0');
    SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    entries += (entries.empty() ? "" : ", ") + ("\"" + Utf8(text) + "\"");
  }
  return entries.empty() ? " (it lists no entries)" : " (its entries: " + entries + ")";
}

// Sets the controls `view` names on the page, each as a person sets it (a
// drop-down's entry by its text, an edit's text, a check box "1" or "0");
// a label stands for the control after it in the tab order. Empty, or what
// went wrong.
std::string ChooseOn(HWND page, const std::string& title, const CvxToolSheetView& view) {
  for (const auto& [name, value] : view.choose) {
    HWND control = cvx::testing::FindDialogControl(page, name);
    if (control == nullptr && !name.empty() && name.back() != u':')
      control = cvx::testing::FindDialogControl(page, name + u":");
    WCHAR cls[32] = {};
    if (control != nullptr) GetClassNameW(control, cls, 32);
    if (control != nullptr && lstrcmpiW(cls, u"Static") == 0) {
      HWND labelled = control;
      do labelled = GetWindow(labelled, GW_HWNDNEXT);
      while (labelled != nullptr && !IsWindowVisible(labelled));
      control = labelled;
    }
    if (control == nullptr) return "the page \"" + title + "\" shows no control \"" + Utf8(name) + "\"";
    if (!IsWindowEnabled(control))
      return "the control \"" + Utf8(name) + "\" of the page \"" + title + "\" is disabled";
    if (!cvx::testing::SetDialogControl(page, GetDlgCtrlID(control), value))
      return "the control \"" + Utf8(name) + "\" of the page \"" + title + "\" takes no \"" + Utf8(value) + "\"" +
             ListedEntries(control);
    cvx::testing::PumpMessages();
  }
  return "";
}

// Looks at the sheet's page `page` (shown already) as `view` asks: the page
// itself, or the dialog a control of it opens, which the person then
// closes unchanged. Empty, or what went wrong.
std::string LookAt(HWND sheet, HWND page, const std::string& title, const CvxToolSheetView& view,
                   CvxToolSheetSeen* seen) {
  if (view.press.empty()) {
    seen->shown = "page \"" + title + "\"";
    if (view.controls) seen->controls = ControlLines(page);
    if (!view.png.empty() && !cvx::testing::SaveWindowPicture(sheet, view.png))
      return "cannot write the picture " + view.png;
    return "";
  }
  HWND control = cvx::testing::FindDialogControl(page, view.press);
  if (!control) return "the page \"" + title + "\" shows no control \"" + Utf8(view.press) + "\"";
  if (!IsWindowEnabled(control))
    return "the control \"" + Utf8(view.press) + "\" of the page \"" + title + "\" is disabled";
  std::string problem;
  const size_t boxesBefore = cvx::testing::MessageBoxes().size();
  const bool opened = cvx::tool::PressAndLook(control, [&](HWND dialog) {
    seen->shown = "dialog \"" + WindowCaption(dialog) + "\"";
    if (view.controls) seen->controls = ControlLines(dialog);
    if (!view.png.empty() && !cvx::testing::SaveWindowPicture(dialog, view.png))
      problem = "cannot write the picture " + view.png;
  });
  if (opened) return problem;
  // a button that tells its answer in a message box: the box (listed with
  // the command's other boxes) is what the press showed
  const auto boxes = cvx::testing::MessageBoxes();
  if (boxes.size() > boxesBefore) {
    seen->shown = "message box \"" + Utf8(boxes[boxesBefore].caption) + "\"";
    seen->messageBox = true;
    return "";
  }
  return "pressing \"" + Utf8(view.press) + "\" on the page \"" + title + "\" opened no dialog";
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void CvxToolPickQuickSet(const std::u16string& name) {
  PickedQuickSet() = name;
}

extern "C" __attribute__((visibility("default"))) void CvxToolShortcutActions(const std::u16string& saveAs,
                                                                             const std::u16string& remove) {
  PendingShortcutActions().saveAs = saveAs;
  PendingShortcutActions().remove = remove;
}

extern "C" __attribute__((visibility("default"))) void CvxToolTakeShortcutList(std::vector<std::string>* entries) {
  *entries = std::move(PendingShortcutActions().list);
  PendingShortcutActions().list.clear();
}

extern "C" __attribute__((visibility("default"))) void CvxToolViewSheet(const CvxToolSheetView& view,
                                                                       CvxToolSheetSeen* seen) {
  NextView() = PendingView{view, seen};
}

extern "C" __attribute__((visibility("default"))) DWORD CvxToolPreferences(
    const std::u16string& printer, const std::vector<uint8_t>& start, const std::vector<CvxToolPrefsChoice>& choices,
    std::vector<std::string>* items, std::vector<std::string>* pageTitles, std::string* caption,
    std::vector<uint8_t>* devmode, std::vector<size_t>* unshown, std::string* why) {
  std::u16string name = printer;
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return GetLastError();
  // The sheet starts from the caller's DEVMODE, else the defaults: the
  // user's own when they keep some, else the printer's.
  std::vector<uint8_t> in = start;
  for (DWORD level : {9u, 8u}) {
    if (!in.empty()) break;
    DWORD need = 0;
    GetPrinterW(h, level, nullptr, 0, &need);
    std::vector<BYTE> info(need ? need : 1);
    if (!need || !GetPrinterW(h, level, info.data(), need, &need)) continue;
    // (levels 8 and 9 are the same record)
    const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_9W*>(info.data())->pDevMode;
    if (dm) in.assign(reinterpret_cast<const uint8_t*>(dm), reinterpret_cast<const uint8_t*>(dm) + dm->dmSize + dm->dmDriverExtra);
  }
  LONG size = DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0);
  if (size <= 0) {
    DWORD error = GetLastError();
    ClosePrinter(h);
    *why = "the printer's driver gives no DEVMODE";
    return error ? error : ERROR_INVALID_DATA;
  }
  std::vector<uint8_t> out((size_t)size);
  std::string problem;
  const std::u16string quickSet = PickedQuickSet();
  PickedQuickSet().clear();
  const PendingView look = NextView();
  NextView() = PendingView{};
  CvxToolSheetSeen unseen;
  CvxToolSheetSeen* seen = look.seen ? look.seen : &unseen;
  const std::u16string saveAs = PendingShortcutActions().saveAs, remove = PendingShortcutActions().remove;
  PendingShortcutActions() = {};
  const bool shortcutActions = !saveAs.empty() || !remove.empty();
  cvx::testing::PushModalScript([&](HWND sheet) {
    auto pages = cvx::testing::SheetPages(sheet);
    for (const auto& p : pages) pageTitles->push_back(Utf8(p.title));
    // the quick set first, on its own page, as a person picks it from the list
    if (!quickSet.empty()) {
      HWND shortcuts = cvx::testing::SelectSheetPage(sheet, kShortcutsPage)
                           ? (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)
                           : nullptr;
      if (!ShortcutListId(shortcuts)) {
        problem = "the sheet has no page of quick sets";
      } else if (!cvx::testing::SetDialogControl(shortcuts, ShortcutListId(shortcuts), quickSet)) {
        problem = "the sheet offers no quick set \"" + Utf8(quickSet) + "\"";
      }
      if (!problem.empty()) {
        cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
        return;
      }
    }
    // the page with the tree of items
    HWND page = cvx::tool::SelectPageOfItems(sheet);
    if (!page) {
      problem = "the sheet has no page of items";
      cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
      return;
    }
    // a person starts by looking at the first item the tree shows
    for (const auto& r : cvx::testing::OptItemRows(page)) {
      if (r.options.empty()) continue;
      cvx::testing::ChooseOptItem(page, r.name, r.value);
      break;
    }
    for (size_t i = 0; i < choices.size(); ++i) {
      const CvxToolPrefsChoice& c = choices[i];
      auto rows = cvx::testing::OptItemRows(page);
      auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) {
        return r.name == c.item && (c.optionName.empty() || (c.option >= 0 && (size_t)c.option < r.options.size() &&
                                                             r.options[(size_t)c.option] == c.optionName));
      });
      // An item the sheet greys (its rules hold it, given the other
      // settings) is handed over in the DEVMODE the sheet opens on, as
      // one the tree does not show: a person cannot pick it there, and
      // whether the sheet keeps it then is checked as for any choice.
      if (row == rows.end() || row->disabled) {
        unshown->push_back(i);
        continue;
      }
      const bool listed = !c.optionText.empty() && c.optionName.empty() &&
                          std::find(row->options.begin(), row->options.end(), c.optionText) != row->options.end();
      if (listed) {
        if (!cvx::testing::ChooseOptItem(page, c.item, c.optionText)) {
          problem = "the sheet did not take the choice for \"" + Utf8(c.item) + "\"";
          break;
        }
        continue;
      }
      if (c.option < 0 || (size_t)c.option >= row->options.size() ||
          !cvx::testing::ChooseOptItem(page, c.item, row->options[(size_t)c.option])) {
        problem = "the sheet did not take the choice for \"" + Utf8(c.item) + "\"";
        break;
      }
    }
    for (const auto& r : cvx::testing::OptItemRows(page))
      items->push_back(std::string((size_t)r.level * 2, ' ') + Utf8(r.name) + (r.value.empty() ? "" : ": ") +
                       Utf8(r.value) + (r.warning ? "  (conflict)" : ""));
    WCHAR text[512] = {};
    GetWindowTextW(sheet, text, 512);
    *caption = Utf8(text);
    // the shortcut list, after the custom shortcuts were deleted and saved
    // on their page
    const int itemsPage = cvx::testing::SheetCurrentPage(sheet);
    if (problem.empty() && unshown->empty()) {
      HWND shortcuts = cvx::testing::SelectSheetPage(sheet, kShortcutsPage)
                           ? (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)
                           : nullptr;
      if (ShortcutListId(shortcuts)) {
        if (shortcutActions) problem = RunShortcutActions(shortcuts, remove, saveAs);
        PendingShortcutActions().list = ShortcutEntries(shortcuts);
      } else if (shortcutActions) {
        problem = "the sheet has no Printing Shortcuts page";
      }
    }
    if (problem.empty() && unshown->empty()) {
      // the page looked at: the one asked for; else the shortcuts' when a
      // shortcut was picked, saved or deleted; else the page of items
      int index = -1;
      std::string known;
      if (!look.view.page.empty()) {
        for (size_t i = 0; i < pages.size(); ++i) {
          known += (i ? ", " : "") + Utf8(pages[i].title);
          if (index < 0 && lstrcmpiW(pages[i].title.c_str(), look.view.page.c_str()) == 0) index = (int)i;
        }
        if (index < 0) problem = "the sheet has no page \"" + Utf8(look.view.page) + "\" (its pages: " + known + ")";
      } else if (quickSet.empty() && !shortcutActions) {
        index = itemsPage;
      } else {
        index = cvx::testing::SheetCurrentPage(sheet);
      }
      if (problem.empty() && !cvx::testing::SelectSheetPage(sheet, index))
        problem = "the page \"" + Utf8(pages[(size_t)index].title) + "\" could not be shown";
      if (problem.empty() && !look.view.choose.empty())
        problem = ChooseOn((HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), Utf8(pages[(size_t)index].title),
                           look.view);
      if (problem.empty() && (!look.view.png.empty() || look.view.controls || !look.view.press.empty()))
        problem = LookAt(sheet, (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0),
                         Utf8(pages[(size_t)index].title), look.view, seen);
    }
    if (!problem.empty() || !unshown->empty()) {
      cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
      return;
    }
    cvx::testing::PressSheetButton(sheet, PSBTN_OK);
    // a sheet that ends hides itself; one still shown refused to keep the
    // settings (a box about them was cancelled), and the person gives up
    if (IsWindow(sheet) && IsWindowVisible(sheet)) {
      problem = "the sheet did not keep the settings";
      cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
    }
  });
  DWORD mode = DM_IN_PROMPT | DM_OUT_BUFFER | (in.empty() ? 0 : DM_IN_BUFFER);
  LONG rc = DocumentPropertiesW(nullptr, h, name.data(), (PDEVMODEW)out.data(),
                                in.empty() ? nullptr : (PDEVMODEW)in.data(), mode);
  DWORD error = GetLastError();
  cvx::testing::ClearModalScripts();
  ClosePrinter(h);
  if (!problem.empty()) {
    *why = problem;
    return ERROR_INVALID_PARAMETER;
  }
  if (!unshown->empty()) {
    *why = "the sheet offers no item \"" + Utf8(choices[unshown->front()].item) + "\" to pick (none, or greyed)";
    return ERROR_NOT_FOUND;
  }
  if (rc != IDOK) {
    *why = rc == IDCANCEL ? "the sheet was cancelled" : "the sheet could not be shown";
    return rc == IDCANCEL ? ERROR_CANCELLED : (error ? error : ERROR_INVALID_DATA);
  }
  *devmode = out;
  return ERROR_SUCCESS;
}
