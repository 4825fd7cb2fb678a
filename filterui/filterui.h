// The filter in front of the universal driver's UI DLL: what its files
// share. The filter loads unidrvui.dll from its own folder when it is
// loaded and passes every driver UI call on to it, answering a few private
// queries itself.
#pragma once

#include "platform/windows.h"
#include "platform/spooler/driverui.h"
#include "platform/unidrv/printoemui.h"

namespace cvx::filterui {

// The system UI DLL loaded at process attach (null before and after).
HMODULE HSystemUiModule();

// The system UI DLL's export `name`, looked up now; null with
// ERROR_PROC_NOT_FOUND (the DLL is missing or lacks it).
FARPROC PfnSystemUiProc(const char* name);

template <typename Fn>
Fn SystemUiProc(const char* name) {
  return reinterpret_cast<Fn>(PfnSystemUiProc(name));
}

// Query modes of DrvDocumentPropertySheets without a sheet.
inline constexpr DWORD kQueryCurrentPaperFit = 0x100A;
inline constexpr DWORD kQueryPaperListFit = 0x180A;
// The identification capability of DrvDeviceCapabilities.
inline constexpr WORD kCapIdentification = 22083;
inline constexpr DWORD kIdentificationSize = 1538;
inline constexpr WORD kIdentificationMarker = 22084;

// The answer blocks of the query modes, after the 220-byte public part.
inline constexpr DWORD kPublicPartSize = 220;
inline constexpr DWORD kCurrentPaperBlockSize = 156;
inline constexpr DWORD kPaperListHeaderSize = 8;
inline constexpr WORD kFitTooWide = 1;
inline constexpr WORD kFitFits = 2;

}  // namespace cvx::filterui
