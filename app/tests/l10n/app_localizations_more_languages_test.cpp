// The Korean, Croatian, Dutch, Chinese (Simplified and Traditional), Swedish and Malay tables,
// reached as the program reaches them: by resolving a preferred locale and looking its table up.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "app/l10n/app_localizations_delegate.h"
#include "app/tests/l10n/language_tables.h"
#include "app/l10n/app_localizations_languages.h"
#include "app/l10n/locale_resolution.h"

namespace vellora {
namespace {

// Compares bytes, so a tail of several UTF-8 bytes such as "…" works like any other. The size test
// has to come first: with a tail longer than the text the unsigned subtraction would wrap round
// and substr would throw std::out_of_range. A text of 2 bytes and the tail "..." therefore gives
// false, and an empty tail matches every text.
bool moreLanguageEndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// One row of expectations for a language. The three sets list the exceptions to the general rules
// of the tests below, so a changed translation usually means moving its key into or out of one of
// them. The views do not own their text, which is why the rows are built from string literals.
struct MoreLanguageTable {
  // The tag is what gets looked up, while localeName is what the table found reports about itself.
  // They differ for Traditional Chinese, which is asked for as "zh-Hant" and answers "zh_Hant".
  std::string_view tag, className, localeName;
  // the plain keys whose text is the English one, character for character
  std::set<std::string_view> asEnglish;
  // the plain keys that end in "…" where the English text does not
  std::set<std::string_view> ellipsis;
  // the plain keys that end in no ellipsis where the English text ends in "..."
  std::set<std::string_view> bare;
};

// The Korean exceptions that keep "..." where the other Korean texts take "…". They are kept apart
// from the rows below because the general ellipsis test makes no check on Korean where the English
// text ends in "...".
const std::set<std::string_view> kKoreanThreeFullStops = {"exportImages", "exportImagesExport"};

// The sets stand in the order asEnglish, ellipsis, bare. A row that stops early leaves the
// remaining sets empty, so only "zh" has bare keys. Texts that match English by right, such as
// "ok" in Dutch, must be listed, because the sets are compared for equality and not merely
// searched.
const MoreLanguageTable kMoreLanguageTables[] = {
    {"ko", "AppLocalizationsKo", "ko", {"annotation3D", "app"}, {}},
    {"hr", "AppLocalizationsHr", "hr",
     {"debug", "status", "font", "annotationWidget", "annotationTrapNet", "annotation3D", "ok", "app",
      "exportImagesFormat"},
     {}},
    {"nl", "AppLocalizationsNl", "nl",
     {"help", "debug", "open", "tools", "status", "annotationPen", "annotationWidget", "annotationTrapNet",
      "annotation3D", "ok", "feedback", "app", "appMenu", "documentOpen", "zoom100", "batch", "windowZoom",
      "debugCrash"},
     {}},
    {"zh", "AppLocalizationsZh", "zh",
     {"debug", "annotationPopup", "annotationWidget", "annotationPrinterMark", "annotationTrapNet", "annotation3D", "app",
      "debugThrowException", "debugCrash", "debugPrintInternalStates"},
     {"moreTools", "checkUpdates"},
     {"toolOrganizer", "toolMerge", "toolSplit", "toolCompress", "toolChangePassword"}},
    {"zh-Hant", "AppLocalizationsZhHant", "zh_Hant", {"annotation3D", "app"}, {"searching", "feedbackContentPlaceholder"}},
    {"sv", "AppLocalizationsSv", "sv",
     {"system", "status", "annotationText", "annotationOval", "annotationPolygon", "annotationPopup", "annotationWidget",
      "annotationTrapNet", "annotation3D", "ok", "feedback", "app", "themeSystem", "editPara", "batch",
      "exportImagesFormat"},
     {}},
    {"ms", "AppLocalizationsMs", "ms",
     {"editPDF", "status", "annotationPen", "annotationWidget", "annotationTrapNet", "annotation3D", "edit", "ok", "app",
      "appMenu", "exportImagesFormat"},
     {}},
};

// Looks each table up twice, by its plain tag and with a region added that has no row of its own.
// "zh-Hant" also becomes "zh-Hant-CH", which must still give the table named "zh_Hant": an unknown
// region may not drop the script and fall back to Simplified Chinese.
TEST(MoreLanguageTables, AreTheTablesOfTheirLanguageAndRegion) {
  for (const auto& c : kMoreLanguageTables) {
    // The tags are copied into std::string because a string_view cannot be joined with "-CH". The
    // loop variable owns its text for as long as the trace and the lookup need it.
    for (std::string tag : {std::string(c.tag), std::string(c.tag) + "-CH"}) {
      SCOPED_TRACE(tag);
      auto table = testing::tableForTag(tag);
      // A fatal check, since the next lines dereference the table. It ends the whole test, so the
      // languages after a missing one are not looked at in that run.
      ASSERT_TRUE(table);
      EXPECT_EQ(table->className(), c.className);
      EXPECT_EQ(table->localeName(), c.localeName);
    }
  }
}

// Walks the whole list of plain keys for each language, checks the form of each text and gathers
// the keys whose text equals the English one. Messages that take arguments cannot be read through
// that list and are compared one by one at the end.
TEST(MoreLanguageTables, AnswerEveryKeyInCleanTextsOfTheirOwn) {
  AppLocalizationsEn en;
  for (const auto& c : kMoreLanguageTables) {
    SCOPED_TRACE(c.tag);
    auto table = testing::tableForTag(c.tag);
    ASSERT_TRUE(table);
    // Must be new for each language, or the matches of one table would be counted against the
    // next.
    std::set<std::string_view> sameAsEnglish;
    for (const auto& key : AppLocalizations::plainKeys()) {
      // The accessor is a pointer to a member function, so the same list of keys can read the
      // table under test here and the English table further down.
      std::string_view text = ((*table).*key.accessor)();
      // A text can be reached by name or by method, and both ways must agree. The tests that
      // compare exact wording go by name and rely on this.
      EXPECT_EQ(table->getString(key.name), text) << key.name;
      // Fatal because front() and back() below are undefined on an empty view.
      ASSERT_FALSE(text.empty()) << key.name;
      // Catches line breaks, tabs and an opening brace, which would show that a placeholder was
      // left in a text that takes no arguments.
      EXPECT_EQ(text.find_first_of("\n\t{"), std::string_view::npos) << key.name;
      // The no-break space is two bytes in UTF-8, so it has to be searched for as a string. In
      // find_first_of either byte alone would count as a match, and the second one, A0, also ends
      // the letter "à".
      EXPECT_EQ(text.find("\u00a0"), std::string_view::npos) << key.name;
      EXPECT_NE(text.front(), ' ') << key.name;
      EXPECT_NE(text.back(), ' ') << key.name;
      if (text == (en.*key.accessor)()) sameAsEnglish.insert(key.name);
    }
    // Equality works in both directions: a text left in English without being listed fails, and so
    // does a listed key that has since been translated.
    EXPECT_EQ(sameAsEnglish, c.asEnglish);
    EXPECT_EQ(table->app(), "APP_NAME");
    EXPECT_NE(table->feedbackSendFailed().find("@"), std::string_view::npos);
    // Both tables get the same arguments from here on, so a difference can come only from the
    // wording around them.
    EXPECT_NE(table->feedbackSending(5), en.feedbackSending(5));
    EXPECT_NE(table->feedbackSentBody("a@b.c"), en.feedbackSentBody("a@b.c"));
    EXPECT_NE(table->exportImagesAllPages(2), en.exportImagesAllPages(2));
    EXPECT_NE(table->exportImagesCurrentPage(2), en.exportImagesCurrentPage(2));
    EXPECT_NE(table->exportImagesSelectedPages(2), en.exportImagesSelectedPages(2));
    EXPECT_NE(table->exportImagesProgress(1, 2), en.exportImagesProgress(1, 2));
    // The count decides the form of this message, so 1 and 2 are checked separately. A table could
    // have translated one form and not the other.
    EXPECT_NE(table->organizerDeletePages(1), en.organizerDeletePages(1));
    EXPECT_NE(table->organizerDeletePages(2), en.organizerDeletePages(2));
    EXPECT_NE(table->savePromptTitle("x"), en.savePromptTitle("x"));
    EXPECT_NE(table->theFileIsLocked("x"), en.theFileIsLocked("x"));
    EXPECT_NE(table->saveFailedTitle("x"), en.saveFailedTitle("x"));
  }
}

// Takes the address out of the English sentence instead of writing it down here, so the test holds
// whichever address the tables were built with. It depends on the English text ending in the
// address followed by exactly one punctuation mark.
TEST(MoreLanguageTables, NameTheSupportAddressOfTheBuild) {
  AppLocalizationsEn en;
  std::string_view english = en.feedbackSendFailed();
  // Everything after the last space is the last word: for a sentence ending in "write to X." this
  // gives "X.", and the next line cuts it to "X". With no space at all, rfind returns npos, npos +
  // 1 wraps to 0 and the whole text is taken.
  std::string_view address = english.substr(english.rfind(' ') + 1);
  address.remove_suffix(1);
  // Stops the test if the English sentence no longer ends in its address. Otherwise the loop would
  // search the other tables for some unrelated last word.
  ASSERT_NE(address.find('@'), std::string_view::npos);
  for (const auto& c : kMoreLanguageTables) {
    auto table = testing::tableForTag(c.tag);
    ASSERT_TRUE(table);
    EXPECT_NE(table->feedbackSendFailed().find(address), std::string_view::npos) << c.tag;
  }
}

// Derives the expected ending of each text from the English one, with the sets of the row as
// exceptions. The order of the branches matters: the exception sets are asked before the "..."
// rule, so a listed key whose English text ends in "..." is held to its exception and not to the
// general rule.
TEST(MoreLanguageTables, EndMenuAndProgressTextsWithTheirLanguagesEllipsis) {
  AppLocalizationsEn en;
  for (const auto& c : kMoreLanguageTables) {
    SCOPED_TRACE(c.tag);
    auto table = testing::tableForTag(c.tag);
    ASSERT_TRUE(table);
    for (const auto& key : AppLocalizations::plainKeys()) {
      std::string_view english = (en.*key.accessor)();
      std::string_view text = ((*table).*key.accessor)();
      // An English "…" is binding for all the languages, and since this branch comes first no
      // exception set can lift it.
      if (moreLanguageEndsWith(english, "\u2026")) {
        EXPECT_TRUE(moreLanguageEndsWith(text, "\u2026")) << key.name << ": " << text;
      } else if (c.ellipsis.count(key.name)) {
        EXPECT_TRUE(moreLanguageEndsWith(text, "\u2026")) << key.name << ": " << text;
      } else if (c.bare.count(key.name)) {
        // Neither way of writing the ellipsis is accepted for these keys.
        EXPECT_FALSE(moreLanguageEndsWith(text, "...") || moreLanguageEndsWith(text, "\u2026")) << key.name;
      } else if (moreLanguageEndsWith(english, "...") && c.localeName != "ko") {
        // Korean is left out because it mostly turns "..." into "…". Its keys then match no branch
        // here, as the last one wants an English text without "...", and the next test checks
        // them.
        EXPECT_TRUE(moreLanguageEndsWith(text, "...")) << key.name << ": " << text;
      } else if (!moreLanguageEndsWith(english, "...")) {
        // Where English has no ellipsis of full stops, a translation may not add one.
        EXPECT_FALSE(moreLanguageEndsWith(text, "...")) << key.name << ": " << text;
      }
    }
  }
}

// Fills the gap the previous test leaves for Korean: each English "..." must become "…", except
// for the keys in kKoreanThreeFullStops, which keep "...".
TEST(MoreLanguageTables, KoreanWritesTheSingleEllipsisButInTheExportTexts) {
  AppLocalizationsEn en;
  auto ko = testing::tableForTag("ko");
  ASSERT_TRUE(ko);
  int ellipses = 0;
  for (const auto& key : AppLocalizations::plainKeys()) {
    std::string_view text = ((*ko).*key.accessor)();
    if (!moreLanguageEndsWith((en.*key.accessor)(), "...")) continue;
    bool threeFullStops = kKoreanThreeFullStops.count(key.name) > 0;
    EXPECT_TRUE(moreLanguageEndsWith(text, threeFullStops ? "..." : "\u2026")) << key.name << ": " << text;
  }
  for (const auto& key : AppLocalizations::plainKeys()) {
    // Counts keys, not signs: a text with "…" anywhere in it adds one, wherever the sign stands
    // and however often it occurs. Keys whose English text already has "…" count as well.
    if (std::string_view(((*ko).*key.accessor)()).find("\u2026") != std::string_view::npos) ++ellipses;
  }
  // Pins the total over the plain keys, so adding or dropping a Korean text with "…" means
  // changing this number. Messages with arguments, such as the sending progress, are not part of
  // it.
  EXPECT_EQ(ellipses, 25);
}

// One exact wording to check. The text is held as a function of the table, so that a plain key and
// a message called with fixed arguments can go through the same helper.
struct MoreLanguageText {
  std::string_view tag;
  // Returns an owning std::string, so the result does not depend on how long a text joined from
  // arguments would otherwise live.
  std::function<std::string(const AppLocalizations&)> text;
  std::string_view expected;
};

// Turns a key into a function that can be put in a row. The lambda copies only the view, not its
// characters, so the key must outlive the function; the string literals used below do.
std::function<std::string(const AppLocalizations&)> moreLanguageKey(std::string_view key) {
  return [key](const AppLocalizations& table) { return std::string(table.getString(key)); };
}

// Looks the table up anew for each row, so rows may stand in any order and mix languages. The
// fatal check needs a function returning void, and it leaves only this helper: the rows after a
// missing table are skipped, but the calling test is not ended by it.
void expectMoreLanguageTexts(std::span<const MoreLanguageText> cases) {
  for (const auto& c : cases) {
    auto table = testing::tableForTag(c.tag);
    ASSERT_TRUE(table) << c.tag;
    EXPECT_EQ(c.text(*table), c.expected) << c.tag;
  }
}

// Reads by name only, which is enough because AnswerEveryKeyInCleanTextsOfTheirOwn holds names and
// methods to the same text. Different keys may share one text, as "ok" and "verifyPassword" do in
// Korean, so each is pinned on its own row. The tag "zh-TW" reaches the Traditional table through
// its region, where the rows at the top use the script.
TEST(MoreLanguageTables, WriteTheirTelltaleTextsExactly) {
  const MoreLanguageText cases[] = {
      {"ko", moreLanguageKey("file"), "파일"},
      {"ko", moreLanguageKey("view"), "보기"},
      {"ko", moreLanguageKey("editPDF"), "PDF 편집"},
      {"ko", moreLanguageKey("go"), "이동"},
      {"ko", moreLanguageKey("window"), "윈도우"},
      {"ko", moreLanguageKey("help"), "도움말"},
      {"ko", moreLanguageKey("aboutApp"), "APP_NAME에 관하여"},
      {"ko", moreLanguageKey("quitApp"), "APP_NAME 종료"},
      {"ko", moreLanguageKey("hideApp"), "APP_NAME 가리기"},
      {"ko", moreLanguageKey("ok"), "확인"},
      {"ko", moreLanguageKey("verifyPassword"), "확인"},
      {"ko", moreLanguageKey("author"), "작성자"},
      {"ko", moreLanguageKey("creator"), "작성자"},
      {"ko", moreLanguageKey("documentOpen"), "열기…"},
      {"ko", moreLanguageKey("saving"), "저장 중…"},
      {"ko", moreLanguageKey("zoom100"), "100%로 보기"},
      {"ko", moreLanguageKey("feedbackSentTitle"), "감사합니다. 잘 받았습니다"},
      {"ko", moreLanguageKey("rate"), "App Store에서 평가하기…"},
      {"ko", moreLanguageKey("documentShowInFinder"), "Finder에서 보기"},
      {"ko", moreLanguageKey("printSavePromptDesc"),
       "Vellora는 저장된 파일을 프린트하므로 저장하지 않은 변경사항은 인쇄물에 나타나지 않습니다."},
      {"hr", moreLanguageKey("file"), "Datoteka"},
      {"hr", moreLanguageKey("view"), "Prikaz"},
      {"hr", moreLanguageKey("editPDF"), "Uredi PDF"},
      {"hr", moreLanguageKey("go"), "Idi"},
      {"hr", moreLanguageKey("window"), "Prozor"},
      {"hr", moreLanguageKey("help"), "Pomoć"},
      {"hr", moreLanguageKey("aboutApp"), "O aplikaciji APP_NAME"},
      {"hr", moreLanguageKey("quitApp"), "Izađi iz aplikacije APP_NAME"},
      {"hr", moreLanguageKey("hideApp"), "Sakrij APP_NAME"},
      {"hr", moreLanguageKey("documentOpen"), "Otvori..."},
      {"hr", moreLanguageKey("zoom100"), "Zumiraj na 100 %"},
      {"hr", moreLanguageKey("feedbackSentTitle"), "Hvala vam – primili smo vašu poruku"},
      {"hr", moreLanguageKey("buttonSubmit"), "Pošalji"},
      {"hr", moreLanguageKey("feedbackSend"), "Pošalji"},
      {"hr", moreLanguageKey("zoomtoFitWidth"), "Prilagodi širini"},
      {"hr", moreLanguageKey("fitWidth"), "Prilagodi širini"},
      {"hr", moreLanguageKey("zoomtoFitPage"), "Prilagodi stranici"},
      {"hr", moreLanguageKey("fitPage"), "Prilagodi stranici"},
      {"nl", moreLanguageKey("file"), "Archief"},
      {"nl", moreLanguageKey("view"), "Weergave"},
      {"nl", moreLanguageKey("editPDF"), "Bewerk PDF"},
      {"nl", moreLanguageKey("go"), "Ga"},
      {"nl", moreLanguageKey("window"), "Venster"},
      {"nl", moreLanguageKey("help"), "Help"},
      {"nl", moreLanguageKey("aboutApp"), "Over APP_NAME"},
      {"nl", moreLanguageKey("quitApp"), "Stop APP_NAME"},
      {"nl", moreLanguageKey("hideApp"), "Verberg APP_NAME"},
      {"nl", moreLanguageKey("documentOpen"), "Open..."},
      {"nl", moreLanguageKey("change"), "Wijzig"},
      {"nl", moreLanguageKey("edit"), "Wijzig"},
      {"nl", moreLanguageKey("search"), "Zoek"},
      {"nl", moreLanguageKey("find"), "Zoek"},
      {"nl", moreLanguageKey("feedbackSentTitle"), "Bedankt – we hebben het ontvangen"},
      {"zh", moreLanguageKey("file"), "文件"},
      {"zh", moreLanguageKey("view"), "视图"},
      {"zh", moreLanguageKey("editPDF"), "编辑PDF"},
      {"zh", moreLanguageKey("go"), "前往"},
      {"zh", moreLanguageKey("window"), "窗口"},
      {"zh", moreLanguageKey("help"), "帮助"},
      {"zh", moreLanguageKey("aboutApp"), "关于 APP_NAME"},
      {"zh", moreLanguageKey("quitApp"), "退出 APP_NAME"},
      {"zh", moreLanguageKey("hideApp"), "隐藏 APP_NAME"},
      {"zh", moreLanguageKey("ok"), "确定"},
      {"zh", moreLanguageKey("subject"), "主题"},
      {"zh", moreLanguageKey("theme"), "主题"},
      {"zh", moreLanguageKey("followSystem"), "跟随系统"},
      {"zh", moreLanguageKey("themeSystem"), "跟随系统"},
      {"zh", moreLanguageKey("zoom100"), "缩放到 100%"},
      {"zh", moreLanguageKey("rate"), "在 App Store 上评分…"},
      {"zh", moreLanguageKey("documentShowInFinder"), "在 Finder 中显示"},
      {"zh", moreLanguageKey("toolOrganizer"), "页面管理器"},
      {"zh", moreLanguageKey("toolChangePassword"), "修改密码"},
      {"zh", moreLanguageKey("exportImagesRangeHint"), "例如 1-3, 8"},
      {"zh", moreLanguageKey("printSavePromptDesc"), "Vellora 打印的是保存在磁盘上的文件，没保存的更改不会出现在纸上。"},
      {"zh-TW", moreLanguageKey("file"), "檔案"},
      {"zh-TW", moreLanguageKey("view"), "顯示方式"},
      {"zh-TW", moreLanguageKey("editPDF"), "編輯 PDF"},
      {"zh-TW", moreLanguageKey("go"), "前往"},
      {"zh-TW", moreLanguageKey("window"), "視窗"},
      {"zh-TW", moreLanguageKey("help"), "輔助說明"},
      {"zh-TW", moreLanguageKey("aboutApp"), "關於 APP_NAME"},
      {"zh-TW", moreLanguageKey("quitApp"), "結束 APP_NAME"},
      {"zh-TW", moreLanguageKey("hideApp"), "隱藏 APP_NAME"},
      {"zh-TW", moreLanguageKey("ok"), "好"},
      {"zh-TW", moreLanguageKey("cancel"), "取消"},
      {"zh-TW", moreLanguageKey("debugCrash"), "當機"},
      {"zh-TW", moreLanguageKey("annotationTrapNet"), "補漏白網"},
      {"zh-TW", moreLanguageKey("zoom100"), "縮放至 100%"},
      {"zh-TW", moreLanguageKey("rate"), "在 App Store 上評分…"},
      {"zh-TW", moreLanguageKey("documentShowInFinder"), "顯示於 Finder"},
      {"sv", moreLanguageKey("file"), "Arkiv"},
      {"sv", moreLanguageKey("view"), "Innehåll"},
      {"sv", moreLanguageKey("editPDF"), "Redigera PDF"},
      {"sv", moreLanguageKey("go"), "Gå"},
      {"sv", moreLanguageKey("window"), "Fönster"},
      {"sv", moreLanguageKey("help"), "Hjälp"},
      {"sv", moreLanguageKey("aboutApp"), "Om APP_NAME"},
      {"sv", moreLanguageKey("quitApp"), "Avsluta APP_NAME"},
      {"sv", moreLanguageKey("hideApp"), "Göm APP_NAME"},
      {"sv", moreLanguageKey("documentOpen"), "Öppna..."},
      {"sv", moreLanguageKey("zoom100"), "Zooma till 100 %"},
      {"sv", moreLanguageKey("buttonSubmit"), "Skicka"},
      {"sv", moreLanguageKey("feedbackSend"), "Skicka"},
      {"sv", moreLanguageKey("zoomtoFitWidth"), "Anpassa till bredd"},
      {"sv", moreLanguageKey("fitWidth"), "Anpassa till bredd"},
      {"sv", moreLanguageKey("zoomtoFitPage"), "Anpassa till sida"},
      {"sv", moreLanguageKey("fitPage"), "Anpassa till sida"},
      {"ms", moreLanguageKey("file"), "Fail"},
      {"ms", moreLanguageKey("view"), "Paparan"},
      {"ms", moreLanguageKey("editPDF"), "Edit PDF"},
      {"ms", moreLanguageKey("go"), "Pergi"},
      {"ms", moreLanguageKey("window"), "Tetingkap"},
      {"ms", moreLanguageKey("help"), "Bantuan"},
      {"ms", moreLanguageKey("aboutApp"), "Perihal APP_NAME"},
      {"ms", moreLanguageKey("quitApp"), "Keluar APP_NAME"},
      {"ms", moreLanguageKey("hideApp"), "Sembunyikan APP_NAME"},
      {"ms", moreLanguageKey("documentOpen"), "Buka..."},
      {"ms", moreLanguageKey("zoom100"), "Zum 100%"},
      {"ms", moreLanguageKey("buttonSubmit"), "Hantar"},
      {"ms", moreLanguageKey("feedbackSend"), "Hantar"},
      {"ms", moreLanguageKey("feedbackSentTitle"), "Terima kasih — kami telah menerimanya"},
      {"ms", moreLanguageKey("rate"), "Beri penilaian di App Store…"},
  };
  expectMoreLanguageTexts(cases);
}

// Checks whole sentences, because languages differ in word order, quotation marks and spacing as
// well as in words. Croatian and Swedish write "42 %" with a space where Dutch writes "42%".
TEST(MoreLanguageTables, JoinTheirMessagesInTheirOwnOrder) {
  const auto sending = [](const AppLocalizations& t) { return t.feedbackSending(42); };
  const auto sent = [](const AppLocalizations& t) { return t.feedbackSentBody("ann@example.com"); };
  // Large enough to show digit grouping: the expected texts contain "12000", with no separator in
  // any language.
  const auto all = [](const AppLocalizations& t) { return t.exportImagesAllPages(12000); };
  const auto current = [](const AppLocalizations& t) { return t.exportImagesCurrentPage(7); };
  const auto selected = [](const AppLocalizations& t) { return t.exportImagesSelectedPages(3); };
  // The two numbers differ so that a swap would be noticed. Korean names the total first, "12개 중
  // 3개", where Dutch has "3 van 12".
  const auto progress = [](const AppLocalizations& t) { return t.exportImagesProgress(3, 12); };
  // Passes both numbers above a thousand, to show that neither is grouped: "1200 van 1500" in
  // Dutch.
  const auto largeProgress = [](const AppLocalizations& t) { return t.exportImagesProgress(1200, 1500); };
  const auto savePrompt = [](const AppLocalizations& t) { return t.savePromptTitle("a.pdf"); };
  const auto locked = [](const AppLocalizations& t) { return t.theFileIsLocked("a.pdf"); };
  const auto failed = [](const AppLocalizations& t) { return t.saveFailedTitle("a.pdf"); };
  const MoreLanguageText cases[] = {
      {"ko", sending, "보내는 중… 42%"},
      {"ko", sent, "최대한 빨리 ann@example.com(으)로 답장드리겠습니다."},
      {"ko", all, "전체 페이지(12000)"},
      {"ko", current, "현재 페이지(7)"},
      {"ko", selected, "선택한 페이지(3)"},
      {"ko", progress, "12개 중 3개 내보내는 중…"},
      {"ko", savePrompt, "'a.pdf' 도큐멘트의 변경 사항을 저장하시겠습니까?"},
      {"ko", locked, "'a.pdf' 파일이 잠겨 있습니다."},
      {"ko", failed, "문서 \"a.pdf\"을(를) 저장할 수 없습니다."},
      {"hr", sending, "Slanje… 42 %"},
      {"hr", sent, "Odgovorit ćemo na ann@example.com čim budemo mogli."},
      {"hr", all, "Sve stranice (12000)"},
      {"hr", current, "Trenutna stranica (7)"},
      {"hr", selected, "Odabrane stranice (3)"},
      {"hr", progress, "Izvoz 3 od 12…"},
      {"hr", savePrompt, "Želite li spremiti promjene u dokumentu „a.pdf”?"},
      {"hr", locked, "Datoteka „a.pdf” je zaključana."},
      {"hr", failed, "Dokument „a.pdf” nije moguće spremiti."},
      {"nl", sending, "Versturen… 42%"},
      {"nl", sent, "We antwoorden zo snel mogelijk naar ann@example.com."},
      {"nl", all, "Alle pagina's (12000)"},
      {"nl", current, "Huidige pagina (7)"},
      {"nl", selected, "Geselecteerde pagina's (3)"},
      {"nl", progress, "3 van 12 wordt geëxporteerd…"},
      {"nl", largeProgress, "1200 van 1500 wordt geëxporteerd…"},
      {"nl", savePrompt, "Wil je de wijzigingen in het document ‘a.pdf’ bewaren?"},
      {"nl", locked, "Het bestand ‘a.pdf’ is vergrendeld."},
      {"nl", failed, "Het document ‘a.pdf’ kan niet worden bewaard."},
      {"zh", sending, "正在发送… 42%"},
      {"zh", sent, "我们会尽快回复到 ann@example.com。"},
      {"zh", all, "全部页面（12000）"},
      {"zh", current, "当前页（第 7 页）"},
      {"zh", selected, "选中的页面（3）"},
      {"zh", progress, "正在导出 3 / 12…"},
      {"zh", savePrompt, "你想保存对文档 “a.pdf” 做的更改吗？"},
      {"zh", locked, "文件 \"a.pdf\" 是只读的."},
      {"zh", failed, "无法保存文档 “a.pdf”。"},
      {"zh-TW", sending, "正在傳送⋯ 42%"},
      {"zh-TW", sent, "我們會盡快回覆至 ann@example.com。"},
      {"zh-TW", all, "所有頁面（12000）"},
      {"zh-TW", current, "目前頁面（第 7 頁）"},
      {"zh-TW", selected, "所選頁面（3）"},
      {"zh-TW", progress, "正在輸出第 3 張，共 12 張…"},
      {"zh-TW", savePrompt, "您要儲存對文件「a.pdf」所做的更動嗎？"},
      {"zh-TW", locked, "檔案「a.pdf」已鎖定。"},
      {"zh-TW", failed, "無法儲存文件「a.pdf」。"},
      {"sv", sending, "Skickar… 42 %"},
      {"sv", sent, "Vi svarar till ann@example.com så snart vi kan."},
      {"sv", all, "Alla sidor (12000)"},
      {"sv", current, "Aktuell sida (7)"},
      {"sv", selected, "Markerade sidor (3)"},
      {"sv", progress, "Exporterar 3 av 12…"},
      {"sv", largeProgress, "Exporterar 1200 av 1500…"},
      {"sv", savePrompt, "Vill du spara ändringarna i dokumentet ”a.pdf”?"},
      {"sv", locked, "Filen ”a.pdf” är låst."},
      {"sv", failed, "Dokumentet ”a.pdf” kunde inte sparas."},
      {"ms", sending, "Menghantar… 42%"},
      {"ms", sent, "Kami akan membalas ke ann@example.com secepat mungkin."},
      {"ms", all, "Semua halaman (12000)"},
      {"ms", current, "Halaman semasa (7)"},
      {"ms", selected, "Halaman dipilih (3)"},
      {"ms", progress, "Mengeksport 3 daripada 12…"},
      {"ms", savePrompt, "Adakah anda mahu menyimpan perubahan yang dibuat pada dokumen “a.pdf”?"},
      {"ms", locked, "Fail “a.pdf” dikunci."},
      {"ms", failed, "Dokumen “a.pdf” tidak dapat disimpan."},
  };
  expectMoreLanguageTexts(cases);
}

// In Croatian the last digits choose the form. 21 ends in 1 and takes "stranicu", 22 ends in 2 and
// takes "stranice", but 11, 12, 14 and 111 take "stranica" like 0, 5 and 20. In the other
// languages only a count of exactly 1 differs, dropping the number altogether, so Dutch 21 is an
// ordinary plural and 0 goes with the plural too.
TEST(MoreLanguageTables, ChooseTheDeletePagesFormByTheLanguagesPluralRules) {
  struct PluralCase {
    std::string_view tag;
    int count;
    std::string_view expected;
  };
  const PluralCase cases[] = {
      {"ko", 0, "페이지 0개 삭제"},
      {"ko", 1, "페이지 삭제"},
      {"ko", 2, "페이지 2개 삭제"},
      {"ko", 21, "페이지 21개 삭제"},
      {"hr", 0, "Izbriši 0 stranica"},
      {"hr", 1, "Izbriši 1 stranicu"},
      {"hr", 2, "Izbriši 2 stranice"},
      {"hr", 4, "Izbriši 4 stranice"},
      {"hr", 5, "Izbriši 5 stranica"},
      {"hr", 11, "Izbriši 11 stranica"},
      {"hr", 12, "Izbriši 12 stranica"},
      {"hr", 14, "Izbriši 14 stranica"},
      {"hr", 20, "Izbriši 20 stranica"},
      {"hr", 21, "Izbriši 21 stranicu"},
      {"hr", 22, "Izbriši 22 stranice"},
      {"hr", 111, "Izbriši 111 stranica"},
      {"hr", 1000000, "Izbriši 1000000 stranica"},
      {"nl", 0, "Verwijder 0 pagina's"},
      {"nl", 1, "Verwijder pagina"},
      {"nl", 2, "Verwijder 2 pagina's"},
      {"nl", 21, "Verwijder 21 pagina's"},
      {"zh", 0, "删除 0 页"},
      {"zh", 1, "删除页面"},
      {"zh", 2, "删除 2 页"},
      {"zh-TW", 0, "刪除 0 頁"},
      {"zh-TW", 1, "刪除頁面"},
      {"zh-TW", 2, "刪除 2 頁"},
      {"sv", 0, "Radera 0 sidor"},
      {"sv", 1, "Radera sida"},
      {"sv", 2, "Radera 2 sidor"},
      {"ms", 0, "Padam 0 Halaman"},
      {"ms", 1, "Padam Halaman"},
      {"ms", 2, "Padam 2 Halaman"},
  };
  for (const auto& c : cases) {
    auto table = testing::tableForTag(c.tag);
    ASSERT_TRUE(table) << c.tag;
    // The count is printed with the tag because a language has several rows and the tag alone
    // would not tell which one failed.
    EXPECT_EQ(table->organizerDeletePages(c.count), c.expected) << c.tag << " " << c.count;
  }
}

// The Traditional table derives from the Simplified one, so a text it does not override silently
// comes out in Simplified characters. The test therefore demands a difference for every plain key
// outside the list and equality for those in it. A new key whose text is the same in both scripts
// has to be added to the list.
TEST(MoreLanguageTables, TraditionalChineseTakesOnlyItsSharedTextsFromSimplified) {
  const std::set<std::string_view> shared = {
      "go", "author", "done", "tools", "change", "successfully", "size", "low", "medium", "high", "encrypting",
      "decrypting", "encrypt", "buttonSubmit", "buttonNext", "reset", "ending", "annotationEraser",
      "annotationRectangle", "annotationWatermark", "annotation3D", "stampDraft", "redo", "update", "cancel",
      "modDate", "app", "zoomIn", "themeDark", "pageUp", "pageDown", "exportImagesFormat", "exportImagesRangeHint"};
  // A set drops duplicates without a word, so a key entered twice would leave fewer than 33
  // entries and fail here. Adding a key means raising the number.
  ASSERT_EQ(shared.size(), 33u);
  auto hans = testing::tableForTag("zh");
  auto hant = testing::tableForTag("zh-TW");
  ASSERT_TRUE(hans && hant);
  // Confirms the inheritance that makes the comparison below necessary. The cast gives null if the
  // table is not derived from the Simplified one.
  EXPECT_NE(dynamic_cast<const AppLocalizationsZh*>(hant.get()), nullptr);
  for (const auto& key : AppLocalizations::plainKeys()) {
    std::string_view simplified = ((*hans).*key.accessor)();
    std::string_view traditional = ((*hant).*key.accessor)();
    if (shared.count(key.name)) {
      EXPECT_EQ(traditional, simplified) << key.name;
    } else {
      EXPECT_NE(traditional, simplified) << key.name;
    }
  }
  // Messages with arguments are inherited in the same way but are not among the plain keys, so
  // each is compared by hand. Deleting one page gives "刪除頁面" against "删除页面".
  EXPECT_NE(hant->feedbackSending(1), hans->feedbackSending(1));
  EXPECT_NE(hant->feedbackSentBody("a@b.c"), hans->feedbackSentBody("a@b.c"));
  EXPECT_NE(hant->exportImagesAllPages(2), hans->exportImagesAllPages(2));
  EXPECT_NE(hant->exportImagesCurrentPage(2), hans->exportImagesCurrentPage(2));
  EXPECT_NE(hant->exportImagesSelectedPages(2), hans->exportImagesSelectedPages(2));
  EXPECT_NE(hant->exportImagesProgress(1, 2), hans->exportImagesProgress(1, 2));
  EXPECT_NE(hant->organizerDeletePages(1), hans->organizerDeletePages(1));
  EXPECT_NE(hant->organizerDeletePages(2), hans->organizerDeletePages(2));
  EXPECT_NE(hant->savePromptTitle("x"), hans->savePromptTitle("x"));
  EXPECT_NE(hant->theFileIsLocked("x"), hans->theFileIsLocked("x"));
  EXPECT_NE(hant->saveFailedTitle("x"), hans->saveFailedTitle("x"));
}

// Goes through the plain keys of both Chinese tables. Messages with arguments are not covered
// here.
TEST(MoreLanguageTables, ChineseWritesFullWidthPunctuation) {
  // the ASCII signs these texts name or that a range is typed with
  const std::set<std::string_view> ascii = {"allowOnlyNumbersSpaceCommaAndHyphen", "exportImagesRangeHint"};
  for (std::string_view tag : {"zh", "zh-TW"}) {
    auto table = testing::tableForTag(tag);
    ASSERT_TRUE(table);
    for (const auto& key : AppLocalizations::plainKeys()) {
      if (ascii.count(key.name)) continue;
      std::string_view text = ((*table).*key.accessor)();
      // Searching byte by byte is sound in UTF-8, since the bytes of a Chinese character or a
      // full-width sign are never ASCII values. The full stop is not among the signs refused, so
      // this check does not rule out a text with "...".
      EXPECT_EQ(text.find_first_of("?,:;!()"), std::string_view::npos) << tag << " " << key.name << ": " << text;
    }
  }
}

// Covers how a preferred locale picks a table when its region has none of its own, such as "hr-BA"
// or "nl-BE".
TEST(MoreLanguageTables, AreChosenForARegionalPreference) {
  const auto supported = appSupportedLocales();
  struct ResolutionCase {
    std::string_view preferred, className;
  };
  // Chinese without a script is decided by region: TW, HK and MO give Traditional, CN and SG
  // Simplified, and no region at all gives Simplified. A script that is stated outweighs the
  // region, so "zh-Hans-TW" is Simplified although "zh-TW" is not.
  const ResolutionCase cases[] = {
      {"zh-TW", "AppLocalizationsZhHant"}, {"zh-HK", "AppLocalizationsZhHant"}, {"zh-MO", "AppLocalizationsZhHant"},
      {"zh-Hant", "AppLocalizationsZhHant"}, {"zh-CN", "AppLocalizationsZh"},   {"zh-SG", "AppLocalizationsZh"},
      {"zh-Hans-TW", "AppLocalizationsZh"},    {"zh", "AppLocalizationsZh"},      {"ko-KR", "AppLocalizationsKo"},
      {"hr-HR", "AppLocalizationsHr"},         {"hr-BA", "AppLocalizationsHr"},   {"nl-BE", "AppLocalizationsNl"},
      {"nl-NL", "AppLocalizationsNl"},         {"sv-FI", "AppLocalizationsSv"},   {"sv-SE", "AppLocalizationsSv"},
      {"ms-MY", "AppLocalizationsMs"},         {"ms-SG", "AppLocalizationsMs"},
  };
  for (const auto& c : cases) {
    auto table = testing::tableForTag(c.preferred);
    ASSERT_TRUE(table) << c.preferred;
    EXPECT_EQ(table->className(), c.className) << c.preferred;
  }
}

}  // namespace
}  // namespace vellora
