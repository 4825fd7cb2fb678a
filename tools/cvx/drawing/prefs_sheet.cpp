// cvx prefs, the part that shows the printing-preferences sheet: the sheet
// opens headless through DocumentPropertiesW, a script picks each choice on
// its tree page as a person would (the feature's item in the tree, the
// option in its list), reads the items back and presses OK (then Cancel when
// the sheet will not keep the settings).
#include <algorithm>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/cpsui/compstui.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "platform/user/commctrl.h"
#include "platform/user/prsht.h"
#include "tools/cvx/drawing.h"

namespace {

std::string Utf8(const std::u16string& w) {
  std::string out;
  for (size_t i = 0; i < w.size(); ++i) {
    uint32_t c = w[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < w.size()) c = 0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00);
    if (c < 0x80) out.push_back((char)c);
    else if (c < 0x800) out += {(char)(0xC0 | c >> 6), (char)(0x80 | (c & 0x3F))};
    else if (c < 0x10000) out += {(char)(0xE0 | c >> 12), (char)(0x80 | ((c >> 6) & 0x3F)), (char)(0x80 | (c & 0x3F))};
    else
      out += {(char)(0xF0 | c >> 18), (char)(0x80 | ((c >> 12) & 0x3F)), (char)(0x80 | ((c >> 6) & 0x3F)),
              (char)(0x80 | (c & 0x3F))};
  }
  return out;
}

// The quick set the next sheet applies (CvxToolPickQuickSet).
std::u16string& PickedQuickSet() {
  static std::u16string name;
  return name;
}

// The file that gets the next sheet's picture (CvxToolSheetPicture).
std::string& SheetPicture() {
  static std::string png;
  return png;
}

// The page with the quick-set list: its title, and the list's control.
constexpr char16_t kShortcutsPage[] = u"Printing Shortcuts";
constexpr int kQuickSetList = 485;

}  // namespace

extern "C" __attribute__((visibility("default"))) void CvxToolPickQuickSet(const std::u16string& name) {
  PickedQuickSet() = name;
}

extern "C" __attribute__((visibility("default"))) void CvxToolSheetPicture(const std::string& png) {
  SheetPicture() = png;
}

extern "C" __attribute__((visibility("default"))) DWORD CvxToolPreferences(
    const std::u16string& printer, const std::vector<uint8_t>& start, const std::vector<CvxToolPrefsChoice>& choices,
    std::vector<std::string>* items, std::vector<std::string>* pageTitles, std::string* caption,
    std::vector<uint8_t>* devmode, std::vector<size_t>* unshown, std::string* why) {
  std::u16string name = printer;
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return GetLastError();
  // The sheet starts from the caller's DEVMODE, else the printer's defaults.
  DWORD need = 0;
  if (start.empty()) GetPrinterW(h, 8, nullptr, 0, &need);
  std::vector<BYTE> info(need ? need : 1);
  std::vector<uint8_t> in = start;
  if (need && GetPrinterW(h, 8, info.data(), need, &need)) {
    const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_8W*>(info.data())->pDevMode;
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
  const std::string picture = SheetPicture();
  SheetPicture().clear();
  cvx::testing::PushModalScript([&](HWND sheet) {
    auto pages = cvx::testing::SheetPages(sheet);
    for (const auto& p : pages) pageTitles->push_back(Utf8(p.title));
    // the quick set first, on its own page, as a person picks it from the list
    if (!quickSet.empty()) {
      HWND shortcuts = cvx::testing::SelectSheetPage(sheet, kShortcutsPage)
                           ? (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)
                           : nullptr;
      if (!shortcuts || !GetDlgItem(shortcuts, kQuickSetList)) {
        problem = "the sheet has no page of quick sets";
      } else if (!cvx::testing::SetDialogControl(shortcuts, kQuickSetList, quickSet)) {
        problem = "the sheet offers no quick set \"" + Utf8(quickSet) + "\"";
      }
      if (!problem.empty()) {
        cvx::testing::PressSheetButton(sheet, PSBTN_CANCEL);
        return;
      }
    }
    // the page with the tree of items
    HWND page = nullptr;
    for (int i = 0; i < (int)pages.size() && !page; ++i) {
      if (!cvx::testing::SelectSheetPage(sheet, i)) continue;
      HWND current = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      if (current && GetDlgItem(current, IDC_CPSUI_TREEVIEW)) page = current;
    }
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
      auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.name == c.item; });
      if (row == rows.end()) {
        unshown->push_back(i);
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
    if (problem.empty() && unshown->empty() && !picture.empty()) {
      if (!quickSet.empty()) cvx::testing::SelectSheetPage(sheet, kShortcutsPage);
      if (!cvx::testing::SaveWindowPicture(sheet, picture)) problem = "cannot write the picture " + picture;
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
    *why = "the sheet shows no item \"" + Utf8(choices[unshown->front()].item) + "\"";
    return ERROR_NOT_FOUND;
  }
  if (rc != IDOK) {
    *why = rc == IDCANCEL ? "the sheet was cancelled" : "the sheet could not be shown";
    return rc == IDCANCEL ? ERROR_CANCELLED : (error ? error : ERROR_INVALID_DATA);
  }
  *devmode = out;
  return ERROR_SUCCESS;
}
