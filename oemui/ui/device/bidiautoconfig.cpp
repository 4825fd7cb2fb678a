#include "oemui/ui/device/bidiautoconfig.h"

CCVBidiAutoConfig::CCVBidiAutoConfig() = default;

CCVBidiAutoConfig::CCVBidiAutoConfig(CCVXmlRules* pRules) { m_pRules = pRules; }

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
