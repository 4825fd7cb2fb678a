// DeviceCapabilities of the plug-in: the core's answer extended by the
// stored forms (5000 + i), the custom-size limits, the trays and media
// types as bins, print-quality levels for resolutions and the print rates
// the device reported; every other capability keeps the core's answer.
#include "oemui/ui/core/devcaps.h"

#include <algorithm>
#include <cstring>

#include "common/formstore.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"

namespace {

// A printer-data value whole; false when it cannot be read.
bool ReadPrinterValue(HANDLE hPrinter, LPCWSTR pszValue, std::vector<BYTE>* pData) {
  // The first call asks for the size and the second for the bytes. The type is not checked, so
  // callers judge the content themselves. After a failed second call the vector still has the
  // announced size, filled with zeros, so the return value alone tells whether there is data.
  pData->clear();
  if (hPrinter == nullptr) return false;
  DWORD dwType = 0, cb = 0;
  DWORD rc = GetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), &dwType, nullptr, 0, &cb);
  // ERROR_MORE_DATA is a normal reply to a zero-sized buffer and does not count as a failure. A
  // value over 16 MiB (1 << 24) is refused before memory is taken for it.
  if ((rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) || cb > (1u << 24)) return false;
  pData->resize(cb);
  if (cb == 0) return rc == ERROR_SUCCESS;
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(pszValue), &dwType, pData->data(), cb, &cb) != ERROR_SUCCESS)
    return false;
  // The value can be rewritten between the two calls, so the vector is cut to the size the second
  // call reported.
  pData->resize(cb);
  return true;
}

// *pdw is written on success alone. The extent case of DWDeviceCapabilities relies on this: it
// starts from 0 and ignores the return value. A value longer than 4 bytes counts by its first 4.
bool ReadPrinterDword(HANDLE hPrinter, LPCWSTR pszValue, DWORD* pdw) {
  std::vector<BYTE> b;
  if (!ReadPrinterValue(hPrinter, pszValue, &b) || b.size() < sizeof(DWORD)) return false;
  std::memcpy(pdw, b.data(), sizeof(DWORD));
  return true;
}

// The name a UTF-16 string starting at pb holds, within cb bytes; false when
// it has no terminator there. *pcbUsed counts the terminator.
bool ReadBoundedWide(const BYTE* pb, size_t cb, std::u16string* pText, size_t* pcbUsed) {
  pText->clear();
  // Testing at + 1 keeps both bytes of a unit in range, so an odd last byte is ignored. Units are
  // put together byte by byte because the pad byte in the info lists can make a name start at an
  // odd offset.
  for (size_t at = 0; at + 1 < cb; at += 2) {
    char16_t c = (char16_t)(pb[at] | (pb[at + 1] << 8));
    if (c == 0) {
      *pcbUsed = at + 2;
      return true;
    }
    pText->push_back(c);
  }
  return false;
}

// The user-defined media names the device reported (per-user "CVBIDIInfo",
// "UserDefinedMedia": terminated strings ended by an empty one).
std::vector<std::u16string> ReadUserDefinedMedia(HANDLE hPrinter) {
  std::vector<std::u16string> names;
  BYTE* pb = nullptr;
  DWORD cb = 0;
  if (CCVCommon::BReadUserPrinterSetting(hPrinter, u"CVBIDIInfo", u"UserDefinedMedia", &pb, &cb) && pb != nullptr) {
    size_t at = 0;
    std::u16string name;
    size_t used = 0;
    // Stops at the empty name that closes the list, at the end of the data or at a name without
    // its terminator; the names read up to there are kept.
    while (at < cb && ReadBoundedWide(pb + at, cb - at, &name, &used) && !name.empty()) {
      names.push_back(name);
      at += used;
    }
  }
  if (pb != nullptr) LocalFree(pb);
  return names;
}

bool IsBlankName(const std::u16string& name) { return name == u" "; }

}  // namespace

namespace cvxui {

std::vector<std::u16string> ParseTrayFormTable(const BYTE* pb, size_t cb, bool fSkipLead) {
  std::vector<std::u16string> trays;
  if (pb == nullptr) return trays;
  size_t at = fSkipLead ? 2 : 0;
  while (at < cb) {
    std::u16string tray, form;
    size_t used = 0;
    if (!ReadBoundedWide(pb + at, cb - at, &tray, &used)) break;
    size_t next = at + used;
    if (!ReadBoundedWide(pb + next, cb - next, &form, &used)) break;
    next += used;
    // used stays within the bytes that were left, so next cannot pass cb and the subtraction
    // cannot wrap. A record of "T1" and "A4" takes 6 + 6 + 4 = 16 bytes, and the next record
    // starts right after it.
    if (cb - next < 4) break;
    trays.push_back(tray);
    at = next + 4;
  }
  return trays;
}

// With n = 0 the result is true and an empty list, even without data. On false the entries read so
// far stay in the vector, so a caller must test the result before using it. An entry named "A"
// takes 4 + 1 + 4 = 9 bytes.
bool ParseInfoList(const BYTE* pb, size_t cb, DWORD n, size_t cchMax, std::vector<CVINFOENTRY>* pEntries) {
  pEntries->clear();
  if (pb == nullptr && cb != 0) return false;
  // Each entry takes at least 7 bytes: a count past what the value can hold
  // is refused before anything is reserved for it.
  if ((size_t)n > cb / 7) return false;
  size_t at = 0;
  for (DWORD i = 0; i < n; i++) {
    CVINFOENTRY entry;
    size_t used = 0;
    if (!ReadBoundedWide(pb + at, cb - at, &entry.name, &used)) return false;
    at += used + 1;  // the pad byte
    // A terminator in the last two bytes puts at one past cb. Testing at > cb first keeps cb - at
    // from wrapping to a huge size and the identifier from being read past the end.
    if (at > cb || cb - at < 4) return false;
    entry.dwId = (DWORD)pb[at] | ((DWORD)pb[at + 1] << 8) | ((DWORD)pb[at + 2] << 16) | ((DWORD)pb[at + 3] << 24);
    at += 4;
    if (entry.name.size() > cchMax) entry.name.resize(cchMax);
    pEntries->push_back(std::move(entry));
  }
  return true;
}

// The tray-to-form table gives the order of the bins and the tray list their identifiers, so both
// must be readable. The media part is optional: when one of its values is missing, the tray bins
// are returned alone. DWDeviceCapabilities takes an empty result as the sign to keep the core's
// answer.
std::vector<CVBINENTRY> BuildBinList(HANDLE hPrinter, bool fSkipLead) {
  std::vector<CVBINENTRY> bins;
  std::vector<BYTE> table, trayData;
  DWORD n = 0;
  std::vector<CVINFOENTRY> trays;
  if (!ReadPrinterValue(hPrinter, u"TrayFormTable", &table) || !ReadPrinterDword(hPrinter, u"CVTrayCount", &n) ||
      n == 0 || n == 0xFFFFFFFF || !ReadPrinterValue(hPrinter, u"CVTRAYINFOREGDATA", &trayData) ||
      !ParseInfoList(trayData.data(), trayData.size(), n, 23, &trays))
    return bins;
  // Entry 0 exists here: n is not 0 and a successful ParseInfoList gives exactly n entries.
  bins.push_back({(WORD)trays[0].dwId, std::u16string()});
  for (const std::u16string& record : ParseTrayFormTable(table.data(), table.size(), fSkipLead)) {
    if (record.empty()) continue;
    // Tray 0 is already listed, so the search starts at 1. The first match ends it, so a name
    // found twice in the tray list gives one bin per table record.
    for (DWORD t = 1; t < n; t++)
      if (trays[t].name == record) {
        // The leading blank and 22 characters make 23, which with the terminator fills a
        // 24-character DC_BINNAMES slot.
        bins.push_back({(WORD)trays[t].dwId, u" " + record.substr(0, 22)});
        break;
      }
  }
  // the media types as bins, when the printer combines them with the trays
  DWORD dwCombined = 0, m = 0;
  std::vector<BYTE> mediaData;
  std::vector<CVINFOENTRY> media;
  if (ReadPrinterDword(hPrinter, u"CombinedMediaStatus", &dwCombined) && dwCombined != 0 &&
      ReadPrinterDword(hPrinter, u"CVMediaCount", &m) && ReadPrinterValue(hPrinter, u"CVMEDIAINFOREGDATA", &mediaData) &&
      ParseInfoList(mediaData.data(), mediaData.size(), m, 63, &media)) {
    // a blank media name stands for the next user-defined medium
    std::vector<std::u16string> user = ReadUserDefinedMedia(hPrinter);
    size_t nextUser = 0;
    for (const CVINFOENTRY& entry : media) {
      std::u16string name = entry.name;
      if (IsBlankName(name)) {
        // With three blank names and two user-defined media, the third blank gets no bin at all.
        if (nextUser >= user.size()) continue;
        name = user[nextUser++];
      }
      bins.push_back({(WORD)(entry.dwId + 1000), name.substr(0, 23)});
    }
  }
  return bins;
}

}  // namespace cvxui

// dwOld is the core's answer and, for the paper lists, also the index at which the stored forms
// begin. A case that breaks off without setting dwResult hands dwOld back unchanged. Applications
// usually ask for the count with a null pOutput and then pass a buffer of that size, so a case
// that adds entries must count them the same way both times.
DWORD CCVOemUI::DWDeviceCapabilities(HANDLE hPrinter, LPCWSTR pszDevice, WORD wCapability, PVOID pOutput,
                                     const DEVMODEW* pPublic, PVOID pOEMDM, DWORD dwOld, DWORD* pdwResult) {
  (void)pszDevice;
  (void)pPublic;
  DWORD dwResult = dwOld;
  switch (wCapability) {
    case DC_PAPERS:
    case DC_PAPERSIZE:
    case DC_PAPERNAMES: {
      CCVFormStore* pStore = hPrinter != nullptr ? CCVFormStore::PGetInstance() : nullptr;
      SHORT n = pStore != nullptr ? pStore->SGetFormCount(1, hPrinter) : 0;
      if (n <= 0) break;
      // With dwOld = 20 and 3 stored forms, slots 20 to 22 are filled and the result is 23.
      // Without a buffer the loop is skipped and the count alone is given.
      for (SHORT k = 0; k < n && pOutput != nullptr; k++) {
        const SHORT sId = (SHORT)(CV_STORED_FORM_BASE + k);
        if (wCapability == DC_PAPERS) {
          static_cast<WORD*>(pOutput)[dwOld + k] = (WORD)sId;
          continue;
        }
        CVFORMENTRY form;
        if (!pStore->BGetForm(sId, hPrinter, &form)) continue;
        if (wCapability == DC_PAPERSIZE) {
          // DC_PAPERSIZE answers in tenths of a millimetre: a stored width of 210000 becomes 2100.
          static_cast<POINT*>(pOutput)[dwOld + k] = POINT{form.Size.cx / 100, form.Size.cy / 100};
        } else {
          WCHAR* pName = static_cast<WCHAR*>(pOutput) + (size_t)(dwOld + k) * 64;
          lstrcpynW(pName, form.szName, 64);
        }
      }
      dwResult = dwOld + (DWORD)n;
      break;
    }
    case DC_MINEXTENT:
    case DC_MAXEXTENT: {
      const bool fMin = wCapability == DC_MINEXTENT;
      DWORD w = 0, l = 0;
      ReadPrinterDword(hPrinter, fMin ? u"CVCustomMinWidth" : u"CVCustomMaxWidth", &w);
      ReadPrinterDword(hPrinter, fMin ? u"CVCustomMinLength" : u"CVCustomMaxLength", &l);
      // A stored 76200 becomes 762. The cap at 32767 lets each measure fit a positive SHORT, so
      // the width in the low word cannot spill into the length in the high word.
      w = std::min<DWORD>(w / 100, 32767);
      l = std::min<DWORD>(l / 100, 32767);
      dwResult = w | (l << 16);
      break;
    }
    case DC_BINS:
    case DC_BINNAMES: {
      if (wCapability == DC_BINNAMES && m_pCommon == nullptr) break;
      PRIVATEDEVMODE* pWork = pOEMDM != nullptr ? cvxui::UnpackPrivate(pOEMDM) : nullptr;
      if (pWork == nullptr) break;
      // The unpacked copy serves only to read dwPDLType and is freed before the later exits.
      const bool fSkipLead = pWork->dwPDLType == CV_PDL_PS || CCVCommon::BHasPostScriptPrivateDevmode(hPrinter);
      LocalFree(pWork);
      if (!BIsInstallSettled(hPrinter)) break;
      std::vector<cvxui::CVBINENTRY> bins = cvxui::BuildBinList(hPrinter, fSkipLead);
      if (bins.empty()) break;
      // Never fewer entries than the core announced: the rest are cleared.
      const DWORD c = std::max<DWORD>((DWORD)bins.size(), dwOld);
      if (pOutput != nullptr && wCapability == DC_BINS) {
        auto* pw = static_cast<WORD*>(pOutput);
        // With 5 bins and a core count of 7, entries 5 and 6 get identifier 0 here and an empty
        // name in the branch below, so no stale data remains in them.
        for (DWORD i = 0; i < c; i++) pw[i] = i < bins.size() ? bins[i].wId : 0;
      } else if (pOutput != nullptr) {
        // entry 0 keeps the core's name of the first bin
        auto* pNames = static_cast<WCHAR*>(pOutput);
        for (DWORD i = 1; i < c; i++) {
          WCHAR* pEntry = pNames + (size_t)i * 24;
          std::memset(pEntry, 0, 24 * sizeof(WCHAR));
          if (i < bins.size()) lstrcpynW(pEntry, bins[i].name.c_str(), 24);
        }
      }
      dwResult = c;
      break;
    }
    case DC_ENUMRESOLUTIONS: {
      DWORD dwReport = 0;
      if (!ReadPrinterDword(hPrinter, u"ReportPQToApplication", &dwReport) || dwReport != 1) break;
      // The levels array below has three entries, so a longer core list would index past it.
      if (dwOld > 3) {
        dwResult = (DWORD)-1;
        break;
      }
      if (pOutput == nullptr) break;
      WCHAR szPath[260] = {};
      GetModuleFileNameW(nullptr, szPath, 260);
      szPath[259] = 0;
      std::u16string exe = szPath;
      size_t cut = exe.find_last_of(u"\\,/");
      if (cut != std::u16string::npos) exe = exe.substr(cut + 1);
      if (exe == u"spoolsv.exe") {
        dwResult = (DWORD)-1;
        break;
      }
      if (dwOld < 2) break;
      // the quality levels the application offers in place of resolutions
      auto* pl = static_cast<LONG*>(pOutput);
      const LONG levels[] = {DMRES_HIGH, DMRES_MEDIUM, DMRES_LOW};
      // A resolution is a pair of LONGs, and both halves get the same level. With dwOld = 2 the
      // list is high and medium; with 3, low follows.
      for (DWORD i = 0; i < dwOld; i++) pl[2 * i] = pl[2 * i + 1] = levels[i];
      dwResult = dwOld;
      break;
    }
    case DC_PRINTRATE:
    case DC_PRINTRATEPPM: {
      // The rate is the return value itself, so a call that passes a buffer keeps the core's
      // answer.
      if (pOutput != nullptr) break;
      DWORD dwUpdate = 0, dwRate = 0;
      if (ReadPrinterDword(hPrinter, u"updatePPM", &dwUpdate) && dwUpdate == 1 &&
          ReadPrinterDword(hPrinter, wCapability == DC_PRINTRATE ? u"printRate" : u"printPagesPerMinute", &dwRate))
        dwResult = dwRate;
      break;
    }
    case DC_MEDIATYPENAMES: {
      if (pOutput == nullptr || !BIsInstallSettled(hPrinter)) break;
      // Blank media names stand for the custom papers of the paper list.
      VBuildUserPaperList(hPrinter);
      std::vector<std::u16string> custom;
      for (const CVPAPERLISTENTRY& e : m_PaperList)
        if (!e.originalPaperId.empty() && custom.size() < 30) custom.push_back(e.name.substr(0, 255));
      auto* pNames = static_cast<WCHAR*>(pOutput);
      size_t next = 0;
      for (DWORD i = 0; i < dwOld; i++) {
        WCHAR* pEntry = pNames + (size_t)i * 64;
        // An empty custom name uses up its turn but leaves the blank in place, and the loop below
        // then clears it.
        if (!(pEntry[0] == u' ' && pEntry[1] == 0) || next >= custom.size()) continue;
        const std::u16string& name = custom[next++];
        if (!name.empty()) lstrcpynW(pEntry, name.c_str(), 64);
      }
      // placeholders left over show as nothing
      for (DWORD i = 0; i < dwOld; i++) {
        WCHAR* pEntry = pNames + (size_t)i * 64;
        if (pEntry[0] != 0 && pEntry[1] == 0) pEntry[0] = 0;
      }
      break;
    }
    default:
      break;
  }
  if (pdwResult != nullptr) *pdwResult = dwResult;
  return dwResult;
}
