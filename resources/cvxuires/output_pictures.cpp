// The pictures of the Output page's dialogs, drawn here.
//
// Folding Adjustments (ids 396-455, 48 x 48, white is transparent): for
// each fold type and orientation a left picture of the open sheet with its
// fold lines (the fold being fine-tuned drawn thick in red, fold inward
// shown by the printed side facing in) and a right picture of the folded
// sheet seen from its edge (fold inward: the printed side, blue, inside;
// the reversing switch turns the profile round).
//
// Image Shift (id 334, 184 x 121, the size of its frame): the front and the back of a sheet with
// the printed image moved away from its place.
#include <cstdint>
#include <set>
#include <vector>

#include "resources/cvxuires/picture_canvas.h"

using namespace cvx::rc;

namespace {

constexpr uint32_t kOpkWhite = 0xFFFFFF;
constexpr uint32_t kOpkEdge = 0x505050;
constexpr uint32_t kOpkFold = 0x909090;
constexpr uint32_t kOpkFocus = 0xD02020;
constexpr uint32_t kOpkPrinted = 0x2060C0;
constexpr uint32_t kOpkPaper = 0xF4F4F4;

enum OpkFold { kOpkHalf, kOpkHalfNarrow, kOpkLetter, kOpkZ };

// The fold positions along the sheet's long side, as parts of it.
std::vector<double> OpkFoldPositions(OpkFold f) {
  switch (f) {
    case kOpkHalf: return {0.5};
    case kOpkHalfNarrow: return {0.42};
    default: return {1.0 / 3, 2.0 / 3};
  }
}

void OpkThick(PictureCanvas& c, int x0, int y0, int x1, int y1, uint32_t col, int w) {
  for (int d = -(w / 2); d <= w / 2; d++) {
    if (x0 == x1) c.Line(x0 + d, y0, x1 + d, y1, col);
    else c.Line(x0, y0 + d, x1, y1 + d, col);
  }
}

// The open sheet with its fold lines.
PictureCanvas OpkOpenSheet(OpkFold f, bool landscape, int focus, bool inward) {
  PictureCanvas c(48, 48, kOpkWhite);
  const int l = landscape ? 3 : 10, t = landscape ? 10 : 3, r = landscape ? 45 : 38, b = landscape ? 38 : 45;
  c.Fill(l, t, r, b, inward ? kOpkPaper : 0xE6EEF8);
  c.Frame(l, t, r, b, kOpkEdge);
  // a few printed lines
  for (int y = t + 4; y < b - 3; y += 4) c.Line(l + 4, y, r - 5, y, inward ? 0xA8B8D8 : 0x8090B0);
  const std::vector<double> at = OpkFoldPositions(f);
  for (size_t i = 0; i < at.size(); i++) {
    const bool hot = focus == (int)i + 1;
    if (landscape) {
      const int x = l + int((r - l) * at[i]);
      if (hot) OpkThick(c, x, t - 2, x, b + 1, kOpkFocus, 3);
      else
        for (int y = t; y < b; y += 3) c.Line(x, y, x, y + 1, kOpkFold);
    } else {
      const int y = t + int((b - t) * at[i]);
      if (hot) OpkThick(c, l - 2, y, r + 1, y, kOpkFocus, 3);
      else
        for (int x = l; x < r; x += 3) c.Line(x, y, x + 1, y, kOpkFold);
    }
  }
  return c;
}

// The folded sheet seen from its edge.
PictureCanvas OpkFoldedProfile(OpkFold f, bool landscape, bool inward, bool reverse) {
  PictureCanvas c(48, 48, kOpkWhite);
  // profile points in a 40 x 40 box, x to the right
  std::vector<std::pair<int, int>> pts;
  switch (f) {
    case kOpkHalf: pts = {{34, 6}, {8, 20}, {34, 34}}; break;
    case kOpkHalfNarrow: pts = {{28, 6}, {8, 20}, {34, 34}}; break;
    case kOpkLetter: pts = {{30, 10}, {8, 14}, {8, 28}, {34, 32}}; break;
    case kOpkZ: pts = {{34, 8}, {8, 16}, {34, 24}, {8, 32}}; break;
  }
  const int ox = landscape ? 4 : 6, oy = landscape ? 6 : 4;
  for (auto& p : pts) {
    if (reverse) p.first = 42 - p.first;
    p.first += ox;
    p.second += oy;
  }
  for (size_t i = 0; i + 1 < pts.size(); i++) {
    OpkThick(c, pts[i].first, pts[i].second, pts[i + 1].first, pts[i + 1].second, kOpkEdge, 1);
    // the printed side: a blue line beside the paper, inside or outside
    const int d = inward ? 2 : -2;
    c.Line(pts[i].first, pts[i].second + d, pts[i + 1].first, pts[i + 1].second + d, kOpkPrinted);
  }
  for (const auto& p : pts) c.Disc(p.first, p.second, 1, kOpkEdge);
  return c;
}

// Which picture each id shows; an id used by several rows keeps the first.
struct OpkRow {
  OpkFold fold;
  bool landscape;
  int left[4];   // none I clear, none I checked, fold 1, fold 2
  int right[4];  // I clear X clear, I clear X checked, I checked X clear, I checked X checked
};
const OpkRow kOpkRows[] = {
    {kOpkLetter, false, {411, 410, 404, 405}, {406, 409, 407, 408}},
    {kOpkLetter, true, {403, 402, 397, 398}, {396, 401, 399, 400}},
    {kOpkHalf, false, {439, 438, 433, 0}, {435, 437, 434, 436}},
    {kOpkHalf, true, {432, 431, 426, 0}, {428, 430, 427, 429}},
    {kOpkHalfNarrow, false, {425, 424, 419, 0}, {421, 423, 420, 422}},
    {kOpkHalfNarrow, true, {418, 417, 412, 0}, {414, 416, 413, 415}},
    {kOpkZ, false, {455, 454, 448, 449}, {451, 453, 450, 452}},
    {kOpkZ, true, {447, 446, 440, 441}, {443, 445, 442, 444}},
};

// The image-shift picture: front and back, the image moved right and down
// on the front and mirrored on the back.
PictureCanvas OpkImageShift() {
  PictureCanvas c(184, 121, 0xF0F0F0);
  for (int side = 0; side < 2; side++) {
    const int l = 26 + side * 78, t = 14, r = l + 54, b = t + 76;
    c.Fill(l, t, r, b, kOpkWhite);
    c.Frame(l, t, r, b, kOpkEdge);
    // where the image was: dashed
    for (int x = l + 6; x < r - 6; x += 3) c.Set(x, t + 8, kOpkFold), c.Set(x, b - 8, kOpkFold);
    for (int y = t + 8; y < b - 8; y += 3) c.Set(l + 6, y, kOpkFold), c.Set(r - 7, y, kOpkFold);
    // where it prints
    const int dx = side == 0 ? 5 : -5, dy = 6;
    c.Fill(l + 6 + dx, t + 8 + dy, r - 6 + dx, b - 8 + dy > b - 1 ? b - 1 : b - 8 + dy, 0xDCE6F4);
    for (int y = t + 14 + dy; y < b - 12 + dy && y < b - 2; y += 5) c.Line(l + 10 + dx, y, r - 10 + dx, y, kOpkPrinted);
    // the move, as an arrow
    const int ax = side == 0 ? l + 3 : r - 4;
    c.Line(ax, t + 30, ax + dx * 2, t + 30, kOpkFocus);
    c.Line(ax + dx * 2, t + 30, ax + dx * 2 - (dx > 0 ? 3 : -3), t + 27, kOpkFocus);
    c.Line(ax + dx * 2, t + 30, ax + dx * 2 - (dx > 0 ? 3 : -3), t + 33, kOpkFocus);
  }
  return c;
}

}  // namespace

CVX_RESOURCE_TABLE(OutputPictures, rc) {
  std::set<int> done;
  for (const OpkRow& row : kOpkRows) {
    for (int i = 0; i < 4; i++) {
      const int id = row.left[i];
      if (id == 0 || !done.insert(id).second) continue;
      rc.Bitmap(WORD(id), LANG_NEUTRAL, OpkOpenSheet(row.fold, row.landscape, i >= 2 ? i - 1 : 0, i == 1).Dib());
    }
    for (int i = 0; i < 4; i++) {
      const int id = row.right[i];
      if (!done.insert(id).second) continue;
      rc.Bitmap(WORD(id), LANG_NEUTRAL, OpkFoldedProfile(row.fold, row.landscape, i >= 2, (i & 1) != 0).Dib());
    }
  }
  rc.Bitmap(334, LANG_NEUTRAL, OpkImageShift().Dib());
}
