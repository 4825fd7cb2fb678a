// A render plug-in that records what the render core does with it, for the
// core's tests. It stands in for the package's render plug-in: installed as
// "cvxrender.dll" in a test system folder, it is created, published, enabled
// and called by the core like the real one. Its state is reached through the
// module's export TestRender_State.
//
// What it does:
// - EnablePDEV reads "CVSendJobAsBitmap" through DrvGetDriverSetting:
//   "ObjectMode" (or no answer) gives object mode, where DriverDMS hooks
//   every drawing function; any other option gives bitmap mode, where
//   DriverDMS fails and SetBandSize asks for `bandHeight` lines.
// - The drawing hooks record their calls (and succeed); the page and
//   document hooks record theirs and call the core's own function.
// - Every hook writes a short line into the job through DrvWriteSpoolBuf
//   ("doc", "page 1", "fill", ...), kept in `spooled` too; with
//   `engineWrites`, DrvSendPage writes "engine" with EngWritePrinter too.
// - In bitmap mode DrvNextBand copies the band into `page`.
// - DrvEscape answers 3880 (0x3880 in four bytes, returns 4) and 3900
//   (0x3900 in the first four bytes, returns 1); the rest go to the core.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/ddi/printoem.h"

struct TestRenderPath {
  std::vector<PATHDATA> chunks;              // flags and counts as enumerated
  std::vector<std::vector<POINTFIX>> points; // the points of each chunk
};

struct TestRenderCall {
  std::string name;        // hook or method
  RECTL rect{0, 0, 0, 0};  // target rectangle (blits), bounds (lines)
  ULONG color = 0;         // brush iSolidColor
  ROP4 rop4 = 0;
  MIX mix = 0;
  bool source = false;     // a source surface was given
  BYTE clipComplexity = 0; // DC_TRIVIAL, DC_RECT, DC_COMPLEX
  RECTL clipBounds{0, 0, 0, 0};
  TestRenderPath path;     // DrvFillPath / DrvStrokePath
  // DrvTextOut
  ULONG glyphs = 0;
  std::u16string text;
  std::vector<POINTL> positions;
  bool glyphBits = false;  // every GLYPHPOS had its glyph bitmap
  bool fontMetrics = false;
  RECTL opaque{0, 0, 0, 0};
  // DrvStretchBlt / DrvCopyBits / DrvBitBlt with a source
  RECTL srcRect{0, 0, 0, 0};
  SIZEL srcSize{0, 0};
  ULONG iMode = 0;
};

struct TestRenderState {
  // ---- configuration
  bool failEnablePdev = false;
  bool failFillPath = false;     // DrvFillPath answers FALSE
  DWORD bandHeight = 0;          // SetBandSize answer in bitmap mode; 0: E_NOTIMPL
  DWORD dmsHooks = 0x3B5FF;      // DriverDMS flags in object mode
  bool dontJournal = false;      // EnablePDEV asks for GCAPS_DONTJOURNAL
  bool engineWrites = false;     // DrvSendPage also writes "engine" with EngWritePrinter
  // ---- what happened, in order
  std::vector<std::string> methods;  // plug-in methods and hooks by name
  std::vector<TestRenderCall> calls; // drawing hooks with their arguments
  std::string spooled;               // everything written with DrvWriteSpoolBuf
  std::map<std::string, std::string> settings;  // DrvGetDriverSetting answers ("DevMode DuplexUnit": asked in DevMode)
  HRESULT unknownFeature = S_OK;     // DrvGetDriverSetting of a feature the printer lacks
  HRESULT smallBuffer = S_OK;        // ... of "PaperSize" into 2 bytes
  DWORD smallBufferNeed = 0;
  DWORD devmodeValue = 0;            // the plug-in's DEVMODE part as EnablePDEV found it
  GDIINFO gdi{};                     // as EnablePDEV saw it
  bool bitmapMode = false;
  DWORD standardCopies = 0;          // SVI_COPIES at DrvStartDoc
  // bitmap mode
  std::vector<LONG> bandTops, bandHeights;
  LONG pageWidth = 0, pageHeight = 0;
  std::vector<uint8_t> page;         // RGB rows of the last page's bands
  std::vector<DWORD> callbacks;      // CommandCallback ids
  std::vector<std::vector<DWORD>> callbackParams;  // ... and their parameters
  int created = 0, destroyed = 0;    // plug-in objects
  void Reset() { *this = TestRenderState{}; }
};

typedef TestRenderState*(STDAPICALLTYPE* PFN_TestRender_State)();
