#include "commonrenderextn/render/rowcompress.h"

#include <algorithm>
#include <cstring>
#include <new>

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

}  // namespace

// ---- method 1

INT ICompressRunLength(const BYTE* pbRow, DWORD n, BYTE* pbOut, DWORD* pdwUsed) {
  DWORD o = 0;
  DWORD i = 0;
  while (i < n) {
    const BYTE b = pbRow[i];
    // Single bytes are common in busy rows: a compare keeps them off the
    // scan's load-to-index latency.
    DWORD run = 1;
    if (i + 1 < n && pbRow[i + 1] == b) run = rowscan::ByteRunEnd(pbRow, i + 2, n, b) - i;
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

INT ICompressPackBits(const BYTE* pbRow, DWORD n, BYTE* pbOut, DWORD* pdwUsed) {
  const DWORD end = rowscan::TrimZeroTail(pbRow, n);
  DWORD o = 0;
  DWORD i = 0;
  auto giveUp = [&]() {
    if (pdwUsed != nullptr) *pdwUsed = i;
    return INT(n + 1);
  };
  // A window of 64 positions with a bit per position for "equal to the
  // next byte" and "starts three equal bytes": short runs and literals are
  // measured from it with bit operations.
  DWORD base = 0;
  uint64_t pairs = 0, triples = 0;
  bool window = false;
  auto inWindow = [&](DWORD at) {
    if (window && at >= base && at - base < 64) return true;
    if (end < 66 || at > end - 66) return false;
    base = at;
    pairs = rowscan::EqualNeighbours64(pbRow, at);
    triples = pairs & (pairs >> 1 | uint64_t(pbRow[at + 64] == pbRow[at + 65]) << 63);
    window = true;
    return true;
  };
  // After a literal of the full 128 bytes (busy rows) the next is most
  // likely long too and is measured by the vector scan alone.
  bool fBusy = false;
  while (i < end) {
    const bool fWindow = !fBusy && inWindow(i);
    const DWORD k = i - base;
    if (fWindow ? ((pairs >> k) & 1) != 0 : (i + 1 < end && pbRow[i] == pbRow[i + 1])) {
      // A repeat, split into parts of at most 128.
      const uint64_t ends = fWindow ? ~pairs >> k : 0;
      DWORD run;
      if (ends != 0)
        run = DWORD(std::countr_zero(ends)) + 1;
      else
        run = rowscan::ByteRunEnd(pbRow, fWindow ? base + 65 : i + 2, end, pbRow[i]) - i;
      // Four full parts at a time while all four fit.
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
    // A literal ends in front of a byte that starts three equal bytes, or
    // after 128 bytes.
    const DWORD cap = end - i < 128 ? end : i + 128;
    DWORD stop = cap;
    if (i + 1 < cap) {
      const DWORD limit = cap + 2 <= end ? cap : (end >= 2 ? end - 2 : 0);
      stop = limit;  // none found
      if (fWindow) {
        const uint64_t starts = k + 1 < 64 ? triples >> (k + 1) : 0;
        if (starts != 0)
          stop = std::min(limit, i + 1 + DWORD(std::countr_zero(starts)));
        else if (base + 64 < limit)
          stop = rowscan::FirstTriple(pbRow, base + 64, limit);
      } else if (i + 1 < limit) {
        stop = rowscan::FirstTriple(pbRow, i + 1, limit);
      }
      if (stop >= limit) stop = cap;
    }
    const DWORD len = stop - i;
    fBusy = len == 128;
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

INT ICompressDeltaRow(const BYTE* pbRow, DWORD n, BYTE* pbOut, const BYTE* pbSeed, DWORD* pdwUsed) {
  DWORD o = 0;
  DWORD i = 0;
  DWORD prevEnd = 0;
  for (;;) {
    i = rowscan::FirstByteDiff(pbRow, pbSeed, i, n);
    if (i >= n) break;
    const DWORD start = i;
    const DWORD count = rowscan::CountDiffering(pbRow, pbSeed, i, n, 8);
    i += count;
    const DWORD offset = start - prevEnd;
    const DWORD extension = offset >= 31 ? (offset - 31) / 255 + 1 : 0;
    if (o + 1 + extension + count >= n) {
      if (pdwUsed != nullptr) *pdwUsed = start;
      return INT(n + 1);
    }
    pbOut[o++] = BYTE((count - 1) << 5 | std::min<DWORD>(offset, 31));
    if (offset >= 31) {
      DWORD v = offset - 31;
      while (v >= 255) {
        pbOut[o++] = 255;
        v -= 255;
      }
      pbOut[o++] = BYTE(v);
    }
    CopyShort(pbOut + o, pbRow + start, count, o + 16 <= n && start + 16 <= n);
    o += count;
    prevEnd = i;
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

inline BYTE* PutExtension(BYTE* o, DWORD v) {
  while (v >= 255) {
    *o++ = 255;
    v -= 255;
  }
  *o++ = BYTE(v);
  return o;
}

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
DWORD EncodeMethod10(const DWORD* r, const DWORD* s, DWORD w, BYTE* out) {
  BYTE* o = out;
  const DWORD last = w - 1;
  DWORD c = kWhite;
  DWORD h = 0;
  while (h <= last) {
    const DWORD l = rowscan::FirstWordDiff(r, s, h, last);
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
    DWORD k = rowscan::WordRunEnd(r, l + 1, last, p);
    if (k - l >= 2) {
      if (k == last && r[last] == p) k = last + 1;
      const DWORD len = k - l;
      *o++ = BYTE(0x80 | src << 5 | seedField | std::min<DWORD>(len - 2, 7));
      if (seed >= 3) o = PutExtension(o, seed - 3);
      if (src == 0) o = PutPixel(o, p, s[l]);
      if (len - 2 >= 7) o = PutExtension(o, len - 9);
    } else {
      k = rowscan::LiteralEnd(r, s, l + 1, last);
      if (k == last) k = last + 1;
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

}  // namespace

WORD CAdaptiveCompressor::WPixelDelta(DWORD pixel, DWORD seed) {
  const int dR = Red(pixel) - Red(seed);
  const int dG = Green(pixel) - Green(seed);
  const int dB = Blue(pixel) - Blue(seed);
  if (dR < -16 || dR > 15 || dG < -16 || dG > 15 || dB < -32 || dB > 30) return 0;
  return WORD(0x8000 | (dR & 31) << 10 | (dG & 31) << 5 | ((dB >> 1) & 31));
}

void CAdaptiveCompressor::VFree() {
  for (auto& row : m_apRows) row.reset();
  m_pdwSeed.reset();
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
    for (auto& row : m_apRows) {
      row.reset(new (std::nothrow) DWORD[words]);
      ok = ok && row != nullptr;
    }
    m_pdwSeed.reset(new (std::nothrow) DWORD[words]);
    ok = ok && m_pdwSeed != nullptr;
    if (!ok) {
      VFree();
      return;
    }
    m_cbCapacity = DWORD(cbNeeded);
    for (int i = 0; i < 4; ++i) m_apRing[i] = m_apRows[i].get();
  }
  m_dwThreshold = threshold > 0 ? DWORD(threshold) : 0;
  const CMergeParams params(m_dwThreshold, 1);
  if (!m_merge.BInit(g_fmtBGRX, m_cPixels, m_apRing, &params)) {
    VFree();
    return;
  }
  const DWORD fill = (DWORD(bFill) * 0x010101u) & kWhite;
  std::fill(m_pdwSeed.get(), m_pdwSeed.get() + m_cPixels, fill);
}

void CAdaptiveCompressor::VAddRow(const BYTE* pb) {
  if (m_cbCapacity == 0 || pb == nullptr) return;
  if (m_cRowsHeld == 0) m_cRowsStored = 0;
  CRowFormatConverter::VExpandPixels(pb, m_cPixels, m_apRows[m_cRowsHeld].get(), 0, kWhite);
  ++m_cRowsHeld;
  m_cRowsStored = m_cRowsHeld;
  if (m_merge.DWRowAdded() == 4 || m_cRowsHeld == 4) {
    for (int i = 0; i < 4; ++i) m_merge.VRowRemoved();
    m_cRowsHeld = 0;
  }
}

INT CAdaptiveCompressor::IEncodeRow(DWORD index, BYTE* pbOut, DWORD cbOut) {
  if (m_cbCapacity == 0 || m_cPixels == 0 || index >= m_cRowsStored || pbOut == nullptr) return 0;
  if (cbOut < DWOutputBound(m_cPixels)) return 0;
  const DWORD* row = m_apRows[index].get();
  const DWORD cb = EncodeMethod10(row, m_pdwSeed.get(), m_cPixels, pbOut);
  if (cb != 0) std::memcpy(m_pdwSeed.get(), row, size_t(m_cPixels) * 4);
  return INT(cb);
}
