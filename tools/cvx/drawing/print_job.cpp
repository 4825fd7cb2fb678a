// cvx print's half in the drawing module: printing a document (print.h).
#include "platform/base/codepage.h"
#include "tools/cvx/drawing.h"
#include "tools/cvx/print.h"

extern "C" __attribute__((visibility("default"))) void CvxToolPrint(const cvx::tool::PrintRequest& request,
                                                                    cvx::tool::PrintResult* result) {
  cvx::tool::PrintRequest job = request;
  // The printing preferences, opened on the job's DEVMODE and confirmed as
  // they open.
  job.preferences = [printer = request.printer](std::vector<uint8_t>* devmode, std::string* error) {
    std::vector<std::string> items, pages;
    std::string caption, why;
    std::vector<uint8_t> out;
    std::vector<size_t> unshown;
    std::u16string name(printer.begin(), printer.end());
    name = cvx::base::Utf8ToWide(printer);
    if (CvxToolPreferences(name, *devmode, {}, &items, &pages, &caption, &out, &unshown, &why) != ERROR_SUCCESS) {
      *error = "the printing preferences did not open on the job's settings: " + why;
      return false;
    }
    *devmode = std::move(out);
    return true;
  };
  *result = cvx::tool::PrintDocument(job);
}

extern "C" __attribute__((visibility("default"))) void CvxToolPrintOptions(
    const std::string& printer, std::vector<cvx::tool::PrintOptionInfo>* options, std::string* error) {
  *options = cvx::tool::PrintOptionList(printer, error);
}
