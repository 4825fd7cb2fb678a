// CCVPageSketch: the live picture of the sheet on the document pages. The
// plug-in object embeds one and creates a second with the page objects;
// both take the UI-resource module for their pictures.
//
// This header carries what the plug-in core sets; the drawing is the
// sketch's own work, not built yet.
#pragma once

#include "platform/windows.h"

class CCVPageSketch {
 public:
  CCVPageSketch() = default;
  ~CCVPageSketch() = default;
  CCVPageSketch(const CCVPageSketch&) = delete;
  CCVPageSketch& operator=(const CCVPageSketch&) = delete;

  HMODULE m_hResourceModule = nullptr;
};
