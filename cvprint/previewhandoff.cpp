// The preview hand-off between the preview pass and the printing pass.
#include "cvprint/previewhandoff.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/cvcommon.h"
#include "cvprint/logicalpage.h"

namespace cvx::cvprint {

namespace {

// Shows a job's preview in a separate viewer and turns the user's answer into print or cancel.
// VComputePreviewResolution picks the preview resolution from the paper area and a pixel budget.
// BStart creates the info file and starts the viewer with a partly filled block, through a thread
// or a spooler notification depending on the system version. After the preview pass,
// BFinishAndWait completes the block, measures the page bitmaps, writes block and records to the
// file and waits. block_ is the state these steps share, so BStart comes first and VFillBlock runs
// before whatever reads the resolution or the switches.
constexpr DWORD kMaxBitmapSide = 1u << 20;

// Copies the bytes out because header fields sit at offsets such as 18 in a byte array, where
// reading through a LONG pointer could be misaligned.
LONG ReadLong(const BYTE* p) {
  LONG v;
  memcpy(&v, p, sizeof v);
  return v;
}

// Copies a string into a fixed field; false when it does not fit.
bool CopyField(WCHAR* field, size_t cch, const WCHAR* text, bool cut) {
  field[0] = 0;
  if (!text) return true;
  size_t n = static_cast<size_t>(lstrlenW(text));
  // Equality already fails, since the terminator needs a place: with cch 8, seven characters fit
  // and eight do not. A refused string leaves the field empty; with `cut`, the first seven stay.
  if (n >= cch) {
    if (!cut) return false;
    n = cch - 1;
  }
  memcpy(field, text, n * sizeof(WCHAR));
  field[n] = 0;
  return true;
}

// The folder of the printer's driver files, with a trailing separator.
std::u16string DriverFolder(const WCHAR* printerName, bool* opened) {
  *opened = false;
  HANDLE h = nullptr;
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &h, nullptr)) return {};
  *opened = true;
  DWORD needed = 0;
  // The first call only asks for the size and is expected to fail. The buffer holds at least one
  // byte even when no size came back, and `needed` then stops the second call.
  GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  BOOL ok = needed && GetPrinterDriverW(h, nullptr, 2, info.data(), needed, &needed);
  ClosePrinter(h);
  if (!ok) return {};
  const auto* d = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
  if (!d->pDriverPath) return {};
  std::u16string path = d->pDriverPath;
  size_t slash = path.find_last_of(u"\\/");
  // Keeps the separator, so a file name can be appended directly. An empty result with *opened
  // true means the printer exists but its folder is unknown: BStart goes on in that case and fails
  // only when *opened is false.
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

// Returns 0 when the version cannot be read, which BStart treats like a system before version 6.
DWORD OsMajor() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  return GetVersionExW(&v) ? v.dwMajorVersion : 0;
}

// Converts device units at d dpi into pixels at r dpi: 5100 units at 600 dpi become 850 at 100
// dpi. A resolution of zero or less gives 0 instead of a division by zero.
float Scaled(int64_t value, int r, int d) { return d > 0 ? static_cast<float>(static_cast<double>(value) * r / d) : 0.0f; }

INT ClampInt(double v) {
  // Only NaN differs from itself. It would pass through the clamp unchanged, and casting it to an
  // integer is undefined.
  if (!(v == v)) return 0;
  return static_cast<INT>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// What the preview thread owns: its copy of the block and a reference on
// this module, dropped as the thread ends so that its code stays loaded
// however long the viewer runs.
struct PreviewThreadArgs {
  CCVPreviewParams block;
  HMODULE self;
};

typedef BOOL(WINAPI* PFN_BDisplayCVPrintPreview)(CCVPreviewParams* block);

// Owns `param` and deletes it. The exit code is the answer that BFinishAndWait reads: 1 prints,
// while 0 covers a cancel as well as a missing folder, viewer or entry point.
DWORD WINAPI DWPreviewThreadProc(LPVOID param) {
  auto* args = static_cast<PreviewThreadArgs*>(param);
  // Taken out now because args is deleted before the module reference is given up.
  HMODULE self = args->self;
  DWORD answer = 0;
  bool opened = false;
  std::u16string folder = DriverFolder(args->block.szPrinterName, &opened);
  // An unknown folder skips the load altogether; the bare file name would send LoadLibraryW
  // through the DLL search path instead.
  HMODULE viewer = folder.empty() ? nullptr : LoadLibraryW((folder + u"cvxpreview.DLL").c_str());
  if (viewer) {
    if (args->block.bQkdMode) {
      // This entry point's return value is the answer itself, so unlike the other branch there is
      // no viewer thread to wait for and iAnswer is not read.
      auto show = reinterpret_cast<PFN_BDisplayCVPrintPreview>(GetProcAddress(viewer, "BDisplayCVPrintPreviewQKD"));
      if (show) answer = show(&args->block) ? 1 : 0;
    } else {
      auto show = reinterpret_cast<PFN_BDisplayCVPrintPreview>(GetProcAddress(viewer, "BDisplayCVPrintPreview"));
      // The viewer runs on a thread of its own and writes its answer into
      // the block it was given.
      if (show && show(&args->block)) {
        // The wait has to end before iAnswer is read, and before the viewer is unloaded and the
        // block deleted below, because the viewer's thread still uses both.
        if (args->block.hViewerThread) WaitForSingleObject(args->block.hViewerThread, INFINITE);
        answer = args->block.iAnswer ? 1 : 0;
      }
    }
    FreeLibrary(viewer);
  }
  delete args;
  // Drops the reference and ends the thread in one call that does not return. A plain FreeLibrary
  // could unload the code this function would then return into.
  if (self) FreeLibraryAndExitThread(self, answer);
  return answer;
}

}  // namespace

// ------------------------------------------------------------ arithmetic

int IPreviewResolution(double area, int megapixels, int quality) {
  if (area <= 0) return quality;
  if (megapixels <= 0) megapixels = 25;
  float root = std::sqrt(static_cast<float>(megapixels) * 1048576.0f / static_cast<float>(area));
  float r = 10.0f * std::trunc(std::trunc(root) / 10.0f);
  // A tiny area can give a root beyond the range of int, where the cast would be undefined, so the
  // value is capped first.
  int dpi = r > 1e9f ? 1000000000 : static_cast<int>(r);
  if (dpi < 10) dpi = 10;
  if (quality > 0 && dpi >= quality) dpi = quality;
  return dpi;
}

DWORD DWPreviewSheetCount(DWORD pages, BOOL booklet, BOOL poster, LONG gridSetting, const LONG* tiles, DWORD perSide) {
  // Five booklet pages need two sheets of paper, so (5 + 3) / 4 * 2 gives 4 sides. The sum is
  // 64-bit so that a huge page count cannot wrap. A one-page booklet falls through to the cases
  // below.
  if (booklet && pages > 1) return static_cast<DWORD>((static_cast<uint64_t>(pages) + 3) / 4 * 2);
  if (poster) {
    const DWORD flagged = DWPosterTilesChosen(gridSetting, tiles);
    // Three pages with four tiles chosen give 12 sheets, and with no tile chosen 0. The product
    // stops at the largest DWORD instead of wrapping.
    return static_cast<DWORD>(std::min<uint64_t>(static_cast<uint64_t>(pages) * flagged, 0xFFFFFFFFu));
  }
  if (!perSide) perSide = 1;
  // Rounds up: five pages at two per side give (5 + 1) / 2 = 3 sheets.
  return static_cast<DWORD>((static_cast<uint64_t>(pages) + perSide - 1) / perSide);
}

bool BGetTempFilePath(const WCHAR* name, WCHAR* out, size_t cch) {
  if (!name || !out || !cch) return false;
  out[0] = 0;
  WCHAR dir[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  // When the buffer is too small, GetTempPathW returns the size it needs rather than a length, so
  // a value above MAX_PATH means `dir` was not filled.
  if (!n || n > MAX_PATH) return false;
  size_t len = static_cast<size_t>(lstrlenW(name));
  // n excludes the terminator, so the sum has to stay below both limits to leave room for it. On
  // failure `out` remains an empty string.
  if (n + len >= cch || n + len >= MAX_PATH) return false;
  memcpy(out, dir, n * sizeof(WCHAR));
  memcpy(out + n, name, (len + 1) * sizeof(WCHAR));
  return true;
}

std::u16string PageBitmapPath(DWORD jobId, DWORD page) {
  WCHAR name[64];
  // The widths are minimums: job 7, page 3 gives "[j0007]-[p03].bmp", and longer numbers simply
  // widen the name. Whatever writes the bitmaps has to use exactly this pattern.
  wsprintfW(name, u"[j%04d]-[p%02d].bmp", static_cast<int>(jobId), static_cast<int>(page));
  WCHAR path[MAX_PATH];
  return BGetTempFilePath(name, path, MAX_PATH) ? std::u16string(path) : std::u16string();
}

// ------------------------------------------------------------ page bitmaps

bool BReadPageBitmap(HANDLE file, CVPAGEBITMAP* out) {
  // `out` is filled only after every check has passed, so a false return leaves it as the caller
  // had it. The header is read from the file's current position, which is the start for a newly
  // opened handle.
  BYTE head[54];
  DWORD got = 0;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 54) return false;
  if (!ReadFile(file, head, sizeof head, &got, nullptr) || got != sizeof head) return false;
  if (head[0] != 'B' || head[1] != 'M') return false;
  const DWORD offset = static_cast<DWORD>(ReadLong(head + 10));
  const LONG infoSize = ReadLong(head + 14), width = ReadLong(head + 18), height = ReadLong(head + 22);
  WORD planes, bits;
  memcpy(&planes, head + 26, 2);
  memcpy(&bits, head + 28, 2);
  const LONG compression = ReadLong(head + 30);
  if (infoSize != 40 || planes != 1 || bits != 24 || compression != 0) return false;
  if (width <= 0 || static_cast<DWORD>(width) > kMaxBitmapSide) return false;
  // Widened before taking the absolute value, because the most negative LONG has no positive
  // counterpart in 32 bits.
  const int64_t rows = std::llabs(static_cast<int64_t>(height));
  if (rows == 0 || rows > kMaxBitmapSide) return false;
  const uint64_t rowBytes = static_cast<uint64_t>(width) * 3;
  // Rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes of pixels and a
  // stride of 16. With both sides limited to kMaxBitmapSide above, stride times rows cannot
  // overflow 64 bits.
  const uint64_t stride = (rowBytes + 3) & ~uint64_t(3);
  if (offset < 54 || static_cast<uint64_t>(offset) + stride * static_cast<uint64_t>(rows) >
                         static_cast<uint64_t>(size.QuadPart))
    return false;
  out->lWidth = width;
  out->lHeight = height;
  out->dwBitsOffset = offset;
  out->dwRowBytes = static_cast<DWORD>(rowBytes);
  out->qwStride = stride;
  out->qwFileSize = static_cast<uint64_t>(size.QuadPart);
  return true;
}

bool BScanBlankRows(const std::u16string& path, BOOL bottomUp, LONG pdlType, CVROWSCAN* out) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CVPAGEBITMAP bmp;
  bool ok = BReadPageBitmap(file, &bmp);
  LARGE_INTEGER at{};
  // Harmless when the headers were refused: the fields of bmp start at zero and `ok` keeps the
  // seek and the loop from running.
  at.QuadPart = bmp.dwBitsOffset;
  if (ok) ok = SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
  // Only the number of rows is taken from the header. The direction in which they are counted
  // comes from `bottomUp`, not from the sign of the height.
  const LONG rows = static_cast<LONG>(std::llabs(static_cast<int64_t>(bmp.lHeight)));
  LONG first = 1, last = rows;
  bool content = false;
  std::vector<BYTE> row(ok ? static_cast<size_t>(bmp.qwStride) : 0);
  for (LONG k = 0; ok && k < rows; ++k) {
    DWORD got = 0;
    if (!ReadFile(file, row.data(), static_cast<DWORD>(row.size()), &got, nullptr) || got != row.size()) {
      ok = false;
      break;
    }
    // Rows are read in file order. With `bottomUp` the first stored row gets the highest number;
    // for CV_PDL_PCL3GUI numbering starts at 1. For other types the number goes unused and the
    // range stays at the full bitmap.
    const LONG number = bottomUp ? rows - k : (pdlType == CV_PDL_PCL3GUI ? k + 1 : 0);
    // Blank means that every pixel byte is 0xFF, pure white. The padding at the end of the row is
    // left out, as its bytes are not pixels.
    const bool blank = std::all_of(row.begin(), row.begin() + bmp.dwRowBytes, [](BYTE b) { return b == 0xFF; });
    if (!blank) {
      content = true;
      if (bottomUp) first = number;
      else if (pdlType == CV_PDL_PCL3GUI) last = number;
    } else if (!content) {
      // Blank rows move the limit only until content is met, so blank lines inside the page are
      // kept. With 10 rows read bottom-up, two blank and then five with content, last goes to 10
      // and 9 and first from 8 down to 4, giving a height of 9 - 4 = 5.
      if (bottomUp) last = number;
      else if (pdlType == CV_PDL_PCL3GUI) first = number;
    }
  }
  CloseHandle(file);
  if (!ok) return false;
  if (last < first) {
    first = 1;
    last = rows;
  }
  out->lFirst = first;
  out->lLast = last;
  out->lHeight = std::abs(last - first);
  return true;
}

// ------------------------------------------------------------ resolution

void VComputePreviewResolution(CCVEmfJob* job, HANDLE spool, HDC hdc, int minimum) {
  job->hSpool = spool;
  job->hdc = hdc;
  CVJOBSETTINGS& s = job->settings;
  if (job->bPreviewPending) job->IPrivateEscape(CV_ESC_JOB_SETTINGS);
  if (s.bPreview == 1 && job->bPreviewPending) job->VKeepSpooledState();
  PDEVMODEW page1 = nullptr, last = nullptr;
  PDEVMODEW jobDm = job->pJobDevmode;
  // Zero without preview, so the page count is not asked for when no loop below will use it.
  const DWORD pages = s.bPreview == 1 ? job->DWPageCount() : 0;
  // The preview pass renders at the minimum resolution; the printing pass
  // gets the job's own back.
  if (s.bPreview == 1 && minimum > 0) {
    // The devmode field is a SHORT, so a larger minimum is held at 32767. This block does not look
    // at bPreviewPending: with preview on, the caller's `minimum` decides what each pass gets, and
    // zero or less leaves the devmodes alone.
    jobDm->dmPrintQuality = static_cast<SHORT>(std::min(minimum, 32767));
    jobDm->dmYResolution = jobDm->dmPrintQuality;
    for (DWORD p = 1; p <= pages; ++p) {
      PDEVMODEW dm = nullptr;
      if (GdiGetDevmodeForPage(spool, p, &dm, &last) && dm) {
        dm->dmPrintQuality = jobDm->dmPrintQuality;
        dm->dmYResolution = jobDm->dmYResolution;
      }
    }
  }
  // Without preview, or once the preview pass is over, the pass is marked as real rendering and
  // the DC is set to page 1. iPreviewDpi is not recomputed on this path.
  if (s.bPreview != 1 || !job->bPreviewPending) {
    job->passInfo.bRealRendering = 1;
    job->IPrivateEscape(CV_ESC_PASS_INFO);
    if (GdiGetDevmodeForPage(spool, 1, &page1, &last) && page1) job->BResetDC(page1);
    return;
  }
  // Can be negative, since DEVMODE also uses this field for symbolic qualities. Dividing by such a
  // value makes no sense, so the page loop runs only for q > 0; otherwise the area stays 0 and
  // IPreviewResolution returns q itself.
  const int q = jobDm->dmPrintQuality;
  double area = 0;
  if (s.bScaleToPaper) {
    HANDLE printer = nullptr;
    if (OpenPrinterW(job->pHandle->pszPrinterName, &printer, nullptr)) {
      LONG w = 0, l = 0;
      // Sizes come in tenths of a millimetre, 254 to the inch: 2100 x 2970 is about 8.27 x 11.69
      // inches, or 96.7 square inches. If the printer or the paper cannot be read, the area stays
      // 0.
      if (CCVCommon::BGetPaperSizeForScaling(printer, jobDm, static_cast<SHORT>(s.iTargetPaper), &w, &l, nullptr))
        area = (w / 254.0) * (l / 254.0);
      ClosePrinter(printer);
    }
  } else if (q > 0) {
    job->VReadLayoutParameters();
    // Visits the first page of each side, pages 1, 5 and 9 at four per side, but every page of a
    // booklet. The maximum keeps a step of 0 from looping forever.
    const DWORD step = job->bBooklet ? 1 : std::max<DWORD>(job->dwNup, 1);
    const double scale = s.iScalePercent / 100.0;
    for (DWORD p = 1; p <= pages; p += step) {
      PDEVMODEW dm = nullptr;
      if (!GdiGetDevmodeForPage(spool, p, &dm, &last) || !dm) break;
      dm->dmPrintQuality = jobDm->dmPrintQuality;
      dm->dmYResolution = jobDm->dmYResolution;
      job->BResetDC(dm);
      const double w = GetDeviceCaps(hdc, PHYSICALWIDTH) * scale / q, h = GetDeviceCaps(hdc, PHYSICALHEIGHT) * scale / q;
      // The largest sheet decides, so one resolution keeps every sheet of a mixed job within the
      // pixel budget. At 600 dpi and 100 percent, 5100 units count as 8.5 inches; at 50 percent,
      // as 4.25.
      area = std::max(area, w * h);
    }
  }
  s.iPreviewDpi = IPreviewResolution(area, s.iPreviewMegapixels, q);
  job->IPrivateEscape(CV_ESC_PASS_INFO);
}

// ------------------------------------------------------------ hand-off

CCVPreviewHandoff::~CCVPreviewHandoff() {
  VCloseInfoFile();
  VCloseChannel();
  if (callback_) callback_->Release();
  if (hReplyEvent_) CloseHandle(hReplyEvent_);
  if (hPreviewThread_) CloseHandle(hPreviewThread_);
}

void CCVPreviewHandoff::VCloseChannel() {
  // No answer reaches the callback after this, so its reply event may be
  // closed and this module freed whenever the host lets the channel go.
  if (!channel_) return;
  channel_->CloseChannel(nullptr);
  channel_->Release();
  channel_ = nullptr;
}

void CCVPreviewHandoff::VCloseInfoFile() {
  if (hInfoFile_ == INVALID_HANDLE_VALUE) return;
  // The handle has to be closed first: it was opened without delete sharing, so DeleteFileW would
  // fail while it is open. The path comes from block_, so szInfoFile must not change after BStart.
  CloseHandle(hInfoFile_);
  hInfoFile_ = INVALID_HANDLE_VALUE;
  DeleteFileW(block_.szInfoFile);
}

// On FALSE, whatever was already created stays in the members for the destructor. The viewer is
// started with a copy of the block as it stands here, so the fields set in this method are the
// ones it gets before the info file is written.
BOOL CCVPreviewHandoff::BStart() {
  memset(&block_, 0, sizeof block_);
  bool opened = false;
  std::u16string folder = DriverFolder(handle_->pszOpenPrinterName, &opened);
  if (!opened) return FALSE;
  if (!folder.empty() && !CopyField(block_.szStringModule, CV_PREVIEW_TEXT_CCH, (folder + u"cvxstrings.DLL").c_str(), false)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  // A shortened printer name would name a different printer or none, so it fails the job, whereas
  // the document name below may be cut.
  if (!CopyField(block_.szPrinterName, CV_PREVIEW_TEXT_CCH, handle_->pszOpenPrinterName, false)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  CopyField(block_.szDocumentName, CV_PREVIEW_TEXT_CCH, handle_->pszDocumentName, true);
  block_.dwJobId = handle_->dwJobId;
  const CVJOBSETTINGS& s = job_->settings;
  block_.bCompactFrame = s.aiPreview2[3];
  block_.bBottomUp = s.bDeviceCopiesSwitch;
  block_.bQkdMode = s.bLargeFormat;
  WCHAR name[64];
  wsprintfW(name, u"PreviewInfo_[Job%04d].txt", static_cast<int>(handle_->dwJobId));
  if (!BGetTempFilePath(name, block_.szInfoFile, CV_PREVIEW_TEXT_CCH)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  // The viewer polls this file until the block is in it.
  hInfoFile_ = CreateFileW(block_.szInfoFile, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                           FILE_FLAG_WRITE_THROUGH | FILE_FLAG_RANDOM_ACCESS, nullptr);
  if (hInfoFile_ == INVALID_HANDLE_VALUE) return FALSE;
  if (OsMajor() < 6) return BStartPreviewThread();
  return BSendRequest();
}

BOOL CCVPreviewHandoff::BStartPreviewThread() {
  auto* args = new PreviewThreadArgs{block_, nullptr};
  // Looks the module up by an address inside it and adds a reference, which the thread gives up as
  // it ends. If the lookup fails, self stays null and the thread simply returns.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&DWPreviewThreadProc),
                     &args->self);
  hPreviewThread_ = CreateThread(nullptr, 0, DWPreviewThreadProc, args, 0, nullptr);
  if (!hPreviewThread_) {
    // No thread exists to take over the arguments, so both they and the module reference are
    // released here.
    if (args->self) FreeLibrary(args->self);
    delete args;
    return FALSE;
  }
  return TRUE;
}

BOOL CCVPreviewHandoff::BSendRequest() {
  // The request goes to the printer as the spooler names it.
  HANDLE printer = nullptr;
  if (!OpenPrinterW(block_.szPrinterName, &printer, nullptr)) return FALSE;
  DWORD needed = 0;
  GetPrinterW(printer, 4, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1);
  BOOL ok = needed && GetPrinterW(printer, 4, info.data(), needed, &needed);
  ClosePrinter(printer);
  if (!ok) return FALSE;
  // Copied into a string of its own, since pPrinterName points into `info`.
  std::u16string target = reinterpret_cast<PRINTER_INFO_4W*>(info.data())->pPrinterName;
  std::u16string entry;
  // Widens character by character, which is right only for plain ASCII in the entry point's name.
  for (const char* c = CV_PREVIEW_ENTRY_POINT; *c; ++c) entry.push_back(static_cast<char16_t>(*c));
  const std::u16string text = BuildCustomDataRequest(CV_PREVIEW_EVENTS_MODULE, entry.c_str());
  // The document, its NUL and the block right after it.
  const size_t textBytes = (text.size() + 1) * sizeof(WCHAR);
  // The zero fill supplies the terminator: a text of 10 characters takes 22 bytes and the block
  // starts at byte 22. That offset need not suit the block's alignment, hence the memcpy.
  std::vector<BYTE> request(textBytes + sizeof block_, 0);
  memcpy(request.data(), text.data(), text.size() * sizeof(WCHAR));
  memcpy(request.data() + textBytes, &block_, sizeof block_);

  hReplyEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!hReplyEvent_) return FALSE;
  callback_ = new CCVAsyncUICallback(hReplyEvent_, nullptr);
  GUID type = CV_ASYNC_UI_NOTIFICATION_TYPE;
  IPrintAsyncNotifyChannel* channel = nullptr;
  HRESULT hr = CreatePrintAsyncNotifyChannel(target.c_str(), &type, kPerUser, kBiDirectional, callback_, &channel);
  if (SUCCEEDED(hr) && channel) {
    auto* data = new CCVAsyncUIData(request.data(), static_cast<ULONG>(request.size()), type);
    hr = channel->SendNotification(data);
    data->Release();
    if (FAILED(hr)) {
      OutputDebugStringA("##########  SndNotification failed !!!!!! \n");
      channel->CloseChannel(nullptr);
      channel->Release();
    } else {
      channel_ = channel;  // closed once the answer is read (VCloseChannel)
    }
  }
  // Reached when no channel was created and when sending failed; in the latter case the channel
  // was already closed above and channel_ is still null. The event stays for the destructor.
  if (FAILED(hr) || !channel) {
    callback_->Release();
    callback_ = nullptr;
    SetLastError(ERROR_PRINT_CANCELLED);
    return FALSE;
  }
  return TRUE;
}

// The pass must have read the layout by now, as dwNup, bBooklet and bReverse are taken from the
// job. BStart's names, paths and job number are left untouched.
void CCVPreviewHandoff::VFillBlock() {
  const CVJOBSETTINGS& s = job_->settings;
  const DEVMODEW* dm = job_->pJobDevmode;
  // A character in the last place means the field may lack a terminator, and CopyField would
  // measure past its end. Such a name is passed as null and shown empty.
  CopyField(block_.szPaperName, CV_PREVIEW_PAPER_CCH, s.szPaperName[CV_PREVIEW_PAPER_CCH - 1] ? nullptr : s.szPaperName,
            true);
  block_.iScalePercent = s.iUserScale;
  block_.dwSheetCount = DWPreviewSheetCount(job_->DWPageCount(), job_->bBooklet, s.bPoster, s.iPosterGrid,
                                            s.aiPosterTiles, job_->dwNup);
  // The viewer turns the sheets of a job printed in reverse back into the
  // document's order, sheet by sheet. A poster prints the tiles of each page
  // in the order of its grid whatever the order of the pages, so turned back
  // its tiles would show last to first: its sheets are shown as they print.
  block_.bReverse = s.bPoster ? 0 : job_->bReverse;
  block_.bNupBorders = s.bNupBorders;
  block_.iCopies = dm->dmCopies;
  block_.iCollate = dm->dmCollate;
  block_.iDuplex = dm->dmDuplex;
  // Duplex 1 is single-sided for the device, but a two-pass job still prints both sides, so the
  // block reports 3 or 2 according to the binding. The two side flags below test the adjusted
  // value and must stay after this line.
  if (block_.iDuplex == 1 && s.bTwoPass) block_.iDuplex = s.iBindingSwitch ? 3 : 2;
  block_.bTwoPass = s.bTwoPass;
  block_.iColor = dm->dmColor;
  block_.iPagesPerSide = static_cast<INT>(job_->dwNup);
  block_.bSideFlag3 = block_.iDuplex == 3;
  block_.bSideFlag2 = block_.iDuplex == 2;
  block_.iConstant100 = 100;
  block_.iMarginSwitch = s.bPerCopyReset;
  block_.bBooklet = job_->bBooklet;
  block_.iPosterGrid = IPosterGridSize(s.iPosterGrid);
  block_.iPosterCells = block_.iPosterGrid * block_.iPosterGrid;
  block_.bScaleToPaper = s.bScaleToPaper;
  block_.bFitToPaper = s.bFitToPaper;
  block_.iPrinterDpiX = GetDeviceCaps(job_->hdc, LOGPIXELSX);
  block_.iPrinterDpiY = GetDeviceCaps(job_->hdc, LOGPIXELSY);
  // Never 0 when the settings hold none: VBuildPageRecords and the trim analysis scale by this
  // value, so they need this method to have run.
  block_.iPreviewDpi = s.iPreviewDpi ? s.iPreviewDpi : 96;
  block_.bBannerPaper = job_->bBannerPaper;
  block_.iPageShift = s.i1868;
  memcpy(block_.aiSettingsStrings, s.aiPreviewStrings, sizeof block_.aiSettingsStrings);
  block_.iPageShiftCopy = s.i1868;
  memcpy(block_.aiPreviewValues, s.aiPreview, sizeof block_.aiPreviewValues);
  block_.bBlankRowTrim = s.aiPreview[3];
  block_.bMarginTrim = s.aiPreview[4];
  block_.bTrimSwitch = s.aiPreview2[0];
  block_.iPreviewValue2968 = s.aiPreview2[2];
  block_.bCompactFrame = s.aiPreview2[3];
  block_.iPreviewValue2976 = s.aiPreview2[1];
  block_.bBottomUp = s.bDeviceCopiesSwitch;
  block_.bQkdMode = s.bLargeFormat;
  block_.bTurnedOnRoll = s.bRotateOnRoll;
  block_.iPreviewValue4624 = s.iMaxPaperWidth;
  block_.iPreviewValue4628 = s.iReserved4456;
}

// Leaves both values as they are when the bitmap is missing or refused, so the caller's zeros then
// mean no size.
void CCVPreviewHandoff::VReadPageBitmapSize(DWORD page, float* width, float* height) {
  std::u16string path = PageBitmapPath(block_.dwJobId, page);
  if (path.empty()) return;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  CVPAGEBITMAP bmp;
  if (BReadPageBitmap(file, &bmp)) {
    *width = static_cast<float>(bmp.lWidth);
    *height = static_cast<float>(std::llabs(static_cast<int64_t>(bmp.lHeight)));
  }
  CloseHandle(file);
}

void CCVPreviewHandoff::VBuildPageRecords() {
  records_.clear();
  const DWORD pages = job_->DWPageCount();
  const DWORD perSide = std::max<DWORD>(job_->dwNup, 1);
  // One record for each sheet the preview counts: a poster's page is
  // printed on a sheet for each tile chosen, so each of those sheets gets
  // its record (from its page) and its own page bitmap.
  const DWORD tiles = DWPosterTilesPerPage();
  const DWORD count = std::min(block_.dwSheetCount, CV_PREVIEW_MAX_RECORDS);
  const int r = block_.iPreviewDpi;
  HDC hdc = job_->hdc;
  PDEVMODEW last = nullptr;
  for (DWORD i = 1; i <= count; ++i) {
    CCVPreviewPageRecord rec{};
    // With four tiles chosen, sheets 1 to 4 come from page 1 and sheet 5 from page 2. Without a
    // poster at four per side, sheet 2 starts at page 5. The minimum below holds sheets past the
    // end to the last page.
    const uint64_t page = tiles ? (i - 1) / tiles + 1 : static_cast<uint64_t>(i - 1) * perSide + 1;
    const DWORD first = static_cast<DWORD>(std::min<uint64_t>(page, std::max<DWORD>(pages, 1)));
    PDEVMODEW dm = nullptr;
    SHORT orientation = DMORIENT_PORTRAIT;
    if (GdiGetDevmodeForPage(job_->hSpool, first, &dm, &last) && dm) {
      // the sheet as the pass played it
      job_->BResetSheetDC(dm, &orientation);
      rec.iPaperSize = dm->dmPaperSize;
    }
    const int d = GetDeviceCaps(hdc, LOGPIXELSX);
    const int64_t pw = GetDeviceCaps(hdc, PHYSICALWIDTH), ph = GetDeviceCaps(hdc, PHYSICALHEIGHT);
    const int64_t ox = GetDeviceCaps(hdc, PHYSICALOFFSETX), oy = GetDeviceCaps(hdc, PHYSICALOFFSETY);
    rec.fSheetWidth = Scaled(pw, r, d);
    rec.fSheetHeight = Scaled(ph, r, d);
    rec.fLeft = Scaled(ox, r, d);
    // What remains of the physical width after the printable width and the left offset: 5100 -
    // 4900 - 100 leaves 100 units on the right.
    rec.fRight = Scaled(pw - GetDeviceCaps(hdc, HORZRES) - ox, r, d);
    rec.fTop = Scaled(oy, r, d);
    rec.fBottom = Scaled(ph - GetDeviceCaps(hdc, VERTRES) - oy, r, d);
    // Bitmaps are numbered in printing order. In a reversed job of five sheets, record 1 therefore
    // takes its size from bitmap 5.
    VReadPageBitmapSize(block_.bReverse ? count - i + 1 : i, &rec.fBitmapWidth, &rec.fBitmapHeight);
    // Two or six pages per side lie on a turned sheet, so width and height change places and the
    // orientation is flipped, except in bQkdMode.
    if (block_.bQkdMode || (perSide != 2 && perSide != 6)) {
      rec.iOrientation = orientation;
    } else {
      std::swap(rec.fSheetWidth, rec.fSheetHeight);
      std::swap(rec.fBitmapWidth, rec.fBitmapHeight);
      rec.iOrientation = orientation == DMORIENT_PORTRAIT ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    }
    records_.push_back(rec);
  }
  // Linked only once the vector is complete, because push_back may move the elements and leave
  // earlier pointers dangling. For the same reason records_ must not grow while pPageList is in
  // use.
  for (size_t i = 0; i + 1 < records_.size(); ++i) records_[i].pNext = &records_[i + 1];
  block_.pPageList = records_.empty() ? nullptr : records_.data();
  PDEVMODEW page1 = nullptr;
  // The loop left the DC set up for the last sheet; this returns it to page 1.
  if (GdiGetDevmodeForPage(job_->hSpool, 1, &page1, &last) && page1) job_->BResetDC(page1);
}

void CCVPreviewHandoff::VScanMarginTrim(DWORD sheet, const CVPAGEBITMAP& bmp) {
  const float* mm = job_->settings.afTrim;
  // Pixels per millimetre. At 96 dpi a 10 mm margin is 37.8 and is cut to 37, so a bitmap of 1123
  // rows with that margin at top and bottom has a content height of 1049.
  const double k = block_.iPreviewDpi / 25.4;
  block_.iLeftMargin = ClampInt(mm[0] * k);
  block_.iTopMargin = ClampInt(mm[1] * k);
  block_.iRightMargin = ClampInt(mm[2] * k);
  block_.iBottomMargin = ClampInt(mm[3] * k);
  const int64_t rows = std::llabs(static_cast<int64_t>(bmp.lHeight));
  block_.aiContentHeight[sheet - 1] = ClampInt(static_cast<double>(rows - block_.iBottomMargin - block_.iTopMargin));
  block_.aiContentWidth[sheet - 1] =
      ClampInt(static_cast<double>(static_cast<int64_t>(bmp.lWidth) - block_.iRightMargin - block_.iLeftMargin));
}

DWORD CCVPreviewHandoff::DWPosterTilesPerPage() const {
  const CVJOBSETTINGS& s = job_->settings;
  // At least 1 with a poster, so that callers can divide by it and read 0 as no poster.
  return s.bPoster ? std::max<DWORD>(DWPosterTilesChosen(s.iPosterGrid, s.aiPosterTiles), 1) : 0;
}

void CCVPreviewHandoff::VAnalysePages() {
  if (!block_.bQkdMode || !(block_.bBlankRowTrim || block_.bMarginTrim || block_.bTrimSwitch)) return;
  const DWORD pages = job_->DWPageCount();
  const DWORD perSide = std::max<DWORD>(job_->dwNup, 1);
  const uint64_t copies = std::max<SHORT>(job_->pJobDevmode->dmCopies, 1);
  // Every sheet that prints is trimmed as it prints: a poster's page on a
  // sheet for each tile chosen, each with its own page bitmap.
  const DWORD tiles = DWPosterTilesPerPage();
  // Three pages at two per side make 2 sheets a copy, and two copies make 4. All of it is 64-bit,
  // so large page and copy counts do not wrap before the cap.
  const uint64_t perCopy =
      tiles ? static_cast<uint64_t>(pages) * tiles : (static_cast<uint64_t>(pages) + perSide - 1) / perSide;
  const uint64_t sheets = perCopy * copies;
  // The per-sheet arrays end at their 100th entry.
  const DWORD count = static_cast<DWORD>(std::min<uint64_t>(sheets, CV_PREVIEW_TRIM_SHEETS));
  HDC hdc = job_->hdc;
  const int r = block_.iPreviewDpi, d = GetDeviceCaps(hdc, LOGPIXELSX);
  for (DWORD j = 1; j <= count; ++j) {
    // When one page is printed in several copies with bBottomUp, every copy is measured on bitmap
    // 1. Otherwise entry j belongs to bitmap j. An entry whose bitmap cannot be read is skipped
    // and keeps its value.
    const DWORD page = !tiles && block_.bBottomUp && pages == 1 && copies > 1 ? 1 : j;
    std::u16string path = PageBitmapPath(block_.dwJobId, page);
    if (path.empty()) continue;
    if (block_.bBlankRowTrim) {
      CVROWSCAN scan;
      if (!BScanBlankRows(path, block_.bBottomUp, job_->settings.iPdlType, &scan)) continue;
      const int64_t oy = GetDeviceCaps(hdc, PHYSICALOFFSETY);
      const int64_t below = GetDeviceCaps(hdc, PHYSICALHEIGHT) - GetDeviceCaps(hdc, VERTRES) - oy;
      block_.aiFirstRow[j - 1] = scan.lFirst;
      block_.aiLastRow[j - 1] = scan.lLast;
      block_.iTopMargin = ClampInt(Scaled(oy, r, d));
      block_.iBottomMargin = ClampInt(Scaled(below, r, d));
      int64_t height = scan.lHeight;
      // With blank-row trimming alone, the unprintable strips at top and bottom are added back to
      // the content height; with either other switch on, the scanned height stands.
      if (!block_.bMarginTrim && !block_.bTrimSwitch) height += block_.iTopMargin + block_.iBottomMargin;
      block_.aiContentHeight[j - 1] = ClampInt(static_cast<double>(height));
    } else {
      HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
      if (file == INVALID_HANDLE_VALUE) continue;
      CVPAGEBITMAP bmp;
      if (BReadPageBitmap(file, &bmp)) VScanMarginTrim(j, bmp);
      CloseHandle(file);
    }
  }
}

BOOL CCVPreviewHandoff::BWaitForAnswer(CCVAsyncUICallback* callback, HANDLE cancelEvent, DWORD boundMs) {
  if (!callback) return FALSE;
  HANDLE handles[2] = {callback->HReplyEvent(), cancelEvent};
  // A null handle would make the whole wait fail, so without a cancel event only the reply is
  // waited for. If both are signalled, the lower index is reported and the reply wins; cancel,
  // timeout and failure all return FALSE.
  DWORD n = cancelEvent ? 2 : 1;
  DWORD rc = WaitForMultipleObjects(n, handles, FALSE, boundMs);
  if (rc != WAIT_OBJECT_0) return FALSE;
  Sleep(50);
  return callback->LReply() == CV_ASYNC_REPLY_OK;
}

// The order matters: VFillBlock sets the resolution and switches the other two read, and
// VAnalysePages reads the DC before VBuildPageRecords resets it for each sheet.
BOOL CCVPreviewHandoff::BFinishAndWait() {
  VFillBlock();
  VAnalysePages();
  VBuildPageRecords();
  // The block and N record slots (at most 8000), written at once.
  const DWORD slots = std::min(block_.dwSheetCount, CV_PREVIEW_MAX_RECORDS);
  CCVPreviewParams fileBlock = block_;
  // Only the copy for the file is capped, so its count matches the record slots that follow;
  // block_ keeps the real number.
  fileBlock.dwSheetCount = slots;
  std::vector<BYTE> file(sizeof fileBlock + static_cast<size_t>(slots) * sizeof(CCVPreviewPageRecord), 0);
  memcpy(file.data(), &fileBlock, sizeof fileBlock);
  const size_t n = std::min<size_t>(records_.size(), slots);
  for (size_t i = 0; i < n; ++i) {
    CCVPreviewPageRecord rec = records_[i];
    if (i + 1 == n) rec.pNext = nullptr;
    memcpy(file.data() + sizeof fileBlock + i * sizeof rec, &rec, sizeof rec);
  }
  DWORD written = 0;
  // A partial write counts as a failure: nothing is waited for and the job ends as cancelled.
  BOOL ok = hInfoFile_ != INVALID_HANDLE_VALUE &&
            WriteFile(hInfoFile_, file.data(), static_cast<DWORD>(file.size()), &written, nullptr) &&
            written == file.size();
  BOOL print = FALSE;
  if (ok && hPreviewThread_) {
    // Before version 6: the preview thread's exit code is the answer.
    HANDLE handles[2] = {hPreviewThread_, handle_->hCancelEvent};
    DWORD code = 0;
    if (WaitForMultipleObjects(handle_->hCancelEvent ? 2 : 1, handles, FALSE, kPreviewAnswerWaitMs) == WAIT_OBJECT_0 &&
        GetExitCodeThread(hPreviewThread_, &code))
      print = code == 1;
  } else if (ok) {
    print = BWaitForAnswer(callback_, handle_->hCancelEvent, kPreviewAnswerWaitMs);
  }
  // Closing also deletes the file, so this has to wait until the viewer has answered or the wait
  // has ended.
  VCloseInfoFile();
  VCloseChannel();
  if (callback_) {
    callback_->Release();
    callback_ = nullptr;
  }
  if (!print) SetLastError(ERROR_PRINT_CANCELLED);
  return print;
}

}  // namespace cvx::cvprint
