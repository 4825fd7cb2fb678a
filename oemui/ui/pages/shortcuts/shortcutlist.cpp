// The shortcut definitions of the helper document, the items of the
// shortcut shown and the simplified page's owner-drawn list.
#include "common/cvcommon.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"
#include "platform/windows.h"

CCVShortcutsPageBase::CCVShortcutsPageBase() = default;

CCVShortcutsPageBase::~CCVShortcutsPageBase() { VFreeShortcutItems(); }

OEMCUIPPARAM* CCVShortcutsPageBase::PParam(const CVPAGEPARAMS* p) {
  const CCVUIContext* pContext = p != nullptr ? PContext(p) : nullptr;
  return pContext != nullptr ? pContext->m_pOEMUIParam : nullptr;
}

PRIVATEDEVMODE* CCVShortcutsPageBase::PSavedState() const {
  return m_pSheetParam != nullptr ? static_cast<PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM) : nullptr;
}

void CCVShortcutsPageBase::VFreeShortcutItems() {
  if (m_ppItems != nullptr) {
    for (int i = 0; i < m_cItems; ++i) {
      CCVDocFeatureItem* p = m_ppItems[i];
      if (p == nullptr) continue;
      p->szKeyword[0] = 0;
      const DWORD c = p->cOptions > 0 ? (DWORD)p->cOptions : 0;
      CCVCommon::VFreeStringArray(p->ppszOptions, c);
      CCVCommon::VFreeStringArray(p->ppszDisplay, c);
      for (auto* ppCells : {reinterpret_cast<void**>(p->ppiBitmapIds), reinterpret_cast<void**>(p->ppdwFlags)}) {
        if (ppCells == nullptr) continue;
        for (DWORD j = 0; j < c; ++j)
          if (ppCells[j] != nullptr) LocalFree(ppCells[j]);
        LocalFree(ppCells);
      }
      p->cOptions = 0;
      p->iSelected = 0;
      p->iKind = CV_ITEM_FREED;
      LocalFree(p);
    }
    LocalFree(m_ppItems);
  }
  m_ppItems = nullptr;
  m_cItems = 0;
  m_szBaseName[0] = 0;
  m_iBitmapId = 0;
  m_iCustomBitmapId = 0;
}
