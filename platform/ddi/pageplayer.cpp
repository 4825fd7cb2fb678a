// The page player: a page's metafile played by the DC's own player onto a DC
// whose device is the DDI device of the target surface.
#include "platform/ddi/pageplayer.h"

#include <algorithm>
#include <memory>

#include "platform/base/bytes.h"
#include "platform/ddi/ddidevice.h"
#include "platform/gdi/devicedc.h"

namespace cvx::ddi {

// Turns a page's metafile into drawing calls on a surface and converts a driver's function table
// to and from named members. PlayPage wraps the surface in a DdiDevice, puts a DC on it and lets
// the DC's player run the records. When the bands of a page share a PageReach, a BandGate stands
// between player and device: the first band that plays through records where each record draws,
// and later bands use that to pass over records that miss them. The bands must therefore come from
// the same page, with its records in the same order.
DdiFunctions DdiFunctions::FromTable(const DRVFN* fn, ULONG count) {
  DdiFunctions d;
  // A null table gives a set with no functions; when an index occurs twice, the later entry wins.
  for (ULONG i = 0; fn && i < count; ++i) {
    PFN p = fn[i].pfn;
    switch (fn[i].iFunc) {
      case INDEX_DrvRealizeBrush: d.realizeBrush = (PFN_DrvRealizeBrush)p; break;
      case INDEX_DrvCopyBits: d.copyBits = (PFN_DrvCopyBits)p; break;
      case INDEX_DrvBitBlt: d.bitBlt = (PFN_DrvBitBlt)p; break;
      case INDEX_DrvStretchBlt: d.stretchBlt = (PFN_DrvStretchBlt)p; break;
      case INDEX_DrvPlgBlt: d.plgBlt = (PFN_DrvPlgBlt)p; break;
      case INDEX_DrvStretchBltROP: d.stretchBltROP = (PFN_DrvStretchBltROP)p; break;
      case INDEX_DrvTransparentBlt: d.transparentBlt = (PFN_DrvTransparentBlt)p; break;
      case INDEX_DrvAlphaBlend: d.alphaBlend = (PFN_DrvAlphaBlend)p; break;
      case INDEX_DrvGradientFill: d.gradientFill = (PFN_DrvGradientFill)p; break;
      case INDEX_DrvTextOut: d.textOut = (PFN_DrvTextOut)p; break;
      case INDEX_DrvStrokePath: d.strokePath = (PFN_DrvStrokePath)p; break;
      case INDEX_DrvFillPath: d.fillPath = (PFN_DrvFillPath)p; break;
      case INDEX_DrvStrokeAndFillPath: d.strokeAndFillPath = (PFN_DrvStrokeAndFillPath)p; break;
      case INDEX_DrvPaint: d.paint = (PFN_DrvPaint)p; break;
      case INDEX_DrvLineTo: d.lineTo = (PFN_DrvLineTo)p; break;
      case INDEX_DrvStartPage: d.startPage = (PFN_DrvStartPage)p; break;
      case INDEX_DrvSendPage: d.sendPage = (PFN_DrvSendPage)p; break;
      case INDEX_DrvEscape: d.escape = (PFN_DrvEscape)p; break;
      case INDEX_DrvStartDoc: d.startDoc = (PFN_DrvStartDoc)p; break;
      case INDEX_DrvEndDoc: d.endDoc = (PFN_DrvEndDoc)p; break;
      case INDEX_DrvNextBand: d.nextBand = (PFN_DrvNextBand)p; break;
      case INDEX_DrvStartBanding: d.startBanding = (PFN_DrvStartBanding)p; break;
      case INDEX_DrvGetGlyphMode: d.getGlyphMode = (PFN_DrvGetGlyphMode)p; break;
    }
  }
  return d;
}

std::vector<DRVFN> DdiFunctions::Table() const {
  std::vector<DRVFN> t;
  // Functions the driver lacks are left out of the table instead of being listed as null, so
  // FromTable on the result gives the same set back.
  auto add = [&](ULONG i, auto f) {
    if (f) t.push_back({i, (PFN)f});
  };
  add(INDEX_DrvRealizeBrush, realizeBrush);
  add(INDEX_DrvCopyBits, copyBits);
  add(INDEX_DrvBitBlt, bitBlt);
  add(INDEX_DrvStretchBlt, stretchBlt);
  add(INDEX_DrvPlgBlt, plgBlt);
  add(INDEX_DrvStretchBltROP, stretchBltROP);
  add(INDEX_DrvTransparentBlt, transparentBlt);
  add(INDEX_DrvAlphaBlend, alphaBlend);
  add(INDEX_DrvGradientFill, gradientFill);
  add(INDEX_DrvTextOut, textOut);
  add(INDEX_DrvStrokePath, strokePath);
  add(INDEX_DrvFillPath, fillPath);
  add(INDEX_DrvStrokeAndFillPath, strokeAndFillPath);
  add(INDEX_DrvPaint, paint);
  add(INDEX_DrvLineTo, lineTo);
  add(INDEX_DrvStartPage, startPage);
  add(INDEX_DrvSendPage, sendPage);
  add(INDEX_DrvEscape, escape);
  add(INDEX_DrvStartDoc, startDoc);
  add(INDEX_DrvEndDoc, endDoc);
  add(INDEX_DrvNextBand, nextBand);
  add(INDEX_DrvStartBanding, startBanding);
  add(INDEX_DrvGetGlyphMode, getGlyphMode);
  return t;
}

namespace {

// Learns where the page's records draw (the first band), or passes over
// those that only draw and draw nowhere on this band's surface.
class BandGate final : public cvx::gdi::RecordGate {
 public:
  // `records`: how many records the page says it has (room for where each
  // draws is taken at once while learning).
  BandGate(DdiDevice& device, PageReach& reach, RECTL surface, size_t records)
      : device_(device),
        reach_(reach),
        from_(reach.across ? surface.left : surface.top),
        to_(reach.across ? surface.right : surface.bottom),
        learning_(!reach.learnt) {
    // When an earlier band failed while learning, the lists are there already and are written over
    // instead.
    if (learning_ && reach_.records.empty()) reach_.records.emplace_back().reserve(records);
  }
  bool Take(size_t part, size_t index, bool onlyDraws) override {
    if (learning_) {
      device_.TakeReach();  // from here on, this record's
      return true;
    }
    // Records that do more than draw run in every band, because later records can depend on the
    // state they set. A record with nothing learnt about it is played too.
    if (!onlyDraws || part >= reach_.records.size()) return true;
    const std::vector<PageReach::Span>& records = reach_.records[part];
    if (index >= records.size()) return true;
    const PageReach::Span s = records[index];
    // Both ranges are half open. For a band of rows 1000 to 2000, a span of [900, 1000) is passed
    // over and [900, 1001) is played. An empty span means that the record is played everywhere.
    return s.from >= s.to || (s.from < to_ && from_ < s.to);
  }
  void Played(size_t part, size_t index, bool onlyDraws) override {
    if (!learning_) return;
    DdiDevice::Reach r = device_.TakeReach();
    // Parts and indices skipped on the way get empty spans, so Take plays them in every band.
    if (reach_.records.size() <= part) reach_.records.resize(part + 1);
    std::vector<PageReach::Span>& records = reach_.records[part];
    if (records.size() <= index) records.resize(index + 1);
    PageReach::Span& s = records[index];
    // The empty span is the cautious default: it stays for a record that does more than draw, drew
    // nothing or has no known bounds. Only a bounded, non-empty rectangle narrows it.
    s = {};
    if (onlyDraws && r.any && !r.unbounded && !RectEmpty(r.r))
      s = reach_.across ? PageReach::Span{r.r.left, r.r.right} : PageReach::Span{r.r.top, r.r.bottom};
  }

 private:
  DdiDevice& device_;
  PageReach& reach_;
  LONG from_, to_;  // the band's rows (columns in strips), page pixels
  bool learning_;
};

}  // namespace

bool PlayPage(const uint8_t* emf, size_t size, PageTarget& t, PageStats* stats,
              std::span<const cvx::gdi::EmbeddedPage> embedded) {
  PageStats local;
  PageStats& st = stats ? *stats : local;
  // The counts start afresh with each call, so a caller that wants totals over several bands must
  // add them up itself.
  st = PageStats{};
  if (!t.pso) {
    st.error = "no surface to draw the page on";
    return false;
  }
  // Stands in for a missing driver table; being static, it outlives any device that points to it.
  static const DdiFunctions kNone;
  auto device = std::make_shared<DdiDevice>(t.pso, t.drv ? t.drv : &kNone, t.hooks, t.origin);
  device->SetResolution(t.dpi);
  device->SetGraphicsCaps(t.gcaps);
  device->SetTextAsBlack(t.textAsBlack);
  device->SetDeviceHandle(t.dhpdev);
  device->SetFontCount(t.fontsRealised);
  // The handler keeps a reference to the target, so the target must live as long as the device can
  // call it. The target's escape returns nothing, so the handler reports success each time.
  if (t.escape)
    device->SetEscape([&t](int code, const void* in, int inSize) {
      t.escape((ULONG)code, (ULONG)inSize, const_cast<void*>(in));
      return true;
    });
  // a DC of the page down to the bottom of the part drawn on
  RECTL area = RectEmpty(t.area) ? RECTL{0, 0, t.pso->sizlBitmap.cx, t.pso->sizlBitmap.cy} : t.area;
  // The DC is measured from the page's origin, not the surface's: a surface 500 rows high at
  // origin row 1000 needs a DC 1500 high. Neither side goes below 1.
  int width = (int)std::max<LONG>(1, t.origin.x + area.right), height = (int)std::max<LONG>(1, t.origin.y + area.bottom);
  HDC dc = cvx::gdi::CreateDeviceDC(device, width, height, (int)t.dpi.cx, (int)t.dpi.cy);
  if (!dc) {
    st.error = "no device context for the page";
    return false;
  }
  std::unique_ptr<BandGate> gate;
  // The gate gets the surface's rectangle in page pixels, the units of the spans. The record count
  // sits in bytes 52 to 55, hence the test for 56, and is capped at one record per 8 bytes, so an
  // 800-byte page reserves at most 100 entries whatever its header says.
  if (t.reach)
    gate = std::make_unique<BandGate>(*device, *t.reach,
                                      RECTL{t.origin.x, t.origin.y, gfx::AddLong(t.origin.x, t.pso->sizlBitmap.cx),
                                            gfx::AddLong(t.origin.y, t.pso->sizlBitmap.cy)},
                                      // the header's record count, as far as the bytes could hold records
                                      size >= 56 ? std::min<size_t>(base::LoadLe32(emf + 52), size / 8) : 0);
  bool ok = cvx::gdi::PlayInDeviceUnits(dc, emf, size, &st.error, &st.records, &st.skipped, gate.get(), embedded);
  // After a failure the spans may be incomplete, so the page stays unlearnt and the next band
  // plays every record and learns again.
  if (t.reach && ok) t.reach->learnt = true;
  DeleteDC(dc);
  // The local shared pointer still holds the device, so its counts can be read after the DC is
  // gone.
  st.calls = device->Calls();
  st.failed = device->Failures();
  st.touched = device->Touched();
  return ok;
}

}  // namespace cvx::ddi
