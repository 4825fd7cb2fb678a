// Scans over raster rows a machine word or a vector at a time, for the row
// compressors and codecs: the end of a run of equal bytes or pixel words,
// the first place where a row differs from its seed row, and the end of a
// stretch of zero bytes at the end of a row. None of them reads outside
// [i, n) of the rows it is given.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define CVX_ROWSCAN_AVX2 1
#endif

#include "platform/base/wintypes.h"

// Scans over vector types are always inlined (see V16 below), and so are
// the lambdas within them.
#define CVX_SCAN_INLINE [[gnu::always_inline]] inline
#define CVX_SCAN_LAMBDA __attribute__((always_inline))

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

// The scans below are written once over a vector type: V16 (16 bytes, every
// x86-64 processor) and V32 (32 bytes, where the processor has AVX2). Equal()
// gives one bit per byte; a pixel word's four bits are all set or all clear.
// The 32-byte forms run inside functions built for AVX2 that inline
// everything (flatten); no vector is passed between functions of different
// builds, which is what the ABI note of -Wpsabi is about. The scans over V
// are always inlined, also in unoptimised builds, where flatten inlines
// nothing: a scan compiled on its own for the base processor would hand
// 32-byte vectors to the AVX2 helpers in the wrong registers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
struct V16 {
  using T = __m128i;
  static constexpr DWORD kBytes = 16;
  static constexpr bool kMaskRegisters = false;  // see V32K
  static constexpr unsigned kAll = 0xFFFF;
  static T Load(const void* p) { return Load128(p); }
  static void Store(void* p, T v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
  static T Splat(BYTE v) { return _mm_set1_epi8(char(v)); }
  static T Splat(DWORD v) { return _mm_set1_epi32(int(v)); }
  static T Same(T a, T b, BYTE) { return _mm_cmpeq_epi8(a, b); }
  static T Same(T a, T b, DWORD) { return _mm_cmpeq_epi32(a, b); }
  static T And(T a, T b) { return _mm_and_si128(a, b); }
  static T Or(T a, T b) { return _mm_or_si128(a, b); }
  static T AndNot(T a, T b) { return _mm_andnot_si128(a, b); }  // ~a & b
  static unsigned Bits(T a) { return unsigned(_mm_movemask_epi8(a)); }
  // One bit per pixel word (its top bit).
  static unsigned WordBits(T a) { return unsigned(_mm_movemask_ps(_mm_castsi128_ps(a))); }
  // Arithmetic on pixel words for the merge filters.
  static void StoreFirst4(void* p, T a) { Store(p, a); }  // the first four words
  static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
  static T Select(T m, T a, T b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
  static T Add32(T a, T b) { return _mm_add_epi32(a, b); }
  static T Sub8(T a, T b) { return _mm_sub_epi8(a, b); }
  static T AvgUp8(T a, T b) { return _mm_avg_epu8(a, b); }  // (a + b + 1) / 2 per byte
  static T SatSub8(T a, T b) { return _mm_subs_epu8(a, b); }
  static T Greater32(T a, T b) { return _mm_cmpgt_epi32(a, b); }
  template <int K> static T Shr32(T a) { return _mm_srli_epi32(a, K); }
  // Words reordered within each group of four.
  template <int Order> static T Permute(T a) { return _mm_shuffle_epi32(a, Order); }
  // Per word, the sum of its bytes times the bytes of w at the same places
  // (bytes of a unsigned, of w below 128; sums below 32768).
  static T WeightedBytes(T a, T w) {
    const T low = _mm_set1_epi16(0x00FF);
    const T sum = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(a, low), _mm_and_si128(w, low)),
                                _mm_mullo_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(w, 8)));
    return _mm_add_epi32(_mm_and_si128(sum, _mm_set1_epi32(0xFFFF)), _mm_srli_epi32(sum, 16));
  }
};

#if defined(CVX_ROWSCAN_AVX2)
#define CVX_AVX2 __attribute__((target("avx2")))
struct V32 {
  using T = __m256i;
  static constexpr DWORD kBytes = 32;
  static constexpr bool kMaskRegisters = false;
  static constexpr unsigned kAll = 0xFFFFFFFFu;
  CVX_AVX2 static T Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
  CVX_AVX2 static void Store(void* p, T v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
  CVX_AVX2 static T Splat(BYTE v) { return _mm256_set1_epi8(char(v)); }
  CVX_AVX2 static T Splat(DWORD v) { return _mm256_set1_epi32(int(v)); }
  CVX_AVX2 static T Same(T a, T b, BYTE) { return _mm256_cmpeq_epi8(a, b); }
  CVX_AVX2 static T Same(T a, T b, DWORD) { return _mm256_cmpeq_epi32(a, b); }
  CVX_AVX2 static T And(T a, T b) { return _mm256_and_si256(a, b); }
  CVX_AVX2 static T Or(T a, T b) { return _mm256_or_si256(a, b); }
  CVX_AVX2 static T AndNot(T a, T b) { return _mm256_andnot_si256(a, b); }  // ~a & b
  CVX_AVX2 static unsigned Bits(T a) { return unsigned(_mm256_movemask_epi8(a)); }
  CVX_AVX2 static unsigned WordBits(T a) { return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(a))); }
  CVX_AVX2 static void StoreFirst4(void* p, T a) {
    _mm_storeu_si128(static_cast<__m128i*>(p), _mm256_castsi256_si128(a));
  }
  CVX_AVX2 static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
  CVX_AVX2 static T Select(T m, T a, T b) { return _mm256_blendv_epi8(b, a, m); }
  CVX_AVX2 static T Add32(T a, T b) { return _mm256_add_epi32(a, b); }
  CVX_AVX2 static T Sub8(T a, T b) { return _mm256_sub_epi8(a, b); }
  CVX_AVX2 static T AvgUp8(T a, T b) { return _mm256_avg_epu8(a, b); }  // (a + b + 1) / 2 per byte
  CVX_AVX2 static T SatSub8(T a, T b) { return _mm256_subs_epu8(a, b); }
  CVX_AVX2 static T Greater32(T a, T b) { return _mm256_cmpgt_epi32(a, b); }
  template <int K> CVX_AVX2 static T Shr32(T a) { return _mm256_srli_epi32(a, K); }
  template <int Order> CVX_AVX2 static T Permute(T a) { return _mm256_shuffle_epi32(a, Order); }
  CVX_AVX2 static T WeightedBytes(T a, T w) {
    return _mm256_madd_epi16(_mm256_maddubs_epi16(a, w), _mm256_set1_epi16(1));
  }
  // Words across the whole vector, for the merge's passes over eight
  // columns.
  CVX_AVX2 static T Zero() { return _mm256_setzero_si256(); }
  CVX_AVX2 static bool TestZ(T a, T b) { return _mm256_testz_si256(a, b) != 0; }  // a & b == 0
  // Word k of the result is word idx[k] of a.
  CVX_AVX2 static T PermuteWords(T a, T idx) { return _mm256_permutevar8x32_epi32(a, idx); }
  template <int K> CVX_AVX2 static T Shl32(T a) { return _mm256_slli_epi32(a, K); }
  CVX_AVX2 static T Lanes() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
  CVX_AVX2 static T Words(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, DWORD f, DWORD g, DWORD h) {
    return _mm256_setr_epi32(int(a), int(b), int(c), int(d), int(e), int(f), int(g), int(h));
  }
};

// V32 where the processor has AVX-512 (its VL, BW and DQ parts): the same
// 32-byte vectors, with comparisons that give a mask register (one bit a
// word, in the low eight bits of the result) and blends under such a mask,
// one micro-operation where V32's byte blend takes three. Code that finds
// kMaskRegisters keeps its word masks in mask registers; Select, for code
// written over vector masks, turns the vector into a mask first.
// The processor parts V32K's code is built for (the parts HasMaskVectors asks).
#define CVX_MASK_VECTORS_TARGET "avx2,avx512f,avx512vl,avx512bw,avx512dq"
#define CVX_AVX512 __attribute__((target(CVX_MASK_VECTORS_TARGET)))
struct V32K : V32 {
  static constexpr bool kMaskRegisters = true;
  using M = __mmask8;
  CVX_AVX512 static T Select(T m, T a, T b) { return _mm256_mask_blend_epi32(_mm256_movepi32_mask(m), b, a); }
  CVX_AVX512 static M SameK(T a, T b) { return _mm256_cmpeq_epi32_mask(a, b); }
  CVX_AVX512 static M GreaterK(T a, T b) { return _mm256_cmpgt_epi32_mask(a, b); }
  // k ? a : b, word by word.
  CVX_AVX512 static T Blend(M k, T a, T b) { return _mm256_mask_blend_epi32(k, b, a); }
  // a where k is set, zero elsewhere.
  CVX_AVX512 static T Keep(M k, T a) { return _mm256_maskz_mov_epi32(k, a); }
  // a ^ b where k is set, a elsewhere.
  CVX_AVX512 static T XorWhere(T a, M k, T b) { return _mm256_mask_xor_epi32(a, k, a, b); }
};
#undef CVX_AVX512
#endif

// Two vectors a step: the first k >= *pi with a[k] != b[k] (kRow) or
// a[k] != v. TRUE with *pi = k when found; FALSE with *pi where fewer than
// two vectors are left before n.
template <class V, bool kRow, class E>
CVX_SCAN_INLINE bool FirstMismatchV(const E* a, const E* b, E v, DWORD* pi, DWORD n) {
  constexpr DWORD kLanes = V::kBytes / sizeof(E);
  const typename V::T vv = V::Splat(v);
  DWORD i = *pi;
  while (i + 2 * kLanes <= n) {
    typename V::T e0, e1;
    if constexpr (kRow) {
      e0 = V::Same(V::Load(a + i), V::Load(b + i), E{});
      e1 = V::Same(V::Load(a + i + kLanes), V::Load(b + i + kLanes), E{});
    } else {
      e0 = V::Same(V::Load(a + i), vv, E{});
      e1 = V::Same(V::Load(a + i + kLanes), vv, E{});
    }
    if (V::Bits(V::And(e0, e1)) != V::kAll) {
      const unsigned m0 = V::Bits(e0);
      *pi = m0 != V::kAll ? i + DWORD(std::countr_zero(~m0)) / sizeof(E)
                          : i + kLanes + DWORD(std::countr_zero(~V::Bits(e1))) / sizeof(E);
      return true;
    }
    i += 2 * kLanes;
  }
  *pi = i;
  return false;
}

// Bit k set where p[at + k] starts three equal bytes (k < V::kBytes).
template <class V>
CVX_SCAN_INLINE unsigned TriplesV(const BYTE* p, DWORD at) {
  const typename V::T a = V::Load(p + at), b = V::Load(p + at + 1), c = V::Load(p + at + 2);
  return V::Bits(V::And(V::Same(a, b, BYTE{}), V::Same(b, c, BYTE{})));
}

// The first k in [i, limit) that starts three equal bytes, or limit;
// limit - V::kBytes must not be below the start of the stretch.
template <class V>
CVX_SCAN_INLINE DWORD FirstTripleV(const BYTE* p, DWORD i, DWORD limit) {
  while (i + V::kBytes <= limit) {
    const unsigned m = TriplesV<V>(p, i);
    if (m != 0) return i + DWORD(std::countr_zero(m));
    i += V::kBytes;
  }
  if (i < limit) {
    // The last positions once more, counting those from i on.
    const DWORD at = limit - V::kBytes;
    const unsigned m = TriplesV<V>(p, at) & (~0u << (i - at));
    if (m != 0) return at + DWORD(std::countr_zero(m));
  }
  return limit;
}

// Bit k set where p[at + k] == p[at + k + 1], k < 64; reads p[at, at + 65).
template <class V>
CVX_SCAN_INLINE uint64_t EqualNeighboursV(const BYTE* p, DWORD at) {
  uint64_t m = 0;
  for (DWORD k = 0; k < 64; k += V::kBytes)
    m |= uint64_t(V::Bits(V::Same(V::Load(p + at + k), V::Load(p + at + k + 1), BYTE{}))) << k;
  return m;
}

// Bit k set where a[at + k] != b[at + k], k < 64; reads [at, at + 64).
template <class V>
CVX_SCAN_INLINE uint64_t DifferingV(const BYTE* a, const BYTE* b, DWORD at) {
  uint64_t m = 0;
  for (DWORD k = 0; k < 64; k += V::kBytes)
    m |= uint64_t(V::Bits(V::Same(V::Load(a + at + k), V::Load(b + at + k), BYTE{}))) << k;
  return ~m;
}

// DifferingV for words of 64 bytes from `at` while they lie below n, at
// most `words` of them; returns how many.
template <class V>
CVX_SCAN_INLINE DWORD DifferingWordsV(const BYTE* a, const BYTE* b, DWORD at, DWORD n, uint64_t* out, DWORD words) {
  DWORD j = 0;
  for (; j < words && at + 64 <= n; ++j, at += 64) out[j] = DifferingV<V>(a, b, at);
  return j;
}
// For `words` words of 64 pixel words from `at`: bit k of seed[j] set where
// r[at + 64 j + k] differs from s at the same place, of next[j] where it
// differs from its right neighbour; reads r up to at + 64 words + 1.
template <class V>
CVX_SCAN_INLINE void PixelMaskWordsV(const DWORD* r, const DWORD* s, DWORD at, DWORD words, uint64_t* seed,
                                     uint64_t* next) {
  constexpr DWORD kLanes = V::kBytes / 4;
  for (DWORD j = 0; j < words; ++j, at += 64) {
    uint64_t same = 0, equal = 0;
    for (DWORD k = 0; k < 64; k += kLanes) {
      const typename V::T v = V::Load(r + at + k);
      same |= uint64_t(V::WordBits(V::Same(v, V::Load(s + at + k), DWORD{}))) << k;
      equal |= uint64_t(V::WordBits(V::Same(v, V::Load(r + at + k + 1), DWORD{}))) << k;
    }
    seed[j] = ~same;
    next[j] = ~equal;
  }
}

// Whether pixels [*pi, n) of r are white or *pc, a vector at a time while
// one fits: while *pc is `none`, it takes the first pixel of another colour.
// FALSE where a pixel is neither; *pi: where it stopped.
template <class V>
CVX_SCAN_INLINE bool WhiteOrOneColourV(const DWORD* r, DWORD n, DWORD white, DWORD none, DWORD* pc, DWORD* pi) {
  constexpr DWORD kLanes = V::kBytes / 4;
  constexpr unsigned kLaneBits = (1u << kLanes) - 1;
  const typename V::T w = V::Splat(white);
  typename V::T c = V::Splat(*pc);
  DWORD i = *pi;
  for (; i + kLanes <= n; i += kLanes) {
    const typename V::T v = V::Load(r + i);
    const typename V::T whites = V::Same(v, w, DWORD{});
    unsigned other = ~V::WordBits(V::Or(whites, V::Same(v, c, DWORD{}))) & kLaneBits;
    if (other == 0) continue;
    if (*pc != none) break;
    *pc = r[i + DWORD(std::countr_zero(other))];
    c = V::Splat(*pc);
    other = ~V::WordBits(V::Or(whites, V::Same(v, c, DWORD{}))) & kLaneBits;
    if (other != 0) break;
  }
  *pi = i;
  return i + kLanes > n;
}
#pragma GCC diagnostic pop
#endif

#if defined(CVX_ROWSCAN_AVX2)
// Long stretches are scanned 32 bytes at a time where the processor can.
// CVX_NARROW_VECTORS set in the environment keeps to the road of processors
// without AVX2 (the tests take both).
inline bool HasWideVectors() {
  static const bool s_f = __builtin_cpu_supports("avx2") && std::getenv("CVX_NARROW_VECTORS") == nullptr;
  return s_f;
}
// The road of V32K for the block merge, where the processor has the parts
// of AVX-512 it uses. CVX_AVX2_VECTORS set in the environment keeps to the
// road of processors with AVX2 alone (the tests take every road).
inline bool HasMaskVectors() {
  static const bool s_f = HasWideVectors() && __builtin_cpu_supports("avx512f") &&
                          __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512dq") && std::getenv("CVX_AVX2_VECTORS") == nullptr;
  return s_f;
}

template <bool kRow, class E>
CVX_AVX2 __attribute__((flatten)) inline bool FirstMismatchWide(const E* a, const E* b, E v, DWORD* pi, DWORD n) {
  return FirstMismatchV<V32, kRow, E>(a, b, v, pi, n);
}
CVX_AVX2 __attribute__((flatten)) inline DWORD FirstTripleWide(const BYTE* p, DWORD i, DWORD limit) {
  return FirstTripleV<V32>(p, i, limit);
}
CVX_AVX2 __attribute__((flatten)) inline uint64_t EqualNeighboursWide(const BYTE* p, DWORD at) {
  return EqualNeighboursV<V32>(p, at);
}
CVX_AVX2 __attribute__((flatten)) inline DWORD DifferingWordsWide(const BYTE* a, const BYTE* b, DWORD at, DWORD n,
                                                                   uint64_t* out, DWORD words) {
  return DifferingWordsV<V32>(a, b, at, n, out, words);
}
CVX_AVX2 __attribute__((flatten)) inline void PixelMaskWordsWide(const DWORD* r, const DWORD* s, DWORD at,
                                                                   DWORD words, uint64_t* seed, uint64_t* next) {
  PixelMaskWordsV<V32>(r, s, at, words, seed, next);
}
CVX_AVX2 __attribute__((flatten)) inline bool WhiteOrOneColourWide(const DWORD* r, DWORD n, DWORD white, DWORD none,
                                                                     DWORD* pc, DWORD* pi) {
  return WhiteOrOneColourV<V32>(r, n, white, none, pc, pi);
}
// The four 16-bit compare masks of 64 pixels, lowest first, joined in mask
// registers.
__attribute__((target(CVX_MASK_VECTORS_TARGET))) CVX_SCAN_INLINE uint64_t JoinMasks(__mmask16 a, __mmask16 b,
                                                                                    __mmask16 c, __mmask16 d) {
  return _cvtmask64_u64(_mm512_kunpackd(_mm512_kunpackw(d, c), _mm512_kunpackw(b, a)));
}
// PixelMaskWordsV where the processor has AVX-512: sixteen pixels a
// compare, whose result is the mask's bits. The right neighbours are the
// vectors already read moved on by a pixel (the first pixel of the next
// word alone read again), not read a second time across cache lines. (The
// moves are written with a mask of all lanes: the plain form leaves GCC 12
// warning about its undefined source.)
__attribute__((target(CVX_MASK_VECTORS_TARGET))) inline void PixelMaskWordsMasked(const DWORD* r, const DWORD* s,
                                                                                  DWORD at, DWORD words,
                                                                                  uint64_t* seed, uint64_t* next) {
  for (DWORD j = 0; j < words; ++j, at += 64) {
    const DWORD* const p = r + at;
    const DWORD* const q = s + at;
    const __m512i v0 = _mm512_loadu_si512(p), v1 = _mm512_loadu_si512(p + 16), v2 = _mm512_loadu_si512(p + 32),
                  v3 = _mm512_loadu_si512(p + 48), v4 = _mm512_maskz_loadu_epi32(1, p + 64);
    seed[j] = JoinMasks(_mm512_cmpneq_epi32_mask(v0, _mm512_loadu_si512(q)),
                        _mm512_cmpneq_epi32_mask(v1, _mm512_loadu_si512(q + 16)),
                        _mm512_cmpneq_epi32_mask(v2, _mm512_loadu_si512(q + 32)),
                        _mm512_cmpneq_epi32_mask(v3, _mm512_loadu_si512(q + 48)));
    next[j] = JoinMasks(_mm512_cmpneq_epi32_mask(v0, _mm512_maskz_alignr_epi32(0xFFFF, v1, v0, 1)),
                        _mm512_cmpneq_epi32_mask(v1, _mm512_maskz_alignr_epi32(0xFFFF, v2, v1, 1)),
                        _mm512_cmpneq_epi32_mask(v2, _mm512_maskz_alignr_epi32(0xFFFF, v3, v2, 1)),
                        _mm512_cmpneq_epi32_mask(v3, _mm512_maskz_alignr_epi32(0xFFFF, v4, v3, 1)));
  }
}
// The words of FillPixelMasks from pixel `at` that reach `last`, sixteen
// pixels a compare whose lanes at and past `last` are not read.
__attribute__((target(CVX_MASK_VECTORS_TARGET))) inline void PixelMaskTailMasked(const DWORD* r, const DWORD* s,
                                                                                 DWORD last, DWORD at, DWORD words,
                                                                                 uint64_t* seed, uint64_t* next) {
  for (DWORD j = 0; j < words; ++j) {
    uint64_t differ = 0, unequal = 0;
    for (DWORD k = 0; k < 64; k += 16, at += 16) {
      // Lanes below last have a seed bit; below last - 1, a neighbour to
      // compare with (the others are set).
      const DWORD inRow = last > at ? std::min<DWORD>(last - at, 16) : 0;
      const DWORD paired = inRow > 0 ? inRow - 1 + (last - at > 16) : 0;
      const __mmask16 row = __mmask16((1u << inRow) - 1), pair = __mmask16((1u << paired) - 1);
      const __m512i v = _mm512_maskz_loadu_epi32(row, r + at);
      differ |= uint64_t(_mm512_mask_cmpneq_epi32_mask(row, v, _mm512_maskz_loadu_epi32(row, s + at))) << k;
      const unsigned single = _mm512_mask_cmpneq_epi32_mask(pair, v, _mm512_maskz_loadu_epi32(pair, r + at + 1));
      unequal |= uint64_t(single | (~unsigned(pair) & 0xFFFF)) << k;
    }
    seed[j] = differ;
    next[j] = unequal;
  }
}
#undef CVX_AVX2
#endif

// The first k in [i, n) where a[k] differs from b[k] (kRow) or from v, or
// n: a machine word first (most runs and unchanged stretches are short),
// then vectors, 32 bytes wide over long stretches where the processor can.
template <bool kRow, class E>
inline DWORD FirstMismatch(const E* a, const E* b, E v, DWORD i, DWORD n) {
  constexpr DWORD kPerWord = 8 / sizeof(E);
  uint64_t pattern = 0;
  for (DWORD k = 0; k < kPerWord; ++k) pattern |= uint64_t(v) << (8 * sizeof(E) * k);
  const auto word = [&](DWORD k) {
    if constexpr (kRow) return Load64(a + k) ^ Load64(b + k);
    else return Load64(a + k) ^ pattern;
  };
  if (i + kPerWord <= n) {
    const uint64_t x = word(i);
    if (x != 0) return i + LowByte(x) / sizeof(E);
    i += kPerWord;
#if defined(CVX_ROWSCAN_AVX2)
    if ((n - i) * sizeof(E) >= 128 && HasWideVectors() && FirstMismatchWide<kRow, E>(a, b, v, &i, n)) return i;
#endif
#if defined(__SSE2__)
    if (FirstMismatchV<V16, kRow, E>(a, b, v, &i, n)) return i;
#endif
    while (i + kPerWord <= n) {
      const uint64_t y = word(i);
      if (y != 0) return i + LowByte(y) / sizeof(E);
      i += kPerWord;
    }
  }
  if constexpr (kRow) {
    while (i < n && a[i] == b[i]) ++i;
  } else {
    while (i < n && a[i] == v) ++i;
  }
  return i;
}

// Masks of where two rows differ, `words` of them from `at`: bit k of
// out[j] is set where a[at + 64 j + k] != b[at + 64 j + k] and that byte
// lies below n.
inline void DifferingMasks(const BYTE* a, const BYTE* b, DWORD at, DWORD n, uint64_t* out, DWORD words) {
  DWORD j = 0;
#if defined(CVX_ROWSCAN_AVX2)
  if (HasWideVectors()) j = DifferingWordsWide(a, b, at, n, out, words);
#endif
#if defined(__SSE2__)
  j += DifferingWordsV<V16>(a, b, at + 64 * j, n, out + j, words - j);
#endif
  for (; j < words; ++j) {
    uint64_t m = 0;
    for (DWORD k = 0, from = at + 64 * j; k < 64 && from + k < n; ++k) m |= uint64_t(a[from + k] != b[from + k]) << k;
    out[j] = m;
  }
}

// The first k in [i, n) with p[k] != v, or n.
inline DWORD ByteRunEnd(const BYTE* p, DWORD i, DWORD n, BYTE v) {
  return FirstMismatch<false, BYTE>(p, nullptr, v, i, n);
}

// The first k in [i, n) with a[k] != b[k], or n.
inline DWORD FirstByteDiff(const BYTE* a, const BYTE* b, DWORD i, DWORD n) {
  return FirstMismatch<true, BYTE>(a, b, 0, i, n);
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

// The first k in [i, n) with a[k] == b[k], or n.
inline DWORD FirstByteSame(const BYTE* a, const BYTE* b, DWORD i, DWORD n) {
  while (i + 8 <= n) {
    const uint64_t x = Load64(a + i) ^ Load64(b + i);
    // Lowest zero byte of x: exact for the lowest one.
    const uint64_t zero = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
    if (zero != 0) return i + LowByte(zero);
    i += 8;
  }
  while (i < n && a[i] != b[i]) ++i;
  return i;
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
  return FirstMismatch<false, DWORD>(p, nullptr, v, i, n);
}

// Whether pixels [i, n) of r are all white or *pc: while *pc is `none`, it
// takes the first pixel of another colour (a block of text in one ink).
inline bool WhiteOrOneColour(const DWORD* r, DWORD i, DWORD n, DWORD white, DWORD none, DWORD* pc) {
#if defined(CVX_ROWSCAN_AVX2)
  if (HasWideVectors() && !WhiteOrOneColourWide(r, n, white, none, pc, &i)) return false;
#endif
#if defined(__SSE2__)
  if (!WhiteOrOneColourV<V16>(r, n, white, none, pc, &i)) return false;
#endif
  for (; i < n; ++i) {
    if (r[i] == white || r[i] == *pc) continue;
    if (*pc != none) return false;
    *pc = r[i];
  }
  return true;
}

// The first k in [i, n) with a[k] != b[k], or n, over pixel words.
inline DWORD FirstWordDiff(const DWORD* a, const DWORD* b, DWORD i, DWORD n) {
  return FirstMismatch<true, DWORD>(a, b, 0, i, n);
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

// Where a row of pixel words differs from its seed row (seed) and from its
// right neighbour (next), for `words` words of 64 pixels from pixel `base`
// (a multiple of 64), base + 64 (words - 1) <= last: bit k of word j stands
// for pixel base + 64 j + k. Up to `last` (the row's last pixel): the seed
// mask is clear from `last` on, the neighbour mask set from last - 1 on (a
// scan stops in front of the last pixel). Reads r and s up to `last`.
inline void FillPixelMasks(const DWORD* r, const DWORD* s, DWORD last, DWORD base, DWORD words, uint64_t* seed,
                           uint64_t* next) {
  // Whole words where every bit is a compare: pixels up to a + 64 exist and
  // lie below last.
  const DWORD full = last >= base + 65 ? std::min(words, (last - base - 1) >> 6) : 0;
  DWORD j = 0;
#if defined(CVX_ROWSCAN_AVX2)
  if (HasMaskVectors()) {
    PixelMaskWordsMasked(r, s, base, full, seed, next);
    j = full;
  } else if (HasWideVectors()) {
    PixelMaskWordsWide(r, s, base, full, seed, next);
    j = full;
  }
#endif
#if defined(__SSE2__)
  PixelMaskWordsV<V16>(r, s, base + 64 * j, full - j, seed + j, next + j);
  j = full;
#endif
#if defined(CVX_ROWSCAN_AVX2)
  if (HasMaskVectors()) {
    PixelMaskTailMasked(r, s, last, base + 64 * j, words - j, seed + j, next + j);
    return;
  }
#endif
  for (; j < words; ++j) {
    const DWORD a = base + 64 * j;
    uint64_t sm = 0, nm = 0;
    for (DWORD b = 0; b < 64; ++b) {
      const DWORD k = a + b;
      sm |= uint64_t(k < last && r[k] != s[k]) << b;
      nm |= uint64_t(k + 1 >= last || r[k] != r[k + 1]) << b;
    }
    seed[j] = sm;
    next[j] = nm;
  }
}

// Where a row of pixel words differs from its seed row and from its right
// neighbour, as masks of 64 pixels, a window of a few words at a time; bit k
// of a word stands for pixel m_base + 64 * word + k. The three scans of a
// seed-row encoder read their answers from them (runs and literals are
// mostly a few pixels long) and go on with the vector scans past the
// window. Up to `last` (the row's last pixel): the seed mask is clear from
// `last` on, the neighbour mask set from last - 1 on (a scan stops in front
// of the last pixel). The scans must be asked in the order of the walk: no
// position below one asked before.
class PixelMasks {
 public:
  PixelMasks(const DWORD* r, const DWORD* s, DWORD last) : m_r(r), m_s(s), m_last(last) {}

  // FirstWordDiff(r, s, h, last).
  [[gnu::noinline]] DWORD SeedEnd(DWORD h) {
    if (h >= m_last) return m_last;
    if (h >= m_limit) VFill(h);
    const DWORD k = Find(h, m_seed);
    if (k < m_limit) return k;
    return m_limit >= m_last ? m_last : FirstWordDiff(m_r, m_s, m_limit, m_last);
  }
  // WordRunEnd(r, l + 1, last, r[l]) for l < last.
  [[gnu::noinline]] DWORD RunEnd(DWORD l) {
    if (l >= m_limit) VFill(l);
    const DWORD j = Find(l, m_next);
    if (j < m_limit) return std::min(j + 1, m_last);
    return WordRunEnd(m_r, m_limit, m_last, m_r[l]);
  }
  // LiteralEnd(r, s, i, last).
  [[gnu::noinline]] DWORD LiteralEnd(DWORD i) {
    if (i >= m_last) return m_last;
    if (i >= m_limit) VFill(i);
    DWORD w = (i - m_base) >> 6;
    uint64_t d = ~(m_seed[w] & m_next[w]) & (~0ull << (i & 63));
    while (d == 0) {
      if (++w >= m_words) return ::rowscan::LiteralEnd(m_r, m_s, m_limit, m_last);
      d = ~(m_seed[w] & m_next[w]);
    }
    return m_base + 64 * w + DWORD(std::countr_zero(d));
  }

  // Both masks of the word of pixels [64 w, 64 w + 64), 64 w <= last.
  [[gnu::noinline]] void VWord(DWORD w, uint64_t* pSeed, uint64_t* pNext) {
    const DWORD at = 64 * w;
    if (at >= m_limit) VFill(at);
    *pSeed = m_seed[(at - m_base) >> 6];
    *pNext = m_next[(at - m_base) >> 6];
  }

 private:
  static constexpr DWORD kWindow = 8;

  // The first pixel from `at` (in the window) whose bit is set, or m_limit.
  DWORD Find(DWORD at, const uint64_t* bits) const {
    DWORD w = (at - m_base) >> 6;
    uint64_t d = bits[w] & (~0ull << (at & 63));
    while (d == 0) {
      if (++w >= m_words) return m_limit;
      d = bits[w];
    }
    return m_base + 64 * w + DWORD(std::countr_zero(d));
  }

  // The window from the word of pixel `at`.
  [[gnu::noinline]] void VFill(DWORD at) {
    m_base = at & ~63u;
    m_words = std::min<DWORD>(kWindow, ((m_last - m_base) >> 6) + 1);
    m_limit = m_base + 64 * m_words;
    FillPixelMasks(m_r, m_s, m_last, m_base, m_words, m_seed, m_next);
  }

  const DWORD* m_r;
  const DWORD* m_s;
  DWORD m_last;
  DWORD m_base = 0;
  DWORD m_limit = 0;  // the end of the window; 0: none yet
  DWORD m_words = 0;
  uint64_t m_seed[kWindow];  // set where r differs from s
  uint64_t m_next[kWindow];  // set where r differs from its right neighbour
};

// The first k in [i, limit) (limit + 2 <= n) where p[k] == p[k + 1] == p[k + 2],
// or limit.
inline DWORD FirstTriple(const BYTE* p, DWORD i, DWORD limit) {
#if defined(__SSE2__)
  if (i + 16 <= limit) {
    // Literals in text are short: the first 16 positions decide most.
    const unsigned first = TriplesV<V16>(p, i);
    if (first != 0) return i + DWORD(std::countr_zero(first));
    i += 16;
#if defined(CVX_ROWSCAN_AVX2)
    if (i + 48 <= limit && HasWideVectors()) return FirstTripleWide(p, i, limit);
#endif
    return FirstTripleV<V16>(p, i, limit);
  }
#endif
  for (; i < limit; ++i)
    if (p[i] == p[i + 1] && p[i] == p[i + 2]) return i;
  return limit;
}

// The first k in [i, n) where a[k] != v and b[k] != v, or n. Before it,
// out[k] = (a[k] != v) | (b[k] != v) << 1 is written for every k, and so it
// may be for words from k on within the vector where k was found (whose
// marks the caller writes again as it goes on from k); *pAny is set to TRUE
// when one of those written is not zero (left alone otherwise). A vector of
// V at a time (V is void on processors without SSE2).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <class V>
CVX_SCAN_INLINE DWORD MarkUntilBothDifferV(const DWORD* a, const DWORD* b, DWORD* out, DWORD i, DWORD n, DWORD v,
                                           bool* pAny) {
  DWORD seen = 0;
  if constexpr (!std::is_void_v<V>) {
    using T = typename V::T;
    constexpr DWORD kLanes = V::kBytes / 4;
    const T vv = V::Splat(v), zero = V::Splat(DWORD(0)), one = V::Splat(DWORD(1)), two = V::Splat(DWORD(2));
    T acc = zero;
    while (i + kLanes <= n) {
      const T ea = V::Same(V::Load(a + i), vv, DWORD{}), eb = V::Same(V::Load(b + i), vv, DWORD{});
      const unsigned either = V::Bits(V::Or(ea, eb));
      const T marks = V::Or(V::AndNot(ea, one), V::AndNot(eb, two));
      V::Store(out + i, marks);
      acc = V::Or(acc, marks);
      if (either != V::kAll) {
        i += DWORD(std::countr_zero(~either)) >> 2;
        break;
      }
      i += kLanes;
    }
    seen |= V::Bits(V::Same(acc, zero, DWORD{})) != V::kAll;
  }
  for (; i < n && (a[i] == v || b[i] == v); ++i) seen |= out[i] = DWORD(a[i] != v) | DWORD(b[i] != v) << 1;
  if (seen != 0) *pAny = true;
  return i;
}
#pragma GCC diagnostic pop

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
  return EqualNeighboursV<V16>(p, at);
#else
  uint64_t m = 0;
  for (DWORD k = 0; k < 64; ++k) m |= uint64_t(p[at + k] == p[at + k + 1]) << k;
  return m;
#endif
}

}  // namespace rowscan
