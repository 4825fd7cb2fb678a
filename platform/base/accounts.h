// Accounts and security identifiers: the process token's user and groups,
// SIDs in binary and string form, and the lookup of a SID's account name and
// domain in the machine's account database.
//
// The account database lives in the system folder, in the file
// "<system directory>\config\accounts.dat" (see accounts.cpp); without it the machine has
// its default accounts: the logged-on user (GetUserNameW) and the group
// "None" in the machine's own domain (the computer name), the well-known
// groups (Everyone, LOCAL, NT AUTHORITY\INTERACTIVE and \Authenticated
// Users) and the built-in aliases (BUILTIN\Administrators, Users, Guests,
// Power Users, Backup Operators, Remote Desktop Users). Tests and the cvx
// tool change it through platform/testing.h.
#pragma once

#include "platform/base/wintypes.h"

#ifndef ERROR_NONE_MAPPED
#define ERROR_NONE_MAPPED 1332L
#endif
#ifndef ERROR_INVALID_SID
#define ERROR_INVALID_SID 1337L
#endif
#ifndef ERROR_NO_TOKEN
#define ERROR_NO_TOKEN 1008L
#endif
#ifndef RPC_S_SERVER_UNAVAILABLE
#define RPC_S_SERVER_UNAVAILABLE 1722L
#endif

#define SID_REVISION 1
#define SID_MAX_SUB_AUTHORITIES 15

#define TOKEN_QUERY 0x0008
#define TOKEN_READ 0x00020008

#define SE_GROUP_MANDATORY 0x00000001L
#define SE_GROUP_ENABLED_BY_DEFAULT 0x00000002L
#define SE_GROUP_ENABLED 0x00000004L

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};

// A security identifier: revision, sub-authority count, the 48-bit
// authority (big-endian) and the sub-authorities.
struct SID {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[1];
};
typedef void* PSID;
static_assert(sizeof(SID) == 12);

enum SID_NAME_USE {
  SidTypeUser = 1,
  SidTypeGroup,
  SidTypeDomain,
  SidTypeAlias,
  SidTypeWellKnownGroup,
  SidTypeDeletedAccount,
  SidTypeInvalid,
  SidTypeUnknown,
  SidTypeComputer,
  SidTypeLabel,
};
typedef SID_NAME_USE* PSID_NAME_USE;

struct SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
};

struct TOKEN_USER {
  SID_AND_ATTRIBUTES User;
};

struct TOKEN_GROUPS {
  DWORD GroupCount;
  SID_AND_ATTRIBUTES Groups[1];
};

enum TOKEN_INFORMATION_CLASS {
  TokenUser = 1,
  TokenGroups,
};

extern "C" {

// The token of the current process (GetCurrentProcess()); close it with
// CloseHandle. It holds the user and groups of the account database when it
// was opened.
BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle);
// TokenUser (TOKEN_USER) or TokenGroups (TOKEN_GROUPS), with the SIDs packed
// after the record. A short buffer fails with ERROR_INSUFFICIENT_BUFFER and
// the size needed in *ReturnLength.
BOOL WINAPI GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                                LPVOID TokenInformation, DWORD TokenInformationLength, PDWORD ReturnLength);
// The account name and domain of a SID. Sizes are in characters; a short
// buffer fails with ERROR_INSUFFICIENT_BUFFER and both sizes needed (with the
// terminator); an unknown SID fails with ERROR_NONE_MAPPED. lpSystemName:
// NULL, empty or this computer.
BOOL WINAPI LookupAccountSidW(LPCWSTR lpSystemName, PSID Sid, LPWSTR Name, LPDWORD cchName,
                              LPWSTR ReferencedDomainName, LPDWORD cchReferencedDomainName, PSID_NAME_USE peUse);
// "S-1-5-21-..." (the authority in decimal, or hexadecimal with 0x) to a
// binary SID the caller frees with LocalFree; ERROR_INVALID_SID when the text
// is not one.
BOOL WINAPI ConvertStringSidToSidW(LPCWSTR StringSid, PSID* Sid);
// The text form, freed with LocalFree.
BOOL WINAPI ConvertSidToStringSidW(PSID Sid, LPWSTR* StringSid);
BOOL WINAPI IsValidSid(PSID pSid);
DWORD WINAPI GetLengthSid(PSID pSid);
BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2);

}  // extern "C"
