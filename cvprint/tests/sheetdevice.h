// A spooled job of the sample printer played back through the print
// processor's DC, whose device is a stand-in with the sample printer's A4
// geometry that keeps what it is sent (document calls, escapes with their
// input, the DEVMODEs of resets, each page as a metafile) and answers the
// printable-area escape as a test sets it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/escaperecords.h"
#include "cvprint/emfjob.h"
#include "platform/gdi/printdevice.h"
#include "platform/windows.h"
#include "testsupport/sample_printer.h"

namespace cvprinttest {

struct DeviceEvent {
  enum Type { StartDoc, StartPage, EndPage, EndDoc, ResetDC, Escape } type;
  int code = 0;               // Escape
  std::vector<uint8_t> data;  // Escape input; ResetDC / StartPage DEVMODE
  std::vector<uint8_t> emf;   // EndPage
  const DEVMODEW* Devmode() const { return reinterpret_cast<const DEVMODEW*>(data.data()); }
};

// What the device was sent, and how it answers.
struct DeviceLog {
  std::vector<DeviceEvent> events;
  bool answerPrintArea = false;
  CVPRINTAREA printArea{};
  DWORD customPaperAnswer = 0;  // answer to 3902; 0: not supported
  bool answerSettings = false;  // 3880 answered with `settings`
  CVJOBSETTINGS settings{};

  std::vector<const DeviceEvent*> Of(DeviceEvent::Type t, int code = 0) const {
    std::vector<const DeviceEvent*> out;
    for (const DeviceEvent& e : events)
      if (e.type == t && (t != DeviceEvent::Escape || e.code == code)) out.push_back(&e);
    return out;
  }
  // Input of every escape `code` in the order the device met it: sent
  // between pages, or carried in a page's metafile (EMR_EXTESCAPE, type 106:
  // escape code at 8, data size at 12, data from 16).
  std::vector<std::vector<uint8_t>> Escapes(int code) const;
  // The number of sheet sides (EndPage calls).
  size_t Sides() const { return Of(DeviceEvent::EndPage).size(); }
};
DeviceLog& Log();

// The sample printer's geometry of an A4 sheet (the model's master units of
// 1/1200 inch: page 9921 x 14031, printable 9621 x 13581 from 150, 150);
// other papers as the platform's default device.
cvx::gdi::PrinterMetrics SampleA4Metrics(const DEVMODEW* dm);

DEVMODEW A4Devmode(SHORT orientation = DMORIENT_PORTRAIT, SHORT quality = 600);

// Reads a little-endian 32-bit value of a recorded record.
inline int32_t I32(const std::vector<uint8_t>& b, size_t off) {
  int32_t v = 0;
  if (off + 4 <= b.size()) memcpy(&v, &b[off], 4);
  return v;
}

class SheetDeviceTest : public cvxtest::SamplePrinterTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Spools a job of the sample printer with one DEVMODE per page; each page
  // fills a rectangle at its top left. Then opens it as the print processor
  // does: spool handle, DC in the advanced mode, document started; the job
  // state is ready with the job DEVMODE of page 1 and default settings.
  void SpoolJob(const std::vector<DEVMODEW>& pages);
  void EndJob();

  HANDLE spool_ = nullptr;
  HDC dc_ = nullptr;
  DEVMODEW jobDevmode_{};
  std::unique_ptr<cvx::cvprint::CCVEmfJob> job_;
};

}  // namespace cvprinttest
