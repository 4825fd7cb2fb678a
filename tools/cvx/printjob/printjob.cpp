// Printing a document: the job's DEVMODE, the job, the wait while it is
// despooled, and where its stream went (print.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "common/cvcommon.h"
#include "common/previewparams.h"
#include "platform/base/codepage.h"
#include "platform/base/memory.h"
#include "platform/base/paths.h"
#include "platform/gdi/emfspool.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/description.h"
#include "platform/unidrv/selection.h"
#include "platform/testing.h"
#include "platform/user/commctrl.h"
#include "platform/user/winuser.h"
#include "tools/cvx/print.h"
#include "tools/cvx/printjob/joboptions.h"
#include "tools/cvx/printjob/settings_rules.h"
#include "tools/cvx/printjob/textdata.h"

namespace cvx::tool {
namespace {

using cvx::unidrv::PrinterDescription;

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class PrinterHandle {
 public:
  PrinterHandle() = default;
  ~PrinterHandle() {
    if (h_) ClosePrinter(h_);
  }
  PrinterHandle(const PrinterHandle&) = delete;
  PrinterHandle& operator=(const PrinterHandle&) = delete;
  // False with *error for a printer that cannot be opened.
  bool Open(const std::string& name, std::string* error) {
    // "" would open the print server, which has no driver to print with
    if (name.empty()) {
      *error = "the printer name is empty";
      return false;
    }
    std::u16string wide = cvx::base::Utf8ToWide(name);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (OpenPrinterW(wide.data(), &h_, &defaults)) return true;
    h_ = nullptr;
    DWORD e = GetLastError();
    *error = e == ERROR_INVALID_PRINTER_NAME ? "unknown printer \"" + name + "\""
                                             : "cannot open printer \"" + name + "\" (error " + std::to_string(e) + ")";
    return false;
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

std::unique_ptr<PrinterDescription> Describe(HANDLE h, std::string* error) {
  DWORD need = 0;
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &need);
  std::vector<BYTE> buf(need ? need : 1);
  if (!need || !GetPrinterDriverW(h, nullptr, 3, buf.data(), need, &need)) {
    *error = "cannot read the printer's driver (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  const auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
  if (!info->pDataFile) {
    *error = "the printer's driver has no printer description";
    return nullptr;
  }
  auto loaded = PrinterDescription::Load(cvx::base::NativePath(info->pDataFile));
  if (!loaded) {
    *error = "cannot read the printer description: " + loaded.error.ToString();
    return nullptr;
  }
  return std::move(loaded.description);
}

// Where the printer's stream goes: the native path of a file port, else the
// port's name.
std::string PortTarget(HANDLE h) {
  DWORD need = 0;
  GetPrinterW(h, 2, nullptr, 0, &need);
  std::vector<BYTE> buf(need ? need : 1);
  if (!need || !GetPrinterW(h, 2, buf.data(), need, &need)) return {};
  const WCHAR* port = reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pPortName;
  if (!port) return {};
  std::u16string p = port;
  bool file = (p.size() > 2 && p[1] == u':' && (p[2] == u'\\' || p[2] == u'/')) || (!p.empty() && p[0] == u'/');
  return file ? cvx::base::NativePath(p) : cvx::base::WideToUtf8(p);
}

// A document's bytes; false with a one-line reason naming the file.
bool ReadFile(const std::string& path, std::string* out, std::string* why) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = path + ": cannot be read: " + strerror(errno);
    return false;
  }
  struct stat st {};
  std::string reason;
  if (fstat(fd, &st) != 0) reason = std::string("cannot be read: ") + strerror(errno);
  else if (S_ISDIR(st.st_mode)) reason = "is a folder, not a document";
  out->clear();
  char buf[65536];
  while (reason.empty()) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) reason = std::string("cannot be read: ") + strerror(errno);
    if (n <= 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (reason.empty()) return true;
  *why = path + ": " + reason;
  return false;
}

// A RAW or TEXT job: the file's bytes as the job's data. The job id, or 0
// with *error.
DWORD SubmitData(const std::string& printer, const std::string& file, const std::u16string& document,
                 const std::u16string& outputFile, const char16_t* datatype, std::vector<uint8_t> devmode,
                 std::string* error, std::string* note) {
  std::string data;
  if (!ReadFile(file, &data, error)) return 0;
  if (std::u16string_view(datatype) == u"TEXT") {
    if (std::string why = NotTextReason(data); !why.empty()) {
      *error = file + " is not plain text: " + why;
      return 0;
    }
    size_t replaced = 0;
    data = TextInCodePage(data, &replaced);
    if (replaced)
      *note = std::to_string(replaced) + (replaced == 1 ? " character" : " characters") +
              " of the text that the printer's code page (Windows-1252) cannot hold printed as '?'";
  }
  std::u16string name = cvx::base::Utf8ToWide(printer), type = datatype, doc = document;
  PRINTER_DEFAULTSW defaults{type.data(), reinterpret_cast<DEVMODEW*>(devmode.data()), PRINTER_ACCESS_USE};
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.data(), &h, &defaults)) {
    *error = "cannot open printer \"" + printer + "\" (error " + std::to_string(GetLastError()) + ")";
    return 0;
  }
  std::u16string output = outputFile;
  DOC_INFO_1W info{doc.data(), output.empty() ? nullptr : output.data(), type.data()};
  DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
  bool ok = job != 0;
  DWORD written = 0;
  ok = ok && StartPagePrinter(h) && WritePrinter(h, data.data(), static_cast<DWORD>(data.size()), &written) &&
       written == data.size() && EndPagePrinter(h);
  if (job && !ok) AbortPrinter(h);
  if (ok && !EndDocPrinter(h)) ok = false;
  DWORD e = GetLastError();
  ClosePrinter(h);
  if (!ok) {
    *error = "the job could not be " + std::string(job ? "written" : "started") + " (error " + std::to_string(e) + ")";
    return 0;
  }
  return job;
}

// The metafiles of a job, each read and checked; the first one's bytes are
// kept for its page, the others are read again when their turn comes (a
// job's pages are never all in memory). The reading runs on a thread of its
// own from the moment the job is asked for, beside the work on the job's
// DEVMODE, which needs none of it.
class MetafilesRead {
 public:
  explicit MetafilesRead(std::vector<std::string> files) : files_(std::move(files)) {
    try {
      thread_ = std::thread([this] { Read(); });
    } catch (const std::system_error&) {
      Read();  // no thread to be had: read here and now
    }
  }
  ~MetafilesRead() { Join(); }
  MetafilesRead(const MetafilesRead&) = delete;
  MetafilesRead& operator=(const MetafilesRead&) = delete;
  // The first file's bytes, or false with the reason of the first file that
  // failed.
  bool Take(std::vector<uint8_t>* first, std::string* error) {
    Join();
    if (!ok_) {
      *error = error_;
      return false;
    }
    *first = std::move(first_);
    return true;
  }

 private:
  void Read() { ok_ = cvx::gdi::ReadEmfPageFiles(files_, &first_, &error_); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  const std::vector<std::string> files_;
  std::vector<uint8_t> first_;
  bool ok_ = false;
  std::string error_;
  std::thread thread_;
};

// Enhanced metafiles printed as an application prints them: a printer DC
// made with the job's DEVMODE, a document started on it, each metafile
// played as one page into the printable area (fitted as a viewer's "fit"
// places a picture), the document ended. The DC records the pages into the
// job's spool file, and the driver hears of the DC, the document and each
// page through its document events, in this process. Every file is read
// and checked before the document starts (`read`): nothing is queued when
// one is not a metafile. The job id, or 0 with a one-line reason.
DWORD PrintMetafiles(const std::u16string& printer, const std::vector<std::string>& files, MetafilesRead& read,
                     const std::u16string& document, const std::vector<uint8_t>& devmode,
                     const std::u16string& outputFile, std::string* error) {
  std::vector<uint8_t> first, bytes;
  if (!read.Take(&first, error)) return 0;
  HDC dc = CreateDCW(nullptr, printer.c_str(), nullptr,
                     devmode.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(devmode.data()));
  if (!dc) {
    *error = "the printer's DC could not be made (error " + std::to_string(GetLastError()) + ")";
    return 0;
  }
  struct DcEnd {
    HDC dc;
    ~DcEnd() { DeleteDC(dc); }
  } dcEnd{dc};
  // The printable area, in the DC's pixels and in inches.
  const int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
  const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  if (width <= 0 || height <= 0 || dpiX <= 0 || dpiY <= 0) {
    *error = "the printer's page cannot be measured";
    return 0;
  }
  const std::u16string doc = document, output = outputFile;
  DOCINFOW info{sizeof(DOCINFOW), doc.c_str(), output.empty() ? nullptr : output.c_str(), nullptr, 0};
  const int job = StartDocW(dc, &info);
  if (job <= 0) {
    const DWORD e = GetLastError();
    *error = e == ERROR_CANCELLED ? std::string("the printer's driver declined the document")
                                  : "the job could not be started (error " + std::to_string(e) + ")";
    return 0;
  }
  auto fail = [&](const std::string& why) {
    AbortDoc(dc);
    *error = why;
    return DWORD(0);
  };
  for (size_t i = 0; i < files.size(); ++i) {
    std::vector<uint8_t>& page = i == 0 ? first : bytes;
    // A file changed since it was checked stops the job, as one that could
    // not be read.
    if (i > 0 && !cvx::gdi::ReadEmfPageFile(files[i], &page, error)) return fail(*error);
    cvx::gdi::FitPictureToArea(&page, double(width) / dpiX, double(height) / dpiY);
    // the metafile takes the file's bytes over (no second copy of the page
    // while it is recorded)
    HENHMETAFILE picture = cvx::gdi::AdoptEnhMetaFileBits(&page);
    if (!picture) return fail(files[i] + ": not an enhanced metafile");
    const RECT area{0, 0, width, height};
    const bool drawn = StartPage(dc) > 0 && PlayEnhMetaFile(dc, picture, &area) && EndPage(dc) > 0;
    const DWORD e = GetLastError();
    DeleteEnhMetaFile(picture);
    if (!drawn) return fail("page " + std::to_string(i + 1) + " could not be printed (error " + std::to_string(e) + ")");
  }
  if (EndDoc(dc) <= 0) {
    *error = "the job could not be completed (error " + std::to_string(GetLastError()) + ")";
    return 0;
  }
  return static_cast<DWORD>(job);
}

struct JobState {
  bool found = false;
  DWORD status = 0;
  DWORD pagesPrinted = 0;
  DWORD totalPages = 0;
  std::string reason;
};

// The job as the queue holds it; not found once it is gone. `buf` keeps the
// record between calls: while the record fits it, it is read in one call
// (the wait for a job's end reads it each time the job changes). A record
// that grew between asking its size and reading it is read again.
JobState ReadJob(HANDLE h, DWORD job, std::vector<BYTE>& buf) {
  JobState s;
  for (;;) {
    DWORD need = 0;
    if (!buf.empty() && GetJobW(h, job, 2, buf.data(), DWORD(buf.size()), &need)) break;
    if (!buf.empty() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return s;
    if (buf.empty()) GetJobW(h, job, 2, nullptr, 0, &need);
    if (!need) return s;
    buf.assign(need, 0);
  }
  const auto* j = reinterpret_cast<JOB_INFO_2W*>(buf.data());
  s.found = true;
  s.status = j->Status;
  s.pagesPrinted = j->PagesPrinted;
  s.totalPages = j->TotalPages;
  if (j->pStatus) s.reason = cvx::base::WideToUtf8(std::u16string_view(j->pStatus));
  return s;
}

}  // namespace

std::vector<uint8_t> JobDevmode(const std::string& printer, const std::vector<PrintOption>& options,
                                const std::function<bool(std::vector<uint8_t>*, std::string*)>& preferences,
                                std::string* error, bool printersOwn) {
  PrinterHandle h;
  if (!h.Open(printer, error)) return {};
  auto d = Describe(h.get(), error);
  if (!d) return {};
  return BuildJobDevmode(h.get(), cvx::base::Utf8ToWide(printer), *d, options, error,
                         JobStorageRequest{{}, {}, {}, preferences}, printersOwn);
}

std::vector<PrintOptionInfo> PrintOptionList(const std::string& printer, std::string* error) {
  PrinterHandle h;
  if (!h.Open(printer, error)) return {};
  auto d = Describe(h.get(), error);
  if (!d) return {};
  // The printer's settings: those of its default DEVMODE (the
  // description's defaults when the printer's own cannot print, so that the
  // help still shows what a job can choose).
  std::string why;
  std::vector<uint8_t> dm = BuildJobDevmode(h.get(), cvx::base::Utf8ToWide(printer), *d, {}, &why);
  cvx::unidrv::Selection settings =
      dm.empty() ? d->DefaultSelection()
                 : cvx::unidrv::SelectionFromDevmode(*d, reinterpret_cast<const DEVMODEW*>(dm.data()), dm.size());
  if (DWORD e = cvx::unidrv::ApplyPrinterSettings(*d, cvx::base::Utf8ToWide(printer), &settings)) {
    *error = "the printer's saved properties cannot be read (error " + std::to_string(e) + ")";
    return {};
  }
  std::vector<PrintOptionInfo> options = JobOptionList(*d, settings, true, ReadQualityGroups(h.get(), *d));
  // what the administrator's configuration locks, a job cannot change
  const std::vector<std::string> locks = AdministratorLocks(h.get());
  for (PrintOptionInfo& o : options)
    if (!LockOn(locks, o.feature).empty()) o.name += " (locked by the administrator)";
  return options;
}

// Answers the preview viewer of a held job as a person at it would: waits
// for its frame to show the pages (or to say they could not be read),
// writes its picture when asked, then presses Print or Cancel.
class PreviewAnswerer {
 public:
  PreviewAnswerer(bool print, std::string picture, bool everySheet)
      : print_(print), everySheet_(everySheet), picture_(std::move(picture)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~PreviewAnswerer() { Finish(); }
  // Stops looking for the viewer; an answer being given is given first (the
  // job can end while the viewer still handles it).
  void Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool Answered() const { return answered_; }
  bool PictureFailed() const { return pictureFailed_; }
  // The sheets stepped through (after Finish): page status and picture.
  const std::vector<std::pair<std::string, std::string>>& Sheets() const { return sheets_; }
  // The zoom the status bar gave with each of them.
  const std::vector<std::string>& Zooms() const { return zooms_; }

 private:
  static bool ClassStarts(HWND h, const std::u16string& prefix) {
    WCHAR name[64] = {};
    GetClassNameW(h, name, 64);
    return std::u16string(name).rfind(prefix, 0) == 0;
  }
  static HWND Viewer() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
          if (!ClassStarts(h, u"Preview_")) return TRUE;
          *reinterpret_cast<HWND*>(p) = h;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  }
  static HWND ChildOf(HWND parent, const std::u16string& prefix) {
    std::pair<std::u16string, HWND> find{prefix, nullptr};
    EnumChildWindows(
        parent,
        [](HWND h, LPARAM p) -> BOOL {
          auto* f = reinterpret_cast<std::pair<std::u16string, HWND>*>(p);
          if (!ClassStarts(h, f->first)) return TRUE;
          f->second = h;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.second;
  }
  void Run() {
    while (!stop_) {
      HWND frame = Viewer();
      if (frame) {
        WCHAR title[300] = {}, status[256] = {};
        GetWindowTextW(frame, title, 300);
        if (HWND bar = ChildOf(frame, u"msctls_statusbar32"))
          SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(status));
        const bool pages = std::u16string(title).find(u" - ") != std::u16string::npos;
        const bool failed = std::u16string(status) == u"The preview pages could not be read.";
        if (pages || failed) {
          // The picture is taken on the viewer's own thread, after what it
          // was told before, with its paints carried out.
          if (!picture_.empty()) pictureFailed_ = !cvx::testing::SaveWindowPicture(frame, picture_);
          const bool compact = ChildOf(frame, u"MastHeadPane_") != nullptr;
          if (everySheet_ && pages) StepThroughSheets(frame, compact);
          const bool print = print_ && pages;
          SendMessageW(frame, WM_COMMAND, compact ? (print ? 1 : 2) : (print ? 38 : 35), 0);
          answered_ = true;
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // The page the viewer says it shows: its status bar's first field (the
  // second gives the zoom).
  static std::string PageStatus(HWND frame, int field = 0) {
    WCHAR status[256] = {};
    if (HWND bar = ChildOf(frame, u"msctls_statusbar32"))
      SendMessageW(bar, SB_GETTEXTW, static_cast<WPARAM>(field), reinterpret_cast<LPARAM>(status));
    return cvx::base::WideToUtf8(status);
  }
  // The picture of the n-th sheet: the first one's name, with "-n" before
  // its extension.
  std::string SheetPicture(int n) const {
    if (n == 1) return picture_;
    const size_t slash = picture_.rfind('/'), dot = picture_.rfind('.');
    const size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : picture_.size();
    return picture_.substr(0, at) + "-" + std::to_string(n) + picture_.substr(at);
  }
  // Next Page until the viewer stays on its page (its status and its
  // picture unchanged); each sheet's status and picture are kept.
  void StepThroughSheets(HWND frame, bool compact) {
    std::string status = PageStatus(frame);
    sheets_.push_back({status, picture_});
    zooms_.push_back(PageStatus(frame, 1));
    std::string shown = cvx::testing::SaveWindowPicture(frame, picture_) ? ReadWhole(picture_) : std::string();
    for (int n = 2; n <= 1000 && !stop_; ++n) {
      SendMessageW(frame, WM_COMMAND, compact ? 5 : 40, 0);  // Next Page
      const std::string path = SheetPicture(n);
      if (!cvx::testing::SaveWindowPicture(frame, path)) {
        pictureFailed_ = true;
        return;
      }
      std::string now = ReadWhole(path), nowStatus = PageStatus(frame);
      if (now == shown && nowStatus == status) {  // the last sheet
        unlink(path.c_str());
        return;
      }
      sheets_.push_back({nowStatus, path});
      zooms_.push_back(PageStatus(frame, 1));
      shown = std::move(now), status = std::move(nowStatus);
    }
  }
  static std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool print_;
  bool everySheet_;
  std::string picture_;
  std::vector<std::pair<std::string, std::string>> sheets_;
  std::vector<std::string> zooms_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> answered_{false};
  std::atomic<bool> pictureFailed_{false};
  std::thread thread_;
};

// Answers the dialogs of a job as a person at them would: the instructions
// to turn the stack over (the dialog of a job printed on both sides by hand
// that waits between its passes), Continue or Cancel, and the job-storage
// notice of a job kept on the printer, OK with "do not show this again"
// ticked or not; each is written as a picture first when asked. Other
// dialogs, and those nobody is asked to answer, are closed, as when nobody
// is there.
class DialogAnswerer {
 public:
  DialogAnswerer(std::string duplex, std::string duplexPicture, std::string storage, std::string storagePicture)
      : duplex_(std::move(duplex)),
        duplexPicture_(std::move(duplexPicture)),
        storage_(std::move(storage)),
        storagePicture_(std::move(storagePicture)) {
    cvx::testing::SetModalScript([this](HWND dialog) { Answer(dialog); });
  }
  ~DialogAnswerer() { cvx::testing::ClearModalScripts(); }
  bool DuplexAnswered() {
    std::lock_guard<std::mutex> lock(mu_);
    return duplexAnswered_;
  }
  // Waits, at most `ms` milliseconds, for the instructions to have been
  // shown and dealt with (a notice that does not hold the job runs on a
  // thread of its own).
  bool WaitForInstructions(int ms) {
    std::unique_lock<std::mutex> lock(mu_);
    return done_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return duplexSeen_; });
  }
  bool DuplexPictureFailed() const { return duplexPictureFailed_; }
  bool StoragePictureFailed() const { return storagePictureFailed_; }
  // Waits, at most `ms` milliseconds, for the job-storage notice to be
  // answered (it runs on a thread of its own); true with the names it showed.
  bool WaitForStorageNotice(int ms, std::string* user, std::string* job) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!done_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return storageAnswered_; })) return false;
    *user = storageUser_;
    *job = storageJob_;
    return true;
  }

 private:
  static std::string Text(HWND dialog, int id) {
    WCHAR text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return cvx::base::WideToUtf8(std::u16string_view(text));
  }
  void Answer(HWND dialog) {
    // The instructions: three step pictures and the Help button.
    const bool instructions = GetDlgItem(dialog, 1005) && GetDlgItem(dialog, 1008) && GetDlgItem(dialog, 1027);
    // The notice: the user and job names and the choice not to see it again.
    const bool notice = GetDlgItem(dialog, 1025) && GetDlgItem(dialog, 1026) && GetDlgItem(dialog, 1017);
    if (instructions && !duplex_.empty()) {
      HWND button = GetDlgItem(dialog, duplex_ == "continue" ? IDOK : IDCANCEL);
      // (the notice that does not hold the job has no Cancel: it is closed)
      const bool answer = button && IsWindowVisible(button) && IsWindowEnabled(button);
      if (answer && !duplexPicture_.empty()) {
        UpdateWindow(dialog);
        duplexPictureFailed_ = !cvx::testing::SaveWindowPicture(dialog, duplexPicture_);
      }
      {
        std::lock_guard<std::mutex> lock(mu_);
        duplexSeen_ = true;
        duplexAnswered_ = answer;
      }
      done_.notify_all();
      if (answer) cvx::testing::ClickWindow(button);
      else PostMessageW(dialog, WM_CLOSE, 0, 0);
      return;
    }
    if (notice && !storage_.empty()) {
      const std::string user = Text(dialog, 1025), job = Text(dialog, 1026);
      if (!storagePicture_.empty()) {
        UpdateWindow(dialog);
        storagePictureFailed_ = !cvx::testing::SaveWindowPicture(dialog, storagePicture_);
      }
      cvx::testing::SetDialogControl(dialog, 1017, storage_ == "never" ? u"1" : u"0");
      cvx::testing::ClickWindow(GetDlgItem(dialog, IDOK));
      // (the click is handled here, on the notice's thread: the choice is
      // stored before the answer counts)
      cvx::testing::PumpMessages();
      std::lock_guard<std::mutex> lock(mu_);
      storageUser_ = user;
      storageJob_ = job;
      storageAnswered_ = true;
      done_.notify_all();
      return;
    }
    PostMessageW(dialog, WM_CLOSE, 0, 0);
  }
  std::string duplex_, duplexPicture_, storage_, storagePicture_;
  std::atomic<bool> duplexPictureFailed_{false};
  std::atomic<bool> storagePictureFailed_{false};
  std::mutex mu_;
  std::condition_variable done_;
  bool duplexSeen_ = false, duplexAnswered_ = false;
  bool storageAnswered_ = false;
  std::string storageUser_, storageJob_;
};

// Whether the document-event module that shows the preview in the user's
// session from Windows version 6 can be loaded from the printer's driver
// directory, as the print-UI host loads it (a module's file is not named as
// the module: only the loader can say whether it is there).
bool HasEventModule(HANDLE h) {
  DWORD needed = 0;
  GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  if (!needed || !GetPrinterDriverW(h, nullptr, 2, info.data(), needed, &needed)) return false;
  const auto* d = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
  if (!d->pDriverPath) return false;
  std::u16string path = d->pDriverPath;
  const size_t slash = path.find_last_of(u"\\/");
  if (slash == std::u16string::npos) return false;
  path = path.substr(0, slash + 1) + CV_PREVIEW_EVENTS_MODULE;
  HMODULE module = LoadLibraryW(path.c_str());
  if (!module) return false;
  FreeLibrary(module);
  return true;
}

PrintResult PrintDocument(const PrintRequest& request) {
  PrintResult result;
  PrinterHandle h;
  if (!h.Open(request.printer, &result.error)) return result;
  if (request.files.empty()) {
    result.error = "no document given";
    return result;
  }
  if (request.kind != DocumentKind::kEmf && request.files.size() != 1) {
    result.error = "a RAW or TEXT job is one file";
    return result;
  }
  std::optional<MetafilesRead> metafiles;
  if (request.kind == DocumentKind::kEmf) metafiles.emplace(request.files);
  const std::u16string printer = cvx::base::Utf8ToWide(request.printer);
  // The job's DEVMODE, its DC and its despooling each ask the driver's UI
  // module: it is loaded once for all of them.
  const cvx::spooler::DriverUiPin driverUi(printer);
  auto d = Describe(h.get(), &result.error);
  if (!d) return result;
  if (request.kind == DocumentKind::kText) {
    result.error = TextJobRefusal(request.options);
    if (!result.error.empty()) return result;
  }
  JobStorageRequest storage{request.storageUser, request.storageJob, request.pin, request.preferences};
  std::vector<uint8_t> devmode = BuildJobDevmode(h.get(), printer, *d, request.options, &result.error, storage);
  if (devmode.empty()) return result;
  if (request.ticket && !request.ticket(&devmode, &result.error)) return result;
  // A job printed on both sides by hand whose instructions do not hold it
  // shows them at its start, as a notice.
  const bool duplexNoticeDue =
      !request.duplexAnswer.empty() && request.kind == DocumentKind::kEmf && ManualDuplexNoticeDue(*d, devmode);
  // A kept job shows the job-storage notice at its start while the user
  // has not turned it off (the per-user choice the notice stores).
  bool noticeDue = false;
  if (RetentionMode(devmode) != 0 && !request.storageAnswer.empty()) {
    BYTE* shown = nullptr;
    DWORD cb = 0;
    noticeDue = CCVCommon::BReadUserPrinterSetting(h.get(), nullptr, u"ShowJobStorageDlg", &shown, &cb) &&
                shown != nullptr && cb >= 1 && shown[0] != 0;
    if (shown) LocalFree(shown);
  }
  result.output = request.outputFile.empty() ? PortTarget(h.get()) : request.outputFile;
  const std::u16string outputFile = cvx::base::Utf8ToWide(request.outputFile);

  const std::u16string document =
      request.document.empty() ? cvx::base::Utf8ToWide(BaseName(request.files.front())) : request.document;
  // With an answer for the preview, the viewer is shown: through the
  // document-event module from Windows version 6, or, where the driver has
  // none, on the print processor's own thread as before version 6.
  std::unique_ptr<PreviewAnswerer> answerer;
  const cvx::testing::OsVersion version = cvx::testing::GetOsVersion();
  bool versionChanged = false;
  if (!request.previewAnswer.empty()) {
    cvx::testing::SetAsyncUIHostHandler(nullptr);
    if (version.major >= 6 && !HasEventModule(h.get())) {
      cvx::testing::SetOsVersion(5, 1, 2600);
      versionChanged = true;
    }
    answerer = std::make_unique<PreviewAnswerer>(request.previewAnswer == "print", request.previewPicture,
                                                 request.previewEverySheet);
  }
  std::unique_ptr<DialogAnswerer> dialogs;
  if (!request.duplexAnswer.empty() || !request.storageAnswer.empty()) {
    cvx::testing::SetAsyncUIHostHandler(nullptr);
    dialogs = std::make_unique<DialogAnswerer>(request.duplexAnswer, request.duplexPicture, request.storageAnswer,
                                               request.storagePicture);
  }
  struct VersionBack {
    bool changed;
    cvx::testing::OsVersion version;
    ~VersionBack() {
      if (changed) cvx::testing::SetOsVersion(version);
    }
  } versionBack{versionChanged, version};
  switch (request.kind) {
    case DocumentKind::kEmf:
      result.job = PrintMetafiles(printer, request.files, *metafiles, document, devmode, outputFile, &result.error);
      break;
    case DocumentKind::kRaw:
      result.job = SubmitData(request.printer, request.files.front(), document, outputFile, u"RAW", devmode,
                              &result.error, &result.note);
      break;
    case DocumentKind::kText:
      result.job = SubmitData(request.printer, request.files.front(), document, outputFile, u"TEXT", devmode,
                              &result.error, &result.note);
      break;
  }
  if (!result.job) return result;
  result.error.clear();

  // The job is despooled on a thread of this process: wait for its end,
  // passing on how far it came and a request to cancel it.
  const DWORD perSide = PagesPerSide(devmode);
  PrintProgress progress{result.job, 0, 0, 0};
  // The queue counts a text job as the one document it was given; its pages
  // are the ones the processor lays the text out on, one to a sheet side.
  const bool textPages = request.kind == DocumentKind::kText;
  auto cancelAsked = [&] { return request.cancel && request.cancel->load(); };
  bool cancelSent = false;  // the queue took the cancel
  JobState state;
  std::vector<BYTE> jobRecord;
  cvx::spooler::JobChangeWait changes(result.job);
  for (;;) {
    // (a cancel the queue refused is asked again until the job ends)
    if (cancelAsked() && !cancelSent) cancelSent = SetJobW(h.get(), result.job, 0, nullptr, JOB_CONTROL_CANCEL);
    state = ReadJob(h.get(), result.job, jobRecord);
    if (textPages) state.totalPages = std::max(state.totalPages, state.pagesPrinted);
    if (!state.found || (state.status & (JOB_STATUS_PRINTED | JOB_STATUS_ERROR | JOB_STATUS_DELETED))) break;
    // While the processor runs, each sheet side the driver ends is a page
    // of the job's output. What was shown is never taken back.
    if (state.status & JOB_STATUS_PRINTING) {
      progress.sheets = std::max(progress.sheets, state.pagesPrinted);
      progress.totalPages = std::max(progress.totalPages, state.totalPages);
      progress.pages = std::max(progress.pages, std::min(progress.totalPages, progress.sheets * perSide));
      if (request.progress) request.progress(progress);
    }
    // The spooler wakes us when the job changes. A request to cancel is a
    // flag set from a signal handler, which cannot wake anyone: it is looked
    // at every tenth of a second. Another process's change of the job (a
    // cancel from another cvx) is seen within a second.
    changes.Wait(request.cancel && !cancelSent ? 100 : 1000);
  }
  cvx::spooler::WaitForJobThreads();
  if (answerer) {
    answerer->Finish();
    result.previewShown = answerer->Answered();
    result.previewSheets = answerer->Sheets();
    result.previewZooms = answerer->Zooms();
    if (answerer->PictureFailed()) result.note = "the preview's picture could not be written to " + request.previewPicture;
    answerer.reset();
  }
  if (dialogs) {
    // The notice of a job printed on both sides by hand that does not wait
    // between its passes runs beside the job: its answer is waited for.
    if (duplexNoticeDue) dialogs->WaitForInstructions(60000);
    result.duplexShown = dialogs->DuplexAnswered();
    if (dialogs->DuplexPictureFailed())
      result.note = "the instructions' picture could not be written to " + request.duplexPicture;
    // The notice runs beside the job, on a thread of its own: its answer is
    // waited for.
    if (noticeDue)
      result.storageNoticeShown =
          dialogs->WaitForStorageNotice(60000, &result.storageNoticeUser, &result.storageNoticeJob);
    if (dialogs->StoragePictureFailed())
      result.note = "the job-storage notice's picture could not be written to " + request.storagePicture;
    dialogs.reset();
  }
  if (state.found) state = ReadJob(h.get(), result.job, jobRecord);
  if (textPages) state.totalPages = std::max(state.totalPages, state.pagesPrinted);
  if (result.previewShown && request.previewAnswer == "cancel" && !(state.found && (state.status & JOB_STATUS_PRINTED))) {
    result.cancelled = true;
    result.error = "job " + std::to_string(result.job) + ": the preview was answered Cancel; nothing was sent to the printer";
    return result;
  }
  // Ctrl-C, and the job did not print: it is cancelled, also when it failed
  // or left the queue before the cancel reached it; nothing of it stays.
  if ((cancelSent || cancelAsked()) && !(state.found && (state.status & JOB_STATUS_PRINTED))) {
    if (state.found && !cancelSent) SetJobW(h.get(), result.job, 0, nullptr, JOB_CONTROL_CANCEL);
    result.cancelled = true;
    result.error = "job " + std::to_string(result.job) + " was cancelled; nothing was sent to the printer";
    return result;
  }
  if (!state.found) {
    result.error = "job " + std::to_string(result.job) + " is gone from the queue";
    return result;
  }
  if (!(state.status & JOB_STATUS_PRINTED)) {
    result.error = "job " + std::to_string(result.job) + " failed: " +
                   (state.reason.empty() ? std::string("the print processor gave no reason") : state.reason);
    return result;
  }
  // The job's final record: its pages, and the sheet sides its driver sent
  // (the last changes may have come after the last look).
  result.pages = state.totalPages;
  result.sheets = std::max(progress.sheets, state.pagesPrinted);
  if (request.progress) {
    progress.totalPages = std::max(progress.totalPages, result.pages);
    progress.pages = progress.totalPages;
    progress.sheets = result.sheets;
    request.progress(progress);
  }
  // the bytes the port took (a file's size would tell only for a file)
  cvx::spooler::JobInfo info;
  if (cvx::spooler::GetJobInfo(result.job, &info)) result.bytes = info.bytesPrinted;
  return result;
}

}  // namespace cvx::tool
