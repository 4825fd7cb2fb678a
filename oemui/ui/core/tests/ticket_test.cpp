// The plug-in's print-ticket provider and its document object, over
// tickets and capabilities documents of the platform's XML objects, with a
// small core helper that answers options from a table and records what is
// set. The documents are read back with an XML parser of their own: names
// are resolved through the declarations in scope, whatever the prefixes.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <map>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/formstore.h"
#include "common/tests/testsupport.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/custommedia.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/ptdocument.h"
#include "oemui/ui/core/tests/device_components.h"
#include "platform/base/codepage.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/net_printer.h"
#include "testsupport/simulated_printer.h"
#include "testsupport/system_folder.h"

namespace {

// Expected names are compared as pairs of one of these strings and a local name. A check passes
// only on the exact namespace string, while the prefix in the document is free to differ.
const std::string kPsf = "urn:cvx:printschema:framework";
const std::string kPsk = "urn:cvx:printschema:keywords";
const std::string kXsi = "http://www.w3.org/2001/XMLSchema-instance";
const std::string kXsd = "http://www.w3.org/2001/XMLSchema";
const std::string kCore = "urn:cvx:unidrv:printschema:keywords";
const std::string kBpe = "urn:cvx:printschema:calibration";
const std::string kCsp = "urn:cvx:printschema:customsystemprinter";
// Two namespaces serve for stored forms: the capabilities offer a form under this one, while the
// outgoing ticket names it under ns0000, which kHead binds to kCore.
const std::string kPrivate = "urn:cvx:driver:printschema:keywords";

// ---- reading a document back
// The namespace a prefix stands for at a node.
std::string NamespaceAt(pugi::xml_node n, const std::string& prefix) {
  // An empty prefix looks for the default declaration "xmlns"; "psf" looks for "xmlns:psf".
  std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  // The walk goes from the node up to the root, so the nearest declaration wins and an inner
  // rebinding hides an outer one. A prefix that nobody declares ends in an empty string, which
  // equals none of the namespaces above.
  for (; n; n = n.parent())
    if (pugi::xml_attribute a = n.attribute(attr.c_str())) return a.value();
  return "";
}
struct QName {
  std::string ns, local;
  bool operator==(const QName& o) const { return ns == o.ns && local == o.local; }
};
// With kHead in scope, "k:PageMediaSize" becomes {kPsk, "PageMediaSize"}. A name without a colon
// takes the default namespace, which is right for elements; ValueOf has to guard against it for
// attributes.
QName Resolve(pugi::xml_node at, const std::string& q) {
  size_t colon = q.find(':');
  if (colon == std::string::npos) return {NamespaceAt(at, ""), q};
  return {NamespaceAt(at, q.substr(0, colon)), q.substr(colon + 1)};
}
QName ElementName(pugi::xml_node n) { return Resolve(n, n.name()); }
// Child elements that are psf:<element>, with their resolved "name".
std::vector<pugi::xml_node> Children(pugi::xml_node parent, const char* element) {
  std::vector<pugi::xml_node> out;
  // Direct children only. The node type test skips text and comments, which have no element name
  // to resolve.
  for (pugi::xml_node c : parent.children())
    if (c.type() == pugi::node_element && ElementName(c) == QName{kPsf, element}) out.push_back(c);
  return out;
}
// The value of the name attribute is itself a qualified name, so it is resolved at the child,
// where its own declarations count too. The first match wins. Without a match the null node comes
// back: it tests as false, and further lookups on it find nothing, so calls can be nested without
// checks between them.
pugi::xml_node Named(pugi::xml_node parent, const char* element, const QName& name) {
  for (pugi::xml_node c : Children(parent, element))
    if (c.attribute("name") && Resolve(c, c.attribute("name").value()) == name) return c;
  return {};
}
// The typed value under an element: its xsi:type resolved, and its text.
struct Typed {
  QName type;
  std::string text;
};
// Reads the first psf:Value only. A holder that is null or has no value gives an empty type and
// text, so a comparison against an expected value fails instead of crashing.
Typed ValueOf(pugi::xml_node holder) {
  auto values = Children(holder, "Value");
  if (values.empty()) return {};
  pugi::xml_node v = values[0];
  std::string typeAttr;
  for (pugi::xml_attribute a : v.attributes()) {
    QName n = Resolve(v, a.name());
    // An attribute without a prefix is in no namespace, yet Resolve would give it the default one.
    // The colon test keeps a plain "type" from being taken for xsi:type.
    if (std::string(a.name()).find(':') != std::string::npos && n == QName{kXsi, "type"}) typeAttr = a.value();
  }
  // The type is a qualified name as well: "xsd:integer" is returned as {kXsd, "integer"}, resolved
  // at the value element.
  return {typeAttr.empty() ? QName{} : Resolve(v, typeAttr), v.text().get()};
}

// ---- the core helper
class FakeHelper final : public IPrintCoreHelper {
 public:
  // A feature missing from this table makes EnumOptions fail with E_INVALIDARG, which is how a
  // test says that the printer does not have it.
  std::map<std::string, std::vector<std::string>> options;  // EnumOptions
  // GetOption hands out pointers into these strings, so a pointer is good only until its entry is
  // changed or erased. SetOptions writes here too, so an option that was set is read back
  // afterwards.
  std::map<std::string, std::string> current;               // GetOption
  std::vector<std::pair<std::string, std::string>> set;     // SetOptions, in order
  // Starts at one for the fixture, which holds the helper as a plain member. The count reaching
  // zero deletes nothing.
  LONG refs = 1;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IPrintCoreHelper) {
      *ppv = this;
      // The caller receives a reference of its own, as COM requires of a successful query.
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetOption(const DEVMODEW*, DWORD, PCSTR feature, PCSTR* option) override {
    auto it = current.find(feature);
    if (it == current.end()) return E_INVALIDARG;
    *option = it->second.c_str();
    return S_OK;
  }
  STDMETHODIMP SetOptions(PDEVMODEW, DWORD, BOOL, const PRINT_FEATURE_OPTION* pairs, DWORD c, PDWORD written,
                          PDWORD result) override {
    // Each pair goes to the log and to the current values. The log keeps the order and any
    // duplicates, which the map alone would lose.
    for (DWORD i = 0; i < c; ++i) {
      set.emplace_back(pairs[i].pszFeature, pairs[i].pszOption);
      current[pairs[i].pszFeature] = pairs[i].pszOption;
    }
    // Both results are optional. Every pair is reported as written, so the tests do not cover a
    // refusal by the core.
    if (written) *written = c;
    if (result) *result = 0;
    return S_OK;
  }
  STDMETHODIMP EnumConstrainedOptions(const DEVMODEW*, DWORD, PCSTR, PCSTR**, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP WhyConstrained(const DEVMODEW*, DWORD, PCSTR, PCSTR, const PRINT_FEATURE_OPTION**, DWORD*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP EnumFeatures(PCSTR**, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP EnumOptions(PCSTR feature, PCSTR** list, DWORD* count) override {
    auto it = options.find(feature);
    if (it == options.end()) return E_INVALIDARG;
    // Each call gets an array of its own. When lists_ grows, the inner vectors are moved and their
    // buffers stay where they are, so arrays handed out earlier remain valid.
    lists_.emplace_back();
    // Only the pointers are stored; the text stays in the options table, whose entry must not be
    // replaced while a caller still uses the list.
    for (auto& o : it->second) lists_.back().push_back(o.c_str());
    *list = lists_.back().data();
    *count = (DWORD)lists_.back().size();
    return S_OK;
  }
  STDMETHODIMP GetFontSubstitution(PCWSTR, PCWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SetFontSubstitution(PCWSTR, PCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP CreateInstanceOfMSXMLObject(REFCLSID clsid, IUnknown* outer, DWORD ctx, REFIID riid,
                                           LPVOID* ppv) override {
    // A context of zero names no kind of server, so it is turned into the in-process one before
    // COM is asked.
    return CoCreateInstance(clsid, outer, ctx == 0 ? CLSCTX_INPROC_SERVER : ctx, riid, ppv);
  }

 private:
  // Owns the arrays that EnumOptions returns, for as long as the helper lives.
  std::vector<std::vector<PCSTR>> lists_;
};

// The caller owns the returned reference and must release it. EXPECT is used because a fatal
// assertion cannot stand in a function that returns a value, hence the explicit null test below.
IXMLDOMDocument2* LoadDoc(const std::string& xml) {
  IXMLDOMDocument2* doc = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument2,
                             reinterpret_cast<void**>(&doc)),
            S_OK);
  if (doc == nullptr) return nullptr;
  std::u16string text = cvx::base::Utf8ToWide(xml);
  BSTR b = SysAllocString(text.c_str());
  VARIANT_BOOL ok = VARIANT_FALSE;
  // Malformed text makes loadXML return S_FALSE, so comparing with S_OK also catches a parse
  // error, and the flag needs no check of its own.
  EXPECT_EQ(doc->loadXML(b, &ok), S_OK);
  SysFreeString(b);
  return doc;
}
// The string from get_xml belongs to the caller. A null one is read as empty text, and
// SysFreeString accepts null.
std::string XmlOf(IXMLDOMDocument2* doc) {
  BSTR b = nullptr;
  doc->get_xml(&b);
  std::string s = cvx::base::WideToUtf8(std::u16string(b ? b : u""));
  SysFreeString(b);
  return s;
}

// The first %s takes the local name of the root, the second further declarations. The public
// keywords are bound to "k" and ns0000 is already in use, so code that compares prefixes as text,
// or always starts generating at ns0000, fails these tests.
const char* const kHead =
    "<psf:%s xmlns:psf=\"urn:cvx:printschema:framework\" xmlns:k=\"urn:cvx:printschema:keywords\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:ns0000=\"urn:cvx:unidrv:printschema:keywords\" %s version=\"1\">";
// Only the head passes through the fixed buffer, where overlong text would be cut off, so the
// extra declarations must stay short. The body is appended afterwards and may have any length,
// such as the fifty-one media options of the capabilities test.
std::string Document(const char* root, const std::string& body, const std::string& extra = "") {
  char head[1024];
  std::snprintf(head, sizeof head, kHead, root, extra.c_str());
  return head + body + "</psf:" + root + ">";
}

class TicketProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counts across the tests of one run, so that each installs its printer into a folder of its
    // own: "ticket1", then "ticket2".
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "ticket" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The starting answers of the core. CVPDLType decides which companion options a colour change
    // brings along, and CVColorMgmtOptions is absent, so asking for it fails until a test adds it.
    helper_.current = {{"AutoConfiguration", "NOTINSTALLED"}, {"CVPDLType", "PDL_PCL6"}};
    pub_.dmSize = sizeof(DEVMODEW);
    pub_.dmFields = DM_PAPERSIZE;
    pub_.dmPaperSize = 1;
    ASSERT_EQ(HCreatePrintTicketProvider(IID_IPrintOemPrintTicketProvider, reinterpret_cast<void**>(&provider_)),
              S_OK);
    // The helper is published before the bind, the same order as in the device fixture.
    ASSERT_EQ(provider_->PublishPrintTicketHelperInterface(&helper_), S_OK);
    ASSERT_EQ(Bind(1), S_OK);
    // This flag is reached through static calls and does not go away with a provider, so a value
    // from an earlier test would otherwise be seen here.
    CCVCommon::VSetTicketColorManaged(FALSE);
  }
  // Runs even when SetUp stopped at a failed assertion, hence the null tests. The provider goes
  // first, while the printer handle, the helper and COM are still there for it.
  void TearDown() override {
    if (provider_ != nullptr) provider_->Release();
    if (printer_ != nullptr) ClosePrinter(printer_);
    // The custom media live under the current user's key, not in the printer's folder, so a new
    // installation would not remove them.
    RegDeleteTreeW(HKEY_CURRENT_USER, CV_CUSTOM_MEDIA_KEY);
    CoUninitialize();
  }
  HRESULT Bind(INT version) {
    OEMPTOPTS options = OEMPT_NOSNAPSHOT;
    // The count and the pointer start with values that are not expected back, so the two checks
    // below prove that BindPrinter wrote them, also when it refuses the version.
    INT count = -1;
    BSTR* names = reinterpret_cast<BSTR*>(1);
    HRESULT hr = provider_->BindPrinter(printer_, version, &options, &count, &names);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, nullptr);
    return hr;
  }
  // A packed private part whose paper is `paper`.
  std::vector<BYTE> Private(SHORT paper) {
    PRIVATEDEVMODE* pdm = cvxui::DefaultPrivate(&pub_, printer_);
    EXPECT_NE(pdm, nullptr);
    std::vector<BYTE> packed(6012);
    // After a recorded failure the caller still gets a buffer of the usual size, filled with
    // zeros, and can carry on.
    if (pdm == nullptr) return packed;
    // Set before packing, since the packed bytes are a separate copy. The id of a stored form is
    // passed in here as well.
    pdm->sPaperSize = paper;
    EXPECT_TRUE(cvxui::PackPrivate(pdm, packed.data()));
    // DefaultPrivate returns local memory that the caller must free; the vector does not depend on
    // it.
    LocalFree(pdm);
    return packed;
  }
  // Sizes are in thousandths of a millimetre, 25400 to the inch. The imageable area covers the
  // whole sheet, and the name is copied because pName points to writable text.
  void StoreForm(const std::u16string& name, LONG cx, LONG cy) {
    std::u16string n = name;
    FORM_INFO_1W form{};
    form.Flags = FORM_USER;
    form.pName = n.data();
    form.Size = {cx, cy};
    form.ImageableArea = {0, 0, cx, cy};
    CCVFormStore::PGetInstance()->VSaveStoredForm(&form, printer_, 1);
  }

  std::u16string name_ = u"CVX Office";
  HANDLE printer_ = nullptr;
  FakeHelper helper_;
  IPrintOemPrintTicketProvider* provider_ = nullptr;
  DEVMODEW pub_{};
};

TEST_F(TicketProviderTest, CallsAnswerByTheirArgumentsAndOrder) {
  INT* versions = nullptr;
  INT count = 0;
  ASSERT_EQ(provider_->GetSupportedVersions(printer_, &versions, &count), S_OK);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(versions[0], 1);
  // The array is allocated by the provider and freed by the caller with the COM allocator.
  CoTaskMemFree(versions);
  EXPECT_EQ(provider_->GetSupportedVersions(printer_, nullptr, &count), E_INVALIDARG);
  BSTR ns = nullptr;
  EXPECT_EQ(provider_->QueryDeviceDefaultNamespace(&ns), E_NOTIMPL);
  EXPECT_EQ(provider_->ExpandIntentOptions(nullptr), E_INVALIDARG);
  // SetUp has already published a helper, so even the same pointer is refused. A null argument
  // gets its own error although a helper is present.
  EXPECT_EQ(provider_->PublishPrintTicketHelperInterface(&helper_), E_FAIL);  // a second helper
  EXPECT_EQ(provider_->PublishPrintTicketHelperInterface(nullptr), E_INVALIDARG);
  IXMLDOMDocument2* ticket = LoadDoc(Document("PrintTicket", ""));
  // S_PT_NO_CONFLICT is a success code other than S_OK, so the exact value is compared.
  EXPECT_EQ(provider_->ValidatePrintTicket(ticket), S_PT_NO_CONFLICT);
  EXPECT_EQ(provider_->ValidatePrintTicket(nullptr), E_INVALIDARG);
  // Starts as a non-null value to show that a failed query clears the pointer, as COM demands.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(provider_->QueryInterface(IID_IPrintOemUI2, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);

  // a new provider: the document object comes with BindPrinter, even of a
  // version it does not take
  IPrintOemPrintTicketProvider* fresh = nullptr;
  ASSERT_EQ(HCreatePrintTicketProvider(IID_IPrintOemPrintTicketProvider, reinterpret_cast<void**>(&fresh)), S_OK);
  EXPECT_EQ(fresh->ValidatePrintTicket(ticket), E_INVALIDARG);
  OEMPTOPTS options = OEMPT_DEFAULT;
  INT c = 0;
  BSTR* names = nullptr;
  EXPECT_EQ(fresh->BindPrinter(printer_, 2, &options, &c, &names), E_VERSION_NOT_SUPPORTED);
  EXPECT_EQ(fresh->ValidatePrintTicket(ticket), S_PT_NO_CONFLICT);
  EXPECT_EQ(fresh->BindPrinter(nullptr, 1, &options, &c, &names), E_INVALIDARG);
  // without a core helper the conversions cannot work
  std::vector<BYTE> part = Private(1);
  // The two directions report the missing helper differently: E_INVALIDARG when writing a ticket,
  // E_FAIL when reading one.
  EXPECT_EQ(fresh->ConvertDevModeToPrintTicket(sizeof pub_, &pub_, (ULONG)part.size(), part.data(), ticket),
            E_INVALIDARG);
  EXPECT_EQ(fresh->ConvertPrintTicketToDevMode(ticket, sizeof pub_, &pub_, (ULONG)part.size(), part.data()), E_FAIL);
  fresh->Release();
  ticket->Release();
}

// A ticket's colour management sets the driver's colour options, with the
// companions of the printer's language.
TEST_F(TicketProviderTest, TicketColorManagementSetsTheColorOptions) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Only "None" hands the colours to the application. "System", "Device" and even an unknown
  // option mean that the printer manages them, and nothing is set when the current value already
  // agrees.
  const struct {
    const char* option;  // in the ticket, k: bound to the public keywords
    const char* pdl;
    const char* current;
    // The expected calls in order: CVColorMgmtOptions first, CVColorMgmt last, and between them
    // the companions of the language, CVRGB and CVCMYK for PostScript or CVInputColorSpace for
    // PCL6.
    Pairs set;
  } cases[] = {
      {"k:None", "PDL_PS", "PrinterManagedColors",
       {{"CVColorMgmtOptions", "ApplicationManagedColors"}, {"CVRGB", "None"}, {"CVCMYK", "None"},
        {"CVColorMgmt", "ApplicationManagedColors"}}},
      {"k:None", "PDL_PCL6", "PrinterManagedColors",
       {{"CVColorMgmtOptions", "ApplicationManagedColors"}, {"CVInputColorSpace", "NONE"},
        {"CVColorMgmt", "ApplicationManagedColors"}}},
      {"k:System", "PDL_PS", "ApplicationManagedColors",
       {{"CVColorMgmtOptions", "PrinterManagedColors"}, {"CVRGB", "SRGB"}, {"CVCMYK", "EuropeISOCoatedFOGRA27"},
        {"CVColorMgmt", "SRGB"}}},
      {"k:Anything", "PDL_PCL6", "ApplicationManagedColors",
       {{"CVColorMgmtOptions", "PrinterManagedColors"}, {"CVInputColorSpace", "SRGB"}, {"CVColorMgmt", "SRGB"}}},
      {"k:Device", "PDL_PCL6", "PrinterManagedColors", {}},  // already so
  };
  std::vector<BYTE> part = Private(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.pdl);
    // The log and both answers are set anew for every case, because SetOptions has changed the
    // helper's current values during the case before.
    helper_.set.clear();
    helper_.current["CVPDLType"] = c.pdl;
    helper_.current["CVColorMgmtOptions"] = c.current;
    IXMLDOMDocument2* ticket = LoadDoc(Document(
        "PrintTicket", std::string("<psf:Feature name=\"k:PageColorManagement\"><psf:Option name=\"") + c.option +
                           "\"/></psf:Feature>"));
    EXPECT_EQ(provider_->ConvertPrintTicketToDevMode(ticket, sizeof pub_, &pub_, (ULONG)part.size(), part.data()),
              S_OK);
    // Compares the whole list, so an extra, missing or reordered option fails too.
    EXPECT_EQ(helper_.set, c.set);
    ticket->Release();
  }
  // a feature of another namespace under the same local name is not it
  helper_.set.clear();
  IXMLDOMDocument2* other = LoadDoc(Document(
      "PrintTicket", "<psf:Feature name=\"ns0000:PageColorManagement\"><psf:Option name=\"k:None\"/></psf:Feature>"));
  // The conversion still succeeds; a feature that is not recognized is passed over, not treated as
  // an error.
  EXPECT_EQ(provider_->ConvertPrintTicketToDevMode(other, sizeof pub_, &pub_, (ULONG)part.size(), part.data()), S_OK);
  EXPECT_TRUE(helper_.set.empty());
  // Shows that none of the tickets so far raised the flag, so the next one must be what raises it.
  EXPECT_FALSE(CCVCommon::BIsTicketColorManaged());
  other->Release();
  // the calibration schema's colour-management control is noted
  IXMLDOMDocument2* control = LoadDoc(Document("PrintTicket", "<psf:Feature name=\"b:JobBpeColorManagementControl\"/>",
                                               "xmlns:b=\"" + kBpe + "\""));
  // The feature has no option at all: its presence under the calibration namespace is enough, here
  // with the prefix "b".
  EXPECT_EQ(provider_->ConvertPrintTicketToDevMode(control, sizeof pub_, &pub_, (ULONG)part.size(), part.data()),
            S_OK);
  EXPECT_TRUE(CCVCommon::BIsTicketColorManaged());
  control->Release();
  CCVCommon::VSetTicketColorManaged(FALSE);
}

TEST_F(TicketProviderTest, OutgoingTicketLosesTheColorFeaturesAndCarriesTheCalibrationFlag) {
  // 24 by 36 inches at 25400 to the inch: 609600 by 914400.
  StoreForm(u"Poster 24x36", 609600, 914400);
  SHORT id = 0;
  CVFORMENTRY form{};
  ASSERT_TRUE(CCVFormStore::PGetInstance()->BFindFormByName(u"Poster 24x36", printer_, &form, &id));
  // The id distinguishes a stored form from a standard paper such as 1 in pub_.dmPaperSize. Only
  // the private part carries it below.
  ASSERT_GE(id, 5000);
  std::vector<BYTE> part = Private(id);
  // "bpe" is taken by another namespace in this ticket
  IXMLDOMDocument2* ticket = LoadDoc(Document(
      "PrintTicket",
      "<psf:Feature name=\"ns0000:PageCVInputColorSpace\"><psf:Option name=\"ns0000:SRGB\"/></psf:Feature>"
      "<psf:Feature name=\"ns0000:JobCVColorMgmt\"><psf:Option name=\"ns0000:SRGB\"/></psf:Feature>"
      "<psf:Feature name=\"ns0000:PageCVOther\"><psf:Option name=\"ns0000:X\"/></psf:Feature>"
      "<psf:Feature name=\"k:PageMediaSize\"><psf:Option name=\"k:NorthAmericaLetter\">"
      "<psf:ScoredProperty name=\"k:MediaSizeWidth\"><psf:Value xsi:type=\"xsd:integer\">215900</psf:Value>"
      "</psf:ScoredProperty><psf:ScoredProperty name=\"k:MediaSizeHeight\"><psf:Value xsi:type=\"xsd:integer\">"
      "279400</psf:Value></psf:ScoredProperty></psf:Option></psf:Feature>",
      "xmlns:bpe=\"urn:elsewhere\""));
  // The ticket is changed in place, so the same document is read back afterwards.
  ASSERT_EQ(provider_->ConvertDevModeToPrintTicket(sizeof pub_, &pub_, (ULONG)part.size(), part.data(), ticket),
            S_OK);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(XmlOf(ticket).c_str()));
  pugi::xml_node root = doc.document_element();
  EXPECT_FALSE(Named(root, "Feature", {kCore, "PageCVInputColorSpace"}));
  EXPECT_FALSE(Named(root, "Feature", {kCore, "JobCVColorMgmt"}));
  // In the same namespace as the two removed features, so removal must go by the feature's name
  // and not by the namespace alone.
  EXPECT_TRUE(Named(root, "Feature", {kCore, "PageCVOther"}));
  // the calibration flag, declared under a prefix of its own
  pugi::xml_node due = Named(root, "Feature", {kBpe, "JobBPECalibrationDue"});
  ASSERT_TRUE(due);
  // A search from the end limited to position 0 returns 0 exactly when the text begins with
  // "bpe:". Anything else means that another prefix was chosen.
  EXPECT_NE(std::string(due.attribute("name").value()).rfind("bpe:", 0), 0u);
  EXPECT_TRUE(Children(due, "Property").empty());  // tickets carry no selection type
  auto options = Children(due, "Option");
  ASSERT_EQ(options.size(), 1u);
  // The option is a mere holder for the scored property and has no name of its own.
  EXPECT_FALSE(options[0].attribute("name"));
  pugi::xml_node flag = Named(options[0], "ScoredProperty", {kBpe, "CalibrationFlag"});
  ASSERT_TRUE(flag);
  Typed v = ValueOf(flag);
  EXPECT_EQ(v.type, (QName{kXsd, "boolean"}));
  EXPECT_EQ(v.text, "false");
  // no printer utility is installed: no link
  EXPECT_FALSE(Named(root, "Feature", {kBpe, "JobAPPrinterUtilityPath"}));
  // the page size is named after the stored form
  pugi::xml_node size = Named(root, "Feature", {kPsk, "PageMediaSize"});
  ASSERT_TRUE(size);
  // The lookup with at() throws when there is no option, which fails the test instead of reading
  // past the end.
  pugi::xml_node option = Children(size, "Option").at(0);
  // The ticket came in as Letter, 215900 by 279400. The paper of the private part replaces both
  // the name and the size, and the space in the form's name becomes an underscore.
  EXPECT_STREQ(option.attribute("name").value(), "ns0000:Poster_24x36");
  EXPECT_EQ(ValueOf(Named(option, "ScoredProperty", {kPsk, "MediaSizeWidth"})).text, "609600");
  EXPECT_EQ(ValueOf(Named(option, "ScoredProperty", {kPsk, "MediaSizeHeight"})).text, "914400");
  ticket->Release();
}

// The outgoing ticket's colour management says who manages the colours
// as the settings have it, so that merging the ticket back keeps them: the
// core's "None" (no colour matching by the system) becomes "Device" while
// the printer manages the colours, and anything else "None" while the
// application does.
TEST_F(TicketProviderTest, OutgoingColorManagementNamesWhoManagesTheColors) {
  // While the printer manages the colours only "None" is rewritten; "System" and "Device" pass
  // unchanged. When the setting cannot be read, the core's choice is left alone.
  const struct {
    const char* current;  // CVColorMgmtOptions, nullptr: unreadable
    const char* written;  // as the core wrote it
    const char* sent;
  } cases[] = {
      {"PrinterManagedColors", "None", "Device"},
      {"PrinterManagedColors", "System", "System"},
      {"PrinterManagedColors", "Device", "Device"},
      {"ApplicationManagedColors", "Device", "None"},
      {"ApplicationManagedColors", "None", "None"},
      {nullptr, "None", "None"},
  };
  std::vector<BYTE> part = Private(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.current ? c.current : "(none)") + " " + c.written);
    // Erased first, so that in the last case GetOption fails instead of answering with the value
    // of the case before.
    helper_.current.erase("CVColorMgmtOptions");
    if (c.current) helper_.current["CVColorMgmtOptions"] = c.current;
    IXMLDOMDocument2* ticket = LoadDoc(Document(
        "PrintTicket", std::string("<psf:Feature name=\"k:PageColorManagement\"><psf:Option name=\"k:") + c.written +
                           "\"/></psf:Feature>"));
    ASSERT_EQ(provider_->ConvertDevModeToPrintTicket(sizeof pub_, &pub_, (ULONG)part.size(), part.data(), ticket),
              S_OK);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(XmlOf(ticket).c_str()));
    pugi::xml_node feature = Named(doc.document_element(), "Feature", {kPsk, "PageColorManagement"});
    ASSERT_TRUE(feature);
    pugi::xml_node option = Children(feature, "Option").at(0);
    // The option must stay in the public keywords namespace after its name has been rewritten.
    EXPECT_EQ(Resolve(option, option.attribute("name").value()), (QName{kPsk, c.sent}));
    ticket->Release();
  }
}

TEST_F(TicketProviderTest, CapabilitiesNameTheCustomMediaAndOfferStoredForms) {
  // three custom media, defined by the paper-adding tool
  for (int i = 1; i <= 3; ++i) {
    HKEY key = nullptr;
    // The digit is added to the character code of '0', which works for single digits only; the
    // subkeys are media1 to media3.
    std::u16string sub = std::u16string(CV_CUSTOM_MEDIA_KEY) + u"\\media" + char16_t(u'0' + i);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::u16string name = u"Gallery Satin " + std::u16string(1, char16_t(u'0' + i));
    // The length is in bytes and includes the terminator: fifteen characters make 32 bytes.
    RegSetValueExW(key, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   DWORD((name.size() + 1) * 2));
    RegCloseKey(key);
  }
  // Without this entry the helper's EnumOptions would answer E_INVALIDARG for the feature.
  helper_.options["CVAddCustomMedia"] = {"TRUE"};
  // 11 by 17 inches at 25400 to the inch. The name begins with a digit and holds a space, neither
  // of which an XML name allows there.
  StoreForm(u"11x17 Over", 279400, 431800);
  std::string media;
  // Forty numbered slots, all shown as "blank", against three media defined above: slots 01 to 03
  // should be kept and renamed, 04 to 40 dropped.
  for (int n = 1; n <= 40; ++n) {
    char sz[512];
    std::snprintf(sz, sizeof sz,
                  "<psf:Option name=\"p:CV_CUSTOM_MEDIA%02d\"><psf:Property name=\"k:DisplayName\">"
                  "<psf:Value xsi:type=\"xsd:string\">blank</psf:Value></psf:Property></psf:Option>",
                  n);
    media += sz;
  }
  // None of the ten base media should survive. The zero is added by hand below ten, giving 01 to
  // 09 and then 10.
  for (int n = 1; n <= 10; ++n) media += "<psf:Option name=\"p:CV_BASE_MEDIA" + std::string(n < 10 ? "0" : "") +
                                         std::to_string(n) + "\"/>";
  media += "<psf:Option name=\"k:Plain\"/>";
  const std::string body = "<psf:Feature name=\"k:PageMediaType\">" + media +
                           "</psf:Feature><psf:Feature name=\"k:PageMediaSize\"><psf:Option name=\"k:ISOA4\"/>"
                           "</psf:Feature><psf:Feature name=\"ns0000:JobCVColorMgmtOptions\"/>";
  // The order of the passes matters: the first runs while CSPNotSupported is absent from the
  // table, and the second adds it, after which it stays for the rest of the test.
  for (const char* csp : {"", "TRUE"}) {
    SCOPED_TRACE(csp);
    if (*csp) helper_.options["CSPNotSupported"] = {csp, "False"};
    IXMLDOMDocument2* caps = LoadDoc(Document("PrintCapabilities", body, "xmlns:p=\"" + kPrivate + "\""));
    // Called without a ticket; the capabilities must be completed all the same.
    ASSERT_EQ(provider_->GetPrintCapabilities(nullptr, caps), S_OK);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(XmlOf(caps).c_str()));
    pugi::xml_node root = doc.document_element();
    EXPECT_FALSE(Named(root, "Feature", {kCore, "JobCVColorMgmtOptions"}));
    pugi::xml_node type = Named(root, "Feature", {kPsk, "PageMediaType"});
    std::vector<std::string> left;
    for (pugi::xml_node o : Children(type, "Option")) left.push_back(Resolve(o, o.attribute("name").value()).local);
    // Compares the order as well: what is kept stays in its original sequence, with the ordinary
    // option last.
    EXPECT_EQ(left, (std::vector<std::string>{"CV_CUSTOM_MEDIA01", "CV_CUSTOM_MEDIA02", "CV_CUSTOM_MEDIA03", "Plain"}));
    for (int n = 1; n <= 3; ++n) {
      pugi::xml_node o = Named(type, "Option", {kPrivate, "CV_CUSTOM_MEDIA0" + std::to_string(n)});
      EXPECT_EQ(ValueOf(Named(o, "Property", {kPsk, "DisplayName"})).text, "Gallery Satin " + std::to_string(n));
    }
    // the calibration flag with its selection type
    pugi::xml_node due = Named(root, "Feature", {kBpe, "JobBPECalibrationDue"});
    ASSERT_TRUE(due);
    // Nothing else binds "bpe" in this document, so the preferred prefix is used, unlike in the
    // ticket test above.
    EXPECT_EQ(std::string(due.attribute("name").value()), "bpe:JobBPECalibrationDue");
    pugi::xml_node selection = Named(due, "Property", {kPsf, "SelectionType"});
    Typed st = ValueOf(selection);
    EXPECT_EQ(st.type, (QName{kXsd, "QName"}));
    // The text of the value is a qualified name too, so it is resolved like an attribute before it
    // is compared.
    EXPECT_EQ(Resolve(selection, st.text), (QName{kPsk, "PickOne"}));
    // the description of the driver as a custom system printer
    pugi::xml_node csp0 = Named(root, "Property", {kCsp, "CustomSystemPrinter"});
    if (*csp) {
      EXPECT_FALSE(csp0);
    } else {
      ASSERT_TRUE(csp0);
      EXPECT_EQ(ValueOf(Named(csp0, "Property", {kCsp, "Version"})).text, "0.1");
      Typed lib = ValueOf(Named(csp0, "Property", {kCsp, "LibraryName"}));
      EXPECT_EQ(lib.text, "CVGDI");
      EXPECT_EQ(lib.type, (QName{kXsd, "string"}));
    }
    // the stored form: a valid name in the driver's namespace, its size and its own name shown
    pugi::xml_node form = Named(Named(root, "Feature", {kPsk, "PageMediaSize"}), "Option", {kPrivate, "_11x17_Over"});
    // "11x17 Over" has become "_11x17_Over": an underscore in front of the digit and one in place
    // of the space. The display name keeps the original text.
    ASSERT_TRUE(form);
    EXPECT_EQ(Resolve(form, form.attribute("constrained").value()), (QName{kPsk, "None"}));
    Typed w = ValueOf(Named(form, "ScoredProperty", {kPsk, "MediaSizeWidth"}));
    EXPECT_EQ(w.text, "279400");
    EXPECT_EQ(w.type, (QName{kXsd, "integer"}));
    EXPECT_EQ(ValueOf(Named(form, "ScoredProperty", {kPsk, "MediaSizeHeight"})).text, "431800");
    EXPECT_EQ(ValueOf(Named(form, "Property", {kPsk, "DisplayName"})).text, "11x17 Over");
    caps->Release();
  }
}

// With the printer utility installed and the device's web server known, a
// ticket carries the utility's calibration link for this printer, the same
// link the sheet registers for the utility.
TEST_F(TicketProviderTest, TicketCarriesThePrinterUtilityLinkWithThePrinterName) {
  HKEY key = nullptr;
  // Written to the 32-bit view of the registry, which the removal at the end addresses as
  // Wow6432Node.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\CV Printer Utility", 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string run = u"C:\\Utility\\pu.exe";
  RegSetValueExW(key, u"RunPU", 0, REG_SZ, reinterpret_cast<const BYTE*>(run.c_str()), DWORD((run.size() + 1) * 2));
  RegCloseKey(key);
  std::u16string ews = u"192.0.2.7,0";
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"CVEWSIPAddress"), REG_SZ,
                            reinterpret_cast<LPBYTE>(ews.data()), DWORD((ews.size() + 1) * 2)),
            (DWORD)ERROR_SUCCESS);
  std::vector<BYTE> part = Private(1);
  IXMLDOMDocument2* ticket = LoadDoc(Document("PrintTicket", ""));
  // The provider was bound in SetUp, before the key and the printer value were written, so the
  // link has to come from what is stored at the time of the conversion.
  ASSERT_EQ(provider_->ConvertDevModeToPrintTicket(sizeof pub_, &pub_, (ULONG)part.size(), part.data(), ticket),
            S_OK);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(XmlOf(ticket).c_str()));
  ticket->Release();
  pugi::xml_node link = Named(doc.document_element(), "Feature", {kBpe, "JobAPPrinterUtilityPath"});
  ASSERT_TRUE(link);
  auto options = Children(link, "Option");
  ASSERT_EQ(options.size(), 1u);
  Typed v = ValueOf(Named(options[0], "ScoredProperty", {kBpe, "FullyQualifiedPath"}));
  EXPECT_EQ(v.type, (QName{kXsd, "string"}));
  // The link is the RunPU path followed by the printer's name and the tab. The space stays as it
  // is; the ampersand is escaped in the XML and decoded again by the parser.
  EXPECT_EQ(v.text, "C:\\Utility\\pu.exe?name=CVX Office&tabid=chromadesk_tab");
  // TearDown does not touch the machine's keys. A utility left behind would break the ticket test
  // that expects no link.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Corvane\\CV Printer Utility");
}

// ---- a printer on a device's connection (the simulated printer)
class TicketDeviceTest : public cvxtest::NetPrinterTest {
 protected:
  static constexpr const char16_t* kPrinter = kNetPrinter;
  // Part of the registry path under which the device's answers are kept: SetUp gives it to the
  // printer, and StoredModel reads below it.
  static constexpr const char16_t* kGuid = u"{5B1E0C2A-7D3F-4A61-9E28-C4B7D0F3A915}";
  std::string DeviceState() const override { return Model("CVX Office 5000"); }
  std::vector<std::string> PackageModules() const override { return {cvxtest::BuildLibDir() + "/cvxstrings.so"}; }
  DWORD ComModel() const override { return COINIT_APARTMENTTHREADED; }
  void SetUp() override {
    // A fatal assertion in a called function only leaves that function. The wrapper ends this
    // SetUp as well, so the steps below do not run on a half-made printer.
    ASSERT_NO_FATAL_FAILURE(NetPrinterTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(cvxtest::PlaceDeviceComponentsInTheSystemDirectory());
    ASSERT_EQ(cvxtest::SetRestrictedUserGuid(printer_, kGuid), DWORD(ERROR_SUCCESS));
    helper_.current = {{"AutoConfiguration", "On"}, {"CVPDLType", "PDL_PCL6"}};
  }
  static std::string Model(const std::string& name) { return "model = " + name + "\n"; }
  // A provider bound to the printer, the core helper published first.
  IPrintOemPrintTicketProvider* Provider() {
    // The caller releases the provider. Binding is the step that asks the device, so the device's
    // state must be in place before this is called.
    IPrintOemPrintTicketProvider* p = nullptr;
    EXPECT_EQ(HCreatePrintTicketProvider(IID_IPrintOemPrintTicketProvider, reinterpret_cast<void**>(&p)), S_OK);
    if (p == nullptr) return nullptr;
    EXPECT_EQ(p->PublishPrintTicketHelperInterface(&helper_), S_OK);
    OEMPTOPTS options = OEMPT_DEFAULT;
    INT count = 0;
    BSTR* names = nullptr;
    EXPECT_EQ(p->BindPrinter(printer_, 1, &options, &count, &names), S_OK);
    return p;
  }
  // The model name the device's last answer stored for the user.
  std::u16string StoredModel() {
    std::u16string key = std::u16string(u"Software\\Corvane\\") + kGuid + u"\\CVBIDIInfo";
    WCHAR text[256] = {};
    DWORD cb = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), u"MODEL_NAME", RRF_RT_REG_SZ, nullptr, text, &cb) !=
        ERROR_SUCCESS)
      return u"<none>";
    return text;
  }
  // The resulting document is thrown away; the call matters for what it does, or does not do, to
  // the stored model.
  void Capabilities(IPrintOemPrintTicketProvider* p) {
    IXMLDOMDocument2* caps = LoadDoc(Document("PrintCapabilities", ""));
    EXPECT_EQ(p->GetPrintCapabilities(nullptr, caps), S_OK);
    caps->Release();
  }

  FakeHelper helper_;
};

// The core converts tickets and builds the capabilities many times through
// one provider: the device is asked when the provider is bound to the
// printer, and every later call reads what that answer stored; a new
// provider asks again.
TEST_F(TicketDeviceTest, TheDeviceIsAskedOncePerProvider) {
  IPrintOemPrintTicketProvider* first = Provider();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(StoredModel(), u"CVX Office 5000");
  // Changed after the bind, so any later question to the device would replace the stored 5000 with
  // 7000 and show up in the check below.
  device_.SetState(Model("CVX Office 7000"));
  for (int i = 0; i < 3; ++i) Capabilities(first);
  std::vector<BYTE> part(6012);
  {
    DEVMODEW pub{};
    pub.dmSize = sizeof pub;
    pub.dmFields = DM_PAPERSIZE;
    pub.dmPaperSize = 1;
    // Building the private part also happens after the change, so it too must leave the stored
    // model as it is.
    PRIVATEDEVMODE* pdm = cvxui::DefaultPrivate(&pub, printer_);
    ASSERT_NE(pdm, nullptr);
    ASSERT_TRUE(cvxui::PackPrivate(pdm, part.data()));
    LocalFree(pdm);
    IXMLDOMDocument2* ticket = LoadDoc(Document("PrintTicket", ""));
    EXPECT_EQ(first->ConvertDevModeToPrintTicket(sizeof pub, &pub, (ULONG)part.size(), part.data(), ticket), S_OK);
    ticket->Release();
  }
  EXPECT_EQ(StoredModel(), u"CVX Office 5000");
  first->Release();
  IPrintOemPrintTicketProvider* second = Provider();
  ASSERT_NE(second, nullptr);
  // The new name proves that the simulated device did change, so the unchanged 5000 above was not
  // just a state that failed to arrive.
  EXPECT_EQ(StoredModel(), u"CVX Office 7000");
  second->Release();
}

// ---- the document object alone
class PTDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }
  FakeHelper helper_;
};

TEST_F(PTDocumentTest, GeneratedPrefixesSkipThoseTheDocumentBinds) {
  // With the head this binds ns0000 and ns0001 and gives "bpe" to a foreign namespace, so the
  // first free generated prefix is ns0002.
  IXMLDOMDocument2* doc =
      LoadDoc(Document("PrintTicket", "", "xmlns:ns0001=\"urn:one\" xmlns:bpe=\"urn:elsewhere\""));
  CCVPTDocument pt;
  ASSERT_TRUE(pt.BAttach(doc, &helper_));
  BSTR q = nullptr;
  // The returned string belongs to the caller and is freed after each check, before the variable
  // is used again.
  ASSERT_EQ(pt.HMakeQualifiedName(pt.PRoot(), u"urn:new", u"Thing", &q), S_OK);
  EXPECT_EQ(std::u16string(q), u"ns0002:Thing");  // ns0000 and ns0001 are bound
  SysFreeString(q);
  ASSERT_EQ(pt.HMakeQualifiedName(pt.PRoot(), CV_PT_NS_BPE, u"X", &q), S_OK);
  EXPECT_EQ(std::u16string(q), u"ns0003:X");  // "bpe" is taken
  SysFreeString(q);
  // The same namespace gets ns0002 back although ns0003 was handed out in between: a declared
  // namespace is looked up before a new prefix is made.
  ASSERT_EQ(pt.HMakeQualifiedName(pt.PRoot(), u"urn:new", u"Again", &q), S_OK);
  EXPECT_EQ(std::u16string(q), u"ns0002:Again");  // declared once
  SysFreeString(q);
  std::vector<CVPTROOTATTRIBUTE> attrs;
  ASSERT_TRUE(pt.BCollectRootAttributes(&attrs));
  bool sawNs0000 = false, sawVersion = false;
  for (auto& a : attrs) {
    // A declaration is listed like any attribute, split at the colon: "xmlns:ns0000" gives the
    // prefix "xmlns" and the local name "ns0000".
    if (std::u16string(a.szLocalName) == u"ns0000") {
      sawNs0000 = true;
      EXPECT_EQ(std::u16string(a.szPrefix), u"xmlns");
      EXPECT_EQ(std::u16string(a.szValue), u"urn:cvx:unidrv:printschema:keywords");
    }
    if (a.fVersion) sawVersion = std::u16string(a.szValue) == u"1";
  }
  EXPECT_TRUE(sawNs0000);
  EXPECT_TRUE(sawVersion);
  // Detached before the document is read and released. The declarations it added stay on the root,
  // as the checks below show.
  pt.VDetach();
  pugi::xml_document parsed;
  ASSERT_TRUE(parsed.load_string(XmlOf(doc).c_str()));
  EXPECT_STREQ(parsed.document_element().attribute("xmlns:ns0002").value(), "urn:new");
  EXPECT_STREQ(parsed.document_element().attribute("xmlns:ns0003").value(), cvx::base::WideToUtf8(CV_PT_NS_BPE).c_str());
  doc->Release();
}

TEST_F(PTDocumentTest, UnboundPrefixesNeverMatchAndFeaturesOfANamespaceGo) {
  // Two prefixes stand for one namespace, so both "b:One" and "c:Two" have to go. "b:NotAFeature"
  // shares the namespace but is an option and stays.
  IXMLDOMDocument2* doc = LoadDoc(Document(
      "PrintTicket",
      "<psf:Feature name=\"zz:Lost\"/><psf:Feature name=\"b:One\"/><psf:Feature name=\"c:Two\"/>"
      "<psf:Option name=\"b:NotAFeature\"/><psf:Feature name=\"k:Kept\"/>",
      "xmlns:b=\"urn:gone\" xmlns:c=\"urn:gone\""));
  CCVPTDocument pt;
  EXPECT_FALSE(pt.BRemoveNamespaceFeatures(u"urn:gone"));  // not attached
  ASSERT_TRUE(pt.BAttach(doc, &helper_));
  IXMLDOMElement* found = nullptr;
  // "zz" is declared nowhere, and asking for an empty namespace must not match it. S_FALSE is a
  // success code, so a caller that tests only for failure would miss that nothing was found.
  EXPECT_EQ(pt.HFindFeature(nullptr, u"", u"Lost", &found), S_FALSE);
  EXPECT_EQ(found, nullptr);
  EXPECT_TRUE(pt.BRemoveNamespaceFeatures(u"urn:gone"));
  pt.VDetach();
  pugi::xml_document parsed;
  ASSERT_TRUE(parsed.load_string(XmlOf(doc).c_str()));
  std::vector<std::string> names;
  // The raw names are compared here, in document order, because an unbound prefix could not be
  // resolved.
  for (pugi::xml_node c : parsed.document_element().children()) names.push_back(c.attribute("name").value());
  EXPECT_EQ(names, (std::vector<std::string>{"zz:Lost", "b:NotAFeature", "k:Kept"}));
  BSTR local = nullptr;
  // A static call that needs no attached document. Text without a colon is returned whole.
  for (auto [q, l] : {std::pair{u"psk:PageMediaSize", u"PageMediaSize"}, std::pair{u"Letter", u"Letter"}}) {
    ASSERT_EQ(CCVPTDocument::HGetLocalName(q, &local), S_OK);
    EXPECT_EQ(std::u16string(local), l);
    SysFreeString(local);
  }
  doc->Release();
}

// ---- the custom media list
TEST(CustomMediaList, ReadsTheFirstFortyWithTheirQuality) {
  // Clears what another test may have left, since the list is read from the current user's key.
  RegDeleteTreeW(HKEY_CURRENT_USER, CV_CUSTOM_MEDIA_KEY);
  CCVCustomMediaList list;
  // Starts at a value that is not expected, so the zero below must have been written by the call.
  DWORD c = 99;
  EXPECT_TRUE(list.BLoad());  // no key: an empty list
  EXPECT_TRUE(list.BGetCount(&c));
  EXPECT_EQ(c, 0u);
  EXPECT_FALSE(list.BGetCount(nullptr));
  const struct {
    const char16_t* quality;  // null: no value
    // The words are matched without regard to case, as "best" and "MAXDPI" show. A missing value
    // gives code 0, the same as "Draft"; only the empty text tells them apart.
    DWORD code;
  } qualities[] = {{u"Normal", 2}, {u"best", 1}, {u"MAXDPI", 5}, {u"Draft", 0}, {nullptr, 0}};
  for (int i = 0; i < 45; ++i) {
    WCHAR sub[64];
    // Two digits keep the order of the names equal to that of the numbers, m09 before m10. The
    // checks by index below rely on it.
    wsprintfW(sub, u"%s\\m%.2d", CV_CUSTOM_MEDIA_KEY, i);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    WCHAR name[32];
    wsprintfW(name, u"Media %d", i);
    RegSetValueExW(key, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), DWORD((lstrlenW(name) + 1) * 2));
    // The fifth entry and those from 5 on get no Quality value.
    if (i < 5 && qualities[i].quality != nullptr)
      RegSetValueExW(key, u"Quality", 0, REG_SZ, reinterpret_cast<const BYTE*>(qualities[i].quality),
                     DWORD((lstrlenW(qualities[i].quality) + 1) * 2));
    RegCloseKey(key);
  }
  // The same object is loaded again, so the new entries must show up after the earlier empty
  // result.
  ASSERT_TRUE(list.BLoad());
  ASSERT_TRUE(list.BGetCount(&c));
  // Five of the 45 keys are beyond the limit and are left out without making the load fail.
  EXPECT_EQ(c, 40u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(list.At(i).dwQuality, qualities[i].code) << i;
    EXPECT_EQ(std::u16string(list.At(i).pszQuality), qualities[i].quality ? qualities[i].quality : u"") << i;
  }
  WCHAR sz[32];
  EXPECT_TRUE(list.BGetName(0, sz, 32));
  EXPECT_EQ(std::u16string(sz), u"Media 0");
  // "Media 0" has seven characters and needs eight places with its terminator, so a buffer of
  // seven is refused.
  EXPECT_FALSE(list.BGetName(0, sz, 7));  // does not fit
  // Index 40 is one past the last entry, 39, although the registry holds more keys.
  EXPECT_FALSE(list.BGetName(40, sz, 32));
  RegDeleteTreeW(HKEY_CURRENT_USER, CV_CUSTOM_MEDIA_KEY);
}

}  // namespace
