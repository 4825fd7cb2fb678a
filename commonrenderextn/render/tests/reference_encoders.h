// The row compressors, the CVA2 encoder and the block merge as they were
// before they were rewritten for speed, kept verbatim as the reference that
// the rewritten code must match byte for byte.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "commonrenderextn/imaging/pixelformat.h"
#include "commonrenderextn/render/rowcompress.h"

namespace reference {

inline BYTE* PutExtension(BYTE* o, DWORD v) {
  while (v >= 255) {
    *o++ = 255;
    v -= 255;
  }
  *o++ = BYTE(v);
  return o;
}

// ---- method 1

inline INT ICompressRunLength(const BYTE* pbRow, DWORD n, BYTE* pbOut) {
  DWORD o = 0;
  DWORD i = 0;
  while (i < n) {
    if (o >= n) return INT(n + 1);
    const BYTE b = pbRow[i];
    DWORD run = 1;
    while (run < 256 && i + run < n && pbRow[i + run] == b) ++run;
    pbOut[o++] = BYTE(run - 1);
    pbOut[o++] = b;
    i += run;
  }
  return INT(o);
}

// ---- method 2

inline INT ICompressPackBits(const BYTE* pbRow, DWORD n, BYTE* pbOut) {
  DWORD end = n;
  while (end > 0 && pbRow[end - 1] == 0) --end;
  DWORD o = 0;
  DWORD i = 0;
  while (i < end) {
    if (i + 1 < end && pbRow[i] == pbRow[i + 1]) {
      DWORD run = 2;
      while (run < 128 && i + run < end && pbRow[i + run] == pbRow[i]) ++run;
      if (o + 2 >= n) return INT(n + 1);
      pbOut[o++] = BYTE(-INT(run - 1));
      pbOut[o++] = pbRow[i];
      i += run;
      continue;
    }
    // A literal ends in front of a byte that starts three equal bytes.
    DWORD len = 1;
    while (len < 128 && i + len < end) {
      const DWORD k = i + len;
      if (k + 2 < end && pbRow[k] == pbRow[k + 1] && pbRow[k] == pbRow[k + 2]) break;
      ++len;
    }
    if (o + 1 + len >= n) return INT(n + 1);
    pbOut[o++] = BYTE(len - 1);
    std::memcpy(pbOut + o, pbRow + i, len);
    o += len;
    i += len;
  }
  return INT(o);
}

// ---- method 3

inline INT ICompressDeltaRow(const BYTE* pbRow, DWORD n, BYTE* pbOut, const BYTE* pbSeed) {
  DWORD o = 0;
  DWORD i = 0;
  DWORD prevEnd = 0;
  for (;;) {
    while (i < n && pbRow[i] == pbSeed[i]) ++i;
    if (i >= n) break;
    const DWORD start = i;
    DWORD count = 0;
    while (count < 8 && i < n && pbRow[i] != pbSeed[i]) {
      ++i;
      ++count;
    }
    const DWORD offset = start - prevEnd;
    const DWORD extension = offset >= 31 ? (offset - 31) / 255 + 1 : 0;
    if (o + 1 + extension + count >= n) return INT(n + 1);
    pbOut[o++] = BYTE((count - 1) << 5 | std::min<DWORD>(offset, 31));
    if (offset >= 31) {
      DWORD v = offset - 31;
      while (v >= 255) {
        pbOut[o++] = 255;
        v -= 255;
      }
      pbOut[o++] = BYTE(v);
    }
    std::memcpy(pbOut + o, pbRow + start, count);
    o += count;
    prevEnd = i;
  }
  return INT(o);
}

constexpr DWORD kWhite10 = 0xFFFFFE;  // stored pixels keep bit 0 of blue clear

inline int Red(DWORD v) { return int((v >> 16) & 0xFF); }
inline int Green(DWORD v) { return int((v >> 8) & 0xFF); }
inline int Blue(DWORD v) { return int(v & 0xFF); }


inline BYTE* PutPixel(BYTE* o, DWORD v, DWORD seed) {
  const WORD delta = CAdaptiveCompressor::WPixelDelta(v, seed);
  if (delta != 0) {
    *o++ = BYTE(delta >> 8);
    *o++ = BYTE(delta);
  } else {
    *o++ = BYTE(v >> 17);
    *o++ = BYTE(v >> 9);
    *o++ = BYTE(v >> 1);
  }
  return o;
}

// Encodes row r (w >= 1 pixels) against seed row s; the scan handles the last
// pixel as a value that differs from its seed pixel and its left neighbour.
inline DWORD EncodeMethod10(const DWORD* r, const DWORD* s, DWORD w, BYTE* out) {
  BYTE* o = out;
  const DWORD last = w - 1;
  DWORD c = kWhite10;
  DWORD h = 0;
  while (h <= last) {
    DWORD l = h;
    while (l < last && r[l] == s[l]) ++l;
    const DWORD seed = l - h;
    const BYTE seedField = BYTE(std::min<DWORD>(seed, 3) << 3);
    if (l == last) {
      if (r[last] == s[last]) break;
      *o++ = seedField;
      if (seed >= 3) o = PutExtension(o, seed - 3);
      o = PutPixel(o, r[last], s[last]);
      break;
    }
    const DWORD p = r[l];
    const DWORD src = p == c ? 3 : p == s[l + 1] ? 2 : (l > 0 && p == r[l - 1]) ? 1 : 0;
    if (src == 0) c = p;
    DWORD k = l + 1;
    while (k < last && r[k] == p) ++k;
    if (k - l >= 2) {
      if (k == last && r[last] == p) k = last + 1;
      const DWORD len = k - l;
      *o++ = BYTE(0x80 | src << 5 | seedField | std::min<DWORD>(len - 2, 7));
      if (seed >= 3) o = PutExtension(o, seed - 3);
      if (src == 0) o = PutPixel(o, p, s[l]);
      if (len - 2 >= 7) o = PutExtension(o, len - 9);
    } else {
      k = l + 1;
      for (;;) {
        if (k == last) {
          k = last + 1;
          break;
        }
        if ((k + 1 < last && r[k] == r[k + 1]) || r[k] == s[k]) break;
        ++k;
      }
      const DWORD len = k - l;
      *o++ = BYTE(src << 5 | seedField | std::min<DWORD>(len - 1, 7));
      if (seed >= 3) o = PutExtension(o, seed - 3);
      DWORD x = l;
      if (src == 0) o = PutPixel(o, r[x], s[x]);
      ++x;
      const DWORD firstGroup = std::min<DWORD>(len, 8);
      for (DWORD t = 1; t < firstGroup; ++t, ++x) o = PutPixel(o, r[x], s[x]);
      if (len >= 8) {
        DWORD rem = len - 8;
        for (;;) {
          const DWORD b = std::min<DWORD>(rem, 255);
          *o++ = BYTE(b);
          for (DWORD t = 0; t < b; ++t, ++x) o = PutPixel(o, r[x], s[x]);
          rem -= b;
          if (b < 255) break;
        }
      }
    }
    h = k;
  }
  return DWORD(o - out);
}

// Byte positions of a layout's stream channels within a pixel word, in
// stream order (R, G, B or K, C, M, Y), and the layout's constants.
template <int NB, int S0, int S1, int S2, int S3, DWORD COLOUR_MASK, DWORD WHITE>
struct Layout {
  static constexpr DWORD kBytes = NB;
  static constexpr DWORD kColourMask = COLOUR_MASK;
  static constexpr DWORD kWhite = WHITE;
  static BYTE* Put(BYTE* o, DWORD p) {
    o[0] = BYTE(p >> S0);
    o[1] = BYTE(p >> S1);
    o[2] = BYTE(p >> S2);
    if constexpr (NB == 4) o[3] = BYTE(p >> S3);
    return o + NB;
  }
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


// Encodes row r (n >= 1 pixels) against seed row s. The scan treats the last
// pixel as a value that differs from its seed pixel and from its left
// neighbour (so that seed copies and runs stop in front of it) and decides
// about it separately.
template <class L>
DWORD EncodeCva2(const DWORD* r, const DWORD* s, DWORD n, DWORD& c, BYTE* out) {
  BYTE* o = out;
  const DWORD last = n - 1;
  DWORD i = 0;
  while (i <= last) {
    DWORD j = i;
    while (j < last && r[j] == s[j]) ++j;
    const DWORD seed = j - i;
    i = j;
    const BYTE seedField = BYTE(std::min<DWORD>(seed, 3) << 3);
    if (i == last) {
      *o++ = seedField;
      if (seed >= 3) o = PutExtension(o, seed - 3);
      o = L::Put(o, r[last]);
      c = r[last];
      break;
    }
    const DWORD p = r[i];
    const DWORD src = p == c ? 3 : p == s[i + 1] ? 2 : (i > 0 && p == r[i - 1]) ? 1 : 0;
    DWORD k = i + 1;
    while (k < last && r[k] == p) ++k;
    if (k - i >= 2) {
      if (k == last && r[last] == p) k = last + 1;
      const DWORD len = k - i;
      *o++ = BYTE(0x80 | src << 5 | seedField | std::min<DWORD>(len - 2, 7));
      if (seed >= 3) o = PutExtension(o, seed - 3);
      if (src == 0) o = L::Put(o, p);
      if (len - 2 >= 7) o = PutExtension(o, len - 9);
      c = p;
    } else {
      k = i + 1;
      for (;;) {
        if (k == last) {
          k = last + 1;
          break;
        }
        if ((k + 1 < last && r[k] == r[k + 1]) || r[k] == s[k]) break;
        ++k;
      }
      const DWORD len = k - i;
      *o++ = BYTE(src << 5 | seedField | std::min<DWORD>(len - 1, 7));
      if (seed >= 3) o = PutExtension(o, seed - 3);
      const DWORD* px = r + i;
      if (src == 0) o = L::Put(o, px[0]);
      const DWORD firstGroup = std::min<DWORD>(len, 8);
      for (DWORD t = 1; t < firstGroup; ++t) o = L::Put(o, px[t]);
      px += firstGroup;
      if (len >= 8) {
        DWORD rem = len - 8;
        for (;;) {
          const DWORD b = std::min<DWORD>(rem, 255);
          *o++ = BYTE(b);
          for (DWORD t = 0; t < b; ++t) o = L::Put(o, px[t]);
          px += b;
          rem -= b;
          if (b < 255) break;
        }
      }
      c = r[k - 1];
    }
    i = k;
  }
  return DWORD(o - out);
}

// Merge marks, one word per column and row pair.
enum : DWORD {
  kUpperNonWhite = 0x1,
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

template <int SR, int SG, int SB>
struct RgbDistance {
  static DWORD D(DWORD a, DWORD b) {
    return (3 * AbsDiff(Channel(a, SR), Channel(b, SR)) + 4 * AbsDiff(Channel(a, SG), Channel(b, SG)) +
            2 * AbsDiff(Channel(a, SB), Channel(b, SB))) /
           8;
  }
};

template <int SC, int SM, int SY, int SK>
struct InkDistance {
  static DWORD D(DWORD a, DWORD b) {
    return (3 * AbsDiff(Channel(a, SC), Channel(b, SC)) + 6 * AbsDiff(Channel(a, SM), Channel(b, SM)) +
            AbsDiff(Channel(a, SY), Channel(b, SY)) + 6 * AbsDiff(Channel(a, SK), Channel(b, SK))) /
           16;
  }
};

// Per-channel floor((a + b) / 2), then the merge mask.
inline DWORD Avg(DWORD a, DWORD b, DWORD mask) { return ((a & b) + (((a ^ b) >> 1) & 0x7F7F7F7F)) & mask; }

inline void AddRowMark(DWORD& m, DWORD clear, DWORD mark) { m = (m & ~clear) | mark; }

template <class Dist>
void PairPass(DWORD* U, DWORD* L, DWORD* M, DWORD n, DWORD o, DWORD T, DWORD white, DWORD mask) {
  if (n <= o) return;
  DWORD* u = U + o;
  DWORD* l = L + o;
  DWORD* m = M + o;
  const DWORD cnt = n - o;
  bool prevPair = false;
  DWORD prevVal = 0;
  bool group2x2 = false;
  for (DWORD j = 0; j < cnt; ++j) {
    if ((j & 3) == 0) group2x2 = false;
    DWORD mk = kUpperNonWhite | kLowerNonWhite;
    if (u[j] == white) mk &= ~kUpperNonWhite;
    if (l[j] == white) mk &= ~kLowerNonWhite;
    m[j] = mk;
    if (mk != (kUpperNonWhite | kLowerNonWhite)) {
      prevPair = false;
      continue;
    }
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
}

template <class Dist>
void BlockPass(DWORD* const R[4], DWORD* MU, DWORD* ML, DWORD n, DWORD T, DWORD mask) {
  if (n < 4) return;
  DWORD j = 0;
  while (j < n - 3) {
    if ((MU[j] & kBlock4x2) && (ML[j] & kBlock4x2)) {
      if (Dist::D(R[0][j], R[2][j]) < T / 8) {
        R[0][j] = Avg(R[0][j], R[2][j], mask);
        MU[j] = kBlock4x4;
        ML[j] = kBlock4x4Lower;
        for (DWORD t = j + 1; t <= j + 3; ++t) {
          MU[t] = kBlock4x4Member;
          ML[t] = kBlock4x4LowerMember;
        }
        if (j >= 4 && (ML[j - 4] & kBlock4x4Lower) && Dist::D(R[0][j - 4], R[0][j]) <= T / 16) {
          R[0][j - 4] = Avg(R[0][j - 4], R[0][j], mask);
          MU[j - 4] = kBlock8x4;
          ML[j - 4] = kBlock8x4Lower;
          for (DWORD t = j - 3; t <= j + 3; ++t) {
            MU[t] = kBlock8x4Member;
            ML[t] = kBlock8x4LowerMember;
          }
        }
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
}

// Gives every pixel of a merged group the value kept in its owner pixel.
// `top` is 0 for the upper row pair (rows 0 and 1) and 2 for the lower one.
inline void SpreadPass(DWORD* const R[4], DWORD top, const DWORD* M, DWORD n) {
  DWORD* A = R[top];
  DWORD* B = R[top + 1];
  auto fill = [&](DWORD* row, DWORD from, DWORD to, DWORD v) {  // [from, to)
    to = std::min(to, n);
    for (DWORD t = from; t < to; ++t) row[t] = v;
  };
  DWORD j = 0;
  while (j < n) {
    const DWORD m = M[j];
    if ((m & kOwnerMarks) == 0) {
      j += 1;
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
    } else if (m & (kBlock8x4 | kBlock2x4 | kBlock4x4 | kColumn4)) {
      const DWORD width = (m & kBlock8x4) ? 8 : (m & kBlock2x4) ? 2 : (m & kBlock4x4) ? 4 : 1;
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

// The merge stage over a ring of four rows, for the four 32-bit layouts
// (0 BGRX, 1 XRGB, 2 CMYK, 3 KCMY).
class Merge {
 public:
  Merge(int layout, DWORD n, DWORD* const* ring, DWORD threshold, DWORD maskMode)
      : n_(n), ring_(ring), T_(threshold), upper_(n + 1, 0), lower_(n + 1, 0) {
    static const DWORD kWhite1[4] = {0x00FFFFFE, 0xFEFFFF00, 0, 0};
    static const DWORD kWhite2[4] = {0x00FFFFFF, 0xFFFFFF00, 0, 0};
    static const DWORD kMask1[4] = {0x00FFFFFE, 0xFEFFFF00, 0xFFFEFFFF, 0xFEFFFFFF};
    static const DWORD kMask2[4] = {0x00FFFFFF, 0xFFFFFF00, 0xFFFFFFFF, 0xFFFFFFFF};
    white_ = maskMode == 1 ? kWhite1[layout] : kWhite2[layout];
    mask_ = maskMode == 1 ? kMask1[layout] : kMask2[layout];
    switch (layout) {
      case 0: pair_ = &PairPass<RgbDistance<16, 8, 0>>, block_ = &BlockPass<RgbDistance<16, 8, 0>>; break;
      case 1: pair_ = &PairPass<RgbDistance<8, 16, 24>>, block_ = &BlockPass<RgbDistance<8, 16, 24>>; break;
      case 2: pair_ = &PairPass<InkDistance<0, 8, 16, 24>>, block_ = &BlockPass<InkDistance<0, 8, 16, 24>>; break;
      default: pair_ = &PairPass<InkDistance<8, 16, 24, 0>>, block_ = &BlockPass<InkDistance<8, 16, 24, 0>>; break;
    }
  }
  DWORD Head() const { return head_; }
  DWORD Held() const { return rows_; }
  DWORD RowAdded() {
    ++rows_;
    const DWORD o = kPhaseOffsets[phase_];
    if (rows_ == 2) {
      if (T_ > 0) pair_(Row(0), Row(1), upper_.data(), n_, o, T_, white_, mask_);
      return 0;
    }
    if (rows_ != 4) return 0;
    if (T_ >= 2) {
      DWORD* const rows[4] = {Row(0), Row(1), Row(2), Row(3)};
      pair_(rows[2], rows[3], lower_.data(), n_, o, T_, white_, mask_);
      block_(rows, upper_.data(), lower_.data(), n_, T_, mask_);
      SpreadPass(rows, 0, upper_.data(), n_);
      SpreadPass(rows, 2, lower_.data(), n_);
      phase_ = (phase_ + 1) & 7;
      const DWORD clear = std::min(kPhaseOffsets[phase_], n_);
      std::fill(upper_.begin(), upper_.begin() + clear, 0u);
      std::fill(lower_.begin(), lower_.begin() + clear, 0u);
    }
    return 4;
  }
  void RowRemoved() {
    if (rows_ > 0) --rows_;
    head_ = (head_ + 1) & 3;
  }

 private:
  static constexpr DWORD kPhaseOffsets[8] = {0, 5, 2, 7, 1, 4, 6, 3};
  DWORD* Row(DWORD k) const { return ring_[(head_ + k) & 3]; }
  DWORD n_;
  DWORD* const* ring_;
  DWORD T_;
  DWORD white_ = 0, mask_ = 0;
  DWORD head_ = 0, rows_ = 0, phase_ = 0;
  std::vector<DWORD> upper_, lower_;
  void (*pair_)(DWORD*, DWORD*, DWORD*, DWORD, DWORD, DWORD, DWORD, DWORD) = nullptr;
  void (*block_)(DWORD* const[4], DWORD*, DWORD*, DWORD, DWORD, DWORD) = nullptr;
};

// The method-10 compressor: rows of B, G, R bytes, merged with mask mode 1
// on BGRX words and encoded against the seed row.
class Adaptive {
 public:
  Adaptive(const SIZE& src, const SIZE& dst, DWORD hint, BYTE fill) {
    LONG scale = 1;
    if (src.cy > 0) scale = std::max<LONG>(scale, dst.cy / src.cy);
    if (src.cx > 0) scale = std::max<LONG>(scale, dst.cx / src.cx);
    const LONG threshold = scale >= 8 ? 0 : LONG((8 - scale) * int64_t(hint) / 7);
    n_ = src.cx > 0 ? DWORD(src.cx) : 0;
    for (int i = 0; i < 4; ++i) {
      rows_[i].assign(n_ + 16, 0);
      ring_[i] = rows_[i].data();
    }
    seed_.assign(n_ + 16, (DWORD(fill) * 0x010101u) & kWhite10);
    merge_ = std::make_unique<Merge>(0, n_, ring_, threshold > 0 ? DWORD(threshold) : 0, 1);
  }
  void AddRow(const BYTE* pb) {
    if (held_ == 0) stored_ = 0;
    DWORD* row = rows_[held_].data();
    for (DWORD k = 0; k < n_; ++k, pb += 3)
      row[k] = (DWORD(pb[0]) | DWORD(pb[1]) << 8 | DWORD(pb[2]) << 16) & kWhite10;
    ++held_;
    stored_ = held_;
    if (merge_->RowAdded() == 4 || held_ == 4) {
      for (int i = 0; i < 4; ++i) merge_->RowRemoved();
      held_ = 0;
    }
  }
  std::vector<BYTE> EncodeRow(DWORD index) {
    if (n_ == 0 || index >= stored_) return {};
    std::vector<BYTE> out(CAdaptiveCompressor::DWOutputBound(n_));
    const DWORD cb = EncodeMethod10(rows_[index].data(), seed_.data(), n_, out.data());
    if (cb != 0) std::copy(rows_[index].begin(), rows_[index].begin() + n_, seed_.begin());
    out.resize(cb);
    return out;
  }

 private:
  DWORD n_ = 0;
  std::vector<DWORD> rows_[4];
  DWORD* ring_[4] = {};
  std::vector<DWORD> seed_;
  DWORD held_ = 0, stored_ = 0;
  std::unique_ptr<Merge> merge_;
};

// ---- rows of every kind for the comparisons

// Lengths around the caps of the formats (runs of 2..9 and 128/256, seed and
// literal counts with extension bytes at 255 steps).
inline DWORD CapLength(std::mt19937& rng) {
  static const DWORD kLengths[] = {1,   2,   3,   4,   7,   8,   9,   10,  15,  16,  17,  30,  31,  32,  33,
                                   63,  64,  126, 127, 128, 129, 130, 253, 254, 255, 256, 257, 258, 259, 262,
                                   263, 264, 265, 286, 287, 510, 511, 512, 517, 518, 519, 770, 1000};
  return kLengths[rng() % (sizeof kLengths / sizeof kLengths[0])];
}

enum RowKind { kBlankZero, kBlankWhite, kText, kPhoto, kNoise, kCapRuns, kPairs, kEdited, kSparse, kKinds };

// A row of n bytes of the given kind; kEdited changes a few spans of prev
// (same length) and keeps the rest, as neighbouring rows of a page do.
inline std::vector<BYTE> MakeBytes(std::mt19937& rng, int kind, size_t n, const std::vector<BYTE>& prev) {
  std::vector<BYTE> row(n, 0);
  switch (kind) {
    case kBlankZero: break;
    case kBlankWhite: std::fill(row.begin(), row.end(), 0xFF); break;
    case kText: {
      const BYTE paper = rng() % 2 ? 0xFF : 0, ink = BYTE(~paper);
      std::fill(row.begin(), row.end(), paper);
      for (size_t x = rng() % 40; x < n;) {
        const size_t stroke = 1 + rng() % 14;
        for (size_t k = x; k < std::min(n, x + stroke); ++k) row[k] = rng() % 16 ? ink : BYTE(rng());
        x += stroke + 1 + rng() % (rng() % 8 ? 8 : 200);
      }
      break;
    }
    case kPhoto: {
      int v = int(rng() % 256);
      for (size_t x = 0; x < n; ++x) {
        v = std::clamp(v + int(rng() % 7) - 3, 0, 255);
        row[x] = BYTE(v);
      }
      break;
    }
    case kNoise:
      for (BYTE& b : row) b = BYTE(rng());
      break;
    case kCapRuns:
      for (size_t x = 0; x < n;) {
        const size_t len = std::min<size_t>(n - x, CapLength(rng));
        const BYTE b = rng() % 3 ? BYTE(rng() % 4) : BYTE(rng());
        const bool literal = rng() % 4 == 0;
        for (size_t k = 0; k < len; ++k) row[x + k] = literal ? BYTE(rng()) : b;
        x += len;
      }
      break;
    case kPairs:  // pairs and triples of equal bytes between single ones
      for (size_t x = 0; x < n;) {
        const size_t len = std::min<size_t>(n - x, 1 + rng() % 3);
        const BYTE b = BYTE(rng() % 5);
        for (size_t k = 0; k < len; ++k) row[x + k] = b;
        x += len;
      }
      break;
    case kEdited:
      if (prev.size() == n) row = prev;
      for (int spans = int(rng() % 12); spans > 0 && n > 0; --spans) {
        const size_t at = rng() % n, len = std::min<size_t>(n - at, rng() % 3 ? 1 + rng() % 12 : CapLength(rng));
        for (size_t k = at; k < at + len; ++k) row[k] = rng() % 8 ? BYTE(row[k] + 1 + rng() % 254) : row[k];
      }
      break;
    default:
      for (BYTE& b : row) b = rng() % 5 ? 0 : BYTE(rng());
      break;
  }
  if (n > 0 && rng() % 6 == 0) {  // a blank or repeated tail
    const size_t tail = rng() % (n + 1);
    std::fill(row.end() - tail, row.end(), rng() % 2 ? 0 : row[n - tail > 0 ? n - tail - 1 : 0]);
  }
  return row;
}

// The row lengths to try: every length up to 40, then lengths around the caps
// and a page row.
inline std::vector<size_t> RowLengths() {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 40; ++n) lengths.push_back(n);
  for (size_t n : {63, 64, 65, 127, 128, 129, 130, 255, 256, 257, 258, 263, 264, 511, 512, 513, 1000, 1001, 4096,
                   14880, 40000})
    lengths.push_back(n);
  return lengths;
}

// A row of n pixel words of a 32-bit layout (white: the layout's paper
// white, mask: its colour bits) built from a byte row of the given kind: the
// bytes pick colours from a palette of random, near-equal or ramp colours,
// byte 0 being paper white, so byte runs become pixel runs.
inline std::vector<DWORD> MakePixels(std::mt19937& rng, int kind, size_t n, std::vector<BYTE>& prevBytes, DWORD white,
                                     DWORD mask) {
  const std::vector<BYTE> bytes = MakeBytes(rng, kind, n, prevBytes);
  prevBytes = bytes;
  DWORD palette[256];
  const int mode = int(rng() % 3);
  const DWORD base = DWORD(rng());
  for (DWORD b = 0; b < 256; ++b) {
    if (mode == 0) {
      palette[b] = DWORD(rng());
    } else if (mode == 1) {  // colours a few steps apart from one another
      DWORD v = 0;
      for (int c = 0; c < 4; ++c) v |= DWORD(std::clamp(int((base >> (8 * c)) & 0xFF) + int(rng() % 9) - 4, 0, 255)) << (8 * c);
      palette[b] = v;
    } else {
      palette[b] = b * 0x01010101u ^ (rng() % 4 == 0 ? 0x00010200u : 0);
    }
  }
  palette[0] = white;
  std::vector<DWORD> row(n);
  for (size_t x = 0; x < n; ++x) row[x] = palette[bytes[x]] & mask;
  return row;
}

}  // namespace reference
