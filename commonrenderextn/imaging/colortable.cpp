/*
 * Colours pass through two stages here: one tone curve per channel, then, where a table set was
 * loaded, trilinear interpolation in a 17-node grid. IColorTableLoad builds the curves first, then
 * validates the header and reads the grids and the grey block; a failure on the way frees the
 * partial table. The conversions choose their path from what the loader left behind: grid depth 0,
 * a missing grid or a missing cache means curves only. Otherwise they try the result cache and
 * call GridValues on a miss. Conversions write to the table (cache and interleaved nodes) without
 * a lock, so contexts sharing one must not convert at the same time.
 */
#include "commonrenderextn/imaging/colortable.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace colortable {

// Entry 0 holds the same value as entry 1, so a curve value of 0 that reaches the contrast step is
// treated as 1.
const SHORT kLn[256] = {
0, 0, 2839, 4500, 5678, 6592, 7339, 7970, 8517, 9000, 9431, 9822, 10178, 10506, 10810, 11092,
11357, 11605, 11839, 12060, 12271, 12470, 12661, 12843, 13017, 13185, 13345, 13500, 13649, 13792, 13931, 14066,
14196, 14322, 14444, 14563, 14678, 14790, 14900, 15006, 15110, 15211, 15309, 15406, 15500, 15592, 15682, 15770,
15856, 15941, 16024, 16105, 16184, 16262, 16339, 16414, 16488, 16560, 16632, 16702, 16770, 16838, 16905, 16970,
17035, 17098, 17161, 17222, 17283, 17343, 17402, 17460, 17517, 17574, 17629, 17684, 17739, 17792, 17845, 17897,
17949, 18000, 18050, 18100, 18149, 18197, 18245, 18292, 18339, 18385, 18431, 18476, 18521, 18566, 18609, 18653,
18696, 18738, 18780, 18822, 18863, 18904, 18944, 18984, 19023, 19063, 19101, 19140, 19178, 19216, 19253, 19290,
19327, 19363, 19399, 19435, 19471, 19506, 19541, 19575, 19610, 19644, 19677, 19711, 19744, 19777, 19809, 19842,
19874, 19906, 19937, 19969, 20000, 20031, 20062, 20092, 20122, 20152, 20182, 20212, 20241, 20270, 20299, 20328,
20356, 20385, 20413, 20441, 20469, 20496, 20524, 20551, 20578, 20605, 20631, 20658, 20684, 20710, 20736, 20762,
20788, 20813, 20839, 20864, 20889, 20914, 20939, 20963, 20988, 21012, 21036, 21060, 21084, 21108, 21131, 21155,
21178, 21202, 21225, 21248, 21270, 21293, 21316, 21338, 21360, 21383, 21405, 21427, 21448, 21470, 21492, 21513,
21535, 21556, 21577, 21598, 21619, 21640, 21661, 21681, 21702, 21722, 21743, 21763, 21783, 21803, 21823, 21843,
21863, 21882, 21902, 21921, 21941, 21960, 21979, 21998, 22017, 22036, 22055, 22074, 22092, 22111, 22129, 22148,
22166, 22184, 22203, 22221, 22239, 22257, 22274, 22292, 22310, 22327, 22345, 22362, 22380, 22397, 22414, 22432,
22449, 22466, 22483, 22500, 22516, 22533, 22550, 22566, 22583, 22599, 22616, 22632, 22649, 22665, 22681, 22697};

const LONG kExp[7] = {53, 145, 394, 1072, 2913, 7919, 21526};

// Splits the exponent into a whole step k, looked up in kExp, and a remainder f of at most half a
// step, covered by a short series. For example x = 17051 gives xp = 20635, k = 5, f = 155, a
// series value of 4254 and the result 64.
LONG LExp(LONG x) {
  // Only arguments in 16-bit range reach the fixed-point steps; beyond them
  // the result is 0 or saturates at 255.
  if (x >= 22697) return 255;
  // 3584 is 0.875 * 4096, the offset built into kExp. A negative xp means e^x is below e^-0.875,
  // about 0.42, which rounds to 0. The upper cut-off above keeps k at 6 or less, the last index of
  // kExp.
  const LONG xp = x + 3584;
  if (xp < 0) return 0;
  const LONG k = (xp + 2048) >> 12;
  const LONG f = xp - 4096 * k;
  // Fourth-degree Taylor series of e^f in Horner form, with 4096 standing for 1; the divisors 4, 3
  // and 2 are spread over the shifts and f / 3.
  LONG t = (f + 16384) >> 2;
  t = (((f / 3) * t + 2048) >> 12) + 4096;
  t = ((f * t + 2048) >> 13) + 4096;
  t = LONG(SHORT((f * t + 2048) >> 12)) + 4096;
  // t carries 12 fraction bits and kExp 7, so the shift by 19 removes both; 262144 is half a unit
  // for rounding.
  const LONG r = (t * kExp[k] + 262144) >> 19;
  return std::clamp<LONG>(r, 0, 255);
}

// The order matters: gamma fills the red curve, contrast reshapes it, the result is copied to
// green and blue, and only then do the gains make the channels differ.
void VBuildCurves(BYTE abCurve[3][256], SHORT sContextGamma, const COLORADJUST& adjust) {
  BYTE* red = abCurve[0];
  // Gamma: 255 * (i / 255)^(c / 100).
  red[0] = 0;
  red[255] = 255;
  // The two percentages multiply: 150 and 120 give c = 180.
  const LONG c = LONG(adjust.sGamma) * sContextGamma / 100;
  // Besides forcing the inner entries to 0, this limit keeps d * kLn[i] below within 32 bits: c =
  // 999 gives d = 40919, and times 22681 that is about 928 million.
  if (c >= 1000) {
    for (int i = 1; i < 255; ++i) red[i] = 0;
  } else if (c == 100) {
    for (int i = 1; i < 255; ++i) red[i] = BYTE(i);
  } else {
    // The power is taken in logarithms: d is c / 100 in 1/4096 and e is (1 - d) * ln 255. With c =
    // 200, d = 8192 and e = -22697; i = 128 then gives 2 * 19874 - 22697 = 17051, and LExp returns
    // 64.
    const LONG d = (c * 4096 + 50) / 100;
    const LONG e = ((4096 - d) * 22697 + 2048) >> 12;
    for (int i = 1; i < 255; ++i) red[i] = BYTE(LExp(e + ((d * kLn[i] + 2048) >> 12)));
  }
  // Contrast: an S-curve, 127 * (v / 127)^(k / 100) below the middle and its
  // mirror above.
  const LONG k = adjust.sContrast;
  if (k != 100 && k >= 0) {
    // Same logarithm method as for gamma, with 127 as the fixed point. For k = 200, a value of 64
    // becomes 32, and its mirror 191 becomes 255 - 32 = 223.
    const LONG a = (k * 4096 + 50) / 100;
    const LONG b = ((4096 - a) * kLn[127] + 2048) >> 12;
    BYTE out[256];
    out[0] = red[0];
    out[255] = red[255];
    for (int i = 1; i < 255; ++i) {
      const LONG v = red[i];
      if (v < 128)
        out[i] = BYTE(LExp(b + ((a * kLn[v] + 2048) >> 12)));
      else if (v < 255)
        out[i] = BYTE(255 - LExp(b + ((a * kLn[255 - v] + 2048) >> 12)));
      else
        out[i] = 255;
    }
    std::memcpy(red, out, 256);
  }
  std::memcpy(abCurve[1], red, 256);
  std::memcpy(abCurve[2], red, 256);
  // Gains.
  const LONG gains[3] = {adjust.sRedGain, adjust.sGreenGain, adjust.sBlueGain};
  // Each product is clamped, so 230 at a gain of 120 gives 276 and is stored as 255. Entry 255 is
  // left out of the scaling, so full input stays full at any gain.
  for (int ch = 0; ch < 3; ++ch) {
    for (int i = 0; i < 255; ++i) abCurve[ch][i] = BYTE(std::clamp<LONG>(abCurve[ch][i] * gains[ch] / 100, 0, 255));
    abCurve[ch][255] = 255;
  }
}

}  // namespace colortable

namespace {

inline DWORD Be32(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3]; }

struct HEADER {
  WORD awPoints[4][4];
  WORD wTableCount;
  WORD wDimensions;
  WORD awDataKind[4];
};

// Reads the 16-bit fields of a header in the byte order of its signature.
bool ParseHeader(const BYTE* pb, HEADER* h) {
  bool bigEndian;
  if (Be32(pb) == CColorTable::kSignature)
    bigEndian = true;
  else if ((DWORD(pb[0]) | DWORD(pb[1]) << 8 | DWORD(pb[2]) << 16 | DWORD(pb[3]) << 24) == CColorTable::kSignature)
    bigEndian = false;
  else
    return false;
  auto word = [&](DWORD off) -> WORD {
    return bigEndian ? WORD(pb[off] << 8 | pb[off + 1]) : WORD(pb[off] | pb[off + 1] << 8);
  };
  for (int t = 0; t < 4; ++t)
    for (int d = 0; d < 4; ++d) h->awPoints[t][d] = word(6 + 8 * t + 2 * d);
  h->wTableCount = word(50);
  h->wDimensions = word(52);
  for (int t = 0; t < 4; ++t) h->awDataKind[t] = word(56 + 2 * t);
  return true;
}

// Bytes table t occupies in the file. The caller must have limited wDimensions to 4 or less, the
// width of awPoints; with the loader's limit of 3 the product of 16-bit counts stays below 2^48. A
// bit-packed first dimension of 17 points takes 3 bytes.
uint64_t TableSize(const HEADER& h, int t) {
  uint64_t size = 1;
  for (int d = 0; d < h.wDimensions; ++d) {
    uint64_t points = h.awPoints[t][d];
    if (d == 0 && h.awDataKind[t] == 2) points = (points + 7) / 8;
    size *= points;
  }
  return size;
}

// Leaves the curves and the cache alone. Setting the depth to 0 is what sends later conversions
// down the curves-only path, so the freed grids are not touched again.
void FreeParts(CColorTable* t) {
  delete[] t->pdwRedStride;
  delete[] t->pdwGreenStride;
  t->pdwRedStride = t->pdwGreenStride = nullptr;
  for (BYTE*& grid : t->apbGrid) {
    delete[] grid;
    grid = nullptr;
  }
  delete[] t->pbGreyBlock;
  t->pbGreyBlock = nullptr;
  delete[] t->pbNodes;
  t->pbNodes = nullptr;
  t->wGridDepth = 0;
}

// Cell and fraction of one channel: 16 cells of 16 levels; 255 lands exactly
// on the last node.
inline void Cell(DWORD v, DWORD* cell, LONG* frac) {
  // 200 gives cell 12, fraction 8; 254 gives cell 15, fraction 14; 255 gives cell 15, fraction 16,
  // which is all of node 16. The cell never exceeds 15, so the node after it exists.
  const DWORD top = v == 255;  // without a branch: colours vary at random
  *cell = (v - top) >> 4;
  *frac = LONG(v + top - 16 * *cell);
}

}  // namespace

// The reference count is not consulted: the caller must know that no other holder remains before
// freeing the object.
void VFreeColorTable(CColorTable** ppTable, BOOL fFreeObject) {
  if (ppTable == nullptr || *ppTable == nullptr) return;
  FreeParts(*ppTable);
  if (fFreeObject) {
    delete[] (*ppTable)->pCache;
    delete *ppTable;
    *ppTable = nullptr;
  }
}

SHORT IColorTableLoad(CFileStream* pStream, WORD wGreyDistance, CColorTable** ppTable, SHORT sSelector,
                      SHORT sContextGamma, COLORADJUST adjust, WORD fGrey) {
  if (ppTable == nullptr) return COLORTABLE_BAD_FILE;
  *ppTable = nullptr;
  if (sSelector >= 32) return COLORTABLE_BAD_FILE;
  CColorTable* table = new (std::nothrow) CColorTable;
  if (table == nullptr) return COLORTABLE_NO_MEMORY;
  // Grey and curves-only tables get no cache, and the conversions take a null pCache as a sign to
  // use the curves alone.
  if (sSelector >= 0 && !fGrey) {
    table->pCache = new (std::nothrow) COLORCACHEENTRY[CColorTable::kCacheEntries];
    if (table->pCache == nullptr) {
      delete table;
      return COLORTABLE_NO_MEMORY;
    }
    // All-ones keys mark empty entries: look-up keys are at most 0xFFFFFF, so none can match one.
    std::memset(table->pCache, 0xFF, sizeof(COLORCACHEENTRY) * CColorTable::kCacheEntries);
  }
  colortable::VBuildCurves(table->abCurve, sContextGamma, adjust);

  // Returns before the stream is used, so pStream may be null for a negative selector.
  if (sSelector < 0) {
    // Curves only: only input 255 may give 255.
    for (auto& curve : table->abCurve)
      for (int i = 0; i < 255; ++i)
        if (curve[i] == 255) curve[i] = 254;
    *ppTable = table;
    return COLORTABLE_OK;
  }

  auto fail = [&](SHORT status) {
    VFreeColorTable(&table, TRUE);
    return status;
  };
  if (pStream == nullptr) return fail(COLORTABLE_BAD_FILE);
  BYTE directory[CColorTable::kDirectorySize];
  pStream->LRewind();
  if (pStream->DWRead(directory, sizeof directory) != sizeof directory) return fail(COLORTABLE_BAD_FILE);
  // The selector is 0 to 31 here, which keeps 4 * s inside the 256-byte directory.
  const DWORD s = DWORD(sSelector);
  pStream->LSeek(Be32(directory + 4 * s));
  BYTE raw[CColorTable::kHeaderSize];
  HEADER header{};
  if (pStream->DWRead(raw, sizeof raw) != sizeof raw || !ParseHeader(raw, &header))
    return fail(COLORTABLE_BAD_FILE);

  // A grey load skips the grid checks and leaves depth and table count at 0; it needs the header
  // only for the table count tested further down.
  if (!fGrey) {
    if (header.wDimensions > 3) return fail(COLORTABLE_BAD_FILE);
    const uint64_t size = TableSize(header, 0);
    if (TableSize(header, 2) != size || (header.wDimensions > 1 && TableSize(header, 1) != size))
      return fail(COLORTABLE_BAD_FILE);
    // Only a set the conversions can use is read: 3 or 4 tables of 3
    // dimensions, 17 points each, one byte per node. Checking before reading
    // keeps a hostile header from asking for huge allocations.
    const WORD count = header.wTableCount;
    if (count != 3 && count != 4) return fail(COLORTABLE_BAD_FILE);
    if (header.wDimensions != 3) return fail(COLORTABLE_BAD_FILE);
    for (int t = 0; t < count; ++t) {
      if (header.awDataKind[t] == 2) return fail(COLORTABLE_BAD_FILE);
      for (int d = 0; d < 3; ++d)
        if (header.awPoints[t][d] != CColorTable::kGridPoints) return fail(COLORTABLE_BAD_FILE);
    }
    const DWORD P0 = header.awPoints[0][0];
    const DWORD P1 = header.awPoints[0][1];
    table->pdwRedStride = new (std::nothrow) DWORD[P0];
    table->pdwGreenStride = new (std::nothrow) DWORD[P1];
    if (table->pdwRedStride == nullptr || table->pdwGreenStride == nullptr) return fail(COLORTABLE_NO_MEMORY);
    // With 17 points the strides are 289 per red step and 17 per green step, so node (1, 2, 3)
    // lies at 289 + 34 + 3 = 326.
    for (DWORD i = 0; i < P0; ++i) table->pdwRedStride[i] = i * P0 * P1;
    for (DWORD i = 0; i < P1; ++i) table->pdwGreenStride[i] = i * P1;
    for (int t = 0; t < count; ++t) {
      table->apbGrid[t] = new (std::nothrow) BYTE[size];
      if (table->apbGrid[t] == nullptr) return fail(COLORTABLE_NO_MEMORY);
      if (pStream->DWRead(table->apbGrid[t], DWORD(size)) != size) return fail(COLORTABLE_BAD_FILE);
    }
    // 17 halves to 8, 4, 2, 1, giving depth 4. Any value other than 0 switches the conversions to
    // the grid, so it is set only after every grid has been read.
    WORD depth = 0;
    for (DWORD p = P0; p > 1; p >>= 1) ++depth;
    table->wGridDepth = depth;
    table->wTableCount = count;
  }

  // Grey curve block of a three-table set. Distance 0 would name the set's
  // own header, so it means no block.
  const DWORD greyIndex = s + wGreyDistance;
  // The limit of 64 keeps the index inside the directory, and an offset of 0 there means the set
  // has no grey block.
  if (header.wTableCount == 3 && wGreyDistance != 0 && greyIndex < 64) {
    const DWORD offset = Be32(directory + 4 * greyIndex);
    if (offset != 0) {
      table->pbGreyBlock = new (std::nothrow) BYTE[CColorTable::kGreyBlockSize];
      if (table->pbGreyBlock == nullptr) return fail(COLORTABLE_NO_MEMORY);
      pStream->LSeek(offset);
      if (pStream->DWRead(table->pbGreyBlock, CColorTable::kGreyBlockSize) != CColorTable::kGreyBlockSize)
        return fail(COLORTABLE_BAD_FILE);
      if (fGrey) {
        // Composes the block with the red curve so that one look-up does both. The block is then
        // freed, which leaves the red curve as the only place holding it.
        for (BYTE& v : table->abCurve[0]) v = table->pbGreyBlock[v];
        delete[] table->pbGreyBlock;
        table->pbGreyBlock = nullptr;
        table->wGridDepth = 0;
      }
    }
  }
  *ppTable = table;
  return COLORTABLE_OK;
}

namespace {

// Trilinear interpolation of one grid table at the cell (base offset) with
// fractions fr, fg, fb in sixteenths.
inline DWORD Interpolate(const BYTE* grid, DWORD base, DWORD dr, DWORD dg, LONG fr, LONG fg, LONG fb) {
  // Values stay scaled by 16 until the last line. Ends 100 and 200 with fr = 8 give 1600 + 800 =
  // 2400, and (2400 + 8) >> 4 = 150.
  auto edge = [&](DWORD off) -> LONG {
    const LONG a = grid[off];
    const LONG b = grid[off + dr];
    return 16 * a + fr * (b - a);
  };
  const LONG e00 = edge(base);
  const LONG e10 = edge(base + dg);
  const LONG e01 = edge(base + 1);
  const LONG e11 = edge(base + dg + 1);
  const LONG p = e00 + ((fg * (e10 - e00)) >> 4);
  const LONG q = e01 + ((fg * (e11 - e01)) >> 4);
  const LONG s = p + ((fb * (q - p)) >> 4);
  return DWORD(std::clamp<LONG>((s + 8) >> 4, 0, 255));
}

// Interpolate for the four values of interleaved nodes at once, lane by
// lane the same arithmetic.
using Lanes = int32_t __attribute__((vector_size(16)));
inline Lanes NodeAt(const BYTE* nodes, DWORD off) {
  const BYTE* p = nodes + 4 * size_t(off);
  return Lanes{p[0], p[1], p[2], p[3]};
}
inline DWORD InterpolateNodes(const BYTE* nodes, DWORD base, DWORD dr, DWORD dg, LONG fr, LONG fg, LONG fb) {
  auto edge = [&](DWORD off) {
    const Lanes a = NodeAt(nodes, off);
    const Lanes b = NodeAt(nodes, off + dr);
    return 16 * a + fr * (b - a);
  };
  const Lanes e00 = edge(base);
  const Lanes e10 = edge(base + dg);
  const Lanes e01 = edge(base + 1);
  const Lanes e11 = edge(base + dg + 1);
  const Lanes p = e00 + ((fg * (e10 - e00)) >> 4);
  const Lanes q = e01 + ((fg * (e11 - e01)) >> 4);
  const Lanes s = p + ((fb * (q - p)) >> 4);
  Lanes v = (s + 8) >> 4;
  v = v < 0 ? Lanes{} : v;
  v = v > 255 ? Lanes{255, 255, 255, 255} : v;
  return DWORD(v[0]) | DWORD(v[1]) << 8 | DWORD(v[2]) << 16 | DWORD(v[3]) << 24;
}

#if defined(__SSE2__)
// The same for interleaved nodes in eight 16-bit lanes: nodes off and off + 1
// (blue 0 and 1) side by side, so that one 8-byte load gives both ends of a
// blue step. Every intermediate value lies in 0..4080 and every difference
// in -4080..4080, so 16 bits hold them exactly; (f * d) >> 4, whose product
// needs 17 bits, is the high half of (4 d) * (1024 f), the same value
// rounded the same way (toward minus infinity).
inline DWORD InterpolateNodesSse2(const BYTE* nodes, DWORD base, DWORD dr, DWORD dg, LONG fr, LONG fg, LONG fb) {
  const __m128i zero = _mm_setzero_si128();
  // Each load takes 8 bytes, nodes off and off + 1. The furthest one ends exactly at the end of
  // the 4913 nodes that GridValues allocates, so neither that count nor the cell limit may shrink.
  auto pair = [&](DWORD off) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(nodes + 4 * size_t(off))), zero);
  };
  const __m128i a0 = pair(base), b0 = pair(base + dr);
  const __m128i a1 = pair(base + dg), b1 = pair(base + dg + dr);
  const __m128i vfr = _mm_set1_epi16(short(fr));
  // along red: e00 | e01 and e10 | e11
  const __m128i e0 = _mm_add_epi16(_mm_slli_epi16(a0, 4), _mm_mullo_epi16(vfr, _mm_sub_epi16(b0, a0)));
  const __m128i e1 = _mm_add_epi16(_mm_slli_epi16(a1, 4), _mm_mullo_epi16(vfr, _mm_sub_epi16(b1, a1)));
  // along green: p | q
  const __m128i pq =
      _mm_add_epi16(e0, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(e1, e0), 2), _mm_set1_epi16(short(fg << 10))));
  // along blue, in the low four lanes
  const __m128i q = _mm_unpackhi_epi64(pq, pq);
  // The upper lanes hold q - q = 0 and are dropped by the final 32-bit extraction.
  const __m128i s =
      _mm_add_epi16(pq, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(q, pq), 2), _mm_set1_epi16(short(fb << 10))));
  const __m128i v = _mm_srai_epi16(_mm_add_epi16(s, _mm_set1_epi16(8)), 4);
  return DWORD(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}
#endif

// True when a colour channel is at either end of its range; the top byte is ignored.
inline bool Saturated(DWORD v) {
  for (int shift = 0; shift < 24; shift += 8) {
    const DWORD ch = (v >> shift) & 0xFF;
    if (ch == 0 || ch == 255) return true;
  }
  return false;
}

// The grids interpolated at curve outputs r, g, b: table t in byte t (0 for
// a table the set does not have). The grids are interleaved at the first
// call so that one load gives a node's values in every table.
DWORD GridValues(CColorTable* t, DWORD r, DWORD g, DWORD b) {
  DWORD cr, cg, cb;
  LONG fr, fg, fb;
  Cell(r, &cr, &fr);
  Cell(g, &cg, &fg);
  Cell(b, &cb, &fb);
  const DWORD base = t->pdwRedStride[cr] + t->pdwGreenStride[cg] + cb;
  const DWORD dr = t->pdwRedStride[1], dg = t->pdwGreenStride[1];
  if (t->pbNodes == nullptr) {
    // The nodes a look-up can reach: cells 0 to 15 and the node after each.
    const size_t nodes = size_t(16) * dr + size_t(16) * dg + 17;
    // If this allocation fails, the separate grids give the same result more slowly, and the next
    // cache miss tries again.
    t->pbNodes = new (std::nothrow) BYTE[4 * nodes];
    if (t->pbNodes != nullptr)
      for (size_t i = 0; i < nodes; ++i)
        for (int k = 0; k < 4; ++k) t->pbNodes[4 * i + k] = t->apbGrid[k] != nullptr ? t->apbGrid[k][i] : 0;
  }
  if (t->pbNodes != nullptr) {
#if defined(__SSE2__)
    return InterpolateNodesSse2(t->pbNodes, base, dr, dg, fr, fg, fb);
#else
    return InterpolateNodes(t->pbNodes, base, dr, dg, fr, fg, fb);
#endif
  }
  DWORD out = 0;
  for (int k = 0; k < 4 && t->apbGrid[k] != nullptr; ++k)
    out |= Interpolate(t->apbGrid[k], base, dr, dg, fr, fg, fb) << (8 * k);
  return out;
}

}  // namespace

void CColorTable::VConvertRgb(DWORD* pdwColor) {
  const DWORD C = *pdwColor & 0xFFFFFF;
  const DWORD R = C & 0xFF, G = (C >> 8) & 0xFF, B = (C >> 16) & 0xFF;
  // The grid path needs all three: a depth, a third grid and the cache.
  if (wGridDepth == 0 || apbGrid[2] == nullptr || pCache == nullptr) {
    *pdwColor = DWORD(abCurve[0][R]) | DWORD(abCurve[1][G]) << 8 | DWORD(abCurve[2][B]) << 16;
    return;
  }
  // Neutral colours use the block alone, with the same value in all channels, so interpolation
  // cannot tint them.
  if (R == G && G == B && pbGreyBlock != nullptr) {
    const DWORD v = pbGreyBlock[abCurve[0][R]];
    *pdwColor = v | v << 8 | v << 16;
    return;
  }
  // Cached results serve eight neighbouring colours, so the source's low bits are put back to keep
  // them distinct: result 0x507090 for source 0x646564 becomes 0x507190. A result with a channel
  // at 0 or 255 is left alone, so solid and empty channels stay exact.
  auto finish = [&](DWORD v) { return Saturated(v) ? v : (C & 0x010101) | (v & 0xFEFEFE); };
  // The slot comes from bits 1 to 4 of each channel: 0x646564 goes to 0x222. Colours 32 levels
  // apart share a slot, and the key tells them apart.
  COLORCACHEENTRY& entry = pCache[((R >> 1) & 15) << 8 | ((G >> 1) & 15) << 4 | ((B >> 1) & 15)];
  const DWORD key = C & 0xFEFEFE;
  if (entry.dwKey == key) {
    *pdwColor = finish(entry.dwValue);
    return;
  }
  // Looking up the odd member of each pair makes the entry independent of which of the eight
  // colours came first, and lets 254 and 255 both reach the curve's end.
  const DWORD out = GridValues(this, abCurve[0][R | 1], abCurve[1][G | 1], abCurve[2][B | 1]) & 0xFFFFFF;
  entry.dwKey = key;
  entry.dwValue = out;
  *pdwColor = finish(out);
}

void CColorTable::VConvertRgbToCmyk(DWORD* pdwColor) {
  const DWORD C = *pdwColor & 0xFFFFFF;
  const DWORD R = C & 0xFF, G = (C >> 8) & 0xFF, B = (C >> 16) & 0xFF;
  // Without a fourth grid the result is the complement of the curves, with black left at 0.
  if (wGridDepth == 0 || apbGrid[3] == nullptr || pCache == nullptr) {
    *pdwColor = DWORD(255 - abCurve[0][R]) | DWORD(255 - abCurve[1][G]) << 8 | DWORD(255 - abCurve[2][B]) << 16;
    return;
  }
  // Here the key is the full colour and the value holds four channels, unlike in VConvertRgb,
  // which uses the same cache. A given table must therefore be used with only one of the two
  // conversions.
  COLORCACHEENTRY& entry = pCache[(R & 15) << 8 | (G & 15) << 4 | (B & 15)];
  if (entry.dwKey == C) {
    *pdwColor = entry.dwValue;
    return;
  }
  const DWORD out = GridValues(this, abCurve[0][R], abCurve[1][G], abCurve[2][B]);
  entry.dwKey = C;
  entry.dwValue = out;
  *pdwColor = out;
}
