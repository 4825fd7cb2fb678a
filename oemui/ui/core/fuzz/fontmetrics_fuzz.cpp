// The one reader of the font metrics files a user picks for the font
// installer (PFM, and cartridge files of several, PCM), and the metrics
// block built from what it accepts. The input is copied into a buffer of
// exactly its size, so that a read past the file is caught.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "oemui/ui/core/fontfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> file(data, data + size);
  cvxui::CVPFMFONT font;
  if (cvxui::ParsePfm(file.data(), file.size(), &font)) {
    for (int pdl : {cvxui::CV_FONT_PDL_PCL5, cvxui::CV_FONT_PDL_PCL6}) {
      if (cvxui::IsFontForPdl(font, pdl)) cvxui::BuildFontMetrics(font, cvxui::FontDisplayName(font), pdl);
    }
  }
  std::string title;
  std::vector<cvxui::CVPFMFONT> fonts;
  if (cvxui::ParsePcm(file.data(), file.size(), &title, &fonts))
    for (const auto& f : fonts) cvxui::BuildFontMetrics(f, cvxui::FontDisplayName(f), cvxui::CV_FONT_PDL_PCL5);
  return 0;
}
