// Printer, port and locale information shared by the deliverables. The
// queries on one printer are methods of CCVCommon (common/cvcommon.h); this
// header holds their answers and the queries that need no helper object.
#pragma once

#include "platform/base/wintypes.h"

// Port classes (CCVCommon::IGetPortType). 7 is not used.
enum : int {
  CV_PORT_OTHER = 0,  // network and unknown ports
  CV_PORT_LPT1 = 1,
  CV_PORT_LPT2 = 2,
  CV_PORT_LPT3 = 3,
  CV_PORT_USB = 4,
  CV_PORT_DOT4 = 5,
  CV_PORT_FILE = 6,      // "FILE:"
  CV_PORT_FILEPATH = 8,  // a file path (the name holds ":\")
};

// Port address answers (CCVCommon::IGetPortIPAddress).
enum : int {
  CV_PORTADDR_NONE = 0,       // the port has no address
  CV_PORTADDR_FOUND = 1,      // an address was found
  CV_PORTADDR_NO_ANSWER = 7,  // the device was asked and gave none (keep a stored address)
};

inline constexpr DWORD CV_PORT_ADDRESS_CCH = 256;

// TRUE when the user's locale measures in metric units: every country but
// those whose code is 0 to 2, 50 to 59 or 500 to 599 (letter-size paper).
// FALSE also when the country can't be read.
BOOL BIsMetricLocale();

// TRUE when the printer name "\\server\printer" names a print server that
// is a cluster (the cluster API answers a handle for the server). FALSE for
// other names and where the cluster API is not installed.
BOOL BIsClusterPrintServer(LPCWSTR pszPrinter);
