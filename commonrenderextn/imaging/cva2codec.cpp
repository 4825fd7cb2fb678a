#include "commonrenderextn/imaging/cva2codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "commonrenderextn/imaging/commandwords.h"
#include "commonrenderextn/imaging/rowscan.h"

namespace {

// Byte positions of a layout's stream channels within a pixel word, in
// stream order (R, G, B or K, C, M, Y), and the layout's constants.
template <int NB, int S0, int S1, int S2, int S3, DWORD COLOUR_MASK, DWORD WHITE>
struct Layout {
  static constexpr DWORD kBytes = NB;
  static constexpr DWORD kColourMask = COLOUR_MASK;
  static constexpr DWORD kWhite = WHITE;
  // Where each stream byte sits in the pixel word (the fourth only for
  // four-byte layouts).
  static constexpr int kShifts[4] = {S0, S1, S2, S3};
  // Writes the pixel's channels in stream order as one word; a three-byte
  // layout writes a fourth byte that the next byte put overwrites (the
  // output bound leaves room for it after the last pixel).
  static BYTE* Put(BYTE* o, DWORD p) {
    DWORD w;
    if constexpr (S0 == 0 && S1 == 8 && S2 == 16 && (NB == 3 || S3 == 24)) {
      w = p;
    } else if constexpr (S0 == 8 && S1 == 16 && S2 == 24 && (NB == 3 || S3 == 0)) {
      w = std::rotr(p, 8);
    } else if constexpr (S0 == 16 && S1 == 8 && S2 == 0 && NB == 3) {
      w = __builtin_bswap32(p) >> 8;
    } else if constexpr (S0 == 24 && S1 == 0 && S2 == 8 && S3 == 16) {
      w = std::rotl(p, 8);
    } else {
      w = DWORD(BYTE(p >> S0)) | DWORD(BYTE(p >> S1)) << 8 | DWORD(BYTE(p >> S2)) << 16 | DWORD(BYTE(p >> S3)) << 24;
    }
    std::memcpy(o, &w, 4);
    return o + NB;
  }
#if defined(CVX_ROWSCAN_AVX2)
  // Put for the eight pixels at px, one shuffle for all: writes 8 * NB
  // bytes and, for a three-byte layout, four more that the next put
  // overwrites.
  __attribute__((target("avx2"))) static void Put8(BYTE* o, const DWORD* px) {
    alignas(32) static constexpr auto kOrder = [] {
      constexpr int kShifts[4] = {S0, S1, S2, S3};
      std::array<signed char, 32> order{};
      for (int lane = 0; lane < 2; ++lane)
        for (int k = 0; k < 16; ++k)
          order[16 * lane + k] = k < 4 * NB ? (signed char)(4 * (k / NB) + kShifts[k % NB] / 8) : (signed char)-1;
      return order;
    }();
    const __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(px)),
                                          _mm256_load_si256(reinterpret_cast<const __m256i*>(kOrder.data())));
    if constexpr (NB == 3) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm256_extracti128_si256(v, 1));
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
    }
  }
#endif
  static DWORD Get(const BYTE* b) {
    DWORD p = DWORD(b[0]) << S0 | DWORD(b[1]) << S1 | DWORD(b[2]) << S2;
    if constexpr (NB == 4) p |= DWORD(b[3]) << S3;
    return p;
  }
};

using LayoutBGRX = Layout<3, 16, 8, 0, 0, 0x00FFFFFF, 0x00FFFFFF>;
using LayoutXRGB = Layout<3, 8, 16, 24, 0, 0xFFFFFF00, 0xFFFFFF00>;
using LayoutCMYK = Layout<4, 24, 0, 8, 16, 0xFFFFFFFF, 0>;
using LayoutKCMY = Layout<4, 0, 8, 16, 24, 0xFFFFFFFF, 0>;

inline BYTE* PutExtension(BYTE* o, DWORD v) {
  while (v >= 255) {
    *o++ = 255;
    v -= 255;
  }
  *o++ = BYTE(v);
  return o;
}

// The command byte with its seed count, and the count's extension when it
// has one. The extension byte is stored whether or not it is kept.
inline BYTE* PutCommand(BYTE* o, DWORD cmd, DWORD seed) {
  o[0] = BYTE(cmd | std::min<DWORD>(seed, 3) << 3);
  o[1] = BYTE(seed - 3);
  if (seed - 3 >= 255 && seed >= 3) [[unlikely]]
    return PutExtension(o + 1, seed - 3);
  return o + 1 + (seed >= 3);
}

// Bytes to bring into the cache while a row is encoded (none when cb is 0).
struct PREFETCH {
  const BYTE* pb = nullptr;
  DWORD cb = 0;
};

// The prefetch asked for the next row, which is then no longer asked for.
inline PREFETCH TakePrefetch(const BYTE*& pb, DWORD& cb) {
  const PREFETCH pre{pb, cb};
  pb = nullptr;
  cb = 0;
  return pre;
}

// Encodes row r (n >= 1 pixels) against seed row s. The scan treats the last
// pixel as a value that differs from its seed pixel and from its left
// neighbour (so that seed copies and runs stop in front of it) and decides
// about it separately. firstDiff receives the first pixel that differs from
// its seed pixel, n when none does. Stores may reach up to 32 bytes past the
// stream written so far; a stream never takes much more than four bytes a
// pixel, so they stay within the output bound. The cache lines of `pre` are
// asked for as the walk enters each word of 64 pixels, as many as its share
// of the row (those of words passed over with them).
template <class L, bool kWide>
CVX_SCAN_INLINE DWORD EncodeT(const DWORD* r, const DWORD* s, DWORD n, DWORD& cache, BYTE* out, DWORD& firstDiff,
                              PREFETCH pre) {
  const uintptr_t firstLine = uintptr_t(pre.pb) & ~uintptr_t(63);
  uintptr_t line = firstLine;
  const uint64_t lines = (uintptr_t(pre.pb) + pre.cb - firstLine + 63) / 64;
  const uint64_t linesPerPixel = pre.cb == 0 ? 0 : (lines << 16) / n;  // 16 bits after the point
  BYTE* o = out;
  const DWORD last = n - 1;
  DWORD c = cache;
  DWORD i = 0;
  // The masks of the word of pixel i are held in registers: most commands
  // start and end within it, and the next one is found with no load.
  rowscan::PixelMasks masks(r, s, last);
  DWORD held = ~0u;
  uint64_t seedBits = 0, nextBits = 0;
  DWORD j = rowscan::FirstWordDiff(r, s, 0, last);
  firstDiff = j < last || r[last] != s[last] ? j : n;
  for (;;) {
    const DWORD seed = j - i;
    i = j;
    if (i == last) [[unlikely]] {
      o = PutCommand(o, 0, seed);
      o = L::Put(o, r[last]);
      c = r[last];
      break;
    }
    if ((i >> 6) != held) {
      held = i >> 6;
      masks.VWord(held, &seedBits, &nextBits);
      for (const uintptr_t due = firstLine + std::min(((uint64_t(i) + 64) * linesPerPixel) >> 16, lines) * 64;
           line < due; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line), 0, 2);
    }
    const DWORD p = r[i];
    const DWORD west = i > 0 ? r[i - 1] : ~p;
    DWORD src = p == west ? 1 : 0;
    src = p == s[i + 1] ? 2 : src;
    src = p == c ? 3 : src;
    const uint64_t runBits = nextBits >> (i & 63);
    DWORD k = runBits != 0 ? i + DWORD(std::countr_zero(runBits)) + 1 : masks.RunEnd(i);
    if (k - i >= 2) {
      if (k == last && r[last] == p) k = last + 1;
      const DWORD len = k - i;
      o = PutCommand(o, 0x80 | src << 5 | std::min<DWORD>(len - 2, 7), seed);
      L::Put(o, p);
      o += src == 0 ? L::kBytes : 0;
      *o = BYTE(len - 9);
      if (len - 9 >= 255 && len >= 9) [[unlikely]]
        o = PutExtension(o, len - 9);
      else
        o += len >= 9;
      c = p;
    } else {
      const DWORD from = i + 1;
      const uint64_t literalBits = (from >> 6) == held ? ~(seedBits & nextBits) >> (from & 63) : 0;
      k = literalBits != 0 ? from + DWORD(std::countr_zero(literalBits)) : masks.LiteralEnd(from);
      if (k == last) k = last + 1;
      const DWORD len = k - i;
      o = PutCommand(o, src << 5 | std::min<DWORD>(len - 1, 7), seed);
      const DWORD skip = src != 0;
      const DWORD firstGroup = std::min<DWORD>(len, 8);
      const DWORD* px = r + i + skip;
      if (i + 9 <= n) {
        // Eight pixels stored, as many kept as the group has.
#if defined(CVX_ROWSCAN_AVX2)
        if constexpr (kWide)
          L::Put8(o, px);
        else
#endif
          for (DWORD t = 0; t < 8; ++t) L::Put(o + L::kBytes * t, px[t]);
        o += L::kBytes * (firstGroup - skip);
      } else {
        for (DWORD t = 0; t < firstGroup - skip; ++t) o = L::Put(o, px[t]);
      }
      if (len >= 8) {
        px = r + i + 8;
        DWORD rem = len - 8;
        for (;;) {
          const DWORD b = std::min<DWORD>(rem, 255);
          *o++ = BYTE(b);
          DWORD t = 0;
#if defined(CVX_ROWSCAN_AVX2)
          if constexpr (kWide)
            for (; t + 8 <= b; t += 8, o += 8 * L::kBytes) L::Put8(o, px + t);
#endif
          for (; t < b; ++t) o = L::Put(o, px[t]);
          px += b;
          rem -= b;
          if (b < 255) break;
        }
      }
      c = r[k - 1];
    }
    i = k;
    if (i > last) break;
    const uint64_t seedLeft = (i >> 6) == held ? seedBits >> (i & 63) : 0;
    // Most commands follow one another with no seed pixels between them.
    if (seedLeft & 1)
      j = i;
    else
      j = seedLeft != 0 ? i + DWORD(std::countr_zero(seedLeft)) : masks.SeedEnd(i);
  }
  cache = c;
  return DWORD(o - out);
}


#if defined(CVX_ROWSCAN_AVX2)
// ---- a word of 64 pixels at a time
//
// On processors that pack bytes under a mask (AVX-512 VBMI2), rows are
// encoded from the marks of where their commands start and end, worked out
// for the whole row from its seed and neighbour masks, and a word of 64
// pixels with many commands (the rows of a merged photograph: runs of a few
// pixels, each of a new colour) is written at once (seedrow::PutSlots);
// other words, and those of few commands (text), where a word's fixed work
// costs more than its commands, by a walk from command to command. A slot
// holds the command byte, the seed count's extension byte, the pixel's
// bytes in stream order and the run count's extension byte.

using seedrow::kMarks;
using seedrow::WORDCOMMANDS;
using seedrow::WORDWALK;

// The command marks, built apart from the word road's code, eight words at
// a time (the word road runs where the processor has AVX-512).
__attribute__((target(CVX_MASK_VECTORS_TARGET), noinline)) void MarkCommands(const uint64_t* seed,
                                                                            const uint64_t* next, uint64_t* marks,
                                                                            DWORD lastWord) {
  seedrow::MarkCommandsMasked(seed, next, marks, lastWord);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wpsabi"

// A layout's slots: pixel bytes from the pixel word's bytes in stream
// order.
struct alignas(64) SLOTS {
  BYTE ab[2][64];
};

template <class L>
constexpr SLOTS MakeSlots() {
  SLOTS t{};
  for (int h = 0; h < 2; ++h)
    for (int i = 0; i < 8; ++i) {
      const int lane = 4 * (8 * h + i);
      BYTE slot[8] = {BYTE(64 + lane), BYTE(64 + lane + 1)};
      for (DWORD b = 0; b < L::kBytes; ++b) slot[2 + b] = BYTE(lane + L::kShifts[b] / 8);
      for (DWORD k = 2 + L::kBytes; k < 8; ++k) slot[k] = BYTE(64 + lane + 2);
      for (int k = 0; k < 8; ++k) t.ab[h][8 * i + k] = slot[k];
    }
  return t;
}

template <class L>
constexpr SLOTS kSlots = MakeSlots<L>();

template <class L>
constexpr seedrow::SLOTLAYOUT kSlotLayout = {kSlots<L>.ab, 1, 2, BYTE(1 << (2 + L::kBytes)),
                                             BYTE(((1 << L::kBytes) - 1) << 2), 0};

// Word j (its starts nonzero) by the vector steps; false, with nothing
// written, for a word they do not take. Needs 384 bytes of output and
// pixels up to 128 past the word's start before the row's last.
template <class L>
__attribute__((target(CVX_PACK_TARGET))) CVX_SCAN_INLINE bool PutWord(const DWORD* r, const DWORD* s,
                                                                        const uint64_t* marks, const uint64_t* next,
                                                                        DWORD j, WORDWALK* p) {
  const DWORD base = 64 * j;
  const uint64_t* m = marks + kMarks * j;
  WORDCOMMANDS w;
  if (!seedrow::WordCommands(m, base, p->h, &w)) return false;
  // The sources of the starts' pixels: the cache (the last pixel of the
  // command before), else the seed pixel to the right, else the pixel to
  // the left (none at the row's first pixel), else new.
  const __m512i pixel = seedrow::Pick(r + base, w.l);
  const __mmask16 northEast = _mm512_mask_cmpeq_epi32_mask(w.valid, pixel, seedrow::Pick(s + base + 1, w.l));
  const __mmask16 cached = _mm512_mask_cmpeq_epi32_mask(
      w.valid, pixel, _mm512_mask_set1_epi32(seedrow::Pick(r + base, w.before), 1, int(p->c)));
  const uint64_t eqWest = (~(next[j] << 1) & ~1ull) | uint64_t(base > 0 && r[base - 1] == r[base]);
  const __mmask16 west = __mmask16(_pext_u64(eqWest, m[0]));
  const __m512i words = seedrow::CommandWords(w, cached, northEast, west);
  p->o = seedrow::PutSlots(p->o, kSlotLayout<L>, w, words, m, base, p->sent, cached | northEast | west,
                           [&](__m512i x, __mmask16, __mmask16*) __attribute__((target(CVX_PACK_TARGET))) {
                             return seedrow::Pick(r + base, x);
                           });
  seedrow::AfterWord(w, base, p);
  p->c = r[base + w.lastEnd];
  return true;
}

// The bytes of the literal pixels [x, end) after any before them; those
// from the literal's ninth pixel on (x0: its first) in groups of up to 255
// after a count.
template <class L, bool kWide>
CVX_SCAN_INLINE BYTE* PutLiteralPixels(BYTE* o, const DWORD* r, DWORD n, DWORD x0, DWORD x, DWORD end) {
  const DWORD firstEnd = std::min(end, x0 + 8);
  if (x < firstEnd) {
    if (x + 8 <= n) {
      // Eight pixels stored, as many kept as the group has.
#if defined(CVX_ROWSCAN_AVX2)
      if constexpr (kWide)
        L::Put8(o, r + x);
      else
#endif
        for (DWORD t = 0; t < 8; ++t) L::Put(o + L::kBytes * t, r[x + t]);
      o += L::kBytes * (firstEnd - x);
    } else {
      for (; x < firstEnd; ++x) o = L::Put(o, r[x]);
    }
    x = firstEnd;
  }
  if (end - x0 < 8) return o;
  DWORD rem = end - x0 - 8;
  for (;;) {
    const DWORD b = std::min<DWORD>(rem, 255);
    *o++ = BYTE(b);
    DWORD t = 0;
#if defined(CVX_ROWSCAN_AVX2)
    if constexpr (kWide)
      for (; t + 8 <= b; t += 8, o += 8 * L::kBytes) L::Put8(o, r + x + t);
#endif
    for (; t < b; ++t) o = L::Put(o, r[x + t]);
    x += b;
    rem -= b;
    if (b < 255) break;
  }
  return o;
}

// Word j by the walk from command to command, each command written whole.
template <class L>
__attribute__((target(CVX_PACK_TARGET), noinline)) void WalkWord(const DWORD* r, const DWORD* s, DWORD n,
                                                               const uint64_t* marks, DWORD j, WORDWALK* p) {
  const DWORD last = n - 1;
  BYTE* o = p->o;
  // The rest of a literal from the word before (fewer than eight pixels).
  for (DWORD x = p->sent; x < p->h; ++x) o = L::Put(o, r[x]);
  const uint64_t* sp = marks + kMarks * j;
  const DWORD base = 64 * j;
  DWORD c = p->c, h = p->h;
  for (uint64_t sb = sp[0]; sb != 0; sb &= sb - 1) {
    const DWORD l = base + DWORD(std::countr_zero(sb));
    DWORD k = seedrow::CommandEnd(sp, base, l, n);
    const DWORD run = DWORD(sp[2] >> (l & 63)) & 1;
    const DWORD seed = l - h;
    const DWORD px = r[l];
    DWORD src = l > 0 && px == r[l - 1] ? 1 : 0;
    src = px == s[l + 1] ? 2 : src;
    src = px == c ? 3 : src;
    // A literal that reaches the last pixel takes it in, a run when the
    // last pixel is of its colour.
    if (k == last && (!run || r[last] == px)) k = last + 1;
    const DWORD len = k - l;
    o = PutCommand(o, run << 7 | src << 5 | std::min<DWORD>(len - 1 - run, 7), seed);
    if (run) {
      if (src == 0) o = L::Put(o, px);
      if (len >= 9) o = PutExtension(o, len - 9);
    } else {
      o = PutLiteralPixels<L, true>(o, r, n, l, l + (src != 0), k);
    }
    c = r[k - 1];
    h = k;
  }
  p->o = o;
  p->c = c;
  p->h = h;
  p->sent = h;
}

// The widest row the word road takes (its masks and marks are kept on the
// stack).
constexpr DWORD kWordRoadPixels = 32768;
// Words with fewer commands than this are walked.
constexpr DWORD kWordCommands = 6;

// EncodeT on the road with the byte compress, n <= kWordRoadPixels.
template <class L>
__attribute__((target(CVX_PACK_TARGET), flatten)) DWORD EncodeWords(const DWORD* r, const DWORD* s, DWORD n,
                                                                    DWORD& cache, BYTE* out, DWORD& firstDiff,
                                                                    PREFETCH pre) {
  constexpr DWORD kMaxWords = kWordRoadPixels / 64;
  uint64_t seedMask[kMaxWords], nextMask[kMaxWords], marks[kMarks * (kMaxWords + 2)];
  const uintptr_t firstLine = uintptr_t(pre.pb) & ~uintptr_t(63);
  uintptr_t line = firstLine;
  const uint64_t lines = (uintptr_t(pre.pb) + pre.cb - firstLine + 63) / 64;
  const uint64_t linesPerPixel = pre.cb == 0 ? 0 : (lines << 16) / n;  // 16 bits after the point
  const BYTE* const oEnd = out + (uint64_t(4) * n * 115 + 99) / 100 + 100;
  const DWORD last = n - 1, lastWord = last >> 6;
  const DWORD d = rowscan::FirstWordDiff(r, s, 0, last);
  firstDiff = d < last || r[last] != s[last] ? d : n;
  WORDWALK p{out, cache, 0, 0};
  if (d < last) {
    // Seed copies up to the word of the first change.
    const DWORD j0 = d >> 6;
    rowscan::FillPixelMasks(r, s, last, 64 * j0, lastWord - j0 + 1, seedMask + j0, nextMask + j0);
    MarkCommands(seedMask + j0, nextMask + j0, marks + kMarks * j0, lastWord - j0);
    for (DWORD j = j0; j <= lastWord; ++j) {
      const uint64_t* m = marks + kMarks * j;
      if ((m[0] | m[3]) == 0) continue;
      for (const uintptr_t due = firstLine + std::min(((uint64_t(64) * j + 64) * linesPerPixel) >> 16, lines) * 64;
           line < due; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line), 0, 2);
      if (std::popcount(m[0]) >= int(kWordCommands) && 64 * j + 128 < last && p.o + 384 <= oEnd &&
          PutWord<L>(r, s, marks, nextMask, j, &p))
        continue;
      // The walk on a copy: the state stays in registers.
      WORDWALK q = p;
      WalkWord<L>(r, s, n, marks, j, &q);
      p = q;
    }
  }
  // The last pixel, when the commands end before it: a literal of its own,
  // its bytes sent whether or not it equals its seed pixel.
  BYTE* o = p.o;
  if (p.h <= last) {
    o = PutCommand(o, 0, last - p.h);
    o = L::Put(o, r[last]);
    p.c = r[last];
  }
  cache = p.c;
  return DWORD(o - out);
}
#pragma GCC diagnostic pop
#endif

#if defined(CVX_ROWSCAN_AVX2)
template <class L>
__attribute__((target("avx2"), flatten)) DWORD EncodeWide(const DWORD* r, const DWORD* s, DWORD n, DWORD& cache,
                                                          BYTE* out, DWORD& firstDiff, PREFETCH pre) {
  return EncodeT<L, true>(r, s, n, cache, out, firstDiff, pre);
}
#endif

template <class L>
DWORD Encode(const DWORD* r, const DWORD* s, DWORD n, DWORD& cache, BYTE* out, DWORD& firstDiff, PREFETCH pre) {
#if defined(CVX_ROWSCAN_AVX2)
  if (n <= kWordRoadPixels && seedrow::HasBytePacking()) return EncodeWords<L>(r, s, n, cache, out, firstDiff, pre);
  if (rowscan::HasWideVectors()) return EncodeWide<L>(r, s, n, cache, out, firstDiff, pre);
#endif
  return EncodeT<L, false>(r, s, n, cache, out, firstDiff, pre);
}

// Reads an extension value that continues while bytes of 255 come, adding
// it to *pv; stops reading once *pv reaches `enough` (the rest of the value
// could only pass the end of the row). FALSE when the stream ended first.
inline bool ReadExtension(const BYTE*& p, const BYTE* e, uint64_t* pv, uint64_t enough) {
  for (;;) {
    if (p >= e) return false;
    const BYTE b = *p++;
    *pv += b;
    if (b != 255 || *pv >= enough) return true;
  }
}

template <class L>
void Decode(const BYTE* p, DWORD cb, DWORD* row, DWORD n, DWORD& c) {
  const BYTE* const e = p + cb;
  uint64_t x = 0;
  // The first pixel of a command from its source. A neighbour outside the
  // row (west of the first column, north-east of the last) counts as paper.
  auto first = [&](DWORD src, DWORD* pPixel) -> bool {
    switch (src) {
      case 0:
        if (DWORD(e - p) < L::kBytes) return false;
        *pPixel = L::Get(p);
        p += L::kBytes;
        return true;
      case 1:
        *pPixel = x > 0 ? row[x - 1] : L::kWhite;
        return true;
      case 2:
        *pPixel = x + 1 < n ? row[x + 1] : L::kWhite;
        return true;
      default:
        *pPixel = c;
        return true;
    }
  };
  // Reads up to `count` literal pixels into the row; false when the row is
  // full or the stream ended.
  auto literalPixels = [&](uint64_t count) -> bool {
    for (uint64_t t = 0; t < count; ++t) {
      if (x >= n) return false;
      if (DWORD(e - p) < L::kBytes) return false;
      c = row[x++] = L::Get(p);
      p += L::kBytes;
    }
    return x < n;
  };
  while (p < e && x < n) {
    const BYTE cmd = *p++;
    uint64_t seed = (cmd >> 3) & 3;
    if (seed == 3 && !ReadExtension(p, e, &seed, n - x)) return;
    x += seed;
    if (x >= n) return;
    const DWORD src = (cmd >> 5) & 3;
    DWORD pixel;
    if (!first(src, &pixel)) return;
    c = pixel;
    if (cmd & 0x80) {
      uint64_t len = (cmd & 7) + 2;
      bool complete = true;
      if ((cmd & 7) == 7 && len < n - x) complete = ReadExtension(p, e, &len, n - x);
      const uint64_t fill = std::min<uint64_t>(len, n - x);
      for (uint64_t t = 0; t < fill; ++t) row[x + t] = pixel;
      x += fill;
      if (!complete) return;
    } else {
      row[x++] = pixel;
      if (!literalPixels(cmd & 7)) return;
      if ((cmd & 7) == 7) {
        for (;;) {
          if (p >= e) return;
          const BYTE b = *p++;
          if (!literalPixels(b)) return;
          if (b != 255) break;
        }
      }
    }
  }
}

}  // namespace

struct CFilterStage::FORMAT {
  const CPixelFormatDesc* pfmt;
  DWORD dwCacheReset;
  DWORD dwColourMask;
  DWORD (*pfnEncode)(const DWORD*, const DWORD*, DWORD, DWORD&, BYTE*, DWORD&, PREFETCH);
  void (*pfnDecode)(const BYTE*, DWORD, DWORD*, DWORD, DWORD&);
};

namespace {

template <class L>
constexpr CFilterStage::FORMAT Row(const CPixelFormatDesc* pfmt, DWORD cacheReset) {
  return {pfmt, cacheReset, L::kColourMask, &Encode<L>, &Decode<L>};
}

const CFilterStage::FORMAT g_aCodecFormats[] = {
    Row<LayoutBGRX>(&g_fmtBGRX, 0x00FFFFFF),
    Row<LayoutXRGB>(&g_fmtXRGB, 0xFFFFFF00),
    Row<LayoutCMYK>(&g_fmtCMYK, 0),
    Row<LayoutKCMY>(&g_fmtKCMY, 0),
};

const CFilterStage::FORMAT* FindCodecFormat(const CPixelFormatDesc& fmt) {
  for (const CFilterStage::FORMAT& f : g_aCodecFormats)
    if (f.pfmt->BEquals(fmt)) return &f;
  return nullptr;
}

// out[k] = the word at in + 4k, masked, for k < n.
void CopyMasked(const BYTE* in, DWORD n, DWORD mask, DWORD* out) {
  DWORD k = 0;
#if defined(__SSE2__)
  const __m128i m = _mm_set1_epi32(int(mask));
  for (; k + 4 <= n; k += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_and_si128(rowscan::Load128(in + 4 * k), m));
#endif
  for (; k < n; ++k) {
    DWORD w;
    std::memcpy(&w, in + 4 * k, 4);
    out[k] = w & mask;
  }
}

// The widest row whose output bound still fits in 32 bits.
constexpr DWORD kMaxPixels = (0xFFFFFFFFu - 200) / 460;

}  // namespace

DWORD EncodeCva2Row(const CPixelFormatDesc& fmt, const DWORD* pdwRow, const DWORD* pdwSeed, DWORD n,
                    DWORD* pdwCache, BYTE* pbOut) {
  const CFilterStage::FORMAT* f = FindCodecFormat(fmt);
  if (f == nullptr || n == 0) return 0;
  DWORD firstDiff;
  return f->pfnEncode(pdwRow, pdwSeed, n, *pdwCache, pbOut, firstDiff, PREFETCH{});
}

void DecodeCva2Row(const CPixelFormatDesc& fmt, const BYTE* pb, DWORD cb, DWORD* pdwRow, DWORD n,
                   DWORD* pdwCache) {
  const CFilterStage::FORMAT* f = FindCodecFormat(fmt);
  if (f == nullptr || pb == nullptr) return;
  f->pfnDecode(pb, cb, pdwRow, n, *pdwCache);
}

CFilterStage::~CFilterStage() { BRelease(); }

DWORD CFilterStage::DWOutputBound(DWORD cbIn) const {
  const uint64_t bound = (uint64_t(cbIn) * 115 + 99) / 100 + 100;
  return bound > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(bound);
}

BOOL CFilterStage::BInit(BOOL fEncode, const CPixelFormatDesc& fmt, DWORD cPixels, const CFilterParams* pParams) {
  BRelease();
  const CCodecParams* params = dynamic_cast<const CCodecParams*>(pParams);
  if (params == nullptr) return FALSE;
  const FORMAT* format = FindCodecFormat(fmt);
  if (format == nullptr || cPixels == 0 || cPixels > kMaxPixels) return FALSE;
  const BOOL fOwnSeed = params->pdwSeed == nullptr;
  const BOOL fKeepSeed = fOwnSeed || params->fKeepSeed;
  // Decoding in place into the caller's buffer needs that buffer.
  if (!fEncode && !fKeepSeed && params->pbOut == nullptr) return FALSE;

  m_fEncode = fEncode;
  m_fOwnOut = params->pbOut == nullptr;
  m_fOwnSeed = fOwnSeed;
  m_fKeepSeed = fKeepSeed;
  m_pFormat = format;
  m_cPixels = cPixels;
  m_cbOut = -1;

  bool ok = true;
  if (!m_fOwnOut) {
    m_pbOut = params->pbOut;
  } else if (fEncode) {
    m_pbOut = new (std::nothrow) BYTE[DWOutputBound(4 * cPixels)];
    ok = ok && m_pbOut != nullptr;
  }
  m_pdwSeed = m_fOwnSeed ? new (std::nothrow) DWORD[cPixels] : params->pdwSeed;
  m_pdwWork = new (std::nothrow) DWORD[cPixels];
  ok = ok && m_pdwSeed != nullptr && m_pdwWork != nullptr;
  if (!ok) {
    BRelease();
    m_pFormat = nullptr;
    return FALSE;
  }
  if (m_fKeepSeed) {
    DWORD fill = DWORD(params->bFill) * 0x01010101u & format->dwColourMask;
    std::fill(m_pdwSeed, m_pdwSeed + cPixels, fill);
  }
  m_dwCache = format->dwCacheReset;
  return TRUE;
}

INT CFilterStage::IPushRow(const BYTE* pbRow, DWORD, DWORD cbRow, DWORD* pcReady, DWORD* pdwCode) {
  if (pcReady != nullptr) *pcReady = 0;
  if (m_pFormat == nullptr || m_pdwWork == nullptr) return -1;
  if (m_fEncode) {
    if (pdwCode != nullptr) *pdwCode = 7;
    const DWORD mask = m_pFormat->dwColourMask;
    const DWORD nIn = pbRow == nullptr ? 0 : std::min(cbRow / 4, m_cPixels);
    CopyMasked(pbRow, nIn, mask, m_pdwWork);
    std::fill(m_pdwWork + nIn, m_pdwWork + m_cPixels, m_pFormat->dwCacheReset);
    DWORD firstDiff;
    m_cbOut = INT(m_pFormat->pfnEncode(m_pdwWork, m_pdwSeed, m_cPixels, m_dwCache, m_pbOut, firstDiff, PREFETCH{}));
    if (m_fKeepSeed && m_cbOut != 0) {
      if (m_fOwnSeed)
        std::swap(m_pdwWork, m_pdwSeed);
      else
        std::memcpy(m_pdwSeed, m_pdwWork, size_t(m_cPixels) * 4);
    }
  } else {
    DWORD* target = m_pdwSeed;
    if (!m_fKeepSeed) {
      std::memcpy(m_pdwWork, m_pdwSeed, size_t(m_cPixels) * 4);
      target = m_pdwWork;
    }
    if (pbRow != nullptr) m_pFormat->pfnDecode(pbRow, cbRow, target, m_cPixels, m_dwCache);
    if (!m_fOwnOut) std::memcpy(m_pbOut, target, size_t(m_cPixels) * 4);
    m_cbOut = INT(4 * m_cPixels);
  }
  if (pcReady != nullptr) *pcReady = 1;
  return 0;
}

INT CFilterStage::IPushWorkRow(const DWORD* pdwRow) {
  if (!m_fEncode || !m_fOwnSeed || m_pFormat == nullptr || m_pdwSeed == nullptr || pdwRow == nullptr)
    return IPushRow(reinterpret_cast<const BYTE*>(pdwRow), 0, 4 * m_cPixels, nullptr, nullptr);
  DWORD firstDiff;
  m_cbOut = INT(m_pFormat->pfnEncode(pdwRow, m_pdwSeed, m_cPixels, m_dwCache, m_pbOut, firstDiff,
                                     TakePrefetch(m_pbPrefetch, m_cbPrefetch)));
  // The seed row takes the row from its first change on.
  if (firstDiff < m_cPixels)
    std::memcpy(m_pdwSeed + firstDiff, pdwRow + firstDiff, size_t(m_cPixels - firstDiff) * 4);
  return 0;
}

INT CFilterStage::IPushWorkRowTake(DWORD** ppdwRow) {
  if (ppdwRow == nullptr || !m_fEncode || !m_fOwnSeed || m_pFormat == nullptr || m_pdwSeed == nullptr ||
      *ppdwRow == nullptr)
    return IPushWorkRow(ppdwRow == nullptr ? nullptr : *ppdwRow);
  DWORD firstDiff;
  m_cbOut = INT(m_pFormat->pfnEncode(*ppdwRow, m_pdwSeed, m_cPixels, m_dwCache, m_pbOut, firstDiff,
                                     TakePrefetch(m_pbPrefetch, m_cbPrefetch)));
  if (firstDiff < m_cPixels) std::swap(m_pdwSeed, *ppdwRow);
  return 0;
}

const BYTE* CFilterStage::PPopRow(DWORD* pcb) {
  if (m_cbOut == -1) {
    if (pcb != nullptr) *pcb = 0;
    return nullptr;
  }
  if (pcb != nullptr) *pcb = DWORD(m_cbOut);
  m_cbOut = -1;
  if (m_fEncode) return m_pbOut;
  if (m_fKeepSeed) return reinterpret_cast<const BYTE*>(m_pdwSeed);
  return m_pbOut;
}

BOOL CFilterStage::BRelease() {
  if (m_fOwnOut) delete[] m_pbOut;
  if (m_fOwnSeed) delete[] m_pdwSeed;
  delete[] m_pdwWork;
  m_pbOut = nullptr;
  m_pdwSeed = nullptr;
  m_pdwWork = nullptr;
  m_fOwnOut = FALSE;
  m_fOwnSeed = FALSE;
  m_cbOut = -1;
  return TRUE;
}
