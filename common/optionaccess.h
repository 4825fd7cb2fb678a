// The option access layer's shared definitions: result codes and the record
// of IFindOptionIndexByKeyword. The operations are members of CCVCommon.
#pragma once

#include "platform/base/wintypes.h"

struct OEMCUIPPARAM;
struct OPTITEM;

// Result codes of the option access layer.
inline constexpr int CV_OPT_OK = 0;
inline constexpr int CV_OPT_CONVERSION = 1;
inline constexpr int CV_OPT_NOT_FOUND = 2;
inline constexpr int CV_OPT_NO_OPTION_FOR_TEXT = 3;  // the option-to-control binding's
inline constexpr int CV_OPT_NO_MEMORY = 4;
inline constexpr int CV_OPT_BAD_ARGUMENT = 5;
inline constexpr int CV_OPT_READ_BACK = 6;
inline constexpr int CV_OPT_ALREADY_HIDDEN = 7;
inline constexpr int CV_OPT_ALREADY_DISABLED = 8;
inline constexpr int CV_OPT_NO_SUCH_OPTION = 10;

// Whether an item's or an option's name is a text: a value up to 0xFFFF in
// the pointer's place is a string resource id.
inline bool BIsNameText(LPCWSTR psz) { return reinterpret_cast<ULONG_PTR>(psz) > 0xFFFF; }
// The name of option i of an item when it is a text; null for a resource id
// or an index outside the item.
LPCWSTR PszOptionText(const OPTITEM* pItem, LONG i);

struct CVOPTIONSEARCH {
  OEMCUIPPARAM* pParam;
  LPCWSTR pszOption;
  LPCWSTR pszFeature;
  OPTITEM* pItem;  // null: found by the feature keyword
};
