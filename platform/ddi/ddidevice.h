// The DDI back end of the device seam: what a DC draws, handed to a
// driver's hooked Drv* functions on its surface, or to the engine's Eng*
// functions where the driver does not hook. Shapes stay whole for the
// driver: a filled axis-aligned rectangle is a DrvBitBlt with the brush, a
// path a DrvFillPath or DrvStrokePath with its Bezier runs in 28.4, a line of
// text a DrvTextOut with one GLYPHPOS per glyph, a bitmap a DrvStretchBlt.
// Layer: internal to platform/ddi
#pragma once

#include <functional>

#include "platform/ddi/engine.h"
#include "platform/ddi/pageplayer.h"
#include "platform/gfx/device.h"

namespace cvx::ddi {

struct SourceSurface;

// The bounds of a path's points (device pixels).
struct PathBox {
  bool any = false, finite = true;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// What a blit of a source image needs on the surface: its clip, the
// destination rectangle, the source as an engine bitmap with its colour
// translation; `visible` false when nothing of it shows.
struct ImageBlit {
  bool visible = false;
  ClipImpl clip;
  RECTL d{}, s{};
  std::unique_ptr<SourceSurface> source;
  std::unique_ptr<XlateImpl> xlate;
  ImageBlit();
  ~ImageBlit();
};

class DdiDevice final : public gfx::Device {
 public:
  // `drv` and `pso` stay the caller's; `hooks` are the HOOK_* flags of the
  // drawing the driver does on `pso`; `origin` is the page position of the
  // surface's top-left pixel (a band's origin).
  DdiDevice(SURFOBJ* pso, const DdiFunctions* drv, FLONG hooks, POINTL origin = {0, 0});
  ~DdiDevice() override;

  bool FillPath(const gfx::Path& path, bool winding, const gfx::Brush& brush, int rop2,
                const gfx::Region& clip) override;
  bool StrokePath(const gfx::Path& path, const gfx::Stroke& stroke, const gfx::Brush& pen, int rop2,
                  const gfx::Region& clip) override;
  // One DrvStrokeAndFillPath where the driver hooks it.
  bool StrokeAndFillPath(const gfx::Path& path, bool winding, const gfx::Brush& brush, const gfx::Stroke& stroke,
                         const gfx::Brush& pen, int rop2, const gfx::Region& clip) override;
  bool FillRect(const RECT& rect, const gfx::Brush& brush, uint8_t rop3, const gfx::Region& clip) override;
  // A bitmap as one DrvStretchBlt (DrvStretchBltROP for other raster
  // operations than a copy), or the engine's.
  bool Shows(const RECT& dst, const gfx::Region& clip) const override;
  RECT Area() const override;
  bool StretchBits(const RECT& dst, const gfx::SourceImage& src, uint8_t rop3, const gfx::Brush& brush, int stretchMode,
                   const gfx::Region& clip) override;
  // A blend as one DrvAlphaBlend, a colour-keyed blit as one
  // DrvTransparentBlt, a gradient as one DrvGradientFill, or the engine's.
  bool AlphaBits(const RECT& dst, const gfx::SourceImage& src, BLENDFUNCTION blend, const gfx::Region& clip) override;
  bool TransparentBits(const RECT& dst, const gfx::SourceImage& src, uint32_t key, const gfx::Region& clip) override;
  bool Gradient(const std::vector<TRIVERTEX>& vertices, const void* mesh, ULONG count, ULONG mode,
                const gfx::Region& clip) override;
  // A line of text as one DrvTextOut (or EngTextOut) with a GLYPHPOS per
  // glyph, its background and bars as the call's opaque and extra rectangles
  // where the driver takes them, else filled around the call.
  bool DrawGlyphs(const gfx::GlyphRun& run, const gfx::Region& clip) override;
  // The device resolution fonts are realised for.
  void SetResolution(SIZE dpi) { dpi_ = dpi; }
  // The device's DEVINFO.flGraphicsCaps: fill modes the driver takes.
  void SetGraphicsCaps(FLONG gcaps) { gcaps_ = gcaps; }
  // Text drawn black whatever its colour (the job prints all text black).
  void SetTextAsBlack(bool black) { textAsBlack_ = black; }
  // The driver's device, asked for the glyph mode of each font.
  void SetDeviceHandle(DHPDEV dhpdev) { dhpdev_ = dhpdev; }
  // The count of fonts realised so far in the job this device draws a page
  // (or band) of: each font realised here takes the next number as its
  // identity (FONTOBJ iUniq), so that a job numbers its fonts the same
  // however many jobs the process printed before. Without one, the
  // device counts its own from 1.
  void SetFontCount(ULONG* realised) { fontsRealised_ = realised ? realised : &ownFonts_; }
  // Where escapes met among the drawing go (none: they are refused).
  void SetEscape(std::function<bool(int code, const void* in, int inSize)> escape) { escape_ = std::move(escape); }
  bool Escape(int code, const void* in, int inSize) override { return escape_ && escape_(code, in, inSize); }
  // Drawing calls made, and those neither the driver nor the engine carried out.
  size_t Calls() const { return calls_; }
  size_t Failures() const { return failures_; }
  // The part of the surface that drawing may have changed (surface pixels;
  // empty when nothing was drawn).
  RECTL Touched() const { return touched_; }
  // Where on the page (page pixels) the drawing since the last call may
  // reach, on this surface or on any other part of the page: nothing
  // outside it is drawn wherever the surface lies. `unbounded` when a
  // drawing's reach is not known.
  struct Reach {
    bool any = false, unbounded = false;
    RECTL r{0, 0, 0, 0};
  };
  Reach TakeReach() {
    Reach r = reach_;
    reach_ = Reach{};
    return r;
  }

 private:
  bool Hooked(FLONG hook) const { return (hooks_ & hook) != 0; }
  // Sets up a blit of `src` onto `dst`; false when it cannot be made.
  bool PrepareBlit(const RECT& dst, const gfx::SourceImage& src, const gfx::Region& clip, ImageBlit* b) const;
  // The glyphs as one DrvTextOut (or EngTextOut), with the opaque and extra
  // rectangles given (page pixels).
  bool DrawGlyphsOnly(const gfx::GlyphRun& run, const gfx::Region& clip, const RECTL* opaque, uint32_t opaqueColor,
                      const std::vector<RECTL>& extras);
  std::unique_ptr<BrushImpl> MakeBrush(const gfx::Brush& b) const;
  // The solid brush of a text call's glyphs (slot 0) or background (slot
  // 1): kept from call to call while its colour and surface stay, as the
  // system keeps a brush realised, so that a page of many text records
  // makes and drops no brush for each of them.
  BrushImpl* TextBrush(int slot, uint32_t color);
  // The font realised for a run: one realisation (one FONTOBJ with one
  // iUniq) for every run of the same font, size and direction drawn on this
  // device, so that a driver keeping glyphs per font sends each only once.
  FontImpl* FontFor(const gfx::GlyphRun& run);
  // The clip on the surface for a drawing within `bounds` (page pixels);
  // false when nothing of it is visible.
  bool Clip(const gfx::Region& clip, const RECTL& bounds, ClipImpl* out, RECTL* surfaceBounds) const;
  void NoteReach(const RECTL& r) const;
  void NoteReach(const PathBox& b, double margin) const;

  SURFOBJ* pso_;
  const DdiFunctions* drv_;
  FLONG hooks_;
  POINTL origin_;
  SIZE dpi_{600, 600};
  FLONG gcaps_ = 0xFFFFFFFF;
  bool textAsBlack_ = false;
  DHPDEV dhpdev_ = nullptr;
  std::function<bool(int, const void*, int)> escape_;
  size_t calls_ = 0, failures_ = 0;
  mutable RECTL touched_{0, 0, 0, 0};  // every clip handed out lies inside it
  mutable Reach reach_;
  struct RealizedFont {
    LOGFONTW font;
    double em, xScale, angle;
    std::unique_ptr<FontImpl> impl;
  };
  std::vector<RealizedFont> fonts_;
  std::unique_ptr<BrushImpl> textBrushes_[2];
  // The string and clip objects of text calls, made once and filled anew
  // for each call as fresh ones would be (unless a call comes while they are
  // in use), so that a page of many text records neither allocates them nor
  // enters them in the object registry for each.
  struct TextObjects;
  std::unique_ptr<TextObjects> text_;
  bool textInUse_ = false;
  // The same for the path and clip objects of shape calls (fills and
  // strokes): a page of many shapes neither allocates their geometry nor
  // enters them in the object registry for each.
  struct ShapeObjects;
  class ShapeCall;
  std::unique_ptr<ShapeObjects> shapes_;
  bool shapesInUse_ = false;
  ULONG ownFonts_ = 0;
  ULONG* fontsRealised_ = &ownFonts_;
  bool Count(bool ok) {
    ++calls_;
    if (!ok) ++failures_;
    return ok;
  }
};

}  // namespace cvx::ddi
