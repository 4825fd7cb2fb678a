// Builds the sample printer's colour-table file ("CIS " format). See
// colortablebuilder.cpp for how the tables are made.
#pragma once

#include <cstdint>
#include <vector>

namespace cvx::colortables {

// Directory distance of the grey curve blocks (entry s + 16 holds the grey
// block of table set s).
inline constexpr int kGreyDistance = 16;
// Table sets (0-based; the colour settings' selectors are 1-based).
inline constexpr int kSetGraphicsRgb = 0;  // sRGB to device RGB, with grey block
inline constexpr int kSetCmyk = 1;         // sRGB to CMYK with grey balance and black generation
inline constexpr int kSetPhotoRgb = 2;     // sRGB to device RGB, softer; little-endian header

std::vector<uint8_t> BuildColorTableFile();

}  // namespace cvx::colortables
