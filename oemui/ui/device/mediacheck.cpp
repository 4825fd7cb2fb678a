// The loaded-media check (is something loaded, does the loaded form fit the
// paper source, is the loaded media type the selected one, is the loaded
// medium wide and long enough for the page) and the printer-utility alerts.
// The device values come from the rule tree by rule name; the rolls' stored
// answers from the per-user device-answer store.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/cvcommon.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/device/alertmanager.h"
#include "oemui/ui/device/bidiautoconfig.h"

namespace {

// 25.4 / 720: millimetres per device length unit.
constexpr double kAlertMmPer720 = 0.035277776;

// Drops the fraction and adds one from .49 upwards, so 210.48 gives 210 and 210.49 gives 211. The
// width and length checks for several rolls compare whole millimetres from this helper on both
// sides, so that small conversion errors don't decide the result.
long AlertWholeMm(double x) {
  const double t = std::trunc(x);
  return long(t) + (x >= t + 0.49 ? 1 : 0);
}

bool AlertSourceIs(const std::u16string& s, const char16_t* word) { return lstrcmpiW(s.c_str(), word) == 0; }

// Jobs on these two port classes skip the whole check in BCheckLoadedMedia, before a device
// session is opened.
bool AlertIsFilePort(DWORD dwPortClass) { return dwPortClass == 6 || dwPortClass == 8; }

// The printer opened by name for reading the stored answers.
class AlertPrinterByName {
 public:
  // A failed open, or an empty name, leaves a null handle instead of raising an error; callers
  // test Get() or pass it on to AlertReadStored, which refuses null.
  explicit AlertPrinterByName(const std::u16string& name) {
    // OpenPrinterW takes a non-const string, hence the local copy.
    std::u16string n = name;
    PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (n.empty() || !OpenPrinterW(n.data(), &h_, &d)) h_ = nullptr;
  }
  ~AlertPrinterByName() {
    if (h_ != nullptr) ClosePrinter(h_);
  }
  // The destructor closes the handle, so a copy would close it a second time.
  AlertPrinterByName(const AlertPrinterByName&) = delete;
  AlertPrinterByName& operator=(const AlertPrinterByName&) = delete;
  HANDLE Get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

// Takes the first two bytes of the answer, low byte first: 34 12 reads as 0x1234, and nothing
// above 65535 can come out. *pdw is written only on success, so callers must look at the result or
// preset the value.
BOOL AlertReadStored(HANDLE h, LPCWSTR pszName, DWORD* pdw) {
  if (h == nullptr) return FALSE;
  BYTE* pb = nullptr;
  DWORD cb = 0;
  BOOL ok = CCVCommon::BReadUserPrinterSetting(h, CV_BIDI_INFO_KEY, pszName, &pb, &cb) && pb != nullptr && cb >= 2;
  if (ok) *pdw = DWORD(pb[0]) | DWORD(pb[1]) << 8;
  // The buffer is freed on its own condition, because an answer shorter than two bytes fails the
  // read yet still has memory to release.
  if (pb != nullptr) LocalFree(pb);
  return ok;
}

}  // namespace

// Opens and closes the printer for this one value. BCheckCustomWidth, which may need several,
// holds one AlertPrinterByName and calls AlertReadStored directly.
BOOL CCVAlertManager::BReadStoredAnswer(const CCVBidiMediaStatus* pStatus, LPCWSTR pszName, DWORD* pdw) const {
  if (pStatus == nullptr || pdw == nullptr) return FALSE;
  AlertPrinterByName printer(pStatus->printerName);
  return AlertReadStored(printer.Get(), pszName, pdw);
}

// A tray whose rule can't be read counts as empty. The result is TRUE even when no tray could be
// read; only *pfLoaded tells whether something is there.
BOOL CCVAlertManager::BIsAnyTrayLoaded(BOOL* pfLoaded) const {
  if (pfLoaded == nullptr) return FALSE;
  *pfLoaded = FALSE;
  for (const WCHAR* name : {u"TRAY1-MEDIA-SIZE-LOADED", u"TRAY2-MEDIA-SIZE-LOADED", u"TRAY3-MEDIA-SIZE-LOADED"}) {
    int v = 0;
    if (BGetRuleValue(name, &v) && v != 0) *pfLoaded = TRUE;
  }
  return TRUE;
}

// Source check for devices with several rolls. Roll1 belongs to TRAY2, Roll2 to TRAY3 and the
// sheet source to TRAY1. The caller ignores the return value and goes by *pfOk, so *pfOk is set on
// each path past the null check.
BOOL CCVAlertManager::BCheckSourceFormMulti(CCVBidiMediaStatus* s, BOOL* pfOk) const {
  if (s == nullptr || pfOk == nullptr) return FALSE;
  BOOL fAny = FALSE;
  BIsAnyTrayLoaded(&fAny);
  int v = 0;
  // Without a usable TRAYx value the source can't be compared, so the form passes as soon as some
  // tray is loaded. The missing rule and the value 0 differ only in the return value.
  if (!BGetRuleValue(u"TRAYx-MEDIA-SIZE-LOADED", &v)) {
    *pfOk = fAny;
    return FALSE;
  }
  // BCheckCustomWidth later reads this field to tell sheet from roll, so the source check has to
  // run before it.
  s->dwLoadedMediaSize = DWORD(v);
  if (v == 0) {
    *pfOk = fAny;
    return TRUE;
  }
  const std::u16string& src = s->sourceKeyword;
  // Asks the stored answers, not the rule tree. Roll1 and Roll2 need both: the current TRAYx value
  // says roll, and the stored size of that very tray says roll too.
  auto storedRoll = [&](LPCWSTR pszName) {
    DWORD dw = 0;
    return BReadStoredAnswer(s, pszName, &dw) && dw == CV_MEDIA_SIZE_ROLL;
  };
  if (cvxui::IsAutomaticSource(src))
    *pfOk = TRUE;
  else if (AlertSourceIs(src, u"Roll"))
    *pfOk = v == CV_MEDIA_SIZE_ROLL;
  else if (AlertSourceIs(src, u"Roll1"))
    *pfOk = v == CV_MEDIA_SIZE_ROLL && storedRoll(u"TRAY2-MEDIA-SIZE-LOADED");
  else if (AlertSourceIs(src, u"Roll2"))
    *pfOk = v == CV_MEDIA_SIZE_ROLL && storedRoll(u"TRAY3-MEDIA-SIZE-LOADED");
  else if (AlertSourceIs(src, u"Sheet"))
    *pfOk = v == CV_MEDIA_SIZE_SHEET;
  else
    *pfOk = FALSE;
  return TRUE;
}

// Counterpart for single-roll devices. It has no fallback to "some tray is loaded": a missing
// TRAYx rule fails the form, and a source keyword not listed below leaves *pfOk FALSE.
BOOL CCVAlertManager::BCheckSourceFormSingle(CCVBidiMediaStatus* s, BOOL* pfOk) const {
  if (s == nullptr || pfOk == nullptr) return FALSE;
  *pfOk = FALSE;
  int v = 0;
  if (!BGetRuleValue(u"TRAYx-MEDIA-SIZE-LOADED", &v)) return FALSE;
  s->dwLoadedMediaSize = DWORD(v);
  const std::u16string& src = s->sourceKeyword;
  auto storedRoll = [&](LPCWSTR pszName) {
    DWORD dw = 0;
    return BReadStoredAnswer(s, pszName, &dw) && dw == CV_MEDIA_SIZE_ROLL;
  };
  // Roll and Sheet are decided by the tray's own rule, TRAY2 or TRAY1, while v only has to be
  // readable.
  int rule = 0;
  if (cvxui::IsAutomaticSource(src))
    *pfOk = TRUE;
  else if (AlertSourceIs(src, u"Roll"))
    *pfOk = BGetRuleValue(u"TRAY2-MEDIA-SIZE-LOADED", &rule) && rule == CV_MEDIA_SIZE_ROLL;
  else if (AlertSourceIs(src, u"Roll1"))
    *pfOk = v == CV_MEDIA_SIZE_ROLL && storedRoll(u"TRAY2-MEDIA-SIZE-LOADED");
  else if (AlertSourceIs(src, u"Roll2"))
    *pfOk = v == CV_MEDIA_SIZE_ROLL && storedRoll(u"TRAY3-MEDIA-SIZE-LOADED");
  else if (AlertSourceIs(src, u"Sheet"))
    *pfOk = BGetRuleValue(u"TRAY1-MEDIA-SIZE-LOADED", &rule) && rule == CV_MEDIA_SIZE_SHEET;
  return TRUE;
}

// The answer is in *pfOk. The return value says whether a comparison was made, so a selection of
// "0" gives FALSE together with *pfOk TRUE. An empty selection gives FALSE in both.
BOOL CCVAlertManager::BCheckLoadedMediaType(CCVBidiMediaStatus* s, BOOL* pfOk) const {
  if (pfOk == nullptr) return FALSE;
  *pfOk = FALSE;
  if (s == nullptr || s->mediaText.empty()) return FALSE;
  const std::u16string& sel = s->mediaText;
  // Indexed by tray number, 1 to 3; slot 0 stays unused. A type text is read only for a tray that
  // reports a size, so an empty tray keeps an empty string and does not match the selection, which
  // is known not to be empty here.
  std::u16string t[4];
  int sizes[4] = {};
  bool readable[4] = {};
  for (int n = 1; n <= 3; n++) {
    const std::u16string size = u"TRAY" + std::u16string(1, char16_t(u'0' + n)) + u"-MEDIA-SIZE-LOADED";
    const std::u16string type = u"TRAY" + std::u16string(1, char16_t(u'0' + n)) + u"-MEDIA-TYPE-LOADED";
    readable[n] = BGetRuleValue(size.c_str(), &sizes[n]);
    WCHAR sz[512] = {};
    if (readable[n] && sizes[n] != 0 && BGetRuleText(type.c_str(), sz, 512)) t[n] = sz;
  }
  auto same = [&](const std::u16string& loaded) { return lstrcmpiW(sel.c_str(), loaded.c_str()) == 0; };
  const bool fNone = sel == u"0";
  if (!s->dwSingleRoll) {
    const std::u16string& src = s->sourceKeyword;
    if (cvxui::IsAutomaticSource(src)) {
      if (fNone) {
        *pfOk = TRUE;
        return FALSE;
      }
      // With automatic choice, anything in tray 1 passes whatever its type; otherwise one of the
      // two rolls must carry the selected type. If the size of tray 1 can't be read, *pfOk stays
      // FALSE.
      if (readable[1]) *pfOk = sizes[1] != 0 || same(t[2]) || same(t[3]);
      return TRUE;
    }
    // The same source-to-tray pairing as in BCheckSourceFormMulti; 0 marks a source without a tray
    // of its own and ends the check with *pfOk FALSE.
    int tray = AlertSourceIs(src, u"Roll1") ? 2 : AlertSourceIs(src, u"Roll2") ? 3 : AlertSourceIs(src, u"Sheet") ? 1 : 0;
    if (tray == 0) return FALSE;
    if (fNone) {
      *pfOk = TRUE;
      return FALSE;
    }
    *pfOk = same(t[tray]);
    return TRUE;
  }
  WCHAR szLoaded[512] = {};
  if (!BGetRuleText(u"TRAYx-MEDIA-TYPE_LOADED", szLoaded, 512)) return FALSE;
  if (fNone) {
    *pfOk = TRUE;
    return FALSE;
  }
  *pfOk = same(szLoaded);
  return TRUE;
}

// Compares the page with the loaded medium and passes whenever a needed measure is missing: no
// custom size rules, or a printer that can't be opened for the stored widths. Needs
// dwLoadedMediaSize from the source check. It also rewrites the paper size in the status.
BOOL CCVAlertManager::BCheckCustomWidth(CCVBidiMediaStatus* s, BOOL* pfOk) const {
  if (s == nullptr || pfOk == nullptr) return FALSE;
  *pfOk = TRUE;
  // The status holds tenths of a millimetre: 2100 becomes 210.0.
  double W = s->lPaperWidth / 10.0, L = s->lPaperHeight / 10.0;
  int iWidth = 0, iLength = 0;
  if (BGetRuleValue(u"TRAYx-CUSTOM-MEDIA-LENGTH", &iLength) && BGetRuleValue(u"TRAYx-CUSTOM-MEDIA-WIDTH", &iWidth)) {
    // The loaded size gets a tolerance of 1 mm in width and 3 mm in length. A width of 17280 units
    // is 609.6 mm, 610.6 with the tolerance, and 611 after AlertWholeMm, so a 611 mm page still
    // fits and a 612 mm page does not.
    const double w = iWidth * kAlertMmPer720 + 1, l = iLength * kAlertMmPer720 + 3;
    const std::u16string& src = s->sourceKeyword;
    const bool fSwap = s->wTransverse != 0;
    const int size = int(s->dwLoadedMediaSize);
    if (!s->dwSingleRoll) {
      if (AlertSourceIs(src, u"Sheet")) {
        if (AlertWholeMm(W) > AlertWholeMm(w) || AlertWholeMm(L) > AlertWholeMm(l)) *pfOk = FALSE;
      } else if (AlertSourceIs(src, u"PrinterAutoSelect")) {
        AlertPrinterByName printer(s->printerName);
        if (printer.Get() != nullptr) {
          // The device may take either roll, so the page only has to fit the widest one that is
          // loaded. The current TRAYx width steps in when no stored width is found.
          long widest = 0;
          const WCHAR* trays[][2] = {{u"TRAY2-MEDIA-SIZE-LOADED", u"TRAY2-CUSTOM-MEDIA-WIDTH"},
                                     {u"TRAY3-MEDIA-SIZE-LOADED", u"TRAY3-CUSTOM-MEDIA-WIDTH"}};
          for (const auto& tray : trays) {
            int code = 0;
            DWORD dw = 0;
            if (BGetRuleValue(tray[0], &code) && code != 0 && AlertReadStored(printer.Get(), tray[1], &dw))
              widest = std::max(widest, AlertWholeMm(dw * kAlertMmPer720 + 1));
          }
          const long ww = widest != 0 ? widest : AlertWholeMm(w);
          if (ww < AlertWholeMm(W)) *pfOk = FALSE;
        }
      } else if (AlertSourceIs(src, u"Roll") || AlertSourceIs(src, u"Roll1") || AlertSourceIs(src, u"Roll2")) {
        AlertPrinterByName printer(s->printerName);
        if (printer.Get() != nullptr) {
          DWORD dw = 0;
          // Roll shares TRAY2 with Roll1. Without a stored width the current one is used, with 2
          // mm of tolerance instead of 1.
          const WCHAR* stored = AlertSourceIs(src, u"Roll2") ? u"TRAY3-CUSTOM-MEDIA-WIDTH" : u"TRAY2-CUSTOM-MEDIA-WIDTH";
          const long ww = AlertReadStored(printer.Get(), stored, &dw) ? AlertWholeMm(dw * kAlertMmPer720 + 1)
                                                                 : AlertWholeMm(iWidth * kAlertMmPer720 + 2);
          if (ww < AlertWholeMm(W)) *pfOk = FALSE;
        }
      }
    } else {
      const DWORD pdl = s->dwPDLType;
      if (pdl == 4 || pdl == 5 || pdl == 6) {
        // W must end up as the page side lying across the medium, so each branch first decides
        // whether to swap W and L. These single-roll comparisons use the unrounded values.
        if (s->wOrientation == 1) {
          if (fSwap) std::swap(W, L);
          if (w < W) *pfOk = FALSE;
        } else if (s->wOrientation == 2) {
          // Orientation 2 turns the long side across the medium when it fits. For a 210 x 297 page
          // without transverse: at w = 298 the sides swap and 297 fits; on a roll with w = 250
          // they stay and 210 fits; on a sheet with w = 250 they swap and 297 is too wide.
          if (w >= L) {
            if (!fSwap) std::swap(W, L);
            if (w < W) *pfOk = FALSE;
          } else if (size == CV_MEDIA_SIZE_ROLL) {
            if (w < W) *pfOk = FALSE;
          } else if (size == CV_MEDIA_SIZE_SHEET) {
            if (!fSwap) std::swap(W, L);
            if (w < W) *pfOk = FALSE;
          }
        }
      } else if (pdl == 3) {
        // Transverse swaps the sides, except for orientation 2 on a roll narrower than the page
        // length, where the short side stays across.
        if (fSwap && !(s->wOrientation == 2 && w < L && size == CV_MEDIA_SIZE_ROLL)) std::swap(W, L);
        if (w < W) *pfOk = FALSE;
      }
      // Length counts only for sheets, and L is the side left over after any swap above.
      if (size == CV_MEDIA_SIZE_SHEET && l < L) *pfOk = FALSE;
    }
  }
  // Written back even when nothing was compared, and with the sides exchanged if a branch swapped
  // them. The rounding restores the tenths: 2099.9999 becomes 2100 again.
  s->lPaperWidth = LONG(AlertWholeMm(10 * W));
  s->lPaperHeight = LONG(AlertWholeMm(10 * L));
  return TRUE;
}

// Findings go into the alert list, not the return value, which is FALSE only for a null status.
// The checks build on each other: something loaded, then the form, then type and width. A form
// that doesn't fit ends the chain, so no type or width alert joins it.
BOOL CCVAlertManager::BCheckLoadedMedia(CCVBidiMediaStatus* s) {
  if (s == nullptr) return FALSE;
  if (AlertIsFilePort(s->dwPortClass) || !m_fAutoConfigInstalled) return TRUE;
  // A session that didn't open is not closed; every path after this point runs through
  // VCloseDeviceSession at the end.
  if (!BOpenDeviceSession(s)) {
    VAddFront(CV_ALERT_ID_NO_DEVICE, CV_ALERT_ERROR);
    return TRUE;
  }
  const bool fMulti = s->dwSingleRoll == 0;
  if (BEvaluateRules()) {
    BOOL fLoaded = FALSE;
    if (!fMulti) {
      int t1 = 0, t2 = 0;
      // With a single roll, an unreadable tray 1 or 2 ends the check without an alert. With
      // several rolls, BIsAnyTrayLoaded treats unreadable trays as empty, and the alert is raised.
      if (BGetRuleValue(u"TRAY1-MEDIA-SIZE-LOADED", &t1) && BGetRuleValue(u"TRAY2-MEDIA-SIZE-LOADED", &t2)) {
        fLoaded = t1 != 0 || t2 != 0;
        if (!fLoaded) VAddFront(CV_ALERT_ID_NOTHING_LOADED, CV_ALERT_ERROR);
      }
    } else {
      BIsAnyTrayLoaded(&fLoaded);
      if (!fLoaded) VAddFront(CV_ALERT_ID_NOTHING_LOADED, CV_ALERT_ERROR);
    }
    if (fLoaded) {
      BOOL fFits = FALSE;
      if (fMulti)
        BCheckSourceFormMulti(s, &fFits);
      else
        BCheckSourceFormSingle(s, &fFits);
      int x = 0;
      const bool fX = BGetRuleValue(u"TRAYx-MEDIA-SIZE-LOADED", &x) != FALSE;
      const bool fAutoSelect = AlertSourceIs(s->sourceKeyword, u"PrinterAutoSelect");
      if (fFits) {
        // Remembered because a sheet under automatic selection gets a warning of its own, which
        // replaces the width error further down.
        bool fSheetOnAuto = false;
        if (fMulti && fX && x == CV_MEDIA_SIZE_SHEET && fAutoSelect) {
          VAddFront(CV_ALERT_ID_SHEET_ON_AUTO, CV_ALERT_WARNING);
          fSheetOnAuto = true;
        }
        BOOL fTypeOk = FALSE;
        // The return value is ignored on purpose of the "0" selection, which reports FALSE but
        // passes through fTypeOk.
        BCheckLoadedMediaType(s, &fTypeOk);
        if (!fTypeOk) {
          if (!fMulti) {
            VAddFront(CV_ALERT_ID_WRONG_MEDIA, CV_ALERT_ERROR);
          } else if (!fAutoSelect) {
            VAddFront(CV_ALERT_ID_WRONG_MEDIA_ROLLS, CV_ALERT_ERROR);
          } else if (fX) {
            // Preset to 0, so a tray that can't be read counts as not holding a roll when the
            // alert is chosen.
            int t2 = 0, t3 = 0;
            BGetRuleValue(u"TRAY2-MEDIA-SIZE-LOADED", &t2);
            BGetRuleValue(u"TRAY3-MEDIA-SIZE-LOADED", &t3);
            VAddFront(t2 == CV_MEDIA_SIZE_ROLL || t3 == CV_MEDIA_SIZE_ROLL ? CV_ALERT_ID_WRONG_MEDIA_ROLL_AUTO
                                                                          : CV_ALERT_ID_WRONG_MEDIA_ROLLS,
                      CV_ALERT_ERROR);
          }
        }
        // Starts as TRUE, so only a measured misfit raises the alert.
        BOOL fWide = TRUE;
        BCheckCustomWidth(s, &fWide);
        if (!fWide && !fSheetOnAuto) VAddFront(CV_ALERT_ID_TOO_NARROW, CV_ALERT_ERROR);
      } else if (fMulti) {
        if (fX) {
          VAddFront(CV_ALERT_ID_WRONG_FORM, CV_ALERT_ERROR);
          if (x == CV_MEDIA_SIZE_SHEET) VAddFront(CV_ALERT_ID_SHEET_ON_AUTO, CV_ALERT_WARNING);
        }
      } else {
        VAddFront(CV_ALERT_ID_WRONG_FORM, CV_ALERT_ERROR);
      }
    }
  }
  VCloseDeviceSession(s);
  return TRUE;
}

// ---- utility alerts

BOOL CCVAlertManager::BIsUtilityActive(BOOL* pfActive) {
  if (pfActive == nullptr) return FALSE;
  *pfActive = FALSE;
  // The first key that opens decides; the second is tried only when the first can't be opened.
  for (const WCHAR* key : {CV_UTILITY_KEY, CV_UTILITY_KEY_WOW}) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) continue;
    WCHAR sz[512] = {};
    // One character is held back from the size given to the registry. The buffer starts zeroed, so
    // the text stays terminated even if the stored value has no terminator.
    DWORD cb = sizeof sz - sizeof(WCHAR), type = 0;
    const LONG rc = RegQueryValueExW(h, u"Status", nullptr, &type, reinterpret_cast<BYTE*>(sz), &cb);
    RegCloseKey(h);
    // A key without a readable text in Status counts as an answer: inactive.
    if (rc != ERROR_SUCCESS || type != REG_SZ) return TRUE;
    // The value matches the start of "ACTIVE" over its own length.
    const int cch = lstrlenW(sz);
    *pfActive = cch <= 6 && lstrcmpiW(sz, std::u16string(u"ACTIVE").substr(0, size_t(cch)).c_str()) == 0;
    return TRUE;
  }
  // Neither key present is also a valid answer, and *pfActive stays FALSE.
  return TRUE;
}

// FALSE means the value is missing or not a DWORD, and *pfUpdated is then left as the caller set
// it.
BOOL CCVAlertManager::BIsPaperListUpdated(LPCWSTR pszPrinter, BOOL* pfUpdated) {
  if (pszPrinter == nullptr || pfUpdated == nullptr) return FALSE;
  const std::u16string key = std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + pszPrinter +
                             u"\\PrinterDriverData\\PaperList";
  DWORD dw = 0, cb = 4;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), u"IsUpdated", RRF_RT_REG_DWORD, nullptr, &dw, &cb) !=
      ERROR_SUCCESS)
    return FALSE;
  *pfUpdated = dw != 0;
  return TRUE;
}

// Gives an empty string on every failure, a null status included. BCheckUtilityAlerts relies on
// that: a non-empty driver name proves that s may be dereferenced.
std::u16string CCVAlertManager::SGetPrinterDriverName(const CCVBidiMediaStatus* s) {
  if (s == nullptr || s->printerName.empty()) return u"";
  AlertPrinterByName printer(s->printerName);
  if (printer.Get() == nullptr) return u"";
  std::u16string key;
  const std::u16string& name = s->printerName;
  if (CCVCommon::BIsLocalPrinter(printer.Get())) {
    key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + name;
  } else {
    // "\\server\printer"
    if (name.size() < 3 || name[0] != u'\\' || name[1] != u'\\') return u"";
    // Splits a connection name at the first backslash after the server: for "\\srv\plot" it is at
    // index 5, which gives "srv" and "\plot", and the key ends in "Servers\srv\Printers\plot".
    const size_t slash = name.find(u'\\', 2);
    if (slash == std::u16string::npos) return u"";
    key = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\Providers\\LanMan Print Services\\Servers\\" +
          name.substr(2, slash - 2) + u"\\Printers" + name.substr(slash);
  }
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return u"";
  WCHAR sz[256] = {};
  DWORD cb = sizeof sz - sizeof(WCHAR), type = 0;
  if (RegQueryValueExW(h, u"Printer Driver", nullptr, &type, reinterpret_cast<BYTE*>(sz), &cb) != ERROR_SUCCESS ||
      type != REG_SZ)
    sz[0] = 0;
  RegCloseKey(h);
  return sz;
}

// Produces "program" "printer" "locale" "update_papers", leaving out an empty printer or locale,
// and keeps at most 1023 characters. On FALSE the output is empty, since it is cleared first and
// assigned only at the end.
BOOL CCVAlertManager::BBuildPaperUpdateCommandLine(std::u16string* pOut) const {
  if (pOut == nullptr) return FALSE;
  pOut->clear();
  std::u16string program;
  if (m_pCurrent == nullptr || !BReadColorProgramCommand(&program)) return FALSE;
  auto quoted = [](const std::u16string& s) { return u"\"" + s + u"\""; };
  // Printer names and locales are quoted; one holding a quote could add
  // arguments of its own and is left out of the command.
  std::u16string line = quoted(program) + u" ";
  if (!m_pCurrent->printerName.empty()) {
    if (m_pCurrent->printerName.find(u'"') != std::u16string::npos) return FALSE;
    line += quoted(m_pCurrent->printerName) + u" ";
  }
  if (!m_pCurrent->localeText.empty()) {
    if (m_pCurrent->localeText.find(u'"') != std::u16string::npos) return FALSE;
    line += quoted(m_pCurrent->localeText) + u" ";
  }
  line += u"\"update_papers\"";
  *pOut = line.substr(0, 1023);
  return TRUE;
}

// These alerts are appended to m_Alerts directly, each with one id. The paper list is looked at
// only when the driver name is known and contains neither WB20 nor WB60; that search is
// case-sensitive.
BOOL CCVAlertManager::BCheckUtilityAlerts(CCVBidiMediaStatus* s) {
  BOOL fActive = FALSE;
  BOOL fRead = BIsUtilityActive(&fActive);
  if (!fActive && m_fUtilityAlertEnabled) {
    CCVAlertEntry e;
    e.iSeverity = CV_ALERT_WARNING;
    e.ids.push_back(CV_ALERT_ID_UTILITY_OFF);
    m_Alerts.push_back(std::move(e));
  }
  const std::u16string driver = SGetPrinterDriverName(s);
  if (!driver.empty() && driver.find(u"WB20") == std::u16string::npos &&
      driver.find(u"WB60") == std::u16string::npos) {
    BOOL fUpdated = TRUE;
    if (BIsPaperListUpdated(s->printerName.c_str(), &fUpdated)) {
      fRead = TRUE;
      if (!fUpdated) {
        CCVAlertEntry e;
        e.iSeverity = CV_ALERT_WARNING_CMD;
        e.ids.push_back(CV_ALERT_ID_PAPER_LIST);
        // If no command can be built, the alert is still added, with an empty command line.
        BBuildPaperUpdateCommandLine(&e.commandLine);
        m_Alerts.push_back(std::move(e));
      }
    }
  }
  // Cleared last, because BBuildPaperUpdateCommandLine takes the printer name and locale from
  // m_pCurrent.
  m_pCurrent = nullptr;
  return fRead;
}
