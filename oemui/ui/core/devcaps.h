// Readers of the printer-data tables behind the plug-in's DeviceCapabilities
// answers: the core driver's tray-to-form table and the tray and media lists
// the plug-in stores. Every string is bounded by the bytes the value has.
#pragma once

#include <string>
#include <vector>

#include "platform/windows.h"

namespace cvxui {

// "TrayFormTable": records of a tray name and a form name (UTF-16, each
// terminated) and 4 further bytes. With fSkipLead the walk starts one
// character in. Only whole records count: a name without its terminator or
// a record without its 4 bytes ends the walk. The tray names, in order.
std::vector<std::u16string> ParseTrayFormTable(const BYTE* pb, size_t cb, bool fSkipLead);

// A stored list of "CVTRAYINFOREGDATA" or "CVMEDIAINFOREGDATA": n entries of
// a name (whole code units, terminator and a pad byte) and a DWORD
// identifier. Names are cut at cchMax characters. FALSE when the value ends
// before n entries.
struct CVINFOENTRY {
  std::u16string name;
  DWORD dwId;
};
bool ParseInfoList(const BYTE* pb, size_t cb, DWORD n, size_t cchMax, std::vector<CVINFOENTRY>* pEntries);

// The bins the plug-in reports for DC_BINS and DC_BINNAMES, in one list so
// that both answers pair up entry by entry: entry 0 is the first tray of
// the tray list (its name stays the core's), then each tray of the
// tray-to-form table known to the tray list, then, with combined media, the
// media types as bins (identifier + 1000). Empty when the tables cannot be
// read.
struct CVBINENTRY {
  WORD wId;
  std::u16string name;  // 23 characters at most
};
std::vector<CVBINENTRY> BuildBinList(HANDLE hPrinter, bool fSkipLead);

}  // namespace cvxui
