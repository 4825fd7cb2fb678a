// CCVQuickSetManager: the quick-set manager the plug-in object embeds.
//
// This header carries the fields the plug-in core sets. The pool and the
// comparisons are the manager's own work; until they are built, the
// operations below find no difference and change nothing.
#pragma once

#include "common/devmode.h"
#include "platform/windows.h"

class CCVXmlRules;
class CCVEffectsTab;

class CCVQuickSetManager {
 public:
  CCVQuickSetManager() = default;
  ~CCVQuickSetManager() = default;
  CCVQuickSetManager(const CCVQuickSetManager&) = delete;
  CCVQuickSetManager& operator=(const CCVQuickSetManager&) = delete;

  // ---- fields the document set-up sets
  OEMCUIPPARAM* m_pOEMUIParam = nullptr;
  HMODULE m_hStringModule = nullptr;
  PRIVATEDEVMODE m_UIState{};
  const void* m_pSavedSelections = nullptr;
  BOOL m_fLargeFormat = FALSE;

  // ---- not built yet
  BOOL BCheckPageAgainstSet(PRIVATEDEVMODE state) { (void)state; return FALSE; }
  BOOL BInitialize(CCVXmlRules* pRules, PRIVATEDEVMODE* pState) { (void)pRules; (void)pState; return FALSE; }
  static BOOL BSettingsDifferFromSet(CCVQuickSetManager* pManager, PRIVATEDEVMODE* pImage) {
    (void)pManager; (void)pImage;
    return FALSE;
  }
  void VSelectSetWatermark(CCVEffectsTab* pEffects, PRIVATEDEVMODE* pState) { (void)pEffects; (void)pState; }
};

// Derives the installed cartridges from the device's pen combination; not built yet.
inline void VDetectInstalledCartridges(CCVQuickSetManager* pManager) { (void)pManager; }
