// The universal driver's print-ticket provider: DEVMODE to ticket and back,
// the printer's capabilities, and the check of a ticket against the
// description's constraints; the UI plug-in's provider takes part in each.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/error.h"
#include "platform/com/object.h"
#include "platform/unidrv/ui/uicore.h"

namespace cvx::unidrv::ui {

namespace {

// The four characters replaced are the ones that would end or open markup in element text or in a
// double-quoted attribute. The apostrophe stays as it is, because the attributes built here are
// all quoted with double quotes.
std::u16string Escaped(const std::string& text) {
  std::u16string out;
  for (char16_t c : Widen(text)) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// loadXML replaces whatever the document held. A parse error can come back as S_FALSE, which
// SUCCEEDED accepts, so the VARIANT_BOOL has to be tested as well.
bool LoadText(IXMLDOMDocument2* doc, const std::u16string& text) {
  BSTR b = SysAllocString(text.c_str());
  VARIANT_BOOL ok = VARIANT_FALSE;
  HRESULT hr = doc->loadXML(b, &ok);
  SysFreeString(b);
  return SUCCEEDED(hr) && ok == VARIANT_TRUE;
}

// Takes ownership: the BSTR is freed here, and the caller must not use it again. A null BSTR gives
// an empty string, and SysFreeString accepts null.
std::u16string Take(BSTR b) {
  std::u16string s = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
  SysFreeString(b);
  return s;
}

// An absent attribute and an empty one both come back as an empty string, so callers can't tell
// them apart.
std::u16string AttributeOf(IXMLDOMNode* node, const char16_t* name) {
  IXMLDOMNamedNodeMap* map = nullptr;
  if (FAILED(node->get_attributes(&map)) || !map) return u"";
  BSTR n = SysAllocString(name);
  IXMLDOMNode* attribute = nullptr;
  std::u16string out;
  // getNamedItem answers S_FALSE, a success code, when there is no such attribute. Hence the test
  // for S_OK itself and for the pointer.
  if (map->getNamedItem(n, &attribute) == S_OK && attribute) {
    BSTR text = nullptr;
    attribute->get_text(&text);
    out = Take(text);
    attribute->Release();
  }
  SysFreeString(n);
  map->Release();
  return out;
}

// The element children of a node named `local` (any prefix).
std::vector<IXMLDOMNode*> Children(IXMLDOMNode* node, const char16_t* local) {
  // Every node in the result carries a reference of its own, which the caller must release. Only
  // direct children are looked at, and the namespace isn't checked.
  std::vector<IXMLDOMNode*> out;
  IXMLDOMNode* child = nullptr;
  node->get_firstChild(&child);
  while (child) {
    DOMNodeType type = NODE_INVALID;
    child->get_nodeType(&type);
    BSTR base = nullptr;
    child->get_baseName(&base);
    if (type == NODE_ELEMENT && Take(base) == local) {
      // The loop gives up its own reference to each child below, so a node that is kept needs a
      // second one.
      child->AddRef();
      out.push_back(child);
    }
    IXMLDOMNode* next = nullptr;
    // The sibling must be fetched before the child is released, since the child is the only way to
    // it.
    child->get_nextSibling(&next);
    child->Release();
    child = next;
  }
  return out;
}

// ---- the public print-schema vocabulary
// Features of the description that the public keywords name; an option is
// named by a public keyword when the table gives one (and no other option
// of the feature takes the same), else by its own keyword in the core's
// namespace. Every other document feature is a feature of the core's
// namespace named by its scope ("Job" for job features, else "Page") and
// its keyword, e.g. ns0000:PageCVInputColorSpace, its options by keyword.
struct PublicOption {
  const char* keyword;  // the description's option keyword (any case)
  const char16_t* psk;
};
struct PublicFeature {
  const char* keyword;
  const char16_t* psk;
  // An empty list means that no option is named by this table. PublicOptionName derives the names
  // for PaperSize and ColorMode itself, while the options of Resolution get no public name and are
  // written in the core's namespace.
  std::vector<PublicOption> options;
};
// The table is built at the first call and lives as long as the module, so the pointers
// PublicFeatureOf returns into it stay valid. It must stay unchanged after that.
const std::vector<PublicFeature>& PublicFeatures() {
  static const std::vector<PublicFeature> table = {
      {"PaperSize", u"PageMediaSize", {}},  // by paper id, below
      {"MediaType",
       u"PageMediaType",
       {{"PLAIN", u"Plain"}, {"TRANSPARENCY", u"Transparency"}, {"AUTOMATIC", u"AutoSelect"}}},
      {"Orientation",
       u"PageOrientation",
       {{"PORTRAIT", u"Portrait"}, {"LANDSCAPE_CC270", u"Landscape"}, {"LANDSCAPE_CC90", u"ReverseLandscape"}}},
      {"Duplex",
       u"JobDuplexAllDocumentsContiguously",
       {{"NONE", u"OneSided"}, {"VERTICAL", u"TwoSidedLongEdge"}, {"HORIZONTAL", u"TwoSidedShortEdge"}}},
      {"ColorMode", u"PageOutputColor", {}},  // by colour, below
      {"InputBin", u"JobInputBin", {{"FORMSOURCE", u"AutoSelect"}, {"MANUAL", u"Manual"}}},
      {"Resolution", u"PageResolution", {}},
  };
  return table;
}

// Public names of the papers by DEVMODE paper id.
const char16_t* PublicPaperName(int id) {
  // An id that isn't listed gives null. PublicOptionName then returns an empty string and the
  // paper is written under its own keyword, so a missing entry costs the public name but not the
  // option.
  switch (id) {
    case 1: return u"NorthAmericaLetter";
    case 3: return u"NorthAmericaTabloid";
    case 4: return u"NorthAmericaLedger";  // 17 x 11 in
    case 5: return u"NorthAmericaLegal";
    case 7: return u"NorthAmericaExecutive";
    case 8: return u"ISOA3";
    case 9: return u"ISOA4";
    case 11: return u"ISOA5";
    case 13: return u"JISB5";
    case 20: return u"NorthAmericaNumber10Envelope";
    case 27: return u"ISODLEnvelope";
    case 28: return u"ISOC5Envelope";
    case 34: return u"ISOB5Envelope";
    default: return nullptr;
  }
}

const PublicFeature* PublicFeatureOf(const Feature& f) {
  for (const auto& p : PublicFeatures())
    if (KeywordEquals(f.keyword, p.keyword)) return &p;
  return nullptr;
}

// The public keyword of an option of a public feature, or "".
std::u16string PublicOptionName(const Feature& f, size_t oi) {
  const PublicFeature* p = PublicFeatureOf(f);
  if (!p) return u"";
  // The name an option would take if it had no rivals; the loop further down checks for those.
  auto candidate = [&](size_t i) -> std::u16string {
    const Option& o = f.options[i];
    if (KeywordEquals(f.keyword, "PaperSize")) {
      const char16_t* name = o.paper_id ? PublicPaperName(*o.paper_id) : nullptr;
      return name ? name : u"";
    }
    if (KeywordEquals(f.keyword, "ColorMode")) return IsMonochromeKeyword(o.keyword) ? u"Monochrome" : u"Color";
    for (const auto& po : p->options)
      if (KeywordEquals(o.keyword, po.keyword)) return po.psk;
    return u"";
  };
  std::u16string name = candidate(oi);
  if (name.empty()) return name;
  // When two options want the same name, neither gets it. With one monochrome and two colour
  // options in ColorMode, Monochrome is kept, but Color is claimed twice, so both colour options
  // are written by keyword in the core's namespace.
  for (size_t i = 0; i < f.RealOptionCount(); ++i)
    if (i != oi && candidate(i) == name) return u"";  // not one option's alone
  return name;
}

// A keyword as it stands in a ticket's name: a ticket's names are XML
// qualified names, so every character but an ASCII letter, a digit or '_'
// (a blank, say, as in "Mirrored Output") becomes '_'.
std::string NameCharacters(const std::string& keyword) {
  // Works byte by byte and keeps the length. The cast keeps isalnum defined for bytes above 0x7F,
  // and the 0x80 limit turns away letters that only the current locale knows.
  std::string out = keyword;
  for (char& c : out)
    if (!(std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) && c != '_') c = '_';
  return out;
}
// An option keyword in a ticket's name: its name characters, after a '_'
// when it would start with a digit (or be empty), which no XML name does.
std::string OptionNameOf(const std::string& keyword) {
  std::string out = NameCharacters(keyword);
  // The test looks at the cleaned text, so a keyword whose first character was already replaced
  // gets no second underscore: "-5" becomes "_5", not "__5".
  if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0]))) out.insert(out.begin(), '_');
  return out;
}
// Option `oi` of `f` as a ticket's local name. Two keywords may come out
// alike ("5" and "-5" both as "_5"): the later option then adds its index
// ("_5_7"), so that every option keeps a name of its own and a ticket
// reads back to the option it was written from.
std::string OptionLocalName(const Feature& f, size_t oi) {
  // Only earlier options are compared, so the first of several alike keeps the plain name. The
  // suffix is the option's index, so reordering a description's options changes these names, and a
  // ticket stored before may then name another option.
  const std::string name = OptionNameOf(f.options[oi].keyword);
  for (size_t j = 0; j < oi; ++j)
    if (OptionNameOf(f.options[j].keyword) == name) return name + "_" + std::to_string(oi);
  return name;
}

std::u16string PrivateFeatureName(const Feature& f) {
  return Widen((f.type == FeatureType::kJob ? "Job" : "Page") + NameCharacters(f.keyword));
}

// The feature's name and an option's name as qualified names of a ticket.
std::u16string FeatureQName(const Feature& f) {
  // The prefixes psk and ns0000 are the ones Head declares on the root element; a prefix used here
  // and not declared there would make the ticket unreadable.
  const PublicFeature* p = PublicFeatureOf(f);
  return p ? std::u16string(u"psk:") + p->psk : u"ns0000:" + PrivateFeatureName(f);
}
std::u16string OptionQName(const Feature& f, size_t oi) {
  // The option's namespace is chosen apart from the feature's. A public feature can hold a core
  // option: psk:PageResolution has options under ns0000.
  std::u16string pub = PublicOptionName(f, oi);
  return pub.empty() ? u"ns0000:" + Widen(OptionLocalName(f, oi)) : u"psk:" + pub;
}

// The text goes in as it stands, so it must already be escaped. DisplayName passes it through
// Escaped, and Number yields nothing but digits and a minus sign.
std::u16string ValueText(const char16_t* type, const std::u16string& text) {
  return std::u16string(u"<psf:Value xsi:type=\"xsd:") + type + u"\">" + text + u"</psf:Value>";
}
std::u16string Number(int64_t v) { return Widen(std::to_string(v)); }
std::u16string DisplayName(const std::string& text) {
  return u"<psf:Property name=\"psk:DisplayName\">" + ValueText(u"string", Escaped(text)) + u"</psf:Property>";
}

// The option element of option `oi` of `f`: its name, its display name
// (capabilities), and the properties the public vocabulary gives it.
std::u16string OptionElement(const PrinterDescription& d, const Feature& f, size_t oi, bool capabilities) {
  // The index must be valid for f.options; it isn't checked here. TicketText and CapabilitiesText
  // see to that with RealOptionCount.
  const Option& o = f.options[oi];
  std::u16string text = u"<psf:Option name=\"" + OptionQName(f, oi) + u"\">";
  if (capabilities || KeywordEquals(f.keyword, "MediaType")) text += DisplayName(o.DisplayText());
  // The sizes are written in microns: a width of 8.5 inches is 215900. ReadTicket doesn't read
  // them back; it finds the paper by the option's name alone.
  if (KeywordEquals(f.keyword, "PaperSize") && o.page_dimensions) {
    UnitPair um = d.ToMicrons(*o.page_dimensions);
    text += u"<psf:ScoredProperty name=\"psk:MediaSizeWidth\">" + ValueText(u"integer", Number(um.x)) +
            u"</psf:ScoredProperty><psf:ScoredProperty name=\"psk:MediaSizeHeight\">" +
            ValueText(u"integer", Number(um.y)) + u"</psf:ScoredProperty>";
  }
  // The resolution's options have no public name, so these two numbers are what tells a reader
  // that doesn't know the core's namespace which resolution is meant.
  if (KeywordEquals(f.keyword, "Resolution") && o.dpi) {
    text += u"<psf:ScoredProperty name=\"psk:ResolutionX\">" + ValueText(u"integer", Number(o.dpi->x)) +
            u"</psf:ScoredProperty><psf:ScoredProperty name=\"psk:ResolutionY\">" +
            ValueText(u"integer", Number(o.dpi->y)) + u"</psf:ScoredProperty>";
  }
  return text + u"</psf:Option>";
}

std::u16string Head(const char16_t* root) {
  // Leaves the root element open; the caller appends the closing tag with the same root name.
  // Every prefix the other builders write is declared here, so they declare none themselves.
  return std::u16string(u"<psf:") + root + u" xmlns:psf=\"" + kPrintSchemaFramework + u"\" xmlns:psk=\"" +
         kPrintSchemaKeywords + u"\" xmlns:xsi=\"" + kXmlSchemaInstance + u"\" xmlns:xsd=\"" + kXmlSchema +
         u"\" xmlns:ns0000=\"" + kCoreTicketNamespace + u"\" version=\"1\">";
}

// The core's own settings: colour management, page order, pages per
// sheet, scaling and copies.
const char16_t* const kColorManagement[] = {u"None", u"System", u"Driver", u"Device"};  // DMICMMETHOD_NONE.. - 1

std::u16string CoreSettingsText(const DEVMODEW& pub, int pageOrder, bool capabilities) {
  std::u16string text;
  // With capabilities set, all options are listed and chosen has no effect; in a ticket only the
  // chosen one is written.
  auto pick = [&](const char16_t* feature, const std::vector<std::u16string>& options, size_t chosen) {
    text += std::u16string(u"<psf:Feature name=\"psk:") + feature + u"\">";
    for (size_t i = 0; i < options.size(); ++i)
      if (capabilities || i == chosen) text += u"<psf:Option name=\"psk:" + options[i] + u"\"/>";
    text += u"</psf:Feature>";
  };
  // Methods 1 to 4 become indices 0 to 3, so a dmICMMethod of 3 gives index 2, Driver, and
  // ReadTicket adds the 1 back. An unset field, or a value outside that range such as a
  // driver-defined one, is written as None.
  size_t icm = (pub.dmFields & DM_ICMMETHOD) && pub.dmICMMethod >= 1 && pub.dmICMMethod <= 4 ? pub.dmICMMethod - 1 : 0;
  pick(u"PageColorManagement", {kColorManagement[0], kColorManagement[1], kColorManagement[2], kColorManagement[3]},
       icm);
  pick(u"JobPageOrder", {u"Standard", u"Reverse"}, pageOrder ? 1 : 0);
  // Pages per sheet, scaling and copies go into tickets only; the capabilities end with colour
  // management and page order.
  if (!capabilities) {
    DWORD nup = (pub.dmFields & DM_NUP) && pub.dmNup ? pub.dmNup : 1;
    text += u"<psf:Feature name=\"psk:DocumentNUp\"><psf:Option><psf:ScoredProperty name=\"psk:PagesPerSheet\">" +
            ValueText(u"integer", Number(nup)) + u"</psf:ScoredProperty></psf:Option></psf:Feature>";
    // A scale of 100, or none set, is written as None without a parameter. A scale of 75 becomes
    // CustomSquare, and the number itself goes into the PageScalingScale parameter, which is where
    // ReadTicket looks for it.
    int scale = (pub.dmFields & DM_SCALE) && pub.dmScale > 0 ? pub.dmScale : 100;
    text += u"<psf:Feature name=\"psk:PageScaling\"><psf:Option name=\"psk:" +
            std::u16string(scale == 100 ? u"None" : u"CustomSquare") + u"\"/></psf:Feature>";
    if (scale != 100)
      text += u"<psf:ParameterInit name=\"psk:PageScalingScale\">" + ValueText(u"integer", Number(scale)) +
              u"</psf:ParameterInit>";
    text += u"<psf:ParameterInit name=\"psk:JobCopiesAllDocuments\">" +
            ValueText(u"integer", Number(pub.dmCopies > 0 ? pub.dmCopies : 1)) + u"</psf:ParameterInit>";
  }
  return text;
}

std::u16string TicketText(const PrinterDescription& d, const Selection& sel, const DEVMODEW& pub, int pageOrder) {
  // The selection runs parallel to the description's features: sel[i] belongs to Features()[i], so
  // it must have an entry for each.
  std::u16string text = Head(u"PrintTicket");
  for (size_t i = 0; i < d.Features().size(); ++i) {
    const Feature& f = d.Features()[i];
    // A feature without real options has nothing to choose, and indexing its options below
    // wouldn't be valid. CapabilitiesText skips the same features, so both texts speak of the same
    // set.
    if (IsPrinterFeature(f) || f.RealOptionCount() == 0) continue;
    // A selection beyond the real options falls back to the feature's default instead of being
    // used as an index.
    size_t oi = sel[i] < f.RealOptionCount() ? sel[i] : f.default_index;
    text += u"<psf:Feature name=\"" + FeatureQName(f) + u"\">" + OptionElement(d, f, oi, false) + u"</psf:Feature>";
  }
  text += CoreSettingsText(pub, pageOrder, false);
  return text + u"</psf:PrintTicket>";
}

std::u16string CapabilitiesText(const PrinterDescription& d, const DEVMODEW& pub) {
  std::u16string text = Head(u"PrintCapabilities");
  for (const Feature& f : d.Features()) {
    if (IsPrinterFeature(f) || f.RealOptionCount() == 0) continue;
    text += u"<psf:Feature name=\"" + FeatureQName(f) + u"\">" + DisplayName(f.DisplayText()) +
            u"<psf:Property name=\"psf:SelectionType\"><psf:Value xsi:type=\"xsd:QName\">psk:PickOne</psf:Value>"
            u"</psf:Property>";
    for (size_t i = 0; i < f.RealOptionCount(); ++i) text += OptionElement(d, f, i, true);
    text += u"</psf:Feature>";
  }
  text += CoreSettingsText(pub, 0, true);
  return text + u"</psf:PrintCapabilities>";
}

// ---- reading a ticket
// The namespace a prefix stands for at a node: the nearest declaration.
std::u16string NamespaceOf(IXMLDOMNode* node, const std::u16string& prefix) {
  // An empty prefix looks for the default namespace declaration. A prefix that no ancestor
  // declares gives an empty result, which ReadTicket treats like the core's namespace.
  std::u16string want = prefix.empty() ? u"xmlns" : u"xmlns:" + prefix;
  IXMLDOMNode* at = node;
  // The extra reference lets the loop release each node it leaves in the same way, the caller's
  // node included.
  if (at) at->AddRef();
  std::u16string uri;
  bool found = false;
  while (at && !found) {
    DOMNodeType type = NODE_INVALID;
    at->get_nodeType(&type);
    if (type == NODE_ELEMENT) {
      IXMLDOMNamedNodeMap* map = nullptr;
      if (SUCCEEDED(at->get_attributes(&map)) && map) {
        BSTR n = SysAllocString(want.c_str());
        IXMLDOMNode* attribute = nullptr;
        if (map->getNamedItem(n, &attribute) == S_OK && attribute) {
          BSTR text = nullptr;
          attribute->get_text(&text);
          uri = Take(text);
          // Kept apart from the text, because a declaration with an empty value is an answer too:
          // it must end the search and not let an outer declaration through.
          found = true;
          attribute->Release();
        }
        SysFreeString(n);
        map->Release();
      }
    }
    IXMLDOMNode* parent = nullptr;
    at->get_parentNode(&parent);
    at->Release();
    at = parent;
  }
  // After a match the loop has already stepped to the parent, so that reference is still held
  // here. Without a match the walk ended at null.
  if (at) at->Release();
  return uri;
}

// A qualified name of the ticket resolved at `node`: namespace and local name.
std::pair<std::u16string, std::u16string> Resolve(IXMLDOMNode* node, const std::u16string& qname) {
  // Names are compared by namespace and local name, so a ticket may use any prefixes it likes. A
  // name without a colon takes the default namespace in force at the node.
  size_t colon = qname.find(u':');
  if (colon == std::u16string::npos) return {NamespaceOf(node, u""), qname};
  return {NamespaceOf(node, qname.substr(0, colon)), qname.substr(colon + 1)};
}

// A character outside ASCII becomes '?', which NameCharacters never produces, so such a name can't
// match a name the core wrote by accident.
std::string Ascii(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? (char)c : '?');
  return out;
}

// The first psf:Value text of the first child named `local` (ScoredProperty
// or ParameterInit) of `node`, or of `node` itself when local is empty.
std::u16string ValueOf(IXMLDOMNode* node) {
  // The first value that isn't empty wins. The loop still runs to the end, because each node from
  // Children has to be released.
  std::u16string out;
  for (IXMLDOMNode* v : Children(node, u"Value")) {
    if (out.empty()) {
      BSTR text = nullptr;
      v->get_text(&text);
      out = Take(text);
    }
    v->Release();
  }
  return out;
}

// What a ticket chooses: description options, and the core's own settings.
struct TicketChoices {
  // Must be filled before ReadTicket, with one entry per feature: that function only overwrites
  // the entries of features the ticket names, and the rest keep the caller's choice.
  Selection sel;
  // No value means that the ticket said nothing usable, and the DEVMODE's own setting stays.
  std::optional<DWORD> icmMethod, nup, copies;
  std::optional<int> pageOrder, scale;
};

// The core's own settings a ticket chose, into the public DEVMODE.
void ApplyCoreChoices(const TicketChoices& c, DEVMODEW* pub) {
  // Each value is set together with its dmFields bit, since CoreSettingsText ignores a colour
  // method, page count or scale whose bit is missing. The page order isn't handled here: the
  // callers take it from the choices themselves.
  if (c.icmMethod) {
    pub->dmICMMethod = *c.icmMethod;
    pub->dmFields |= DM_ICMMETHOD;
  }
  if (c.nup) {
    pub->dmNup = *c.nup;
    pub->dmFields |= DM_NUP;
  }
  if (c.copies) {
    pub->dmCopies = (SHORT)*c.copies;
    pub->dmFields |= DM_COPIES;
  }
  if (c.scale) {
    pub->dmScale = (SHORT)*c.scale;
    pub->dmFields |= DM_SCALE;
  }
}

// Returns false only when the document isn't a print ticket, and then the choices are untouched.
// Features, options and values it doesn't know are passed over without an error. If a ticket names
// a feature twice, the later usable choice stands.
bool ReadTicket(IXMLDOMDocument2* ticket, const PrinterDescription& d, TicketChoices* out) {
  IXMLDOMElement* root = nullptr;
  if (FAILED(ticket->get_documentElement(&root)) || !root) return false;
  // The same object under its base interface; it has no reference of its own and goes with root.
  IXMLDOMNode* rootNode = root;
  // a print ticket's document element is the framework's PrintTicket
  BSTR rootName = nullptr;
  rootNode->get_nodeName(&rootName);
  const auto [rootUri, rootLocal] = Resolve(rootNode, Take(rootName));
  if (rootUri != kPrintSchemaFramework || rootLocal != u"PrintTicket") {
    root->Release();
    return false;
  }
  auto isKeywords = [](const std::u16string& uri) { return uri == kPrintSchemaKeywords; };
  auto isCore = [](const std::u16string& uri) { return uri == kCoreTicketNamespace; };
  for (IXMLDOMNode* feature : Children(rootNode, u"Feature")) {
    auto [uri, local] = Resolve(feature, AttributeOf(feature, u"name"));
    auto options = Children(feature, u"Option");
    // Only the first option of a feature counts. The others are fetched too, and are released with
    // it at the end of the loop.
    IXMLDOMNode* option = options.empty() ? nullptr : options.front();
    std::pair<std::u16string, std::u16string> chosen;
    if (option) chosen = Resolve(option, AttributeOf(option, u"name"));
    // a feature of the description
    std::optional<size_t> fi;
    if (isKeywords(uri)) {
      for (size_t i = 0; i < d.Features().size() && !fi; ++i)
        if (const PublicFeature* p = PublicFeatureOf(d.Features()[i]); p && local == p->psk) fi = i;
    } else if (isCore(uri) || uri.empty()) {
      // the scope, then the keyword as this core's names write it, else as it is
      std::string name = Ascii(local);
      // Each scope is tried in turn, the empty one last, so a name without a scope still matches.
      // PageCVInputColorSpace fits neither Job nor Document, loses Page and is looked up as
      // CVInputColorSpace. Should a keyword itself begin with Job, the shortened form may fail and
      // the full name gets its turn. Tickets are written with Job or Page only; Document is
      // accepted on reading.
      for (const char* scope : {"Job", "Document", "Page", ""}) {
        std::string s(scope);
        if (name.rfind(s, 0) != 0) continue;
        const std::string keyword = name.substr(s.size());
        std::optional<size_t> found;
        for (size_t i = 0; i < d.Features().size() && !found; ++i)
          if (NameCharacters(d.Features()[i].keyword) == keyword) found = i;
        if (!found) found = d.FeatureIndex(keyword);
        // A printer feature doesn't count as a match: a ticket must not change what belongs to the
        // printer, so the search goes on with the next scope.
        if (found && !IsPrinterFeature(d.Features()[*found])) {
          fi = found;
          break;
        }
      }
    }
    if (fi && option) {
      const Feature& f = d.Features()[*fi];
      std::optional<size_t> oi;
      if (isKeywords(chosen.first)) {
        // (the output colour's Grayscale is its monochrome option as well)
        const std::u16string name =
            KeywordEquals(f.keyword, "ColorMode") && chosen.second == u"Grayscale" ? u"Monochrome" : chosen.second;
        // Compares with the very names OptionElement writes. A public name shared by two options
        // is given to neither, so at most one option can match.
        for (size_t i = 0; i < f.RealOptionCount() && !oi; ++i)
          if (PublicOptionName(f, i) == name) oi = i;
      } else if (isCore(chosen.first) || chosen.first.empty()) {
        const std::string keyword = Ascii(chosen.second);
        // the name this core writes, else the keyword as it is
        std::optional<size_t> found;
        for (size_t i = 0; i < f.RealOptionCount() && !found; ++i)
          if (OptionLocalName(f, i) == keyword) found = i;
        if (!found) found = f.OptionIndex(keyword);
        // OptionIndex may answer with an index past the real options, which a ticket can't choose.
        if (found && *found < f.RealOptionCount()) oi = found;
      }
      // An option that isn't recognised leaves the entry as the caller filled it.
      if (oi) out->sel[*fi] = *oi;
    } else if (isKeywords(uri) && option) {
      // the core's own settings
      if (local == u"PageColorManagement" && isKeywords(chosen.first)) {
        for (DWORD i = 0; i < 4; ++i)
          if (chosen.second == kColorManagement[i]) out->icmMethod = i + 1;
      } else if (local == u"JobPageOrder" && isKeywords(chosen.first)) {
        if (chosen.second == u"Standard") out->pageOrder = 0;
        if (chosen.second == u"Reverse") out->pageOrder = 1;
      } else if (local == u"DocumentNUp") {
        for (IXMLDOMNode* p : Children(option, u"ScoredProperty")) {
          if (Resolve(p, AttributeOf(p, u"name")).second == u"PagesPerSheet") {
            int n = atoi(Ascii(ValueOf(p)).c_str());
            // Only a count listed in kNupChoices is taken; with any other number, or text that
            // atoi reads as 0, the setting stays open.
            for (DWORD c : kNupChoices)
              if ((int)c == n) out->nup = c;
          }
          p->Release();
        }
      } else if (local == u"PageScaling" && isKeywords(chosen.first) && chosen.second == u"None") {
        // Only None is settled here. A custom scale comes from the PageScalingScale parameter, and
        // as the parameters are read after the features, a valid one also replaces this 100.
        out->scale = 100;
      }
    }
    for (IXMLDOMNode* o : options) o->Release();
    feature->Release();
  }
  for (IXMLDOMNode* init : Children(rootNode, u"ParameterInit")) {
    auto [uri, local] = Resolve(init, AttributeOf(init, u"name"));
    if (isKeywords(uri)) {
      // Text that isn't a number reads as 0 and fails both lower limits. The upper limits keep the
      // values within the SHORT that ApplyCoreChoices casts them to: 9999 copies are taken, 10000
      // are ignored.
      int v = atoi(Ascii(ValueOf(init)).c_str());
      if (local == u"JobCopiesAllDocuments" && v >= 1 && v <= 9999) out->copies = (DWORD)v;
      // any percentage a DEVMODE holds: the plug-in's provider brings it into
      // the range its printer scales in
      if (local == u"PageScalingScale" && v >= 1 && v <= SHRT_MAX) out->scale = v;
    }
    init->Release();
  }
  root->Release();
  return true;
}

// BindPrinter has to succeed first: it opens the session that the conversions, the capabilities
// and the validation work on, and without it they return E_FAIL. In those calls E_NOTIMPL from the
// plug-in's provider means that it has nothing to add, while any other failure ends the call.
class TicketProvider final : public cvx::com::Object<IPrintTicketProvider, IID_IPrintTicketProvider> {
 public:
  ~TicketProvider() override {
    if (oem_) oem_->Release();
  }

  STDMETHODIMP GetSupportedVersions(HANDLE, INT* ppVersions[], INT* cVersions) override {
    // The array comes from CoTaskMemAlloc and passes to the caller, who frees it. Its one entry,
    // 1, is the version BindPrinter insists on.
    if (!ppVersions || !cVersions) return E_INVALIDARG;
    *ppVersions = static_cast<INT*>(CoTaskMemAlloc(sizeof(INT)));
    if (!*ppVersions) return E_OUTOFMEMORY;
    (*ppVersions)[0] = 1;
    *cVersions = 1;
    return S_OK;
  }

  STDMETHODIMP BindPrinter(HANDLE hPrinter, INT version, SHIMOPTS* pOptions, DWORD* pDevModeFlags,
                           INT* cNamespaces, BSTR** ppNamespaces) override {
    if (!hPrinter || !pOptions || !cNamespaces || !ppNamespaces) return E_INVALIDARG;
    *cNamespaces = 0;
    *ppNamespaces = nullptr;
    if (version != 1) return E_VERSION_NOT_SUPPORTED;
    session_ = Session::Open(hPrinter, u"");
    // A last error of 0 would turn into S_OK and report a failed bind as a success, so
    // ERROR_INVALID_DATA stands in for it.
    if (!session_ || !session_->LoadPlugin()) return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_INVALID_DATA);
    *pOptions = PTSHIM_DEFAULT;
    if (pDevModeFlags) *pDevModeFlags = 0;
    // the plug-in's provider, when its class object makes one
    if (Plugin* plugin = session_->LoadedPlugin()) {
      auto get = reinterpret_cast<PFN_DllGetClassObject>(
          reinterpret_cast<void (*)(void)>(GetProcAddress(plugin->module, "DllGetClassObject")));
      IClassFactory* factory = nullptr;
      // A plug-in without the export, the class or the interface is no error; oem_ then stays null
      // and the core works alone.
      if (get && SUCCEEDED(get(CLSID_OEMUI, IID_IClassFactory, (void**)&factory)) && factory) {
        if (FAILED(factory->CreateInstance(nullptr, IID_IPrintOemPrintTicketProvider, (void**)&oem_))) oem_ = nullptr;
        factory->Release();
      }
      if (oem_) {
        // The helper is handed over before the bind, so the plug-in's provider already has it when
        // its BindPrinter runs.
        oem_->PublishPrintTicketHelperInterface(session_->CoreHelperObject());
        OEMPTOPTS options = OEMPT_DEFAULT;
        HRESULT hr = oem_->BindPrinter(hPrinter, version, &options, cNamespaces, ppNamespaces);
        // A provider that can't bind is dropped and the namespaces it may have filled in are
        // reset. The call as a whole still succeeds, with the core's part only.
        if (FAILED(hr)) {
          oem_->Release();
          oem_ = nullptr;
          *cNamespaces = 0;
          *ppNamespaces = nullptr;
        }
      }
    }
    return S_OK;
  }

  STDMETHODIMP QueryDeviceNamespace(BSTR* pDefaultNamespace) override {
    // The string is allocated for the caller, who frees it.
    if (!pDefaultNamespace) return E_INVALIDARG;
    *pDefaultNamespace = SysAllocString(kCoreTicketNamespace);
    return *pDefaultNamespace ? S_OK : E_OUTOFMEMORY;
  }

  STDMETHODIMP ConvertPrintTicketToDevMode(IXMLDOMDocument2* pPrintTicket, ULONG cbDevmodeIn, PDEVMODEW pDevmodeIn,
                                           ULONG* pcbDevmodeOut, PDEVMODEW* ppDevmodeOut) override {
    if (!session_) return E_FAIL;
    if (!pPrintTicket || !pcbDevmodeOut || !ppDevmodeOut) return E_INVALIDARG;
    *ppDevmodeOut = nullptr;
    *pcbDevmodeOut = 0;
    // The incoming DEVMODE is the base for everything the ticket leaves open. Without one the
    // length is passed as 0, whatever the caller gave.
    if (!session_->LoadDevmode(pDevmodeIn, pDevmodeIn ? cbDevmodeIn : 0)) return E_INVALIDARG;
    TicketChoices choices;
    choices.sel = session_->Selected();
    if (!ReadTicket(pPrintTicket, session_->Description(), &choices)) return E_INVALIDARG;
    // The order matters: the options are chosen, SyncPublic brings the public part in line with
    // them, and the ticket's core settings are written last, so that the sync can't overwrite
    // them.
    for (size_t i = 0; i < choices.sel.size(); ++i) session_->Choose(i, choices.sel[i]);
    session_->SyncPublic();
    DEVMODEW* pub = session_->PublicDevmode();
    ApplyCoreChoices(choices, pub);
    if (choices.pageOrder) session_->SetPageOrder(*choices.pageOrder);
    if (oem_) {
      // The plug-in edits the session's public part and its own part in place, so it must run
      // before Devmode() puts the block together.
      std::vector<uint8_t>& part = session_->PluginPart();
      HRESULT hr = oem_->ConvertPrintTicketToDevMode(pPrintTicket, sizeof(DEVMODEW), session_->PublicDevmode(),
                                                     (ULONG)part.size(), part.empty() ? nullptr : part.data());
      if (FAILED(hr) && hr != E_NOTIMPL) return hr;
    }
    std::vector<uint8_t> dm = session_->Devmode();
    // The result is a copy in CoTaskMemAlloc memory that the caller owns. The outputs were cleared
    // at the start, so a failure on the way leaves them null and 0.
    auto* out = static_cast<DEVMODEW*>(CoTaskMemAlloc(dm.size()));
    if (!out) return E_OUTOFMEMORY;
    memcpy(out, dm.data(), dm.size());
    *ppDevmodeOut = out;
    *pcbDevmodeOut = (ULONG)dm.size();
    return S_OK;
  }

  STDMETHODIMP ConvertDevModeToPrintTicket(ULONG cbDevmode, PDEVMODEW pDevmode, IXMLDOMDocument2* pPrintTicket) override {
    if (!session_) return E_FAIL;
    if (!pPrintTicket || !pDevmode) return E_INVALIDARG;
    if (!session_->LoadDevmode(pDevmode, cbDevmode)) return E_INVALIDARG;
    // The core's text replaces the whole document, so it has to come before the plug-in's call,
    // which can then add to the finished ticket.
    if (!LoadText(pPrintTicket, TicketText(session_->Description(), session_->Selected(), *session_->PublicDevmode(),
                                           session_->PageOrder())))
      return E_FAIL;
    if (oem_) {
      std::vector<uint8_t>& part = session_->PluginPart();
      HRESULT hr = oem_->ConvertDevModeToPrintTicket(sizeof(DEVMODEW), session_->PublicDevmode(), (ULONG)part.size(),
                                                     part.empty() ? nullptr : part.data(), pPrintTicket);
      if (FAILED(hr) && hr != E_NOTIMPL) return hr;
    }
    return S_OK;
  }

  STDMETHODIMP GetPrintCapabilities(IXMLDOMDocument2* pPrintTicket, IXMLDOMDocument2** ppCapabilities) override {
    if (!session_) return E_FAIL;
    if (!ppCapabilities) return E_INVALIDARG;
    *ppCapabilities = nullptr;
    // The session's DEVMODE has no effect on the result: the capabilities form lists all options
    // and ignores the chosen one.
    std::u16string text = CapabilitiesText(session_->Description(), *session_->PublicDevmode());
    IXMLDOMDocument2* caps = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument2, (void**)&caps);
    if (hr == CO_E_NOTINITIALIZED && SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
      hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument2, (void**)&caps);
      CoUninitialize();
    }
    if (FAILED(hr) || !caps) return FAILED(hr) ? hr : E_FAIL;
    if (!LoadText(caps, text)) {
      caps->Release();
      return E_FAIL;
    }
    if (oem_) {
      // The plug-in gets the core's finished capabilities to extend. Until they are handed to the
      // caller the document belongs to this method, so each failure path releases it.
      hr = oem_->GetPrintCapabilities(pPrintTicket, caps);
      if (FAILED(hr) && hr != E_NOTIMPL) {
        caps->Release();
        return hr;
      }
    }
    *ppCapabilities = caps;
    return S_OK;
  }

  STDMETHODIMP ValidatePrintTicket(IXMLDOMDocument2* pBaseTicket) override {
    if (!session_) return E_FAIL;
    if (!pBaseTicket) return E_INVALIDARG;
    if (oem_) {
      // The plug-in goes first and may alter the ticket; the core then reads what it left. Its
      // success code isn't passed on, as the return value comes from the core's own check.
      HRESULT hr = oem_->ValidatePrintTicket(pBaseTicket);
      if (FAILED(hr) && hr != E_NOTIMPL) return hr;
    }
    const PrinterDescription& d = session_->Description();
    TicketChoices choices;
    // The check starts from the description's defaults with the printer's settings applied, not
    // from the session's last DEVMODE, so options left over from an earlier conversion can't cause
    // conflicts.
    choices.sel = d.DefaultSelection();
    if (DWORD error = ApplyPrinterSettings(d, session_->PrinterName(), &choices.sel))
      return HRESULT_FROM_WIN32(error);
    if (!ReadTicket(pBaseTicket, d, &choices)) return E_INVALIDARG;
    Selection& sel = choices.sel;
    if (d.Conflicts(sel).empty()) return S_PT_NO_CONFLICT;
    // Each conflicting document option moves to the first one the rest allows.
    for (int round = 0; round < 16; ++round) {
      // The conflicts are worked out anew in each round, because one move can settle or raise
      // others. A round moves a single option, so at most 16 moves are made.
      auto conflicts = d.Conflicts(sel);
      if (conflicts.empty()) break;
      bool moved = false;
      for (const OptionIndex& c : conflicts) {
        const Feature& f = d.Features()[c.feature];
        // Printer features are held fixed; only the document's options give way.
        if (IsPrinterFeature(f)) continue;
        for (size_t oi = 0; oi < f.RealOptionCount() && !moved; ++oi)
          if (!d.IsConstrained(sel, {c.feature, oi})) {
            sel[c.feature] = oi;
            moved = true;
          }
        if (moved) break;
      }
      // No conflicting option has an allowed alternative, so further rounds would find the same
      // and the loop ends early.
      if (!moved) break;
    }
    // The ticket again, with the resolved choices and its own core settings.
    DEVMODEW pub = *session_->PublicDevmode();
    // Works on a copy, so validating a ticket leaves the session's DEVMODE as it was.
    ApplyCoreChoices(choices, &pub);
    if (!LoadText(pBaseTicket, TicketText(d, sel, pub, choices.pageOrder.value_or(session_->PageOrder()))))
      return E_FAIL;
    return S_PT_CONFLICT_RESOLVED;
  }

 private:
  // Null until BindPrinter has opened it.
  std::unique_ptr<Session> session_;
  // An owned reference, released in the destructor. Null when the plug-in has no provider or its
  // bind failed, so every use checks it.
  IPrintOemPrintTicketProvider* oem_ = nullptr;
};

cvx::com::ClassObject<TicketProvider> g_ticketClass;

}  // namespace
}  // namespace cvx::unidrv::ui

CVX_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_PTPROVIDER) return CLASS_E_CLASSNOTAVAILABLE;
  // The one class object is a global of the module; QueryInterface decides whether it supports the
  // interface asked for and adds the caller's reference.
  return cvx::unidrv::ui::g_ticketClass.QueryInterface(riid, ppv);
}

// The answer is S_FALSE in every case, so COM doesn't unload the module when it frees unused
// libraries, and the global class object stays valid.
CVX_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
