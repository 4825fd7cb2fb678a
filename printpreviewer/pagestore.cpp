// The page store: the held job's pages, its layout and duplex values, and
// the rules that decide which page bitmap is drawn in which canvas cell.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "printpreviewer/previewer.h"

namespace cvx::preview {

namespace {

// Cuts towards zero. NaN, which is unequal to itself, gives 0, and the clamp keeps the cast within
// int, where it would otherwise be undefined.
int Trunc(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(v, -2147483647.0, 2147483647.0));
}

// Sheet sizes and margins in preview pixels come from the info file; held
// within a sheet of about 260 m at 96 dpi, and the preview resolution within
// 1200 dpi, so the layout arithmetic stays within int.
constexpr float kMaxPreviewPixels = 1000000.0f;
constexpr int kMaxPreviewDpi = 1200;

// NaN and negative values become 0, so a damaged record yields an empty edge or size instead of
// upsetting the layout.
float Bounded(float v) { return v == v ? std::clamp(v, 0.0f, kMaxPreviewPixels) : 0.0f; }

// CeilDiv(7, 3) is 9 / 3 = 3. A divisor of 0 or less returns a unchanged rather than dividing.
int CeilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : a; }

}  // namespace

// One object serves the whole process. The constructor clears it, AppendPage and BPreparePage
// write the orientation, and the duplex tests and bitmap numbering read it, so their answers
// follow the page handled last.
CVSHAREDPAGE& SharedPage() {
  static CVSHAREDPAGE page;
  return page;
}

std::u16string PageBitmapFolder() {
  // The render plug-in writes the page bitmaps into the temporary folder of
  // the process that prints, and the print processor reads them there.
  WCHAR dir[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  // On success the length excludes the terminator; a too small buffer is reported as a larger
  // number, so both 0 and anything above MAX_PATH mean failure. The folder comes back with its
  // closing backslash, which PageBitmapPath relies on.
  if (!n || n > MAX_PATH) return {};
  return std::u16string(dir, n);
}

// Sets the page of the first sheet and the step to the next. Ten pages at 4 a sheet make 3 sheets;
// in reverse, first is 8 and step is -4, so the short sheet comes first.
void VInitPageSequence(CVPAGESEQUENCE* seq, int count, int per, bool reverse) {
  if (per < 1) per = 1;
  const int sheets = CeilDiv(std::max(count, 0), per);
  if (reverse) {
    seq->first = per * (sheets - 1);
    seq->step = -per;
  } else {
    seq->first = 0;
    seq->step = per;
  }
}

// Copies the job's values out of b. The shared page is cleared before the null test, so a store
// made without parameters does not inherit the last job's orientation either.
CCVPageStore::CCVPageStore(HMODULE m, const CCVPreviewParams* b) : module(m) {
  CVSHAREDPAGE& shared = SharedPage();
  shared = CVSHAREDPAGE{};
  if (!b) return;
  kind = b->iReserved2784;
  count = static_cast<int>(std::min<DWORD>(b->dwSheetCount, CV_PREVIEW_MAX_RECORDS));
  nup = b->iPagesPerSide;
  rule = static_cast<int>(b->dwReserved2776);
  shortEdge = b->bSideFlag3;
  longEdge = b->bSideFlag2;
  reverse = b->iReserved2792;
  // A missing or negative resolution becomes 96, and a large one is held to 1200, before
  // AppendPage multiplies it into page sizes.
  resolution = resolutionX = resolutionY = b->iPreviewDpi > 0 ? std::min(b->iPreviewDpi, kMaxPreviewDpi) : 96;
  // At least 1, because IPositionInCopy divides by copies.
  copies = std::clamp(b->iCopies, 1, 999);
  collate = b->iCollate;
  // A booklet overrides the duplex value it came with, so the duplex tests see 3 whatever b says.
  duplex = b->bBooklet ? 3 : b->iDuplex;
  manualDuplex = b->bTwoPass;
  color = b->iColor;
  scale = b->iConstant100 > 0 ? std::min(b->iConstant100, 1000) : 100;
  mirror = b->iPageShift;
  booklet = b->bBooklet;
  bookletSide = b->iReserved2832;
  posterCells = std::clamp(b->iPosterCells, 0, 25);
  renderedReverse = b->bReverse;
  straight = b->bBannerPaper;
  singleBitmap = b->bBottomUp;
  qkd = b->bQkdMode;
  backSide = b->bTurnedOnRoll != 0;
  jobId = b->dwJobId;
  mediaWidth = b->iPreviewValue4624;
  value4628 = b->iPreviewValue4628;
  // The sizes are those of the members, so the arrays in b must be at least as long.
  memcpy(firstRow, b->aiFirstRow, sizeof firstRow);
  memcpy(secondRow, b->aiLastRow, sizeof secondRow);
  memcpy(pageWidth, b->aiContentWidth, sizeof pageWidth);
  memcpy(pageHeight, b->aiContentHeight, sizeof pageHeight);
  trimLeft = b->iLeftMargin;
  trimRight = b->iRightMargin;
  trimTop = b->iTopMargin;
  trimBottom = b->iBottomMargin;
  removeBlank = b->bBlankRowTrim;
  cropToTrims = b->bMarginTrim;
  cutToSize = b->bTrimSwitch;
  // lstrcpynW cuts long text to the given length and still ends it with a null.
  lstrcpynW(szPrinterName, b->szPrinterName, CV_PREVIEW_TEXT_CCH);
  lstrcpynW(desc_.szDocumentSize, b->szPaperName, CV_PREVIEW_PAPER_CCH);
  lstrcpynW(desc_.szDocumentName, b->szDocumentName, CV_PREVIEW_TEXT_CCH);
  desc_.scalePercent = b->iScalePercent;
  // The positions in this array are fixed by whoever fills it; both sides must change together.
  const INT* ids = b->aiSettingsStrings;
  desc_.idPaperType = ids[0];
  desc_.idColorManagement = ids[1];
  desc_.idEmulatedPrinter = ids[2];
  desc_.idMarginsLayout = ids[3];
  desc_.idGloss = ids[4];
  desc_.idQuality = ids[5];
  desc_.idPaperSource = ids[6];
  desc_.reserved2932 = ids[7];
  desc_.emulatedShown = ids[8];
  desc_.mirrorImage = b->iPageShiftCopy;
  desc_.maximumDetail = b->aiPreviewValues[0];
  desc_.morePasses = b->aiPreviewValues[1];
  desc_.disableCutter = b->aiPreviewValues[2];
  desc_.removeBlank = b->bBlankRowTrim;
  desc_.cropToTrims = b->bMarginTrim;
  desc_.cutToSize = b->bTrimSwitch;
  desc_.rotate90 = b->iPreviewValue2968;
  desc_.nearWhite = b->iPreviewValue2976;
}

CCVPageStore::~CCVPageStore() = default;

// Adds one page, taking its size from the job's content arrays first, then from the record, then
// from a default of 8.5 by 11 inches, which is 816 by 1056 at 96 dpi. Width and height fall back
// separately. Call it in page order, since the arrays are indexed by the number of pages already
// stored.
void CCVPageStore::AppendPage(const CCVPreviewParams* b, const CCVPreviewPageRecord* r) {
  CCVPreviewPage p;
  const size_t i = pages_.size();
  p.resolution = p.resolutionX = p.resolutionY = resolution;
  p.defaultWidth = Trunc(resolution * 8.5);
  p.defaultHeight = Trunc(resolution * 11.0);
  // The content arrays are consulted for the first 100 pages; later ones go straight to the record
  // or the default.
  const int w = b && i < 100 ? std::min<int>(b->aiContentWidth[i], kMaxPreviewPixels) : 0;
  const int h = b && i < 100 ? std::min<int>(b->aiContentHeight[i], kMaxPreviewPixels) : 0;
  p.width = w > 0 ? w : (r ? Trunc(Bounded(r->fSheetWidth)) : p.defaultWidth);
  p.height = h > 0 ? h : (r ? Trunc(Bounded(r->fSheetHeight)) : p.defaultHeight);
  if (r) {
    p.left = Trunc(Bounded(r->fLeft));
    p.right = Trunc(Bounded(r->fRight));
    p.top = Trunc(Bounded(r->fTop));
    p.bottom = Trunc(Bounded(r->fBottom));
    p.orientation = r->iOrientation == 2 ? 2 : 1;
    // Each page with a record overwrites the shared values, so after loading they describe the
    // last such page.
    CVSHAREDPAGE& shared = SharedPage();
    shared.orientation = p.orientation;
    shared.paper = r->iPaperSize;
    shared.width = Bounded(r->fSheetWidth);
    shared.height = Bounded(r->fSheetHeight);
    shared.top = Bounded(r->fTop);
    shared.bottom = Bounded(r->fBottom);
  }
  pages_.push_back(p);
}

void CCVPageStore::VCopyJobDescription(CVJOBDESCRIPTION* target) {
  if (target) *target = desc_;
}

// Walks the list from the start. An index past the end gives the last record and a negative one
// the first; the result is null just when the list is empty.
const CCVPreviewPageRecord* CCVPageStore::RecordOf(int i) const {
  const CCVPreviewPageRecord* r = firstRecord;
  for (int k = 0; r && k < i && r->pNext; ++k) r = r->pNext;
  return r;
}

int CCVPageStore::IPageOrientation(int i) const {
  const CCVPreviewPageRecord* r = RecordOf(i);
  return r && r->iOrientation == 2 ? 2 : 1;
}

// Duplex values 2 and 3 trade places for a landscape page of kind 0, and BIsTabletDuplex makes the
// opposite choice, so the two are not both true.
bool CCVPageStore::BIsBookDuplex() const {
  const bool turned = SharedPage().orientation == 2 && kind == 0;
  return duplex == (turned ? 3 : 2);
}

bool CCVPageStore::BIsTabletDuplex() const {
  const bool turned = SharedPage().orientation == 2 && kind == 0;
  return duplex == (turned ? 2 : 3);
}

int CCVPageStore::ISheetCount() const {
  const int pages = PageCount();
  switch (kind) {
    case 0:
      return pages;
    case 2:
      return pages * count * count;
    case 3:
      // Four pages share the two sides of one sheet: 5 pages give (5 + 3) / 4 * 2 = 4 sides.
      return (pages + 3) / 4 * 2;
    default:
      return 1;
  }
}

int CCVPageStore::ICountDisplayCells(bool pairing) const {
  int c = ISheetCount();
  // Leaves room for the empty cell in front of a copy's first page and rounds up to a pair: 3
  // sheets need 4 cells, 4 sheets need 6.
  if (pairing && BIsDuplex()) c = (c + 2) / 2 * 2;
  return c * copies;
}

// Finds the largest width and the largest height separately, so they may come from different
// pages. With no pages both are 0.
void CCVPageStore::VGetMaxPageSize(int* width, int* height) const {
  int mw = 0, mh = 0;
  bool crosswise = kind == 3;
  if (kind == 1) {
    const int n = std::max(nup, 1);
    // The sides are swapped when the grid has fewer rows than columns: 2 pages make 1 row of 2 and
    // 6 make 2 rows of 3, so both swap, while 4 and 9 are square and do not.
    const int columns = n <= 4 ? 2 : (n >= 8 && n != 9) ? 4 : 3;
    const int rows = n / columns;
    crosswise = rows < columns;
  }
  for (const auto& p : pages_) {
    const int w = crosswise ? p.height : p.width, h = crosswise ? p.width : p.height;
    mw = std::max(mw, w);
    mh = std::max(mh, h);
  }
  *width = mw;
  *height = mh;
}

// In tablet duplex the two sides of a pair stand one above the other. With 3 cells a row,
// positions 0, 1, 2, 3 go to cells 0, 3, 1, 4, and position 6 starts the next pair of rows at cell
// 6.
int CCVPageStore::ICellOfPosition(int p, int r) const {
  if (r < 1) r = 1;
  if (BIsTabletDuplex()) return p / 2 % r + r * (p % 2 + (p / 2 / r) * 2);
  return p;
}

// Takes the cell p, the position i within the copy and the n sheets of a copy.
int CCVPageStore::IGetCellFlags(int p, int i, int n) const {
  if (duplex == 1) return 0;
  const bool tablet = BIsTabletDuplex();
  int flags = 0;
  // 16 marks a side whose partner cell stays empty: the first of a copy that is no booklet, or a
  // last one that falls on an even cell.
  if ((i == n - 1 && p % 2 == 0) || (!booklet && i == 0)) flags = 16;
  // The low bits tell the two halves of a pair apart, with other values where the pair is stacked.
  if (p % 2) flags |= tablet ? 3 : 1;
  else flags |= tablet ? 4 : 2;
  return flags;
}

// The tests are in order of precedence. In the shortEdge case for portrait, a call moves midLow or
// midHigh, so the answer depends on the calls before it; use IThumbnailNumber to ask without
// moving them.
int CCVPageStore::IBitmapNumber(int a, int n, int e) {
  if (longEdge) return e;
  if (shortEdge) {
    if (SharedPage().orientation == 2) return e + 1;
    // Numbers go outward from the middle. With 4 sheets both start at 2, and counters 0, 1, 2, 3
    // give 2, 3, 1, 4.
    if (e == 0) return midLow;
    if (e % 2) return ++midHigh;
    return --midLow;
  }
  if (kind == 2) return (copies - 1) * n + a + 1;
  if (straight == 1) return a + 1;
  // Bitmaps rendered last page first are counted from the end: with 5 sheets and one copy, cell 0
  // takes number 5.
  if (renderedReverse == 1 && qkd == 0) return copies * n - a;
  if (singleBitmap && count == 1 && copies > 1) return 1;
  return a + 1;
}

// Works out the next number from midLow and midHigh without storing it back, so it can be called
// between drawings.
int CCVPageStore::IThumbnailNumber(int a) {
  int number;
  if (longEdge) {
    number = a;
  } else if (shortEdge) {
    if (SharedPage().orientation == 2) number = a + 1;
    else if (a == 0) number = midLow;
    else if (a % 2) number = midHigh + 1;
    else number = midLow - 1;
  } else if (kind == 2) {
    number = a + (copies - 1) * PageCount() + 1;
  } else if (straight == 1 || qkd || renderedReverse != 1) {
    number = a + 1;
  } else {
    number = copies * PageCount() - a;
  }
  if (singleBitmap && count == 1 && copies > 1) number = 1;
  return number;
}

// Job 7 and number 3 give [j0007]-[p03].bmp; the widths are minimums, so longer numbers are not
// cut. An empty result means no path, and BPreparePage takes it as a failed load.
std::u16string CCVPageStore::PageBitmapPath(int number) const {
  if (number < 0) return {};
  WCHAR name[64];
  wsprintfW(name, u"[j%04d]-[p%02d].bmp", static_cast<int>(jobId), number);
  std::u16string folder = PageBitmapFolder();
  // The test uses >= so that the terminating null still fits within MAX_PATH.
  if (folder.empty() || folder.size() + static_cast<size_t>(lstrlenW(name)) >= MAX_PATH) return {};
  return folder + name;
}

std::u16string CCVPageStore::PGetPageBitmapPath(int page) { return PageBitmapPath(IThumbnailNumber(page)); }

int CCVPageStore::ISheetsPerCopy() const {
  // 5 pages fill 3 sides at two a side, and the pairing makes that 4.
  if (kind == 3) return (CeilDiv(PageCount(), 2) + 1) / 2 * 2;  // booklet sides, in pairs
  return CeilDiv(PageCount(), kind == 1 ? std::max(count, 1) : 1);
}

// With 3 sheets and 2 copies, collated output runs through positions 0, 1, 2, 0, 1, 2 and
// uncollated through 0, 0, 1, 1, 2, 2. Booklets always go copy by copy.
int CCVPageStore::IPositionInCopy(int i, int sheets) const {
  sheets = std::max(sheets, 1);
  return kind == 3 || collate ? i % sheets : i / copies;
}

// Must run before the cell is used. BRenderSheets, ICellOfSheet and ISheetOfCell share it so that
// looking up a sheet and drawing it agree on the cell.
void CCVPageStore::VStepToSheet(int position, int* cell, int* counter) const {
  // A copy printed on both sides starts on an odd cell (its first page on
  // its own, as on paper), unless it is a booklet, whose sides come in pairs.
  if (position == 0 && BIsDuplex()) {
    *cell = (*cell + 1) / 2 * 2;
    // From cell 3, rounding up gives 4 and this step 5, leaving cell 4 empty; a booklet would
    // start at 4.
    if (!booklet) *cell += 1;
    if (longEdge) *counter += 1;
  }
}

// Replays the walk of BRenderSheets up to the wanted sheet, as the cell depends on the gaps before
// it. The index is clamped to the sheets there are, which also ensures that the loop ends.
int CCVPageStore::ICellOfSheet(int index, int cellsPerRow) const {
  if (kind == 2) return std::max(index, 0);
  const int sheets = ISheetsPerCopy();
  const int last = std::clamp(index, 0, std::max(sheets * copies - 1, 0));
  int cell = 0, counter = 0;
  for (int i = 0;; ++i, ++cell, ++counter) {
    VStepToSheet(IPositionInCopy(i, sheets), &cell, &counter);
    if (i == last) return ICellOfPosition(cell, cellsPerRow);
  }
}

// The inverse of ICellOfSheet, found by trying the sheets in turn. Cells left empty by the
// pairing, such as cell 0 of a duplex job that is no booklet, give -1.
int CCVPageStore::ISheetOfCell(int target, int cellsPerRow) const {
  if (kind == 2) return target >= 0 && target < ICountDisplayCells(true) ? target : -1;
  const int sheets = ISheetsPerCopy();
  int cell = 0, counter = 0;
  for (int i = 0; i < sheets * copies; ++i, ++cell, ++counter) {
    VStepToSheet(IPositionInCopy(i, sheets), &cell, &counter);
    if (ICellOfPosition(cell, cellsPerRow) == target) return i;
  }
  return -1;
}

// Visits the sheets in print order and returns the cell to treat as current: the present one if it
// shows at least as much area as the best other, otherwise the one showing most. The areas are
// reset first because BDrawSheet gathers them.
int CCVPageStore::BRenderSheets(CVDRAWCONTEXT* dc, bool outlineOnly) {
  dc->mono = color == 1;
  dc->outlineOnly = outlineOnly;
  largestArea = 0;
  largestCell = 0;
  currentArea = 0;
  const int pages = PageCount();
  int cell = 0, counter = 0;
  if (kind == 0 || kind == 1) {
    const int per = kind == 1 ? std::max(count, 1) : 1;
    CVPAGESEQUENCE seq;
    VInitPageSequence(&seq, pages, per, reverse != 0);
    const int sheets = ISheetsPerCopy();
    // Starting points for the shortEdge numbering in IBitmapNumber, set anew for each drawing
    // because that method moves them.
    midLow = midHigh = sheets / 2;
    if ((manualDuplex && sheets % 2) || sheets == 1) midLow = midHigh = sheets / 2 + 1;
    for (int i = 0; i < sheets * copies; ++i) {
      const int position = IPositionInCopy(i, sheets);
      VStepToSheet(position, &cell, &counter);
      int page = IPageOfSequence(seq, position);
      int e = counter;
      if (!BDrawSheet(dc, ICellOfPosition(cell, dc->cellsPerRow), sheets, 1, &page, 1,
                      IGetCellFlags(cell, position, sheets), &e))
        break;
      ++cell;
      ++counter;
    }
  } else if (kind == 2) {
    // Held to 1 to 5, as each page is spread over n times n cells.
    const int n = std::clamp(count, 1, 5);
    CVPAGESEQUENCE seq;
    VInitPageSequence(&seq, pages, 1, reverse != 0);
    const int sheets = pages;
    bool go = true;
    for (int j = 0; go && j < sheets * copies; ++j) {
      int page = IPageOfSequence(seq, j % std::max(sheets, 1));
      for (int k = 0; go && k < n; ++k)
        for (int l = 0; go && l < n; ++l) {
          int e = counter;
          // Cells run along a row of the poster, then down, then on to the next one: with n = 2,
          // column 0 of row 1 in poster 1 is cell 0 + 2 * (1 + 2) = 6.
          go = BDrawSheet(dc, l + n * (k + j * n), sheets * n * n, 1, &page, n, 0, &e);
        }
    }
  } else if (kind == 3) {
    const int n = ISheetsPerCopy();
    for (int i = 0; i < n * copies; ++i) {
      const int p = IPositionInCopy(i, n);
      VStepToSheet(p, &cell, &counter);
      // Pairs a page with the one as far from the booklet's end. With 8 pages there are 4 sides:
      // side 0 shows pages 7 and 0, side 1 pages 1 and 6. Numbers past the last page become -1, a
      // blank half.
      int a = p, b = 2 * n - 1 - p;
      if (a >= pages) a = -1;
      if (b >= pages) b = -1;
      int cells[2];
      if (p % 2 == 0) {
        cells[1] = a;
        cells[0] = b;
      } else {
        cells[0] = a;
        cells[1] = b;
      }
      if (bookletSide) std::swap(cells[0], cells[1]);
      int e = counter;
      if (!BDrawSheet(dc, ICellOfPosition(cell, dc->cellsPerRow), n, 2, cells, 1, IGetCellFlags(cell, p, n), &e))
        break;
      ++cell;
      ++counter;
    }
  }
  // A tie goes to the current cell, so the selection does not jump between sheets that are equally
  // visible.
  if (dc->currentCell >= 0 && currentArea > 0 && currentArea >= largestArea) return dc->currentCell;
  return largestCell;
}

// Places one sheet on the canvas, measures how much of it shows, and draws or saves its pages.
// True also covers sheets that were skipped; false, which ends the caller's loops, means the
// bitmap for saving could not be set up.
bool CCVPageStore::BDrawSheet(CVDRAWCONTEXT* dc, int cell, int countInCopy, int cellsInSheet, const int* pages,
                              int divisor, int cellFlags, int* counter) {
  int first = 0;
  while (first < cellsInSheet && pages[first] < 0) ++first;
  // The first page that is not blank sets the sheet's size; a sheet with blanks alone is passed
  // over.
  if (first == cellsInSheet) return true;
  const CCVPreviewPage& page = pages_[static_cast<size_t>(std::clamp(pages[first], 0, PageCount() - 1))];
  const CVSHAREDPAGE& shared = SharedPage();
  RECT margins{4, Trunc(shared.top * 400 / 10000), 4, Trunc(shared.bottom * 400 / 10000)};
  VComputeCellGrid(dc, margins, kind, count, page.width, page.height, shared.orientation);
  (void)divisor;
  const double z = dc->zoomDen > 0 ? static_cast<double>(dc->zoomNum) / dc->zoomDen : 1.0;
  const int sw = Trunc(z * dc->grid.sheetWidth), sh = Trunc(z * dc->grid.sheetHeight);
  const bool saving = dc->saveRequested;
  // Saving draws a single sheet, at the origin of its own bitmap, so the others drop out here.
  if (saving && cell != dc->saveCell) return true;
  const int u = (!dc->hdc || saving) ? 0 : cell;
  const int cpr = std::max(dc->cellsPerRow, 1);
  const int pitchX = Trunc(z * dc->sheetWidth), pitchY = Trunc(z * dc->sheetHeight);
  int x = saving ? 0 : (u % cpr) * (dc->gapX + pitchX) + dc->origin.x;
  int y = saving ? 0 : (u / cpr) * (dc->gapY + pitchY) + dc->origin.y;
  // Centres a sheet smaller than its slot: a sheet 160 wide in a slot of 200 moves 20 to the
  // right.
  if ((dc->flags & 2) && !saving) {
    x += (pitchX - sw) / 2;
    y += (pitchY - sh) / 2;
  }
  RECT sheet{x, y, x + sw, y + sh};
  RECT seen;
  if (IntersectRect(&seen, &sheet, &dc->visible)) {
    // Measured before the clip test, so that repainting a small strip still sees how much of each
    // sheet is visible.
    const int area = (seen.right - seen.left) * (seen.bottom - seen.top);
    if (area > largestArea) {
      largestArea = area;
      largestCell = cell;
    }
    if (cell == dc->currentCell) currentArea = std::max(currentArea, area);
  }
  if (dc->hasClip && !saving) {
    RECT touch;
    if (!IntersectRect(&touch, &sheet, &dc->clip)) return true;
  }
  // Has to come before the pages, which are drawn into dc->save.hdc when saving; VFinishSaveAs
  // closes the job after the last one.
  if (saving && !BSavePageAsBitmap(dc, *counter, sw, sh)) return false;
  if ((dc->flags & 1) && dc->hdc && !saving) VDrawPageOutline(dc, sheet);
  if (!dc->outlineOnly) {
    const CVCELLGRID& g = dc->grid;
    const int columns = std::max(g.columns, 1);
    for (int h = 0; h < cellsInSheet; ++h) {
      if (pages[h] < 0) continue;
      int col = h % columns;
      // Fills the columns from the right: with two columns, page 0 lands in column 1.
      if (shortEdge) col = columns - 1 - col;
      const int row = h / columns;
      int cw = g.cellWidth, ch = g.cellHeight;
      if (kind == 0) {
        cw = cw * scale / 100;
        ch = ch * scale / 100;
      }
      // The zoom is applied to the whole distance from the sheet's corner, not column by column,
      // so rounding does not add up across the grid.
      const int cx = x + Trunc(z * (g.marginX + col * (g.cellWidth + g.gapX)));
      const int cy = y + Trunc(z * (g.marginY + row * (g.cellHeight + g.gapY)));
      RECT r{cx, cy, cx + Trunc(z * cw), cy + Trunc(z * ch)};
      const int number = IBitmapNumber(cell, countInCopy, *counter);
      if (dc->record) dc->record->push_back(CVDRAWNPAGE{cell, pages[h], number, cellFlags, r});
      HDC target = saving ? dc->save.hdc : dc->hdc;
      // The result is not looked at: a page whose bitmap cannot be loaded leaves its cell undrawn
      // and the rest of the sheet goes on.
      if (target) BRenderPage(pages[h], target, r.left, r.top, r.right - r.left, r.bottom - r.top, number, *counter);
    }
  }
  if (saving) VFinishSaveAs(dc);
  else if ((dc->flags & 1) && dc->hdc) VDrawPageMarks(dc, sheet, cellFlags);
  return true;
}

// Loads a page's bitmap and applies the job's changes in a fixed order: threshold, turn, mirror,
// then crop. The crop sizes are applied to the turned picture, so cropping earlier would cut other
// edges. It also sets currentRecord and the shared orientation, which later calls read.
bool CCVPageStore::BPreparePage(int page, const std::u16string& path, int pageIndex, Image* img,
                                PageMargins* margins) {
  if (margins) *margins = PageMargins{};
  if (path.empty() || !BLoadBitmapFile(path.c_str(), img)) return false;
  if (desc_.nearWhite) VThresholdNearWhite(img);
  const CCVPreviewPageRecord* record = RecordOf(pageIndex);
  currentRecord = record;
  const bool landscape = record && record->iOrientation == 2;
  SharedPage().orientation = landscape ? 2 : 1;
  Turn turn = Turn::None;
  if (!qkd) {
    TurnInputs in;
    in.landscape = landscape;
    in.duplex = duplex;
    in.manualDuplex = manualDuplex;
    in.shortEdge = shortEdge;
    in.longEdge = longEdge;
    in.mirror = mirror;
    in.nup = nup;
    in.rule = rule;
    in.even = pageIndex % 2 == 0;
    // (a square file or sheet lies neither way)
    const bool crosswise = record && ((img->width > img->height && record->fSheetWidth < record->fSheetHeight) ||
                                      (img->width < img->height && record->fSheetWidth > record->fSheetHeight));
    // A picture 600 by 400 on a sheet 400 by 600 lies crosswise, so a rule of None becomes Pos
    // here.
    turn = TurnOfDrawnPage(TurnForPage(in), crosswise);
    VTurnImage(img, turn);
    if (mirror) VMirrorImage(img);
  }
  const int i = pageIndex;
  if (i >= 0 && i < 100) {
    const int w = pageWidth[i], h = pageHeight[i];
    if (removeBlank) {
      // The rows between the trims are stretched back to the full height: with h 1000 and trims of
      // 50 at top and bottom, 900 rows fill 1000. When one of the other two switches is set, h
      // rows are taken instead.
      const int rows = (cropToTrims || cutToSize) ? h : h - trimBottom - trimTop;
      if (h > 0 && rows > 0) VCropRowsStretch(img, h, firstRow[i], rows);
    } else if (cropToTrims) {
      if (w > 0 && h > 0) {
        VCropArea(img, trimLeft, trimTop, w, h);
        if (cutToSize) VResizeCanvas(img, w, h);
      }
    } else if (cutToSize && w > 0 && h > 0) {
      VResizeCanvas(img, w, h);
    }
  }
  if (margins && record) {
    // The record's edges belong to the sheet as the page was drawn on it,
    // and turn with the picture; they place it when they and the picture
    // make up the sheet (a crop makes a picture of another size).
    *margins = TurnMargins({record->fLeft, record->fTop, record->fRight, record->fBottom}, turn, mirror != 0);
    const double slack = 2;  // preview pixels the record's sizes were rounded by
    // A picture of 780 with edges of 18 on both sides makes 816 and fits a sheet of 816; one of
    // 783 is 3 off and does not.
    margins->fits = std::min({margins->left, margins->top, margins->right, margins->bottom}) >= 0 &&
                    std::abs(img->width + margins->left + margins->right - record->fSheetWidth) <= slack &&
                    std::abs(img->height + margins->top + margins->bottom - record->fSheetHeight) <= slack;
  }
  (void)page;
  return true;
}

// Draws one page into the given rectangle. False means the bitmap could not be prepared; an empty
// rectangle counts as success, but the preparation has then already updated the shared
// orientation.
bool CCVPageStore::BRenderPage(int page, HDC hdc, int x, int y, int width, int height, int bitmapNumber,
                               int pageIndex) {
  Image img;
  PageMargins m;
  if (!BPreparePage(page, PageBitmapPath(bitmapNumber), pageIndex, &img, &m)) return false;
  if (width <= 0 || height <= 0) return true;
  const CCVPreviewPage& p = pages_[static_cast<size_t>(std::clamp(page, 0, PageCount() - 1))];
  // A sheet shown trimmed to what prints of it (a roll printer's plot) is
  // the picture itself, edges and all already cut away.
  auto same = [](int a, int b) { return std::abs(a - b) <= 2; };
  // Compared both ways round, because the picture may have been given a quarter turn against the
  // stored page size.
  const bool trimmed = (same(p.width, img.width) && same(p.height, img.height)) ||
                       (same(p.width, img.height) && same(p.height, img.width));
  if (m.fits && !trimmed && (kind == 0 || kind == 1)) {
    // A cell that is the whole sheet shows the picture on the sheet's
    // printable area, at its place and size, with the unprintable edges
    // white around it.
    const double sw = img.width + m.left + m.right, sh = img.height + m.top + m.bottom;
    // The edges shrink with the cell: 18 of 816 in a cell 408 wide is 9 on each side, which leaves
    // 390 for the picture.
    const int left = static_cast<int>(std::lround(width * m.left / sw));
    const int right = width - static_cast<int>(std::lround(width * m.right / sw));
    const int top = static_cast<int>(std::lround(height * m.top / sh));
    const int bottom = height - static_cast<int>(std::lround(height * m.bottom / sh));
    x += left;
    y += top;
    // At least one pixel, so rounding in a tiny cell cannot leave an empty or reversed rectangle.
    width = std::max(right - left, 1);
    height = std::max(bottom - top, 1);
  }
  int srcWidth = img.width;
  // Cuts the picture off at the page's width on the right rather than squeezing it in.
  if (qkd && p.width > 0) srcWidth = std::min(srcWidth, p.width);
  const int depth = GetDeviceCaps(hdc, PLANES) * GetDeviceCaps(hdc, BITSPIXEL);
  // A page made smaller (the whole-page zoom) is averaged: picking every
  // n-th row and column loses the lines one pixel wide (a tile's frame)
  // that fall between them.
  const bool shrunk = std::abs(width) < srcWidth || std::abs(height) < img.height;
  const int oldMode = SetStretchBltMode(hdc, depth <= 8 || shrunk ? HALFTONE : COLORONCOLOR);
  // The rows are handed over top-down, padded to 4 bytes.
  const size_t stride = (static_cast<size_t>(img.width) * 3 + 3) & ~size_t(3);
  std::vector<BYTE> bits(stride * static_cast<size_t>(img.height));
  for (int r = 0; r < img.height; ++r) memcpy(bits.data() + stride * r, img.Row(r), static_cast<size_t>(img.width) * 3);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = img.width;
  // A negative height tells GDI that the first row in the buffer is the top one, matching the
  // order of img.
  bi.bmiHeader.biHeight = -img.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  StretchDIBits(hdc, x + p.offsetX, y + p.offsetY, width, height, 0, 0, srcWidth, img.height, bits.data(), &bi,
                DIB_RGB_COLORS, SRCCOPY);
  // The device context belongs to the caller, so its stretch mode is put back.
  SetStretchBltMode(hdc, oldMode);
  return true;
}

}  // namespace cvx::preview
