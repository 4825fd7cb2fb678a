// The device status record decoded from the printer's status text (printer
// data "CVSTSSTR": ";"-separated "key:value" fields, the status proper in
// the field "VSTATUS" or "S" as a run of hexadecimal digits).
#pragma once

#include "platform/base/wintypes.h"

// One pen (cartridge) word split into its bit fields.
struct CVPENINFO {
  int iA = 0;     // bits 31-30 (15-12 in a 16-bit word)
  int iType = 0;  // bits 29-24; the pen type
  int iC = 0;     // bits 23-19
  int iD = 0;     // bits 18-16 (11-9)
  int iE = 0;     // bits 15-14 (8-7)
  int iF = 0;     // bit 13
  int iG = 0;     // bits 12-8
  int iH = 0;     // bits 7-0 (6-0)
};

struct CVDEVSTATUS {
  int iVersion = 0;
  int aiHeader[5] = {};  // digits at positions 2..6
  int iMark = 0;         // the character at position 7, as a signed character code
  int aiMore[6] = {};    // digits at positions 8..13
  int iState = 0;        // 11: no status available
  int iPenCount = 0;
  CVPENINFO pens[8];
};

// State code of a device that has no status to give.
inline constexpr int CV_DEVSTATE_NO_STATUS = 11;
// Query kinds of CCVCommon::IQueryDeviceStatus besides the pen kinds 1..6.
inline constexpr int CV_STATUS_QUERY_DIGIT5 = 10;
inline constexpr int CV_STATUS_QUERY_DIGIT4 = 20;
inline constexpr int CV_STATUS_QUERY_PENS = 30;
