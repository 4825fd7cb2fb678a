// The device part's alert source and the pages' alert window as the plug-in
// core's status-alert interfaces see them.
#pragma once

#include "oemui/ui/core/statusalerts.h"

class CCVAlertWnd;

// A new source over an alert manager of its own (the factory the plug-in
// installs with VSetStatusAlertSourceFactory when it loads).
CCVStatusAlertSource* MakeDeviceAlertSource();

// An alert window registered with the plug-in object as one of its
// listeners: the core's severity index is the window's icon index.
class CCVAlertWndListener final : public CCVStatusAlertSink {
 public:
  explicit CCVAlertWndListener(CCVAlertWnd* pWnd) : m_pWnd(pWnd) {}
  void VShow(BOOL fShow) override;
  void VClearAlerts() override;
  BOOL BAddAlert(int iSeverity, const std::u16string& text, LPCWSTR pszLink) override;

 private:
  CCVAlertWnd* m_pWnd;
};
