// cvx print's half in the drawing module: printing a document (print.h).
#include "platform/base/codepage.h"
#include "tools/cvx/drawing.h"
#include "tools/cvx/print.h"

namespace {

// The printing preferences of `printer`, opened on a job's DEVMODE and
// confirmed as they open.
std::function<bool(std::vector<uint8_t>*, std::string*)> ConfirmedPreferences(const std::string& printer) {
  // The lambda keeps its own copy of the name, because it is called after this function has
  // returned, when the caller's string need not exist any more.
  return [printer](std::vector<uint8_t>* devmode, std::string* error) {
    std::vector<std::string> items, pages;
    std::string caption, why;
    std::vector<uint8_t> out;
    std::vector<size_t> unshown;
    const std::u16string name = cvx::base::Utf8ToWide(printer);
    // Only `out` and `why` are used afterwards; the other lists are there because the call has to
    // fill them. The job's DEVMODE is replaced below only on success.
    if (CvxToolPreferences(name, *devmode, {}, &items, &pages, &caption, &out, &unshown, &why) != ERROR_SUCCESS) {
      *error = "the printing preferences did not open on the job's settings: " + why;
      return false;
    }
    *devmode = std::move(out);
    return true;
  };
}

}  // namespace

// The unmangled, visible name lets the loaded module's function be looked up by name. The
// parameters are still C++ types, so both sides must be built from the same headers.
extern "C" __attribute__((visibility("default"))) void CvxToolPrint(const cvx::tool::PrintRequest& request,
                                                                    cvx::tool::PrintResult* result) {
  // The request is const, so a copy carries the callback; a `preferences` the caller had set is
  // replaced.
  cvx::tool::PrintRequest job = request;
  job.preferences = ConfirmedPreferences(request.printer);
  *result = cvx::tool::PrintDocument(job);
}

extern "C" __attribute__((visibility("default"))) void CvxToolJobDevmode(
    const std::string& printer, const std::vector<cvx::tool::PrintOption>& options, bool printersOwn,
    std::vector<uint8_t>* devmode, std::string* error) {
  *devmode = cvx::tool::JobDevmode(printer, options, ConfirmedPreferences(printer), error, printersOwn);
}

extern "C" __attribute__((visibility("default"))) void CvxToolPrintOptions(
    const std::string& printer, std::vector<cvx::tool::PrintOptionInfo>* options, std::string* error) {
  *options = cvx::tool::PrintOptionList(printer, error);
}
