// Writing a job's EMF spool file through the spooler: the header, then a
// DEVMODE record whenever it changes and one record per page.
#include "platform/gdi/spoolwriter.h"

#include <cstring>

#include "platform/base/error.h"
#include "platform/gdi/emfspool.h"
#include "platform/spooler/winspool.h"

namespace cvx::gdi {

// Sends one print job to the spooler as a stream of EMF records. Open makes the printer handle
// that the other calls depend on and writes the file header; StartPage and EndPage then alternate,
// once per page, and Close or Abort gives the handle up. All bytes go through Write, whose running
// count lets EndPage say how far back its page began. A writer destroyed while its handle is still
// open aborts the job rather than ending it.
SpoolWriter::~SpoolWriter() {
  if (printer_) Abort();
}

bool SpoolWriter::Write(const void* data, size_t size) {
  DWORD done = 0;
  // A short write counts as a failure too, and written_ then stays as it was.
  if (!WritePrinter(printer_, const_cast<void*>(data), (DWORD)size, &done) || done != size) return false;
  written_ += size;
  return true;
}

bool SpoolWriter::Record(DWORD type, const void* data, size_t size) {
  // Written as it is, without a copy: a page can be large.
  size_t padded = (size + 3) & ~(size_t)3;
  // The size in the record head includes the padding: 101 bytes of data are announced as 104 and
  // followed by three zeros.
  DWORD head[2] = {type, (DWORD)padded};
  static const uint8_t kZeros[4] = {};
  return Write(head, 8) && (!size || Write(data, size)) && (padded == size || Write(kZeros, padded - size));
}

DWORD SpoolWriter::Open(const std::u16string& printer, const std::u16string& doc, const std::u16string& output,
                        const std::vector<uint8_t>& devmode) {
  std::u16string name = printer;
  // The pages' DEVMODE is the job's too, as the handle's.
  std::vector<uint8_t> jobDevmode = devmode;
  PRINTER_DEFAULTSW defaults{nullptr, jobDevmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(jobDevmode.data()),
                             PRINTER_ACCESS_USE};
  if (!OpenPrinterW(name.data(), &printer_, &defaults)) {
    printer_ = nullptr;
    return 0;
  }
  std::u16string d = doc, o = output, type = u"NT EMF 1.008";
  DOC_INFO_1W info{d.data(), o.empty() ? nullptr : o.data(), type.data()};
  job_ = StartDocPrinterW(printer_, 1, (LPBYTE)&info);
  if (!job_) {
    // Kept across ClosePrinter, which may replace the last error the caller is to see.
    DWORD e = GetLastError();
    ClosePrinter(printer_);
    printer_ = nullptr;
    SetLastError(e);
    return 0;
  }
  // header: version, size, offsets of the two names (from the header start)
  std::vector<uint8_t> h(16, 0);
  auto addName = [&](const std::u16string& s) -> DWORD {
    // Offset 0 stands for no name; a real name can't have it, since the first 16 bytes are the
    // fixed fields.
    if (s.empty()) return 0;
    DWORD at = (DWORD)h.size();
    h.insert(h.end(), (const uint8_t*)s.data(), (const uint8_t*)s.data() + s.size() * 2);
    h.push_back(0);
    h.push_back(0);
    return at;
  };
  DWORD docOff = addName(doc), outOff = addName(output);
  h.resize((h.size() + 3) & ~(size_t)3, 0);
  // Filled in last because the total size is known only now: a document "ab" without an output
  // name lies at 16, ends at 22 with its terminator, and the header is padded to 24.
  DWORD v[4] = {EMF_SPOOL_VERSION, (DWORD)h.size(), docOff, outOff};
  memcpy(h.data(), v, 16);
  if (!Write(h.data(), h.size()) || (!devmode.empty() && !Record(EMRI_DEVMODE, devmode.data(), devmode.size()))) {
    Abort();
    SetLastError(ERROR_WRITE_FAULT);
    return 0;
  }
  devmode_ = devmode;
  return job_;
}

bool SpoolWriter::StartPage(const std::vector<uint8_t>& devmode) {
  if (!printer_) return false;
  if (!devmode.empty() && devmode != devmode_) {
    if (!Record(EMRI_DEVMODE, devmode.data(), devmode.size())) return false;
    devmode_ = devmode;
  }
  if (!StartPagePrinter(printer_)) return false;
  // Taken after any DEVMODE record, so the distance EndPage writes reaches back to the page's
  // metafile record and not past it.
  pageStart_ = written_;
  return true;
}

bool SpoolWriter::EndPage(std::span<const uint8_t> emf) {
  if (!printer_) return false;
  if (!Record(EMRI_METAFILE_DATA, emf.data(), emf.size())) return false;
  // Measured before the record that carries it: 100 bytes of EMF behind an 8-byte head give 108.
  uint64_t back = written_ - pageStart_;
  if (!Record(EMRI_METAFILE_EXT, &back, 8)) return false;
  return EndPagePrinter(printer_) != FALSE;
}

bool SpoolWriter::Close() {
  if (!printer_) return false;
  bool ok = EndDocPrinter(printer_) != FALSE;
  ClosePrinter(printer_);
  printer_ = nullptr;
  return ok;
}

void SpoolWriter::Abort() {
  if (!printer_) return;
  AbortPrinter(printer_);
  ClosePrinter(printer_);
  printer_ = nullptr;
}

}  // namespace cvx::gdi
