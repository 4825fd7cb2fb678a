// The print processor's exports and its per-job handle.
#include "cvprint/processor.h"

#include <climits>
#include <cstring>
#include <new>

#include "common/formstore.h"
#include "cvprint/emfjob.h"

namespace cvx::cvprint {

// Implements the exports through which the spooler opens, prints, controls and closes a job, with
// one CVPROCESSORDATA carrying the job between them. OpenPrintProcessor turns the datatype name
// into an index of this table, acquires what that datatype needs and reads the copy count and tab
// size from the parameter string. PrintDocumentOnPrintProcessor then switches on the stored index
// to pick the despooler. ControlPrintProcessor reaches a running despooler through status bits,
// events and the published DC. The table's order must match the kDatatype constants, because the
// index is used directly as the case value.
const char16_t* const kDatatypes[kDatatypeCount] = {
    u"RAW",          u"RAW [FF appended]", u"RAW [FF auto]", u"NT EMF 1.003",
    u"NT EMF 1.006", u"NT EMF 1.007",      u"NT EMF 1.008",  u"TEXT",
};

// Null and unknown names share the one-past-the-end result, so callers refuse both with a single
// comparison or a switch default.
DWORD DwDatatypeIndex(LPCWSTR pszName) {
  if (!pszName) return kDatatypeCount;
  for (DWORD i = 0; i < kDatatypeCount; ++i)
    if (lstrcmpiW(pszName, kDatatypes[i]) == 0) return i;
  return kDatatypeCount;
}

LPWSTR PDuplicateString(LPCWSTR psz) {
  if (!psz) return nullptr;
  // lstrlenW leaves out the terminator, so one unit is added before scaling to bytes: "RAW" takes
  // (3 + 1) * 2 = 8. The copy has to be released with GlobalFree, as VFreeProcessorHandle does.
  size_t cb = (static_cast<size_t>(lstrlenW(psz)) + 1) * sizeof(WCHAR);
  auto* p = static_cast<LPWSTR>(GlobalAlloc(GPTR, cb));
  if (p) memcpy(p, psz, cb);
  return p;
}

// The signature is read through the pointer, so a non-null argument must point to readable memory.
CVPROCESSORDATA* PValidateProcessorHandle(HANDLE h) {
  auto* p = static_cast<CVPROCESSORDATA*>(h);
  if (!p || p->dwSignature != kProcessorSignature) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return p;
}

// Copes with a half-built handle: each resource is released only when its field is set, so
// OpenPrintProcessor can call this from its failure paths. No despooler may still be using the
// handle, because its printer, DC and events go away here.
void VFreeProcessorHandle(CVPROCESSORDATA* p) {
  if (!p) return;
  p->dwSignature = 0;
  if (p->hPrinter) ClosePrinter(p->hPrinter);
  if (p->hdcText) DeleteDC(p->hdcText);
  if (p->pDevMode) GlobalFree(p->pDevMode);
  if (p->pszOpenPrinterName) GlobalFree(p->pszOpenPrinterName);
  if (p->hPauseEvent) CloseHandle(p->hPauseEvent);
  if (p->hCancelEvent) CloseHandle(p->hCancelEvent);
  for (LPWSTR s : {p->pszPrinterName, p->pszDatatype, p->pszDocumentName, p->pszOutputFile, p->pszParameters})
    if (s) GlobalFree(s);
  delete p;
}

// Walks the list once as a state machine and returns at the first entry with a matching key and a
// usable value. An unusable entry is skipped up to its semicolon and the search goes on: in
// "COPIES=x;COPIES=3;" the first entry is dropped at the x and the result is 3. The type argument
// is ignored.
WORD BParseProcessorParameters(LPCWSTR pszParameters, LPCWSTR pszKeyword, DWORD, LPDWORD pcbValue, LPVOID pValue) {
  if (!pszParameters || !pszKeyword || !pcbValue || !pValue) {
    if (pcbValue) *pcbValue = 0;
    return ERROR_INVALID_PARAMETER;
  }
  // pcbValue is input as well as output: the buffer's size on entry, then 4 or 0. A caller that
  // reuses the variable must set it again before the next call.
  if (*pcbValue < sizeof(LONG)) {
    *pcbValue = 0;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  enum State { kExpectKey, kInKey, kAfterKey, kAfterEquals, kInValue, kAfterValue, kSkip };
  const int keyLength = lstrlenW(pszKeyword);
  State state = kExpectKey;
  LPCWSTR key = nullptr, value = nullptr;
  bool keyMatches = false;
  auto matchKey = [&](LPCWSTR end) {
    // The keyword's length of the key, compared without case.
    if (end - key < keyLength) return false;
    for (int i = 0; i < keyLength; ++i) {
      WCHAR a = key[i], b = pszKeyword[i];
      // Only a to z are folded, so the comparison does not depend on the locale.
      if (a >= u'a' && a <= u'z') a = static_cast<WCHAR>(a - 32);
      if (b >= u'a' && b <= u'z') b = static_cast<WCHAR>(b - 32);
      if (a != b) return false;
    }
    return true;
  };
  for (LPCWSTR s = pszParameters; *s; ++s) {
    WCHAR c = *s;
    bool blank = c == u' ' || c == u'\t';
    switch (state) {
      case kExpectKey:
        if (blank) break;
        if (c == u';' || c == u'=') {
          state = c == u';' ? kExpectKey : kSkip;
          break;
        }
        key = s;
        state = kInKey;
        break;
      case kInKey:
        if (c == u'=') {
          keyMatches = matchKey(s);
          state = keyMatches ? kAfterEquals : kSkip;
        } else if (blank) {
          keyMatches = matchKey(s);
          state = keyMatches ? kAfterKey : kSkip;
        } else if (c == u';') {
          // A key without an equals sign, as in "COPIES;", is dropped and a new key may start.
          state = kExpectKey;
        }
        break;
      case kAfterKey:
        // Only the equals sign may follow a key, and directly.
        state = c == u';' ? kExpectKey : kSkip;
        break;
      case kAfterEquals:
        if (blank) break;
        if (c == u';') {
          state = kExpectKey;
          break;
        }
        // A value must begin with a digit, so a sign rules the entry out: "COPIES=-1;" counts as
        // not found.
        if (c < u'0' || c > u'9') {
          state = kSkip;
          break;
        }
        value = s;
        state = kInValue;
        break;
      case kInValue:
      case kAfterValue:
        // A value is stored only when its semicolon arrives, so a last entry without one, such as
        // "COPIES=3", is not found.
        if (c == u';') {
          // Leading digits as a decimal number, saturated at the largest LONG.
          long long v = 0;
          // Stops at the first non-digit, so "12ab;" gives 12. Clamping inside the loop keeps a
          // long run of digits from overflowing the 64-bit sum.
          for (LPCWSTR d = value; *d >= u'0' && *d <= u'9'; ++d) {
            v = v * 10 + (*d - u'0');
            if (v > 0x7FFFFFFF) {
              v = 0x7FFFFFFF;
              break;
            }
          }
          *static_cast<LONG*>(pValue) = static_cast<LONG>(v);
          *pcbValue = sizeof(LONG);
          return ERROR_SUCCESS;
        }
        // Blanks may trail the value, but text after them spoils the entry: "12 ;" gives 12, while
        // "12 3;" is skipped.
        if (state == kAfterValue && !blank) state = kSkip;
        else if (blank) state = kAfterValue;
        break;
      case kSkip:
        if (c == u';') state = kExpectKey;
        break;
    }
  }
  *pcbValue = 0;
  return kParameterNotFound;
}

PRINTER_INFO_2W* PGetPrinterInfo2(HANDLE hPrinter) {
  // The first try uses a fixed size, and only a buffer that proves too small leads to a second
  // call with the reported size. The record's strings lie in the same block as the structure, so
  // one GlobalFree releases both.
  DWORD cb = 2048, needed = 0;
  auto* p = static_cast<PRINTER_INFO_2W*>(GlobalAlloc(GPTR, cb));
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (GetPrinterW(hPrinter, 2, reinterpret_cast<LPBYTE>(p), cb, &needed)) return p;
  GlobalFree(p);
  DWORD error = GetLastError();
  if (error != ERROR_INSUFFICIENT_BUFFER) return nullptr;
  cb = needed + 10;
  p = static_cast<PRINTER_INFO_2W*>(GlobalAlloc(GPTR, cb));
  if (p && GetPrinterW(hPrinter, 2, reinterpret_cast<LPBYTE>(p), cb, &needed)) return p;
  if (p) GlobalFree(p);
  // A failed second attempt is reported as out of memory, whatever its cause.
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

namespace {

// The document name after its last slash, then after its last backslash.
LPCWSTR DocumentTail(LPCWSTR psz) {
  // For "a/b\c" the first pass leaves "b\c" and the second "c". The result points into the
  // argument, so OpenPrintProcessor duplicates it before keeping it.
  if (!psz) return nullptr;
  LPCWSTR tail = psz;
  for (LPCWSTR s = psz; *s; ++s)
    if (*s == u'/') tail = s + 1;
  for (LPCWSTR s = tail; *s; ++s)
    if (*s == u'\\') tail = s + 1;
  return tail;
}

// The processor may repeat the data itself only on a printer that does not
// print directly.
bool BPrinterAllowsCopies(CVPROCESSORDATA* p) {
  // RAW handles already hold a printer; for the others a temporary one is opened, and only that
  // one is closed again. A printer that cannot be opened or queried counts as not allowing copies.
  HANDLE h = p->hPrinter;
  bool opened = false;
  if (!h) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(p->pszPrinterName, &h, &defaults)) return false;
    opened = true;
  }
  PRINTER_INFO_2W* info = PGetPrinterInfo2(h);
  bool allowed = info && !(info->Attributes & PRINTER_ATTRIBUTE_DIRECT);
  if (info) GlobalFree(info);
  if (opened) ClosePrinter(h);
  return allowed;
}

}  // namespace

}  // namespace cvx::cvprint

using namespace cvx::cvprint;

CVX_EXPORT BOOL DllMain(HINSTANCE, DWORD dwReason, LPVOID) {
  switch (dwReason) {
    case DLL_PROCESS_ATTACH:
      // The lock must exist before it is entered, and on detach it is deleted only after it has
      // been left.
      VInitFormStoreLock();
      EnterCriticalSection(PGetGlobalLock());
      CCVFormStore::LAddRef();
      LeaveCriticalSection(PGetGlobalLock());
      break;
    case DLL_PROCESS_DETACH:
      EnterCriticalSection(PGetGlobalLock());
      CCVFormStore::VRelease();
      LeaveCriticalSection(PGetGlobalLock());
      VDeleteFormStoreLock();
      break;
    default:
      break;
  }
  return TRUE;
}

CVX_EXPORT BOOL EnumPrintProcessorDatatypesW(LPWSTR, LPWSTR, DWORD, LPBYTE pDatatypes, DWORD cbBuf,
                                             LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) return FALSE;
  *pcReturned = 0;
  DWORD needed = 0;
  for (const char16_t* name : kDatatypes)
    needed += static_cast<DWORD>(sizeof(DATATYPES_INFO_1W) + (static_cast<size_t>(lstrlenW(name)) + 1) * sizeof(WCHAR));
  *pcbNeeded = needed;
  // The size is tested before the pointer, so a sizing call with a null buffer and zero length
  // gets ERROR_INSUFFICIENT_BUFFER and the needed size, not ERROR_INVALID_PARAMETER.
  if (cbBuf < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (!pDatatypes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* info = reinterpret_cast<DATATYPES_INFO_1W*>(pDatatypes);
  // Structures fill the buffer from the front and strings from the back. As cbBuf is at least the
  // computed total, the two cannot meet, and spare bytes stay between them.
  LPBYTE end = pDatatypes + cbBuf;
  for (const char16_t* name : kDatatypes) {
    size_t cb = (static_cast<size_t>(lstrlenW(name)) + 1) * sizeof(WCHAR);
    end -= cb;
    memcpy(end, name, cb);
    info->pName = reinterpret_cast<LPWSTR>(end);
    ++info;
    ++*pcReturned;
  }
  return TRUE;
}

CVX_EXPORT HANDLE OpenPrintProcessor(LPWSTR pPrinterName, PPRINTPROCESSOROPENDATA od) {
  if (!od || !od->pDatatype || !*od->pDatatype) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DWORD datatype = DwDatatypeIndex(od->pDatatype);
  // NT EMF 1.003 is listed in the table but refused here, just like an unknown name.
  if (datatype == kDatatypeEmf1003 || datatype == kDatatypeCount) {
    SetLastError(ERROR_INVALID_DATATYPE);
    return nullptr;
  }
  auto* p = new (std::nothrow) CVPROCESSORDATA;
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The error code is saved first because the cleanup calls may overwrite it. A zero code is
  // replaced so that a null handle does not come with a success code.
  auto fail = [p]() -> HANDLE {
    DWORD error = GetLastError();
    VFreeProcessorHandle(p);
    SetLastError(error ? error : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  };
  switch (datatype) {
    case kDatatypeRaw:
    case kDatatypeRawFFAppended:
    case kDatatypeRawFFAuto: {
      PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
      if (!OpenPrinterW(pPrinterName, &p->hPrinter, &defaults)) {
        p->hPrinter = nullptr;
        return fail();
      }
      break;
    }
    case kDatatypeEmf1006:
    case kDatatypeEmf1007:
    case kDatatypeEmf1008:
      if (od->pDevMode) {
        // A DEVMODE is followed by the driver's private bytes, so both sizes are needed to copy it
        // whole.
        size_t cb = static_cast<size_t>(od->pDevMode->dmSize) + od->pDevMode->dmDriverExtra;
        p->pDevMode = static_cast<PDEVMODEW>(GlobalAlloc(GPTR, cb));
        if (!p->pDevMode) {
          SetLastError(ERROR_NOT_ENOUGH_MEMORY);
          return fail();
        }
        memcpy(p->pDevMode, od->pDevMode, cb);
      }
      break;
    case kDatatypeText: {
      p->hdcText = CreateDCW(u"", pPrinterName, u"", od->pDevMode);
      if (!p->hdcText) return fail();
      break;
    }
    default:
      break;
  }
  p->dwSignature = kProcessorSignature;
  p->cbSize = sizeof(CVPROCESSORDATA);
  p->dwJobId = od->JobId;
  // The pause event starts set, so an unpaused job never blocks on it; the cancel event starts
  // clear.
  p->hPauseEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  p->hCancelEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  p->dwDatatype = datatype;
  p->dwCopies = 1;
  p->dwTabSize = 8;
  p->pszPrinterName = PDuplicateString(pPrinterName);
  p->pszDatatype = PDuplicateString(od->pDatatype);
  p->pszDocumentName = PDuplicateString(DocumentTail(od->pDocumentName));
  p->pszOutputFile = PDuplicateString(od->pOutputFile);
  p->pszParameters = PDuplicateString(od->pParameters);
  p->pszOpenPrinterName = PDuplicateString(od->pPrinterName);
  // A missing copy is an error only where the source string was given, since PDuplicateString also
  // returns null for null.
  if (!p->hPauseEvent || !p->hCancelEvent || (pPrinterName && !p->pszPrinterName) || !p->pszDatatype ||
      (od->pDocumentName && !p->pszDocumentName) || (od->pOutputFile && !p->pszOutputFile) ||
      (od->pParameters && !p->pszParameters) || (od->pPrinterName && !p->pszOpenPrinterName)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return fail();
  }
  if (p->pszParameters) {
    LONG value = 0;
    DWORD cb = sizeof value;
    // A count outside what a DEVMODE can ask for is clamped to it: the
    // processor repeats the data itself, and billions of repeats would never end.
    if (BParseProcessorParameters(p->pszParameters, u"COPIES", REG_DWORD, &cb, &value) == ERROR_SUCCESS)
      p->dwCopies = static_cast<DWORD>(value < 1 ? 1 : value > LONG(kMaxProcessorCopies) ? LONG(kMaxProcessorCopies) : value);
    if (datatype == kDatatypeText) {
      // The COPIES lookup may have left cb at 0, which would make this call fail with
      // ERROR_INSUFFICIENT_BUFFER.
      cb = sizeof value;
      value = 0;
      if (BParseProcessorParameters(p->pszParameters, u"TABS", REG_DWORD, &cb, &value) == ERROR_SUCCESS && value > 0)
        p->dwTabSize = static_cast<DWORD>(value);
    }
  }
  if (p->dwCopies > 1 && !BPrinterAllowsCopies(p)) p->dwCopies = 1;
  return p;
}

CVX_EXPORT BOOL PrintDocumentOnPrintProcessor(HANDLE hPrintProcessor, LPWSTR pDocumentName) {
  CVPROCESSORDATA* p = PValidateProcessorHandle(hPrintProcessor);
  if (!p) return FALSE;
  switch (p->dwDatatype) {
    case kDatatypeRaw:
    case kDatatypeRawFFAppended:
    case kDatatypeRawFFAuto:
      return BPrintRawJob(p, pDocumentName, p->dwDatatype);
    case kDatatypeEmf1006:
    case kDatatypeEmf1007:
    case kDatatypeEmf1008: {
      CVEMFSPOOLSTATE state{};
      BOOL ok = BPrintEmfJob(&state, p, pDocumentName);
      // The error is taken before GlobalFree can change it. The job's DEVMODE is released here
      // whether or not the job succeeded.
      DWORD error = GetLastError();
      if (state.pJobDevmode) GlobalFree(state.pJobDevmode);
      SetLastError(error);
      return ok;
    }
    case kDatatypeText:
      return BPrintTextJob(p, pDocumentName);
    default:
      SetLastError(ERROR_INVALID_DATATYPE);
      return FALSE;
  }
}

CVX_EXPORT BOOL ClosePrintProcessor(HANDLE hPrintProcessor) {
  CVPROCESSORDATA* p = PValidateProcessorHandle(hPrintProcessor);
  if (!p) return FALSE;
  VFreeProcessorHandle(p);
  return TRUE;
}

CVX_EXPORT BOOL ControlPrintProcessor(HANDLE hPrintProcessor, DWORD Command) {
  CVPROCESSORDATA* p = PValidateProcessorHandle(hPrintProcessor);
  if (!p) return FALSE;
  switch (Command) {
    case JOB_CONTROL_PAUSE:
      // The event is reset before the bit is set: in the other order the job thread could see the
      // bit, find the event still set and run on.
      ResetEvent(p->hPauseEvent);
      p->dwStatus.fetch_or(kStatusPaused);
      return TRUE;
    case JOB_CONTROL_CANCEL:
      // The abort bit goes up before the pause event is set, so a job thread woken from its wait
      // finds BAborted true.
      p->dwStatus.fetch_or(kStatusAborted);
      SetEvent(p->hCancelEvent);
      // This range test relies on the three EMF indexes being contiguous, 4 to 6.
      if (p->dwDatatype >= kDatatypeEmf1006 && p->dwDatatype <= kDatatypeEmf1008) {
        std::lock_guard<std::mutex> lock(p->dcLock);
        if (p->hdcEmf) CancelDC(p->hdcEmf);
      }
      // Cancel also resumes, because a paused job thread would otherwise stay in its infinite
      // wait.
      [[fallthrough]];
    case JOB_CONTROL_RESUME:
      p->dwStatus.fetch_and(~kStatusPaused);
      SetEvent(p->hPauseEvent);
      return TRUE;
    default:
      return FALSE;
  }
}

CVX_EXPORT DWORD GetPrintProcessorCapabilities(LPWSTR pValueName, DWORD dwAttributes, LPBYTE pData, DWORD nSize,
                                               LPDWORD pcbNeeded) {
  if (!pValueName || !pData || !pcbNeeded) return ERROR_INVALID_PARAMETER;
  *pcbNeeded = sizeof(PRINTPROCESSOR_CAPS_1);
  // The size is already stored at this point, but a sizing call must still pass a non-null pData.
  // Results come back as error codes, not through SetLastError.
  if (nSize < sizeof(PRINTPROCESSOR_CAPS_1)) return ERROR_MORE_DATA;
  auto* caps = reinterpret_cast<PRINTPROCESSOR_CAPS_1*>(pData);
  caps->dwLevel = 1;
  DWORD index = DwDatatypeIndex(pValueName);
  switch (index) {
    case kDatatypeRaw:
    case kDatatypeRawFFAppended:
    case kDatatypeRawFFAuto:
    case kDatatypeText:
      caps->dwNupOptions = 1;
      caps->dwPageOrderFlags = 0;
      caps->dwNumberOfCopies = 0xFFFFFFFF;
      return ERROR_SUCCESS;
    case kDatatypeEmf1006:
    case kDatatypeEmf1007:
    case kDatatypeEmf1008:
      // Direct or raw-only printers, and those flagged both local and network, get the restricted
      // set without reverse or booklet order.
      if ((dwAttributes & PRINTER_ATTRIBUTE_DIRECT) || (dwAttributes & PRINTER_ATTRIBUTE_RAW_ONLY) ||
          ((dwAttributes & PRINTER_ATTRIBUTE_LOCAL) && (dwAttributes & PRINTER_ATTRIBUTE_NETWORK))) {
        caps->dwNumberOfCopies = 1;
        caps->dwNupOptions = 1;
        caps->dwPageOrderFlags = 0;
      } else {
        caps->dwNumberOfCopies = 0xFFFFFFFF;
        caps->dwNupOptions = 0x812B;
        caps->dwPageOrderFlags = REVERSE_PRINT | BOOKLET_PRINT;
      }
      return ERROR_SUCCESS;
    default:
      return ERROR_INVALID_DATATYPE;
  }
}
