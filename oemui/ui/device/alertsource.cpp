// The device's alerts as the plug-in core reaches them: the core's alert
// source over the alert manager (its alert list becomes the record's
// slots), installed as the core's source factory when the plug-in loads.
#include <deque>
#include <new>

#include "oemui/ui/device/alertmanager.h"
#include "oemui/ui/device/alertsource.h"

namespace {

class CCVDeviceAlertSource final : public CCVStatusAlertSource {
 public:
  void VSetNoUtilityAlert(BOOL fAllowed) override { m_Manager.BSetUtilityAlertEnabled(fAllowed); }
  void VSetUtilityInstalled(BOOL fInstalled) override { m_Manager.BSetAutoConfigInstalled(fInstalled); }
  BOOL BLoadAlertRules(IXMLDOMDocument* pDoc) override { return m_Manager.BLoadAlertRules(pDoc); }
  BOOL BCheckMediaAndAlerts(CCVBidiMediaStatus* pStatus) override {
    if (pStatus == nullptr) return FALSE;
    const BOOL fChecked = m_Manager.BCheckMediaAndAlerts(pStatus);
    // The slots point at command lines kept here until the next check.
    m_Links.clear();
    const CCVAlertEntryArray& alerts = m_Manager.Alerts();
    pStatus->slots.VSetSize(0);
    pStatus->slots.VSetSize(alerts.size());
    for (size_t i = 0; i < alerts.size(); i++) {
      CVALERTSLOT& slot = pStatus->slots[i];
      slot.dwKind = DWORD(alerts[i].iSeverity);
      slot.ids = alerts[i].ids;
      if (!alerts[i].commandLine.empty()) {
        m_Links.push_back(alerts[i].commandLine);
        slot.pszLink = m_Links.back().c_str();
      }
    }
    return fChecked;
  }
  BOOL BMediaTypeToId(LPCWSTR pszKeyword, DWORD* pdwId) override {
    if (pdwId == nullptr) return FALSE;
    int id = 0;
    const BOOL f = m_Manager.BMediaTypeToId(pszKeyword, &id);
    *pdwId = DWORD(id);
    return f;
  }
  BOOL BIdToMediaType(DWORD dwId, LPWSTR pszOut, size_t cchOut) override {
    return m_Manager.BIdToMediaType(int(dwId), pszOut, cchOut);
  }

 private:
  CCVAlertManager m_Manager;
  std::deque<std::u16string> m_Links;  // stable addresses
};

}  // namespace

CCVStatusAlertSource* MakeDeviceAlertSource() { return new (std::nothrow) CCVDeviceAlertSource; }

namespace {
// Installed when the plug-in loads (the core keeps the alerts off without
// a source).
[[maybe_unused]] const bool g_fAlertSourceInstalled = (VSetStatusAlertSourceFactory(MakeDeviceAlertSource), true);
}  // namespace
