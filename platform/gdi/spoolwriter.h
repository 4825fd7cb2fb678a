// Writing a job's EMF spool file through the spooler. Internal.
// Layer: internal to platform/gdi
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace cvx::gdi {

class SpoolWriter {
 public:
  SpoolWriter() = default;
  ~SpoolWriter();
  // Starts an "NT EMF 1.008" job; its id, or 0 with the last error set.
  DWORD Open(const std::u16string& printer, const std::u16string& doc, const std::u16string& output,
             const std::vector<uint8_t>& devmode);
  // A page in two steps: StartPage when the application starts drawing it
  // (the DEVMODE record when it changed, and the spooler hears that a page
  // has begun: a queue that prints while spooling may take the job to its
  // print processor from then on), EndPage with its records when it is
  // drawn. The processor reads a page only once its records are whole.
  bool StartPage(const std::vector<uint8_t>& devmode);
  bool EndPage(std::span<const uint8_t> emf);
  bool AddPage(std::span<const uint8_t> emf, const std::vector<uint8_t>& devmode) {
    return StartPage(devmode) && EndPage(emf);
  }
  bool Close();
  void Abort();

 private:
  bool Write(const void* data, size_t size);
  bool Record(DWORD type, const void* data, size_t size);
  HANDLE printer_ = nullptr;
  DWORD job_ = 0;
  uint64_t written_ = 0;
  std::vector<uint8_t> devmode_;
  uint64_t pageStart_ = 0;  // where the page begun last starts
};

}  // namespace cvx::gdi
