// Printer DCs and the document calls.
//
// An application's printer DC (CreateDCW with a printer name) records each
// page as an enhanced metafile and writes it, with the DEVMODE in force,
// into the job's EMF spool file ("NT EMF 1.008"): StartDocW opens the job,
// EndPage appends the page, EndDoc hands the job to the queue. Escapes that
// answer go to the printer's device, kept for the DC; a driver that does not
// journal (GCAPS_DONTJOURNAL) gets the document itself, as a RAW job.
//
// The print processor's DC (GdiGetDC) reaches the device instead: document
// calls, escapes and each page's drawing go to a PrinterDevice
// (printdevice.h), which the render core provides; until it does, a
// RecordingDevice keeps them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <uemf.h>

#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/base/wstring.h"
#include "platform/gdi/emf_record.h"
#include "platform/gdi/emfspool.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/printsession.h"
#include "platform/gdi/spoolwriter.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/winspool.h"

namespace cvx::gdi {

PrinterSession::PrinterSession() = default;
PrinterSession::~PrinterSession() = default;

// ------------------------------------------------------------ document events
// An application's printer DC: the printer driver's UI
// module (its config file) hears through DrvDocumentEvent of every moment
// of the DC and its documents, in this order:
//   DOCUMENTEVENT_QUERYFILTER (once, when the DC is made: which events the
//     driver wants; an answer other than DOCUMENTEVENT_SUCCESS wants all,
//     codes the system does not know are passed over)
//   CREATEDCPRE (no DC yet; pvIn a DOCEVENT_CREATEDCPRE, pvOut a PDEVMODEW
//     the driver may set to a DEVMODE of its own), CREATEDCPOST (pvIn the
//     address of that DEVMODE pointer)
//   per document: STARTDOC (pvIn the address of the DOCINFOW pointer),
//     STARTDOCPOST (pvIn a LONG, the job id), per page STARTPAGE and
//     ENDPAGE, ENDDOC and ENDDOCPOST, or ABORTDOC
//   RESETDCPRE / RESETDCPOST (the DEVMODE pointers as at CREATEDC)
//   ESCAPE (pvIn a DOCEVENT_ESCAPE, pvOut the escape's output)
//   DELETEDC
// A DOCUMENTEVENT_FAILURE answer to CREATEDCPRE or STARTDOC fails the call
// that raised it; other answers are not used. The print processor's DCs in
// the spooler raise no document events.
DocumentEvents::~DocumentEvents() {
  if (printer_) ClosePrinter(printer_);
  if (module_) FreeLibrary(static_cast<HMODULE>(module_));
}

bool DocumentEvents::Open(const std::u16string& printer) {
  std::u16string name = printer;
  DWORD saved = GetLastError();
  if (!OpenPrinterW(name.data(), &printer_, nullptr)) {
    printer_ = nullptr;
    SetLastError(saved);
    return false;
  }
  DWORD need = 0;
  GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &need);
  std::vector<BYTE> info(need ? need : 1);
  if (need && GetPrinterDriverW(printer_, nullptr, 2, info.data(), need, &need)) {
    const WCHAR* config = reinterpret_cast<DRIVER_INFO_2W*>(info.data())->pConfigFile;
    HMODULE m = config && *config ? LoadLibraryExW(config, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH) : nullptr;
    if (m) {
      auto entry = reinterpret_cast<PFN_DrvDocumentEvent>(
          reinterpret_cast<void (*)()>(GetProcAddress(m, "DrvDocumentEvent")));
      if (entry) {
        module_ = m;
        entry_ = reinterpret_cast<void*>(entry);
      } else {
        FreeLibrary(m);
      }
    }
  }
  SetLastError(saved);
  if (!entry_) return false;
  // Which events the driver wants.
  std::vector<BYTE> buf(sizeof(DOCEVENT_FILTER) + (kDefinedEvents - 1) * sizeof(DWORD), 0);
  auto* filter = reinterpret_cast<DOCEVENT_FILTER*>(buf.data());
  filter->cbSize = static_cast<UINT>(buf.size());
  filter->cElementsAllocated = kDefinedEvents;
  filter->cElementsNeeded = 0;
  filter->cElementsReturned = 0;
  INT answer = Call(nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr, static_cast<ULONG>(buf.size()), filter);
  if (answer == DOCUMENTEVENT_SUCCESS) {
    filtered_ = true;
    UINT n = std::min<UINT>(filter->cElementsReturned, kDefinedEvents);
    for (UINT i = 0; i < n; ++i) {
      DWORD code = filter->aDocEventCall[i];
      if (code >= DOCUMENTEVENT_FIRST && code < DOCUMENTEVENT_FIRST + kDefinedEvents) wanted_[code] = true;
    }
  }
  return true;
}

bool DocumentEvents::Wants(int code) const {
  if (!entry_ || code < DOCUMENTEVENT_FIRST || code >= DOCUMENTEVENT_FIRST + kDefinedEvents) return false;
  return !filtered_ || wanted_[code];
}

INT DocumentEvents::Call(HDC hdc, int code, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
  auto entry = reinterpret_cast<PFN_DrvDocumentEvent>(entry_);
  DWORD saved = GetLastError();
  INT answer = entry(printer_, hdc, code, cbIn, pvIn, cbOut, pvOut);
  if (answer != DOCUMENTEVENT_FAILURE) SetLastError(saved);
  return answer;
}

INT DocumentEvents::Raise(HDC hdc, int code, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) {
  if (!Wants(code)) return DOCUMENTEVENT_UNSUPPORTED;
  return Call(hdc, code, cbIn, pvIn, cbOut, pvOut);
}

// ------------------------------------------------------------ paper and metrics
bool PaperSizeTenthsMm(const DEVMODEW* dm, int* width, int* length) {
  struct Paper {
    short id;
    int w, l;
  };
  static const Paper kPapers[] = {
      {DMPAPER_LETTER, 2159, 2794}, {2, 2159, 2794},  {DMPAPER_TABLOID, 2794, 4318}, {DMPAPER_LEDGER, 4318, 2794},
      {DMPAPER_LEGAL, 2159, 3556},  {6, 1397, 2159},  {DMPAPER_EXECUTIVE, 1842, 2667}, {DMPAPER_A3, 2970, 4200},
      {DMPAPER_A4, 2100, 2970},     {10, 2100, 2970}, {DMPAPER_A5, 1480, 2100},     {DMPAPER_B4, 2570, 3640},
      {DMPAPER_B5, 1820, 2570},     {14, 2159, 3302}, {15, 2150, 2750},             {17, 2794, 4318},
      {19, 984, 2254},              {DMPAPER_ENV_10, 1048, 2413}, {27, 1100, 2200}, {28, 1620, 2290},
      {31, 1140, 1620},             {34, 1760, 2500}, {37, 984, 1905},              {43, 1000, 1480},
      {70, 1050, 1480}};
  int w = 2159, l = 2794;
  bool known = true;
  if (dm) {
    bool haveSize = (dm->dmFields & DM_PAPERSIZE) && dm->dmPaperSize > 0;
    if (haveSize) {
      known = false;
      for (const Paper& p : kPapers)
        if (p.id == dm->dmPaperSize) {
          w = p.w;
          l = p.l;
          known = true;
        }
    }
    bool haveDims = (dm->dmFields & DM_PAPERWIDTH) && (dm->dmFields & DM_PAPERLENGTH) && dm->dmPaperWidth > 0 &&
                    dm->dmPaperLength > 0;
    if (haveDims) {
      // explicit dimensions override the size's
      w = dm->dmPaperWidth;
      l = dm->dmPaperLength;
      known = true;
    }
  }
  *width = w;
  *length = l;
  return known;
}

PrinterMetrics DefaultPrinterMetrics(const DEVMODEW* dm) {
  PrinterMetrics m;
  int dx = 600, dy = 600;
  if (dm && (dm->dmFields & DM_PRINTQUALITY) && dm->dmPrintQuality > 0) dx = dy = dm->dmPrintQuality;
  if (dm && (dm->dmFields & DM_YRESOLUTION) && dm->dmYResolution > 0 && dm->dmSize >= 98) dy = dm->dmYResolution;
  int w, l;
  PaperSizeTenthsMm(dm, &w, &l);
  if (dm && (dm->dmFields & DM_ORIENTATION) && dm->dmOrientation == DMORIENT_LANDSCAPE) std::swap(w, l);
  m.dpiX = dx;
  m.dpiY = dy;
  m.physWidth = (int)std::lround(w / 254.0 * dx);
  m.physHeight = (int)std::lround(l / 254.0 * dy);
  m.offX = dx / 6;
  m.offY = dy / 6;
  m.horzRes = std::max(1, m.physWidth - 2 * m.offX);
  m.vertRes = std::max(1, m.physHeight - 2 * m.offY);
  m.bitsPerPixel = 24;
  return m;
}

bool CopyDevmodeBytes(const uint8_t* p, size_t available, std::vector<uint8_t>* out) {
  const size_t kMin = offsetof(DEVMODEW, dmFields) + 4;
  if (!p || available < kMin) return false;
  WORD size, extra;
  memcpy(&size, p + offsetof(DEVMODEW, dmSize), 2);
  memcpy(&extra, p + offsetof(DEVMODEW, dmDriverExtra), 2);
  if (size < kMin || size > 4096 || (size_t)size + extra > available) return false;
  // An older, shorter public part is brought to the full record (the fields
  // it lacks read as zero), so that every field can be read; the driver's
  // part follows it.
  size_t full = std::max<size_t>(size, sizeof(DEVMODEW));
  out->assign(full + extra, 0);
  memcpy(out->data(), p, size);
  if (extra) memcpy(out->data() + full, p + size, extra);
  WORD fullSize = (WORD)full;
  memcpy(out->data() + offsetof(DEVMODEW, dmSize), &fullSize, 2);
  return true;
}

namespace {

DeviceInfo InfoFrom(const PrinterMetrics& m) {
  DeviceInfo d;
  d.width = m.horzRes;
  d.height = m.vertRes;
  d.dpiX = m.dpiX;
  d.dpiY = m.dpiY;
  d.physWidth = m.physWidth;
  d.physHeight = m.physHeight;
  d.offX = m.offX;
  d.offY = m.offY;
  d.bpp = m.bitsPerPixel;
  d.technology = DT_RASPRINTER;
  d.mmWidth = m.horzRes * 25.4 / m.dpiX;
  d.mmHeight = m.vertRes * 25.4 / m.dpiY;
  return d;
}

// A DEVMODE given by a caller: checked before use, copied whole.
bool CopyDevmode(const DEVMODEW* dm, std::vector<uint8_t>* out) {
  if (!dm) return false;
  return CopyDevmodeBytes((const uint8_t*)dm, (size_t)dm->dmSize + dm->dmDriverExtra, out);
}

// The printer's default DEVMODE, or a plain letter portrait 600 dpi one.
std::vector<uint8_t> DefaultDevmode(const std::u16string& printer) {
  std::vector<uint8_t> out;
  HANDLE hp = nullptr;
  std::u16string name = printer;
  if (OpenPrinterW(name.data(), &hp, nullptr)) {
    LONG need = DocumentPropertiesW(nullptr, hp, name.data(), nullptr, nullptr, 0);
    if (need >= (LONG)offsetof(DEVMODEW, dmFields) + 4 && need < (1 << 20)) {
      out.assign((size_t)need, 0);
      if (DocumentPropertiesW(nullptr, hp, name.data(), (PDEVMODEW)out.data(), nullptr, DM_OUT_BUFFER) < 0)
        out.clear();
    }
    ClosePrinter(hp);
  }
  if (out.empty()) {
    DEVMODEW dm{};
    for (size_t i = 0; i < printer.size() && i < CCHDEVICENAME - 1; ++i) dm.dmDeviceName[i] = printer[i];
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = DMPAPER_LETTER;
    dm.dmCopies = 1;
    dm.dmPrintQuality = 600;
    dm.dmYResolution = 600;
    out.assign((const uint8_t*)&dm, (const uint8_t*)&dm + sizeof(dm));
  }
  return out;
}

PrinterSession* Session(const std::shared_ptr<DC>& dc) { return dc ? dc->printer.get() : nullptr; }

// The device behind an application's printer DC, for escapes that answer.
PrinterDevice* LiveDevice(PrinterSession& s) {
  if (s.direct) return s.device.get();
  if (!s.live && !s.liveTried) {
    s.liveTried = true;
    DWORD saved = GetLastError();
    s.live = MakePrinterDevice(s.printer, (const DEVMODEW*)s.devmode.data());
    if (dynamic_cast<RecordingDevice*>(s.live.get())) s.live.reset();
    SetLastError(saved);
  }
  return s.live.get();
}

void StartPageRecorder(DC& dc) {
  // The page's frame in the whole millimetres its header gives the device
  // (a player maps the frame through them): played back into the printable
  // area, the page lands pixel for pixel where it was drawn. Hundredths of
  // the exact size would stretch it by up to half a millimetre.
  RECT frame{0, 0, (LONG)std::lround(dc.dev.mmWidth) * 100, (LONG)std::lround(dc.dev.mmHeight) * 100};
  dc.rec = std::make_unique<EmfRecorder>(dc.dev, &frame, std::u16string());
  // The page starts from the DC's current state.
  EmfRecorder& r = *dc.rec;
  r.Select(dc.st.pen);
  r.Select(dc.st.brush);
  r.Select(dc.st.font);
  r.AddU32(U_EMR_SETTEXTCOLOR, dc.st.textColor);
  r.AddU32(U_EMR_SETBKCOLOR, dc.st.bkColor);
  r.AddU32(U_EMR_SETBKMODE, (uint32_t)dc.st.bkMode);
  r.AddU32(U_EMR_SETTEXTALIGN, dc.st.textAlign);
  r.AddU32(U_EMR_SETROP2, (uint32_t)dc.st.rop2);
  r.AddU32(U_EMR_SETPOLYFILLMODE, (uint32_t)dc.st.polyFill);
  r.AddU32(U_EMR_SETSTRETCHBLTMODE, (uint32_t)dc.st.stretchMode);
  r.Add(U_EMR_SETCOLORADJUSTMENT, &dc.st.colorAdjustment, sizeof(COLORADJUSTMENT));
  if (dc.st.mapMode != MM_TEXT) {
    r.AddU32(U_EMR_SETMAPMODE, (uint32_t)dc.st.mapMode);
    r.AddPoint(U_EMR_SETWINDOWEXTEX, dc.st.winExt.cx, dc.st.winExt.cy);
    r.AddPoint(U_EMR_SETVIEWPORTEXTEX, dc.st.vpExt.cx, dc.st.vpExt.cy);
  }
  if (dc.st.winOrg.x || dc.st.winOrg.y) r.AddPoint(U_EMR_SETWINDOWORGEX, dc.st.winOrg.x, dc.st.winOrg.y);
  if (dc.st.vpOrg.x || dc.st.vpOrg.y) r.AddPoint(U_EMR_SETVIEWPORTORGEX, dc.st.vpOrg.x, dc.st.vpOrg.y);
  if (!dc.st.world.IsIdentity()) {
    XFORM x = XformFromMat(dc.st.world);
    r.Add(U_EMR_SETWORLDTRANSFORM, &x, sizeof(x));
  }
}

}  // namespace

bool ApplyPrinterDevmode(DC& dc, const DEVMODEW* dm) {
  PrinterSession* s = dc.printer.get();
  if (!s) return false;
  std::vector<uint8_t> copy;
  if (!CopyDevmode(dm, &copy)) return false;
  s->devmode = copy;
  // an application's DC has the geometry the printer's device gives it
  const DEVMODEW* cur = (const DEVMODEW*)s->devmode.data();
  std::unique_ptr<PrinterDevice> probe = s->device ? nullptr : MakePrinterDevice(s->printer, cur);
  PrinterMetrics m = s->device ? s->device->Metrics(cur) : probe ? probe->Metrics(cur) : DefaultPrinterMetrics(cur);
  dc.dev = InfoFrom(m);
  return true;
}

HDC CreatePrinterDC(const std::u16string& printer, const std::u16string& output, const DEVMODEW* dm, bool infoOnly) {
  HANDLE hp = nullptr;
  std::u16string name = printer;
  if (!OpenPrinterW(name.data(), &hp, nullptr)) {
    SetError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  ClosePrinter(hp);
  std::vector<uint8_t> devmode;
  if (dm && !CopyDevmode(dm, &devmode)) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The driver hears of the DC first, and may give a DEVMODE of its own.
  auto events = std::make_unique<DocumentEvents>();
  if (!events->Open(printer)) events.reset();
  PDEVMODEW supplied = nullptr;
  if (events) {
    DOCEVENT_CREATEDCPRE pre{nullptr, name.data(), devmode.empty() ? nullptr : (PDEVMODEW)devmode.data(),
                             infoOnly ? TRUE : FALSE};
    if (events->Raise(nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof supplied, &supplied) ==
        DOCUMENTEVENT_FAILURE) {
      if (GetLastError() == ERROR_SUCCESS) SetError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    std::vector<uint8_t> own;
    if (supplied && CopyDevmode(supplied, &own)) devmode = own;
  }
  auto dc = NewDC(infoOnly ? DCKind::PrinterIC : DCKind::Printer, DeviceInfo{});
  dc->printer = std::make_unique<PrinterSession>();
  dc->printer->printer = printer;
  dc->printer->output = output;
  dc->printer->infoOnly = infoOnly;
  if (devmode.empty()) devmode = DefaultDevmode(printer);
  if (!ApplyPrinterDevmode(*dc, (const DEVMODEW*)devmode.data())) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  dc->printer->events = std::move(events);
  HDC h = (HDC)RegisterObject(dc);
  dc->printer->Raise(h, DOCUMENTEVENT_CREATEDCPOST, sizeof supplied, &supplied);
  return h;
}

std::shared_ptr<DC> CreateDirectPrinterDC(const std::u16string& printer, const DEVMODEW* dm) {
  auto dc = NewDC(DCKind::Printer, DeviceInfo{});
  dc->printer = std::make_unique<PrinterSession>();
  dc->printer->printer = printer;
  dc->printer->direct = true;
  std::vector<uint8_t> devmode;
  if (!dm || !CopyDevmode(dm, &devmode)) devmode = DefaultDevmode(printer);
  dc->printer->device = MakePrinterDevice(printer, (const DEVMODEW*)devmode.data());
  if (!dc->printer->device || !ApplyPrinterDevmode(*dc, (const DEVMODEW*)devmode.data())) return nullptr;
  RegisterObject(dc);
  return dc;
}

// A document printed without journaling is over: the DC records its pages
// again.
static void EndRawDocument(PrinterSession& s) {
  if (!s.rawDoc) return;
  s.live = std::move(s.device);
  s.direct = false;
  s.rawDoc = false;
}

void EndPrinterDC(DC& dc) {
  PrinterSession* s = dc.printer.get();
  if (!s || !s->inDoc) return;
  s->inPage = false;
  dc.rec.reset();
  s->embedded.clear();
  if (s->direct) {
    s->device->AbortDoc();
  } else if (s->spool) {
    s->spool->Abort();
    s->spool.reset();
  }
  s->inDoc = false;
  EndRawDocument(*s);
}

}  // namespace cvx::gdi

using namespace cvx::gdi;

extern "C" {

int WINAPI StartDocW(HDC h, const DOCINFOW* info) {
  auto dc = LookupDC(h);
  PrinterSession* s = Session(dc);
  if (!s || s->infoOnly) {
    if (dc) SetError(ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  if (s->inDoc) {
    SetError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  const DOCINFOW* given = info;
  if (s->Raise(h, DOCUMENTEVENT_STARTDOC, sizeof given, &given) == DOCUMENTEVENT_FAILURE) {
    if (GetLastError() == ERROR_SUCCESS) SetError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  std::u16string doc = info && info->lpszDocName ? info->lpszDocName : u"";
  std::u16string out = info && info->lpszOutput ? info->lpszOutput : s->output;
  s->docName = doc;
  s->pages = 0;
  s->aborted = false;
  int result = 1;
  // A driver that does not journal prints the application's pages itself,
  // and so does a print processor's DC on the printer of the job it
  // despools: in the spooler the pages are rendered, not spooled again.
  if (!s->direct) {
    PrinterDevice* live = LiveDevice(*s);
    cvx::spooler::JobInfo despooled;
    DWORD job = cvx::spooler::DespoolingJob();
    bool inSpooler = job && cvx::spooler::GetJobInfo(job, &despooled) && cvx::base::EqualsNoCase(despooled.printer, s->printer);
    if (live && (!live->Journals() || inSpooler)) {
      s->device = std::move(s->live);
      s->direct = true;
      s->rawDoc = true;
    }
  }
  if (s->direct) {
    if (!s->device->StartDoc(doc, out)) {
      DWORD e = GetLastError();  // the device's reason, when it gave one
      EndRawDocument(*s);
      SetError(e ? e : ERROR_GEN_FAILURE);
      return SP_ERROR;
    }
    if (s->rawDoc) result = s->device->JobId() ? (int)s->device->JobId() : 1;
  } else {
    auto w = std::make_unique<SpoolWriter>();
    DWORD job = w->Open(s->printer, doc, out, s->devmode);
    if (!job) return SP_ERROR;
    s->jobId = job;
    s->spool = std::move(w);
    result = (int)job;
  }
  s->inDoc = true;
  LONG job = result;
  s->Raise(h, DOCUMENTEVENT_STARTDOCPOST, sizeof job, &job);
  return result;
}

int WINAPI StartPage(HDC h) {
  auto dc = LookupDC(h);
  PrinterSession* s = Session(dc);
  if (!s || !s->inDoc) {
    SetError(s ? ERROR_SPL_NO_STARTDOC : ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  if (s->inPage) return 1;
  s->Raise(h, DOCUMENTEVENT_STARTPAGE);
  if (s->direct && !s->device->StartPage((const DEVMODEW*)s->devmode.data())) {
    DWORD e = GetLastError();
    SetError(e ? e : ERROR_GEN_FAILURE);
    return SP_ERROR;
  }
  // The spooler hears of the page as it begins (a queue that prints while
  // spooling takes the job from its first page on); its records follow at
  // EndPage.
  if (!s->direct) {
    SetError(ERROR_SUCCESS);
    if (!s->spool->StartPage(s->devmode)) {
      DWORD e = GetLastError();
      SetError(e ? e : ERROR_WRITE_FAULT);
      return SP_ERROR;
    }
  }
  s->pageDevmode = s->devmode;
  s->embedded.clear();
  StartPageRecorder(*dc);
  s->inPage = true;
  return 1;
}

int WINAPI EndPage(HDC h) {
  auto dc = LookupDC(h);
  PrinterSession* s = Session(dc);
  if (!s || !s->inDoc || !s->inPage) {
    SetError(s ? ERROR_SPL_NO_STARTDOC : ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  s->Raise(h, DOCUMENTEVENT_ENDPAGE);
  cvx::base::ByteBuffer page = dc->rec->Finish();
  dc->rec.reset();
  s->inPage = false;
  std::vector<EmbeddedPage> embedded = std::move(s->embedded);
  s->embedded.clear();
  bool ok = s->direct ? s->device->EndPage(page, embedded) : s->spool->EndPage(page);
  if (!ok) {
    if (!s->direct) SetError(ERROR_WRITE_FAULT);
    return SP_ERROR;
  }
  ++s->pages;
  return 1;
}

int WINAPI EndDoc(HDC h) {
  auto dc = LookupDC(h);
  PrinterSession* s = Session(dc);
  if (!s || !s->inDoc) {
    SetError(s ? ERROR_SPL_NO_STARTDOC : ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  if (s->inPage && EndPage(h) <= 0) return SP_ERROR;
  s->Raise(h, DOCUMENTEVENT_ENDDOC);
  bool ok;
  if (s->direct) {
    ok = s->device->EndDoc();
  } else {
    ok = s->spool->Close();
    s->spool.reset();
  }
  s->inDoc = false;
  EndRawDocument(*s);
  s->Raise(h, DOCUMENTEVENT_ENDDOCPOST);
  return ok ? 1 : SP_ERROR;
}

BOOL WINAPI CancelDC(HDC h) {
  auto dc = LookupAnyDC(h);
  if (!dc) return FALSE;
  // only a printer DC has pending work to cancel
  if (dc->printer) dc->cancelled = true;
  return TRUE;
}

int WINAPI AbortDoc(HDC h) {
  auto dc = LookupAnyDC(h);
  PrinterSession* s = Session(dc);
  if (!s || !s->inDoc) {
    SetError(s ? ERROR_SPL_NO_STARTDOC : ERROR_INVALID_HANDLE);
    return SP_ERROR;
  }
  s->Raise(h, DOCUMENTEVENT_ABORTDOC);
  EndPrinterDC(*dc);
  s->aborted = true;
  return 1;
}

HDC WINAPI ResetDCW(HDC h, const DEVMODEW* dm) {
  auto dc = LookupDC(h);
  PrinterSession* s = Session(dc);
  if (!s) {
    SetError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (s->inPage) {
    // not while a page is being drawn
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!dm) return h;
  PDEVMODEW given = const_cast<PDEVMODEW>(dm), supplied = nullptr;
  s->Raise(h, DOCUMENTEVENT_RESETDCPRE, sizeof given, &given, sizeof supplied, &supplied);
  std::vector<uint8_t> own;
  if (supplied && CopyDevmode(supplied, &own)) dm = (const DEVMODEW*)own.data();
  std::vector<uint8_t> before = s->devmode;
  if (!ApplyPrinterDevmode(*dc, dm)) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (s->direct && !s->device->ResetDC((const DEVMODEW*)s->devmode.data())) {
    s->devmode = before;
    ApplyPrinterDevmode(*dc, (const DEVMODEW*)before.data());
    SetError(ERROR_GEN_FAILURE);
    return nullptr;
  }
  // the device kept for escapes follows the DEVMODE
  if (s->live && !s->live->ResetDC((const DEVMODEW*)s->devmode.data())) {
    s->live.reset();
    s->liveTried = false;
  }
  // A reset returns the DC to its default coordinate state.
  dc->st.world = Mat{};
  dc->st.graphicsMode = GM_COMPATIBLE;
  dc->st.mapMode = MM_TEXT;
  dc->st.winOrg = dc->st.vpOrg = {0, 0};
  dc->st.winExt = dc->st.vpExt = {1, 1};
  dc->st.clip.reset();
  s->Raise(h, DOCUMENTEVENT_RESETDCPOST, sizeof supplied, &supplied);
  return h;
}

int WINAPI ExtEscape(HDC h, int code, int inSize, LPCSTR in, int outSize, LPSTR out) {
  auto dc = LookupDC(h);
  if (!dc) return SP_ERROR;
  if (inSize < 0 || outSize < 0 || (inSize && !in) || (outSize && !out)) {
    SetError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  PrinterSession* s = Session(dc);
  if (s && s->events) {
    DOCEVENT_ESCAPE e{code, inSize, const_cast<LPSTR>(in)};
    s->Raise(h, DOCUMENTEVENT_ESCAPE, sizeof e, &e, (ULONG)outSize, out);
  }
  if (!s && dc->device && code != QUERYESCSUPPORT && outSize == 0)
    return dc->device->Escape(code, in, inSize) ? 1 : 0;
  if (!s) {
    // Displays and memory DCs know only the query.
    if (code == QUERYESCSUPPORT && inSize >= 4) {
      DWORD asked;
      memcpy(&asked, in, 4);
      return asked == QUERYESCSUPPORT ? 1 : 0;
    }
    return 0;
  }
  // The device's DC: an escape without an answer sent while a page is drawn
  // joins the page's drawing, so that the device gets it in its place among
  // the drawing when the page ends.
  bool inPageRecord = dc->rec && outSize == 0 && code != QUERYESCSUPPORT;
  if (s->direct && !inPageRecord) return s->device->Escape(code, in, inSize, out, outSize);
  // An application's printer DC: an escape without an answer drawn on a page
  // travels in the page's metafile, in its place among the drawing; the
  // others go to the printer's device now, and its answer comes back.
  PrinterDevice* live = (code == QUERYESCSUPPORT || outSize > 0 || !dc->rec) ? LiveDevice(*s) : nullptr;
  if (live) return live->Escape(code, in, inSize, out, outSize);
  if (code == QUERYESCSUPPORT) {
    if (inSize < 4) return 0;
    DWORD asked;
    memcpy(&asked, in, 4);
    return asked == QUERYESCSUPPORT || asked == PASSTHROUGH ? 1 : 0;
  }
  if (outSize > 0) return 0;
  if (!dc->rec) return 0;
  std::vector<uint8_t> body(8 + (size_t)inSize);
  uint32_t c = (uint32_t)code, n = (uint32_t)inSize;
  memcpy(body.data(), &c, 4);
  memcpy(body.data() + 4, &n, 4);
  if (inSize) memcpy(body.data() + 8, in, (size_t)inSize);
  dc->rec->Add(U_EMR_EXTESCAPE, body.data(), body.size());
  if (code == PASSTHROUGH && inSize >= 2) {
    // the bytes it will pass on
    WORD n;
    memcpy(&n, in, 2);
    return (size_t)n + 2 <= (size_t)inSize ? n : 0;
  }
  return 1;
}

int WINAPI Escape(HDC h, int code, int inSize, LPCSTR in, LPVOID out) {
  switch (code) {
    case NEWFRAME: return EndPage(h) > 0 && StartPage(h) > 0 ? 1 : SP_ERROR;
    case ABORTDOC: return AbortDoc(h);
    case SETCOPYCOUNT:
    case GETPHYSPAGESIZE:
    case GETPRINTINGOFFSET: {
      auto dc = LookupDC(h);
      if (!dc || !dc->printer) return 0;
      if (code == SETCOPYCOUNT) return 0;
      if (!out) return SP_ERROR;
      POINT p = code == GETPHYSPAGESIZE ? POINT{dc->dev.physWidth, dc->dev.physHeight} : POINT{dc->dev.offX, dc->dev.offY};
      memcpy(out, &p, sizeof(p));
      return 1;
    }
  }
  return ExtEscape(h, code, inSize, in, 0, nullptr);
}

}  // extern "C"

// ------------------------------------------------------------ devices
namespace cvx::gdi {

namespace {
std::mutex& DevMu() {
  static std::mutex* m = new std::mutex;
  return *m;
}
PrinterDeviceFactory& Factory() {
  static PrinterDeviceFactory* f = new PrinterDeviceFactory;
  return *f;
}
std::vector<RecordedDocument>& Docs() {
  static std::vector<RecordedDocument>* d = new std::vector<RecordedDocument>;
  return *d;
}
}  // namespace

void SetPrinterDeviceFactory(PrinterDeviceFactory factory) {
  std::lock_guard<std::mutex> lock(DevMu());
  Factory() = std::move(factory);
}

std::unique_ptr<PrinterDevice> MakePrinterDevice(const std::u16string& printer, const DEVMODEW* dm) {
  PrinterDeviceFactory f;
  {
    std::lock_guard<std::mutex> lock(DevMu());
    f = Factory();
  }
  if (f) return f(printer, dm);
  return std::make_unique<RecordingDevice>(printer);
}

static RecordedEvent Ev(RecordedEvent::Type t) {
  RecordedEvent e;
  e.type = t;
  return e;
}

size_t RecordedDocument::PageCount() const {
  return (size_t)std::count_if(events.begin(), events.end(),
                               [](const RecordedEvent& e) { return e.type == RecordedEvent::EndPage; });
}

std::vector<RecordedDocument> RecordedDocuments() {
  std::lock_guard<std::mutex> lock(DevMu());
  return Docs();
}

void ClearRecordedDocuments() {
  std::lock_guard<std::mutex> lock(DevMu());
  Docs().clear();
}

RecordingDevice::RecordingDevice(std::u16string printer) : printer_(std::move(printer)) {}
RecordingDevice::~RecordingDevice() = default;

void RecordingDevice::Push(RecordedEvent ev) {
  std::lock_guard<std::mutex> lock(DevMu());
  if (index_ == (size_t)-1 || index_ >= Docs().size()) {
    Docs().push_back(RecordedDocument{printer_, u"", u"", {}});
    index_ = Docs().size() - 1;
  }
  Docs()[index_].events.push_back(std::move(ev));
}

bool RecordingDevice::StartDoc(const std::u16string& docName, const std::u16string& output) {
  {
    std::lock_guard<std::mutex> lock(DevMu());
    Docs().push_back(RecordedDocument{printer_, docName, output, {}});
    index_ = Docs().size() - 1;
  }
  RecordedEvent e = Ev(RecordedEvent::StartDoc);
  Push(e);
  return true;
}

static std::vector<uint8_t> DevmodeBytes(const DEVMODEW* dm) {
  if (!dm) return {};
  return std::vector<uint8_t>((const uint8_t*)dm, (const uint8_t*)dm + dm->dmSize + dm->dmDriverExtra);
}

bool RecordingDevice::StartPage(const DEVMODEW* dm) {
  RecordedEvent e = Ev(RecordedEvent::StartPage);
  e.data = DevmodeBytes(dm);
  Push(std::move(e));
  return true;
}

bool RecordingDevice::EndPage(std::span<const uint8_t> pageEmf, std::span<const EmbeddedPage>) {
  RecordedEvent e = Ev(RecordedEvent::EndPage);
  e.pageEmf.assign(pageEmf.begin(), pageEmf.end());
  Push(std::move(e));
  return true;
}

bool RecordingDevice::EndDoc() {
  Push(Ev(RecordedEvent::EndDoc));
  return true;
}

void RecordingDevice::AbortDoc() { Push(Ev(RecordedEvent::AbortDoc)); }

bool RecordingDevice::ResetDC(const DEVMODEW* dm) {
  RecordedEvent e = Ev(RecordedEvent::ResetDC);
  e.data = DevmodeBytes(dm);
  Push(std::move(e));
  return true;
}

int RecordingDevice::Escape(int code, const void* in, int inSize, void*, int outSize) {
  RecordedEvent e = Ev(RecordedEvent::Escape);
  e.escape = code;
  if (in && inSize > 0) e.data.assign((const uint8_t*)in, (const uint8_t*)in + inSize);
  e.outSize = outSize;
  Push(std::move(e));
  if (code == QUERYESCSUPPORT) {
    if (!in || inSize < 4) return 0;
    DWORD asked;
    memcpy(&asked, in, 4);
    return asked == QUERYESCSUPPORT || asked == PASSTHROUGH ? 1 : 0;
  }
  // Kept, but there is no driver to answer: escapes that want an answer are
  // not supported.
  return outSize > 0 ? 0 : 1;
}

}  // namespace cvx::gdi
