// Commands of the seed-row encoders (CVA2 rows and method 10) found and
// written a word of 64 pixels at a time. Both send a row as commands: a
// seed count (pixels kept as the seed row has them), then a run of one
// colour or a literal stretch of pixels, the command byte holding whether it
// is a run (bit 7), the source of its first pixel (bits 6-5: new, west,
// north-east or the cache), the seed count (bits 4-3, 3: an extension value
// follows) and the count (bits 2-0: a run's length - 2, a literal's - 1, 7:
// more follows). They split a row into commands alike, and differ in how a
// pixel is sent, in what the cache holds and at the row's last pixel.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "commonrenderextn/imaging/rowscan.h"

namespace seedrow {

// Where the commands of a row start and end, from the masks of where it
// differs from its seed row (seed, clear from `last` on) and from its right
// neighbour (next, set from last - 1 on), words 0 to lastWord. Pixels equal
// to their right neighbours chain into groups, and a command ends where a
// group does. In a group, the first pixel that differs from its seed pixel
// starts a run to the group's end, unless it is the group's last pixel: then
// it is a literal pixel, as is a group of one pixel that differs from its
// seed pixel, and a literal goes on over such pixels. So a pixel belongs to
// a run when an earlier pixel of its group differs from its seed pixel: a
// carry that starts at such a pixel and goes on to the group's end, which
// one addition gives for 64 pixels at once (the carry out of a word goes
// into the next). For word j, marks[kMarks j] receives where commands start,
// marks[kMarks j + 1] the last pixel of each command, marks[kMarks j + 2]
// where runs start and marks[kMarks j + 3] the literal pixels (all clear
// from last on); marks[kMarks (lastWord + 1)] a start past the row, at which
// a walk over the starts stops, and marks[kMarks (lastWord + 1) + 1] an end
// there, at which a look for a command's end stops (CommandEnd). Returns how
// many commands start.
constexpr DWORD kMarks = 4;

CVX_SCAN_INLINE DWORD MarkCommands(const uint64_t* seed, const uint64_t* next, uint64_t* marks, DWORD lastWord) {
  uint64_t carry = 0;
  uint64_t literalBefore = 0;  // the last pixel of the word before is a literal pixel
  DWORD commands = 0;
  for (DWORD j = 0; j <= lastWord; ++j, marks += kMarks) {
    const uint64_t differ = seed[j], single = next[j];
    const uint64_t chained = ~single, opens = differ & ~single;
    uint64_t partial, sum;
    const bool over = __builtin_add_overflow(chained, opens, &partial);
    const uint64_t carryOut = uint64_t(over) | uint64_t(__builtin_add_overflow(partial, carry, &sum));
    const uint64_t inRun = sum ^ chained ^ opens;  // after the run's first pixel
    const uint64_t literal = differ & single & ~inRun;
    const uint64_t literalAfter = j < lastWord ? seed[j + 1] & next[j + 1] & ~carryOut & 1 : 0;
    const uint64_t runs = opens & ~inRun;
    marks[0] = runs | (literal & ~(literal << 1 | literalBefore));
    marks[1] = (single & inRun) | (literal & ~(literal >> 1 | literalAfter << 63));
    marks[2] = runs;
    marks[3] = literal;
    literalBefore = literal >> 63;
    carry = carryOut;
    commands += DWORD(std::popcount(marks[0]));
  }
  marks[0] = 1;
  marks[1] = 1;
  return commands;
}

#if defined(CVX_ROWSCAN_AVX2)
// (GCC 12 takes the AVX-512 headers' undefined vectors for uninitialized
// values, as below.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The set bits of each of v's words, counted a nibble at a time (bitCounts:
// the bits of each nibble, nibbles: 0x0F in every byte).
__attribute__((target(CVX_MASK_VECTORS_TARGET))) inline __m512i BitsInQwords(__m512i v, __m512i bitCounts,
                                                                            __m512i nibbles) {
  const __m512i low = _mm512_and_si512(v, nibbles), high = _mm512_and_si512(_mm512_srli_epi16(v, 4), nibbles);
  const __m512i bytes = _mm512_add_epi8(_mm512_shuffle_epi8(bitCounts, low), _mm512_shuffle_epi8(bitCounts, high));
  return _mm512_sad_epu8(bytes, _mm512_setzero_si512());
}

// MarkCommands eight words at a time where the processor has AVX-512, the
// same marks. The carry out of a word goes into the next: a word adds its
// own carry (its chained pixels and its opens overflow) or passes one on
// (their sum is all ones, a word of one colour); the two never meet in one
// word, so the carries into the eight words are those of adding, as 8-bit
// numbers, the words that make or pass a carry to those that make one.
// marked (null: not wanted) receives a bit for each word with starts or
// ends (bit j % 64 of marked[j / 64]), *pLiterals (null: not wanted) how
// many literal pixels there are.
__attribute__((target(CVX_MASK_VECTORS_TARGET))) inline DWORD MarkCommandsMasked(const uint64_t* seed,
                                                                                const uint64_t* next,
                                                                                uint64_t* marks, DWORD lastWord,
                                                                                uint64_t* marked = nullptr,
                                                                                DWORD* pLiterals = nullptr) {
  const __m512i ones = _mm512_set1_epi64(-1), one = _mm512_set1_epi64(1);
  // Interleaves four vectors of marks into a word's four marks.
  const __m512i pairLow = _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11);
  const __m512i pairHigh = _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15);
  const __m512i quadLow = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
  const __m512i quadHigh = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
  // Set bits counted a nibble at a time.
  const __m512i nibbles = _mm512_set1_epi8(0x0F);
  const __m512i bitCounts = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4));
  __m512i counts = _mm512_setzero_si512(), literalCounts = _mm512_setzero_si512();
  unsigned carry = 0;
  __m512i literalBefore = _mm512_setzero_si512();  // lane 7: the word before's literal pixels
  for (DWORD j = 0; j <= lastWord; j += 8) {
    uint64_t* const at = marks + kMarks * j;
    const DWORD inRow = std::min<DWORD>(lastWord + 1 - j, 8);
    const __mmask8 lanes = __mmask8((1u << inRow) - 1);
    // The words after each, for its last pixel's literal: none after the
    // last word.
    const __mmask8 after = __mmask8((1u << std::min<DWORD>(lastWord - j, 8)) - 1);
    const __m512i differ = _mm512_maskz_loadu_epi64(lanes, seed + j);
    const __m512i single = _mm512_maskz_loadu_epi64(lanes, next + j);
    const __m512i opens = _mm512_andnot_si512(single, differ);
    const __m512i chained = _mm512_xor_si512(single, ones);
    const __m512i partial = _mm512_add_epi64(chained, opens);
    const unsigned makes = _cvtmask8_u32(_mm512_cmplt_epu64_mask(partial, chained));
    const unsigned passes = _cvtmask8_u32(_mm512_cmpeq_epi64_mask(partial, ones));
    const unsigned added = (makes | passes) + makes + carry;
    const unsigned carries = added ^ (makes | passes) ^ makes;  // bit i: into word j + i; bit 8: out of the eight
    carry = (carries >> (inRow)) & 1;
    const __mmask8 into = __mmask8(carries & 0xFF), out = __mmask8(carries >> 1);
    const __m512i sum = _mm512_mask_add_epi64(partial, into, partial, one);
    const __m512i inRun = _mm512_ternarylogic_epi64(sum, chained, opens, 0x96);
    const __m512i literal = _mm512_ternarylogic_epi64(differ, single, inRun, 0x40);  // differ & single & ~inRun
    const __m512i runs = _mm512_andnot_si512(inRun, opens);
    const __m512i before = _mm512_srli_epi64(_mm512_alignr_epi64(literal, literalBefore, 7), 63);
    const __m512i nextWord = _mm512_and_si512(_mm512_maskz_loadu_epi64(after, seed + j + 1),
                                              _mm512_maskz_loadu_epi64(after, next + j + 1));
    const __m512i literalAfter = _mm512_maskz_and_epi64(__mmask8(~out), nextWord, one);
    const __m512i starts =
        _mm512_or_si512(runs, _mm512_andnot_si512(_mm512_or_si512(_mm512_slli_epi64(literal, 1), before), literal));
    const __m512i ends = _mm512_or_si512(
        _mm512_and_si512(single, inRun),
        _mm512_andnot_si512(_mm512_or_si512(_mm512_srli_epi64(literal, 1), _mm512_slli_epi64(literalAfter, 63)),
                            literal));
    literalBefore = literal;
    if (marked != nullptr) {
      const uint64_t bits = uint64_t(_mm512_mask_test_epi64_mask(lanes, _mm512_or_si512(starts, ends),
                                                                 _mm512_or_si512(starts, ends)));
      uint64_t& word = marked[j >> 6];
      word = ((j & 63) == 0 ? 0 : word) | bits << (j & 63);
    }
    const __m512i startsEnds0 = _mm512_permutex2var_epi64(starts, pairLow, ends);
    const __m512i startsEnds1 = _mm512_permutex2var_epi64(starts, pairHigh, ends);
    const __m512i runsLiterals0 = _mm512_permutex2var_epi64(runs, pairLow, literal);
    const __m512i runsLiterals1 = _mm512_permutex2var_epi64(runs, pairHigh, literal);
    // Two words to a vector of marks.
    const __m512i quad0 = _mm512_permutex2var_epi64(startsEnds0, quadLow, runsLiterals0);
    const __m512i quad1 = _mm512_permutex2var_epi64(startsEnds0, quadHigh, runsLiterals0);
    const __m512i quad2 = _mm512_permutex2var_epi64(startsEnds1, quadLow, runsLiterals1);
    const __m512i quad3 = _mm512_permutex2var_epi64(startsEnds1, quadHigh, runsLiterals1);
    if (inRow == 8) [[likely]] {
      _mm512_storeu_si512(at, quad0);
      _mm512_storeu_si512(at + 8, quad1);
      _mm512_storeu_si512(at + 16, quad2);
      _mm512_storeu_si512(at + 24, quad3);
    } else {
      // Four marks a word in the row.
      const uint32_t kept = (1u << (4 * inRow)) - 1;
      _mm512_mask_storeu_epi64(at, __mmask8(kept), quad0);
      _mm512_mask_storeu_epi64(at + 8, __mmask8(kept >> 8), quad1);
      _mm512_mask_storeu_epi64(at + 16, __mmask8(kept >> 16), quad2);
      _mm512_mask_storeu_epi64(at + 24, __mmask8(kept >> 24), quad3);
    }
    counts = _mm512_add_epi64(counts, BitsInQwords(starts, bitCounts, nibbles));
    if (pLiterals != nullptr)
      literalCounts = _mm512_add_epi64(literalCounts, BitsInQwords(literal, bitCounts, nibbles));
  }
  if (pLiterals != nullptr) *pLiterals = DWORD(_mm512_reduce_add_epi64(literalCounts));
  marks[kMarks * (lastWord + 1)] = 1;
  marks[kMarks * (lastWord + 1) + 1] = 1;
  return DWORD(_mm512_reduce_add_epi64(counts));
}
#pragma GCC diagnostic pop
#endif

// The end (past its last pixel) of the command that starts at l, from the
// marks of its word (sp, its first pixel sBase) on; n: the row's end. A
// start whose end is missing from the marks (they are wrong) takes the rest
// of the row: the look stops at the end mark past the row.
CVX_SCAN_INLINE DWORD CommandEnd(const uint64_t* sp, DWORD sBase, DWORD l, DWORD n) {
  if (const uint64_t ends = sp[1] >> (l & 63); ends != 0) [[likely]]
    return l + DWORD(std::countr_zero(ends)) + 1;
  do {
    sp += kMarks;
    sBase += 64;
  } while (sp[1] == 0);
  return std::min(sBase + DWORD(std::countr_zero(sp[1])) + 1, n);
}

#if defined(CVX_ROWSCAN_AVX2)
// ---- whole words with the byte compress
//
// In rows of many commands (merged photographs) a word of 64 pixels is
// written at once, without a walk from command to command, which in such
// rows guesses at every command whether a run or a literal comes next and
// how long it is. Each pixel that sends bytes (a command's first pixel, a
// literal's further pixels) has a slot of eight bytes, in the order they are
// sent: the command byte, the seed count's extension byte, the pixel's
// bytes and the run count's extension byte (each format places them in its
// slot), of which it keeps those its command asks for: a command's first
// pixel the command byte, an extension byte when its count takes one and
// its pixel's bytes when they are sent; every further pixel of a literal
// its pixel's bytes. The fields of the word's (up to sixteen) commands are
// worked out side by side, the slots for sixteen pixels at a time, and the
// kept bytes of each eight slots packed one after the other by the byte
// compress. A word whose commands are not all of the plain kinds (seed and
// run counts of up to one extension byte, literals of up to seven pixels,
// the command that goes on into the next word ending there) is left to the
// walk.

// The processor parts of the word writers: AVX-512 with its byte compress
// and byte permutes.
#define CVX_PACK_TARGET "avx2,avx512f,avx512vl,avx512bw,avx512dq,avx512cd,avx512vbmi,avx512vbmi2,bmi2"

// Where the processor packs bytes under a mask itself (AVX-512 VBMI2), with
// the other parts of CVX_PACK_TARGET.
inline bool HasBytePacking() {
  static const bool s_f = rowscan::HasMaskVectors() && __builtin_cpu_supports("avx512vbmi2") &&
                          __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512cd") &&
                          __builtin_cpu_supports("bmi2");
  return s_f;
}

// GCC 12 takes the AVX-512 headers' undefined vectors (the lanes an
// instruction leaves as they are) for uninitialized values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wpsabi"

struct alignas(64) WORDTABLES {
  BYTE abIota[64];
  // Byte 8 i + k: the keep flags of pixel 8 h + i of sixteen (PutSlots's
  // half h), for slot byte k.
  BYTE abSpread[2][64];
  // Byte 8 i + k: the keep flag of slot byte k (bit k).
  BYTE abBit[64];
};

constexpr WORDTABLES MakeWordTables() {
  WORDTABLES t{};
  for (int i = 0; i < 64; ++i) {
    t.abIota[i] = BYTE(i);
    t.abBit[i] = BYTE(1 << (i % 8));
  }
  for (int h = 0; h < 2; ++h)
    for (int b = 0; b < 64; ++b) t.abSpread[h][b] = BYTE(8 * h + b / 8);
  return t;
}

inline constexpr WORDTABLES kWordTables = MakeWordTables();

// Lane i: p[x[i]] (x[i] from 0 to 63; only its low six bits are looked at).
__attribute__((target(CVX_PACK_TARGET))) CVX_SCAN_INLINE __m512i Pick(const DWORD* p, __m512i x) {
  return _mm512_mask_blend_epi32(
      _mm512_test_epi32_mask(x, _mm512_set1_epi32(32)),
      _mm512_permutex2var_epi32(_mm512_loadu_si512(p), x, _mm512_loadu_si512(p + 16)),
      _mm512_permutex2var_epi32(_mm512_loadu_si512(p + 32), x, _mm512_loadu_si512(p + 48)));
}

// Where an encoder is in a row written a word at a time.
struct WORDWALK {
  BYTE* o;
  DWORD c;  // the cache
  DWORD h;  // the end of the commands so far
  // Pixels before it have their bytes written: below h only after a
  // literal that goes on into the word, whose pixels there are still to be
  // written.
  DWORD sent;
};

// The commands that start in a word, side by side: lane i for its i-th
// start, pixels counted from the word's first.
struct WORDCOMMANDS {
  __m512i l;       // the command's first pixel
  __m512i before;  // the last pixel of the command before it (lane 0: below the word when that ended before it)
  __m512i seed;    // its seed count
  __m512i len;     // its pixels
  __mmask16 valid;  // the word's starts
  __mmask16 run;    // those that start runs
  DWORD ns;         // how many
  DWORD lastEnd;    // the last pixel of the word's last command (64 on: in the next word)
  bool crosses;     // the last command ends in the next word
};

// The commands of the word with marks m (the word's, the next word's
// after them) whose first pixel is base; h: the end of the commands before
// it. False, with *w incomplete, for a word whose commands are not all of
// the plain kinds, or that has more than sixteen.
__attribute__((target(CVX_PACK_TARGET))) CVX_SCAN_INLINE bool WordCommands(const uint64_t* m, DWORD base, DWORD h,
                                                                             WORDCOMMANDS* w) {
  const uint64_t starts = m[0];
  // The end of a command from an earlier word is not one of this word's.
  const uint64_t ends = h > base ? m[1] & (~0ull << (h - base)) : m[1];
  const DWORD ns = DWORD(std::popcount(starts)), ne = DWORD(std::popcount(ends));
  const __m512i iota = _mm512_load_si512(kWordTables.abIota);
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
  const __m512i before = _mm512_alignr_epi32(e, _mm512_set1_epi32(int(h - base - 1)), 15);
  const __m512i seed = _mm512_sub_epi32(_mm512_sub_epi32(l, before), one);
  const __m512i len = _mm512_sub_epi32(_mm512_add_epi32(e, one), l);
  const __mmask16 run = __mmask16(_pext_u64(m[2], starts));
  const __mmask16 bad = _mm512_mask_cmpge_epu32_mask(valid, seed, _mm512_set1_epi32(258)) |
                        _mm512_mask_cmpge_epu32_mask(run, len, _mm512_set1_epi32(264)) |
                        _mm512_mask_cmpge_epu32_mask(valid & ~run, len, _mm512_set1_epi32(8));
  *w = {l, before, seed, len, valid, run, ns, lastEnd, crosses};
  return (bad | (ns > 16) | (crosses & (after == 0))) == 0;
}

// The command words of the commands w (command byte, then the seed and run
// counts' extension bytes) whose first pixels come from the cache, their
// north-east or their west neighbour as the masks say (new where none
// does).
__attribute__((target(CVX_PACK_TARGET))) CVX_SCAN_INLINE __m512i CommandWords(const WORDCOMMANDS& w,
                                                                                __mmask16 cached,
                                                                                __mmask16 northEast,
                                                                                __mmask16 west) {
  const __m512i one = _mm512_set1_epi32(1), three = _mm512_set1_epi32(3);
  __m512i cmd = _mm512_or_si512(_mm512_slli_epi32(_mm512_min_epu32(w.seed, three), 3),
                                _mm512_min_epu32(_mm512_mask_sub_epi32(_mm512_sub_epi32(w.len, one), w.run,
                                                                       _mm512_sub_epi32(w.len, one), one),
                                                 _mm512_set1_epi32(7)));
  cmd = _mm512_mask_or_epi32(cmd, w.run, cmd, _mm512_set1_epi32(0x80));
  cmd = _mm512_mask_or_epi32(cmd, cached | northEast, cmd, _mm512_set1_epi32(0x40));
  cmd = _mm512_mask_or_epi32(cmd, cached | (west & ~northEast), cmd, _mm512_set1_epi32(0x20));
  const __m512i ff = _mm512_set1_epi32(0xFF);
  return _mm512_ternarylogic_epi32(
      cmd, _mm512_slli_epi32(_mm512_and_si512(_mm512_sub_epi32(w.seed, three), ff), 8),
      _mm512_slli_epi32(_mm512_and_si512(_mm512_sub_epi32(w.len, _mm512_set1_epi32(9)), ff), 16), 0xFE);
}

// Where a format places the bytes of a slot and which it keeps for what.
struct SLOTLAYOUT {
  // Slot bytes of pixels 8 h to 8 h + 7 of sixteen from their pixel lanes
  // (bytes 0 to 63) and command words (64 to 127).
  const BYTE (*pabSlots)[64];
  // The slot bytes (bit k: byte k) a command's first pixel keeps for its
  // command byte, for a seed count's extension, for a run count's
  // extension; the bytes any pixel keeps when it is sent, and those a
  // pixel keeps besides where the format says so (PutSlots).
  BYTE bCommand, bSeedExtension, bRunExtension, bPixel, bExtra;
};

// Writes the slots of the word at o and returns the end: w its commands,
// words their command words, m its marks, base its first pixel, sentFrom
// the first of its pixels not sent yet, taken the commands whose first pixel
// is not sent. pixels(x, sent, &extra) gives the lanes (pixel bytes) of the
// sixteen pixels x of the word (sent: those that are sent) and may set the
// pixels that keep the layout's bExtra bytes too in *extra.
template <class PIXELS>
__attribute__((target(CVX_PACK_TARGET))) CVX_SCAN_INLINE BYTE* PutSlots(BYTE* o, const SLOTLAYOUT& layout,
                                                                          const WORDCOMMANDS& w, __m512i words,
                                                                          const uint64_t* m, DWORD base,
                                                                          DWORD sentFrom, __mmask16 taken,
                                                                          PIXELS pixels) {
  const WORDTABLES& t = kWordTables;
  const uint64_t starts = m[0];
  const __m512i three = _mm512_set1_epi32(3);
  // The pixels that send bytes, and which.
  const uint64_t seedExtension = _pdep_u64(_mm512_mask_cmpge_epu32_mask(w.valid, w.seed, three), starts);
  const uint64_t runExtension = _pdep_u64(_mm512_mask_cmpge_epu32_mask(w.run, w.len, _mm512_set1_epi32(9)), starts);
  // Every start and every literal pixel not sent yet has a slot; a
  // literal's pixels and a run's colour are sent unless taken from
  // elsewhere.
  const uint64_t slotted = (starts | m[3]) & ~0ull << (sentFrom > base ? sentFrom - base : 0);
  const uint64_t sent = (m[3] | m[2]) & slotted & ~_pdep_u64(taken, starts);
  const __m512i iota = _mm512_load_si512(t.abIota);
  const __m512i bits = _mm512_load_si512(t.abBit);
  const __m512i iota32 = _mm512_cvtepu8_epi32(_mm512_castsi512_si128(iota));
  DWORD from = 0;  // the command words taken
  for (uint64_t rest = slotted; rest != 0;) {
    const uint64_t part = _pdep_u64(0xFFFF, rest);
    rest &= ~part;
    const __m512i x = _mm512_cvtepu8_epi32(_mm512_castsi512_si128(_mm512_maskz_compress_epi8(part, iota)));
    const __mmask16 here = __mmask16(_pext_u64(starts, part)), sentHere = __mmask16(_pext_u64(sent, part));
    __mmask16 extra = 0;
    const __m512i lanes = pixels(x, sentHere, &extra);
    const __m512i spread = _mm512_maskz_expand_epi32(
        here, _mm512_permutexvar_epi32(_mm512_add_epi32(_mm512_set1_epi32(int(from)), iota32), words));
    from += DWORD(std::popcount(DWORD(here)));
    const __m512i keepLanes = _mm512_or_si512(
        _mm512_or_si512(_mm512_maskz_mov_epi8(here, _mm512_set1_epi8(char(layout.bCommand))),
                        _mm512_maskz_mov_epi8(_pext_u64(seedExtension, part),
                                              _mm512_set1_epi8(char(layout.bSeedExtension)))),
        _mm512_or_si512(_mm512_or_si512(_mm512_maskz_mov_epi8(sentHere, _mm512_set1_epi8(char(layout.bPixel))),
                                        _mm512_maskz_mov_epi8(extra, _mm512_set1_epi8(char(layout.bExtra)))),
                        _mm512_maskz_mov_epi8(_pext_u64(runExtension, part),
                                              _mm512_set1_epi8(char(layout.bRunExtension)))));
    for (int h = 0; h < 2; ++h) {
      const __m512i slots = _mm512_permutex2var_epi8(lanes, _mm512_load_si512(layout.pabSlots[h]), spread);
      const __mmask64 kept =
          _mm512_test_epi8_mask(_mm512_permutexvar_epi8(_mm512_load_si512(t.abSpread[h]), keepLanes), bits);
      _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(kept, slots));
      o += std::popcount(uint64_t(kept));
    }
  }
  return o;
}

// What the walk goes on from after the word whose commands w PutSlots
// wrote: h and sent (the cache is the format's).
inline void AfterWord(const WORDCOMMANDS& w, DWORD base, WORDWALK* p) {
  p->h = base + w.lastEnd + 1;
  // A literal that goes on into the next word: its pixels there follow.
  p->sent = w.crosses && !(w.run >> (w.ns - 1) & 1) ? base + 64 : p->h;
}
#pragma GCC diagnostic pop
#endif

}  // namespace seedrow
