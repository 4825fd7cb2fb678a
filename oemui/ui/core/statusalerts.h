// The status alerts of the pages: the record that describes the job being
// set up for the device's loaded-media check, the slots the check answers,
// the texts made of them and the refresh that pushes them to the pages'
// alert strips. The device part supplies the source of the alerts (its
// alert rules and the device's answers) and the strips themselves, through
// the two interfaces below; without a source the alerts stay off.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "platform/xml/xmldom.h"

// Kinds of a slot: 1 to 4 alerts, 5 an empty slot.
inline constexpr DWORD CV_ALERT_SLOT_EMPTY = 5;
// The one-id slot of an unreachable device.
inline constexpr int CV_ALERT_ID_UNREACHABLE = -128;

struct CVALERTSLOT {
  DWORD dwKind = CV_ALERT_SLOT_EMPTY;
  LPCWSTR pszLink = nullptr;  // owned by the rule that made the slot
  std::vector<int> ids;       // string ids of the message parts
};

// The slots of the last check, growing by a step.
class CCVMediaSlotArray {
 public:
  // Size 0 frees everything; a larger size adds empty slots, growing the
  // capacity by the step (or, without one, by a size / 8 clamped to 4..1024).
  void VSetSize(size_t cSize, long lGrowBy = -1);
  size_t Size() const { return m_cSize; }
  size_t Capacity() const { return m_slots.size(); }
  CVALERTSLOT& operator[](size_t i) { return m_slots[i]; }
  const CVALERTSLOT& operator[](size_t i) const { return m_slots[i]; }

 private:
  std::vector<CVALERTSLOT> m_slots;  // capacity slots, the first m_cSize in use
  size_t m_cSize = 0;
  size_t m_cGrowBy = 0;
};

// The job being set up, as the device's check compares it.
struct CCVBidiMediaStatus {
  std::u16string loadedMediaType;  // the device's answer for the source in use
  std::u16string mediaText;        // the job's media id as text
  DWORD dwMediaId = 0;
  LONG lPaperWidth = 0, lPaperHeight = 0;  // 0.1 mm
  std::u16string localeText;               // "en-US"
  CCVMediaSlotArray slots;
  std::u16string printerName;
  DWORD dwPortClass = 0;
  std::u16string sourceKeyword;
  DWORD dwSingleRoll = 1;
  DWORD dwPDLType = 0;
  WORD wOrientation = 1;
  WORD wTransverse = 0;
  DWORD dwLoadedMediaSize = 0;
};

// What the device part answers: its alert rules, loaded from the helper
// document, checked against the record.
class CCVStatusAlertSource {
 public:
  virtual ~CCVStatusAlertSource() = default;
  virtual void VSetNoUtilityAlert(BOOL fAllowed) = 0;
  virtual void VSetUtilityInstalled(BOOL fInstalled) = 0;
  virtual BOOL BLoadAlertRules(IXMLDOMDocument* pDoc) = 0;
  // Fills the record's slots; TRUE when there are alerts.
  virtual BOOL BCheckMediaAndAlerts(CCVBidiMediaStatus* pStatus) = 0;
  virtual BOOL BMediaTypeToId(LPCWSTR pszKeyword, DWORD* pdwId) = 0;
  virtual BOOL BIdToMediaType(DWORD dwId, LPWSTR pszOut, size_t cchOut) = 0;
};
typedef CCVStatusAlertSource* (*PFN_CREATESTATUSALERTSOURCE)();
void VSetStatusAlertSourceFactory(PFN_CREATESTATUSALERTSOURCE pfn);

// A page's alert strip.
class CCVStatusAlertSink {
 public:
  virtual ~CCVStatusAlertSink() = default;
  virtual void VShow(BOOL fShow) = 0;
  virtual void VClearAlerts() = 0;
  virtual BOOL BAddAlert(int iSeverity, const std::u16string& text, LPCWSTR pszLink) = 0;
};

// The severity index a strip takes for a slot kind.
int ISeverityOfSlotKind(DWORD dwKind);

// The texts of a slot of several ids: the texts but the last joined with
// "-", put into the last text as its format argument. One text always
// (empty when the format cannot be loaded).
typedef std::function<bool(int, std::u16string*)> CVTEXTLOADER;
std::u16string SJoinedSlotText(const std::vector<int>& ids, const CVTEXTLOADER& load);
// A "%s" format filled with its arguments in order (at most 1023 characters).
std::u16string SFormatAlert(const std::u16string& format, const std::vector<std::u16string>& args);
