// The recording render plug-in of the render core's tests (see testrender.h).
#include "platform/ddi/testplugin/testrender.h"

#include <atomic>
#include <cstring>
#include <string>

#include "platform/base/error.h"
#include "platform/com/object.h"
#include "platform/ddi/winddi.h"

namespace {

// Acts as a render plug-in that notes what the render core asks of it in one shared g_state, which
// TestRender_State hands out. DllGetClassObject gives the class object for Plugin; EnableDriver
// passes the core the hook table. PublishDriverInterface must bring the helper before EnablePDEV,
// which builds the TestPdev that the hooks reach again through the surface. Drawing hooks record
// their arguments and write a marker line into the job; document, page and banding hooks also pass
// the call on to the core's own function, saved in that TestPdev.
TestRenderState g_state;

// GetInfo reports this value, and DevMode refuses an input devmode whose header does not carry it.
constexpr DWORD kSignature = 0x52545354;  // "TSTR"
constexpr DWORD kVersion = 0x00010002;

// The private devmode. The OEM header comes first, as DevMode reads the signature through it;
// value is 7 by default and is carried from input to output otherwise.
struct TestDevmode {
  OEM_DMEXTRAHEADER h;
  DWORD value;
  DWORD pad[4];
};

// One per device: EnablePDEV allocates it, the hooks find it in the PDEVOBJ's pdevOEM, and
// DisablePDEV deletes it.
struct TestPdev {
  PDEVOBJ devobj = nullptr;
  // Borrowed from the plug-in object without a reference of its own, so it is good only while
  // Plugin still holds helper_.
  IPrintOemDriverUni* helper = nullptr;
  // The core's own functions by INDEX_ number. Entries its table did not give stay null, and the
  // hooks that pass calls on rely on theirs being there.
  PFN core[INDEX_LAST + 1] = {};
  bool bitmap = false;
};

// The surface's dhpdev is the core's PDEVOBJ, not ours; our record is one step further, in
// pdevOEM. Null for a surface tied to no device.
TestPdev* PdevOfSurface(SURFOBJ* pso) {
  if (!pso || !pso->dhpdev) return nullptr;
  return static_cast<TestPdev*>(reinterpret_cast<PDEVOBJ>(pso->dhpdev)->pdevOEM);
}

// Adds the line to g_state.spooled only when the helper's write succeeds. A null p is ignored, so
// the drawing hooks can pass on the result of PdevOfSurface untested.
void Spool(TestPdev* p, const std::string& line) {
  if (!p || !p->helper) return;
  std::string s = line + "\n";
  DWORD done = 0;
  if (SUCCEEDED(p->helper->DrvWriteSpoolBuf(p->devobj, s.data(), (DWORD)s.size(), &done))) g_state.spooled += s;
}

// The name is copied into methods before the record is moved away. methods thus holds drawing and
// other calls in one order, while calls holds only the drawing records.
void Record(TestRenderCall c) {
  g_state.methods.push_back(c.name);
  g_state.calls.push_back(std::move(c));
}

// Without a clip object the record keeps its default clip fields.
void ClipInfo(CLIPOBJ* pco, TestRenderCall* c) {
  if (!pco) return;
  c->clipComplexity = pco->iDComplexity;
  c->clipBounds = pco->rclBounds;
}

// Reads the whole path, one entry per enumerated batch. The PATHDATA in chunks still points at the
// engine's points, so the coordinates are copied to the same index of points and should be read
// there.
TestRenderPath ReadPath(PATHOBJ* ppo) {
  TestRenderPath out;
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd;
  BOOL more;
  do {
    // The result says whether more batches follow, not whether this one is filled: the last batch
    // comes with FALSE, so it must be handled before the loop ends.
    more = PATHOBJ_bEnum(ppo, &pd);
    // A batch with neither points nor flags carries nothing and is left out, so an empty path can
    // give no chunks.
    if (pd.count || pd.flags) {
      out.chunks.push_back(pd);
      out.points.emplace_back(pd.pptfx, pd.pptfx + pd.count);
    }
  } while (more);
  return out;
}

// ------------------------------------------------------------ hooks
BOOL APIENTRY HookRealizeBrush(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ*, ULONG) {
  g_state.methods.push_back("DrvRealizeBrush");
  if (!psoPattern) return FALSE;
  // The contents of the eight bytes do not matter; a non-null block is enough to report the brush
  // as realized. The memory belongs to the brush object.
  void* r = BRUSHOBJ_pvAllocRbrush(pbo, 8);
  return r ? TRUE : FALSE;
}

BOOL APIENTRY HookBitBlt(SURFOBJ* pso, SURFOBJ* psoSrc, SURFOBJ*, CLIPOBJ* pco, XLATEOBJ*, RECTL* prclTrg, POINTL*,
                         POINTL*, BRUSHOBJ* pbo, POINTL*, ROP4 rop4) {
  TestRenderCall c;
  c.name = "DrvBitBlt";
  c.rect = *prclTrg;
  c.rop4 = rop4;
  c.source = psoSrc != nullptr;
  if (pbo) c.color = pbo->iSolidColor;
  // 0xFFFFFFFF marks a brush that is not solid. Asking for its realization makes the engine call
  // HookRealizeBrush if it has none yet, so DrvRealizeBrush is listed ahead of this DrvBitBlt,
  // which is recorded below.
  if (pbo && pbo->iSolidColor == 0xFFFFFFFF) BRUSHOBJ_pvGetRbrush(pbo);
  ClipInfo(pco, &c);
  Record(c);
  Spool(PdevOfSurface(pso), "blt " + std::to_string(prclTrg->left) + "," + std::to_string(prclTrg->top));
  return TRUE;
}

BOOL APIENTRY HookCopyBits(SURFOBJ* pso, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ*, RECTL* prclDest, POINTL*) {
  TestRenderCall c;
  c.name = "DrvCopyBits";
  c.rect = *prclDest;
  c.source = psoSrc != nullptr;
  ClipInfo(pco, &c);
  Record(c);
  Spool(PdevOfSurface(pso), "copy");
  return TRUE;
}

BOOL APIENTRY HookStretchBlt(SURFOBJ* pso, SURFOBJ* psoSrc, SURFOBJ*, CLIPOBJ* pco, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                             RECTL* prclDest, RECTL* prclSrc, POINTL*, ULONG iMode) {
  TestRenderCall c;
  c.name = "DrvStretchBlt";
  c.rect = *prclDest;
  c.srcRect = *prclSrc;
  c.source = psoSrc != nullptr;
  // The full size of the source bitmap, kept beside srcRect so that a part of a bitmap can be told
  // from the whole.
  if (psoSrc) c.srcSize = psoSrc->sizlBitmap;
  c.iMode = iMode;
  ClipInfo(pco, &c);
  Record(c);
  Spool(PdevOfSurface(pso), "stretch");
  return TRUE;
}

BOOL APIENTRY HookTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL*, RECTL* prclOpaque,
                          BRUSHOBJ* pboFore, BRUSHOBJ*, POINTL*, MIX mix) {
  TestRenderCall c;
  c.name = "DrvTextOut";
  c.glyphs = pstro->cGlyphs;
  // The string may come without its characters, as glyphs only; text then stays empty while glyphs
  // still gives the count.
  if (pstro->pwszOrg) c.text.assign(pstro->pwszOrg, pstro->pwszOrg + pstro->cGlyphs);
  c.color = pboFore ? pboFore->iSolidColor : 0;
  c.mix = mix;
  c.fontMetrics = FONTOBJ_pifi(pfo) != nullptr;
  if (prclOpaque) c.opaque = *prclOpaque;
  // Starts true and is cleared by the first glyph without bits, so a string that yields no glyphs
  // leaves it true.
  c.glyphBits = true;
  STROBJ_vEnumStart(pstro);
  ULONG n = 0;
  GLYPHPOS* gp = nullptr;
  BOOL more;
  do {
    // As with paths, the batch filled by the last call, the one returning FALSE, still has to be
    // read. Positions from all batches end up in one list.
    more = STROBJ_bEnum(pstro, &n, &gp);
    for (ULONG i = 0; i < n; ++i) {
      c.positions.push_back(gp[i].ptl);
      if (!gp[i].pgdf || !gp[i].pgdf->pgb) c.glyphBits = false;
    }
  } while (more);
  ClipInfo(pco, &c);
  Record(c);
  Spool(PdevOfSurface(pso), "text " + std::to_string(pstro->cGlyphs));
  return TRUE;
}

BOOL APIENTRY HookStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ*, BRUSHOBJ* pbo, POINTL*,
                             LINEATTRS*, MIX mix) {
  TestRenderCall c;
  c.name = "DrvStrokePath";
  c.path = ReadPath(ppo);
  c.color = pbo ? pbo->iSolidColor : 0;
  c.mix = mix;
  ClipInfo(pco, &c);
  Record(c);
  Spool(PdevOfSurface(pso), "stroke");
  return TRUE;
}

BOOL APIENTRY HookFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL*, MIX mix, FLONG) {
  TestRenderCall c;
  c.name = "DrvFillPath";
  c.path = ReadPath(ppo);
  c.color = pbo ? pbo->iSolidColor : 0;
  c.mix = mix;
  ClipInfo(pco, &c);
  Record(c);
  // The failure comes after Record and before Spool: a refused fill shows up in calls but leaves
  // no "fill" line in the job.
  if (g_state.failFillPath) return FALSE;
  Spool(PdevOfSurface(pso), "fill");
  return TRUE;
}

BOOL APIENTRY HookStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ*, BRUSHOBJ* pboStroke, LINEATTRS*,
                                    BRUSHOBJ*, POINTL*, MIX mix, FLONG) {
  TestRenderCall c;
  c.name = "DrvStrokeAndFillPath";
  c.path = ReadPath(ppo);
  // Only the stroke brush's colour is kept; the fill brush is not recorded.
  c.color = pboStroke ? pboStroke->iSolidColor : 0;
  c.mix = mix;
  ClipInfo(pco, &c);
  Record(c);
  Spool(PdevOfSurface(pso), "strokefill");
  return TRUE;
}

BOOL APIENTRY HookLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL*, MIX mix) {
  TestRenderCall c;
  c.name = "DrvLineTo";
  // The rectangle holds the two end points as given, not a normalized box: a line from (50,10) to
  // (20,30) has left 50 and right 20.
  c.rect = {x1, y1, x2, y2};
  c.color = pbo ? pbo->iSolidColor : 0;
  c.mix = mix;
  ClipInfo(pco, &c);
  Record(c);
  Spool(PdevOfSurface(pso), "line");
  return TRUE;
}

BOOL APIENTRY HookStartDoc(SURFOBJ* pso, LPWSTR name, DWORD jobId) {
  g_state.methods.push_back("DrvStartDoc");
  TestPdev* p = PdevOfSurface(pso);
  if (!p) return FALSE;
  DWORD copies = 0, need = 0;
  // If the query fails, standardCopies keeps its earlier value and the document still starts.
  if (SUCCEEDED(p->helper->DrvGetStandardVariable(p->devobj, SVI_COPIES, &copies, sizeof copies, &need)))
    g_state.standardCopies = copies;
  std::string doc;
  // Each character is cut to its low byte, so the spooled name is faithful for ASCII only. A null
  // name gives an empty one: job 5 is then written as "doc  job 5".
  for (const WCHAR* c = name; c && *c; ++c) doc.push_back((char)*c);
  // Written before the call is passed on, so the line stands ahead of whatever the core's
  // DrvStartDoc puts out.
  Spool(p, "doc " + doc + " job " + std::to_string(jobId));
  return ((PFN_DrvStartDoc)p->core[INDEX_DrvStartDoc])(pso, name, jobId);
}

BOOL APIENTRY HookStartPage(SURFOBJ* pso) {
  g_state.methods.push_back("DrvStartPage");
  TestPdev* p = PdevOfSurface(pso);
  if (!p) return FALSE;
  // Here the core goes first, so "page" follows the core's own start of the page. The line is
  // written even if the core fails, and the core's result is returned.
  BOOL ok = ((PFN_DrvStartPage)p->core[INDEX_DrvStartPage])(pso);
  Spool(p, "page");
  return ok;
}

BOOL APIENTRY HookSendPage(SURFOBJ* pso) {
  g_state.methods.push_back("DrvSendPage");
  TestPdev* p = PdevOfSurface(pso);
  if (!p) return FALSE;
  Spool(p, "send");
  if (g_state.engineWrites && p) {
    // straight to the job, as a plug-in may write its own data
    std::string s = "engine\n";
    DWORD done = 0;
    // EngWritePrinter first flushes what the core has kept back of the job, so "engine" lands
    // after the "send" line, the same order as in spooled. A short write is not added.
    if (EngWritePrinter(p->devobj->hPrinter, s.data(), (DWORD)s.size(), &done) && done == s.size()) g_state.spooled += s;
  }
  return ((PFN_DrvSendPage)p->core[INDEX_DrvSendPage])(pso);
}

BOOL APIENTRY HookEndDoc(SURFOBJ* pso, FLONG fl) {
  g_state.methods.push_back((fl & ED_ABORTDOC) ? "DrvEndDoc(abort)" : "DrvEndDoc");
  TestPdev* p = PdevOfSurface(pso);
  if (!p) return FALSE;
  // An aborted document gets no "end" line, but the core is still told, with the same flags.
  if (!(fl & ED_ABORTDOC)) Spool(p, "end");
  return ((PFN_DrvEndDoc)p->core[INDEX_DrvEndDoc])(pso, fl);
}

ULONG APIENTRY HookEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  g_state.methods.push_back("DrvEscape " + std::to_string(iEsc));
  TestPdev* p = PdevOfSurface(pso);
  if (!p) return 0;
  // The two numbers answered here do not reach the core. This one returns 1 even when there is no
  // room for the mark; 3880 returns 0 in that case and its byte count, 4, otherwise.
  if (iEsc == 3900) {
    // the start-of-document record: its first DWORD marked
    if (cjOut < 4 || !pvOut) return 1;
    DWORD v = 0x3900;
    memcpy(pvOut, &v, 4);
    return 1;
  }
  if (iEsc == 3880) {
    // a private record: four bytes of answer
    if (cjOut < 4 || !pvOut) return 0;
    DWORD v = 0x3880;
    memcpy(pvOut, &v, 4);
    return 4;
  }
  return ((PFN_DrvEscape)p->core[INDEX_DrvEscape])(pso, iEsc, cjIn, pvIn, cjOut, pvOut);
}

BOOL APIENTRY HookStartBanding(SURFOBJ* pso, POINTL* pptl) {
  g_state.methods.push_back("DrvStartBanding");
  TestPdev* p = PdevOfSurface(pso);
  if (!p) return FALSE;
  BOOL ok = ((PFN_DrvStartBanding)p->core[INDEX_DrvStartBanding])(pso, pptl);
  g_state.pageWidth = pso->sizlBitmap.cx;
  g_state.pageHeight = (LONG)g_state.gdi.ulVertRes;
  // Three bytes a pixel, cleared, for HookNextBand to collect the bands in: 100 by 50 pixels take
  // 15000 bytes. The height comes from the GDIINFO saved by EnablePDEV, as the surface is only one
  // band high.
  g_state.page.assign((size_t)g_state.pageWidth * g_state.pageHeight * 3, 0);
  g_state.bandTops.clear();  // the bands of this page
  g_state.bandHeights.clear();
  return ok;
}

BOOL APIENTRY HookNextBand(SURFOBJ* pso, POINTL* pptl) {
  g_state.methods.push_back("DrvNextBand");
  TestPdev* p = PdevOfSurface(pso);
  if (!p || !pptl) return FALSE;
  // the band just drawn is at the point the last call handed out
  LONG top = g_state.bandTops.empty() ? 0 : g_state.bandTops.back() + g_state.bandHeights.back();
  // The last band may reach past the page and is cut. With a page of 1000 rows and bands of 300,
  // the tops are 0, 300, 600 and 900, and the last copies 100 rows. A band wholly below the page
  // copies none.
  LONG rows = std::min<LONG>(pso->sizlBitmap.cy, g_state.pageHeight - top);
  g_state.bandTops.push_back(top);
  // The full height of the surface, not the rows copied, since the next call adds it to this top
  // to find its own.
  g_state.bandHeights.push_back(pso->sizlBitmap.cy);
  for (LONG y = 0; y < rows; ++y) {
    // lDelta is signed and is negative for a bottom-up surface; pvScan0 is the top row either way,
    // so the rows come out top down.
    const BYTE* row = static_cast<const BYTE*>(pso->pvScan0) + (ptrdiff_t)y * pso->lDelta;
    // Takes the band surface to be 24 bits a pixel and still as wide as it was at DrvStartBanding.
    memcpy(&g_state.page[((size_t)(top + y) * g_state.pageWidth) * 3], row, (size_t)g_state.pageWidth * 3);
  }
  Spool(p, "band " + std::to_string(top));
  // Passed on only after the rows are saved, because the core may reuse the surface's memory for
  // the next band.
  return ((PFN_DrvNextBand)p->core[INDEX_DrvNextBand])(pso, pptl);
}

// Asks for glyphs as bitmaps, which HookTextOut checks through glyphBits.
ULONG APIENTRY HookGetGlyphMode(DHPDEV, FONTOBJ*) { return FO_GLYPHBITS; }

// Each entry carries its own index, so the order is free, but a hook missing here is not offered
// to the core. The casts to PFN hide a wrong signature from the compiler. The table is static
// because EnableDriver hands out its address.
const DRVFN kHooks[] = {
    {INDEX_DrvRealizeBrush, (PFN)HookRealizeBrush},
    {INDEX_DrvCopyBits, (PFN)HookCopyBits},
    {INDEX_DrvBitBlt, (PFN)HookBitBlt},
    {INDEX_DrvStretchBlt, (PFN)HookStretchBlt},
    {INDEX_DrvTextOut, (PFN)HookTextOut},
    {INDEX_DrvStrokePath, (PFN)HookStrokePath},
    {INDEX_DrvFillPath, (PFN)HookFillPath},
    {INDEX_DrvStrokeAndFillPath, (PFN)HookStrokeAndFillPath},
    {INDEX_DrvLineTo, (PFN)HookLineTo},
    {INDEX_DrvStartPage, (PFN)HookStartPage},
    {INDEX_DrvSendPage, (PFN)HookSendPage},
    {INDEX_DrvEscape, (PFN)HookEscape},
    {INDEX_DrvStartDoc, (PFN)HookStartDoc},
    {INDEX_DrvEndDoc, (PFN)HookEndDoc},
    {INDEX_DrvNextBand, (PFN)HookNextBand},
    {INDEX_DrvStartBanding, (PFN)HookStartBanding},
    {INDEX_DrvGetGlyphMode, (PFN)HookGetGlyphMode},
};

// ------------------------------------------------------------ the plug-in object
class Plugin final : public IPrintOemUni2 {
 public:
  Plugin() { ++g_state.created; }
  ~Plugin() {
    ++g_state.destroyed;
    // Covers an object dropped without DisableDriver, which otherwise has released the helper and
    // cleared the pointer.
    if (helper_) helper_->Release();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPrintOemUni || riid == IID_IPrintOemUni2) {
      *ppv = static_cast<IPrintOemUni2*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is taken into a local because no member may be read once the object has deleted
    // itself.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetInfo(DWORD mode, PVOID buf, DWORD cb, PDWORD need) override {
    g_state.methods.push_back("GetInfo");
    // Set before the buffer is checked, so a first call with no buffer learns the size although it
    // gets E_FAIL. A mode not known here ends as 0 and fails below.
    if (need) *need = 4;
    if (!buf || cb != 4) return E_FAIL;
    DWORD v = mode == OEMGI_GETSIGNATURE ? kSignature : mode == OEMGI_GETVERSION ? kVersion
              : mode == OEMGI_GETINTERFACEVERSION ? PRINTER_OEMINTF_VERSION : 0;
    if (!v) return E_FAIL;
    memcpy(buf, &v, 4);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DevMode(DWORD mode, POEMDMPARAM p) override {
    g_state.methods.push_back("DevMode " + std::to_string(mode));
    if (!p) return E_FAIL;
    // The size question is answered before the output buffer is checked, as the caller has none
    // yet.
    if (mode == OEMDM_SIZE) {
      p->cbBufSize = sizeof(TestDevmode);
      return S_OK;
    }
    if (!p->pOEMDMOut || p->cbBufSize < sizeof(TestDevmode)) return E_FAIL;
    auto* out = static_cast<TestDevmode*>(p->pOEMDMOut);
    char unit[32] = {};
    DWORD need = 0, count = 0;
    // Tries the helper outside any PDEV, by the driver object alone. A failure is not an error
    // here: the setting is simply not noted.
    if (helper_ && SUCCEEDED(helper_->DrvGetDriverSetting(p->pdriverobj, "DuplexUnit", unit, sizeof unit, &need, &count)))
      g_state.settings["DevMode DuplexUnit"] = unit;
    if (mode == OEMDM_DEFAULT) {
      *out = TestDevmode{{sizeof(TestDevmode), kSignature, kVersion}, 7, {}};
      return S_OK;
    }
    auto* in = static_cast<const TestDevmode*>(p->pOEMDMIn);
    // The modes other than size and default need an input devmode that is ours; a missing or
    // foreign one is refused before the output is touched.
    if (!in || in->h.dwSignature != kSignature) return E_FAIL;
    // Only value is carried over; the output's header and padding stay as the caller left them.
    out->value = in->value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnableDriver(DWORD version, DWORD cb, PDRVENABLEDATA pded) override {
    g_state.methods.push_back("EnableDriver");
    if (version != PRINTER_OEMINTF_VERSION || cb < sizeof(DRVENABLEDATA) || !pded) return E_FAIL;
    pded->iDriverVersion = PRINTER_OEMINTF_VERSION;
    pded->c = sizeof kHooks / sizeof kHooks[0];
    // The cast only fits the field's type; the table is constant and must not be written through
    // it.
    pded->pdrvfn = const_cast<DRVFN*>(kHooks);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DisableDriver() override {
    g_state.methods.push_back("DisableDriver");
    if (helper_) helper_->Release();
    // Cleared so that the destructor does not release it again and a later PublishDriverInterface
    // can fetch a new one.
    helper_ = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnablePDEV(PDEVOBJ pdevobj, PWSTR, ULONG, HSURF*, ULONG cjGdi, GDIINFO* gdi, ULONG cjDev,
                                       DEVINFO* dev, DRVENABLEDATA* ded, PDEVOEM* out) override {
    g_state.methods.push_back("EnablePDEV");
    // The helper is required too, so this fails unless PublishDriverInterface has succeeded. The
    // last error is set besides the HRESULT.
    if (!pdevobj || !gdi || !dev || !ded || !out || cjGdi < sizeof(GDIINFO) || cjDev < sizeof(DEVINFO) || !helper_) {
      SetLastError(ERROR_INVALID_DATA);
      return E_FAIL;
    }
    // Fails on request before anything is allocated, so there is nothing to undo.
    if (g_state.failEnablePdev) {
      SetLastError(ERROR_INVALID_DATA);
      return E_FAIL;
    }
    auto* p = new TestPdev;
    p->devobj = pdevobj;
    p->helper = helper_;
    // Here the table comes from the core, the reverse of EnableDriver. Storing it by index lets a
    // hook find the function it replaces; indexes beyond INDEX_LAST are skipped.
    for (ULONG i = 0; i < ded->c; ++i)
      if (ded->pdrvfn[i].iFunc <= (ULONG)INDEX_LAST) p->core[ded->pdrvfn[i].iFunc] = ded->pdrvfn[i].pfn;
    char value[64] = {};
    DWORD need = 0, count = 0;
    if (SUCCEEDED(helper_->DrvGetDriverSetting(pdevobj, "CVSendJobAsBitmap", value, sizeof value, &need, &count))) {
      g_state.settings["CVSendJobAsBitmap"] = value;
      // Any value but "ObjectMode" counts as bitmap mode. If the setting cannot be read, bitmap
      // stays false.
      p->bitmap = strcmp(value, "ObjectMode") != 0;
    }
    for (const char* feature : {"PaperSize", "DuplexUnit", "JobRetention"}) {
      // Cleared for each feature so that nothing of the last value is left behind.
      memset(value, 0, sizeof value);
      if (SUCCEEDED(helper_->DrvGetDriverSetting(pdevobj, feature, value, sizeof value, &need, &count)))
        g_state.settings[feature] = value;
    }
    // This result and the next are kept as they are, failures included, to show how the helper
    // answers an unknown feature and a buffer of two bytes.
    g_state.unknownFeature = helper_->DrvGetDriverSetting(pdevobj, "NoSuchFeature", value, sizeof value, &need, &count);
    g_state.smallBuffer = helper_->DrvGetDriverSetting(pdevobj, "PaperSize", value, 2, &g_state.smallBufferNeed, &count);
    if (pdevobj->pOEMDM) g_state.devmodeValue = static_cast<const TestDevmode*>(pdevobj->pOEMDM)->value;
    g_state.bitmapMode = p->bitmap;
    // A copy, since HookStartBanding needs the vertical resolution long after this call.
    g_state.gdi = *gdi;
    // Replaces the capabilities the core had filled in rather than adding to them.
    dev->flGraphicsCaps = GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL |
                          GCAPS_HORIZSTRIKE | GCAPS_VERTSTRIKE | GCAPS_OPAQUERECT |
                          (g_state.dontJournal ? GCAPS_DONTJOURNAL : 0);
    dev->iDitherFormat = BMF_24BPP;
    *out = p;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DisablePDEV(PDEVOBJ pdevobj) override {
    g_state.methods.push_back("DisablePDEV");
    // pdevOEM is null if no TestPdev was stored, and deleting null does nothing.
    if (pdevobj) delete static_cast<TestPdev*>(pdevobj->pdevOEM);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ResetPDEV(PDEVOBJ, PDEVOBJ) override {
    g_state.methods.push_back("ResetPDEV");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown* unk) override {
    g_state.methods.push_back("PublishDriverInterface");
    // A repeated call keeps the first helper and takes no second reference.
    if (helper_) return S_OK;
    if (!unk || FAILED(unk->QueryInterface(IID_IPrintOemDriverUni, (void**)&helper_))) {
      helper_ = nullptr;
      return E_FAIL;
    }
    return S_OK;
  }
  // S_OK means implemented and S_FALSE not, by exact, case-sensitive name. The methods that return
  // E_NOTIMPL are left out of the list.
  HRESULT STDMETHODCALLTYPE GetImplementedMethod(PSTR name) override {
    if (!name) return S_FALSE;
    static const char* kYes[] = {"DevMode", "EnableDriver", "EnablePDEV", "DisablePDEV", "ResetPDEV",
                                 "DisableDriver", "DriverDMS", "GetInfo", "SetBandSize", "CommandCallback"};
    for (const char* y : kYes)
      if (strcmp(name, y) == 0) return S_OK;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE DriverDMS(PVOID pdevobj, PVOID buf, DWORD, PDWORD) override {
    g_state.methods.push_back("DriverDMS");
    if (!pdevobj || !buf) return E_FAIL;
    auto* p = static_cast<TestPdev*>(static_cast<PDEVOBJ>(pdevobj)->pdevOEM);
    // In bitmap mode no hooks are claimed, whatever dmsHooks says; a zero answer is then reported
    // as E_FAIL.
    DWORD flags = p && !p->bitmap ? g_state.dmsHooks : 0;
    memcpy(buf, &flags, 4);
    return flags ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE CommandCallback(PDEVOBJ pdevobj, DWORD id, DWORD count, PDWORD params, INT* r) override {
    g_state.callbacks.push_back(id);
    // Null parameters give an empty list even if count is not zero, which keeps callbackParams in
    // step with callbacks.
    g_state.callbackParams.emplace_back(params, params + (params ? count : 0));
    auto* p = pdevobj ? static_cast<TestPdev*>(pdevobj->pdevOEM) : nullptr;
    Spool(p, "callback " + std::to_string(id));
    if (r) *r = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ImageProcessing(PDEVOBJ, PBYTE, PBITMAPINFOHEADER, PBYTE, DWORD, PIPPARAMS, PBYTE*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE FilterGraphics(PDEVOBJ, PBYTE, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Compression(PDEVOBJ, PBYTE, PBYTE, DWORD, DWORD, INT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE HalftonePattern(PDEVOBJ, PBYTE, DWORD, DWORD, DWORD, DWORD, PBYTE, DWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE MemoryUsage(PDEVOBJ, POEMMEMORYUSAGE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TTYGetInfo(PDEVOBJ, DWORD, PVOID, DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DownloadFontHeader(PDEVOBJ, PUNIFONTOBJ, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DownloadCharGlyph(PDEVOBJ, PUNIFONTOBJ, HGLYPH, PDWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TTDownloadMethod(PDEVOBJ, PUNIFONTOBJ, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OutputCharStr(PDEVOBJ, PUNIFONTOBJ, DWORD, DWORD, PVOID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SendFontCmd(PDEVOBJ, PUNIFONTOBJ, PFINVOCATION) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TextOutAsBitmap(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                                            POINTL*, MIX) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE WritePrinter(PDEVOBJ, PVOID, DWORD, PDWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DownloadPattern(PDEVOBJ, PVOID, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPDEVAdjustment(PDEVOBJ, DWORD, PVOID, DWORD, BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetBandSize(PDEVOBJ, DWORD, DWORD lineSize, DWORD pageHeight, DWORD maxBand,
                                        PDWORD height) override {
    g_state.methods.push_back("SetBandSize");
    // A bandHeight of 0 in g_state declines, leaving the height to the core. Otherwise the request
    // is capped: 256 with a maximum of 200 gives 200.
    if (!height || !lineSize || !pageHeight || !maxBand || !g_state.bandHeight) return E_NOTIMPL;
    *height = std::min(g_state.bandHeight, maxBand);
    return S_OK;
  }

 private:
  // Starts at one, the creator's reference; the object deletes itself when the count reaches zero.
  std::atomic<ULONG> refs_{1};
  IPrintOemDriverUni* helper_ = nullptr;
};

}  // namespace

CVX_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!(rclsid == CLSID_OEMRENDER)) return CLASS_E_CLASSNOTAVAILABLE;
  // Built at the first request for the right class and then shared by later ones.
  static cvx::com::ClassObject<Plugin> factory;
  return factory.QueryInterface(riid, ppv);
}

CVX_EXPORT HRESULT DllCanUnloadNow() { return S_OK; }

// Points into the module itself, so it is valid only while the module stays loaded.
CVX_EXPORT TestRenderState* TestRender_State() { return &g_state; }
