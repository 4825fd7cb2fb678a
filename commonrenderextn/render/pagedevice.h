// The page device: the one output device of the vector renderer. It joins
// the PCL command device and the CV-GL/2 writer into one printer stream.
// Every write names its language; before the bytes go out the device
// switches the printer between the two (ESC "%1A" into PCL, ESC "%1B" back
// into CV-GL/2), so vector drawing goes out as CV-GL/2 while raster images,
// patterns and glyphs go out as PCL. Both writers share one current
// position, one origin and one relative/absolute mode. The device also keeps
// eight downloaded brush patterns and writes the NUL padding of a job.
#pragma once

#include <memory>

#include "commonrenderextn/render/glwriter.h"
#include "commonrenderextn/render/pcldevice.h"

class COutputBuffer;

// A realised brush pattern as the brush code hands it over: a header of ten
// 32-bit fields followed by the pixel rows and then the mask rows.
struct REALIZEDPATTERN {
  DWORD cx;           // width in pixels
  DWORD cy;           // height in rows
  DWORD dwId;         // process-wide pattern id (from 1)
  DWORD fMask;        // mask rows follow the pixel rows
  DWORD dwPixelType;
  DWORD dwRotation;
  DWORD dwPaletteCode;
  DWORD cbStride;     // pixel row stride in bytes (24-bit pixels, 3 bytes each)
  DWORD cbMaskOffset; // from the first pixel row to the first mask row
  DWORD cbMaskStride; // 1-bit mask rows, most significant bit first
  const BYTE* PbRows() const { return reinterpret_cast<const BYTE*>(this + 1); }
};
static_assert(sizeof(REALIZEDPATTERN) == 40);

// Language states of the page device.
enum : int {
  LANGSTATE_OFF = 0,
  LANGSTATE_PCL = 1,
  LANGSTATE_CVGL2 = 2,
  LANGSTATE_UNDECIDED = 3,
};

// One downloaded brush pattern.
class CPatternPalette {
 public:
  static constexpr DWORD kEmptyKey = 31;

  void VClear(LONG lBits);
  BOOL BInit(DWORD dwKey, LONG lId, int iMask, LONG lBits);
  // Index of a colour in the table (added while there is room; the first
  // index when full; -1 without a table).
  int IIndexOf(DWORD dwColor);

  DWORD dwKey = kEmptyKey;
  LONG lId = 1;
  int iMask = 0;  // 0 none, 1 draw where the mask bit is 1, 2 where it is 0
  LONG lBits = 24;
  int iFirst = 0;
  int cCapacity = 0;
  int cColors = 0;
  std::unique_ptr<DWORD[]> pColors;
};

class CPageDevice : public CRasterDevice, public CVectorWriter {
 public:
  static constexpr LONG kUnsetPosition = -99999;

  CPageDevice();
  ~CPageDevice() override;

  // Output of the whole stream; NULL drops every write.
  void VSetOutput(COutputBuffer* pOutput) { m_pOutput = pOutput; }
  COutputBuffer* POutput() const { return m_pOutput; }
  void VSetLanguageState(int iState) { m_iState = iState; }
  int ILanguageState() const { return m_iState; }

  // Start of a page's state (see the class comment); FALSE when a writer's
  // set-up failed.
  BOOL BSetup(CRenderSettings* pSettings);

  // ---- the writers' sink
  BOOL BWrite(const void* pv, DWORD cb, int iLanguage) override;
  BOOL BWriteCommand(const void* pv, DWORD cb, int iLanguage) override { return BWrite(pv, cb, iLanguage); }
  void VSetCurrentPosition(const POINTL* ppt) override;
  const POINTL* PGetCurrentPosition() override { return &m_ptCurrent; }
  int IGetPatternTransparency() override { return m_iTransparency; }
  int IGetTransparency() override { return m_iTransparency; }

  // count / 8 blocks of eight NUL bytes, straight to the output; returns the
  // number of blocks.
  DWORD VWriteNulPadding(DWORD cb);

  // ---- shared state
  void VMoveTo(const POINTL& pt);
  void VSetRelativeMode(BOOL fRelative);
  void VSetOrigin(const POINTL& pt);
  void VSetPatternOrigin(const POINTL& pt);
  void VSetRop3(DWORD dwRop3);
  void VSetRop2(DWORD dwRop2);
  void VSetTransparencyMode(int iMode);
  void VSetClipWindow(const RECTL& rcl);

  // ---- pages
  void VBeginPage(CRenderSettings* pSettings, LPCWSTR pszTitle, const SIZE* pPageSize);
  void VEndPage(LONG cCopies, BOOL fAdvance);

  // ---- brush patterns
  CPatternPalette* PDownloadBrushPattern(const REALIZEDPATTERN* pPattern, int iMask, LONG lBits);
  void VSelectPatternForStroke(const CPatternPalette* pRecord);
  void VSelectPatternForFill(const CPatternPalette* pRecord);
  void VSelectPatternPcl(const CPatternPalette* pRecord);

  DWORD DWRop3() const { return m_dwRop3; }
  const POINTL& PtPatternReference() const { return m_ptPatternRef; }

 private:
  void VSwitchLanguage(int iLanguage);

  POINTL m_ptCurrent = {kUnsetPosition, kUnsetPosition};
  BOOL m_fRelativeMode = FALSE;
  POINTL m_ptMargin = {};
  POINTL m_ptPatternRef = {-1000, -10001};
  DWORD m_dwRop3 = 252;
  int m_iTransparency = 1;
  BOOL m_fPclTransparency = TRUE;
  int m_iState = LANGSTATE_UNDECIDED;
  COutputBuffer* m_pOutput = nullptr;
  CPatternPalette m_patterns[8];
  int m_iLastPattern = 0;
};
