// The printer's paper list (printer data "PrinterDriverData\PaperList",
// kept by an outside component) loaded into the plug-in object; the refresh
// of the installed rolls from the device, and the reset of their values to
// "unknown" texts when the device cannot be asked.
#include <algorithm>
#include <cstring>
#include <string>

#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"

namespace {

constexpr const char16_t* kPaperListKey = u"PrinterDriverData\\PaperList";
// More profiles than any paper has: a larger count in printer data is cut.
constexpr DWORD kMaxProfiles = 64;

// On failure *pdw keeps its value, which is how callers get their defaults. Reading into a local
// first keeps a short or failed read from reaching the caller.
bool ReadKeyDword(HANDLE hPrinter, const std::u16string& key, LPCWSTR pszValue, DWORD* pdw) {
  DWORD dwType = 0, cb = 0, dw = 0;
  if (GetPrinterDataExW(hPrinter, key.c_str(), pszValue, &dwType, reinterpret_cast<LPBYTE>(&dw), sizeof dw, &cb) !=
          ERROR_SUCCESS ||
      cb < sizeof dw)
    return false;
  *pdw = dw;
  return true;
}

// A string value read into 520 bytes and kept as at most 255 characters.
std::u16string ReadKeyText(HANDLE hPrinter, const std::u16string& key, const std::u16string& value) {
  // The array holds one character more than the 520 bytes read and starts zeroed, so a value
  // stored without a terminator still ends. A value of over 520 bytes makes the call fail and
  // comes back empty, not cut: 300 characters give an empty text, 258 give the first 255.
  WCHAR sz[261] = {};
  DWORD dwType = 0, cb = 0;
  if (GetPrinterDataExW(hPrinter, key.c_str(), value.c_str(), &dwType, reinterpret_cast<LPBYTE>(sz), 520, &cb) !=
      ERROR_SUCCESS)
    return {};
  sz[255] = 0;
  return std::u16string(sz, wcsnlen(sz, 255));
}

bool KeyExists(HANDLE hPrinter, const std::u16string& key) {
  DWORD cb = 0, c = 0;
  // No buffer is offered, so a key that holds values answers ERROR_MORE_DATA and an empty one
  // ERROR_SUCCESS; both mean that it is there.
  DWORD rc = EnumPrinterDataExW(hPrinter, key.c_str(), nullptr, 0, &cb, &c);
  return rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA;
}

// Per user and as printer data (through a handle of the printer's own when
// the sheet's handle may only read).
void WriteRollValue(OEMCUIPPARAM* p, const std::u16string& name, const std::u16string& text) {
  // The size is in bytes and counts the terminator: "Unknown" takes (7 + 1) * 2 = 16.
  const DWORD cb = (DWORD)((text.size() + 1) * sizeof(WCHAR));
  CCVUIBase::BWriteSetting(p->hPrinter, TRUE, u"CVBIDIInfo", name.c_str(), reinterpret_cast<const BYTE*>(text.c_str()),
                           cb, REG_SZ);
  cvxui::SetPrinterValue(p->hPrinter, p->pPrinterName, name.c_str(), REG_SZ, text.c_str(), cb);
}

}  // namespace

// The new list is built aside and replaces m_PaperList in one step at the end. A header value that
// cannot be read keeps the member's earlier value.
void CCVOemUI::VBuildUserPaperList(HANDLE hPrinter) {
  if (hPrinter == nullptr) return;
  DWORD dw = 0;
  if (ReadKeyDword(hPrinter, kPaperListKey, u"PaperCount", &dw)) m_dwPaperCount = dw;
  if (ReadKeyDword(hPrinter, kPaperListKey, u"IsUpdated", &dw)) m_dwPaperListUpdated = dw;
  if (ReadKeyDword(hPrinter, kPaperListKey, u"ListVersion", &dw)) m_dwPaperListVersion = dw;
  // With a count of 0 the function stops here, so a list loaded before stays in place.
  if (m_dwPaperCount == 0) return;
  std::vector<CVPAPERLISTENTRY> list;
  // Papers whose key is missing are left out; the others keep their order.
  for (DWORD n = 1; n <= m_dwPaperCount && m_pCommon != nullptr; n++) {
    WCHAR szSub[32];
    _snwprintf(szSub, 32, u"%s%d", u"Paper", (int)n);
    // Papers are numbered from 1, each in a subkey of its own: n = 3 reads
    // PrinterDriverData\PaperList\Paper3.
    const std::u16string paper = std::u16string(kPaperListKey) + u"\\" + szSub;
    if (!KeyExists(hPrinter, paper)) continue;
    CVPAPERLISTENTRY e;
    e.id = ReadKeyText(hPrinter, paper, u"Id");
    e.originalPaperId = ReadKeyText(hPrinter, paper, u"OriginalPaperId");
    e.name = ReadKeyText(hPrinter, paper, u"Name");
    e.categoryId = ReadKeyText(hPrinter, paper, u"CategoryId");
    // The results of these reads are not checked on purpose of the defaults: a value the key lacks
    // leaves the field as CVPAPERLISTENTRY set it up.
    ReadKeyDword(hPrinter, paper, u"GlossEnhancerSupport", &e.dwGlossEnhancer);
    ReadKeyDword(hPrinter, paper, u"MaxDetailSupport", &e.dwMaxDetail);
    ReadKeyDword(hPrinter, paper, u"ExtraPassesSupport", &e.dwExtraPasses);
    ReadKeyDword(hPrinter, paper, u"GrayscaleGlossQualitySupport", &e.dwGrayscaleGloss);
    e.calibrationStatus = ReadKeyText(hPrinter, paper, u"CLCCalibration-Status");
    e.defaultProfile = ReadKeyText(hPrinter, paper, u"DefaultProfileName");
    ReadKeyDword(hPrinter, paper, u"FrontManualFeedSupport", &e.dwFrontManualFeed);
    ReadKeyDword(hPrinter, paper, u"CutterSupport", &e.dwCutter);
    // Starting from 0 means that a paper without a ProfileCount gets no profiles.
    DWORD cProfiles = 0;
    ReadKeyDword(hPrinter, paper, u"ProfileCount", &cProfiles);
    ReadKeyDword(hPrinter, paper, u"BorderlessSupport", &e.dwBorderless);
    for (DWORD j = 1; j <= std::min(cProfiles, kMaxProfiles); j++) {
      WCHAR szPrefix[32];
      // Profiles have no subkeys; their values sit beside the paper's own and are told apart by
      // this prefix, as in Profile2-Name for j = 2.
      _snwprintf(szPrefix, 32, u"%s%d%c", u"Profile", (int)j, u'-');
      const std::u16string prefix = szPrefix;
      CVPAPERPROFILE profile;
      profile.name = ReadKeyText(hPrinter, paper, prefix + u"Name");
      profile.qualityLevel = ReadKeyText(hPrinter, paper, prefix + u"QualityLevel");
      ReadKeyDword(hPrinter, paper, (prefix + u"MaxDetail").c_str(), &profile.dwMaxDetail);
      ReadKeyDword(hPrinter, paper, (prefix + u"GlossEnhancer").c_str(), &profile.dwGlossEnhancer);
      ReadKeyDword(hPrinter, paper, (prefix + u"ExtraPasses").c_str(), &profile.dwExtraPasses);
      e.profiles.push_back(std::move(profile));
    }
    list.push_back(std::move(e));
  }
  // The old entries end here, and with them any pointer into the list. If m_pCommon is null the
  // loop has not run and the list becomes empty.
  m_PaperList = std::move(list);
}

int CCVOemUI::IResetNumberedRollValues() {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (p == nullptr || p->hPrinter == nullptr) return CV_OPT_BAD_ARGUMENT;
  std::u16string rolls;
  // Asking first whether the option exists lets the caller tell a printer without it,
  // CV_OPT_NOT_FOUND, from one whose values were reset.
  if (!cvxui::HasCurrentOption(p, u"InstalledRolls")) return CV_OPT_NOT_FOUND;
  rolls = cvxui::CurrentOption(p, u"InstalledRolls");
  // Any choice other than 2Rolls counts as three rolls, which makes 3 * 4 = 12 values to write.
  const int n = cvxui::SameText(rolls, u"2Rolls") ? 2 : 3;
  // Texts and name formats are paired by index, so the two arrays must keep the same order: k = 2
  // with roll 2 writes text 5089 to Roll2Width.
  const std::u16string texts[4] = {cvxui::LoadText(m_UIContext, 5091, u"Unknown"),
                                   cvxui::LoadText(m_UIContext, 5090, u"Unknown"),
                                   cvxui::LoadText(m_UIContext, 5089, u"Unknown"),
                                   cvxui::LoadText(m_UIContext, 4920, u"Unknown")};
  static const char16_t* const kFormats[4] = {u"Roll%dName", u"Roll%dType", u"Roll%dWidth", u"Roll%dCustomWidth"};
  for (int i = 1; i <= n; i++)
    for (int k = 0; k < 4; k++) {
      WCHAR szName[256];
      _snwprintf(szName, 256, kFormats[k], i);
      WriteRollValue(p, szName, texts[k]);
    }
  return CV_OPT_OK;
}

int CCVOemUI::IResetNamedRollValues() {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (p == nullptr || p->hPrinter == nullptr || m_pCommon == nullptr) return CV_OPT_BAD_ARGUMENT;
  LPWSTR* ppszKeywords = nullptr;
  DWORD cKeywords = 0;
  // All keywords that the option offers are gone through, not just the current choice, so the
  // rolls of every possible set-up are reset.
  int rc = m_pCommon->IGetOptionKeywordsCached(p, u"InstalledRolls", &ppszKeywords, &cKeywords, 2);
  if (rc != CV_OPT_OK) return rc;
  const std::u16string texts[4] = {cvxui::LoadText(m_UIContext, 5091, u"Unknown"),
                                   cvxui::LoadText(m_UIContext, 5090, u"Unknown"),
                                   cvxui::LoadText(m_UIContext, 5089, u"Unknown"),
                                   cvxui::LoadText(m_UIContext, 4920, u"Unknown")};
  static const char16_t* const kSuffixes[4] = {u"Name", u"Type", u"Width", u"CustomWidth"};
  for (DWORD i = 0; i < cKeywords && ppszKeywords != nullptr; i++) {
    // "None" names no roll and would otherwise produce values such as NoneWidth.
    if (ppszKeywords[i] == nullptr || std::u16string(ppszKeywords[i]) == u"None") continue;
    LPWSTR* ppszParts = nullptr;
    DWORD cParts = 0;
    // A keyword that cannot be split ends the loop, not the function: values already written stay,
    // the keyword array is still freed and the result is CV_OPT_OK.
    if (ISplitUnderscoreList(&m_UIContext, p, ppszKeywords[i], &ppszParts, &cParts) != CV_OPT_OK) {
      if (ppszParts != nullptr) CCVCommon::VFreeStringArray(ppszParts, cParts);
      break;
    }
    for (DWORD j = 0; j < cParts; j++)
      for (int k = 0; k < 4; k++) {
        // Each part of the keyword is a roll's name and gets four values; a part "A" gives AName,
        // AType, AWidth and ACustomWidth. A part found in several keywords is just written again
        // with the same texts.
        std::u16string name = std::u16string(ppszParts[j]) + kSuffixes[k];
        if (name.size() > 255) name.resize(255);
        WriteRollValue(p, name, texts[k]);
      }
    CCVCommon::VFreeStringArray(ppszParts, cParts);
  }
  CCVCommon::VFreeStringArray(ppszKeywords, cKeywords);
  return CV_OPT_OK;
}

void CCVOemUI::VResetRollValues() {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (p == nullptr) return;
  // The form of the current keyword decides the naming scheme: an underscore means a list of named
  // rolls, otherwise the rolls go by number. The result codes of both functions are dropped.
  if (cvxui::CurrentOption(p, u"InstalledRolls").find(u'_') != std::u16string::npos)
    IResetNamedRollValues();
  else
    IResetNumberedRollValues();
}

void CCVOemUI::VRefreshRolls(BOOL fOnlyWhenAutomatic) {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (p == nullptr || p->hPrinter == nullptr) return;
  // An automatic refresh goes ahead only while the AutoConfiguration option is On; a refresh with
  // FALSE skips this test.
  if (fOnlyWhenAutomatic && !cvxui::SameText(cvxui::CurrentOption(p, u"AutoConfiguration"), u"On")) return;
  // The query itself is left to the device access object, which gets both the plug-in object and
  // the sheet's parameters.
  PGetDeviceAccess()->VRefreshLoadedMedia(this, p);
}

void CCVOemUI::VAutoRefreshInstalledRolls() { VRefreshRolls(TRUE); }

void CCVOemUI::VRefreshInstalledRolls() { VRefreshRolls(FALSE); }
