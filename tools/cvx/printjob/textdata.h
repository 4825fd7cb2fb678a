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

// Why `data` is no plain text a TEXT job can print, empty when it is: text
// holds printable characters, tabs, line and page ends (and may end with
// the end-of-file mark Ctrl-Z); a file with other control bytes is data of
// another kind, named when it is an enhanced metafile.
std::string NotTextReason(const std::string& data);

}  // namespace cvx::tool
