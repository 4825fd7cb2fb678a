// The universal driver's render core.
//
// A printer DC that reaches the device (the print processor's DC) is served
// by the render core when the printer's driver carries a render plug-in among
// its dependent files ("cvxrender.dll"): the core loads the plug-in from the
// driver directory, sets up a device (PDEV) with it for the DC's DEVMODE and
// turns the DC's documents, pages and escapes into the plug-in's DDI calls;
// every byte the plug-in writes with DrvWriteSpoolBuf goes, in order, into
// the job's printer data, which reaches the printer's port when the document
// ends. Printers without a render plug-in keep the graphics layer's own
// recording device.
//
// The core is installed as the printer device of the graphics layer when the
// platform library loads; InstallRenderCore does it again (for example after
// a test replaced the factory).
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace cvx::ddi {

void InstallRenderCore();

// The file name of the render plug-in module the core looks for among a
// driver's dependent files.
inline constexpr const char16_t* kRenderPluginFile = u"cvxrender.dll";

// The render plug-in of a printer's driver (its dependent file, Windows
// form), empty when the driver has none or the printer is unknown.
std::u16string RenderPluginOf(const std::u16string& printer);

// Printer commands of a printer model (the description's model name), sent
// by the core at the points of the job the section names. A command is
// either bytes written as they are, or a callback: the plug-in's
// CommandCallback with the id and the parameters (standard variables,
// SVI_*, read at the time of the call).
struct DeviceCommand {
  enum Section { kJobSetup, kDocSetup, kPageSetup, kPageFinish, kDocFinish, kJobFinish };
  Section section = kJobSetup;
  int order = 0;  // within the section
  std::string bytes;
  DWORD callbackId = 0;  // 0: no callback
  std::vector<DWORD> params;
};
// Replaces the commands of a model; an empty list removes them.
void SetModelCommands(const std::u16string& model, std::vector<DeviceCommand> commands);

// Printer data of documents started on this thread goes into a file (native
// path; created anew at the start of each document, removed when the
// document is aborted) instead of a RAW job of the printer. An empty path
// restores the RAW job. For the print-processor host, which hands the file
// to the spooler as the job's output.
void SetThreadOutputFile(const std::string& path);

// Why the render core last refused or failed a device or a document on this
// thread (one line naming the plug-in step), empty when nothing failed.
std::string LastRenderCoreError();

}  // namespace cvx::ddi
