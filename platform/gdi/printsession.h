// Printer DCs: the state of a document printed through GDI. Internal to
// platform/gdi.
// Layer: internal to platform/gdi
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/internal.h"
#include "platform/gdi/printdevice.h"
#include "platform/spooler/driverui.h"

namespace cvx::gdi {

class SpoolWriter;  // spoolwriter.h

// The document events of an application's printer DC (printdc.cpp): the
// driver's UI module, a printer handle and the events it asked for.
class DocumentEvents {
 public:
  static constexpr int kDefinedEvents = 14;  // DOCUMENTEVENT_CREATEDCPRE .. _QUERYFILTER
  DocumentEvents() = default;
  ~DocumentEvents();
  DocumentEvents(const DocumentEvents&) = delete;
  DocumentEvents& operator=(const DocumentEvents&) = delete;
  // Loads the printer driver's UI module and asks it for its filter; false
  // when the driver has no DrvDocumentEvent (nothing is raised then).
  bool Open(const std::u16string& printer);
  bool Wants(int code) const;
  // DrvDocumentEvent when the driver wants `code`; else
  // DOCUMENTEVENT_UNSUPPORTED.
  INT Raise(HDC hdc, int code, ULONG cbIn = 0, PVOID pvIn = nullptr, ULONG cbOut = 0, PVOID pvOut = nullptr);

 private:
  INT Call(HDC hdc, int code, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut);
  void* module_ = nullptr;
  void* entry_ = nullptr;
  HANDLE printer_ = nullptr;
  bool filtered_ = false;
  bool wanted_[DOCUMENTEVENT_FIRST + kDefinedEvents] = {};
};

struct PrinterSession {
  PrinterSession();
  ~PrinterSession();
  std::u16string printer, output;
  std::vector<uint8_t> devmode;  // current DEVMODE (public part and driver part)
  bool infoOnly = false;
  // Where the pages go: the spooler (an application printing: the pages are
  // recorded into the job's EMF spool file) or the device itself.
  bool direct = false;
  std::unique_ptr<PrinterDevice> device;
  // An application's DC: the printer's device kept for the DC's DEVMODE so
  // that escapes that answer reach the driver (made at the first such
  // escape; none when the printer's device only records).
  std::unique_ptr<PrinterDevice> live;
  bool liveTried = false;
  // The document goes straight to the device (the driver does not journal):
  // `device` is the live device for its length.
  bool rawDoc = false;
  std::unique_ptr<SpoolWriter> spool;
  DWORD jobId = 0;
  bool inDoc = false, inPage = false, aborted = false;
  int pages = 0;
  std::u16string docName;
  std::vector<uint8_t> pageDevmode;  // DEVMODE of the page being recorded
  // Spooled pages handed to the device whole among the page's records.
  std::vector<EmbeddedPage> embedded;
  // An application's DC: the driver's document events (null on the print
  // processor's DCs).
  std::unique_ptr<DocumentEvents> events;
  INT Raise(HDC hdc, int code, ULONG cbIn = 0, PVOID pvIn = nullptr, ULONG cbOut = 0, PVOID pvOut = nullptr) {
    return events ? events->Raise(hdc, code, cbIn, pvIn, cbOut, pvOut) : DOCUMENTEVENT_UNSUPPORTED;
  }
};

// A DEVMODE from outside (a caller, a spool file, a job record) as the
// printing code keeps it: sizes checked against the `available` bytes, a
// public part shorter than DEVMODEW brought to full size (dmSize updated,
// missing fields zero), the driver's part after it. False when damaged.
bool CopyDevmodeBytes(const uint8_t* p, size_t available, std::vector<uint8_t>* out);

// Builds a printer DC for `printer` (spooling) with the DEVMODE given or the
// printer's default. Null with the last error when the printer is unknown.
HDC CreatePrinterDC(const std::u16string& printer, const std::u16string& output, const DEVMODEW* dm,
                    bool infoOnly);
// A printer DC whose pages go straight to the device (the print processor's
// DC for a spool file).
std::shared_ptr<DC> CreateDirectPrinterDC(const std::u16string& printer, const DEVMODEW* dm);
// Applies a DEVMODE to a printer DC: geometry and, on direct DCs, the device.
bool ApplyPrinterDevmode(DC& dc, const DEVMODEW* dm);
// Ends what is still open when a printer DC is deleted (the document is
// aborted).
void EndPrinterDC(DC& dc);

}  // namespace cvx::gdi
