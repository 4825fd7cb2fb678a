/*
 * Joins a PCL raster writer and a CV-GL/2 vector writer on one output stream and keeps track of
 * the language the printer is in. Tagged writes pass through BWrite, which switches language first
 * when the tag calls for it, while moves, raster operations and transparency go to the writer
 * matching the current state. BSetup resets the cached state and has to precede VBeginPage, which
 * sends the page's defaults; VEndPage finishes or drops the page. Brush patterns are downloaded
 * into a small ring of records, and the selection methods refer to them by id.
 */
#include "commonrenderextn/render/pagedevice.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "commonrenderextn/frontend/rendersettings.h"
#include "commonrenderextn/imaging/outputbuffer.h"
#include "commonrenderextn/imaging/pixelformat.h"

// ---- pattern records

void CPatternPalette::VClear(LONG lBitsIn) {
  // A cleared record has no colour table, so IIndexOf answers -1 for it.
  dwKey = kEmptyKey;
  lId = 1;
  iMask = 0;
  lBits = lBitsIn;
  iFirst = 0;
  cCapacity = 0;
  cColors = 0;
  pColors.reset();
}

BOOL CPatternPalette::BInit(DWORD dwKeyIn, LONG lIdIn, int iMaskIn, LONG lBitsIn) {
  VClear(lBitsIn);
  // Vector and 8-bit patterns store pen numbers 2 to 254, leaving pens 0 and 1 alone; 1-bit
  // patterns use indices 0 and 1, and other depths keep no table.
  const bool fPens = lBitsIn <= 0 || lBitsIn == 8;
  iFirst = fPens ? 2 : 0;
  cCapacity = fPens ? 253 : lBitsIn == 1 ? 2 : 0;
  if (cCapacity > 0) {
    pColors.reset(new (std::nothrow) DWORD[size_t(cCapacity)]);
    if (!pColors) {
      VClear(lBitsIn);
      return FALSE;
    }
  }
  // The key is set last, so a failed allocation leaves a cleared record rather than one that
  // claims to hold this pattern.
  dwKey = dwKeyIn;
  lId = lIdIn;
  iMask = iMaskIn;
  return TRUE;
}

// Colours are numbered in the order they first appear: the third distinct colour of a pen pattern
// becomes 4. The order matters, as the same table later defines the pens or palette.
int CPatternPalette::IIndexOf(DWORD dwColor) {
  if (!pColors) return -1;
  for (int i = 0; i < cColors; ++i)
    if (pColors[i] == dwColor) return i + iFirst;
  if (cColors < cCapacity) {
    pColors[cColors] = dwColor;
    return iFirst + cColors++;
  }
  // Once the table is full, further colours share the first entry.
  return iFirst;
}

// ---- the device

CPageDevice::CPageDevice() {
  for (CPatternPalette& p : m_patterns) p.VClear(24);
  BSetup(nullptr);
}

CPageDevice::~CPageDevice() = default;

BOOL CPageDevice::BSetup(CRenderSettings* pSettings) {
  VSetRelativeMode(FALSE);
  // An impossible position keeps VMoveTo from skipping the first move of the page as already done.
  m_ptCurrent = POINTL{kUnsetPosition, kUnsetPosition};
  m_ptMargin = POINTL{0, 0};
  m_dwRop3 = 252;
  m_iTransparency = 1;
  // Likewise a reference point chosen so that the next VSetPatternOrigin is sent.
  m_ptPatternRef = POINTL{-1000, -10001};
  BOOL f = TRUE;
  if (pSettings != nullptr) {
    f = CRasterDevice::BSetup(pSettings);
    CVectorWriter::VReset(pSettings);
    SIZEPAIR margin = {};
    pSettings->VGetMarginOffset(&margin);
    m_ptMargin = POINTL{margin.cx, margin.cy};
    CVectorWriter::VSetOrigin(&m_ptMargin);
    CRasterDevice::VSetOriginOffset(m_ptMargin);
  }
  for (CPatternPalette& p : m_patterns) p.VClear(24);
  m_iLastPattern = 0;
  return f;
}

void CPageDevice::VSwitchLanguage(int iLanguage) {
  if (m_iState == LANGSTATE_OFF || iLanguage == OUTLANG_NEUTRAL) return;
  if (m_iState == LANGSTATE_PCL && iLanguage == OUTLANG_CVGL2) {
    VLeavePcl(TRUE);
    // The state changes between leaving one language and entering the other, so commands of the
    // new language do not start another switch.
    m_iState = LANGSTATE_CVGL2;
    VEnterFromPcl();
  } else if (m_iState == LANGSTATE_CVGL2 && iLanguage == OUTLANG_PCL) {
    // An open PE has to be ended while the printer still reads CV-GL/2.
    VClosePE();
    m_iState = LANGSTATE_PCL;
    VEnterPcl();
  } else if (m_iState == LANGSTATE_UNDECIDED && (iLanguage == OUTLANG_PCL || iLanguage == OUTLANG_CVGL2)) {
    // The first tagged write settles the language without any switching commands. The assignment
    // needs the OUTLANG and LANGSTATE values for PCL and CV-GL/2 to be equal.
    m_iState = iLanguage;
  }
}

BOOL CPageDevice::BWrite(const void* pv, DWORD cb, int iLanguage) {
  // Switching may itself write commands, which must reach the stream ahead of these bytes.
  VSwitchLanguage(iLanguage);
  if (m_pOutput == nullptr) return FALSE;
  return m_pOutput->BWrite(pv, cb);
}

void CPageDevice::VSetCurrentPosition(const POINTL* ppt) {
  if (ppt != nullptr) m_ptCurrent = *ppt;
}

DWORD CPageDevice::VWriteNulPadding(DWORD cb) {
  static const BYTE kZeros[8] = {};
  // Only whole blocks are written, and their number is returned, not the bytes: 20 gives 2 blocks,
  // 16 bytes.
  const DWORD blocks = cb / 8;
  if (m_pOutput != nullptr)
    for (DWORD i = 0; i < blocks; ++i) m_pOutput->BWrite(kZeros, sizeof kZeros);
  return blocks;
}

void CPageDevice::VMoveTo(const POINTL& pt) {
  if (pt.x == m_ptCurrent.x && pt.y == m_ptCurrent.y) return;
  if (m_iState == LANGSTATE_PCL)
    CRasterDevice::VMoveTo(pt);
  else
    CVectorWriter::VMoveTo(&pt);
}

void CPageDevice::VSetRelativeMode(BOOL fRelative) {
  // Reduced to TRUE or FALSE so that two different nonzero values do not count as a change.
  fRelative = fRelative ? TRUE : FALSE;
  if (fRelative == m_fRelativeMode) return;
  m_fRelativeMode = fRelative;
  CRasterDevice::VSetRelative(fRelative);
  CVectorWriter::VSetRelative(fRelative);
}

void CPageDevice::VSetOrigin(const POINTL& pt) {
  const POINTL origin = {pt.x + m_ptMargin.x, pt.y + m_ptMargin.y};
  CVectorWriter::VSetOrigin(&origin);
  CRasterDevice::VSetOriginOffset(origin);
  // The same pattern origin means another place once the origin has moved, so the remembered one
  // is dropped.
  m_ptPatternRef = POINTL{-1000, -10001};
}

void CPageDevice::VSetPatternOrigin(const POINTL& pt) {
  if (pt.x == m_ptPatternRef.x && pt.y == m_ptPatternRef.y) return;
  VSetAnchor(&pt);
  VSetPatternReference(pt);
  m_ptPatternRef = pt;
}

void CPageDevice::VSetRop3(DWORD dwRop3) {
  if (dwRop3 == m_dwRop3) return;
  m_dwRop3 = dwRop3;
  if (m_iState == LANGSTATE_CVGL2)
    VSetMergeControl(dwRop3);
  else
    VSetLogicalOperation(dwRop3);
}

void CPageDevice::VSetRop2(DWORD dwRop2) {
  const DWORD r = dwRop2 - 1;
  // Spreads the four bits of a binary operation over the eight of a ternary one, ignoring the
  // source. Operation 13 (copy pen) gives 48 * 5 = 240, and 7 (xor) gives 18 * 5 = 90.
  VSetRop3(((r & 3) | (r & 12) << 2) * 5);
}

void CPageDevice::VSetTransparencyMode(int iMode) {
  m_iTransparency = iMode;
  if (m_iState == LANGSTATE_CVGL2)
    VSetTransparency(iMode);
  else
    VSetPatternTransparency(iMode);
}

void CPageDevice::VSetClipWindow(const RECTL& rcl) {
  const RECTL& cur = RclInputWindow();
  if (cur.left == rcl.left && cur.top == rcl.top && cur.right == rcl.right && cur.bottom == rcl.bottom) return;
  if (m_iState != LANGSTATE_PCL) {
    VSetInputWindow(&rcl);
    return;
  }
  // The window is set through the vector writer, so from PCL this makes a round trip and leaves
  // the printer in PCL again, as the caller had it.
  VLeavePcl(FALSE);
  m_iState = LANGSTATE_CVGL2;
  VEnterFromPcl();
  VSetInputWindow(&rcl);
  VClosePE();
  m_iState = LANGSTATE_PCL;
  VEnterPcl();
}

void CPageDevice::VBeginPage(CRenderSettings* pSettings, LPCWSTR, const SIZE*) {
  if (pSettings == nullptr) return;
  const RENDERSTATE* s = pSettings->pState;
  const LONG plots = s ? s->iPageCount : 1;
  const BOOL fContinue = s ? s->bRemoveMarginsBetweenPages : FALSE;
  // A later page continues the running plot only when margins between pages are removed; otherwise
  // each page begins a plot of its own.
  if (plots != 1 && fContinue) {
    VAdvancePlot();
  } else {
    VBeginPlot(nullptr);
    VSetQuality(s ? s->iQuality : 51);
    VSetupPlot();
  }
  if (s != nullptr && s->iAutoCutter == 0) VSetCutter(FALSE);
  VSetRop2(1);
  const POINTL zero = {0, 0};
  // Called on the vector writer directly, past the test for an unchanged position.
  CVectorWriter::VMoveTo(&zero);
  VSetPatternOrigin(zero);
  VConfigureImageData(3, 8, 8, 8, 8, TRUE);
  // Positions and pictures in device pixels, not in the units a reader
  // assumes without being told (300 per inch, 75 dpi pictures).
  VWriteUnits();
  VSetSourceTransparency(FALSE);
  VSetRop2(13);
  VWriteMotionMode(s ? s->bSpeedMech : FALSE);
  SIZEPAIR paper = {};
  pSettings->VGetPaperSize(&paper);
  const RECTL window = {0, 0, paper.cx, paper.cy};
  VSetInputWindow(&window);
  VSetLineEnds(4);
  VSetLineJoin(4);
  VSetMiterLimit(5000);
  VSetTransparencyMode(1);
}

void CPageDevice::VEndPage(LONG cCopies, BOOL fAdvance) {
  if (cCopies > 0) {
    // Closed even when the page is not advanced, so no coordinates are left pending.
    VClosePE();
    if (fAdvance) CVectorWriter::VEndPage(cCopies, TRUE);
  } else {
    VDiscardPage();
  }
}

// ---- brush patterns

CPatternPalette* CPageDevice::PDownloadBrushPattern(const REALIZEDPATTERN* p, int iMask, LONG lBits) {
  if (p == nullptr) return nullptr;
  // Without mask rows there is nothing to draw by, whichever sense was asked.
  if (!p->fMask) iMask = 0;
  // The mask sense and depth are part of the key because they change the pixels sent. A returned
  // record stays valid only until the ring comes round to it again.
  for (CPatternPalette& r : m_patterns)
    if (r.dwKey == p->dwId && r.iMask == iMask && r.lBits == lBits) return &r;

  // Widened to 64 bits so the size products below do not wrap; the mask rows must start behind the
  // colour rows.
  const ULONGLONG cx = p->cx, cy = p->cy;
  if (cx == 0 || cy == 0 || ULONGLONG(p->cbStride) < 3 * cx ||
      (iMask != 0 && (ULONGLONG(p->cbMaskStride) < (cx + 7) / 8 ||
                      ULONGLONG(p->cbMaskOffset) < ULONGLONG(p->cbStride) * cy)))
    return nullptr;
  const bool fVector = lBits <= 0;
  // The vector language takes raster fills of at most 128 x 128 pixels.
  if (fVector && (cx > 128 || cy > 128)) return nullptr;

  if (++m_iLastPattern >= 8) m_iLastPattern = 0;
  CPatternPalette& rec = m_patterns[m_iLastPattern];
  // Vector ids run from 1 to 8 and PCL ids from 32 to 39, so the two kinds never share one.
  const LONG id = fVector ? m_iLastPattern + 1 : m_iLastPattern + 32;
  // Rows are padded to four bytes: ten pixels take 12 bytes at 8 bits and 4 bytes at 1 bit.
  const ULONGLONG cbRow = fVector ? (cx * 8 + 31) / 32 * 4 : (ULONGLONG(lBits) * cx + 31) / 32 * 4;
  if (cbRow > 0x1000000 || !rec.BInit(p->dwId, id, iMask, lBits)) {
    rec.VClear(24);
    return nullptr;
  }
  const SIZE size = {LONG(cx), LONG(cy)};
  if (fVector)
    VDefineRasterFill(int(id), size.cx, size.cy);
  else
    VDownloadPatternHeader(id, size, lBits == 24 ? 22 : 1, lBits);
  // The row writers get only a pointer, so the buffer must cover the longer of both row sizes.
  std::vector<BYTE> row(std::max<ULONGLONG>(cbRow, DWPatternRowBytes()) + 4, 0);
  const BYTE* pbRows = p->PbRows();
  const DWORD key = DWKeyColor();
  // Pattern rows are red first (pixel type 128) unless the pattern says it
  // holds blue-first pixels.
  const bool fBlueFirst = p->dwPixelType == PIXTYPE_24BPP;
  for (ULONGLONG y = 0; y < cy; ++y) {
    const BYTE* px = pbRows + y * p->cbStride;
    const BYTE* pm = iMask ? pbRows + p->cbMaskOffset + y * p->cbMaskStride : nullptr;
    std::fill(row.begin(), row.end(), 0);
    if (lBits == 24) std::memcpy(row.data(), px, size_t(3 * cx));
    for (ULONGLONG x = 0; x < cx; ++x) {
      const BYTE* b = px + 3 * x;
      const BYTE red = fBlueFirst ? b[2] : b[0], blue = fBlueFirst ? b[0] : b[2];
      DWORD c = DWORD(red) | DWORD(b[1]) << 8 | DWORD(blue) << 16;
      if (iMask != 0) {
        const int bit = (pm[x / 8] >> (7 - x % 8)) & 1;
        // Pixels not drawn take the key colour. A drawn pixel that happens to have it is shifted
        // slightly to stay distinct: with key 0xFFFFFF it becomes 0xFFFEFE.
        const bool fDrawn = iMask == 1 ? bit == 1 : bit == 0;
        if (!fDrawn)
          c = key;
        else if (c == key)
          c -= 0x000101;
      }
      if (lBits == 24) {
        // The row keeps the pattern's bytes; changed pixels are written in
        // the same byte order.
        if (iMask != 0) {
          BYTE* o = row.data() + 3 * x;
          o[0] = BYTE(fBlueFirst ? c >> 16 : c), o[1] = BYTE(c >> 8), o[2] = BYTE(fBlueFirst ? c : c >> 16);
        }
        continue;
      }
      const int index = rec.IIndexOf(c);
      if (lBits == 1) {
        // The leftmost pixel is the highest bit: pixel 10 sets 0x20 in byte 1.
        if (index == 1) row[x / 8] |= BYTE(0x80 >> (x % 8));
      } else {
        row[x] = BYTE(index);
      }
    }
    if (fVector)
      VWriteRasterFillRow(row.data());
    else
      VWritePatternRow(row.data());
  }
  return &rec;
}

void CPageDevice::VSelectPatternForStroke(const CPatternPalette* r) {
  if (r == nullptr) return;
  // Pen patterns all number their colours from 2, so another pattern may have redefined these pens
  // since the download.
  if (r->cColors > 0) VDefinePens(r->pColors.get(), r->cColors, r->iFirst);
  VSetScreenedVectors(r->lBits <= 0 ? 2 : 22, int(r->lId));
}

void CPageDevice::VSelectPatternForFill(const CPatternPalette* r) {
  if (r == nullptr) return;
  if (r->cColors > 0) VDefinePens(r->pColors.get(), r->cColors, r->iFirst);
  // Type 11 fills with the raster fill defined in CV-GL/2, type 22 with a pattern downloaded
  // through PCL.
  VSetFillType(r->lBits <= 0 ? 11 : 22, int(r->lId));
}

void CPageDevice::VSelectPatternPcl(const CPatternPalette* r) {
  if (r == nullptr) return;
  if (r->cColors > 0) VSetPalette(DWORD(r->cColors), r->pColors.get(), DWORD(r->iFirst), FALSE);
  // The id comes first, since selecting a user pattern refers to the id last set.
  VSetPatternId(r->lId);
  VSelectPattern(4);
}
