// Dialog and menu templates in their stored form, and the C++ structures
// that the resource tables write them from and the window manager reads them
// back into.
//
// Dialog templates are stored in the platform's extended template layout
// (DLGTEMPLATEEX: dlgVer 1, signature 0xFFFF, help id, ex-style, style, item
// count, x, y, cx, cy, menu, class, title, and with DS_SETFONT the point
// size, weight, italic, charset and typeface; then per control, DWORD
// aligned: help id, ex-style, style, x, y, cx, cy, DWORD id, class, title,
// WORD size of creation data and the data). The reader also takes the plain
// layout (DLGTEMPLATE / DLGITEMTEMPLATE). Coordinates are dialog units.
//
// Menu templates are stored in the plain layout: a 4-byte header
// {version 0, offset 0}, then per item WORD flags (MF_POPUP opens a sub-list,
// MF_END ends a level), WORD id (not for popups) and the text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/dib.h"
#include "platform/base/resource_styles.h"
#include "platform/base/wintypes.h"

namespace cvx::base {

// A template field that is a number or a text (the template's
// "string or ordinal" form). ordinal != 0 means the number.
struct ResName {
  WORD ordinal = 0;
  std::u16string text;

  ResName() = default;
  ResName(WORD id) : ordinal(id) {}  // NOLINT: a number
  ResName(const char16_t* s) : text(s ? s : u"") {}  // NOLINT: a text
  ResName(std::u16string s) : text(std::move(s)) {}  // NOLINT: a text
  bool IsOrdinal() const { return ordinal != 0; }
  bool Empty() const { return ordinal == 0 && text.empty(); }
  bool operator==(const ResName&) const = default;
};

// Predefined control classes, stored by number in templates.
inline constexpr WORD kClassButton = 0x0080;
inline constexpr WORD kClassEdit = 0x0081;
inline constexpr WORD kClassStatic = 0x0082;
inline constexpr WORD kClassListBox = 0x0083;
inline constexpr WORD kClassScrollBar = 0x0084;
inline constexpr WORD kClassComboBox = 0x0085;

// The class name of a predefined class number ("Button", ...), empty for
// other numbers; and the number of a predefined class name (any case), 0 for
// other names.
std::u16string PredefinedClassName(WORD atom);
WORD PredefinedClassAtom(const std::u16string& name);

struct DialogItem {
  DWORD id = 0;
  // Class name; for the predefined classes "Button", "Edit", "Static",
  // "ListBox", "ScrollBar" or "ComboBox" (stored by number), otherwise as
  // written (for example "msctls_trackbar32", "SysTreeView32").
  std::u16string className;
  ResName title;  // text, or a resource number (icons and bitmaps of statics)
  DWORD style = 0;
  DWORD exStyle = 0;
  DWORD helpId = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  std::vector<BYTE> creationData;
  bool operator==(const DialogItem&) const = default;
};

struct DialogTemplate {
  bool extended = true;  // stored as DLGTEMPLATEEX (the reader reports what it found)
  DWORD style = 0;
  DWORD exStyle = 0;
  DWORD helpId = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  ResName menu;
  ResName windowClass;
  std::u16string title;
  // Font, present when style has DS_SETFONT.
  WORD pointSize = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 0;
  std::u16string typeface;
  std::vector<DialogItem> items;
  bool operator==(const DialogTemplate&) const = default;

  // The control with this id, or null.
  const DialogItem* Find(DWORD id) const;
};

// Stored form. Fails (false, *error set) for values the layout can't carry:
// more than 65535 controls, creation data over 65535 bytes.
bool BuildDialogTemplate(const DialogTemplate& dlg, std::vector<BYTE>* out, std::string* error);
// Reads a stored template; every read is bounds-checked. False (and *error
// when given) for a damaged template.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out, std::string* error = nullptr);

struct MenuItem {
  WORD flags = 0;  // MF_* (MF_POPUP for a sub-menu; MF_END is managed by the layout)
  WORD id = 0;     // command id (0 for popups and separators)
  std::u16string text;
  std::vector<MenuItem> children;  // for MF_POPUP
  bool operator==(const MenuItem&) const = default;
};

struct MenuTemplate {
  std::vector<MenuItem> items;
  bool operator==(const MenuTemplate&) const = default;
};

bool BuildMenuTemplate(const MenuTemplate& menu, std::vector<BYTE>* out, std::string* error);
bool ParseMenuTemplate(const void* data, size_t size, MenuTemplate* out, std::string* error = nullptr);

}  // namespace cvx::base
