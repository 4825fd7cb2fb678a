// The colour swatches of the watermark editor's colour list: 41 x 11
// pixels each, a dark frame around the colour, in the list's order gray,
// red, yellow, green, cyan, blue, magenta.
#include "platform/base/resource_table.h"
#include "resources/cvxuires/picture_canvas.h"

using namespace cvx::rc;

CVX_RESOURCE_TABLE(WatermarkColorSwatches, rc) {
  struct Swatch {
    WORD id;
    uint32_t rgb;
  };
  static const Swatch kSwatches[] = {{112, 0xC0C0C0}, {108, 0xFF0000}, {107, 0xFFFF00}, {110, 0x00FF00},
                                     {114, 0x00FFFF}, {116, 0x0000FF}, {109, 0xFF00FF}};
  for (const Swatch& s : kSwatches) {
    PictureCanvas c(41, 11, s.rgb);
    c.Frame(0, 0, 41, 11, 0x404040);
    rc.Bitmap(s.id, LANG_NEUTRAL, c.Dib());
  }
}
