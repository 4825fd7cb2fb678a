// Writes the sample printer's colour-table file: colortablegen OUTPUT.cis
#include <cstdio>

#include "models/colortables/colortablebuilder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cis\n", argv[0]);
    // Wrong usage exits with 2, file errors with 1, so a build script can tell them apart.
    return 2;
  }
  const auto bytes = cvx::colortables::BuildColorTableFile();
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Closing comes first in the condition, so it happens even after a short write; buffered data
  // may fail only there.
  return (std::fclose(out) == 0 && ok) ? 0 : 1;
}
