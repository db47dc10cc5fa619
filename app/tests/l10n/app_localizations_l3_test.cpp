// The Arabic, Hebrew, Ukrainian, Greek, Hindi and Thai tables, reached the way the program reaches
// them: by resolving a preferred locale and looking its table up.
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

// Pins the translated texts of six languages, so that a change to a table shows up as a difference
// from a literal in this file. Each test walks a constant array of rows, gets the language's table
// through testing::tableOf or a shared helper, and compares what its methods return. Plain texts
// are reached through the key list of AppLocalizations, texts with arguments by calling the
// message methods. The tests share only constant data, so they can run in any order. Here a row
// pairs a requested locale with the table expected for it: "he_IL" and "iw-IL" must both end at
// "he".
const testing::MenuBarCase kSixTables[] = {
    {"ar", "AppLocalizationsAr", "ar", "ملف", "عرض", "تحرير PDF", "انتقال", "نافذة", "مساعدة"},
    {"ar_EG", "AppLocalizationsAr", "ar", "ملف", "عرض", "تحرير PDF", "انتقال", "نافذة", "مساعدة"},
    {"he", "AppLocalizationsHe", "he", "קובץ", "תצוגה", "עריכת PDF", "מעבר", "חלון", "עזרה"},
    {"he_IL", "AppLocalizationsHe", "he", "קובץ", "תצוגה", "עריכת PDF", "מעבר", "חלון", "עזרה"},
    // the old code of Hebrew, still given by some systems
    {"iw", "AppLocalizationsHe", "he", "קובץ", "תצוגה", "עריכת PDF", "מעבר", "חלון", "עזרה"},
    {"iw-IL", "AppLocalizationsHe", "he", "קובץ", "תצוגה", "עריכת PDF", "מעבר", "חלון", "עזרה"},
    {"uk", "AppLocalizationsUk", "uk", "Файл", "Вигляд", "Редагувати PDF", "Перейти", "Вікно", "Довідка"},
    {"uk_UA", "AppLocalizationsUk", "uk", "Файл", "Вигляд", "Редагувати PDF", "Перейти", "Вікно", "Довідка"},
    {"el", "AppLocalizationsEl", "el", "Αρχείο", "Προβολή", "Επεξεργασία PDF", "Μετάβαση", "Παράθυρο", "Βοήθεια"},
    {"el_GR", "AppLocalizationsEl", "el", "Αρχείο", "Προβολή", "Επεξεργασία PDF", "Μετάβαση", "Παράθυρο", "Βοήθεια"},
    {"hi", "AppLocalizationsHi", "hi", "फ़ाइल", "दृश्य", "PDF संपादित करें", "जाएँ", "विंडो", "सहायता"},
    {"hi_IN", "AppLocalizationsHi", "hi", "फ़ाइल", "दृश्य", "PDF संपादित करें", "जाएँ", "विंडो", "सहायता"},
    {"th", "AppLocalizationsTh", "th", "ไฟล์", "มุมมอง", "แก้ไข PDF", "ไป", "หน้าต่าง", "วิธีใช้"},
    {"th_TH", "AppLocalizationsTh", "th", "ไฟล์", "มุมมอง", "แก้ไข PDF", "ไป", "หน้าต่าง", "วิธีใช้"},
};

// The rows with a region matter as much as the bare codes: "ar_EG" has to give the same titles as
// "ar", which shows that the region is dropped and not sent to a fallback language.
TEST(SixLanguageTables, ResolveFromTheLocaleAndGiveTheirMenuBarTitles) {
  for (const auto& c : kSixTables) testing::expectMenuBarTitles(c);
}

// Which texts read exactly as in English; every other text is the language's own.
struct SixOwnTextsCase {
  // The locale handed to tableOf, and the trace label that names the language when a check inside
  // the loop fails.
  std::string_view locale;
  // Key names in the order in which plainKeys() yields them, because the test compares whole
  // vectors. For Hebrew "annotationTrapNet" has to stand before "app"; the same two names swapped
  // would fail.
  std::vector<std::string_view> asEnglish;
};

// Three tests take their list of languages from this array: the check of every plain key, the
// ellipsis check and the support address check. A row added here enters all of them. The lists
// must agree with kSixTexts: "ok" is named for Greek, and the Greek row there expects "OK", while
// Arabic names only "app".
const SixOwnTextsCase kSixOwnTexts[] = {
    {"ar", {"app"}},
    {"he", {"annotationTrapNet", "app"}},
    {"uk", {"annotation3D", "ok", "app"}},
    {"el", {"annotation3D", "ok", "app"}},
    {"hi", {"annotation3D", "app"}},
    {"th", {"annotationTrapNet", "annotation3D", "app"}},
};

// Compares each table with the English one key by key and collects the matches, so one run finds
// both a text left untranslated and a listed key that has since been given its own text.
TEST(SixLanguageTables, AnswerEveryPlainKeyWithTheirOwnCleanText) {
  auto en = testing::tableOf("en");
  for (const auto& c : kSixOwnTexts) {
    SCOPED_TRACE(c.locale);
    auto t = testing::tableOf(c.locale);
    // Filled in key order during the loop and compared once after it. A failure then prints the
    // full list found beside the expected one.
    std::vector<std::string_view> same;
    for (const auto& key : AppLocalizations::plainKeys()) {
      // The accessor is a pointer to a member function, and ->* needs the raw pointer, hence
      // get(). The view owns no characters; it is used only within this pass of the loop.
      std::string_view text = (t.get()->*key.accessor)();
      EXPECT_FALSE(text.empty()) << key.name;
      // Plain texts are single-line labels and sentences, so a line break inside one fails. The
      // checks in this loop are EXPECT, not ASSERT, so one bad text does not hide those after it.
      EXPECT_EQ(text.find('\n'), std::string_view::npos) << key.name;
      EXPECT_NE(text.front(), ' ') << key.name;
      EXPECT_NE(text.back(), ' ') << key.name;
      // Plain keys take no arguments, so nothing would fill a placeholder later; an opening brace
      // in the text would be shown to the user as it stands.
      EXPECT_EQ(text.find('{'), std::string_view::npos) << key.name;
      // A text can be reached in two ways, by its own accessor and by its name through getString.
      // Both have to give the same text, or a caller using the name would show something different
      // from one using the method.
      EXPECT_EQ(t->getString(key.name), text) << key.name;
      // The comparison is by bytes, so a text that differs from English in just a mark or a
      // capital counts as the language's own.
      if (text == (en.get()->*key.accessor)()) same.push_back(key.name);
    }
    // Equality works in both directions. For Ukrainian, a fourth match means an untranslated text,
    // and two matches mean that a key in the row no longer reads as English.
    EXPECT_EQ(same, c.asEnglish);
  }
}

// Such characters take no space on screen, so they would go unseen in a text and still break
// searches and comparisons with the same words typed by hand. Only the tables written from right
// to left are checked.
TEST(SixLanguageTables, RightToLeftTextsHoldNoDirectionMarks) {
  // bidi controls, isolates, the Arabic letter mark and zero-width characters
  const std::string_view invisible[] = {"\u200b", "\u200c", "\u200d", "\u200e", "\u200f", "\u202a", "\u202b",
                                        "\u202c", "\u202d", "\u202e", "\u2066", "\u2067", "\u2068", "\u2069",
                                        "\u061c", "\ufeff"};
  // A table is fetched once per language and used by every check below it.
  for (std::string_view locale : {"ar", "he"}) {
    auto t = testing::tableOf(locale);
    // Captures by reference, so it reads the locale of the current pass. The first parameter is
    // only a label for the failure message. In UTF-8 the bytes of one character cannot match from
    // the middle of another, so a plain substring search is enough to find a mark.
    auto check = [&](std::string_view what, std::string_view text) {
      for (auto mark : invisible) EXPECT_EQ(text.find(mark), std::string_view::npos) << locale << " " << what;
    };
    // The result goes straight in as an argument. If it is a temporary string, it lives until the
    // call ends, so the view inside the lambda stays valid. The message calls below rely on the
    // same rule.
    for (const auto& key : AppLocalizations::plainKeys()) check(key.name, (t.get()->*key.accessor)());
    // The messages with arguments are not among the plain keys, so they need calls of their own.
    // Here Latin names and digits stand inside right-to-left words, the place where a direction
    // mark would be most tempting.
    check("feedbackSending", t->feedbackSending(42));
    check("exportImagesProgress", t->exportImagesProgress(3, 10));
    check("savePromptTitle", t->savePromptTitle("Report.pdf"));
    // The counts touch each Arabic plural category in turn: 0 zero, 1 one, 2 two, 3 few, 11 many
    // and 100 other. A mark hidden in a single form is therefore found.
    for (int n : {0, 1, 2, 3, 11, 100}) check("organizerDeletePages", t->organizerDeletePages(n));
  }
}

// One count and the whole label it must give. The number is part of the expected text, so a form
// that drops or repeats it fails too.
struct SixPluralCase {
  std::string_view locale;
  int count;
  std::string_view expected;
};

// The counts sit on the edges of the rules, where a test of the last digit alone goes wrong.
TEST(SixLanguageTables, ChooseTheDeletePagesFormByTheLanguagesPluralRules) {
  // Arabic looks at the last two digits: 3 to 10 take few and 11 to 99 take many, so 103, ending
  // in 03, matches 3, while 102 does not match 2. Ukrainian looks at the last digit but sets 11 to
  // 14 apart: 21 and 101 read like 1, and 22 like 2, yet 11, 12 and 111 take the form of 5. The
  // many and other forms of Arabic use the same word here, so 99 and 100 differ only in the
  // number.
  const SixPluralCase cases[] = {
      // Arabic: zero falls to other; 1 and 2 carry no number; 100-102 take other, 103 few again
      {"ar", 0, "حذف 0 صفحة"},
      {"ar", 1, "حذف الصفحة"},
      {"ar", 2, "حذف صفحتين"},
      {"ar", 3, "حذف 3 صفحات"},
      {"ar", 10, "حذف 10 صفحات"},
      {"ar", 11, "حذف 11 صفحة"},
      {"ar", 99, "حذف 99 صفحة"},
      {"ar", 100, "حذف 100 صفحة"},
      {"ar", 101, "حذف 101 صفحة"},
      {"ar", 102, "حذف 102 صفحة"},
      {"ar", 103, "حذف 103 صفحات"},
      // Hebrew has a two category but no two-form
      {"he", 1, "מחק עמוד"},
      {"he", 2, "מחק 2 עמודים"},
      {"he", 0, "מחק 0 עמודים"},
      {"he", 20, "מחק 20 עמודים"},
      // Ukrainian: every form carries the number
      {"uk", 1, "Видалити 1 сторінку"},
      {"uk", 21, "Видалити 21 сторінку"},
      {"uk", 101, "Видалити 101 сторінку"},
      {"uk", 2, "Видалити 2 сторінки"},
      {"uk", 4, "Видалити 4 сторінки"},
      {"uk", 22, "Видалити 22 сторінки"},
      {"uk", 0, "Видалити 0 сторінок"},
      {"uk", 5, "Видалити 5 сторінок"},
      {"uk", 11, "Видалити 11 сторінок"},
      {"uk", 12, "Видалити 12 сторінок"},
      {"uk", 14, "Видалити 14 сторінок"},
      {"uk", 20, "Видалити 20 сторінок"},
      {"uk", 25, "Видалити 25 сторінок"},
      {"uk", 111, "Видалити 111 сторінок"},
      {"el", 1, "Διαγραφή σελίδας"},
      {"el", 0, "Διαγραφή 0 σελίδων"},
      {"el", 2, "Διαγραφή 2 σελίδων"},
      // Hindi counts 0 with 1
      {"hi", 0, "पृष्ठ हटाएँ"},
      {"hi", 1, "पृष्ठ हटाएँ"},
      {"hi", 2, "2 पृष्ठ हटाएँ"},
      {"hi", 11, "11 पृष्ठ हटाएँ"},
      // Thai has only "other"; 1 still takes the one-form
      {"th", 1, "ลบหน้า"},
      {"th", 0, "ลบ 0 หน้า"},
      {"th", 2, "ลบ 2 หน้า"},
      {"th", 21, "ลบ 21 หน้า"},
  };
  // The failure message gives locale and count together, since many rows share one table and the
  // expected text alone would not name the count.
  for (const auto& c : cases) {
    auto t = testing::tableOf(c.locale);
    EXPECT_EQ(t->organizerDeletePages(c.count), c.expected) << c.locale << " " << c.count;
  }
}

// Each message of a table with sample arguments, as the user sees it.
struct SixMessageRow {
  // Selects the table and labels the trace for the ten checks made on the row.
  std::string_view locale;
  // Field names carry the sample argument: sending42 is feedbackSending(42), progress3of10 is
  // exportImagesProgress(3, 10). Rows are filled by position and the fields share one type, so two
  // swapped texts still compile and show up only as failed checks. Keep the order of the fields
  // and of the rows in step.
  std::string_view sending42, sentBody, allPages12000, currentPage7, selectedPages3, progress3of10, savePrompt,
      locked, lockedEmpty, saveFailed;
};

// The samples are picked to show what a join can change. 12000 would reveal a grouping separator,
// 3 and 10 differ so that a swapped pair is seen, and the empty file name leaves a bare pair of
// quotation marks. The marks belong to the sentence, not only to the language: Arabic puts «a.pdf»
// in the lock message but \"b.pdf\" in the one about saving.
const SixMessageRow kSixMessages[] = {
    // ASCII digits before the Arabic percent sign, never grouped
    {"ar", "جارٍ الإرسال… 42٪", "سنردّ على ann@example.com في أقرب وقت ممكن.", "كل الصفحات (12000)",
     "الصفحة الحالية (7)", "الصفحات المحددة (3)", "جارٍ تصدير 3 من 10…",
     "هل تريد حفظ التغييرات التي أجريتها على المستند «Report.pdf»؟", "الملف «a.pdf» مقفل.", "الملف «» مقفل.",
     "تعذّر حفظ المستند \"b.pdf\"."},
    {"he", "שליחה… 42%", "נשיב אל ann@example.com בהקדם האפשרי.", "כל העמודים (12000)", "העמוד הנוכחי (7)",
     "העמודים שנבחרו (3)", "מייצא 3 מתוך 10…", "האם לשמור את השינויים שבוצעו במסמך ״Report.pdf״?",
     "הקובץ ״a.pdf״ נעול.", "הקובץ ״״ נעול.", "לא ניתן לשמור את המסמך ״b.pdf״."},
    {"uk", "Надсилання… 42%", "Ми відповімо на ann@example.com якнайшвидше.", "Усі сторінки (12000)",
     "Поточна сторінка (7)", "Вибрані сторінки (3)", "Експорт 3 з 10…", "Зберегти зміни, внесені в документ «Report.pdf»?",
     "Файл «a.pdf» заблоковано.", "Файл «» заблоковано.", "Не вдалося зберегти документ «b.pdf»."},
    // the Greek question mark is the semicolon
    {"el", "Αποστολή… 42%", "Θα σας απαντήσουμε στο ann@example.com το συντομότερο δυνατό.", "Όλες οι σελίδες (12000)",
     "Τρέχουσα σελίδα (7)", "Επιλεγμένες σελίδες (3)", "Εξαγωγή 3 από 10…",
     "Θέλετε να αποθηκεύσετε τις αλλαγές που έγιναν στο έγγραφο «Report.pdf»;", "Το αρχείο «a.pdf» είναι κλειδωμένο.",
     "Το αρχείο «» είναι κλειδωμένο.", "Δεν ήταν δυνατή η αποθήκευση του εγγράφου «b.pdf»."},
    // Hindi names the total first; ASCII digits, not Devanagari ones
    {"hi", "भेजा जा रहा है… 42%", "हम जल्द से जल्द ann@example.com पर जवाब देंगे।", "सभी पृष्ठ (12000)",
     "वर्तमान पृष्ठ (7)", "चयनित पृष्ठ (3)", "10 में से 3 निर्यात हो रहे हैं…",
     "क्या आप दस्तावेज़ “Report.pdf” में किए गए बदलावों को सहेजना चाहते हैं?", "फ़ाइल “a.pdf” लॉक है।",
     "फ़ाइल “” लॉक है।", "दस्तावेज़ “b.pdf” सहेजा नहीं जा सका।"},
    // Thai repeats the word for page before the number and ends without a full stop
    {"th", "กำลังส่ง… 42%", "เราจะตอบกลับไปที่ ann@example.com โดยเร็วที่สุด", "ทุกหน้า (12000)", "หน้าปัจจุบัน (หน้า 7)",
     "หน้าที่เลือก (3)", "กำลังส่งออก 3 จาก 10…", "คุณต้องการบันทึกการเปลี่ยนแปลงที่ทำกับเอกสาร “Report.pdf” หรือไม่",
     "ไฟล์ “a.pdf” ถูกล็อคอยู่", "ไฟล์ “” ถูกล็อคอยู่", "ไม่สามารถบันทึกเอกสาร “b.pdf” ได้"},
};

// Sentences are compared whole, so word order, spacing and closing punctuation are held along with
// the argument.
TEST(SixLanguageTables, JoinTheirMessagesWithTheArguments) {
  for (const auto& r : kSixMessages) {
    SCOPED_TRACE(r.locale);
    auto t = testing::tableOf(r.locale);
    EXPECT_EQ(t->feedbackSending(42), r.sending42);
    EXPECT_EQ(t->feedbackSentBody("ann@example.com"), r.sentBody);
    EXPECT_EQ(t->exportImagesAllPages(12000), r.allPages12000);
    EXPECT_EQ(t->exportImagesCurrentPage(7), r.currentPage7);
    EXPECT_EQ(t->exportImagesSelectedPages(3), r.selectedPages3);
    // The call passes current then total for every language, and the table decides where they
    // stand: Ukrainian gives "3 з 10", Hindi "10 में से 3".
    EXPECT_EQ(t->exportImagesProgress(3, 10), r.progress3of10);
    EXPECT_EQ(t->savePromptTitle("Report.pdf"), r.savePrompt);
    EXPECT_EQ(t->theFileIsLocked("a.pdf"), r.locked);
    // An empty name is not replaced by another wording; the sentence stays and its quotation marks
    // close on nothing, as in "Файл «» заблоковано."
    EXPECT_EQ(t->theFileIsLocked(""), r.lockedEmpty);
    EXPECT_EQ(t->saveFailedTitle("b.pdf"), r.saveFailed);
  }
}

// A key is looked up by name here, so a row can cover any text that getString knows without a
// method call written for it.
struct SixTextCase {
  std::string_view locale, key, expected;
};

// Rows that carry a language's typography: its marks, where the product name and the token
// stand, and its kept Latin words.
const SixTextCase kSixTexts[] = {
    {"ar", "zoom100", "تكبير ١٠٠٪"},
    {"ar", "printSavePromptDesc", "يطبع Vellora الملف المحفوظ، لذا لن تظهر على الورق التغييرات التي لم تحفظها."},
    {"ar", "aboutApp", "حول APP_NAME"},
    {"ar", "quitApp", "إنهاء APP_NAME"},
    {"ar", "hideApp", "إخفاء APP_NAME"},
    {"ar", "moreTools", "أدوات أخرى…"},
    {"ar", "saveAs", "حفظ باسم…"},
    {"ar", "saving", "جارٍ الحفظ…"},
    {"ar", "prefs", "التفضيلات…"},
    {"ar", "exportImages", "تصدير كصور..."},
    {"ar", "exportImagesExport", "تصدير..."},
    {"ar", "outlineGuildSelectAddOutlineItem", "ثم اختر «إضافة إشارة مرجعية»."},
    // on the left: where the tabs after this one stand in a right-to-left strip
    {"ar", "closeTabsToRight", "إغلاق علامات التبويب على اليسار"},
    {"ar", "feedbackSentTitle", "شكرًا لك — وصلتنا رسالتك"},
    {"ar", "searchWithGoogle", "البحث باستخدام Google"},
    {"ar", "rate", "التقييم في App Store…"},
    {"he", "printSavePromptDesc", "Vellora מדפיס את הקובץ השמור, ולכן שינויים שלא נשמרו לא יופיעו על הנייר."},
    {"he", "organizerSavePromptDesc",
     "Vellora לוקח את העמודים האלה מהקובץ השמור, ולכן שינויים שלא נשמרו לא ייכללו."},
    {"he", "saveFailedDesc",
     "השינויים שלך עדיין פתוחים בחלון זה. בדוק את שטח הדיסק ואת ההרשאות, או השתמש ב״שמור בשם״ כדי לשמור "
     "עותק במקום אחר."},
    {"he", "feedbackEmailLabel", "כתובת הדוא״ל שלך"},
    {"he", "outlineGuildSelectAddOutlineItem", "בחר ”הוסף פריט תוכן עניינים”."},
    {"he", "annotationWidget", "וידג'ט"},
    {"he", "searchWithGoogle", "חפש ב-Google"},
    {"he", "showFileInFinder", "הצג בתיקייה"},
    {"he", "documentShowInFinder", "הצג ב-Finder"},
    {"he", "rate", "דירוג ב-App Store…"},
    {"he", "aboutApp", "אודות APP_NAME"},
    {"he", "quitApp", "סיים את APP_NAME"},
    {"he", "hideApp", "הסתר את APP_NAME"},
    {"he", "moreTools", "כלים נוספים..."},
    {"he", "saveAs", "שמור בשם..."},
    {"he", "prefs", "הגדרות…"},
    {"he", "closeTabsToRight", "סגור כרטיסיות מימין"},
    // the typographic apostrophe, but the ASCII one in two menu texts
    {"uk", "merge", "Об’єднати"},
    {"uk", "feedbackUsername", "Ім’я"},
    {"uk", "feedbackNameLabel", "Ім’я (необов’язково)"},
    {"uk", "mergeFiles", "Об'єднати файли..."},
    {"uk", "toolMerge", "Об'єднати..."},
    {"uk", "name", "Назва"},
    {"uk", "aboutApp", "Про APP_NAME"},
    {"uk", "quitApp", "Завершити APP_NAME"},
    {"uk", "hideApp", "Сховати APP_NAME"},
    {"uk", "prefs", "Параметри…"},
    {"uk", "feedbackSentTitle", "Дякуємо — ми отримали ваше повідомлення"},
    {"uk", "closeTabsToRight", "Закрити вкладки праворуч"},
    {"el", "printSavePromptTitle", "Αποθήκευση των αλλαγών πριν από την εκτύπωση;"},
    {"el", "organizerSavePromptTitle", "Αποθήκευση αλλαγών πρώτα;"},
    {"el", "aboutApp", "Πληροφορίες για το APP_NAME"},
    {"el", "quitApp", "Τερματισμός APP_NAME"},
    {"el", "hideApp", "Απόκρυψη APP_NAME"},
    {"el", "feedbackEmailLabel", "Το email σας"},
    {"el", "feedbackEmailIsRequired", "Το email είναι υποχρεωτικό."},
    {"el", "feedbackEmailInvalid", "Εισαγάγετε μια έγκυρη διεύθυνση email."},
    {"el", "prefs", "Ρυθμίσεις…"},
    {"el", "exportImages", "Εξαγωγή ως εικόνες..."},
    {"el", "ok", "OK"},
    {"hi", "aboutApp", "APP_NAME के बारे में"},
    {"hi", "quitApp", "APP_NAME छोड़ें"},
    {"hi", "hideApp", "APP_NAME छिपाएँ"},
    {"hi", "savePromptDesc", "यदि आप उन्हें नहीं सहेजते हैं तो आपके बदलाव खो जाएँगे।"},
    // two words for saving: the menus and the prompts
    {"hi", "save", "सुरक्षित करें"},
    {"hi", "saveAs", "इस रूप में सुरक्षित करें..."},
    {"hi", "notSave", "सुरक्षित न करें"},
    {"hi", "printSavePromptSave", "सहेजें और प्रिंट करें"},
    {"hi", "organizerSavePromptSave", "सहेजें और जारी रखें"},
    {"hi", "singlePage", "एकल पेज"},
    {"hi", "pageNext", "अगला पेज"},
    {"hi", "toolOrganizer", "पेज संपादित करें..."},
    {"hi", "documentShowInExplorer", "Explorer में दिखाएँ"},
    {"th", "feedbackSubtitle",
     "บอกเราว่าเกิดปัญหาอะไร หรืออยากให้มีอะไรเพิ่มเติม เราอ่านทุกข้อความและจะตอบกลับทางอีเมล"},
    {"th", "organizerSavePromptTitle", "บันทึกการเปลี่ยนแปลงก่อนหรือไม่"},
    {"th", "printSavePromptTitle", "บันทึกการเปลี่ยนแปลงก่อนพิมพ์หรือไม่?"},
    {"th", "feedbackSentTitle", "ขอบคุณ เราได้รับแล้ว"},
    {"th", "aboutApp", "เกี่ยวกับ APP_NAME"},
    {"th", "quitApp", "ออกจาก APP_NAME"},
    {"th", "hideApp", "ซ่อน APP_NAME"},
    {"th", "documentShowInExplorer", "แสดงใน Explorer"},
    {"th", "prefs", "การตั้งค่า…"},
};

// The expected texts hold APP_NAME unchanged, so getString must hand the token on without filling
// it in. Digits are pinned as well: the Arabic zoom100 reads "١٠٠٪" in Arabic-Indic digits,
// although messages with arguments use ASCII ones.
TEST(SixLanguageTables, KeepTheTypographyOfTheirTexts) {
  for (const auto& c : kSixTexts) {
    auto t = testing::tableOf(c.locale);
    EXPECT_EQ(t->getString(c.key), c.expected) << c.locale << " " << c.key;
  }
}

// Arabic ends every text that English ends with an ellipsis with the character, but the two export
// texts; the other tables end them as English does, three full stops or the character.
TEST(SixLanguageTables, EndTheEllipsisTextsInTheirOwnWay) {
  // The English table serves as the measure: whether a translation needs an ellipsis is read from
  // the English text of the same key, not from a list kept here.
  auto en = testing::tableOf("en");
  for (const auto& c : kSixOwnTexts) {
    SCOPED_TRACE(c.locale);
    auto t = testing::tableOf(c.locale);
    // Counts the English texts that end in an ellipsis, and starts again at zero for each
    // language.
    int seen = 0;
    for (const auto& key : AppLocalizations::plainKeys()) {
      std::string_view english = (en.get()->*key.accessor)();
      std::string_view text = (t.get()->*key.accessor)();
      // Three full stops and the single character U+2026 are different bytes, so they are told
      // apart here. At most one of the two can be true for a text.
      const bool dots = english.ends_with("..."), character = english.ends_with("\u2026");
      // The rule also holds the other way: where English has no ellipsis, the translation may not
      // add one in either spelling.
      if (!dots && !character) {
        EXPECT_FALSE(text.ends_with("...") || text.ends_with("\u2026")) << key.name;
        continue;
      }
      ++seen;
      const bool exportOne = key.name == "exportImages" || key.name == "exportImagesExport";
      // For Arabic the English spelling is ignored: "moreTools" must end with the character and
      // "exportImages" with three full stops. For the other five the spelling follows English, so
      // Hebrew has "כלים נוספים..." but "הגדרות…".
      const bool wantDots = c.locale == "ar" ? exportOne : dots;
      EXPECT_TRUE(text.ends_with(wantDots ? "..." : "\u2026")) << key.name;
    }
    // The total depends on English alone, so it is the same for each language. It proves that the
    // ellipsis branch was really reached, and it has to be changed when an English text gains or
    // loses its ellipsis.
    EXPECT_EQ(seen, 27);
  }
}

// Covers the plain texts; the endings of messages with arguments are held by the Thai row of
// kSixMessages.
TEST(SixLanguageTables, ThaiEndsNoTextWithAFullStop) {
  auto th = testing::tableOf("th");
  for (const auto& key : AppLocalizations::plainKeys()) {
    std::string_view text = (th.get()->*key.accessor)();
    // A text ending in three full stops also ends in one, so that case is let through first. The
    // ellipsis character is not a full stop and passes without help.
    EXPECT_FALSE(text.ends_with('.') && !text.ends_with("...")) << key.name;
  }
}

// The address itself is not compared, so it can change without touching this test.
TEST(SixLanguageTables, SupportAddressIsFilledIn) {
  for (const auto& c : kSixOwnTexts) {
    auto t = testing::tableOf(c.locale);
    std::string_view text = t->feedbackSendFailed();
    // Two signs are needed: the at sign shows that an address is present, and the missing brace
    // below shows that no placeholder was left beside it.
    EXPECT_NE(text.find('@'), std::string_view::npos) << c.locale;
    EXPECT_EQ(text.find('{'), std::string_view::npos) << c.locale;
  }
}

}  // namespace
}  // namespace vellora
