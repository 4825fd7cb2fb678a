// The plug-in's side of the option constraints: the engine that interprets
// the "constraints" element of the helper document (which option excludes
// which, what is forced, which tip or message is shown) is the XML engine's.
// The plug-in reaches it through CCVConstraintEngine, made by the factory the
// XML engine installs; without one the constraints stay off.
#pragma once

#include "platform/windows.h"
#include "platform/xml/xmldom.h"

class CCVUIContext;

class CCVConstraintEngine {
 public:
  virtual ~CCVConstraintEngine() = default;
  // Reads the document's "constraints" element; FALSE when it has none or
  // no feature constraint.
  virtual BOOL BLoad(IXMLDOMDocument* pDoc) = 0;
  // A control for the feature (the tip helper's module given), bound to the
  // UI context, with the option it shows first (null: none); FALSE when
  // the feature has no control class.
  virtual BOOL BAddFeatureControl(LPCWSTR pszFeature, HMODULE hTipModule, CCVUIContext* pContext,
                                  LPCWSTR pszOption) = 0;
  // Applies the constraints of the feature's option; *piCancel the engine's
  // cancel indication.
  virtual BOOL BApplyConstraints(LPCWSTR pszFeature, LPCWSTR pszOption, HWND hDlg, int* piCancel) = 0;
  virtual BOOL BAttachControl(LPCWSTR pszFeature, HWND hDlg, int iControlId) = 0;
  virtual BOOL BResetControl(LPCWSTR pszFeature) = 0;
  virtual BOOL BHasTipMessages(LPCWSTR pszFeature) = 0;
};

// The engine's maker; null until the XML engine installs one.
typedef CCVConstraintEngine* (*PFN_CREATECONSTRAINTENGINE)();
void VSetConstraintEngineFactory(PFN_CREATECONSTRAINTENGINE pfn);
PFN_CREATECONSTRAINTENGINE PGetConstraintEngineFactory();
