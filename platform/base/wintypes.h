// Basic types, handles, result codes and the records shared by every area of
// the platform layer. Text is UTF-16: WCHAR is char16_t.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define APIENTRY
#define CALLBACK
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define __stdcall
#define __cdecl

#ifndef CVX_EXPORT
// C linkage keeps the exported name unmangled, so it can be looked up by its plain name, and
// default visibility exports it even from a build that hides symbols. A definition made before
// this header wins.
#define CVX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The names map to fixed-width types because records and file formats depend on their sizes.
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t DWORD64;
typedef uint64_t DWORDLONG;
typedef uint64_t ULONGLONG;
typedef int64_t LONGLONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
// 32 bits even where the compiler's own long has 64; using long here would shift the members of
// records such as RECT and DEVMODEW.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
// Four bytes, not a C++ bool. Values other than 0 and 1 fit in it, so test for nonzero and do not
// compare with TRUE.
typedef int32_t BOOL;
// One byte, so it cannot stand in for BOOL in a record.
typedef BYTE BOOLEAN;
typedef char CHAR;
typedef unsigned char UCHAR;
// Not wchar_t, which has 32 bits on Linux. Literals therefore need the u prefix, and the wcs
// functions of the C library do not apply.
typedef char16_t WCHAR;
typedef float FLOAT;
typedef double DOUBLE;
// This group is as wide as a pointer, so it can carry one through an integer; INT and LONG cannot
// on a 64-bit build.
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef LONG_PTR SSIZE_T;
// Signed, so codes with the top bit set are negative, which is what SUCCEEDED and FAILED test.
typedef int32_t HRESULT;
typedef DWORD LCID;
typedef WORD LANGID;
typedef DWORD COLORREF;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;
// Message parameters are pointer-sized. WPARAM is unsigned and LPARAM signed, so a negative 32-bit
// value widens differently in the two only by type, not by bits.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
// The low 4 bits are the fraction, so one whole unit is 16 and 1.5 is stored as 24.
typedef int32_t FIX;  // 28.4 fixed point

// Stops the build on a platform where a width differs, before any record is laid out wrongly.
static_assert(sizeof(BYTE) == 1 && sizeof(WORD) == 2 && sizeof(DWORD) == 4 && sizeof(DWORD64) == 8);
static_assert(sizeof(WCHAR) == 2 && sizeof(SHORT) == 2 && sizeof(LONG) == 4 && sizeof(INT) == 4);
static_assert(sizeof(BOOL) == 4 && sizeof(HRESULT) == 4 && sizeof(LONGLONG) == 8);
static_assert(sizeof(ULONG_PTR) == sizeof(void*) && sizeof(LONG_PTR) == sizeof(void*));

typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef WORD* PWORD;
typedef WORD* LPWORD;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef INT* PINT;
typedef INT* LPINT;
typedef UINT* PUINT;
typedef BOOL* PBOOL;
typedef BOOL* LPBOOL;
typedef ULONG* PULONG;
typedef SHORT* PSHORT;
typedef CHAR* PSTR;
typedef CHAR* LPSTR;
typedef const CHAR* PCSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* PWSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* PCWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* PWCHAR;
typedef SIZE_T* PSIZE_T;
typedef ULONG_PTR* PULONG_PTR;
typedef DWORD_PTR* PDWORD_PTR;

#define TRUE 1
#define FALSE 0
#ifndef NULL
#define NULL nullptr
#endif
#define MAX_PATH 260
// The largest DWORD, so it cannot serve as a real timeout in milliseconds.
#define INFINITE 0xFFFFFFFFu

// Gives each handle its own pointer type, so passing an HWND where an HKEY is expected does not
// compile. The struct is only a tag: a handle value need not point to one and must not be
// dereferenced. A typed handle still converts to HANDLE (void*) without a cast.
#define CVX_DECLARE_HANDLE(name) \
  struct name##__ {              \
    int unused;                  \
  };                             \
  typedef struct name##__* name

typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
CVX_DECLARE_HANDLE(HINSTANCE);
// The same type as HINSTANCE, so the two mix freely.
typedef HINSTANCE HMODULE;
CVX_DECLARE_HANDLE(HKEY);
typedef HKEY* PHKEY;
CVX_DECLARE_HANDLE(HWND);
CVX_DECLARE_HANDLE(HDC);
CVX_DECLARE_HANDLE(HGDIOBJ__);
// A plain void*, so bitmaps, brushes, pens and fonts pass without a cast; going back to the
// specific type needs one.
typedef void* HGDIOBJ;
CVX_DECLARE_HANDLE(HBITMAP);
CVX_DECLARE_HANDLE(HBRUSH);
CVX_DECLARE_HANDLE(HPEN);
CVX_DECLARE_HANDLE(HFONT);
CVX_DECLARE_HANDLE(HRGN);
CVX_DECLARE_HANDLE(HPALETTE);
CVX_DECLARE_HANDLE(HICON);
// Cursors and icons share one type, so an overload cannot tell them apart.
typedef HICON HCURSOR;
CVX_DECLARE_HANDLE(HMENU);
CVX_DECLARE_HANDLE(HRSRC);
CVX_DECLARE_HANDLE(HENHMETAFILE);
CVX_DECLARE_HANDLE(HIMAGELIST);
CVX_DECLARE_HANDLE(HPROPSHEETPAGE);
CVX_DECLARE_HANDLE(HTREEITEM);
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HANDLE HPRINTER__;
typedef int HFILE;

// All bits set, and not null: a null check does not catch it. The step through LONG_PTR widens -1
// to the full pointer size.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

// ---- word and byte helpers
#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xff))) << 8))
// The low half comes first: MAKELONG(1, 2) is 0x00020001. Both halves are masked, so a negative
// low part cannot spill into the high one: MAKELONG(-1, 2) is 0x0002FFFF.
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
// Takes bits 16 to 31 only; in a 64-bit value the cast drops those above.
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)((DWORD_PTR)(w) >> 8))
// The DWORD step prevents sign extension. MAKELONG(0, 0x8000) is negative, and widened directly it
// would fill the upper 32 bits with ones.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
// Red is in the lowest byte: RGB(255, 128, 0) is 0x000080FF. Image data stored with blue first
// needs its channels swapped.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
// Carries a 16-bit number in a pointer argument. The result is no string, so test it with
// IS_INTRESOURCE before reading through it. The version lookup passes its id, 1, this way.
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// True when no bit above the low 16 is set, so a null pointer passes as well.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

// (a * b) / c with a 64-bit intermediate, rounded to the nearest (halves away
// from zero); -1 when c is 0 or the result does not fit.
inline int MulDiv(int a, int b, int c) {
  // A true result of -1 looks the same as this failure value, as in MulDiv(-1, 1, 1).
  if (c == 0) return -1;
  // Two 32-bit factors cannot overflow 64 bits.
  long long p = (long long)a * b;
  bool negative = (p < 0) != (c < 0);
  // Magnitudes are taken in unsigned arithmetic, and rounding works on them alone, so both signs
  // round alike.
  unsigned long long ap = p < 0 ? 0ULL - (unsigned long long)p : (unsigned long long)p;
  unsigned long long ac = c < 0 ? 0ULL - (unsigned long long)(long long)c : (unsigned long long)c;
  // Adding half the divisor rounds to nearest: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7 gives -4.
  unsigned long long q = (ap + ac / 2) / ac;
  // The negative range reaches one further, so -2147483648 is still a valid result.
  if (q > (negative ? 2147483648ULL : 2147483647ULL)) return -1;
  // Negates in 64 bits because 2147483648 does not fit in an int.
  return negative ? (int)(0LL - (long long)q) : (int)q;
}

// ---- languages
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
// The primary language has the low 10 bits and the sublanguage the upper 6. English (0x09) with
// sublanguage 1 is 0x0400 | 0x09 = 0x0409.
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
// The sort id sits above the language id; LANGIDFROMLCID drops it by truncating.
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define LANGIDFROMLCID(lcid) ((WORD)(lcid))
#define LANG_NEUTRAL 0x00
#define LANG_ARABIC 0x01
#define LANG_CHINESE 0x04
#define LANG_GERMAN 0x07
#define LANG_ENGLISH 0x09
#define LANG_SPANISH 0x0a
#define LANG_FRENCH 0x0c
#define LANG_HEBREW 0x0d
#define LANG_ITALIAN 0x10
#define LANG_JAPANESE 0x11
#define LANG_KOREAN 0x12
#define SUBLANG_NEUTRAL 0x00
// Sublanguage numbers mean something only beside their primary language, which is why
// SUBLANG_ENGLISH_US below has the same value.
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
// Stands for whatever locale the user has set and is resolved by the call. It is the neutral
// language with sublanguage 1; the system default has sublanguage 2.
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_INVARIANT 0x007f

// ---- Win32 error codes
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_BAD_ENVIRONMENT 10L
#define ERROR_BAD_FORMAT 11L
#define ERROR_INVALID_ACCESS 12L
#define ERROR_INVALID_DATA 13L
// E_OUTOFMEMORY carries this code, 14, in its low word, and not ERROR_NOT_ENOUGH_MEMORY.
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_BAD_LENGTH 24L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_PRINT_CANCELLED 63L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_ENVVAR_NOT_FOUND 203L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_ARITHMETIC_OVERFLOW 534L
#define ERROR_NOACCESS 998L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_FILE_INVALID 1006L
#define ERROR_BADDB 1009L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_REGISTRY_CORRUPT 1015L
#define ERROR_KEY_DELETED 1018L
#define ERROR_KEY_HAS_CHILDREN 1020L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_NOT_FOUND 1168L
#define ERROR_CANCELLED 1223L
#define ERROR_FILE_CORRUPT 1392L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_MENU_HANDLE 1401L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_TIMEOUT 1460L
#define ERROR_UNKNOWN_PORT 1796L
#define ERROR_UNKNOWN_PRINTER_DRIVER 1797L
#define ERROR_UNKNOWN_PRINTPROCESSOR 1798L
#define ERROR_INVALID_PRINTER_NAME 1801L
#define ERROR_PRINTER_ALREADY_EXISTS 1802L
#define ERROR_INVALID_PRINTER_COMMAND 1803L
#define ERROR_INVALID_DATATYPE 1804L
#define ERROR_INVALID_ENVIRONMENT 1805L
// The version calls use this code for a file without resources and the next one for a missing
// version entry or a path that matches nothing.
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815L
#define ERROR_INVALID_FORM_NAME 1902L
#define ERROR_INVALID_FORM_SIZE 1903L
#define ERROR_ALREADY_WAITING 1904L
#define ERROR_PRINTER_DELETED 1905L
#define ERROR_INVALID_PRINTER_STATE 1906L
#define ERROR_SPL_NO_STARTDOC 3004L
#define ERROR_SPL_NO_ADDJOB 3005L

// ---- HRESULT
#define S_OK ((HRESULT)0)
// A success code although it is not S_OK; comparing a result with S_OK would treat it as a
// failure.
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_ABORT ((HRESULT)0x80004004L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
// The 0x8007 codes wrap a Win32 error in the low word: 5 here is ERROR_ACCESS_DENIED, and 0x57 in
// E_INVALIDARG is 87, ERROR_INVALID_PARAMETER.
#define E_ACCESSDENIED ((HRESULT)0x80070005L)
#define E_HANDLE ((HRESULT)0x80070006L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)
#define DISP_E_TYPEMISMATCH ((HRESULT)0x80020005L)
#define DISP_E_BADVARTYPE ((HRESULT)0x80020008L)
// Wraps 122, ERROR_INSUFFICIENT_BUFFER. The two codes below wrap 87 and 38, so the second equals
// E_INVALIDARG.
#define STRSAFE_E_INSUFFICIENT_BUFFER ((HRESULT)0x8007007AL)
#define STRSAFE_E_INVALID_PARAMETER ((HRESULT)0x80070057L)
#define STRSAFE_E_END_OF_FILE ((HRESULT)0x80070026L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define FACILITY_WIN32 7
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
// The mask also removes the copies of the sign bit that shifting a negative code brings in;
// E_ACCESSDENIED gives 7.
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1fff)
// Turns 5 into 0x80070005. Zero stays S_OK, and a value that is already a failure HRESULT is
// negative after the cast and passes through unchanged, so converting twice does no harm.
inline constexpr HRESULT HRESULT_FROM_WIN32(unsigned long x) {
  return (HRESULT)(x) <= 0 ? (HRESULT)(x) : (HRESULT)(((x) & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000);
}

// ---- records
struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
// A reference, so callers pass the GUID itself and not its address.
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef GUID* LPGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
static_assert(sizeof(GUID) == 16);
inline bool operator==(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         __builtin_memcmp(a.Data4, b.Data4, 8) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
#define IsEqualGUID(a, b) ((a) == (b))
#define IsEqualIID(a, b) ((a) == (b))
#define IsEqualCLSID(a, b) ((a) == (b))

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* PRECT;
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
// Plain aliases, since LONG has 32 bits in both; no conversion between RECT and RECTL is needed.
typedef RECT RECTL;
typedef RECT* PRECTL;
typedef RECT* LPRECTL;
struct POINT {
  LONG x;
  LONG y;
};
typedef POINT* PPOINT;
typedef POINT* LPPOINT;
typedef POINT POINTL;
typedef POINT* PPOINTL;
struct POINTS {
  SHORT x;
  SHORT y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
typedef SIZE* PSIZE;
typedef SIZE* LPSIZE;
typedef SIZE SIZEL;
typedef SIZE* PSIZEL;
// Coordinates in sixteenths: 10.5 is stored as 168.
struct POINTFIX {
  FIX x;
  FIX y;
};
struct RECTFX {
  FIX xLeft;
  FIX yTop;
  FIX xRight;
  FIX yBottom;
};

// One 64-bit count of 100 ns units split into halves. The record is only 4-byte aligned, so join
// the halves instead of casting its address to a 64-bit pointer.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
typedef FILETIME* PFILETIME;
typedef FILETIME* LPFILETIME;
// The weekday stands between month and day, so a positional initializer needs a filler: {2009, 7,
// 0, 4} is 4 July.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
typedef SYSTEMTIME* PSYSTEMTIME;
typedef SYSTEMTIME* LPSYSTEMTIME;
static_assert(sizeof(SYSTEMTIME) == 16);

// The low half comes first, which matches QuadPart on a little-endian host. The struct has a name,
// so the halves are reached through u.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
typedef LARGE_INTEGER* PLARGE_INTEGER;
struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* PSECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// Pins sizes and offsets, so an added or reordered member fails the build instead of changing the
// layout unnoticed.
static_assert(sizeof(RECT) == 16 && offsetof(RECT, right) == 8);
static_assert(sizeof(POINT) == 8 && sizeof(POINTS) == 4 && sizeof(SIZE) == 8);
static_assert(sizeof(FILETIME) == 8 && offsetof(FILETIME, dwHighDateTime) == 4);
static_assert(sizeof(LARGE_INTEGER) == 8 && offsetof(LARGE_INTEGER, u.HighPart) == 4);
static_assert(offsetof(SYSTEMTIME, wDayOfWeek) == 4 && offsetof(SYSTEMTIME, wMilliseconds) == 14);
static_assert(offsetof(GUID, Data4) == 8);

union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};

// ---- the public DEVMODE record (220 bytes, followed by dmDriverExtra bytes)
#define CCHDEVICENAME 32
#define CCHFORMNAME 32
#define DM_SPECVERSION 0x0401

// Only the public part has this fixed size. Private driver data follows it, so a whole record
// takes dmSize + dmDriverExtra bytes, and copying sizeof(DEVMODEW) would lose the rest.
struct DEVMODEW {
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  // One DM_ bit per member or group; a member counts only when its bit is set.
  DWORD dmFields;
  // Printer and display settings share these 16 bytes: eight SHORTs, or a point and two DWORDs.
  // Writing one view overwrites the other, so a record uses just one of them.
  union {
    struct {
      SHORT dmOrientation;
      SHORT dmPaperSize;
      SHORT dmPaperLength;
      SHORT dmPaperWidth;
      SHORT dmScale;
      SHORT dmCopies;
      SHORT dmDefaultSource;
      SHORT dmPrintQuality;
    };
    struct {
      POINTL dmPosition;
      DWORD dmDisplayOrientation;
      DWORD dmDisplayFixedOutput;
    };
  };
  SHORT dmColor;
  SHORT dmDuplex;
  SHORT dmYResolution;
  SHORT dmTTOption;
  SHORT dmCollate;
  // Starts at 102 and takes 64 bytes; dmLogPixels then fills 166 and 167, so the DWORDs from 168
  // on need no padding.
  WCHAR dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  // Display flags and pages per sheet share one DWORD, though each has its own bit in dmFields.
  union {
    DWORD dmDisplayFlags;
    DWORD dmNup;
  };
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};
typedef DEVMODEW* PDEVMODEW;
typedef DEVMODEW* LPDEVMODEW;
typedef DEVMODEW DEVMODE;
typedef DEVMODEW* PDEVMODE;
typedef DEVMODEW* LPDEVMODE;
static_assert(sizeof(DEVMODEW) == 220);
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64);
static_assert(offsetof(DEVMODEW, dmSize) == 68);
static_assert(offsetof(DEVMODEW, dmDriverExtra) == 70);
static_assert(offsetof(DEVMODEW, dmFields) == 72);
static_assert(offsetof(DEVMODEW, dmOrientation) == 76);
static_assert(offsetof(DEVMODEW, dmPaperSize) == 78);
static_assert(offsetof(DEVMODEW, dmCopies) == 86);
static_assert(offsetof(DEVMODEW, dmPrintQuality) == 90);
static_assert(offsetof(DEVMODEW, dmColor) == 92);
static_assert(offsetof(DEVMODEW, dmDuplex) == 94);
static_assert(offsetof(DEVMODEW, dmYResolution) == 96);
static_assert(offsetof(DEVMODEW, dmCollate) == 100);
static_assert(offsetof(DEVMODEW, dmFormName) == 102);
static_assert(offsetof(DEVMODEW, dmLogPixels) == 166);
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 168);
static_assert(offsetof(DEVMODEW, dmNup) == 180);
static_assert(offsetof(DEVMODEW, dmICMMethod) == 188);
static_assert(offsetof(DEVMODEW, dmMediaType) == 196);
static_assert(offsetof(DEVMODEW, dmDitherType) == 200);
static_assert(offsetof(DEVMODEW, dmPanningHeight) == 216);

// dmFields
#define DM_ORIENTATION 0x00000001L
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_SCALE 0x00000010L
// Belongs to the display view of the first union, so it does not go with the paper bits above.
#define DM_POSITION 0x00000020L
#define DM_NUP 0x00000040L
#define DM_DISPLAYORIENTATION 0x00000080L
#define DM_COPIES 0x00000100L
#define DM_DEFAULTSOURCE 0x00000200L
#define DM_PRINTQUALITY 0x00000400L
#define DM_COLOR 0x00000800L
#define DM_DUPLEX 0x00001000L
#define DM_YRESOLUTION 0x00002000L
#define DM_TTOPTION 0x00004000L
#define DM_COLLATE 0x00008000L
#define DM_FORMNAME 0x00010000L
#define DM_LOGPIXELS 0x00020000L
#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L
#define DM_DISPLAYFLAGS 0x00200000L
#define DM_DISPLAYFREQUENCY 0x00400000L
#define DM_ICMMETHOD 0x00800000L
#define DM_ICMINTENT 0x01000000L
#define DM_MEDIATYPE 0x02000000L
#define DM_DITHERTYPE 0x04000000L
#define DM_PANNINGWIDTH 0x08000000L
#define DM_PANNINGHEIGHT 0x10000000L
#define DM_DISPLAYFIXEDOUTPUT 0x20000000L
// field values
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
#define DMDUP_SIMPLEX 1
#define DMDUP_VERTICAL 2
#define DMDUP_HORIZONTAL 3
#define DMCOLLATE_FALSE 0
#define DMCOLLATE_TRUE 1
#define DMTT_BITMAP 1
#define DMTT_DOWNLOAD 2
#define DMTT_SUBDEV 3
#define DMTT_DOWNLOAD_OUTLINE 4
// Negative numbers are quality levels; a positive dmPrintQuality is a resolution in dots per inch.
#define DMRES_DRAFT (-1)
#define DMRES_LOW (-2)
#define DMRES_MEDIUM (-3)
#define DMRES_HIGH (-4)
#define DMPAPER_LETTER 1
#define DMPAPER_LEGAL 5
#define DMPAPER_EXECUTIVE 7
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A5 11
#define DMPAPER_B4 12
#define DMPAPER_B5 13
#define DMPAPER_TABLOID 3
#define DMPAPER_LEDGER 4
#define DMPAPER_ENV_10 20
// Drivers number their own paper sizes from here up, so a larger value is not an error.
#define DMPAPER_USER 256
#define DMBIN_UPPER 1
// The same value as DMBIN_UPPER, so a switch cannot have a case for both.
#define DMBIN_ONLYONE 1
#define DMBIN_LOWER 2
#define DMBIN_MANUAL 4
#define DMBIN_AUTO 7
#define DMBIN_USER 256
#define DMMEDIA_STANDARD 1
#define DMMEDIA_USER 256
#define DMICMMETHOD_NONE 1
#define DMICMMETHOD_SYSTEM 2
#define DMICMMETHOD_DRIVER 3
#define DMICMMETHOD_DEVICE 4
#define DMICM_SATURATE 1
#define DMICM_CONTRAST 2
#define DMICM_COLORIMETRIC 3
#define DMICM_ABS_COLORIMETRIC 4
#define DMDITHER_NONE 1
#define DMNUP_SYSTEM 1
#define DMNUP_ONEUP 2
// DocumentProperties modes
#define DM_UPDATE 1
// These modes reuse low bits that mean something else in dmFields: 2 is DM_COPY here and
// DM_PAPERSIZE there. They go into the mode argument only.
#define DM_COPY 2
#define DM_PROMPT 4
#define DM_MODIFY 8
// IN and OUT are other names for the same bits. DM_IN_BUFFER | DM_OUT_BUFFER is 8 | 2 = 10: merge
// the caller's record and hand back the result, without a dialog.
#define DM_IN_BUFFER DM_MODIFY
#define DM_IN_PROMPT DM_PROMPT
#define DM_OUT_BUFFER DM_COPY
#define DM_OUT_DEFAULT DM_UPDATE

// DIB compressions (resource bitmaps and the drawing areas alike)
#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
// The pixels are not compressed; the value says that color masks describe where the channels lie.
#define BI_BITFIELDS 3
#define BI_JPEG 4
#define BI_PNG 5
