#include "common/printerinfo.h"

#include "platform/base/sysinfo.h"
#include "platform/base/wstring.h"

BOOL BIsMetricLocale() {
  int cch = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0);
  if (cch <= 0) return FALSE;
  WCHAR szCountry[16] = {};
  long lCountry = 1;
  if (cch <= 16 && GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, szCountry, 16) > 0) {
    lCountry = wcstol(szCountry, nullptr, 10);
  }
  if ((lCountry >= 0 && lCountry <= 2) || (lCountry >= 50 && lCountry <= 59) || (lCountry >= 500 && lCountry <= 599)) {
    return FALSE;
  }
  return TRUE;
}
