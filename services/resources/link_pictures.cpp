// The pictures of the services page's link rows, each an image on black
// and its mask (black where the picture draws, white elsewhere), as the page
// paints them with a masked blit: colour centre 101/102, status 111/113,
// troubleshoot 105/106, documentation 115/117, queue 904/110, and the
// image-quality link's 887, drawn whole.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/base/resource_table.h"

using namespace cvx::rc;

namespace {

struct LinkPicture {
  static constexpr int kSide = 16;
  uint32_t px[kSide][kSide] = {};  // 0xRRGGBB; 0 where nothing is drawn
  bool drawn[kSide][kSide] = {};

  void Set(int x, int y, uint32_t c) {
    if (x < 0 || y < 0 || x >= kSide || y >= kSide) return;
    px[y][x] = c;
    drawn[y][x] = true;
  }
  void Fill(int l, int t, int r, int b, uint32_t c) {
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) Set(x, y, c);
  }
  void Disc(int cx, int cy, int r, uint32_t c) {
    for (int y = -r; y <= r; ++y)
      for (int x = -r; x <= r; ++x)
        if (x * x + y * y <= r * r) Set(cx + x, cy + y, c);
  }

  static std::vector<BYTE> Dib(const auto& colour) {
    std::vector<uint32_t> rgb;
    rgb.reserve(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) rgb.push_back(colour(x, y));
    return MakeDib24FromRgb(kSide, kSide, rgb);
  }
  std::vector<BYTE> Image() const { return Dib([&](int x, int y) { return drawn[y][x] ? px[y][x] : 0u; }); }
  std::vector<BYTE> Mask() const { return Dib([&](int x, int y) { return drawn[y][x] ? 0u : 0xFFFFFFu; }); }
};

LinkPicture Picture(int kind) {
  LinkPicture p;
  switch (kind) {
    case 0:  // colour centre: three dots
      p.Disc(5, 6, 3, 0x00A0E0), p.Disc(10, 6, 3, 0xE0007A), p.Disc(8, 11, 3, 0xF0D000);
      break;
    case 1:  // status: a printer with a green light
      p.Fill(2, 6, 14, 12, 0x505050), p.Fill(4, 2, 12, 6, 0xF0F0F0), p.Fill(4, 12, 12, 15, 0xF0F0F0);
      p.Disc(11, 8, 1, 0x20C040);
      break;
    case 2:  // troubleshoot: a wrench
      p.Disc(4, 4, 3, 0x707070), p.Disc(4, 4, 1, 0xFFFFFF);
      for (int i = 5; i < 14; ++i) p.Set(i, i, 0x707070), p.Set(i + 1, i, 0x707070);
      break;
    case 3:  // documentation: a book
      p.Fill(3, 2, 13, 14, 0x2060C0), p.Fill(5, 4, 11, 5, 0xFFFFFF), p.Fill(5, 7, 11, 8, 0xFFFFFF);
      break;
    case 4:  // queue: stacked sheets
      for (int i = 0; i < 3; ++i) p.Fill(2 + 2 * i, 2 + 3 * i, 11 + 2 * i, 8 + 3 * i, 0xFFFFFF - 0x202020 * i);
      break;
    default:  // image quality: a magnifier
      p.Disc(6, 6, 4, 0x2060C0), p.Disc(6, 6, 2, 0xE0F0FF);
      for (int i = 9; i < 15; ++i) p.Set(i, i, 0x303030), p.Set(i, i - 1, 0x303030);
      break;
  }
  return p;
}

}  // namespace

CVX_RESOURCE_TABLE(ServicesLinkPictures, rc) {
  const struct {
    int image, mask, kind;
  } links[] = {{101, 102, 0}, {111, 113, 1}, {105, 106, 2}, {115, 117, 3}, {904, 110, 4}};
  for (const auto& l : links) {
    LinkPicture p = Picture(l.kind);
    rc.Bitmap(l.image, LANG_NEUTRAL, p.Image());
    rc.Bitmap(l.mask, LANG_NEUTRAL, p.Mask());
  }
  // drawn whole: the row's background under it
  LinkPicture iq = Picture(5);
  for (int y = 0; y < LinkPicture::kSide; ++y)
    for (int x = 0; x < LinkPicture::kSide; ++x)
      if (!iq.drawn[y][x]) iq.Set(x, y, 0xECE9D8);
  rc.Bitmap(887, LANG_NEUTRAL, iq.Image());
}
