/*
 * Turns the "constraints" element into a tree of rules and applies the matching rule when a
 * feature takes an option. BLoad builds the tree in m_Features through the Read functions, and
 * BAddControl fills m_Controls; both have to happen before BApplyConstraints can have an effect.
 * BApplyConstraints stores the new option in the feature's own control, picks the first rule that
 * lists it and hands the work to an Evaluation. That reads and changes the registered controls and
 * gathers box messages in the shared m_pTip. In box mode the constrained controls change only
 * after the user confirms; in bubble mode they change at once.
 */
#include "oemui/ui/core/constraints/constraints.h"

#include <new>

#include "oemui/ui/core/constraints/featurecontrols.h"
#include "oemui/ui/xml/xmlnodes.h"
#include "oemui/ui/xml/xmlvocab.h"

namespace {

using cvxml::NodeRef;

// The kind of an element child; 0 for other names, text and comments.
int KindOf(IXMLDOMNode* pNode) {
  int kind = 0;
  if (!cvxml::IsElement(pNode) || !IGetConstraintNodeKind(pNode, &kind)) return 0;
  return kind;
}

// Element children in document order while f answers true; false when the
// child list could not be had.
template <class F>
bool ForEachChild(IXMLDOMNode* pNode, F&& f) {
  // A false answer from f only ends the loop; the function still returns true. Callers therefore
  // keep their own fOk and combine it with this result.
  cvxml::ListRef children;
  if (pNode == nullptr || pNode->get_childNodes(children.Out()) != S_OK || !children) return false;
  const LONG n = cvxml::Length(children.Get());
  for (LONG i = 0; i < n; i++) {
    NodeRef child = cvxml::Item(children.Get(), i);
    if (!child) continue;
    if (!f(child.Get(), KindOf(child.Get()))) break;
  }
  return true;
}

// Appends the texts of the "opt_listitem" children (no length limit); an
// item without text adds nothing.
bool ReadOptionList(IXMLDOMNode* pList, CCVStringList* pOut) {
  // The list takes ownership of psz and later frees it with delete[], so the text has to come from
  // new[].
  ForEachChild(pList, [&](IXMLDOMNode* pItem, int kind) {
    LPWSTR psz = nullptr;
    if (kind == CV_CN_OPT_LISTITEM && BDupElementText(pItem, &psz)) pOut->VAdd(psz);
    return true;
  });
  // True even when nothing was read. Callers that need at least one option test ICount()
  // themselves.
  return true;
}

// The buffer must hold 256 characters, the terminator included.
bool ReadText255(IXMLDOMNode* pNode, LPWSTR psz256) { return BGetElementText(pNode, psz256, 256) != FALSE; }

bool ReadWord(IXMLDOMNode* pNode, BOOL (*pfnWord)(LPCWSTR, int*), int* piCode) {
  WCHAR sz[256];
  if (!ReadText255(pNode, sz)) return false;
  return pfnWord(sz, piCode) != FALSE;
}

// Only the name attribute is required; a child that is absent leaves its field at zero or empty.
// The first child that cannot be read ends the loop and makes ReadEntries drop the entry. Without
// any allowed option, each current option counts as not allowed.
bool ReadConstrainedFeature(IXMLDOMNode* pNode, CCVConstrainedFeature* pOut) {
  if (!BGetXmlAttribute(pNode, u"name", pOut->m_szFeature, 256)) return false;
  bool fOk = true;
  bool fListed = ForEachChild(pNode, [&](IXMLDOMNode* pChild, int kind) {
    switch (kind) {
      case CV_CN_OPT_NAME_LIST: fOk = ReadOptionList(pChild, &pOut->m_Allowed); break;
      case CV_CN_MSGBOX_STR_ID: fOk = BGetXmlNodeInt(pChild, &pOut->m_iMessageId) != FALSE; break;
      case CV_CN_FORCE_OPT: fOk = ReadText255(pChild, pOut->m_szForceOption); break;
      case CV_CN_ACTION: fOk = ReadWord(pChild, IGetUIActionKind, &pOut->m_iAction); break;
      case CV_CN_BUBBLE_STR_ID: fOk = BGetXmlNodeInt(pChild, &pOut->m_iBubbleId) != FALSE; break;
      default: break;
    }
    return fOk;
  });
  return fListed && fOk;
}

bool ReadUnconstrainedFeature(IXMLDOMNode* pNode, CCVUnconstrainedFeature* pOut) {
  if (!BGetXmlAttribute(pNode, u"name", pOut->szFeature, 256)) return false;
  bool fOk = true;
  bool fListed = ForEachChild(pNode, [&](IXMLDOMNode* pChild, int kind) {
    switch (kind) {
      case CV_CN_SETOPTVAL: fOk = ReadText255(pChild, pOut->szValue); break;
      case CV_CN_ACTION: fOk = ReadWord(pChild, IGetUIActionKind, &pOut->iAction); break;
      case CV_CN_BUBBLE_STR_ID: fOk = BGetXmlNodeInt(pChild, &pOut->iBubbleId) != FALSE; break;
      default: break;
    }
    return fOk;
  });
  return fListed && fOk;
}

// The options are the "opt_listitem" texts of the FIRST child element,
// whatever its name.
bool ReadCondition(IXMLDOMNode* pNode, CCVFeatureCondition* pOut) {
  if (!BGetXmlAttribute(pNode, u"name", pOut->m_szFeature, 256)) return false;
  // A condition without options is refused, which also covers an element with no child. Through
  // ReadMultilevel this refuses the whole entry around it.
  NodeRef first = cvxml::FirstElementChild(pNode);
  if (first && !ReadOptionList(first.Get(), &pOut->m_Options)) return false;
  return pOut->m_Options.ICount() > 0;
}

// Reads each child of the wanted kind into a new T; keeps those that read.
template <class T, class R>
void ReadEntries(IXMLDOMNode* pContainer, int wanted, CCVOwnedList<T>* pOut, R&& read) {
  // Tolerant: an entry that fails is deleted and the loop goes on. Of three entries whose second
  // lacks its name, the first and third are kept, in document order. Once added, an entry belongs
  // to the list.
  ForEachChild(pContainer, [&](IXMLDOMNode* pChild, int kind) {
    if (kind != wanted) return true;
    T* p = new (std::nothrow) T;
    if (p == nullptr) return true;
    if (read(pChild, p))
      pOut->VAdd(p);
    else
      delete p;
    return true;
  });
}

// A multilevel entry: its conditions and its entries; any failing child
// fails the whole entry.
template <class M, class E, class R>
bool ReadMultilevel(IXMLDOMNode* pNode, M* pOut, CCVOwnedList<E>* pEntries, int entryKind, R&& readEntry) {
  // Strict, unlike ReadEntries, because a lost condition would change when the entry applies: if
  // the only one were skipped, the list would be empty and Holds would answer true, making the
  // entry unconditional.
  bool fOk = true;
  bool fListed = ForEachChild(pNode, [&](IXMLDOMNode* pChild, int kind) {
    if (kind == CV_CN_MC_FEATURE) {
      auto* c = new (std::nothrow) CCVFeatureCondition;
      fOk = c != nullptr && ReadCondition(pChild, c);
      if (fOk)
        pOut->m_Conditions.VAdd(c);
      else
        delete c;
    } else if (kind == entryKind) {
      auto* e = new (std::nothrow) E;
      fOk = e != nullptr && readEntry(pChild, e);
      if (fOk)
        pEntries->VAdd(e);
      else
        delete e;
    }
    return fOk;
  });
  return fListed && fOk;
}

// A bad trigger list or action word fails the rule, whereas a bad entry inside one of the feature
// containers is merely left out by ReadEntries.
bool ReadConstraint(IXMLDOMNode* pNode, CCVConstraint* pOut) {
  bool fOk = true;
  bool fListed = ForEachChild(pNode, [&](IXMLDOMNode* pChild, int kind) {
    switch (kind) {
      case CV_CN_OPT_GROUP: fOk = ReadText255(pChild, pOut->m_szOptGroup); break;
      case CV_CN_OPT_NAME_LIST:
        // A list element that yields no trigger is an error, since no option could ever select the
        // rule.
        fOk = ReadOptionList(pChild, &pOut->m_Triggers) && pOut->m_Triggers.ICount() > 0;
        break;
      case CV_CN_UI_ACTION:
        // The word must be known and must also name the box or the bubble mode, the two that
        // BApplyConstraints carries out.
        fOk = ReadWord(pChild, IGetMessageKind, &pOut->m_iUIMode) &&
              (pOut->m_iUIMode == CV_UIMODE_MSGBOX || pOut->m_iUIMode == CV_UIMODE_BUBBLE);
        break;
      case CV_CN_CONSTRAINED_FEATURES:
        ReadEntries(pChild, CV_CN_CONSTRAINED_FEATURE, &pOut->m_Constrained, ReadConstrainedFeature);
        break;
      case CV_CN_UNCONSTRAINED_FEATURES:
        ReadEntries(pChild, CV_CN_UC_FEATURE, &pOut->m_Unconstrained, ReadUnconstrainedFeature);
        break;
      case CV_CN_MULTILEVEL_CONSTRAINED_FEATURES:
        ReadEntries(pChild, CV_CN_MULTILEVEL_CONSTRAINED_FEATURE, &pOut->m_MultiConstrained,
                    [](IXMLDOMNode* p, CCVMultilevelConstrainedFeature* m) {
                      return ReadMultilevel(p, m, &m->m_Features, CV_CN_CONSTRAINED_FEATURE, ReadConstrainedFeature);
                    });
        break;
      case CV_CN_MULTILEVEL_UNCONSTRAINED_FEATURES:
        ReadEntries(pChild, CV_CN_MULTILEVEL_UNCONSTRAINED_FEATURE, &pOut->m_MultiUnconstrained,
                    [](IXMLDOMNode* p, CCVMultilevelUnconstrainedFeature* m) {
                      return ReadMultilevel(p, m, &m->m_Features, CV_CN_UC_FEATURE, ReadUnconstrainedFeature);
                    });
        break;
      default: break;
    }
    return fOk;
  });
  return fListed && fOk;
}

// One rule that cannot be read fails the whole feature, including the rules read before it. BLoad
// then drops this feature and continues with the next.
bool ReadFeatureConstraint(IXMLDOMNode* pNode, CCVFeatureConstraint* pOut) {
  bool fOk = true;
  bool fListed = ForEachChild(pNode, [&](IXMLDOMNode* pChild, int kind) {
    if (kind == CV_CN_FEATURE_NAME) {
      fOk = ReadText255(pChild, pOut->m_szFeature);
    } else if (kind == CV_CN_CONSTRAINT_REC) {
      auto* c = new (std::nothrow) CCVConstraint;
      fOk = c != nullptr && ReadConstraint(pChild, c);
      if (fOk)
        pOut->m_Rules.VAdd(c);
      else
        delete c;
    }
    return fOk;
  });
  return fListed && fOk;
}

// A null on either side never matches, not even another null.
bool RuleSameNoCase(LPCWSTR a, LPCWSTR b) { return a != nullptr && b != nullptr && lstrcmpiW(a, b) == 0; }

// ---- evaluation

struct Evaluation {
  // Borrows the manager's lists for a single BApplyConstraints call. Options are read from the
  // controls at each step rather than gathered up front, so a value forced by one entry is seen by
  // the entries and conditions after it.
  const CCVOwnedList<CCVFeatureControl>& controls;
  CCVFeatureTip* pTip;

  // The entry's control and its current option; false without a control.
  bool Current(LPCWSTR pszFeature, CCVFeatureControl** ppControl, WCHAR* psz256, bool* pfRead) const {
    *pfRead = false;
    // Two failures are kept apart: false means the feature has no control, while true with *pfRead
    // false means the control gave no option.
    psz256[0] = 0;
    if (!BFindFeatureControl(controls, pszFeature, ppControl)) return false;
    *pfRead = (*ppControl)->BGetOption(psz256, 256) != FALSE;
    return true;
  }
  static bool Allowed(const CCVConstrainedFeature* e, bool fRead, LPCWSTR pszCurrent) {
    return fRead && pszCurrent[0] != 0 && BStringListContains(e->m_Allowed, pszCurrent);
  }
  // The enable action; TRUE for none.
  static BOOL Act(CCVFeatureControl* pControl, int iAction) {
    // An action code of zero, the default, leaves the control's enabled state as it is.
    if (iAction == CV_ACTION_DISABLE) return pControl->BEnable(FALSE);
    if (iAction == CV_ACTION_ENABLE) return pControl->BEnable(TRUE);
    return TRUE;
  }

  // First pass of box mode: it only gathers messages and changes no control. Nothing is added when
  // the current option is empty, unread or allowed, or when the entry has no positive message id.
  BOOL Collect(const CCVConstrainedFeature* e) const {
    CCVFeatureControl* pControl = nullptr;
    WCHAR sz[256];
    bool fRead = false;
    if (!Current(e->m_szFeature, &pControl, sz, &fRead)) return FALSE;
    if (!fRead || sz[0] == 0 || Allowed(e, fRead, sz) || e->m_iMessageId <= 0) return TRUE;
    int iId = e->m_iMessageId;
    // A layout conflict adds no message to the box; Confirmed still handles the entry afterwards.
    if (RuleSameNoCase(e->m_szFeature, u"CVLayoutType")) return TRUE;
    // For the margins the message follows the current option instead of the entry's id: with
    // "Clip" selected, 5479 is added. An option not listed here keeps the entry's id. The entry
    // still needs a positive id of its own to get this far.
    if (RuleSameNoCase(e->m_szFeature, u"CVPrintWithMargins")) {
      if (RuleSameNoCase(sz, u"Standard")) iId = 6611;
      else if (RuleSameNoCase(sz, u"OversizePaper")) iId = 5478;
      else if (RuleSameNoCase(sz, u"Clip")) iId = 5479;
      else if (RuleSameNoCase(sz, u"NoMargins")) iId = 5480;
    }
    return pTip->BAddMessage(iId);
  }

  // Leaves the control alone while its option is allowed. With A and B allowed and A as the forced
  // option, a current "b" changes nothing, while C gets the bubble, is set to A and then takes the
  // enable action.
  BOOL Bubble(const CCVConstrainedFeature* e) const {
    CCVFeatureControl* pControl = nullptr;
    WCHAR sz[256];
    bool fRead = false;
    if (!Current(e->m_szFeature, &pControl, sz, &fRead)) return FALSE;
    if (!fRead || sz[0] == 0 || Allowed(e, fRead, sz)) return TRUE;
    if (e->m_iBubbleId > 0) pControl->BAddBubbleMessage(e->m_iBubbleId);
    if (e->m_szForceOption[0] != 0) pControl->BSetOption(e->m_szForceOption);
    return Act(pControl, e->m_iAction);
  }

  // Second pass of box mode. Unlike Bubble, it adds the bubble and takes the enable action even
  // when the current option is allowed. The forced option is set only when the current one is not
  // allowed, and an unread or empty option counts as such.
  BOOL Confirmed(const CCVConstrainedFeature* e) const {
    CCVFeatureControl* pControl = nullptr;
    WCHAR sz[256];
    bool fRead = false;
    if (!Current(e->m_szFeature, &pControl, sz, &fRead)) return FALSE;
    if (e->m_iBubbleId > 0) pControl->BAddBubbleMessage(e->m_iBubbleId);
    if (e->m_szForceOption[0] != 0 && !Allowed(e, fRead, sz)) pControl->BSetOption(e->m_szForceOption);
    return Act(pControl, e->m_iAction);
  }

  BOOL Release(const CCVUnconstrainedFeature* u) const {
    CCVFeatureControl* pControl = nullptr;
    if (!BFindFeatureControl(controls, u->szFeature, &pControl)) return FALSE;
    // The value "DoNotChangeOption" keeps the current option; the bubble and the enable action are
    // still handled.
    if (lstrcmpiW(u->szValue, u"DoNotChangeOption") != 0) pControl->BSetOption(u->szValue);
    pControl->BRemoveBubbleMessage(u->iBubbleId);
    return Act(pControl, u->iAction);
  }

  // The conditions are alternatives: one that is met is enough, and an empty list holds. A
  // condition whose feature has no control or no current option is not met.
  bool Holds(const CCVOwnedList<CCVFeatureCondition>& conditions) const {
    if (conditions.ICount() == 0) return true;
    for (INT_PTR i = 0; i < conditions.ICount(); i++) {
      const CCVFeatureCondition* c = conditions.PAt(i);
      WCHAR sz[256];
      if (BGetFeatureControlOption(controls, c->m_szFeature, sz, 256) && sz[0] != 0 &&
          BStringListContains(c->m_Options, sz))
        return true;
    }
    return false;
  }

  // Runs f over the plain entries first, then over the multilevel ones whose conditions hold. Each
  // condition is tested when its entry is reached, so changes made by earlier calls of f can
  // decide it.
  template <class F>
  void Constrained(const CCVConstraint* r, F&& f) const {
    for (INT_PTR i = 0; i < r->m_Constrained.ICount(); i++) f(r->m_Constrained.PAt(i));
    for (INT_PTR m = 0; m < r->m_MultiConstrained.ICount(); m++) {
      const CCVMultilevelConstrainedFeature* ml = r->m_MultiConstrained.PAt(m);
      if (!Holds(ml->m_Conditions)) continue;
      for (INT_PTR i = 0; i < ml->m_Features.ICount(); i++) f(ml->m_Features.PAt(i));
    }
  }

  // Releases every unconstrained entry; the answer is that of the last
  // multilevel unconstrained entry (FALSE when there is none or its
  // condition does not hold).
  BOOL ReleaseAll(const CCVConstraint* r) const {
    for (INT_PTR i = 0; i < r->m_Unconstrained.ICount(); i++) Release(r->m_Unconstrained.PAt(i));
    BOOL fResult = FALSE;
    for (INT_PTR m = 0; m < r->m_MultiUnconstrained.ICount(); m++) {
      const CCVMultilevelUnconstrainedFeature* ml = r->m_MultiUnconstrained.PAt(m);
      // Reset for each entry, so an earlier success does not carry over: if the first entry
      // releases with TRUE and the condition of the second fails, the answer is FALSE.
      fResult = FALSE;
      if (!Holds(ml->m_Conditions)) continue;
      BOOL fLast = FALSE;
      for (INT_PTR i = 0; i < ml->m_Features.ICount(); i++) fLast = Release(ml->m_Features.PAt(i));
      fResult = fLast;
    }
    return fResult;
  }
};

}  // namespace

BOOL BFindFeatureControl(const CCVOwnedList<CCVFeatureControl>& list, LPCWSTR pszFeature,
                         CCVFeatureControl** ppControl) {
  // The output is cleared before the other arguments are tested, so it is null after each FALSE
  // answer when the pointer itself was given.
  if (ppControl != nullptr) *ppControl = nullptr;
  if (pszFeature == nullptr || pszFeature[0] == 0 || ppControl == nullptr) return FALSE;
  for (INT_PTR i = 0; i < list.ICount(); i++) {
    if (list.PAt(i) == nullptr || !RuleSameNoCase(list.PAt(i)->PszKeyword(), pszFeature)) continue;
    *ppControl = list.PAt(i);
    return TRUE;
  }
  return FALSE;
}

// Unlike BFindFeatureControl, it goes on to later controls with the same keyword when the matching
// one cannot give its option.
BOOL BGetFeatureControlOption(const CCVOwnedList<CCVFeatureControl>& list, LPCWSTR pszFeature, LPWSTR pszOption,
                              int cch) {
  if (pszFeature == nullptr || pszFeature[0] == 0 || pszOption == nullptr || cch <= 0) return FALSE;
  pszOption[0] = 0;
  for (INT_PTR i = 0; i < list.ICount(); i++) {
    CCVFeatureControl* c = list.PAt(i);
    if (c != nullptr && RuleSameNoCase(c->PszKeyword(), pszFeature) && c->BGetOption(pszOption, cch)) return TRUE;
  }
  return FALSE;
}

BOOL BStringListContains(const CCVStringList& list, LPCWSTR pszText) {
  if (pszText == nullptr) return FALSE;
  for (INT_PTR i = 0; i < list.ICount(); i++)
    if (RuleSameNoCase(list.PAt(i), pszText)) return TRUE;
  return FALSE;
}

// If the allocation fails, m_pTip stays null. Loading and adding controls still work, but
// BApplyConstraints then answers FALSE.
CCVConstraintManager::CCVConstraintManager() : m_pTip(new (std::nothrow) CCVFeatureTip) {}

CCVConstraintManager::~CCVConstraintManager() {
  // The lists are emptied here so that the controls are deleted while the tip still exists. VClear
  // leaves a size of zero, so the list destructors that run later delete nothing twice.
  m_Features.VClear();
  m_Controls.VClear();
  delete m_pTip;
}

BOOL CCVConstraintManager::BLoad(IXMLDOMDocument* pDocument) {
  if (pDocument == nullptr) return FALSE;
  cvxml::Ref<IXMLDOMElement> root;
  if (pDocument->get_documentElement(root.Out()) != S_OK || !root) return FALSE;
  cvxml::ListRef sections;
  if (!BGetElementsByTagName(root.Get(), u"constraints", sections.Out())) return FALSE;
  // None, or more than one: an empty engine.
  if (cvxml::Length(sections.Get()) != 1) return TRUE;
  NodeRef section = cvxml::Item(sections.Get(), 0);
  ReadEntries(section.Get(), CV_CN_FEATURE_CONSTRAINTS, &m_Features, ReadFeatureConstraint);
  // A single section from which no feature could be kept gives FALSE, whereas a document without a
  // section gives TRUE above.
  return m_Features.ICount() > 0;
}

// Duplicates are not checked. A second control for the same keyword is owned and later deleted,
// but BFindControl keeps answering with the first.
BOOL CCVConstraintManager::BAddControl(CCVFeatureControl* pControl) {
  if (pControl == nullptr) return FALSE;
  m_Controls.VAdd(pControl);
  return TRUE;
}

BOOL CCVConstraintManager::BFindControl(LPCWSTR pszFeature, CCVFeatureControl** ppControl) const {
  return BFindFeatureControl(m_Controls, pszFeature, ppControl);
}

BOOL CCVConstraintManager::BApplyConstraints(LPCWSTR pszFeature, LPCWSTR pszOption, HWND hwndDialog,
                                             INT* pfCancelled) {
  if (pszFeature == nullptr || pszOption == nullptr || pfCancelled == nullptr || !IsWindow(hwndDialog) ||
      m_pTip == nullptr)
    return FALSE;
  CCVFeatureControl* pTrigger = nullptr;
  // The new option goes into the feature's control before any rule is looked at, because
  // conditions read options from the controls and may name this same feature. It is stored even
  // when no rule matches.
  if (BFindControl(pszFeature, &pTrigger)) pTrigger->BSetOption(pszOption);

  // The first entry for the feature is the only one used; a later entry with the same name is not
  // consulted.
  const CCVFeatureConstraint* pEntry = nullptr;
  for (INT_PTR i = 0; i < m_Features.ICount() && pEntry == nullptr; i++)
    if (RuleSameNoCase(m_Features.PAt(i)->m_szFeature, pszFeature)) pEntry = m_Features.PAt(i);
  if (pEntry == nullptr) return FALSE;
  // Only the first rule that lists the option applies, so the order in the document decides
  // between overlapping rules. With triggers A3 and A4, the option "a4" selects the rule.
  const CCVConstraint* pRule = nullptr;
  for (INT_PTR i = 0; i < pEntry->m_Rules.ICount() && pRule == nullptr; i++)
    if (BStringListContains(pEntry->m_Rules.PAt(i)->m_Triggers, pszOption)) pRule = pEntry->m_Rules.PAt(i);
  if (pRule == nullptr) return FALSE;

  Evaluation ev{m_Controls, m_pTip};
  // The entries are walked twice: once to gather messages before the box, and again to change the
  // controls after IDOK. Any other answer skips the second walk and reports 1.
  if (pRule->m_iUIMode == CV_UIMODE_MSGBOX) {
    ev.Constrained(pRule, [&](const CCVConstrainedFeature* e) { ev.Collect(e); });
    if (m_pTip->IShowTipBox(hwndDialog) == IDOK) {
      ev.Constrained(pRule, [&](const CCVConstrainedFeature* e) { ev.Confirmed(e); });
      *pfCancelled = 0;
    } else {
      *pfCancelled = 1;
    }
    // The unconstrained entries are released whichever way the box was answered. The result comes
    // from ReleaseAll alone, so FALSE does not mean that nothing was changed.
    return ev.ReleaseAll(pRule);
  }
  // No box is shown and *pfCancelled is not written, so the caller's earlier value remains.
  if (pRule->m_iUIMode == CV_UIMODE_BUBBLE) {
    ev.Constrained(pRule, [&](const CCVConstrainedFeature* e) { ev.Bubble(e); });
    return ev.ReleaseAll(pRule);
  }
  // Reached by a rule that had no action element: its mode is still zero, and none of its entries
  // is applied.
  return FALSE;
}
