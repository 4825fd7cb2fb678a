#include "oemui/ui/device/bidiautoconfig.h"

CCVBidiAutoConfig::CCVBidiAutoConfig() = default;

CCVBidiAutoConfig::CCVBidiAutoConfig(CCVXmlRules* pRules) { m_pRules = pRules; }

// Answer slots and tray records are freed by the apply step that made them.
CCVBidiAutoConfig::~CCVBidiAutoConfig() = default;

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
