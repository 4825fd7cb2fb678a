// The DevMode handler: the plug-in's answer to the core's DevMode requests
// (size, default, convert, merge) and the steps that follow a conversion or
// merge: the user name, the calling application, the combined-media rule,
// the booklet duplex fix and the fitting of the resolution to the page.
//
// Every operation unpacks what it reads into LocalAlloc'd working images and
// packs what it writes back over pOEMDMOut before it returns. pOEMDMOut is
// written once, as the last step that can fail: an operation that answers
// FALSE leaves it as the core passed it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "common/appdetector.h"
#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/jobaccount.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/memory.h"
#include "platform/base/module.h"
#include "platform/base/profile.h"
#include "platform/base/wstring.h"
#include "platform/spooler/winspool.h"
#include "platform/ddi/printoem.h"

namespace {

// The print-ticket provider's colour-management flag: a process-wide word.
BOOL g_fTicketColorManaged = FALSE;

// Largest pixel count allowed along either page side when BFitResolutionToPage picks a resolution;
// at 600 dpi it is reached at about 54.6 inches.
constexpr LONG kMaxPixels = 32767;
// Used when the printer has no CVMinimumResolution value.
constexpr LONG kDefaultResolutionFloor = 300;

// A packed private part unpacked into a zero-filled LocalAlloc'd image of at
// least the working size. *pfNoSize is set when the packed part does not
// even answer its size.
PRIVATEDEVMODE* PUnpack(const void* pPacked, bool* pfNoSize = nullptr) {
  // The flag stays false when the allocation or the second unpacking fails. BConvertDevMode
  // depends on that difference to choose between leaving the output alone and writing a default.
  if (pfNoSize != nullptr) *pfNoSize = false;
  DWORD cb = 0;
  if (pPacked == nullptr || !CCVCommon::BDecompressPrivateBlock(pPacked, nullptr, &cb) || cb == 0) {
    if (pfNoSize != nullptr) *pfNoSize = true;
    return nullptr;
  }
  // A part that reports less than the working size still gets a full image, whose remaining fields
  // read as zero.
  DWORD cbImage = std::max<DWORD>(cb, CV_PRIVATE_DEVMODE_SIZE);
  PRIVATEDEVMODE* pdm = static_cast<PRIVATEDEVMODE*>(LocalAlloc(LPTR, cbImage));
  if (pdm == nullptr) return nullptr;
  DWORD cbIo = cbImage;
  if (!CCVCommon::BDecompressPrivateBlock(pPacked, pdm, &cbIo)) {
    LocalFree(pdm);
    return nullptr;
  }
  return pdm;
}

// Takes the pointer by reference and clears it, so a second call on the same variable does
// nothing.
void VFree(PRIVATEDEVMODE*& pdm) {
  if (pdm != nullptr) LocalFree(pdm);
  pdm = nullptr;
}

// Packs the image and, only when that worked, copies it over the output.
BOOL BPackInto(const PRIVATEDEVMODE* pdm, void* pOut) {
  // pOut must have room for a whole PACKEDPRIVATEDEVMODE, because the copy below takes no length
  // from the caller.
  PACKEDPRIVATEDEVMODE packed;
  std::memset(&packed, 0, sizeof(packed));
  if (pOut == nullptr || !CCVCommon::BCompressPrivateBlock(pdm, &packed)) return FALSE;
  std::memcpy(pOut, &packed, sizeof(packed));
  return TRUE;
}

// Returns FALSE so that a caller can set the error and the result in one expression, as in fOk =
// BFail(...).
BOOL BFail(DWORD dwError) {
  SetLastError(dwError);
  return FALSE;
}

// A narrow text into a CHAR field of cch bytes, cut and terminated; FALSE
// when it had to be cut.
BOOL BCopyNarrow(CHAR* pszField, size_t cch, LPCSTR pszText) {
  // cch must be at least 1, or cch - 1 below would wrap. Clearing the whole field supplies the
  // terminator: "abcdef" into 5 bytes leaves "abcd" and returns FALSE.
  std::memset(pszField, 0, cch);
  if (pszText == nullptr) return TRUE;
  size_t cchText = std::strlen(pszText);
  size_t cchCopy = std::min(cchText, cch - 1);
  std::memcpy(pszField, pszText, cchCopy);
  return cchCopy == cchText;
}

// A wide text into a WCHAR field of cch characters, zeroed first, at most
// cchMax characters.
void VCopyWide(WCHAR* pszField, size_t cch, LPCWSTR pszText, size_t cchMax) {
  std::memset(pszField, 0, cch * sizeof(WCHAR));
  if (pszText == nullptr) return;
  // The smallest of three limits wins: the text, the caller's maximum and the field less its
  // terminator. With cch 257 and cchMax 16, at most 16 characters are copied.
  size_t n = std::min({wcsnlen(pszText, cchMax), cchMax, cch - 1});
  std::memcpy(pszField, pszText, n * sizeof(WCHAR));
}

// The file name of the running program: the last part of its path split at
// "\" and ",".
std::u16string ProgramFileName() {
  WCHAR szPath[260] = {};
  DWORD cch = GetModuleFileNameW(nullptr, szPath, 260);
  // GetModuleFileNameW returns the buffer size when the path was cut, so 260 counts as a failure
  // and gives an empty name rather than a partial one.
  if (cch == 0 || cch >= 260) return std::u16string();
  std::u16string path(szPath, cch);
  size_t pos = path.find_last_of(u"\\,");
  return pos == std::u16string::npos ? path : path.substr(pos + 1);
}

// The large-format rule and the TrueType rule, read from the old image.
void VApplyOldImageRules(OEMDMPARAM* pParam, const PRIVATEDEVMODE* pOld) {
  DEVMODEW* pOut = pParam->pPublicDMOut;
  DWORD dwInstalled = 0;
  // Only the presence of the value matters here; what it holds is not looked at.
  bool fNoInstallValue = !BReadPrinterDataDword(pParam->hPrinter, u"InstallationComplete", &dwInstalled);
  if ((fNoInstallValue || CCVCommon::BIsTicketColorManaged()) && pOld->dwLargeFormat != 0 && pOut != nullptr) {
    pOut->dmICMMethod = DMICMMETHOD_NONE;
  }
  // The marker must match before the old image's language is considered, and only the bitmap
  // option is replaced; other TrueType options stay as they are.
  if (pOut != nullptr && pOld->dwTrueTypeMarker == CV_TRUETYPE_MARKER &&
      (pOld->dwPDLType == CV_PDL_PCL5 || pOld->dwPDLType == CV_PDL_PCL6 || pOld->dwPDLType == CV_PDL_CVGL2) &&
      pOut->dmTTOption == DMTT_BITMAP) {
    pOut->dmTTOption = DMTT_DOWNLOAD;
  }
}

// The public DEVMODE the section rules read: the output, else the input.
DEVMODEW* PPublicFor(OEMDMPARAM* pParam) {
  // May still return null when the core passed neither public DEVMODE.
  return pParam->pPublicDMOut != nullptr ? pParam->pPublicDMOut : pParam->pPublicDMIn;
}

}  // namespace

// The value holds for every later convert and merge in the process, whichever printer they serve,
// until it is set again.
void CCVCommon::VSetTicketColorManaged(BOOL fManaged) { g_fTicketColorManaged = fManaged; }
BOOL CCVCommon::BIsTicketColorManaged() { return g_fTicketColorManaged; }

// ---- the handler

BOOL CCVCommon::BValidateDevModeParam(DWORD dwMode, const OEMDMPARAM* pParam) {
  // The size is checked before the other fields are read, since a shorter structure might not
  // contain them.
  if (pParam == nullptr || pParam->cbSize < sizeof(OEMDMPARAM)) return FALSE;
  if (pParam->hPrinter == nullptr || pParam->hModule == nullptr) return FALSE;
  // A zero buffer size with no output is allowed because that is how a size query arrives.
  if (pParam->cbBufSize != 0 && pParam->pOEMDMOut == nullptr) return FALSE;
  // Only merge insists on a private input; BConvertDevMode deals with a missing one itself.
  if (dwMode == OEMDM_MERGE && pParam->pOEMDMIn == nullptr) return FALSE;
  return TRUE;
}

// Both pointers are required, even from a caller that only wants to learn the size.
BOOL CCVCommon::BGetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) {
  if (pBuffer == nullptr || pcbNeeded == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  DWORD v;
  switch (dwMode) {
    case OEMGI_GETSIGNATURE: v = CV_SIGNATURE_PACKED; break;
    case OEMGI_GETINTERFACEVERSION: v = PRINTER_OEMINTF_VERSION; break;
    case OEMGI_GETVERSION: v = CV_DEVMODE_VERSION; break;
    default:
      // nothing answered, nothing needed
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
  }
  *pcbNeeded = sizeof(DWORD);
  // The needed size is already stored, so a caller refused here can retry with it. The match is
  // exact: an 8-byte buffer is refused as well.
  if (cbSize != sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Copied as bytes, so pBuffer need not be aligned for a DWORD.
  memcpy(pBuffer, &v, sizeof v);
  return TRUE;
}

BOOL CCVCommon::BDevMode(DWORD dwMode, OEMDMPARAM* pParam, JobStorageDefault jobStorage) {
  if (pParam == nullptr) return BFail(ERROR_INVALID_DATA);
  if (!BValidateDevModeParam(dwMode, pParam)) return FALSE;
  // Answered ahead of the buffer check below, which a size query with a zero cbBufSize would fail.
  if (dwMode == OEMDM_SIZE) {
    pParam->cbBufSize = CV_PACKED_DEVMODE_SIZE;
    return TRUE;
  }
  if (pParam->cbBufSize < CV_PACKED_DEVMODE_SIZE) return FALSE;
  BOOL fResult;
  switch (dwMode) {
    case OEMDM_DEFAULT:
      // Returns directly, so a default gets neither the booklet fix nor the post steps.
      return BDefaultDevMode(pParam, jobStorage);
    case OEMDM_CONVERT:
      fResult = BConvertDevMode(pParam, jobStorage);
      // Must follow the conversion, because the fix reads the packed result back from pOEMDMOut.
      // It comes before the post steps, which may pack that output again.
      if (fResult) VFixDuplexForBooklet(pParam);
      break;
    case OEMDM_MERGE:
      fResult = BMergeDevMode(pParam, jobStorage);
      break;
    default:
      return FALSE;
  }
  // A failed operation left pOEMDMOut as it was; nothing follows it.
  return fResult ? BRunDevModePostSteps(pParam, fResult) : FALSE;
}

BOOL CCVCommon::BDefaultDevMode(OEMDMPARAM* pParam, JobStorageDefault jobStorage) {
  if (pParam == nullptr) return BFail(ERROR_INVALID_DATA);
  // Prefers the input and falls back on the output, the reverse of PPublicFor.
  const DEVMODEW* pPublic = pParam->pPublicDMIn != nullptr ? pParam->pPublicDMIn : pParam->pPublicDMOut;
  PRIVATEDEVMODE* pdm = static_cast<PRIVATEDEVMODE*>(LocalAlloc(LPTR, sizeof(PRIVATEDEVMODE)));
  if (pdm == nullptr) return BFail(ERROR_INVALID_DATA);
  BOOL fOk = BDefaultPrivateDevmode(pdm, pPublic, pParam->hPrinter, jobStorage);
  // Only a default that was packed and written counts as done.
  if (fOk && !BPackInto(pdm, pParam->pOEMDMOut)) fOk = BFail(ERROR_INVALID_DATA);
  VFree(pdm);
  return fOk;
}

BOOL CCVCommon::BConvertDevMode(OEMDMPARAM* pParam, JobStorageDefault jobStorage) {
  if (pParam == nullptr) return BFail(ERROR_INVALID_DATA);
  PRIVATEDEVMODE* pNew = static_cast<PRIVATEDEVMODE*>(LocalAlloc(LPTR, sizeof(PRIVATEDEVMODE)));
  if (pNew == nullptr) return BFail(ERROR_INVALID_DATA);

  // Draft and low qualities become the printer's second-smallest resolution.
  DEVMODEW* pIn = pParam->pPublicDMIn;
  DEVMODEW* pOut = pParam->pPublicDMOut;
  // This runs before the private part is unpacked, so the new quality stands even when that part
  // turns out to be unusable. With no resolution count or no second resolution, the output's
  // quality is left alone.
  if (pIn != nullptr && pOut != nullptr && (pIn->dmPrintQuality == DMRES_LOW || pIn->dmPrintQuality == DMRES_DRAFT)) {
    DWORD dwCount = IGetResolutionCount(pParam->hPrinter);
    if (dwCount != 0) {
      SHORT sValue = static_cast<SHORT>(IGetDefaultResolution(pParam->hPrinter, dwCount));
      if (sValue != 0) {
        pOut->dmPrintQuality = sValue;
        pOut->dmYResolution = sValue;
      }
    }
  }

  bool fNoSize = false;
  // A null pOEMDMIn sets fNoSize too. The conversion then returns TRUE, and the booklet fix and
  // post steps work on the output the core passed.
  PRIVATEDEVMODE* pOld = PUnpack(pParam->pOEMDMIn, &fNoSize);
  if (pOld == nullptr) {
    VFree(pNew);
    // A part that does not unpack leaves the core's output as it is; one that
    // could not be given memory is replaced by the default.
    return fNoSize ? TRUE : BDefaultDevMode(pParam, jobStorage);
  }

  // Has to precede the conversion, which is handed the public DEVMODE these rules may just have
  // changed.
  VApplyOldImageRules(pParam, pOld);
  BOOL fOk = BConvertPrivateDevmode(pNew, PPublicFor(pParam), pOld, pParam->hPrinter, jobStorage);
  if (fOk && !BPackInto(pNew, pParam->pOEMDMOut)) fOk = BFail(ERROR_INVALID_DATA);
  VFree(pOld);
  VFree(pNew);
  return fOk;
}

BOOL CCVCommon::BMergeDevMode(OEMDMPARAM* pParam, JobStorageDefault jobStorage) {
  if (pParam == nullptr) return BFail(ERROR_INVALID_DATA);
  DWORD cb = 0;
  // The size is asked for separately so that an input with nothing in it succeeds, while one that
  // has a size but cannot be unpacked fails below.
  if (pParam->pOEMDMIn == nullptr || !BDecompressPrivateBlock(pParam->pOEMDMIn, nullptr, &cb) || cb == 0) {
    return TRUE;  // nothing to merge: the output stays as the core passed it
  }
  PRIVATEDEVMODE* pOld = PUnpack(pParam->pOEMDMIn);
  // Unlike BConvertDevMode, a merge does not fall back on the default here.
  if (pOld == nullptr) return BFail(ERROR_INVALID_DATA);
  PRIVATEDEVMODE* pNew = static_cast<PRIVATEDEVMODE*>(LocalAlloc(LPTR, sizeof(PRIVATEDEVMODE)));
  if (pNew == nullptr) {
    VFree(pOld);
    return BFail(ERROR_INVALID_DATA);
  }
  // The result is built from the input alone; nothing of the previous output
  // survives.
  VApplyOldImageRules(pParam, pOld);
  BOOL fOk = BConvertPrivateDevmode(pNew, PPublicFor(pParam), pOld, pParam->hPrinter, jobStorage);
  if (fOk && !BPackInto(pNew, pParam->pOEMDMOut)) fOk = BFail(ERROR_INVALID_DATA);
  VFree(pOld);
  VFree(pNew);
  return fOk;
}

// Reads the private output but changes only public duplex fields, so nothing is packed again. When
// the output cannot be unpacked, both public DEVMODEs keep their values.
void CCVCommon::VFixDuplexForBooklet(OEMDMPARAM* pParam) {
  if (pParam == nullptr || pParam->pPublicDMIn == nullptr) return;
  PRIVATEDEVMODE* pdm = PUnpack(pParam->pOEMDMOut);
  if (pdm == nullptr) return;
  if (pdm->dwEMFLevel == 1) {
    DEVMODEW* pIn = pParam->pPublicDMIn;
    if (pIn->dmDuplex != DMDUP_SIMPLEX) {
      SHORT sEdge;
      // A booklet takes the horizontal edge whatever the orientation or the number of pages per
      // sheet.
      if (pdm->sBooklet != 0) {
        sEdge = DMDUP_HORIZONTAL;
      } else {
        bool fKeepsOrientation = (pdm->dwNupOrientationSwitch == 0 && pIn->dmOrientation == DMORIENT_PORTRAIT) ||
                                 (pdm->dwNupOrientationSwitch == 1 && pIn->dmOrientation == DMORIENT_LANDSCAPE);
        bool fTurnsSheet = pdm->dwPagesPerSheet == 2 || pdm->dwPagesPerSheet == 4;
        // Portrait with switch 0 and one page per sheet gives the vertical edge. The same job with
        // 2 or 4 pages per sheet, or in landscape, gives the horizontal one.
        sEdge = fKeepsOrientation && !fTurnsSheet ? DMDUP_VERTICAL : DMDUP_HORIZONTAL;
      }
      pIn->dmDuplex = sEdge;
    }
    // Outside the simplex test on purpose of the flow: a simplex input is carried to the output as
    // well.
    if (pParam->pPublicDMOut != nullptr) pParam->pPublicDMOut->dmDuplex = pIn->dmDuplex;
  }
  VFree(pdm);
}

// Hands fResult back unchanged on every path; a step that finds nothing to work with is skipped
// and does not turn the operation into a failure.
BOOL CCVCommon::BRunDevModePostSteps(OEMDMPARAM* pParam, BOOL fResult) {
  PRIVATEDEVMODE* pOut = PUnpack(pParam->pOEMDMOut);
  if (pOut == nullptr) return fResult;
  PRIVATEDEVMODE* pIn = PUnpack(pParam->pOEMDMIn);
  // Remembered now because VFree clears pIn before the repack decision. Without an input the steps
  // that alter the private image do not run, so there is nothing to pack.
  bool fRepack = pIn != nullptr;
  DEVMODEW* pPublicIn = pParam->pPublicDMIn;
  DEVMODEW* pPublicOut = pParam->pPublicDMOut;

  if (pIn != nullptr) {
    // User name, unless the user chose one.
    if (pOut->dwUserNameChosen == 0) {
      LPWSTR pszName = nullptr;
      char szNetWare[128] = {};
      // The ini file is asked first; BGetNetWareUserName is tried only when that yields no name.
      GetPrivateProfileStringA("NWUSERNAME", "NWUSERNAME", "", szNetWare, sizeof(szNetWare), "cvxnwuser.ini");
      if (szNetWare[0] != 0) BNarrowToWide(&pszName, szNetWare, CP_ACP);
      if (pszName == nullptr || pszName[0] == 0) {
        // An allocated but empty name is released before the second lookup overwrites the pointer.
        if (pszName != nullptr) LocalFree(pszName);
        pszName = nullptr;
        BGetNetWareUserName(&pszName, FALSE);
      }
      if (pszName != nullptr && pszName[0] != 0) {
        // Only the first 16 characters are kept, then upper-cased: "administrator.sales" becomes
        // "ADMINISTRATOR.SA". If neither source gave a name, the field keeps what the operation
        // wrote.
        VCopyWide(pOut->szUserName, 257, pszName, 16);
        CharUpperW(pOut->szUserName);
      }
      if (pszName != nullptr) LocalFree(pszName);
    }

    // The calling application.
    if (m_pAppDetector == nullptr) {
      // The detector is kept in the member and reused, so detection runs only when it is created.
      // If the allocation fails, the application fields are left alone.
      m_pAppDetector = new (std::nothrow) CCVAppDetector();
      if (m_pAppDetector != nullptr) m_pAppDetector->BDetect();
    }
    if (m_pAppDetector != nullptr) {
      DWORD dwFlags = m_pAppDetector->DWGetAppFlags();
      // Must be stored before BFitResolutionToPage runs at the end, since that method reads its
      // request flag from this field.
      pOut->dwAppFlags = dwFlags;
      LPCSTR pszBase = m_pAppDetector->SZGetBaseName() != nullptr ? m_pAppDetector->SZGetBaseName() : "";
      // Outside the spooler the application is recorded in the image and possibly at the printer;
      // inside it, the name is read back from the printer.
      if (std::strcmp(pszBase, "spoolsv.exe") != 0) {
        LPWSTR pszPrinter = nullptr;
        HANDLE hPrinter = nullptr;
        if (BGetPrinterName(pParam->hPrinter, &pszPrinter)) {
          // Changing printer data needs administer access, which the passed handle may lack, so a
          // separate handle is opened. If that is refused, the AppName value is not touched but
          // the image is still filled.
          PRINTER_DEFAULTSW defaults{nullptr, pPublicIn, PRINTER_ALL_ACCESS};
          if (!OpenPrinterW(pszPrinter, &hPrinter, &defaults)) hPrinter = nullptr;
          LocalFree(pszPrinter);
        }
        // The earlier name goes first, so an application that is not to be remembered does not
        // leave its predecessor's name for the spooler to pick up.
        if (hPrinter != nullptr) DeletePrinterDataW(hPrinter, const_cast<LPWSTR>(u"AppName"));
        BOOL fFits = BCopyNarrow(pOut->szCallingModule, sizeof(pOut->szCallingModule), pszBase);
        // A name that had to be cut for the field is not stored at the printer.
        if (fFits && (dwFlags & CV_APPFLAG_REMEMBER_APP) != 0 && hPrinter != nullptr) {
          // The length includes the terminating zero because the spooler branch reads the bytes
          // back as a C string.
          SetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"AppName"), REG_BINARY,
                          reinterpret_cast<BYTE*>(const_cast<char*>(pszBase)),
                          static_cast<DWORD>(std::strlen(pszBase) + 1));
        }
        if (hPrinter != nullptr) ClosePrinter(hPrinter);
        VCopyWide(pOut->szModulePath, 260, m_pAppDetector->WSZGetModulePath(), 259);
        VCopyWide(pOut->szAppDescription, 32, m_pAppDetector->WSZGetFileDescription(), 31);
        VCopyWide(pOut->szGroupNames1, 80, m_pAppDetector->WSZGetGroupNames(), 79);
        VCopyWide(pOut->szGroupNames2, 80, m_pAppDetector->WSZGetMoreGroupNames(), 79);
      } else if (pIn->szCallingModule[0] == 0) {
        // Rendering in the spooler: the name of the application that made
        // the job, when it asked to be remembered.
        BYTE* pbName = nullptr;
        if (BReadPrinterData(pParam->hPrinter, u"AppName", &pbName)) {
          LPCSTR pszName = reinterpret_cast<LPCSTR>(pbName);
          // The stored name is used only if the flags returned for it still ask for it to be
          // remembered.
          if (pszName[0] != 0 && (m_pAppDetector->BSetAppNameA(pszName) & CV_APPFLAG_REMEMBER_APP) != 0) {
            BCopyNarrow(pOut->szCallingModule, sizeof(pOut->szCallingModule), pszName);
          }
          LocalFree(pbName);
        }
      }
    }

    // Combined media: a media bin (source 1000 + media type) selects its
    // media type, and a media type matched to a source selects that source.
    // A missing status value means the rule is off.
    DWORD dwCombined = 0;
    if (!BReadPrinterDataDword(pParam->hPrinter, u"CombinedMediaStatus", &dwCombined)) dwCombined = 0;
    if (dwCombined != 0 && pPublicIn != nullptr) {
      SHORT sSource = pPublicIn->dmDefaultSource;
      // Source 1005 sets media type 5 in both public DEVMODEs. The second rule needs a source
      // below 1000, so the two never act on the same request, and exactly 1000 triggers neither.
      if (sSource > 1000) {
        pPublicIn->dmMediaType = static_cast<DWORD>(sSource - 1000);
        if (pPublicOut != nullptr) pPublicOut->dmMediaType = static_cast<DWORD>(sSource - 1000);
      }
      SHORT sMedia = static_cast<SHORT>(pPublicIn->dmMediaType);
      // Example: with sCombinedMediaType 7 and sCombinedSource 15, a request for media 7 from
      // source 15 becomes source 1007, provided the private image holds another media type.
      if (sMedia != pOut->sMediaType && sSource < 1000 && pOut->sCombinedMediaType == sMedia) {
        DWORD dwMediaCount = 0;
        if (pOut->sCombinedSource == sSource) {
          // Only the existence of CVMediaCount is tested; the number is not used. The source is
          // not rewritten inside the spooler process.
          if (BReadPrinterDataDword(pParam->hPrinter, u"CVMediaCount", &dwMediaCount) &&
              _wcsicmp(ProgramFileName().c_str(), u"spoolsv.exe") != 0) {
            SHORT sBin = static_cast<SHORT>(sMedia + 1000);
            pPublicIn->dmDefaultSource = sBin;
            if (pPublicOut != nullptr) pPublicOut->dmDefaultSource = sBin;
          }
        } else {
          // The media matches but the source does not, so the requested source is only noted in
          // the private image, which the repack below carries to the output.
          pOut->sSavedSource = sSource;
        }
      }
    }
    VFree(pIn);
  }

  // Changes only the public DEVMODEs, and its return value is not needed here.
  BFitResolutionToPage(pParam->hPrinter, pOut, pPublicIn, pPublicOut);
  if (fRepack) BPackInto(pOut, pParam->pOEMDMOut);  // a failed pack keeps the operation's own output
  VFree(pOut);
  return fResult;
}

// ---- resolutions

DWORD CCVCommon::IGetResolutionCount(HANDLE hPrinter) {
  DWORD dwCount = 0;
  // An unreadable count is the same as zero, which callers take to mean that there is no list to
  // choose from.
  if (hPrinter == nullptr || !BReadPrinterDataDword(hPrinter, u"CVResolutionsCount", &dwCount)) return 0;
  return dwCount;
}

// Finds the second-smallest entry of a list of zero-terminated number texts in one pass. Zero
// means no answer: fewer than two entries, unreadable data or a second value that is not positive.
DWORD CCVCommon::IGetDefaultResolution(HANDLE hPrinter, DWORD dwCount) {
  if (hPrinter == nullptr || dwCount < 2) return 0;
  DWORD dwType = 0, cbNeeded = 0;
  // The call without a buffer is expected to fail with ERROR_MORE_DATA and report the size; any
  // other outcome gives up.
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"CVResolutions"), &dwType, nullptr, 0, &cbNeeded) !=
          ERROR_MORE_DATA ||
      cbNeeded == 0) {
    return 0;
  }
  // Twice the size, zero-filled: the list always ends inside the buffer.
  BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cbNeeded * 2 + 4));
  if (pb == nullptr) return 0;
  DWORD dwResult = 0;
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"CVResolutions"), &dwType, pb, cbNeeded, &cbNeeded) ==
      ERROR_SUCCESS) {
    LPCWSTR psz = reinterpret_cast<LPCWSTR>(pb);
    LPCWSTR pszEnd = psz + cbNeeded / sizeof(WCHAR);
    long alValues[2] = {0, 0};
    DWORD cRead = 0;
    long s1 = 0, s2 = 0;
    // Stops at the stated count, at the end of the data returned or at an empty text, whichever
    // comes first.
    for (DWORD i = 0; i < dwCount && psz < pszEnd && *psz != 0; i++) {
      long lValue = wcstol(psz, nullptr, 10);
      // Steps over the text and its terminator. For a last entry without one, the zero fill behind
      // the data ends the count.
      psz += wcslen(psz) + 1;
      if (cRead < 2) {
        alValues[cRead++] = lValue;
        if (cRead == 2) {
          // The first two entries seed the pair: s1 is the smallest so far and s2 the next.
          s1 = std::min(alValues[0], alValues[1]);
          s2 = std::max(alValues[0], alValues[1]);
        }
        continue;
      }
      // With 600, 300, 1200, 150 the seeds are 300 and 600; 1200 is ignored and 150 moves 300 up
      // to s2, so the result is 300. Duplicates count separately: 300, 600, 300 also gives 300.
      if (lValue < s2) {
        if (lValue < s1) {
          s2 = s1;
          s1 = lValue;
        } else {
          s2 = lValue;
        }
      }
    }
    if (cRead == 2 && s2 > 0) dwResult = static_cast<DWORD>(s2);
  }
  LocalFree(pb);
  return dwResult;
}

BOOL CCVCommon::BFitResolutionToPage(HANDLE hPrinter, const PRIVATEDEVMODE* pdm, DEVMODEW* pPublicIn,
                                     DEVMODEW* pPublicOut) {
  // The return value tells whether fitting was asked for, not whether a resolution was changed.
  BOOL fAsked = pdm != nullptr && (pdm->dwAppFlags & CV_APPFLAG_FIT_RESOLUTION) != 0;
  if (hPrinter == nullptr || pPublicIn == nullptr || !fAsked) return fAsked;

  // Must stay longer than szPrintQuality, so that wcstol meets a zero behind the copied text.
  WCHAR szQuality[33] = {};
  std::memcpy(szQuality, pdm->szPrintQuality, sizeof(pdm->szPrintQuality));
  long lResolution = wcstol(szQuality, nullptr, 10);
  // A quality text that does not start with a number yields 0, and the public print quality is
  // used instead.
  if (lResolution == 0) lResolution = pPublicIn->dmPrintQuality;

  LONG lWidth = 0, lLength = 0;
  if (!BGetPaperSizeForScaling(hPrinter, pPublicIn, pPublicIn->dmPaperSize, &lWidth, &lLength, pdm)) {
    lWidth = pPublicIn->dmPaperWidth;
    lLength = pPublicIn->dmPaperLength;
  }
  // Without both sides there is nothing to measure, and the resolutions stay as they are.
  if (lWidth == 0 || lLength == 0) return fAsked;
  // Sizes are in tenths of a millimetre, 254 to the inch: 2100 gives about 8.27 inches.
  float flWidth = static_cast<float>(lWidth) / 254.0f;
  float flLength = static_cast<float>(lLength) / 254.0f;

  long lFloor = kDefaultResolutionFloor;
  BYTE* pbFloor = nullptr;
  if (BReadPrinterData(hPrinter, u"CVMinimumResolution", &pbFloor)) {
    lFloor = wcstol(reinterpret_cast<LPCWSTR>(pbFloor), nullptr, 10);
    LocalFree(pbFloor);
  }

  double dPixels;
  // At 1200 dpi a 12000 long page (47.24 inches) needs 56692 pixels, so the value is halved. The
  // test still sees the old count, so another pass measures 28346 at 600 dpi and stops.
  do {
    dPixels = std::max(std::trunc(static_cast<double>(lResolution) * flWidth),
                       std::trunc(static_cast<double>(lResolution) * flLength));
    if (dPixels > kMaxPixels) lResolution /= 2;
  } while (lResolution > lFloor && dPixels > kMaxPixels);
  // The floor wins over the pixel limit. Halving 400 gives 200, which returns to 300 with the
  // default floor; a negative quality such as -4 also ends at the floor.
  if (lResolution < lFloor) lResolution = lFloor;
  // The floor comes from printer data and may exceed what the SHORT fields below can hold.
  lResolution = std::clamp<long>(lResolution, -32768, 32767);

  pPublicIn->dmPrintQuality = static_cast<SHORT>(lResolution);
  pPublicIn->dmYResolution = static_cast<SHORT>(lResolution);
  if (pPublicOut != nullptr) {
    pPublicOut->dmPrintQuality = static_cast<SHORT>(lResolution);
    pPublicOut->dmYResolution = static_cast<SHORT>(lResolution);
  }
  return fAsked;
}

// ---- paper sizes

WORD CCVCommon::SGetDefaultPaperSize(HANDLE hPrinter, LPCWSTR pszDevice) {
  // Set only when level 9 was read but carried no DEVMODE; the driver's document properties are
  // consulted in that case alone. After that come the DefaultPaper value and finally Letter.
  bool fInfo9WithoutDevmode = false;
  DWORD cbNeeded = 0;
  if (hPrinter != nullptr) {
    GetPrinterW(hPrinter, 9, nullptr, 0, &cbNeeded);
    if (cbNeeded >= sizeof(PRINTER_INFO_9W)) {
      BYTE* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cbNeeded));
      if (pb != nullptr) {
        if (GetPrinterW(hPrinter, 9, pb, cbNeeded, &cbNeeded)) {
          const DEVMODEW* pdm = reinterpret_cast<const PRINTER_INFO_9W*>(pb)->pDevMode;
          if (pdm != nullptr) {
            WORD w = static_cast<WORD>(pdm->dmPaperSize);
            LocalFree(pb);
            return w;
          }
          fInfo9WithoutDevmode = true;
        }
        LocalFree(pb);
      }
    }
  }
  if (fInfo9WithoutDevmode && pszDevice != nullptr) {
    LONG cb = DocumentPropertiesW(nullptr, hPrinter, const_cast<LPWSTR>(pszDevice), nullptr, nullptr, 0);
    // The signed comparison also rejects a negative error result, and the size must reach past
    // dmPaperSize for the read below.
    if (cb >= static_cast<LONG>(offsetof(DEVMODEW, dmPaperSize) + sizeof(SHORT))) {
      DEVMODEW* pdm = static_cast<DEVMODEW*>(LocalAlloc(LPTR, static_cast<size_t>(cb)));
      if (pdm != nullptr) {
        LONG lResult =
            DocumentPropertiesW(nullptr, hPrinter, const_cast<LPWSTR>(pszDevice), pdm, nullptr, DM_OUT_BUFFER);
        // Read before the buffer is freed, but returned only if the call succeeded.
        WORD w = static_cast<WORD>(pdm->dmPaperSize);
        LocalFree(pdm);
        if (lResult >= 0) return w;
      }
    }
  }
  DWORD dwPaper = 0;
  if (BReadPrinterDataDword(hPrinter, u"DefaultPaper", &dwPaper)) return LOWORD(dwPaper);
  return DMPAPER_LETTER;
}

// Returns a selector for BGetPaperSizeForScaling: 0 and 2 use sPaperId as a standard or stored
// form, 1 and 3 do the same with the private record, and 4 and 5 look up no form.
int CCVCommon::IChoosePaperForSize(const DEVMODEW* pPublic, SHORT sPaperId, const PRIVATEDEVMODE* pdm,
                                   HANDLE hPrinter) {
  bool fNoPaper = sPaperId == 0 || sPaperId == DMPAPER_USER;
  if (pdm == nullptr) {
    if (fNoPaper) return 5;
    return sPaperId >= CV_STORED_FORM_BASE ? 2 : 0;
  }
  SHORT sRecord = pdm->sPaperSize;
  if (fNoPaper) {
    if (sRecord == sPaperId) return 4;
    if (sRecord >= CV_STORED_FORM_BASE) return 3;
    SHORT sDefault = hPrinter != nullptr ? static_cast<SHORT>(SGetDefaultPaperSize(hPrinter, nullptr)) : 1;
    // A record that merely repeats the printer's default is not taken as a choice. Record 9 with
    // default 1 gives selector 1; record 1 with default 1 gives 0.
    return sRecord != sDefault ? 1 : 0;
  }
  if (sPaperId >= CV_STORED_FORM_BASE) return 2;
  SHORT sPublic = pPublic != nullptr ? pPublic->dmPaperSize : sPaperId;
  // The requested paper stands when the public DEVMODE names a different one or the record agrees
  // with it. Otherwise the differing record takes over.
  if (sPublic != sPaperId || sRecord == sPaperId) return 0;
  return sRecord >= CV_STORED_FORM_BASE ? 3 : 1;
}

int CCVCommon::IClassifyScaledPaper(SHORT sPaperId, const PRIVATEDEVMODE* pdm) {
  // Only PCL3 with a scaling other than 100 is classified; 0 sends the caller to
  // IChoosePaperForSize.
  if (pdm == nullptr || pdm->sScaling == 100 || pdm->dwPDLType != CV_PDL_PCL3) return 0;
  if (sPaperId == 0 || sPaperId == DMPAPER_USER) return 2;
  return sPaperId >= CV_STORED_FORM_BASE ? 3 : 1;
}

BOOL CCVCommon::BGetPaperSizeForScaling(HANDLE hPrinter, const DEVMODEW* pPublic, SHORT sPaperId, LONG* plWidth,
                                        LONG* plLength, const PRIVATEDEVMODE* pdm) {
  if (pPublic == nullptr || plWidth == nullptr || plLength == nullptr) return FALSE;
  int iSelector;
  // For scaled PCL3 the selector depends on the requested paper alone, so the private record's
  // paper is not consulted.
  switch (IClassifyScaledPaper(sPaperId, pdm)) {
    case 1: iSelector = 0; break;
    case 2: iSelector = 5; break;
    case 3: iSelector = 2; break;
    default: iSelector = IChoosePaperForSize(pPublic, sPaperId, pdm, hPrinter); break;
  }

  // Negative means that no form is looked up, as happens with selectors 4 and 5.
  SHORT sIndex = -1;
  bool fNoPaper = sPaperId == 0 || sPaperId == DMPAPER_USER;
  switch (iSelector) {
    // Standard paper numbers start at 1 and store indexes at 0, so Letter (1) becomes 0. Stored
    // forms below use their number unchanged.
    case 0: if (!fNoPaper) sIndex = static_cast<SHORT>(sPaperId - 1); break;
    case 1: if (pdm != nullptr) sIndex = static_cast<SHORT>(pdm->sPaperSize - 1); break;
    case 2: sIndex = sPaperId; break;
    case 3: if (pdm != nullptr) sIndex = pdm->sPaperSize; break;
    default: break;
  }
  CVFORMENTRY form;
  CCVFormStore* pStore = sIndex >= 0 ? CCVFormStore::PGetInstance() : nullptr;
  // Form sizes are rounded up to tenths of a millimetre: 215900 gives 2159 and 215901 gives 2160.
  if (pStore != nullptr && pStore->BGetForm(sIndex, hPrinter, &form)) {
    *plWidth = (form.Size.cx + 99) / 100;
    *plLength = (form.Size.cy + 99) / 100;
    return TRUE;
  }
  // Reached when no form was found. Both custom sides must be set, and their division by 100 drops
  // the remainder instead of rounding up.
  if ((iSelector == 2 || iSelector == 3 || iSelector == 4) && pdm != nullptr && pdm->dwCustomWidth != 0 &&
      pdm->dwCustomLength != 0) {
    *plWidth = static_cast<LONG>(pdm->dwCustomWidth / 100);
    *plLength = static_cast<LONG>(pdm->dwCustomLength / 100);
    return TRUE;
  }
  LONG lWidth = pPublic->dmPaperWidth, lLength = pPublic->dmPaperLength;
  // A landscape size given with the longer side as width is turned back to portrait: 2970 by 2100
  // becomes 2100 by 2970.
  if (pPublic->dmOrientation == DMORIENT_LANDSCAPE && lWidth > lLength) std::swap(lWidth, lLength);
  *plWidth = lWidth;
  *plLength = lLength;
  // TRUE even if the public size is zero, which is why BFitResolutionToPage tests both sides
  // itself.
  return TRUE;
}
