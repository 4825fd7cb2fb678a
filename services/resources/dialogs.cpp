// cvxsvc's dialog templates: the services page (206, right-to-left 409;
// taller than the other pages, for printers that offer every service, and
// wide enough for two services side by side with their longest labels), the
// maintenance steps with their right-to-left twins, and the About box
// (1086, right-to-left 1085). The page's rows are stacked by the page
// itself; the template only gives each control its size and column.
#include <string>

#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

// The id for controls that are never looked up. Several controls of one dialog share it, so
// GetDlgItem cannot tell them apart; a text or group box that must change at run time needs an id
// of its own.
constexpr DWORD kNoId = static_cast<DWORD>(-1);
constexpr DWORD kPopup = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kImageButton = BS_BITMAP;

DialogItem Titled(DialogItem item, const std::u16string& title) {
  item.title = title;
  return item;
}

// Both page templates hold the same items at the same coordinates; WS_EX_LAYOUTRTL alone makes
// Windows mirror the window, so x values are always written for left-to-right.
DialogTemplate PageTemplate(bool rtl) {
  DialogTemplate dlg = Dialog(0, 0, 360, 272, DS_CONTROL | WS_CHILD | WS_CAPTION, rtl ? WS_EX_LAYOUTRTL : 0);
  // Rows: an image button of 14 x 11 with its label; the page stacks the
  // rows it shows from the label of the first row down.
  constexpr SHORT kTop = 50, kBx = 14, kBcx = 14, kBcy = 11, kLx = 32, kLcx = 140, kLcy = 9;
  std::vector<DialogItem> items = {
      // the link list
      GroupBox(211, 6, 2, 348, 42),
      IconStatic(430, 0, 12, 13, 12, 12, SS_NOTIFY),
      ComboBox(428, 30, 12, 264, 80, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
      PushButton(427, 300, 12, 46, 13),
      LText(426, 30, 29, 316, 12),
      // the services
      GroupBox(389, 6, 46, 348, 206),
      PushButton(421, kBx, kTop, kBcx, kBcy, kImageButton), LText(422, kLx, kTop + 1, kLcx, kLcy),
      PushButton(388, kBx, kTop, kBcx, kBcy, kImageButton), LText(385, kLx, kTop - 5, kLcx, kLcy),
  };
  // Pairs of button id and label id. All rows are created on top of each other at kTop, so a row
  // the page neither moves nor hides would cover the others.
  const int status[5][2] = {{208, 395}, {221, 408}, {222, 410}, {224, 411}, {225, 412}};
  for (const auto& s : status) {
    items.push_back(PushButton(s[0], kBx, kTop, kBcx, kBcy, kImageButton));
    items.push_back(LText(s[1], kLx, kTop + 1, kLcx, kLcy));
  }
  const int rows[][2] = {{392, 212}, {209, 396}, {101, 394}, {210, 397}, {207, 417}, {213, 398}, {400, 401},
                         {386, 384}, {214, 399}, {391, 387}, {393, 390}, {423, 424}};
  for (const auto& r : rows) {
    items.push_back(PushButton(r[0], kBx, kTop, kBcx, kBcy, kImageButton));
    items.push_back(LText(r[1], kLx, kTop + 1, kLcx, kLcy));
  }
  // the device's link rows: image, label and the small key button
  const int links[][3] = {{216, 403, 103}, {223, 409, 108}, {120, 1001, 105},
                          {217, 1000, 104}, {118, 407, 107}, {215, 893, 106}};
  // SS_NOTIFY makes the static image and label report clicks to the dialog; without it they would
  // stay silent. The third control has zero size: it draws nothing but can still hold the keyboard
  // focus.
  for (const auto& l : links) {
    items.push_back(IconStatic(l[0], 0, kBx, kTop, 10, 10, SS_NOTIFY));
    items.push_back(LText(l[1], kLx, kTop, 200, kLcy, SS_NOTIFY));
    items.push_back(PushButton(l[2], kLx, kTop, 0, 0));
  }
  // The bottom row starts below the services group, which ends at 46 + 206 = 252. The last button
  // ends at 300 + 54 = 354, level with the group's right edge at 6 + 348.
  items.push_back(IconStatic(111, 0, 8, 254, 24, 16));
  items.push_back(PushButton(109, 242, 255, 54, 14));
  items.push_back(PushButton(102, 300, 255, 54, 14));
  dlg.items = items;
  return dlg;
}

// Takes up x 7 to 97, which is why the step texts start at 104.
DialogItem Picture() { return LText(903, 7, 7, 90, 90); }

// The picture goes in front of the caller's items, so it comes first in the dialog's control order
// and the buttons stay last.
DialogTemplate Step(bool rtl, std::vector<DialogItem> items) {
  DialogTemplate dlg = Dialog(0, 0, 300, 132, kPopup | DS_CENTER, rtl ? WS_EX_LAYOUTRTL : 0);
  items.insert(items.begin(), Picture());
  dlg.items = items;
  return dlg;
}

// Text lines of a step, from the top of the right column.
std::vector<DialogItem> Lines(std::initializer_list<int> ids) {
  // Each line is 28 high with a gap of 2. Three lines start at 8, 38 and 68 and end at 96, clear
  // of the buttons at 110; a fourth would reach 126 and run into them.
  std::vector<DialogItem> out;
  SHORT y = 8;
  for (int id : ids) {
    out.push_back(LText(static_cast<DWORD>(id), 104, y, 188, 28));
    y = static_cast<SHORT>(y + 30);
  }
  return out;
}

std::vector<DialogItem> With(std::vector<DialogItem> items, std::initializer_list<DialogItem> buttons) {
  items.insert(items.end(), buttons);
  return items;
}

// Slots 0, 1 and 2 start at x 124, 182 and 240, the last ending at 294 in a dialog 300 wide, so
// there is no room for a slot 3. Two-button steps use slots 1 and 2 to stay at the right. Pass def
// for one button per step, the one Enter presses.
DialogItem ButtonAt(int slot, DWORD id, bool def = false) {
  SHORT x = static_cast<SHORT>(124 + 58 * slot);
  return def ? DefPushButton(id, x, 110, 54, 14) : PushButton(id, x, 110, 54, 14);
}

DialogTemplate AlignSets(bool rtl) {
  DialogTemplate dlg = Dialog(0, 0, 330, 226, kPopup | DS_CENTER, rtl ? WS_EX_LAYOUTRTL : 0);
  dlg.items = {
      Titled(LText(kNoId, 8, 6, 314, 9), u"A page is printing with four sets of alignment patterns."),
      Titled(LText(kNoId, 8, 18, 314, 9),
             u"Examine the page and select the best aligned pattern in each set, then click Continue."),
  };
  // Set A's ids count up from 244 to 254, the others count down: B1 is 265 and B11 is 255, C runs
  // 276 to 266, D 287 to 277. Code that turns a checked id into a pattern number must follow the
  // same direction, for B 265 - id + 1.
  const struct {
    char16_t letter;
    int first;
    int step;
  } sets[] = {{u'A', 244, 1}, {u'B', 265, -1}, {u'C', 276, -1}, {u'D', 287, -1}};
  // The groups start at 32, 76, 120 and 164; the last ends at 204, just above the buttons at 206.
  SHORT y = 32;
  for (const auto& s : sets) {
    dlg.items.push_back(
        Titled(GroupBox(kNoId, 8, y, 314, 40), std::u16string(u" Select the best aligned pattern in set ") + s.letter));
    // The eleventh button spans x 294 to 320, inside the group's right edge at 322.
    for (int i = 0; i < 11; ++i) {
      DWORD id = static_cast<DWORD>(s.first + s.step * i);
      std::u16string label(1, s.letter);
      // to_string yields narrow characters; they are plain digits, so widening each one is exact,
      // giving labels such as A11.
      for (char c : std::to_string(i + 1)) label.push_back(static_cast<char16_t>(c));
      dlg.items.push_back(
          Titled(RadioButton(id, static_cast<SHORT>(14 + 28 * i), static_cast<SHORT>(y + 16), 26, 10), label));
    }
    y = static_cast<SHORT>(y + 44);
  }
  dlg.items.push_back(Titled(DefPushButton(200, 200, 206, 58, 14), u"C&ontinue"));
  dlg.items.push_back(Titled(PushButton(2, 264, 206, 58, 14), u"Cancel"));
  return dlg;
}

DialogTemplate About(bool rtl) {
  DialogTemplate dlg = Dialog(0, 0, 240, 110, kPopup | DS_CENTER, rtl ? WS_EX_LAYOUTRTL : 0);
  // Keep the button last in this list, because its title is set through back().
  dlg.items = {
      LText(172, 8, 8, 32, 32),       LText(168, 48, 8, 184, 10), LText(175, 48, 22, 184, 10),
      LText(174, 48, 38, 184, 24),    LText(176, 48, 64, 184, 16), DefPushButton(1, 182, 88, 50, 14),
  };
  // the box's procedure sets every text but the button's
  dlg.items.back().title = u"OK";
  return dlg;
}

}  // namespace

CVX_RESOURCE_TABLE(ServicesDialogs, rc) {
  rc.Dialog(206, LANG_NEUTRAL, PageTemplate(false));
  rc.Dialog(409, LANG_NEUTRAL, PageTemplate(true));
  for (bool rtl : {false, true}) {
    // Picks the template id for this pass. Template ids and control ids are separate number
    // spaces, so 222 or 400 can name both a dialog here and a control on the page.
    auto id = [&](int plain, int twin) { return static_cast<ResId>(rtl ? twin : plain); };
    rc.Dialog(id(227, 400), LANG_NEUTRAL, Step(rtl, With(Lines({217, 218, 219}), {ButtonAt(1, 226, true), ButtonAt(2, 2)})));
    rc.Dialog(id(228, 401), LANG_NEUTRAL, AlignSets(rtl));
    // No button here has id 2, yet Escape and the caption's close box still send IDCANCEL to the
    // dialog procedure.
    rc.Dialog(id(229, 402), LANG_NEUTRAL,
              Step(rtl, With(Lines({223, 224}), {ButtonAt(1, 226), ButtonAt(2, 225, true)})));
    rc.Dialog(id(222, 406), LANG_NEUTRAL, Step(rtl, With(Lines({342, 343}), {ButtonAt(1, 216, true), ButtonAt(2, 2)})));
    rc.Dialog(id(220, 404), LANG_NEUTRAL,
              Step(rtl, With(Lines({344, 345, 346}), {ButtonAt(0, 216), ButtonAt(1, 225, true), ButtonAt(2, 2)})));
    rc.Dialog(id(221, 405), LANG_NEUTRAL,
              Step(rtl, With(Lines({348, 349, 350}), {ButtonAt(0, 241), ButtonAt(1, 225, true), ButtonAt(2, 2)})));
    rc.Dialog(id(219, 403), LANG_NEUTRAL,
              Step(rtl, With(Lines({354, 351, 352}), {ButtonAt(0, 200), ButtonAt(1, 225, true), ButtonAt(2, 2)})));
    rc.Dialog(id(440, 442), LANG_NEUTRAL,
              Step(rtl, With(Lines({379, 380}), {ButtonAt(1, 381, true), ButtonAt(2, 2)})));
    rc.Dialog(id(230, 410), LANG_NEUTRAL, Step(rtl, With(Lines({214, 215}), {ButtonAt(1, 216, true), ButtonAt(2, 2)})));
    // The single text line ends at 36, leaving room for the list at 44. The list's height of 80
    // includes its dropped-down part.
    rc.Dialog(id(289, 408), LANG_NEUTRAL,
              Step(rtl, With(Lines({362}), {ComboBox(356, 104, 44, 150, 80, CBS_DROPDOWNLIST | WS_VSCROLL),
                                            ButtonAt(1, 200, true), ButtonAt(2, 2)})));
    rc.Dialog(id(1086, 1085), LANG_NEUTRAL, About(rtl));
  }
  // Registered once, outside the loop, with left-to-right layout only.
  rc.Dialog(456, LANG_NEUTRAL,
            Step(false, With(Lines({397}), {ButtonAt(0, 226), ButtonAt(1, 225, true), ButtonAt(2, 2)})));
}
