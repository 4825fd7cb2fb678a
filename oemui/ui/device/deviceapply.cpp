// The apply step of an update: the stored answers turned into the
// installable options of the printer properties (paper-handling devices,
// their finishing options, the installable trays, job retention), read
// through the five hidden mapping features of the printer description, and
// the order in which all apply steps run.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/device/bidiautoconfig.h"
#include "platform/cpsui/compstui.h"
#include "platform/unidrv/printoemui.h"

namespace {

constexpr DWORD kApplyMode = 2;  // selections of the printer properties
constexpr int kTextSlotCch = 256;
constexpr int kDeviceModelSlot = 0;   // 0-5: paper-handling devices 1-6
constexpr int kOptionModelSlot = 6;   // 6-11: options of one device
constexpr int kInputModelSlot = 12;   // 12-26: inputs 1-15
// This constant is also the border between two kinds of slot: below it a slot owns a LocalAlloc'd
// text, from here on it holds a plain number. Freeing and copying both rely on that border.
constexpr int kInputCapacitySlot = 27;  // 27-41: capacities of inputs 1-15

bool ApplyHasItems(OEMCUIPPARAM* p) { return p && p->poemuiobj && p->pDrvOptItems && p->cDrvOptItems; }

std::u16string UpperText(const std::u16string& s) {
  std::u16string u = s;
  if (!u.empty()) CharUpperBuffW(u.data(), static_cast<DWORD>(u.size()));
  return u;
}

// The "-"-separated parts of an option keyword (empty parts kept, so that
// the n-th part is always the n-th field).
std::vector<std::u16string> DashParts(const std::u16string& s) {
  // An empty string gives one empty part, so parts[0] exists for any input. "A--B" gives "A", ""
  // and "B", which keeps B the third field.
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(u'-', start);
    parts.push_back(s.substr(start, at == std::u16string::npos ? std::u16string::npos : at - start));
    if (at == std::u16string::npos) break;
    start = at + 1;
  }
  return parts;
}

bool IsNoneKeyword(LPCWSTR psz) {
  return lstrcmpiW(psz, u"NONE") == 0 || lstrcmpiW(psz, u"NOTINSTALLED") == 0 || lstrcmpiW(psz, u"FALSE") == 0;
}

// The option keywords of a feature; false when they cannot be read.
bool ReadKeywords(OEMCUIPPARAM* p, LPCWSTR pszFeature, std::vector<std::u16string>* out) {
  out->clear();
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionKeywords(p, pszFeature, &ppsz, &c, kApplyMode) != CV_OPT_OK || !ppsz) return false;
  for (DWORD i = 0; i < c; ++i) {
    // A null entry becomes an empty string instead of being skipped, because callers pass
    // positions in this list to the driver as option indexes. The cut to 255 characters leaves
    // room for the terminator in the 256-character fields of a tray record.
    std::u16string k = ppsz[i] ? ppsz[i] : u"";
    if (k.size() > 255) k.resize(255);
    out->push_back(k);
  }
  CCVCommon::VFreeStringArray(ppsz, c);
  return true;
}

LPCWSTR SlotText(const ULONG_PTR* slots, int i) { return reinterpret_cast<LPCWSTR>(slots[i]); }

bool NonEmptySlot(const ULONG_PTR* slots, int i) {
  LPCWSTR psz = SlotText(slots, i);
  return psz && psz[0];
}

// Does any of the texts contain the token (upper-cased compare)? An empty
// token names no device.
bool AnyTextContains(const std::vector<std::u16string>& texts, const std::u16string& token) {
  // An empty string is found at position 0 of any text, so without this test a keyword such as
  // "A--B" would match every device.
  if (token.empty()) return false;
  std::u16string t = UpperText(token);
  for (const auto& text : texts)
    if (!text.empty() && UpperText(text).find(t) != std::u16string::npos) return true;
  return false;
}

// The words that say which kind of output device a model text describes,
// and the word an accessory keyword uses for that kind.
struct OutputDeviceWord {
  const char16_t* model;
  const char16_t* keyword;
};
// The model words must stay in capitals, because they are searched in upper-cased model texts. The
// keyword words are compared with their case as written.
constexpr OutputDeviceWord kOutputDeviceWords[] = {{u"JOB SEPARATOR", u"JobSeparator"},
                                                   {u"MAILBOX", u"Mailbox"},
                                                   {u"SORTER/COLLATOR", u"Sorter"},
                                                   {u"STACKER", u"Stacker"},
                                                   {u"FUNCTION SEPARATOR", u"FunctionSeparator"}};

int TrayKindCode(const std::vector<std::u16string>& parts) {
  // The third part of a size entry selects the input, and the result is the 1-based number of the
  // capacity slot to compare. A missing part gives 0 and an unknown word -1; neither can ever
  // count as installed.
  if (parts.size() < 3) return 0;
  LPCWSTR k = parts[2].c_str();
  if (lstrcmpiW(k, u"MP") == 0) return 1;
  if (lstrcmpiW(k, u"CASSETTE") == 0 || lstrcmpiW(k, u"UPPER_CASSETTE") == 0) return 2;
  if (lstrcmpiW(k, u"LOWER_CASSETTE") == 0) return 3;
  if (lstrcmpiW(k, u"ENVELOPE_FEEDER") == 0) return 4;
  if (lstrcmpiW(k, u"MIDDLE_CASSETTE") == 0 || lstrcmpiW(k, u"HCI") == 0) return 5;
  if (lstrcmpiW(k, u"MIT") == 0) return 6;
  for (int n = 21; n <= 26; ++n) {
    WCHAR sz[16];
    wsprintfW(sz, u"TRAY_%d", n);
    // TRAY_21 to TRAY_26 continue after the six codes above: 21 - 14 = 7, up to 26 - 14 = 12.
    if (lstrcmpiW(k, sz) == 0) return n - 14;
  }
  return -1;
}

}  // namespace

// ---- answer slots

void CCVBidiAutoConfig::VFreeAnswerSlots() {
  for (int i = 0; i < kInputCapacitySlot; ++i) {
    if (m_AnswerSlots[i]) LocalFree(reinterpret_cast<HLOCAL>(m_AnswerSlots[i]));
    m_AnswerSlots[i] = 0;
  }
  // These slots hold capacities, not pointers, so they are only zeroed; passing one to LocalFree
  // would free an arbitrary address.
  for (int i = kInputCapacitySlot; i < 42; ++i) m_AnswerSlots[i] = 0;
  for (int i = 0; i < m_cTrayRecords; ++i)
    if (m_ppTrayRecords && m_ppTrayRecords[i]) LocalFree(m_ppTrayRecords[i]);
  if (m_ppTrayRecords) LocalFree(m_ppTrayRecords);
  m_ppTrayRecords = nullptr;
  m_cTrayRecords = 0;
}

BOOL CCVBidiAutoConfig::BCopyAnswerToSlot(LPCWSTR pszName, int iSlot) {
  // The upper limit keeps texts out of the capacity slots, whose contents would otherwise be freed
  // as a pointer on the next line.
  if (iSlot < 0 || iSlot >= kInputCapacitySlot) return FALSE;
  if (m_AnswerSlots[iSlot]) LocalFree(reinterpret_cast<HLOCAL>(m_AnswerSlots[iSlot]));
  auto* psz = static_cast<LPWSTR>(LocalAlloc(LPTR, kTextSlotCch * sizeof(WCHAR)));
  // The zeroed buffer goes into the slot before the answer is read, so a failed read leaves an
  // empty text there and not the previous answer. The placeholder " " is copied like any other
  // text and also returns TRUE.
  m_AnswerSlots[iSlot] = reinterpret_cast<ULONG_PTR>(psz);
  if (!psz) return FALSE;
  BYTE* pb = nullptr;
  DWORD cb = 0;
  if (!BReadAnswer(pszName, &pb, &cb) || !pb) return FALSE;
  BOOL fCopied = FALSE;
  // Longer than one byte: at least one character of text.
  if (cb > 1) {
    DWORD cch = cb / sizeof(WCHAR);
    // A stored value of 600 bytes is 300 characters and is cut to 255, leaving one for the
    // terminator. The loop below also stops at a zero, so it does not matter whether the stored
    // size counts the terminator.
    if (cch > kTextSlotCch - 1) cch = kTextSlotCch - 1;
    const auto* src = reinterpret_cast<const WCHAR*>(pb);
    DWORD n = 0;
    while (n < cch && src[n]) {
      psz[n] = src[n];
      ++n;
    }
    psz[n] = 0;
    fCopied = TRUE;
  }
  LocalFree(pb);
  return fCopied;
}

// ---- paper-handling devices: accessory output bins and mailbox modes

void CCVBidiAutoConfig::VApplyPaperHandlingDevices(int iMode) {
  if (iMode != 1 || !ApplyHasItems(m_pOEMUIParam)) return;
  int iMailboxMode = 0;
  for (int d = 1; d <= 6; ++d) {
    WCHAR szName[64];
    wsprintfW(szName, u"PHD%d-MODEL", d);
    // The copy stands first in the condition so that all six model slots are filled even after the
    // mailbox mode is known. The first device with a usable memory answer decides the mode.
    if (!BCopyAnswerToSlot(szName, kDeviceModelSlot + d - 1) || iMailboxMode) continue;
    wsprintfW(szName, u"PHD%d-DEVICE-MEMORY", d);
    BYTE* pb = nullptr;
    DWORD cb = 0;
    // Only an answer of two or more bytes with 1 in the first and 1 to 4 in the second counts. The
    // bytes 1, 3 give mode 3, which VApplyMailboxModes turns into "MailboxModeCollator".
    if (BReadAnswer(szName, &pb, &cb) && pb && cb >= 2 && pb[0] == 1 && pb[1] >= 1 && pb[1] <= 4)
      iMailboxMode = pb[1];
    if (pb) LocalFree(pb);
  }
  LPCWSTR apszModels[6];
  // The array borrows the slot texts. They have to stay allocated after this step too, because
  // IBuildTrayRecords searches the same device models for tray names.
  for (int i = 0; i < 6; ++i) apszModels[i] = SlotText(m_AnswerSlots, kDeviceModelSlot + i);
  VApplyAccessoryOutputBins(apszModels);
  if (iMailboxMode) VApplyMailboxModes(iMailboxMode);
}

BOOL CCVBidiAutoConfig::BMatchAccessoryBin(const LPCWSTR apszModels[6], LPCWSTR pszKeyword) {
  std::vector<std::u16string> entries;
  if (!pszKeyword || !ReadKeywords(m_pOEMUIParam, u"CVInstallableHCO", &entries)) return FALSE;
  std::u16string keyword = pszKeyword;
  bool fMailboxFamily = keyword.rfind(u"MBM", 0) == 0;
  for (const auto& entry : entries) {
    // An entry ties an option keyword to a model token: it must contain the keyword, case
    // included, and its second part must occur in a model, case aside. For the keyword "BinA", the
    // entry "BinA-X100" matches a device that reports "Unit x100".
    if (entry.find(keyword) == std::u16string::npos) continue;
    std::vector<std::u16string> parts = DashParts(entry);
    if (parts.size() < 2 || parts[1].empty()) continue;
    std::u16string token = UpperText(parts[1]);
    for (int m = 0; m < 6; ++m) {
      if (!apszModels[m] || !apszModels[m][0]) continue;
      std::u16string model = UpperText(apszModels[m]);
      if (model.find(token) == std::u16string::npos) continue;
      // Outside the "MBM" prefix the token alone is enough. "MBMStacker" additionally needs a
      // model text containing "STACKER", so one token shared by several modes does not select the
      // wrong one.
      if (!fMailboxFamily) return TRUE;
      // A mailbox-family option also has to be the kind of device the
      // model describes.
      for (const OutputDeviceWord& w : kOutputDeviceWords)
        if (model.find(w.model) != std::u16string::npos && keyword.find(w.keyword) != std::u16string::npos)
          return TRUE;
    }
  }
  return FALSE;
}

void CCVBidiAutoConfig::VApplyAccessoryOutputBins(const LPCWSTR apszModels[6]) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  std::vector<std::u16string> options;
  if (!ApplyHasItems(p) || !ReadKeywords(p, u"AccessoryOutputBins", &options)) return;
  int iNone = -1;
  for (size_t i = 0; i < options.size() && iNone < 0; ++i)
    if (IsNoneKeyword(options[i].c_str())) iNone = static_cast<int>(i);
  // Without a recognised "none" keyword the first option takes that role, and the loop below
  // therefore never tests it against the models.
  if (iNone < 0) iNone = 0;
  int iChoice = iNone;
  for (size_t i = 0; i < options.size(); ++i) {
    if (static_cast<int>(i) == iNone || IsNoneKeyword(options[i].c_str())) continue;
    if (BMatchAccessoryBin(apszModels, options[i].c_str())) {
      iChoice = static_cast<int>(i);
      break;
    }
  }
  // The selection is made even when nothing matched, so an accessory that is no longer reported
  // falls back to the "none" option.
  CCVCommon::ISelectOptionIndex(p, u"AccessoryOutputBins", iChoice, kApplyMode);
}

void CCVBidiAutoConfig::VApplyMailboxModes(int iKind) {
  static const LPCWSTR kModes[] = {u"MailboxModeStacker", u"MailboxModeSeparator", u"MailboxModeCollator",
                                   u"MailboxModeMailbox"};
  if (iKind < 1 || iKind > 4 || !ApplyHasItems(m_pOEMUIParam)) return;
  CCVCommon::ISelectOptionByKeyword(m_pOEMUIParam, u"MailboxModes", kModes[iKind - 1], kApplyMode);
}

// ---- finishing options of the paper-handling devices

void CCVBidiAutoConfig::VApplyPaperHandlingOptions(int iMode) {
  if (iMode != 1 || !ApplyHasItems(m_pOEMUIParam)) return;
  // The option models of every device are judged together: a punch unit
  // on one device and a post inserter on another are both installed.
  std::vector<std::u16string> optionModels;
  bool fAnyDevice = false;
  for (int d = 1; d <= 6; ++d) {
    WCHAR szName[64];
    wsprintfW(szName, u"PHD%d-NUMBER-OF-OPTIONS", d);
    BYTE* pb = nullptr;
    DWORD cb = 0;
    if (!BReadAnswer(szName, &pb, &cb) || !pb) continue;
    // Only the first byte is read as the count. A slot holding the number placeholder 6400
    // (0x1900) has 0 there and so counts as no options.
    int cOptions = cb >= 1 ? pb[0] : 0;
    LocalFree(pb);
    // Six is the number of slots set aside for one device's options; a higher count would run into
    // the input models from slot 12 on.
    if (cOptions > 6) cOptions = 6;
    for (int i = 0; i < cOptions; ++i) {
      WCHAR szOption[64];
      wsprintfW(szOption, u"PHD%d-OPTIONS-MODEL-%d", d, i + 1);
      // The text is copied into the vector, which lets the slots be freed below and reused for the
      // next device. The second option of device 3 is read from "PHD3-OPTIONS-MODEL-2" into slot
      // 7.
      if (BCopyAnswerToSlot(szOption, kOptionModelSlot + i))
        optionModels.push_back(SlotText(m_AnswerSlots, kOptionModelSlot + i));
    }
    if (cOptions > 0) fAnyDevice = true;
    for (int i = 0; i < 6; ++i) {
      if (m_AnswerSlots[kOptionModelSlot + i]) LocalFree(reinterpret_cast<HLOCAL>(m_AnswerSlots[kOptionModelSlot + i]));
      m_AnswerSlots[kOptionModelSlot + i] = 0;
    }
  }
  // When no device reports options, the finisher items keep their current selection. When one does
  // but no model matches, they are set to their "none" option.
  if (fAnyDevice) VApplyFinisherOptions(optionModels);
}

BOOL CCVBidiAutoConfig::BMatchFinisherOption(const std::vector<std::u16string>& optionModels, LPCWSTR pszKeyword) {
  std::vector<std::u16string> entries;
  if (!pszKeyword || !ReadKeywords(m_pOEMUIParam, u"CVInstallableFinisher", &entries)) return FALSE;
  for (const auto& entry : entries) {
    if (entry.find(pszKeyword) == std::u16string::npos) continue;
    std::vector<std::u16string> parts = DashParts(entry);
    // Unlike the accessory bins, no device kind is checked here: the token may occur in an option
    // model of any device.
    if (parts.size() >= 2 && AnyTextContains(optionModels, parts[1])) return TRUE;
  }
  return FALSE;
}

void CCVBidiAutoConfig::VApplyFinisherOptions(const std::vector<std::u16string>& optionModels) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  for (LPCWSTR pszFeature : {u"CVPunchUnitType", u"CVPostInsertionKit"}) {
    std::vector<std::u16string> options;
    // The two features are independent, so a printer description lacking one still gets the other
    // set.
    if (!ReadKeywords(p, pszFeature, &options)) continue;
    int iFallback = 0, iMatch = -1;
    for (size_t i = 0; i < options.size() && iMatch < 0; ++i) {
      if (IsNoneKeyword(options[i].c_str()))
        iFallback = static_cast<int>(i);
      else if (BMatchFinisherOption(optionModels, options[i].c_str()))
        iMatch = static_cast<int>(i);
    }
    CCVCommon::ISelectOptionIndex(p, pszFeature, iMatch >= 0 ? iMatch : iFallback, kApplyMode);
  }
}

// ---- inputs and the installable trays

void CCVBidiAutoConfig::VApplyInputModels(int iMode) {
  if (iMode != 1 || !ApplyHasItems(m_pOEMUIParam)) return;
  // This step only fills slots 12 to 26. VApplyInputCapacities builds the tray records from them,
  // so it has to run afterwards.
  for (int d = 1; d <= 15; ++d) {
    WCHAR szName[64];
    wsprintfW(szName, u"prtInputModel%d", d);
    BCopyAnswerToSlot(szName, kInputModelSlot + d - 1);
  }
}

void CCVBidiAutoConfig::VApplyInputCapacities(int iMode) {
  if (iMode != 1 || !ApplyHasItems(m_pOEMUIParam)) return;
  for (int d = 1; d <= 15; ++d) {
    WCHAR szName[64];
    wsprintfW(szName, u"prtInputMaxCapacity%d", d);
    DWORD dw = 0;
    // An unanswered capacity becomes 0, which the installed test in IBuildTrayRecords rejects, so
    // a placeholder can never pass for a real capacity.
    m_AnswerSlots[kInputCapacitySlot + d - 1] = BReadAnsweredNumber(szName, &dw) ? dw : 0;
  }
  VApplyInstallableTrays();
}

int CCVBidiAutoConfig::IBuildTrayRecords() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  std::vector<std::u16string> sizes, names;
  bool fSizes = ReadKeywords(p, u"CVInstallableTraySize", &sizes);
  bool fNames = ReadKeywords(p, u"CVInstallableTrayName", &names);
  // Either list alone is enough to build records. The pointer array made below replaces
  // m_ppTrayRecords without freeing it, so VFreeAnswerSlots must run before records are built a
  // second time.
  if (!fSizes && !fNames) return 0;
  size_t cAll = sizes.size() + names.size();
  if (cAll == 0) return 0;
  m_ppTrayRecords = static_cast<void**>(LocalAlloc(LPTR, cAll * sizeof(void*)));
  if (!m_ppTrayRecords) return 0;
  // A tray of the name list can be reported either as a paper-handling device or as an input, so
  // both groups of models are searched.
  std::vector<std::u16string> models;
  for (int i = 0; i < 6; ++i)
    if (NonEmptySlot(m_AnswerSlots, kDeviceModelSlot + i)) models.push_back(SlotText(m_AnswerSlots, kDeviceModelSlot + i));
  for (int i = 0; i < 15; ++i)
    if (NonEmptySlot(m_AnswerSlots, kInputModelSlot + i)) models.push_back(SlotText(m_AnswerSlots, kInputModelSlot + i));
  int c = 0;
  auto add = [&](const std::u16string& option, bool fSize) -> bool {
    auto* r = static_cast<CVINSTALLTRAY*>(LocalAlloc(LPTR, sizeof(CVINSTALLTRAY)));
    if (!r) return false;
    std::vector<std::u16string> parts = DashParts(option);
    lstrcpynW(r->szName, parts[0].c_str(), 256);
    if (fSize) {
      if (parts.size() >= 2) {
        std::string digits(parts[1].begin(), parts[1].end());
        // Text without a leading number gives capacity 0, and such a record is never installed.
        r->iCapacity = static_cast<int>(std::strtod(digits.c_str(), nullptr));
      }
      if (parts.size() >= 3) lstrcpynW(r->szKind, parts[2].c_str(), 256);
      r->iKind = TrayKindCode(parts);
      // The capacity must match exactly. "Tray3-500-LOWER_CASSETTE" has kind 3, reads slot 27 + 3
      // - 1 = 29 and is installed only when that input reported 500. The limit of 15 keeps the
      // index within the 42 slots.
      r->fInstalled = r->iKind >= 1 && r->iKind <= 15 && m_AnswerSlots[kInputCapacitySlot + r->iKind - 1] != 0 &&
                      m_AnswerSlots[kInputCapacitySlot + r->iKind - 1] == static_cast<ULONG_PTR>(r->iCapacity);
    } else {
      if (parts.size() >= 2) lstrcpynW(r->szModel, parts[1].c_str(), 256);
      r->fInstalled = parts.size() >= 2 && AnyTextContains(models, parts[1]);
    }
    m_ppTrayRecords[c++] = r;
    return true;
  };
  // A failed allocation ends the building but keeps the records made so far. The stored count
  // covers exactly those, which is what VFreeAnswerSlots relies on.
  bool fOk = true;
  for (const auto& s : sizes)
    if (fOk) fOk = add(s, true);
  for (const auto& n : names)
    if (fOk) fOk = add(n, false);
  m_cTrayRecords = c;
  return c;
}

BOOL CCVBidiAutoConfig::BFindTrayRecord(LPCWSTR pszName, int cRecords, int* piIndex) {
  BOOL fFound = FALSE;
  for (int i = 0; i < cRecords && m_ppTrayRecords; ++i) {
    auto* r = static_cast<const CVINSTALLTRAY*>(m_ppTrayRecords[i]);
    if (!r || lstrcmpiW(r->szName, pszName) != 0) continue;
    fFound = TRUE;
    if (piIndex) *piIndex = i;
    // A name may occur once per possible capacity. With "Tray2" listed for 250 and 500 and a
    // device reporting 500, the search passes the first record and stops at the second. If none is
    // installed, the index of the last one is returned.
    if (r->fInstalled) break;
  }
  return fFound;
}

void CCVBidiAutoConfig::VApplyInstallableTrays() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  int c = IBuildTrayRecords();
  if (c <= 0) return;
  std::vector<std::u16string> features;
  // Returning here leaks nothing: the records stay in the object until VFreeAnswerSlots releases
  // them.
  if (!ReadKeywords(p, u"CVInstallableTrayFeatureName", &features)) return;
  auto installed = [&](int i) { return static_cast<const CVINSTALLTRAY*>(m_ppTrayRecords[i])->fInstalled != 0; };
  for (const auto& feature : features) {
    int at = -1;
    // A feature named like a tray is a plain on/off item, where option 1 must be the installed
    // state and 0 the other. Otherwise the feature's options are themselves tray names, and the
    // first installed one is chosen, or "NONE".
    if (BFindTrayRecord(feature.c_str(), c, &at)) {
      CCVCommon::ISelectOptionIndex(p, feature.c_str(), installed(at) ? 1 : 0, kApplyMode);
      continue;
    }
    std::vector<std::u16string> options;
    if (!ReadKeywords(p, feature.c_str(), &options)) continue;
    LPCWSTR pszChoice = u"NONE";
    for (const auto& option : options) {
      int i = -1;
      if (BFindTrayRecord(option.c_str(), c, &i) && installed(i)) {
        pszChoice = option.c_str();
        break;
      }
    }
    CCVCommon::ISelectOptionByKeyword(p, feature.c_str(), pszChoice, kApplyMode);
  }
}

// ---- job retention

void CCVBidiAutoConfig::VSelectUnconstrainedOptions(OPTITEM* pItem) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (!pItem || !pItem->pOptType || !p) return;
  int cOptions = pItem->pOptType->Count;
  // With m_dwPDLType 3 the last option is never tried: of three options only 0 and 1 come up.
  if (m_dwPDLType == 3) --cOptions;
  // Every permitted option is selected in turn, so the last one without a mark remains. With
  // options 0 to 2 and a mark on 2, the item ends on 1; if all are marked, the selection does not
  // change.
  for (int i = 0; i < cOptions; ++i) {
    // Each update may mark later options as constrained: the mark is read
    // at the moment the option comes up.
    if (pItem->pOptType->pOptParam[i].Flags & OPTPF_OVERLAY_WARNING_ICON) continue;
    // The old selection has to be saved before Sel is overwritten, because the update call takes
    // it as an argument.
    DWORD dwPrevious = static_cast<DWORD>(pItem->Sel);
    pItem->Sel = i;
    pItem->Flags |= OPTIF_CHANGED;
    CCVCommon::LUpdateUISetting(p, pItem, dwPrevious, kApplyMode);
  }
}

// The items that depend on the printer's disk and memory follow what the
// device has: each takes its last option the description allows with the
// answers applied. Mopier mode is one of them: a device that no longer
// reports its disk turns it off (the storage items' own refresh only ever
// turns it on).
void CCVBidiAutoConfig::VApplyJobRetention() {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (!ApplyHasItems(p)) return;
  for (LPCWSTR pszFeature : {u"JobRetention", u"DeviceIsMultorig", u"DeviceIsMopier"}) {
    OPTITEM* pItem = nullptr;
    if (CCVCommon::IFindFeatureOptItem(p, pszFeature, &pItem) == CV_OPT_OK && pItem) VSelectUnconstrainedOptions(pItem);
  }
}

// ---- the apply step

void CCVBidiAutoConfig::VApplyDeviceValues() {
  DWORD dw = 0;
  BYTE* pb = nullptr;
  DWORD cb = 0;
  if (!BReadAnswer(u"DevSetUpdate", &pb, &cb) || !pb) return;
  // A value shorter than four bytes leaves dw at 0 and is treated as no update pending.
  if (cb >= 4) std::memcpy(&dw, pb, 4);
  LocalFree(pb);
  if (dw != 1) return;
  // Without the sheet's items nothing could be selected: the answers stay
  // pending for the next opening of the printer properties.
  if (!ApplyHasItems(m_pOEMUIParam)) return;
  VApplyMemorySize();
  VApplyDuplexUnit();
  VApplyHardDisk();
  // The order of these four steps matters: device models and input models must be in their slots
  // before the capacities step, which ends by building the tray records and selecting the trays.
  VApplyPaperHandlingDevices(1);
  VApplyPaperHandlingOptions(1);
  VApplyInputModels(1);
  VApplyInputCapacities(1);
  BApplyMediaNames();
  BApplyOutputBinNames();
  // The slots are freed only after the last step that may read them. The flag is cleared last, so
  // one set of answers is applied once and later choices by the user are not overwritten at the
  // next opening.
  VFreeAnswerSlots();
  BWriteNumber(u"DevSetUpdate", 0);
}
