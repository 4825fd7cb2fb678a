// EMF spool files: reading a job's pages back, the print processor's spool
// functions on them, and submitting metafiles as a job.
#include "platform/gdi/emfspool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include <uemf.h>

#include "platform/base/error.h"
#if __has_include("platform/base/module.h")
#include "platform/base/module.h"
#define CVX_GDI_HAS_MODULES 1
#endif
#include "platform/base/paths.h"
#include "platform/base/bytes.h"
#include "platform/gdi/emf_record.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/spoolwriter.h"
#include "platform/gdi/printsession.h"
#include "platform/gfx/metafile.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/winspool.h"

namespace cvx::gdi {

// ------------------------------------------------------------ reader
namespace {

// Where a spool file's bytes come from: bytes in memory, or an open file
// read only where the reader looks (record heads, DEVMODEs, page headers),
// so that a job's pages are never all in memory at once.
struct SpoolBytes {
  const uint8_t* memory = nullptr;
  int fd = -1;
  size_t size = 0;
  // `count` bytes at `at`, within size; false when they cannot be read.
  bool Read(size_t at, size_t count, uint8_t* to) const {
    if (at > size || count > size - at) return false;
    if (memory) {
      if (count) memcpy(to, memory + at, count);
      return true;
    }
    while (count > 0) {
      ssize_t n = pread(fd, to, count, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      to += n;
      at += static_cast<size_t>(n);
      count -= static_cast<size_t>(n);
    }
    return true;
  }
};

// The largest DEVMODE a record can hold: a public part of at most 4096
// bytes and a driver part of at most 65535 (CopyDevmodeBytes).
constexpr size_t kDevmodeMost = 4096 + 0xFFFF;
// A metafile's fixed header: its type, size, ..., nBytes at 48.
constexpr size_t kEmfHeaderMin = 88;

bool ParseSpoolHeader(const SpoolBytes& src, SpoolFile* f, size_t* firstRecord, std::string* why) {
  auto fail = [&](const char* m) {
    if (why) *why = m;
    return false;
  };
  uint8_t head[16];
  if (src.size < 16 || !src.Read(0, 16, head)) return fail("the spool file is too short for its header");
  if (base::LoadLe32(head) != EMF_SPOOL_VERSION) return fail("the spool file has an unknown version");
  uint32_t hs = base::LoadLe32(head + 4);
  if (hs < 16 || hs > src.size || hs % 4) return fail("the spool file header has a bad size");
  std::vector<uint8_t> header(hs);
  if (!src.Read(0, hs, header.data())) return fail("the spool file header cannot be read");
  const uint8_t* d = header.data();
  auto name = [&](uint32_t off, std::u16string* s) {
    if (!off) return true;
    if (off < 16 || off >= hs) return false;
    for (size_t p = off; p + 1 < hs; p += 2) {
      char16_t c;
      memcpy(&c, d + p, 2);
      if (!c) return true;
      s->push_back(c);
    }
    return false;
  };
  if (!name(base::LoadLe32(d + 8), &f->docName) || !name(base::LoadLe32(d + 12), &f->output))
    return fail("the spool file header names run past the header");
  *firstRecord = hs;
  return true;
}

// Reads the records from *off on into `more` (its DEVMODE indexes count on
// from `devmodesBefore`; *current is the index of the DEVMODE in force).
// With `growing` a last record cut short ends the records read so far;
// *off is then where it starts.
bool ParseSpoolRecords(const SpoolBytes& src, size_t* off, int* current, size_t pagesBefore, size_t devmodesBefore,
                       SpoolFile* more, std::string* why, bool growing) {
  auto fail = [&](const std::string& m) {
    if (why) *why = m;
    return false;
  };
  const size_t n = src.size;
  std::vector<uint8_t> body;
  while (*off < n) {
    const size_t at = *off;
    uint8_t head[8];
    if (n - at < 8 || !src.Read(at, 8, head) || base::LoadLe32(head + 4) > n - at - 8) {
      if (growing) break;  // the writer is still at it
      return fail(n - at < 8 ? "the spool file ends inside a record header"
                             : "a spool file record runs past the end of the file");
    }
    uint32_t type = base::LoadLe32(head), size = base::LoadLe32(head + 4);
    switch (type) {
      case EMRI_DEVMODE: {
        body.resize(std::min<size_t>(size, kDevmodeMost));
        std::vector<uint8_t> dm;
        if (!src.Read(at + 8, body.size(), body.data()) || !CopyDevmodeBytes(body.data(), body.size(), &dm))
          return fail("a DEVMODE record of the spool file is damaged");
        more->devmodes.push_back(std::move(dm));
        *current = static_cast<int>(devmodesBefore + more->devmodes.size() - 1);
        break;
      }
      case EMRI_METAFILE:
      case EMRI_METAFILE_DATA:
      case EMRI_FORM_METAFILE:
      case EMRI_BW_METAFILE:
      case EMRI_BW_FORM_METAFILE: {
        // The page's header is read and checked here; its records when it is played.
        const std::string page = "page " + std::to_string(pagesBefore + more->pages.size() + 1) + ": ";
        uint8_t first[8] = {};
        size_t hs = size >= 8 && src.Read(at + 8, 8, first) ? base::LoadLe32(first + 4) : 0;
        body.resize(hs >= kEmfHeaderMin && hs <= size ? hs : std::min<size_t>(size, kEmfHeaderMin));
        std::string w;
        gfx::MetaReader reader;
        if (!src.Read(at + 8, body.size(), body.data()))
          return fail(page + "the metafile header cannot be read");
        if (!reader.Open(body.data(), body.size(), &w)) return fail(page + w);
        SpoolFile::Page p;
        p.offset = at + 8;
        // the metafile's own byte count (nBytes) bounds the page within its record
        const uint32_t nBytes = base::LoadLe32(body.data() + 48);
        p.size = nBytes >= kEmfHeaderMin && nBytes <= size ? nBytes : size;
        p.type = (type == EMRI_FORM_METAFILE || type == EMRI_BW_FORM_METAFILE) ? EMF_PP_FORM : EMF_PP_NORMAL;
        p.devmode = *current;
        more->pages.push_back(p);
        break;
      }
      default: break;  // fonts, extension records: not needed to play
    }
    *off = at + 8 + static_cast<size_t>(size);
  }
  return true;
}

bool ParseSpool(const SpoolBytes& src, SpoolFile* out, size_t* end, std::string* why, bool growing) {
  SpoolFile f;
  size_t off = 0;
  int current = -1;
  if (!ParseSpoolHeader(src, &f, &off, why) || !ParseSpoolRecords(src, &off, &current, 0, 0, &f, why, growing))
    return false;
  if (end) *end = off;
  *out = std::move(f);
  return true;
}

}  // namespace

bool ParseSpoolFile(const std::vector<uint8_t>& bytes, SpoolFile* out, std::string* why, bool growing) {
  SpoolBytes src;
  src.memory = bytes.data();
  src.size = bytes.size();
  return ParseSpool(src, out, nullptr, why, growing);
}

bool CheckEmfFile(const std::vector<uint8_t>& bytes, std::string* why) {
  return gfx::MetaReader::Check(bytes.data(), bytes.size(), why);
}

// ------------------------------------------------------------ spool handles
namespace {

struct SpoolHandle {
  std::u16string printer;
  DWORD jobId = 0;
  std::string path;
  int fd = -1;           // the spool file, read where needed
  size_t scanned = 0;    // where the records not read yet start
  int current = -1;      // the DEVMODE in force at `scanned`
  SpoolFile file;
  std::vector<uint8_t> jobDevmode;
  std::shared_ptr<DC> dc;
  bool complete = false;  // read whole after the job was written to its end
  bool cancelled = false;  // the job went while it was being written
  // The page last read for playing (0: none): played again (copies, a
  // sheet of several pages) it is not read again.
  size_t cachedPage = 0;
  // read into as it is, never cleared first; shared with the device while
  // it holds the page whole (EmbeddedPage)
  std::shared_ptr<base::ByteBuffer> pageBytes;

  SpoolHandle() = default;
  SpoolHandle(const SpoolHandle&) = delete;
  SpoolHandle& operator=(const SpoolHandle&) = delete;
  ~SpoolHandle() {
    if (fd >= 0) close(fd);
  }
  SpoolBytes Bytes() const {
    SpoolBytes src;
    src.fd = fd;
    struct stat st {};
    src.size = fd >= 0 && fstat(fd, &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
    return src;
  }
  // Reads the records written since the last look; false with *why for a
  // damaged file (what was read before stays).
  bool Scan(bool growing, std::string* why) {
    SpoolFile more;
    size_t off = scanned;
    int cur = current;
    if (!ParseSpoolRecords(Bytes(), &off, &cur, file.pages.size(), file.devmodes.size(), &more, why, growing))
      return false;
    // DEVMODE records already handed out stay where they are (a print
    // processor keeps and edits them in place): they are only added to.
    for (auto& dm : more.devmodes) file.devmodes.push_back(std::move(dm));
    file.pages.insert(file.pages.end(), more.pages.begin(), more.pages.end());
    scanned = off;
    current = cur;
    return true;
  }
};

std::mutex& HMu() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<uintptr_t, std::shared_ptr<SpoolHandle>>& Handles() {
  static auto* m = new std::map<uintptr_t, std::shared_ptr<SpoolHandle>>;
  return *m;
}

std::shared_ptr<SpoolHandle> Find(HANDLE h) {
  std::lock_guard<std::mutex> lock(HMu());
  auto it = Handles().find((uintptr_t)h);
  if (it == Handles().end()) {
    SetError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

// "<printer>, Job <n>"
DWORD JobFromDataName(const std::u16string& s) {
  size_t at = s.rfind(u", Job ");
  if (at == std::u16string::npos) return 0;
  DWORD v = 0;
  size_t i = at + 6;
  if (i >= s.size()) return 0;
  for (; i < s.size(); ++i) {
    if (s[i] < u'0' || s[i] > u'9') return 0;
    v = v * 10 + (DWORD)(s[i] - u'0');
  }
  return v;
}

// Reads what was added to the file while the job is still being written,
// waiting for the writer as long as it is at it: a page is there once its
// records are whole. Gives up once the job is complete (ERROR_NO_MORE_ITEMS)
// or cancelled, deleted or given up by its writer meanwhile
// (ERROR_PRINT_CANCELLED); false with that error.
bool Refresh(SpoolHandle& h, DWORD wantPage) {
  cvx::spooler::JobChangeWait changes(h.jobId);
  for (;;) {
    if (h.file.pages.size() >= wantPage) return true;
    if (h.cancelled || h.complete) {
      SetError(h.cancelled ? ERROR_PRINT_CANCELLED : ERROR_NO_MORE_ITEMS);
      return false;
    }
    cvx::spooler::JobInfo info;
    const bool found = cvx::spooler::GetJobInfo(h.jobId, &info);
    if (!found || (info.status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED))) {
      h.cancelled = true;
      continue;
    }
    // A damaged file plays the pages read before it.
    if (!h.Scan(info.open, nullptr) || !info.open) h.complete = true;
    if (h.file.pages.size() >= wantPage || h.complete) continue;
    // The writer's next page, or its end, wakes us.
    changes.Wait(1000);
  }
}

// The bytes of page `index` (from 0), read from the file; null when they
// cannot be read.
std::shared_ptr<const base::ByteBuffer> PageBytes(SpoolHandle& h, size_t index) {
  if (h.cachedPage == index + 1) return h.pageBytes;
  const SpoolFile::Page& p = h.file.pages[index];
  h.cachedPage = 0;
  // a page the device still holds is not read over
  if (!h.pageBytes || h.pageBytes.use_count() > 1) h.pageBytes = std::make_shared<base::ByteBuffer>();
  h.pageBytes->reserve(p.size);
  base::MapInForWriting(h.pageBytes->data(), p.size);
  h.pageBytes->resize(p.size);
  if (!h.Bytes().Read(p.offset, p.size, h.pageBytes->data())) return nullptr;
  h.cachedPage = index + 1;
  return h.pageBytes;
}

const DEVMODEW* PageDevmode(const SpoolHandle& h, size_t index) {
  int dm = h.file.pages[index].devmode;
  if (dm >= 0) return (const DEVMODEW*)h.file.devmodes[(size_t)dm].data();
  return h.jobDevmode.empty() ? nullptr : (const DEVMODEW*)h.jobDevmode.data();
}

}  // namespace

// ------------------------------------------------------------ submitting
bool FitPictureToArea(std::vector<uint8_t>* emf, double width, double height) {
  // ENHMETAHEADER: the frame (rclFrame, hundredths of a millimetre) at 24
  if (!emf || emf->size() < 40 || !(width > 0) || !(height > 0)) return false;
  uint8_t* frame = emf->data() + 24;
  double l = (int32_t)base::LoadLe32(frame), t = (int32_t)base::LoadLe32(frame + 4);
  double r = (int32_t)base::LoadLe32(frame + 8), b = (int32_t)base::LoadLe32(frame + 12);
  double fw = r - l, fh = b - t;
  if (fw <= 0 || fh <= 0) return false;
  double want = width / height;
  if (fw / fh < want) {
    double grow = (fh * want - fw) / 2;
    l -= grow, r += grow;
  } else {
    double grow = (fw / want - fh) / 2;
    t -= grow, b += grow;
  }
  double v[4] = {std::floor(l), std::floor(t), std::ceil(r), std::ceil(b)};
  for (double x : v)
    if (x < INT32_MIN || x > INT32_MAX) return false;
  for (int i = 0; i < 4; ++i) base::StoreLe32(frame + 4 * i, (uint32_t)(int32_t)v[i]);
  return true;
}

namespace {

// Reads `count` bytes at the file's current position; false with errno set.
bool ReadBytes(int fd, uint8_t* to, size_t count) {
  while (count > 0) {
    ssize_t n = read(fd, to, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    to += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// A metafile to print, read as far as its header says it goes: the header
// is read and checked first, so that a file that is no metafile is refused
// before the rest of it is read. False with a one-line reason that names
// the file.
bool ReadMetafileFile(const std::string& file, std::vector<uint8_t>* out, std::string* why) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = file + ": cannot be read: " + strerror(errno);
    return false;
  }
  struct stat st {};
  std::string reason;
  std::vector<uint8_t> bytes;
  if (fstat(fd, &st) != 0) {
    reason = std::string("cannot be read: ") + strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    reason = "is a folder, not a metafile";
  } else if (!S_ISREG(st.st_mode)) {
    reason = "is not a file";
  } else {
    // The fixed part of the header holds the metafile's own byte count.
    const size_t size = static_cast<size_t>(st.st_size);
    bytes.resize(std::min<size_t>(size, 256));
    gfx::MetaReader header;
    if (!ReadBytes(fd, bytes.data(), bytes.size())) {
      reason = std::string("cannot be read: ") + strerror(errno);
    } else if (!header.Open(bytes.data(), bytes.size(), &reason)) {
      reason = "not an enhanced metafile (" + reason + ")";
    } else {
      const uint32_t total = base::LoadLe32(bytes.data() + 48);
      if (total < 88 || total > size) {
        reason = "not an enhanced metafile (its header gives " + std::to_string(total) + " bytes, the file has " +
                 std::to_string(size) + ")";
      } else if (total <= bytes.size()) {
        bytes.resize(total);
      } else {
        const size_t head = bytes.size();
        bytes.reserve(total);
        base::MapInForWriting(bytes.data() + head, total - head);
        bytes.resize(total);
        if (!ReadBytes(fd, bytes.data() + head, total - head))
          reason = std::string("cannot be read: ") + strerror(errno);
      }
    }
  }
  close(fd);
  if (!reason.empty()) {
    *why = file + ": " + reason;
    return false;
  }
  *out = std::move(bytes);
  return true;
}

}  // namespace

bool ReadEmfPageFile(const std::string& file, std::vector<uint8_t>* bytes, std::string* why) {
  std::string reason;
  if (!ReadMetafileFile(file, bytes, &reason)) {
    if (why) *why = reason;
    return false;
  }
  if (!CheckEmfFile(*bytes, &reason)) {
    if (why) *why = file + ": not an enhanced metafile (" + reason + ")";
    return false;
  }
  return true;
}

HENHMETAFILE AdoptEnhMetaFileBits(std::vector<uint8_t>* bytes) {
  std::string why;
  if (!bytes || !ValidateEmf(bytes->data(), bytes->size(), &why)) {
    SetError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return MakeEmf(std::move(*bytes));
}

bool ReadEmfPageFiles(const std::vector<std::string>& files, std::vector<uint8_t>* first, std::string* why) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < files.size(); ++i)
    if (!ReadEmfPageFile(files[i], i == 0 ? first : &bytes, why)) return false;
  return true;
}

DWORD SubmitEmfFiles(const std::u16string& printer, const std::vector<std::string>& files,
                     const std::u16string& docName, std::string* why, const std::vector<uint8_t>& jobDevmode,
                     bool fitToPage, const std::u16string& outputFile) {
  // Every file is read and checked before anything is queued; the first is
  // kept for the spool file.
  std::vector<uint8_t> first, bytes;
  if (!ReadEmfPageFiles(files, &first, why)) return 0;
  if (files.empty()) {
    if (why) *why = "no metafile given";
    return 0;
  }
  // the caller's DEVMODE, else the printer's default, for every page
  std::vector<uint8_t> devmode = jobDevmode;
  HANDLE hp = nullptr;
  std::u16string name = printer;
  if (!OpenPrinterW(name.data(), &hp, nullptr)) {
    if (why) *why = "no printer named \"" + std::string(printer.begin(), printer.end()) + "\"";
    return 0;
  }
  LONG need = devmode.empty() ? DocumentPropertiesW(nullptr, hp, name.data(), nullptr, nullptr, 0) : 0;
  if (need > 0 && need < (1 << 20)) {
    devmode.assign((size_t)need, 0);
    if (DocumentPropertiesW(nullptr, hp, name.data(), (PDEVMODEW)devmode.data(), nullptr, DM_OUT_BUFFER) < 0)
      devmode.clear();
  }
  ClosePrinter(hp);
  double fitWidth = 0, fitHeight = 0;
  if (fitToPage) {
    // the printable area in inches, as the job's DEVMODE shapes it
    HDC ic = CreateICW(nullptr, name.c_str(), nullptr,
                       devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devmode.data()));
    if (!ic) {
      if (why) *why = "the printer's page cannot be measured (error " + std::to_string(GetLastError()) + ")";
      return 0;
    }
    double dpiX = GetDeviceCaps(ic, LOGPIXELSX), dpiY = GetDeviceCaps(ic, LOGPIXELSY);
    fitWidth = dpiX > 0 ? GetDeviceCaps(ic, HORZRES) / dpiX : 0;
    fitHeight = dpiY > 0 ? GetDeviceCaps(ic, VERTRES) / dpiY : 0;
    DeleteDC(ic);
  }
  SpoolWriter w;
  DWORD job = w.Open(printer, docName, outputFile, devmode);
  if (!job) {
    if (why) *why = "the job could not be started (error " + std::to_string(GetLastError()) + ")";
    return 0;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    std::vector<uint8_t>& page = i == 0 ? first : bytes;
    // A file changed since it was checked stops the job, as one that
    // could not be read.
    if (i > 0 && !ReadEmfPageFile(files[i], &page, why)) {
      w.Abort();
      return 0;
    }
    if (fitToPage) FitPictureToArea(&page, fitWidth, fitHeight);
    if (!w.AddPage(page, devmode)) {
      w.Abort();
      if (why) *why = "the spool file could not be written";
      return 0;
    }
    if (i == 0) first = std::vector<uint8_t>();
  }
  if (!w.Close()) {
    if (why) *why = "the job could not be completed (error " + std::to_string(GetLastError()) + ")";
    return 0;
  }
  return job;
}

// ------------------------------------------------------------ playing pages
namespace {

std::atomic<bool> g_recordSpooledPages{false};

// Whether a spooled page goes to the device whole (EmbeddedPage) rather
// than played into the DC and recorded into its page again: a device that
// takes such pages, the page's frame placed on the device's pixels as they
// are (no world or page transform, a frame map that is the identity to the
// precision a recorded transform keeps), no clip, no path, no saved state,
// and a page whose records are whole.
bool HandsOverWhole(const DC& dc, const base::ByteBuffer& page, const RECT* doc, bool clipped) {
  const PrinterSession* s = dc.printer.get();
  if (g_recordSpooledPages || !s || !s->direct || !s->device || !s->device->TakesEmbeddedPages() || !dc.rec) return false;
  if (clipped || dc.playDepth || dc.st.clip || dc.metaClip || !dc.saved.empty() || dc.pathOpen) return false;
  if (!dc.st.world.Then(dc.PageMat()).Then(dc.base).IsIdentity()) return false;
  gfx::MetaReader reader;
  if (!reader.Open(page.data(), page.size(), nullptr)) return false;
  const XFORM m = XformFromMat(FrameMap(page.data(), doc));
  if (m.eM11 != 1 || m.eM12 != 0 || m.eM21 != 0 || m.eM22 != 1 || m.eDx != 0 || m.eDy != 0) return false;
  gfx::MetaRecord rec;
  while (reader.Next(&rec)) {
  }
  return !reader.Failed();
}

// The frame a print processor asks for around a page it plays.
void DrawBorder(HDC hdc, const RECT* border) {
  if (!border || border->right <= border->left || border->bottom <= border->top) return;
  HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(BLACK_PEN));
  HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
  Rectangle(hdc, border->left, border->top, border->right, border->bottom);
  SelectObject(hdc, oldPen);
  SelectObject(hdc, oldBrush);
}

}  // namespace

void RecordSpooledPagesAgain(bool on) { g_recordSpooledPages = on; }

}  // namespace cvx::gdi

using namespace cvx::gdi;

extern "C" {

HANDLE WINAPI GdiGetSpoolFileHandle(LPWSTR printer, LPDEVMODEW devmode, LPWSTR docName) {
  if (!printer || !docName) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto h = std::make_shared<SpoolHandle>();
  h->printer = printer;
  std::u16string data = docName;
  h->jobId = JobFromDataName(data);
  cvx::spooler::JobInfo info;
  if (h->jobId) {
    if (!cvx::spooler::GetJobInfo(h->jobId, &info)) {
      SetError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    h->path = info.spoolFile;
    // A job record's DEVMODE that does not hold together is not used.
    if (!CopyDevmodeBytes(info.devmode.data(), info.devmode.size(), &h->jobDevmode)) h->jobDevmode.clear();
  } else {
    h->path = cvx::base::NativePath(data);
  }
  if (devmode && !CopyDevmodeBytes((const uint8_t*)devmode, (size_t)devmode->dmSize + devmode->dmDriverExtra,
                                    &h->jobDevmode)) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  h->fd = open(h->path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (h->fd < 0 || fstat(h->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    SetError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::string why;
  bool growing = h->jobId && info.open;
  if (!ParseSpoolHeader(h->Bytes(), &h->file, &h->scanned, &why) || !h->Scan(growing, &why)) {
    SetError(ERROR_INVALID_DATA);
    return nullptr;
  }
  h->complete = !growing;
  std::lock_guard<std::mutex> lock(HMu());
  static uintptr_t next = 0x5000;
  uintptr_t id = (next += 8);
  Handles()[id] = h;
  return (HANDLE)id;
}

BOOL WINAPI GdiDeleteSpoolFileHandle(HANDLE hs) {
  std::shared_ptr<SpoolHandle> h;
  {
    std::lock_guard<std::mutex> lock(HMu());
    auto it = Handles().find((uintptr_t)hs);
    if (it == Handles().end()) {
      SetError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    h = it->second;
    Handles().erase(it);
  }
  if (h->dc) {
    EndPrinterDC(*h->dc);
    UnregisterObject(h->dc->handle);
  }
  return TRUE;
}

DWORD WINAPI GdiGetPageCount(HANDLE hs) {
  auto h = Find(hs);
  if (!h) return 0;
  // the count once the job is complete
  if (!Refresh(*h, (DWORD)-1) && h->cancelled) return 0;
  return (DWORD)h->file.pages.size();
}

HDC WINAPI GdiGetDC(HANDLE hs) {
  auto h = Find(hs);
  if (!h) return nullptr;
  if (!h->dc) {
    const DEVMODEW* dm = h->jobDevmode.empty() ? nullptr : (const DEVMODEW*)h->jobDevmode.data();
    if (!h->file.pages.empty() && !dm) dm = PageDevmode(*h, 0);
    h->dc = CreateDirectPrinterDC(h->printer, dm);
    if (!h->dc) {
      SetError(ERROR_INVALID_PRINTER_NAME);
      return nullptr;
    }
  }
  return (HDC)h->dc->handle;
}

HANDLE WINAPI GdiGetPageHandle(HANDLE hs, DWORD page, LPDWORD type) {
  auto h = Find(hs);
  if (!h) return nullptr;
  if (page == 0) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!Refresh(*h, page)) return nullptr;
  if (type) *type = h->file.pages[page - 1].type;
  return (HANDLE)(uintptr_t)page;
}

BOOL WINAPI GdiStartDocEMF(HANDLE hs, DOCINFOW* info) {
  auto h = Find(hs);
  if (!h) return FALSE;
  HDC dc = GdiGetDC(hs);
  if (!dc) return FALSE;
  DOCINFOW di{sizeof(DOCINFOW), nullptr, nullptr, nullptr, 0};
  std::u16string doc = h->file.docName, out = h->file.output;
  if (info) di = *info;
  if (!di.lpszDocName) di.lpszDocName = doc.c_str();
  if (!di.lpszOutput && !out.empty()) di.lpszOutput = out.c_str();
  return StartDocW(dc, &di) > 0;
}

BOOL WINAPI GdiStartPageEMF(HANDLE hs) {
  auto h = Find(hs);
  if (!h || !h->dc) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return StartPage((HDC)h->dc->handle) > 0;
}

BOOL WINAPI GdiPlayPageEMF(HANDLE hs, HANDLE page, RECT* doc, RECT* border, RECT* clip) {
  auto h = Find(hs);
  if (!h || !h->dc) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  uintptr_t n = (uintptr_t)page;
  if (n == 0 || n > h->file.pages.size() || !doc || doc->right <= doc->left || doc->bottom <= doc->top) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HDC hdc = (HDC)h->dc->handle;
  DC& dc = *h->dc;
  bool haveClip = clip && clip->right > clip->left && clip->bottom > clip->top;
  const std::shared_ptr<const cvx::base::ByteBuffer> bytes = PageBytes(*h, n - 1);
  if (bytes && HandsOverWhole(dc, *bytes, doc, haveClip)) {
    // the device plays it before whatever is drawn on the page next
    dc.printer->embedded.push_back(EmbeddedPage{dc.rec->Records() + 1, bytes});
    DrawBorder(hdc, border);
    return TRUE;
  }
  bool hadClip = dc.st.clip.has_value();
  Rgn savedClip = hadClip ? *dc.st.clip : Rgn{};
  if (haveClip) {
    if (dc.rec) dc.rec->Add0(U_EMR_SAVEDC);
    // The clip is in device pixels (a clip region), whatever world
    // transform places the document rectangle.
    HRGN region = CreateRectRgn(clip->left, clip->top, clip->right, clip->bottom);
    ExtSelectClipRgn(hdc, region, RGN_AND);
    DeleteObject(region);
  }
  std::string why;
  bool ok = bytes && PlayEmfBytes(dc, hdc, bytes->data(), bytes->size(), doc, nullptr, &why);
  if (haveClip) {
    if (hadClip)
      dc.st.clip = savedClip;
    else
      dc.st.clip.reset();
    if (dc.rec) dc.rec->AddU32(U_EMR_RESTOREDC, (uint32_t)-1);
  }
  DrawBorder(hdc, border);
  if (!ok) SetError(ERROR_INVALID_DATA);
  return ok;
}

BOOL WINAPI GdiEndPageEMF(HANDLE hs, DWORD) {
  auto h = Find(hs);
  if (!h || !h->dc) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return EndPage((HDC)h->dc->handle) > 0;
}

BOOL WINAPI GdiEndDocEMF(HANDLE hs) {
  auto h = Find(hs);
  if (!h || !h->dc) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return EndDoc((HDC)h->dc->handle) > 0;
}

BOOL WINAPI GdiGetDevmodeForPage(HANDLE hs, DWORD page, PDEVMODEW* cur, PDEVMODEW* last) {
  auto h = Find(hs);
  if (!h) return FALSE;
  if (page == 0 || !cur) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!Refresh(*h, page)) return FALSE;
  *cur = (PDEVMODEW)PageDevmode(*h, page - 1);
  if (last) *last = page > 1 ? (PDEVMODEW)PageDevmode(*h, page - 2) : nullptr;
  if (!*cur) {
    SetError(ERROR_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI GdiResetDCEMF(HANDLE hs, PDEVMODEW dm) {
  auto h = Find(hs);
  if (!h) return FALSE;
  HDC dc = GdiGetDC(hs);
  if (!dc) return FALSE;
  return ResetDCW(dc, dm) != nullptr;
}

BOOL WINAPI GetJobAttributes(LPWSTR printer, LPDEVMODEW dm, PATTRIBUTE_INFO_3 out) {
  if (!printer || !out) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The caller's DEVMODE is read through a full-size copy: an older, shorter
  // one has no copies or resolution fields.
  std::vector<uint8_t> full;
  if (dm && !CopyDevmodeBytes((const uint8_t*)dm, (size_t)dm->dmSize + dm->dmDriverExtra, &full)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DEVMODEW* d = dm ? (const DEVMODEW*)full.data() : nullptr;
  HANDLE hp = nullptr;
  if (!OpenPrinterW(printer, &hp, nullptr)) {
    SetError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  ATTRIBUTE_INFO_3 a{};
  DWORD copies = d && (d->dmFields & DM_COPIES) && d->dmCopies > 0 ? (DWORD)d->dmCopies : 1;
  a.dwJobNumberOfPagesPerSide = 1;
  a.dwDrvNumberOfPagesPerSide = 1;
  a.dwNupBorderFlags = BORDER_PRINT;
  a.dwJobPageOrderFlags = NORMAL_PRINT;
  a.dwDrvPageOrderFlags = NORMAL_PRINT;
  a.dwJobNumberOfCopies = copies;
  a.dwDrvNumberOfCopies = copies;
  a.dwColorOptimization = NO_COLOR_OPTIMIZATION;
  a.dmPrintQuality = d && (d->dmFields & DM_PRINTQUALITY) ? d->dmPrintQuality : 0;
  a.dmYResolution = d && (d->dmFields & DM_YRESOLUTION) ? d->dmYResolution : 0;
  // The driver's own answer, when its UI module gives one.
#ifdef CVX_GDI_HAS_MODULES
  std::vector<uint8_t> buf(4096, 0);
  DWORD need = 0;
  if (GetPrinterDriverW(hp, nullptr, 2, buf.data(), (DWORD)buf.size(), &need) ||
      (need > buf.size() && need < (1u << 20) && (buf.assign(need, 0), GetPrinterDriverW(hp, nullptr, 2, buf.data(), need, &need)))) {
    auto* di = (DRIVER_INFO_2W*)buf.data();
    if (di->pConfigFile && *di->pConfigFile) {
      HMODULE m = LoadLibraryExW(di->pConfigFile, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
      if (m) {
        auto fn = reinterpret_cast<PFN_DrvQueryJobAttributes>(
            reinterpret_cast<void (*)(void)>(GetProcAddress(m, "DrvQueryJobAttributes")));
        if (fn) {
          // The driver gets the full-size copy, never the caller's shorter record.
          LPDEVMODEW wide = dm ? (LPDEVMODEW)full.data() : nullptr;
          ATTRIBUTE_INFO_3 d = a;
          if (fn(hp, wide, 3, (LPBYTE)&d)) {
            a = d;
          } else {
            ATTRIBUTE_INFO_3 d1 = a;
            if (fn(hp, wide, 2, (LPBYTE)&d1) || fn(hp, wide, 1, (LPBYTE)&d1)) {
              short q = a.dmPrintQuality, y = a.dmYResolution;
              a = d1;
              a.dmPrintQuality = q;
              a.dmYResolution = y;
            }
          }
        }
        FreeLibrary(m);
      }
    }
  }
#endif
  ClosePrinter(hp);
  if (!a.dwJobNumberOfCopies) a.dwJobNumberOfCopies = 1;
  if (!a.dwJobNumberOfPagesPerSide) a.dwJobNumberOfPagesPerSide = 1;
  if (!a.dwDrvNumberOfPagesPerSide) a.dwDrvNumberOfPagesPerSide = 1;
  *out = a;
  return TRUE;
}

}  // extern "C"
