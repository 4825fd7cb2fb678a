// The recording render plug-in of the print processor's tests (see
// recordingrender.h).
#include "cvprint/tests/modules/recordingrender.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/com/object.h"
#include "platform/ddi/printoem.h"
#include "platform/ddi/winddi.h"

namespace {

// Sits between a printer driver and the system and turns the calls of a print job into short text
// events. The driver obtains Plugin through the class factory, takes the hook table from
// EnableDriver, and gets one Pdev per device from EnablePDEV, which keeps the driver's own entry
// points. Each hook that needs these finds its Pdev again through the surface. Document and page
// hooks record and forward the call, while drawing hooks report success without drawing. Events,
// the settings answer and the callback live in one state shared by the whole module.
RecordingRenderState g_state;

constexpr DWORD kSignature = 0x52435250;  // "PRCR"
constexpr DWORD kVersion = 0x00010000;

// The header has to come first, since DevMode recognises a block by the signature in it.
struct PluginDevmode {
  OEM_DMEXTRAHEADER h;
  DWORD value;
};

// Made in EnablePDEV and deleted in DisablePDEV. The core array is indexed by the INDEX_Drv
// numbers, and a slot stays null when the driver's table has no such function.
struct Pdev {
  PDEVOBJ devobj = nullptr;
  PFN core[INDEX_LAST + 1] = {};
};

// The surface's dhpdev is the driver's PDEVOBJ, whose pdevOEM is the Pdev that EnablePDEV
// returned. A null result makes the calling hook report failure.
Pdev* Of(SURFOBJ* pso) {
  if (!pso || !pso->dhpdev) return nullptr;
  return static_cast<Pdev*>(reinterpret_cast<PDEVOBJ>(pso->dhpdev)->pdevOEM);
}

// The callback runs inside the hooked call, so one that blocks holds the job at exactly this
// event. A test can use that to put a file in place before a page is drawn.
void Event(const std::string& e) {
  g_state.events.push_back(e);
  if (g_state.onEvent) g_state.onEvent(e);
}

BOOL APIENTRY HookStartDoc(SURFOBJ* pso, LPWSTR name, DWORD jobId) {
  Pdev* p = Of(pso);
  if (!p) return FALSE;
  Event("doc");
  return ((PFN_DrvStartDoc)p->core[INDEX_DrvStartDoc])(pso, name, jobId);
}

BOOL APIENTRY HookStartPage(SURFOBJ* pso) {
  Pdev* p = Of(pso);
  if (!p) return FALSE;
  // The driver's own start of page runs first, so the event shows the public DEVMODE as it stands
  // after that call. The event is recorded even when the call fails, and its result is passed on
  // unchanged.
  BOOL ok = ((PFN_DrvStartPage)p->core[INDEX_DrvStartPage])(pso);
  const DEVMODEW* dm = p->devobj->pPublicDM;
  Event("page copies=" + std::to_string(dm ? dm->dmCopies : 0) + " collate=" + std::to_string(dm ? dm->dmCollate : 0) +
        " duplex=" + std::to_string(dm ? dm->dmDuplex : 0) + " media=" + std::to_string(dm ? dm->dmMediaType : 0));
  return ok;
}

BOOL APIENTRY HookSendPage(SURFOBJ* pso) {
  Pdev* p = Of(pso);
  if (!p) return FALSE;
  Event("send");
  return ((PFN_DrvSendPage)p->core[INDEX_DrvSendPage])(pso);
}

BOOL APIENTRY HookEndDoc(SURFOBJ* pso, FLONG fl) {
  Pdev* p = Of(pso);
  if (!p) return FALSE;
  Event((fl & ED_ABORTDOC) ? "abort" : "end");
  return ((PFN_DrvEndDoc)p->core[INDEX_DrvEndDoc])(pso, fl);
}

// Path bounds are 28.4 fixed point, so the shift by 4 drops the fraction: 163 is 10 3/16 and
// prints as 10. The mask keeps the three colour bytes, which makes a patterned brush, whose
// iSolidColor is 0xFFFFFFFF, read as ffffff just like white.
void Fill(PATHOBJ* ppo, BRUSHOBJ* pbo) {
  RECTFX box{};
  PATHOBJ_vGetBounds(ppo, &box);
  char text[64];
  snprintf(text, sizeof text, "fill %06x %d,%d", pbo ? (unsigned)(pbo->iSolidColor & 0xFFFFFF) : 0u,
           (int)(box.xLeft >> 4), (int)(box.yTop >> 4));
  Event(text);
}

BOOL APIENTRY HookFillPath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ*, BRUSHOBJ* pbo, POINTL*, MIX, FLONG) {
  Fill(ppo, pbo);
  return TRUE;
}

// Only the fill brush reaches the event; the stroke leaves no trace.
BOOL APIENTRY HookStrokeAndFillPath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ* pboFill,
                                    POINTL*, MIX, FLONG) {
  Fill(ppo, pboFill);
  return TRUE;
}

BOOL APIENTRY HookTextOut(SURFOBJ*, STROBJ* pstro, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                          MIX) {
  std::string text;
  // The event stays plain ASCII: a character of 0x80 or above becomes one question mark, so the
  // text keeps its length. Without a string the text is empty and the position 0,0.
  if (pstro && pstro->pwszOrg)
    for (ULONG i = 0; i < pstro->cGlyphs; ++i) text.push_back(pstro->pwszOrg[i] < 0x80 ? (char)pstro->pwszOrg[i] : '?');
  Event("text " + text + " " + std::to_string(pstro ? pstro->rclBkGround.left : 0) + "," +
        std::to_string(pstro ? pstro->rclBkGround.top : 0));
  return TRUE;
}

// Strokes and lines are swallowed without an event, so a test's event list holds no entry for
// them.
BOOL APIENTRY HookStrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX) { return TRUE; }
BOOL APIENTRY HookLineTo(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX) { return TRUE; }
// The target rectangle is already in whole pixels, so unlike path bounds it needs no shift.
BOOL APIENTRY HookBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL* prcl, POINTL*, POINTL*, BRUSHOBJ* pbo,
                         POINTL*, ROP4) {
  char text[64];
  snprintf(text, sizeof text, "blt %06x %d,%d", pbo ? (unsigned)(pbo->iSolidColor & 0xFFFFFF) : 0u,
           prcl ? (int)prcl->left : 0, prcl ? (int)prcl->top : 0);
  Event(text);
  return TRUE;
}

// Answers three job escapes itself and passes every other one to the driver. A 3882 or 3883 whose
// input is missing or too short also goes to the driver and leaves no event.
ULONG APIENTRY HookEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  Pdev* p = Of(pso);
  if (!p) return 0;
  if (iEsc == 3880) {
    // The record is copied whole or not at all: a buffer even one byte too small gets 0, the same
    // answer as when the test has set no settings.
    if (g_state.settings.empty() || !pvOut || cjOut < g_state.settings.size()) return 0;
    memcpy(pvOut, g_state.settings.data(), g_state.settings.size());
    return 1;
  }
  if (iEsc == 3882 && pvIn && cjIn >= 56) {
    LONG n, real;
    // The fields are copied out with memcpy because the input is a plain byte buffer with no
    // promised alignment.
    memcpy(&n, static_cast<BYTE*>(pvIn) + 36, 4);
    memcpy(&real, static_cast<BYTE*>(pvIn) + 8, 4);
    Event("esc 3882 " + std::to_string(n) + " real=" + std::to_string(real));
    return 1;
  }
  // 436 is the 52 bytes before the cells plus 16 cells of 24 bytes, so the loop below stays inside
  // the input. Cell 2, for example, starts at 52 + 48 = 100.
  if (iEsc == 3883 && pvIn && cjIn >= 436) {
    std::string e = "esc 3883";
    const BYTE* cells = static_cast<BYTE*>(pvIn) + 52;
    for (int i = 0; i < 16; ++i) {
      LONG v[5];
      memcpy(v, cells + i * 24, sizeof v);
      // The first number of a cell is its page; 0 marks an empty cell, which is left out of the
      // event.
      if (!v[0]) continue;
      e += " " + std::to_string(v[0]) + "@" + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," +
           std::to_string(v[3]) + "," + std::to_string(v[4]);
    }
    Event(e);
    return 1;
  }
  return ((PFN_DrvEscape)p->core[INDEX_DrvEscape])(pso, iEsc, cjIn, pvIn, cjOut, pvOut);
}

// Each entry pairs a function index with its hook. A drawing hook added here also needs its HOOK_
// flag in DriverDMS; the document, page and escape hooks have none.
const DRVFN kHooks[] = {
    {INDEX_DrvStartDoc, (PFN)HookStartDoc},       {INDEX_DrvStartPage, (PFN)HookStartPage},
    {INDEX_DrvSendPage, (PFN)HookSendPage},       {INDEX_DrvEndDoc, (PFN)HookEndDoc},
    {INDEX_DrvFillPath, (PFN)HookFillPath},       {INDEX_DrvStrokeAndFillPath, (PFN)HookStrokeAndFillPath},
    {INDEX_DrvStrokePath, (PFN)HookStrokePath},   {INDEX_DrvLineTo, (PFN)HookLineTo},
    {INDEX_DrvBitBlt, (PFN)HookBitBlt},           {INDEX_DrvEscape, (PFN)HookEscape},
    {INDEX_DrvTextOut, (PFN)HookTextOut},
};

class Plugin final : public IPrintOemUni2 {
 public:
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
    // The count is kept in a local because the object may be gone by the time it is returned.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetInfo(DWORD mode, PVOID buf, DWORD cb, PDWORD need) override {
    // The size is reported before the buffer is checked, so a caller can learn it from a call that
    // fails for want of a buffer.
    if (need) *need = 4;
    if (!buf || cb != 4) return E_FAIL;
    // Zero stands for an unknown mode and becomes E_FAIL below, so no real answer may be 0.
    DWORD v = mode == OEMGI_GETSIGNATURE ? kSignature : mode == OEMGI_GETVERSION ? kVersion
              : mode == OEMGI_GETINTERFACEVERSION ? PRINTER_OEMINTF_VERSION : 0;
    if (!v) return E_FAIL;
    memcpy(buf, &v, 4);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DevMode(DWORD mode, POEMDMPARAM p) override {
    if (!p) return E_FAIL;
    // A size query needs no output buffer, so it is answered before the buffers are checked.
    if (mode == OEMDM_SIZE) {
      p->cbBufSize = sizeof(PluginDevmode);
      return S_OK;
    }
    if (!p->pOEMDMOut || p->cbBufSize < sizeof(PluginDevmode)) return E_FAIL;
    auto* out = static_cast<PluginDevmode*>(p->pOEMDMOut);
    if (mode == OEMDM_DEFAULT) {
      *out = PluginDevmode{{sizeof(PluginDevmode), kSignature, kVersion}, 0};
      return S_OK;
    }
    // Every mode other than size and default copies the input block over, provided it carries this
    // plug-in's signature.
    auto* in = static_cast<const PluginDevmode*>(p->pOEMDMIn);
    if (!in || in->h.dwSignature != kSignature) return E_FAIL;
    *out = *in;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnableDriver(DWORD version, DWORD cb, PDRVENABLEDATA pded) override {
    if (version != PRINTER_OEMINTF_VERSION || cb < sizeof(DRVENABLEDATA) || !pded) return E_FAIL;
    pded->iDriverVersion = PRINTER_OEMINTF_VERSION;
    // The count is taken from the table itself, 11 entries now, so it follows when a hook is
    // added.
    pded->c = sizeof kHooks / sizeof kHooks[0];
    pded->pdrvfn = const_cast<DRVFN*>(kHooks);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DisableDriver() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnablePDEV(PDEVOBJ pdevobj, PWSTR, ULONG, HSURF*, ULONG cjGdi, GDIINFO* gdi, ULONG cjDev,
                                       DEVINFO* dev, DRVENABLEDATA* ded, PDEVOEM* out) override {
    if (!pdevobj || !gdi || !dev || !ded || !out || cjGdi < sizeof(GDIINFO) || cjDev < sizeof(DEVINFO)) return E_FAIL;
    auto* p = new Pdev;
    p->devobj = pdevobj;
    // Copies the driver's function pointers into slots by index, so a hook can forward with one
    // lookup. An index above INDEX_LAST is skipped, as it would fall outside the array.
    for (ULONG i = 0; i < ded->c; ++i)
      if (ded->pdrvfn[i].iFunc <= (ULONG)INDEX_LAST) p->core[ded->pdrvfn[i].iFunc] = ded->pdrvfn[i].pfn;
    // Replaces the whole capability word instead of adding to it, so flags the driver had set
    // there are lost.
    dev->flGraphicsCaps = GCAPS_BEZIERS | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL | GCAPS_OPAQUERECT;
    dev->iDitherFormat = BMF_24BPP;
    *out = p;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DisablePDEV(PDEVOBJ pdevobj) override {
    if (pdevobj) delete static_cast<Pdev*>(pdevobj->pdevOEM);
    return S_OK;
  }
  // Nothing is carried from the old device to the new one, whose Pdev was filled by its own
  // EnablePDEV call.
  HRESULT STDMETHODCALLTYPE ResetPDEV(PDEVOBJ, PDEVOBJ) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown*) override { return S_OK; }
  // S_OK tells the driver that a method is worth calling, and the comparison is case-sensitive.
  // The methods that only return E_NOTIMPL are not in the list; one that gains a body has to be
  // added.
  HRESULT STDMETHODCALLTYPE GetImplementedMethod(PSTR name) override {
    if (!name) return S_FALSE;
    static const char* kYes[] = {"DevMode", "EnableDriver", "EnablePDEV", "DisablePDEV",
                                 "ResetPDEV", "DisableDriver", "DriverDMS", "GetInfo"};
    for (const char* y : kYes)
      if (strcmp(name, y) == 0) return S_OK;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE DriverDMS(PVOID, PVOID buf, DWORD, PDWORD) override {
    if (!buf) return E_FAIL;
    // These flags have to match the drawing hooks in kHooks, because on a device-managed surface
    // they decide which drawing calls reach the driver's functions.
    DWORD flags = HOOK_FILLPATH | HOOK_STROKEANDFILLPATH | HOOK_STROKEPATH | HOOK_LINETO | HOOK_BITBLT | HOOK_TEXTOUT;
    memcpy(buf, &flags, 4);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CommandCallback(PDEVOBJ, DWORD, DWORD, PDWORD, INT* r) override {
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
  HRESULT STDMETHODCALLTYPE SetBandSize(PDEVOBJ, DWORD, DWORD, DWORD, DWORD, PDWORD) override { return E_NOTIMPL; }

 private:
  // Starts at 1: the creator owns the first reference and ends it with Release.
  std::atomic<ULONG> refs_{1};
};

}  // namespace

CVX_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!(rclsid == CLSID_OEMRENDER)) return CLASS_E_CLASSNOTAVAILABLE;
  // Built on the first request for this class and then shared by later ones.
  static cvx::com::ClassObject<Plugin> factory;
  return factory.QueryInterface(riid, ppv);
}

CVX_EXPORT HRESULT DllCanUnloadNow() { return S_OK; }

// The pointer refers to a global of this module, so it is good only while the module stays loaded.
CVX_EXPORT RecordingRenderState* RecordingRender_State() { return &g_state; }
