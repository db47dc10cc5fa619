// The Turkish, Finnish, Vietnamese, Slovak, Hungarian, Polish and Romanian tables, reached the way
// the program reaches them: by resolving a preferred locale and looking its table up.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/locale_resolution.h"
#include "app/tests/l10n/language_tables.h"

namespace vellora {
namespace {

// Holds seven more translation tables to fixed expected texts, with one constant array of rows for
// each kind of check. A test takes a row, fetches the table for its locale, calls the accessor,
// getString or message method in question and compares whole strings. English is fetched as well
// where the question is whether a text was translated at all. No test changes shared data, so each
// can run alone. Each language stands here twice, as a bare code and with a region, and both rows
// must lead to the same titles.
const testing::MenuBarCase kL4Tables[] = {
    {"tr", "AppLocalizationsTr", "tr", "Dosya", "Görüntü", "PDF'yi Düzenle", "Git", "Pencere", "Yardım"},
    {"tr_TR", "AppLocalizationsTr", "tr", "Dosya", "Görüntü", "PDF'yi Düzenle", "Git", "Pencere", "Yardım"},
    {"fi", "AppLocalizationsFi", "fi", "Arkisto", "Näytä", "Muokkaa PDF:ää", "Siirry", "Ikkuna", "Ohjeet"},
    {"fi_FI", "AppLocalizationsFi", "fi", "Arkisto", "Näytä", "Muokkaa PDF:ää", "Siirry", "Ikkuna", "Ohjeet"},
    {"vi", "AppLocalizationsVi", "vi", "Tệp", "Xem", "Chỉnh sửa PDF", "Đi", "Cửa sổ", "Trợ giúp"},
    {"vi_VN", "AppLocalizationsVi", "vi", "Tệp", "Xem", "Chỉnh sửa PDF", "Đi", "Cửa sổ", "Trợ giúp"},
    {"sk", "AppLocalizationsSk", "sk", "Súbor", "Zobraziť", "Upraviť PDF", "Prejsť", "Okno", "Pomocník"},
    {"sk_SK", "AppLocalizationsSk", "sk", "Súbor", "Zobraziť", "Upraviť PDF", "Prejsť", "Okno", "Pomocník"},
    {"hu", "AppLocalizationsHu", "hu", "Fájl", "Nézet", "PDF szerkesztése", "Ugrás", "Ablak", "Súgó"},
    {"hu_HU", "AppLocalizationsHu", "hu", "Fájl", "Nézet", "PDF szerkesztése", "Ugrás", "Ablak", "Súgó"},
    {"ro", "AppLocalizationsRo", "ro", "Fișier", "Vizualizare", "Editare PDF", "Navigare", "Fereastră", "Ajutor"},
    {"ro_RO", "AppLocalizationsRo", "ro", "Fișier", "Vizualizare", "Editare PDF", "Navigare", "Fereastră", "Ajutor"},
    {"pl", "AppLocalizationsPl", "pl", "Plik", "Widok", "Edycja PDF", "Idź", "Okno", "Pomoc"},
    {"pl_PL", "AppLocalizationsPl", "pl", "Plik", "Widok", "Edycja PDF", "Idź", "Okno", "Pomoc"},
};

// Every row goes through the shared helper, which takes the whole row, so a new language needs
// only new rows here and no new code.
TEST(L4LanguageTables, ResolveFromTheLocaleAndGiveTheirMenuBarTitles) {
  for (const auto& c : kL4Tables) testing::expectMenuBarTitles(c);
}

// The keys each language leaves in English; every other key has the language's own text.
struct L4EnglishKeys {
  // Also compared with localeName(), so it has to be the bare code the table reports, "tr" and not
  // "tr_TR".
  std::string_view locale;
  // A set of names whose order does not matter, since it is searched. An initializer_list does not
  // own its elements; they live as long as the constant array because the rows are
  // brace-initialised in it. A row built in a local variable and copied out would be left pointing
  // at dead storage.
  std::initializer_list<std::string_view> keys;
};

// What counts is equality with the English text, not whether the word looks foreign. Turkish has
// no "ok" in its list because its text is "Tamam". Romanian does not list "done" although that
// text is "OK", because the English text for that key reads differently.
const L4EnglishKeys kL4EnglishKeys[] = {
    {"tr", {"font", "annotationOval", "annotationWidget", "annotationTrapNet", "annotation3D", "app"}},
    {"fi", {"debug", "annotationWidget", "annotationTrapNet", "annotation3D", "ok", "app"}},
    {"vi", {"appMenu", "annotationTrapNet", "annotation3D", "ok", "app"}},
    {"sk",
     {"annotationText", "editPara", "appMenu", "annotationWidget", "annotationTrapNet", "annotation3D", "ok", "app"}},
    {"hu", {"annotationWidget", "annotation3D", "ok", "app"}},
    {"ro",
     {"font", "annotationText", "editPara", "annotationOval", "annotationLink", "editLink", "annotationPopup",
      "annotationWidget", "annotationTrapNet", "annotation3D", "ok", "creator", "feedback", "zoom100", "windowZoom",
      "exportImagesFormat", "app"}},
    {"pl", {"system", "status", "appMenu", "exportImagesFormat", "annotation3D", "ok", "app"}},
};

// For each plain key, being equal to English and being in the list must go together. An
// untranslated text outside the list fails, and so does a listed key that now has a text of its
// own.
TEST(L4LanguageTables, AnswerEveryPlainKeyWithTheirOwnCleanText) {
  auto en = testing::tableOf("en");
  for (const auto& c : kL4EnglishKeys) {
    SCOPED_TRACE(c.locale);
    auto t = testing::tableOf(c.locale);
    // A fatal check, unlike the rest: if the lookup gave another language, each key below would
    // report a difference that says nothing about this table. ASSERT ends the whole test, so the
    // languages after it are not checked in that run.
    ASSERT_EQ(t->localeName(), c.locale);
    for (const auto& key : AppLocalizations::plainKeys()) {
      std::string_view text = (t.get()->*key.accessor)();
      // A linear search is enough, as the longest list, the Romanian one, has seventeen names.
      bool kept = std::find(c.keys.begin(), c.keys.end(), key.name) != c.keys.end();
      // Compares two truth values and prints the key with its text, since "true is not false"
      // alone would not tell which text is at fault.
      EXPECT_EQ(text == (en.get()->*key.accessor)(), kept) << key.name << ": " << text;
      EXPECT_FALSE(text.empty()) << key.name;
      // Rejects both kinds of no-break space, line breaks, tabs and three full stops. An ellipsis
      // therefore has to be the single character U+2026 in all seven languages, whatever English
      // uses, and the gap in the Finnish "Zoomaa 100 %" has to be an ordinary space.
      for (std::string_view bad : {"\u00a0", "\u202f", "\n", "\t", "..."})
        EXPECT_EQ(text.find(bad), std::string_view::npos) << key.name << ": " << text;
    }
    // The loop above only bans the wrong spelling and would accept a text with no ellipsis. These
    // two menu texts are required to end with the character.
    EXPECT_TRUE(std::string_view(t->prefs()).ends_with("\u2026"));
    EXPECT_TRUE(std::string_view(t->rate()).ends_with("\u2026"));
    // The message for a failed sending must contain an address, recognised by its at sign; which
    // address it is stays open.
    EXPECT_NE(std::string_view(t->feedbackSendFailed()).find('@'), std::string_view::npos);
  }
}

// The expected text is the full label, so the place of the number is checked together with the
// form of the noun.
struct L4PluralCase {
  std::string_view locale;
  int count;
  std::string_view expected;
};

// Languages that look alike part at these counts. Slovak uses its few form for 2 to 4 only, so 22
// reads "strán"; Polish goes by the last digit except for 12 to 14, so 22 reads "strony" but 112
// "stron", and 21 does not return to the singular. Romanian adds "de" when the last two digits are
// 00 or 20 to 99: 20, 100 and 120 have it, 19 and 101 do not, and 0 itself goes without. The 1234
// row also shows that the number is not grouped.
const L4PluralCase kL4Plurals[] = {
    // Turkish puts the count first
    {"tr", 1, "Sayfayı Sil"},
    {"tr", 3, "3 Sayfayı Sil"},
    {"tr", 0, "0 Sayfayı Sil"},
    {"fi", 1, "Poista sivu"},
    {"fi", 2, "Poista 2 sivua"},
    {"fi", 0, "Poista 0 sivua"},
    // Vietnamese has no plural category one, yet a single page still reads as one
    {"vi", 1, "Xóa trang"},
    {"vi", 2, "Xóa 2 trang"},
    {"vi", 0, "Xóa 0 trang"},
    {"sk", 1, "Vymazať stranu"},
    {"sk", 2, "Vymazať 2 strany"},
    {"sk", 4, "Vymazať 4 strany"},
    {"sk", 5, "Vymazať 5 strán"},
    {"sk", 0, "Vymazať 0 strán"},
    {"sk", 22, "Vymazať 22 strán"},
    // Hungarian puts the count first
    {"hu", 1, "Oldal törlése"},
    {"hu", 3, "3 oldal törlése"},
    {"hu", 0, "0 oldal törlése"},
    {"ro", 1, "Șterge pagina"},
    {"ro", 2, "Șterge 2 pagini"},
    {"ro", 19, "Șterge 19 pagini"},
    {"ro", 20, "Șterge 20 de pagini"},
    {"ro", 0, "Șterge 0 pagini"},
    {"ro", 100, "Șterge 100 de pagini"},
    {"ro", 101, "Șterge 101 pagini"},
    {"ro", 120, "Șterge 120 de pagini"},
    {"pl", 1, "Usuń stronę"},
    {"pl", 2, "Usuń 2 strony"},
    {"pl", 4, "Usuń 4 strony"},
    {"pl", 5, "Usuń 5 stron"},
    {"pl", 12, "Usuń 12 stron"},
    {"pl", 14, "Usuń 14 stron"},
    {"pl", 21, "Usuń 21 stron"},
    {"pl", 22, "Usuń 22 strony"},
    {"pl", 0, "Usuń 0 stron"},
    {"pl", 112, "Usuń 112 stron"},
    {"pl", 1234, "Usuń 1234 strony"},
};

// In all seven languages the label for 1 carries no number while the label for 0 does, so a table
// that treats 0 as a single page fails here.
TEST(L4LanguageTables, ChooseTheDeletePagesFormByTheLanguagesPluralRules) {
  for (const auto& c : kL4Plurals) {
    auto t = testing::tableOf(c.locale);
    // Locale and count are printed because the same table is asked many times and the expected
    // text may fit more than one count.
    EXPECT_EQ(t->organizerDeletePages(c.count), c.expected) << c.locale << " " << c.count;
  }
}

// Each message of a table with sample arguments, as the user sees it.
struct L4MessageRow {
  // Names the table and labels the trace, so a failed message can be placed without reading its
  // text.
  std::string_view locale;
  // The names repeat the arguments: progress1200of1500 stands for exportImagesProgress(1200,
  // 1500). The texts are given by position and have one type, so an entry left out shifts those
  // after it and leaves the last field empty, which the compiler accepts. Change this order and
  // the rows together.
  std::string_view sending40, sentBody, allPages12, currentPage7, selectedPages3, progress1200of1500, savePrompt,
      locked, lockedEmpty, saveFailedQuoted;
};

const L4MessageRow kL4Messages[] = {
    // Turkish writes the percent sign first and begins the reply sentence with the address
    {"tr", "Gönderiliyor\u2026 %40", "ann@example.com adresine en kısa sürede yanıt vereceğiz.", "Tüm sayfalar (12)",
     "Geçerli sayfa (7)", "Seçili sayfalar (3)", "Dışa aktarılıyor: 1200/1500\u2026",
     "\u201cReport.pdf\u201d belgesinde yapılan değişiklikleri kaydetmek istiyor musunuz?",
     "\u201ca.pdf\u201d dosyası kilitli.", "\u201c\u201d dosyası kilitli.",
     "\u201c\"Q\" \u201eR\u201d.pdf\u201d belgesi kaydedilemedi."},
    // Finnish closes and opens a quoted name with the same mark and spaces the percent sign
    {"fi", "Lähetetään\u2026 40 %", "Vastaamme osoitteeseen ann@example.com mahdollisimman pian.", "Kaikki sivut (12)",
     "Nykyinen sivu (7)", "Valitut sivut (3)", "Viedään 1200/1500\u2026",
     "Haluatko tallentaa dokumenttiin \u201dReport.pdf\u201d tehdyt muutokset?", "Tiedosto \u201da.pdf\u201d on lukittu.",
     "Tiedosto \u201d\u201d on lukittu.", "Dokumenttia \u201d\"Q\" \u201eR\u201d.pdf\u201d ei voitu tallentaa."},
    {"vi", "Đang gửi\u2026 40%", "Chúng tôi sẽ trả lời đến ann@example.com sớm nhất có thể.", "Tất cả các trang (12)",
     "Trang hiện tại (7)", "Các trang đã chọn (3)", "Đang xuất 1200/1500\u2026",
     "Bạn có muốn lưu các thay đổi đã thực hiện với tài liệu \u201cReport.pdf\u201d không?",
     "Tệp \u201ca.pdf\u201d đã bị khóa.", "Tệp \u201c\u201d đã bị khóa.",
     "Không thể lưu tài liệu \u201c\"Q\" \u201eR\u201d.pdf\u201d."},
    {"sk", "Odosiela sa\u2026 40 %", "Odpovieme vám na ann@example.com hneď, ako to bude možné.", "Všetky strany (12)",
     "Aktuálna strana (7)", "Vybrané strany (3)", "Exportuje sa 1200 z 1500\u2026",
     "Chcete uložiť zmeny vykonané v dokumente \u201eReport.pdf\u201c?", "Súbor \u201ea.pdf\u201c je zamknutý.",
     "Súbor \u201e\u201c je zamknutý.", "Dokument \u201e\"Q\" \u201eR\u201d.pdf\u201c sa nepodarilo uložiť."},
    // Hungarian writes the current page as an ordinal and keeps "a(z)" whatever address follows
    {"hu", "Küldés\u2026 40%", "Amint tudunk, válaszolunk a(z) ann@example.com címre.", "Összes oldal (12)",
     "Aktuális oldal (7.)", "Kijelölt oldalak (3)", "Exportálás: 1200/1500\u2026",
     "Menti a(z) \u201eReport.pdf\u201d dokumentumban végzett módosításokat?", "A(z) \u201ea.pdf\u201d fájl zárolva van.",
     "A(z) \u201e\u201d fájl zárolva van.", "A(z) \u201e\"Q\" \u201eR\u201d.pdf\u201d dokumentumot nem sikerült menteni."},
    {"ro", "Se trimite\u2026 40%", "Îți vom răspunde la ann@example.com cât mai curând posibil.", "Toate paginile (12)",
     "Pagina curentă (7)", "Paginile selectate (3)", "Se exportă 1200 din 1500\u2026",
     "Doriți să salvați modificările făcute în documentul \u201eReport.pdf\u201d?", "Fișierul \u201ea.pdf\u201d este blocat.",
     "Fișierul \u201e\u201d este blocat.", "Documentul \u201e\"Q\" \u201eR\u201d.pdf\u201d nu a putut fi salvat."},
    {"pl", "Wysyłanie\u2026 40%", "Odpowiemy na adres ann@example.com najszybciej, jak to możliwe.",
     "Wszystkie strony (12)", "Bieżąca strona (7)", "Zaznaczone strony (3)", "Eksportowanie 1200 z 1500\u2026",
     "Czy chcesz zachować zmiany wprowadzone w dokumencie \u201eReport.pdf\u201d?",
     "Plik \u201ea.pdf\u201d jest zablokowany.", "Plik \u201e\u201d jest zablokowany.",
     "Nie można zachować dokumentu \u201e\"Q\" \u201eR\u201d.pdf\u201d."},
};

// One table answers all ten checks of a row, and each is non-fatal, so a single run lists every
// sentence that has changed.
TEST(L4LanguageTables, JoinTheirMessagesWithTheArguments) {
  for (const auto& r : kL4Messages) {
    SCOPED_TRACE(r.locale);
    auto t = testing::tableOf(r.locale);
    // The number goes in alone and the table adds the percent sign its own way: 40 becomes "%40"
    // in Turkish, "40 %" in Finnish and Slovak, and "40%" in the other four.
    EXPECT_EQ(t->feedbackSending(40), r.sending40);
    EXPECT_EQ(t->feedbackSentBody("ann@example.com"), r.sentBody);
    EXPECT_EQ(t->exportImagesAllPages(12), r.allPages12);
    // What surrounds the number is part of the message too: Hungarian turns 7 into "(7.)", while
    // the others leave "(7)".
    EXPECT_EQ(t->exportImagesCurrentPage(7), r.currentPage7);
    EXPECT_EQ(t->exportImagesSelectedPages(3), r.selectedPages3);
    // Current comes before total in the call. Turkish, Finnish and Hungarian join them with a
    // slash as "1200/1500", the others with a word between, as in the Polish "1200 z 1500".
    EXPECT_EQ(t->exportImagesProgress(1200, 1500), r.progress1200of1500);
    EXPECT_EQ(t->savePromptTitle("Report.pdf"), r.savePrompt);
    EXPECT_EQ(t->theFileIsLocked("a.pdf"), r.locked);
    EXPECT_EQ(t->theFileIsLocked(""), r.lockedEmpty);
    // a name holding quotation marks goes in unchanged between the language's own marks
    EXPECT_EQ(t->saveFailedTitle("\"Q\" \u201eR\u201d.pdf"), r.saveFailedQuoted);
  }
}

// The key is the name passed to getString. Locale and key together identify a row, since the same
// key, such as "zoom100", is given for several languages.
struct L4TextCase {
  std::string_view locale, key, expected;
};

// Rows that carry a language's typography: its quotes, dashes, apostrophes and word order.
const L4TextCase kL4Texts[] = {
    {"tr", "ok", "Tamam"},
    {"tr", "view", "Görüntü"},
    {"tr", "editImage", "Görüntü"},
    {"tr", "showFileInFinder", "Klasörde Göster"},
    {"tr", "documentShowInExplorer", "Dosya Gezgini'nde Göster"},
    {"tr", "saveFailedDesc",
     "Değişiklikleriniz bu pencerede hâlâ açık. Disk alanını ve izinleri denetleyin ya da bir kopyayı başka bir yere "
     "kaydetmek için Farklı Kaydet\u2019i kullanın."},
    {"tr", "rate", "App Store\u2019da Puan Ver\u2026"},
    {"tr", "zoom100", "%100 Yakınlaştır"},
    {"tr", "aboutApp", "APP_NAME Hakkında"},
    {"tr", "quitApp", "APP_NAME Uygulamasından Çık"},
    {"tr", "hideApp", "APP_NAME Uygulamasını Gizle"},
    {"tr", "feedbackSentTitle", "Teşekkürler, iletiniz bize ulaştı"},
    {"fi", "cancel", "Kumoa"},
    {"fi", "undo", "Kumoa"},
    {"fi", "delete", "Poista"},
    {"fi", "remove", "Poista"},
    {"fi", "feedbackSentTitle", "Kiitos \u2013 saimme viestisi"},
    {"fi", "allowOnlyNumbersSpaceCommaAndHyphen", "Sallittu vain numerot (0-9), välilyönti, \u201d,\u201d ja \u201d-\u201d"},
    {"fi", "zoom100", "Zoomaa 100 %"},
    {"fi", "aboutApp", "Tietoja: APP_NAME"},
    {"fi", "printSavePromptDesc",
     "Vellora tulostaa tallennetun tiedoston, joten tallentamattomat muutokset eivät näy paperilla."},
    {"vi", "subject", "Chủ đề"},
    {"vi", "theme", "Chủ đề"},
    {"vi", "zoomOut", "Thu nhỏ"},
    {"vi", "windowMinimize", "Thu nhỏ"},
    {"vi", "feedbackSentTitle", "Cảm ơn bạn \u2014 chúng tôi đã nhận được"},
    {"vi", "zoom100", "Thu phóng 100%"},
    {"vi", "hideApp", "Ẩn APP_NAME"},
    {"sk", "allowOnlyNumbersSpaceCommaAndHyphen", "Povolené sú iba číslice (0-9), medzera, \u201e,\u201c a \u201e-\u201c"},
    {"sk", "prefs", "Nastavenia\u2026"},
    {"sk", "zoom100", "Zväčšenie 100 %"},
    {"sk", "feedbackSentTitle", "Ďakujeme \u2013 vašu správu sme dostali"},
    {"sk", "aboutApp", "O aplikácii APP_NAME"},
    {"hu", "printSavePromptDesc",
     "A Vellora a mentett fájlt nyomtatja, ezért a nem mentett módosítások nem jelennek meg a papíron."},
    {"hu", "outlineGuildSelectAddOutlineItem", "válassza a \u201eVázlatelem hozzáadása\u201d lehetőséget."},
    {"hu", "zoom100", "Nagyítás 100%-ra"},
    {"hu", "feedbackSentTitle", "Köszönjük, megkaptuk"},
    {"hu", "aboutApp", "APP_NAME névjegye"},
    {"hu", "quitApp", "Kilépés: APP_NAME"},
    {"ro", "cancel", "Anulează"},
    {"ro", "undo", "Anulează"},
    {"ro", "done", "OK"},
    {"ro", "feedbackSentTitle", "Mulțumim \u2014 l-am primit"},
    {"ro", "quitApp", "Ieșire din APP_NAME"},
    {"ro", "printSavePromptDesc",
     "Vellora tipărește fișierul salvat, așa că modificările nesalvate nu vor apărea pe hârtie."},
    {"pl", "printSavePromptDesc", "Vellora drukuje zapisany plik, więc niezapisane zmiany nie pojawią się na wydruku."},
    {"pl", "aboutApp", "APP_NAME \u2013 informacje"},
    {"pl", "quitApp", "Zakończ APP_NAME"},
    {"pl", "hideApp", "Schowaj APP_NAME"},
    {"pl", "zoom100", "Powiększenie 100%"},
    {"pl", "delete", "Usuń"},
    {"pl", "remove", "Usuń"},
    {"pl", "feedbackSentTitle", "Dziękujemy \u2013 otrzymaliśmy wiadomość"},
    {"pl", "allowOnlyNumbersSpaceCommaAndHyphen", "Dozwolone są tylko cyfry (0-9), spacja, \u201e,\u201d i \u201e-\u201d"},
    {"pl", "prefs", "Ustawienia\u2026"},
};

// Some keys share one text on purpose of the language: Finnish has "Kumoa" for both cancel and
// undo, Vietnamese "Chủ đề" for subject and theme. Each is pinned under its own key, so changing
// one does not silently change the other. APP_NAME must come back unfilled, and its place is the
// language's choice: first in "APP_NAME Hakkında", last in "Tietoja: APP_NAME".
TEST(L4LanguageTables, KeepTheTypographyOfTheirTexts) {
  for (const auto& c : kL4Texts) {
    // Fetched again for each row, so the rows of a language need not stand together or in any
    // order.
    auto t = testing::tableOf(c.locale);
    EXPECT_EQ(t->getString(c.key), c.expected) << c.locale << " " << c.key;
  }
}

}  // namespace
}  // namespace vellora
