// A render plug-in for the print processor's tests: installed as the sample
// printer's "cvxrender", it records what reaches the printer for each sheet
// side and answers the job-settings escape with a record the test chooses.
// Its state is reached through the export RecordingRender_State.
//
// Events, in order:
//   "doc"                   DrvStartDoc
//   "page copies=<n> collate=<c> duplex=<d> media=<m>"
//                           DrvStartPage, with the DEVMODE the page prints with
//   "fill <bbggrr> <l>,<t>" a filled path (its colour, the top-left of its bounds)
//   "blt <bbggrr> <l>,<t>"  a solid blit (its colour and the top-left of its target)
//   "text <chars> <l>,<t>"  text drawn (the characters, the top-left of its box)
//   "esc 3882 <n> real=<r>" the pass record: sheets x copies, real-rendering flag
//   "esc 3883 <p>@<l>,<t>,<r>,<b> ..."
//                           the cell record: page and rectangle of every
//                           cell with a page
//   "send"                  DrvSendPage
//   "end" / "abort"         DrvEndDoc
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/windows.h"

struct RecordingRenderState {
  // Answer of escape 3880: empty, the escape goes unanswered.
  std::vector<unsigned char> settings;
  std::vector<std::string> events;
  // Called after each event is recorded, on the thread that draws.
  std::function<void(const std::string& event)> onEvent;
  void Reset() { *this = RecordingRenderState{}; }
};

typedef RecordingRenderState*(STDAPICALLTYPE* PFN_RecordingRender_State)();
