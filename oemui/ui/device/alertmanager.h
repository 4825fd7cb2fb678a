// The alert rules of the device status: a tree of rules read from the helper
// document's "alerts_pmloids" section, each asking the device one value by
// object identifier and raising alerts for the values and bits it answers;
// the "media_type_to_id_map" section tying media-type keywords to the ids
// the device reports; the loaded-media check against the job being set up
// and the printer-utility alerts. The only output is the alert list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "oemui/ui/core/statusalerts.h"
#include "oemui/ui/xml/xmlvocab.h"
#include "platform/device/devicecomm.h"
#include "platform/windows.h"
#include "platform/xml/xmldom.h"

// Alert severities: 1 error, 2 warning, 3 error with a command, 4 warning
// with a command, 5 none.
inline constexpr int CV_ALERT_ERROR = 1;
inline constexpr int CV_ALERT_WARNING = 2;
inline constexpr int CV_ALERT_ERROR_CMD = 3;
inline constexpr int CV_ALERT_WARNING_CMD = 4;
inline constexpr int CV_ALERT_NONE = 5;

// String ids of the alerts the checks raise.
inline constexpr int CV_ALERT_ID_NO_DEVICE = 6006;
inline constexpr int CV_ALERT_ID_NOTHING_LOADED = 5924;
inline constexpr int CV_ALERT_ID_WRONG_FORM = 5926;
inline constexpr int CV_ALERT_ID_SHEET_ON_AUTO = 6966;
inline constexpr int CV_ALERT_ID_WRONG_MEDIA = 6418;
inline constexpr int CV_ALERT_ID_WRONG_MEDIA_ROLLS = 6967;
inline constexpr int CV_ALERT_ID_WRONG_MEDIA_ROLL_AUTO = 6968;
inline constexpr int CV_ALERT_ID_TOO_NARROW = 6516;
inline constexpr int CV_ALERT_ID_UTILITY_OFF = 5933;
inline constexpr int CV_ALERT_ID_PAPER_LIST = 6121;

// Size codes the device reports for the loaded medium.
inline constexpr int CV_MEDIA_SIZE_SHEET = 101;
inline constexpr int CV_MEDIA_SIZE_ROLL = 32766;

// One alert.
struct CCVAlertEntry {
  int iSeverity = CV_ALERT_NONE;
  std::u16string commandLine;  // empty: no command
  std::vector<int> ids;        // string ids of the message parts
};
using CCVAlertEntryArray = std::vector<CCVAlertEntry>;

// The last answer of a rule.
struct CVALERTVALUE {
  DWORD dwNumber = 0;
  std::vector<BYTE> bytes;  // texts and octets longer than four bytes
  BYTE bType = 0;           // 1 byte, 2 32-bit number, 4 text, 8 octets
  DWORD cb = 0;             // bytes the device returned
};

// One parameter of a message's command line: 1 the colour-management
// program, 2 the printer name, 3 the user locale, 4 the loaded media type;
// 5 (no value given) and 6 (an unknown word) add only the name.
struct CCVCommandLineParam {
  std::u16string name;  // empty: none
  int iKind = 5;
};

struct CCVAlertMessage {
  int iSetBit = 0;
  int iSetValue = 0;
  int iStringId = 0;
  int iSeverity = CV_ALERT_NONE;
  std::unique_ptr<std::vector<CCVCommandLineParam>> pCommandLine;  // null: none
};

struct CCVAlertDependentGroup;

// A standard rule; a range rule adds its range, a dynamic rule formats its
// identifier with the index of the group that holds it.
struct CCVAlertRule {
  enum Kind { kStandard, kRange, kDynamic };
  Kind kind = kStandard;
  std::u16string name;
  std::u16string oid;  // empty: never asked
  bool fHasOid = false;
  CVALERTVALUE value;
  std::vector<std::unique_ptr<CCVAlertDependentGroup>> groups;
  std::vector<CCVAlertMessage> messages;
  int iSuffix = -1;
  int iRangeHigh = 0, iRangeLow = 0;
  bool fRangeGiven = false;
};

struct CCVAlertDependentGroup {
  int iSetBit = -1;
  int iSetValue = -1;
  std::vector<std::unique_ptr<CCVAlertRule>> rules;    // nested standard rules
  std::vector<std::unique_ptr<CCVAlertRule>> dynamic;  // dynamic rules
  std::vector<std::unique_ptr<CCVAlertRule>> ranges;   // range rules
};

struct CCVMediaTypeIdEntry {
  std::u16string keyword;
  int iId = 0;
};
using CCVMediaTypeIdMap = std::vector<CCVMediaTypeIdEntry>;

// Registry places the utility checks read (under HKEY_LOCAL_MACHINE).
inline constexpr WCHAR CV_UTILITY_KEY[] = u"Software\\Corvane\\CV Printer Utility";
inline constexpr WCHAR CV_UTILITY_KEY_WOW[] = u"Software\\Wow6432Node\\Corvane\\CV Printer Utility";
inline constexpr WCHAR CV_CHROMA_KEY[] = u"SOFTWARE\\Corvane\\CV Chroma Desk";
inline constexpr WCHAR CV_CHROMA_KEY_WOW[] = u"SOFTWARE\\Wow6432Node\\Corvane\\CV Chroma Desk";

class CCVAlertManager {
 public:
  CCVAlertManager();
  ~CCVAlertManager();
  CCVAlertManager(const CCVAlertManager&) = delete;
  CCVAlertManager& operator=(const CCVAlertManager&) = delete;

  // The rule tree and the media-type map from the document; the answer is
  // whether the map section was loaded.
  BOOL BLoadAlertRules(IXMLDOMDocument* pDocument);
  BOOL BSetUtilityAlertEnabled(BOOL f);
  BOOL BSetAutoConfigInstalled(BOOL f);

  // The whole check: the alert list becomes the alerts of the loaded
  // media, the rule tree and the utilities. TRUE when a step succeeded.
  BOOL BCheckMediaAndAlerts(CCVBidiMediaStatus* pStatus);
  const CCVAlertEntryArray& Alerts() const { return m_Alerts; }

  BOOL BMediaTypeToId(LPCWSTR pszKeyword, int* piId) const;
  BOOL BIdToMediaType(int iId, LPWSTR pszOut, size_t cchOut) const;

  // Lookups of a rule's last value by its name (case matters).
  BOOL BGetRuleValue(LPCWSTR pszName, int* piValue) const;
  BOOL BGetRuleText(LPCWSTR pszName, LPWSTR pszOut, size_t cchOut) const;

  BOOL BOpenDeviceSession(CCVBidiMediaStatus* pStatus);
  void VCloseDeviceSession(CCVBidiMediaStatus* pStatus);
  BOOL BEvaluateRules();

  // ---- the loaded-media check and the utility checks
  BOOL BCheckLoadedMedia(CCVBidiMediaStatus* pStatus);
  BOOL BCheckUtilityAlerts(CCVBidiMediaStatus* pStatus);
  BOOL BIsAnyTrayLoaded(BOOL* pfLoaded) const;
  BOOL BCheckSourceFormMulti(CCVBidiMediaStatus* pStatus, BOOL* pfOk) const;
  BOOL BCheckSourceFormSingle(CCVBidiMediaStatus* pStatus, BOOL* pfOk) const;
  BOOL BCheckLoadedMediaType(CCVBidiMediaStatus* pStatus, BOOL* pfOk) const;
  BOOL BCheckCustomWidth(CCVBidiMediaStatus* pStatus, BOOL* pfOk) const;
  static BOOL BIsUtilityActive(BOOL* pfActive);
  static BOOL BIsPaperListUpdated(LPCWSTR pszPrinter, BOOL* pfUpdated);
  // The printer's driver name; empty when the key cannot be opened.
  static std::u16string SGetPrinterDriverName(const CCVBidiMediaStatus* pStatus);
  BOOL BBuildPaperUpdateCommandLine(std::u16string* pOut) const;

  // Decoded device text of a value (character set in its first two bytes).
  static BOOL BDecodeDeviceText(const BYTE* pb, DWORD cb, LPWSTR pszOut, size_t cchOut);

  const std::vector<std::unique_ptr<CCVAlertRule>>& Rules() const { return m_Rules; }
  const CCVMediaTypeIdMap& MediaTypeMap() const { return m_MediaTypes; }

 private:
  friend struct CCVAlertEvaluator;
  void VAddFront(int iId, int iSeverity);
  // The stored per-user device answer as an unsigned 16-bit number.
  BOOL BReadStoredAnswer(const CCVBidiMediaStatus* pStatus, LPCWSTR pszName, DWORD* pdw) const;

  std::vector<std::unique_ptr<CCVAlertRule>> m_Rules;
  CCVMediaTypeIdMap m_MediaTypes;
  CCVAlertEntryArray m_Alerts;
  CCVBidiMediaStatus* m_pCurrent = nullptr;
  ICVDeviceSession* m_pSession = nullptr;
  ICVOidRequest* m_pRequest = nullptr;
  BOOL m_fUtilityAlertEnabled = TRUE;
  BOOL m_fAutoConfigInstalled = TRUE;
};

// The media status record of the latest check (process-wide); the values
// of command lines come from it.
CCVBidiMediaStatus* PGetLatestMediaStatus();

// The command line of the colour-management program ("RunCD"), at most 259
// characters; FALSE when it cannot be read.
BOOL BReadColorProgramCommand(std::u16string* pOut);
