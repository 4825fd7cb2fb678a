/*
 * Holds each thread's last-error code and the services around it: translating errno values, making
 * named calls fail on request, and building message text. Injected failures live in one table
 * shared by all threads under a mutex; a function that asks InjectedFailure with its name gets
 * true, and the chosen code in the last error, when it should fail. FormatMessageW takes its text
 * from a caller's string, through ExpandInserts, or from kMessages, then optionally flattens line
 * breaks and copies the result to a given or newly allocated buffer.
 */
#include "platform/base/error.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/faults.h"
#include "platform/testing.h"

namespace {
thread_local DWORD g_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return g_lastError; }
void SetLastError(DWORD dwErrCode) { g_lastError = dwErrCode; }

namespace cvx::base {

std::string HresultText(HRESULT hr) {
  char b[16];
  snprintf(b, sizeof b, "0x%08X", (unsigned)hr);
  return b;
}

// Several errno values share one code, so the translation cannot be reversed. An unlisted value
// becomes ERROR_GEN_FAILURE rather than passing through as a number with another meaning.
DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
      return 206;  // ERROR_FILENAME_EXCED_RANGE
    case EXDEV:
      return 17;  // ERROR_NOT_SAME_DEVICE
    case EBUSY:
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ELOOP:
      return ERROR_CANTOPEN;
    case ETIMEDOUT:
      return ERROR_TIMEOUT;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// ---- failure injection
namespace {
// One pending request: `skip` calls still pass untouched, then `count` calls fail with `error`.
struct Injection {
  DWORD error;
  int count;
  int skip;
};
// Allocated and never freed, as is the table below, so both stay usable during static destruction.
std::mutex& InjectionLock() {
  static auto* m = new std::mutex;
  return *m;
}
std::map<std::string, Injection>& Injections() {
  static auto* m = new std::map<std::string, Injection>;
  return *m;
}
}  // namespace

// Uses up one step of the request for `api` per call. With skip 1 and count 2 the first call
// returns false, the second and third return true, and the entry is gone before the fourth. The
// last error changes only on true.
bool InjectedFailure(const char* api) {
  std::lock_guard<std::mutex> lock(InjectionLock());
  auto& table = Injections();
  if (table.empty()) return false;
  auto it = table.find(api);
  if (it == table.end()) return false;
  if (it->second.skip > 0) {
    --it->second.skip;
    return false;
  }
  // Copied out first, because the erase below may destroy the entry.
  DWORD error = it->second.error;
  if (--it->second.count <= 0) table.erase(it);
  SetLastError(error);
  return true;
}

// A new request replaces the earlier one for the same name, including its remaining skip; a count
// of 0 or less withdraws it.
void InjectFailureImpl(const std::string& api, DWORD error, int count, int skip) {
  std::lock_guard<std::mutex> lock(InjectionLock());
  if (count <= 0) {
    Injections().erase(api);
    return;
  }
  Injections()[api] = Injection{error, count, skip};
}

void ClearInjectionsImpl() {
  std::lock_guard<std::mutex> lock(InjectionLock());
  Injections().clear();
}

}  // namespace cvx::base

namespace cvx::testing {
void InjectFailure(const std::string& api, DWORD error, int count, int skip) {
  cvx::base::InjectFailureImpl(api, error, count, skip);
}
void ClearInjectedFailures() { cvx::base::ClearInjectionsImpl(); }
}  // namespace cvx::testing

// ================================================================ messages

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/memory.h"
#include "platform/base/wstring.h"

namespace {

struct Message {
  DWORD code;
  const char16_t* text;
};

// The texts carry no line break; FormatMessageW adds it. A code without an entry makes the system
// lookup fail with ERROR_MR_MID_NOT_FOUND.
constexpr Message kMessages[] = {
    {ERROR_SUCCESS, u"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, u"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, u"The system cannot open the file."},
    {ERROR_ACCESS_DENIED, u"Access is denied."},
    {ERROR_INVALID_HANDLE, u"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory resources are available to process this command."},
    {ERROR_BAD_FORMAT, u"An attempt was made to load a program with an incorrect format."},
    {ERROR_INVALID_DATA, u"The data is invalid."},
    {ERROR_OUTOFMEMORY, u"Not enough storage is available to complete this operation."},
    {ERROR_NO_MORE_FILES, u"There are no more files."},
    {ERROR_WRITE_FAULT, u"The system cannot write to the specified device."},
    {ERROR_READ_FAULT, u"The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, u"A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, u"The process cannot access the file because it is being used by another process."},
    {ERROR_HANDLE_EOF, u"Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, u"The request is not supported."},
    {ERROR_FILE_EXISTS, u"The file exists."},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, u"The pipe has been ended."},
    {ERROR_DISK_FULL, u"There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, u"The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, u"The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, u"The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, u"The directory is not empty."},
    {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists."},
    {ERROR_ENVVAR_NOT_FOUND, u"The system could not find the environment option that was entered."},
    {ERROR_MORE_DATA, u"More data is available."},
    {ERROR_NO_MORE_ITEMS, u"No more data is available."},
    {ERROR_INVALID_FLAGS, u"Invalid flags."},
    {ERROR_NO_UNICODE_TRANSLATION,
     u"No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_NOT_FOUND, u"Element not found."},
    {ERROR_CANCELLED, u"The operation was canceled by the user."},
    {ERROR_FILE_CORRUPT, u"The file or directory is corrupted and unreadable."},
    {ERROR_TIMEOUT, u"This operation returned because the timeout period expired."},
    {ERROR_INVALID_PRINTER_NAME, u"The printer name is invalid."},
    {ERROR_UNKNOWN_PRINTER_DRIVER, u"The printer driver is unknown."},
    {ERROR_INVALID_DATATYPE, u"The specified datatype is invalid."},
    {ERROR_PRINTER_ALREADY_EXISTS, u"The printer already exists."},
    {ERROR_INVALID_FORM_NAME, u"The specified form name is invalid."},
    {ERROR_PRINTER_DELETED, u"The specified printer has been deleted."},
    {ERROR_INVALID_PRINTER_STATE, u"The state of the printer is invalid."},
    {ERROR_PRINT_CANCELLED, u"Your file waiting to be printed was deleted."},
};

// Expands the inserts of a FROM_STRING text.
bool ExpandInserts(const std::u16string& text, DWORD flags, va_list* args, std::u16string* out) {
  // `i` is moved to the last character of each insert as it is read, so the loop's ++i lands just
  // after it. A '%' at the very end introduces nothing and is copied.
  for (size_t i = 0; i < text.size(); ++i) {
    WCHAR c = text[i];
    if (c != u'%' || i + 1 >= text.size()) {
      out->push_back(c);
      continue;
    }
    size_t percent = i;
    WCHAR n = text[++i];
    // %0 ends the message: the rest of the text is dropped, and that counts as success.
    if (n == u'0') return true;
    if (n == u'n') {
      *out += u"\r\n";
      continue;
    }
    if (n == u'r') {
      out->push_back(u'\r');
      continue;
    }
    if (n < u'1' || n > u'9') {
      out->push_back(n);  // "%%", "%.", "%!" stand for the character
      continue;
    }
    int index = n - u'0';
    // Takes at most two digits, so %12 is insert 12 and %123 is insert 12 followed by a '3'.
    if (i + 1 < text.size() && text[i + 1] >= u'0' && text[i + 1] <= u'9') index = index * 10 + (text[++i] - u'0');
    std::u16string conversion = u"%s";
    // An insert may carry its own printf conversion: %1!d! gives "%d", and `i` stops on the
    // closing '!'. Without a closing mark the conversion stays %s and the '!' is plain text.
    if (i + 1 < text.size() && text[i + 1] == u'!') {
      size_t close = text.find(u'!', i + 2);
      if (close != std::u16string::npos) {
        conversion = u"%" + text.substr(i + 2, close - i - 2);
        i = close;
      }
    }
    // Copied back as written, from the '%' to the last character of the insert. %n, %r and the
    // like were already replaced above.
    if (flags & FORMAT_MESSAGE_IGNORE_INSERTS) {
      *out += text.substr(percent, i + 1 - percent);
      continue;
    }
    if (!args) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    // An argument array is indexed; a va_list is read in the order of the inserts.
    ULONG_PTR value = (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) ? reinterpret_cast<const ULONG_PTR*>(args)[index - 1]
                                                              : va_arg(*args, ULONG_PTR);
    // The type passed on must match what the conversion reads: a pointer for a final s, S or p, 64
    // bits with I64 or ll, otherwise an int.
    WCHAR conv = conversion.back();
    bool wide64 = conversion.find(u"I64") != std::u16string::npos || conversion.find(u"ll") != std::u16string::npos ||
                  conversion.find(u'p') != std::u16string::npos;
    if (conv == u's' || conv == u'S' || conv == u'p')
      *out += cvx::base::FormatW(conversion.c_str(), reinterpret_cast<const void*>(value));
    else if (wide64)
      *out += cvx::base::FormatW(conversion.c_str(), static_cast<long long>(value));
    else
      *out += cvx::base::FormatW(conversion.c_str(), static_cast<int>(value));
  }
  return true;
}

}  // namespace

// The string source wins if both source flags are set, and the unnamed fourth argument plays no
// part. On success the result is the length in characters without the terminator.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD id, DWORD, LPWSTR buffer, DWORD size, va_list* args) {
  std::u16string text;
  if (flags & FORMAT_MESSAGE_FROM_STRING) {
    if (!source) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    std::u16string format(static_cast<const WCHAR*>(source));
    if (!ExpandInserts(format, flags, args, &text)) return 0;
  } else if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
    DWORD code = id;
    // 0x80070005 becomes 5, which finds the access-denied text.
    if ((code & 0xFFFF0000u) == 0x80070000u) code &= 0xFFFF;  // an HRESULT carrying a Win32 code
    const char16_t* found = nullptr;
    for (const auto& m : kMessages)
      if (m.code == code) found = m.text;
    if (!found) return SetLastError(ERROR_MR_MID_NOT_FOUND), 0;
    text = std::u16string(found) + u"\r\n";
  } else {
    return SetLastError(ERROR_INVALID_PARAMETER), 0;
  }
  // Only the full mask value has an effect; other widths leave the text as it is.
  DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
  if (width == FORMAT_MESSAGE_MAX_WIDTH_MASK) {
    // No line breaks of its own: they become blanks.
    std::u16string flat;
    for (size_t i = 0; i < text.size(); ++i) {
      // A CR LF pair becomes one blank; a CR or LF on its own is kept. Blanks at the end are then
      // removed, including the one made from the line break added to system texts.
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
        flat.push_back(u' ');
        ++i;
      } else {
        flat.push_back(text[i]);
      }
    }
    while (!flat.empty() && flat.back() == u' ') flat.pop_back();
    text = flat;
  }
  // In this mode `buffer` is really the address of a pointer, which receives the new block. `size`
  // is then a minimum in characters, and the block belongs to the caller, who releases it with
  // LocalFree.
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    if (!buffer) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    size_t cch = std::max<size_t>(text.size() + 1, size);
    auto* out = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, cch * sizeof(WCHAR)));
    if (!out) return 0;
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    *reinterpret_cast<LPWSTR*>(buffer) = out;
    return DWORD(text.size());
  }
  // The terminator needs room too: a text of 10 characters wants a size of 11. Nothing is written
  // when it does not fit.
  if (!buffer || size < text.size() + 1) return SetLastError(ERROR_INSUFFICIENT_BUFFER), 0;
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return DWORD(text.size());
}
