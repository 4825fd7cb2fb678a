// The alert rule tree: loading from the helper document, asking the device
// each rule's value, raising the alerts that values and bits select, and
// the lookups of rule values by name that the loaded-media check uses.
#include "oemui/ui/device/alertmanager.h"

#include <algorithm>
#include <map>
#include <new>
#include <string>

#include "oemui/ui/device/bidiautoconfig.h"
#include "oemui/ui/xml/xmlnodes.h"
#include "oemui/ui/xml/xmlvocab.h"

namespace {

using cvxml::NodeRef;

// Codes of the alert sections' element and attribute names.
enum AlertNode {
  kNodeSection = 1,
  kNodeRule = 2,
  kNodeName = 3,
  kNodeOid = 4,
  kNodeGroupList = 5,
  kNodeGroup = 6,
  kNodeDynamic = 7,
  kNodeMessageList = 8,
  kNodeMessage = 9,
  kNodeCommandLine = 10,
  kNodeParam = 11,
  kNodeRange = 12,
  kNodeMap = 13,
  kNodeMapEntry = 14,
};
// Both enums start at 1, so 0 is free to mean an unknown name. The two number ranges overlap, so a
// code has a meaning only together with the lookup that gave it.
enum AlertAttribute {
  kAttrSetBit = 1,
  kAttrName = 2,
  kAttrStringId = 3,
  kAttrSeverity = 4,
  kAttrSetValue = 5,
  kAttrParamName = 6,
  kAttrParamValue = 7,
  kAttrSuffix = 8,
  kAttrRangeHigh = 9,
  kAttrRangeLow = 10,
  kAttrMediaName = 11,
  kAttrMediaId = 12,
};

// Nesting of rules and groups deeper than this is not loaded (the document
// is outside data; each level costs stack in loading and evaluating).
constexpr int kAlertMaxDepth = 32;
// A range rule asks at most this many indexes.
constexpr long kAlertMaxRangeSpan = 256;
// Command lines and texts of rule values.
constexpr size_t kcchAlertCommandLine = 1023;

// Not owned. BCheckMediaAndAlerts sets it, CommandLine reads it through PGetLatestMediaStatus, and
// the destructor of the manager that still holds the same status clears it.
CCVBidiMediaStatus* g_pLatestStatus = nullptr;

// Gives 0 for anything that is not an element and for unknown element names. No enumerator is 0,
// so the callers' tests and switches pass such nodes by.
int AlertKindOf(IXMLDOMNode* p) {
  int kind = 0;
  if (!cvxml::IsElement(p) || !IGetAlertNodeKind(p, &kind)) return 0;
  return kind;
}

// f also receives unknown elements, with code 0, and has to skip them itself.
template <class F>
void ForEachAlertChild(IXMLDOMNode* p, F&& f) {
  cvxml::ForEachElementChild(p, [&](IXMLDOMNode* c) {
    f(c, AlertKindOf(c));
    return true;
  });
}

// Calls f(attribute node, code) for each attribute with a known name; f
// answers false to make the element invalid.
template <class F>
bool ForEachKnownAttribute(IXMLDOMNode* p, F&& f) {
  cvxml::Ref<IXMLDOMNamedNodeMap> map;
  // An element whose attributes cannot be listed counts as having none, so it stays valid with its
  // default values.
  if (p->get_attributes(map.Out()) != S_OK || !map) return true;
  LONG n = 0;
  if (FAILED(map->get_length(&n))) return true;
  for (LONG i = 0; i < n; i++) {
    NodeRef a;
    if (map->get_item(i, a.Out()) != S_OK || !a) continue;
    int code = 0;
    // Unknown names are skipped before f sees them. A false from f's default case therefore means
    // a known attribute on an element where it does not belong, while a new, unknown attribute
    // does no harm.
    if (!IGetAlertAttributeKind(a.Get(), &code)) continue;
    if (!f(a.Get(), code)) return false;
  }
  return true;
}

// The default is returned explicitly on failure, so it does not matter what the reader left in v.
int AlertAttributeInt(IXMLDOMNode* pAttr, int iDefault) {
  int v = iDefault;
  return BGetXmlNodeInt(pAttr, &v) ? v : iDefault;
}

bool AlertAttributeText(IXMLDOMNode* pAttr, std::u16string* pOut) {
  WCHAR sz[256] = {};
  if (!BGetElementText(pAttr, sz, 256)) return false;
  *pOut = sz;
  return true;
}

// The text arrives in an array that this function has to delete. On failure *pOut keeps its old
// content.
bool AlertElementText(IXMLDOMNode* p, std::u16string* pOut) {
  LPWSTR psz = nullptr;
  if (!BDupElementText(p, &psz) || psz == nullptr) return false;
  *pOut = psz;
  delete[] psz;
  return true;
}

// Returns false for a misplaced attribute or an unreadable severity word, and AlertLoadMessageList
// then drops that message while its neighbours stay.
bool AlertLoadMessage(IXMLDOMNode* p, CCVAlertMessage* m) {
  bool fValid = ForEachKnownAttribute(p, [&](IXMLDOMNode* a, int code) {
    switch (code) {
      case kAttrSetBit: m->iSetBit = AlertAttributeInt(a, 0); return true;
      case kAttrSetValue: m->iSetValue = AlertAttributeInt(a, 0); return true;
      case kAttrName: return true;
      case kAttrStringId: m->iStringId = AlertAttributeInt(a, 0); return true;
      case kAttrSeverity: {
        std::u16string word;
        return AlertAttributeText(a, &word) && IGetAlertSeverity(word.c_str(), &m->iSeverity);
      }
      default: return false;
    }
  });
  if (!fValid) return false;
  ForEachAlertChild(p, [&](IXMLDOMNode* c, int kind) {
    // The first command line element wins. A second one is ignored, because pCommandLine is
    // already set by then.
    if (kind != kNodeCommandLine || m->pCommandLine) return;
    auto params = std::make_unique<std::vector<CCVCommandLineParam>>();
    ForEachAlertChild(c, [&](IXMLDOMNode* pp, int pkind) {
      if (pkind != kNodeParam) return;
      CCVCommandLineParam param;
      bool fParam = ForEachKnownAttribute(pp, [&](IXMLDOMNode* a, int code) {
        if (code == kAttrParamName) {
          AlertAttributeText(a, &param.name);
          return true;
        }
        if (code == kAttrParamValue) {
          std::u16string word;
          // Kind 5 has no case of its own in CommandLine, so such a parameter adds just its quoted
          // name to the line.
          if (!AlertAttributeText(a, &word) || word.empty())
            param.iKind = 5;
          else
            IGetCommandLineParam(word.c_str(), &param.iKind);
          return true;
        }
        return false;
      });
      // A parameter with a misplaced attribute is left out, but the message keeps the rest of its
      // command line.
      if (fParam) params->push_back(std::move(param));
    });
    m->pCommandLine = std::move(params);
  });
  return true;
}

void AlertLoadMessageList(IXMLDOMNode* p, CCVAlertRule* r) {
  ForEachAlertChild(p, [&](IXMLDOMNode* c, int kind) {
    if (kind != kNodeMessage) return;
    CCVAlertMessage m;
    if (!AlertLoadMessage(c, &m)) return;
    // Errors go to the front so that they are raised before the other messages. Successive errors
    // end up reversed: error A, warning B, error C are stored as C, A, B.
    if (m.iSeverity == CV_ALERT_ERROR)
      r->messages.insert(r->messages.begin(), std::move(m));
    else
      r->messages.push_back(std::move(m));
  });
  // Other attributes on the list are tolerated here, since the callback answers true for them too.
  // A suffix of -1 stands for no suffix, which BitMessages tests.
  ForEachKnownAttribute(p, [&](IXMLDOMNode* a, int code) {
    if (code == kAttrSuffix) r->iSuffix = AlertAttributeInt(a, -1);
    return true;
  });
}

// Declared ahead because rules and groups load each other: a rule holds groups, and a group holds
// rules again.
std::unique_ptr<CCVAlertRule> AlertLoadRule(IXMLDOMNode* p, CCVAlertRule::Kind kind, int depth);

// Returns null for a misplaced attribute, which drops the group with everything nested in it. For
// both selectors -1 matches any bit or value, and a number that cannot be read becomes -1.
std::unique_ptr<CCVAlertDependentGroup> AlertLoadGroup(IXMLDOMNode* p, int depth) {
  auto g = std::make_unique<CCVAlertDependentGroup>();
  bool fValid = ForEachKnownAttribute(p, [&](IXMLDOMNode* a, int code) {
    switch (code) {
      case kAttrSetBit: g->iSetBit = AlertAttributeInt(a, -1); return true;
      case kAttrSetValue: g->iSetValue = AlertAttributeInt(a, -1); return true;
      case kAttrName: return true;
      default: return false;
    }
  });
  if (!fValid) return nullptr;
  ForEachAlertChild(p, [&](IXMLDOMNode* c, int kind) {
    std::unique_ptr<CCVAlertRule> r;
    // The three element kinds go to separate lists, so their order relative to each other in the
    // document is lost. Group evaluates nested rules first, then dynamic rules, then ranges.
    switch (kind) {
      case kNodeRule:
        if ((r = AlertLoadRule(c, CCVAlertRule::kStandard, depth + 1))) g->rules.push_back(std::move(r));
        break;
      case kNodeDynamic:
        if ((r = AlertLoadRule(c, CCVAlertRule::kDynamic, depth + 1))) g->dynamic.push_back(std::move(r));
        break;
      case kNodeRange:
        if ((r = AlertLoadRule(c, CCVAlertRule::kRange, depth + 1))) g->ranges.push_back(std::move(r));
        break;
      default: break;
    }
  });
  return g;
}

// Top-level rules start at depth 0 and depth 32 is still loaded. A deeper rule comes back null and
// is skipped, while its parent stays.
std::unique_ptr<CCVAlertRule> AlertLoadRule(IXMLDOMNode* p, CCVAlertRule::Kind kind, int depth) {
  if (depth > kAlertMaxDepth) return nullptr;
  auto r = std::make_unique<CCVAlertRule>();
  r->kind = kind;
  // Attributes are examined for range rules alone. One bound is enough to set fRangeGiven, and the
  // other then keeps the rule's default. With neither bound the evaluator asks just index 0.
  if (kind == CCVAlertRule::kRange) {
    bool fValid = ForEachKnownAttribute(p, [&](IXMLDOMNode* a, int code) {
      switch (code) {
        case kAttrRangeHigh: r->iRangeHigh = AlertAttributeInt(a, 0); r->fRangeGiven = true; return true;
        case kAttrRangeLow: r->iRangeLow = AlertAttributeInt(a, 0); r->fRangeGiven = true; return true;
        default: return false;
      }
    });
    if (!fValid) return nullptr;
  }
  bool fValid = true;
  ForEachAlertChild(p, [&](IXMLDOMNode* c, int ckind) {
    switch (ckind) {
      case kNodeName:
        // An unreadable name or identifier rejects the whole rule, including groups already loaded
        // into it.
        if (!AlertElementText(c, &r->name)) fValid = false;
        break;
      case kNodeOid:
        if (!AlertElementText(c, &r->oid)) fValid = false;
        // A rule with an empty identifier is kept but never asked, since the evaluator tests
        // fHasOid before each read.
        r->fHasOid = fValid && !r->oid.empty();
        break;
      case kNodeGroupList:
        // Dynamic rules carry no groups, so nesting ends at them. AlertFindInRule relies on this
        // and does not look below one.
        if (kind == CCVAlertRule::kDynamic) break;
        ForEachAlertChild(c, [&](IXMLDOMNode* gc, int gkind) {
          if (gkind != kNodeGroup) return;
          // A group takes the depth of its rule, and AlertLoadGroup adds 1 for the rules inside
          // it, so depth counts rules and not groups.
          if (auto g = AlertLoadGroup(gc, depth)) r->groups.push_back(std::move(g));
        });
        break;
      case kNodeMessageList: AlertLoadMessageList(c, r.get()); break;
      default: break;
    }
  });
  if (!fValid) return nullptr;
  return r;
}

// The template with its one "%d" replaced by the index; any other "%" is
// kept as it stands.
std::u16string AlertFormatOid(const std::u16string& tmpl, long index) {
  // The replacement is done by hand because the template comes from the document and must not act
  // as a printf format. With index 2, "x.%d.%d" becomes "x.2.%d".
  std::u16string out;
  bool fDone = false;
  for (size_t i = 0; i < tmpl.size(); i++) {
    if (!fDone && tmpl[i] == u'%' && i + 1 < tmpl.size() && tmpl[i + 1] == u'd') {
      for (char c : std::to_string(index)) out.push_back(char16_t(c));
      fDone = true;
      i++;
      continue;
    }
    out.push_back(tmpl[i]);
  }
  return out;
}

// A value that was never answered may be neither a number type nor a byte type, so one test is not
// the negation of the other.
bool AlertIsNumberType(BYTE t) { return t == CVOID_TYPE_BYTE || t == CVOID_TYPE_INT; }
bool AlertIsByteType(BYTE t) { return t == CVOID_TYPE_STRING || t == CVOID_TYPE_BITS; }

std::u16string AlertCut(const std::u16string& s, size_t cch) { return s.size() > cch ? s.substr(0, cch) : s; }

}  // namespace

// ---- evaluation

// The device's answer to one identifier as the request object gave it.
struct CCVAlertAnswer {
  bool ok = false;  // the request and the entry's value were read
  BYTE bType = 0;
  DWORD cb = 0;              // bytes the device returned
  std::vector<BYTE> data;    // empty when none came with them
};

// One pass over the rule tree. Standard reads a rule, raises its messages and lets Groups pick the
// dependent groups; Group reads their rules and calls Standard again. Alerts are added to m, and
// the loaded media type is stored in s. The answers last as long as this object, so a new pass
// asks the device afresh.
struct CCVAlertEvaluator {
  CCVAlertManager* m;
  CCVBidiMediaStatus* s;
  // The answers of this evaluation by identifier. The values one level of
  // the tree reads are asked for together, up to 20 in a request, so that
  // a device that answers slowly costs one wait for each batch of values
  // rather than for each value.
  std::map<std::u16string, CCVAlertAnswer> answers;

  // Asks the device for the identifiers not answered yet.
  void Ask(const std::vector<std::u16string>& oids) {
    ICVOidRequest* req = m->m_pRequest;
    if (m->m_pSession == nullptr || req == nullptr) return;
    std::vector<std::u16string> batch;
    auto send = [&] {
      // The request object is reused, so the previous batch has to be cleared first. The position
      // in the batch is the key for both AddOid and GetValue.
      req->Clear();
      std::vector<bool> added(batch.size());
      // Remembers which identifiers were accepted, so that no value is fetched for an entry that
      // was not added.
      for (size_t i = 0; i < batch.size(); i++) added[i] = SUCCEEDED(req->AddOid(DWORD(i), batch[i].c_str()));
      const bool fGot = SUCCEEDED(m->m_pSession->Get(req));
      for (size_t i = 0; i < batch.size(); i++) {
        CCVAlertAnswer a;
        BYTE* pData = nullptr;
        if (added[i] && fGot) a.ok = SUCCEEDED(req->GetValue(DWORD(i), &a.bType, &pData, &a.cb));
        if (pData != nullptr) {
          // The bytes are copied because the buffer belongs to this call and is freed right after.
          a.data.assign(pData, pData + a.cb);
          CoTaskMemFree(pData);
        }
        // Failures are stored as well, with ok false. An identifier the device does not answer is
        // thus asked once in a pass and not again at each rule that uses it.
        answers[batch[i]] = std::move(a);
      }
      batch.clear();
    };
    for (const std::u16string& oid : oids) {
      // Looks in the pending batch as well as in the answers, or an identifier listed twice would
      // take two places in one request. With batches of 20, 45 new identifiers go out as 20, 20
      // and 5.
      if (answers.count(oid) || std::find(batch.begin(), batch.end(), oid) != batch.end()) continue;
      batch.push_back(oid);
      if (batch.size() == size_t(CV_BIDI_BATCH)) send();
    }
    if (!batch.empty()) send();
  }

  // The identifiers that evaluating group g with index a reads first: its
  // nested rules', its dynamic rules' and every index of its range rules.
  void AskGroup(const CCVAlertDependentGroup& g, long index, int depth) {
    std::vector<std::u16string> oids;
    // The conditions here and below repeat those under which Group reads the values. If they drift
    // apart the results stay right, but Query has to ask the missed identifiers one at a time.
    for (const auto& r : g.rules)
      if (r->fHasOid && depth <= kAlertMaxDepth) oids.push_back(r->oid);
    for (const auto& d : g.dynamic)
      if (d->fHasOid) oids.push_back(AlertFormatOid(d->oid, index));
    for (const auto& r : g.ranges) {
      if (!r->fHasOid) continue;
      const long lo = r->fRangeGiven ? r->iRangeLow : 0, hi = r->fRangeGiven ? r->iRangeHigh : 0;
      for (long k = lo; k <= hi && k - lo < kAlertMaxRangeSpan; k++) oids.push_back(AlertFormatOid(r->oid, k));
    }
    Ask(oids);
  }

  // Writes *v on success alone, so after a failure the rule still holds what it held before. A
  // false result covers a missing session, an unanswered identifier, an unknown type and too few
  // bytes.
  bool Query(const std::u16string& oid, CVALERTVALUE* v) {
    if (m->m_pSession == nullptr || m->m_pRequest == nullptr) return false;
    // Fallback for an identifier that no earlier batch covered; it costs a request of its own.
    if (!answers.count(oid)) Ask({oid});
    auto found = answers.find(oid);
    if (found == answers.end()) return false;
    const CCVAlertAnswer& answer = found->second;
    const BYTE bType = answer.bType;
    const BYTE* pData = answer.data.empty() ? nullptr : answer.data.data();
    const DWORD cb = answer.cb;
    bool ok = answer.ok;
    if (ok) {
      if (cb > 0 && pData == nullptr) ok = false;
      else if (bType == CVOID_TYPE_BYTE) {
        if (cb >= 1) v->dwNumber = pData[0]; else ok = false;
      } else if (bType == CVOID_TYPE_INT) {
        // Integers arrive low byte first: 01 02 00 00 gives 513. Bytes after the fourth are
        // ignored.
        if (cb >= 4) v->dwNumber = DWORD(pData[0]) | DWORD(pData[1]) << 8 | DWORD(pData[2]) << 16 | DWORD(pData[3]) << 24;
        else ok = false;
      } else if (AlertIsByteType(bType)) {
        if (cb == 0) ok = false;
        else {
          // Byte fields are read the other way round, first byte highest: 80 01 gives 0x8001, so
          // bits 0 and 15 are set. Longer values are kept in bytes alone, which is why callers
          // test cb <= 4 before they look at bits.
          if (cb <= 4) {
            DWORD n = 0;
            for (DWORD i = 0; i < cb; i++) n = n << 8 | pData[i];
            v->dwNumber = n;
          }
          v->bytes.assign(pData, pData + cb);
        }
      } else {
        ok = false;
      }
      if (ok) {
        v->bType = bType;
        v->cb = cb;
      }
    }
    return ok;
  }

  // A message's command line, or empty when it cannot be built.
  std::u16string CommandLine(const CCVAlertMessage& msg) {
    if (!msg.pCommandLine) return u"";
    CCVBidiMediaStatus* latest = PGetLatestMediaStatus();
    if (latest == nullptr) return u"";
    std::u16string line;
    // Group may store the loaded media type while the pass runs, so kind 4 uses whatever is stored
    // when the message is raised.
    for (const CCVCommandLineParam& p : *msg.pCommandLine) {
      std::u16string value;
      bool fValue = true;
      switch (p.iKind) {
        case 1:
          if (!BReadColorProgramCommand(&value)) return u"";
          break;
        case 2: value = AlertCut(latest->printerName, 259); break;
        case 3: value = AlertCut(latest->localeText, 31); break;
        case 4: value = AlertCut(latest->loadedMediaType, 31); break;
        default: fValue = false; break;
      }
      // A value that was asked for but is empty gives up the whole command line, rather than
      // starting a program with an argument missing.
      if (fValue && value.empty()) return u"";
      // A value that could close its quotes would add arguments of its own.
      if (value.find(u'"') != std::u16string::npos || p.name.find(u'"') != std::u16string::npos) return u"";
      std::u16string text;
      // Name and value are quoted separately and joined without a space; spaces stand between
      // parameters. Name /p with value Tray gives "/p""Tray".
      if (!p.name.empty()) text += u"\"" + p.name + u"\"";
      if (fValue) text += u"\"" + value + u"\"";
      if (!line.empty()) line += u" ";
      line += text;
    }
    return AlertCut(line, kcchAlertCommandLine);
  }

  // Adds to an entry that may already hold messages: the ids pile up, the severity is that of the
  // latest message, and an earlier command line stays when the new one is empty.
  void Raise(CCVAlertEntry* e, const CCVAlertMessage& msg, bool fCommands) {
    e->ids.push_back(msg.iStringId);
    e->iSeverity = msg.iSeverity;
    if (fCommands) {
      std::u16string line = CommandLine(msg);
      if (!line.empty()) e->commandLine = line;
    }
  }

  // The entry is shared by the loop, so a second match is pushed with the ids of both. If messages
  // 10 and 11 both want value 3, the value 3 gives the entries 10 and then 10, 11.
  void ValueMessages(const CCVAlertRule& r, DWORD v, bool fCommands) {
    CCVAlertEntry e;
    for (const CCVAlertMessage& msg : r.messages) {
      // The test for negatives is needed because a large value turns negative as an int:
      // 0xFFFFFFFF would otherwise match a message whose set value is -1.
      if (msg.iSetValue != int(v) || msg.iSetValue < 0) continue;
      Raise(&e, msg, fCommands);
      m->m_Alerts.push_back(e);
    }
  }

  // Without a suffix an entry is pushed at each match; with one, a single entry collects all
  // matches and ends with the suffix id. Bits 0 and 2 with messages 10 and 12 give 10 and then 10,
  // 12, but with suffix 99 one entry 10, 12, 99. The suffix entry is pushed even when no message
  // matched.
  void BitMessages(const CCVAlertRule& r) {
    CCVAlertEntry e;
    // The limit of 4 bytes keeps the shift below 32, the width of dwNumber.
    const DWORD cBits = std::min<DWORD>(r.value.cb, 4) * 8;
    for (DWORD j = 0; j < cBits; j++) {
      if ((r.value.dwNumber >> j & 1) == 0) continue;
      for (const CCVAlertMessage& msg : r.messages) {
        if (msg.iSetBit != int(j)) continue;
        Raise(&e, msg, true);
        if (r.iSuffix == -1) m->m_Alerts.push_back(e);
      }
    }
    if (r.iSuffix != -1) {
      e.ids.push_back(r.iSuffix);
      m->m_Alerts.push_back(e);
    }
  }

  // Evaluates the groups selected by value v (numbers) or by each set bit
  // (bit fields; index = bit + 1, or the range index when given).
  bool Groups(const CCVAlertRule& r, int depth, long rangeIndex = -1) {
    // The outcome is that of the last group evaluated, not of all of them together.
    bool outcome = true, fAny = false;
    if (AlertIsNumberType(r.value.bType)) {
      // For numbers the value itself is the index handed to the group, so value 3 makes its
      // dynamic rules ask for index 3.
      const int v = int(r.value.dwNumber);
      for (const auto& g : r.groups)
        if (g->iSetValue == v || g->iSetValue == -1) {
          outcome = Group(*g, v, depth + 1);
          fAny = true;
        }
    } else if (r.value.cb <= 4) {
      // Bits count from 0 but indexes from 1: bit 2 selects index 3. For a range rule the index
      // that was being asked is passed on instead.
      for (DWORD i = 0; i < r.value.cb * 8; i++) {
        if ((r.value.dwNumber >> i & 1) == 0) continue;
        for (const auto& g : r.groups)
          if (g->iSetBit == int(i) || g->iSetBit == -1) {
            outcome = Group(*g, rangeIndex >= 0 ? rangeIndex : long(i) + 1, depth + 1);
            fAny = true;
          }
      }
    }
    // No groups, or a value of 0, counts as success whatever the groups above returned. A nonzero
    // value that selected no group is a failure.
    if (r.groups.empty() || r.value.dwNumber == 0) return true;
    return fAny && outcome;
  }

  bool Standard(CCVAlertRule& r, int depth) {
    if (!r.fHasOid || depth > kAlertMaxDepth || !Query(r.oid, &r.value)) return false;
    if (AlertIsNumberType(r.value.bType)) {
      ValueMessages(r, r.value.dwNumber, true);
    } else if (r.value.cb <= 4 && r.value.dwNumber != 0) {
      BitMessages(r);
    } else {
      // Byte values that are zero or longer than 4 bytes end here: they raise no message and open
      // no group.
      return r.groups.empty() || r.value.dwNumber == 0;
    }
    return Groups(r, depth);
  }

  bool Group(CCVAlertDependentGroup& g, long index, int depth) {
    // Fetching the group's values together first lets the Query calls below answer from the stored
    // results.
    AskGroup(g, index, depth);
    // Overwritten by each rule read below, so the last one decides the result. A group with
    // nothing to read returns true.
    bool outcome = true;
    for (auto& r : g.rules) outcome = Standard(*r, depth);
    bool fLoadedTypeSet = false;
    for (auto& d : g.dynamic) {
      if (!d->fHasOid) continue;
      outcome = Query(AlertFormatOid(d->oid, index), &d->value);
      if (!outcome) continue;
      if (AlertIsNumberType(d->value.bType))
        ValueMessages(*d, d->value.dwNumber, true);
      else if (d->value.cb <= 4 && d->value.dwNumber != 0)
        BitMessages(*d);
      // The first answered rule of this name in the group fills the status, and the flag is set
      // even if the text could not be decoded, so there is one attempt per call. BGetRuleText
      // searches the tree by name and finds the value just stored if this rule comes first there.
      if (!fLoadedTypeSet && d->name == u"TRAYx-MEDIA-TYPE_LOADED") {
        WCHAR sz[33] = {};
        if (m->BGetRuleText(d->name.c_str(), sz, 33)) s->loadedMediaType = sz;
        fLoadedTypeSet = true;
      }
    }
    for (auto& r : g.ranges) {
      if (!r->fHasOid) continue;
      const long lo = r->fRangeGiven ? r->iRangeLow : 0, hi = r->fRangeGiven ? r->iRangeHigh : 0;
      // Both ends are included. A range of 0 to 999 stops after index 255, and a low bound above
      // the high one asks nothing. The rule has one value, so afterwards it holds that of the last
      // index answered.
      for (long k = lo; k <= hi && k - lo < kAlertMaxRangeSpan; k++) {
        outcome = Query(AlertFormatOid(r->oid, k), &r->value);
        if (!outcome) continue;
        if (AlertIsNumberType(r->value.bType)) {
          // Number values of a range raise their messages without command lines, while BitMessages
          // does build them.
          ValueMessages(*r, r->value.dwNumber, false);
          outcome = Groups(*r, depth);
        } else if (r->value.cb <= 4 && r->value.dwNumber != 0) {
          BitMessages(*r);
          outcome = Groups(*r, depth, k);
        }
      }
    }
    return outcome;
  }
};

// ---- the manager

CCVBidiMediaStatus* PGetLatestMediaStatus() { return g_pLatestStatus; }

BOOL BReadColorProgramCommand(std::u16string* pOut) {
  for (const WCHAR* key : {CV_CHROMA_KEY, CV_CHROMA_KEY_WOW}) {
    WCHAR sz[260] = {};
    // RegGetValueW changes cb, so it is set again for each key. One cell is held back so that the
    // text stays terminated. An empty string counts as absent and the next key is tried.
    DWORD cb = sizeof sz - sizeof(WCHAR);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, u"RunCD", RRF_RT_REG_SZ, nullptr, sz, &cb) == ERROR_SUCCESS &&
        sz[0] != 0) {
      *pOut = sz;
      return TRUE;
    }
  }
  return FALSE;
}

CCVAlertManager::CCVAlertManager() = default;

CCVAlertManager::~CCVAlertManager() {
  if (m_pSession != nullptr || m_pRequest != nullptr) VCloseDeviceSession(nullptr);
  // Another manager may have published its own status since, and that one must stay.
  if (g_pLatestStatus == m_pCurrent) g_pLatestStatus = nullptr;
}

// The result reports on the media type map alone: rules may be loaded and FALSE still returned
// when the map is missing or not unique, and a missing rule section does not prevent TRUE. Old
// rules and map entries are dropped first in every case.
BOOL CCVAlertManager::BLoadAlertRules(IXMLDOMDocument* pDocument) {
  m_Rules.clear();
  m_MediaTypes.clear();
  if (pDocument == nullptr) return FALSE;
  cvxml::Ref<IXMLDOMElement> root;
  if (pDocument->get_documentElement(root.Out()) != S_OK || !root) return FALSE;
  cvxml::ListRef sections;
  if (BGetElementsByTagName(root.Get(), u"alerts_pmloids", sections.Out()) && cvxml::Length(sections.Get()) == 1) {
    NodeRef section = cvxml::Item(sections.Get(), 0);
    ForEachAlertChild(section.Get(), [&](IXMLDOMNode* c, int kind) {
      if (kind != kNodeRule) return;
      // A rule that is rejected is left out and the others still load.
      if (auto r = AlertLoadRule(c, CCVAlertRule::kStandard, 0)) m_Rules.push_back(std::move(r));
    });
  }
  cvxml::ListRef maps;
  if (!BGetElementsByTagName(root.Get(), u"media_type_to_id_map", maps.Out()) || cvxml::Length(maps.Get()) != 1)
    return FALSE;
  NodeRef map = cvxml::Item(maps.Get(), 0);
  ForEachAlertChild(map.Get(), [&](IXMLDOMNode* c, int kind) {
    if (kind != kNodeMapEntry) return;
    CCVMediaTypeIdEntry e;
    bool fName = false, fId = false;
    ForEachKnownAttribute(c, [&](IXMLDOMNode* a, int code) {
      // An entry needs a keyword that is not empty and an id of 0 or more. An unreadable id
      // becomes -1 and drops the entry.
      if (code == kAttrMediaName) fName = AlertAttributeText(a, &e.keyword) && !e.keyword.empty();
      if (code == kAttrMediaId) {
        e.iId = AlertAttributeInt(a, -1);
        fId = e.iId >= 0;
      }
      return true;
    });
    if (fName && fId) m_MediaTypes.push_back(std::move(e));
  });
  return TRUE;
}

BOOL CCVAlertManager::BSetUtilityAlertEnabled(BOOL f) {
  m_fUtilityAlertEnabled = f;
  return TRUE;
}

BOOL CCVAlertManager::BSetAutoConfigInstalled(BOOL f) {
  m_fAutoConfigInstalled = f;
  return TRUE;
}

// Case is ignored and the first match wins. *piId is 0 on failure, but an entry may also have id
// 0, so callers must go by the return value.
BOOL CCVAlertManager::BMediaTypeToId(LPCWSTR pszKeyword, int* piId) const {
  if (piId == nullptr) return FALSE;
  *piId = 0;
  if (pszKeyword == nullptr) return FALSE;
  for (const CCVMediaTypeIdEntry& e : m_MediaTypes)
    if (lstrcmpiW(e.keyword.c_str(), pszKeyword) == 0) {
      *piId = e.iId;
      return TRUE;
    }
  return FALSE;
}

// The whole buffer is zeroed first, so it is terminated on failure too. A keyword that is too long
// is cut and still gives TRUE: with 4 cells, PLAIN becomes PLA. Id 0 is refused even if the map
// lists it.
BOOL CCVAlertManager::BIdToMediaType(int iId, LPWSTR pszOut, size_t cchOut) const {
  if (pszOut == nullptr || cchOut == 0) return FALSE;
  std::fill(pszOut, pszOut + cchOut, u'\0');
  if (iId == 0) return FALSE;
  for (const CCVMediaTypeIdEntry& e : m_MediaTypes)
    if (e.iId == iId) {
      lstrcpynW(pszOut, e.keyword.c_str(), int(std::min<size_t>(cchOut, 0x7FFFFFFF)));
      return TRUE;
    }
  return FALSE;
}

namespace {

// The first rule of that name in lookup order: each top-level rule, then
// its groups' dynamic rules, then their nested rules (depth first).
const CCVAlertRule* AlertFindRule(const std::vector<std::unique_ptr<CCVAlertRule>>& rules, const std::u16string& name,
                             int depth = 0);

// Range rules are not searched, so their names cannot be found here. Of several rules with the
// same name, the first hides the rest.
const CCVAlertRule* AlertFindInRule(const CCVAlertRule& r, const std::u16string& name, int depth) {
  if (r.name == name) return &r;
  if (depth > kAlertMaxDepth) return nullptr;
  for (const auto& g : r.groups) {
    for (const auto& d : g->dynamic)
      if (d->name == name) return d.get();
    if (const CCVAlertRule* p = AlertFindRule(g->rules, name, depth + 1)) return p;
  }
  return nullptr;
}

const CCVAlertRule* AlertFindRule(const std::vector<std::unique_ptr<CCVAlertRule>>& rules, const std::u16string& name,
                             int depth) {
  for (const auto& r : rules)
    if (const CCVAlertRule* p = AlertFindInRule(*r, name, depth)) return p;
  return nullptr;
}

}  // namespace

// TRUE means the rule exists, not that the device answered. A dynamic rule whose value is not a
// number leaves *piValue as it was, so callers should set it beforehand.
BOOL CCVAlertManager::BGetRuleValue(LPCWSTR pszName, int* piValue) const {
  if (pszName == nullptr || piValue == nullptr) return FALSE;
  const CCVAlertRule* r = AlertFindRule(m_Rules, pszName);
  if (r == nullptr) return FALSE;
  if (r->kind != CCVAlertRule::kDynamic || AlertIsNumberType(r->value.bType)) *piValue = int(r->value.dwNumber);
  return TRUE;
}

// Values that are not strings are written as decimal digits, and a buffer too small for them gives
// FALSE instead of cut digits: 255 needs 4 cells with the terminator. Strings go through
// BDecodeDeviceText.
BOOL CCVAlertManager::BGetRuleText(LPCWSTR pszName, LPWSTR pszOut, size_t cchOut) const {
  if (pszName == nullptr || pszOut == nullptr || cchOut == 0) return FALSE;
  std::fill(pszOut, pszOut + cchOut, u'\0');
  const CCVAlertRule* r = AlertFindRule(m_Rules, pszName);
  if (r == nullptr) return FALSE;
  if (r->value.bType != CVOID_TYPE_STRING) {
    std::string digits = std::to_string(r->value.dwNumber);
    if (digits.size() + 1 > cchOut) return FALSE;
    for (size_t i = 0; i < digits.size(); i++) pszOut[i] = char16_t(digits[i]);
    return TRUE;
  }
  if (r->value.bytes.empty()) return FALSE;
  return BDecodeDeviceText(r->value.bytes.data(), DWORD(r->value.bytes.size()), pszOut, cchOut);
}

// The first two bytes, high byte first, select how the rest is read: 01 15 41 42 has selector 277
// and gives AB. Every path zeroes the output once the pointers are checked. FALSE can still leave
// the part that fitted in the buffer.
BOOL CCVAlertManager::BDecodeDeviceText(const BYTE* pb, DWORD cb, LPWSTR pszOut, size_t cchOut) {
  if (pb == nullptr || pszOut == nullptr || cchOut == 0) return FALSE;
  std::fill(pszOut, pszOut + cchOut, u'\0');
  if (cb <= 2) return FALSE;
  const unsigned set = unsigned(pb[0]) << 8 | pb[1];
  const BYTE* p = pb + 2;
  const DWORD n = cb - 2;
  if (set == 277 || set == 267) {
    size_t i = 0;
    for (; i < n && i + 1 < cchOut; i++) pszOut[i] = char16_t(p[i]);
    return i == n;
  }
  if (set == 590) {
    size_t i = 0;
    // Two bytes make one character, low byte first, and a zero character ends the text. An odd
    // byte at the end is ignored; 5 bytes give two characters and still count as complete.
    for (; 2 * i + 1 < n && i + 1 < cchOut; i++) {
      const char16_t c = char16_t(p[2 * i] | p[2 * i + 1] << 8);
      if (c == 0) return TRUE;
      pszOut[i] = c;
    }
    return 2 * i + 1 >= n;
  }
  // With any other selector the two bytes may be text themselves. Plain starts with 50 6C, which
  // is 20588 and matches no selector, so all five bytes are converted in the system code page if
  // they are printable.
  const char* pText = reinterpret_cast<const char*>(pb);
  int cbText = int(cb);
  UINT cp = CP_ACP;
  if (set == 65000) {
    pText += 2;
    cbText -= 2;
    cp = CP_UTF8;
  } else if (!BIsPrintableText(pb, cb)) {
    return FALSE;
  }
  if (cbText > 0 && pText[cbText - 1] == 0) cbText--;
  if (cbText <= 0) return FALSE;
  // A counted input without its null gets no terminator from this call, so the last cell is kept
  // out of the length and set to 0 below.
  const int cch = MultiByteToWideChar(cp, 0, pText, cbText, pszOut, int(std::min<size_t>(cchOut - 1, 0x7FFFFFFF)));
  pszOut[cchOut - 1] = 0;
  return cch > 0;
}

// An open session is closed first, so a repeated call does not lose its objects. Each step runs if
// the one before it succeeded. On failure both pointers are null again, which is what the
// evaluator tests before it asks.
BOOL CCVAlertManager::BOpenDeviceSession(CCVBidiMediaStatus* pStatus) {
  VCloseDeviceSession(pStatus);
  if (pStatus == nullptr || pStatus->printerName.empty()) return FALSE;
  HRESULT hr = CoCreateInstance(CLSID_CVDeviceSession, nullptr, CLSCTX_INPROC_SERVER, IID_ICVDeviceSession,
                                reinterpret_cast<void**>(&m_pSession));
  if (SUCCEEDED(hr) && m_pSession != nullptr) hr = m_pSession->Open(pStatus->printerName.c_str());
  if (SUCCEEDED(hr) && m_pSession != nullptr) hr = m_pSession->SetOptions(0, 0, 1, -1, -1, -1, -1);
  if (SUCCEEDED(hr) && m_pSession != nullptr)
    hr = CoCreateInstance(CLSID_CVOidRequest, nullptr, CLSCTX_INPROC_SERVER, IID_ICVOidRequest,
                          reinterpret_cast<void**>(&m_pRequest));
  if (FAILED(hr) || m_pSession == nullptr || m_pRequest == nullptr) {
    if (m_pSession != nullptr) m_pSession->Release();
    if (m_pRequest != nullptr) m_pRequest->Release();
    m_pSession = nullptr;
    m_pRequest = nullptr;
    return FALSE;
  }
  return TRUE;
}

// Clearing both pointers at the end makes a second call do nothing.
void CCVAlertManager::VCloseDeviceSession(CCVBidiMediaStatus* pStatus) {
  (void)pStatus;
  if (m_pSession != nullptr) {
    m_pSession->Close();
    m_pSession->Release();
  }
  if (m_pRequest != nullptr) {
    m_pRequest->Clear();
    m_pRequest->Release();
  }
  m_pSession = nullptr;
  m_pRequest = nullptr;
}

// Adds to m_Alerts without clearing it. The top-level identifiers are asked for together, then the
// rules run in document order. The result is that of the last rule, and FALSE when there are no
// rules.
BOOL CCVAlertManager::BEvaluateRules() {
  CCVAlertEvaluator e{this, m_pCurrent, {}};
  if (m_pCurrent == nullptr) return FALSE;
  bool outcome = false;
  std::vector<std::u16string> oids;
  for (const auto& r : m_Rules)
    if (r->fHasOid) oids.push_back(r->oid);
  e.Ask(oids);
  for (auto& r : m_Rules) outcome = e.Standard(*r, 0);
  return outcome ? TRUE : FALSE;
}

// Puts an entry without a command line ahead of the alerts already collected.
void CCVAlertManager::VAddFront(int iId, int iSeverity) {
  CCVAlertEntry e;
  e.iSeverity = iSeverity;
  e.ids.push_back(iId);
  m_Alerts.insert(m_Alerts.begin(), std::move(e));
}

// The status is published before the checks because BEvaluateRules and CommandLine read it from
// there. The manager keeps the pointer after returning, so the status must outlive that use.
BOOL CCVAlertManager::BCheckMediaAndAlerts(CCVBidiMediaStatus* pStatus) {
  if (pStatus == nullptr) return FALSE;
  m_pCurrent = pStatus;
  g_pLatestStatus = pStatus;
  m_Alerts.clear();
  const BOOL fMedia = BCheckLoadedMedia(pStatus);
  // Both results are stored before they are combined; a direct || would skip the utility check
  // whenever the media check returned TRUE.
  const BOOL fUtility = BCheckUtilityAlerts(pStatus);
  return fMedia || fUtility;
}
