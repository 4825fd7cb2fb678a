/*
 * Sets up three colour contexts and converts single colours through them. BSetupColorContexts
 * gives each a mode, a halftone screen and a colour table, sharing screens and tables between
 * contexts whose settings match. Shared objects carry a reference count that VSetColorTable and
 * VSetHalftoneScreen keep, and the last holder to let go frees them. DWConvertColor then picks
 * four levels, black and white or the table by the context's mode.
 */
#include "commonrenderextn/imaging/colorcontext.h"

#include <atomic>
#include <new>

#include "commonrenderextn/imaging/filestream.h"

namespace {

// Spreads ranks 0 to 63 evenly over a byte: rank 0 gives 2, rank 63 gives 254.
constexpr BYTE Threshold(int rank) { return BYTE(4 * rank + 2); }

#define T8(a, b, c, d, e, f, g, h) \
  Threshold(a), Threshold(b), Threshold(c), Threshold(d), Threshold(e), Threshold(f), Threshold(g), Threshold(h)

// Atomic so that contexts built on different threads get different ids; the first id is 1.
std::atomic<DWORD> g_nextContextId{0};

}  // namespace

// Ranks by row.
const BYTE g_abClusteredA[8 * 8] = {
    T8(63, 59, 43, 8, 0, 4, 36, 51),   T8(55, 31, 15, 26, 46, 22, 18, 35), T8(3, 7, 39, 50, 62, 58, 42, 11),
    T8(45, 21, 17, 34, 54, 30, 14, 25), T8(61, 57, 41, 10, 2, 6, 38, 49),  T8(53, 29, 13, 24, 44, 20, 16, 33),
    T8(1, 5, 37, 48, 60, 56, 40, 9),   T8(47, 23, 19, 32, 52, 28, 12, 27),
};

const BYTE g_abClusteredB[8 * 8] = {
    T8(0, 4, 36, 60, 43, 53, 44, 12),  T8(8, 28, 48, 33, 17, 21, 57, 24), T8(40, 54, 45, 13, 1, 5, 37, 61),
    T8(18, 22, 58, 25, 9, 29, 49, 34), T8(2, 6, 38, 62, 41, 55, 46, 14),  T8(10, 30, 50, 35, 19, 23, 59, 26),
    T8(42, 52, 47, 15, 3, 7, 39, 63),  T8(16, 20, 56, 27, 11, 31, 51, 32),
};

#undef T8

CColorContext::CColorContext() : m_dwId(++g_nextContextId) {}

CColorContext::~CColorContext() {
  VSetColorTable(nullptr, FALSE);
  VSetHalftoneScreen(nullptr);
}

void CColorContext::VCopyFrom(const CColorContext& other) {
  if (&other == this) return;
  VSetColorTable(other.m_pTable, other.m_fGrey);
  VSetHalftoneScreen(other.m_pScreen);
  m_dwMode = other.m_dwMode;
  m_fBlackAndWhite = other.m_fBlackAndWhite;
}

void CColorContext::VSetColorTable(CColorTable* table, BOOL fGrey) {
  // The new reference is added before the old one is dropped, so setting the table already held
  // does not free it.
  if (table != nullptr) ++table->cRef;
  CColorTable* old = m_pTable;
  m_pTable = table;
  m_fGrey = fGrey;
  if (old != nullptr && --old->cRef == 0) VFreeColorTable(&old, TRUE);
}

BOOL CColorContext::BLoadColorTable(const COLORTABLEREQUEST& request, SHORT sContextGamma, const COLORADJUST* pAdjust) {
  // The old table goes first, so after a failed load the context has none and VConvertTableColor
  // skips the table step.
  VSetColorTable(nullptr, request.fGrey);
  CFileStream stream(request.pszPath);
  // Selector n goes to the loader as n - 1; for selector 0 that is -1, with the stream left
  // unopened.
  if (request.sSelector != 0 && !stream.BOpen(CFileStream::kModeRead, -1)) return FALSE;
  CColorTable* table = nullptr;
  const COLORADJUST adjust = pAdjust != nullptr ? *pAdjust : kDefaultColorAdjust;
  const SHORT status = IColorTableLoad(&stream, request.wGreyDistance, &table, SHORT(request.sSelector - 1),
                                       sContextGamma, adjust, WORD(m_fGrey ? 1 : 0));
  stream.BClose();
  if (status != COLORTABLE_OK || table == nullptr) return FALSE;
  // Counts this context's own reference; going through VSetColorTable as well would leave one too
  // many.
  table->cRef = 1;
  m_pTable = table;
  return TRUE;
}

void CColorContext::VSetHalftoneScreen(CHalftoneScreen* screen) {
  if (screen != nullptr) ++screen->cRef;
  CHalftoneScreen* old = m_pScreen;
  m_pScreen = screen;
  if (old != nullptr && --old->cRef <= 0) delete old;
  DWORD size = 8;
  if (screen != nullptr) {
    m_pbMatrix = screen->pbMatrix;
    m_bScreenKind = screen->bKind;
    size = screen->dwSize;
  } else {
    m_pbMatrix = g_abClusteredB;
    m_bScreenKind = SCREENKIND_DEFAULT;
  }
  switch (size) {
    case 16: m_dwShift = 4; break;
    case 64: m_dwShift = 6; break;
    case 128: m_dwShift = 7; break;
    case 256: m_dwShift = 8; break;
    // Sizes not listed are treated as 8, which gives shift 3 and mask 7.
    default: size = 8; m_dwShift = 3; break;
  }
  m_dwSize = size;
  m_dwMask = size - 1;
}

BOOL CColorContext::BSelectHalftoneScreen(DWORD dwType) {
  // If memory runs out, screen stays NULL and VSetHalftoneScreen falls back to g_abClusteredB.
  CHalftoneScreen* screen = new (std::nothrow) CHalftoneScreen;
  if (screen != nullptr) {
    switch (dwType) {
      case 0:
        screen->dwSize = 128;
        screen->pbMatrix = g_abDispersed128;
        screen->bKind = SCREENKIND_DISPERSED;
        break;
      case 2:
        screen->dwSize = 8;
        screen->pbMatrix = g_abClusteredA;
        screen->bKind = SCREENKIND_CLUSTERED;
        break;
      case 3:
        screen->dwSize = 256;
        screen->pbMatrix = g_abDispersed256;
        screen->bKind = SCREENKIND_DISPERSED;
        break;
      default:
        break;
    }
  }
  VSetHalftoneScreen(screen);
  return TRUE;
}

DWORD CColorContext::DWQuantizeRgbTo4Levels(DWORD dwColor) {
  DWORD out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const DWORD v = (dwColor >> shift) & 0xFF;
    // 0xF05A10 becomes 0xFF5400: 16 drops to 0, 90 drops to 84 and 240 rises to 255.
    const DWORD q = v <= 83 ? 0 : v <= 167 ? 84 : v <= 239 ? 168 : 255;
    out |= q << shift;
  }
  return out;
}

DWORD CColorContext::DWGreyLevel(DWORD dwColor) {
  const DWORD r = dwColor & 0xFF, g = (dwColor >> 8) & 0xFF, b = (dwColor >> 16) & 0xFF;
  // The weights add up to 100, so white stays 255; adding 50 rounds to the nearest level.
  return (25 * r + 62 * g + 13 * b + 50) / 100;
}

void CColorContext::VConvertTableColor(DWORD* pdwColor) const {
  DWORD x = *pdwColor & 0xFFFFFF;
  const bool fCmyk = m_pTable != nullptr && m_pTable->wTableCount == 4;
  if (m_pTable != nullptr) {
    // A four-channel table converts every colour, black and white too, while other tables leave
    // pure black and pure white untouched.
    if (fCmyk) {
      m_pTable->VConvertRgbToCmyk(&x);
    } else if (x != 0 && x != 0xFFFFFF) {
      if (m_fGrey) {
        const DWORD v = m_pTable->abCurve[0][DWGreyLevel(x)];
        x = v | v << 8 | v << 16;
      } else {
        m_pTable->VConvertRgb(&x);
      }
    }
  }
  // Skipped for CMYK because DWGreyLevel reads the bytes as red, green and blue.
  if (m_fBlackAndWhite && !fCmyk) x = DWGreyLevel(x) < kNearWhite ? 0 : 0xFFFFFF;
  *pdwColor = x;
}

DWORD CColorContext::DWConvertColor(DWORD* pdwColor) const {
  DWORD x = *pdwColor & 0xFFFFFF;
  // The first two modes bypass the table and the m_fBlackAndWhite test; the second turns whatever
  // is not pure white black.
  if (m_dwMode == COLORMODE_FOUR_LEVELS)
    x = DWQuantizeRgbTo4Levels(x);
  else if (m_dwMode == COLORMODE_BLACK_WHITE)
    x = x == 0xFFFFFF ? x : 0;
  else
    VConvertTableColor(&x);
  *pdwColor = x;
  return x;
}

void CColorContext::VConvertColors(DWORD* pdwColors, DWORD cColors) const {
  if (pdwColors == nullptr) return;
  for (DWORD i = 0; i < cColors; ++i) DWConvertColor(&pdwColors[i]);
}

BOOL BSetupColorContexts(CColorContext& text, CColorContext& graphics, CColorContext& image,
                         const COLORSETUP& setup) {
  text.VSetMode(setup.dwMode);
  graphics.VSetMode(setup.dwMode);
  image.VSetMode(COLORMODE_TABLE);
  for (CColorContext* c : {&text, &graphics, &image}) c->VSetBlackAndWhite(setup.fBlackAndWhite);

  const DWORD* type = setup.adwScreenType;
  text.BSelectHalftoneScreen(type[0]);
  if (type[1] == type[0])
    graphics.VSetHalftoneScreen(text.PScreen());
  else
    graphics.BSelectHalftoneScreen(type[1]);
  if (type[2] == type[0])
    image.VSetHalftoneScreen(text.PScreen());
  else if (type[2] == type[1])
    image.VSetHalftoneScreen(graphics.PScreen());
  else
    image.BSelectHalftoneScreen(type[2]);

  auto request = [&](int i) {
    COLORTABLEREQUEST r;
    r.sSelector = setup.asSelector[i];
    r.pszPath = setup.pszTablePath;
    r.wGreyDistance = setup.wGreyDistance;
    r.fGrey = setup.fGrey;
    return r;
  };
  const SHORT* sel = setup.asSelector;
  const SHORT* gamma = setup.asGamma;
  // A FALSE return leaves the screens and tables set so far in place; VReleaseColorContexts drops
  // them.
  if (!text.BLoadColorTable(request(0), gamma[0], &setup.adjust)) return FALSE;
  // The requests differ only in their selector, so equal selector and gamma mean the loaded table
  // can be shared.
  if (sel[1] == sel[0] && gamma[1] == gamma[0])
    graphics.VSetColorTable(text.PColorTable(), setup.fGrey);
  else if (!graphics.BLoadColorTable(request(1), gamma[1], &setup.adjust))
    return FALSE;
  if (sel[2] == sel[0] && gamma[2] == gamma[0])
    image.VSetColorTable(text.PColorTable(), setup.fGrey);
  else if (sel[2] == sel[1] && gamma[2] == gamma[1])
    image.VSetColorTable(graphics.PColorTable(), setup.fGrey);
  else if (!image.BLoadColorTable(request(2), gamma[2], &setup.adjust))
    return FALSE;
  return TRUE;
}

void VReleaseColorContexts(CColorContext& text, CColorContext& graphics, CColorContext& image) {
  for (CColorContext* c : {&text, &graphics, &image}) {
    // Passing the context's own flag back keeps its grey setting.
    c->VSetColorTable(nullptr, c->BIsGrey());
    c->VSetHalftoneScreen(nullptr);
  }
}
