/*
 * Runs the EMF job code against a recording device in place of a real printer. SpoolJob prints a
 * small document through a printer DC, opens its spool file and builds the job object on it; the
 * test then drives that object and reads what reached the device. Device and test share one log,
 * which holds the recorded calls as well as the answers the device gives to escapes. SetUp must
 * come first, as it resets the log and installs the device, and EndJob closes the spool file
 * before the usual device is put back.
 */
#include "cvprint/tests/sheetdevice.h"

#include <algorithm>

#include "platform/ddi/rendercore.h"

namespace cvprinttest {

namespace {

std::vector<uint8_t> Bytes(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

DeviceEvent Event(DeviceEvent::Type type, int code = 0, std::vector<uint8_t> data = {},
                  std::vector<uint8_t> emf = {}) {
  DeviceEvent e{type, 0, {}, {}};
  e.code = code;
  e.data = std::move(data);
  e.emf = std::move(emf);
  return e;
}

// The driver's private data lies directly behind the public part, so both sizes are added. A null
// DEVMODE gives an empty vector, which a real one cannot, so the log keeps the two apart.
std::vector<uint8_t> DevmodeBytes(const DEVMODEW* dm) {
  if (!dm) return {};
  return Bytes(dm, (size_t)dm->dmSize + dm->dmDriverExtra);
}

// Reports success for the document calls and keeps nothing itself. The factory makes a new object
// per request and a test never gets hold of it, so everything goes through Log().
class StandInDevice : public cvx::gdi::PrinterDevice {
 public:
  cvx::gdi::PrinterMetrics Metrics(const DEVMODEW* dm) override { return SampleA4Metrics(dm); }
  bool StartDoc(const std::u16string&, const std::u16string&) override {
    Log().events.push_back(Event(DeviceEvent::StartDoc));
    return true;
  }
  bool StartPage(const DEVMODEW* dm) override {
    Log().events.push_back(Event(DeviceEvent::StartPage, 0, DevmodeBytes(dm)));
    return true;
  }
  bool EndPage(std::span<const uint8_t> emf, std::span<const cvx::gdi::EmbeddedPage>) override {
    // The span only refers to the caller's metafile, so the bytes are copied for use after the
    // call.
    Log().events.push_back(Event(DeviceEvent::EndPage, 0, {}, std::vector<uint8_t>(emf.begin(), emf.end())));
    return true;
  }
  bool EndDoc() override {
    Log().events.push_back(Event(DeviceEvent::EndDoc));
    return true;
  }
  void AbortDoc() override {}
  bool ResetDC(const DEVMODEW* dm) override {
    Log().events.push_back(Event(DeviceEvent::ResetDC, 0, DevmodeBytes(dm)));
    return true;
  }
  int Escape(int code, const void* in, int inSize, void* out, int outSize) override {
    // The escape is logged before it is answered, so one that gets 0 below shows up as well.
    Log().events.push_back(Event(DeviceEvent::Escape, code, in && inSize > 0 ? Bytes(in, inSize) : std::vector<uint8_t>{}));
    DeviceLog& log = Log();
    switch (code) {
      case CV_ESC_PRINT_AREA:
        // An answer needs both the test's consent and a buffer of full size. Otherwise 0 is
        // returned and the buffer stays untouched.
        if (!log.answerPrintArea || !out || outSize < (int)sizeof(CVPRINTAREA)) return 0;
        memcpy(out, &log.printArea, sizeof(CVPRINTAREA));
        return 1;
      case CV_ESC_JOB_SETTINGS:
        if (!log.answerSettings || !out || outSize < (int)sizeof(CVJOBSETTINGS)) return 0;
        memcpy(out, &log.settings, sizeof(CVJOBSETTINGS));
        return 1;
      case CV_ESC_CELL_INFO:
      case CV_ESC_PASS_INFO:
        return 1;
      case CV_ESC_CUSTOM_PAPER:
        // Zero in customPaperAnswer means no answer, so a test cannot make the device answer with
        // 0.
        if (!log.customPaperAnswer || !out || outSize < 4) return 0;
        memcpy(out, &log.customPaperAnswer, 4);
        return 1;
      default:
        return 0;
    }
  }
};

}  // namespace

// An escape arrives in two ways: directly at the device, or recorded in a page's metafile, where
// it is seen only when the page ends. Both are gathered in the order of the events, the metafile
// ones at the place of their EndPage.
std::vector<std::vector<uint8_t>> DeviceLog::Escapes(int code) const {
  std::vector<std::vector<uint8_t>> out;
  for (const DeviceEvent& e : events) {
    if (e.type == DeviceEvent::Escape && e.code == code) out.push_back(e.data);
    if (e.type != DeviceEvent::EndPage) continue;
    const std::vector<uint8_t>& m = e.emf;
    for (size_t off = 0; off + 8 <= m.size();) {
      const uint32_t type = (uint32_t)I32(m, off), size = (uint32_t)I32(m, off + 4);
      // A size below 8 could keep the walk from moving on, and one past the end would read outside
      // the metafile, so either stops it.
      if (size < 8 || off + size > m.size()) break;
      if (type == 106 && size >= 16 && I32(m, off + 8) == code) {
        const uint32_t n = (uint32_t)I32(m, off + 12);
        // The data starts 16 bytes into the record and may be shorter than the rest: with size 24
        // and n 5, the three padding bytes are left out. The sum is made in size_t so that a huge
        // n cannot wrap around.
        if (16 + (size_t)n <= size) out.emplace_back(m.begin() + off + 16, m.begin() + off + 16 + n);
      }
      off += size;
    }
  }
  return out;
}

DeviceLog& Log() {
  static DeviceLog log;
  return log;
}

cvx::gdi::PrinterMetrics SampleA4Metrics(const DEVMODEW* dm) {
  cvx::gdi::PrinterMetrics m = cvx::gdi::DefaultPrinterMetrics(dm);
  if (!dm || !(dm->dmFields & DM_PAPERSIZE) || dm->dmPaperSize != DMPAPER_A4) return m;
  // Lengths are in 1/1200 inch and rounded to the nearest pixel: at 600 dpi the width 9921 becomes
  // (5952600 + 600) / 1200 = 4961.
  auto px = [](int64_t units, int dpi) { return (int)((units * dpi + 600) / 1200); };
  const bool landscape = (dm->dmFields & DM_ORIENTATION) && dm->dmOrientation == DMORIENT_LANDSCAPE;
  const int dx = m.dpiX, dy = m.dpiY;
  // portrait sheet in the device's own resolution of each axis
  int pw = px(9921, dx), ph = px(14031, dy), hr = px(9621, dx), vr = px(13581, dy), ox = px(150, dx),
      oy = px(150, dy);
  // Turning the sheet exchanges the two axes of the size, the printable area and the offset
  // together; at 600 dpi 4961 x 7016 becomes 7016 x 4961.
  if (landscape) {
    std::swap(pw, ph);
    std::swap(hr, vr);
    std::swap(ox, oy);
  }
  m.physWidth = pw;
  m.physHeight = ph;
  m.horzRes = hr;
  m.vertRes = vr;
  m.offX = ox;
  m.offY = oy;
  return m;
}

DEVMODEW A4Devmode(SHORT orientation, SHORT quality) {
  DEVMODEW dm{};
  const char16_t* name = cvxtest::kSamplePrinter;
  // The copy stops one short of the array, so the zeroed last element always ends the name.
  for (int i = 0; name[i] && i < CCHDEVICENAME - 1; ++i) dm.dmDeviceName[i] = name[i];
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION | DM_DEFAULTSOURCE |
                DM_MEDIATYPE | DM_DUPLEX | DM_COLLATE;
  dm.dmOrientation = orientation;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmCopies = 1;
  dm.dmPrintQuality = quality;
  dm.dmYResolution = quality;
  dm.dmDefaultSource = DMBIN_AUTO;
  dm.dmMediaType = DMMEDIA_STANDARD;
  dm.dmDuplex = DMDUP_SIMPLEX;
  return dm;
}

// The log is emptied before the factory is set, so answers chosen by an earlier test do not reach
// this one.
void SheetDeviceTest::SetUp() {
  cvxtest::SamplePrinterTest::SetUp();
  if (HasFatalFailure()) return;
  Log() = DeviceLog{};
  cvx::gdi::SetPrinterDeviceFactory(
      [](const std::u16string&, const DEVMODEW*) { return std::make_unique<StandInDevice>(); });
}

void SheetDeviceTest::TearDown() {
  EndJob();
  cvx::ddi::InstallRenderCore();  // the device printers have outside this test
  cvxtest::SamplePrinterTest::TearDown();
}

// The first DEVMODE opens the DC and later ones are applied by ResetDCW, which has to happen
// between pages. A failed assertion only leaves this function, so members set up to then are left
// for EndJob.
void SheetDeviceTest::SpoolJob(const std::vector<DEVMODEW>& pages) {
  ASSERT_FALSE(pages.empty());
  DEVMODEW first = pages[0];
  HDC app = CreateDCW(nullptr, cvxtest::kSamplePrinter, nullptr, &first);
  ASSERT_NE(app, nullptr) << GetLastError();
  DOCINFOW di{sizeof(DOCINFOW), u"Layout", nullptr, nullptr, 0};
  const int jobId = StartDocW(app, &di);
  ASSERT_GT(jobId, 0) << GetLastError();
  for (size_t i = 0; i < pages.size(); ++i) {
    DEVMODEW dm = pages[i];
    if (i > 0) {
      ASSERT_EQ(ResetDCW(app, &dm), app);
    }
    ASSERT_GT(StartPage(app), 0);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
    RECT r{100, 100, 600, 400};
    FillRect(app, &r, brush);
    DeleteObject(brush);
    ASSERT_GT(EndPage(app), 0);
  }
  ASSERT_GT(EndDoc(app), 0);
  DeleteDC(app);

  std::string n = std::to_string(jobId);
  std::u16string printer = cvxtest::kSamplePrinter;
  // The spool file is opened by a name of the form "printer, Job n", with the number StartDocW
  // returned.
  std::u16string data = printer + u", Job " + std::u16string(n.begin(), n.end());
  jobDevmode_ = pages[0];
  spool_ = GdiGetSpoolFileHandle(printer.data(), &jobDevmode_, data.data());
  ASSERT_NE(spool_, nullptr) << GetLastError();
  dc_ = GdiGetDC(spool_);
  ASSERT_NE(dc_, nullptr);
  ASSERT_NE(SetGraphicsMode(dc_, GM_ADVANCED), 0);
  DOCINFOW doc{sizeof(DOCINFOW), u"Layout", nullptr, nullptr, 0};
  ASSERT_TRUE(GdiStartDocEMF(spool_, &doc));
  job_ = std::make_unique<cvx::cvprint::CCVEmfJob>(nullptr, &jobDevmode_);
  job_->hSpool = spool_;
  job_->hdc = dc_;
  job_->dwPageCount = GdiGetPageCount(spool_);
  job_->VSetDefaultSettings();
  // Changed after VSetDefaultSettings, so that the call cannot overwrite it.
  job_->settings.iAutoDuplexScaling = 0;  // the sheet's own printable area
  job_->sPaperSize = DMPAPER_A4;
  // Drops the calls made while spooling and opening, so a test sees only what its own use of the
  // job causes. The prepared answers in the log stay.
  Log().events.clear();
}

// The DC came from the spool handle and goes with it, so it is only forgotten here. Clearing the
// members lets TearDown call this again after a test has done so.
void SheetDeviceTest::EndJob() {
  if (spool_) {
    GdiEndDocEMF(spool_);
    GdiDeleteSpoolFileHandle(spool_);
  }
  spool_ = nullptr;
  dc_ = nullptr;
  job_.reset();
}

}  // namespace cvprinttest
