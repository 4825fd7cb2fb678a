// The PCL3 raster road. CRasterJob frames each page as one raster graphics
// block: unit of measure, source raster width, the configure-raster-data
// block, start of raster, one transfer per row that the CVA2 raster filter
// produces, end of raster, and a form feed at the end of the page.
// CRasterRenderer declines every drawing operation, so the core draws the
// page into band bitmaps itself, and takes the finished bands through its
// image slots.
//
// Rows reach the job in blue-green-red byte order (the pixel type the
// renderer asks for); the filter encodes them as CVA2 rows whatever
// compression option the printer description names, since the
// configure-raster-data block announces CVA2 rows.
#pragma once

#include <memory>

#include "commonrenderextn/frontend/renderer.h"
#include "commonrenderextn/imaging/pixelformat.h"

class COutputBuffer;
class CRenderSettings;
class CImageSource;

// What a raster job reads from the render settings.
struct RASTEROPTIONS {
  WORD wResolution = 300;          // dots per inch of the device
  LONG lReplication = 1;           // the settings' scale divisor
  BOOL fRotated = FALSE;           // bands run across the page
  BOOL fClipMargins = FALSE;       // the printable margins are cut from the rows
  LONG lClipLeft = 0, lClipRight = 0, lClipTop = 0, lClipBottom = 0;  // device pixels
  LONG cxPaper = 0, cyPaper = 0;   // device pixels
  DWORD dwHint = 0;                // compression hint: merge threshold, 0 lossless
  BOOL fPlaneMajorComponents = FALSE;
  BOOL fPlaneMajorRaster = FALSE;
  LONG lCompression = 0;           // 1..8 from the compression option, 0 none named
};

class CRasterJob {
 public:
  CRasterJob();
  CRasterJob(const CRasterJob&) = delete;
  CRasterJob& operator=(const CRasterJob&) = delete;
  virtual ~CRasterJob();

  virtual void VWrite(const void* pv, DWORD cb);

  void VSetOutput(COutputBuffer* pOutput) { m_pOutput = pOutput; }
  COutputBuffer* POutput() const { return m_pOutput; }

  // Reads the options of the settings (none: TRUE, nothing changes).
  BOOL BSetup(CRenderSettings* pSettings);
  BOOL BReadOptions(CRenderSettings* pSettings);
  // Takes the options: a replication above 1 at more than 300 dpi becomes a
  // lower raster resolution (600 dpi with factor 2: 300 dpi, factor 1,
  // reduction 2).
  void VApplyOptions(const RASTEROPTIONS& options);

  void VSetPageSize(LONG cx, LONG cy);
  void VSetBand(LONG cx, LONG cy);
  void VSetMarginOffset(LONG x, LONG y);
  void VBeginPageGeometry(CRenderSettings* pSettings);
  void VSkipTopMargin();
  void VMoveDown(LONG cRows);

  void VStartRaster();
  // FALSE when the filter cannot be set up (the page then fails).
  BOOL BBuildPipeline();
  // Feeds one row of the page (bytes per row of blue-green-red pixels); with
  // a replication factor above 1 each pixel and the row itself are repeated
  // that many times.
  void ISendRow(const BYTE* pbRow);
  void VDrainFilter();
  void VEndRaster();
  void VFinishFilter();
  void VFormFeed();
  void VWriteNulPadding(DWORD cb);

  WORD WResolution() const { return m_wResolution; }
  LONG LReplication() const { return m_lReplication; }
  LONG LReduction() const { return m_lReduction; }
  LONG LSourceWidth() const { return m_lSourceWidth; }
  DWORD DWRowBytes() const { return m_cbRow; }
  DWORD DWPageRowBytes() const { return m_cbPageRow; }
  const RASTEROPTIONS& Options() const { return m_options; }
  BOOL BFilterFailed() const { return m_fFilterFailed; }
  void VClearFilterFailure() { m_fFilterFailed = FALSE; }

 private:
  void VEnsureExpandedBuffer();
  void VPopRows(DWORD cRows);
  void VWriteF(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

  RASTEROPTIONS m_options;
  WORD m_wResolution = 300;
  LONG m_lReplication = 1;
  LONG m_lReduction = 1;
  std::unique_ptr<CRowFilter> m_pFilter;
  std::unique_ptr<BYTE[]> m_pbExpanded;
  ULONGLONG m_cbExpanded = 0;
  DWORD m_cbRow = 0;
  DWORD m_cbPageRow = 0;
  LONG m_lLeft = 0;
  LONG m_lTop = 0;
  LONG m_lSourceWidth = 0;
  BOOL m_fFilterFailed = FALSE;
  COutputBuffer* m_pOutput = nullptr;
};

class CRasterRenderer final : public CDeviceRenderer {
 public:
  explicit CRasterRenderer(CRenderSettings* pSettings);
  ~CRasterRenderer() override;

  void VSetOutput(COutputBuffer* pOutput) override;
  void VSetPageRect(const RECTL* prcl) override;
  DWORD IQueryPatternFormat(PATTERNQUERY* pQuery) override;
  int IBeginFillRects(BRUSHINFO*, DWORD, RECTL*) override { return 1; }
  void VFillRects(DWORD, RECTL*) override {}
  BOOL BEndFillRects() override { return FALSE; }
  int IBeginStroke(PENINFO*, RECTL*, DWORD, POINTFIX*) override { return 0; }
  BOOL BEndStroke() override { return FALSE; }
  void VMoveTo(POINTFIX*) override {}
  void VCloseFigure() override {}
  void VLineTo(DWORD, POINTFIX*) override {}
  void VBezierTo(DWORD, POINTFIX*) override {}
  int IBeginFill(BRUSHINFO*, RECTL*, DWORD, POINTFIX*) override { return 1; }
  BOOL BEndFill() override { return FALSE; }
  int IBeginStrokeAndFill(PENINFO*, BRUSHINFO*, RECTL*, DWORD, POINTFIX*) override { return 0; }
  BOOL BEndStrokeAndFill() override { return FALSE; }
  int IPrepareImage(IMAGEINFO* pInfo) override;
  int IBeginImage(IMAGEDESC* pSource, IMAGEDESC* pMask, IMAGEINFO* pInfo) override;
  BOOL BEndImage() override;
  void VDrawImageBand(IMAGEBAND* pBand) override;
  void VQueryTextMode(TEXTQUERY*) override {}
  int IBeginText(BRUSHINFO*, TEXTQUERY*, RECTL*) override { return 0; }
  int IDrawGlyph(HGLYPH, LONG, LONG) override { return 1; }
  void VDownloadGlyph(GLYPHIMAGE*) override {}
  void VDrawImageSource(IMAGESOURCEBAND*) override {}
  int VEndText() override { return 0; }

  void VBeginJob() override;
  void VEndJob() override;
  BOOL BBeginPage(DWORD dwPage) override;
  // Ends a raster block still open (the page had fewer bands than counted)
  // and feeds the page out; FALSE when the page's rows could not be encoded.
  BOOL BEndPage(DWORD dwCopies, BOOL fEject) override;

  CRasterJob& Job() { return m_job; }
  // Bands of the page (the render state's band count without settings).
  void VSetBandCount(LONG c) { m_lBandCount = c; }

 private:
  LONG LBandCount() const;
  void VCountBand();

  BYTE m_fFirstBand = 1;
  LONG m_lBand = 1;
  CRasterJob m_job;
  CRenderSettings* m_pSettings;
  IMAGEDESC* m_pImage = nullptr;
  LONG m_cRowsConsumed = 0;
  LONG m_lBandCount = 0;
  BOOL m_fPageFailed = FALSE;
};
