#include "commonrenderextn/render/rowcompress.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "commonrenderextn/imaging/commandwords.h"
#include "commonrenderextn/imaging/pixelformat.h"
#include "commonrenderextn/imaging/rowscan.h"

// The compressors measure each run or stretch with a word-wide scan and split
// it at the format's caps afterwards; the output is the same as splitting
// while scanning byte by byte.

namespace {

// Copies len bytes; up to 16 as one block when `room` says that 16 bytes can
// be read at pbFrom and written at pbTo.
inline void CopyShort(BYTE* pbTo, const BYTE* pbFrom, DWORD len, bool room) {
  if (room && len <= 16) {
    BYTE block[16];
    std::memcpy(block, pbFrom, 16);
    std::memcpy(pbTo, block, 16);
  } else {
    std::memcpy(pbTo, pbFrom, len);
  }
}

// Writes the extension bytes of a count or offset of v past its field:
// 255 for every full 255, then the rest.
inline BYTE* PutExtension(BYTE* o, DWORD v) {
  while (v >= 255) {
    *o++ = 255;
    v -= 255;
  }
  *o++ = BYTE(v);
  return o;
}

#if defined(CVX_ROWSCAN_AVX2)
// Masks of equal neighbours (rowscan::EqualNeighbours64) from `at` while 65
// bytes up to `limit` can be read, at most `words`; returns how many.
__attribute__((target("avx2"), flatten)) DWORD PairWordsWide(const BYTE* p, DWORD at, DWORD limit, uint64_t* out,
                                                             DWORD words) {
  DWORD j = 0;
  for (; j < words && at + 65 <= limit; ++j, at += 64) out[j] = rowscan::EqualNeighboursWide(p, at);
  return j;
}
#endif

// Masks of equal neighbours for `words` words from `at`: bit k of out[j] is
// set where p[b] == p[b + 1] and b + 1 < n, b = at + 64 j + k.
void PairWords(const BYTE* p, DWORD at, DWORD n, uint64_t* out, DWORD words) {
  DWORD j = 0;
#if defined(CVX_ROWSCAN_AVX2)
  if (rowscan::HasWideVectors()) j = PairWordsWide(p, at, n, out, words);
#endif
  for (; j < words; ++j) {
    const DWORD from = at + 64 * j;
    uint64_t m = 0;
    if (from + 65 <= n)
      m = rowscan::EqualNeighbours64(p, from);
    else
      for (DWORD k = 0; k < 64 && from + k + 1 < n; ++k) m |= uint64_t(p[from + k] == p[from + k + 1]) << k;
    out[j] = m;
  }
}

}  // namespace

// ---- method 1

// A run ends at the next byte that differs from the one after it, read from
// masks of equal neighbours a few words at a time (runs in text are a few
// bytes long); a run that goes on past the window is measured by the vector
// scan.
INT ICompressRunLength(const BYTE* pbRow, DWORD n, BYTE* pbOut, DWORD* pdwUsed) {
  constexpr DWORD kWindow = 4;
  uint64_t pairs[kWindow];
  DWORD base = 0;   // the byte of bit 0 of pairs[0]
  DWORD limit = 0;  // the end of the window
  DWORD words = 0;
  DWORD w = 0;
  uint64_t d = 0;  // the run ends of word w from i on; 0: to be looked up
  DWORD o = 0;
  DWORD i = 0;
  while (i < n) {
    const BYTE b = pbRow[i];
    DWORD run = 1;
    if (i + 1 < n && pbRow[i + 1] != b) {
#if defined(__SSE2__)
      // Busy stretches (photographs): up to sixteen bytes, each unlike the
      // one after it, are as many pairs (0, byte), written by one interleave
      // while all 32 bytes fit below n (so that the method cannot give up at
      // any of them).
      if (i + 17 <= n && o + 32 <= n) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pbRow + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pbRow + i + 1));
        const DWORD equal = DWORD(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
        const DWORD singles = DWORD(std::countr_zero(equal | 0x10000u));  // 1 at least
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pbOut + o), _mm_unpacklo_epi8(zero, x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pbOut + o + 16), _mm_unpackhi_epi8(zero, x));
        i += singles;
        o += 2 * singles;
        d = 0;  // the run ends in hand are behind
        continue;
      }
#endif
      // Single bytes, common in busy rows, by a compare: off the masks'
      // load-to-index latency. Bit i is the lowest of d when d is set.
      d &= d - 1;
    } else {
      if (d == 0) {
        if (i >= limit) {
          base = i & ~63u;
          words = std::min<DWORD>(kWindow, (n - base + 63) >> 6);
          PairWords(pbRow, base, n, pairs, words);
          limit = base + 64 * words;
        }
        // Bits of the last byte and past it are clear: a run ends there at
        // the latest.
        w = (i - base) >> 6;
        d = ~pairs[w] & (~0ull << (i & 63));
        while (d == 0 && ++w < words) d = ~pairs[w];
      }
      if (d != 0) {
        // The run after it ends at the next bit.
        run = base + 64 * w + DWORD(std::countr_zero(d)) + 1 - i;
        d &= d - 1;
      } else {
        run = rowscan::ByteRunEnd(pbRow, limit, n, b) - i;
      }
    }
    // Four full pairs at a time while all four fit.
    const uint64_t fourPairs = 0x0001000100010001ull * (0xFFu | DWORD(b) << 8);
    while (run > 4 * 256 && o + 6 < n) {
      std::memcpy(pbOut + o, &fourPairs, 8);
      o += 8;
      i += 4 * 256;
      run -= 4 * 256;
    }
    for (;;) {
      if (o >= n) {
        if (pdwUsed != nullptr) *pdwUsed = i;
        return INT(n + 1);
      }
      const DWORD part = run < 256 ? run : 256;
      pbOut[o++] = BYTE(part - 1);
      pbOut[o++] = b;
      i += part;
      run -= part;
      if (run == 0) break;
    }
  }
  if (pdwUsed != nullptr) *pdwUsed = n;
  return INT(o);
}

// ---- method 2

namespace {

// Bit masks over a row's bytes up to `end`: bit k % 64 of word k / 64 is set
// where p[k] == p[k + 1] and k + 1 < end. Words are worked out a few at a
// time when first asked for; the encoder asks for words in rising order
// (from the first word of each request), so a stretch it skipped by a
// vector scan is never worked out.
class CPairMasks {
 public:
  static constexpr DWORD kStackWords = 260;

  CPairMasks(const BYTE* p, DWORD n, DWORD end) : m_p(p), m_n(n), m_end(end), m_cWords((end >> 6) + 8) {
    m_pw = m_aw;
    if (m_cWords > kStackWords) {
      m_heap.reset(new (std::nothrow) uint64_t[m_cWords]);
      m_pw = m_heap.get();
    }
  }
  bool FOk() const { return m_pw != nullptr; }
  // Whether words up to wLast are worked out already.
  bool FHave(DWORD wLast) const { return wLast < m_hi; }

  uint64_t Pairs(DWORD w) {
    VEnsure(w, w);
    return m_pw[w];
  }
  // Bits [from, from + 128) of the mask of positions that start three equal
  // bytes.
  void Triples128(DWORD from, uint64_t* pLow, uint64_t* pHigh) {
    const DWORD w = from >> 6, s = from & 63;
    VEnsure(w, w + 3);
    const uint64_t* m = m_pw + w;
    const uint64_t t0 = m[0] & (m[0] >> 1 | m[1] << 63);
    const uint64_t t1 = m[1] & (m[1] >> 1 | m[2] << 63);
    const uint64_t t2 = m[2] & (m[2] >> 1 | m[3] << 63);
    if (s == 0) {
      *pLow = t0;
      *pHigh = t1;
    } else {
      *pLow = t0 >> s | t1 << (64 - s);
      *pHigh = t1 >> s | t2 << (64 - s);
    }
  }

 private:
  static constexpr DWORD kChunk = 4;

  void VEnsure(DWORD wFirst, DWORD wLast) {
    if (wLast >= m_hi) VFill(wFirst, wLast);
  }
  __attribute__((noinline)) void VFill(DWORD wFirst, DWORD wLast) {
    DWORD w = std::max(m_hi, wFirst);
    m_hi = std::min(std::max(w + kChunk, wLast + 1), m_cWords);
    DWORD at = w * 64;
#if defined(CVX_ROWSCAN_AVX2)
    if (rowscan::HasWideVectors()) {
      const DWORD j = PairWordsWide(m_p, at, std::min(m_n, m_end), m_pw + w, m_hi - w);
      w += j;
      at += 64 * j;
    }
#endif
    for (; w < m_hi; ++w, at += 64) {
      uint64_t m = 0;
      if (at + 65 <= m_n)
        m = rowscan::EqualNeighbours64(m_p, at);
      else
        for (DWORD k = 0; k < 64 && at + k + 1 < m_n; ++k) m |= uint64_t(m_p[at + k] == m_p[at + k + 1]) << k;
      m_pw[w] = m & ValidBits(at);
    }
  }
  // The bits of the word at `at` that stand for k + 1 < end.
  uint64_t ValidBits(DWORD at) const {
    if (at + 65 <= m_end) return ~0ull;
    if (at + 1 >= m_end) return 0;
    return (1ull << (m_end - 1 - at)) - 1;
  }
  const BYTE* m_p;
  DWORD m_n, m_end;
  DWORD m_cWords;
  DWORD m_hi = 0;  // words below it are worked out (or were skipped)
  uint64_t* m_pw;
  std::unique_ptr<uint64_t[]> m_heap;
  uint64_t m_aw[kStackWords];
};

// Busy stretches: literals of up to 128 bytes written one after the other
// while the next byte differs from its neighbour, a whole literal is left
// before the last two bytes of the data (a literal ends in front of three
// equal bytes, looked at a vector at a time) and it fits below n with its
// header. Each vector is stored as it is looked at; what lies past the end
// of a shorter literal is overwritten by what follows. Returns where the
// stretch ends; *po is the output position.
constexpr DWORD kLiteralMax = 128;

#if defined(__SSE2__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// *pt: byte k set where p[at + k] starts three equal bytes.
template <class V>
CVX_SCAN_INLINE void TripleStartsV(const BYTE* p, DWORD at, typename V::T* pt) {
  const typename V::T a = V::Load(p + at), b = V::Load(p + at + 1), c = V::Load(p + at + 2);
  *pt = V::And(V::Same(a, b, BYTE{}), V::Same(b, c, BYTE{}));
}

template <class V>
CVX_SCAN_INLINE DWORD PackLiteralsV(const BYTE* p, DWORD i, DWORD end, BYTE* out, DWORD* po, DWORD n) {
  constexpr DWORD kVectors = kLiteralMax / V::kBytes;
  DWORD o = *po;
  while (i + kLiteralMax + 2 <= end && o + kLiteralMax + 1 < n && p[i] != p[i + 1]) {
    // The first vector alone: literals in text are short. p[i] starts no
    // triple (p[i] != p[i + 1]).
    V::Store(out + o + 1, V::Load(p + i));
    DWORD len = kLiteralMax;
    typename V::T t[kVectors];
    TripleStartsV<V>(p, i, &t[0]);
    const unsigned first = V::Bits(t[0]);
    if (first != 0) {
      len = DWORD(std::countr_zero(first));
    } else {
      // The others with one test for all of them.
      TripleStartsV<V>(p, i + V::kBytes, &t[1]);
      typename V::T any = t[1];
      V::Store(out + o + 1 + V::kBytes, V::Load(p + i + V::kBytes));
      for (DWORD k = 2; k < kVectors; ++k) {
        TripleStartsV<V>(p, i + k * V::kBytes, &t[k]);
        V::Store(out + o + 1 + k * V::kBytes, V::Load(p + i + k * V::kBytes));
        any = V::Or(any, t[k]);
      }
      if (V::Bits(any) != 0) {
        DWORD k = 1;
        while (V::Bits(t[k]) == 0) ++k;
        len = k * V::kBytes + DWORD(std::countr_zero(V::Bits(t[k])));
      }
    }
    out[o] = BYTE(len - 1);
    o += len + 1;
    i += len;
  }
  *po = o;
  return i;
}
#pragma GCC diagnostic pop

#if defined(CVX_ROWSCAN_AVX2)
__attribute__((target("avx2"), flatten)) DWORD PackLiteralsWide(const BYTE* p, DWORD i, DWORD end, BYTE* out,
                                                                 DWORD* po, DWORD n) {
  return PackLiteralsV<rowscan::V32>(p, i, end, out, po, n);
}
#endif

// Kept out of line: the run loop of the encoder keeps its registers.
__attribute__((noinline)) DWORD PackLiterals(const BYTE* p, DWORD i, DWORD end, BYTE* out, DWORD* po, DWORD n,
                                             bool wide) {
#if defined(CVX_ROWSCAN_AVX2)
  if (wide) return PackLiteralsWide(p, i, end, out, po, n);
#else
  (void)wide;
#endif
  return PackLiteralsV<rowscan::V16>(p, i, end, out, po, n);
}
#endif

}  // namespace

// Runs are classified from the pair masks: a run ends at the first clear bit
// from its start; runs that leave their first word are the long stretches of
// blank rows. Literals are measured and copied a vector at a time
// (PackLiterals), or from the triple mask near the end of the row and of the
// output.
INT ICompressPackBits(const BYTE* pbRow, DWORD n, BYTE* pbOut, DWORD* pdwUsed) {
  const DWORD end = rowscan::TrimZeroTail(pbRow, n);
  CPairMasks masks(pbRow, n, end);
  DWORD o = 0;
  DWORD i = 0;
  auto giveUp = [&]() {
    if (pdwUsed != nullptr) *pdwUsed = i;
    return INT(n + 1);
  };
  if (!masks.FOk()) return giveUp();  // no memory for a very long row: sent as it is
#if defined(CVX_ROWSCAN_AVX2)
  const bool wide = rowscan::HasWideVectors();
#elif defined(__SSE2__)
  const bool wide = false;
#endif
  while (i < end) {
    DWORD w = i >> 6;
    // A literal is found by a compare, without working out masks.
    if (i + 1 < end && pbRow[i] == pbRow[i + 1]) {
      uint64_t z = ~masks.Pairs(w) & (~0ull << (i & 63));
      // Repeats: a run ends at the next clear bit. Runs of 2 to 128 bytes,
      // the common case, are written one after the other while the masks
      // show them.
      DWORD run;
      for (;;) {
        if (z == 0) {
          // The run leaves its word: the next word, or the vector scan for
          // a long one.
          z = ~masks.Pairs(++w);
          if (z == 0) {
            const DWORD e = rowscan::ByteRunEnd(pbRow, (w + 1) << 6, end, pbRow[i]) - 1;
            w = e >> 6;
            z = ~masks.Pairs(w) & (~0ull << (e & 63));
          }
        }
        const DWORD e = (w << 6) + DWORD(std::countr_zero(z));
        run = e + 1 - i;
        if (run > 128 || o + 2 >= n) break;
        pbOut[o] = BYTE(257 - run);
        pbOut[o + 1] = pbRow[i];
        o += 2;
        i = e + 1;
        z &= z - 1;
        if (i >= end) break;
        if (z == 0) {
          w = i >> 6;
          z = ~masks.Pairs(w) & (~0ull << (i & 63));
        }
        // A byte that is a boundary itself starts a literal.
        if ((z >> (i & 63) & 1) != 0) {
          run = 0;
          break;
        }
      }
      if (run == 0 || i >= end) continue;
      // A long run, split into parts of at most 128.
      const uint64_t fourParts = 0x0001000100010001ull * (0x81u | DWORD(pbRow[i]) << 8);
      while (run >= 4 * 128 && o + 8 < n) {
        std::memcpy(pbOut + o, &fourParts, 8);
        o += 8;
        i += 4 * 128;
        run -= 4 * 128;
      }
      while (run >= 2) {
        const DWORD part = run < 128 ? run : 128;
        if (o + 2 >= n) return giveUp();
        pbOut[o++] = BYTE(-INT(part - 1));
        pbOut[o++] = pbRow[i];
        i += part;
        run -= part;
      }
      // A byte left over differs from the next one: the loop takes it as
      // the start of a literal.
      continue;
    }
#if defined(__SSE2__)
    if (i + kLiteralMax + 2 <= end && o + kLiteralMax + 1 < n) {
      i = PackLiterals(pbRow, i, end, pbOut, &o, n, wide);
      continue;
    }
#endif
    // Near the end: a literal ends in front of a byte that starts three equal
    // bytes (the mask has none within two bytes of the end), or after 128
    // bytes.
    const DWORD cap = end - i < 128 ? end : i + 128;
    DWORD stop;
    if (!masks.FHave(((i + 1) >> 6) + 3)) {
      // Where no masks were needed so far (busy rows) the vector scan
      // measures the literal.
      const DWORD limit = cap + 2 <= end ? cap : (end >= 2 ? end - 2 : 0);
      stop = i + 1 < limit ? rowscan::FirstTriple(pbRow, i + 1, limit) : limit;
      if (stop >= limit) stop = cap;
    } else {
      uint64_t low, high;
      masks.Triples128(i + 1, &low, &high);
      stop = low != 0    ? i + 1 + DWORD(std::countr_zero(low))
             : high != 0 ? i + 65 + DWORD(std::countr_zero(high))
                         : cap;
      stop = std::min(stop, cap);
    }
    const DWORD len = stop - i;
    if (o + 1 + len >= n) return giveUp();
    pbOut[o++] = BYTE(len - 1);
    CopyShort(pbOut + o, pbRow + i, len, o + 16 <= n && i + 16 <= n);
    o += len;
    i += len;
  }
  if (pdwUsed != nullptr) *pdwUsed = n;
  return INT(o);
}

// ---- method 3

// Where the row differs from the seed is read from masks of a few words at a
// time: a stretch of differing bytes starts at a set bit and ends at the next
// clear one (or, past the window, where the bytes agree again), and is sent
// as commands of 8 bytes and one for the rest. A window without any
// difference is skipped by the vector scan.
INT ICompressDeltaRow(const BYTE* pbRow, DWORD n, BYTE* pbOut, const BYTE* pbSeed, DWORD* pdwUsed) {
  constexpr DWORD kWindow = 4;
  uint64_t masks[kWindow];
  DWORD base = 0;   // the byte of bit 0 of masks[0]
  DWORD limit = 0;  // the end of the window
  DWORD words = 0;
  bool skip = false;
  DWORD w = 0;
  uint64_t d = 0;  // the bits of word w from i on; 0: to be looked up
  DWORD o = 0;
  DWORD i = 0;
  DWORD prevEnd = 0;
  auto giveUp = [&](DWORD at) {
    if (pdwUsed != nullptr) *pdwUsed = at;
    return INT(n + 1);
  };
  for (;;) {
    if (d == 0) {
      if (i >= limit) {
        if (skip) i = rowscan::FirstByteDiff(pbRow, pbSeed, i, n);
        if (i >= n) break;
        base = i & ~63u;
        words = std::min<DWORD>(kWindow, (n - base + 63) >> 6);
        rowscan::DifferingMasks(pbRow, pbSeed, base, n, masks, words);
        limit = base + 64 * words;
      }
      w = (i - base) >> 6;
      d = masks[w] & (~0ull << (i & 63));
      while (d == 0 && ++w < words) d = masks[w];
      skip = d == 0;
      if (skip) {
        i = limit;
        continue;
      }
    }
    // The stretch is the lowest group of set bits: adding its lowest bit
    // clears it and sets the bit of its end (none when it reaches the end
    // of the word). Bits of the word are clear from n on.
    const DWORD at0 = base + 64 * w;
    const DWORD start = at0 + DWORD(std::countr_zero(d));
    const uint64_t after = d + (d & (0 - d));
    DWORD end = at0 + DWORD(std::countr_zero(after));
    d &= after;
    if (after == 0) {
      // To the end of the word (d is 0 now: looked up again from the end):
      // on in the following words, or past the window.
      while (++w < words && masks[w] == ~0ull) end += 64;
      end = w < words ? end + DWORD(std::countr_zero(~masks[w])) : rowscan::FirstByteSame(pbRow, pbSeed, end, n);
    }
    i = end;

    // The first command carries the offset from the end of the one before.
    const DWORD offset = start - prevEnd;
    const DWORD extension = offset >= 31 ? (offset - 31) / 255 + 1 : 0;
    DWORD count = std::min<DWORD>(end - start, 8);
    if (o + 1 + extension + count >= n) return giveUp(start);
    pbOut[o] = BYTE((count - 1) << 5 | std::min<DWORD>(offset, 31));
    if (extension <= 1) {
      // Gaps in text vary: no branch on whether the offset takes a byte.
      pbOut[o + 1] = BYTE(offset - 31);
      o += 1 + extension;
    } else {
      o = DWORD(PutExtension(pbOut + o + 1, offset - 31) - pbOut);
    }
    DWORD at = start;
    if (o + 18 <= n && at + 16 <= n) {
      // Stretches of up to 16 bytes, most of them in text: a second command
      // is written whether or not there is one and counted only if there is.
      std::memcpy(pbOut + o, pbRow + at, 8);
      o += count;
      at += count;
      const DWORD rest = end - at;
      if (rest <= 8) {
        pbOut[o] = BYTE((rest - 1) << 5);
        std::memcpy(pbOut + o + 1, pbRow + at, 8);
        o += rest + (rest != 0);
        prevEnd = end;
        continue;
      }
      count = 8;
      pbOut[o++] = BYTE((count - 1) << 5);
    }
    for (;;) {
      if (o + 8 <= n + 1 && at + 8 <= n)
        std::memcpy(pbOut + o, pbRow + at, 8);
      else
        std::memcpy(pbOut + o, pbRow + at, count);
      o += count;
      at += count;
      if (at == end) break;
      count = std::min<DWORD>(end - at, 8);
      if (o + 1 + count >= n) return giveUp(at);
      pbOut[o++] = BYTE((count - 1) << 5);
    }
    prevEnd = end;
  }
  if (pdwUsed != nullptr) *pdwUsed = n;
  return INT(o);
}

// ---- method 10

namespace {

constexpr DWORD kWhite = 0xFFFFFE;  // stored pixels keep bit 0 of blue clear

inline int Red(DWORD v) { return int((v >> 16) & 0xFF); }
inline int Green(DWORD v) { return int((v >> 8) & 0xFF); }
inline int Blue(DWORD v) { return int(v & 0xFF); }

// Without branches: photo rows mix both forms at random. Three bytes are
// always stored (the output bound allows three for every pixel); the third
// is overwritten by what follows a 2-byte form.
inline BYTE* PutPixel(BYTE* o, DWORD v, DWORD seed) {
  const int dR = Red(v) - Red(seed), dG = Green(v) - Green(seed), dB = Blue(v) - Blue(seed);
  const bool near = unsigned(dR + 16) < 32 && unsigned(dG + 16) < 32 && unsigned(dB + 32) < 63;
  const DWORD delta = 0x8000 | (dR & 31) << 10 | (dG & 31) << 5 | ((dB >> 1) & 31);
  // Bytes in output order, first byte lowest.
  const DWORD twoBytes = (delta >> 8) | (delta & 0xFF) << 8;
  const DWORD threeBytes = ((v >> 17) & 0xFF) | ((v >> 9) & 0xFF) << 8 | ((v >> 1) & 0xFF) << 16;
  const DWORD bytes = near ? twoBytes : threeBytes;
  o[0] = BYTE(bytes);
  o[1] = BYTE(bytes >> 8);
  o[2] = BYTE(bytes >> 16);
  return o + (near ? 2 : 3);
}

#if defined(CVX_ROWSCAN_AVX2)
// Shuffle controls that pack the forms of four pixels one after the other:
// entry m has bit k set where pixel k takes the 3-byte form. A pixel's lane
// holds its 2-byte form in bytes 0 and 1 (sent high byte first) or its
// 3-byte form in bytes 0 to 2 (sent highest first).
struct PIXELPACK {
  alignas(16) BYTE abShuffle[16][16];
};

constexpr PIXELPACK MakePixelPack() {
  PIXELPACK t{};
  for (int m = 0; m < 16; ++m) {
    int o = 0;
    for (int k = 0; k < 4; ++k)
      for (int b = (m >> k & 1) ? 2 : 1; b >= 0; --b) t.abShuffle[m][o++] = BYTE(4 * k + b);
    while (o < 16) t.abShuffle[m][o++] = 0x80;
  }
  return t;
}

constexpr PIXELPACK g_pixelPack = MakePixelPack();

// Lane constants of PutEightPixels.
struct alignas(32) EIGHTPIXELCONSTANTS {
  DWORD adwLimitUp[8], adwLimitDown[8], adwFields[8], adwWeights1[8], adwWeights2[8], adwDeltaBit[8];
};
constexpr EIGHTPIXELCONSTANTS kEightPixels = {
    // The largest differences up and down that the 2-byte form takes: blue
    // 30 and 32, green and red 15 and 16 (the top byte is not looked at).
    {0xFF0F0F1E, 0xFF0F0F1E, 0xFF0F0F1E, 0xFF0F0F1E, 0xFF0F0F1E, 0xFF0F0F1E, 0xFF0F0F1E, 0xFF0F0F1E},
    {0xFF101020, 0xFF101020, 0xFF101020, 0xFF101020, 0xFF101020, 0xFF101020, 0xFF101020, 0xFF101020},
    // The bits of the differences that the 2-byte form keeps, and the
    // weights that put blue / 2, green and red at bits 0, 5 and 10: blue +
    // 64 green in the low half, red in the high one, then (low + 2048 high)
    // / 2.
    {0x001F1F3E, 0x001F1F3E, 0x001F1F3E, 0x001F1F3E, 0x001F1F3E, 0x001F1F3E, 0x001F1F3E, 0x001F1F3E},
    {0x00014001, 0x00014001, 0x00014001, 0x00014001, 0x00014001, 0x00014001, 0x00014001, 0x00014001},
    {0x08000001, 0x08000001, 0x08000001, 0x08000001, 0x08000001, 0x08000001, 0x08000001, 0x08000001},
    {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000},
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // as in rowscan.h
__attribute__((target("avx2"))) CVX_SCAN_INLINE __m256i Lanes(const DWORD* c) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(c));
}
#pragma GCC diagnostic pop

// The eight pixels r[0, 8) against s[0, 8): *pV the pixels, *pNear the
// lanes whose pixels take the 2-byte form (all bits set), and as the result
// that form's fields joined, times two (blue / 2, green and red at bits 1,
// 6 and 11).
__attribute__((target("avx2"))) CVX_SCAN_INLINE __m256i JoinedFields(const DWORD* r, const DWORD* s, __m256i* pV,
                                                                     __m256i* pNear) {
  // The constants are read where they lie: the compiler, knowing them,
  // would build some of them anew for every call.
  const EIGHTPIXELCONSTANTS* k = &kEightPixels;
  asm("" : "+r"(k));
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r));
  const __m256i seed = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
  // A pixel is near when no channel difference, up or down, is left over
  // once its limit is taken away.
  const __m256i over = _mm256_or_si256(_mm256_subs_epu8(_mm256_subs_epu8(v, seed), Lanes(k->adwLimitUp)),
                                       _mm256_subs_epu8(_mm256_subs_epu8(seed, v), Lanes(k->adwLimitDown)));
  *pNear = _mm256_cmpeq_epi32(over, _mm256_setzero_si256());
  *pV = v;
  // The low bits of the wrapped byte differences are those of the true ones.
  const __m256i fields = _mm256_and_si256(_mm256_sub_epi8(v, seed), Lanes(k->adwFields));
  return _mm256_madd_epi16(_mm256_maddubs_epi16(fields, Lanes(k->adwWeights1)), Lanes(k->adwWeights2));
}

// The forms of the eight pixels r[0, 8) against s[0, 8), one after the
// other, stored as 32 bytes at o; returns how many bytes the first `count`
// of them take.
__attribute__((target("avx2"))) inline DWORD PutEightPixels(BYTE* o, const DWORD* r, const DWORD* s, DWORD count) {
  const EIGHTPIXELCONSTANTS* k = &kEightPixels;
  asm("" : "+r"(k));
  __m256i v, near;
  const __m256i joined = JoinedFields(r, s, &v, &near);
  const __m256i delta = _mm256_or_si256(_mm256_srli_epi32(joined, 1), Lanes(k->adwDeltaBit));
  const __m256i forms = _mm256_blendv_epi8(_mm256_srli_epi32(v, 1), delta, near);
  const unsigned far = ~unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(near))) & 0xFF;
  const __m256i control =
      _mm256_set_m128i(_mm_load_si128(reinterpret_cast<const __m128i*>(g_pixelPack.abShuffle[far >> 4])),
                       _mm_load_si128(reinterpret_cast<const __m128i*>(g_pixelPack.abShuffle[far & 15])));
  const __m256i packed = _mm256_shuffle_epi8(forms, control);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(packed));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8 + std::popcount(far & 15)), _mm256_extracti128_si256(packed, 1));
  // Two bytes a pixel, three for the far ones among the first `count`.
  return 2 * count + DWORD(std::popcount(far & ((1u << count) - 1)));
}

// PutEightPixelsPacked and the word writer below are built for the parts
// of seedrow::HasBytePacking (CVX_PACK_TARGET).
using seedrow::HasBytePacking;

// Lane constants of PutEightPixelsPacked.
struct alignas(32) PACKCONSTANTS {
  // Lane bytes 2, 1, 0 in turn: a lane's form in the order it is sent.
  BYTE abReverse[32];
  // The bytes every form keeps, and the one the 3-byte form adds.
  DWORD adwFirstTwo[8], adwThird[8];
  // The 2-byte form's top bit, in lane byte 2.
  DWORD adwDeltaBit[8];
};
constexpr PACKCONSTANTS kPack = {
    {2, 1, 0, 0x80, 6, 5, 4, 0x80, 10, 9, 8, 0x80, 14, 13, 12, 0x80,
     2, 1, 0, 0x80, 6, 5, 4, 0x80, 10, 9, 8, 0x80, 14, 13, 12, 0x80},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
    {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000},
    {0x800000, 0x800000, 0x800000, 0x800000, 0x800000, 0x800000, 0x800000, 0x800000},
};

// The constants of PutEightPixelsPacked, held in vector registers.
struct PACKLANES {
  __m256i limitUp, limitDown, fieldBits, weights1, weights2, deltaBit, reverse, firstTwo, third;
};

// Loads them once for a loop that packs many pixels: the empty statements
// keep the compiler from building them anew where they are used (it knows
// their values).
__attribute__((target(CVX_PACK_TARGET))) inline void LoadPackLanes(PACKLANES* k) {
  k->limitUp = Lanes(kEightPixels.adwLimitUp);
  k->limitDown = Lanes(kEightPixels.adwLimitDown);
  k->fieldBits = Lanes(kEightPixels.adwFields);
  k->weights1 = Lanes(kEightPixels.adwWeights1);
  k->weights2 = Lanes(kEightPixels.adwWeights2);
  k->deltaBit = Lanes(kPack.adwDeltaBit);
  k->reverse = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPack.abReverse));
  k->firstTwo = Lanes(kPack.adwFirstTwo);
  k->third = Lanes(kPack.adwThird);
  asm("" : "+v"(k->limitUp), "+v"(k->limitDown), "+v"(k->fieldBits), "+v"(k->weights1), "+v"(k->weights2));
  asm("" : "+v"(k->deltaBit), "+v"(k->reverse), "+v"(k->firstTwo), "+v"(k->third));
}

// PutEightPixels with the forms packed by the processor under a byte mask
// in place of a shuffle looked up from which pixels are far: each lane
// holds its form in the order it is sent (the 2-byte form in bytes 0 and 1,
// byte 2 kept only for the 3-byte form), stored as 32 bytes at o. The near
// pixels are kept in a mask register, which the blends take as it is.
__attribute__((target(CVX_PACK_TARGET))) inline DWORD PutEightPixelsPacked(BYTE* o, const DWORD* r,
                                                                                   const DWORD* s, DWORD count,
                                                                                   const PACKLANES& k) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r));
  const __m256i seed = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
  // A pixel is near when no channel difference, up or down, is left over
  // once its limit is taken away.
  const __m256i over = _mm256_or_si256(_mm256_subs_epu8(_mm256_subs_epu8(v, seed), k.limitUp),
                                       _mm256_subs_epu8(_mm256_subs_epu8(seed, v), k.limitDown));
  const __mmask8 near = _mm256_testn_epi32_mask(over, over);
  // The low bits of the wrapped byte differences are those of the true
  // ones; the 2-byte form's fields joined in lane bytes 1 and 2 (low byte
  // first), so that one reversal of bytes 0 to 2 puts either form in the
  // order it is sent.
  const __m256i fields = _mm256_and_si256(_mm256_sub_epi8(v, seed), k.fieldBits);
  const __m256i joined = _mm256_madd_epi16(_mm256_maddubs_epi16(fields, k.weights1), k.weights2);
  const __m256i delta = _mm256_or_si256(_mm256_slli_epi32(joined, 7), k.deltaBit);
  const __m256i forms = _mm256_shuffle_epi8(_mm256_mask_blend_epi32(near, _mm256_srli_epi32(v, 1), delta), k.reverse);
  // Bytes kept: 0 and 1 of every lane, 2 of the far ones.
  const __mmask32 bytes =
      _mm256_movepi8_mask(_mm256_mask_blend_epi32(near, _mm256_or_si256(k.firstTwo, k.third), k.firstTwo));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_maskz_compress_epi8(bytes, forms));
  return DWORD(std::popcount(_bzhi_u32(_cvtmask32_u32(bytes), 4 * count)));
}

// PutPixel for pixels [x, end) eight at a time while 32 bytes can be
// stored at o below oEnd, and fewer than eight at the end where the rows
// can be read past it (`past`: up to eight pixels further); *pX receives
// the first pixel not written. The eight pixels' forms by
// PutEightPixelsPacked (kPacked) or PutEightPixels.
template <bool kPacked>
CVX_SCAN_INLINE BYTE* PutPixelsWide(BYTE* o, const DWORD* r, const DWORD* s, DWORD x, DWORD end, const BYTE* oEnd,
                                    bool past, DWORD* pX) {
  [[maybe_unused]] std::conditional_t<kPacked, PACKLANES, char> lanes;
  if constexpr (kPacked) LoadPackLanes(&lanes);
  while (x < end && (x + 8 <= end || past) && o + 32 <= oEnd) {
    const DWORD count = std::min<DWORD>(end - x, 8);
    if constexpr (kPacked)
      o += PutEightPixelsPacked(o, r + x, s + x, count, lanes);
    else
      o += PutEightPixels(o, r + x, s + x, count);
    x += count;
  }
  *pX = x;
  return o;
}
#endif

// PutPixel for pixels [x, end); `past` as for PutPixelsWide. kWide: on the
// wide road (the caller is built for it), kPacked: with the byte compress.
template <bool kWide = false, bool kPacked = false>
CVX_SCAN_INLINE BYTE* PutPixels(BYTE* o, const DWORD* r, const DWORD* s, DWORD x, DWORD end, const BYTE* oEnd,
                                bool past = false) {
#if defined(CVX_ROWSCAN_AVX2)
  if constexpr (kWide) {
    if (end - x >= 8 || (past && end - x >= 2)) o = PutPixelsWide<kPacked>(o, r, s, x, end, oEnd, past, &x);
  }
#else
  (void)oEnd;
  (void)past;
#endif
  for (; x < end; ++x) o = PutPixel(o, r[x], s[x]);
  return o;
}

// The commands of a row are found from marks of where they start and end
// (seedrow::MarkCommands).
using seedrow::CommandEnd;
using seedrow::kMarks;
using seedrow::MarkCommands;

// The source of the first pixel of the command at l: the cached colour *pc,
// else its north-east neighbour, else its west neighbour, else none (the
// pixel is sent). A new colour becomes the cache; so does the cache's own
// colour, which keeps the next cache off this one's compare.
CVX_SCAN_INLINE DWORD CommandSource(const DWORD* r, const DWORD* s, DWORD l, DWORD* pc) {
  const DWORD p = r[l];
  const DWORD west = l > 0 ? r[l - 1] : ~p;
  const bool eqWest = p == west, eqNorthEast = p == s[l + 1];
  DWORD src = eqNorthEast ? 2 : DWORD(eqWest);
  src = p == *pc ? 3 : src;
  *pc = eqNorthEast | eqWest ? *pc : p;
  return src;
}

// The last pixel as a literal of its own when the commands end before it
// (h: their end) and it differs from its seed pixel.
inline BYTE* PutLastPixel(BYTE* o, const DWORD* r, const DWORD* s, DWORD last, DWORD h) {
  if (h <= last && r[last] != s[last]) {
    const DWORD seed = last - h;
    *o++ = BYTE(std::min<DWORD>(seed, 3) << 3);
    if (seed >= 3) o = PutExtension(o, seed - 3);
    o = PutPixel(o, r[last], s[last]);
  }
  return o;
}

// A list of the commands of a row of w pixels (EncodeCommandsListed) has
// room for w commands' first and last pixels and flags, with whole vectors
// read and written past them.
constexpr size_t CommandListEntries(size_t w) { return w + 64; }
constexpr size_t ListDwords(size_t w) { return 2 * CommandListEntries(w) + CommandListEntries(w) / 4 + 1; }

// Rows with more commands than this a word of 64 pixels are written by the
// loop for dense rows.
constexpr DWORD kDenseCommands = 6;

#if defined(CVX_ROWSCAN_AVX2)
// The bytes of a command at [l, l + len) whose command byte is at o, on the
// road with the byte compress, for a command the vector steps do not take
// (a seed count or run count of more than one extension byte, a longer
// literal, one near the end of the output). Returns the output's new end.
__attribute__((target(CVX_PACK_TARGET), noinline, flatten)) BYTE* PutCommandWhole(BYTE* o, const BYTE* oEnd,
                                                                                   const DWORD* r, const DWORD* s,
                                                                                   DWORD l, DWORD len, DWORD seed) {
  const DWORD run = *o >> 7, src = (*o >> 5) & 3;
  ++o;
  if (seed >= 3) o = PutExtension(o, seed - 3);
  if (run) {
    if (src == 0) o = PutPixel(o, r[l], s[l]);
    return len >= 9 ? PutExtension(o, len - 9) : o;
  }
  o = PutPixels<true, true>(o, r, s, l + (src != 0), l + std::min<DWORD>(len, 8), oEnd, true);
  if (len >= 8) {
    // Groups of up to 255 pixels after a count.
    DWORD x = l + 8;
    DWORD rem = len - 8;
    for (;;) {
      const DWORD b = std::min<DWORD>(rem, 255);
      *o++ = BYTE(b);
      o = PutPixels<true, true>(o, r, s, x, x + b, oEnd, true);
      x += b;
      rem -= b;
      if (b < 255) break;
    }
  }
  return o;
}
#endif

// Encodes row r (w >= 1 pixels) against seed row s into out, which holds
// cbOut >= DWOutputBound(w) bytes; the scan handles the last pixel as a value
// that differs from its seed pixel and its left neighbour. The commands are
// read from the marks of where they start and end (MarkCommands). r and s can
// be read eight pixels past w (the compressor's rows are longer).
//
// Two ways of writing a command, picked per row:
// - kDense off: without branches on its kind, seed count or pixel forms
//   where 40 bytes are left, its pixels (up to eight) by PutEightPixels on
//   the wide road. Rows with few commands (text) keep the processor busy
//   with more than one command at a time this way.
// - kDense on: a branch on run or literal, a run's one pixel written alone.
//   In rows of many short commands (photographs) this takes fewer
//   instructions a command, which is what counts there. On the road with
//   the byte compress those rows are written a word at a time instead
//   (EncodeWordsPacked), and rows of few commands sixteen commands at a
//   time (EncodeCommandsListed) unless their literals are long.
// kPacked (with kDense off): the pixel forms by PutEightPixelsPacked, its
// constants held in vector registers, and every command but those of
// seed and run counts of up to one extension byte and literals of up to
// seven pixels written by PutCommandWhole, out of the loop, so that what
// the loop keeps from command to command stays in registers.
template <bool kWide, bool kDense, bool kPacked = false>
CVX_SCAN_INLINE DWORD EncodeCommands(const DWORD* r, const DWORD* s, DWORD w, BYTE* out, DWORD cbOut,
                                     const uint64_t* marks) {
#if defined(CVX_ROWSCAN_AVX2)
  [[maybe_unused]] std::conditional_t<kPacked, PACKLANES, char> lanes;
  if constexpr (kPacked) LoadPackLanes(&lanes);
#endif
  const BYTE* const oEnd = out + cbOut;
  // Below it, more than 40 bytes are left.
  const BYTE* const oFast = oEnd - std::min<DWORD>(cbOut, 40);
  BYTE* o = out;
  const DWORD last = w - 1;
  DWORD c = kWhite;
  DWORD h = 0;  // the end of the commands so far
  // Where the walk is in the marks of starts: the word, the position of its
  // first pixel and its bits still to come.
  const uint64_t* sp = marks;
  DWORD sBase = 0;
  uint64_t sb = sp[0];
  for (;;) {
    while (sb == 0) {
      sp += kMarks;
      sBase += 64;
      sb = sp[0];
    }
    const DWORD l = sBase + DWORD(std::countr_zero(sb));
    sb &= sb - 1;
    if (l >= last) break;
    // The command ends at the first end from l on, mostly in l's word.
    DWORD k = CommandEnd(sp, sBase, l, w);
    const DWORD run = DWORD(sp[2] >> (l & 63)) & 1;
    const DWORD p = r[l];
    const DWORD seed = l - h;
    const DWORD src = CommandSource(r, s, l, &c);
    // A literal that reaches the last pixel takes it in, a run when the
    // last pixel is of its colour.
    if (k == last && (!run || r[last] == p)) [[unlikely]]
      k = last + 1;
    const DWORD len = k - l;
    *o = BYTE(run << 7 | src << 5 | std::min<DWORD>(seed, 3) << 3 | std::min<DWORD>(len - 1 - run, 7));
    h = k;
    if constexpr (kDense) {
      ++o;
      if (seed >= 3) o = PutExtension(o, seed - 3);
      if (run) {
        if (src == 0) o = PutPixel(o, p, s[l]);
        if (len >= 9) o = PutExtension(o, len - 9);
        continue;
      }
      // A literal's first group of up to eight pixels (the first one only
      // when it is not taken from elsewhere).
      const DWORD x = l + std::min<DWORD>(len, 8);
      o = PutPixels<kWide>(o, r, s, src == 0 ? l : l + 1, x, oEnd, true);
    } else {
      // A run carries its colour when it is new; a literal its first eight
      // pixels but the first when that is taken from elsewhere.
      const DWORD skip = src != 0;
      const DWORD from = l + (skip & (run ^ 1));
      const DWORD count = std::min<DWORD>(len, 8 - 7 * run) - skip;
#if defined(CVX_ROWSCAN_AVX2)
      if constexpr (kPacked) {
        if (o >= oFast || seed >= 258 || len >= (8 | run << 8)) [[unlikely]] {
          o = PutCommandWhole(o, oEnd, r, s, l, len, seed);
          continue;
        }
        o[1] = BYTE(seed - 3);
        o += 1 + (seed >= 3);
        o += PutEightPixelsPacked(o, r + from, s + from, count, lanes);
        *o = BYTE(len - 9);
        o += run & (len >= 9);
        continue;
      }
#endif
      const bool fast = kWide && o < oFast && seed < 258;
      if (fast) {
        o[1] = BYTE(seed - 3);
        o += 1 + (seed >= 3);
#if defined(CVX_ROWSCAN_AVX2)
        if constexpr (kWide) o += PutEightPixels(o, r + from, s + from, count);
#endif
        *o = BYTE(len - 9);
        o += run & (len >= 9);
      } else {
        ++o;
        if (seed >= 3) o = PutExtension(o, seed - 3);
        for (DWORD t = 0; t < count; ++t) o = PutPixel(o, r[from + t], s[from + t]);
        if (run && len >= 9) o = PutExtension(o, len - 9);
      }
      // Past 263 pixels a run's count takes more than one extension byte,
      // past 7 a literal's pixels go on in groups.
      if (len < (8 | run << 8)) [[likely]]
        continue;
      if (run) {
        // The extension's first byte was 255: the rest follows.
        if (fast) o = PutExtension(o - 1, len - 9);
        continue;
      }
    }
    if (len >= 8) {
      // Groups of up to 255 pixels after a count.
      DWORD x = l + 8;
      DWORD rem = len - 8;
      for (;;) {
        const DWORD b = std::min<DWORD>(rem, 255);
        *o++ = BYTE(b);
        o = PutPixels<kWide>(o, r, s, x, x + b, oEnd, true);
        x += b;
        rem -= b;
        if (b < 255) break;
      }
    }
  }
  return DWORD(PutLastPixel(o, r, s, last, h) - out);
}

#if defined(CVX_ROWSCAN_AVX2)
// MarkCommands with the processor's own bit count.
__attribute__((target("avx2"))) DWORD MarkCommandsWide(const uint64_t* seed, const uint64_t* next, uint64_t* marks,
                                                       DWORD lastWord) {
  return MarkCommands(seed, next, marks, lastWord);
}

template <bool kDense>
__attribute__((target("avx2"), flatten)) DWORD EncodeCommandsWide(const DWORD* r, const DWORD* s, DWORD w, BYTE* out,
                                                                  DWORD cbOut, const uint64_t* marks) {
  return EncodeCommands<true, kDense>(r, s, w, out, cbOut, marks);
}

__attribute__((target(CVX_PACK_TARGET), flatten)) DWORD EncodeCommandsPacked(const DWORD* r, const DWORD* s, DWORD w,
                                                                             BYTE* out, DWORD cbOut,
                                                                             const uint64_t* marks) {
  return EncodeCommands<true, false, true>(r, s, w, out, cbOut, marks);
}

// ---- whole words on the road with the byte compress
//
// Rows of many commands (merged photographs) are written a word of 64 pixels
// at a time, as commandwords.h describes; a slot holds
//   0 command byte, 1 seed count's extension byte, 2 to 4 the pixel's form,
//   5 run count's extension byte,
// the form's third byte kept only for a far pixel. A word whose commands are
// not all of the plain kinds or that lies near the row's or the output's end
// is written by the walk. (The word's fields are worked out here in line:
// taken from seedrow::WordCommands and written by seedrow::PutSlots, as the
// CVA2 encoder does, they cost this encoder a tenth more time on merged
// photographs.)

// GCC 12 takes the AVX-512 headers' undefined vectors (the lanes an
// instruction leaves as they are) for uninitialized values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

using seedrow::WORDWALK;

struct alignas(64) WORDCONSTANTS {
  // Slot bytes of pixels 8 h to 8 h + 7 of sixteen from their forms (bytes
  // 0 to 63) and command words (64 to 127: command byte, seed and run
  // extension bytes).
  BYTE abSlots[2][64];
  DWORD adwBelow[16];  // lane m: the lanes below it
};

constexpr WORDCONSTANTS MakeWordConstants() {
  WORDCONSTANTS t{};
  for (int h = 0; h < 2; ++h)
    for (int i = 0; i < 8; ++i) {
      const int lane = 4 * (8 * h + i);
      const BYTE slot[8] = {BYTE(64 + lane), BYTE(64 + lane + 1), BYTE(lane), BYTE(lane + 1), BYTE(lane + 2),
                            BYTE(64 + lane + 2), BYTE(64 + lane + 3), BYTE(lane + 3)};
      for (int k = 0; k < 8; ++k) t.abSlots[h][8 * i + k] = slot[k];
    }
  for (int m = 0; m < 16; ++m) t.adwBelow[m] = (1u << m) - 1;
  return t;
}

constexpr WORDCONSTANTS kWords = MakeWordConstants();

// Keep flags of a slot (bit k: slot byte k).
enum : BYTE {
  kKeepCommand = 1,
  kKeepSeedExtension = 2,
  kKeepForm = 4 | 8,
  kKeepFar = 16,
  kKeepRunExtension = 32,
};

// The constants of SixteenForms (those of PutEightPixelsPacked) held in
// vector registers for a row.
struct WORDLANES {
  __m512i limitUp, limitDown, fieldBits, weights1, weights2, deltaBit, reverse;
};

__attribute__((target(CVX_PACK_TARGET))) inline void LoadWordLanes(WORDLANES* k) {
  PACKLANES p;
  LoadPackLanes(&p);
  k->limitUp = _mm512_broadcast_i64x4(p.limitUp);
  k->limitDown = _mm512_broadcast_i64x4(p.limitDown);
  k->fieldBits = _mm512_broadcast_i64x4(p.fieldBits);
  k->weights1 = _mm512_broadcast_i64x4(p.weights1);
  k->weights2 = _mm512_broadcast_i64x4(p.weights2);
  k->deltaBit = _mm512_broadcast_i64x4(p.deltaBit);
  k->reverse = _mm512_broadcast_i64x4(p.reverse);
}

// The forms of the sixteen pixels v against their seed pixels, each lane in
// the order it is sent (PutEightPixelsPacked); *pNear the near ones.
__attribute__((target(CVX_PACK_TARGET))) CVX_SCAN_INLINE __m512i SixteenForms(__m512i v, __m512i seed,
                                                                                const WORDLANES& k, __mmask16* pNear) {
  const __m512i over = _mm512_or_si512(_mm512_subs_epu8(_mm512_subs_epu8(v, seed), k.limitUp),
                                       _mm512_subs_epu8(_mm512_subs_epu8(seed, v), k.limitDown));
  *pNear = _mm512_testn_epi32_mask(over, over);
  const __m512i fields = _mm512_and_si512(_mm512_sub_epi8(v, seed), k.fieldBits);
  const __m512i joined = _mm512_madd_epi16(_mm512_maddubs_epi16(fields, k.weights1), k.weights2);
  const __m512i delta = _mm512_or_si512(_mm512_slli_epi32(joined, 7), k.deltaBit);
  return _mm512_shuffle_epi8(_mm512_mask_blend_epi32(*pNear, _mm512_srli_epi32(v, 1), delta), k.reverse);
}

// Word j (its starts nonzero) by the vector steps above; false, with
// nothing written, for a word they do not take. Needs 320 bytes of output
// and pixels up to 128 past the word's start before the row's last.
__attribute__((target(CVX_PACK_TARGET))) CVX_SCAN_INLINE bool PutWord(const DWORD* r, const DWORD* s,
                                                                        const uint64_t* marks, const uint64_t* next,
                                                                        DWORD j, const WORDLANES& k, WORDWALK* p) {
  const WORDCONSTANTS& t = kWords;
  const DWORD base = 64 * j;
  const uint64_t* m = marks + kMarks * j;
  const uint64_t starts = m[0], runs = m[2];
  // The end of a command from an earlier word is not one of this word's.
  const uint64_t ends = p->h > base ? m[1] & (~0ull << (p->h - base)) : m[1];
  const DWORD ns = DWORD(std::popcount(starts)), ne = DWORD(std::popcount(ends));
  const __m512i iota = _mm512_load_si512(seedrow::kWordTables.abIota);
  const __m512i l = _mm512_cvtepu8_epi32(_mm512_castsi512_si128(_mm512_maskz_compress_epi8(starts, iota)));
  __m512i e = _mm512_cvtepu8_epi32(_mm512_castsi512_si128(_mm512_maskz_compress_epi8(ends, iota)));
  // The last command may end in the next word (one that goes on further is
  // left to the walk).
  const bool crosses = ne < ns;
  const uint64_t after = m[kMarks + 1];
  const DWORD lastEnd = crosses ? 64 + DWORD(std::countr_zero(after)) : 63 - DWORD(std::countl_zero(ends | 1));
  e = _mm512_mask_set1_epi32(e, __mmask16(DWORD(crosses) << (ns - 1)), int(lastEnd));
  const __mmask16 valid = __mmask16(_bzhi_u32(0xFFFF, ns));
  const __m512i one = _mm512_set1_epi32(1);
  // Seed count: from the end of the command before; count: to its own end.
  const __m512i before = _mm512_alignr_epi32(e, _mm512_set1_epi32(int(p->h - base - 1)), 15);
  const __m512i seed = _mm512_sub_epi32(_mm512_sub_epi32(l, before), one);
  const __m512i len = _mm512_sub_epi32(_mm512_add_epi32(e, one), l);
  const __mmask16 run = __mmask16(_pext_u64(runs, starts));
  const __mmask16 bad = _mm512_mask_cmpge_epu32_mask(valid, seed, _mm512_set1_epi32(258)) |
                        _mm512_mask_cmpge_epu32_mask(run, len, _mm512_set1_epi32(264)) |
                        _mm512_mask_cmpge_epu32_mask(valid & ~run, len, _mm512_set1_epi32(8));
  if ((bad | (ns > 16) | (crosses & (after == 0))) != 0) return false;

  // The sources of the starts' pixels. The first pixel of the row has no
  // west neighbour.
  const __m512i pixel = seedrow::Pick(r + base, l);
  const __mmask16 northEast = _mm512_mask_cmpeq_epi32_mask(valid, pixel, seedrow::Pick(s + base + 1, l));
  const uint64_t eqWest = ~(next[j] << 1 | (j > 0 ? next[j - 1] >> 63 : 1));
  const __mmask16 west = __mmask16(_pext_u64(eqWest, starts));
  const __mmask16 fresh = valid & ~(northEast | west);
  // The cache at each start: the colour of the last start before it that is
  // taken from neither neighbour, else the cache before the word.
  const __m512i lower = _mm512_and_si512(_mm512_set1_epi32(fresh), _mm512_load_si512(t.adwBelow));
  const __m512i at = _mm512_sub_epi32(_mm512_set1_epi32(31), _mm512_lzcnt_epi32(lower));
  const __m512i cache =
      _mm512_mask_permutexvar_epi32(_mm512_set1_epi32(int(p->c)), _mm512_test_epi32_mask(lower, lower), at, pixel);
  const __mmask16 cached = _mm512_mask_cmpeq_epi32_mask(valid, pixel, cache);
  const DWORD lastFresh = DWORD(_mm_cvtsi128_si32(_mm512_castsi512_si128(
      _mm512_permutexvar_epi32(_mm512_set1_epi32(31 - std::countl_zero(DWORD(fresh))), pixel))));
  p->c = fresh != 0 ? lastFresh : p->c;
  const __mmask16 taken = cached | northEast | west;  // source other than new

  // Command words: command byte, then the extension bytes.
  const __m512i three = _mm512_set1_epi32(3);
  __m512i cmd = _mm512_or_si512(_mm512_slli_epi32(_mm512_min_epu32(seed, three), 3),
                                _mm512_min_epu32(_mm512_mask_sub_epi32(_mm512_sub_epi32(len, one), run,
                                                                       _mm512_sub_epi32(len, one), one),
                                                 _mm512_set1_epi32(7)));
  cmd = _mm512_mask_or_epi32(cmd, run, cmd, _mm512_set1_epi32(0x80));
  cmd = _mm512_mask_or_epi32(cmd, cached | northEast, cmd, _mm512_set1_epi32(0x40));
  cmd = _mm512_mask_or_epi32(cmd, cached | (west & ~northEast), cmd, _mm512_set1_epi32(0x20));
  const __m512i ff = _mm512_set1_epi32(0xFF);
  const __m512i words = _mm512_ternarylogic_epi32(
      cmd, _mm512_slli_epi32(_mm512_and_si512(_mm512_sub_epi32(seed, three), ff), 8),
      _mm512_slli_epi32(_mm512_and_si512(_mm512_sub_epi32(len, _mm512_set1_epi32(9)), ff), 16), 0xFE);

  // The pixels that send bytes, and which.
  const uint64_t seedExtension = _pdep_u64(_mm512_mask_cmpge_epu32_mask(valid, seed, three), starts);
  const uint64_t runExtension = _pdep_u64(_mm512_mask_cmpge_epu32_mask(run, len, _mm512_set1_epi32(9)), starts);
  // Every literal pixel and every start has a slot (known before the
  // sources are, so that the forms are worked out beside them).
  const uint64_t slotted = (starts | m[3]) & ~0ull << (p->sent > base ? p->sent - base : 0);
  const uint64_t forms = (m[3] | runs) & slotted & ~_pdep_u64(taken, starts);

  // Sixteen of them at a time, side by side: their forms, command words and
  // slots.
  const __m512i bits = _mm512_load_si512(seedrow::kWordTables.abBit);
  const __m512i iota32 = _mm512_cvtepu8_epi32(_mm512_castsi512_si128(iota));
  BYTE* o = p->o;
  DWORD from = 0;  // the command words taken
  for (uint64_t rest = slotted; rest != 0;) {
    const uint64_t part = _pdep_u64(0xFFFF, rest);
    rest &= ~part;
    const __m512i x = _mm512_cvtepu8_epi32(_mm512_castsi512_si128(_mm512_maskz_compress_epi8(part, iota)));
    __mmask16 near;
    const __m512i form = SixteenForms(seedrow::Pick(r + base, x), seedrow::Pick(s + base, x), k, &near);
    const __mmask16 here = __mmask16(_pext_u64(starts, part));
    const __m512i spread =
        _mm512_maskz_expand_epi32(here, _mm512_permutexvar_epi32(_mm512_add_epi32(_mm512_set1_epi32(int(from)), iota32),
                                                                 words));
    from += DWORD(std::popcount(DWORD(here)));
    const __mmask64 formsHere = _pext_u64(forms, part);
    const __m512i keep = _mm512_or_si512(
        _mm512_or_si512(_mm512_maskz_mov_epi8(here, _mm512_set1_epi8(kKeepCommand)),
                        _mm512_maskz_mov_epi8(_pext_u64(seedExtension, part), _mm512_set1_epi8(kKeepSeedExtension))),
        _mm512_or_si512(_mm512_or_si512(_mm512_maskz_mov_epi8(formsHere, _mm512_set1_epi8(kKeepForm)),
                                        _mm512_maskz_mov_epi8(formsHere & ~uint64_t(near),
                                                              _mm512_set1_epi8(kKeepFar))),
                        _mm512_maskz_mov_epi8(_pext_u64(runExtension, part), _mm512_set1_epi8(kKeepRunExtension))));
    for (int h = 0; h < 2; ++h) {
      const __m512i slots = _mm512_permutex2var_epi8(form, _mm512_load_si512(t.abSlots[h]), spread);
      const __mmask64 kept =
          _mm512_test_epi8_mask(_mm512_permutexvar_epi8(_mm512_load_si512(seedrow::kWordTables.abSpread[h]), keep), bits);
      _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(kept, slots));
      o += std::popcount(uint64_t(kept));
    }
  }
  p->o = o;
  p->h = base + lastEnd + 1;
  // A literal that goes on into the next word: its pixels there follow.
  p->sent = crosses && !(run >> (ns - 1) & 1) ? base + 64 : p->h;
  return true;
}

// Word j by the walk from command to command, each command written whole
// (PutCommandWhole).
__attribute__((target(CVX_PACK_TARGET), noinline)) void WalkWord(const DWORD* r, const DWORD* s, DWORD last,
                                                               const uint64_t* marks, DWORD j, const BYTE* oEnd,
                                                               WORDWALK* p) {
  BYTE* o = p->o;
  if (p->sent < p->h) o = PutPixels<true, true>(o, r, s, p->sent, p->h, oEnd, true);
  const uint64_t* sp = marks + kMarks * j;
  const DWORD base = 64 * j;
  DWORD c = p->c, h = p->h;
  for (uint64_t sb = sp[0]; sb != 0; sb &= sb - 1) {
    const DWORD l = base + DWORD(std::countr_zero(sb));
    DWORD k = CommandEnd(sp, base, l, last + 1);
    const DWORD run = DWORD(sp[2] >> (l & 63)) & 1;
    const DWORD seed = l - h;
    const DWORD src = CommandSource(r, s, l, &c);
    if (k == last && (!run || r[last] == r[l])) k = last + 1;
    *o = BYTE(run << 7 | src << 5 | std::min<DWORD>(seed, 3) << 3 | std::min<DWORD>(k - l - 1 - run, 7));
    o = PutCommandWhole(o, oEnd, r, s, l, k - l, seed);
    h = k;
  }
  p->o = o;
  p->c = c;
  p->h = h;
  p->sent = h;
}

// Lists at `words` the words j0 to j1 (at most 64) that have starts or
// marks `other` (kMarks j + other), without a branch of their own; returns
// how many.
CVX_SCAN_INLINE DWORD ListMarkedWords(const uint64_t* marks, DWORD j0, DWORD j1, DWORD other, DWORD* words) {
  DWORD n = 0;
  for (DWORD j = j0; j <= j1; ++j) {
    words[n] = j;
    n += (marks[kMarks * j] | marks[kMarks * j + other]) != 0;
  }
  return n;
}

// EncodeCommands for rows of many commands on the road with the byte
// compress, a word at a time (PutWord, else WalkWord); next: the masks of
// where the row differs from its right neighbour. Rows of few commands
// (text, three or four commands in a word that has any) keep the walk of
// EncodeCommands: there a word's fixed work costs more than its commands.
__attribute__((target(CVX_PACK_TARGET), flatten)) DWORD EncodeWordsPacked(const DWORD* r, const DWORD* s, DWORD w,
                                                                          BYTE* out, DWORD cbOut,
                                                                          const uint64_t* marks,
                                                                          const uint64_t* next) {
  WORDLANES k;
  LoadWordLanes(&k);
  const BYTE* const oEnd = out + cbOut;
  const DWORD last = w - 1, lastWord = last >> 6;
  WORDWALK p{out, kWhite, 0, 0};
  // The words with commands or literal pixels (those of a literal from the
  // word before) listed first, a batch at a time: white stretches and seed
  // copies take no branch of their own.
  DWORD list[64];
  for (DWORD j0 = 0; j0 <= lastWord; j0 += 64) {
    const DWORD j1 = std::min(j0 + 63, lastWord);
    const DWORD n = ListMarkedWords(marks, j0, j1, 3, list);
    for (DWORD i = 0; i < n; ++i) {
      const DWORD j = list[i];
      if (marks[kMarks * j] != 0 && 64 * j + 128 < last && p.o + 320 <= oEnd && PutWord(r, s, marks, next, j, k, &p))
        continue;
      // The walk on a copy: the state stays in registers.
      WORDWALK q = p;
      WalkWord(r, s, last, marks, j, oEnd, &q);
      p = q;
    }
  }
  return DWORD(PutLastPixel(p.o, r, s, last, p.h) - out);
}

// ---- rows of few commands, sixteen commands at a time
//
// On the road with the byte compress, rows of few commands (text: a seed
// copy and a literal of one or two pixels, mostly) are written from a list
// of the row's commands, sixteen at a time side by side, in place of a walk
// from one command to the next. The list holds each command's first and
// last pixel and whether it is a run and its first pixel equals its west
// neighbour, listed from the marks a word at a time by the byte compress
// (a command's end is the next end mark after its start, so the k-th end
// listed is the k-th command's). For sixteen commands, the seed counts and
// lengths, the sources of their first pixels with the cache and the command
// words are worked out side by side, and each command gets a slot of
// sixteen bytes:
//   0 command byte, 1 and 2 seed count's extension bytes, 3 to 14 the
//   forms of pixels l to l + 3, 15 run count's extension byte,
// of which it keeps those it sends; the kept bytes of four commands are
// packed by one byte compress. A command whose fields go past the slot (a
// seed count of more than two extension bytes, a run count of more than
// one, a literal of more than four pixels) is written alone in its place
// among the slots (PutSlotsAround); the command before the row's last
// pixel, which may take it in, is written alone after the commands before
// it, and the next sixteen start after it.

// A listed command's flags.
enum : BYTE { kRunFlag = 1, kWestFlag = 2 };

// The list of a row's commands (ListCommands): first and last pixel, flags.
struct COMMANDLIST {
  DWORD* pdwFirst;
  DWORD* pdwLast;
  BYTE* pbFlags;
};

// Entries 16 to 63 of a word's list at p from the pixels in bytes 16 to 63
// of v (base: the word's first pixel).
__attribute__((target(CVX_PACK_TARGET))) CVX_SCAN_INLINE void ListFurther(DWORD* p, __m512i v, __m512i base) {
  _mm512_storeu_si512(p + 16, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(v, 1)), base));
  _mm512_storeu_si512(p + 32, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(v, 2)), base));
  _mm512_storeu_si512(p + 48, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(v, 3)), base));
}

// Lists the commands of words 0 to lastWord from their marks (next: the
// masks of where the row differs from its right neighbour; marked: the
// words with starts or ends, MarkCommandsMasked); returns how many there
// are, or ~0 where the marks hold a different count of starts and ends.
__attribute__((target(CVX_PACK_TARGET))) CVX_SCAN_INLINE DWORD ListCommands(const uint64_t* marks,
                                                                              const uint64_t* next,
                                                                              const uint64_t* marked, DWORD lastWord,
                                                                              const COMMANDLIST& list) {
  const __m512i iota = _mm512_load_si512(seedrow::kWordTables.abIota);
  DWORD* const firstOut = list.pdwFirst;
  DWORD* const lastOut = list.pdwLast;
  BYTE* const flagsOut = list.pbFlags;
  DWORD n = 0, ne = 0;
  // Only the words with starts or ends are visited.
  for (DWORD j0 = 0; j0 <= lastWord; j0 += 64) {
    for (uint64_t bits = marked[j0 >> 6]; bits != 0; bits &= bits - 1) {
      const DWORD j = j0 + DWORD(std::countr_zero(bits));
      const uint64_t* m = marks + kMarks * j;
      const uint64_t starts = m[0], ends = m[1];
      // The row's first pixel has no west neighbour.
      const uint64_t before = j > 0 ? next[j - 1] : ~0ull;
      const uint64_t eqWest = ~(next[j] << 1 | before >> 63);
      const __m512i base = _mm512_set1_epi32(int(64 * j));
      const __m512i firsts = _mm512_maskz_compress_epi8(starts, iota);
      const __m512i lasts = _mm512_maskz_compress_epi8(ends, iota);
      const __m512i flags = _mm512_maskz_compress_epi8(
          starts, _mm512_or_si512(_mm512_maskz_set1_epi8(m[2], char(kRunFlag)),
                                  _mm512_maskz_set1_epi8(eqWest, char(kWestFlag))));
      _mm512_storeu_si512(firstOut + n, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_castsi512_si128(firsts)), base));
      _mm512_storeu_si512(lastOut + ne, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_castsi512_si128(lasts)), base));
      _mm512_storeu_si512(flagsOut + n, flags);
      const DWORD cs = DWORD(std::popcount(starts)), ce = DWORD(std::popcount(ends));
      if ((cs | ce) > 16) [[unlikely]] {
        ListFurther(firstOut + n, firsts, base);
        ListFurther(lastOut + ne, lasts, base);
      }
      n += cs;
      ne += ce;
    }
  }
  return n == ne ? n : ~0u;
}

struct alignas(64) LISTCONSTANTS {
  // Slot bytes of the four commands of quarter q of sixteen from their
  // pixels' forms (bytes 0 to 63, pixel i of command j in lane 4 j + i) and
  // the sixteen command words (64 to 127).
  BYTE abSlots[4][64];
  // m: the keep flags of the first two form bytes of the pixels in m.
  DWORD adwSent[16];
  // The first pixels of the commands of two quarters' pixels, and their
  // right neighbours.
  DWORD adwFirst[16], adwSecond[16];
};

constexpr LISTCONSTANTS MakeListConstants() {
  LISTCONSTANTS t{};
  for (int q = 0; q < 4; ++q)
    for (int j = 0; j < 4; ++j) {
      BYTE* slot = t.abSlots[q] + 16 * j;
      const int word = 64 + 4 * (4 * q + j);
      for (int b = 0; b < 3; ++b) slot[b] = BYTE(word + b);
      for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 3; ++b) slot[3 + 3 * i + b] = BYTE(4 * (4 * j + i) + b);
      slot[15] = BYTE(word + 3);
    }
  for (int m = 0; m < 16; ++m)
    for (int i = 0; i < 4; ++i)
      if (m >> i & 1) t.adwSent[m] |= DWORD(3) << (3 + 3 * i);
  for (int i = 0; i < 16; ++i) {
    t.adwFirst[i] = DWORD(4 * (i % 8));
    t.adwSecond[i] = DWORD(4 * (i % 8) + 1);
  }
  return t;
}

constexpr LISTCONSTANTS kList = MakeListConstants();

// A command's keep flags in its 16 bits of a quarter's 64: the first form
// byte of each pixel, and the third (kept for a far pixel).
constexpr uint64_t kFormFirstBytes = 0x1248124812481248ull, kFormThirdBytes = 0x4920492049204920ull;

// Pixels a[k] to a[k] + 3 of p in lanes 4 k to 4 k + 3.
__attribute__((target(CVX_PACK_TARGET))) CVX_SCAN_INLINE __m512i FourQuads(const DWORD* p, const DWORD* a) {
  __m512i v = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + a[0])));
  v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + a[1])), 1);
  v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + a[2])), 2);
  return _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + a[3])), 3);
}

// The slots of four commands (their pixels v against seed pixels seed, four
// a command; words: the command words; slots: the quarter's slot bytes;
// keep: the keep flags of their slots but for the far pixels' third bytes)
// packed at o; returns the output's new end.
__attribute__((target(CVX_PACK_TARGET))) CVX_SCAN_INLINE BYTE* PutFourSlots(BYTE* o, __m512i v, __m512i seed,
                                                                              __m512i words, const BYTE* slots,
                                                                              uint64_t keep, const WORDLANES& k) {
  __mmask16 near;
  const __m512i forms = SixteenForms(v, seed, k, &near);
  const __m512i bytes = _mm512_permutex2var_epi8(forms, _mm512_load_si512(slots), words);
  const uint64_t kept = keep | (_pdep_u64(~uint64_t(near), kFormThirdBytes) & (keep & kFormFirstBytes) << 2);
  _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(kept, bytes));
  return o + std::popcount(kept);
}

// The fields of sixteen listed commands that PutSlotsAround needs, lane i
// for command i.
struct SIXTEENCOMMANDS {
  __m512i first, len, seed, words;
};

// The slots of sixteen commands (at: their first pixels; keeps: the keep
// flags of their slots, four commands to a word, those of the commands in
// `alone` clear) packed at o as PutFourSlots packs them, and each command in
// `alone` (its fields past its slot) written in its place by
// PutCommandWhole from its command byte; returns the output's new end. The
// output holds the bytes of those commands and 320 more.
__attribute__((target(CVX_PACK_TARGET), noinline)) BYTE* PutSlotsAround(BYTE* o, const BYTE* oEnd, const DWORD* r,
                                                                        const DWORD* s, const DWORD* at,
                                                                        const SIXTEENCOMMANDS& f,
                                                                        const uint64_t* keeps, DWORD alone,
                                                                        const WORDLANES& k) {
  alignas(64) DWORD first[16], len[16], seed[16], words[16];
  _mm512_store_si512(first, f.first);
  _mm512_store_si512(len, f.len);
  _mm512_store_si512(seed, f.seed);
  _mm512_store_si512(words, f.words);
  for (DWORD q = 0; q < 4; ++q) {
    __mmask16 near;
    const __m512i forms = SixteenForms(FourQuads(r, at + 4 * q), FourQuads(s, at + 4 * q), k, &near);
    const __m512i bytes = _mm512_permutex2var_epi8(forms, _mm512_load_si512(kList.abSlots[q]), f.words);
    const uint64_t keep = keeps[q];
    uint64_t kept = keep | (_pdep_u64(~uint64_t(near), kFormThirdBytes) & (keep & kFormFirstBytes) << 2);
    for (DWORD a = (alone >> (4 * q)) & 15; a != 0; a &= a - 1) {
      // The slots before the command, then the command.
      const DWORD j = DWORD(std::countr_zero(a)), lane = 4 * q + j;
      const uint64_t before = _bzhi_u64(kept, 16 * j);
      _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(before, bytes));
      o += std::popcount(before);
      kept &= ~_bzhi_u64(~0ull, 16 * j + 16);
      *o = BYTE(words[lane]);
      o = PutCommandWhole(o, oEnd, r, s, first[lane], len[lane], seed[lane]);
    }
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(kept, bytes));
    o += std::popcount(kept);
  }
  return o;
}

// The command at list entry i written alone (PutCommandWhole); returns the
// output's new end, with *ph and *pc the walk's.
__attribute__((target(CVX_PACK_TARGET))) inline BYTE* PutListedCommand(BYTE* o, const BYTE* oEnd, const DWORD* r,
                                                                        const DWORD* s, DWORD last,
                                                                        const COMMANDLIST& list, DWORD i, DWORD* ph,
                                                                        DWORD* pc) {
  const DWORD l = list.pdwFirst[i];
  DWORD k = list.pdwLast[i] + 1;
  const DWORD run = list.pbFlags[i] & kRunFlag;
  const DWORD seed = l - *ph;
  const DWORD src = CommandSource(r, s, l, pc);
  // A literal that reaches the last pixel takes it in, a run when the last
  // pixel is of its colour.
  if (k == last && (!run || r[last] == r[l])) k = last + 1;
  *o = BYTE(run << 7 | src << 5 | std::min<DWORD>(seed, 3) << 3 | std::min<DWORD>(k - l - 1 - run, 7));
  *ph = k;
  return PutCommandWhole(o, oEnd, r, s, l, k - l, seed);
}

// Rows whose literal pixels are more than this a command are written by
// the walk.
constexpr DWORD kListedLiteralPixels = 3;

// What of sixteen listed commands from entry i on needs nothing of the
// commands before them: their list entries, pixels l to l + 3 and seed
// pixels (four commands to a vector), and their first pixels as taken from
// neither neighbour or from the last one before them that is.
struct SIXTEENHEAD {
  __m512i l, e, flags, len, pixel, fromPixel;
  __m512i pr[4], ps[4];
  __mmask16 valid, run, stop, northEast, west, fresh, hasFresh;
};

// The head of the sixteen commands from list entry i on (of n; last: the
// row's last pixel). Entries past n are left over from earlier rows, or
// 0 (the list starts zeroed): pixels of a row too.
__attribute__((target(CVX_PACK_TARGET))) CVX_SCAN_INLINE void ListedHead(SIXTEENHEAD* g, const DWORD* r,
                                                                           const DWORD* s, DWORD last,
                                                                           const COMMANDLIST& list, DWORD i,
                                                                           DWORD n) {
  const LISTCONSTANTS& t = kList;
  const __m512i one = _mm512_set1_epi32(1);
  g->l = _mm512_loadu_si512(list.pdwFirst + i);
  g->e = _mm512_loadu_si512(list.pdwLast + i);
  g->flags = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(list.pbFlags + i)));
  g->valid = __mmask16(_bzhi_u32(0xFFFF, std::min<DWORD>(n - i, 16)));
  g->run = _mm512_mask_test_epi32_mask(g->valid, g->flags, _mm512_set1_epi32(kRunFlag));
  g->len = _mm512_sub_epi32(_mm512_add_epi32(g->e, one), g->l);
  // The sixteen end before the command before the last pixel, which may
  // take it in.
  g->stop = __mmask16(~g->valid) | _mm512_cmpeq_epi32_mask(g->e, _mm512_set1_epi32(int(last - 1)));
  const DWORD* const at = list.pdwFirst + i;
#pragma GCC unroll 4
  for (int q = 0; q < 4; ++q) {
    g->pr[q] = FourQuads(r, at + 4 * q);
    g->ps[q] = FourQuads(s, at + 4 * q);
  }
  // The first pixels, and the seed pixels north-east of them.
  const __m512i firsts = _mm512_load_si512(t.adwFirst), seconds = _mm512_load_si512(t.adwSecond);
  g->pixel = _mm512_inserti64x4(_mm512_permutex2var_epi32(g->pr[0], firsts, g->pr[1]),
                                _mm512_castsi512_si256(_mm512_permutex2var_epi32(g->pr[2], firsts, g->pr[3])), 1);
  const __m512i northEastPixel =
      _mm512_inserti64x4(_mm512_permutex2var_epi32(g->ps[0], seconds, g->ps[1]),
                         _mm512_castsi512_si256(_mm512_permutex2var_epi32(g->ps[2], seconds, g->ps[3])), 1);
  g->northEast = _mm512_mask_cmpeq_epi32_mask(g->valid, g->pixel, northEastPixel);
  g->west = _mm512_mask_test_epi32_mask(g->valid, g->flags, _mm512_set1_epi32(kWestFlag));
  g->fresh = g->valid & ~(g->northEast | g->west);
  // A command's cache is the colour of the last one before it taken from
  // neither neighbour; lanes that have none take the cache before the
  // sixteen.
  const __m512i lower = _mm512_and_si512(_mm512_set1_epi32(g->fresh), _mm512_load_si512(kWords.adwBelow));
  const __m512i from = _mm512_sub_epi32(_mm512_set1_epi32(31), _mm512_lzcnt_epi32(lower));
  g->hasFresh = _mm512_test_epi32_mask(lower, lower);
  g->fromPixel = _mm512_permutexvar_epi32(from, g->pixel);
}

// EncodeCommands for rows of few commands on the road with the byte
// compress, from the list of the row's commands (next: the masks of where
// the row differs from its right neighbour). The head of the next sixteen
// (ListedHead) is made before the current sixteen are written, so the
// processor works on both at once.
__attribute__((target(CVX_PACK_TARGET), flatten)) DWORD EncodeCommandsListed(const DWORD* r, const DWORD* s, DWORD w,
                                                                             BYTE* out, DWORD cbOut,
                                                                             const uint64_t* marks,
                                                                             const uint64_t* next,
                                                                             const uint64_t* marked,
                                                                             const COMMANDLIST& list) {
  const DWORD last = w - 1;
  const DWORD n = ListCommands(marks, next, marked, last >> 6, list);
  if (n == ~0u) return EncodeCommandsWide<false>(r, s, w, out, cbOut, marks);
  WORDLANES lanes;
  LoadWordLanes(&lanes);
  const LISTCONSTANTS& t = kList;
  const BYTE* const oEnd = out + cbOut;
  BYTE* o = out;
  DWORD c = kWhite;
  DWORD h = 0;  // the end of the commands so far
  const __m512i one = _mm512_set1_epi32(1);
  SIXTEENHEAD g, following;
  if (n > 0) ListedHead(&g, r, s, last, list, 0, n);
  for (DWORD i = 0; i < n;) {
    const __m512i l = g.l;
    const __m512i len = g.len;
    const __mmask16 run = g.run;
    const __m512i before = _mm512_alignr_epi32(g.e, _mm512_set1_epi32(int(h - 1)), 15);
    const __m512i seed = _mm512_sub_epi32(_mm512_sub_epi32(l, before), one);
    // Those whose fields go past their slots are written alone among them.
    __mmask16 alone = _mm512_cmpge_epu32_mask(seed, _mm512_set1_epi32(513)) |
                      _mm512_mask_cmpge_epu32_mask(run, len, _mm512_set1_epi32(264)) |
                      _mm512_mask_cmpge_epu32_mask(__mmask16(~run), len, _mm512_set1_epi32(5));
    DWORD b = oEnd - o >= 320 ? DWORD(std::countr_zero(DWORD(g.stop) | 0x10000u)) : 0;
    alone &= __mmask16(_bzhi_u32(0xFFFF, b));
    if (alone != 0) [[unlikely]] {
      // Room for their bytes besides the slots': three a pixel, a count's
      // extension bytes, else the sixteen end before the first of them.
      const __m512i pixels = _mm512_maskz_mov_epi32(alone, len);
      const __m512i counts = _mm512_maskz_add_epi32(alone, seed, _mm512_add_epi32(len, len));
      const DWORD room = 3 * DWORD(_mm512_reduce_add_epi32(pixels)) + DWORD(_mm512_reduce_add_epi32(counts)) / 255 +
                         8 * DWORD(std::popcount(DWORD(alone)));
      if (DWORD(oEnd - o) < 320 + room) {
        b = DWORD(std::countr_zero(DWORD(alone)));
        alone = 0;
      }
    }
    // The next sixteen follow these whole: their head is made now.
    const bool ahead = b == 16 && i + 16 < n;
    if (ahead) ListedHead(&following, r, s, last, list, i + 16, n);
    if (b != 0) {
      const __mmask16 good = __mmask16(_bzhi_u32(0xFFFF, b));
      const __mmask16 northEast = g.northEast & good, west = g.west & good, fresh = g.fresh & good;
      const __m512i cache = _mm512_mask_blend_epi32(g.hasFresh, _mm512_set1_epi32(int(c)), g.fromPixel);
      const __mmask16 cached = _mm512_mask_cmpeq_epi32_mask(good, g.pixel, cache);
      const DWORD lastFresh = DWORD(_mm_cvtsi128_si32(_mm512_castsi512_si128(
          _mm512_permutexvar_epi32(_mm512_set1_epi32(31 - std::countl_zero(DWORD(fresh))), g.pixel))));
      c = fresh != 0 ? lastFresh : c;
      const __mmask16 taken = cached | northEast | west;
      seedrow::WORDCOMMANDS wc{};
      wc.seed = seed;
      wc.len = len;
      wc.run = run;
      // Command byte, the seed count's two extension bytes (255 and the
      // rest past 257), the run count's extension byte.
      const __m512i commandWords = seedrow::CommandWords(wc, cached, northEast, west);
      const __m512i words = _mm512_or_si512(
          _mm512_or_si512(_mm512_and_si512(commandWords, _mm512_set1_epi32(0xFF)),
                          _mm512_slli_epi32(_mm512_and_si512(commandWords, _mm512_set1_epi32(0xFF0000)), 8)),
          _mm512_or_si512(
              _mm512_slli_epi32(_mm512_min_epu32(_mm512_sub_epi32(seed, _mm512_set1_epi32(3)), _mm512_set1_epi32(255)), 8),
              _mm512_slli_epi32(_mm512_and_si512(_mm512_sub_epi32(seed, _mm512_set1_epi32(2)), _mm512_set1_epi32(0xFF)),
                                16)));
      // The pixels each sends: a literal's from its first (the second when
      // that is taken from elsewhere), a run's first when it is new.
      const __m512i literalSent =
          _mm512_andnot_si512(_mm512_maskz_mov_epi32(taken, one), _mm512_sub_epi32(_mm512_sllv_epi32(one, len), one));
      const __m512i sent = _mm512_mask_blend_epi32(run, literalSent, _mm512_maskz_mov_epi32(__mmask16(~taken), one));
      __m512i keep = _mm512_permutexvar_epi32(sent, _mm512_load_si512(t.adwSent));
      keep = _mm512_or_si512(keep, one);
      keep = _mm512_mask_or_epi32(keep, _mm512_cmpge_epu32_mask(seed, _mm512_set1_epi32(3)), keep, _mm512_set1_epi32(2));
      keep = _mm512_mask_or_epi32(keep, _mm512_cmpge_epu32_mask(seed, _mm512_set1_epi32(258)), keep, _mm512_set1_epi32(4));
      keep = _mm512_mask_or_epi32(keep, _mm512_mask_cmpge_epu32_mask(run, len, _mm512_set1_epi32(9)), keep,
                                  _mm512_set1_epi32(1 << 15));
      const __m256i keeps = _mm512_cvtepi32_epi16(_mm512_maskz_mov_epi32(good & ~alone, keep));
      if (alone != 0) [[unlikely]] {
        alignas(32) uint64_t quarters[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(quarters), keeps);
        o = PutSlotsAround(o, oEnd, r, s, list.pdwFirst + i, {l, len, seed, words}, quarters, alone, lanes);
      } else {
        const __m128i keepsLow = _mm256_castsi256_si128(keeps), keepsHigh = _mm256_extracti128_si256(keeps, 1);
        o = PutFourSlots(o, g.pr[0], g.ps[0], words, t.abSlots[0], uint64_t(_mm_cvtsi128_si64(keepsLow)), lanes);
        o = PutFourSlots(o, g.pr[1], g.ps[1], words, t.abSlots[1], uint64_t(_mm_extract_epi64(keepsLow, 1)), lanes);
        o = PutFourSlots(o, g.pr[2], g.ps[2], words, t.abSlots[2], uint64_t(_mm_cvtsi128_si64(keepsHigh)), lanes);
        o = PutFourSlots(o, g.pr[3], g.ps[3], words, t.abSlots[3], uint64_t(_mm_extract_epi64(keepsHigh, 1)), lanes);
      }
      h = list.pdwLast[i + b - 1] + 1;
      i += b;
    }
    if (b != 16 && i < n) o = PutListedCommand(o, oEnd, r, s, last, list, i++, &h, &c);
    if (ahead)
      g = following;
    else if (i < n)
      ListedHead(&g, r, s, last, list, i, n);
  }
  return DWORD(PutLastPixel(o, r, s, last, h) - out);
}
#pragma GCC diagnostic pop

#endif

// The first word from j on, below `end`, whose bit in `bits` is `set`
// (end if none).
inline DWORD NextWord(const uint64_t* bits, DWORD j, DWORD end, bool set) {
  const uint64_t flip = set ? 0 : ~0ull;
  for (uint64_t b = (bits[j >> 6] ^ flip) >> (j & 63) << (j & 63); j < end; b = bits[j >> 6] ^ flip) {
    if (b != 0) return std::min(end, (j & ~63u) + DWORD(std::countr_zero(b)));
    j = (j & ~63u) + 64;
  }
  return end;
}

// rowscan::FillPixelMasks for words 0 to lastWord of a row r and its seed
// row s, both white in the words whose bit in `inked` is clear (null: none
// is). Such a word is not read: it equals its seed word and its pixels their
// right neighbours, but for its last pixel, whose neighbour starts the next
// word. The words at the row's end, whose masks follow its last pixel, are
// always read.
void FillPixelMasksNearInk(const DWORD* r, const DWORD* s, DWORD last, DWORD lastWord, const uint64_t* inked,
                           uint64_t* seed, uint64_t* next) {
  // Words whose pixels and the pixel after them lie before the last one.
  const DWORD full = inked != nullptr && last >= 65 ? (last - 1) >> 6 : 0;
  for (DWORD j = 0; j < full;) {
    const DWORD white = NextWord(inked, j, full, false);
    if (white > j) rowscan::FillPixelMasks(r, s, last, 64 * j, white - j, seed + j, next + j);
    j = NextWord(inked, white, full, true);
    for (DWORD k = white; k < j; ++k) {
      seed[k] = 0;
      next[k] = uint64_t(r[64 * k + 64] != kWhite) << 63;
    }
  }
  rowscan::FillPixelMasks(r, s, last, 64 * full, lastWord + 1 - full, seed + full, next + full);
}

// Encodes row r (w >= 1 pixels) against seed row s (EncodeCommands); the
// masks of where the row differs from its seed row and from its right
// neighbour are worked out for the whole row first, into seedMask and
// nextMask (w / 64 + 1 words each), and the commands marked in `marks`
// (kMarks (w / 64 + 2) + w / 4096 + 1 words, the words that have marks
// after the marks), and on the road with the byte compress the commands of
// rows of few listed in `list` (kListDwords(w) words). Both rows are white
// in the words of 64 pixels whose bits in `inked` are clear (null: none
// is).
DWORD EncodeMethod10(const DWORD* r, const DWORD* s, DWORD w, BYTE* out, DWORD cbOut, uint64_t* seedMask,
                     uint64_t* nextMask, uint64_t* marks, DWORD* list, const uint64_t* inked) {
  const DWORD last = w - 1;
  const DWORD lastWord = last >> 6;
  FillPixelMasksNearInk(r, s, last, lastWord, inked, seedMask, nextMask);
  const DWORD dense = kDenseCommands * (lastWord + 1);
#if defined(CVX_ROWSCAN_AVX2)
  if (rowscan::HasWideVectors()) {
    // After the marks and their stops past the row: the words with marks.
    uint64_t* const marked = marks + kMarks * (lastWord + 2);
    DWORD literals = 0;
    const DWORD commands = rowscan::HasMaskVectors()
                               ? seedrow::MarkCommandsMasked(seedMask, nextMask, marks, lastWord, marked, &literals)
                               : MarkCommandsWide(seedMask, nextMask, marks, lastWord);
    if (commands > dense)
      return HasBytePacking() ? EncodeWordsPacked(r, s, w, out, cbOut, marks, nextMask)
                              : EncodeCommandsWide<true>(r, s, w, out, cbOut, marks);
    // Rows whose literals are long (photographs sent without the
    // pre-filter) keep the walk: the slots of the list's commands take
    // literals of up to four pixels.
    if (HasBytePacking() && literals > kListedLiteralPixels * commands)
      return EncodeCommandsPacked(r, s, w, out, cbOut, marks);
    if (HasBytePacking())
      return EncodeCommandsListed(r, s, w, out, cbOut, marks, nextMask, marked,
                                  {list, list + CommandListEntries(w), reinterpret_cast<BYTE*>(list + 2 * CommandListEntries(w))});
    return EncodeCommandsWide<false>(r, s, w, out, cbOut, marks);
  }
#endif
#if !defined(CVX_ROWSCAN_AVX2)
  (void)list;
#endif
  return MarkCommands(seedMask, nextMask, marks, lastWord) > dense
             ? EncodeCommands<false, true>(r, s, w, out, cbOut, marks)
             : EncodeCommands<false, false>(r, s, w, out, cbOut, marks);
}

// ---- plain blocks

// The pre-filter gives neighbouring pixels of close colours their average.
// White starts no merge, and is compared with its right neighbour only where
// that column holds two inks that do not merge. In a block whose pixels are
// all white or of one other colour, every column with ink in both rows of a
// pair is a pair of that colour: the filter can only average the colour with
// itself, the block comes out as it went in (text in one ink, blank bands),
// and the encoder passes it by. A value no stored pixel has (their top byte
// is 0) stands for "no colour yet".
constexpr DWORD kNoColour = 0xFFFFFFFF;

// Whether pixels [0, n) are white or *pc; *pc takes the first other colour
// when it has none yet.
bool PlainPixels(const DWORD* r, DWORD n, DWORD* pc) {
  return rowscan::WhiteOrOneColour(r, 0, n, kWhite, kNoColour, pc);
}

// ---- white rows

#if defined(CVX_ROWSCAN_AVX2)
__attribute__((target("avx2"))) void FillWhiteWide(DWORD* p, DWORD n) {
  const __m256i white = _mm256_set1_epi32(int(kWhite));
  DWORD i = 0;
  for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), white);
  for (; i < n; ++i) p[i] = kWhite;
}
#endif

// Pixels [0, n) of p made white, a vector at a time.
void FillWhite(DWORD* p, DWORD n) {
#if defined(CVX_ROWSCAN_AVX2)
  if (rowscan::HasWideVectors()) return FillWhiteWide(p, n);
#endif
  DWORD i = 0;
#if defined(__SSE2__)
  const __m128i white = _mm_set1_epi32(int(kWhite));
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), white);
#endif
  for (; i < n; ++i) p[i] = kWhite;
}

// ---- where the ink lies

// Whether the first `groups` bits are all set.
bool AllGroups(const uint64_t* bits, DWORD groups) {
  for (DWORD w = 0; w < groups / 64; ++w)
    if (bits[w] != ~0ull) return false;
  const DWORD rest = groups % 64;
  return rest == 0 || (~bits[groups / 64] & ((1ull << rest) - 1)) == 0;
}

// The stretches of set bits among the first `groups` bits as stretches of
// columns (kInkGroup to a bit, the last ending at n); returns how many.
DWORD InkStretches(const uint64_t* bits, DWORD groups, DWORD n, DWORD* pFrom, DWORD* pTo) {
  const DWORD words = (groups + 63) / 64;
  DWORD c = 0;
  bool in = false;
  for (DWORD w = 0; w < words; ++w) {
    uint64_t m = bits[w];
    DWORD at = 0;  // bits below it are taken
    while (at < 64) {
      // The next change: a set bit outside a stretch, a clear one inside.
      const uint64_t look = (in ? ~m : m) & (~0ull << at);
      if (look == 0) break;
      at = DWORD(std::countr_zero(look));
      const DWORD col = CRowFormatConverter::kInkGroup * (64 * w + at);
      if (in)
        pTo[c++] = col;
      else
        pFrom[c] = col;
      in = !in;
    }
  }
  if (in) pTo[c++] = n;
  return c;
}

}  // namespace

WORD CAdaptiveCompressor::WPixelDelta(DWORD pixel, DWORD seed) {
  const int dR = Red(pixel) - Red(seed);
  const int dG = Green(pixel) - Green(seed);
  const int dB = Blue(pixel) - Blue(seed);
  if (dR < -16 || dR > 15 || dG < -16 || dG > 15 || dB < -32 || dB > 30) return 0;
  return WORD(0x8000 | (dR & 31) << 10 | (dG & 31) << 5 | ((dB >> 1) & 31));
}

void CAdaptiveCompressor::VFree() {
  for (auto& buffer : m_apBuffers) buffer.reset();
  for (DWORD*& p : m_apdwBuffer) p = nullptr;
  m_pqwSeedMask.reset();
  m_pqwNextMask.reset();
  m_pqwCommands.reset();
  m_pdwCommandList.reset();
  m_pqwInk.reset();
  m_pdwInkFrom.reset();
  m_pdwInkTo.reset();
  m_pqwBufferInk.reset();
  m_pqwEncodeInk.reset();
  m_pqwPriorInk.reset();
  m_cInkWords = 0;
  for (DWORD*& p : m_apRing) p = nullptr;
  m_merge.BRelease();
  m_cbCapacity = 0;
  m_dwThreshold = 0;
}

void CAdaptiveCompressor::VSetup(const SIZE& src, const SIZE& dst, DWORD dwHint, BYTE bFill) {
  LONG scale = 1;
  if (src.cy > 0) scale = std::max<LONG>(scale, dst.cy / src.cy);
  if (src.cx > 0) scale = std::max<LONG>(scale, dst.cx / src.cx);
  const LONG threshold = scale >= 8 ? 0 : LONG((8 - scale) * int64_t(dwHint) / 7);
  m_cPixels = src.cx > 0 ? DWORD(src.cx) : 0;
  m_cRowsHeld = 0;
  m_cRowsStored = 0;
  m_cBlocks = 0;

  const uint64_t cbNeeded = uint64_t(m_cPixels) * 4 + 64;
  if (cbNeeded > 0x7FFFFFFF) {
    VFree();
    m_cPixels = 0;
    return;
  }
  if (cbNeeded > m_cbCapacity) {
    VFree();
    const size_t words = size_t(cbNeeded / 4);
    bool ok = true;
    // Set to zero: the encoder reads a few pixels past the row.
    for (int b = 0; b < 5; ++b) {
      m_apBuffers[b].reset(new (std::nothrow) DWORD[words + 15]());
      if (m_apBuffers[b] == nullptr) {
        ok = false;
        continue;
      }
      const uintptr_t at = reinterpret_cast<uintptr_t>(m_apBuffers[b].get());
      m_apdwBuffer[b] = m_apBuffers[b].get() + ((64 - at % 64) % 64) / 4;
    }
    m_pqwSeedMask.reset(new (std::nothrow) uint64_t[words / 64 + 1]);
    m_pqwNextMask.reset(new (std::nothrow) uint64_t[words / 64 + 1]);
    m_pqwCommands.reset(new (std::nothrow) uint64_t[kMarks * (words / 64 + 2) + words / 4096 + 1]);
    m_pdwCommandList.reset(new (std::nothrow) DWORD[ListDwords(words)]());
    ok = ok && m_pqwSeedMask != nullptr && m_pqwNextMask != nullptr && m_pqwCommands != nullptr &&
         m_pdwCommandList != nullptr;
    const size_t groups = (words + CRowFormatConverter::kInkGroup - 1) / CRowFormatConverter::kInkGroup;
    m_cInkWords = DWORD((groups + 63) / 64);
    m_pqwInk.reset(new (std::nothrow) uint64_t[m_cInkWords]);
    m_pdwInkFrom.reset(new (std::nothrow) DWORD[groups / 2 + 2]);
    m_pdwInkTo.reset(new (std::nothrow) DWORD[groups / 2 + 2]);
    m_pqwBufferInk.reset(new (std::nothrow) uint64_t[5 * size_t(m_cInkWords)]);
    m_pqwEncodeInk.reset(new (std::nothrow) uint64_t[m_cInkWords]);
    m_pqwPriorInk.reset(new (std::nothrow) uint64_t[m_cInkWords]);
    ok = ok && m_pqwInk != nullptr && m_pdwInkFrom != nullptr && m_pdwInkTo != nullptr && m_pqwBufferInk != nullptr &&
         m_pqwEncodeInk != nullptr && m_pqwPriorInk != nullptr;
    if (!ok) {
      VFree();
      return;
    }
    // The new buffers hold zeros, not white.
    for (BYTE b = 0; b < 5; ++b) VInkEverywhere(b);
    m_cbCapacity = DWORD(cbNeeded);
    for (int i = 0; i < 4; ++i) m_apRing[i] = m_apdwBuffer[i];
  }
  m_dwThreshold = threshold > 0 ? DWORD(threshold) : 0;
  const CMergeParams params(m_dwThreshold, 1);
  if (!m_merge.BInit(g_fmtBGRX, m_cPixels, m_apRing, &params)) {
    VFree();
    return;
  }
  const DWORD fill = (DWORD(bFill) * 0x010101u) & kWhite;
  for (BYTE k = 0; k < 4; ++k) m_aiRow[k] = k;
  m_iSeed = 4;
  std::fill(PBuffer(m_iSeed), PBuffer(m_iSeed) + m_cPixels, fill);
  m_fSeedWhite = fill == kWhite;
  if (m_fSeedWhite)
    std::fill(PInk(m_iSeed), PInk(m_iSeed) + m_cInkWords, 0ull);
  else
    VInkEverywhere(m_iSeed);
  std::fill(std::begin(m_afWhite), std::end(m_afWhite), false);
  std::fill(std::begin(m_afBufferWhite), std::end(m_afBufferWhite), false);
}

// A block goes to the merge stage when it is whole, unless it is plain (an
// early encoded row of a plain block is the same merged or not: the pass
// over its row pair leaves it as it is), with the stretches of columns that
// hold ink in any of its rows.
void CAdaptiveCompressor::VAddRow(const BYTE* pb) {
  if (m_cbCapacity == 0 || pb == nullptr) return;
  const DWORD groups = (m_cPixels + CRowFormatConverter::kInkGroup - 1) / CRowFormatConverter::kInkGroup;
  if (m_cRowsHeld == 0) {
    m_cRowsStored = 0;
    m_fPlain = m_dwThreshold >= 2;
    m_fUpperMerged = false;
    m_fInkEverywhere = false;
    m_dwPlainColour = kNoColour;
    std::fill(m_pqwInk.get(), m_pqwInk.get() + (groups + 63) / 64, 0ull);
  }
  // The row's buffer may hold the seed row (the row it held was encoded).
  BYTE& buffer = m_aiRow[m_cRowsHeld];
  if (buffer == m_iSeed) buffer = BFreeBuffer(m_cRowsHeld);
  DWORD* row = PBuffer(buffer);
  uint64_t* const rowInk = PInk(buffer);
  const DWORD inkWords = (groups + 63) / 64;
  bool ink = false;
  if (rowscan::ByteRunEnd(pb, 0, 3 * m_cPixels, 0xFF) == 3 * m_cPixels) {
    // A white row; its buffer still holds the white row it last held, if
    // it did (the merge leaves white rows as they are), and is white
    // outside its groups of ink in any case.
    if (!m_afBufferWhite[buffer]) {
      constexpr DWORD kGroup = CRowFormatConverter::kInkGroup;
      for (DWORD g = NextWord(rowInk, 0, groups, true); g < groups;) {
        const DWORD end = NextWord(rowInk, g, groups, false);
        FillWhite(row + kGroup * g, std::min(m_cPixels, kGroup * end) - kGroup * g);
        g = NextWord(rowInk, end, groups, true);
      }
    }
    std::fill(rowInk, rowInk + inkWords, 0ull);
  } else if (m_dwThreshold == 0 || m_fInkEverywhere) {
    // No merge, or the block has ink in every group of columns already (a
    // photograph): the row's own is not looked for.
    CRowFormatConverter::VExpandPixels(pb, m_cPixels, row, 0, kWhite);
    VInkEverywhere(buffer);
    ink = true;  // or white pixels some of which are 0xFE in blue
  } else {
    // The groups white in the row and in the buffer are left as they are.
    uint64_t* const prior = m_pqwPriorInk.get();
    std::copy(rowInk, rowInk + inkWords, prior);
    std::fill(rowInk, rowInk + inkWords, 0ull);
    ink = CRowFormatConverter::BExpandPixelsFindingInk(pb, m_cPixels, row, 0, kWhite, rowInk, prior);
    for (DWORD k = 0; k < inkWords; ++k) m_pqwInk[k] |= rowInk[k];
    m_fInkEverywhere = AllGroups(m_pqwInk.get(), groups);
  }
  m_afWhite[m_cRowsHeld] = !ink;
  m_afBufferWhite[buffer] = !ink;
  ++m_cRowsHeld;
  m_cRowsStored = m_cRowsHeld;
  if (m_fPlain && ink) m_fPlain = PlainPixels(row, m_cPixels, &m_dwPlainColour);
  if (m_cRowsHeld < 4) return;
  if (!m_fPlain && m_dwThreshold > 0) {
    VOwnRows(4);
    DWORD* const rows[4] = {PBuffer(m_aiRow[0]), PBuffer(m_aiRow[1]), PBuffer(m_aiRow[2]), PBuffer(m_aiRow[3])};
    CBlockMergeStage::COLUMNSPANS ink;
    ink.pFrom = m_pdwInkFrom.get();
    ink.pTo = m_pdwInkTo.get();
    ink.c = InkStretches(m_pqwInk.get(), groups, m_cPixels, m_pdwInkFrom.get(), m_pdwInkTo.get());
    m_merge.VMergeRows(rows, 4, m_cBlocks, &ink, m_fUpperMerged ? 2 : 0);
    VInkNearBlockInk(4);
  }
  ++m_cBlocks;
  m_cRowsHeld = 0;
}

BYTE CAdaptiveCompressor::BFreeBuffer(DWORD index) const {
  // Five buffers for the seed row and the three other rows.
  for (BYTE b = 0;; ++b) {
    bool taken = b == m_iSeed;
    for (DWORD k = 0; k < 4; ++k) taken = taken || (k != index && m_aiRow[k] == b);
    if (!taken) return b;
  }
}

void CAdaptiveCompressor::VOwnRows(DWORD count) {
  for (DWORD k = 0; k < count; ++k) {
    if (m_aiRow[k] != m_iSeed) continue;
    const BYTE b = BFreeBuffer(k);
    std::memcpy(PBuffer(b), PBuffer(m_iSeed), size_t(m_cPixels) * 4);
    std::copy(PInk(m_iSeed), PInk(m_iSeed) + m_cInkWords, PInk(b));
    m_afBufferWhite[b] = m_afBufferWhite[m_iSeed];
    m_aiRow[k] = b;
  }
}

void CAdaptiveCompressor::VMergeEarly() {
  if (m_cRowsHeld < 2 || m_fPlain || m_fUpperMerged || m_dwThreshold == 0) return;
  VOwnRows(2);
  DWORD* const rows[4] = {PBuffer(m_aiRow[0]), PBuffer(m_aiRow[1]), PBuffer(m_aiRow[2]), PBuffer(m_aiRow[3])};
  m_merge.VMergeRows(rows, 2, m_cBlocks);
  VInkNearBlockInk(2);
  m_fUpperMerged = true;
}

void CAdaptiveCompressor::VInkEverywhere(BYTE b) const {
  std::fill(PInk(b), PInk(b) + m_cInkWords, ~0ull);
}

// The merge moves a pixel at most a column left of the ink and a few to its
// right: within the groups beside it.
void CAdaptiveCompressor::VInkNearBlockInk(DWORD count) const {
  const uint64_t* const block = m_pqwInk.get();
  const DWORD words = ((m_cPixels + CRowFormatConverter::kInkGroup - 1) / CRowFormatConverter::kInkGroup + 63) / 64;
  for (DWORD k = 0; k < count; ++k) {
    if (m_afWhite[k]) continue;
    uint64_t* const to = PInk(m_aiRow[k]);
    for (DWORD w = 0; w < words; ++w) {
      const uint64_t before = w > 0 ? block[w - 1] >> 63 : 0, after = w + 1 < words ? block[w + 1] << 63 : 0;
      to[w] = block[w] | block[w] << 1 | block[w] >> 1 | before | after;
    }
  }
}

INT CAdaptiveCompressor::IEncodeRow(DWORD index, BYTE* pbOut, DWORD cbOut) {
  if (m_cbCapacity == 0 || m_cPixels == 0 || index >= m_cRowsStored || pbOut == nullptr) return 0;
  if (cbOut < DWOutputBound(m_cPixels)) return 0;
  // A white row stays white in the merge (white pixels join only pixels of
  // their own row); on a white seed row it is sent as no bytes.
  if (m_afWhite[index] && m_fSeedWhite) return 0;
  VMergeEarly();
  // The words of 64 pixels with a group of ink in the row or the seed row,
  // from the even and odd groups' bits.
  static_assert(CRowFormatConverter::kInkGroup == 32);
  const uint64_t* const rowInk = PInk(m_aiRow[index]);
  const uint64_t* const seedInk = PInk(m_iSeed);
  uint64_t* const inked = m_pqwEncodeInk.get();
  for (DWORD k = 0; k < m_cInkWords; k += 2) {
    uint64_t half[2] = {0, 0};
    for (DWORD h = 0; h < 2 && k + h < m_cInkWords; ++h) {
      const uint64_t groups = rowInk[k + h] | seedInk[k + h];
      uint64_t x = (groups | groups >> 1) & 0x5555555555555555ull;
      x = (x | x >> 1) & 0x3333333333333333ull;
      x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0Full;
      x = (x | x >> 4) & 0x00FF00FF00FF00FFull;
      x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
      half[h] = (x | x >> 16) & 0xFFFFFFFFull;
    }
    inked[k / 2] = half[0] | half[1] << 32;
  }
  const DWORD cb = EncodeMethod10(PBuffer(m_aiRow[index]), PBuffer(m_iSeed), m_cPixels, pbOut, cbOut,
                                  m_pqwSeedMask.get(), m_pqwNextMask.get(), m_pqwCommands.get(),
                                  m_pdwCommandList.get(), inked);
  if (cb != 0) {
    m_iSeed = m_aiRow[index];
    m_fSeedWhite = m_afWhite[index];
  }
  return INT(cb);
}
