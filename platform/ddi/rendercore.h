// The universal driver's render core.
//
// A printer DC that reaches the device (the print processor's DC) is served
// by the render core when the printer's driver carries a render plug-in among
// its dependent files ("cvxrender.dll"): the core loads the plug-in from the
// driver directory, sets up a device (PDEV) with it for the DC's DEVMODE and
// turns the DC's documents, pages and escapes into the plug-in's DDI calls;
// every byte the plug-in writes with DrvWriteSpoolBuf goes, in order, into
// the job's printer data, which reaches the printer's port when the document
// ends. On the job thread of a despooled job that data is the job's own
// output and DrvStartDoc gets the job's id. The printer description's
// commands are sent at their points of the job: the job and document set-up
// at the first page (after what the plug-in writes when the document
// starts), the page set-up at each page, the finishes at the page's and the
// document's end; callbacks go to the plug-in's CommandCallback. Printers without a render plug-in keep the graphics layer's own
// recording device.
//
// The core is installed as the printer device of the graphics layer when the
// platform library loads; InstallRenderCore does it again (for example after
// a test replaced the factory).
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace cvx::ddi {

void InstallRenderCore();

// The file name of the render plug-in module the core looks for among a
// driver's dependent files.
inline constexpr const char16_t* kRenderPluginFile = u"cvxrender.dll";

// The render plug-in of a printer's driver (its dependent file, Windows
// form), empty when the driver has none or the printer is unknown.
std::u16string RenderPluginOf(const std::u16string& printer);

// Why the render core last refused or failed a device or a document on this
// thread (one line naming the plug-in step), empty when nothing failed.
std::string LastRenderCoreError();

}  // namespace cvx::ddi
