// The printer device of a printer DC served by the render core: documents,
// pages (drawn by the plug-in's hooks, or in bands by the core), escapes,
// DEVMODE changes, the job's printer data, printer commands and errors.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/base/debug.h"
#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/base/wstring.h"
#include "platform/ddi/rendercore_internal.h"
#include "platform/gfx/dib.h"
#include "platform/spooler/winspool.h"

namespace cvx::ddi {

namespace {

thread_local std::string t_lastError;
std::u16string Lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = (char16_t)(c + 32);
  return s;
}

std::u16string FileName(const std::u16string& path) {
  size_t at = path.find_last_of(u"\\/");
  return at == std::u16string::npos ? path : path.substr(at + 1);
}

// Whether the job prints all text black: the description's item of it
// ("TextAsBlack", or the "PrintAllTextAsBlack" a pre-configuration sets)
// is on.
bool TextAsBlack(const JobOptions& options) {
  for (const char* feature : {"TextAsBlack", "PrintAllTextAsBlack"}) {
    const unidrv::Option* o = options.Selected(feature);
    if (o && unidrv::KeywordEquals(o->keyword, "TRUE")) return true;
  }
  return false;
}

}  // namespace

void RecordError(const std::string& message) {
  t_lastError = message;
  std::u16string w = u"render core: ";
  for (char c : message) w.push_back((unsigned char)c);
  w += u"\n";
  OutputDebugStringW(w.c_str());
}

std::string LastRenderCoreError() { return t_lastError; }

std::u16string RenderPluginOf(const std::u16string& printer) {
  std::u16string name = printer;
  HANDLE hp = nullptr;
  DWORD saved = GetLastError();
  if (!OpenPrinterW(name.data(), &hp, nullptr)) {
    SetLastError(saved);
    return u"";
  }
  DWORD need = 0;
  GetPrinterDriverW(hp, nullptr, 3, nullptr, 0, &need);
  std::vector<BYTE> buf(need ? need : 1);
  bool ok = need && GetPrinterDriverW(hp, nullptr, 3, buf.data(), need, &need);
  ClosePrinter(hp);
  SetLastError(saved);
  if (!ok) return u"";
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
  const BYTE* end = buf.data() + buf.size();
  for (const WCHAR* f = info->pDependentFiles; f && (const BYTE*)f < end && *f;) {
    std::u16string file;
    while ((const BYTE*)(f + 1) <= end && *f) file.push_back(*f++);
    if (Lower(FileName(file)) == Lower(kRenderPluginFile)) return file;
    ++f;
  }
  return u"";
}

// ------------------------------------------------------------ the device
namespace {

// The devices of this process, for the plug-ins' writes to their jobs.
std::mutex g_devicesMutex;
std::vector<RenderDevice*> g_devices;

// Printer data kept back up to this size before it goes to the job; a larger
// write goes at once.
constexpr size_t kUnsentMax = 128u << 10;

}  // namespace

RenderDevice::RenderDevice(std::u16string printer, std::u16string plugin)
    : printer_(std::move(printer)), plugin_(std::move(plugin)) {
  std::lock_guard<std::mutex> lock(g_devicesMutex);
  g_devices.push_back(this);
}

RenderDevice::~RenderDevice() {
  {
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    g_devices.erase(std::remove(g_devices.begin(), g_devices.end(), this), g_devices.end());
  }
  if (inDoc_) AbortDoc();
  if (pending_) DestroyPdev(pending_.get());
  pending_.reset();
  if (pdev_) DestroyPdev(pdev_.get());
  pdev_.reset();
  host_.reset();
  if (hPrinter_) ClosePrinter(hPrinter_);
}

bool RenderDevice::Fail(const std::string& what, DWORD error) {
  if (error_.empty()) {
    error_ = what;
    errorCode_ = error ? error : ERROR_GEN_FAILURE;
  }
  RecordError(what);
  SetLastError(error ? error : ERROR_GEN_FAILURE);
  return false;
}

bool RenderDevice::Usable() {
  if (pdev_) return true;
  RecordError(error_.empty() ? std::string("the render plug-in is not set up") : error_);
  SetLastError(errorCode_ ? errorCode_ : ERROR_GEN_FAILURE);
  return false;
}

std::vector<uint8_t> RenderDevice::Bytes(const DEVMODEW* dm) const {
  if (!dm || dm->dmSize < offsetof(DEVMODEW, dmFields) + 4 || dm->dmSize > 4096) return {};
  return std::vector<uint8_t>((const uint8_t*)dm, (const uint8_t*)dm + dm->dmSize + dm->dmDriverExtra);
}

void RenderDevice::Init(const DEVMODEW* dm) {
  std::u16string name = printer_;
  if (!OpenPrinterW(name.data(), &hPrinter_, nullptr)) {
    Fail("the printer cannot be opened", GetLastError());
    return;
  }
  description_ = DescriptionOfPrinter(printer_);
  if (!description_) OutputDebugStringW(u"render core: the printer description cannot be read; defaults are used\n");
  std::string error;
  host_ = PluginHost::Load(plugin_, &error);
  if (!host_) {
    Fail(error, ERROR_MOD_NOT_FOUND);
    return;
  }
  pdev_ = MakePdev(this, host_, Bytes(dm), &error);
  if (pdev_ && !EnableSurface(pdev_.get(), &error)) {
    DWORD e = GetLastError();
    DestroyPdev(pdev_.get());
    pdev_.reset();
    SetLastError(e);
  }
  if (!pdev_) Fail(error, GetLastError());
}

cvx::gdi::PrinterMetrics RenderDevice::Metrics(const DEVMODEW* dm) {
  std::vector<uint8_t> bytes = Bytes(dm);
  Pdev* p = pdev_.get();
  if (p && bytes != p->input) {
    if (!pending_ || pending_->input != bytes) {
      if (pending_) DestroyPdev(pending_.get());
      std::string error;
      pending_ = MakePdev(this, host_, bytes, &error);
      if (!pending_) RecordError(error);
    }
    if (pending_) p = pending_.get();
  }
  if (!p) return cvx::gdi::DefaultPrinterMetrics(dm);
  cvx::gdi::PrinterMetrics m;
  m.dpiX = (int)p->gdi.ulLogPixelsX;
  m.dpiY = (int)p->gdi.ulLogPixelsY;
  m.physWidth = p->gdi.szlPhysSize.cx;
  m.physHeight = p->gdi.szlPhysSize.cy;
  m.offX = p->gdi.ptlPhysOffset.x;
  m.offY = p->gdi.ptlPhysOffset.y;
  m.horzRes = (int)p->gdi.ulHorzRes;
  m.vertRes = (int)p->gdi.ulVertRes;
  m.bitsPerPixel = (int)std::max<ULONG>(1, p->gdi.cBitsPixel);
  return m;
}

bool RenderDevice::ResetDC(const DEVMODEW* dm) {
  if (!Usable()) return false;
  std::vector<uint8_t> bytes = Bytes(dm);
  // Before the document reaches the device the same DEVMODE keeps the
  // device as it is. Within a document every reset makes the new device and
  // starts the document on it again, as the system does, whether or not the
  // DEVMODE changed: a plug-in learns there what the pages that follow are
  // for (a print processor that ran a preview pass on the device tells it
  // that the next pass prints, and the pass starts with the reset).
  const bool changed = bytes != pdev_->input;
  if (!changed && !(inDoc_ && docOnDevice_)) return true;
  // the new device first (the geometry asked for the DC may have made it)
  std::unique_ptr<Pdev> fresh;
  std::string error;
  if (pending_ && pending_->input == bytes) {
    fresh = std::move(pending_);
  } else {
    fresh = MakePdev(this, host_, bytes, &error);
    if (!fresh) return Fail(error, GetLastError());
  }
  if (host_->Implemented("ResetPDEV")) {
    HRESULT hr = host_->uni->ResetPDEV(&pdev_->devobj, &fresh->devobj);
    if (FAILED(hr)) {
      DestroyPdev(fresh.get());
      RecordError("ResetPDEV of the render plug-in failed (" + base::HresultText(hr) + ")");
      SetLastError(ERROR_GEN_FAILURE);
      return false;
    }
  }
  // the old device goes, surface first; then the new one gets its surface
  DestroyPdev(pdev_.get());
  pdev_ = std::move(fresh);
  fontsRealised_ = 0;
  if (!pdev_->pso && !EnableSurface(pdev_.get(), &error)) {
    DWORD e = GetLastError();
    if (inDoc_) {
      inDoc_ = false;
      AbortOutput();
    }
    DestroyPdev(pdev_.get());
    pdev_.reset();
    error_.clear();
    return Fail(error, e);
  }
  // within a document the new device starts the document again, on the
  // same job, so that the plug-in writes to it; after a change of the
  // DEVMODE the printer gets the document's set-up again with the next page
  // (a document not yet started on the device starts on the new one with
  // its first page)
  if (inDoc_ && docOnDevice_) {
    if (jobSetupSent_ && changed) docSetupDue_ = true;
    docOnDevice_ = false;
    if (!StartDocOnDevice("after a reset")) return false;
  }
  return true;
}

// ------------------------------------------------------------ printer data
bool RenderDevice::OpenOutput(const std::u16string& docName, const std::u16string& output) {
  outFailed_ = false;
  written_ = 0;
  jobId_ = 0;
  // On the job thread of a despooled job the spooler answers with that job:
  // the printer data becomes its output, and its id is the one the plug-in
  // gets. Elsewhere this is a RAW job of the printer's own.
  std::u16string doc = docName, outName = output, type = u"RAW";
  DOC_INFO_1W di{doc.data(), outName.empty() ? nullptr : outName.data(), type.data()};
  DWORD job = StartDocPrinterW(hPrinter_, 1, (LPBYTE)&di);
  if (!job) return Fail("the printer's job cannot be started", GetLastError());
  jobId_ = job;
  outputOpen_ = true;
  return true;
}

bool RenderDevice::CloseOutput() {
  if (!outputOpen_) return true;
  FlushOutput();
  outputOpen_ = false;
  if (outFailed_) {
    AbortPrinter(hPrinter_);
    return Fail("the job's printer data could not be written", ERROR_WRITE_FAULT);
  }
  if (!EndDocPrinter(hPrinter_)) return Fail("the job could not be handed to the printer", GetLastError());
  return true;
}

void RenderDevice::AbortOutput() {
  if (!outputOpen_) return;
  // (the spooler drops the document, and with it what the plug-in wrote last)
  FlushOutput();
  outputOpen_ = false;
  AbortPrinter(hPrinter_);
}

bool RenderDevice::Write(Pdev* p, const void* data, size_t size, bool abortBuf) {
  if (!outputOpen_ || (aborted_ && !abortBuf)) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return false;
  }
  // once the job's data could not be written, nothing more is taken for it
  if (outFailed_) {
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  if (size == 0) return true;
  // a plug-in that takes over the writes gets the bytes (once: its own
  // writes through the helper go to the job)
  if (!writingThroughPlugin_ && host_ && host_->uni2 && host_->Implemented("WritePrinter")) {
    writingThroughPlugin_ = true;
    DWORD done = 0;
    HRESULT hr = host_->uni2->WritePrinter(&p->devobj, const_cast<void*>(data), (DWORD)size, &done);
    writingThroughPlugin_ = false;
    if (FAILED(hr) || done != size) {
      outFailed_ = true;
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    written_ += size;  // (handed on: the plug-in sends them)
    return true;
  }
  const BYTE* b = static_cast<const BYTE*>(data);
  written_ += size;
  if (unsent_.size() + size <= kUnsentMax) {
    if (unsent_.capacity() < kUnsentMax) unsent_.reserve(kUnsentMax);
    unsent_.insert(unsent_.end(), b, b + size);
    return true;
  }
  if (!FlushOutput()) return false;
  if (size <= kUnsentMax) {
    unsent_.insert(unsent_.end(), b, b + size);
    return true;
  }
  return Send(b, size);
}

bool RenderDevice::FlushOutput() {
  if (unsent_.empty()) return !outFailed_;
  const bool ok = Send(unsent_.data(), unsent_.size());
  unsent_.clear();
  return ok;
}

bool RenderDevice::Send(const BYTE* b, size_t size) {
  bool ok = outputOpen_;
  for (size_t left = size; ok && left;) {
    DWORD chunk = (DWORD)std::min<size_t>(left, 1u << 30), done = 0;
    ok = WritePrinter(hPrinter_, const_cast<BYTE*>(b), chunk, &done) && done == chunk;
    b += chunk;
    left -= chunk;
  }
  if (!ok) {
    outFailed_ = true;
    SetLastError(ERROR_WRITE_FAULT);
  }
  return ok;
}

bool FlushPrinterOutput(HANDLE printer) {
  RenderDevice* device = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    for (RenderDevice* d : g_devices)
      if (d->hPrinter_ == printer && !d->unsent_.empty()) device = d;
  }
  return !device || device->FlushOutput();
}

void RenderDevice::RunCommands(Pdev* p, unidrv::CommandSection section, bool noEjectOnly) {
  const unidrv::PrinterDescription* d = p->options.Description();
  if (!d) return;
  auto value = [&](int variable) {
    DWORD v = 0;
    if (variable >= 0) StandardVariable(p, (DWORD)variable, &v);
    return v;
  };
  for (const unidrv::Command* c : d->SectionCommands(p->options.Choices(), section)) {
    if (noEjectOnly && !c->no_page_eject) continue;
    if (c->IsCallback()) {
      if (!host_->Implemented("CommandCallback")) continue;
      std::vector<DWORD> params;
      for (int sv : c->params) params.push_back(value(sv));
      INT result = 0;
      HRESULT hr = host_->uni->CommandCallback(&p->devobj, *c->callback_id, (DWORD)params.size(),
                                               params.empty() ? nullptr : params.data(), &result);
      if (FAILED(hr)) RecordError("CommandCallback " + std::to_string(*c->callback_id) + " of the render plug-in failed");
      continue;
    }
    std::string bytes;
    for (const unidrv::CommandPart& part : c->parts)
      bytes += part.variable < 0 ? part.bytes : std::to_string((LONG)value(part.variable));
    if (!bytes.empty()) Write(p, bytes.data(), bytes.size());
  }
}

namespace {
// The sizes the core keeps itself, after the helper's standard variables
// (the printer description's numbering).
constexpr DWORD kPhysPaperLength = SVI_MAX, kPhysPaperWidth = SVI_MAX + 1;
}  // namespace

bool RenderDevice::StandardVariable(Pdev* p, DWORD index, DWORD* v) {
  const DEVMODEW* dm = p->devobj.pPublicDM;
  switch (index) {
    case SVI_COPIES:
      *v = dm && (dm->dmFields & DM_COPIES) && dm->dmCopies > 0 ? (DWORD)dm->dmCopies : 1;
      return true;
    case SVI_PAGENUMBER: *v = (DWORD)pagesStarted_; return true;
    case SVI_PRINTDIRECTION: *v = 0; return true;
    case SVI_TEXTXRES:
    case SVI_GRAPHICSXRES: *v = p->gdi.ulLogPixelsX; return true;
    case SVI_TEXTYRES:
    case SVI_GRAPHICSYRES: *v = p->gdi.ulLogPixelsY; return true;
    case SVI_DESTX: *v = (DWORD)p->cursorX; return true;
    case SVI_DESTY: *v = (DWORD)p->cursorY; return true;
    case SVI_DESTXREL: *v = (DWORD)p->lastMoveX; return true;
    case SVI_DESTYREL: *v = (DWORD)p->lastMoveY; return true;
    case SVI_CURSORORIGINX:
    case SVI_CURSORORIGINY: {
      bool x = index == SVI_CURSORORIGINX;
      const auto* d = p->options.Description();
      LONG master = d ? (LONG)(x ? d->MasterUnits().x : d->MasterUnits().y) : 0;
      LONG dpi = (LONG)(x ? p->gdi.ulLogPixelsX : p->gdi.ulLogPixelsY);
      LONG off = x ? p->gdi.ptlPhysOffset.x : p->gdi.ptlPhysOffset.y;
      *v = master && dpi ? (DWORD)((int64_t)off * master / dpi) : (DWORD)off;
      return true;
    }
    case kPhysPaperLength:
    case kPhysPaperWidth: {
      // the sheet in master units, as it is fed (before any turn for landscape)
      bool length = index == kPhysPaperLength;
      bool turned = dm && (dm->dmFields & DM_ORIENTATION) && dm->dmOrientation == DMORIENT_LANDSCAPE;
      bool alongY = length != turned;
      const auto* d = p->options.Description();
      LONG pixels = alongY ? p->gdi.szlPhysSize.cy : p->gdi.szlPhysSize.cx;
      LONG dpi = (LONG)(alongY ? p->gdi.ulLogPixelsY : p->gdi.ulLogPixelsX);
      LONG master = d ? (LONG)(length ? d->MasterUnits().y : d->MasterUnits().x) : dpi;
      *v = dpi > 0 ? (DWORD)(((int64_t)pixels * master + dpi / 2) / dpi) : (DWORD)pixels;
      return true;
    }
    case SVI_WIDTHINBYTES:
      if (p->objectMode || !p->pso) return false;
      *v = (DWORD)std::abs(p->pso->lDelta);
      return true;
    case SVI_HEIGHTINPIXELS:
      if (p->objectMode || !p->pso) return false;
      *v = (DWORD)p->bandHeight;
      return true;
    case SVI_NUMDATABYTES:
      if (p->objectMode || !p->pso) return false;
      *v = p->pso->cjBits;
      return true;
  }
  return false;
}

// The job's set-up goes out once, at its first page. The document's set-up
// goes with it, and again at the first page after the DEVMODE changed in the
// middle of the document, so that the printer takes the new settings; on
// the back of a duplexed sheet only the commands that do not eject the sheet
// are sent.
void RenderDevice::PageStartedByCore(Pdev* p) {
  if (!jobSetupSent_) {
    jobSetupSent_ = true;
    docSetupDue_ = false;
    RunCommands(p, unidrv::CommandSection::kJobSetup);
    RunCommands(p, unidrv::CommandSection::kDocSetup);
  } else if (docSetupDue_) {
    docSetupDue_ = false;
    const DEVMODEW* dm = p->devobj.pPublicDM;
    bool duplex = dm && (dm->dmFields & DM_DUPLEX) && dm->dmDuplex != DMDUP_SIMPLEX;
    bool backSide = duplex && pagesStarted_ % 2 == 0;
    RunCommands(p, unidrv::CommandSection::kDocSetup, backSide);
  }
  RunCommands(p, unidrv::CommandSection::kPageSetup);
}

void RenderDevice::PageSentByCore(Pdev* p) {
  if (pageSent_) return;
  pageSent_ = true;
  RunCommands(p, unidrv::CommandSection::kPageFinish);
}

void RenderDevice::DocEndedByCore(Pdev* p, bool abort) {
  if (abort || !jobSetupSent_) return;
  RunCommands(p, unidrv::CommandSection::kDocFinish);
  RunCommands(p, unidrv::CommandSection::kJobFinish);
}

void RenderDevice::HandBand(Pdev* p) {
  // (the plug-in's ImageProcessing takes rows of the page: never strips)
  if (!p->pso || p->bandAcross || !host_->Implemented("ImageProcessing")) return;
  LONG rows = std::min<LONG>(p->bandHeight, (LONG)p->gdi.ulVertRes - p->band.y);
  if (rows <= 0) return;
  // the band as a top-down DIB (blue, green, red for 24 bits)
  PixelTarget t;
  if (!TargetOf(p->pso, &t)) return;
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = p->pso->sizlBitmap.cx;
  h.biHeight = -rows;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  size_t stride = gdi::DibStride(h.biWidth, h.biBitCount);
  h.biSizeImage = (DWORD)gfx::DibImageSize(h);
  std::vector<BYTE> bits(h.biSizeImage, 0xFF);
  bool blank = true;
  for (LONG y = 0; y < rows; ++y)
    for (LONG x = 0; x < h.biWidth; ++x) {
      uint32_t c = t.Get(x, y);
      BYTE* px = &bits[(size_t)y * stride + (size_t)x * 3];
      px[0] = (BYTE)(c >> 16);
      px[1] = (BYTE)(c >> 8);
      px[2] = (BYTE)c;
      blank &= c == 0xFFFFFF;
    }
  IPPARAMS ip{sizeof(IPPARAMS), {p->band.x, p->band.y}, nullptr, TRUE, blank ? TRUE : FALSE};
  PBYTE result = nullptr;
  HRESULT hr = host_->uni->ImageProcessing(&p->devobj, bits.data(), &h, nullptr, 0, &ip, &result);
  if (FAILED(hr)) RecordError("ImageProcessing of the render plug-in failed for a band");
}

// ------------------------------------------------------------ documents
bool RenderDevice::StartDoc(const std::u16string& docName, const std::u16string& output) {
  if (!Usable()) return false;
  if (inDoc_) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  aborted_ = false;
  pagesStarted_ = 0;
  fontsRealised_ = 0;
  pageSent_ = true;
  jobSetupSent_ = false;
  docSetupDue_ = false;
  docName_ = docName;
  if (!OpenOutput(docName, output)) return false;
  inDoc_ = true;
  docOnDevice_ = false;
  return true;
}

// The document reaches the plug-in with its first page (or its end, when it
// has none), not when it is opened: what is sent to the device between the
// two (a print processor's escapes telling the plug-in what this pass is
// for, a new DEVMODE) is known when the plug-in starts its document.
bool RenderDevice::StartDocOnDevice(const char* when) {
  if (docOnDevice_) return true;
  Pdev* p = pdev_.get();
  std::u16string name = docName_;
  auto startDoc = host_->hooks.startDoc ? host_->hooks.startDoc : CoreFunctions().startDoc;
  SetLastError(0);
  if (!startDoc(p->pso, name.data(), jobId_)) {
    DWORD e = GetLastError();
    RecordError(std::string("DrvStartDoc of the render plug-in failed") + (*when ? " " : "") + when + " (error " +
                std::to_string(e) + ")");
    SetLastError(e ? e : ERROR_GEN_FAILURE);
    return false;
  }
  docOnDevice_ = true;
  return true;
}

bool RenderDevice::StartPage(const DEVMODEW*) {
  if (!Usable()) return false;
  if (!inDoc_) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return false;
  }
  if (!StartDocOnDevice("")) return false;
  Pdev* p = pdev_.get();
  ++pagesStarted_;
  pageSent_ = false;
  writtenAtPageStart_ = written_;
  auto startPage = host_->hooks.startPage ? host_->hooks.startPage : CoreFunctions().startPage;
  if (!startPage(p->pso)) {
    RecordError("DrvStartPage of the render plug-in failed on page " + std::to_string(pagesStarted_));
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  // The spooler counts the pages of the printer's data, as they are sent.
  FlushOutput();
  StartPagePrinter(hPrinter_);
  return true;
}

bool RenderDevice::PlayBands(Pdev* p, std::span<const uint8_t> emf, std::span<const cvx::gdi::EmbeddedPage> embedded) {
  auto startBanding = host_->hooks.startBanding ? host_->hooks.startBanding : CoreFunctions().startBanding;
  auto nextBand = host_->hooks.nextBand ? host_->hooks.nextBand : CoreFunctions().nextBand;
  POINTL pt{0, 0};
  if (!startBanding(p->pso, &pt)) {
    RecordError("DrvStartBanding of the render plug-in failed");
    return false;
  }
  LONG pageH = (LONG)p->gdi.ulVertRes, pageW = (LONG)p->gdi.ulHorzRes;
  // a band walk that does not end is the plug-in's fault; stop it
  long guard = (p->bandAcross ? pageW / std::max<LONG>(1, p->bandWidth) : pageH / std::max<LONG>(1, p->bandHeight)) + 8;
  PixelTarget t;
  if (!TargetOf(p->pso, &t)) return false;
  ULONG white = t.pal.FromColor(0xFFFFFF);
  PFN_DrvEscape esc = host_->hooks.escape ? host_->hooks.escape : CoreFunctions().escape;
  bool firstBand = true;
  PageReach reach;  // where the page's records draw, from its first band
  reach.across = p->bandAcross;
  while (!(pt.x == -1 && pt.y == -1)) {
    if (--guard < 0) {
      RecordError("the render plug-in's bands do not end");
      return false;
    }
    p->band = pt;
    // White where the band before drew (the driver only reads the band):
    // what nothing touched is white still.
    bool allOnes = (t.Bpp() == 24 && white == 0xFFFFFF) || (t.Bpp() == 32 && (white & 0xFFFFFF) == 0xFFFFFF);
    const RECTL dirty = IntersectRects(p->bandDirty, {0, 0, t.width, t.height});
    for (LONG y = dirty.top; y < dirty.bottom; ++y) {
      if (allOnes) {
        memset(t.scan0 + (ptrdiff_t)y * t.delta + (ptrdiff_t)dirty.left * (t.Bpp() / 8), 0xFF,
               (size_t)(dirty.right - dirty.left) * (t.Bpp() / 8));
        continue;
      }
      t.FillIndex(y, dirty.left, dirty.right, white);
    }
    p->bandDirty = {0, 0, 0, 0};
    PageTarget target;
    target.pso = p->pso;
    target.dhpdev = reinterpret_cast<DHPDEV>(&p->devobj);
    target.hooks = 0;  // the core draws the band itself
    target.drv = &CoreFunctions();
    target.gcaps = 0xFFFFFFFF;
    target.dpi = {(LONG)p->gdi.ulLogPixelsX, (LONG)p->gdi.ulLogPixelsY};
    target.textAsBlack = TextAsBlack(p->options);
    target.origin = pt;
    target.reach = &reach;
    target.fontsRealised = &fontsRealised_;
    target.area = {0, 0, std::min<LONG>(p->pso->sizlBitmap.cx, pageW - pt.x),
                   std::min<LONG>(p->pso->sizlBitmap.cy, pageH - pt.y)};
    // the page's escapes reach the plug-in once, among the first band's
    // drawing (what the plug-in does on the surface then is not known)
    bool escaped = false;
    if (firstBand)
      target.escape = [p, esc, &escaped](ULONG code, ULONG cj, PVOID in) {
        escaped = true;
        esc(p->pso, code, cj, in, 0, nullptr);
      };
    firstBand = false;
    PageStats stats;
    bool played = PlayPage(emf.data(), emf.size(), target, &stats, embedded);
    p->bandDirty = stats.touched;
    if (!played || escaped) p->bandDirty = {0, 0, t.width, t.height};
    if (!played) {
      RecordError("page " + std::to_string(pagesStarted_) + " cannot be drawn: " + stats.error);
      SetLastError(ERROR_INVALID_DATA);
      return false;
    }
    if (!nextBand(p->pso, &pt)) {
      RecordError("DrvNextBand of the render plug-in failed");
      return false;
    }
  }
  return true;
}

bool RenderDevice::EndPage(std::span<const uint8_t> emf, std::span<const cvx::gdi::EmbeddedPage> embedded) {
  if (!Usable()) return false;
  if (!inDoc_) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return false;
  }
  Pdev* p = pdev_.get();
  bool ok = true;
  if (p->objectMode) {
    PageTarget target;
    target.pso = p->pso;
    target.dhpdev = reinterpret_cast<DHPDEV>(&p->devobj);
    target.hooks = p->dmsHooks;
    target.drv = &host_->hooks;
    target.gcaps = p->devinfo.flGraphicsCaps;
    target.dpi = {(LONG)p->gdi.ulLogPixelsX, (LONG)p->gdi.ulLogPixelsY};
    target.textAsBlack = TextAsBlack(p->options);
    target.fontsRealised = &fontsRealised_;
    PFN_DrvEscape esc = host_->hooks.escape ? host_->hooks.escape : CoreFunctions().escape;
    target.escape = [p, esc](ULONG code, ULONG cj, PVOID in) { esc(p->pso, code, cj, in, 0, nullptr); };
    PageStats stats;
    if (!PlayPage(emf.data(), emf.size(), target, &stats, embedded)) {
      RecordError("page " + std::to_string(pagesStarted_) + " cannot be drawn: " + stats.error);
      ok = false;
    } else if (stats.failed) {
      RecordError(std::to_string(stats.failed) + " drawing calls of page " + std::to_string(pagesStarted_) +
                  " could not be carried out");
    }
  } else {
    ok = PlayBands(p, emf, embedded);
  }
  auto sendPage = host_->hooks.sendPage ? host_->hooks.sendPage : CoreFunctions().sendPage;
  if (!sendPage(p->pso)) {
    RecordError("DrvSendPage of the render plug-in failed on page " + std::to_string(pagesStarted_));
    ok = false;
  }
  // A page that sent the printer nothing is no sheet side of the job (the
  // pages of a pass a plug-in renders only for a preview of the job).
  if (written_ != writtenAtPageStart_) {
    FlushOutput();
    EndPagePrinter(hPrinter_);
  }
  if (!ok) SetLastError(ERROR_INVALID_DATA);
  return ok;
}

bool RenderDevice::EndDoc() {
  if (!Usable()) return false;
  if (!inDoc_) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return false;
  }
  // a document without pages still starts and ends on the device
  if (!StartDocOnDevice("")) {
    DWORD e = GetLastError();
    inDoc_ = false;
    AbortOutput();
    SetLastError(e);
    return false;
  }
  Pdev* p = pdev_.get();
  auto endDoc = host_->hooks.endDoc ? host_->hooks.endDoc : CoreFunctions().endDoc;
  bool ok = endDoc(p->pso, 0) != FALSE;
  inDoc_ = false;
  docOnDevice_ = false;
  if (!ok) {
    AbortOutput();
    RecordError("DrvEndDoc of the render plug-in failed; the job was abandoned");
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  return CloseOutput();
}

void RenderDevice::AbortDoc() {
  if (!inDoc_) return;
  aborted_ = true;
  // (a document the device never started is not ended on it)
  if (pdev_ && docOnDevice_) {
    auto endDoc = host_->hooks.endDoc ? host_->hooks.endDoc : CoreFunctions().endDoc;
    endDoc(pdev_->pso, ED_ABORTDOC);
  }
  inDoc_ = false;
  docOnDevice_ = false;
  AbortOutput();
}

int RenderDevice::Escape(int code, const void* in, int inSize, void* out, int outSize) {
  if (!pdev_) {
    if (code == QUERYESCSUPPORT) return 0;
    Usable();
    return -1;
  }
  if (inSize < 0 || outSize < 0) return -1;
  Pdev* p = pdev_.get();
  auto esc = host_->hooks.escape ? host_->hooks.escape : CoreFunctions().escape;
  ULONG r = esc(p->pso, (ULONG)code, (ULONG)inSize, const_cast<void*>(in), (ULONG)outSize, out);
  return (int)(LONG)r;
}

bool RenderDevice::Journals() { return !pdev_ || !(pdev_->devinfo.flGraphicsCaps & GCAPS_DONTJOURNAL); }

// ------------------------------------------------------------ installation
namespace {

std::unique_ptr<cvx::gdi::PrinterDevice> MakeDevice(const std::u16string& printer, const DEVMODEW* dm) {
  std::u16string plugin = RenderPluginOf(printer);
  if (plugin.empty()) return std::make_unique<cvx::gdi::RecordingDevice>(printer);
  auto d = std::make_unique<RenderDevice>(printer, plugin);
  d->Init(dm);
  return d;
}

struct AutoInstall {
  AutoInstall() { InstallRenderCore(); }
} g_autoInstall;

}  // namespace

void InstallRenderCore() { cvx::gdi::SetPrinterDeviceFactory(MakeDevice); }

}  // namespace cvx::ddi
