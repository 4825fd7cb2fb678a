// Printing a document as a user does, from a file to the printer stream:
// the job's DEVMODE is built from the printer's defaults and the options
// given, the way the printing preferences would build it (the universal
// driver's choices in the public part and the core's part, the driver's own
// settings in its private part through its DevMode handler); the document
// is printed (metafiles on a printer DC, as an application prints them;
// RAW and TEXT data written into the job), despooled by the queue's print
// processor through the driver, and waited for.
//
// Used by `cvx print` (through the drawing module, drawing.h) and by the
// benchmarks, which link the library cvxtool_print.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/wintypes.h"

namespace cvx::tool {

enum class DocumentKind {
  kEmf,   // enhanced metafiles, one page each: an "NT EMF 1.008" job
  kRaw,   // printer data, sent as it is: a "RAW" job
  kText,  // plain text, printed by the print processor: a "TEXT" job
};

// One option: a feature's keyword and an option's keyword ("PaperSize",
// "A4"), as `PrintOptionList` names them.
using PrintOption = std::pair<std::string, std::string>;

struct PrintProgress {
  DWORD job = 0;
  DWORD pages = 0;       // pages printed so far
  DWORD totalPages = 0;  // pages of the document
  DWORD sheets = 0;      // sheet sides the printer has been sent
};
// (The spooler counts a sheet side when the driver has sent it; pages are
// worked out from the sheet sides and the pages each side holds.)

struct PrintRequest {
  std::string printer;
  std::vector<std::string> files;  // native paths; one for RAW and TEXT
  DocumentKind kind = DocumentKind::kEmf;
  std::vector<PrintOption> options;
  std::u16string document;  // the job's name; empty: the first file's name
  // Where the printer stream goes (an absolute native path); empty: the
  // printer's port.
  std::string outputFile;
  // Called from the waiting loop while the job is despooled, and once more
  // with the job's final count when it printed; its figures never go back.
  std::function<void(const PrintProgress&)> progress;
  // Set (from a signal handler, say) to cancel the job.
  const std::atomic<bool>* cancel = nullptr;
  // A job held for preview: the viewer is answered as a person would,
  // "print" or "cancel" (empty: the print-UI host answers OK itself), once
  // it shows the pages; its window is written to this PNG file first.
  std::string previewAnswer;
  std::string previewPicture;
  // Before answering, the viewer is stepped through the job's sheets with
  // its Next Page command, as a person looks at each; each sheet's window
  // is written beside `previewPicture`, its name with "-2", "-3" ... before
  // the extension (the first sheet's is `previewPicture` itself).
  bool previewEverySheet = false;
  // A job printed on both sides by hand that waits between its passes: the
  // instructions to turn the stack over are answered as a person would,
  // "continue" (the second sides print) or "cancel" (the job ends with the
  // first sides); their window is written to this PNG file first. Empty:
  // nobody is there, as for any dialog nobody answers.
  std::string duplexAnswer;
  std::string duplexPicture;
  // A job kept on the printer (JobRetentionModeChoice among `options`): the
  // user and job names it is filed under (empty: the automatic names) and
  // its PIN, four digits (empty: none). The PIN is kept nowhere else and
  // never shown.
  std::u16string storageUser;
  std::u16string storageJob;
  std::string pin;
  // The job-storage notice the driver shows at the start of a kept job:
  // answered as a person would, "ok" or "never" (OK with "do not show this
  // again" ticked), its window written to this PNG file first. Empty:
  // nobody is there, as for any dialog nobody answers.
  std::string storageAnswer;
  std::string storagePicture;
  // Passes the job's DEVMODE through the printing preferences, as an
  // application's Preferences button does (the sheet opened and confirmed
  // unchanged); false with a one-line reason. A kept job needs it: the
  // preferences fill in what the printer, as it is set up, offers for job
  // storage. Not set: such a job is refused.
  std::function<bool(std::vector<uint8_t>* devmode, std::string* error)> preferences;
  // Merges a print ticket into the job's DEVMODE once the options are in
  // it, as an application that prints with a ticket has the driver merge
  // it; false with a one-line reason, which stops the job. Not set: no
  // ticket.
  std::function<bool(std::vector<uint8_t>* devmode, std::string* error)> ticket;
};

struct PrintResult {
  DWORD job = 0;            // 0 when no job was made
  std::string output;       // native path the printer stream went to
  uint64_t bytes = 0;       // size of the stream
  DWORD pages = 0;          // pages printed
  DWORD sheets = 0;         // sheet sides the driver sent (for RAW data: its pages)
  bool cancelled = false;
  std::string error;        // one line; empty when the job printed
  std::string note;         // one line the user should know of (text that could not be printed as it is)
  bool previewShown = false;  // the preview viewer showed the pages and was answered
  // With previewEverySheet: each sheet shown, the viewer's page status
  // ("Page 2 of 4") and the picture written of it, in the order stepped.
  std::vector<std::pair<std::string, std::string>> previewSheets;
  // With it too: the zoom the viewer's status bar gave with each of them ("28 dpi").
  std::vector<std::string> previewZooms;
  bool duplexShown = false;   // the instructions to turn the stack over were shown and answered
  // The job-storage notice was shown and answered; the names it showed.
  bool storageNoticeShown = false;
  std::string storageNoticeUser, storageNoticeJob;
};

PrintResult PrintDocument(const PrintRequest& request);

// The DEVMODE a job with `options` prints with on `printer`, built as
// PrintDocument builds it (a kept job through `preferences`, as
// PrintRequest::preferences); empty with *error (one line) when an option
// is refused. With `printersOwn` it starts from the printer's defaults even
// where the user keeps their own.
std::vector<uint8_t> JobDevmode(const std::string& printer, const std::vector<PrintOption>& options,
                                const std::function<bool(std::vector<uint8_t>*, std::string*)>& preferences,
                                std::string* error, bool printersOwn = false);

// The options a printer takes, for the help text: each feature's keyword,
// its values (a range "1..999" for numbers) and the printer's default.
struct PrintOptionInfo {
  std::string feature;
  std::string name;  // the feature's display name
  std::vector<std::string> values;
  std::string defaultValue;
};
// Empty with *error set when the printer cannot be opened or described.
std::vector<PrintOptionInfo> PrintOptionList(const std::string& printer, std::string* error);

}  // namespace cvx::tool
