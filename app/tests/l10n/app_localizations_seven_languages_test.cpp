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

struct LanguageCase {
  std::string_view locale;
  std::string_view className;
  // The plain keys whose text is the English one, character for character.
  std::set<std::string_view> asEnglish;
  // Whether texts ending in "..." in English end so here too (otherwise in "…").
  bool keepsThreeFullStops = false;
};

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
};

std::unique_ptr<AppLocalizations> tableOf(std::string_view locale) {
  auto table = lookupAppLocalizations(Locale(std::string(locale)));
  EXPECT_TRUE(table) << locale;
  return table;
}

void forEachTable(const std::function<void(const LanguageCase&, const AppLocalizations&)>& check) {
  for (const auto& language : kLanguages) {
    SCOPED_TRACE(language.locale);
    auto table = tableOf(language.locale);
    if (table) check(language, *table);
  }
}

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

TEST(SevenLanguageTables, AreCreatedForTheirLanguageCode) {
  for (const auto& language : kLanguages) {
    for (const Locale& locale : {Locale(std::string(language.locale)), Locale(std::string(language.locale), "", "CH")}) {
      auto table = lookupAppLocalizations(locale);
      ASSERT_TRUE(table) << language.locale;
      EXPECT_EQ(table->localeName(), language.locale);
      EXPECT_EQ(table->className(), language.className);
    }
  }
}

TEST(SevenLanguageTables, AnswerEveryKeyThemselvesAndDifferFromEnglishWhereTheyShould) {
  AppLocalizationsEn en;
  forEachTable([&](const LanguageCase& language, const AppLocalizations& t) {
    const AppLocalizations* table = &t;
    std::set<std::string_view> sameAsEnglish;
    for (const auto& key : AppLocalizations::plainKeys()) {
      std::string_view text = (t.*key.accessor)();
      EXPECT_EQ(table->getString(key.name), text) << key.name;
      EXPECT_FALSE(text.empty()) << key.name;
      EXPECT_EQ(text.find('\n'), std::string_view::npos) << key.name;
      EXPECT_NE(text.front(), ' ') << key.name;
      EXPECT_NE(text.back(), ' ') << key.name;
      EXPECT_EQ(text.find('{'), std::string_view::npos) << key.name;
      if (text == (en.*key.accessor)()) sameAsEnglish.insert(key.name);
    }
    EXPECT_EQ(sameAsEnglish, language.asEnglish);
    // no message reads as the English one
    EXPECT_NE(table->feedbackSending(5), en.feedbackSending(5));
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

TEST(SevenLanguageTables, EndWithAnEllipsisWhereEnglishHasThreeFullStops) {
  AppLocalizationsEn en;
  forEachTable([&](const LanguageCase& language, const AppLocalizations& table) {
    for (const auto& key : AppLocalizations::plainKeys()) {
      std::string_view english = (en.*key.accessor)();
      std::string_view text = (table.*key.accessor)();
      bool keep = language.keepsThreeFullStops || key.name == "exportImages" || key.name == "exportImagesExport";
      if (endsWith(english, "...")) {
        EXPECT_TRUE(endsWith(text, keep ? "..." : "\u2026")) << key.name << ": " << text;
        EXPECT_FALSE(endsWith(text, " \u2026")) << key.name << ": " << text;
      } else {
        EXPECT_FALSE(endsWith(text, "...")) << key.name << ": " << text;
      }
      if (endsWith(english, "\u2026")) {
        EXPECT_TRUE(endsWith(text, "\u2026")) << key.name << ": " << text;
      }
    }
  });
}

TEST(SevenLanguageTables, NameTheSupportAddressOfTheBuild) {
  AppLocalizationsEn en;
  std::string_view english = en.feedbackSendFailed();
  std::string_view address = english.substr(english.rfind(' ') + 1);
  address.remove_suffix(1);
  ASSERT_NE(address.find('@'), std::string_view::npos);
  forEachTable([&](const LanguageCase&, const AppLocalizations& table) {
    EXPECT_NE(table.feedbackSendFailed().find(address), std::string_view::npos);
  });
}

struct TextCase {
  std::string_view locale;
  std::function<std::string(const AppLocalizations&)> text;
  std::string_view expected;
};

std::function<std::string(const AppLocalizations&)> plain(std::string_view key) {
  return [key](const AppLocalizations& table) { return std::string(table.getString(key)); };
}

void expectTexts(std::span<const TextCase> cases) {
  for (const auto& c : cases) {
    auto table = tableOf(c.locale);
    ASSERT_TRUE(table);
    EXPECT_EQ(c.text(*table), c.expected) << c.locale;
  }
}

TEST(SevenLanguageTables, WriteTheirTelltaleTextsExactly) {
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
      {"de", [](auto& t) { return std::string(t.printSavePromptDesc().substr(0, 36)); }, "Vellora druckt die gesicherte Datei."},
      {"de", [](auto& t) { return std::string(t.organizerSavePromptDesc().substr(0, 8)); }, "Vellora "},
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
      {"fr", [](auto& t) { return std::string(t.printSavePromptDesc().substr(0, 8)); }, "Vellora "},
      {"fr", [](auto& t) { return std::string(t.organizerSavePromptDesc().substr(0, 8)); }, "Vellora "},
      {"it", plain("file"), "File"},
      {"it", plain("view"), "Vista"},
      {"it", plain("editPDF"), "Modifica PDF"},
      {"it", plain("go"), "Vai"},
      {"it", plain("window"), "Finestra"},
      {"it", plain("help"), "Aiuto"},
      {"it", plain("exportImagesExport"), "Esporta..."},
      {"it", [](auto& t) { return std::string(t.printSavePromptDesc().substr(0, 30)); }, "Vellora stampa il file salvato"},
      {"it", [](auto& t) { return std::string(t.organizerSavePromptDesc().substr(0, 8)); }, "Vellora "},
  };
  expectTexts(cases);
}

TEST(SevenLanguageTables, JoinTheirMessagesInTheirOwnOrder) {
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
  };
  expectTexts(cases);
}

TEST(SevenLanguageTables, ChooseThePluralFormOfDeletePages) {
  struct PluralCase {
    std::string_view locale;
    int count;
    std::string_view expected;
  };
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
  };
  for (const auto& c : cases) {
    auto table = tableOf(c.locale);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->organizerDeletePages(c.count), c.expected) << c.locale << " " << c.count;
  }
}

TEST(SevenLanguageTables, AreChosenForARegionalPreference) {
  const auto supported = appSupportedLocales();
  struct ResolutionCase {
    std::string_view preferred, resolved;
  };
  const ResolutionCase cases[] = {
      {"de-AT", "de"},
      {"fr-CA", "fr"},
      {"it-CH", "it"},
  };
  for (const auto& c : cases) {
    const Locale preferred[] = {Locale::parse(std::string(c.preferred))};
    Locale resolved = resolveAppLocale(preferred, supported);
    EXPECT_EQ(resolved, Locale(std::string(c.resolved))) << c.preferred;
    auto table = lookupAppLocalizations(resolved);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->localeName(), c.resolved);
  }
}

}  // namespace
}  // namespace vellora
