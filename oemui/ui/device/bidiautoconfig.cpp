#include "oemui/ui/device/bidiautoconfig.h"

#include "oemui/ui/core/uicontext.h"

// The object asks the device itself; the rules it inherits ask through it.
CCVBidiAutoConfig::CCVBidiAutoConfig() { m_pDevice = PGetDeviceAccess(); }

CCVBidiAutoConfig::CCVBidiAutoConfig(CCVXmlRules* pRules) {
  m_pRules = pRules;
  m_pDevice = PGetDeviceAccess();
}

// Answer slots and tray records are freed by the apply step that made them;
// a printer the installation bracket opened is closed with the object.
CCVBidiAutoConfig::~CCVBidiAutoConfig() { VCloseBidi(); }

BOOL CCVBidiAutoConfig::BSetRulesObject(CCVXmlRules* pRules) {
  if (!pRules) return FALSE;
  m_pRules = pRules;
  return TRUE;
}

BOOL CCVBidiAutoConfig::BSetPrinterHandle(HANDLE hPrinter) {
  if (!hPrinter) return FALSE;
  m_hPrinter = hPrinter;
  return TRUE;
}
