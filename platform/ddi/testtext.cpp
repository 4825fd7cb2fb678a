// The engine's text objects for tests (platform/testing.h).
#include <memory>

#include "platform/ddi/engine.h"
#include "platform/testing.h"

namespace cvx::testing {

// Realises the font, pairs characters with positions and gives up ownership of both objects as raw
// pointers for FreeEngineText; a failed step returns the untouched result instead.
EngineText MakeEngineText(const LOGFONTW& lf, LONG emPixels, LONG dpi, const std::u16string& text,
                          const std::vector<POINTL>& positions, ULONG glyphMode) {
  EngineText out;
  std::unique_ptr<cvx::ddi::FontImpl> font = cvx::ddi::RealizeFont(lf, emPixels, 1.0, 0.0, SIZE{dpi, dpi}, 1);
  if (!font) return out;
  auto str = std::make_unique<cvx::ddi::StrImpl>();
  str->font = font.get();
  str->mode = glyphMode == FO_PATHOBJ ? FO_PATHOBJ : FO_GLYPHBITS;
  str->text = text;
  // The shorter list decides: five characters with three positions give three glyphs, though text
  // keeps all five.
  for (size_t i = 0; i < text.size() && i < positions.size(); ++i)
    str->gp.push_back({cvx::ddi::GlyphIndex(font.get(), text[i]), nullptr, positions[i]});
  if (str->gp.empty() || !str->FillDefs()) return out;
  str->so.flAccel = SO_HORIZONTAL;
  str->so.pwszOrg = str->text.data();
  out.pfo = &font.release()->fo;
  out.pstro = &str.release()->so;
  return out;
}

void FreeEngineText(EngineText text) {
  // The string goes first because it holds a raw pointer to the font.
  delete cvx::ddi::StrOf(text.pstro);
  delete cvx::ddi::FontOf(text.pfo);
}

}  // namespace cvx::testing
