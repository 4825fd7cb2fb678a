// The sample documents drawn with cairo: the pages of drawing.h as a PDF
// document, one letter-size page each, for comparisons with other printing
// systems (the print benchmark's peer).
#pragma once

#include <string>

#include "models/documents/drawing.h"

namespace cvxdocs {

// Writes the page that `draw` describes as a one-page PDF file; empty when
// it worked, else why not.
std::string WritePdfPage(void (*draw)(Canvas&), const std::string& path);

}  // namespace cvxdocs
