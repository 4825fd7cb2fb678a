// The text of a TEXT job in the printer's code page.
#pragma once

#include <cstddef>
#include <string>

namespace cvx::tool {

// A TEXT job is printed as 8-bit text in the ANSI code page (Windows-1252).
// Text that is valid UTF-8 and holds other characters than ASCII is
// converted to it (a byte-order mark is dropped); a character the code page
// cannot hold becomes '?', and *replaced counts them. Anything else is
// taken as text already in the code page and left as it is.
std::string TextInCodePage(const std::string& data, size_t* replaced);

}  // namespace cvx::tool
