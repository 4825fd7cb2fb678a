// The device-services page's pictures: the service buttons' images, the
// logo under the page, the link list's icon with its mask, the pictures of
// the maintenance steps and the About box's picture. Drawn here pixel by
// pixel into 24-bit DIBs; magenta is the colour the page keys out where it
// draws a picture transparently.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/base/resource_table.h"
#include "resources/cvxuires/picture_canvas.h"

using namespace cvx::rc;

namespace {

constexpr uint32_t kSvcKey = 0xFF00FF;
constexpr uint32_t kSvcInk = 0x1F3A70;
constexpr uint32_t kSvcPaper = 0xFFFFFF;
constexpr uint32_t kSvcGrey = 0x9A9A9A;

struct ServicePicture : PictureCanvas {
  using PictureCanvas::PictureCanvas;

  // The mask of a picture drawn on `background`: black where it draws,
  // white where the background shows through.
  ServicePicture Mask(uint32_t background) const {
    ServicePicture m(w, h, 0xFFFFFF);
    for (size_t i = 0; i < px.size(); ++i)
      if (px[i] != background) m.px[i] = 0x000000;
    return m;
  }
  // The picture with its background black, for a masked blit.
  ServicePicture OnBlack(uint32_t background) const {
    ServicePicture m = *this;
    for (uint32_t& p : m.px)
      if (p == background) p = 0;
    return m;
  }
};

// A 16 x 14 button image: a small sheet with a mark of the service's own.
ServicePicture ButtonImage(int mark, uint32_t colour) {
  ServicePicture p(16, 14, 0xECE9D8);
  p.Fill(3, 1, 13, 13, kSvcPaper);
  p.Frame(3, 1, 13, 13, kSvcGrey);
  switch (mark) {
    case 0:  // lines of text
      for (int y = 4; y < 11; y += 2) p.Line(5, y, 10, y, colour);
      break;
    case 1:  // a dot (a light)
      p.Disc(8, 7, 3, colour);
      break;
    case 2:  // a cross (calibration)
      p.Line(8, 3, 8, 11, colour), p.Line(5, 7, 11, 7, colour);
      break;
    case 3:  // a drop (cleaning)
      p.Disc(8, 8, 2, colour), p.Line(8, 3, 8, 6, colour);
      break;
    case 4:  // a globe (the web)
      p.Disc(8, 7, 3, colour), p.Line(5, 7, 11, 7, kSvcPaper), p.Line(8, 4, 8, 10, kSvcPaper);
      break;
    default:  // a question mark (help)
      p.Line(6, 4, 10, 4, colour), p.Line(10, 4, 10, 7, colour), p.Line(8, 7, 10, 7, colour);
      p.Line(8, 7, 8, 9, colour), p.Set(8, 11, colour);
      break;
  }
  return p;
}

// A step picture: a printed sheet of 120 x 130 pixels showing the result
// the step asks the user to look at.
ServicePicture StepPicture(int kind) {
  ServicePicture p(120, 130, 0xECE9D8);
  p.Fill(20, 8, 100, 122, kSvcPaper);
  p.Frame(20, 8, 100, 122, kSvcGrey);
  const uint32_t bars[] = {0x00A0E0, 0xE0007A, 0xF0D000, 0x202020};
  switch (kind) {
    case 0:  // streaked colour bars (before cleaning)
      for (int i = 0; i < 4; ++i) {
        p.Fill(28, 20 + 22 * i, 92, 36 + 22 * i, bars[i]);
        for (int x = 30; x < 92; x += 7) p.Line(x, 20 + 22 * i, x, 35 + 22 * i, kSvcPaper);
      }
      break;
    case 1:  // clean colour bars (the test page)
      for (int i = 0; i < 4; ++i) p.Fill(28, 20 + 22 * i, 92, 36 + 22 * i, bars[i]);
      break;
    case 2:  // aligned patterns: a square and a cross
      p.Frame(30, 24, 60, 54, kSvcInk), p.Frame(31, 25, 59, 53, kSvcInk);
      p.Line(75, 24, 75, 54, kSvcInk), p.Line(62, 39, 88, 39, kSvcInk);
      p.Line(76, 24, 76, 54, kSvcInk), p.Line(62, 40, 88, 40, kSvcInk);
      for (int y = 70; y < 110; y += 8) p.Line(30, y, 90, y, kSvcGrey);
      break;
    default:  // a page of text and a table (configuration, calibration)
      p.Fill(28, 18, 70, 24, kSvcInk);
      for (int y = 32; y < 112; y += 6) p.Line(28, y, kind == 3 ? 92 : 80, y, kSvcGrey);
      p.Frame(28, 80, 92, 112, kSvcInk);
      break;
  }
  return p;
}

// The link list's icon: a chain link on magenta.
ServicePicture LinkIcon() {
  ServicePicture p(18, 18, kSvcKey);
  p.Frame(2, 6, 10, 12, 0x2060C0), p.Frame(3, 7, 9, 11, 0x2060C0);
  p.Frame(8, 6, 16, 12, 0x2060C0), p.Frame(9, 7, 15, 11, 0x2060C0);
  return p;
}

// The logo under the page and the About box's picture: the package's mark.
ServicePicture Logo(int w, int h) {
  ServicePicture p(w, h, kSvcKey);
  p.Disc(h / 2, h / 2, h / 2 - 1, kSvcInk);
  p.Fill(h / 2 - h / 6, h / 4, h / 2 + h / 6, h - h / 4, kSvcPaper);
  for (int y = h / 3; y < h - h / 3; y += 3) p.Line(h + 2, y, w - 2, y, kSvcInk);
  return p;
}

}  // namespace

CVX_RESOURCE_TABLE(ServicePictures, rc) {
  // the service buttons, by their image ids
  const struct {
    int id, mark;
    uint32_t colour;
  } buttons[] = {{261, 0, kSvcInk},      {262, 2, kSvcInk},      {263, 4, 0x2060C0}, {264, 2, 0xC03060}, {265, 1, 0x20A040},
                 {266, 3, 0x00A0E0},  {269, 4, 0x2060C0},  {271, 0, 0x2060C0}, {272, 0, 0x806020}, {274, 5, 0xC03060},
                 {275, 1, 0xE0A000},  {277, 2, 0x606060},  {388, 0, 0xC03060}, {115, 5, 0x2060C0}};
  for (const auto& b : buttons) rc.Bitmap(b.id, LANG_NEUTRAL, ButtonImage(b.mark, b.colour).Dib());
  rc.Bitmap(257, LANG_NEUTRAL, Logo(48, 22).Dib());
  const ServicePicture link = LinkIcon();
  rc.Bitmap(276, LANG_NEUTRAL, link.OnBlack(kSvcKey).Dib());
  rc.Bitmap(387, LANG_NEUTRAL, link.Mask(kSvcKey).Dib());
  // the maintenance steps
  rc.Bitmap(281, LANG_NEUTRAL, StepPicture(0).Dib());
  rc.Bitmap(256, LANG_NEUTRAL, StepPicture(1).Dib());
  rc.Bitmap(282, LANG_NEUTRAL, StepPicture(2).Dib());
  rc.Bitmap(279, LANG_NEUTRAL, StepPicture(2).Dib());
  rc.Bitmap(260, LANG_NEUTRAL, StepPicture(4).Dib());
  rc.Bitmap(259, LANG_NEUTRAL, StepPicture(3).Dib());
  rc.Bitmap(267, LANG_NEUTRAL, StepPicture(4).Dib());
  // the About box's picture, as tall as the About page's holder of it
  // (18 dialog units)
  const ServicePicture about = Logo(64, 28);
  rc.Bitmap(105, LANG_NEUTRAL, about.Dib());
  rc.Bitmap(106, LANG_NEUTRAL, about.Mask(kSvcKey).Dib());
}
