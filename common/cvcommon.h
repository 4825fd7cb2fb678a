// CCVCommon: the helper object of the common driver library. It is built on
// the stack wherever a routine needs the library's services, and the UI
// plug-in object owns one. It carries the private DEVMODE operations (record
// defaults and conversions, packing), the UI-language cache and the small
// utilities: text conversions, printer-data readers, a file-version text,
// memory-size parsers, the job-retention check and the byte stream of the
// stored pools.
#pragma once

#include "common/devmode.h"
#include "common/growarray.h"
#include "platform/base/wintypes.h"
#include "platform/spooler/winspool.h"

class CCVAppDetector;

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
  // The whole default working image: header, model words, the section
  // defaults in their order, the paper-size history, the tag block.
  static BOOL BDefaultPrivateDevmode(PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic, HANDLE hPrinter);
  // The whole conversion of an older working image into a new one: header;
  // the fields outside the sections when the old version is current; the
  // section converters in their order. pPublic may be changed (dmScale).
  static BOOL BConvertPrivateDevmode(PRIVATEDEVMODE* pdmNew, DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld,
                                     HANDLE hPrinter);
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
  static BOOL BConvertJobStorage(PRIVATEDEVMODE* pdmNew, const DEVMODEW* pPublic, const PRIVATEDEVMODE* pdmOld);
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

  // ---- members
  HMODULE m_hStringModule = nullptr;  // freed by the string loader, not here
  HMODULE m_hOptionalModule = nullptr;
  BOOL m_fOwnsOptionalModule = FALSE;
  CCVAppDetector* m_pAppDetector = nullptr;
  CCVGrowableArray m_OptionListCache;
  void* m_pScratch = nullptr;  // LocalAlloc'd
};
