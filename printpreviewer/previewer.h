// cvxpreview: the viewer that shows a held job's pages before it prints and
// answers whether to print it. Internal declarations shared by the module's
// files and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/previewparams.h"
#include "platform/windows.h"

namespace cvx::preview {

// ------------------------------------------------------------ module values

// The module handle kept at process attach (null in a static build: the
// texts then fall back to the English ones).
HMODULE HGetViewerModule();
void VSetViewerModule(HMODULE module);

// One string of the string module in the user's UI language; 0 when it is
// missing or empty (the caller then uses its English text).
int BLoadViewerString(UINT id, WCHAR* buffer, int cch);
// The string, or `fallback` when the module lacks it.
std::u16string ViewerString(UINT id, const char16_t* fallback);
// The UI language the last lookup resolved.
LANGID WGetResolvedLanguage();
// Loads the string module named by the block once per process.
void VLoadStringModule(const WCHAR* path);
// Forgets the string module (tests load another one).
void VResetStringModule();
// The viewer's own string table (menus and Save As texts): `fallback` when
// the module lacks the string.
std::u16string OwnString(UINT id, const char16_t* fallback);

// ------------------------------------------------------------ page bitmaps

// What a checked page bitmap file holds.
struct PageBitmapHeader {
  LONG width = 0;
  LONG height = 0;  // negative: top-down rows
  int bytesPerPixel = 0;  // 3 or 4
  DWORD bitsOffset = 0;
  uint64_t stride = 0;  // file row bytes with the padding
};
// Checks the 54 header bytes of a page bitmap against a file of `fileSize`
// bytes: "BM", a 40-byte info header, one plane, 24 or 32 bits, no
// compression, sane sizes and rows that lie inside the file.
bool BCheckPageBitmapHeader(const BYTE* head, size_t headSize, uint64_t fileSize, PageBitmapHeader* out);

// A picture in memory: 24-bit, top row first, rows of width x 3 bytes
// (blue, green, red) without padding.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<BYTE> bgr;
  BYTE* Row(int y) { return bgr.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3; }
  const BYTE* Row(int y) const { return bgr.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3; }
  bool Empty() const { return width <= 0 || height <= 0; }
};
// Reads a page bitmap from memory / from a file. False for anything that is
// not a well-formed 24- or 32-bit uncompressed bitmap, or a short file.
bool BDecodePageBitmap(const BYTE* data, size_t size, Image* out);
bool BLoadBitmapFile(const WCHAR* path, Image* out);

// Quarter and half turns as the page-turning rules name them.
enum class Turn { None, Neg, Pos, Half };
void VTurnImage(Image* img, Turn turn);
void VMirrorImage(Image* img);
void VThresholdNearWhite(Image* img);
// The crops: rows stretched into a new height; an area copied; the top-left
// area kept (grown areas are white).
void VCropRowsStretch(Image* img, int targetHeight, int firstRow, int rowCount);
void VCropArea(Image* img, int x, int y, int width, int height);
void VResizeCanvas(Image* img, int width, int height);

// The inputs of the page-turning rules.
struct TurnInputs {
  bool landscape = false;
  int duplex = 1;  // D
  int manualDuplex = 0;  // J
  int shortEdge = 0;  // S
  int longEdge = 0;  // L
  int mirror = 0;  // M
  int nup = 1;  // N
  int rule = 0;  // F
  bool even = true;  // the page index is even
};
Turn TurnForPage(const TurnInputs& in);
// The turn a page file is given, from the rules' turn and the file's lie.
// The render plug-in writes a page as it was drawn on its sheet's page, not
// as the printer turns it onto the paper. The rules' quarter turns are meant
// for a file that carries the printer's turn of a landscape page: their Pos
// lays such a file as its landscape sheet. A file that already lies as its
// sheet is therefore not turned for Pos, and turned half round for Neg
// (which differs from Pos by half a turn). A file that lies across its
// sheet (a sheet of landscape pages two or six up: drawn on a landscape
// page, printed on a sheet fed upright) is shown as the printer puts it on
// the paper, turned Pos, its top to the left, which stands its pages
// upright; a quarter turn of the rules' own is kept, and their half turn
// after the printer's makes Neg.
Turn TurnOfDrawnPage(Turn rule, bool crosswise);

// Where a picture lies on its sheet: the sheet's unprintable edges, in the
// picture's pixels. `fits` only when the sheet less these edges is the
// picture, so that the picture can be placed at its size and place.
struct PageMargins {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool fits = false;
};
// The edges of a picture turned by `turn` and then mirrored when asked.
PageMargins TurnMargins(const PageMargins& m, Turn turn, bool mirrored);

// ------------------------------------------------------------ page store

class CCVPageStore;

struct CCVPreviewPage {
  int defaultWidth = 0, defaultHeight = 0;
  int width = 0, height = 0;  // preview pixels
  int resolution = 300, resolutionX = 300, resolutionY = 300;
  int angle = 0;
  BYTE marginOffset = 0;
  int offsetX = 0, offsetY = 0;
  int left = 0, right = 0, top = 0, bottom = 0;
  int orientation = 1;
};

// The shared page record (process-wide).
struct CVSHAREDPAGE {
  int size = 56;
  int orientation = 1;
  int paper = 1;
  int one1 = 1, one2 = 1;
  double width = 8.5, height = 11.0, top = 0.12, bottom = 0.5;
};
CVSHAREDPAGE& SharedPage();

// The settings the settings list shows, copied whole from the store.
struct CVJOBDESCRIPTION {
  WCHAR szDocumentSize[CV_PREVIEW_PAPER_CCH] = {};
  WCHAR szDocumentName[CV_PREVIEW_TEXT_CCH] = {};
  int scalePercent = 100;
  int idPaperType = -1, idColorManagement = -1, idEmulatedPrinter = -1, idMarginsLayout = -1, idGloss = -1,
      idQuality = -1, idPaperSource = -1;
  int reserved2932 = 0;
  int emulatedShown = 0;
  int mirrorImage = 0, maximumDetail = 0, morePasses = 0, disableCutter = 0, removeBlank = 0;
  int cropToTrims = 0, cutToSize = 0;
  int rotate90 = 0;
  int nearWhite = 0;
};

// A grid of cells on one sheet, in page pixels.
struct CVCELLGRID {
  int sheetWidth = 0, sheetHeight = 0;
  int marginX = 0, marginY = 0;
  int gapX = 0, gapY = 0;
  int columns = 1, rows = 1;
  int cellWidth = 0, cellHeight = 0;
};

// One page drawn by the sheet drawing (kept when the context records).
struct CVDRAWNPAGE {
  int cell = 0;  // canvas cell
  int page = 0;  // page index
  int bitmap = 0;  // bitmap number of the file drawn
  int flags = 0;  // cell flags (page marks)
  RECT rect{};  // where it was drawn
};

// Save As fields of a drawing context.
struct CVSAVEAS {
  HDC hdc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  BYTE* bits = nullptr;
  BITMAPINFOHEADER header{};
  WCHAR szFile[MAX_PATH] = {};
  bool saving = false;
  int resolution = 0;
};

struct CVDRAWCONTEXT {
  HDC hdc = nullptr;
  int zoomNum = 1, zoomDen = 1;
  RECT visible{};
  bool hasClip = false;
  RECT clip{};
  DWORD flags = 3;  // bit 0 outline and marks, bit 1 centre in cell
  POINT origin{};  // grid origin: margin less the scroll position
  int gapX = 8, gapY = 8;
  int cellsPerRow = 1;
  int sheetWidth = 0, sheetHeight = 0;  // page pixels (pitch)
  CVCELLGRID grid;
  bool mono = false;
  bool outlineOnly = false;
  CVSAVEAS save;
  bool saveRequested = false;  // Save As of the current sheet
  int saveCell = -1;
  std::vector<CVDRAWNPAGE>* record = nullptr;
  // The canvas's current cell: it stays the current one while it is as
  // visible as any other sheet (-1: the most visible sheet is taken).
  int currentCell = -1;
};

class CCVPageStore {
 public:
  CCVPageStore(HMODULE module, const CCVPreviewParams* block);
  ~CCVPageStore();
  CCVPageStore(const CCVPageStore&) = delete;
  CCVPageStore& operator=(const CCVPageStore&) = delete;

  void AppendPage(const CCVPreviewParams* block, const CCVPreviewPageRecord* record);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  const CCVPreviewPage& Page(int i) const { return pages_[static_cast<size_t>(i)]; }

  int ISheetCount() const;
  int ICountDisplayCells(bool pairing) const;
  void VGetMaxPageSize(int* width, int* height) const;
  bool BIsBookDuplex() const;
  bool BIsTabletDuplex() const;
  bool BIsDuplex() const { return BIsBookDuplex() || BIsTabletDuplex(); }
  int ICellOfPosition(int position, int cellsPerRow) const;
  int IGetCellFlags(int position, int index, int count) const;
  // The canvas cell, `cellsPerRow` cells a row, that BRenderSheets draws
  // the `index`-th sheet in (counted over all copies in drawing order); and
  // the other way, the sheet drawn in a cell (-1 for a cell left empty).
  // A job printed on both sides starts each copy on the cell its first page
  // has on paper: on the right of the first row in book fashion, below the
  // first cell in tablet fashion.
  int ICellOfSheet(int index, int cellsPerRow) const;
  int ISheetOfCell(int cell, int cellsPerRow) const;
  // Draws all sheets the context shows; the canvas cell of the most
  // visible, or the context's current cell when that one is shown as
  // fully as the most visible (a page step to a sheet already in view
  // stays on it, where the most visible would be the first of those shown
  // whole).
  int BRenderSheets(CVDRAWCONTEXT* dc, bool outlineOnly);
  // The bitmap number of a page drawn in cell `a` with bitmap counter `e`.
  int IBitmapNumber(int a, int n, int e);
  int IThumbnailNumber(int a);
  std::u16string PageBitmapPath(int number) const;
  std::u16string PGetPageBitmapPath(int page);
  // The record of page `i` (the last one for pages beyond the list).
  const CCVPreviewPageRecord* RecordOf(int i) const;
  // The page's orientation by its record.
  int IPageOrientation(int i) const;
  // Draws one page bitmap into a rectangle of `hdc` (turned, mirrored and
  // cropped as the job asks). False when the file could not be read.
  bool BRenderPage(int page, HDC hdc, int x, int y, int width, int height, int bitmapNumber, int pageIndex);
  // Reads page `page`'s bitmap and prepares it as drawn in the layout view.
  // `margins`, when given, receives the edges of the sheet around the
  // prepared picture (`fits` clear when its record has none that fit).
  bool BPreparePage(int page, const std::u16string& path, int pageIndex, Image* out,
                    PageMargins* margins = nullptr);

  const CVJOBDESCRIPTION& Description() const { return desc_; }
  void VCopyJobDescription(CVJOBDESCRIPTION* target);

  // Layout values, as copied from the block.
  int kind = 0;
  int count = 1;  // N
  int nup = 1;
  int rule = 0;
  int shortEdge = 0, longEdge = 0;
  int reverse = 0;
  int resolutionX = 300, resolutionY = 300;
  int copies = 1;
  int collate = 0;
  int duplex = 1;
  int manualDuplex = 0;
  int color = 2;
  int scale = 100;
  int mirror = 0;
  int booklet = 0;
  int bookletSide = 0;
  int posterCells = 0;
  int renderedReverse = 0;
  int straight = 0;
  int singleBitmap = 0;
  int qkd = 0;
  int backSide = 0;
  int resolution = 300;
  DWORD jobId = 0;
  int marginFlag = 1;
  int midLow = 0, midHigh = 0;
  int largestArea = 0, largestCell = 0, currentArea = 0;
  int mediaWidth = 0;  // tenths of a millimetre
  int value4628 = 0;
  int firstRow[100] = {}, secondRow[100] = {}, pageWidth[100] = {}, pageHeight[100] = {};
  int trimLeft = 0, trimRight = 0, trimTop = 0, trimBottom = 0;
  int removeBlank = 0, cropToTrims = 0, cutToSize = 0;
  WCHAR szPrinterName[CV_PREVIEW_TEXT_CCH] = {};
  const CCVPreviewPageRecord* firstRecord = nullptr;
  const CCVPreviewPageRecord* currentRecord = nullptr;
  HMODULE module = nullptr;

 private:
  bool BDrawSheet(CVDRAWCONTEXT* dc, int cell, int countInCopy, int cellsInSheet, const int* pages, int divisor,
                  int cellFlags, int* counter);
  // The walk over the sheets of the plain, N-up and booklet kinds: the
  // sheets of one copy, the position within its copy of the i-th sheet
  // drawn, and the cell and bitmap counters moved on before a sheet.
  int ISheetsPerCopy() const;
  int IPositionInCopy(int i, int sheets) const;
  void VStepToSheet(int position, int* cell, int* counter) const;
  std::vector<CCVPreviewPage> pages_;
  CVJOBDESCRIPTION desc_;
};

// The page sequence of a pass.
struct CVPAGESEQUENCE {
  int first = 0;
  int step = 1;
};
void VInitPageSequence(CVPAGESEQUENCE* seq, int count, int per, bool reverse);
inline int IPageOfSequence(const CVPAGESEQUENCE& seq, int position) { return seq.first + position * seq.step; }

// The folder the page bitmaps are in (with a trailing separator).
std::u16string PageBitmapFolder();

// The sheet geometry the sheet drawing asks of the canvas.
void VComputeCellGrid(CVDRAWCONTEXT* dc, const RECT& margins, int kind, int n, int pageWidth, int pageHeight,
                      int orientation);
void VDrawPageOutline(CVDRAWCONTEXT* dc, const RECT& sheet);
void VDrawPageMarks(CVDRAWCONTEXT* dc, const RECT& sheet, int flags);
void VDrawLine(HDC hdc, int x, int y, int width, int height);

// Save As (the sheet drawing prepares it before and writes it after drawing
// the sheet).
bool BSavePageAsBitmap(CVDRAWCONTEXT* dc, int page, int width, int height);
// Writes a 24-bit top-row-last DIB in the smallest of the depths 1, 4, 8
// and 24 that holds its colours; 0 or the failure's error code.
DWORD DWWriteBitmapFile(const WCHAR* path, const BITMAPINFOHEADER& header, const BYTE* bits);
// The depth and palette that hold the picture's colours.
int IChooseBitmapDepth(const BITMAPINFOHEADER& header, const BYTE* bits, std::vector<DWORD>* palette);
void VFinishSaveAs(CVDRAWCONTEXT* dc);
void VShowSystemError(DWORD error);

// ------------------------------------------------------------ viewer

// Reads the info file into the block and builds its record list, polling
// while the file is empty; the wait ends early when `stop` is set, when a
// file that holds data stops growing short of its records, or after the
// bound the print processor gives its own wait.
BOOL BReadPreviewInfoFile(CCVPreviewParams* block, HANDLE stop);
// Takes a whole info file (the block and its records) into the block: the
// caller's thread handle, thread id and answer stay, the strings are cut at
// their fields' ends and the records are linked in a list of their own.
BOOL BParsePreviewInfo(const BYTE* data, size_t size, CCVPreviewParams* block);
// Frees the record list made by the reader.
void VFreeRecordList(CCVPreviewParams* block);
CCVPageStore* PBuildPageStore(CCVPreviewParams* block, HMODULE module);
void VDeletePageBitmaps(CCVPageStore** store);
int IRunPreviewWindow(HMODULE module, CCVPreviewParams* block);

}  // namespace cvx::preview
