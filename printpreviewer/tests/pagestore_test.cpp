// The page store's sheet order, cell placement and bitmap numbers, and the
// page bitmap reader with its turns, mirror and threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "printpreviewer/previewer.h"

namespace {

using cvx::preview::CCVPageStore;
using cvx::preview::CVDRAWCONTEXT;
using cvx::preview::CVDRAWNPAGE;
using cvx::preview::Image;
using cvx::preview::Turn;
using cvx::preview::TurnInputs;

// A held job as the print processor describes it.
struct Job {
  int records = 1;
  int orientation = 1;  // of every record
  int kind = 0;
  int copies = 1;
  int collate = 0;
  int duplex = 1;
  int shortEdge = 0, longEdge = 0;
  int reverseOrder = 0;
  int renderedReverse = 0;
  int booklet = 0;
  int pagesPerSide = 1;
};

struct StoreFixture {
  std::unique_ptr<CCVPreviewParams> block = std::make_unique<CCVPreviewParams>();
  std::vector<CCVPreviewPageRecord> records;
  CCVPageStore* store = nullptr;

  explicit StoreFixture(const Job& j) {
    memset(static_cast<void*>(block.get()), 0, sizeof *block);
    block->dwJobId = 17;
    block->dwSheetCount = static_cast<DWORD>(j.records);
    block->iReserved2784 = j.kind;
    block->iCopies = j.copies;
    block->iCollate = j.collate;
    block->iDuplex = j.duplex;
    block->bSideFlag3 = j.shortEdge;
    block->bSideFlag2 = j.longEdge;
    block->iReserved2792 = j.reverseOrder;
    block->bReverse = j.renderedReverse;
    block->bBooklet = j.booklet;
    block->iPagesPerSide = j.pagesPerSide;
    block->iConstant100 = 100;
    block->iColor = 2;
    block->iPreviewDpi = 96;
    records.resize(static_cast<size_t>(j.records));
    for (auto& r : records) {
      r.fSheetWidth = j.orientation == 2 ? 1056.0f : 816.0f;
      r.fSheetHeight = j.orientation == 2 ? 816.0f : 1056.0f;
      r.iOrientation = j.orientation;
    }
    for (size_t i = 0; i + 1 < records.size(); ++i) records[i].pNext = &records[i + 1];
    block->pPageList = records.empty() ? nullptr : records.data();
    store = cvx::preview::PBuildPageStore(block.get(), nullptr);
  }
  ~StoreFixture() { delete store; }

  std::vector<CVDRAWNPAGE> Draw(int cellsPerRow) {
    std::vector<CVDRAWNPAGE> drawn;
    CVDRAWCONTEXT dc;
    dc.zoomNum = dc.zoomDen = 96;
    dc.visible = RECT{0, 0, 100000, 100000};
    dc.cellsPerRow = cellsPerRow;
    dc.record = &drawn;
    store->VGetMaxPageSize(&dc.sheetWidth, &dc.sheetHeight);
    store->BRenderSheets(&dc, false);
    return drawn;
  }
};

struct SheetCase {
  const char* name;
  Job job;
  int cellsPerRow;
  std::vector<int> cells, pages, bitmaps, flags;
};

TEST(PageStoreTest, SheetsComeInTheJobsLayoutOrderAndCopies) {
  const std::vector<SheetCase> cases = {
      {"plain, 5 sheets, 2 copies, not collated", {.records = 5, .copies = 2}, 1,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"plain, 5 sheets, 2 copies, collated", {.records = 5, .copies = 2, .collate = 1}, 1,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2, 3, 4, 0, 1, 2, 3, 4},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"rendered in reverse, 3 sheets", {.records = 3, .renderedReverse = 1}, 1,
       {0, 1, 2}, {0, 1, 2}, {3, 2, 1}, {0, 0, 0}},
      {"reverse page order, 3 sheets", {.records = 3, .reverseOrder = 1}, 1,
       {0, 1, 2}, {2, 1, 0}, {1, 2, 3}, {0, 0, 0}},
      // Book fashion: the first page stands alone on the right.
      {"book duplex, 4 portrait sheets", {.records = 4, .duplex = 2, .longEdge = 1}, 2,
       {1, 2, 3, 4}, {0, 1, 2, 3}, {1, 2, 3, 4}, {17, 2, 1, 18}},
      // Short edge, portrait: the pages are taken from the middle outwards.
      {"short-edge duplex, 6 portrait sheets", {.records = 6, .duplex = 3, .shortEdge = 1}, 1,
       {1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5}, {3, 4, 2, 5, 1, 6}, {19, 4, 3, 4, 3, 20}},
      // 3 pages 2-up make 2 sheets whose records the processor turns to
      // landscape; long-edge duplex then prints tablet fashion, the two
      // sides of a sheet one above the other.
      {"3 pages 2-up, duplex, 2 copies, collated",
       {.records = 2, .orientation = 2, .copies = 2, .collate = 1, .duplex = 2, .longEdge = 1, .pagesPerSide = 2}, 2,
       {2, 1, 6, 5}, {0, 1, 0, 1}, {1, 2, 4, 5}, {19, 20, 19, 20}},
      {"booklet of 8 pages", {.records = 8, .kind = 3, .booklet = 1}, 1,
       {0, 0, 1, 1, 2, 2, 3, 3}, {7, 0, 1, 6, 5, 2, 3, 4}, {1, 1, 2, 2, 3, 3, 4, 4}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFixture f(c.job);
    ASSERT_NE(f.store, nullptr);
    const auto drawn = f.Draw(c.cellsPerRow);
    std::vector<int> cells, pages, bitmaps, flags;
    for (const auto& d : drawn) {
      cells.push_back(d.cell);
      pages.push_back(d.page);
      bitmaps.push_back(d.bitmap);
      flags.push_back(d.flags);
    }
    EXPECT_EQ(cells, c.cells);
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(bitmaps, c.bitmaps);
    if (!c.flags.empty()) {
      EXPECT_EQ(flags, c.flags);
    }
    // The canvas finds a sheet (to open on it, to step to it) in the cell
    // it is drawn in, and the sheet of a cell; a cell left empty has none.
    std::vector<int> sheetCells;
    for (int cell : c.cells)
      if (sheetCells.empty() || sheetCells.back() != cell) sheetCells.push_back(cell);
    for (int i = 0; i < int(sheetCells.size()); ++i) {
      EXPECT_EQ(f.store->ICellOfSheet(i, c.cellsPerRow), sheetCells[size_t(i)]) << "sheet " << i;
      EXPECT_EQ(f.store->ISheetOfCell(sheetCells[size_t(i)], c.cellsPerRow), i) << "cell " << sheetCells[size_t(i)];
    }
    for (int cell = 0; cell < f.store->ICountDisplayCells(true); ++cell)
      if (std::find(sheetCells.begin(), sheetCells.end(), cell) == sheetCells.end()) {
        EXPECT_EQ(f.store->ISheetOfCell(cell, c.cellsPerRow), -1) << "empty cell " << cell;
      }
  }
}

TEST(PageStoreTest, CountsAndSizes) {
  StoreFixture book({.records = 4, .duplex = 2, .longEdge = 1});
  EXPECT_TRUE(book.store->BIsBookDuplex());
  EXPECT_EQ(book.store->ICountDisplayCells(true), 6);
  EXPECT_EQ(book.store->ICountDisplayCells(false), 4);

  StoreFixture booklet({.records = 8, .kind = 3, .booklet = 1});
  EXPECT_EQ(booklet.store->ISheetCount(), 4);
  int w = 0, h = 0;
  booklet.store->VGetMaxPageSize(&w, &h);
  EXPECT_EQ(w, 1056) << "booklet pages are taken crosswise";
  EXPECT_EQ(h, 816);

  // A width or height entry of 0 takes the record's sheet size; an entry
  // that is set wins.
  StoreFixture sized({.records = 2});
  sized.block->aiContentWidth[1] = 500;
  sized.block->aiContentHeight[1] = 700;
  sized.block->pPageList = sized.records.data();
  CCVPageStore* again = cvx::preview::PBuildPageStore(sized.block.get(), nullptr);
  EXPECT_EQ(again->Page(0).width, 816);
  EXPECT_EQ(again->Page(0).height, 1056);
  EXPECT_EQ(again->Page(1).width, 500);
  EXPECT_EQ(again->Page(1).height, 700);
  delete again;
}

TEST(PageStoreTest, ARecordListShorterThanThePagesServesTheRestWithItsLastRecord) {
  StoreFixture f({.records = 3});
  f.records[1].iOrientation = 2;
  f.records[0].pNext = &f.records[1];
  f.records[1].pNext = nullptr;  // only two records reachable
  f.block->pPageList = f.records.data();
  CCVPageStore* s = cvx::preview::PBuildPageStore(f.block.get(), nullptr);
  ASSERT_EQ(s->PageCount(), 3);
  EXPECT_EQ(s->IPageOrientation(0), 1);
  EXPECT_EQ(s->IPageOrientation(1), 2);
  EXPECT_EQ(s->IPageOrientation(2), 2);
  delete s;
}

// The store is built from a parsed info file and the list is then freed
// from the block, as the viewer's loader does: building must leave the
// block's list head in place.
TEST(PageStoreTest, BuildingFromAParsedInfoFileLeavesTheListToBeFreedFromItsHead) {
  auto file = std::make_unique<CCVPreviewParams>();
  memset(static_cast<void*>(file.get()), 0, sizeof *file);
  file->dwSheetCount = 3;
  file->iCopies = 1;
  file->iDuplex = 1;
  std::vector<BYTE> bytes(sizeof *file + 3 * sizeof(CCVPreviewPageRecord));
  memcpy(bytes.data(), file.get(), sizeof *file);
  for (int i = 0; i < 3; ++i) {
    CCVPreviewPageRecord r{};
    r.fSheetWidth = 816;
    r.fSheetHeight = 1056;
    r.iOrientation = 1;
    memcpy(bytes.data() + sizeof *file + i * sizeof r, &r, sizeof r);
  }
  auto block = std::make_unique<CCVPreviewParams>();
  memset(static_cast<void*>(block.get()), 0, sizeof *block);
  ASSERT_TRUE(cvx::preview::BParsePreviewInfo(bytes.data(), bytes.size(), block.get()));
  CCVPreviewPageRecord* head = block->pPageList;
  ASSERT_NE(head, nullptr);
  CCVPageStore* s = cvx::preview::PBuildPageStore(block.get(), nullptr);
  ASSERT_EQ(s->PageCount(), 3);
  EXPECT_EQ(block->pPageList, head);
  delete s;
  if (block->pPageList == head) cvx::preview::VFreeRecordList(block.get());
  EXPECT_EQ(block->pPageList, nullptr);
}

// ------------------------------------------------------------ page bitmaps

// A page bitmap written from the format: rows given top first as BGR
// triples; bottom-up unless `topDown`.
std::vector<BYTE> Bmp(int width, const std::vector<std::vector<BYTE>>& rowsTopFirst, bool topDown = false,
                      int bits = 24) {
  const int bpp = bits / 8;
  const int height = static_cast<int>(rowsTopFirst.size());
  const int stride = (width * bpp + 3) & ~3;
  std::vector<BYTE> b(54 + static_cast<size_t>(stride) * height, 0);
  auto put32 = [&](size_t at, uint32_t v) { memcpy(&b[at], &v, 4); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(topDown ? -height : height));
  b[26] = 1;
  b[28] = static_cast<BYTE>(bits);
  for (int r = 0; r < height; ++r) {
    const int fileRow = topDown ? r : height - 1 - r;
    for (int x = 0; x < width; ++x)
      memcpy(&b[54 + static_cast<size_t>(fileRow) * stride + static_cast<size_t>(x) * bpp],
             &rowsTopFirst[static_cast<size_t>(r)][static_cast<size_t>(x) * 3], 3);
  }
  return b;
}

std::vector<BYTE> Pixel(const Image& img, int x, int y) {
  const BYTE* p = img.Row(y) + x * 3;
  return {p[0], p[1], p[2]};
}

TEST(PageBitmapTest, RowsAreReadInFileOrderFromEitherDirection) {
  // 2 x 2: a red and a green pixel on top, blue and white below (BGR).
  const std::vector<std::vector<BYTE>> rows = {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}};
  for (bool topDown : {false, true})
    for (int bits : {24, 32}) {
      SCOPED_TRACE(std::to_string(bits) + (topDown ? " top-down" : " bottom-up"));
      const auto file = Bmp(2, rows, topDown, bits);
      Image img;
      ASSERT_TRUE(cvx::preview::BDecodePageBitmap(file.data(), file.size(), &img));
      ASSERT_EQ(img.width, 2);
      ASSERT_EQ(img.height, 2);
      EXPECT_EQ(Pixel(img, 0, 0), (std::vector<BYTE>{0, 0, 255}));
      EXPECT_EQ(Pixel(img, 1, 0), (std::vector<BYTE>{0, 255, 0}));
      EXPECT_EQ(Pixel(img, 0, 1), (std::vector<BYTE>{255, 0, 0}));
      EXPECT_EQ(Pixel(img, 1, 1), (std::vector<BYTE>{255, 255, 255}));
    }
}

TEST(PageBitmapTest, FilesThatAreNotPlainTrueColourBitmapsAreRefused) {
  const auto good = Bmp(3, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}});
  struct Damage {
    const char* name;
    size_t at;
    std::vector<BYTE> bytes;
  };
  const std::vector<Damage> damages = {
      {"not BM", 0, {'M', 'B'}},
      {"core header", 14, {12, 0, 0, 0}},
      {"two planes", 26, {2, 0}},
      {"16 bits", 28, {16, 0}},
      {"8 bits", 28, {8, 0}},
      {"RLE compressed", 30, {1, 0, 0, 0}},
      {"width 0", 18, {0, 0, 0, 0}},
      {"negative width", 18, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"height 0", 22, {0, 0, 0, 0}},
      {"rows past the file", 22, {9, 0, 0, 0}},
      {"pixels past the file", 10, {0x40, 0, 0, 0}},
      {"pixel offset inside the header", 10, {20, 0, 0, 0}},
      {"a huge picture", 18, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  Image img;
  ASSERT_TRUE(cvx::preview::BDecodePageBitmap(good.data(), good.size(), &img));
  for (const auto& d : damages) {
    SCOPED_TRACE(d.name);
    auto bad = good;
    memcpy(&bad[d.at], d.bytes.data(), d.bytes.size());
    EXPECT_FALSE(cvx::preview::BDecodePageBitmap(bad.data(), bad.size(), &img));
  }
  // The last row's padding may be missing, its pixels may not.
  for (size_t cut : {size_t(0), size_t(13), size_t(53), good.size() - 4}) {
    SCOPED_TRACE("cut to " + std::to_string(cut));
    EXPECT_FALSE(cvx::preview::BDecodePageBitmap(good.data(), cut, &img));
  }
}

TEST(PageBitmapTest, TurnsMirrorAndThreshold) {
  // 3 x 2 picture, pixels named by their blue byte: 1 2 3 / 4 5 6.
  auto make = [] {
    Image img;
    img.width = 3;
    img.height = 2;
    for (BYTE v = 1; v <= 6; ++v) img.bgr.insert(img.bgr.end(), {v, 0, 0});
    return img;
  };
  auto blues = [](const Image& img) {
    std::vector<int> v;
    for (size_t i = 0; i < img.bgr.size(); i += 3) v.push_back(img.bgr[i]);
    return v;
  };
  struct TurnCase {
    Turn turn;
    int width, height;
    std::vector<int> pixels;
  };
  // The world transform [c, -s; s, c] at +11/7 radians turns the picture
  // a quarter turn counter-clockwise on the screen, at -11/7 clockwise.
  const std::vector<TurnCase> turns = {
      {Turn::Pos, 2, 3, {3, 6, 2, 5, 1, 4}},
      {Turn::Neg, 2, 3, {4, 1, 5, 2, 6, 3}},
      {Turn::Half, 3, 2, {6, 5, 4, 3, 2, 1}},
  };
  for (const auto& t : turns) {
    Image img = make();
    cvx::preview::VTurnImage(&img, t.turn);
    EXPECT_EQ(img.width, t.width);
    EXPECT_EQ(img.height, t.height);
    EXPECT_EQ(blues(img), t.pixels);
  }
  Image mirrored = make();
  cvx::preview::VMirrorImage(&mirrored);
  EXPECT_EQ(blues(mirrored), (std::vector<int>{3, 2, 1, 6, 5, 4}));

  // The sheet's edges around a picture go where the picture's own edges go:
  // each edge of the turned (and mirrored) picture carries the pixels of
  // one edge before, and gets that edge's margin.
  auto edges = [](const Image& img) {  // left, top, right, bottom: the pixels along each
    std::array<std::set<int>, 4> e;
    for (int y = 0; y < img.height; ++y) e[0].insert(img.Row(y)[0]), e[2].insert(img.Row(y)[(img.width - 1) * 3]);
    for (int x = 0; x < img.width; ++x) e[1].insert(img.Row(0)[x * 3]), e[3].insert(img.Row(img.height - 1)[x * 3]);
    return e;
  };
  const cvx::preview::PageMargins before{10, 20, 30, 40};
  const double widths[4] = {10, 20, 30, 40};
  const auto was = edges(make());
  for (Turn turn : {Turn::None, Turn::Pos, Turn::Neg, Turn::Half})
    for (bool mirror : {false, true}) {
      SCOPED_TRACE(std::to_string(int(turn)) + (mirror ? " mirrored" : ""));
      Image img = make();
      cvx::preview::VTurnImage(&img, turn);
      if (mirror) cvx::preview::VMirrorImage(&img);
      const cvx::preview::PageMargins m = cvx::preview::TurnMargins(before, turn, mirror);
      const double got[4] = {m.left, m.top, m.right, m.bottom};
      const auto now = edges(img);
      for (int side = 0; side < 4; ++side) {
        const auto from = std::find(was.begin(), was.end(), now[size_t(side)]);
        ASSERT_NE(from, was.end());
        EXPECT_EQ(got[side], widths[from - was.begin()]) << "side " << side;
      }
    }

  Image grey;
  grey.width = 3;
  grey.height = 1;
  grey.bgr = {240, 240, 240, 239, 255, 255, 255, 255, 10};
  cvx::preview::VThresholdNearWhite(&grey);
  EXPECT_EQ(grey.bgr, (std::vector<BYTE>{255, 255, 255, 0, 0, 0, 0, 0, 0}));
}

TEST(PageBitmapTest, PageTurningRules) {
  struct RuleCase {
    const char* name;
    TurnInputs in;
    Turn expected;
  };
  const std::vector<RuleCase> cases = {
      {"landscape, simplex one-up", {.landscape = true, .duplex = 1, .nup = 1}, Turn::Pos},
      {"landscape, 2-up, rule 0", {.landscape = true, .duplex = 1, .nup = 2, .rule = 0}, Turn::Neg},
      {"landscape, 2-up, rule 0, mirrored", {.landscape = true, .duplex = 1, .mirror = 1, .nup = 2, .rule = 0},
       Turn::Pos},
      {"landscape, long-edge one-up", {.landscape = true, .duplex = 2, .longEdge = 1, .nup = 1}, Turn::Pos},
      {"landscape, 2-up, rule 1, short edge, odd",
       {.landscape = true, .duplex = 3, .shortEdge = 1, .nup = 2, .rule = 1, .even = false}, Turn::Neg},
      {"landscape, 2-up, rule 1, short edge, even",
       {.landscape = true, .duplex = 3, .shortEdge = 1, .nup = 2, .rule = 1, .even = true}, Turn::Pos},
      {"portrait, 4-up simplex", {.duplex = 1, .nup = 4}, Turn::None},
      {"portrait, 4-up duplex, even", {.duplex = 2, .nup = 4, .rule = 0, .even = true}, Turn::Half},
      {"portrait, 4-up duplex, odd", {.duplex = 2, .nup = 4, .rule = 0, .even = false}, Turn::None},
      {"portrait, one-up long edge, even", {.duplex = 2, .longEdge = 1, .nup = 1, .even = true}, Turn::Half},
      {"portrait, 2-up short edge rule 1, odd",
       {.duplex = 3, .shortEdge = 1, .nup = 2, .rule = 1, .even = false}, Turn::Half},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cvx::preview::TurnForPage(c.in), c.expected);
  }
}

}  // namespace
