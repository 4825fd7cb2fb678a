// Metafile playback details shared inside platform/gdi and with tests.
// Layer: internal to the platform
#pragma once

#include <cstddef>
#include <string>

namespace cvx::gdi {

struct DC;

// Counts of the last playback on this thread.
struct PlayStats {
  size_t played = 0;    // records carried out
  size_t skipped = 0;   // record types this player does not carry out
  size_t comments = 0;  // GDI comments met
  size_t damaged = 0;   // records left out because their contents are damaged
  std::string firstDamage;  // why the first of them was left out
  std::string error;    // why the playback stopped early, empty when it ran to the end
};
PlayStats LastPlayStats();

// While a metafile plays into a recording DC, its coordinate state is
// recorded as one world transform relative to the DC's own mapping.
void RecordPlaybackTransform(DC& dc);

}  // namespace cvx::gdi
