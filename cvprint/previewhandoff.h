// The preview hand-off: the preview resolution, the preview parameter block
// and its page records, the preview info file, the trim analysis of the page
// bitmaps, and the request that shows the viewer and brings back the user's
// answer (print or cancel).
#pragma once

#include <string>
#include <vector>

#include "common/asyncui.h"
#include "common/previewparams.h"
#include "cvprint/emfjob.h"

namespace cvx::cvprint {

// The longest the job waits for the viewer's answer; no answer by then
// counts as cancel.
inline constexpr DWORD kPreviewAnswerWaitMs = 30u * 60u * 1000u;

// 10 x trunc(trunc(sqrt(M x 1048576 / area)) / 10), at least 10 and at most
// the printing resolution; the printing resolution when the area is 0.
int IPreviewResolution(double areaSquareInches, int megapixels, int printQuality);

// The number of preview sheets (N): booklets of more than one page take
// ceil(pages / 4) x 2, posters pages x the cells flagged for printing,
// otherwise ceil(pages / pagesPerSide).
DWORD DWPreviewSheetCount(DWORD pages, BOOL booklet, BOOL poster, LONG posterGridSetting, const LONG* tiles,
                          DWORD pagesPerSide);

// The temporary folder with `name` appended; false when it does not fit in
// `cch` characters.
bool BGetTempFilePath(const WCHAR* name, WCHAR* out, size_t cch);

// What a page bitmap's headers say, after they were checked.
struct CVPAGEBITMAP {
  LONG lWidth = 0;
  LONG lHeight = 0;  // negative: top-down rows
  DWORD dwBitsOffset = 0;
  DWORD dwRowBytes = 0;  // width x 3
  uint64_t qwStride = 0;  // row bytes with the row padding
  uint64_t qwFileSize = 0;
};
// Reads and checks the headers of a 24-bit page bitmap: "BM", a 40-byte info
// header, one plane, no compression, sizes that fit in the file.
bool BReadPageBitmap(HANDLE file, CVPAGEBITMAP* out);

// The page bitmap "[j%04d]-[p%02d].bmp" of a job in the temporary folder.
std::u16string PageBitmapPath(DWORD jobId, DWORD page);

// Blank-row scan of one page bitmap: the first and last content rows and the
// content height, counted the way the block expects.
struct CVROWSCAN {
  LONG lFirst = 0;
  LONG lLast = 0;
  LONG lHeight = 0;
};
bool BScanBlankRows(const std::u16string& path, BOOL bottomUp, LONG pdlType, CVROWSCAN* out);

// The preview of one job, from the start of the preview pass to the answer.
class CCVPreviewHandoff {
 public:
  CCVPreviewHandoff(CCVEmfJob* job, CVPROCESSORDATA* handle) : job_(job), handle_(handle) {}
  ~CCVPreviewHandoff();
  CCVPreviewHandoff(const CCVPreviewHandoff&) = delete;
  CCVPreviewHandoff& operator=(const CCVPreviewHandoff&) = delete;

  // Before the preview pass: fills the names and paths, creates the info
  // file and starts the viewer. FALSE fails the job.
  BOOL BStart();
  // After the preview pass: fills the block, builds the page records,
  // writes the info file and waits for the answer. TRUE: print.
  BOOL BFinishAndWait();

  const CCVPreviewParams& Block() const { return block_; }
  const std::vector<CCVPreviewPageRecord>& Records() const { return records_; }
  // Fills the rest of the block from the job and builds the page records.
  void VFillBlock();
  void VBuildPageRecords();
  void VAnalysePages();

  // Waits for the reply event, the job's cancel or the bound; TRUE only for
  // an OK reply.
  static BOOL BWaitForAnswer(CCVAsyncUICallback* callback, HANDLE cancelEvent, DWORD boundMs);

 private:
  BOOL BSendRequest();
  BOOL BStartPreviewThread();
  void VReadPageBitmapSize(DWORD page, float* width, float* height);
  void VScanMarginTrim(DWORD sheet, const CVPAGEBITMAP& bmp);
  // A poster's sheets for each page (the tiles chosen); 0 without a poster.
  DWORD DWPosterTilesPerPage() const;
  void VCloseInfoFile();
  void VCloseChannel();

  CCVEmfJob* job_;
  CVPROCESSORDATA* handle_;
  CCVPreviewParams block_{};
  std::vector<CCVPreviewPageRecord> records_;
  HANDLE hInfoFile_ = INVALID_HANDLE_VALUE;
  HANDLE hReplyEvent_ = nullptr;
  CCVAsyncUICallback* callback_ = nullptr;
  IPrintAsyncNotifyChannel* channel_ = nullptr;  // the request's, until the answer is read
  HANDLE hPreviewThread_ = nullptr;  // before version 6
};

// Before each set-up of a pass: the preview resolution into the settings,
// or, without preview or once the preview pass has run, the real rendering.
void VComputePreviewResolution(CCVEmfJob* job, HANDLE hSpool, HDC hdc, int minimumResolution);

}  // namespace cvx::cvprint
