// The generator of the text tables, run on small data folders: what a language file must hold,
// and what it writes for a table that derives from another.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vellora {
namespace {

namespace fs = std::filesystem;

// The template language, which sets the keys and arguments that the other files are measured
// against. It holds one example of each kind: a plain text, a key that is a C++ keyword
// (`delete`), a text needing a build setting, a message with a number, and a plural message.
const char* kTemplate = R"({
  "locale": "en",
  "texts": {"file": "File", "delete": "Delete", "mail": "Write to {supportEmail}."},
  "messages": {
    "sending": {"args": {"percent": "int"}, "text": "Sending {percent}%"},
    "deletePages": {"args": {"count": "int"}, "plural": "count", "forms": {"one": "Delete Page", "other": "Delete {count} Pages"}}
  }
})";

// Gives each test a temporary folder of its own with the template in it. A test writes further
// language files, calls `run()`, and then looks at the generated sources through `read()` or at
// the complaints in `errors`.
class L10nGen : public ::testing::Test {
protected:
  fs::path root;
  fs::path data;
  fs::path out;

  void SetUp() override {
    // Has to be a writable array, because `mkdtemp` replaces the X's in place with the name it
    // chose.
    char pattern[] = "/tmp/l10n_gen_test.XXXXXX";
    // A fatal failure in `SetUp` keeps the test body from running without a folder.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    data = root / "data";
    out = root / "out";
    // Only the data folder is made here; creating the output folders is left to the generator.
    fs::create_directories(data);
    write("en.json", kTemplate);
  }
  void TearDown() override { fs::remove_all(root); }

  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the generator starts. An existing file of that name is replaced.
  void write(const std::string& name, const std::string& text) { std::ofstream(data / name) << text; }

  // A file that does not exist reads as an empty string, so a check that something is absent
  // proves little unless another check finds something in the same file.
  std::string read(const std::string& name) {
    std::ifstream in(out / "app" / "l10n" / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs the generator; returns its exit status and leaves its error output in `errors`.
  int run(std::string extra = "--set supportEmail=help@example.org") {
    std::string cmd = std::string(VELLORA_L10N_GEN) + " --data " + data.string() + " --out " + out.string() + " " +
                      extra + " 2>" + (root / "errors.txt").string();
    int status = std::system(cmd.c_str());
    std::ifstream in(root / "errors.txt");
    std::stringstream s;
    s << in.rdbuf();
    errors = s.str();
    // `std::system` returns a wait status, not the exit code: an exit code of 1 has to be unpacked
    // before it can be compared. If the command did not exit normally the result is -1, which
    // matches neither 0 nor 1 in the tests.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string errors;
};

TEST_F(L10nGen, WritesTheBaseClassAndOneSourcePerLanguage) {
  write("de.json", R"({"locale": "de", "texts": {"file": "Ablage", "delete": "Löschen", "mail": "An {supportEmail}."},
    "messages": {"sending": "Senden {percent} %", "deletePages": {"one": "Seite löschen", "other": "{count} Seiten löschen"}}})");
  ASSERT_EQ(run(), 0) << errors;
  std::string base = read("app_localizations.h");
  EXPECT_NE(base.find("virtual std::string_view file() const = 0;"), std::string::npos);
  // `delete` is a keyword in C++, so the method name gets a trailing underscore.
  EXPECT_NE(base.find("virtual std::string_view delete_() const = 0;"), std::string::npos);
  EXPECT_NE(base.find("virtual std::string sending(int percent) const = 0;"), std::string::npos);
  std::string de = read("app_localizations_de.cpp");
  EXPECT_NE(de.find("AppLocalizationsDe::file() const { return \"Ablage\"; }"), std::string::npos);
  EXPECT_NE(de.find("help@example.org"), std::string::npos);
  // The forms named in the call are the ones the German file supplies, "one" and "other".
  EXPECT_NE(de.find("choosePluralForm(localeName(), count, PluralForms::one | PluralForms::other)"), std::string::npos);
  std::string tables = read("app_localizations_tables.cpp");
  EXPECT_LT(tables.find("\"de\""), tables.find("\"en\""));
}

TEST_F(L10nGen, LetsADerivedTableTakeItsParentsTexts) {
  write("zh.json", R"({"locale": "zh", "texts": {"file": "文件", "delete": "删除", "mail": "{supportEmail}"},
    "messages": {"sending": "{percent}%", "deletePages": {"other": "删除 {count} 页"}}})");
  write("zh_Hant.json", R"({"locale": "zh_Hant", "parent": "zh", "texts": {"file": "檔案"}})");
  ASSERT_EQ(run(), 0) << errors;
  std::string languages = read("app_localizations_languages.h");
  EXPECT_NE(languages.find("class AppLocalizationsZhHant : public AppLocalizationsZh {"), std::string::npos);
  // A base class must be defined before the class deriving from it. The space and colon in the
  // search text keep the shorter class name from matching inside the longer one.
  EXPECT_LT(languages.find("class AppLocalizationsZh :"), languages.find("class AppLocalizationsZhHant :"));
  std::string hant = read("app_localizations_zh_hant.cpp");
  EXPECT_NE(hant.find("AppLocalizationsZhHant::file()"), std::string::npos);
  // Only `file` is given in the derived file, so `delete_()` must not be overridden and the
  // parent's text is inherited. The check before this one shows that the source was really
  // written.
  EXPECT_EQ(hant.find("AppLocalizationsZhHant::delete_()"), std::string::npos);
  EXPECT_NE(hant.find(": AppLocalizationsZh(std::move(localeName)"), std::string::npos);
  std::string tables = read("app_localizations_tables.cpp");
  EXPECT_NE(tables.find("{\"zh_Hant\", \"zh\", \"Hant\", &create<AppLocalizationsZhHant>}"), std::string::npos);
}

// Each case is a single faulty file next to the valid template, and must give exit status 1 and a
// message naming the file and, in most cases, the place in it.
TEST_F(L10nGen, RefusesIncompleteOrInconsistentFiles) {
  struct Case {
    const char* file;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"fr.json", R"({"locale": "fr", "texts": {"file": "Fichier", "delete": "Supprimer"}, "messages": {}})",
       "fr.json: texts.mail: missing"},
      {"fr.json", R"({"locale": "fr", "texts": {"file": "F", "delete": "S", "mail": "{supportEmail}", "extra": "x"}})",
       "fr.json: texts.extra: not a key of the template language"},
      {"fr.json", R"({"locale": "fr", "texts": {"file": "F", "delete": "S", "mail": "{supportEmail}"},
        "messages": {"sending": "{pourcent} %", "deletePages": {"other": "x"}}})",
       "fr.json: messages.sending: unknown placeholder {pourcent}"},
      {"fr.json", R"({"locale": "fr", "texts": {"file": "F", "delete": "S", "mail": "{supportEmail}"},
        "messages": {"sending": "{percent}", "deletePages": {"one": "x"}}})",
       "fr.json: messages.deletePages: the form \"other\" is required"},
      {"fr.json", R"({"locale": "fr", "texts": {"file": "F", "delete": "S", "mail": "{supportEmail}"},
        "messages": {"sending": "{percent}", "deletePages": {"several": "x", "other": "y"}}})",
       "fr.json: messages.deletePages.several: not a plural form"},
      {"fr.json", R"({"locale": "de", "texts": {}})", "fr.json: locale: must equal the file's name (fr)"},
      {"fr.json", R"({"locale": "fr", "parent": "xx", "texts": {}})", "fr.json: parent: no table \"xx\""},
      {"fr.json", R"({"locale": "fr", "texts": {"file": "F", "delete": "S", "mail": "{supportMail}"}})",
       "fr.json: texts.mail: unknown placeholder {supportMail}"},
      {"fr.json", "{\"locale\": \"fr\",", "fr.json: not valid JSON"},
  };
  for (const auto& c : cases) {
    write(c.file, c.text);
    EXPECT_EQ(run(), 1) << c.error;
    // Looks for the message anywhere in the output, so further complaints about the same file do
    // no harm.
    EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
    // Leaves only the template behind, so that no case is affected by the file of the one before.
    fs::remove(data / c.file);
  }
}

// The empty argument replaces the default that sets `supportEmail`. The template alone then fails,
// which shows that its own texts are checked too.
TEST_F(L10nGen, NeedsTheBuildSettingsTheTextsName) {
  EXPECT_EQ(run(""), 1);
  EXPECT_NE(errors.find("en.json: texts.mail: unknown placeholder {supportEmail}"), std::string::npos) << errors;
}

// The braces hold a space, nothing, and a name starting with a digit; none of these counts as a
// placeholder, so the text must come through unchanged. Writing "en.json" again replaces the
// template from `SetUp`.
TEST_F(L10nGen, KeepsBracesThatAreNoPlaceholder) {
  write("en.json", R"({"locale": "en", "texts": {"a": "{ not one } {} {1x}"}, "messages": {}})");
  ASSERT_EQ(run(), 0) << errors;
  EXPECT_NE(read("app_localizations_en.cpp").find("return \"{ not one } {} {1x}\";"), std::string::npos);
}

TEST(L10nData, EveryLanguageFileOfTheProjectGenerates) {
  // The build already ran the generator on these; this keeps the check visible in the test run.
  fs::path out = fs::temp_directory_path() / ("l10n_gen_data_" + std::to_string(getpid()));
  // Unlike the tests above, this one reads the project's own data folder. The process number in
  // the output folder's name keeps simultaneous runs apart.
  std::string cmd = std::string(VELLORA_L10N_GEN) + " --data " + VELLORA_L10N_DATA + " --out " + out.string() +
                    " --set supportEmail=x@y.z";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  fs::remove_all(out);
}

}  // namespace
}  // namespace vellora
