// The PJL job header, written through the core's command callbacks straight
// into the spool stream (unbuffered, at the point the core calls).
#pragma once

#include <string>

#include "platform/ddi/printoem.h"

// Dispatches one callback id (1, 3, 5 and the job-storage commands 41 to
// 44: first page only; 11, 18, 20, 25, 28, 31, 39); any other id writes
// nothing. Always 0.
int ICommandCallbackWorker(PDEVOBJ pdevobj, DWORD dwCallbackId, DWORD dwCount, PDWORD pdwParams);

// Text lines hold at most 999 bytes. A value too long for its line is
// shortened (UTF-8 on a character boundary); the line's end is always kept.
std::string SPjlLine(const std::string& prefix, const std::string& value, const std::string& suffix);
// UTF-16 to UTF-8 (code page CP_UTF8) or to the ANSI code page.
BOOL BToNarrow(LPCWSTR psz, UINT uCodePage, std::string* pOut);
// The digits of a time: year, then month, day, hour, minute, second (two each).
void VAppendDateTimeDigits(std::string* pText, const SYSTEMTIME& st);
