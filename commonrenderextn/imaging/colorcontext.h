// Colour contexts: everything needed to turn an application colour into a
// device colour for one class of drawing objects (text, graphics, images): a
// shared colour table, a shared halftone screen with its threshold matrix,
// the grey-job flag and a conversion mode.
#pragma once

#include "commonrenderextn/imaging/colortable.h"
#include "platform/base/wintypes.h"

// Built-in threshold matrices, row-major.
extern const BYTE g_abClusteredA[8 * 8];   // 4 * rank + 2, the four dots of the tile grow in turn
extern const BYTE g_abClusteredB[8 * 8];   // the default matrix
extern const BYTE g_abDispersed128[128 * 128];  // linear tone response (generated)
extern const BYTE g_abDispersed256[256 * 256];  // with a tone curve (generated)

// Screen kinds sent to the printer as the render algorithm.
enum : BYTE { SCREENKIND_CLUSTERED = 7, SCREENKIND_DEFAULT = 11, SCREENKIND_DISPERSED = 13 };

// A halftone screen shared between contexts (reference count by hand).
struct CHalftoneScreen {
  LONG cRef = 0;
  DWORD dwSize = 8;
  const BYTE* pbMatrix = g_abClusteredB;
  BYTE bKind = SCREENKIND_DEFAULT;
};

// What BLoadColorTable loads: table selector (1-based; 0 = curves only, no
// file), the file, the directory distance of the grey curve blocks and the
// grey-job flag.
struct COLORTABLEREQUEST {
  SHORT sSelector = 0;
  const WCHAR* pszPath = nullptr;
  WORD wGreyDistance = 0;
  BOOL fGrey = FALSE;
};

enum : DWORD { COLORMODE_TABLE = 0, COLORMODE_BLACK_WHITE = 1, COLORMODE_FOUR_LEVELS = 2 };

class CColorContext {
 public:
  CColorContext();
  ~CColorContext();
  CColorContext(const CColorContext&) = delete;
  CColorContext& operator=(const CColorContext&) = delete;

  // Takes the other context's table, grey flag, screen and mode.
  void VCopyFrom(const CColorContext& other);
  // Releases the current table (freed when no context holds it any more) and
  // takes `table` (may be NULL) with the grey flag.
  void VSetColorTable(CColorTable* table, BOOL fGrey);
  // Loads a table from the request; FALSE (no table held) when the file
  // cannot be opened or the loader fails.
  BOOL BLoadColorTable(const COLORTABLEREQUEST& request, SHORT sContextGamma, const COLORADJUST* pAdjust);
  // Releases the current screen and takes `screen` (NULL: the default matrix).
  void VSetHalftoneScreen(CHalftoneScreen* screen);
  // Creates and takes a screen of the given type: 0 dispersed 128 x 128, 2
  // clustered A, 3 dispersed 256 x 256, any other the default. Always TRUE;
  // without memory the default matrix is used.
  BOOL BSelectHalftoneScreen(DWORD dwType);

  void VSetMode(DWORD dwMode) { m_dwMode = dwMode; }

  // Full conversion of one solid colour, in place; also returned.
  DWORD DWConvertColor(DWORD* pdwColor) const;
  void VConvertColors(DWORD* pdwColors, DWORD cColors) const;
  // The table part only (the mode is not consulted); per pixel.
  void VConvertTableColor(DWORD* pdwColor) const;
  static DWORD DWQuantizeRgbTo4Levels(DWORD dwColor);
  // (25 R + 62 G + 13 B + 50) / 100.
  static DWORD DWGreyLevel(DWORD dwColor);

  DWORD DWId() const { return m_dwId; }
  CColorTable* PColorTable() const { return m_pTable; }
  CHalftoneScreen* PScreen() const { return m_pScreen; }
  BYTE BScreenKind() const { return m_bScreenKind; }
  const BYTE* PbMatrix() const { return m_pbMatrix; }
  DWORD DWMatrixSize() const { return m_dwSize; }
  DWORD DWMask() const { return m_dwMask; }
  DWORD DWShift() const { return m_dwShift; }
  BOOL BIsGrey() const { return m_fGrey; }
  // Pure black and white: every colour, once through the table, that is
  // not white or near it becomes black, the rule the preview shows such a
  // job by; no colour, however light, is lost to the paper.
  static constexpr DWORD kNearWhite = 240;  // lowest grey level kept white
  void VSetBlackAndWhite(BOOL f) { m_fBlackAndWhite = f; }
  BOOL BIsBlackAndWhite() const { return m_fBlackAndWhite; }
  DWORD DWMode() const { return m_dwMode; }

 private:
  DWORD m_dwId;
  CColorTable* m_pTable = nullptr;
  BYTE m_bScreenKind = SCREENKIND_DEFAULT;
  CHalftoneScreen* m_pScreen = nullptr;
  const BYTE* m_pbMatrix = g_abClusteredB;
  DWORD m_dwSize = 8;
  DWORD m_dwMask = 7;
  DWORD m_dwShift = 3;
  BOOL m_fGrey = FALSE;
  BOOL m_fBlackAndWhite = FALSE;
  DWORD m_dwMode = COLORMODE_TABLE;
};

// The colour settings of a document, per context (text, graphics, image).
struct COLORSETUP {
  DWORD adwScreenType[3] = {1, 1, 1};
  SHORT asSelector[3] = {0, 0, 0};
  SHORT asGamma[3] = {100, 100, 100};
  DWORD dwMode = COLORMODE_TABLE;
  COLORADJUST adjust = kDefaultColorAdjust;
  const WCHAR* pszTablePath = nullptr;  // full path of the colour-table file
  WORD wGreyDistance = 0;
  BOOL fGrey = FALSE;
  BOOL fBlackAndWhite = FALSE;  // pure black and white (a grey job)
};

// Sets up the three contexts of a document in the order they rely on: modes
// (the image context always uses the table), screens (shared where the types
// agree), then tables (shared where selector and gamma agree). FALSE as soon
// as a step fails.
BOOL BSetupColorContexts(CColorContext& text, CColorContext& graphics, CColorContext& image,
                         const COLORSETUP& setup);
// Releases the tables and screens of the three contexts.
void VReleaseColorContexts(CColorContext& text, CColorContext& graphics, CColorContext& image);
