// The seam between a printer DC and the printer driver.
//
// A printer DC that reaches the device (the print processor's DC from
// GdiGetDC, or CreateDCW of a printer with output going straight to the
// device) sends its document calls, its escapes and, page by page, what was
// drawn on the page to a PrinterDevice. The render core installs a factory
// that builds its own device for a printer; until one is installed, each DC
// gets a RecordingDevice, which keeps what it is sent so that it can be
// inspected.
// Layer: internal to the platform
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/bytes.h"
#include "platform/base/wintypes.h"

namespace cvx::gdi {

// Geometry of the device for a DEVMODE, in device pixels.
struct PrinterMetrics {
  int dpiX = 600, dpiY = 600;
  int physWidth = 0, physHeight = 0;  // whole sheet
  int offX = 0, offY = 0;             // unprintable left and top margins
  int horzRes = 0, vertRes = 0;       // printable area
  int bitsPerPixel = 24;
};

// Sheet size for a DEVMODE in tenths of a millimetre, portrait: dmPaperSize
// from the standard paper table, else dmPaperWidth / dmPaperLength; letter
// when neither is given. False when the DEVMODE names an unknown size
// without explicit dimensions.
bool PaperSizeTenthsMm(const DEVMODEW* dm, int* width, int* length);
// Default geometry for a DEVMODE: resolution from dmPrintQuality and
// dmYResolution (600 dpi otherwise), sheet from the paper size turned for
// landscape, a sixth of an inch unprintable on each side.
PrinterMetrics DefaultPrinterMetrics(const DEVMODEW* dm);

// A metafile that a page plays whole among its own records: a spooled page
// that the print processor plays untransformed onto the sheet is handed to
// the device as the spool file holds it, not recorded into the page again.
// The device plays it before the page's record `before` (the header is
// record 0), in the state the records before it leave, as the page's player
// plays a metafile (PlayEnhMetaFile onto the page's device pixels).
struct EmbeddedPage {
  size_t before = 0;
  std::shared_ptr<const base::ByteBuffer> emf;
};

// On: spooled pages are played into the print processor's DC and recorded
// into the page again, whatever the device takes (to compare the two roads).
void RecordSpooledPagesAgain(bool on);

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  // Geometry for a DEVMODE (called at creation and after each reset).
  virtual PrinterMetrics Metrics(const DEVMODEW* dm) { return DefaultPrinterMetrics(dm); }
  virtual bool StartDoc(const std::u16string& docName, const std::u16string& output) = 0;
  virtual bool StartPage(const DEVMODEW* dm) = 0;
  // What was drawn on the page, as an enhanced metafile in device pixels,
  // with the spooled pages it plays whole (only to a device that takes them).
  virtual bool EndPage(std::span<const uint8_t> pageEmf, std::span<const EmbeddedPage> embedded) = 0;
  // Whether the device plays spooled pages handed over whole (EmbeddedPage).
  virtual bool TakesEmbeddedPages() const { return false; }
  virtual bool EndDoc() = 0;
  virtual void AbortDoc() = 0;
  virtual bool ResetDC(const DEVMODEW* dm) = 0;
  // ExtEscape: > 0 done, 0 not supported, < 0 failed.
  virtual int Escape(int code, const void* in, int inSize, void* out, int outSize) = 0;
  // False when the driver asks that an application's pages not be recorded
  // for the spooler but printed as they are drawn (a RAW job).
  virtual bool Journals() { return true; }
  // The job the open document writes into, 0 when none or not known.
  virtual DWORD JobId() const { return 0; }
};

using PrinterDeviceFactory =
    std::function<std::unique_ptr<PrinterDevice>(const std::u16string& printer, const DEVMODEW* dm)>;

// Installs the factory for direct printer DCs; an empty function restores
// the recording device.
void SetPrinterDeviceFactory(PrinterDeviceFactory factory);
std::unique_ptr<PrinterDevice> MakePrinterDevice(const std::u16string& printer, const DEVMODEW* dm);

// What a RecordingDevice keeps of one document.
struct RecordedEvent {
  enum Type { StartDoc, StartPage, EndPage, EndDoc, AbortDoc, ResetDC, Escape };
  Type type = StartDoc;
  int escape = 0;                 // Escape: the code
  std::vector<uint8_t> data;      // Escape: input bytes; StartPage/ResetDC: the DEVMODE
  int outSize = 0;                // Escape: size of the output buffer
  std::vector<uint8_t> pageEmf;   // EndPage
};
struct RecordedDocument {
  std::u16string printer, docName, output;
  std::vector<RecordedEvent> events;
  size_t PageCount() const;
};

// Documents sent to recording devices since the last clear (tests).
std::vector<RecordedDocument> RecordedDocuments();
void ClearRecordedDocuments();

// Escapes that a recording device answers as supported (QUERYESCSUPPORT);
// by default none besides QUERYESCSUPPORT itself and PASSTHROUGH.
class RecordingDevice : public PrinterDevice {
 public:
  explicit RecordingDevice(std::u16string printer);
  ~RecordingDevice() override;
  bool StartDoc(const std::u16string& docName, const std::u16string& output) override;
  bool StartPage(const DEVMODEW* dm) override;
  bool EndPage(std::span<const uint8_t> pageEmf, std::span<const EmbeddedPage> embedded) override;
  bool EndDoc() override;
  void AbortDoc() override;
  bool ResetDC(const DEVMODEW* dm) override;
  int Escape(int code, const void* in, int inSize, void* out, int outSize) override;

 private:
  void Push(RecordedEvent ev);
  size_t index_ = (size_t)-1;
  std::u16string printer_;
};

}  // namespace cvx::gdi
