// Internal to the render core: the loaded plug-in, the device (PDEV) made
// with it, the printer device behind a printer DC and the core's own DDI
// functions.
// Layer: internal to platform/ddi
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ddi/pageplayer.h"
#include "platform/ddi/joboptions.h"
#include "platform/ddi/printoem.h"
#include "platform/ddi/rendercore.h"
#include "platform/gdi/printdevice.h"

namespace cvx::ddi {

class RenderDevice;

// The core's helper interface handed to the plug-in.
class Helper final : public IPrintOemDriverUni {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID pdriverobj, PCSTR Feature, PVOID pOutput, DWORD cbSize,
                                                PDWORD pcbNeeded, PDWORD pdwOptionsReturned) override;
  HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize, DWORD* pdwResult) override;
  HRESULT STDMETHODCALLTYPE DrvXMoveTo(PDEVOBJ pdevobj, INT x, DWORD dwFlags, INT* piResult) override;
  HRESULT STDMETHODCALLTYPE DrvYMoveTo(PDEVOBJ pdevobj, INT y, DWORD dwFlags, INT* piResult) override;
  HRESULT STDMETHODCALLTYPE DrvGetStandardVariable(PDEVOBJ pdevobj, DWORD dwIndex, PVOID pBuffer, DWORD cbSize,
                                                   PDWORD pcbNeeded) override;
  HRESULT STDMETHODCALLTYPE DrvGetGPDData(PDEVOBJ pdevobj, DWORD dwType, PVOID pInputData, PVOID pBuffer,
                                          DWORD cbSize, PDWORD pcbNeeded) override;
  HRESULT STDMETHODCALLTYPE DrvUniTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                          RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque,
                                          POINTL* pptlBrushOrg, MIX mix) override;
  HRESULT STDMETHODCALLTYPE DrvWriteAbortBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize, DWORD dwWait) override;

 private:
  std::atomic<ULONG> refs_{1};
};

// A render plug-in module and its object.
class PluginHost {
 public:
  // Loads the module, creates the plug-in object and publishes the helper.
  static std::shared_ptr<PluginHost> Load(const std::u16string& modulePath, std::string* error);
  ~PluginHost();

  // EnableDriver, once; the hook table is kept.
  bool EnableDriver(std::string* error);
  // GetImplementedMethod, asked once per name.
  bool Implemented(const char* method);

  std::u16string path;
  HMODULE module = nullptr;
  IPrintOemUni* uni = nullptr;
  IPrintOemUni2* uni2 = nullptr;  // when the object offers the later version
  Helper* helper = nullptr;
  DWORD signature = 0, version = 0;
  bool sizeKnown = false;
  DWORD dmSize = 0;  // the plug-in's DEVMODE part
  bool driverEnabled = false;
  DdiFunctions hooks;

 private:
  std::map<std::string, bool> implemented_;
};

// One device set up with the plug-in for a DEVMODE.
struct Pdev {
  Pdev();
  ~Pdev();
  Pdev(const Pdev&) = delete;
  Pdev& operator=(const Pdev&) = delete;

  DEVOBJ devobj{};
  DRVPROCS procs{};
  RenderDevice* device = nullptr;
  std::shared_ptr<PluginHost> host;
  std::vector<uint8_t> input;    // the DEVMODE it was made for
  std::vector<uint8_t> devmode;  // the DEVMODE handed to the plug-in
  JobOptions options;
  GDIINFO gdi{};
  DEVINFO devinfo{};
  HPALETTE corePalette = nullptr;
  HSURF patterns[HS_DDI_MAX] = {};
  bool enabled = false;          // EnablePDEV succeeded, DisablePDEV is due
  bool objectMode = false;       // DriverDMS gave hooks: a device-managed surface
  FLONG dmsHooks = 0;
  HDEV hdev = nullptr;
  HSURF hsurf = nullptr;
  SURFOBJ* pso = nullptr;
  ULONG bandFormat = BMF_24BPP;
  LONG bandHeight = 0;
  // A landscape page of a printer that cannot turn its pages (the model's
  // *LandscapeGrxRotation is not NONE) is banded across: its bands are
  // strips of the page's whole height, bandWidth wide, from the right edge
  // to the left, so that the driver turns each onto the upright sheet.
  bool bandAcross = false;
  LONG bandWidth = 0;
  PaletteDesc palette;
  // the core's band walk
  POINTL band{0, 0};
  // The part of the band surface that is not known to be white: drawing
  // of the band before, or all of it while it is new. Only that part is
  // made white before the next band is drawn.
  RECTL bandDirty{0, 0, 0, 0};
  // cursor of DrvXMoveTo / DrvYMoveTo, master units from the printable origin
  LONG cursorX = 0, cursorY = 0, lastMoveX = 0, lastMoveY = 0;
};

// The Pdev whose DEVOBJ this is (or whose surface's dhpdev), NULL when none.
Pdev* PdevOf(PDEVOBJ pdevobj);
Pdev* PdevOfSurface(SURFOBJ* pso);

// The core's own DDI functions (what the plug-in's hooks call after their
// own work, and what the core uses where the plug-in hooks nothing).
const DdiFunctions& CoreFunctions();
// The core's DRVPROCS entries.
void FillDrvProcs(DRVPROCS* procs);

// Creates a Pdev for a DEVMODE and enables it (EnablePDEV), without its
// surface. NULL with `error` set.
std::unique_ptr<Pdev> MakePdev(RenderDevice* device, const std::shared_ptr<PluginHost>& host,
                               const std::vector<uint8_t>& dm, std::string* error);
// DriverDMS and the surface the pages are drawn on: a device-managed
// surface (object mode) or the core's band. False with `error` set.
bool EnableSurface(Pdev* p, std::string* error);
// The surface, then DisablePDEV and the engine's side of the device.
void DestroyPdev(Pdev* p);

// The printer device of a printer DC served by the core.
class RenderDevice : public cvx::gdi::PrinterDevice {
 public:
  RenderDevice(std::u16string printer, std::u16string plugin);
  ~RenderDevice() override;
  // Loads the plug-in and sets up the device for `dm`; on failure the
  // device stays, refusing documents with the reason.
  void Init(const DEVMODEW* dm);

  cvx::gdi::PrinterMetrics Metrics(const DEVMODEW* dm) override;
  bool StartDoc(const std::u16string& docName, const std::u16string& output) override;
  bool StartPage(const DEVMODEW* dm) override;
  bool EndPage(std::span<const uint8_t> pageEmf, std::span<const cvx::gdi::EmbeddedPage> embedded) override;
  bool TakesEmbeddedPages() const override { return true; }
  bool EndDoc() override;
  void AbortDoc() override;
  bool ResetDC(const DEVMODEW* dm) override;
  int Escape(int code, const void* in, int inSize, void* out, int outSize) override;
  // The plug-in's device asks for GCAPS_DONTJOURNAL: no EMF spooling.
  bool Journals() override;
  DWORD JobId() const override { return inDoc_ ? jobId_ : 0; }

  // ---- services for the plug-in (helper, DRVPROCS, core DDI functions)
  // Printer data for the job; FALSE when no document is open or the data
  // cannot be written. `abortBuf` writes even after an abort.
  bool Write(Pdev* p, const void* data, size_t size, bool abortBuf = false);
  // Sends a section's commands; with `noEjectOnly`, only those that do not
  // eject the sheet.
  void RunCommands(Pdev* p, unidrv::CommandSection section, bool noEjectOnly = false);
  // Standard variables (SVI_*); FALSE when unknown.
  bool StandardVariable(Pdev* p, DWORD index, DWORD* value);
  bool InDoc() const { return inDoc_; }
  bool Aborted() const { return aborted_; }
  void PageStartedByCore(Pdev* p);
  void PageSentByCore(Pdev* p);
  void DocEndedByCore(Pdev* p, bool abort);
  // The band the core hands to the plug-in's ImageProcessing.
  void HandBand(Pdev* p);

  const std::u16string& printer() const { return printer_; }
  HANDLE printerHandle() const { return hPrinter_; }
  const std::shared_ptr<const unidrv::PrinterDescription>& description() const { return description_; }

 private:
  bool Fail(const std::string& what, DWORD error);
  bool Usable();
  bool PlayBands(Pdev* p, std::span<const uint8_t> emf, std::span<const cvx::gdi::EmbeddedPage> embedded);
  bool OpenOutput(const std::u16string& docName, const std::u16string& output);
  bool CloseOutput();
  // The plug-in's DrvStartDoc, once per document and device; `when` goes
  // into the error message.
  bool StartDocOnDevice(const char* when);
  void AbortOutput();
  // Hands the printer data kept back so far to the job; false (the output
  // failed) when it cannot be written.
  bool FlushOutput();
  // Writes printer data to the job; false (the output failed) when it cannot.
  bool Send(const BYTE* data, size_t size);
  std::vector<uint8_t> Bytes(const DEVMODEW* dm) const;

  std::u16string printer_, plugin_;
  HANDLE hPrinter_ = nullptr;
  std::shared_ptr<const unidrv::PrinterDescription> description_;
  std::shared_ptr<PluginHost> host_;
  std::unique_ptr<Pdev> pdev_, pending_;
  std::string error_;
  DWORD errorCode_ = 0;
  // document
  bool inDoc_ = false, aborted_ = false, outputOpen_ = false, writingThroughPlugin_ = false;
  bool docOnDevice_ = false;  // the plug-in's DrvStartDoc was called
  std::u16string docName_;
  bool outFailed_ = false;
  DWORD jobId_ = 0;
  int pagesStarted_ = 0;
  // fonts realised for the device's pages: a document, and each device a
  // reset makes within it, numbers its fonts from the first, whatever was
  // drawn before (a print processor's preview pass realises the fonts of
  // every page, and the pass that prints starts on a device of its own)
  ULONG fontsRealised_ = 0;
  bool pageSent_ = true;
  bool jobSetupSent_ = false;
  bool docSetupDue_ = false;  // the DEVMODE changed after pages were sent
  uint64_t written_ = 0;
  uint64_t writtenAtPageStart_ = 0;
  // Printer data not yet handed to the job: the plug-in writes a command at
  // a time, and the job takes them in larger pieces (each a round through
  // the spooler's lock). Handed on when it grows large, before the job's
  // pages are counted, at the document's end and before the plug-in writes
  // to the job itself.
  std::vector<BYTE> unsent_;

  friend bool FlushPrinterOutput(HANDLE printer);
};

// Hands what the render core kept back of the job on `printer` (a core's
// printer handle) to it, so that the plug-in's own writes to the job come
// after it. False when it could not be written.
bool FlushPrinterOutput(HANDLE printer);

void RecordError(const std::string& message);

}  // namespace cvx::ddi
