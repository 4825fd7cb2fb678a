// Jobs of the sample printer submitted as an application's spooler would
// write them, for the front end's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/spooler/jobs.h"
#include "platform/unidrv/coredevmode.h"
#include "platform/windows.h"

namespace cvtest {

// Writes the user's settings GUID that the UI plug-in writes at install
// time (the form store, and with it the paper sizes, hang on it).
inline bool WriteUserSettingsGuid(const std::u16string& printer) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string name = printer;
  if (!OpenPrinterW(name.data(), &h, &defaults)) return false;
  const char16_t guid[] = u"{6B29FC40-CA47-1067-B31D-00DD010662DA}";
  const DWORD rc = SetPrinterDataExW(h, u"CVPresetRoot", u"CVRestrictedUserGuid", REG_SZ, (BYTE*)guid, sizeof(guid));
  ClosePrinter(h);
  return rc == ERROR_SUCCESS;
}

// The printer's default DEVMODE whose driver extra holds only the core's
// part with the given "Feature=Option" lines; empty when the printer has
// none.
inline std::vector<uint8_t> DevmodeWithOptions(const std::u16string& printer, const std::string& options) {
  std::u16string name = printer;
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return {};
  LONG need = DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0);
  std::vector<uint8_t> dm(size_t(need > 0 ? need : 0));
  const bool ok =
      need > 0 && DocumentPropertiesW(nullptr, h, name.data(), (PDEVMODEW)dm.data(), nullptr, DM_OUT_BUFFER) > 0;
  ClosePrinter(h);
  if (!ok) return {};
  dm.resize(reinterpret_cast<DEVMODEW*>(dm.data())->dmSize);
  CORE_DMPART_HEADER head = {DWORD(sizeof head + ((options.size() + 3) & ~size_t(3))), CORE_DMPART_SIGNATURE,
                             CORE_DMPART_VERSION, DWORD(options.size())};
  std::vector<uint8_t> part(head.dwSize, 0);
  std::memcpy(part.data(), &head, sizeof head);
  std::memcpy(part.data() + sizeof head, options.data(), options.size());
  dm.insert(dm.end(), part.begin(), part.end());
  reinterpret_cast<DEVMODEW*>(dm.data())->dmDriverExtra = WORD(part.size());
  return dm;
}

// An application's EMF job of `pages` (one metafile each) with `devmode`,
// written as the spooler's EMF spool file and despooled by the printer's
// print processor. Waits until the job is done; its id (0 when it could not
// be submitted).
inline DWORD PrintEmfJob(const std::u16string& printer, const std::u16string& document,
                  const std::vector<std::vector<uint8_t>>& pages, const std::vector<uint8_t>& devmode) {
  std::u16string name = printer, type = u"NT EMF 1.008", doc = document;
  std::vector<uint8_t> dm = devmode;
  PRINTER_DEFAULTSW defaults{type.data(), dm.empty() ? nullptr : reinterpret_cast<PDEVMODEW>(dm.data()),
                             PRINTER_ACCESS_USE};
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.data(), &h, &defaults)) return 0;
  DOC_INFO_1W info{doc.data(), nullptr, type.data()};
  const DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
  bool ok = job != 0;
  auto write = [&](const void* bytes, size_t n) {
    DWORD done = 0;
    ok = ok && WritePrinter(h, const_cast<void*>(bytes), DWORD(n), &done) && done == n;
  };
  // The spool file: a 16-byte header (version 0x00010000, its size, no
  // names), the DEVMODE (record 3), then per page its metafile (record 12)
  // and the distance back to it (record 13); records are padded to 4 bytes.
  auto record = [&](DWORD kind, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> r(8 + ((body.size() + 3) & ~size_t(3)), 0);
    const DWORD head[2] = {kind, DWORD(r.size() - 8)};
    std::memcpy(r.data(), head, 8);
    if (!body.empty()) std::memcpy(r.data() + 8, body.data(), body.size());
    write(r.data(), r.size());
    return uint64_t(r.size());
  };
  const DWORD header[4] = {0x00010000, 16, 0, 0};
  write(header, sizeof header);
  record(3, devmode);
  for (const auto& page : pages) {
    ok = ok && StartPagePrinter(h);
    const uint64_t back = record(12, page);
    std::vector<uint8_t> ext(8);
    std::memcpy(ext.data(), &back, 8);
    record(13, ext);
    ok = ok && EndPagePrinter(h);
  }
  ok = job && EndDocPrinter(h) && ok;
  ClosePrinter(h);
  cvx::spooler::WaitForJobThreads();
  return ok ? job : 0;
}

// A job's JOB_STATUS_* bits, with its status text; 0xFFFFFFFF when the
// printer has no such job.
inline DWORD JobStatus(const std::u16string& printer, DWORD job, std::string* text = nullptr) {
  std::u16string name = printer;
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(name.data(), &h, &defaults)) return 0xFFFFFFFF;
  DWORD needed = 0;
  GetJobW(h, job, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed ? needed : 1);
  const BOOL ok = needed && GetJobW(h, job, 2, buf.data(), needed, &needed);
  ClosePrinter(h);
  if (!ok) return 0xFFFFFFFF;
  const auto* j = reinterpret_cast<JOB_INFO_2W*>(buf.data());
  if (text) *text = j->pStatus ? cvx::base::WideToUtf8(j->pStatus) : "";
  return j->Status;
}

}  // namespace cvtest
