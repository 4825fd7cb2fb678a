// The renderer factory: the vector renderer for the vector road, the raster
// renderer for the PCL3 road, and the bitmap and scaling renderers in front
// of either.
#include <mutex>

#include "commonrenderextn/frontend/renderer.h"
#include "commonrenderextn/render/bitmaprenderer.h"
#include "commonrenderextn/render/rasterjob.h"
#include "commonrenderextn/render/scalingrenderer.h"
#include "commonrenderextn/render/vectorrenderer.h"
#include "platform/windows.h"

namespace {

// Builds the page renderers for the front end and keeps a process-wide log of text entries behind
// a mutex. CRecording implements the renderer slots by refusing the Begin slots with 0 and writing
// entries to the log, and the device, bitmap and scaler classes put their own overrides on top.
// The factory functions use the non-throwing new, so a failed allocation reaches the caller as
// null. RecordedRendererCalls and VClearRecordedRendererCalls take the same lock as the writers.
std::mutex& LogLock() {
  static std::mutex m;
  return m;
}
// Built on first use, so the log exists whatever order static objects start in. Hold LogLock()
// while using the returned reference.
std::vector<std::string>& Log() {
  static std::vector<std::string> v;
  return v;
}

// Entries read kind, dot, text, such as "scaler.VSetTarget". The mutex is not recursive, so code
// that holds LogLock() must not call this.
void Record(const char* kind, const std::string& what) {
  std::lock_guard<std::mutex> g(LogLock());
  Log().push_back(std::string(kind) + "." + what);
}

std::string Rect(const RECTL* p) {
  if (p == nullptr) return "null";
  return std::to_string(p->left) + "," + std::to_string(p->top) + "," + std::to_string(p->right) + "," +
         std::to_string(p->bottom);
}

// Every drawing operation is refused (not taken), so the callers draw
// another way or report the failure; job and page boundaries are recorded.
template <class Base>
class CRecording : public Base {
 public:
  explicit CRecording(const char* kind) : m_kind(kind) { Record(m_kind, "create"); }
  ~CRecording() override { Record(m_kind, "delete"); }

  // The base stores the pointer, so BWriteOutput still reaches the buffer.
  void VSetOutput(COutputBuffer* pOutput) override {
    Base::VSetOutput(pOutput);
    Record(m_kind, pOutput ? "VSetOutput buffer" : "VSetOutput null");
  }
  // The base ignores null: the old page rectangle then stays in force although the entry says
  // "null".
  void VSetPageRect(const RECTL* prcl) override {
    Base::VSetPageRect(prcl);
    Record(m_kind, "VSetPageRect " + Rect(prcl));
  }
  DWORD IQueryPatternFormat(PATTERNQUERY*) override { return 0; }
  // 0 is not kRenderTaken, so by the pass protocol the caller stops before the drawing slots,
  // which can therefore stay empty.
  int IBeginFillRects(BRUSHINFO*, DWORD, RECTL*) override { return Refuse("IBeginFillRects"); }
  void VFillRects(DWORD, RECTL*) override {}
  // FALSE ends the caller's pass loop, which repeats only while an End slot returns TRUE.
  BOOL BEndFillRects() override { return FALSE; }
  int IBeginStroke(PENINFO*, RECTL*, DWORD, POINTFIX*) override { return Refuse("IBeginStroke"); }
  BOOL BEndStroke() override { return FALSE; }
  void VMoveTo(POINTFIX*) override {}
  void VCloseFigure() override {}
  void VLineTo(DWORD, POINTFIX*) override {}
  void VBezierTo(DWORD, POINTFIX*) override {}
  int IBeginFill(BRUSHINFO*, RECTL*, DWORD, POINTFIX*) override { return Refuse("IBeginFill"); }
  BOOL BEndFill() override { return FALSE; }
  int IBeginStrokeAndFill(PENINFO*, BRUSHINFO*, RECTL*, DWORD, POINTFIX*) override {
    return Refuse("IBeginStrokeAndFill");
  }
  BOOL BEndStrokeAndFill() override { return FALSE; }
  int IPrepareImage(IMAGEINFO*) override { return 0; }
  int IBeginImage(IMAGEDESC*, IMAGEDESC*, IMAGEINFO*) override { return Refuse("IBeginImage"); }
  BOOL BEndImage() override { return FALSE; }
  void VDrawImageBand(IMAGEBAND*) override {}
  // Mode 0 is GLYPHMODE_OUTLINES.
  void VQueryTextMode(TEXTQUERY* pQuery) override {
    if (pQuery) pQuery->dwMode = 0;
  }
  int IBeginText(BRUSHINFO*, TEXTQUERY*, RECTL*) override { return Refuse("IBeginText"); }
  int IDrawGlyph(HGLYPH, LONG, LONG) override { return 1; }
  void VDownloadGlyph(GLYPHIMAGE*) override {}
  void VDrawImageSource(IMAGESOURCEBAND*) override {}
  int VEndText() override { return 0; }

  void VBeginJob() override { Record(m_kind, "VBeginJob"); }
  void VEndJob() override { Record(m_kind, "VEndJob"); }
  BOOL BBeginPage(DWORD dwPage) override {
    Record(m_kind, "BBeginPage " + std::to_string(dwPage));
    return TRUE;
  }
  BOOL BEndPage(DWORD dwCopies, BOOL fEject) override {
    Record(m_kind, "BEndPage " + std::to_string(dwCopies) + " " + std::to_string(fEject));
    return TRUE;
  }

 protected:
  int Refuse(const char* slot) {
    Record(m_kind, std::string(slot) + " refused");
    return 0;
  }
  // Only the pointer is kept, so the name must outlive the renderer, including the entry its
  // destructor writes.
  const char* m_kind;
};

class CRecordingDevice : public CRecording<CDeviceRenderer> {
 public:
  // m_dwCaps belongs to a base class, so it is assigned in the body and not in the initialiser
  // list.
  CRecordingDevice(const char* kind, DWORD caps) : CRecording(kind) { m_dwCaps = caps; }
};

class CRecordingBitmap : public CRecording<CBitmapRenderer> {
 public:
  CRecordingBitmap() : CRecording("bitmap") {}
  // Keeps the size and not the surface pointer; a null surface is logged as 0x0.
  void VTakeBandSurface(SURFOBJ* pso) override {
    m_size = pso ? pso->sizlBitmap : SIZEL{};
    Record(m_kind, "VTakeBandSurface " + std::to_string(m_size.cx) + "x" + std::to_string(m_size.cy));
  }
  BOOL BRenderBand(CRenderer*, CColorContext* pContext) override {
    Record(m_kind, std::string("BRenderBand ") + (pContext ? "grey" : "colour"));
    return TRUE;
  }

 private:
  SIZEL m_size = {};
};

class CRecordingScaler : public CRecording<CScalingRenderer> {
 public:
  CRecordingScaler() : CRecording("scaler") {}
  // The capabilities are copied at this moment, so a later change in the target is not seen. The
  // target is not owned.
  void VSetTarget(CRenderer* pTarget) override {
    m_pTarget = pTarget;
    m_dwCaps = pTarget ? pTarget->DWCaps() : 0;
    Record(m_kind, "VSetTarget");
  }

 private:
  CRenderer* m_pTarget = nullptr;
};

}  // namespace

void VEndDrawContext(CRenderer*) {}

CDeviceRenderer* PCreateVectorRenderer(CRenderSettings* pSettings) {
  return new (std::nothrow) CVectorRenderer(pSettings);
}
CDeviceRenderer* PCreateRasterRenderer(CRenderSettings* pSettings) {
  return new (std::nothrow) CRasterRenderer(pSettings);
}
// Only the low byte of the pixel format is passed on: 0x118 would arrive as 0x18.
CBitmapRenderer* PCreateBitmapRenderer(CRenderSettings* pSettings, DWORD dwPixelFormat) {
  return new (std::nothrow) CBitmapBandRenderer(pSettings, BYTE(dwPixelFormat));
}
CScalingRenderer* PCreateScalingRenderer(CRenderSettings* pSettings) {
  return new (std::nothrow) CScalingForwardRenderer(pSettings);
}

// The copy is made before the lock is released, so the caller can walk it while other threads
// record.
std::vector<std::string> RecordedRendererCalls() {
  std::lock_guard<std::mutex> g(LogLock());
  return Log();
}

void VClearRecordedRendererCalls() {
  std::lock_guard<std::mutex> g(LogLock());
  Log().clear();
}
