// The factory quick set's name and the new-name prompt in the built-in UI
// languages other than English (which is with the English texts): a set
// stored under any of these names is recognised in every language.
#include "platform/base/resource_table.h"
using namespace cvx::rc;

// Registers two strings for each language in a local table: a loop hands every row to the resource
// collector under that row's language, so the row list alone decides which languages this table
// covers. The ids are written once, in the loop, while the rows hold only a language and its two
// texts. Adding a language therefore takes one new row and no other change.
CVX_RESOURCE_TABLE(QuickSetNamesByLanguage, rc) {
  // Rows are filled by position, and both texts have the same type, so swapping them compiles
  // without complaint and puts each text under the other's id. A row that leaves out its last text
  // also compiles and holds a null pointer there.
  struct Names {
    // A full language id, with the primary language in the low 10 bits and the sublanguage above
    // them. The sublanguage matters: 0x0804 and 0x0404 share primary language 0x04 and differ only
    // in sublanguage, 2 against 1, which keeps the Simplified and Traditional Chinese rows apart.
    LANGID language;
    // Points to a string literal, which lives as long as the module, so the row owns nothing and
    // needs no cleanup.
    const char16_t* factory;
    const char16_t* prompt;
  };
  static const Names kNames[] = {
      {0x0401, u"\u0627\u0644\u0625\u0639\u062F\u0627\u062F\u0627\u062A \u0627\u0644\u0627\u0641\u062A\u0631\u0627\u0636\u064A\u0629",
       u"\u0627\u0643\u062A\u0628 \u0627\u0633\u0645\u064B\u0627 \u062C\u062F\u064A\u062F\u064B\u0627 \u0647\u0646\u0627"},  // Arabic
      {0x0405, u"V\u00FDchoz\u00ED nastaven\u00ED", u"Zadejte nov\u00FD n\u00E1zev sady"},                      // Czech
      {0x0804, u"\u51FA\u5382\u9ED8\u8BA4\u8BBE\u7F6E", u"\u5728\u6B64\u952E\u5165\u65B0\u540D\u79F0"},          // Chinese (Simplified)
      {0x0404, u"\u539F\u5EE0\u9810\u8A2D\u503C", u"\u5728\u6B64\u8F38\u5165\u65B0\u540D\u7A31"},                // Chinese (Traditional)
      {0x0406, u"Fabriksindstillinger", u"Skriv et nyt navn her"},                                              // Danish
      {0x1C07, u"Werkseinstellungen", u"Neuen Namen hier eingeben"},                                             // German
      {0x0C0A, u"Valores predeterminados", u"Escriba aqu\u00ED un nombre nuevo"},                                // Spanish
      {0x040C, u"Param\u00E8tres par d\u00E9faut", u"Tapez un nouveau nom ici"},                                 // French
      {0x040D, u"\u05D1\u05E8\u05D9\u05E8\u05D5\u05EA \u05DE\u05D7\u05D3\u05DC \u05E9\u05DC \u05D4\u05D9\u05E6\u05E8\u05DF",
       u"\u05D4\u05E7\u05DC\u05D3 \u05E9\u05DD \u05D7\u05D3\u05E9 \u05DB\u05D0\u05DF"},                          // Hebrew
      {0x0410, u"Impostazioni predefinite", u"Digitare qui un nuovo nome"},                                      // Italian
      {0x0411, u"\u5DE5\u5834\u51FA\u8377\u6642\u306E\u8A2D\u5B9A", u"\u3053\u3053\u306B\u65B0\u3057\u3044\u540D\u524D\u3092\u5165\u529B"},  // Japanese
      {0x0412, u"\uCD9C\uACE0 \uC2DC \uAE30\uBCF8\uAC12", u"\uC5EC\uAE30\uC5D0 \uC0C8 \uC774\uB984 \uC785\uB825"},  // Korean
      {0x040E, u"Gy\u00E1ri alap\u00E9rt\u00E9kek", u"\u00CDrjon be ide egy \u00FAj nevet"},                     // Hungarian
      {0x0413, u"Fabrieksinstellingen", u"Typ hier een nieuwe naam"},                                            // Dutch
      {0x0414, u"Fabrikkinnstillinger", u"Skriv inn et nytt navn her"},                                          // Norwegian
      {0x0415, u"Ustawienia fabryczne", u"Wpisz tutaj now\u0105 nazw\u0119"},                                    // Polish
      {0x0416, u"Padr\u00F5es de f\u00E1brica", u"Digite um novo nome aqui"},                                    // Portuguese (Brazil)
      {0x0419, u"\u0417\u0430\u0432\u043E\u0434\u0441\u043A\u0438\u0435 \u043D\u0430\u0441\u0442\u0440\u043E\u0439\u043A\u0438",
       u"\u0412\u0432\u0435\u0434\u0438\u0442\u0435 \u043D\u043E\u0432\u043E\u0435 \u0438\u043C\u044F"},        // Russian
      {0x040B, u"Tehdasasetukset", u"Kirjoita uusi nimi t\u00E4h\u00E4n"},                                       // Finnish
      {0x041D, u"Fabriksinst\u00E4llningar", u"Skriv ett nytt namn h\u00E4r"},                                   // Swedish
      {0x041E, u"\u0E04\u0E48\u0E32\u0E40\u0E23\u0E34\u0E48\u0E21\u0E15\u0E49\u0E19", u"\u0E1E\u0E34\u0E21\u0E1E\u0E4C\u0E0A\u0E37\u0E48\u0E2D\u0E43\u0E2B\u0E21\u0E48"},  // Thai
      {0x041F, u"Fabrika Varsay\u0131lanlar\u0131", u"Yeni ad\u0131 buraya yaz\u0131n"},                        // Turkish
      {0x0408, u"\u0395\u03C1\u03B3\u03BF\u03C3\u03C4\u03B1\u03C3\u03B9\u03B1\u03BA\u03AD\u03C2 \u03C1\u03C5\u03B8\u03BC\u03AF\u03C3\u03B5\u03B9\u03C2",
       u"\u03A0\u03BB\u03B7\u03BA\u03C4\u03C1\u03BF\u03BB\u03BF\u03B3\u03AE\u03C3\u03C4\u03B5 \u03BD\u03AD\u03BF \u03CC\u03BD\u03BF\u03BC\u03B1"},  // Greek
      {0x041B, u"V\u00FDrobn\u00E9 nastavenia", u"Sem zadajte nov\u00FD n\u00E1zov"},                           // Slovak
  };
  // Each row becomes one call with two entries. The Danish row, for example, registers
  // "Fabriksindstillinger" as 5997 and "Skriv et nyt navn her" as 3043, both under 0x0406. The
  // pairing of id and member is fixed here.
  for (const Names& n : kNames) rc.Strings(n.language, {{5997, n.factory}, {3043, n.prompt}});
}
