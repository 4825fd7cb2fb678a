// A job printed the way `cvx print` prints it, for the tests that read the
// printer stream back (their program links cvxtool_print).
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/cvx/print.h"

namespace cvxtest {

// The sample document the page tests print.
inline std::string SampleDocument() { return std::string(CVX_SOURCE_DIR) + "/models/documents/shapes.emf"; }

// The documents printed on the printer with its default settings into
// `outputFile`; the printer stream. A failed job is a test failure.
inline std::string PrintedStream(const std::string& printer, const std::vector<std::string>& files,
                                 const std::string& outputFile) {
  cvx::tool::PrintRequest request;
  request.printer = printer;
  request.files = files;
  request.outputFile = outputFile;
  const cvx::tool::PrintResult result = cvx::tool::PrintDocument(request);
  EXPECT_EQ(result.error, "") << printer;
  std::ifstream in(result.output.empty() ? outputFile : result.output, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace cvxtest
