// Print tickets merged by a printer's driver (cvx ticket, cvx print --ticket).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cvx::tool {

// The print ticket of the file `ticketPath` merged by the printer's driver
// (its print-ticket provider) into `devmode`, which becomes the DEVMODE the
// driver made; false with a one-line reason, `devmode` unchanged.
bool MergePrintTicket(const std::string& printer, const std::string& ticketPath, std::vector<uint8_t>* devmode,
                      std::string* error);

}  // namespace cvx::tool
