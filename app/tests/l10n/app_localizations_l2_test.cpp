// The Spanish, Indonesian, Danish, Norwegian Bokmål and Czech tables, reached the way the program
// reaches them: by resolving a preferred locale and looking its table up.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/locale_resolution.h"
#include "app/tests/l10n/language_tables.h"

namespace vellora {
namespace {

// Each row gives the requested locale, the class and locale name of the table it must lead to,
// then the titles of the menu bar. Several requests may end at one table: the old code "in" leads
// to "id", and "no" leads to "nb". Underscore and hyphen both work as separators, as "nb_NO" and
// "no-NO" show.
const testing::MenuBarCase kFiveTables[] = {
    {"es", "AppLocalizationsEs", "es", "Archivo", "Ver", "Editar PDF", "Ir", "Ventana", "Ayuda"},
    {"es_MX", "AppLocalizationsEs", "es", "Archivo", "Ver", "Editar PDF", "Ir", "Ventana", "Ayuda"},
    {"id", "AppLocalizationsId", "id", "File", "Tampilan", "Edit PDF", "Buka", "Jendela", "Bantuan"},
    {"in_ID", "AppLocalizationsId", "id", "File", "Tampilan", "Edit PDF", "Buka", "Jendela", "Bantuan"},
    {"da", "AppLocalizationsDa", "da", "Arkiv", "Oversigt", "Rediger PDF", "Gå", "Vindue", "Hjælp"},
    {"da_DK", "AppLocalizationsDa", "da", "Arkiv", "Oversigt", "Rediger PDF", "Gå", "Vindue", "Hjælp"},
    {"nb", "AppLocalizationsNb", "nb", "Arkiv", "Vis", "Rediger PDF", "Gå", "Vindu", "Hjelp"},
    {"nb_NO", "AppLocalizationsNb", "nb", "Arkiv", "Vis", "Rediger PDF", "Gå", "Vindu", "Hjelp"},
    {"no", "AppLocalizationsNb", "nb", "Arkiv", "Vis", "Rediger PDF", "Gå", "Vindu", "Hjelp"},
    {"no-NO", "AppLocalizationsNb", "nb", "Arkiv", "Vis", "Rediger PDF", "Gå", "Vindu", "Hjelp"},
    {"cs", "AppLocalizationsCs", "cs", "Soubor", "Zobrazení", "Upravit PDF", "Přejít", "Okno", "Nápověda"},
    {"cs_CZ", "AppLocalizationsCs", "cs", "Soubor", "Zobrazení", "Upravit PDF", "Přejít", "Okno", "Nápověda"},
};

TEST(FiveLanguageTables, ResolveFromTheLocaleAndGiveTheirMenuBarTitles) {
  for (const auto& c : kFiveTables) testing::expectMenuBarTitles(c);
}

TEST(FiveLanguageTables, AnswerEveryPlainKeyWithTheirOwnCleanText) {
  std::vector<std::string_view> locales;
  // Takes the name the request resolves to, so "in_ID" contributes "id" and "no-NO" contributes
  // "nb". Names repeat as often as their rows do; Norwegian is walked four times, which costs time
  // but changes no result.
  for (const auto& c : kFiveTables) locales.push_back(c.localeName);
  for (std::string_view locale : locales) {
    SCOPED_TRACE(locale);
    auto t = lookupAppLocalizations(Locale(std::string(locale)));
    // Counts the texts that differ from the English ones. The English test fixes the number of
    // plain keys at 286, so the limit after the loop, more than 255, leaves room for at most 30
    // texts that read the same.
    int own = 0;
    for (const auto& key : AppLocalizations::plainKeys()) {
      std::string_view text = (t.get()->*key.accessor)();
      EXPECT_FALSE(text.empty()) << key.name;
      EXPECT_EQ(text.find('\n'), std::string_view::npos) << key.name;
      EXPECT_NE(text.front(), ' ') << key.name;
      EXPECT_NE(text.back(), ' ') << key.name;
      // A brace would mean that a placeholder was left unfilled.
      EXPECT_EQ(text.find('{'), std::string_view::npos) << key.name;
      EXPECT_EQ(t->getString(key.name), text) << key.name;
      // The comparison adds 1 or 0. The English table is a temporary that lives until the end of
      // this statement, so it still exists while its text is compared.
      own += text != (lookupAppLocalizations(Locale("en")).get()->*key.accessor)();
    }
    // a handful of words ("Zoom", "3D", "APP_NAME"...) may read as in English; a table that
    // copied English texts would not get near this
    EXPECT_GT(own, 255) << "texts that read as in English";
  }
}

// `expected` is the whole label, because the form for 1 differs by more than its noun: it leaves
// the number out.
struct FivePluralCase {
  std::string_view locale;
  int count;
  std::string_view expected;
};

TEST(FiveLanguageTables, ChooseTheDeletePagesFormByTheLanguagesPluralRules) {
  // The counts sit at the borders of the plural rules. Czech 22 and 104 take the same form as 5,
  // so the whole number decides and not its last digit. Zero takes the ordinary plural in Spanish,
  // Danish and Norwegian. A million, which the CLDR rules for Spanish put in a category of its
  // own, must still read like the other plurals here.
  const FivePluralCase cases[] = {
      {"es", 1, "Eliminar página"},
      {"es", 0, "Eliminar 0 páginas"},
      {"es", 2, "Eliminar 2 páginas"},
      {"es", 5, "Eliminar 5 páginas"},
      {"es", 1000000, "Eliminar 1000000 páginas"},
      // Indonesian knows only "other"; 1 still takes the one-form
      {"id", 1, "Hapus Halaman"},
      {"id", 0, "Hapus 0 Halaman"},
      {"id", 2, "Hapus 2 Halaman"},
      {"id", 21, "Hapus 21 Halaman"},
      {"da", 1, "Slet side"},
      {"da", 0, "Slet 0 sider"},
      {"da", 2, "Slet 2 sider"},
      {"da", 5, "Slet 5 sider"},
      {"nb", 1, "Slett side"},
      {"nb", 0, "Slett 0 sider"},
      {"nb", 2, "Slett 2 sider"},
      {"nb", 5, "Slett 5 sider"},
      // Czech: one, few for 2-4, other for the rest
      {"cs", 1, "Smazat stránku"},
      {"cs", 2, "Smazat 2 stránky"},
      {"cs", 3, "Smazat 3 stránky"},
      {"cs", 4, "Smazat 4 stránky"},
      {"cs", 0, "Smazat 0 stránek"},
      {"cs", 5, "Smazat 5 stránek"},
      {"cs", 11, "Smazat 11 stránek"},
      {"cs", 22, "Smazat 22 stránek"},
      {"cs", 104, "Smazat 104 stránek"},
  };
  for (const auto& c : cases) {
    auto t = lookupAppLocalizations(Locale(std::string(c.locale)));
    // The count is added to the failure text because several rows share one locale.
    EXPECT_EQ(t->organizerDeletePages(c.count), c.expected) << c.locale << " " << c.count;
  }
}

// Each message of a table with sample arguments, as the user sees it.
struct FiveMessageRow {
  std::string_view locale;
  // The digits in the names are the arguments used by the test below: `progress3of12` belongs to
  // `exportImagesProgress(3, 12)`. Changing a sample value there means changing the texts of all
  // five rows.
  std::string_view sending40, sentBody, allPages12, currentPage7, selectedPages3, progress3of12, savePrompt, locked,
      saveFailed;
};

const FiveMessageRow kFiveMessages[] = {
    {"es", "Enviando\u2026 40 %", "Te responderemos a ann@example.com lo antes posible.", "Todas las páginas (12)",
     "Página actual (7)", "Páginas seleccionadas (3)", "Exportando 3 de 12\u2026",
     "\u00bfQuieres guardar los cambios realizados en el documento \u00abReport.pdf\u00bb?",
     "El archivo \u00aba.pdf\u00bb está bloqueado.", "No se ha podido guardar el documento \"b.pdf\"."},
    {"id", "Mengirim\u2026 40%", "Kami akan membalas ke ann@example.com secepatnya.", "Semua halaman (12)",
     "Halaman saat ini (7)", "Halaman terpilih (3)", "Mengekspor 3 dari 12\u2026",
     "Apakah Anda ingin menyimpan perubahan yang dibuat pada dokumen \u201cReport.pdf\u201d?",
     "File \u201ca.pdf\u201d terkunci.", "Dokumen \u201cb.pdf\u201d tidak dapat disimpan."},
    // Danish opens and closes a quoted name with the same mark
    {"da", "Sender\u2026 40 %", "Vi svarer til ann@example.com så hurtigt som muligt.", "Alle sider (12)",
     "Aktuel side (7)", "Valgte sider (3)", "Eksporterer 3 af 12\u2026",
     "Vil du arkivere ændringerne i dokumentet \u201dReport.pdf\u201d?", "Arkivet \u201da.pdf\u201d er låst.",
     "Dokumentet \u201db.pdf\u201d kunne ikke arkiveres."},
    {"nb", "Sender \u2026 40 %", "Vi svarer til ann@example.com så snart vi kan.", "Alle sider (12)",
     "Gjeldende side (7)", "Valgte sider (3)", "Eksporterer 3 av 12\u2026",
     "Vil du arkivere endringene som er gjort i dokumentet \u00abReport.pdf\u00bb?", "Filen \u00aba.pdf\u00bb er låst.",
     "Dokumentet \u00abb.pdf\u00bb kunne ikke arkiveres."},
    {"cs", "Odesílání\u2026 40 %", "Odpovíme vám na ann@example.com, jakmile to bude možné.", "Všechny stránky (12)",
     "Aktuální stránka (7)", "Vybrané stránky (3)", "Exportuje se 3 z 12\u2026",
     "Chcete uložit změny provedené v dokumentu \u201eReport.pdf\u201c?", "Soubor \u201ea.pdf\u201c je uzamčen.",
     "Dokument \u201eb.pdf\u201c se nepodařilo uložit."},
};

// Uses the same arguments for each language, so differences between the rows come from the tables
// alone. The trace names the language, which the single checks do not.
TEST(FiveLanguageTables, JoinTheirMessagesWithTheArguments) {
  for (const auto& r : kFiveMessages) {
    SCOPED_TRACE(r.locale);
    auto t = lookupAppLocalizations(Locale(std::string(r.locale)));
    EXPECT_EQ(t->feedbackSending(40), r.sending40);
    EXPECT_EQ(t->feedbackSentBody("ann@example.com"), r.sentBody);
    EXPECT_EQ(t->exportImagesAllPages(12), r.allPages12);
    EXPECT_EQ(t->exportImagesCurrentPage(7), r.currentPage7);
    EXPECT_EQ(t->exportImagesSelectedPages(3), r.selectedPages3);
    EXPECT_EQ(t->exportImagesProgress(3, 12), r.progress3of12);
    EXPECT_EQ(t->savePromptTitle("Report.pdf"), r.savePrompt);
    EXPECT_EQ(t->theFileIsLocked("a.pdf"), r.locked);
    EXPECT_EQ(t->saveFailedTitle("b.pdf"), r.saveFailed);
  }
}

// `key` is the name as `getString` expects it, so it is "or" and not the accessor's `or_`. A
// mistyped key yields an empty text and shows up as a mismatch.
struct FiveTextCase {
  std::string_view locale, key, expected;
};

// Rows that carry a language's typography: its quotes, dashes, ellipses and kept English words.
const FiveTextCase kFiveTexts[] = {
    {"es", "printSavePromptDesc",
     "Vellora imprime el archivo guardado, por lo que los cambios sin guardar no aparecerán en el papel."},
    {"es", "windowZoom", "Zoom"},
    {"es", "color", "Color"},
    {"es", "or", "o"},
    {"es", "prefs", "Preferencias\u2026"},
    {"es", "saveAs", "Guardar como\u2026"},
    {"es", "moreTools", "Más herramientas\u2026"},
    {"es", "exportImages", "Exportar como imágenes..."},
    {"es", "exportImagesExport", "Exportar..."},
    {"es", "printSavePromptTitle", "\u00bfGuardar los cambios antes de imprimir?"},
    {"es", "outlineGuildSelectAddOutlineItem", "selecciona \u00abAñadir elemento al esquema\u00bb."},
    {"es", "aboutApp", "Acerca de APP_NAME"},
    {"id", "printSavePromptDesc",
     "Vellora mencetak file yang tersimpan, sehingga perubahan yang belum disimpan tidak akan muncul di kertas."},
    {"id", "debugCrash", "Crash"},
    {"id", "zoom100", "Zoom 100%"},
    {"id", "open", "Buka"},
    {"id", "feedbackSentTitle", "Terima kasih \u2014 pesan Anda sudah kami terima"},
    {"id", "outlineGuildSelectAddOutlineItem", "pilih \u201cTambah Item Kerangka\u201d."},
    {"da", "printSavePromptDesc",
     "Vellora udskriver den arkiverede fil, så ændringer, du ikke har arkiveret, kommer ikke med på papiret."},
    {"da", "save", "Arkiver"},
    {"da", "saveAs", "Arkiver som..."},
    {"da", "debug", "Debug"},
    {"da", "feedback", "Feedback"},
    {"da", "batch", "Batch"},
    {"da", "outlineGuildSelectAddOutlineItem", "vælg \u201eTilføj oversigtspunkt\u201c."},
    {"da", "feedbackSentTitle", "Tak \u2013 vi har modtaget den"},
    {"nb", "printSavePromptDesc",
     "Vellora skriver ut den arkiverte filen, så endringer du ikke har arkivert, kommer ikke med på papiret."},
    {"nb", "save", "Arkiver"},
    {"nb", "batch", "Batch"},
    {"nb", "annotationPopup", "Popup"},
    {"nb", "feedbackSentTitle", "Takk \u2013 vi har mottatt den"},
    {"nb", "outlineGuildSelectAddOutlineItem", "velg \u00abLegg til disposisjonspunkt\u00bb."},
    {"cs", "printSavePromptDesc", "Vellora tiskne uložený soubor, takže neuložené změny se na papíře neobjeví."},
    {"cs", "annotationWidget", "Widget"},
    {"cs", "zoom100", "Zvětšení 100 %"},
    // the non-breaking hyphen keeps "e-mail" on one line
    {"cs", "feedbackEmailLabel", "Váš e\u2011mail"},
    {"cs", "feedbackEmailInvalid", "Zadejte platnou e\u2011mailovou adresu."},
    {"cs", "feedbackSubtitle",
     "Napište nám, co nefungovalo nebo co byste si přáli. Čteme každou zprávu a odpovídáme e\u2011mailem."},
    {"cs", "outlineGuildSelectAddOutlineItem", "zvolte \u201ePřidat položku osnovy\u201c."},
};

TEST(FiveLanguageTables, KeepTheTypographyOfTheirTexts) {
  for (const auto& c : kFiveTexts) {
    auto t = lookupAppLocalizations(Locale(std::string(c.locale)));
    // Goes by key name instead of the accessor, which lets the table above stay plain text. The
    // earlier test over all plain keys has both ways agree.
    EXPECT_EQ(t->getString(c.key), c.expected) << c.locale << " " << c.key;
  }
}

TEST(FiveLanguageTables, SpanishNeverEndsATextInThreeFullStopsButTheExportOnes) {
  auto es = lookupAppLocalizations(Locale("es"));
  for (const auto& key : AppLocalizations::plainKeys()) {
    std::string_view text = (es.get()->*key.accessor)();
    bool dots = text.ends_with("...");
    // The comparison works both ways: the two export texts must end in the dots, and no other
    // plain text may. Adding a third such text therefore fails here until its key is listed.
    EXPECT_EQ(dots, key.name == "exportImages" || key.name == "exportImagesExport") << key.name;
  }
}

TEST(FiveLanguageTables, CzechWritesEmailWithTheNonBreakingHyphenEverywhere) {
  auto cs = lookupAppLocalizations(Locale("cs"));
  // Counts the texts that contain the word. Without it, the two checks in the loop would also pass
  // for a table that never mentions e-mail.
  int seen = 0;
  for (const auto& key : AppLocalizations::plainKeys()) {
    std::string_view text = (cs.get()->*key.accessor)();
    // These two look for the ordinary hyphen, in lower case and with a capital, since the search
    // is case-sensitive.
    EXPECT_EQ(text.find("e-mail"), std::string_view::npos) << key.name;
    EXPECT_EQ(text.find("E-mail"), std::string_view::npos) << key.name;
    // Adds at most 1 per key, even if a text has the word several times or in both spellings.
    seen += text.find("e\u2011mail") != std::string_view::npos || text.find("E\u2011mail") != std::string_view::npos;
  }
  // A lower limit, so more texts with the word may be added freely. The three feedback rows of the
  // table above are enough to reach it.
  EXPECT_GE(seen, 3);
}

TEST(FiveLanguageTables, SupportAddressIsFilledIn) {
  for (const auto& c : kFiveTables) {
    // Looks up by the resolved name, as the test over the plain keys does, so a table is checked
    // once for each of its rows.
    auto t = lookupAppLocalizations(Locale(std::string(c.localeName)));
    std::string_view text = t->feedbackSendFailed();
    // Tests just for the sign that any mail address contains, so the address itself can change
    // without touching this test.
    EXPECT_NE(text.find('@'), std::string_view::npos) << c.localeName;
  }
}

}  // namespace
}  // namespace vellora
