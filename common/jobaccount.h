// Job name, user and domain for job accounting.
#pragma once

#include "platform/base/wintypes.h"

// The user name to account a job to. When the environment names a NetWare
// user (NWUSERNAME) that name is the answer, and with fSave it is recorded in
// the profile file "cvxnwuser.ini". Otherwise, with fSave, a NetWare name
// recorded earlier is forgotten once a Windows user is known, and the answer
// is the Windows user name. *ppszName is a LocalAlloc'd name (or null); it is
// replaced by a LocalAlloc'd answer, which the caller frees with LocalFree.
// FALSE (with *ppszName freed and null) when no name can be had.
BOOL BGetNetWareUserName(LPWSTR* ppszName, BOOL fSave);
