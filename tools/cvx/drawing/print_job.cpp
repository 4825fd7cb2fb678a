// cvx print's half in the drawing module: printing a document (print.h).
#include "tools/cvx/drawing.h"
#include "tools/cvx/print.h"

extern "C" __attribute__((visibility("default"))) void CvxToolPrint(const cvx::tool::PrintRequest& request,
                                                                    cvx::tool::PrintResult* result) {
  *result = cvx::tool::PrintDocument(request);
}

extern "C" __attribute__((visibility("default"))) void CvxToolPrintOptions(
    const std::string& printer, std::vector<cvx::tool::PrintOptionInfo>* options, std::string* error) {
  *options = cvx::tool::PrintOptionList(printer, error);
}
