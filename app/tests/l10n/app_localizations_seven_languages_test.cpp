// The Portuguese, French, Japanese, German, Russian, Italian and Catalan tables.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/app_localizations_languages.h"
#include "app/l10n/locale_resolution.h"

namespace vellora {
namespace {

// One row per language table. `forEachTable` hands the row to the check together with the table
// built from it, so a language's exceptions are kept here as data and the test bodies need no
// branches on the locale.
struct LanguageCase {
  // Passed to the lookup as the bare language code, and expected back unchanged from
  // `localeName()`.
  std::string_view locale;
  std::string_view className;
  // The plain keys whose text is the English one, character for character.
  std::set<std::string_view> asEnglish;
  // Whether texts ending in "..." in English end so here too (otherwise in "…").
  bool keepsThreeFullStops = false;
};

// The `asEnglish` lists are exact, not just permitted exceptions: a key must leave its list once
// its text differs from the English one, and must join it once the two agree. Russian `ok` is
// absent because its text is written with the Cyrillic letters U+041E U+041A, which look like "OK"
// but are other characters. Catalan is the one row that sets the last field; the others take its
// default, false.
const LanguageCase kLanguages[] = {
    {"de", "AppLocalizationsDe",
     {"debug", "system", "status", "annotationText", "annotationLink", "annotationPolygon", "annotation3D", "ok", "name",
      "feedback", "feedbackUsername", "app", "themeSystem", "editPara", "editLink", "feedbackNameLabel",
      "exportImagesFormat"}},
    {"fr", "AppLocalizationsFr",
     {"page", "pages", "signatures", "annotationNote", "annotationSignature", "annotationRectangle", "annotation3D", "ok",
      "app", "appMenu", "services", "editImage", "windowZoom", "exportImagesFormat"}},
    {"it", "AppLocalizationsIt",
     {"file", "debug", "home", "password", "annotationLink", "annotationPopup", "annotation3D", "ok", "feedback", "app",
      "appMenu", "zoom100", "editLink", "windowZoom", "debugCrash"}},
    {"pt", "AppLocalizationsPt", {"annotationOval", "annotation3D", "ok", "app", "appMenu", "zoom100", "windowZoom"}},
    {"ru", "AppLocalizationsRu", {"annotation3D", "app"}},
    {"ja", "AppLocalizationsJa", {"annotation3D", "ok", "app"}},
    {"ca", "AppLocalizationsCa",
     {"recents", "color", "signatures", "annotationText", "annotationRectangle", "annotationOval", "annotation3D", "app",
      "editPara", "windowZoom", "exportImagesFormat"},
     true},
};

// Builds the table for a bare language code. A missing table is recorded as a failure but still
// returned as null, so callers have to test the pointer before using it.
std::unique_ptr<AppLocalizations> tableOf(std::string_view locale) {
  auto table = lookupAppLocalizations(Locale(std::string(locale)));
  // An ASSERT cannot stand here: on failure it executes a plain `return;`, which does not compile
  // in a function that returns a value.
  EXPECT_TRUE(table) << locale;
  return table;
}

// Runs the check once per row of `kLanguages`, in order. A language without a table is reported by
// `tableOf` and skipped, and the remaining languages are still checked. Each table is destroyed
// before the next is built, so a check must not keep a reference to it.
void forEachTable(const std::function<void(const LanguageCase&, const AppLocalizations&)>& check) {
  for (const auto& language : kLanguages) {
    // Adds the locale to the failures reported during this pass of the loop, which is why the
    // checks themselves print only the key.
    SCOPED_TRACE(language.locale);
    auto table = tableOf(language.locale);
    if (table) check(language, *table);
  }
}

// Compares bytes, so the one character "…" counts as three in UTF-8. The size test has to come
// first: with a text shorter than the tail, the unsigned subtraction would wrap round and `substr`
// would throw. An empty tail matches any text.
bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Looks up each language twice, bare and with "CH" added, and expects the same table both times.
// The added "CH" must not show in the name: the lookup for "de" with "CH" still answers "de".
TEST(SevenLanguageTables, AreCreatedForTheirLanguageCode) {
  for (const auto& language : kLanguages) {
    for (const Locale& locale : {Locale(std::string(language.locale)), Locale(std::string(language.locale), "", "CH")}) {
      auto table = lookupAppLocalizations(locale);
      // Ends the whole test at the first missing table, because the lines below dereference it.
      ASSERT_TRUE(table) << language.locale;
      EXPECT_EQ(table->localeName(), language.locale);
      EXPECT_EQ(table->className(), language.className);
    }
  }
}

// Walks the plain keys of each table to check their form, and collects the keys whose text equals
// the English one. The collected set is compared with the row's list only after the loop, so a
// single failure shows both complete sets.
TEST(SevenLanguageTables, AnswerEveryKeyThemselvesAndDifferFromEnglishWhereTheyShould) {
  AppLocalizationsEn en;
  forEachTable([&](const LanguageCase& language, const AppLocalizations& t) {
    const AppLocalizations* table = &t;
    std::set<std::string_view> sameAsEnglish;
    for (const auto& key : AppLocalizations::plainKeys()) {
      // `accessor` is a pointer to a member function. The call through it is dispatched virtually,
      // so `t` answers with its own language's text and `en` below with the English one. The
      // parentheses are needed because a call binds more tightly than `.*`.
      std::string_view text = (t.*key.accessor)();
      // A text can be reached by its key's name or through its accessor, and the two routes must
      // agree. The tests below that fetch texts with `plain` rely on this.
      EXPECT_EQ(table->getString(key.name), text) << key.name;
      EXPECT_FALSE(text.empty()) << key.name;
      EXPECT_EQ(text.find('\n'), std::string_view::npos) << key.name;
      EXPECT_NE(text.front(), ' ') << key.name;
      EXPECT_NE(text.back(), ' ') << key.name;
      // The generator rejects placeholders it does not know but copies other braces, such as "{
      // not one }", into the text as they stand. This check keeps an opening brace from reaching a
      // plain text by that way.
      EXPECT_EQ(text.find('{'), std::string_view::npos) << key.name;
      if (text == (en.*key.accessor)()) sameAsEnglish.insert(key.name);
    }
    // Equality of sets works in both directions: it fails for an untranslated key missing from the
    // list, and also for a listed key that has been translated since.
    EXPECT_EQ(sameAsEnglish, language.asEnglish);
    // no message reads as the English one
    EXPECT_NE(table->feedbackSending(5), en.feedbackSending(5));
    // Both sides get the same argument, so a difference can only come from the words around it.
    // The same goes for the calls that follow.
    EXPECT_NE(table->feedbackSentBody("a@b.c"), en.feedbackSentBody("a@b.c"));
    EXPECT_NE(table->exportImagesAllPages(2), en.exportImagesAllPages(2));
    EXPECT_NE(table->exportImagesCurrentPage(2), en.exportImagesCurrentPage(2));
    EXPECT_NE(table->exportImagesSelectedPages(2), en.exportImagesSelectedPages(2));
    EXPECT_NE(table->exportImagesProgress(1, 2), en.exportImagesProgress(1, 2));
    EXPECT_NE(table->organizerDeletePages(2), en.organizerDeletePages(2));
    EXPECT_NE(table->savePromptTitle("x"), en.savePromptTitle("x"));
    EXPECT_NE(table->theFileIsLocked("x"), en.theFileIsLocked("x"));
    EXPECT_NE(table->saveFailedTitle("x"), en.saveFailedTitle("x"));
  });
}

// Looks at the end of each plain text in relation to the end of the English one. Three cases
// matter: English ends in three full stops, English ends in the single character "…", or English
// ends in neither.
TEST(SevenLanguageTables, EndWithAnEllipsisWhereEnglishHasThreeFullStops) {
  AppLocalizationsEn en;
  forEachTable([&](const LanguageCase& language, const AppLocalizations& table) {
    for (const auto& key : AppLocalizations::plainKeys()) {
      std::string_view english = (en.*key.accessor)();
      std::string_view text = (table.*key.accessor)();
      // The two export keys keep three full stops in all seven languages, and Catalan keeps them
      // for its other keys too. So German has "Als Bilder exportieren..." for `exportImages` but
      // "Sichern unter…" for `saveAs`, while Catalan has "Anomena i desa...".
      bool keep = language.keepsThreeFullStops || key.name == "exportImages" || key.name == "exportImagesExport";
      if (endsWith(english, "...")) {
        EXPECT_TRUE(endsWith(text, keep ? "..." : "\u2026")) << key.name << ": " << text;
        // A text ending in a space and "…" would pass the line above, so the space is ruled out
        // separately. This concerns plain keys only: the German `feedbackSending` message does put
        // a space before its "…".
        EXPECT_FALSE(endsWith(text, " \u2026")) << key.name << ": " << text;
      } else {
        // Catches three full stops in a translation whose English text does not end in them,
        // including the case where English already has "…".
        EXPECT_FALSE(endsWith(text, "...")) << key.name << ": " << text;
      }
      // Here `keep` plays no part: where English itself has "…", Catalan must have it as well, in
      // spite of its three full stops elsewhere.
      if (endsWith(english, "\u2026")) {
        EXPECT_TRUE(endsWith(text, "\u2026")) << key.name << ": " << text;
      }
    }
  });
}

// Takes the support address out of the English text instead of spelling it out, so the test holds
// for whatever address the build was given. The translations may place the address anywhere in
// their sentence.
TEST(SevenLanguageTables, NameTheSupportAddressOfTheBuild) {
  AppLocalizationsEn en;
  std::string_view english = en.feedbackSendFailed();
  std::string_view address = english.substr(english.rfind(' ') + 1);
  address.remove_suffix(1);
  // If the English sentence is reworded so that the address no longer comes last, the test stops
  // here instead of searching the other tables for some unrelated word.
  ASSERT_NE(address.find('@'), std::string_view::npos);
  forEachTable([&](const LanguageCase&, const AppLocalizations& table) {
    EXPECT_NE(table.feedbackSendFailed().find(address), std::string_view::npos);
  });
}

// One expected text. The text is given as a function of the table, so that plain keys and messages
// with arguments can share the same list type and the same loop in `expectTexts`.
struct TextCase {
  std::string_view locale;
  // Returns an owned string, so the result does not depend on the table's storage.
  std::function<std::string(const AppLocalizations&)> text;
  std::string_view expected;
  // Only the text's beginning is compared.
  bool opening = false;
};

// Makes the getter for a plain key. The lambda keeps a view of the key, not a copy of its
// characters, so the key must outlive it; the string literals passed in the cases below do.
std::function<std::string(const AppLocalizations&)> plain(std::string_view key) {
  return [key](const AppLocalizations& table) { return std::string(table.getString(key)); };
}


// Builds a table for each case, so the cases do not influence one another and may come in any
// order. A wrong text is reported and the loop goes on, but a missing table ends the loop, as
// there is nothing to call.
void expectTexts(std::span<const TextCase> cases) {
  for (const auto& c : cases) {
    auto table = tableOf(c.locale);
    ASSERT_TRUE(table);
    std::string text = c.text(*table);
    // Cuts the text to the length of the expected opening, counted in bytes. With "Vellora " only
    // the first 8 bytes are compared. A text shorter than the opening is left whole by `substr`
    // and then fails the comparison.
    if (c.opening) text = text.substr(0, c.expected.size());
    EXPECT_EQ(text, c.expected) << c.locale;
  }
}

// Pins chosen texts of each language character for character. The tests above would accept any
// wording that differs from English, so this is what notices a changed term.
TEST(SevenLanguageTables, WriteTheirTelltaleTextsExactly) {
  // The escapes make look-alike characters visible, and the choice between them is part of what is
  // checked: French has a straight apostrophe in `moreTools` but U+2019 in `rate`. Portuguese
  // expects "Guardar" for `save` and "Salvar e Imprimir" for `printSavePromptSave`, so a change to
  // either wording has to be made here too. Rows ending in `true` compare only the beginning of a
  // longer text.
  const TextCase cases[] = {
      {"de", plain("file"), "Datei"},
      {"de", plain("view"), "Ansicht"},
      {"de", plain("editPDF"), "PDF bearbeiten"},
      {"de", plain("go"), "Gehe zu"},
      {"de", plain("window"), "Fenster"},
      {"de", plain("help"), "Hilfe"},
      {"de", plain("save"), "Sichern"},
      {"de", plain("saveAs"), "Sichern unter\u2026"},
      {"de", plain("forExample"), "z. B."},
      {"de", plain("feedbackSentTitle"), "Danke \u2013 Ihre Nachricht ist angekommen"},
      {"de", plain("exportImages"), "Als Bilder exportieren..."},
      {"de", plain("feedbackNameLabel"), "Name (optional)"},
      {"de", plain("printSavePromptDesc"), "Vellora druckt die gesicherte Datei.", true},
      {"de", plain("organizerSavePromptDesc"), "Vellora ", true},
      {"fr", plain("file"), "Fichier"},
      {"fr", plain("view"), "Affichage"},
      {"fr", plain("editPDF"), "Modifier le PDF"},
      {"fr", plain("go"), "Aller"},
      {"fr", plain("window"), "Fen\u00eatre"},
      {"fr", plain("help"), "Aide"},
      {"fr", plain("moreTools"), "Plus d'outils\u2026"},
      {"fr", plain("rate"), "Noter sur l\u2019App Store\u2026"},
      {"fr", plain("exportImages"), "Exporter en images..."},
      {"fr", plain("zoom100"), "Zoom 100 %"},
      {"fr", plain("printSavePromptDesc"), "Vellora ", true},
      {"fr", plain("organizerSavePromptDesc"), "Vellora ", true},
      {"it", plain("file"), "File"},
      {"it", plain("view"), "Vista"},
      {"it", plain("editPDF"), "Modifica PDF"},
      {"it", plain("go"), "Vai"},
      {"it", plain("window"), "Finestra"},
      {"it", plain("help"), "Aiuto"},
      {"it", plain("exportImagesExport"), "Esporta..."},
      {"it", plain("printSavePromptDesc"), "Vellora stampa il file salvato", true},
      {"it", plain("organizerSavePromptDesc"), "Vellora ", true},
      {"pt", plain("file"), "Ficheiro"},
      {"pt", plain("view"), "Ver"},
      {"pt", plain("editPDF"), "Editar PDF"},
      {"pt", plain("go"), "Ir"},
      {"pt", plain("window"), "Janela"},
      {"pt", plain("help"), "Ajuda"},
      {"pt", plain("save"), "Guardar"},
      {"pt", plain("saveAs"), "Guardar como\u2026"},
      {"pt", plain("password"), "Palavra-passe"},
      {"pt", plain("annotationScreen"), "Ecr\u00e3"},
      {"pt", plain("saving"), "A guardar\u2026"},
      {"pt", plain("printSavePromptSave"), "Salvar e Imprimir"},
      {"pt", plain("printSavePromptTitle"), "Salvar as altera\u00e7\u00f5es antes de imprimir?"},
      {"pt", plain("feedbackAttachScreenshot"), "Captura de tela desta janela"},
      {"pt", plain("exportImages"), "Exportar como Imagens..."},
      {"pt", plain("printSavePromptDesc"), "O Vellora imprime o arquivo salvo", true},
      {"pt", plain("organizerSavePromptDesc"), "O Vellora obt\u00e9m estas p\u00e1ginas", true},
      {"ru", plain("file"), "\u0424\u0430\u0439\u043b"},
      {"ru", plain("view"), "\u0412\u0438\u0434"},
      {"ru", plain("go"), "\u041f\u0435\u0440\u0435\u0445\u043e\u0434"},
      {"ru", plain("help"), "\u0421\u043f\u0440\u0430\u0432\u043a\u0430"},
      {"ru", plain("ok"), "\u041e\u041a"},
      {"ru", plain("feedbackSentTitle"), "\u0421\u043f\u0430\u0441\u0438\u0431\u043e \u2014 \u0441\u043e\u043e\u0431\u0449\u0435\u043d\u0438\u0435 \u043f\u043e\u043b\u0443\u0447\u0435\u043d\u043e"},
      {"ru", plain("printSavePromptDesc"), "Vellora \u043f\u0435\u0447\u0430\u0442\u0430\u0435\u0442 \u0441\u043e\u0445\u0440\u0430\u043d\u0451\u043d\u043d\u044b\u0439 \u0444\u0430\u0439\u043b", true},
      {"ru", plain("organizerSavePromptDesc"), "Vellora ", true},
      {"ja", plain("file"), "\u30d5\u30a1\u30a4\u30eb"},
      {"ja", plain("window"), "\u30a6\u30a4\u30f3\u30c9\u30a6"},
      {"ja", plain("forExample"), "\u4f8b:"},
      {"ja", plain("exportImagesRangeHint"), "\u4f8b: 1-3, 8"},
      {"ja", plain("feedbackNameLabel"), "\u304a\u540d\u524d\uff08\u4efb\u610f\uff09"},
      {"ja", plain("printSavePromptTitle"), "\u30d7\u30ea\u30f3\u30c8\u3059\u308b\u524d\u306b\u5909\u66f4\u3092\u4fdd\u5b58\u3057\u307e\u3059\u304b\uff1f"},
      {"ja", plain("printSavePromptDesc"), "Vellora \u306f\u4fdd\u5b58\u6e08\u307f\u306e\u30d5\u30a1\u30a4\u30eb\u3092\u30d7\u30ea\u30f3\u30c8\u3059\u308b\u305f\u3081\u3001", true},
      {"ja", plain("organizerSavePromptDesc"),
       "Vellora\u306f\u4fdd\u5b58\u6e08\u307f\u306e\u30d5\u30a1\u30a4\u30eb\u304b\u3089\u3053\u308c\u3089\u306e\u30da\u30fc\u30b8\u3092\u53d6\u308a\u8fbc\u3080\u305f\u3081\u3001", true},
      {"ca", plain("file"), "Arxiu"},
      {"ca", plain("view"), "Visualitzaci\u00f3"},
      {"ca", plain("go"), "Anar"},
      {"ca", plain("window"), "Finestra"},
      {"ca", plain("saveAs"), "Anomena i desa..."},
      {"ca", plain("searching"), "cercant..."},
      {"ca", plain("moreTools"), "M\u00e9s eines..."},
      {"ca", plain("prefs"), "Configuraci\u00f3\u2026"},
      {"ca", plain("rate"), "Valora l'app a l'App Store\u2026"},
      {"ca", plain("documentNewFromImages"), "A partir d'imatges..."},
      {"ca", plain("ok"), "D\u2019acord"},
      {"ca", plain("cancel"), "Cancel\u00b7la"},
      {"ca", plain("printSavePromptDesc"), "Vellora imprimeix el fitxer desat", true},
  };
  expectTexts(cases);
}

// Checks where each language puts the arguments in its sentence, and with which punctuation around
// them.
TEST(SevenLanguageTables, JoinTheirMessagesInTheirOwnOrder) {
  // Word order belongs to the language: `exportImagesProgress(3, 10)` gives "3 von 10" in German,
  // while Japanese names the total first, 10 and then 3. Numbers are written without grouping, so
  // 12000 stays "12000". An empty file name is put in like any other, which leaves the French
  // quotation marks with just their two inner spaces. Quotation marks can differ within one
  // language: Italian uses «a.pdf» in `savePromptTitle` and "a.pdf" in `saveFailedTitle`.
  const TextCase cases[] = {
      {"de", [](auto& t) { return t.feedbackSending(50); }, "Wird gesendet \u2026 50 %"},
      {"de", [](auto& t) { return t.feedbackSentBody("ann@example.com"); },
       "Wir antworten Ihnen so bald wie m\u00f6glich an ann@example.com."},
      {"de", [](auto& t) { return t.exportImagesAllPages(12000); }, "Alle Seiten (12000)"},
      {"de", [](auto& t) { return t.exportImagesCurrentPage(7); }, "Aktuelle Seite (7)"},
      {"de", [](auto& t) { return t.exportImagesSelectedPages(3); }, "Ausgew\u00e4hlte Seiten (3)"},
      {"de", [](auto& t) { return t.exportImagesProgress(3, 10); }, "3 von 10 werden exportiert\u2026"},
      {"de", [](auto& t) { return t.savePromptTitle("a.pdf"); },
       "M\u00f6chten Sie die \u00c4nderungen am Dokument \u201ea.pdf\u201c sichern?"},
      {"de", [](auto& t) { return t.theFileIsLocked("a.pdf"); }, "Die Datei \u201ea.pdf\u201c ist gesperrt."},
      {"de", [](auto& t) { return t.saveFailedTitle("a.pdf"); },
       "Das Dokument \u201ea.pdf\u201c konnte nicht gesichert werden."},
      {"fr", [](auto& t) { return t.feedbackSending(50); }, "Envoi\u2026 50 %"},
      {"fr", [](auto& t) { return t.feedbackSentBody("ann@example.com"); },
       "Nous vous r\u00e9pondrons \u00e0 l\u2019adresse ann@example.com d\u00e8s que possible."},
      {"fr", [](auto& t) { return t.exportImagesAllPages(12000); }, "Toutes les pages (12000)"},
      {"fr", [](auto& t) { return t.exportImagesCurrentPage(7); }, "Page actuelle (7)"},
      {"fr", [](auto& t) { return t.exportImagesSelectedPages(3); }, "Pages s\u00e9lectionn\u00e9es (3)"},
      {"fr", [](auto& t) { return t.exportImagesProgress(3, 10); }, "Exportation de 3 sur 10\u2026"},
      {"fr", [](auto& t) { return t.savePromptTitle("a.pdf"); },
       "Voulez-vous enregistrer les modifications apport\u00e9es au document \u00ab a.pdf \u00bb ?"},
      {"fr", [](auto& t) { return t.theFileIsLocked(""); }, "Le fichier \u00ab  \u00bb est verrouill\u00e9."},
      {"fr", [](auto& t) { return t.saveFailedTitle("a.pdf"); },
       "Impossible d'enregistrer le document \u00ab a.pdf \u00bb."},
      {"it", [](auto& t) { return t.feedbackSending(50); }, "Invio in corso\u2026 50%"},
      {"it", [](auto& t) { return t.feedbackSentBody("ann@example.com"); },
       "Risponderemo a ann@example.com il prima possibile."},
      {"it", [](auto& t) { return t.exportImagesAllPages(12000); }, "Tutte le pagine (12000)"},
      {"it", [](auto& t) { return t.exportImagesCurrentPage(7); }, "Pagina corrente (7)"},
      {"it", [](auto& t) { return t.exportImagesSelectedPages(3); }, "Pagine selezionate (3)"},
      {"it", [](auto& t) { return t.exportImagesProgress(3, 10); }, "Esportazione di 3 su 10\u2026"},
      {"it", [](auto& t) { return t.savePromptTitle("a.pdf"); },
       "Vuoi salvare le modifiche apportate al documento \u00aba.pdf\u00bb?"},
      {"it", [](auto& t) { return t.theFileIsLocked("a.pdf"); }, "Il file \u00aba.pdf\u00bb \u00e8 bloccato."},
      {"it", [](auto& t) { return t.saveFailedTitle("a.pdf"); }, "Impossibile salvare il documento \"a.pdf\"."},
      {"pt", [](auto& t) { return t.feedbackSending(50); }, "Enviando\u2026 50%"},
      {"pt", [](auto& t) { return t.feedbackSentBody("ann@example.com"); },
       "Responderemos para ann@example.com o mais r\u00e1pido poss\u00edvel."},
      {"pt", [](auto& t) { return t.exportImagesAllPages(12000); }, "Todas as p\u00e1ginas (12000)"},
      {"pt", [](auto& t) { return t.exportImagesCurrentPage(7); }, "P\u00e1gina atual (7)"},
      {"pt", [](auto& t) { return t.exportImagesSelectedPages(3); }, "P\u00e1ginas selecionadas (3)"},
      {"pt", [](auto& t) { return t.exportImagesProgress(3, 10); }, "Exportando 3 de 10\u2026"},
      {"pt", [](auto& t) { return t.savePromptTitle("a.pdf"); },
       "Quer guardar as altera\u00e7\u00f5es feitas ao documento \u00aba.pdf\u00bb?"},
      {"pt", [](auto& t) { return t.theFileIsLocked("a.pdf"); }, "O ficheiro \u00aba.pdf\u00bb est\u00e1 bloqueado."},
      {"pt", [](auto& t) { return t.saveFailedTitle("a.pdf"); }, "N\u00e3o foi poss\u00edvel salvar o documento \"a.pdf\"."},
      {"ru", [](auto& t) { return t.feedbackSending(50); }, "\u041e\u0442\u043f\u0440\u0430\u0432\u043a\u0430\u2026 50%"},
      {"ru", [](auto& t) { return t.feedbackSentBody("ann@example.com"); },
       "\u041c\u044b \u043e\u0442\u0432\u0435\u0442\u0438\u043c \u043d\u0430 ann@example.com \u043a\u0430\u043a \u043c\u043e\u0436\u043d\u043e \u0441\u043a\u043e\u0440\u0435\u0435."},
      {"ru", [](auto& t) { return t.exportImagesAllPages(12000); }, "\u0412\u0441\u0435 \u0441\u0442\u0440\u0430\u043d\u0438\u0446\u044b (12000)"},
      {"ru", [](auto& t) { return t.exportImagesProgress(3, 10); }, "\u042d\u043a\u0441\u043f\u043e\u0440\u0442 3 \u0438\u0437 10\u2026"},
      {"ru", [](auto& t) { return t.theFileIsLocked("a.pdf"); }, "\u0424\u0430\u0439\u043b \u00aba.pdf\u00bb \u0437\u0430\u0431\u043b\u043e\u043a\u0438\u0440\u043e\u0432\u0430\u043d."},
      {"ja", [](auto& t) { return t.feedbackSending(50); }, "\u9001\u4fe1\u4e2d\u2026 50%"},
      {"ja", [](auto& t) { return t.feedbackSentBody("ann@example.com"); },
       "\u3067\u304d\u308b\u3060\u3051\u65e9\u304f ann@example.com \u5b9b\u306b\u3054\u8fd4\u4fe1\u3057\u307e\u3059\u3002"},
      {"ja", [](auto& t) { return t.exportImagesAllPages(12000); }, "\u3059\u3079\u3066\u306e\u30da\u30fc\u30b8\uff0812000\uff09"},
      {"ja", [](auto& t) { return t.exportImagesCurrentPage(7); }, "\u73fe\u5728\u306e\u30da\u30fc\u30b8\uff087\u30da\u30fc\u30b8\u76ee\uff09"},
      {"ja", [](auto& t) { return t.exportImagesProgress(3, 10); }, "10\u679a\u4e2d3\u679a\u3092\u66f8\u304d\u51fa\u3057\u4e2d\u2026"},
      {"ja", [](auto& t) { return t.savePromptTitle("a.pdf"); },
       "\u66f8\u985e\u300ca.pdf\u300d\u306b\u52a0\u3048\u305f\u5909\u66f4\u3092\u4fdd\u5b58\u3057\u307e\u3059\u304b?"},
      {"ca", [](auto& t) { return t.feedbackSending(50); }, "S\u2019est\u00e0 enviant\u2026 50 %"},
      {"ca", [](auto& t) { return t.feedbackSentBody("ann@example.com"); },
       "Et respondrem a ann@example.com tan aviat com puguem."},
      {"ca", [](auto& t) { return t.exportImagesProgress(3, 10); }, "S\u2019est\u00e0 exportant 3 de 10\u2026"},
      {"ca", [](auto& t) { return t.savePromptTitle("a.pdf"); },
       "Vols desar els canvis fets al document \u201ca.pdf\u201d?"},
      {"ca", [](auto& t) { return t.theFileIsLocked("a.pdf"); }, "L\u2019arxiu \u201ca.pdf\u201d est\u00e0 bloquejat."},
      {"ca", [](auto& t) { return t.saveFailedTitle("a.pdf"); }, "No s\u2019ha pogut desar el document \u201ca.pdf\u201d."},
  };
  expectTexts(cases);
}

// Checks which counts share a form, mostly at the borders between forms, where languages disagree.
TEST(SevenLanguageTables, ChooseThePluralFormOfDeletePages) {
  struct PluralCase {
    std::string_view locale;
    int count;
    std::string_view expected;
  };
  // French and Portuguese use the singular for 0 as well as 1; German, Italian, Catalan and
  // Japanese use it for 1 only. Russian goes by the final digits: 1, 21 and 101 share one form, 2,
  // 4 and 22 another, and the rest take the third. There 11, 12, 14 and 111 belong to the third
  // form although they end in 1, 2 or 4. The Russian singular keeps its number, since it has to
  // serve 21 and 101 too. One million shows that no digit grouping is added.
  const PluralCase cases[] = {
      {"de", 0, "0 Seiten l\u00f6schen"},
      {"de", 1, "Seite l\u00f6schen"},
      {"de", 2, "2 Seiten l\u00f6schen"},
      {"de", 1000000, "1000000 Seiten l\u00f6schen"},
      {"fr", 0, "Supprimer la page"},
      {"fr", 1, "Supprimer la page"},
      {"fr", 2, "Supprimer 2 pages"},
      {"fr", 1000000, "Supprimer 1000000 pages"},
      {"it", 0, "Elimina 0 pagine"},
      {"it", 1, "Elimina pagina"},
      {"it", 1000000, "Elimina 1000000 pagine"},
      {"pt", 0, "Apagar P\u00e1gina"},
      {"pt", 1, "Apagar P\u00e1gina"},
      {"pt", 2, "Apagar 2 P\u00e1ginas"},
      {"pt", 1000000, "Apagar 1000000 P\u00e1ginas"},
      {"ja", 1, "\u30da\u30fc\u30b8\u3092\u524a\u9664"},
      {"ja", 0, "0\u30da\u30fc\u30b8\u3092\u524a\u9664"},
      {"ja", 2, "2\u30da\u30fc\u30b8\u3092\u524a\u9664"},
      {"ca", 0, "Suprimeix 0 p\u00e0gines"},
      {"ca", 1, "Suprimeix la p\u00e0gina"},
      {"ca", 1000000, "Suprimeix 1000000 p\u00e0gines"},
      {"ru", 1, "\u0423\u0434\u0430\u043b\u0438\u0442\u044c 1 \u0441\u0442\u0440\u0430\u043d\u0438\u0446\u0443"},
      {"ru", 21, "\u0423\u0434\u0430\u043b\u0438\u0442\u044c 21 \u0441\u0442\u0440\u0430\u043d\u0438\u0446\u0443"},
      {"ru", 101, "\u0423\u0434\u0430\u043b\u0438\u0442\u044c 101 \u0441\u0442\u0440\u0430\u043d\u0438\u0446\u0443"},
      {"ru", 2, "\u0423\u0434\u0430\u043b\u0438\u0442\u044c 2 \u0441\u0442\u0440\u0430\u043d\u0438\u0446\u044b"},
      {"ru", 4, "\u0423\u0434\u0430\u043b\u0438\u0442\u044c 4 \u0441\u0442\u0440\u0430\u043d\u0438\u0446\u044b"},
      {"ru", 22, "\u0423\u0434\u0430\u043b\u0438\u0442\u044c 22 \u0441\u0442\u0440\u0430\u043d\u0438\u0446\u044b"},
      {"ru", 0, "\u0423\u0434\u0430\u043b\u0438\u0442\u044c 0 \u0441\u0442\u0440\u0430\u043d\u0438\u0446"},
      {"ru", 5, "\u0423\u0434\u0430\u043b\u0438\u0442\u044c 5 \u0441\u0442\u0440\u0430\u043d\u0438\u0446"},
      {"ru", 11, "\u0423\u0434\u0430\u043b\u0438\u0442\u044c 11 \u0441\u0442\u0440\u0430\u043d\u0438\u0446"},
      {"ru", 12, "\u0423\u0434\u0430\u043b\u0438\u0442\u044c 12 \u0441\u0442\u0440\u0430\u043d\u0438\u0446"},
      {"ru", 14, "\u0423\u0434\u0430\u043b\u0438\u0442\u044c 14 \u0441\u0442\u0440\u0430\u043d\u0438\u0446"},
      {"ru", 20, "\u0423\u0434\u0430\u043b\u0438\u0442\u044c 20 \u0441\u0442\u0440\u0430\u043d\u0438\u0446"},
      {"ru", 111, "\u0423\u0434\u0430\u043b\u0438\u0442\u044c 111 \u0441\u0442\u0440\u0430\u043d\u0438\u0446"},
      {"ru", 1000000, "\u0423\u0434\u0430\u043b\u0438\u0442\u044c 1000000 \u0441\u0442\u0440\u0430\u043d\u0438\u0446"},
  };
  for (const auto& c : cases) {
    auto table = tableOf(c.locale);
    ASSERT_TRUE(table);
    // Prints the count with the locale, because several cases share a locale.
    EXPECT_EQ(table->organizerDeletePages(c.count), c.expected) << c.locale << " " << c.count;
  }
}

// Searches the Japanese plain texts for ASCII punctuation. Messages with arguments are not among
// the plain keys, so `savePromptTitle` may end in an ASCII "?" as the test above expects.
TEST(SevenLanguageTables, JapaneseWritesFullWidthPunctuationSaveForItsFewAsciiTexts) {
  // These keys are skipped altogether, not required to contain ASCII. Among them,
  // `exportImagesRangeHint` has the colon and comma of "例: 1-3, 8", `exportImages` ends in three
  // full stops, and `feedbackSendFailed` holds the support address.
  const std::set<std::string_view> ascii = {"allowOnlyNumbersSpaceCommaAndHyphen", "forExample", "exportImagesRangeHint",
                                            "exportImages", "exportImagesExport", "feedbackSendFailed"};
  auto ja = tableOf("ja");
  ASSERT_TRUE(ja);
  for (const auto& key : AppLocalizations::plainKeys()) {
    if (ascii.count(key.name)) continue;
    std::string_view text = ((*ja).*key.accessor)();
    // A search by bytes is enough: in UTF-8 each byte of a character outside ASCII is 0x80 or
    // higher, so no part of a Japanese character can be mistaken for one of these signs. The
    // hyphen and "…" are not in the list and may appear.
    EXPECT_EQ(text.find_first_of("?,.:;!()"), std::string_view::npos) << key.name << ": " << text;
  }
}

// Follows the path from a preferred language tag to a table: the tag is parsed, resolved against
// the supported locales, and the result is looked up.
TEST(SevenLanguageTables, AreChosenForARegionalPreference) {
  const auto supported = appSupportedLocales();
  struct ResolutionCase {
    std::string_view preferred, resolved;
  };
  // Both "pt-BR" and "pt-PT" lead to the one Portuguese table.
  const ResolutionCase cases[] = {
      {"de-AT", "de"},
      {"fr-CA", "fr"},
      {"it-CH", "it"},
      {"pt-BR", "pt"},
      {"pt-PT", "pt"},
      {"ru-UA", "ru"},
      {"ja-JP", "ja"},
      {"ca-ES", "ca"},
  };
  for (const auto& c : cases) {
    // The resolver takes a list of preferences; a list of one leaves no second choice that could
    // hide a failed match.
    const Locale preferred[] = {Locale::parse(std::string(c.preferred))};
    Locale resolved = resolveAppLocale(preferred, supported);
    // Compares whole locales, so the result must be the bare language: "de-AT" has to lose its
    // region and become "de".
    EXPECT_EQ(resolved, Locale(std::string(c.resolved))) << c.preferred;
    // Uses the resolved locale, not the expected one, so that what the resolver returns is shown
    // to be usable for the lookup.
    auto table = lookupAppLocalizations(resolved);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->localeName(), c.resolved);
  }
}

}  // namespace
}  // namespace vellora
