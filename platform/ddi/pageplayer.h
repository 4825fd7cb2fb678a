// Internal to the render core: the driver functions of a device, and the
// page player that turns a page (an enhanced metafile in device pixels) into
// driver calls on a surface.
// Layer: internal to platform/ddi
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ddi/engine.h"
#include "platform/ddi/winddi.h"
#include "platform/gdi/printdevice.h"

namespace cvx::ddi {

// A driver's DDI functions by name; NULL where it has none.
struct DdiFunctions {
  PFN_DrvRealizeBrush realizeBrush = nullptr;
  PFN_DrvCopyBits copyBits = nullptr;
  PFN_DrvBitBlt bitBlt = nullptr;
  PFN_DrvStretchBlt stretchBlt = nullptr;
  PFN_DrvPlgBlt plgBlt = nullptr;
  PFN_DrvStretchBltROP stretchBltROP = nullptr;
  PFN_DrvTransparentBlt transparentBlt = nullptr;
  PFN_DrvAlphaBlend alphaBlend = nullptr;
  PFN_DrvGradientFill gradientFill = nullptr;
  PFN_DrvTextOut textOut = nullptr;
  PFN_DrvStrokePath strokePath = nullptr;
  PFN_DrvFillPath fillPath = nullptr;
  PFN_DrvStrokeAndFillPath strokeAndFillPath = nullptr;
  PFN_DrvPaint paint = nullptr;
  PFN_DrvLineTo lineTo = nullptr;
  PFN_DrvStartPage startPage = nullptr;
  PFN_DrvSendPage sendPage = nullptr;
  PFN_DrvEscape escape = nullptr;
  PFN_DrvStartDoc startDoc = nullptr;
  PFN_DrvEndDoc endDoc = nullptr;
  PFN_DrvNextBand nextBand = nullptr;
  PFN_DrvStartBanding startBanding = nullptr;
  PFN_DrvGetGlyphMode getGlyphMode = nullptr;

  // From a DRVFN table (unknown numbers are ignored).
  static DdiFunctions FromTable(const DRVFN* fn, ULONG count);
  // As a DRVFN table.
  std::vector<DRVFN> Table() const;
};

// Where each record of a page draws (page pixels), learnt while the page's
// first band is played, so that its other bands pass over the records that
// only draw and draw elsewhere. Only the rows a record draws on are kept (its
// columns, where the bands are strips side by side): a band spans the page
// the other way, and a record of a busy page costs 8 bytes, not 16.
struct PageReach {
  // rows [from, to) (columns in strips); from >= to: played in every band
  struct Span {
    LONG from = 0, to = 0;
  };
  bool learnt = false;
  bool across = false;  // the bands are strips of the page's height
  // by part (the page, then each spooled page it plays whole) and record index
  std::vector<std::vector<Span>> records;
};

// Where a page is drawn.
struct PageTarget {
  SURFOBJ* pso = nullptr;
  DHPDEV dhpdev = nullptr;          // asked for the glyph mode of fonts
  FLONG hooks = 0;                  // drawing functions the driver does itself on `pso`
  const DdiFunctions* drv = nullptr;
  FLONG gcaps = 0;                  // the device's DEVINFO.flGraphicsCaps
  SIZE dpi{600, 600};
  bool textAsBlack = false;         // the job prints all text black
  POINTL origin{0, 0};              // page position of the surface's top left pixel
  RECTL area{0, 0, 0, 0};           // the part of the surface to draw on; empty: all of it
  // EMR_EXTESCAPE met inside a page
  std::function<void(ULONG code, ULONG cjIn, PVOID in)> escape;
  // the page's bands share it: learnt by the first, used by the others
  PageReach* reach = nullptr;
  // the fonts the job realised so far (they number its fonts; see
  // DdiDevice::SetFontCount)
  ULONG* fontsRealised = nullptr;
};

struct PageStats {
  size_t records = 0;   // records read
  size_t calls = 0;     // driver or engine drawing calls made
  size_t failed = 0;    // drawing calls that neither the driver nor the engine could do
  size_t skipped = 0;   // records this player does not carry out
  RECTL touched{0, 0, 0, 0};  // the surface pixels the drawing may have changed
  std::string error;    // why the page could not be read (damaged metafile)
};

// Plays a page through the DC's player onto the DDI device of the target,
// with the spooled pages it plays whole.
// FALSE when the metafile is damaged (stats->error says why); drawing calls
// that fail are counted and do not stop the page.
bool PlayPage(const uint8_t* emf, size_t size, PageTarget& target, PageStats* stats,
              std::span<const cvx::gdi::EmbeddedPage> embedded = {});

}  // namespace cvx::ddi
