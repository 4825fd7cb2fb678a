// An output buffer for the tests that keeps everything written through it.
#pragma once

#include <string>

#include "commonrenderextn/imaging/outputbuffer.h"

class CCaptureBuffer : public COutputBuffer {
 public:
  explicit CCaptureBuffer(DWORD cbCapacity = 4096) : COutputBuffer(cbCapacity, nullptr, nullptr) { BOpen(); }
  BOOL BFlush() override {
    if (m_pb != nullptr) captured.append(reinterpret_cast<const char*>(m_pb), m_cbFill);
    m_cbFill = 0;
    return TRUE;
  }
  // Everything written so far, and forgets it.
  std::string Take() {
    BFlush();
    std::string s;
    s.swap(captured);
    return s;
  }
  std::string captured;
};
