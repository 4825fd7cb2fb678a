// Printing a job through the render core for the front end's tests: the
// sample printer installed with the render plug-in, and the print
// processor's part of a job (its first page played into the device's DC
// through the spool functions), with the printer stream read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "commonrenderextn/frontend/tests/spooljob.h"
#include "commonrenderextn/render/tests/pagecompare.h"
#include "platform/windows.h"
#include "testsupport/system_folder.h"

namespace cvtest {

// Installs the sample printer with cvxrender into a system folder of its
// own (made the current one) on `port`, with the user's settings GUID the
// UI plug-in writes at install time (the form store, and with it the paper
// sizes, hang on it). With `processor`, the package's print processor is
// the printer's and despools its jobs. Empty when it worked, else why not.
std::string InstallRenderPrinter(const std::string& folder, const std::u16string& port, bool processor = false);

// The raster sample model as users get it: the description the build writes
// from the office model (models/raster), installed as "CVX Raster" the same
// way, its jobs despooled by the package's print processor.
inline constexpr const char16_t* kRasterPrinter = u"CVX Raster";
std::string InstallRasterPrinter(const std::string& folder, const std::u16string& port);

using cvxtest::SampleDocument;

// The platform's own drawing of a metafile played into `frame` of a white
// page of `width` x `height` pixels.
pagetest::Image PlatformPage(const std::vector<uint8_t>& emf, int width, int height, const RECT& frame);

// Despools job `job` of `printer` as a print processor does, starting the
// document `document`, with `dm` as the job's DEVMODE (null: the job's
// own). Empty when it worked, else why not.
std::string DespoolFirstPage(const std::u16string& printer, int job, const std::u16string& document,
                             DEVMODEW* dm = nullptr);

// The bytes of a file of the system folder (a port's output).
std::string ReadPortOutput(const std::u16string& port);

}  // namespace cvtest
