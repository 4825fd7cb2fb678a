#include "commonrenderextn/imaging/blockmerge.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "commonrenderextn/imaging/rowscan.h"

namespace {

// Merge marks, one word per column and row pair.
enum : DWORD {
  kUpperNonWhite = 0x1,    // the values rowscan::MarkUntilBothDifferV writes
  kLowerNonWhite = 0x2,
  kVertPair = 0x4,          // owner of a 1x2 pair
  kColumn4 = 0x8,           // 1x4 column (upper marks)
  kColumn4Lower = 0x10,     // 1x4 column (lower marks)
  kUpperPair = 0x20,        // owner of a horizontal pair in the upper row
  kUpperPairRight = 0x40,
  kLowerPair = 0x80,        // owner of a horizontal pair in the lower row
  kLowerPairRight = 0x100,
  kBlock2x2 = 0x200,        // owner of a 2x2 block
  kBlock2x2Right = 0x400,
  kBlock2x4 = 0x800,        // owner of a 2x4 block (upper marks)
  kBlock2x4Right = 0x1000,
  kBlock2x4Lower = 0x2000,
  kBlock2x4LowerRight = 0x4000,
  kUpperRun4 = 0x8000,      // owner of a run of four in the upper row
  kUpperRun4Member = 0x10000,
  kLowerRun4 = 0x20000,     // owner of a run of four in the lower row
  kLowerRun4Member = 0x40000,
  kBlock4x2 = 0x80000,      // owner of a 4x2 block
  kBlock4x2Member = 0x100000,
  kBlock4x4 = 0x200000,     // owner of a 4x4 block (upper marks)
  kBlock4x4Member = 0x400000,
  kBlock4x4Lower = 0x800000,
  kBlock4x4LowerMember = 0x1000000,
  kBlock8x4 = 0x2000000,    // owner of an 8x4 block (upper marks)
  kBlock8x4Member = 0x4000000,
  kBlock8x4Lower = 0x8000000,
  kBlock8x4LowerMember = 0x10000000,
  kOwnerMarks = 0x022A8AAC,
  kUpperRowMarks = kUpperNonWhite | kUpperPair | kUpperPairRight | kUpperRun4 | kUpperRun4Member,
  kLowerRowMarks = kLowerNonWhite | kLowerPair | kLowerPairRight | kLowerRun4 | kLowerRun4Member,
};

static_assert((kVertPair | kColumn4 | kUpperPair | kLowerPair | kBlock2x2 | kBlock2x4 | kUpperRun4 | kLowerRun4 |
               kBlock4x2 | kBlock4x4 | kBlock8x4) == kOwnerMarks);

inline DWORD Channel(DWORD p, int shift) { return (p >> shift) & 0xFF; }
inline DWORD AbsDiff(DWORD a, DWORD b) { return a > b ? a - b : b - a; }

// Each distance is a weighted sum of the channels' absolute differences,
// divided by a power of two: kWeights gives the weight of each byte of a
// pixel word (lowest first), kShift the power.
template <int SR, int SG, int SB>
struct RgbDistance {
  static constexpr DWORD kShift = 3;
  static constexpr DWORD kWeights = 3u << SR | 4u << SG | 2u << SB;
  static DWORD D(DWORD a, DWORD b) {
    return (3 * AbsDiff(Channel(a, SR), Channel(b, SR)) + 4 * AbsDiff(Channel(a, SG), Channel(b, SG)) +
            2 * AbsDiff(Channel(a, SB), Channel(b, SB))) /
           8;
  }
};

template <int SC, int SM, int SY, int SK>
struct InkDistance {
  static constexpr DWORD kShift = 4;
  static constexpr DWORD kWeights = 3u << SC | 6u << SM | 1u << SY | 6u << SK;
  static DWORD D(DWORD a, DWORD b) {
    return (3 * AbsDiff(Channel(a, SC), Channel(b, SC)) + 6 * AbsDiff(Channel(a, SM), Channel(b, SM)) +
            AbsDiff(Channel(a, SY), Channel(b, SY)) + 6 * AbsDiff(Channel(a, SK), Channel(b, SK))) /
           16;
  }
};

// Per-channel floor((a + b) / 2), then the merge mask.
inline DWORD Avg(DWORD a, DWORD b, DWORD mask) { return ((a & b) + (((a ^ b) >> 1) & 0x7F7F7F7F)) & mask; }

inline void AddRowMark(DWORD& m, DWORD clear, DWORD mark) { m = (m & ~clear) | mark; }

#if !defined(CVX_SCAN_INLINE)
#define CVX_SCAN_INLINE inline
#endif

#if defined(CVX_ROWSCAN_AVX2)
// The merge's road of mask registers takes the parts of AVX-512 that V32K
// asks for and the byte dot products that weigh a distance's channels in
// one step; a processor without them takes the road of AVX2.
#define CVX_MERGE_MASK_TARGET CVX_MASK_VECTORS_TARGET ",avx512vnni"
inline bool HasMergeMaskVectors() {
  static const bool s_f = rowscan::HasMaskVectors() && __builtin_cpu_supports("avx512vnni");
  return s_f;
}
#endif

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // as in rowscan.h
#if defined(__SSE2__)
// Columns of a vector of eight by their shape in a row pair, a bit each.
struct SHAPES {
  unsigned pair;  // vertical pairs, also those of blocks
  unsigned two;   // 2x2 blocks, also those of 4x2 blocks
  unsigned four;  // 4x2 blocks
};
constexpr unsigned kEven = 0x55, kFirst = 0x11;  // the even columns, the first of each group

#if defined(CVX_ROWSCAN_AVX2)
#define CVX_MERGE_AVX512 __attribute__((target(CVX_MERGE_MASK_TARGET)))
// What PairGroups::PairShapes asks of a vector, on 64-byte vectors where the
// processor has AVX-512: a step's two row pairs side by side (the upper
// pair's eight columns in words 0-7, the lower pair's in words 8-15) take
// one pass of it. Groups of four words stay within their 16-byte lanes, as
// the permutes within groups want.
struct V64K {
  using T = __m512i;
  using M = __mmask16;
  static constexpr DWORD kBytes = 64;
  static constexpr bool kMaskRegisters = true;
  CVX_MERGE_AVX512 static T Load(const void* p) { return _mm512_loadu_si512(p); }
  CVX_MERGE_AVX512 static T Splat(DWORD v) { return _mm512_set1_epi32(int(v)); }
  CVX_MERGE_AVX512 static T And(T a, T b) { return _mm512_and_si512(a, b); }
  CVX_MERGE_AVX512 static T Or(T a, T b) { return _mm512_or_si512(a, b); }
  CVX_MERGE_AVX512 static T Xor(T a, T b) { return _mm512_xor_si512(a, b); }
  CVX_MERGE_AVX512 static T Sub8(T a, T b) { return _mm512_sub_epi8(a, b); }
  CVX_MERGE_AVX512 static T AvgUp8(T a, T b) { return _mm512_avg_epu8(a, b); }
  CVX_MERGE_AVX512 static T SatSub8(T a, T b) { return _mm512_subs_epu8(a, b); }
  // The bytes of each word of a times those of w (small weights), summed.
  CVX_MERGE_AVX512 static T WeightedBytes(T a, T w) { return _mm512_dpbusd_epi32(_mm512_setzero_si512(), a, w); }
  // The masked forms with every word written and the vector extension's
  // shuffles stand for the plain intrinsics, which start from an undefined
  // vector that GCC 12 warns of.
  template <int Order> CVX_MERGE_AVX512 static T Permute(T a) {
    return _mm512_mask_shuffle_epi32(a, 0xFFFF, a, _MM_PERM_ENUM(Order));
  }
  CVX_MERGE_AVX512 static unsigned SameK(T a, T b) { return _mm512_cmpeq_epi32_mask(a, b); }
  CVX_MERGE_AVX512 static unsigned GreaterK(T a, T b) { return _mm512_cmpgt_epi32_mask(a, b); }
  // The words where a, b, c and d are one value: (a ^ b) | (b ^ c), then
  // | (c ^ d), by two three-input logic steps.
  CVX_MERGE_AVX512 static unsigned AllSameK(T a, T b, T c, T d) {
    const T t = _mm512_ternarylogic_epi32(_mm512_ternarylogic_epi32(a, b, c, 0x7E), c, d, 0xF6);
    return _mm512_testn_epi32_mask(t, t);
  }
  CVX_MERGE_AVX512 static T Blend(M k, T a, T b) { return _mm512_mask_blend_epi32(k, b, a); }  // k ? a : b
  // For the block pass over both row pairs.
  CVX_MERGE_AVX512 static T XorWhere(T a, M k, T b) { return _mm512_mask_xor_epi32(a, k, a, b); }  // a ^ b where k
  CVX_MERGE_AVX512 static T PermuteWords(T a, T idx) { return _mm512_maskz_permutexvar_epi32(0xFFFF, idx, a); }
  CVX_MERGE_AVX512 static T Lanes() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
  CVX_MERGE_AVX512 static T SwapHalves(T a) {  // words 8-15, then 0-7
    return T(__builtin_shufflevector(a, a, 4, 5, 6, 7, 0, 1, 2, 3));
  }
  // The eight words at p in words 0-7, those at q in words 8-15; and back.
  CVX_MERGE_AVX512 static T Load2(const DWORD* p, const DWORD* q) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                  b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    return T(__builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7));
  }
  CVX_MERGE_AVX512 static void Store2(DWORD* p, DWORD* q, T a) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), __m256i(__builtin_shufflevector(a, a, 0, 1, 2, 3)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), __m256i(__builtin_shufflevector(a, a, 4, 5, 6, 7)));
  }
  // For sixteen columns of one row a vector.
  CVX_MERGE_AVX512 static void Store(DWORD* p, T a) { _mm512_storeu_si512(p, a); }
  // Words 0-7.
  CVX_MERGE_AVX512 static __m256i Low(T a) { return __m256i(__builtin_shufflevector(a, a, 0, 1, 2, 3)); }
  CVX_MERGE_AVX512 static void StoreWhere(DWORD* p, M k, T a) { _mm512_mask_storeu_epi32(p, k, a); }
  // Words 14 and 15 of b, then words 0-13 of a.
  CVX_MERGE_AVX512 static T ShiftInTwo(T a, T b) { return _mm512_mask_alignr_epi32(a, 0xFFFF, a, b, 14); }
  CVX_MERGE_AVX512 static T AddWhere(T a, M k, T b) { return _mm512_mask_add_epi32(a, k, a, b); }  // a + b where k
  // Words 1 and 15 (the high halves of quadwords 0 and 7).
  CVX_MERGE_AVX512 static DWORD Word1(T a) { return DWORD(uint64_t(a[0]) >> 32); }
  CVX_MERGE_AVX512 static DWORD Word15(T a) { return DWORD(uint64_t(a[7]) >> 32); }
};
#undef CVX_MERGE_AVX512
#endif

// The common case of the pair pass, a vector of pixels at a time: groups of
// four columns (counted from the pass's offset) with ink in both rows of a
// column somewhere, in which no horizontal pair forms. A column is then a
// vertical pair of non-white pixels, two inks that do not pair (the edges of
// anti-aliased strokes) or has white in one row or both. What such a group
// becomes depends on nothing outside it: the walk below gives its columns
// pairs, 2x2 blocks or a 4x2 block from the averages alone, and the other
// columns their non-white marks. A horizontal pair is looked for in the
// right column of each pair of columns that holds two inks that do not
// pair, unless its left neighbour is a vertical pair; where one is close
// enough in either row, the walk takes the group (the pair may join one
// before it into a run of four, which reaches into the group before).
// Writes the leading groups of that kind and returns how many columns they
// hold (0 when the first is not).
// Its helpers take and give vectors by reference: they are inlined into the
// wide and the base build of the pass, and no vector is passed by value
// between code of different builds.
template <class Dist, class V>
struct PairGroups {
  using T = typename V::T;
  T weights, low1, wordMask, white;
  T limit1, limit2, limit4;
  T evenLanes, firstLanes, marksUpper, marksLower;
  // What turns the non-white marks of a pair's columns into the pair's
  // marks, those into a 2x2 block's and those into a 4x2 block's (xor).
  T toPair, toBlock2x2, toBlock4x2;
  // The block pass's limits: for the merge of vertical pairs, and what turns
  // it into the one of 2x2 and of 4x2 blocks (xor).
  T limitColumn, toLimit2x2, toLimit4x2;
  // The limits of 2x2 blocks in the even words, of 4x2 blocks in the odd
  // ones (for PairShapes' pValues[1]).
  T limitTall;
  DWORD mask_;
  DWORD halfT;  // the limit of horizontal pairs' runs and of pairs of rows 1 and 2
  // All bits where a 4x4 block forms of two 4x2 blocks of one value, where
  // a 2x2 block forms of two alike pairs, and a 4x2 block of two alike 2x2
  // blocks.
  unsigned tallFour, twoAlike, fourAlike;
  // Permute orders: neighbouring words swapped (1 0 3 2), pairs swapped (2 3 0 1).
  static constexpr int kSwapPairs = 0xB1, kSwapHalves = 0x4E;

  // The distance limit t as a limit on the weighted sum.
  CVX_SCAN_INLINE static DWORD LimitValue(DWORD t) {
    const uint64_t l = uint64_t(t) << Dist::kShift;
    return DWORD(l > 0x7FFFFFFF ? 0x7FFFFFFF : l);
  }
  CVX_SCAN_INLINE static void Limit(DWORD t, T& out) { out = V::Splat(LimitValue(t)); }
  // The same four words in every group.
  CVX_SCAN_INLINE static void Words(DWORD a, DWORD b, DWORD c, DWORD d, T& out) {
    alignas(64) const DWORD w[16] = {a, b, c, d, a, b, c, d, a, b, c, d, a, b, c, d};
    out = V::Load(w);
  }
  CVX_SCAN_INLINE PairGroups(DWORD threshold, DWORD w, DWORD mask) : mask_(mask), halfT(threshold / 2) {
    weights = V::Splat(Dist::kWeights);
    low1 = V::Splat(DWORD(0x01010101));
    wordMask = V::Splat(mask);
    white = V::Splat(w);
    Limit(threshold, limit1);
    Limit(threshold / 2, limit2);
    Limit(threshold / 4, limit4);
    Words(~0u, 0, ~0u, 0, evenLanes);
    Words(~0u, 0, 0, 0, firstLanes);
    marksUpper = V::Splat(DWORD(kUpperNonWhite));
    marksLower = V::Splat(DWORD(kLowerNonWhite));
    toPair = V::Splat(DWORD(kUpperNonWhite | kLowerNonWhite | kVertPair));
    Words(kBlock2x2 ^ kVertPair, kBlock2x2Right ^ kVertPair, kBlock2x2 ^ kVertPair, kBlock2x2Right ^ kVertPair,
          toBlock2x2);
    Words(kBlock4x2 ^ kBlock2x2, kBlock4x2Member ^ kBlock2x2Right, kBlock4x2Member ^ kBlock2x2,
          kBlock4x2Member ^ kBlock2x2Right, toBlock4x2);
    T limit8;
    Limit(threshold / 8, limit8);
    limitColumn = limit2;
    toLimit2x2 = V::Xor(limit2, limit4);
    toLimit4x2 = V::Xor(limit2, limit8);
    const DWORD l4 = LimitValue(threshold / 4), l8 = LimitValue(threshold / 8);
    Words(l4, l8, l4, l8, limitTall);
    tallFour = l8 > 0 ? ~0u : 0;
    twoAlike = LimitValue(threshold / 2) > 0 ? ~0u : 0;
    fourAlike = l4 > 0 ? ~0u : 0;
  }
  DWORD Mask() const { return mask_; }
  // All ones in the words where the distance of a and b is below the limit.
  CVX_SCAN_INLINE void Below(const T& a, const T& b, const T& lim, T& out) const {
    const T diff = V::Or(V::SatSub8(a, b), V::SatSub8(b, a));
    out = V::Greater32(lim, V::WeightedBytes(diff, weights));
  }
  // The same as a bit for each word (V::kMaskRegisters).
  CVX_SCAN_INLINE unsigned BelowBits(const T& a, const T& b, const T& lim) const {
    const T diff = V::Or(V::SatSub8(a, b), V::SatSub8(b, a));
    return V::GreaterK(lim, V::WeightedBytes(diff, weights));
  }
  // Per channel floor((a + b) / 2) (the rounded-up mean less the odd
  // sums' half), then the merge mask.
  CVX_SCAN_INLINE void Average(const T& a, const T& b, T& out) const {
    out = V::And(V::Sub8(V::AvgUp8(a, b), V::And(V::Xor(a, b), low1)), wordMask);
  }
  // *pAny is set when a mark was written.
  CVX_SCAN_INLINE DWORD Run(DWORD* u, const DWORD* l, DWORD* m, bool* pAny) const {
    T outU, outM;
    const int got = Pair(V::Load(u), V::Load(l), false, outU, outM);
    return got == 0 ? 0 : Write(u, m, outU, outM, got == 2, pAny);
  }
  // The pair pass over the vector's groups from the values at hand: outU
  // receives the upper row, outM the marks. With `all` 0 where a group forms
  // a horizontal pair (nothing computed), else 2. Without it as Run wants:
  // 0 where the first group forms one, or is white in a row of every
  // column (left to the walk, which skips white fast), 1 where only the
  // first group's results hold (the second forms one), else 2.
  // With pSideways, as PairShapes with it.
  CVX_SCAN_INLINE int Pair(const T& uu, const T& ll, bool all, T& outU, T& outM, unsigned* pSideways = nullptr) const {
    if constexpr (V::kMaskRegisters) return PairBits(uu, ll, all, outU, outM);
    const T whiteU = V::Same(uu, white, DWORD{}), whiteL = V::Same(ll, white, DWORD{});
    const T whiteEither = V::Or(whiteU, whiteL);
    if (!all && (V::Bits(whiteEither) & 0xFFFF) == 0xFFFF) return 0;
    T near, avg, twoNear, avg2, fourNear, avg4;
    Below(uu, ll, limit1, near);
    const T pair = V::AndNot(whiteEither, near);
    // Two inks that do not pair, and of those the right columns of pairs of
    // columns whose left column is no vertical pair.
    // A vector of pairs alone (photographs) has nothing more to look at.
    unsigned horizontal = 0;
    if (pSideways != nullptr) *pSideways = 0;
    if (V::Bits(pair) != V::kAll) {
      const T far = V::AndNot(V::Or(whiteEither, near), V::Splat(~DWORD(0)));
      const T open = V::AndNot(V::Or(evenLanes, V::template Permute<kSwapPairs>(pair)), far);
      if (V::Bits(open) != 0) {
        T nearU, nearL;
        Below(uu, V::template Permute<kSwapPairs>(uu), limit1, nearU);
        Below(ll, V::template Permute<kSwapPairs>(ll), limit1, nearL);
        horizontal = V::Bits(V::And(open, V::Or(nearU, nearL)));
        if (pSideways != nullptr && horizontal != 0)
          *pSideways = V::WordBits(V::And(open, nearU)) | V::WordBits(V::And(open, nearL)) << (V::kBytes / 4);
      }
      if (pSideways == nullptr && (horizontal & (all ? V::kAll : 0xFFFF)) != 0) return 0;
    }
    Average(uu, ll, avg);
    const T avgOther = V::template Permute<kSwapPairs>(avg);
    Below(avg, avgOther, limit2, twoNear);
    const T two = V::And(V::And(pair, V::template Permute<kSwapPairs>(pair)), twoNear);
    Average(avg, avgOther, avg2);
    const T avg2Other = V::template Permute<kSwapHalves>(avg2);
    Below(avg2, avg2Other, limit4, fourNear);
    const T four = V::And(V::And(two, V::template Permute<kSwapHalves>(two)), fourNear);
    Average(avg2, avg2Other, avg4);
    // The upper row keeps its pixels where a column is white in one row
    // or both and in the right columns of 2x2 blocks; the owners take
    // their pair's, 2x2 or 4x2 block's average (the second pair of a 4x2
    // block keeps its own pair's, as the walk leaves it).
    const T block2x2 = V::And(two, evenLanes), block4x2 = V::And(four, firstLanes);
    outU = V::Select(V::AndNot(four, block2x2), avg2, avg);
    outU = V::Select(block4x2, avg4, outU);
    outU = V::Select(V::Or(V::AndNot(pair, V::Splat(~DWORD(0))), V::AndNot(evenLanes, two)), uu, outU);
    // Every column is white in one row or both, two inks or a pair (two and
    // four are pairs too): its non-white marks, turned into the pair's or
    // the block's marks where it is one.
    const T whiteMarks = V::Or(V::AndNot(whiteU, marksUpper), V::AndNot(whiteL, marksLower));
    outM = V::Xor(V::Xor(whiteMarks, V::And(pair, toPair)), V::Xor(V::And(two, toBlock2x2), V::And(four, toBlock4x2)));
    return horizontal == 0 || pSideways != nullptr ? 2 : 1;
  }
  // Writes the first group's pixels and marks, or all groups' where all are
  // of the kind Run takes; returns how many columns.
  CVX_SCAN_INLINE static DWORD Write(DWORD* u, DWORD* m, const T& outU, const T& outM, bool all, bool* pAny) {
    // A pair among the first four columns marks them.
    *pAny = true;
    if (all) {
      V::Store(u, outU);
      V::Store(m, outM);
      return V::kBytes / 4;
    }
    V::StoreFirst4(u, outU);
    V::StoreFirst4(m, outM);
    return 4;
  }
  // The block pass's merges of the shapes found in both row pairs, given
  // by the bits of their owners' columns (4x2 blocks, 2x2 blocks alone,
  // vertical pairs alone), where the owner's value in `upper` (the upper
  // pair's) and in `lower` are close enough for the shape: `upper` takes
  // their average there. Returns the owners of the new 4x4 blocks;
  // *pTall receives the columns of every merged shape (V::kMaskRegisters).
  CVX_SCAN_INLINE unsigned MergeTall(T& upper, const T& lower, unsigned four, unsigned two, unsigned one,
                                     unsigned* pTall) const {
    using M = typename V::M;
    const T lim = V::XorWhere(V::XorWhere(limitColumn, M(two), toLimit2x2), M(four), toLimit4x2);
    return MergeWhere((four | two | one) & BelowBits(upper, lower, lim), upper, lower, four, two, one, pTall);
  }
  // MergeTall's merges where the bits of `merge` say.
  CVX_SCAN_INLINE unsigned MergeWhere(unsigned merge, T& upper, const T& lower, unsigned four, unsigned two,
                                      unsigned one, unsigned* pTall) const {
    using M = typename V::M;
    T avg;
    Average(upper, lower, avg);
    upper = V::Blend(M(merge), avg, upper);
    const unsigned four4 = merge & four, two2 = merge & two;
    *pTall = (merge & one) | two2 | two2 << 1 | four4 * 0xF;
    return four4;
  }
  // Columns whose four rows hold the same pixel, those of `columns` (whole
  // groups) in p (one row: sixteen columns in V64K, eight in V32K): each
  // column is white in every row or a vertical pair in both row pairs, so
  // no horizontal pair forms, and every pair, block and merge of the block
  // pass averages pixels of one value where its pixels are alike. TRUE when
  // they are everywhere (the merge keeps every pixel: those of a shape are
  // alike and the merge mask keeps them whole), with *pFour the owners of
  // the new 4x4 blocks as BlockStepSixteen gives them; FALSE where a shape
  // would average different pixels.
  CVX_SCAN_INLINE bool AlikeRowsKept(const T& p, unsigned columns, unsigned* pFour) const {
    constexpr unsigned kAll = (1u << V::kBytes / 4) - 1, kEvenWords = 0x55555555u & kAll,
                       kFirstWords = 0x11111111u & kAll;
    const auto swapPairs = [](unsigned k) { return (k & kEvenWords) << 1 | (k >> 1 & kEvenWords); };
    const auto swapHalves = [](unsigned k) { return (k & 0x33333333u & kAll) << 2 | (k >> 2 & 0x33333333u & kAll); };
    const unsigned ink = ~V::SameK(p, white) & columns & kAll;
    if ((ink & ~V::SameK(V::And(p, wordMask), p)) != 0) return false;
    // Neighbours alike (the common case) are close enough where the limit
    // lets anything be; only unlike ones need their distance.
    const T pairOther = V::template Permute<kSwapPairs>(p);
    const unsigned both2 = ink & swapPairs(ink), same2 = V::SameK(p, pairOther);
    if ((both2 & ~same2) != 0 && (both2 & ~same2 & BelowBits(p, pairOther, limit2)) != 0) return false;
    const unsigned two = both2 & same2 & twoAlike;
    const T halfOther = V::template Permute<kSwapHalves>(p);
    const unsigned both4 = two & swapHalves(two), same4 = V::SameK(p, halfOther);
    if ((both4 & ~same4) != 0 && (both4 & ~same4 & BelowBits(p, halfOther, limit4)) != 0) return false;
    const unsigned four = both4 & same4 & fourAlike;
    *pFour = four & kFirstWords & tallFour;
    return true;
  }
  // Pair with its word masks as bits, one for each of the eight words, in
  // mask registers (PairShapes), the marks made from them.
  CVX_SCAN_INLINE int PairBits(const T& uu, const T& ll, bool all, T& outU, T& outM) const {
    using M = typename V::M;
    unsigned whiteU, whiteL;
    SHAPES s;
    const int got = PairShapes(uu, ll, all, outU, &whiteU, &whiteL, &s);
    if (got == 0) return 0;
    outM = V::Or(V::Keep(M(~whiteU), marksUpper), V::Keep(M(~whiteL), marksLower));
    outM = V::XorWhere(outM, M(s.pair), toPair);
    outM = V::XorWhere(outM, M(s.two), toBlock2x2);
    outM = V::XorWhere(outM, M(s.four), toBlock4x2);
    return got;
  }
  // The steps of Pair on bits of the words, where the swaps of neighbouring
  // words and of pairs within a group are shifts of the bits. *pWhiteU and
  // *pWhiteL receive the white columns of the rows, *pShapes the columns of
  // vertical pairs, of 2x2 blocks (both columns) and of 4x2 blocks (all
  // four); outU as for Pair.
  // With pSideways, horizontal pairs stop nothing: *pSideways receives the
  // right columns of those of the upper row (a bit for each word) and, after
  // them, of the lower row, and the rest is computed as for a vector without
  // them (the pairs' columns keep their pixels).
  // With pValues, pValues[0] receives the pairs' averages and pValues[1]
  // those of the 2x2 blocks in the even words and of the 4x2 blocks in the
  // odd ones (each word of a pair or group holds its average), whatever
  // the columns' shapes; and outU, in place of the above, the value every
  // column takes from its shape: a 4x2 block's average in its four
  // columns, a 2x2 block's in both of its, a vertical pair's own, the upper
  // row's pixel elsewhere (no owner's value need be fetched).
  CVX_SCAN_INLINE int PairShapes(const T& uu, const T& ll, bool all, T& outU, unsigned* pWhiteU, unsigned* pWhiteL,
                                 SHAPES* pShapes, unsigned* pSideways = nullptr, T* pValues = nullptr) const {
    using M = typename V::M;
    // A bit for each word of the vector: all of them, the even ones, the
    // first of each group of four.
    constexpr unsigned kAll = (1u << V::kBytes / 4) - 1, kEvenWords = 0x55555555u & kAll,
                       kFirstWords = 0x11111111u & kAll;
    const auto swapPairs = [](unsigned k) { return (k & kEvenWords) << 1 | (k >> 1 & kEvenWords); };
    const auto swapHalves = [](unsigned k) { return (k & 0x33333333u & kAll) << 2 | (k >> 2 & 0x33333333u & kAll); };
    const unsigned whiteU = V::SameK(uu, white), whiteL = V::SameK(ll, white);
    *pWhiteU = whiteU;
    *pWhiteL = whiteL;
    const unsigned whiteEither = whiteU | whiteL;
    if (!all && (whiteEither & 0xF) == 0xF) return 0;
    const unsigned near = BelowBits(uu, ll, limit1);
    const unsigned pair = ~whiteEither & near & kAll;
    // A vector of pairs alone (photographs) has nothing more to look at.
    unsigned horizontal = 0;
    if (pSideways != nullptr) *pSideways = 0;
    if (pair != kAll) {
      const unsigned open = ~(whiteEither | near) & ~(kEvenWords | pair << 1) & kAll;
      if (open != 0) {
        const unsigned sideU = open & BelowBits(uu, V::template Permute<kSwapPairs>(uu), limit1);
        const unsigned sideL = open & BelowBits(ll, V::template Permute<kSwapPairs>(ll), limit1);
        horizontal = sideU | sideL;
        if (pSideways != nullptr) *pSideways = sideU | sideL << V::kBytes / 4;
      }
      if (pSideways == nullptr && (horizontal & (all ? kAll : 0xF)) != 0) return 0;
    }
    if (pValues != nullptr && pair == 0) {
      // No shape forms (a quarter of the row pairs of rendered text).
      *pShapes = {0, 0, 0};
      outU = pValues[0] = pValues[1] = uu;
      return 2;
    }
    T avg, avg2, avg4;
    Average(uu, ll, avg);
    const T avgOther = V::template Permute<kSwapPairs>(avg);
    const unsigned two = pair & swapPairs(pair) & BelowBits(avg, avgOther, limit2);
    Average(avg, avgOther, avg2);
    const T avg2Other = V::template Permute<kSwapHalves>(avg2);
    const unsigned four = two & swapHalves(two) & BelowBits(avg2, avg2Other, limit4);
    Average(avg2, avg2Other, avg4);
    *pShapes = {pair, two, four};
    if (pValues != nullptr) {
      pValues[0] = avg;
      pValues[1] = V::Blend(M(~kEvenWords & kAll), avg4, avg2);
      outU = V::Blend(M(four), avg4, V::Blend(M(two), avg2, V::Blend(M(pair), avg, uu)));
    } else {
      const unsigned block2x2 = two & kEvenWords, block4x2 = four & kFirstWords;
      outU = V::Blend(M(block2x2 & ~four), avg2, avg);
      outU = V::Blend(M(block4x2), avg4, outU);
      outU = V::Blend(M(~pair | (two & ~kEvenWords)), uu, outU);
    }
    return horizontal == 0 || pSideways != nullptr ? 2 : 1;
  }
};
#endif

// Returns whether any mark was set (marks left of o are clear on entry).
template <class Dist, class V>
CVX_SCAN_INLINE bool PairPassV(DWORD* U, DWORD* L, DWORD* M, DWORD n, DWORD o, DWORD T, DWORD white, DWORD mask) {
  if (n <= o) return false;
  bool any = false;
  DWORD* u = U + o;
  DWORD* l = L + o;
  DWORD* m = M + o;
  const DWORD cnt = n - o;
  bool prevPair = false;
  DWORD prevVal = 0;
  bool group2x2 = false;
#if defined(__SSE2__)
  const PairGroups<Dist, V> groups(T, white, mask);
  constexpr DWORD kLanes = V::kBytes / 4;
#endif
  for (DWORD j = 0; j < cnt; ++j) {
#if defined(__SSE2__)
    if ((j & 3) == 0 && j + kLanes <= cnt) {
      const DWORD done = groups.Run(u + j, l + j, m + j, &any);
      if (done != 0) {
        // The walk's state is reset or overwritten at the next column (the
        // start of a group) before it is read.
        j += done - 1;
        continue;
      }
    }
#endif
    if (u[j] == white || l[j] == white) {
      // A stretch where one row or both are white: nothing merges there, each
      // column gets its non-white marks only, and the state is left as the
      // pixel-by-pixel walk would leave it.
#if defined(__SSE2__)
      const DWORD e = rowscan::MarkUntilBothDifferV<V>(u, l, m, j, cnt, white, &any);
#else
      const DWORD e = rowscan::MarkUntilBothDifferV<void>(u, l, m, j, cnt, white, &any);
#endif
      if (((j + 3) & ~3u) < e) group2x2 = false;
      prevPair = false;
#if defined(__SSE2__)
      // The group the stretch ends in, from its start when the stretch
      // covers it there (the columns before e are white in a row and
      // unchanged: the vector road marks them again as they are).
      const DWORD g = e & ~3u;
      if (g > j && g + kLanes <= cnt) {
        const DWORD done = groups.Run(u + g, l + g, m + g, &any);
        if (done != 0) {
          j = g + done - 1;
          continue;
        }
      }
#endif
      j = e - 1;
      continue;
    }
    if ((j & 3) == 0) group2x2 = false;
    m[j] = kUpperNonWhite | kLowerNonWhite;
    any = true;
    if (Dist::D(u[j], l[j]) < T) {
      m[j] = kVertPair;
      DWORD v = Avg(u[j], l[j], mask);
      if ((j & 1) == 0) {
        u[j] = v;
      } else if (!prevPair) {
        group2x2 = false;
        u[j] = v;
      } else if (Dist::D(prevVal, v) < T / 2) {
        m[j - 1] = kBlock2x2;
        m[j] = kBlock2x2Right;
        v = Avg(v, prevVal, mask);
        if ((j & 3) == 3 && group2x2 && Dist::D(u[j - 3], v) < T / 4) {
          m[j - 3] = kBlock4x2;
          m[j - 2] = m[j - 1] = m[j] = kBlock4x2Member;
          v = Avg(v, u[j - 3], mask);
          u[j - 3] = v;
        } else {
          group2x2 = true;
          u[j - 1] = v;
        }
      } else {
        group2x2 = false;
        u[j] = v;
      }
      prevPair = true;
      prevVal = v;
      continue;
    }
    if (prevPair) {
      prevPair = false;
      continue;
    }
    if ((j & 1) == 0) continue;
    if (Dist::D(u[j - 1], u[j]) < T) {
      const DWORD h = Avg(u[j - 1], u[j], mask);
      if (j >= 3 && (m[j - 3] & kUpperPair) && Dist::D(h, u[j - 3]) < T / 2) {
        u[j - 3] = Avg(h, u[j - 3], mask);
        AddRowMark(m[j - 3], kUpperRowMarks, kUpperRun4);
        for (DWORD t = j - 2; t <= j; ++t) AddRowMark(m[t], kUpperRowMarks, kUpperRun4Member);
      } else {
        u[j - 1] = h;
        AddRowMark(m[j - 1], kUpperRowMarks, kUpperPair);
        AddRowMark(m[j], kUpperRowMarks, kUpperPairRight);
      }
    }
    if (Dist::D(l[j - 1], l[j]) < T) {
      const DWORD h = Avg(l[j - 1], l[j], mask);
      if (j >= 3 && (m[j - 3] & kLowerPair) && Dist::D(h, l[j - 3]) < T / 2) {
        l[j - 3] = Avg(h, l[j - 3], mask);
        AddRowMark(m[j - 3], kLowerRowMarks, kLowerRun4);
        for (DWORD t = j - 2; t <= j; ++t) AddRowMark(m[t], kLowerRowMarks, kLowerRun4Member);
      } else {
        l[j - 1] = h;
        AddRowMark(m[j - 1], kLowerRowMarks, kLowerPair);
        AddRowMark(m[j], kLowerRowMarks, kLowerPairRight);
      }
    }
  }
  return any;
}

#if defined(__SSE2__)
template <class Dist>
bool PairPassBase(DWORD* U, DWORD* L, DWORD* M, DWORD n, DWORD o, DWORD T, DWORD white, DWORD mask) {
  return PairPassV<Dist, rowscan::V16>(U, L, M, n, o, T, white, mask);
}
#else
struct NoVector {};
#endif

#if defined(CVX_ROWSCAN_AVX2)
template <class Dist>
__attribute__((target("avx2"), flatten)) bool PairPassWide(DWORD* U, DWORD* L, DWORD* M, DWORD n, DWORD o, DWORD T,
                                                           DWORD white, DWORD mask) {
  return PairPassV<Dist, rowscan::V32>(U, L, M, n, o, T, white, mask);
}
template <class Dist>
__attribute__((target(CVX_MERGE_MASK_TARGET), flatten)) bool PairPassMasked(
    DWORD* U, DWORD* L, DWORD* M, DWORD n, DWORD o, DWORD T, DWORD white, DWORD mask) {
  return PairPassV<Dist, rowscan::V32K>(U, L, M, n, o, T, white, mask);
}
#endif
#pragma GCC diagnostic pop

template <class Dist>
bool PairPass(DWORD* U, DWORD* L, DWORD* M, DWORD n, DWORD o, DWORD T, DWORD white, DWORD mask) {
#if defined(CVX_ROWSCAN_AVX2)
  if (HasMergeMaskVectors()) return PairPassMasked<Dist>(U, L, M, n, o, T, white, mask);
  if (rowscan::HasWideVectors()) return PairPassWide<Dist>(U, L, M, n, o, T, white, mask);
#endif
#if defined(__SSE2__)
  return PairPassBase<Dist>(U, L, M, n, o, T, white, mask);
#else
  return PairPassV<Dist, NoVector>(U, L, M, n, o, T, white, mask);
#endif
}

// Joins the 4x4 block just made at column j with the one before it, when
// that one is still a 4x4 block of its own and close enough. An 8x4 block
// merges no further, so its value is spread over its 32 pixels at once: the
// spread pass has nothing left to do there.
template <class Dist>
inline void TryEightByFour(DWORD* const R[4], DWORD* MU, DWORD* ML, DWORD j, DWORD T, DWORD mask) {
  if (j >= 4 && (ML[j - 4] & kBlock4x4Lower) && Dist::D(R[0][j - 4], R[0][j]) <= T / 16) {
    const DWORD v = Avg(R[0][j - 4], R[0][j], mask);
    MU[j - 4] = kBlock8x4;
    ML[j - 4] = kBlock8x4Lower;
    for (DWORD t = j - 3; t <= j + 3; ++t) {
      MU[t] = kBlock8x4Member;
      ML[t] = kBlock8x4LowerMember;
    }
    for (DWORD k = 0; k < 4; ++k)
      for (DWORD t = j - 4; t <= j + 3; ++t) R[k][t] = v;
  }
}

#if defined(CVX_ROWSCAN_AVX2)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // as in rowscan.h
namespace spread {
constexpr DWORD kWalk = kUpperRun4 | kUpperRun4Member | kLowerRun4 | kLowerRun4Member;
constexpr DWORD kTwoRows = kVertPair | kBlock2x2 | kBlock2x2Right | kBlock4x2 | kBlock4x2Member;
constexpr DWORD kFourRows = kColumn4 | kBlock2x4 | kBlock2x4Right | kBlock4x4 | kBlock4x4Member;
}  // namespace spread

// Eight columns of the spreading at once, from a column where a group of
// four starts, on values at hand: m the marks of a row pair and a, b its
// rows (none of m in spread::kWalk). Every pixel of a vertical pair or
// block takes the value of its owner pixel in row a, which lies at the start
// of its pair or group, and the right pixel of a horizontal pair that of the
// left one in its own row (a pair starts at an even column from the groups'
// start, so both lie in the eight). No owner's value is written by another
// owner's spreading, so the order does not matter; the pixels of 8x4 blocks
// hold their value already. *pV receives the owners' values, for the rows
// below of groups of four rows. V is V32 or V32K; like the scans over V,
// these are always inlined (lambdas included) into a function built for it,
// and take and give vectors by reference.
template <class V>
CVX_SCAN_INLINE void SpreadLanes(const typename V::T& m, typename V::T& a, typename V::T& b, typename V::T* pV) {
  using T = typename V::T;
  const T zero = V::Zero();
  // All ones in the columns without any of the marks.
  const auto lacks = [&](DWORD bits, T& out) CVX_SCAN_LAMBDA {
    out = V::Same(V::And(m, V::Splat(bits)), zero, DWORD{});
  };
  const T lane = V::Lanes();
  const T pairLane = V::And(lane, V::Splat(~DWORD(1)));
  // The owner's column: the right one of a pair takes the left one, a
  // member of a group of four the group's first.
  T notRight, notMember, keep;
  lacks(kBlock2x2Right | kBlock2x4Right, notRight);
  lacks(kBlock4x2Member | kBlock4x4Member, notMember);
  const T ownerBits = V::Or(V::AndNot(notRight, V::Splat(DWORD(1))), V::AndNot(notMember, V::Splat(DWORD(3))));
  const T v = V::PermuteWords(a, V::AndNot(ownerBits, lane));
  lacks(spread::kTwoRows | spread::kFourRows, keep);
  T outA = V::Select(keep, a, v), outB = V::Select(keep, b, v);
  if (!V::TestZ(m, V::Splat(DWORD(kUpperPairRight | kLowerPairRight)))) {
    lacks(kUpperPairRight, notRight);
    outA = V::Select(notRight, outA, V::PermuteWords(a, pairLane));
    lacks(kLowerPairRight, notRight);
    outB = V::Select(notRight, outB, V::PermuteWords(b, pairLane));
  }
  a = outA;
  b = outB;
  *pV = v;
}

// SpreadLanes for the eight columns from j of the row pair from row `top`
// (0 or 2) with marks M. FALSE (nothing written) where a column belongs to
// a run of four, which may reach past the eight: the walk below takes those.
template <class V>
CVX_SCAN_INLINE bool SpreadEight(DWORD* const R[4], DWORD top, const DWORD* M, DWORD j) {
  using T = typename V::T;
  const T m = V::Load(M + j);
  if (!V::TestZ(m, V::Splat(DWORD(spread::kWalk)))) return false;
  DWORD* const pa = R[top] + j;
  DWORD* const pb = R[top + 1] + j;
  T a = V::Load(pa), b = V::Load(pb), v;
  SpreadLanes<V>(m, a, b, &v);
  V::Store(pa, a);
  V::Store(pb, b);
  if (top == 0 && !V::TestZ(m, V::Splat(DWORD(spread::kFourRows)))) {
    const T notFour = V::Same(V::And(m, V::Splat(DWORD(spread::kFourRows))), V::Zero(), DWORD{});
    for (DWORD k = 2; k < 4; ++k) V::Store(R[k] + j, V::Select(notFour, V::Load(R[k] + j), v));
  }
  return true;
}

// The block pass's merge of eight columns from a column where a group of
// four starts, on values at hand: mu and ml the marks of the row pairs, r0
// and r2 their upper rows, where no column holds horizontal pairs in both
// rows 1 and 2. Each pair or block found in both row pairs with the same
// shape becomes one of twice the height where rows 0 and 2 are close
// enough (its value in r0, its marks in mu and ml). Columns of other
// horizontal pairs and runs hold no vertical pair and are passed over, as
// the walk does. Returns whether any merged; *pFour receives the vector
// bits of the columns of new 4x4 blocks.
template <class Dist, class V>
CVX_SCAN_INLINE bool MergeLanes(typename V::T& mu, typename V::T& ml, typename V::T& r0, const typename V::T& r2,
                                const PairGroups<Dist, V>& groups, unsigned* pFour) {
  using W = typename V::T;
  // The owners of the same shape in both row pairs (each mark a single bit).
  const W shared = V::And(mu, ml);
  if (V::TestZ(shared, V::Splat(DWORD(kBlock4x2 | kBlock2x2 | kVertPair)))) return false;
  const W zero = V::Zero();
  const auto both = [&](DWORD bit, W& out) CVX_SCAN_LAMBDA {
    out = V::Xor(V::Same(V::And(shared, V::Splat(bit)), zero, DWORD{}), V::Splat(~DWORD(0)));
  };
  W four, two, one;
  both(kBlock4x2, four);
  both(kBlock2x2, two);
  both(kVertPair, one);
  const W any = V::Or(V::Or(four, two), one);
  W near, avg;
  const W lim = V::Xor(V::Xor(groups.limitColumn, V::And(two, groups.toLimit2x2)), V::And(four, groups.toLimit4x2));
  groups.Below(r0, r2, lim, near);
  const W merge = V::And(near, any);
  if (V::TestZ(merge, merge)) return false;
  groups.Average(r0, r2, avg);
  r0 = V::Select(merge, avg, r0);
  // The decision of a pair's or group's first column holds for all of it.
  const W lane = V::Lanes();
  const W merge4 = V::PermuteWords(V::And(merge, four), V::And(lane, V::Splat(~DWORD(3))));
  const W merge2 = V::PermuteWords(V::And(merge, two), V::And(lane, V::Splat(~DWORD(1))));
  const W merge1 = V::And(merge, one);
  const auto marks = [&](W& m, DWORD col, DWORD b2, DWORD b2r, DWORD b4, DWORD b4m) CVX_SCAN_LAMBDA {
    m = V::Select(merge1, V::Splat(col), m);
    m = V::Select(merge2, V::Words(b2, b2r, b2, b2r, b2, b2r, b2, b2r), m);
    m = V::Select(merge4, V::Words(b4, b4m, b4m, b4m, b4, b4m, b4m, b4m), m);
  };
  marks(mu, kColumn4, kBlock2x4, kBlock2x4Right, kBlock4x4, kBlock4x4Member);
  marks(ml, kColumn4Lower, kBlock2x4Lower, kBlock2x4LowerRight, kBlock4x4Lower, kBlock4x4LowerMember);
  *pFour = V::Bits(merge4);
  return true;
}

// Both row pairs of eight columns spread from values at hand (marks mu and
// ml, none in spread::kWalk; rows r0 to r3) and stored at column j. The
// lower pair's marks hold no group of four rows: those are the upper
// pair's, which give rows 2 and 3 their value.
template <class V>
CVX_SCAN_INLINE void SpreadStore(DWORD* const R[4], DWORD j, const typename V::T& mu, const typename V::T& ml,
                                 typename V::T& r0, typename V::T& r1, typename V::T& r2, typename V::T& r3) {
  using W = typename V::T;
  W v, vLower;
  SpreadLanes<V>(mu, r0, r1, &v);
  SpreadLanes<V>(ml, r2, r3, &vLower);
  const W notFour = V::Same(V::And(mu, V::Splat(DWORD(spread::kFourRows))), V::Zero(), DWORD{});
  V::Store(R[0] + j, r0);
  V::Store(R[1] + j, r1);
  V::Store(R[2] + j, V::Select(notFour, r2, v));
  V::Store(R[3] + j, V::Select(notFour, r3, v));
}

// Eight columns of the block pass at once, from a column where a group of
// four starts, when no column of them holds horizontal pairs in both rows 1
// and 2 (MergeLanes). Then both row pairs are spread there, unless a column
// belongs to a run of four. 0 (nothing written: the walk takes the
// columns), 1 (merged, not spread) or 2 (merged and spread).
template <class Dist, class V>
CVX_SCAN_INLINE int BlockEight(DWORD* const R[4], DWORD* MU, DWORD* ML, DWORD j, DWORD T,
                               const PairGroups<Dist, V>& groups) {
  using W = typename V::T;
  static_assert(kUpperPair << 2 == kLowerPair);
  W mu = V::Load(MU + j), ml = V::Load(ML + j);
  if (!V::TestZ(V::And(mu, V::Splat(DWORD(kLowerPair))), V::template Shl32<2>(ml))) return 0;
  W r0 = V::Load(R[0] + j), r2 = V::Load(R[2] + j);
  unsigned fourBits = 0;
  const bool merged = MergeLanes<Dist, V>(mu, ml, r0, r2, groups, &fourBits);
  if (merged) {
    V::Store(MU + j, mu);
    V::Store(ML + j, ml);
  }
  const bool spreadHere = V::TestZ(V::Or(mu, ml), V::Splat(DWORD(spread::kWalk)));
  if (spreadHere) {
    W r1 = V::Load(R[1] + j), r3 = V::Load(R[3] + j);
    SpreadStore<V>(R, j, mu, ml, r0, r1, r2, r3);
  } else if (merged) {
    V::Store(R[0] + j, r0);
  }
  // New 4x4 blocks join their left neighbours in order, as the walk does
  // (an 8x4 block gives its pixels their value when it is made).
  if (fourBits & 0x1) TryEightByFour<Dist>(R, MU, ML, j, T, groups.Mask());
  if (fourBits & 0x10000) TryEightByFour<Dist>(R, MU, ML, j + 4, T, groups.Mask());
  return spreadHere ? 2 : 1;
}

// Horizontal pairs of a block's rows whose pair pass and block pass run
// eight columns at a time (BlockStepsT): the pairs of the previous step that
// are still open to joining, by row, and their values.
struct SIDEWAYS {
  unsigned open = 0;  // bit k: row k's pair in the last two columns of the previous step
  DWORD value[4] = {};
};

// The horizontal pairs of the eight columns from j, after the rest of the
// step is stored (those columns hold their own pixels still): bits 8k to
// 8k + 7 of `bits` are the right columns of row k's pairs, which start at
// even columns from j. Row by row, from the left, each pair takes its
// average, or joins the open pair before it into a run of four where their
// values are close enough (the pair in the last two columns of the step
// before, *pOpen, included); a pair that joined is open no more. Then, as
// the block pass does, the pairs of rows 1 and 2 over each other that
// stayed pairs become one of both rows where their values are close enough:
// those of the step before, whose last pair could still join one of this
// step, and those of this step but its last, which waits for the next step
// in turn. With bits 0 it settles the step before alone (the step at j is
// white or not merged here).
template <class Dist>
inline void SidewaysPairs(DWORD* const R[4], DWORD j, unsigned bits, SIDEWAYS* pOpen, DWORD T, DWORD mask) {
  DWORD value[4][8];
  unsigned pairs[4] = {};  // the right columns of the pairs still pairs
  unsigned joinedBefore = 0;  // rows whose open pair before j joined a run
  SIDEWAYS next;
  for (DWORD k = 0; k < 4; ++k) {
    const unsigned row = bits >> (8 * k) & 0xFF;
    bool open = (pOpen->open >> k & 1) != 0;
    if (row == 0 && !open) continue;
    DWORD* const p = R[k] + j;
    DWORD before = pOpen->value[k];
    for (int c = 1; c < 8; c += 2) {
      if ((row >> c & 1) == 0) {
        open = false;
        continue;
      }
      const DWORD h = Avg(p[c - 1], p[c], mask);
      if (open && Dist::D(h, before) < T / 2) {
        // p[c - 3] lies in the step before where c is 1.
        const DWORD v = Avg(h, before, mask);
        p[c - 3] = p[c - 2] = p[c - 1] = p[c] = v;
        if (c == 1)
          joinedBefore |= 1u << k;
        else
          pairs[k] &= ~(1u << (c - 2));
        open = false;
      } else {
        p[c - 1] = p[c] = h;
        value[k][c] = h;
        pairs[k] |= 1u << c;
        open = true;
        before = h;
      }
    }
    if (open) {
      next.open |= 1u << k;
      next.value[k] = before;
    }
  }
  const DWORD halfT = T / 2;
  const auto join = [&](DWORD col, DWORD a, DWORD b) {
    if (Dist::D(a, b) < halfT) {
      const DWORD v = Avg(a, b, mask);
      R[1][col] = R[1][col + 1] = R[2][col] = R[2][col + 1] = v;
    }
  };
  if ((pOpen->open & 0x6) == 0x6 && (joinedBefore & 0x6) == 0) join(j - 2, pOpen->value[1], pOpen->value[2]);
  for (unsigned both = pairs[1] & pairs[2] & 0x2A; both != 0; both &= both - 1) {
    const DWORD c = DWORD(std::countr_zero(both));
    join(j + c - 1, value[1][c], value[2][c]);
  }
  *pOpen = next;
}

// A block of four rows merged whole eight columns at a time, from a column
// j where a group of four starts, while j < end and j + 8 <= n - 3, as the
// pair, block and spread passes leave them, on values held in registers: no
// marks are written. Steps white in every row pass by; a step where a
// group forms a horizontal pair (whose runs and merges reach into the
// groups beside it) stops the walk, and its column is returned (else the
// first column not taken), unless `sideways` is set: then SidewaysPairs
// (or SidewaysSixteen) merges those pairs after the step, and the walk goes
// on to `end`; the caller sees to it that every step before `end` lies
// whole before the row's last three columns, and that the step at `end` is
// white. *pFour:
// whether the group of four columns before j is a 4x4 block that joined no
// other, on entry and on return (a new 4x4 block joins it into an 8x4 block
// where they are close enough, as TryEightByFour does). A step depends on
// the step before only through that and through the horizontal pairs of
// the step before that SidewaysPairs keeps.
template <class Dist, class V, bool sideways>
CVX_SCAN_INLINE DWORD BlockStepsT(DWORD* const R[4], DWORD j, DWORD end, DWORD n, DWORD T, DWORD white, DWORD mask,
                                  bool* pFour) {
  using W = typename V::T;
  const PairGroups<Dist, V> groups(T, white, mask);
  // Both row pairs at once where the processor has mask registers (no
  // instruction of it in the other builds).
  struct NoStack {
    NoStack(DWORD, DWORD, DWORD) {}
  };
  const std::conditional_t<V::kMaskRegisters, PairGroups<Dist, V64K>, NoStack> stacked(T, white, mask);
  const W ww = V::Splat(white);
  bool four = *pFour;
  SIDEWAYS open;
  const auto join = [&](DWORD c) CVX_SCAN_LAMBDA {
    // The 4x4 block at c joins the one at c - 4 (both hold their value in
    // every pixel).
    const DWORD v = Avg(R[0][c - 4], R[0][c], mask);
    const W vv = V::Splat(v);
    for (DWORD k = 0; k < 4; ++k) V::Store(R[k] + c - 4, vv);
  };
  // The 4x4 blocks of the groups from j (bit k * step for group k) join
  // the ones before them in order.
  const auto settle = [&](unsigned fourBits, DWORD groupCount, DWORD step) CVX_SCAN_LAMBDA {
    for (DWORD g = 0; g < groupCount; ++g) {
      const DWORD c = j + 4 * g;
      if ((fourBits >> (step * g) & 1) == 0) {
        four = false;
      } else if (four && Dist::D(R[0][c - 4], R[0][c]) <= T / 16) {
        join(c);
        four = false;
      } else {
        four = true;
      }
    }
  };
  for (; j < end && j + 11 <= n; j += 8) {
    if constexpr (V::kMaskRegisters) {
      // Two steps at once, a row to a vector, where both lie before `end`
      // and the row's last three columns and no group forms a horizontal
      // pair that stops the walk; else the step at j alone.
      if (j + 8 < end && j + 19 <= n) {
        using Z = V64K;
        const typename Z::T r0 = Z::Load(R[0] + j), r1 = Z::Load(R[1] + j), r2 = Z::Load(R[2] + j),
                            r3 = Z::Load(R[3] + j);
        // Columns whose four rows hold one pixel; white ones where it is.
        const unsigned alike = Z::AllSameK(r0, r1, r2, r3);
        unsigned fourBits = 0;
        if (alike == 0xFFFF && Z::SameK(r0, stacked.white) == 0xFFFF) {
          if (sideways && open.open != 0) SidewaysPairs<Dist>(R, j, 0, &open, T, mask);
          four = false;
          j += 8;
          continue;
        }
        // Strokes running down the block (four rows alike) mostly come
        // out as they went in: only the 4x4 blocks' joins are left to do.
        // Where the first step alone is so, the next is taken in turn;
        // else both steps are merged at once (a step merged alone costs
        // about as much as two merged together).
        if (alike == 0xFFFF && stacked.AlikeRowsKept(r0, 0xFFFF, &fourBits)) {
          settle(fourBits, 4, 4);
          if (sideways && open.open != 0) SidewaysPairs<Dist>(R, j, 0, &open, T, mask);
          j += 8;
          continue;
        }
        if ((alike & 0xFF) == 0xFF && groups.AlikeRowsKept(Z::Low(r0), 0xFF, &fourBits)) {
          settle(fourBits, 2, 4);
          if (sideways && open.open != 0) SidewaysPairs<Dist>(R, j, 0, &open, T, mask);
          continue;
        }
        if (BlockStepSixteen<Dist, Z>(R, j, stacked, r0, r1, r2, r3, &fourBits, sideways ? &open : nullptr)) {
          settle(fourBits, 4, 4);
          j += 8;
          continue;
        }
      }
    }
    // Bits of the owners of new 4x4 blocks, vector bits (a byte's) or word bits.
    unsigned fourBits = 0, side = 0;
    constexpr DWORD kSecond = V::kMaskRegisters ? 4 : 16;
    bool white;
    if constexpr (V::kMaskRegisters) {
      const typename V64K::T top = V64K::Load2(R[0] + j, R[2] + j), bottom = V64K::Load2(R[1] + j, R[3] + j);
      white = (V64K::SameK(top, stacked.white) & V64K::SameK(bottom, stacked.white)) == 0xFFFF;
      if (!white &&
          !BlockStepBits<Dist, V64K>(R, j, stacked, top, bottom, &fourBits, sideways ? &side : nullptr))
        break;
    } else {
      W r0 = V::Load(R[0] + j), r1 = V::Load(R[1] + j), r2 = V::Load(R[2] + j), r3 = V::Load(R[3] + j);
      const W allWhite = V::And(V::And(V::Same(r0, ww, DWORD{}), V::Same(r1, ww, DWORD{})),
                                V::And(V::Same(r2, ww, DWORD{}), V::Same(r3, ww, DWORD{})));
      white = V::Bits(allWhite) == V::kAll;
    }
    if (white) {
      if (sideways && open.open != 0) SidewaysPairs<Dist>(R, j, 0, &open, T, mask);
      four = false;
      continue;
    }
    if constexpr (!V::kMaskRegisters) {
      W r0 = V::Load(R[0] + j), r1 = V::Load(R[1] + j), r2 = V::Load(R[2] + j), r3 = V::Load(R[3] + j);
      W u0, l0, mu, ml;
      unsigned sideUp = 0, sideLo = 0;
      if (groups.Pair(r0, r1, true, u0, mu, sideways ? &sideUp : nullptr) != 2) break;
      if (groups.Pair(r2, r3, true, l0, ml, sideways ? &sideLo : nullptr) != 2) break;
      side = sideUp | sideLo << 16;
      MergeLanes<Dist, V>(mu, ml, u0, l0, groups, &fourBits);
      SpreadStore<V>(R, j, mu, ml, u0, r1, l0, r3);
    }
    settle(fourBits, 2, kSecond);
    if (sideways && (side | open.open) != 0) SidewaysPairs<Dist>(R, j, side, &open, T, mask);
  }
  // The step at j is white (the stretch ends before it).
  if (sideways && open.open != 0) SidewaysPairs<Dist>(R, j, 0, &open, T, mask);
  *pFour = four;
  return j;
}

// BlockStepsT's step on bits of the words in mask registers, both row
// pairs at once (V64K: `top` holds rows 0 and 2, `bottom` rows 1 and 3,
// the upper pair's columns in words 0-7 and the lower pair's in words
// 8-15), from the rows at hand: the shapes of both row pairs decide the
// merges of the block pass and where each pixel takes its value from, no
// marks made. FALSE (nothing written) where a group forms a horizontal pair
// and pSideways is null, else TRUE with *pFour the columns of new 4x4
// blocks' owners (bits 0 and 4) and *pSideways the right columns of the
// horizontal pairs, eight bits for each row from row 0 (their columns keep
// their pixels).
template <class Dist, class Z>
CVX_SCAN_INLINE bool BlockStepBits(DWORD* const R[4], DWORD j, const PairGroups<Dist, Z>& groups,
                                   const typename Z::T& top, const typename Z::T& bottom, unsigned* pFour,
                                   unsigned* pSideways) {
  using W = typename Z::T;
  using M = typename Z::M;
  W out;
  unsigned whiteU, whiteL, side = 0;
  SHAPES sh;
  if (groups.PairShapes(top, bottom, true, out, &whiteU, &whiteL, &sh, pSideways != nullptr ? &side : nullptr) != 2)
    return false;
  // side: rows 0 and 2 in bits 0-15, rows 1 and 3 in bits 16-31.
  if (pSideways != nullptr) *pSideways = (side & 0xFF0000FFu) | (side & 0xFF00u) << 8 | (side >> 8 & 0xFF00u);
  // The block pass merges shapes found in both row pairs: 4x2 blocks into
  // 4x4 blocks, 2x2 blocks (not of 4x2 ones) into 2x4 blocks and lone
  // vertical pairs into columns of four, each where rows 0 and 2 of its
  // owner are close enough.
  const unsigned four = sh.four & sh.four >> 8 & kFirst;
  const unsigned twoOnly = sh.two & ~sh.four, pairOnly = sh.pair & ~sh.two;
  const unsigned two = twoOnly & twoOnly >> 8 & kEven;
  const unsigned one = pairOnly & pairOnly >> 8 & 0xFF;
  // Rows 0 and 2 of each column side by side (words 0-7 of out and other).
  const W other = Z::SwapHalves(out);
  unsigned tall;
  const unsigned four4 = groups.MergeTall(out, other, four, two, one, &tall);
  *pFour = four4;
  // Every column of a pair or block takes its owner's value: the group's
  // first column, the pair's left one, or its own; the columns of merged
  // shapes take it in all four rows, from the upper pair's owner (of the
  // same shape, eight words before).
  const W lane = Z::Lanes();
  W idx = Z::Blend(M(sh.two), Z::And(lane, Z::Splat(~DWORD(1))), lane);
  idx = Z::Blend(M(sh.four), Z::And(lane, Z::Splat(~DWORD(3))), idx);
  idx = Z::XorWhere(idx, M(tall << 8), Z::Splat(DWORD(8)));
  const W v = Z::PermuteWords(out, idx);
  Z::Store2(R[0] + j, R[2] + j, Z::Blend(M(sh.pair), v, out));
  Z::Store2(R[1] + j, R[3] + j, Z::Blend(M(sh.pair), v, bottom));
  return true;
}

// SidewaysPairs over the sixteen columns from j at once, a row to a vector
// (V64K), after the rest of the step is stored: in[k] is row k as it came
// in (the columns of horizontal pairs keep their pixels in the step), and
// rowBits[k] the right columns of row k's pairs. Each pair's value and its
// distance from the pair two columns to its left (the open pair of the step
// before for the first) are worked out for the whole row first; the
// decisions then run from the left on bits, as there, and the pairs' and
// runs' columns are written under masks. The columns of the step before
// that a run or a pair of rows 1 and 2 reaches back into are written one by
// one.
template <class Dist>
CVX_SCAN_INLINE void SidewaysSixteen(DWORD* const R[4], DWORD j, const PairGroups<Dist, V64K>& groups,
                                     const V64K::T in[4], const unsigned rowBits[4],
                                     SIDEWAYS* pOpen) {
  using Z = V64K;
  using W = Z::T;
  using M = Z::M;
  W h[4] = {};  // rows without pairs leave theirs unread
  unsigned pairs[4] = {};  // the right columns of the pairs still pairs
  unsigned joinedBefore = 0;  // rows whose open pair before j joined a run
  // *pOpen is given the open pairs of this step row by row, each row's
  // value after the row has read it (a copy of a whole SIDEWAYS would read
  // back what was just written a word at a time); rows 1 and 2 are wanted
  // after the rows again.
  const unsigned openBefore = pOpen->open;
  const DWORD before1 = pOpen->value[1], before2 = pOpen->value[2];
  unsigned openAfter = 0;
  // Unrolled, the rows' vectors stay in registers.
#pragma GCC unroll 4
  for (DWORD k = 0; k < 4; ++k) {
    const unsigned bits = rowBits[k];
    if (bits == 0) continue;
    // Each pair's value in both its words, and the value of the pair two
    // columns to the left beside it.
    groups.Average(in[k], Z::template Permute<PairGroups<Dist, Z>::kSwapPairs>(in[k]), h[k]);
    const W before = Z::ShiftInTwo(h[k], Z::Splat(pOpen->value[k]));
    const unsigned near = groups.BelowBits(h[k], before, groups.limit2);
    unsigned joins = 0, own = 0;
    int open = (openBefore >> k & 1) != 0 ? -1 : -8;  // the open pair's right column (-8: none)
    for (unsigned b = bits; b != 0; b &= b - 1) {
      const int c = std::countr_zero(b);
      if (open + 2 == c && (near >> c & 1) != 0) {
        joins |= 1u << c;
        open = -8;
      } else {
        own |= 1u << c;
        open = c;
      }
    }
    // A pair that joined the next one into a run is a pair no more.
    own &= ~(joins >> 2);
    pairs[k] = own;
    if (open == 15) {
      openAfter |= 1u << k;
      pOpen->value[k] = Z::Word15(h[k]);
    }
    Z::StoreWhere(R[k] + j, M(own | own >> 1), h[k]);
    if (joins != 0) {
      // A run's value at its right column, given to its four columns.
      W v;
      groups.Average(h[k], before, v);
      const unsigned first = (joins >> 2 | joins >> 3) & 0xFFFF;
      const W idx = Z::AddWhere(Z::Or(Z::Lanes(), Z::Splat(1)), M(first), Z::Splat(2));
      Z::StoreWhere(R[k] + j, M(first | joins | joins >> 1), Z::PermuteWords(v, idx));
      if ((joins & 2) != 0) {
        joinedBefore |= 1u << k;
        R[k][j - 2] = R[k][j - 1] = Z::Word1(v);
      }
    }
  }
  // Pairs of rows 1 and 2 over each other that stayed pairs: the last ones
  // of the step before, and this step's but its last.
  const DWORD mask = groups.Mask();
  if ((openBefore & 0x6) == 0x6 && (joinedBefore & 0x6) == 0 && Dist::D(before1, before2) < groups.halfT) {
    const DWORD v = Avg(before1, before2, mask);
    R[1][j - 2] = R[1][j - 1] = R[2][j - 2] = R[2][j - 1] = v;
  }
  const unsigned both = pairs[1] & pairs[2] & 0x7FFF;
  if (both != 0) {
    const unsigned near = both & groups.BelowBits(h[1], h[2], groups.limit2);
    if (near != 0) {
      W v;
      groups.Average(h[1], h[2], v);
      Z::StoreWhere(R[1] + j, M(near | near >> 1), v);
      Z::StoreWhere(R[2] + j, M(near | near >> 1), v);
    }
  }
  pOpen->open = openAfter;
}

// BlockStepBits over sixteen columns, a row to a vector (Z: V64K): each
// row pair's pass over four groups at once, then the block pass's merges
// and the spreading as there, each column taking its shape's value where
// it stands (every column of a shape holds it). FALSE (nothing
// written) where a group forms a horizontal pair and pOpen is null, else
// TRUE with *pFour the owners of new 4x4 blocks (bits 0, 4, 8 and 12); with
// pOpen the horizontal pairs are merged after the step (SidewaysSixteen),
// from and into the open pairs *pOpen.
template <class Dist, class Z>
CVX_SCAN_INLINE bool BlockStepSixteen(DWORD* const R[4], DWORD j, const PairGroups<Dist, Z>& groups,
                                      const typename Z::T& r0, const typename Z::T& r1, const typename Z::T& r2,
                                      const typename Z::T& r3, unsigned* pFour, SIDEWAYS* pOpen) {
  using W = typename Z::T;
  using M = typename Z::M;
  W shapedU, shapedL, valuesU[2], valuesL[2];
  unsigned whiteU, whiteL, side[2] = {0, 0};
  SHAPES su, sl;
  if (groups.PairShapes(r0, r1, true, shapedU, &whiteU, &whiteL, &su, pOpen != nullptr ? side : nullptr, valuesU) !=
          2 ||
      groups.PairShapes(r2, r3, true, shapedL, &whiteU, &whiteL, &sl, pOpen != nullptr ? side + 1 : nullptr,
                        valuesL) != 2)
    return false;
  // The shapes found in both row pairs, as in BlockStepBits, merge where
  // their values are close enough: the distances of every kind of shape are
  // taken from the averages at once, while the shapes are still being
  // found, and the shapes pick theirs.
  // Shapes merge only in columns that are vertical pairs in both row pairs
  // (a third of the steps of rendered text have none).
  W vU = shapedU, vL = shapedL;
  unsigned four4 = 0;
  if ((su.pair & sl.pair) != 0) {
    const unsigned four = su.four & sl.four & 0x1111u;
    const unsigned two = su.two & ~su.four & sl.two & ~sl.four & 0x5555u;
    const unsigned one = su.pair & ~su.two & sl.pair & ~sl.two;
    const unsigned nearPairs = groups.BelowBits(valuesU[0], valuesL[0], groups.limitColumn);
    const unsigned nearBlocks = groups.BelowBits(valuesU[1], valuesL[1], groups.limitTall);
    const unsigned merge = (one & nearPairs) | (two & nearBlocks) | (four & nearBlocks >> 1);
    const unsigned two2 = merge & two;
    four4 = merge & four;
    // Every column of a shape holds the shape's value in shapedU and
    // shapedL, so the merged shapes' columns take the average of the two
    // pairs' values column by column.
    const unsigned tall = (merge & one) | two2 | two2 << 1 | four4 * 0xF;
    W merged;
    groups.Average(shapedU, shapedL, merged);
    vU = Z::Blend(M(tall), merged, shapedU);
    vL = Z::Blend(M(tall), merged, shapedL);
  }
  *pFour = four4;
  Z::Store(R[0] + j, vU);
  Z::Store(R[1] + j, Z::Blend(M(su.pair), vU, r1));
  Z::Store(R[2] + j, vL);
  Z::Store(R[3] + j, Z::Blend(M(sl.pair), vL, r3));
  if (pOpen != nullptr && (side[0] | side[1] | pOpen->open) != 0) {
    const W in[4] = {r0, r1, r2, r3};
    const unsigned rowBits[4] = {side[0] & 0xFFFF, side[0] >> 16, side[1] & 0xFFFF, side[1] >> 16};
    SidewaysSixteen<Dist>(R, j, groups, in, rowBits, pOpen);
  }
  return true;
}

// Whether a group of the eight columns from j forms a horizontal pair in
// either row pair (BlockStepsT stops there).
template <class Dist, class V>
CVX_SCAN_INLINE bool HorizontalStepT(DWORD* const R[4], DWORD j, DWORD T, DWORD white, DWORD mask) {
  using W = typename V::T;
  const PairGroups<Dist, V> groups(T, white, mask);
  W outU, outM;
  return groups.Pair(V::Load(R[0] + j), V::Load(R[1] + j), true, outU, outM) != 2 ||
         groups.Pair(V::Load(R[2] + j), V::Load(R[3] + j), true, outU, outM) != 2;
}
#pragma GCC diagnostic pop
#endif

// The stretches of columns where the block pass walked pixel by pixel,
// whose pairs and blocks the spread pass still has to give their values
// (the block pass's vector road spreads its eight columns as it merges
// them). More stretches than it holds stand for the whole row.
struct WalkStretches {
  static constexpr DWORD kMax = 8;
  DWORD aFrom[kMax] = {}, aTo[kMax] = {};
  DWORD c = 0;
  bool fAll = false;
  void Add(DWORD from, DWORD to) {
    if (from >= to || fAll) return;
    if (c > 0 && from <= aTo[c - 1]) {
      aTo[c - 1] = std::max(aTo[c - 1], to);
    } else if (c == kMax) {
      fAll = true;
    } else {
      aFrom[c] = from;
      aTo[c] = to;
      ++c;
    }
  }
};

// Groups of four columns start at column o. V: the vectors of the road that
// takes eight columns at once, void for the walk alone.
template <class Dist, class V>
CVX_SCAN_INLINE void BlockPassT(DWORD* const R[4], DWORD* MU, DWORD* ML, DWORD n, DWORD o, DWORD T, DWORD mask,
                                WalkStretches* pWalk) {
  constexpr bool kWide = !std::is_void_v<V>;
  if (n < 4 || !kWide) {
    pWalk->fAll = true;
    if (n < 4) return;
  }
#if defined(CVX_ROWSCAN_AVX2)
  struct NoGroups {
    NoGroups(DWORD, DWORD, DWORD) {}
  };
  const std::conditional_t<kWide, PairGroups<Dist, V>, NoGroups> groups(T, 0, mask);
#endif
  DWORD j = 0;
  DWORD walkFrom = 0;  // where the walk took over
  while (j < n - 3) {
#if defined(CVX_ROWSCAN_AVX2)
    if constexpr (kWide) {
      // Both row pairs are spread here, while the columns are at hand; the
      // walk's spreading takes the columns where they cannot be.
      const int done =
          j >= o && ((j - o) & 3) == 0 && j + 8 <= n - 3 ? BlockEight<Dist, V>(R, MU, ML, j, T, groups) : 0;
      if (done != 0) {
        if (done == 2) {
          pWalk->Add(walkFrom, j);
          walkFrom = j + 8;
        }
        j += 8;
        continue;
      }
    }
#endif
    // Every case below needs marks in both rows.
    if (MU[j] == 0 || ML[j] == 0) {
      j = rowscan::FirstBothNonZero(MU, ML, j + 1, n - 3);
      continue;
    }
    if ((MU[j] & kBlock4x2) && (ML[j] & kBlock4x2)) {
      if (Dist::D(R[0][j], R[2][j]) < T / 8) {
        R[0][j] = Avg(R[0][j], R[2][j], mask);
        MU[j] = kBlock4x4;
        ML[j] = kBlock4x4Lower;
        for (DWORD t = j + 1; t <= j + 3; ++t) {
          MU[t] = kBlock4x4Member;
          ML[t] = kBlock4x4LowerMember;
        }
        TryEightByFour<Dist>(R, MU, ML, j, T, mask);
      }
      j += 4;
    } else if ((MU[j] & kBlock2x2) && (ML[j] & kBlock2x2)) {
      if (Dist::D(R[0][j], R[2][j]) < T / 4) {
        R[0][j] = Avg(R[0][j], R[2][j], mask);
        MU[j] = kBlock2x4;
        MU[j + 1] = kBlock2x4Right;
        ML[j] = kBlock2x4Lower;
        ML[j + 1] = kBlock2x4LowerRight;
      }
      j += 2;
    } else if ((MU[j] & kVertPair) && (ML[j] & kVertPair)) {
      if (Dist::D(R[0][j], R[2][j]) < T / 2) {
        R[0][j] = Avg(R[0][j], R[2][j], mask);
        MU[j] = kColumn4;
        ML[j] = kColumn4Lower;
      }
      j += 1;
    } else if ((MU[j] & kLowerPair) && (ML[j] & kUpperPair)) {
      if (Dist::D(R[1][j], R[2][j]) < T / 2) {
        const DWORD v = Avg(R[1][j], R[2][j], mask);
        R[1][j] = R[1][j + 1] = R[2][j] = R[2][j + 1] = v;
        MU[j] &= ~kLowerPair;
        MU[j + 1] &= ~kLowerPairRight;
        ML[j] &= ~kUpperPair;
        ML[j + 1] &= ~kUpperPairRight;
      }
      j += 2;
    } else {
      j += 1;
    }
  }
  pWalk->Add(walkFrom, n);
}

#if defined(CVX_ROWSCAN_AVX2)
template <class Dist>
__attribute__((target("avx2"), flatten)) void BlockPassWide(DWORD* const R[4], DWORD* MU, DWORD* ML, DWORD n, DWORD o,
                                                            DWORD T, DWORD mask, WalkStretches* pWalk) {
  BlockPassT<Dist, rowscan::V32>(R, MU, ML, n, o, T, mask, pWalk);
}
template <class Dist>
__attribute__((target(CVX_MERGE_MASK_TARGET), flatten)) void BlockPassMasked(
    DWORD* const R[4], DWORD* MU, DWORD* ML, DWORD n, DWORD o, DWORD T, DWORD mask, WalkStretches* pWalk) {
  BlockPassT<Dist, rowscan::V32K>(R, MU, ML, n, o, T, mask, pWalk);
}
#endif

// Merges the row pairs' groups into blocks of four rows and notes in *pWalk
// where their pixels still want spreading.
template <class Dist>
void BlockPass(DWORD* const R[4], DWORD* MU, DWORD* ML, DWORD n, DWORD o, DWORD T, DWORD mask,
               WalkStretches* pWalk) {
#if defined(CVX_ROWSCAN_AVX2)
  if (HasMergeMaskVectors()) return BlockPassMasked<Dist>(R, MU, ML, n, o, T, mask, pWalk);
  if (rowscan::HasWideVectors()) return BlockPassWide<Dist>(R, MU, ML, n, o, T, mask, pWalk);
#endif
  BlockPassT<Dist, void>(R, MU, ML, n, o, T, mask, pWalk);
}


#if defined(CVX_ROWSCAN_AVX2)
template <class Dist>
__attribute__((target("avx2"), flatten)) DWORD BlockStepsWide(DWORD* const R[4], DWORD j, DWORD end, DWORD n,
                                                              DWORD T, DWORD white, DWORD mask, bool* pFour,
                                                              bool sideways) {
  return sideways ? BlockStepsT<Dist, rowscan::V32, true>(R, j, end, n, T, white, mask, pFour)
                  : BlockStepsT<Dist, rowscan::V32, false>(R, j, end, n, T, white, mask, pFour);
}
template <class Dist>
__attribute__((target(CVX_MERGE_MASK_TARGET), flatten)) DWORD BlockStepsMasked(DWORD* const R[4], DWORD j,
                                                                                 DWORD end, DWORD n, DWORD T,
                                                                                 DWORD white, DWORD mask,
                                                                                 bool* pFour, bool sideways) {
  return sideways ? BlockStepsT<Dist, rowscan::V32K, true>(R, j, end, n, T, white, mask, pFour)
                  : BlockStepsT<Dist, rowscan::V32K, false>(R, j, end, n, T, white, mask, pFour);
}
template <class Dist>
__attribute__((target("avx2"), flatten)) bool HorizontalStepWide(DWORD* const R[4], DWORD j, DWORD T, DWORD white,
                                                                 DWORD mask) {
  return HorizontalStepT<Dist, rowscan::V32>(R, j, T, white, mask);
}
template <class Dist>
__attribute__((target(CVX_MERGE_MASK_TARGET), flatten)) bool HorizontalStepMasked(DWORD* const R[4], DWORD j,
                                                                                    DWORD T, DWORD white,
                                                                                    DWORD mask) {
  return HorizontalStepT<Dist, rowscan::V32K>(R, j, T, white, mask);
}
#endif

// BlockStepsT on the road the processor has; j itself (nothing done)
// without wide vectors.
template <class Dist>
DWORD BlockSteps(DWORD* const R[4], DWORD j, DWORD end, DWORD n, DWORD T, DWORD white, DWORD mask, bool* pFour,
                 bool sideways) {
#if defined(CVX_ROWSCAN_AVX2)
  if (HasMergeMaskVectors()) return BlockStepsMasked<Dist>(R, j, end, n, T, white, mask, pFour, sideways);
  if (rowscan::HasWideVectors()) return BlockStepsWide<Dist>(R, j, end, n, T, white, mask, pFour, sideways);
#else
  (void)R, (void)end, (void)n, (void)T, (void)white, (void)mask, (void)pFour, (void)sideways;
#endif
  return j;
}

template <class Dist>
bool HorizontalStep(DWORD* const R[4], DWORD j, DWORD T, DWORD white, DWORD mask) {
#if defined(CVX_ROWSCAN_AVX2)
  if (HasMergeMaskVectors()) return HorizontalStepMasked<Dist>(R, j, T, white, mask);
  if (rowscan::HasWideVectors()) return HorizontalStepWide<Dist>(R, j, T, white, mask);
#else
  (void)R, (void)j, (void)T, (void)white, (void)mask;
#endif
  return true;
}

// Gives every pixel of a merged group the value kept in its owner pixel,
// for the groups that start in columns [from, to) (all those that reach into
// it, and maybe some before). `top` is 0 for the upper row pair (rows 0 and
// 1) and 2 for the lower one; groups of four columns start at column o. V as
// for BlockPassT.
template <class V>
CVX_SCAN_INLINE void SpreadPassT(DWORD* const R[4], DWORD top, const DWORD* M, DWORD n, DWORD o, DWORD from,
                                 DWORD to) {
  DWORD* A = R[top];
  DWORD* B = R[top + 1];
  auto fill = [&](DWORD* row, DWORD from, DWORD to, DWORD v) {  // [from, to)
    to = std::min(to, n);
    for (DWORD t = from; t < to; ++t) row[t] = v;
  };
  // A group reaches at most seven columns past its owner, and the walk may
  // start at any column where a group of four starts: no group starts
  // within another one's first four columns from there.
  DWORD j = from < o + 8 ? 0 : o + ((from - 8 - o) & ~3u);
  to = std::min(to, n);
  while (j < to) {
#if defined(CVX_ROWSCAN_AVX2)
    if constexpr (!std::is_void_v<V>) {
      if (j >= o && ((j - o) & 3) == 0 && j + 8 <= n && SpreadEight<V>(R, top, M, j)) {
        j += 8;
        continue;
      }
    }
#endif
    const DWORD m = M[j];
    if ((m & kOwnerMarks) == 0) {
      j = rowscan::FirstMasked(M, j + 1, to, kOwnerMarks);
    } else if (m & kBlock2x2) {
      fill(B, j, j + 1, A[j]);
      fill(A, j + 1, j + 2, A[j]);
      fill(B, j + 1, j + 2, A[j]);
      j += 2;
    } else if (m & kVertPair) {
      B[j] = A[j];
      j += 1;
    } else if (m & kBlock4x2) {
      fill(B, j, j + 4, A[j]);
      fill(A, j + 1, j + 4, A[j]);
      j += 4;
    } else if (m & kBlock8x4) {
      j += 8;  // spread when it was made
    } else if (m & (kBlock2x4 | kBlock4x4 | kColumn4)) {
      const DWORD width = (m & kBlock2x4) ? 2 : (m & kBlock4x4) ? 4 : 1;
      if (top == 0) {
        const DWORD v = R[0][j];
        for (DWORD k = 1; k < 4; ++k) R[k][j] = v;
        for (DWORD k = 0; k < 4; ++k) fill(R[k], j + 1, j + width, v);
      }
      j += width;
    } else {
      const bool upper = (m & (kUpperPair | kUpperRun4)) != 0;
      const bool lower = (m & (kLowerPair | kLowerRun4)) != 0;
      if (m & kUpperPair)
        fill(A, j + 1, j + 2, A[j]);
      else if (m & kUpperRun4)
        fill(A, j + 1, j + 4, A[j]);
      if (m & kLowerPair)
        fill(B, j + 1, j + 2, B[j]);
      else if (m & kLowerRun4)
        fill(B, j + 1, j + 4, B[j]);
      j += (upper || lower) ? 2 : 1;
    }
  }
}

#if defined(CVX_ROWSCAN_AVX2)
__attribute__((target("avx2"), flatten)) void SpreadPassWide(DWORD* const R[4], DWORD top, const DWORD* M, DWORD n,
                                                             DWORD o, DWORD from, DWORD to) {
  SpreadPassT<rowscan::V32>(R, top, M, n, o, from, to);
}
__attribute__((target(CVX_MERGE_MASK_TARGET), flatten)) void SpreadPassMasked(
    DWORD* const R[4], DWORD top, const DWORD* M, DWORD n, DWORD o, DWORD from, DWORD to) {
  SpreadPassT<rowscan::V32K>(R, top, M, n, o, from, to);
}
#endif

void SpreadPass(DWORD* const R[4], DWORD top, const DWORD* M, DWORD n, DWORD o, DWORD from = 0, DWORD to = ~0u) {
#if defined(CVX_ROWSCAN_AVX2)
  if (HasMergeMaskVectors()) return SpreadPassMasked(R, top, M, n, o, from, to);
  if (rowscan::HasWideVectors()) return SpreadPassWide(R, top, M, n, o, from, to);
#endif
  SpreadPassT<void>(R, top, M, n, o, from, to);
}

// ---- blocks of one colour

// Whether pixels [0, n) of r are white or *pc; *pc (white while the block
// has no other colour yet) takes the first other colour.
bool OneColour(const DWORD* r, DWORD n, DWORD white, DWORD* pc) {
  // White first, the common case, as fast as a scan can go.
  const DWORD i = rowscan::WordRunEnd(r, 0, n, white);
  return i == n || rowscan::WhiteOrOneColour(r, i, n, white, white, pc);
}

}  // namespace

struct CBlockMergeStage::FORMAT {
  const CPixelFormatDesc* pfmt;
  DWORD dwWhiteMode1, dwWhite;
  DWORD dwMaskMode1, dwMask;
  bool (*pfnPairPass)(DWORD*, DWORD*, DWORD*, DWORD, DWORD, DWORD, DWORD, DWORD);
  void (*pfnBlockPass)(DWORD* const[4], DWORD*, DWORD*, DWORD, DWORD, DWORD, DWORD, WalkStretches*);
  DWORD (*pfnBlockSteps)(DWORD* const[4], DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, bool*, bool);
  bool (*pfnHorizontalStep)(DWORD* const[4], DWORD, DWORD, DWORD, DWORD);
};

namespace {

template <class Dist>
constexpr CBlockMergeStage::FORMAT Row(const CPixelFormatDesc* pfmt, DWORD white1, DWORD white, DWORD mask1,
                                       DWORD mask) {
  return {pfmt, white1, white, mask1, mask, &PairPass<Dist>, &BlockPass<Dist>, &BlockSteps<Dist>, &HorizontalStep<Dist>};
}

const CBlockMergeStage::FORMAT g_aMergeFormats[] = {
    Row<RgbDistance<16, 8, 0>>(&g_fmtBGRX, 0x00FFFFFE, 0x00FFFFFF, 0x00FFFFFE, 0x00FFFFFF),
    Row<RgbDistance<8, 16, 24>>(&g_fmtXRGB, 0xFEFFFF00, 0xFFFFFF00, 0xFEFFFF00, 0xFFFFFF00),
    Row<InkDistance<0, 8, 16, 24>>(&g_fmtCMYK, 0, 0, 0xFFFEFFFF, 0xFFFFFFFF),
    Row<InkDistance<8, 16, 24, 0>>(&g_fmtKCMY, 0, 0, 0xFEFFFFFF, 0xFFFFFFFF),
};

}  // namespace

BOOL CBlockMergeStage::BInit(const CPixelFormatDesc& fmt, DWORD cPixels, DWORD* const* ppRing,
                             const CFilterParams* pParams) {
  const CMergeParams* params = dynamic_cast<const CMergeParams*>(pParams);
  m_pFormat = nullptr;
  if (params == nullptr || ppRing == nullptr) return FALSE;
  const FORMAT* format = nullptr;
  for (const FORMAT& f : g_aMergeFormats) {
    if (f.pfmt->BEquals(fmt)) {
      format = &f;
      break;
    }
  }
  if (format == nullptr) return FALSE;
  if (cPixels > m_cMarksCapacity || !m_pdwMarksUpper || !m_pdwMarksLower) {
    m_pdwMarksUpper.reset(new (std::nothrow) DWORD[cPixels]);
    m_pdwMarksLower.reset(new (std::nothrow) DWORD[cPixels]);
    if (!m_pdwMarksUpper || !m_pdwMarksLower) {
      BRelease();
      return FALSE;
    }
    m_cMarksCapacity = cPixels;
  }
  std::fill(m_pdwMarksUpper.get(), m_pdwMarksUpper.get() + cPixels, 0u);
  std::fill(m_pdwMarksLower.get(), m_pdwMarksLower.get() + cPixels, 0u);
  m_pFormat = format;
  m_cPixels = cPixels;
  m_ppRing = ppRing;
  m_dwThreshold = params->dwThreshold;
  m_dwWhite = params->dwMaskMode == 1 ? format->dwWhiteMode1 : format->dwWhite;
  m_dwMask = params->dwMaskMode == 1 ? format->dwMaskMode1 : format->dwMask;
  m_iHead = 0;
  m_cRows = 0;
  m_iPhase = 0;
  m_fUpperMarks = false;
  m_fUpperPending = false;
  return TRUE;
}

bool CBlockMergeStage::BWhiteFrom(const DWORD* a, const DWORD* b, DWORD o) const {
  return o >= m_cPixels || (rowscan::WordRunEnd(a, o, m_cPixels, m_dwWhite) == m_cPixels &&
                            rowscan::WordRunEnd(b, o, m_cPixels, m_dwWhite) == m_cPixels);
}

bool CBlockMergeStage::BUpperPass(DWORD* const rows[4], DWORD o, DWORD from, DWORD n) {
  return m_dwThreshold > 0 && m_pFormat->pfnPairPass(rows[0] + from, rows[1] + from, m_pdwMarksUpper.get() + from, n,
                                                     o, m_dwThreshold, m_dwWhite, m_dwMask);
}

void CBlockMergeStage::VLowerPasses(DWORD* const rows[4], bool upperMarks, DWORD o, DWORD from, DWORD n,
                                    bool open, bool lowerWhite) {
  const DWORD T = m_dwThreshold;
  DWORD* const R[4] = {rows[0] + from, rows[1] + from, rows[2] + from, rows[3] + from};
  DWORD* const MU = m_pdwMarksUpper.get() + from;
  DWORD* const ML = m_pdwMarksLower.get() + from;
  const bool lower = !lowerWhite && m_pFormat->pfnPairPass(R[2], R[3], ML, n, o, T, m_dwWhite, m_dwMask);
  // A row pair without marks (white) has nothing to merge or spread.
  if (upperMarks && lower) {
    WalkStretches walk;
    // The block pass leaves the last three columns of a row alone; an open
    // stretch is no row's end, and its walk goes on to its last column.
    m_pFormat->pfnBlockPass(R, MU, ML, open ? n + 3 : n, o, T, m_dwMask, &walk);
    if (walk.fAll) {
      walk.c = 1;
      walk.aFrom[0] = 0;
      walk.aTo[0] = n;
    }
    for (DWORD k = 0; k < walk.c; ++k) {
      SpreadPass(R, 0, MU, n, o, walk.aFrom[k], walk.aTo[k]);
      SpreadPass(R, 2, ML, n, o, walk.aFrom[k], walk.aTo[k]);
    }
    return;
  }
  if (upperMarks) SpreadPass(R, 0, MU, n, o);
  if (lower) SpreadPass(R, 2, ML, n, o);
}

DWORD CBlockMergeStage::DWRowAdded() {
  if (m_pFormat == nullptr) return 0;
  ++m_cRows;
  if (m_cRows == 2) {
    // With whole blocks and a block pass to come, the pass over the upper
    // row pair waits for the block's other rows (or for VMergeHeld, where
    // the block ends early).
    if (m_fWholeBlocks && m_dwThreshold >= 2)
      m_fUpperPending = true;
    else
      VMergeUpperPair();
    return 0;
  }
  if (m_cRows != 4) return 0;
  if (m_dwThreshold >= 2) {
    const DWORD o = kPhaseOffsets[m_iPhase];
    DWORD* const rows[4] = {Row(0), Row(1), Row(2), Row(3)};
    if (m_fUpperPending) {
      m_fUpperPending = false;
      VMergeBlock(rows, o);
    } else {
      // The upper pair's pass ran when its second row came (or before a row
      // was handed on early: its marks then stand for the rows it saw).
      VLowerPasses(rows, m_fUpperMarks, o, 0, m_cPixels, false, BWhiteFrom(rows[2], rows[3], o));
    }
    m_iPhase = (m_iPhase + 1) & 7;
    const DWORD clear = std::min(kPhaseOffsets[m_iPhase], m_cPixels);
    std::fill(m_pdwMarksUpper.get(), m_pdwMarksUpper.get() + clear, 0u);
    std::fill(m_pdwMarksLower.get(), m_pdwMarksLower.get() + clear, 0u);
  }
  return 4;
}

void CBlockMergeStage::VMergeHeld() {
  if (!m_fUpperPending) return;
  m_fUpperPending = false;
  VMergeUpperPair();
}

// A pass over a row pair white from the offset on changes no pixel and
// would only write marks 0 from there: it is passed by. Its marks are read
// only where its pass set some, and those from the offset on are written
// by the next pass over them before they are read again (those before it
// are cleared).
void CBlockMergeStage::VMergeUpperPair() {
  DWORD* const rows[4] = {Row(0), Row(1), nullptr, nullptr};
  const DWORD o = kPhaseOffsets[m_iPhase];
  m_fUpperMarks = m_dwThreshold > 0 && !BWhiteFrom(rows[0], rows[1], o) && BUpperPass(rows, o, 0, m_cPixels);
}

// A block whose pixels are white or of one other colour comes out as it
// went in: every column with ink in both rows of a pair is a vertical pair
// of that colour, whose averages are the colour, and no column holds two
// inks that do not pair, where alone a horizontal pair is looked for. Other
// blocks are merged eight columns at a time in registers where the
// processor can, else by the passes.
void CBlockMergeStage::VMergeBlock(DWORD* const rows[4], DWORD o) {
  DWORD colour = m_dwWhite;
  bool one = true;
  for (DWORD k = 0; k < 4 && one; ++k) one = OneColour(rows[k], m_cPixels, m_dwWhite, &colour);
  if (one && (colour & m_dwMask) == colour) return;
  if (FWholeBlocksInRegisters()) {
    const DWORD from = 0, to = m_cPixels;
    COLUMNSPANS all;
    all.pFrom = &from;
    all.pTo = &to;
    all.c = 1;
    VMergeNearInk(rows, o, all);
    return;
  }
  const bool upper = !BWhiteFrom(rows[0], rows[1], o) && BUpperPass(rows, o, 0, m_cPixels);
  VLowerPasses(rows, upper, o, 0, m_cPixels, false, BWhiteFrom(rows[2], rows[3], o));
}

DWORD CBlockMergeStage::DWPhaseFor(DWORD iBlock) {
  // The phase moves on only with blocks that were merged whole.
  m_iPhase = m_dwThreshold >= 2 ? iBlock & 7 : 0;
  const DWORD o = kPhaseOffsets[m_iPhase];
  const DWORD clear = std::min(o, m_cPixels);
  std::fill(m_pdwMarksUpper.get(), m_pdwMarksUpper.get() + clear, 0u);
  std::fill(m_pdwMarksLower.get(), m_pdwMarksLower.get() + clear, 0u);
  return o;
}

// Near the ink the passes run on windows of columns, each as on rows that
// start there. What a pass does at a column depends on the columns to its
// left only through its walk's state, which a column white in both rows of
// a pair sets back to its start, and through marks it wrote within the last
// few columns; ink moves pixels and marks at most one column to its left
// (a white pixel joining it as a pair) and seven to its right (the spreading
// of an 8x4 block). A window starts eight columns or more before the ink at
// a column where a group of four starts and ends eight columns or more past
// it, so that the columns at and around its edges are white in every row,
// unmarked and unchanged, as they are in a pass over the whole row; marks
// outside the windows are not read.
void CBlockMergeStage::VMergeRows(DWORD* const rows[4], DWORD cRows, DWORD iBlock, const COLUMNSPANS* pInk,
                                  DWORD cRowsMerged) {
  if (m_pFormat == nullptr || cRows < 2 || m_dwThreshold == 0) return;
  const DWORD o = DWPhaseFor(iBlock);
  const bool lower = cRows == 4 && m_dwThreshold >= 2;
  const bool merged = cRowsMerged >= 2;
  if (pInk == nullptr) {
    if (lower && !merged) return VMergeBlock(rows, o);
    const bool upper = merged || BUpperPass(rows, o, 0, m_cPixels);
    if (lower) VLowerPasses(rows, upper, o, 0, m_cPixels);
    return;
  }
  if (lower && !merged && FWholeBlocksInRegisters()) {
    VMergeNearInk(rows, o, *pInk);
    return;
  }
  const DWORD n = m_cPixels;
  DWORD from = 0, to = 0;
  auto merge = [&] {
    const bool upper = merged || BUpperPass(rows, 0, from, to - from);
    if (lower) VLowerPasses(rows, upper, 0, from, to - from);
  };
  for (DWORD k = 0; k < pInk->c; ++k) {
    const DWORD a = pInk->pFrom[k], b = std::min(pInk->pTo[k], n);
    if (a >= b) continue;
    const DWORD start = a >= o + 8 ? o + ((a - 8 - o) & ~3u) : o;
    const DWORD end = std::min(n, b + 8);
    if (start >= end) continue;
    if (to > from && start <= to) {
      to = std::max(to, end);
      continue;
    }
    if (to > from) merge();
    from = start;
    to = end;
  }
  if (to > from) merge();
}

bool CBlockMergeStage::FWholeBlocksInRegisters() {
#if defined(CVX_ROWSCAN_AVX2)
  return rowscan::HasWideVectors();
#else
  return false;
#endif
}

// Eight columns at a time (BlockSteps) from the block's offset over the
// stretches of ink; the horizontal pairs are merged in the steps too where
// the stretch ends before the row's last columns. Else the stretches of
// steps where a group forms a horizontal pair go to the passes, as rows
// that start there. Such a stretch depends on the step before it only
// through a 4x4 block that ends there and joined no other: it is marked in
// front of the stretch for the block pass to join, and the stretch's
// passes start at the column after it. The step after a stretch depends on
// it in the same way alone, read from the marks the passes left.
void CBlockMergeStage::VMergeNearInk(DWORD* const rows[4], DWORD o, const COLUMNSPANS& ink) {
  const DWORD n = m_cPixels, T = m_dwThreshold;
  DWORD* const MU = m_pdwMarksUpper.get();
  DWORD* const ML = m_pdwMarksLower.get();
  bool four = false;
  DWORD j = o;  // the first column not merged
  for (DWORD k = 0; k < ink.c; ++k) {
    const DWORD a = ink.pFrom[k];
    DWORD b = std::min(ink.pTo[k], n);
    // Stretches less than two steps apart are merged as one: what merges
    // across a step's edge is taken in the steps or the passes of one
    // stretch, and the step after a stretch is white.
    while (k + 1 < ink.c && ink.pFrom[k + 1] < b + 16) b = std::max(b, std::min(ink.pTo[++k], n));
    if (a >= b) continue;
    const DWORD start = a >= o ? o + ((a - o) & ~7u) : o;
    if (start > j) {
      // Steps white in every row lie between.
      j = start;
      four = false;
    }
    // Horizontal pairs are merged in the steps where every step up to the
    // stretch's end lies whole before the row's last three columns; the step
    // after the stretch is white.
    const bool sideways = j < b && o + ((b - 1 - o) & ~7u) + 11 <= n;
    while (j < b) {
      j = m_pFormat->pfnBlockSteps(rows, j, b, n, T, m_dwWhite, m_dwMask, &four, sideways);
      if (j >= b) break;
      DWORD to = n;
      if (j + 11 <= n) {
        to = j + 8;
        while (to < b && to + 11 <= n && m_pFormat->pfnHorizontalStep(rows, to, T, m_dwWhite, m_dwMask)) to += 8;
        if (to < b && to + 11 > n) to = n;
      }
      DWORD from = j, offset = 0;
      if (four) {
        from -= 4;
        offset = 4;
        MU[from] = kBlock4x4;
        ML[from] = kBlock4x4Lower;
        for (DWORD t = from + 1; t < j; ++t) {
          MU[t] = kBlock4x4Member;
          ML[t] = kBlock4x4LowerMember;
        }
      }
      const bool upper = BUpperPass(rows, offset, from, to - from);
      VLowerPasses(rows, upper, offset, from, to - from, to < n);
      four = to < n && (ML[to - 4] & kBlock4x4Lower) != 0;
      j = to;
    }
  }
}

void CBlockMergeStage::VResumeAfter(DWORD cBlocks) {
  if (m_pFormat == nullptr) return;
  DWPhaseFor(cBlocks);
  m_iHead = 0;
  m_cRows = 0;
  m_fUpperMarks = false;
  m_fUpperPending = false;
}

void CBlockMergeStage::VRowRemoved() {
  if (m_cRows > 0) --m_cRows;
  m_iHead = (m_iHead + 1) & 3;
}

BOOL CBlockMergeStage::BRelease() {
  m_pdwMarksUpper.reset();
  m_pdwMarksLower.reset();
  m_cMarksCapacity = 0;
  m_pFormat = nullptr;
  return TRUE;
}
