// Scans over raster rows a machine word or a vector at a time, for the row
// compressors and codecs: the end of a run of equal bytes or pixel words,
// the first place where a row differs from its seed row, and the end of a
// stretch of zero bytes at the end of a row. None of them reads outside
// [i, n) of the rows it is given.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define CVX_ROWSCAN_AVX2 1
#endif

#include "platform/base/wintypes.h"

namespace rowscan {

inline uint64_t Load64(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Index of the lowest byte of x that is not zero (x != 0).
inline DWORD LowByte(uint64_t x) { return DWORD(std::countr_zero(x)) >> 3; }

#if defined(__SSE2__)
inline __m128i Load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
// Bit k set where byte k of a equals byte k of b.
inline unsigned EqualBytes(__m128i a, __m128i b) { return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))); }
inline unsigned EqualWords(__m128i a, __m128i b) { return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi32(a, b))); }
#endif

#if defined(CVX_ROWSCAN_AVX2)
// Long stretches are scanned 32 bytes at a time where the processor can.
inline bool HasWideVectors() {
  static const bool s_f = __builtin_cpu_supports("avx2");
  return s_f;
}

__attribute__((target("avx2"))) inline DWORD ByteRunEndWide(const BYTE* p, DWORD i, DWORD n, BYTE v) {
  const __m256i vv = _mm256_set1_epi8(char(v));
  while (i + 64 <= n) {
    const __m256i e0 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), vv);
    const __m256i e1 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32)), vv);
    const unsigned m = unsigned(_mm256_movemask_epi8(_mm256_and_si256(e0, e1)));
    if (m != 0xFFFFFFFFu) {
      const unsigned m0 = unsigned(_mm256_movemask_epi8(e0));
      if (m0 != 0xFFFFFFFFu) return i + DWORD(std::countr_zero(~m0));
      return i + 32 + DWORD(std::countr_zero(~unsigned(_mm256_movemask_epi8(e1))));
    }
    i += 64;
  }
  while (i < n && p[i] == v) ++i;
  return i;
}

__attribute__((target("avx2"))) inline DWORD FirstByteDiffWide(const BYTE* a, const BYTE* b, DWORD i, DWORD n) {
  while (i + 64 <= n) {
    const __m256i e0 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)));
    const __m256i e1 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i + 32)),
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + 32)));
    const unsigned m = unsigned(_mm256_movemask_epi8(_mm256_and_si256(e0, e1)));
    if (m != 0xFFFFFFFFu) {
      const unsigned m0 = unsigned(_mm256_movemask_epi8(e0));
      if (m0 != 0xFFFFFFFFu) return i + DWORD(std::countr_zero(~m0));
      return i + 32 + DWORD(std::countr_zero(~unsigned(_mm256_movemask_epi8(e1))));
    }
    i += 64;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Pixel words: a[k] != b[k], and p[k] != v.
__attribute__((target("avx2"))) inline DWORD FirstWordDiffWide(const DWORD* a, const DWORD* b, DWORD i, DWORD n) {
  while (i + 16 <= n) {
    const __m256i e0 = _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)));
    const __m256i e1 = _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i + 8)),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + 8)));
    const unsigned m = unsigned(_mm256_movemask_epi8(_mm256_and_si256(e0, e1)));
    if (m != 0xFFFFFFFFu) {
      const unsigned m0 = unsigned(_mm256_movemask_epi8(e0));
      if (m0 != 0xFFFFFFFFu) return i + (DWORD(std::countr_zero(~m0)) >> 2);
      return i + 8 + (DWORD(std::countr_zero(~unsigned(_mm256_movemask_epi8(e1)))) >> 2);
    }
    i += 16;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

__attribute__((target("avx2"))) inline DWORD WordRunEndWide(const DWORD* p, DWORD i, DWORD n, DWORD v) {
  const __m256i vv = _mm256_set1_epi32(int(v));
  while (i + 16 <= n) {
    const __m256i e0 = _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), vv);
    const __m256i e1 = _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 8)), vv);
    const unsigned m = unsigned(_mm256_movemask_epi8(_mm256_and_si256(e0, e1)));
    if (m != 0xFFFFFFFFu) {
      const unsigned m0 = unsigned(_mm256_movemask_epi8(e0));
      if (m0 != 0xFFFFFFFFu) return i + (DWORD(std::countr_zero(~m0)) >> 2);
      return i + 8 + (DWORD(std::countr_zero(~unsigned(_mm256_movemask_epi8(e1)))) >> 2);
    }
    i += 16;
  }
  while (i < n && p[i] == v) ++i;
  return i;
}

// Bit k set where p[at + k] starts three equal bytes (k < 32).
__attribute__((target("avx2"))) inline unsigned TriplesWide(const BYTE* p, DWORD at) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 1));
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 2));
  return unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, b), _mm256_cmpeq_epi8(b, c))));
}

// limit - i >= 32.
__attribute__((target("avx2"))) inline DWORD FirstTripleWide(const BYTE* p, DWORD i, DWORD limit) {
  const auto triples = [p](DWORD at) { return TriplesWide(p, at); };
  while (i + 32 <= limit) {
    const unsigned m = triples(i);
    if (m != 0) return i + DWORD(std::countr_zero(m));
    i += 32;
  }
  if (i < limit) {
    // The last 32 positions once more, counting those from i on.
    const DWORD at = limit - 32;
    const unsigned m = triples(at) & (~0u << (i - at));
    if (m != 0) return at + DWORD(std::countr_zero(m));
  }
  return limit;
}
#endif

// The first k in [i, n) with p[k] != v, or n.
inline DWORD ByteRunEnd(const BYTE* p, DWORD i, DWORD n, BYTE v) {
  const uint64_t pattern = 0x0101010101010101ull * v;
  if (i + 8 <= n) {
    // Short runs end within the first word.
    const uint64_t x = Load64(p + i) ^ pattern;
    if (x != 0) return i + LowByte(x);
    i += 8;
#if defined(CVX_ROWSCAN_AVX2)
    if (n - i >= 128 && HasWideVectors()) return ByteRunEndWide(p, i, n, v);
#endif
#if defined(__SSE2__)
    const __m128i vv = _mm_set1_epi8(char(v));
    while (i + 32 <= n) {
      const unsigned m0 = EqualBytes(Load128(p + i), vv), m1 = EqualBytes(Load128(p + i + 16), vv);
      if ((m0 & m1) != 0xFFFF) {
        if (m0 != 0xFFFF) return i + DWORD(std::countr_zero(~m0));
        return i + 16 + DWORD(std::countr_zero(~m1));
      }
      i += 32;
    }
#endif
    while (i + 8 <= n) {
      const uint64_t y = Load64(p + i) ^ pattern;
      if (y != 0) return i + LowByte(y);
      i += 8;
    }
  }
  while (i < n && p[i] == v) ++i;
  return i;
}

// The first k in [i, n) with a[k] != b[k], or n.
inline DWORD FirstByteDiff(const BYTE* a, const BYTE* b, DWORD i, DWORD n) {
  if (i + 8 <= n) {
    const uint64_t x = Load64(a + i) ^ Load64(b + i);
    if (x != 0) return i + LowByte(x);
    i += 8;
#if defined(CVX_ROWSCAN_AVX2)
    if (n - i >= 128 && HasWideVectors()) return FirstByteDiffWide(a, b, i, n);
#endif
#if defined(__SSE2__)
    while (i + 32 <= n) {
      const unsigned m0 = EqualBytes(Load128(a + i), Load128(b + i));
      const unsigned m1 = EqualBytes(Load128(a + i + 16), Load128(b + i + 16));
      if ((m0 & m1) != 0xFFFF) {
        if (m0 != 0xFFFF) return i + DWORD(std::countr_zero(~m0));
        return i + 16 + DWORD(std::countr_zero(~m1));
      }
      i += 32;
    }
#endif
    while (i + 8 <= n) {
      const uint64_t y = Load64(a + i) ^ Load64(b + i);
      if (y != 0) return i + LowByte(y);
      i += 8;
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The number of leading bytes, at most `cap` (<= 8), of [i, n) in which a and
// b differ.
inline DWORD CountDiffering(const BYTE* a, const BYTE* b, DWORD i, DWORD n, DWORD cap) {
  if (i + 8 <= n) {
    const uint64_t x = Load64(a + i) ^ Load64(b + i);
    // Lowest zero byte of x: exact for the lowest one, which is all we use.
    const uint64_t zero = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
    const DWORD k = zero == 0 ? 8 : LowByte(zero);
    return k < cap ? k : cap;
  }
  DWORD k = 0;
  while (k < cap && i + k < n && a[i + k] != b[i + k]) ++k;
  return k;
}

// n minus the number of zero bytes at the end of p[0, n).
inline DWORD TrimZeroTail(const BYTE* p, DWORD n) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (n >= 16) {
    const unsigned m = EqualBytes(Load128(p + n - 16), zero);
    if (m != 0xFFFF) return n - DWORD(std::countl_zero(~m << 16));
    n -= 16;
  }
#endif
  while (n >= 8) {
    const uint64_t x = Load64(p + n - 8);
    if (x != 0) return n - (DWORD(std::countl_zero(x)) >> 3);
    n -= 8;
  }
  while (n > 0 && p[n - 1] == 0) --n;
  return n;
}

// The first k in [i, n) with p[k] != v, or n, over pixel words.
inline DWORD WordRunEnd(const DWORD* p, DWORD i, DWORD n, DWORD v) {
  if (i + 2 <= n) {
    const uint64_t x = Load64(p + i) ^ (uint64_t(v) << 32 | v);
    if (x != 0) return i + (LowByte(x) >> 2);
    i += 2;
#if defined(CVX_ROWSCAN_AVX2)
    if (n - i >= 32 && HasWideVectors()) return WordRunEndWide(p, i, n, v);
#endif
#if defined(__SSE2__)
    const __m128i vv = _mm_set1_epi32(int(v));
    while (i + 8 <= n) {
      const unsigned m0 = EqualWords(Load128(p + i), vv), m1 = EqualWords(Load128(p + i + 4), vv);
      if ((m0 & m1) != 0xFFFF) {
        if (m0 != 0xFFFF) return i + (DWORD(std::countr_zero(~m0)) >> 2);
        return i + 4 + (DWORD(std::countr_zero(~m1)) >> 2);
      }
      i += 8;
    }
#endif
  }
  while (i < n && p[i] == v) ++i;
  return i;
}

// The first k in [i, n) with a[k] != b[k], or n, over pixel words.
inline DWORD FirstWordDiff(const DWORD* a, const DWORD* b, DWORD i, DWORD n) {
  if (i + 2 <= n) {
    const uint64_t x = Load64(a + i) ^ Load64(b + i);
    if (x != 0) return i + (LowByte(x) >> 2);
    i += 2;
#if defined(CVX_ROWSCAN_AVX2)
    if (n - i >= 32 && HasWideVectors()) return FirstWordDiffWide(a, b, i, n);
#endif
#if defined(__SSE2__)
    while (i + 8 <= n) {
      const unsigned m0 = EqualWords(Load128(a + i), Load128(b + i));
      const unsigned m1 = EqualWords(Load128(a + i + 4), Load128(b + i + 4));
      if ((m0 & m1) != 0xFFFF) {
        if (m0 != 0xFFFF) return i + (DWORD(std::countr_zero(~m0)) >> 2);
        return i + 4 + (DWORD(std::countr_zero(~m1)) >> 2);
      }
      i += 8;
    }
#endif
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The end of a literal stretch of pixel words starting at i: the first k in
// [i, last) with r[k] == s[k], or with r[k] == r[k + 1] where k + 1 < last;
// `last` when there is none.
inline DWORD LiteralEnd(const DWORD* r, const DWORD* s, DWORD i, DWORD last) {
#if defined(__SSE2__)
  while (i + 4 < last) {
    const __m128i v = Load128(r + i);
    const unsigned m = EqualWords(v, Load128(r + i + 1)) | EqualWords(v, Load128(s + i));
    if (m != 0) return i + (DWORD(std::countr_zero(m)) >> 2);
    i += 4;
  }
#endif
  for (; i < last; ++i)
    if ((i + 1 < last && r[i] == r[i + 1]) || r[i] == s[i]) return i;
  return last;
}

// The first k in [i, limit) (limit + 2 <= n) where p[k] == p[k + 1] == p[k + 2],
// or limit.
inline DWORD FirstTriple(const BYTE* p, DWORD i, DWORD limit) {
#if defined(__SSE2__)
  if (i + 16 <= limit) {
    auto triples = [p](DWORD at) {
      const __m128i a = Load128(p + at), b = Load128(p + at + 1), c = Load128(p + at + 2);
      return unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c))));
    };
    // Literals in text are short: the first 16 positions decide most.
    const unsigned first = triples(i);
    if (first != 0) return i + DWORD(std::countr_zero(first));
    i += 16;
#if defined(CVX_ROWSCAN_AVX2)
    if (i + 48 <= limit && HasWideVectors()) return FirstTripleWide(p, i, limit);
#endif
    while (i + 16 <= limit) {
      const unsigned m = triples(i);
      if (m != 0) return i + DWORD(std::countr_zero(m));
      i += 16;
    }
    if (i < limit) {
      // The last 16 positions once more, counting those from i on.
      const DWORD at = limit - 16;
      const unsigned m = triples(at) & (~0u << (i - at));
      if (m != 0) return at + DWORD(std::countr_zero(m));
    }
    return limit;
  }
#endif
  for (; i < limit; ++i)
    if (p[i] == p[i + 1] && p[i] == p[i + 2]) return i;
  return limit;
}

// The first k in [i, n) where a[k] != v or b[k] != v, or n.
inline DWORD FirstEitherNot(const DWORD* a, const DWORD* b, DWORD i, DWORD n, DWORD v) {
#if defined(__SSE2__)
  const __m128i vv = _mm_set1_epi32(int(v));
  while (i + 4 <= n) {
    const unsigned m = EqualWords(Load128(a + i), vv) & EqualWords(Load128(b + i), vv);
    if (m != 0xFFFF) return i + (DWORD(std::countr_zero(~m)) >> 2);
    i += 4;
  }
#endif
  while (i < n && a[i] == v && b[i] == v) ++i;
  return i;
}

// The first k in [i, n) where a[k] != 0 and b[k] != 0, or n.
inline DWORD FirstBothNonZero(const DWORD* a, const DWORD* b, DWORD i, DWORD n) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (i + 4 <= n) {
    const unsigned m = EqualWords(Load128(a + i), zero) | EqualWords(Load128(b + i), zero);
    if (m != 0xFFFF) return i + (DWORD(std::countr_zero(~m)) >> 2);
    i += 4;
  }
#endif
  while (i < n && (a[i] == 0 || b[i] == 0)) ++i;
  return i;
}

// The first k in [i, n) where p[k] & mask is not zero, or n.
inline DWORD FirstMasked(const DWORD* p, DWORD i, DWORD n, DWORD mask) {
#if defined(__SSE2__)
  const __m128i mm = _mm_set1_epi32(int(mask)), zero = _mm_setzero_si128();
  while (i + 4 <= n) {
    const unsigned m = EqualWords(_mm_and_si128(Load128(p + i), mm), zero);
    if (m != 0xFFFF) return i + (DWORD(std::countr_zero(~m)) >> 2);
    i += 4;
  }
#endif
  while (i < n && (p[i] & mask) == 0) ++i;
  return i;
}

// Bit k set where p[at + k] == p[at + k + 1], k < 64; reads p[at, at + 65).
inline uint64_t EqualNeighbours64(const BYTE* p, DWORD at) {
#if defined(__SSE2__)
  uint64_t m = 0;
  for (int j = 0; j < 4; ++j)
    m |= uint64_t(EqualBytes(Load128(p + at + 16 * j), Load128(p + at + 16 * j + 1))) << (16 * j);
  return m;
#else
  uint64_t m = 0;
  for (DWORD k = 0; k < 64; ++k) m |= uint64_t(p[at + k] == p[at + k + 1]) << k;
  return m;
#endif
}

// p[from, to) = 0, inline: the stretches are mostly short, where a call to
// the library's fill costs more than the stores.
inline void ZeroWords(DWORD* p, DWORD from, DWORD to) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; from + 4 <= to; from += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + from), zero);
#endif
  for (; from < to; ++from) p[from] = 0;
}

}  // namespace rowscan
