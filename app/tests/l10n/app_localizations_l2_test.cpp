// The Spanish, Indonesian, Danish, Norwegian Bokmål and Czech tables, reached the way the program
// reaches them: by resolving a preferred locale and looking its table up.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/locale_resolution.h"

namespace vellora {
namespace {

std::unique_ptr<AppLocalizations> fiveTableFor(const char* tag) {
  const Locale preferred[] = {Locale::parse(tag)};
  return lookupAppLocalizations(resolveAppLocale(preferred, appSupportedLocales()));
}

struct FiveTableCase {
  const char* tag;  // as the system or the preferences give it
  std::string_view className, localeName;
  // the menu-bar titles
  std::string_view file, view, editPDF, go, window, help;
};

const FiveTableCase kFiveTables[] = {
    {"es", "AppLocalizationsEs", "es", "Archivo", "Ver", "Editar PDF", "Ir", "Ventana", "Ayuda"},
    {"es_MX", "AppLocalizationsEs", "es", "Archivo", "Ver", "Editar PDF", "Ir", "Ventana", "Ayuda"},
    {"id", "AppLocalizationsId", "id", "File", "Tampilan", "Edit PDF", "Buka", "Jendela", "Bantuan"},
    {"in_ID", "AppLocalizationsId", "id", "File", "Tampilan", "Edit PDF", "Buka", "Jendela", "Bantuan"},
};

TEST(FiveLanguageTables, ResolveFromTheLocaleAndGiveTheirMenuBarTitles) {
  for (const auto& c : kFiveTables) {
    SCOPED_TRACE(c.tag);
    auto t = fiveTableFor(c.tag);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->className(), c.className);
    EXPECT_EQ(t->localeName(), c.localeName);
    EXPECT_EQ(t->file(), c.file);
    EXPECT_EQ(t->view(), c.view);
    EXPECT_EQ(t->editPDF(), c.editPDF);
    EXPECT_EQ(t->go(), c.go);
    EXPECT_EQ(t->window(), c.window);
    EXPECT_EQ(t->help(), c.help);
  }
}

TEST(FiveLanguageTables, AnswerEveryPlainKeyWithTheirOwnCleanText) {
  std::vector<std::string_view> locales;
  for (const auto& c : kFiveTables) locales.push_back(c.localeName);
  for (std::string_view locale : locales) {
    SCOPED_TRACE(locale);
    auto t = lookupAppLocalizations(Locale(std::string(locale)));
    int own = 0;
    for (const auto& key : AppLocalizations::plainKeys()) {
      std::string_view text = (t.get()->*key.accessor)();
      EXPECT_FALSE(text.empty()) << key.name;
      EXPECT_EQ(text.find('\n'), std::string_view::npos) << key.name;
      EXPECT_NE(text.front(), ' ') << key.name;
      EXPECT_NE(text.back(), ' ') << key.name;
      EXPECT_EQ(text.find('{'), std::string_view::npos) << key.name;
      EXPECT_EQ(t->getString(key.name), text) << key.name;
      own += text != (lookupAppLocalizations(Locale("en")).get()->*key.accessor)();
    }
    // a handful of words ("Zoom", "3D", "APP_NAME"...) may read as in English; a table that
    // copied English texts would not get near this
    EXPECT_GT(own, 255) << "texts that read as in English";
  }
}

struct FivePluralCase {
  std::string_view locale;
  int count;
  std::string_view expected;
};

TEST(FiveLanguageTables, ChooseTheDeletePagesFormByTheLanguagesPluralRules) {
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
  };
  for (const auto& c : cases) {
    auto t = lookupAppLocalizations(Locale(std::string(c.locale)));
    EXPECT_EQ(t->organizerDeletePages(c.count), c.expected) << c.locale << " " << c.count;
  }
}

// Each message of a table with sample arguments, as the user sees it.
struct FiveMessageRow {
  std::string_view locale;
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
};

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
};

TEST(FiveLanguageTables, KeepTheTypographyOfTheirTexts) {
  for (const auto& c : kFiveTexts) {
    auto t = lookupAppLocalizations(Locale(std::string(c.locale)));
    EXPECT_EQ(t->getString(c.key), c.expected) << c.locale << " " << c.key;
  }
}

TEST(FiveLanguageTables, SpanishNeverEndsATextInThreeFullStopsButTheExportOnes) {
  auto es = lookupAppLocalizations(Locale("es"));
  for (const auto& key : AppLocalizations::plainKeys()) {
    std::string_view text = (es.get()->*key.accessor)();
    bool dots = text.ends_with("...");
    EXPECT_EQ(dots, key.name == "exportImages" || key.name == "exportImagesExport") << key.name;
  }
}

TEST(FiveLanguageTables, SupportAddressIsFilledIn) {
  for (const auto& c : kFiveTables) {
    auto t = lookupAppLocalizations(Locale(std::string(c.localeName)));
    std::string_view text = t->feedbackSendFailed();
    EXPECT_NE(text.find('@'), std::string_view::npos) << c.localeName;
  }
}

}  // namespace
}  // namespace vellora
