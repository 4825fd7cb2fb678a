#include "commonrenderextn/imaging/pixelformat.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "commonrenderextn/imaging/colorcontext.h"
#include "commonrenderextn/imaging/rowscan.h"
#include "platform/ddi/winddi.h"

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace {

CPixelFormatDesc MakeLayout(const char* letters) {
  CPixelFormatDesc fmt;
  for (const char* p = letters; *p != '\0'; ++p) fmt.VAppend(PIXELCOMPONENT{*p, 8, 0, 0, 0});
  fmt.iPlanar = 0;
  fmt.iLayout = 1;
  return fmt;
}

inline DWORD LoadWord(const BYTE* pb) {
  DWORD dw;
  std::memcpy(&dw, pb, 4);
  return dw;
}

}  // namespace

const CPixelFormatDesc g_fmtBGR = MakeLayout("BGR");
const CPixelFormatDesc g_fmtRGB = MakeLayout("RGB");
const CPixelFormatDesc g_fmtBGRX = MakeLayout("BGRX");
const CPixelFormatDesc g_fmtXRGB = MakeLayout("XRGB");
const CPixelFormatDesc g_fmtCMYK = MakeLayout("CMYK");
const CPixelFormatDesc g_fmtKCMY = MakeLayout("KCMY");

CPixelFormatDesc::CPixelFormatDesc(const PIXELCOMPONENT* pComponents, DWORD cComponents, INT planar, INT layout)
    : iPlanar(planar), iLayout(layout) {
  if (pComponents != nullptr) m_components.assign(pComponents, pComponents + cComponents);
}

BOOL CPixelFormatDesc::BEquals(const CPixelFormatDesc& other) const {
  if (m_components.size() != other.m_components.size() || iPlanar != other.iPlanar || iLayout != other.iLayout)
    return FALSE;
  for (size_t i = 0; i < m_components.size(); ++i) {
    const PIXELCOMPONENT& a = m_components[i];
    const PIXELCOMPONENT& b = other.m_components[i];
    if (a.chChannel != b.chChannel || a.iBits != b.iBits || a.iPlaneMajor != b.iPlaneMajor) return FALSE;
  }
  return TRUE;
}

DWORD CPixelFormatDesc::DWBitsPerPixel() const {
  DWORD bits = 0;
  for (const PIXELCOMPONENT& c : m_components) bits += static_cast<DWORD>(c.iBits);
  return bits;
}

BOOL CPixelFormatDesc::BIsIntensity() const { return !m_components.empty() && m_components[0].chChannel == 'I'; }

BOOL CPixelFormatDesc::BIsAdditive() const {
  if (BIsIntensity()) return TRUE;
  if (iPlanar != 0) return FALSE;
  for (const PIXELCOMPONENT& c : m_components)
    if (c.chChannel == 'R' || c.chChannel == 'G' || c.chChannel == 'B') return TRUE;
  return FALSE;
}

// ---- format converter

struct CRowFormatConverter::ROW {
  const CPixelFormatDesc* pfmtIn;
  const CPixelFormatDesc* pfmtWork;
  void (*pfnConvert)(const BYTE*, DWORD, DWORD, DWORD*);
  DWORD dwWhite;
};

static const FORMATPAIR g_aFormatPairs[] = {
    {&g_fmtBGR, &g_fmtBGRX},  {&g_fmtRGB, &g_fmtXRGB},  {&g_fmtBGRX, &g_fmtBGRX},
    {&g_fmtXRGB, &g_fmtXRGB}, {&g_fmtCMYK, &g_fmtCMYK}, {&g_fmtKCMY, &g_fmtKCMY},
};

const FORMATPAIR* PFindFormatPair(const CPixelFormatDesc& fmtIn) {
  for (const FORMATPAIR& pair : g_aFormatPairs)
    if (pair.pfmtIn->BEquals(fmtIn)) return &pair;
  return nullptr;
}

DWORD DWWhiteWord(const CPixelFormatDesc& fmt) {
  if (fmt.BEquals(g_fmtBGRX)) return 0x00FFFFFF;
  if (fmt.BEquals(g_fmtXRGB)) return 0xFFFFFF00;
  return 0;
}

namespace {

// Three bytes per pixel into words: (b0 | b1 << 8 | b2 << 16) << shift & mask,
// shift 0 or 8. Four pixels at a time where the processor can shuffle bytes.
void Expand3To4Words(const BYTE* pbIn, DWORD n, DWORD* pdwOut, int shift, DWORD mask) {
  DWORD k = 0;
  // Whole words are read while a fourth byte follows the pixel.
  for (; k + 1 < n; ++k) pdwOut[k] = (LoadWord(pbIn + 3 * k) << shift) & mask;
  for (; k < n; ++k) {
    const BYTE* pb = pbIn + 3 * k;
    pdwOut[k] = ((DWORD(pb[0]) | DWORD(pb[1]) << 8 | DWORD(pb[2]) << 16) << shift) & mask;
  }
}

#if defined(__x86_64__)
__attribute__((target("ssse3"))) void Expand3To4WordsShuffle(const BYTE* pbIn, DWORD n, DWORD* pdwOut, int shift,
                                                             DWORD mask) {
  const __m128i order = shift == 0 ? _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1)
                                   : _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
  const __m128i keep = _mm_set1_epi32(int(mask));
  DWORD k = 0;
  // 16 bytes are read for 4 pixels (12 bytes): stop while 6 pixels remain.
  for (; k + 6 <= n; k += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pbIn + 3 * size_t(k)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pdwOut + k), _mm_and_si128(_mm_shuffle_epi8(v, order), keep));
  }
  Expand3To4Words(pbIn + 3 * size_t(k), n - k, pdwOut + k, shift, mask);
}
#endif

// The ink of expanded words [from, n), from a multiple of kInkGroup (see
// BExpandPixelsFindingInk); whether there is any.
bool FindInk(const DWORD* p, DWORD from, DWORD n, DWORD white, uint64_t* pqwInk) {
  constexpr DWORD kGroup = CRowFormatConverter::kInkGroup;
  bool any = false;
  for (DWORD x = from; x < n; x += kGroup) {
    DWORD other = 0;
    for (DWORD k = x; k < std::min(x + kGroup, n); ++k) other |= p[k] ^ white;
    if (other != 0) {
      pqwInk[x / kGroup / 64] |= 1ull << (x / kGroup % 64);
      any = true;
    }
  }
  return any;
}

#if defined(CVX_ROWSCAN_AVX2)
// How far ahead of the pixels at hand the expansion asks for the row's
// bytes.
constexpr size_t kExpandAhead = 4096;

// The row's groups of kInkGroup pixels from its start, each expanded by
// e.Group (which returns whether it holds ink) while E::kReach pixels are
// left from its start, their ink bits set in pqwInk; *pAny: whether any had
// ink. Returns the first pixel not taken. A group of white whose bit in
// pqwOutInk (null: all) is clear is white in pdwOut already, and is not
// stored.
template <class E>
CVX_SCAN_INLINE DWORD ExpandGroupsFindingInk(const E& e, const BYTE* pbIn, DWORD n, DWORD* pdwOut, uint64_t* pqwInk,
                                             const uint64_t* pqwOutInk, bool* pAny) {
  static_assert(CRowFormatConverter::kInkGroup == 32);
  DWORD k = 0;
  uint64_t any = 0;
  // A word of ink bits takes 64 groups.
  while (k + E::kReach <= n) {
    uint64_t bits = 0;
    const uint64_t stored = pqwOutInk != nullptr ? pqwOutInk[k / 32 / 64] : ~0ull;
    for (DWORD b = 0; b < 64 && k + E::kReach <= n; ++b, k += 32) {
      // Rows come from main memory: the bytes some way ahead are asked for
      // early (the processor's own look-ahead leaves the loop waiting).
      __builtin_prefetch(pbIn + 3 * size_t(k) + kExpandAhead, 0, 3);
      bits |= uint64_t(e.Group(pbIn, pdwOut, k, (stored >> b & 1) != 0)) << b;
    }
    pqwInk[(k - 1) / 32 / 64] |= bits;
    any |= bits;
  }
  *pAny = any != 0;
  return k;
}

// Eight pixels at a time: each half of a 32-byte vector takes the twelve
// bytes of four pixels and shuffles them as above.
struct EXPAND8 {
  __m256i order, halves, keep;
  __attribute__((target("avx2"))) EXPAND8(int shift, DWORD mask) {
    order = shift == 0 ? _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                          -1, 6, 7, 8, -1, 9, 10, 11, -1)
                       : _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4,
                                          5, -1, 6, 7, 8, -1, 9, 10, 11);
    halves = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
    keep = _mm256_set1_epi32(int(mask));
  }
  // The words of pixels [k, k + 8); reads 32 bytes.
  __attribute__((target("avx2"))) __m256i Words(const BYTE* pbIn, DWORD k) const {
    const __m256i v = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pbIn + 3 * size_t(k))), halves);
    return _mm256_and_si256(_mm256_shuffle_epi8(v, order), keep);
  }
  // Stores and returns the words of pixels [k, k + 8).
  __attribute__((target("avx2"))) __m256i Put(const BYTE* pbIn, DWORD* pdwOut, DWORD k) const {
    const __m256i words = Words(pbIn, k);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pdwOut + k), words);
    return words;
  }
  // Stores the words of pixels [k, k + 32), unless they are white and
  // pdwOut holds white there already (`stored` false), and returns whether
  // one is not paper white (the mask): the words of paper white have every
  // bit of the mask set and no other does, so the group is white where the
  // AND of its words is. Reads bytes up to 3 k + 104, within a row of
  // kReach pixels.
  static constexpr DWORD kReach = 35;
  __attribute__((target("avx2"))) bool Group(const BYTE* pbIn, DWORD* pdwOut, DWORD k, bool stored) const {
    const __m256i w[4] = {Words(pbIn, k), Words(pbIn, k + 8), Words(pbIn, k + 16), Words(pbIn, k + 24)};
    const __m256i all = _mm256_and_si256(_mm256_and_si256(w[0], w[1]), _mm256_and_si256(w[2], w[3]));
    const bool ink = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(all, keep))) != 0xFF;
    if (ink || stored)
      for (DWORD i = 0; i < 4; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(pdwOut + k + 8 * i), w[i]);
    return ink;
  }
};

// 32 bytes are read for 8 pixels (24 bytes): stop while 11 pixels remain.
__attribute__((target("avx2"))) void Expand3To4WordsWide(const BYTE* pbIn, DWORD n, DWORD* pdwOut, int shift,
                                                         DWORD mask) {
  const EXPAND8 e(shift, mask);
  DWORD k = 0;
  for (; k + 11 <= n; k += 8) {
    if (k % 32 == 0) __builtin_prefetch(pbIn + 3 * size_t(k) + kExpandAhead, 0, 3);
    e.Put(pbIn, pdwOut, k);
  }
  Expand3To4WordsShuffle(pbIn + 3 * size_t(k), n - k, pdwOut + k, shift, mask);
}

// Expand3To4WordsWide finding the ink of each group of 32 pixels as they are
// stored (EXPAND8::Group).
__attribute__((target("avx2"), flatten)) bool Expand3To4WordsWideFindingInk(const BYTE* pbIn, DWORD n, DWORD* pdwOut,
                                                                   int shift, DWORD mask, uint64_t* pqwInk,
                                                                   const uint64_t* pqwOutInk) {
  const EXPAND8 e(shift, mask);
  bool any;
  DWORD k = ExpandGroupsFindingInk(e, pbIn, n, pdwOut, pqwInk, pqwOutInk, &any);
  const DWORD from = k;
  for (; k + 11 <= n; k += 8) e.Put(pbIn, pdwOut, k);
  Expand3To4WordsShuffle(pbIn + 3 * size_t(k), n - k, pdwOut + k, shift, mask);
  return FindInk(pdwOut, from, n, mask, pqwInk) || any;
}

// Where the processor permutes bytes across a 64-byte vector (AVX-512 VBMI):
// sixteen pixels at a time, their 48 bytes read by one load and laid out as
// words by one permute that leaves the byte outside the pixel clear. The
// rest of the row goes as above.
#define CVX_BYTE_VECTORS_TARGET CVX_MASK_VECTORS_TARGET ",avx512vbmi"

bool HasByteVectors() {
  static const bool s_f = rowscan::HasMaskVectors() && __builtin_cpu_supports("avx512vbmi");
  return s_f;
}

// The byte of the input each byte of sixteen words takes, for shift 0 and
// for shift 8 (a byte of the word that is cleared takes any).
struct alignas(64) EXPANDORDER {
  BYTE at[2][64];
};
constexpr EXPANDORDER MakeExpandOrder() {
  EXPANDORDER o{};
  for (int p = 0; p < 16; ++p)
    for (int b = 0; b < 4; ++b) {
      o.at[0][4 * p + b] = BYTE(3 * p + std::min(b, 2));
      o.at[1][4 * p + b] = BYTE(3 * p + std::max(b - 1, 0));
    }
  return o;
}
constexpr EXPANDORDER kExpandOrder = MakeExpandOrder();

struct EXPAND16 {
  __m512i order, keep;
  __mmask64 bytes;
  __attribute__((target(CVX_BYTE_VECTORS_TARGET))) EXPAND16(int shift, DWORD mask) {
    order = _mm512_load_si512(kExpandOrder.at[shift == 0 ? 0 : 1]);
    // The byte each word leaves clear: the top one, or the lowest.
    bytes = shift == 0 ? 0x7777777777777777ull : 0xEEEEEEEEEEEEEEEEull;
    keep = _mm512_set1_epi32(int(mask));
  }
  // The words of pixels [k, k + 16); reads 64 bytes.
  __attribute__((target(CVX_BYTE_VECTORS_TARGET))) __m512i Words(const BYTE* pbIn, DWORD k) const {
    const __m512i v = _mm512_loadu_si512(pbIn + 3 * size_t(k));
    return _mm512_and_si512(_mm512_maskz_permutexvar_epi8(bytes, order, v), keep);
  }
  __attribute__((target(CVX_BYTE_VECTORS_TARGET))) void Put(const BYTE* pbIn, DWORD* pdwOut, DWORD k) const {
    _mm512_storeu_si512(pdwOut + k, Words(pbIn, k));
  }
  // EXPAND8::Group for this road; reads bytes up to 3 k + 112.
  static constexpr DWORD kReach = 38;
  __attribute__((target(CVX_BYTE_VECTORS_TARGET))) bool Group(const BYTE* pbIn, DWORD* pdwOut, DWORD k,
                                                              bool stored) const {
    const __m512i low = Words(pbIn, k), high = Words(pbIn, k + 16);
    const bool ink = _mm512_cmpneq_epi32_mask(_mm512_and_si512(low, high), keep) != 0;
    if (ink || stored) {
      _mm512_storeu_si512(pdwOut + k, low);
      _mm512_storeu_si512(pdwOut + k + 16, high);
    }
    return ink;
  }
};

// 64 bytes are read for 16 pixels (48 bytes): stop while 22 pixels remain.
__attribute__((target(CVX_BYTE_VECTORS_TARGET))) void Expand3To4WordsBytes(const BYTE* pbIn, DWORD n, DWORD* pdwOut,
                                                                      int shift, DWORD mask) {
  const EXPAND16 e(shift, mask);
  DWORD k = 0;
  for (; k + 22 <= n; k += 16) {
    if (k % 32 == 0) __builtin_prefetch(pbIn + 3 * size_t(k) + kExpandAhead, 0, 3);
    e.Put(pbIn, pdwOut, k);
  }
  Expand3To4WordsWide(pbIn + 3 * size_t(k), n - k, pdwOut + k, shift, mask);
}

// Expand3To4WordsBytes finding the ink of each group of 32 pixels
// (EXPAND16::Group).
__attribute__((target(CVX_BYTE_VECTORS_TARGET), flatten)) bool Expand3To4WordsBytesFindingInk(const BYTE* pbIn, DWORD n,
                                                                                DWORD* pdwOut, int shift, DWORD mask,
                                                                                uint64_t* pqwInk,
                                                                                const uint64_t* pqwOutInk) {
  const EXPAND16 e(shift, mask);
  bool any;
  const DWORD k = ExpandGroupsFindingInk(e, pbIn, n, pdwOut, pqwInk, pqwOutInk, &any);
  Expand3To4WordsBytes(pbIn + 3 * size_t(k), n - k, pdwOut + k, shift, mask);
  return FindInk(pdwOut, k, n, mask, pqwInk) || any;
}
#endif

}  // namespace

void CRowFormatConverter::VExpandPixels(const BYTE* pbIn, DWORD n, DWORD* pdwOut, int shift, DWORD mask) {
#if defined(CVX_ROWSCAN_AVX2)
  if (HasByteVectors()) return Expand3To4WordsBytes(pbIn, n, pdwOut, shift, mask);
  if (rowscan::HasWideVectors()) return Expand3To4WordsWide(pbIn, n, pdwOut, shift, mask);
#endif
#if defined(__x86_64__)
  static const bool s_fShuffle = __builtin_cpu_supports("ssse3");
  if (s_fShuffle) return Expand3To4WordsShuffle(pbIn, n, pdwOut, shift, mask);
#endif
  Expand3To4Words(pbIn, n, pdwOut, shift, mask);
}

bool CRowFormatConverter::BExpandPixelsFindingInk(const BYTE* pbIn, DWORD n, DWORD* pdwOut, int shift, DWORD mask,
                                                  uint64_t* pqwInk, const uint64_t* pqwOutInk) {
#if defined(CVX_ROWSCAN_AVX2)
  if (HasByteVectors()) return Expand3To4WordsBytesFindingInk(pbIn, n, pdwOut, shift, mask, pqwInk, pqwOutInk);
  if (rowscan::HasWideVectors())
    return Expand3To4WordsWideFindingInk(pbIn, n, pdwOut, shift, mask, pqwInk, pqwOutInk);
#else
  (void)pqwOutInk;
#endif
  VExpandPixels(pbIn, n, pdwOut, shift, mask);
  return FindInk(pdwOut, 0, n, mask, pqwInk);
}

void CRowFormatConverter::VConvertBgrToBgrx(const BYTE* pbIn, DWORD cbPixel, DWORD n, DWORD* pdwOut) {
  if (cbPixel == 4) {
    for (DWORD k = 0; k < n; ++k) pdwOut[k] = LoadWord(pbIn + 4 * k) & 0x00FFFFFF;
  } else {
    VExpandPixels(pbIn, n, pdwOut, 0, 0x00FFFFFF);
  }
}

void CRowFormatConverter::VConvertRgbToXrgb(const BYTE* pbIn, DWORD cbPixel, DWORD n, DWORD* pdwOut) {
  if (cbPixel == 4) {
    for (DWORD k = 0; k < n; ++k) pdwOut[k] = LoadWord(pbIn + 4 * k) & 0xFFFFFF00;
  } else {
    VExpandPixels(pbIn, n, pdwOut, 8, 0xFFFFFF00);
  }
}

void CRowFormatConverter::VCopyFourChannel(const BYTE* pbIn, DWORD, DWORD n, DWORD* pdwOut) {
  if (n != 0) std::memcpy(pdwOut, pbIn, size_t(n) * 4);
}

namespace {

const CRowFormatConverter::ROW g_aConversions[] = {
    {&g_fmtBGR, &g_fmtBGRX, &CRowFormatConverter::VConvertBgrToBgrx, 0x00FFFFFF},
    {&g_fmtRGB, &g_fmtXRGB, &CRowFormatConverter::VConvertRgbToXrgb, 0xFFFFFF00},
    {&g_fmtBGRX, &g_fmtBGRX, &CRowFormatConverter::VConvertBgrToBgrx, 0x00FFFFFF},
    {&g_fmtXRGB, &g_fmtXRGB, &CRowFormatConverter::VConvertRgbToXrgb, 0xFFFFFF00},
    {&g_fmtCMYK, &g_fmtCMYK, &CRowFormatConverter::VCopyFourChannel, 0},
    {&g_fmtKCMY, &g_fmtKCMY, &CRowFormatConverter::VCopyFourChannel, 0},
};

}  // namespace

BOOL CRowFormatConverter::BInit(const CPixelFormatDesc& fmtIn, DWORD cPixels, const CFilterParams*) {
  m_pRow = nullptr;
  for (const ROW& row : g_aConversions) {
    if (row.pfmtIn->BEquals(fmtIn)) {
      m_pRow = &row;
      break;
    }
  }
  if (m_pRow == nullptr) return FALSE;
  m_cPixels = cPixels;
  return TRUE;
}

DWORD CRowFormatConverter::DWInputRowBytes() const {
  return m_pRow == nullptr ? 0 : m_pRow->pfmtIn->DWBitsPerPixel() / 8 * m_cPixels;
}

DWORD CRowFormatConverter::DWOutputRowBytes() const {
  return m_pRow == nullptr ? 0 : m_pRow->pfmtWork->DWBitsPerPixel() * m_cPixels / 8;
}

void CRowFormatConverter::VGetOutputFormat(CPixelFormatDesc& fmt) const {
  if (m_pRow != nullptr) fmt = *m_pRow->pfmtWork;
}

void CRowFormatConverter::VConvert(const BYTE* pbIn, DWORD* pdwOut) const {
  if (m_pRow == nullptr) return;
  m_pRow->pfnConvert(pbIn, m_pRow->pfmtIn->DWBitsPerPixel() / 8, m_cPixels, pdwOut);
}

void CRowFormatConverter::VConvert(const BYTE* pbIn, DWORD cbIn, DWORD* pdwOut) const {
  if (m_pRow == nullptr) return;
  const DWORD cbPixel = m_pRow->pfmtIn->DWBitsPerPixel() / 8;
  DWORD n = cbIn / cbPixel;
  if (n > m_cPixels || pbIn == nullptr) n = pbIn == nullptr ? 0 : m_cPixels;
  m_pRow->pfnConvert(pbIn, cbPixel, n, pdwOut);
  for (DWORD k = n; k < m_cPixels; ++k) pdwOut[k] = m_pRow->dwWhite;
}

// ---------------------------------------------------------------- pixel types

int CPixelFormat::IBitsPerPixel(BYTE bType) {
  switch (bType) {
    case PIXTYPE_1BPP:
    case PIXTYPE_PLANES3:
    case PIXTYPE_PLANES4:
      return 1;
    case PIXTYPE_4BPP:
      return 4;
    case PIXTYPE_8BPP:
    case PIXTYPE_GREY8:
      return 8;
    case PIXTYPE_16BPP:
      return 16;
    case PIXTYPE_24BPP:
    case PIXTYPE_RGB24:
      return 24;
    case PIXTYPE_32BPP:
      return 32;
    default:
      return 0;
  }
}

CPixelConverter::CPixelConverter(BYTE bSourceType, CColorContext* pContext)
    : bSourceType(bSourceType), pContext(pContext) {}

CPixelConverter::CPixelConverter(BYTE bSourceType, const DWORD* pPalette, DWORD cPalette)
    : bSourceType(bSourceType), pPalette(pPalette), cPalette(pPalette != nullptr ? cPalette : 0) {}

CPixelConverter::CPixelConverter(BYTE bSourceType, CColorContext* pContext, XLATEOBJ* pxlo)
    : bSourceType(bSourceType), pContext(pContext), pxlo(pxlo) {}

namespace {

constexpr DWORD kWhite = 0xFFFFFF;

// Reads n pixels of one row, starting at pixel i0, as colours 0x00BBGGRR.
void ReadPixels(const CPixelConverter& cv, const ROWBLOCK& src, size_t iRow, DWORD i0, DWORD n, DWORD* pdw) {
  const LONGLONG off = (LONGLONG)src.lStride * (LONGLONG)iRow;
  const BYTE* pb = src.apbPlanes[0] != nullptr ? src.apbPlanes[0] + off : nullptr;
  auto palette = [&](DWORD index) { return index < cv.cPalette ? cv.pPalette[index] & 0xFFFFFF : kWhite; };
  switch (cv.bSourceType) {
    case PIXTYPE_1BPP:
      for (DWORD k = 0; k < n; ++k) {
        const DWORD i = i0 + k;
        pdw[k] = palette((pb[i >> 3] >> (7 - (i & 7))) & 1);
      }
      return;
    case PIXTYPE_4BPP:
      for (DWORD k = 0; k < n; ++k) {
        const DWORD i = i0 + k;
        pdw[k] = palette((i & 1) != 0 ? pb[i >> 1] & 0x0F : pb[i >> 1] >> 4);
      }
      return;
    case PIXTYPE_8BPP:
      for (DWORD k = 0; k < n; ++k) pdw[k] = palette(pb[i0 + k]);
      return;
    case PIXTYPE_16BPP:
      for (DWORD k = 0; k < n; ++k) {
        const BYTE* p = pb + 2 * size_t(i0 + k);
        pdw[k] = XLATEOBJ_iXlate(cv.pxlo, ULONG(p[0] | p[1] << 8));
      }
      return;
    case PIXTYPE_24BPP:
      for (DWORD k = 0; k < n; ++k) {
        const BYTE* p = pb + 3 * size_t(i0 + k);
        pdw[k] = DWORD(p[2]) | DWORD(p[1]) << 8 | DWORD(p[0]) << 16;
      }
      return;
    case PIXTYPE_32BPP:
      for (DWORD k = 0; k < n; ++k) {
        const BYTE* p = pb + 4 * size_t(i0 + k);
        pdw[k] = XLATEOBJ_iXlate(cv.pxlo, ULONG(p[0] | p[1] << 8 | p[2] << 16 | DWORD(p[3]) << 24));
      }
      return;
    case PIXTYPE_RGB24:
      for (DWORD k = 0; k < n; ++k) {
        const BYTE* p = pb + 3 * size_t(i0 + k);
        pdw[k] = DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16;
      }
      return;
    case PIXTYPE_GREY8:
      for (DWORD k = 0; k < n; ++k) pdw[k] = DWORD(pb[i0 + k]) * 0x010101u;
      return;
    case PIXTYPE_PLANES3: {
      const BYTE* r = pb;
      const BYTE* g = src.cPlanes > 1 && src.apbPlanes[1] != nullptr ? src.apbPlanes[1] + off : nullptr;
      const BYTE* b = src.cPlanes > 2 && src.apbPlanes[2] != nullptr ? src.apbPlanes[2] + off : nullptr;
      for (DWORD k = 0; k < n; ++k) {
        const DWORD i = i0 + k;
        const int shift = 7 - int(i & 7);
        DWORD c = 0;
        if ((r[i >> 3] >> shift) & 1) c |= 0x0000FF;
        if (g != nullptr && ((g[i >> 3] >> shift) & 1)) c |= 0x00FF00;
        if (b != nullptr && ((b[i >> 3] >> shift) & 1)) c |= 0xFF0000;
        pdw[k] = c;
      }
      return;
    }
    default:
      for (DWORD k = 0; k < n; ++k) pdw[k] = kWhite;
      return;
  }
}

// Writes n colours at pixel i0 of a row of the target type.
void WritePixels(BYTE bType, BYTE* pb, DWORD i0, DWORD n, const DWORD* pdw) {
  switch (bType) {
    case PIXTYPE_24BPP:
      for (DWORD k = 0; k < n; ++k) {
        BYTE* p = pb + 3 * size_t(i0 + k);
        p[0] = BYTE(pdw[k] >> 16);
        p[1] = BYTE(pdw[k] >> 8);
        p[2] = BYTE(pdw[k]);
      }
      return;
    case PIXTYPE_32BPP:
      for (DWORD k = 0; k < n; ++k) {
        BYTE* p = pb + 4 * size_t(i0 + k);
        p[0] = BYTE(pdw[k]);
        p[1] = BYTE(pdw[k] >> 8);
        p[2] = BYTE(pdw[k] >> 16);
        p[3] = BYTE(pdw[k] >> 24);
      }
      return;
    case PIXTYPE_RGB24:
      for (DWORD k = 0; k < n; ++k) {
        BYTE* p = pb + 3 * size_t(i0 + k);
        p[0] = BYTE(pdw[k]);
        p[1] = BYTE(pdw[k] >> 8);
        p[2] = BYTE(pdw[k] >> 16);
      }
      return;
    case PIXTYPE_GREY8:
      for (DWORD k = 0; k < n; ++k) pb[i0 + k] = BYTE(pdw[k]);
      return;
    default:
      return;
  }
}

// The bytes of a colour 0x00BBGGRR in the order a pixel stores them (blue
// first or red first), as the low three bytes of a word read little-endian.
template <bool kBgr>
inline DWORD StoredBytes(DWORD c) {
  return kBgr ? DWORD(c >> 16 & 0xFF) | (c & 0xFF00) | DWORD(c & 0xFF) << 16 : c & 0xFFFFFF;
}

// Eight pixels of the stored bytes v, as three words (24 bytes): the words
// start at the pixel's first, third and second byte.
inline void SpreadPixel(DWORD v, uint64_t* pq) {
  if constexpr (std::endian::native == std::endian::little) {
    auto word = [](uint64_t x) { return x | x << 24 | x << 48; };
    pq[0] = word(v);
    pq[1] = word(v >> 16 | (v & 0xFFFF) << 8);
    pq[2] = word(v >> 8 | (v & 0xFF) << 16);
  } else {
    const BYTE ab3[3] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16)};
    BYTE ab[24];
    for (int i = 0; i < 24; i += 3) std::memcpy(ab + i, ab3, 3);
    std::memcpy(pq, ab, 24);
  }
}

// The colour of a three-byte pixel through the context's table, keeping
// the last colour looked up and the one before it: text alternates between
// two colours. Sets *pfOther when the colour is the one before the last
// (the two swap).
struct LOOKUP {
  const CColorContext* pContext;
  BOOL& fLast;
  DWORD& dwLastIn;
  DWORD& dwLastOut;
  BOOL fOther = FALSE;
  DWORD dwOtherIn = 0, dwOtherOut = 0;

  // FALSE when dw is the last colour (nothing changes).
  BOOL BTake(DWORD dw, BOOL* pfOther) {
    *pfOther = FALSE;
    if (fLast && dw == dwLastIn) return FALSE;
    DWORD x = dw;
    if (fOther && dw == dwOtherIn) {
      x = dwOtherOut;
      *pfOther = TRUE;
    } else if (pContext != nullptr) {
      pContext->VConvertTableColor(&x);
    }
    fOther = fLast;
    dwOtherIn = dwLastIn;
    dwOtherOut = dwLastOut;
    dwLastIn = dw;
    dwLastOut = x;
    fLast = TRUE;
    return TRUE;
  }
};

// Converts n pixels of three bytes (24BPP: blue first; RGB24: red first)
// into n pixels of three bytes in the target's order, each through the
// context's table. A pixel equal to the one before it takes the same output:
// a run of one colour (the white between the glyphs of a line of text) is
// compared and written eight pixels at a time once it is 32 long. The output
// may be the input itself.
template <bool kInBgr, bool kOutBgr>
void ConvertThreeBytePixels(const CColorContext* pContext, const BYTE* pbIn, BYTE* pbOut, DWORD n, BOOL& fLast,
                            DWORD& dwLastIn, DWORD& dwLastOut) {
  LOOKUP look{pContext, fLast, dwLastIn, dwLastOut};
  DWORD k = 0;
  while (k < n) {
    BYTE abIn[3];
    std::memcpy(abIn, pbIn + 3 * size_t(k), 3);
    const DWORD dw = kInBgr ? DWORD(abIn[2]) | DWORD(abIn[1]) << 8 | DWORD(abIn[0]) << 16
                            : DWORD(abIn[0]) | DWORD(abIn[1]) << 8 | DWORD(abIn[2]) << 16;
    BOOL fSwapped;
    look.BTake(dw, &fSwapped);
    const BYTE abOut[3] = {BYTE(kOutBgr ? dwLastOut >> 16 : dwLastOut), BYTE(dwLastOut >> 8),
                           BYTE(kOutBgr ? dwLastOut : dwLastOut >> 16)};
    std::memcpy(pbOut + 3 * size_t(k), abOut, 3);
    auto same = [&](DWORD i) {
      const BYTE* pb = pbIn + 3 * size_t(i);
      return pb[0] == abIn[0] && pb[1] == abIn[1] && pb[2] == abIn[2];
    };
    DWORD j = k + 1;
    for (const DWORD jShort = std::min(n, k + 32); j < jShort && same(j); ++j)
      std::memcpy(pbOut + 3 * size_t(j), abOut, 3);
    if (j == k + 32 && j < n) {
      uint64_t aqIn[3], aqOut[3];
      SpreadPixel(StoredBytes<kInBgr>(dw), aqIn);
      SpreadPixel(StoredBytes<kOutBgr>(dwLastOut), aqOut);
      for (; j + 8 <= n; j += 8) {
        uint64_t aq[3];
        std::memcpy(aq, pbIn + 3 * size_t(j), 24);
        if (aq[0] != aqIn[0] || aq[1] != aqIn[1] || aq[2] != aqIn[2]) break;
        std::memcpy(pbOut + 3 * size_t(j), aqOut, 24);
      }
      for (; j < n && same(j); ++j) std::memcpy(pbOut + 3 * size_t(j), abOut, 3);
    }
    k = j;
  }
}

#if defined(__SSE2__)
// ConvertThreeBytePixels with each run of one colour measured a vector at a
// time, however short: a vector of the run's input pixels is compared with
// the input and one of its output pixels written over the output, which
// the runs after it overwrite where it reaches past the run. The vectors of
// the last colour and the one before it are kept, as their colours are; a
// stretch of black and white alone, which the table keeps, is copied.
// The output must not overlap the input. (Always inlined, as the row scans
// are: see rowscan.h on -Wpsabi.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <class V, bool kInBgr, bool kOutBgr>
CVX_SCAN_INLINE void ConvertThreeByteRunsV(const CColorContext* pContext, const BYTE* pbIn, BYTE* pbOut, DWORD n,
                                           BOOL& fLast, DWORD& dwLastIn, DWORD& dwLastOut) {
  using T = typename V::T;
  constexpr DWORD kWhole = V::kBytes / 3;        // pixels a vector holds whole
  constexpr DWORD kReach = (V::kBytes + 2) / 3;  // pixels a vector reaches into
  // the bits of a vector's whole pixels, and of the first two bytes of each
  constexpr unsigned kWholeBits = (1u << (3 * kWhole)) - 1;
  constexpr unsigned kPairBits = kWholeBits & (0x36DB6DB6u >> 1);  // bits 3i and 3i + 1
  LOOKUP look{pContext, fLast, dwLastIn, dwLastOut};
  // Black and white that the table keeps as they are (most of a page of
  // text) are their own output in either order: a vector of nothing else
  // is copied.
  DWORD dwBlack = 0, dwWhite = 0xFFFFFF;
  if (pContext != nullptr) {
    pContext->VConvertTableColor(&dwBlack);
    pContext->VConvertTableColor(&dwWhite);
  }
  const bool fBlackWhite = dwBlack == 0 && dwWhite == 0xFFFFFF;
  const T vOnes = V::Splat(BYTE(0xFF)), vZeros = V::Splat(BYTE(0));
  T vIn{}, vOut{}, vOtherIn{}, vOtherOut{};
  bool fVectors = false, fOtherVectors = false;
  DWORD k = 0;
  while (k < n) {
    const BYTE* pb = pbIn + 3 * size_t(k);
    const DWORD dw = kInBgr ? DWORD(pb[2]) | DWORD(pb[1]) << 8 | DWORD(pb[0]) << 16
                            : DWORD(pb[0]) | DWORD(pb[1]) << 8 | DWORD(pb[2]) << 16;
    if (fBlackWhite && (dw == 0 || dw == 0xFFFFFF) && k + kReach <= n) {
      const DWORD k0 = k;
      for (; k + kReach <= n; k += kWhole) {
        const T v = V::Load(pbIn + 3 * size_t(k));
        const unsigned ones = V::Bits(V::Same(v, vOnes, BYTE{})), zeros = V::Bits(V::Same(v, vZeros, BYTE{}));
        // every byte 0 or 255, and the three of each pixel alike
        if (((ones | zeros) & kWholeBits) != kWholeBits || ((ones ^ (ones >> 1)) & kPairBits) != 0) break;
        V::Store(pbOut + 3 * size_t(k), v);
      }
      if (k != k0) continue;
    }
    BOOL fSwapped;
    if (look.BTake(dw, &fSwapped)) {
      std::swap(vIn, vOtherIn);
      std::swap(vOut, vOtherOut);
      std::swap(fVectors, fOtherVectors);
      if (!fSwapped) fVectors = false;
    }
    if (k + kReach > n) break;
    if (!fVectors) {
      // (the fourth word repeats the first: 24 bytes are eight pixels)
      uint64_t aqIn[4], aqOut[4];
      SpreadPixel(StoredBytes<kInBgr>(dw), aqIn);
      SpreadPixel(StoredBytes<kOutBgr>(dwLastOut), aqOut);
      aqIn[3] = aqIn[0];
      aqOut[3] = aqOut[0];
      vIn = V::Load(aqIn);
      vOut = V::Load(aqOut);
      fVectors = true;
    }
    for (;;) {
      const unsigned m = V::Bits(V::Same(V::Load(pbIn + 3 * size_t(k)), vIn, BYTE{}));
      V::Store(pbOut + 3 * size_t(k), vOut);
      if (m != V::kAll) {
        k += DWORD(std::countr_zero(~m)) / 3;
        break;
      }
      k += kWhole;
      if (k + kReach > n) break;
    }
  }
  // the last pixels, which a vector would reach past
  if (k < n) ConvertThreeBytePixels<kInBgr, kOutBgr>(pContext, pbIn + 3 * size_t(k), pbOut + 3 * size_t(k), n - k,
                                                     fLast, dwLastIn, dwLastOut);
}

#pragma GCC diagnostic pop

template <bool kInBgr, bool kOutBgr>
void ConvertThreeByteRunsNarrow(const CColorContext* pContext, const BYTE* pbIn, BYTE* pbOut, DWORD n, BOOL& fLast,
                                DWORD& dwLastIn, DWORD& dwLastOut) {
  ConvertThreeByteRunsV<rowscan::V16, kInBgr, kOutBgr>(pContext, pbIn, pbOut, n, fLast, dwLastIn, dwLastOut);
}

#if defined(CVX_ROWSCAN_AVX2)
template <bool kInBgr, bool kOutBgr>
__attribute__((target("avx2"), flatten)) void ConvertThreeByteRunsWide(const CColorContext* pContext,
                                                                       const BYTE* pbIn, BYTE* pbOut, DWORD n,
                                                                       BOOL& fLast, DWORD& dwLastIn,
                                                                       DWORD& dwLastOut) {
  ConvertThreeByteRunsV<rowscan::V32, kInBgr, kOutBgr>(pContext, pbIn, pbOut, n, fLast, dwLastIn, dwLastOut);
}
#endif
#endif

using PFNTHREE = void (*)(const CColorContext*, const BYTE*, BYTE*, DWORD, BOOL&, DWORD&, DWORD&);

// The three-byte conversion of the pair of orders: a vector at a time where
// the output is apart from the input.
template <bool kInBgr, bool kOutBgr>
PFNTHREE PfnThreeBytes(bool fApart) {
#if defined(__SSE2__)
  if (fApart) {
#if defined(CVX_ROWSCAN_AVX2)
    if (rowscan::HasWideVectors()) return ConvertThreeByteRunsWide<kInBgr, kOutBgr>;
#endif
    return ConvertThreeByteRunsNarrow<kInBgr, kOutBgr>;
  }
#endif
  (void)fApart;
  return ConvertThreeBytePixels<kInBgr, kOutBgr>;
}

}  // namespace

void CPixelConverter::VConvertRows(ROWBLOCK* pDest, const ROWBLOCK* pSource, DWORD cPixels) const {
  if (pDest == nullptr || pSource == nullptr || pDest->apbPlanes[0] == nullptr) return;
  const BOOL fIndexed = bSourceType == PIXTYPE_1BPP || bSourceType == PIXTYPE_4BPP || bSourceType == PIXTYPE_8BPP;
  if (pSource->apbPlanes[0] == nullptr && CPixelFormat::IBitsPerPixel(bSourceType) != 0 &&
      bSourceType != PIXTYPE_PLANES4)
    return;
  if (fIndexed && pPalette == nullptr && cPalette != 0) return;
  DWORD adw[256];
  // The table gives a colour the same value each time, so a run of one
  // colour (most of a page is white) is looked up once.
  BOOL fLast = FALSE;
  DWORD dwLastIn = 0, dwLastOut = 0;
  // Each pixel converts on its own, so a stretch of a row equal to the same
  // stretch of the row before it converts to the same output: that output
  // is copied. Only for one plane read and written top-down in separate
  // memory (a conversion in place overwrites the rows compared).
  const int iInBits = bSourceType == PIXTYPE_PLANES3 || bSourceType == PIXTYPE_PLANES4
                          ? 0
                          : CPixelFormat::IBitsPerPixel(bSourceType);
  const size_t cbIn = (size_t(cPixels) * size_t(iInBits) + 7) / 8;
  const BOOL fWritten = bTargetType == PIXTYPE_24BPP || bTargetType == PIXTYPE_32BPP ||
                        bTargetType == PIXTYPE_RGB24 || bTargetType == PIXTYPE_GREY8;
  const size_t cbOut = fWritten ? size_t(cPixels) * size_t(ITargetBits()) / 8 : 0;
  BOOL fRepeat = iInBits != 0 && cbOut != 0 && pSource->apbPlanes[0] != nullptr && pSource->cRows > 1 &&
                 pSource->lStride > 0 && pDest->lStride > 0 && size_t(pSource->lStride) >= cbIn &&
                 size_t(pDest->lStride) >= cbOut;
  if (fRepeat) {
    const BYTE* pbIn0 = pSource->apbPlanes[0];
    const BYTE* pbInEnd = pbIn0 + size_t(pSource->lStride) * (pSource->cRows - 1) + cbIn;
    const BYTE* pbOut0 = pDest->apbPlanes[0];
    const BYTE* pbOutEnd = pbOut0 + size_t(pDest->lStride) * (pSource->cRows - 1) + cbOut;
    fRepeat = pbOutEnd <= pbIn0 || pbInEnd <= pbOut0;
  }
  // three bytes a pixel in and out: converted run by run, a vector at a
  // time where an output row is apart from its input row
  PFNTHREE pfnThree = nullptr, pfnThreeApart = nullptr;
  if (bSourceType == PIXTYPE_24BPP && bTargetType == PIXTYPE_24BPP) {
    pfnThree = PfnThreeBytes<true, true>(false);
    pfnThreeApart = PfnThreeBytes<true, true>(true);
  } else if (bSourceType == PIXTYPE_24BPP && bTargetType == PIXTYPE_RGB24) {
    pfnThree = PfnThreeBytes<true, false>(false);
    pfnThreeApart = PfnThreeBytes<true, false>(true);
  } else if (bSourceType == PIXTYPE_RGB24 && bTargetType == PIXTYPE_24BPP) {
    pfnThree = PfnThreeBytes<false, true>(false);
    pfnThreeApart = PfnThreeBytes<false, true>(true);
  } else if (bSourceType == PIXTYPE_RGB24 && bTargetType == PIXTYPE_RGB24) {
    pfnThree = PfnThreeBytes<false, false>(false);
    pfnThreeApart = PfnThreeBytes<false, false>(true);
  }
  for (size_t iRow = 0; iRow < pSource->cRows; ++iRow) {
    BYTE* pbOut = pDest->apbPlanes[0] + (LONGLONG)pDest->lStride * (LONGLONG)iRow;
    const BYTE* pbIn = fRepeat ? pSource->apbPlanes[0] + size_t(pSource->lStride) * iRow : nullptr;
    if (fRepeat && iRow > 0 && std::memcmp(pbIn, pbIn - pSource->lStride, cbIn) == 0) {
      std::memcpy(pbOut, pbOut - pDest->lStride, cbOut);
      continue;
    }
    for (DWORD i0 = 0; i0 < cPixels; i0 += 256) {
      const DWORD n = cPixels - i0 < 256 ? cPixels - i0 : 256;
      if (fRepeat && iRow > 0) {
        // (256 pixels start on a byte at any depth)
        const size_t b0 = size_t(i0) * size_t(iInBits) / 8;
        const size_t b1 = std::min(cbIn, (size_t(i0 + n) * size_t(iInBits) + 7) / 8);
        if (std::memcmp(pbIn + b0, pbIn + b0 - pSource->lStride, b1 - b0) == 0) {
          const size_t o0 = size_t(i0) * size_t(ITargetBits()) / 8, o1 = size_t(i0 + n) * size_t(ITargetBits()) / 8;
          std::memcpy(pbOut + o0, pbOut + o0 - pDest->lStride, o1 - o0);
          continue;
        }
      }
      if (pfnThree != nullptr) {
        const BYTE* pbRowIn = pSource->apbPlanes[0] + (LONGLONG)pSource->lStride * (LONGLONG)iRow;
        const bool fApart = pbOut + 3 * size_t(cPixels) <= pbRowIn || pbRowIn + 3 * size_t(cPixels) <= pbOut;
        (fApart ? pfnThreeApart : pfnThree)(pContext, pbRowIn + 3 * size_t(i0), pbOut + 3 * size_t(i0), n, fLast,
                                            dwLastIn, dwLastOut);
        continue;
      }
      ReadPixels(*this, *pSource, iRow, i0, n, adw);
      if (pContext != nullptr)
        for (DWORD k = 0; k < n; ++k) {
          if (fLast && adw[k] == dwLastIn) {
            adw[k] = dwLastOut;
            continue;
          }
          dwLastIn = adw[k];
          pContext->VConvertTableColor(&adw[k]);
          dwLastOut = adw[k];
          fLast = TRUE;
        }
      WritePixels(bTargetType, pbOut, i0, n, adw);
    }
  }
}
