// Job name, user and domain for job accounting. The helper object's methods
// (CCVCommon::VMakeJobName, BSanitizePJLText, BFormatShortDate, BGetJobInfo2,
// BIsRawOrTextJob, BGetDomainName) are declared in common/cvcommon.h; this
// header holds what needs no object.
#pragma once

#include "platform/base/wintypes.h"

// Job names hold at most 16 characters (a buffer of 17 WCHARs).
inline constexpr DWORD CV_JOB_NAME_CCH = 17;
// Text encodings of the PJL header; any other name means 7-bit text.
inline constexpr WCHAR CV_ENCODING_UTF8[] = u"UTF8";
inline constexpr WCHAR CV_ENCODING_8BIT[] = u"8bitEncoding";

// The user name to account a job to. When the environment names a NetWare
// user (NWUSERNAME) that name is the answer, and with fSave it is recorded in
// the profile file "cvxnwuser.ini". Otherwise, with fSave, a NetWare name
// recorded earlier is forgotten once a Windows user is known, and the answer
// is the Windows user name. *ppszName is a LocalAlloc'd name (or null); it is
// replaced by a LocalAlloc'd answer, which the caller frees with LocalFree.
// FALSE (with *ppszName freed and null) when no name can be had.
BOOL BGetNetWareUserName(LPWSTR* ppszName, BOOL fSave);
