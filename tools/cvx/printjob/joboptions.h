// The options of `cvx print` and the job DEVMODE they make (print.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/unidrv/description.h"
#include "platform/unidrv/selection.h"
#include "tools/cvx/print.h"
#include "tools/cvx/printjob/quality.h"
#include "tools/cvx/printjob/storeddefaults.h"

namespace cvx::tool {

// The options a printer of description `d` takes with its settings
// `settings`, in the order of the help: those that act on its printing.
// With `onlyFree`, an option's values that a setting the command does not
// change rules out are left out. The print qualities are those the
// printer's quality groups give (`groups`, quality.h).
std::vector<PrintOptionInfo> JobOptionList(const cvx::unidrv::PrinterDescription& d,
                                           const cvx::unidrv::Selection& settings, bool onlyFree,
                                           const QualityGroups& groups);

// What a job kept on the printer takes besides its retention mode (an
// option, JobRetentionModeChoice): the names and PIN of PrintRequest, and
// the printing preferences that fill in what the printer offers.
struct JobStorageRequest {
  std::u16string user, job;
  std::string pin;  // four digits, or empty
  std::function<bool(std::vector<uint8_t>* devmode, std::string* error)> preferences;
};

// The job's DEVMODE for `printer` (opened as `h`): its defaults
// (PrinterDefaults) with `options` applied. Empty with *error (one line) for
// an unknown option or value, or when the driver gives no DEVMODE.
std::vector<uint8_t> BuildJobDevmode(HANDLE h, const std::u16string& printer, const cvx::unidrv::PrinterDescription& d,
                                     const std::vector<PrintOption>& options, std::string* error,
                                     const JobStorageRequest& storage = {}, bool printersOwn = false);

// Whether the job's DEVMODE prints on both sides by hand with instructions
// that do not hold the job between its passes (shown at its start).
bool ManualDuplexNoticeDue(const cvx::unidrv::PrinterDescription& d, const std::vector<uint8_t>& devmode);

// The retention mode the job's DEVMODE asks for (0: the job is not kept).
DWORD RetentionMode(const std::vector<uint8_t>& devmode);

// Why `options` cannot go with a text job (a layout of pages it does not
// have), or "".
std::string TextJobRefusal(const std::vector<PrintOption>& options);

// Pages the job's DEVMODE puts on one sheet side (N-up; 2 for a booklet).
DWORD PagesPerSide(const std::vector<uint8_t>& devmode);

}  // namespace cvx::tool
