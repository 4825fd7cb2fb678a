/*
 * Converts text between UTF-16 and Windows-1252, UTF-8, US-ASCII or ISO 8859-1. The Win32-style
 * entry points resolve the code-page number to a Page, check arguments and flags, then run a
 * decoding or encoding loop; the std::string helpers run the same loops directly and replace what
 * cannot be converted. The loops know nothing of buffers: they hand each output unit to a `put`
 * callback, which either counts and stores within a bound or appends to a string. No state is kept
 * between calls, so a sequence split across two inputs is not joined.
 */
#include "platform/base/codepage.h"

#include <cstring>

#include "platform/base/error.h"

namespace {

// Windows-1252 0x80..0x9F; the five bytes the code page leaves undefined map
// to the C1 controls of the same value, as on the original.
constexpr WCHAR kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Kept apart from the code-page numbers because several numbers share one conversion. Callers must
// reject kInvalid themselves: ByteToWide would pass its bytes through unchanged.
enum class Page { kAnsi1252, kUtf8, kAscii, kLatin1, kInvalid };

Page Resolve(UINT cp) {
  switch (cp) {
    case CP_ACP:
    case CP_OEMCP:  // no separate OEM table here: treated as the ANSI page
    case CP_THREAD_ACP:
    case CP_WINDOWS_1252:
      return Page::kAnsi1252;
    case CP_UTF8:
      return Page::kUtf8;
    case CP_US_ASCII:
      return Page::kAscii;
    case CP_ISO_8859_1:
      return Page::kLatin1;
    default:
      return Page::kInvalid;
  }
}

// kAscii drops the top bit, so 0xC1 reads as 0x41 'A' when DecodeAll is lenient; strict mode
// refuses such a byte before it gets here. The default branch serves Latin-1, whose bytes equal
// their code points.
WCHAR ByteToWide(Page page, unsigned char b) {
  switch (page) {
    case Page::kAnsi1252:
      return (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : WCHAR(b);
    case Page::kAscii:
      return WCHAR(b & 0x7F);
    default:
      return WCHAR(b);
  }
}

// -1 when the character has no byte in the page.
int WideToByte(Page page, WCHAR c) {
  switch (page) {
    case Page::kAnsi1252:
      if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
      // Only 0x80..0x9F and characters above 0xFF get here. The euro sign 0x20AC sits at index 0
      // and gives byte 0x80, while U+0080 is not in the table and gives -1.
      for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c) return 0x80 + i;
      return -1;
    case Page::kAscii:
      return c < 0x80 ? c : -1;
    case Page::kLatin1:
      return c <= 0xFF ? c : -1;
    default:
      return -1;
  }
}

// Decodes one UTF-8 sequence at s[i..n). Returns the code point, or -1 for an
// ill-formed sequence (advancing over its maximal valid prefix, at least 1).
long DecodeUtf8(const unsigned char* s, size_t n, size_t& i) {
  unsigned char b = s[i];
  if (b < 0x80) {
    ++i;
    return b;
  }
  int len;
  long cp;
  // Bounds for the second byte only, narrowed below by lead byte. Starting at 0xA0 after 0xE0 and
  // at 0x90 after 0xF0 shuts out overlong forms; ending at 0x9F after 0xED shuts out surrogates,
  // and at 0x8F after 0xF4 keeps the result within 0x10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return -1;
  }
  size_t j = i + 1;
  for (int k = 1; k < len; ++k, ++j) {
    if (j >= n) {
      i = j;
      return -1;
    }
    unsigned char c = s[j];
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (c < l || c > h) {
      // The offending byte is not consumed, since it may start the next sequence: E2 82 41 yields
      // one error for the first two bytes, then 'A'.
      i = j;
      return -1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i = j;
  return cp;
}

// Feeds the UTF-16 form of n bytes to `put`; false is possible only in strict mode. Units before
// the bad byte have been passed on by then, so the caller may hold partial output.
template <class Sink>
bool DecodeAll(Page page, const char* src, size_t n, bool strict, Sink&& put) {
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  if (page != Page::kUtf8) {
    for (size_t i = 0; i < n; ++i) {
      if (page == Page::kAscii && s[i] >= 0x80 && strict) return false;
      put(ByteToWide(page, s[i]));
    }
    return true;
  }
  for (size_t i = 0; i < n;) {
    long cp = DecodeUtf8(s, n, i);
    if (cp < 0) {
      if (strict) return false;
      put(WCHAR(0xFFFD));
    } else if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600: its upper ten bits 0x3D give 0xD83D and its lower ten 0x200 give
      // 0xDE00.
      cp -= 0x10000;
      put(WCHAR(0xD800 + (cp >> 10)));
      put(WCHAR(0xDC00 + (cp & 0x3FF)));
    } else {
      put(WCHAR(cp));
    }
  }
  return true;
}

// Encodes to UTF-8; false on a lone surrogate when strict.
template <class Sink>
bool EncodeUtf8(const WCHAR* s, size_t n, bool strict, Sink&& put) {
  for (size_t i = 0; i < n; ++i) {
    unsigned long cp = s[i];
    // The bound is tested before s[i + 1] is read, so a high surrogate at the end of the input
    // counts as lone.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (strict) return false;
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      put(char(cp));
    } else if (cp < 0x800) {
      put(char(0xC0 | (cp >> 6)));
      put(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      put(char(0xE0 | (cp >> 12)));
      put(char(0x80 | ((cp >> 6) & 0x3F)));
      put(char(0x80 | (cp & 0x3F)));
    } else {
      put(char(0xF0 | (cp >> 18)));
      put(char(0x80 | ((cp >> 12) & 0x3F)));
      put(char(0x80 | ((cp >> 6) & 0x3F)));
      put(char(0x80 | (cp & 0x3F)));
    }
  }
  return true;
}

// Puts defaultChar in place of each character the page lacks. *usedDefault is set to true but
// never cleared here, so the caller must start it at false.
template <class Sink>
void EncodeSingleByte(Page page, const WCHAR* s, size_t n, char defaultChar, bool* usedDefault, Sink&& put) {
  for (size_t i = 0; i < n; ++i) {
    WCHAR c = s[i];
    int b = WideToByte(page, c);
    if (b < 0) {
      // A surrogate pair stands for one character.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) ++i;
      *usedDefault = true;
      put(defaultChar);
    } else {
      put(char(b));
    }
  }
}

}  // namespace

// With cchDst 0 the callback only counts, so a caller can ask for the size first and convert
// second. Empty input is refused, which leaves 0 free to mean failure, with the reason in the last
// error.
int MultiByteToWideChar(UINT cp, DWORD flags, LPCSTR src, int cbSrc, LPWSTR dst, int cchDst) {
  Page page = Resolve(cp);
  if (page == Page::kInvalid || !src || cbSrc == 0 || cbSrc < -1 || cchDst < 0 || (cchDst > 0 && !dst) ||
      (dst && static_cast<const void*>(src) == static_cast<const void*>(dst))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // UTF-8 accepts just the strict flag. The other pages also take the composition and glyph flags,
  // which pass this check but do not change the output.
  if (page == Page::kUtf8 ? (flags & ~DWORD(MB_ERR_INVALID_CHARS)) != 0
                          : ((flags & ~DWORD(MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS |
                                              MB_ERR_INVALID_CHARS)) != 0 ||
                             (flags & (MB_PRECOMPOSED | MB_COMPOSITE)) == (MB_PRECOMPOSED | MB_COMPOSITE))) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t n = cbSrc < 0 ? std::strlen(src) + 1 : size_t(cbSrc);
  bool strict = flags & MB_ERR_INVALID_CHARS;
  size_t count = 0;
  bool overflow = false;
  bool ok = DecodeAll(page, src, n, strict, [&](WCHAR c) {
    if (cchDst > 0) {
      if (count < size_t(cchDst))
        dst[count] = c;
      else
        overflow = true;
    }
    // Counting goes on past the end of the buffer, so bad input beyond it is still found and is
    // reported ahead of the short buffer.
    ++count;
  });
  if (!ok) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (overflow) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return int(count);
}

int WideCharToMultiByte(UINT cp, DWORD flags, LPCWSTR src, int cchSrc, LPSTR dst, int cbDst, LPCSTR defaultChar,
                        LPBOOL usedDefaultChar) {
  Page page = Resolve(cp);
  if (page == Page::kInvalid || !src || cchSrc == 0 || cchSrc < -1 || cbDst < 0 || (cbDst > 0 && !dst) ||
      (dst && static_cast<const void*>(src) == static_cast<const void*>(dst))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (page == Page::kUtf8) {
    if (flags & ~DWORD(WC_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    if (defaultChar || usedDefaultChar) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  } else if (flags & ~DWORD(WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR |
                             WC_NO_BEST_FIT_CHARS)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t n = 0;
  if (cchSrc < 0) {
    while (src[n]) ++n;
    ++n;
  } else {
    n = size_t(cchSrc);
  }
  size_t count = 0;
  bool overflow = false;
  auto put = [&](char c) {
    if (cbDst > 0) {
      if (count < size_t(cbDst))
        dst[count] = c;
      else
        overflow = true;
    }
    ++count;
  };
  if (page == Page::kUtf8) {
    if (!EncodeUtf8(src, n, flags & WC_ERR_INVALID_CHARS, put)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    bool used = false;
    EncodeSingleByte(page, src, n, defaultChar ? defaultChar[0] : '?', &used, put);
    // Written before the overflow check, so the caller gets this answer even when the call fails
    // for lack of room.
    if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
  }
  if (overflow) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return int(count);
}

UINT GetACP() { return CP_WINDOWS_1252; }
UINT GetOEMCP() { return 437; }
BOOL IsValidCodePage(UINT cp) {
  // The first three are selectors that stand for a page rather than numbers of one, so they are
  // refused although Resolve accepts them.
  return cp != CP_ACP && cp != CP_OEMCP && cp != CP_THREAD_ACP && Resolve(cp) != Page::kInvalid;
}
BOOL IsDBCSLeadByte(BYTE) { return FALSE; }
BOOL IsDBCSLeadByteEx(UINT cp, BYTE) {
  if (Resolve(cp) == Page::kInvalid) SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

namespace cvx::base {

std::u16string Utf8ToWide(std::string_view s) {
  std::u16string out;
  // Enough for the whole result: no UTF-8 sequence yields more UTF-16 units than it has bytes, and
  // an ill-formed one takes at least one byte.
  out.reserve(s.size());
  DecodeAll(Page::kUtf8, s.data(), s.size(), false, [&](WCHAR c) { out.push_back(c); });
  return out;
}

std::string WideToUtf8(std::u16string_view s) {
  std::string out;
  // Exact for ASCII; other text makes the string grow, up to three bytes per unit.
  out.reserve(s.size());
  EncodeUtf8(s.data(), s.size(), false, [&](char c) { out.push_back(c); });
  return out;
}

std::u16string AnsiToWide(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  DecodeAll(Page::kAnsi1252, s.data(), s.size(), false, [&](WCHAR c) { out.push_back(c); });
  return out;
}

std::string WideToAnsi(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  bool used = false;
  EncodeSingleByte(Page::kAnsi1252, s.data(), s.size(), '?', &used, [&](char c) { out.push_back(c); });
  return out;
}

}  // namespace cvx::base
