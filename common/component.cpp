/*
 * Finds the files that belong to a printer driver and binds two of them, a module and its
 * companion, for loading on demand. The printer's driver record leads to the component INI and to
 * the driver directory; the INI gives the companion's file name and the caller gives the module's
 * base name. CCVComponentModule builds both full paths in its constructor and keeps them in locked
 * memory blocks. Its lookup methods check those paths and load the libraries on first need,
 * through VLoad. Failed construction leaves the paths empty, so BIsValid then makes the lookups
 * return null or 0.
 */
#include "common/component.h"

#include <cstring>
#include <new>

#include "common/cvcommon.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/memory.h"
#include "platform/base/profile.h"
#include "platform/base/resource.h"
#include "platform/base/wstring.h"
#include "platform/spooler/winspool.h"

namespace {

constexpr size_t kcchMaxPath = 260;  // paths of the binding, terminator included

}  // namespace

// ---- the component INI

CCVComponentIni::CCVComponentIni() { std::memset(m_szPath, 0, sizeof(m_szPath)); }

// Takes the first dependent file whose upper-cased name contains ".INI" at any position and stores
// that upper-cased path. When none matches, m_szPath is left as it was.
BOOL CCVComponentIni::BFindComponentIni(HANDLE hPrinter) {
  if (hPrinter == nullptr) return FALSE;
  DRIVER_INFO_3W* pInfo = nullptr;
  if (!CCVCommon::BGetDriverInfo3(hPrinter, nullptr, nullptr, &pInfo) || pInfo == nullptr) return FALSE;
  BOOL fFound = FALSE;
  if (pInfo->pDependentFiles != nullptr) {
    // The list is a run of NUL-terminated names closed by an empty one. From "A.DLL" the step is 5
    // + 1 = 6 WCHARs to the next name.
    for (LPCWSTR psz = pInfo->pDependentFiles; *psz != 0; psz += wcslen(psz) + 1) {
      WCHAR szUpper[kcchPath];
      lstrcpynW(szUpper, psz, kcchPath);  // longer names are cut
      CharUpperW(szUpper);
      if (wcsstr(szUpper, u".INI") != nullptr) {
        std::memcpy(m_szPath, szUpper, sizeof(m_szPath));
        fFound = TRUE;
        break;
      }
    }
  }
  // The names lie inside this record, so it can be freed only after the path has been copied out.
  LocalFree(pInfo);
  return fFound;
}

// pszOut must hold CV_COMPONENT_NAME_CCH WCHARs. The refusals before the INI is read leave it
// untouched, and BGetComponentName then fills in the default.
BOOL CCVComponentIni::BGetComponentFileName(LPWSTR pszOut, LPCWSTR pszDefault, LPCWSTR pszKey) const {
  if (pszOut == nullptr || pszKey == nullptr || pszDefault == nullptr) return FALSE;
  if (wcsnlen(pszDefault, CV_COMPONENT_NAME_CCH + 1) > CV_COMPONENT_NAME_CCH) return FALSE;
  if (m_szPath[0] == 0) return FALSE;
  WCHAR szValue[CV_COMPONENT_NAME_CCH] = {};
  DWORD cch = GetPrivateProfileStringW(CV_COMPONENT_SECTION, pszKey, pszDefault, szValue, CV_COMPONENT_NAME_CCH,
                                       m_szPath);
  // GetPrivateProfileStringW returns the size less one when it cuts a value, so a value of exactly
  // that length looks the same as a cut one and is refused too.
  if (cch == CV_COMPONENT_NAME_CCH - 1) {
    // The buffer filled up: the value had 29 characters or more.
    lstrcpynW(pszOut, pszDefault, CV_COMPONENT_NAME_CCH);
    return FALSE;
  }
  lstrcpynW(pszOut, szValue, CV_COMPONENT_NAME_CCH);
  return TRUE;
}

// Apart from null arguments, pszOut receives a name even when the result is FALSE. TRUE means that
// the INI was found and read, not that it has the key: a missing key also yields the default with
// TRUE.
BOOL BGetComponentName(HANDLE hPrinter, LPCWSTR pszKey, LPCWSTR pszDefault, LPWSTR pszOut) {
  if (pszOut == nullptr || pszKey == nullptr || pszDefault == nullptr) return FALSE;
  CCVComponentIni ini;
  if (ini.BFindComponentIni(hPrinter) && ini.BGetComponentFileName(pszOut, pszDefault, pszKey)) return TRUE;
  lstrcpynW(pszOut, pszDefault, CV_COMPONENT_NAME_CCH);
  return FALSE;
}

// ---- the driver record and directory

BOOL CCVCommon::BGetDriverInfo3(HANDLE hPrinter, LPCWSTR pszPrinter, const DEVMODEW* pDevmode,
                                DRIVER_INFO_3W** ppInfo) {
  if (ppInfo == nullptr) return FALSE;
  BYTE* pb = nullptr;
  const BOOL fOk = BReadPrinterRecord(
      hPrinter, pszPrinter, pDevmode,
      [](HANDLE h, LPBYTE pbOut, DWORD cb, LPDWORD pcb) { return GetPrinterDriverW(h, nullptr, 3, pbOut, cb, pcb); },
      &pb);
  *ppInfo = reinterpret_cast<DRIVER_INFO_3W*>(pb);
  // On success the caller owns the record and frees it with LocalFree, as BFindComponentIni does.
  return fOk;
}

// Returns the directory's length without its NUL, or 0 on failure. With a null pszOut it only
// measures. For "C:\drv\x.dll" the last backslash is at index 6, so the result is 6 and the buffer
// needs 7 WCHARs.
int IGetDriverDirectory(HANDLE hPrinter, LPWSTR pszOut, size_t cchOut) {
  if (hPrinter == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  DWORD cbNeeded = 0;
  // A size query, expected to fail; only cbNeeded matters.
  GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &cbNeeded);
  if (cbNeeded == 0) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cbNeeded));
  if (pb == nullptr) return 0;
  int cch = 0;
  if (GetPrinterDriverW(hPrinter, nullptr, 2, pb, cbNeeded, &cbNeeded)) {
    const DRIVER_INFO_2W* pInfo = reinterpret_cast<const DRIVER_INFO_2W*>(pb);
    LPCWSTR pszSlash = pInfo->pDriverPath != nullptr ? wcsrchr(pInfo->pDriverPath, u'\\') : nullptr;
    // A backslash at the very start would give length 0, which callers read as failure, so it is
    // reported as invalid data.
    if (pszSlash == nullptr || pszSlash == pInfo->pDriverPath) {
      SetLastError(ERROR_INVALID_DATA);
    } else {
      cch = static_cast<int>(pszSlash - pInfo->pDriverPath);
      if (pszOut != nullptr) {
        if (cchOut < static_cast<size_t>(cch) + 1) {
          SetLastError(ERROR_INSUFFICIENT_BUFFER);
          cch = 0;
        } else {
          std::memcpy(pszOut, pInfo->pDriverPath, cch * sizeof(WCHAR));
          pszOut[cch] = 0;
        }
      }
    }
  }
  LocalFree(pb);
  return cch;
}

int IGetDriverDirectoryByName(LPCWSTR pszPrinter, LPWSTR pszOut, size_t cchOut) {
  if (pszPrinter == nullptr) return 0;
  HANDLE hPrinter = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(pszPrinter), &hPrinter, nullptr)) return 0;
  int cch = IGetDriverDirectory(hPrinter, pszOut, cchOut);
  // ClosePrinter may change the last error, so the value left by the directory lookup is saved and
  // put back for the caller.
  DWORD dwError = GetLastError();
  ClosePrinter(hPrinter);
  SetLastError(dwError);
  return cch;
}

int IFreeComponentLibrary(HMODULE hModule) { return FreeLibrary(hModule) ? 0 : CVMEM_E_FREELIBRARY; }

// ---- the component module binding

namespace {

// A zero-filled, 4-byte aligned block of cch WCHARs, locked; null (and the
// block deleted) when it cannot be had.
LPWSTR PAllocPathBlock(size_t cch, CCVMemBlock** ppBlock) {
  *ppBlock = nullptr;
  CCVMemBlock* pBlock = new (std::nothrow) CCVMemBlock(cch * sizeof(WCHAR), CVMB_ZEROINIT | CVMB_ALIGN4);
  if (pBlock == nullptr) return nullptr;
  // The constructor cannot return a failure, so a size of 0 is taken as a block without memory and
  // is not locked.
  LPWSTR psz = pBlock->IGetSize() != 0 ? static_cast<LPWSTR>(pBlock->PLock()) : nullptr;
  if (psz == nullptr) {
    delete pBlock;
    return nullptr;
  }
  *ppBlock = pBlock;
  return psz;
}

// Safe to repeat: the pointer is nulled at the end, and a null one returns at once. The lock taken
// by PAllocPathBlock is released before the memory.
void VFreePathBlock(CCVMemBlock** ppBlock) {
  if (*ppBlock == nullptr) return;
  (*ppBlock)->BUnlock();
  (*ppBlock)->IFree();
  delete *ppBlock;
  *ppBlock = nullptr;
}

}  // namespace

// An object is usable only when both paths were built. Each failure returns early with neither
// path kept, and BIsValid is how the other methods notice.
CCVComponentModule::CCVComponentModule(LPCWSTR pszPrinterName, LPCSTR pszBaseName)
    : m_cbStruct(sizeof(CCVComponentModule)) {
  if (pszPrinterName == nullptr || pszBaseName == nullptr || *pszBaseName == 0) return;

  WCHAR szDirectory[kcchMaxPath];
  int cchDirectory = IGetDriverDirectoryByName(pszPrinterName, szDirectory, kcchMaxPath);
  if (cchDirectory == 0) return;  // no library is loaded from a path without its directory

  LPWSTR pszBase = nullptr;
  if (!CCVCommon::BNarrowToWide(&pszBase, pszBaseName, CP_ACP)) return;
  // Length without the NUL: directory, one backslash, base name and 4 for ".dll". A directory of
  // 20 and a base name of 8 give 33, so the block gets 34 WCHARs.
  size_t cchModule = cchDirectory + 1 + wcslen(pszBase) + 4;
  if (cchModule >= kcchMaxPath) {
    LocalFree(pszBase);
    SetLastError(ERROR_INVALID_DATA);  // path too long
    return;
  }

  // The module path: directory, "\", base name, ".dll".
  m_pszModulePath = PAllocPathBlock(cchModule + 1, &m_pModuleBlock);
  if (m_pszModulePath == nullptr) {
    LocalFree(pszBase);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    VEmpty();
    return;
  }
  StringCchCopyW(m_pszModulePath, cchModule + 1, szDirectory);
  StringCchCatW(m_pszModulePath, cchModule + 1, u"\\");
  StringCchCatW(m_pszModulePath, cchModule + 1, pszBase);
  StringCchCatW(m_pszModulePath, cchModule + 1, u".dll");
  // The recorded length is what BIsValid later compares with the string in the block.
  m_cchModulePath = static_cast<DWORD>(wcslen(m_pszModulePath));
  LocalFree(pszBase);

  // The companion path: directory, "\", the file name the INI gives (with
  // its own extension).
  WCHAR szCompanion[CV_COMPONENT_NAME_CCH] = {};
  HANDLE hPrinter = nullptr;
  if (OpenPrinterW(const_cast<LPWSTR>(pszPrinterName), &hPrinter, nullptr)) {
    BGetComponentName(hPrinter, CV_KEY_SERVICES, CV_DEFAULT_SERVICES, szCompanion);
    ClosePrinter(hPrinter);
  } else {
    // A printer that cannot be opened here does not fail the binding; the default companion name
    // is used.
    lstrcpynW(szCompanion, CV_DEFAULT_SERVICES, CV_COMPONENT_NAME_CCH);
  }
  size_t cchCompanion = cchDirectory + 1 + wcslen(szCompanion);
  if (szCompanion[0] == 0 || cchCompanion >= kcchMaxPath) {
    SetLastError(ERROR_INVALID_DATA);  // path too long
    // The module path is already built at this point, so it is released as well and no half-filled
    // object remains.
    VEmpty();
    return;
  }
  m_pszCompanionPath = PAllocPathBlock(cchCompanion + 1, &m_pCompanionBlock);
  if (m_pszCompanionPath == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    VEmpty();
    return;
  }
  StringCchCopyW(m_pszCompanionPath, cchCompanion + 1, szDirectory);
  StringCchCatW(m_pszCompanionPath, cchCompanion + 1, u"\\");
  StringCchCatW(m_pszCompanionPath, cchCompanion + 1, szCompanion);
  m_cchCompanionPath = static_cast<DWORD>(wcslen(m_pszCompanionPath));
  // Both blocks stay locked until VUnload.
}

// Copies the paths into blocks of its own but not the library handles, so the copy loads for
// itself on first need and each object frees only what it loaded. A source with a missing path, or
// a length that disagrees with its string, gives an object without paths.
CCVComponentModule::CCVComponentModule(const CCVComponentModule& source) : m_cbStruct(sizeof(CCVComponentModule)) {
  if (source.m_pszModulePath == nullptr || source.m_cchModulePath == 0 || source.m_pszCompanionPath == nullptr ||
      source.m_cchCompanionPath == 0 || wcsnlen(source.m_pszModulePath, kcchMaxPath) != source.m_cchModulePath ||
      wcsnlen(source.m_pszCompanionPath, kcchMaxPath) != source.m_cchCompanionPath)
    return;
  m_pszModulePath = PAllocPathBlock(source.m_cchModulePath + 1, &m_pModuleBlock);
  m_pszCompanionPath =
      m_pszModulePath != nullptr ? PAllocPathBlock(source.m_cchCompanionPath + 1, &m_pCompanionBlock) : nullptr;
  if (m_pszModulePath == nullptr || m_pszCompanionPath == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    VUnload();
    return;
  }
  // lstrcpynW counts the terminator, hence the added 1; without it the last character would be
  // lost.
  lstrcpynW(m_pszModulePath, source.m_pszModulePath, source.m_cchModulePath + 1);
  m_cchModulePath = source.m_cchModulePath;
  lstrcpynW(m_pszCompanionPath, source.m_pszCompanionPath, source.m_cchCompanionPath + 1);
  m_cchCompanionPath = source.m_cchCompanionPath;
}

CCVComponentModule::~CCVComponentModule() { VUnload(); }

// Dialogs come from the module, strings from the companion. The returned pointer refers to the
// mapped module, so the caller does not free it and must not use it after the module is unloaded.
const void* CCVComponentModule::PLoadDialogTemplate(UINT id) {
  if (!BIsValid()) return nullptr;
  if (m_hModule == nullptr) VLoad();
  if (m_hModule == nullptr) return nullptr;
  HRSRC hRes = FindResourceExW(m_hModule, RT_DIALOG, MAKEINTRESOURCEW(id), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  if (hRes == nullptr) return nullptr;
  HGLOBAL hData = LoadResource(m_hModule, hRes);
  return hData != nullptr ? LockResource(hData) : nullptr;
}

int CCVComponentModule::ILoadString(UINT id, LPWSTR pszBuffer, int cchBuffer) {
  if (pszBuffer == nullptr || cchBuffer <= 0 || id == 0 || !BIsValid()) return 0;
  // Tests the companion alone, since a module that failed to load does not prevent reading
  // strings.
  if (m_hCompanion == nullptr) VLoad();
  if (m_hCompanion == nullptr) return 0;
  return CCVCommon::ILoadStringFromModule(m_hCompanion, id, pszBuffer, cchBuffer);
}

// Frees the path blocks but not the loaded libraries; VUnload does both. The path pointers point
// into the blocks, so they are cleared along with them.
void CCVComponentModule::VEmpty() {
  m_pszModulePath = nullptr;
  m_cchModulePath = 0;
  VFreePathBlock(&m_pModuleBlock);
  m_pszCompanionPath = nullptr;
  m_cchCompanionPath = 0;
  VFreePathBlock(&m_pCompanionBlock);
}

BOOL CCVComponentModule::BIsValid() {
  if (m_pModuleBlock == nullptr || m_pCompanionBlock == nullptr) return FALSE;
  if (!m_pModuleBlock->BCheck() || !m_pCompanionBlock->BCheck()) return FALSE;
  if (m_pszModulePath == nullptr || m_pszCompanionPath == nullptr) return FALSE;
  // The search for the NUL is bounded at 260, so a path that lost its terminator is not scanned
  // without end, and a string whose length has changed is rejected.
  return wcsnlen(m_pszModulePath, kcchMaxPath) == m_cchModulePath &&
         wcsnlen(m_pszCompanionPath, kcchMaxPath) == m_cchCompanionPath;
}

// Renews both libraries, whichever one the caller missed. Templates and procedure addresses
// obtained earlier must therefore not be used after it. A failed load leaves its handle null,
// which the callers test.
void CCVComponentModule::VLoad() {
  if (!BIsValid()) return;
  if (m_hModule != nullptr) {
    IFreeComponentLibrary(m_hModule);
    m_hModule = nullptr;
  }
  // With this flag and a full path, the module's own dependencies are looked for in its directory
  // first instead of the host program's.
  m_hModule = LoadLibraryExW(m_pszModulePath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (m_hCompanion != nullptr) {
    IFreeComponentLibrary(m_hCompanion);
    m_hCompanion = nullptr;
  }
  // Mapped only: the companion's code never runs.
  m_hCompanion = LoadLibraryExW(m_pszCompanionPath, nullptr, DONT_RESOLVE_DLL_REFERENCES);
}

// The address is valid only while the module stays loaded, so callers must be done with it before
// VUnload or the destructor.
FARPROC CCVComponentModule::PGetProcAddress(LPCSTR pszName) {
  if (pszName == nullptr || !BIsValid()) return nullptr;
  if (m_hModule == nullptr) VLoad();
  if (m_hModule == nullptr) return nullptr;
  return GetProcAddress(m_hModule, pszName);
}

// Handles are nulled after freeing, so an explicit call followed by the destructor does not free a
// library twice.
void CCVComponentModule::VUnload() {
  if (m_hModule != nullptr) IFreeComponentLibrary(m_hModule);
  m_hModule = nullptr;
  if (m_hCompanion != nullptr) IFreeComponentLibrary(m_hCompanion);
  m_hCompanion = nullptr;
  VEmpty();
}
