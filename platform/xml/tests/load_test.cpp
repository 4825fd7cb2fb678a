// Loading: files and streams, the limits, and refused documents that leave
// the document as it was.
#include "platform/com/stream.h"
#include "platform/xml/tests/xml_test_support.h"

namespace {

// Loads documents from files, a stream and strings, and checks that a refused one leaves the
// earlier tree in place. SetUp loads a known tree, LoadFile runs one load and gathers its result
// and parse error, and ExpectUnchanged looks for the known tree again. A successful load replaces
// that tree, so within a test ExpectUnchanged can be called only before the first one.
class Load : public XmlTest {
 protected:
  void SetUp() override {
    XmlTest::SetUp();
    NewDocument(&doc_);
    LoadText(doc_.get(), u"<previous><kept/></previous>");
  }
  void TearDown() override {
    doc_.Reset();
    XmlTest::TearDown();
  }
  // Loads a file; answers the result and the parse error's code and reason.
  HRESULT LoadFile(const std::u16string& path, LONG* code, std::string* reason) {
    // Starts as true so that a refused load has to write false itself; the check below ties the
    // flag to the result in both directions.
    VARIANT_BOOL ok = VARIANT_TRUE;
    Bstr p(path.c_str());
    HRESULT hr = doc_->load(TextVariant(p), &ok);
    EXPECT_EQ(ok, SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE);
    Ptr<IXMLDOMParseError> error;
    EXPECT_EQ(doc_->get_parseError(&error), S_OK);
    Bstr why;
    // Read after good loads as well: callers expect code 0 then, and the same value as the HRESULT
    // after a refusal.
    error->get_errorCode(code);
    error->get_reason(&why);
    *reason = why.utf8();
    return hr;
  }
  // The document still holds what the set-up loaded.
  void ExpectUnchanged() {
    Ptr<IXMLDOMElement> root;
    ASSERT_EQ(doc_->get_documentElement(&root), S_OK);
    EXPECT_EQ(NameOf(root.get()), "previous");
    Ptr<IXMLDOMNode> kept;
    EXPECT_EQ(doc_->selectSingleNode(Bstr(u"/previous/kept"), &kept), S_OK);
  }
  Ptr<IXMLDOMDocument2> doc_;
};

TEST_F(Load, FileInEachEncodingServed) {
  // The accented letter stands in an attribute and in text, as two UTF-8 bytes. The two character
  // references, one hexadecimal and one decimal, give A and B, so the text of b ends in "AB".
  const std::string body = "<a t=\"\xC3\xA9\"><b>caf\xC3\xA9 &amp; &#x41;&#66;</b></a>";
  std::string utf16;
  std::u16string wide = cvx::base::Utf8ToWide(body);
  utf16 = "\xFF\xFE";
  // Low byte first, to match the byte order mark above: U+00E9 becomes E9 00.
  for (char16_t c : wide) utf16 += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain.xml", body},
      {"bom.xml", "\xEF\xBB\xBF" + body},
      {"utf16.xml", utf16},
      {"latin1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a t=\"\xE9\"><b>caf\xE9 &amp; AB</b></a>"},
  };
  for (const Case& c : cases) {
    // Not zero to begin with, so the check for 0 shows that the load really reported success.
    LONG code = -1;
    std::string reason;
    ASSERT_EQ(LoadFile(WriteFile(c.name, c.bytes), &code, &reason), S_OK) << c.name << ": " << reason;
    EXPECT_EQ(code, 0);
    Ptr<IXMLDOMNode> b;
    // The predicate finds b only if the attribute value was decoded properly; the text check after
    // it does the same for element content.
    ASSERT_EQ(doc_->selectSingleNode(Bstr(u"a[@t = '\u00E9']/b"), &b), S_OK) << c.name;
    EXPECT_EQ(TextOf(b.get()), "caf\xC3\xA9 & AB") << c.name;
  }
}

TEST_F(Load, RefusedFilesLeaveTheDocumentAsItWas) {
  std::string deep;
  // The tags balance, so nothing but the depth can be at fault.
  for (int i = 0; i < 10000; ++i) deep += "<d>";
  for (int i = 0; i < 10000; ++i) deep += "</d>";
  std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
  for (int i = 1; i <= 9; ++i) {
    bomb += " <!ENTITY lol" + std::to_string(i) + " \"";
    // Each entity is ten references to the one before; for i = 1 the number is left out, which
    // names the base entity lol. Expanded, lol9 would be 10^9 copies of a three-letter word. The
    // expected error is about the document type itself, so no expansion is needed to refuse it.
    for (int k = 0; k < 10; ++k) bomb += "&lol" + (i > 1 ? std::to_string(i - 1) : std::string()) + ";";
    bomb += "\">\n";
  }
  bomb += "]>\n<lolz>&lol9;</lolz>";
  const std::string helper = "<device><software><component><name>Tobrin</name></component></software></device>";
  struct Case {
    const char* name;
    std::string bytes;
    HRESULT code;
    const char* reasonHas;
  } cases[] = {
      {"truncated.xml", helper.substr(0, helper.size() / 2), XMLDOM_E_NOTWELLFORMED, "line 1"},
      {"bomb.xml", bomb, XMLDOM_E_DTDPROHIBITED, "document type"},
      {"deep.xml", deep, XMLDOM_E_TOODEEP, "deeper than 256"},
      {"external.xml", "<!DOCTYPE a SYSTEM \"http://example.invalid/a.dtd\"><a>&ext;</a>", XMLDOM_E_DTDPROHIBITED,
       "document type"},
      {"undefined.xml", "<a>&lol9;</a>", XMLDOM_E_NOTWELLFORMED, "undefined entity 'lol9'"},
      {"mismatch.xml", "<a><b></a></b>", XMLDOM_E_NOTWELLFORMED, "line 1"},
      {"tworoots.xml", "<a/><b/>", XMLDOM_E_NOTWELLFORMED, "more than one document element"},
      {"textoutside.xml", "<a/>text", XMLDOM_E_NOTWELLFORMED, "outside the document element"},
      {"twice.xml", "<a x=\"1\" x=\"2\"/>", XMLDOM_E_NOTWELLFORMED, "'x' given twice"},
      {"empty.xml", "", XMLDOM_E_NOTWELLFORMED, ""},
      {"quote.xml", "<a x=\"1/>", XMLDOM_E_NOTWELLFORMED, ""},
      {"ampersand.xml", "<a>fish & chips</a>", XMLDOM_E_NOTWELLFORMED, "'&'"},
      {"inattribute.xml", "<a x=\"&lol9;\"/>", XMLDOM_E_NOTWELLFORMED, "undefined entity 'lol9'"},
      {"nul.xml", "<a>&#0;</a>", XMLDOM_E_NOTWELLFORMED, "'&'"},
      {"surrogate.xml", "<a>&#xD800;</a>", XMLDOM_E_NOTWELLFORMED, "'&'"},
      {"beyond.xml", "<a x='&#x110000;'/>", XMLDOM_E_NOTWELLFORMED, "'&'"},
  };
  for (const Case& c : cases) {
    LONG code = 0;
    std::string reason;
    EXPECT_EQ(LoadFile(WriteFile(c.name, c.bytes), &code, &reason), c.code) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << c.name << ": " << reason;
    EXPECT_FALSE(reason.empty()) << c.name;
    // Checked after each row. No row loads successfully, so the tree from SetUp must last through
    // the whole table.
    ExpectUnchanged();
  }

  // 256 levels are within the limit.
  std::string limit;
  // Exactly at the limit, the other side of the boundary from deep.xml. It comes last because its
  // success replaces the tree that ExpectUnchanged looks for.
  for (int i = 0; i < XMLDOM_MAX_DEPTH; ++i) limit += "<d>";
  for (int i = 0; i < XMLDOM_MAX_DEPTH; ++i) limit += "</d>";
  LONG code = -1;
  std::string reason;
  EXPECT_EQ(LoadFile(WriteFile("limit.xml", limit), &code, &reason), S_OK) << reason;
}

TEST_F(Load, MissingUnreadableAndOversizedFiles) {
  LONG code = 0;
  std::string reason;
  const std::u16string missing = cvx::base::Utf8ToWide(dir_ + "/none.xml");
  EXPECT_EQ(LoadFile(missing, &code, &reason), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(code, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_NE(reason.find("does not exist"), std::string::npos) << reason;
  ExpectUnchanged();

  const std::u16string good = WriteFile("good.xml", "<a/>");
  // The file exists and is well formed, so the failure can come only from the injected read error.
  cvx::testing::InjectFailure("ReadFile", ERROR_READ_FAULT);
  EXPECT_EQ(LoadFile(good, &code, &reason), HRESULT_FROM_WIN32(ERROR_READ_FAULT));
  EXPECT_NE(reason.find("cannot be read"), std::string::npos) << reason;
  ExpectUnchanged();

  // Refused by its size, before anything is read.
  const std::u16string huge = WriteFile("huge.xml", "<a>");
  // One byte past the limit. The content is not well formed either, so getting the size error
  // shows that the size is judged first.
  std::filesystem::resize_file(cvx::base::WideToUtf8(huge), XMLDOM_MAX_DOCUMENT_BYTES + 1);
  EXPECT_EQ(LoadFile(huge, &code, &reason), XMLDOM_E_TOOLARGE);
  ExpectUnchanged();
}

TEST_F(Load, FromAStreamAndAfterAFailure) {
  Ptr<IStream> stream;
  // TRUE lets the stream free its memory when the last reference goes.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  const char text[] = "<s><t>streamed</t></s>";
  // One less than the array, to keep the string's closing zero out of the document.
  ASSERT_EQ(stream->Write(text, sizeof text - 1, nullptr), S_OK);
  LARGE_INTEGER zero{};
  // Writing leaves the position at the end; without the rewind the load would start behind the
  // text.
  ASSERT_EQ(stream->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);

  // A refused text first: the parse error tells why, the next good load clears it.
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_EQ(doc_->loadXML(Bstr(u"<s>"), &ok), XMLDOM_E_NOTWELLFORMED);
  EXPECT_EQ(ok, VARIANT_FALSE);
  ExpectUnchanged();

  ASSERT_EQ(doc_->load(UnknownVariant(stream.get()), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  Ptr<IXMLDOMNode> t;
  ASSERT_EQ(doc_->selectSingleNode(Bstr(u"/s/t"), &t), S_OK);
  EXPECT_EQ(TextOf(t.get()), "streamed");
  Ptr<IXMLDOMParseError> error;
  ASSERT_EQ(doc_->get_parseError(&error), S_OK);
  LONG code = -1;
  error->get_errorCode(&code);
  EXPECT_EQ(code, 0);
}

}  // namespace
