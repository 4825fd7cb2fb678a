// CCVCommon: the helper object of the common driver library. It is built on
// the stack wherever a routine needs the library's services, and the UI
// plug-in object owns one. It carries the private DEVMODE operations (record
// defaults and conversions, packing), the UI-language cache and the small
// utilities: text conversions, printer-data readers, a file-version text,
// memory-size parsers, the job-retention check and the byte stream of the
// stored pools.
#pragma once

#include <initializer_list>

#include "common/devmode.h"
#include "common/devstatus.h"
#include "common/growarray.h"
#include "common/optionaccess.h"
#include "platform/base/wintypes.h"
#include "platform/spooler/winspool.h"

class CCVAppDetector;
struct CVDUPLEXDATA;  // common/duplexdata.h
struct OEMDMPARAM;    // platform/ddi/printoem.h

// ---- colour-management keyword table: one row per mode keyword, each with
// four (feature keyword, option index) pairs.
struct CVCOLORMGMTPAIR {
  LPCWSTR pszFeature;
  DWORD dwOptionIndex;
};
struct CVCOLORMGMTROW {
  LPCWSTR pszMode;
  CVCOLORMGMTPAIR aPairs[4];
};
extern const CVCOLORMGMTROW g_aColorMgmtKeywords[2];

// ---- byte stream of the stored pools. Values are little-endian; a word slot
// is 4 bytes of which the low 16 bits carry the value; a wide string is its
// UTF-16 code units, a 16-bit terminator and one further zero byte.
//
// The stream knows its end: a read past it answers zero (an empty string)
// and a write past it writes nothing; either sets fOverrun, so that a pool
// reader can refuse a value whose counts do not match its length.
struct CVBYTESTREAM {
  BYTE* pbCur;
  BYTE* pbEnd;
  BOOL fOverrun;
};
inline CVBYTESTREAM CVMakeByteStream(void* pv, size_t cb) {
  BYTE* pb = static_cast<BYTE*>(pv);
  return CVBYTESTREAM{pb, pb + cb, FALSE};
}

// ---- zlib wrappers. With an output buffer and a non-zero *pcb they work into
// it (capacity *pcb); otherwise they only measure. *pcb becomes the length of
// the result. FALSE for a null size pointer, an empty source, or a zlib error.
BOOL BZlibCompress(BYTE* pbOut, DWORD* pcb, const BYTE* pbSource, DWORD cbSource);
BOOL BZlibUncompress(BYTE* pbOut, DWORD* pcb, const BYTE* pbSource, DWORD cbSource);

// Zeroes the manual-duplex table of a record (the three groups, 96 bytes).
void VDefaultManualDuplexTable(PRIVATEDEVMODE* pdm);

// ---- printer data. The value is read into a zero-filled LocalAlloc'd buffer
// of twice its size plus 2 bytes (so that text is always terminated), which
// belongs to the caller. FALSE with *ppData null when the value can't be read.
BOOL BReadPrinterData(HANDLE hPrinter, LPCWSTR pszValue, BYTE** ppData);
BOOL BReadPrinterDataEx(HANDLE hPrinter, LPCWSTR pszKey, LPCWSTR pszValue, BYTE** ppData);
// A REG_DWORD (or 4-byte) value of printer data.
BOOL BReadPrinterDataDword(HANDLE hPrinter, LPCWSTR pszValue, DWORD* pdwValue);

class CCVCommon {
 public:
  CCVCommon();
  virtual ~CCVCommon();
  CCVCommon(const CCVCommon&) = delete;
  CCVCommon& operator=(const CCVCommon&) = delete;

  // ---- UI language (cached for the module on first use)
  static LANGID WGetUILanguage();
  // The string loader and the UI base class record the language they use.
  static void VSetUILanguage(LANGID wLanguage);

  // ---- text conversions into LocalAlloc'd buffers (freed with LocalFree)
  static BOOL BWideToNarrow(LPCWSTR pszWide, LPSTR* ppszNarrow, UINT uCodePage);
  static BOOL BNarrowToWide(LPWSTR* ppszWide, LPCSTR pszNarrow, UINT uCodePage);

  // ---- printer and driver information
  static BOOL BGetPrinterName(HANDLE hPrinter, LPWSTR* ppszName);
  // The spooler's status of GetPrinterDataExW; 6 with ERROR_INVALID_DATA
  // when either context is null.
  static DWORD IGetPrinterDataEx(HANDLE hPrinter, const void* pContext, const void* pContext2, LPCWSTR pszKey,
                                 LPCWSTR pszValue, BYTE* pbOut, DWORD cbOut);
  // TRUE when the printer's DEVMODE carries a "PRIV" private part right after
  // its public part.
  static BOOL BHasDriverPrivateDevmode(const PRINTER_INFO_2W* pInfo);
  // The printer's DRIVER_INFO_3W in a LocalAlloc'd buffer (null on failure).
  static BOOL IGetDriverInfo3(HANDLE hPrinter, DRIVER_INFO_3W** ppInfo);
  // "a.b.c.d" from the fixed file version; pszVersion holds 256 characters.
  // FALSE when the file has no version information (*pfHasVersion untouched).
  static BOOL BGetFileVersionString(LPCWSTR pszFile, LPSTR pszVersion, BOOL* pfHasVersion);

  // ---- small utilities
  static BOOL BIsJobRetentionAllowed(const PRIVATEDEVMODE* pdm);
  // Whether the printer keeps jobs in retention mode dwMode (1 proof and
  // hold, 2 private, 3 quick copy, 4 stored): where its hard disk allows
  // only some modes, those its mode list for the disk's state names (a
  // stored job also needs quick copy); otherwise every mode.
  static BOOL BIsJobRetentionModeOffered(const PRIVATEDEVMODE* pdm, DWORD dwMode);
  // Mode 3: "128-256MB" gives 128 and 256; other modes read one number.
  static BOOL BParseMemoryText(int iMode, LPCSTR pszText, DWORD* pdwLow, DWORD* pdwHigh);
  // Megabytes of a memory text ("64 MB", "128-256MB", "X 32MB").
  static int IParseMemorySize(LPCSTR pszText);

  // ---- byte stream of the stored pools
  static BYTE BReadByte(CVBYTESTREAM* ps);
  static void VWriteByte(CVBYTESTREAM* ps, BYTE b);
  static void VWriteWordSlot(CVBYTESTREAM* ps, DWORD dwValue);
  static WORD WReadWordSlot(CVBYTESTREAM* ps);
  static DWORD DWReadDword(CVBYTESTREAM* ps);
  static void VWriteDword(CVBYTESTREAM* ps, DWORD dw);
  // Writes 2 x length + 3 bytes.
  static void VWriteWideString(CVBYTESTREAM* ps, LPCWSTR psz);
  // Reads back what VWriteWideString wrote, whole code units, into a buffer
  // of cchOut characters (always terminated; a longer text is cut, and the
  // stream still moves past all of it). A string that runs past the end of
  // the stream sets fOverrun and reads as empty.
  static void VReadWideString(CVBYTESTREAM* ps, LPWSTR pszOut, size_t cchOut);

  // ---- the private DEVMODE record
  // Which default the job-storage section gets: the UI plug-in's fills in
  // the logged-on user's name; the render plug-in's only resets the
  // section's words and job name (VResetJobStorageFields).
  enum JobStorageDefault { kUiJobStorage, kRenderJobStorage };
  // The whole default working image: header, model words, the section
  // defaults in their order, the paper-size history, the tag block.
  static BOOL BDefaultPrivateDevmode(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic, HANDLE hPrinter,
                                     JobStorageDefault jobStorage = kUiJobStorage);
  // The whole conversion of an older working image into a new one: header;
  // the fields outside the sections when the old version is current; the
  // section converters in their order. pPublic may be changed (dmScale).
  static BOOL BConvertPrivateDevmode(PRIVATEDEVMODE* pdmNew, DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld,
                                     HANDLE hPrinter, JobStorageDefault jobStorage = kUiJobStorage);
  // The third DWORD of a working image or packed block.
  static BOOL BGetBlockVersion(const void* pBlock, DWORD* pdwVersion);

  // Section operations. A default fills its section of the record from the
  // public DEVMODE; a converter fills the section of the new record from the
  // old one when the old version is current, else runs the default. Every
  // one answers FALSE with ERROR_INVALID_DATA and leaves the section as it
  // was when a record or the public DEVMODE is missing.
  static BOOL BDefaultLayout(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic);
  static BOOL BConvertLayout(PRIVATEDEVMODE* pdmNew, DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld);
  static BOOL BDefaultColor(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic);
  static BOOL BConvertColor(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld);
  static BOOL BDefaultWatermark(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic);
  static BOOL BConvertWatermark(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld);
  static BOOL BDefaultBitmapMode(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic);
  static BOOL BConvertBitmapMode(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld);
  static BOOL BDefaultNup(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic);
  static BOOL BConvertNup(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld);
  static BOOL BDefaultJobStorage(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic);
  static BOOL BConvertJobStorage(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld,
                                 JobStorageDefault jobStorage = kUiJobStorage);
  // The render plug-in's job-storage default: 0 in the words at 1908, 1912,
  // 1916, 2948, 3028, 3032, 3040 and 3044, 1 in those at 3036 and 3048, an
  // empty job name; the user name is left as it is.
  static void VResetJobStorageFields(PRIVATEDEVMODE* pdm);
  static BOOL BDefaultPaperSource(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic, HANDLE hPrinter);
  static BOOL BConvertPaperSource(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld,
                                  HANDLE hPrinter);
  static BOOL BConvertManualDuplexTable(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic,
                                        const PRIVATEDEVMODE* pdmOld);
  static BOOL BDefaultShortcut(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic);
  static BOOL BConvertShortcut(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld);
  static BOOL BDefaultAppAccounting(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic);
  static BOOL BConvertAppAccounting(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic,
                                    const PRIVATEDEVMODE* pdmOld);
  static BOOL BDefaultImageShift(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic);
  static BOOL BConvertImageShift(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld);
  static BOOL BDefaultSection8072(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic);
  static BOOL BConvertSection8072(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld);
  static void VWriteTagBlock(PRIVATEDEVMODE* pdm);
  static BOOL BConvertTagBlock(PRIVATEDEVMODE* pdmNew, const PRIVATEDEVMODE* pdmOld);

  // Tag-block finder: the marker slot of the first valid tag block in the
  // buffer whose marker equals guidMarker (any marker for
  // CV_TAG_ANY_MARKER); null when there is none.
  static const GUID* PFindPrivateBlock(const void* pBuffer, size_t cb, const GUID& guidMarker);
  static BOOL BFindPrivateBlock(const void* pBuffer, size_t cb, const GUID** ppMarker);

  // ---- component table: the driver record at level 3 in a zero-filled
  // LocalAlloc'd buffer (LocalFree). With a null handle the printer is opened
  // by name (full access, the given DEVMODE) and closed again.
  static BOOL BGetDriverInfo3(HANDLE hPrinter, LPCWSTR pszPrinter, const DEVMODEW* pDevmode,
                              DRIVER_INFO_3W** ppInfo);

  // ---- printer, port and driver information (common/printerinfo.cpp;
  // port classes and answers in common/printerinfo.h)
  // PRINTER_INFO_2 in a zero-filled LocalAlloc'd buffer; with a null handle
  // the printer is opened by name with full access and the DEVMODE.
  static BOOL BGetPrinterInfo2(HANDLE hPrinter, LPCWSTR pszPrinter, const DEVMODEW* pDevmode,
                               PRINTER_INFO_2W** ppInfo);
  // The queue is on this machine (pServerName is null).
  static BOOL BIsLocalPrinter(HANDLE hPrinter);
  // TRUE when the printer can NOT be written. *phOut is the handle to write
  // through: the given one, or one opened here with full access (*pfOpened
  // set; the caller closes it).
  static BOOL BOpenPrinterForWrite(HANDLE hPrinter, LPCWSTR pszPrinter, const DEVMODEW* pDevmode, HANDLE* phOut,
                                   BOOL* pfOpened);
  // CV_PORT_* of the printer's port.
  static int IGetPortType(HANDLE hPrinter);
  // The default DEVMODE carries the PostScript core driver's "PRIV" part.
  static BOOL BHasPostScriptPrivateDevmode(HANDLE hPrinter);
  // The driver directory, or with pszFile the path of that file in it, in a
  // LocalAlloc'd buffer. FALSE when the driver path has no directory or the
  // result would exceed 255 characters.
  static BOOL BGetDriverFilePath(HANDLE hPrinter, LPWSTR* ppszPath, LPCWSTR pszFile);
  // One of the driver's dependent files contains the name (ignoring case).
  static BOOL BIsDependentFile(HANDLE hPrinter, LPCWSTR pszFile);
  // "SYSTEM\CurrentControlSet\Control\Print\Environments\<environment>\Drivers\version-3\<driver>"
  // in a LocalAlloc'd buffer; the environment is cached in the object.
  BOOL BGetDriverDirectory(HANDLE hPrinter, LPCWSTR pszDriver, LPWSTR* ppszKey);
  void VSetStringMember(LPCWSTR psz);
  LPCWSTR PszGetStringMember() const { return m_pszStringMember; }
  // The print processor's capabilities for EMF (printer data "PrintProcCaps_EMF").
  static BOOL BGetPrintProcCaps(HANDLE hPrinter, PRINTPROCESSOR_CAPS_1* pCaps);
  static BOOL BCanPrintProcReverse(HANDLE hPrinter);
  // "A583A43E_6FD9_4DBF_97D6_B23A5DBBDFBBk4m_<major version of cvxui>",
  // LocalAlloc'd (256 WCHARs); null when no memory.
  static LPWSTR PBuildPerVersionObjectName(HANDLE hPrinter);
  // CV_PORTADDR_*; the address (at most 255 characters) in pszAddress (256 WCHARs).
  static int IGetPortIPAddress(LPCWSTR pszPort, LPWSTR pszAddress);
  // The port monitors' registry: 1 found, 0 not.
  static int BGetNetworkPortAddress(LPCWSTR pszPort, LPWSTR pszAddress);
  // The SBP2 device path (260 WCHARs) of port "1394_<n>".
  static BOOL BGet1394DevicePath(LPCWSTR pszPort, LPWSTR pszPath);
  // Asks the device by SCSI INQUIRY: CV_PORTADDR_FOUND or CV_PORTADDR_NO_ANSWER.
  static int IQuery1394DeviceIPAddress(LPCWSTR pszPath, LPWSTR pszAddress);
  // 1 opened, 7 failed.
  static int IOpenDeviceFile(LPCWSTR pszPath, HANDLE* phDevice);
  static BOOL BCloseDeviceFile(HANDLE* phDevice);
  // 5 when the sub key cannot be opened, else RegQueryValueExW's answer.
  static LONG IReadRegistryValue(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValue, DWORD* pdwType, BYTE* pbData,
                                 DWORD* pcbData);

  // ---- registry and printer-data settings (common/settings.cpp)
  // The restricted-user GUID of the printer (260 WCHARs).
  static BOOL BGetUserGuid(HANDLE hPrinter, LPWSTR pszGuid);
  // REG_BINARY under HKCU "Software\Corvane\" + sub key (created when missing).
  static BOOL BWriteUserBinary(LPCWSTR pszSubKey, LPCWSTR pszValue, const BYTE* pbData, DWORD cbData);
  // REG_BINARY under the per-user root (+ "\" + sub key); a missing key or
  // value is created holding the one byte 0x01. *ppData is LocalAlloc'd.
  static BOOL BReadUserPresetBinary(HANDLE hPrinter, LPCWSTR pszSubKey, LPCWSTR pszValue, BYTE** ppData,
                                    DWORD* pcbData);
  // A value under the per-user root, or, when that key does not open, the
  // printer data of the same name. *ppData is LocalAlloc'd (2 zero bytes
  // beyond the value, so text is terminated).
  static BOOL BReadUserPrinterSetting(HANDLE hPrinter, LPCWSTR pszSubKey, LPCWSTR pszValue, BYTE** ppData,
                                      DWORD* pcbData);
  // HKCU "Software\Corvane\CVProcID" + the tag block's marker GUID (when
  // the working image has one that is not zero) or the process id.
  static BOOL BBuildProcessKeyPath(const PRIVATEDEVMODE* pdm, LPWSTR pszPath, size_t cchPath);
  static BOOL BIsProcessFlagSet(const PRIVATEDEVMODE* pdm, LPCWSTR pszValue);
  static BOOL BIsProcessingMarlow(const PRIVATEDEVMODE* pdm);
  static BOOL BIsProcessingConvertDevmode(const PRIVATEDEVMODE* pdm);
  static BOOL BGetProcessId(DWORD* pdwId);
  // "DefaultIniFile" and "ToolboxPath" between the machine registry and
  // printer data (server side: registry to printer data; connection: back).
  static BOOL BSyncToolboxSettings(HANDLE hPrinter);
  // Keeps "CVEWSIPAddress" ("<address>,0") for a local, writable printer.
  static BOOL BUpdateEWSAddress(HANDLE hPrinter);
  static BOOL BIsEWSReachable(HANDLE hPrinter);
  // The serial-number job and the driver name and version. The option
  // keywords of "CVDriverData" are the caller's (it reads them through the
  // option-list cache).
  static BOOL BRefreshSerialNumber(HANDLE hPrinter, const LPCWSTR* ppszDriverDataOptions, DWORD cOptions);
  static BOOL BWriteDriverNameVersion(HANDLE hPrinter);
  // A value of that name under HKLM "Software\Corvane\CV Unidrv\Borderless Forms".
  static BOOL BQueryMakerRegValue(LPCWSTR pszValue);

  // ---- job name, user and domain (common/jobaccount.cpp)
  // Always leaves a job name of at most 16 characters in pszJobName (17 WCHARs).
  static void VMakeJobName(HANDLE hPrinter, DWORD dwJobId, LPCWSTR pszDocument, LPWSTR pszJobName,
                           LPCWSTR pszEncoding);
  // Replaces by "~" what the encoding cannot carry in a quoted PJL string;
  // TRUE when anything was replaced. A text of "~" only is then emptied.
  static BOOL BSanitizePJLText(LPWSTR pszText, LPCWSTR pszEncoding);
  // The date as "dd/mm/yyyy"-style parts of the locale's short date joined
  // by "/", one-character parts padded with "0"; LocalAlloc'd.
  static BOOL BFormatShortDate(const SYSTEMTIME* pst, LPWSTR* ppszDate);
  // JOB_INFO_2 in one LocalAlloc'd block (LocalFree frees everything);
  // pDocument is the bare name, pUserName a recorded NetWare name if any.
  static BOOL BGetJobInfo2(HANDLE hPrinter, DWORD dwJobId, JOB_INFO_2W** ppInfo);
  static BOOL BIsRawOrTextJob(HANDLE hPrinter, DWORD dwJobId);
  // The user's domain into pszDomain (256 WCHARs).
  static BOOL BGetDomainName(LPWSTR pszDomain, HANDLE hPrinter);

  // ---- strings by UI language (common/stringres.cpp)
  // Loads the string-resource module of the printer's driver as a data file
  // into m_hStringModule, unless one is loaded already.
  void VLoadStringModule(HANDLE hPrinter);
  void VFreeStringModule();
  // The string's full length (it may exceed what was copied; at most
  // cchBuffer - 1 characters and a terminator are written), 0 when missing
  // or empty. Looked up in the cached UI language, with the fallback.
  static int ILoadStringFromModule(HMODULE hModule, UINT uId, LPWSTR pszBuffer, int cchBuffer);
  // pszBuffer holds 512 WCHARs; TRUE when a non-empty string was found.
  BOOL BLoadString(UINT uId, LPWSTR pszBuffer);
  // The language fallback: the first language of the module's first string
  // block with the wanted primary language, else 0x0409; it becomes the
  // cached UI language and is answered.
  static LANGID VEnumStringLanguages(HMODULE hModule, LANGID wWanted);
  // Two upper-case letters naming localized files; pszCode holds 4 WCHARs.
  static void VGetLanguageCode(LANGID wLanguage, LPWSTR pszCode);
  // Frees every string of a LocalAlloc'd array, then the array.
  static void VFreeStringArray(LPWSTR* ppsz, DWORD c);

  // ---- option access layer (common/optionaccess.cpp; codes CV_OPT_* of
  // common/optionaccess.h). Modes OEMCUIP_DOCPROP (1) or OEMCUIP_PRNPROP (2).
  static int IGetFeatureOption(OEMCUIPPARAM* p, LPCWSTR pszFeature, LPWSTR* ppszOption);
  static int IFindFeatureOptItem(OEMCUIPPARAM* p, LPCWSTR pszFeature, OPTITEM** ppItem);
  static int IGetFeatureOptionIndex(OEMCUIPPARAM* p, LPCWSTR pszFeature, int* piIndex);
  static int IGetOptionKeywords(OEMCUIPPARAM* p, LPCWSTR pszFeature, LPWSTR** pppsz, DWORD* pc, DWORD dwMode);
  static int IGetOptionDisplayNames(OEMCUIPPARAM* p, LPCWSTR pszFeature, LPWSTR** pppsz, DWORD* pc);
  int IGetOptionDisplayName(OEMCUIPPARAM* p, LPCWSTR pszFeature, LPCWSTR pszOption, LPWSTR* ppszName);
  int IGetOptionDisplayNameEx(OEMCUIPPARAM* p, LPCWSTR pszFeature, LPCWSTR pszOption, LPWSTR* ppszName);
  static int IFindOptionIndexByKeyword(CVOPTIONSEARCH* pSearch);
  static int IGetAllFeatureSettings(OEMCUIPPARAM* p, LPWSTR** pppszFeatures, LPWSTR** pppszOptions, DWORD* pc);
  static BOOL BAnyOptionInConflict(OEMCUIPPARAM* p);
  static int IFindOptionIndexOfComboText(int iComboItem, HWND hwndCombo, const OPTITEM* pItem);
  static int IFindComboItemByText(LPCWSTR pszText, HWND hwndCombo);
  static int IFindOptItemByDMPubID(OEMCUIPPARAM* p, BYTE bDMPubID, int iOrdinal, OPTITEM** ppItem);
  static int IFindOEMItemByDMPubID(OEMCUIPPARAM* p, BYTE bDMPubID, OPTITEM** ppItem);
  static int IGetItemOptionNamesByDMPubID(OEMCUIPPARAM* p, BYTE bDMPubID, int iOrdinal, LPWSTR** pppsz, DWORD* pc);
  static int IGetItemSelectionNameByDMPubID(OEMCUIPPARAM* p, BYTE bDMPubID, LPWSTR* ppszName);
  static int IGetPublicItemSettings(OEMCUIPPARAM* p, LPWSTR** pppszNames, LPWSTR** pppszValues, DWORD* pc);
  static int IHideFeatureItem(OEMCUIPPARAM* p, LPCWSTR pszFeature, DWORD dwMode);
  static int IDisableFeatureItem(OEMCUIPPARAM* p, LPCWSTR pszFeature, DWORD dwMode);
  static int ISelectOptionByKeyword(OEMCUIPPARAM* p, LPCWSTR pszFeature, LPCWSTR pszOption, DWORD dwMode);
  static int ISelectOptionIndex(OEMCUIPPARAM* p, LPCWSTR pszFeature, int iIndex, DWORD dwMode);
  static int ISelectOptionByDisplayName(OEMCUIPPARAM* p, OPTITEM* pItem, LPCWSTR pszName, DWORD dwMode);
  static int IHideItemByDMPubID(OEMCUIPPARAM* p, BYTE bDMPubID, int iOrdinal);
  static int IDisableItemByDMPubID(OEMCUIPPARAM* p, BYTE bDMPubID, int iOrdinal);
  static int IHideItemOptionByDMPubID(OEMCUIPPARAM* p, BYTE bDMPubID, int iOrdinal, int iOption);
  static int ISelectItemOptionByDMPubID(OEMCUIPPARAM* p, BYTE bDMPubID, int iOrdinal, LONG lValue);
  static int IApplyItemOptionByDMPubID(OEMCUIPPARAM* p, BYTE bDMPubID, int iOrdinal, LONG lValue);
  // Commits an item through the core; a borderless or per-user custom form
  // that was the paper stays the paper.
  static BOOL LUpdateUISetting(OEMCUIPPARAM* p, OPTITEM* pItem, DWORD dwPrevious, DWORD dwMode);
  // The option keywords of a feature, from this object's option-list cache
  // when it holds the feature (the list as first enumerated), else
  // enumerated (and kept when that succeeded).
  int IGetOptionKeywordsCached(OEMCUIPPARAM* p, LPCWSTR pszFeature, LPWSTR** pppsz, DWORD* pc, DWORD dwMode);
  void VFreeOptionListCache();

  // ---- help files and localized files (common/help.cpp)
  // LocalAlloc's 260 zeroed WCHARs holding the temporary folder + name.
  static BOOL BGetTempFilePath(LPWSTR* ppszPath, LPCWSTR pszName);
  // Template "a_XX_b" -> "a" + code + "b"; "a_b" -> "a" + code; a template
  // without "_" unchanged. *ppszOut is LocalAlloc'd.
  static void VBuildLocalizedFileName(LPWSTR* ppszOut, LPCWSTR pszTemplate, LANGID wLanguage);
  // The localized file of the template, extracted from the cabinet in the
  // driver directory into the temporary folder and kept no older than the
  // cabinet; English when the user's language cannot be had. pszOut holds
  // 260 WCHARs.
  static BOOL BExtractLocalizedFile(HANDLE hPrinter, LPCWSTR pszCabinet, LPCWSTR pszTemplate, LPWSTR pszOut);
  // "<temp>\<name>.CHM::/cvxhelp.txt" of the help component (LocalAlloc'd).
  static BOOL BGetLocalizedHelpPath(HANDLE hPrinter, LPWSTR* ppszPath);
  // "<temp>\<name>.HLP" (LocalAlloc'd).
  static BOOL BGetLocalizedHelpFile(HANDLE hPrinter, LPWSTR* ppszPath);
  static BOOL BGetHelpTopicForControl(HWND hwndControl, const int (*paTable)[2], int cEntries, LPWSTR pszOut,
                                      int cchOut);
  static void VShowHelpTopicForControl(HWND hwndControl, int iControlId, int iTopic, LPCWSTR pszHelpPath);
  // The product-help pieces that follow the option lists of the printer
  // description ("CVDisplayPrintingHelp": keywords and display names, index
  // for index): the help key "SOFTWARE\Corvane\<RegPath parts>\<printer>"
  // (256 WCHARs), whether its "ProductHelp" can be read, and the launch of
  // that command line with the option's argument appended.
  static BOOL BBuildHelpRegistryPath(HANDLE hPrinter, const LPCWSTR* ppszKeywords, const LPCWSTR* ppszNames,
                                     DWORD c, LPWSTR pszKey);
  static BOOL BIsProductHelpRegistered(HANDLE hPrinter, const LPCWSTR* ppszKeywords, const LPCWSTR* ppszNames,
                                       DWORD c, int iKind);
  static BOOL BStartProductHelp(HANDLE hPrinter, const LPCWSTR* ppszKeywords, const LPCWSTR* ppszNames, DWORD c,
                                int iKind);
  // The same on the sheet's options of "CVDisplayPrintingHelp". The help key
  // is only read (both launch forms).
  BOOL BGetHelpRegistryPath(OEMCUIPPARAM* p, LPWSTR pszKey);
  BOOL BIsPrintingHelpAvailable(OEMCUIPPARAM* p, int iKind);
  void VLaunchPrintingHelp(OEMCUIPPARAM* p, int iKind);
  void VShowPrintingHelp(OEMCUIPPARAM* p, int iKind);
  // Extracts the data file of entry 1 (Ex: entry 2, from the document
  // properties' list) of the kind's resource-data feature (kind 1 document
  // properties, else printer properties), once installation has finished.
  void VCheckResourceDataFile(int iKind, OEMCUIPPARAM* p);
  void VCheckResourceDataFileEx(int iKind, OEMCUIPPARAM* p);

  // ---- DeviceCapabilities wrappers (common/devcaps.cpp): LocalAlloc'd,
  // zero-filled arrays with room for one element more than the count;
  // retried while the spooler answers -1.
  static BOOL BGetPaperSizeNames(LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm, DWORD* pc, LPWSTR* ppOut);
  static BOOL BGetPaperSizes(LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm, DWORD* pc, POINT** ppOut);
  static BOOL BGetPaperSizeIndices(LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm, DWORD* pc, WORD** ppOut);
  static BOOL BGetPaperSourceNames(LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm, DWORD* pc,
                                   LPWSTR* ppOut);
  static BOOL BGetPaperSourceIndices(LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm, DWORD* pc,
                                     WORD** ppOut);
  static BOOL BGetMediaTypeNames(LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm, DWORD* pc, LPWSTR* ppOut);
  static BOOL BGetMediaTypeIndices(LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm, DWORD* pc,
                                   DWORD** ppOut);
  // Pages-per-sheet choice <-> option index of the core's item.
  static int IGetNupIndex(const PRIVATEDEVMODE* pdm);
  static int INupChoiceToIndex(int iChoice);
  static int INupIndexToChoice(int iIndex);
  static int IGetPosterType(int iIndex);

  // ---- bitmaps (common/uibase.cpp): as CCVUIBase::VDrawBitmapInItem,
  // nothing for bitmap id 0.
  static void VDrawTransparentBitmap(HWND hwndDialog, HDC hdc, UINT uBitmapId, int iControlId, HMODULE hModule);

  // ---- toolbox (common/printerlists.cpp): the driver's toolbox program is
  // registered (native view, then the 32-bit view).
  static BOOL BGetToolboxPath(HANDLE hPrinter);

  // ---- manual-duplex hand-off (common/duplexdata.cpp)
  // FALSE only when the user answered the waiting dialog with Cancel (the
  // second sides are not to be printed); TRUE when the job goes on, also
  // when no dialog could be shown.
  static BOOL VShowManualDuplexDialog(HANDLE hPrinter, CVDUPLEXDATA data, HMODULE hEvents, BOOL fAsync);

  // ---- the plug-ins' GetInfo answers (common/devmodehandler.cpp): the
  // signature "CVUI", interface version 0x00010000 and version 0x00010015,
  // each only into a 4-byte buffer.
  static BOOL BGetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded);

  // ---- the DevMode handler (common/devmodehandler.cpp)
  BOOL BDevMode(DWORD dwMode, OEMDMPARAM* pParam, JobStorageDefault jobStorage = kUiJobStorage);
  static BOOL BValidateDevModeParam(DWORD dwMode, const OEMDMPARAM* pParam);
  static BOOL BDefaultDevMode(OEMDMPARAM* pParam, JobStorageDefault jobStorage = kUiJobStorage);
  static BOOL BConvertDevMode(OEMDMPARAM* pParam, JobStorageDefault jobStorage = kUiJobStorage);
  static BOOL BMergeDevMode(OEMDMPARAM* pParam, JobStorageDefault jobStorage = kUiJobStorage);
  static void VFixDuplexForBooklet(OEMDMPARAM* pParam);
  // Fits the resolution to the page when the record's application flags ask
  // for it (CV_APPFLAG_FIT_RESOLUTION); the answer is whether they do.
  static BOOL BFitResolutionToPage(HANDLE hPrinter, const PRIVATEDEVMODE* pdm, DEVMODEW* pPublicIn,
                                   DEVMODEW* pPublicOut);
  static DWORD IGetResolutionCount(HANDLE hPrinter);
  // The second-smallest of the first dwCount entries of "CVResolutions".
  static DWORD IGetDefaultResolution(HANDLE hPrinter, DWORD dwCount);
  static WORD SGetDefaultPaperSize(HANDLE hPrinter, LPCWSTR pszDevice);
  // 0 printer form of the id, 1 printer form of the record's paper, 2 stored
  // form of the id, 3 stored form of the record's paper, 4 the record's
  // custom size, 5 nothing.
  static int IChoosePaperForSize(const DEVMODEW* pPublic, SHORT sPaperId, const PRIVATEDEVMODE* pdm, HANDLE hPrinter);
  static int IClassifyScaledPaper(SHORT sPaperId, const PRIVATEDEVMODE* pdm);
  // Width and length in tenths of a millimetre.
  static BOOL BGetPaperSizeForScaling(HANDLE hPrinter, const DEVMODEW* pPublic, SHORT sPaperId, LONG* plWidth,
                                      LONG* plLength, const PRIVATEDEVMODE* pdm);
  // The print-ticket provider's colour-management flag (process-wide).
  static void VSetTicketColorManaged(BOOL fManaged);
  static BOOL BIsTicketColorManaged();

  // ---- packing
  // Packs the working image into a packed block (at least 6012 bytes, any
  // alignment). FALSE when the stream does not fit in 6000 bytes; the
  // block's header then stays as it was, the stream area may be overwritten.
  static BOOL BCompressPrivateBlock(const PRIVATEDEVMODE* pdm, void* pPacked);
  // Unpacks a packed block. A null image only measures: *pcb becomes the
  // unpacked size. Otherwise *pcb is the image's capacity on entry and the
  // unpacked size on return; the image's signature becomes "CVED".
  static BOOL BDecompressPrivateBlock(const void* pPacked, void* pImage, DWORD* pcb);
  static BOOL BIsCompressedBlockCurrent(const void* pPacked);
  static BOOL BIsPrivateBlockCurrent(const void* pImage);

  // ---- the device's status text (printer data "CVSTSSTR"; common/devstatus.cpp)
  // The answer for a query kind: 10 and 20 a header digit, 30 the code of
  // the installed pen combination, 1..6 the kind code of that pen, 1 for
  // any other kind; -1 when there is no handle, no readable value, no
  // status field or a field that cannot be decoded.
  int IQueryDeviceStatus(HANDLE hPrinter, int iKind);
  // The same over the stored bytes of the value.
  int IQueryStatusText(const BYTE* pbValue, DWORD cbValue, int iKind);
  // The status field ("VSTATUS:" or "S:", exact; the last one) of a status
  // text of cchText characters: its first character and its length up to the
  // next ";" or the end. FALSE when the text has none.
  static BOOL BFindStatusField(LPCSTR pszText, size_t cchText, LPCSTR* ppszField, size_t* pcchField);
  // Decodes the digits of a status field (cchField characters, need not be
  // terminated). FALSE for an empty field or a version it cannot decode.
  static BOOL BParseStatusField(LPCSTR pszField, size_t cchField, CVDEVSTATUS* pStatus);
  static int IGetStatusKind10(const CVDEVSTATUS* pStatus);
  static int IGetStatusKind20(const CVDEVSTATUS* pStatus);
  int IGetStatusKind30(const CVDEVSTATUS* pStatus);
  int IGetStatusByKind(const CVDEVSTATUS* pStatus, int iKind);
  // A run of at most eight hex digits up to a terminating zero; characters
  // that are not hex digits count as 0.
  static DWORD DWHexTextToNumber(LPCSTR pszText);

  // ---- members
  HMODULE m_hStringModule = nullptr;  // freed by the string loader, not here
  HMODULE m_hOptionalModule = nullptr;
  BOOL m_fOwnsOptionalModule = FALSE;
  CCVAppDetector* m_pAppDetector = nullptr;
  CCVGrowableArray m_OptionListCache;
  void* m_pScratch = nullptr;  // LocalAlloc'd
  LPWSTR m_pszStringMember = nullptr;  // LocalAlloc'd; the cached printer environment

 private:
  // Pen-kind flags set by classifying the pens of one status query.
  void VClearPenKinds();
  void VClassifyPen(const CVPENINFO& pen);
  BOOL BHasPenTypes(std::initializer_list<int> types) const;
  BOOL m_afPenKind[13] = {};

  // The steps after CONVERT and MERGE; fResult is the operation's answer.
  BOOL BRunDevModePostSteps(OEMDMPARAM* pParam, BOOL fResult);

  // A record of the printer that `read` gives (a spooler query in the
  // GetPrinterW form: handle, buffer, its size, the size needed), in a
  // zero-filled LocalAlloc'd buffer. With a null handle the printer is
  // opened by name (full access, the given DEVMODE) and closed again.
  static BOOL BReadPrinterRecord(HANDLE hPrinter, LPCWSTR pszPrinter, const DEVMODEW* pDevmode,
                                 BOOL (*read)(HANDLE, LPBYTE, DWORD, LPDWORD), BYTE** ppRecord);
};
