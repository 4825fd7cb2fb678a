// The store of custom printing shortcuts: one REG_BINARY value per shortcut,
// named after it, under the printer-data key
// "CVPresetRoot\CustomShortcutPoolData", or for a user who may not write
// printer data under HKEY_CURRENT_USER "Software\Corvane\<guid>\" and the
// same key (<guid> is printer data "CVPresetRoot" value
// "CVRestrictedUserGuid").
//
// Stored form of a CCVCustomShortcut, in this order: name, base name, item
// count, reserved, bitmap id; per item its keyword, kind and pair count n,
// then n times the option keyword and the display text.
// - a text: its UTF-16LE characters (at most 254), then three zero bytes
//   (the terminator and a pad byte): 2 x length + 3 bytes;
// - a number: its low 16 bits little-endian, then two zero bytes.
// The value is 1036 + sum over the items of (520 + 1024 x n) bytes, zeros
// after the stream: every text has a 512-byte allotment, every number 4.
#pragma once

#include "oemui/ui/pages/shortcuts/shortcutitems.h"
#include "platform/base/wintypes.h"

// Store key under "CVPresetRoot" (printer data) and under the user's key.
inline constexpr const WCHAR* CV_CUSTOM_SHORTCUT_KEY = u"CVPresetRoot\\CustomShortcutPoolData";
// A name typed for a new custom shortcut has at most this many characters.
inline constexpr int CV_CUSTOM_SHORTCUT_NAME_CCH = 81;
// Shortcuts (predefined ones included) before a new name is refused.
inline constexpr int CV_MAX_SHORTCUTS = 50;
// The most pairs one stored item carries (a drop-down's extra entries).
inline constexpr int CV_CUSTOM_SHORTCUT_MAX_PAIRS = 64;

// The size of the stored form of that record.
DWORD DwCustomShortcutSize(const CCVCustomShortcut& record);
// The stored form in a LocalAlloc'd zero-filled buffer; its size, 0 (no
// buffer) when the allocation fails or the record has more than 15 items.
DWORD DwSerializeCustomShortcut(BYTE** ppbOut, const CCVCustomShortcut& record);
// Reads a stored form into the record (its items LocalAlloc'd, freed with
// VClearCustomShortcut). Nothing is read past cb: a value that is damaged
// (a text without its terminator and pad byte, a number cut short, more
// than 15 items or more pairs than the value can hold, a size that is not
// the one its counts give) gives FALSE and leaves the record as it was.
BOOL BParseCustomShortcut(const BYTE* pb, DWORD cb, CCVCustomShortcut* pRecord);
// Frees every item and its texts, clears the name, item count 0 (the base
// name, reserved and bitmap id stay).
void VClearCustomShortcut(CCVCustomShortcut* pRecord);
