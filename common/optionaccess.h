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

struct CVOPTIONSEARCH {
  OEMCUIPPARAM* pParam;
  LPCWSTR pszOption;
  LPCWSTR pszFeature;
  OPTITEM* pItem;  // null: found by the feature keyword
};
