// Build-time generator of the localized text tables: reads one JSON file per language from the
// data folder and writes the C++ of `AppLocalizations` and one class per language. The template
// language's file (English) defines the keys, their order and the arguments of the messages;
// every other file must give a text for each of them, unless it names a parent table to take the
// missing ones from.
//
// l10n_gen --data DIR --out DIR [--template en] [--set NAME=VALUE]...
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Carries a message that already names the file at fault; main prints it and exits with 1.
struct GenError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Serves twice: as the list of form names a data file may use, and as the order of the cases in
// the generated switch. The names are also written out as members of PluralForm and PluralForms,
// so a new one must exist there too.
const std::vector<std::string> kPluralForms = {"zero", "one", "two", "few", "many", "other"};

// A key found here gets an underscore appended to its member name, so "continue" becomes
// continue_(). An argument name found here is refused instead.
const std::set<std::string> kCppKeywords = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case",
    "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const",
    "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await", "co_return",
    "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast", "else", "enum",
    "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int",
    "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or",
    "or_eq", "private", "protected", "public", "register", "reinterpret_cast", "requires", "return",
    "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch",
    "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
    "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
    // names the base class uses itself
    "localeName", "getString", "className", "plainKeys", "of", "keyMapBuilds"};

// Besides keys and argument names, this decides what counts as a placeholder: "{count}" can be
// one, "{}" and "{2up}" are plain text. The casts matter because isalpha and isalnum are undefined
// for negative char values, which UTF-8 bytes can be.
bool isIdentifier(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The member name of a key: the key itself unless C++ or the base class claims it.
std::string memberName(const std::string& key) { return kCppKeywords.count(key) ? key + "_" : key; }

// "zh_Hant" -> "ZhHant"
std::string classSuffix(const std::string& locale) {
  std::string out;
  bool upper = true;
  for (char c : locale) {
    if (c == '_' || c == '-') {
      upper = true;
      continue;
    }
    // The first letter of each part is raised and the rest lowered, so "pt_BR" gives "PtBr".
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                 : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    upper = false;
  }
  return out;
}

// Used for the names of generated files: "zh_Hant" ends up in app_localizations_zh_hant.cpp.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A C++ string literal holding exactly the bytes of `text` (octal escapes never swallow what follows).
std::string literal(const std::string& text) {
  std::string out = "\"";
  // Bytes are read as unsigned so that one above 0x7f prints as exactly three octal digits: "é" in
  // UTF-8 becomes \303\251. An octal escape ends after three digits, so a digit that follows in
  // the text stays text.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      // The question mark is left out here and written as \077, so that two of them in a row can't
      // begin a trigraph.
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

// One piece of a message: constant text or the name of an argument.
struct Piece {
  bool isArg = false;
  std::string text;
};

// Splits a text at its placeholders "{name}" where `name` is one of `names`; any other brace is text.
// Returns the placeholder names that are identifiers but not known, so callers can refuse them.
std::vector<Piece> splitPlaceholders(const std::string& text, const std::set<std::string>& names,
                                     std::vector<std::string>& unknown) {
  // With "Page {n} of {x}" and only n known, the pieces are the text "Page ", the argument n and
  // the text " of {x}", and x is reported as unknown. Neighbouring constant text is gathered into
  // one piece, and an empty text gives no pieces at all.
  std::vector<Piece> pieces;
  std::string constant;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '{') {
      size_t close = text.find('}', i + 1);
      if (close != std::string::npos) {
        std::string name = text.substr(i + 1, close - i - 1);
        if (isIdentifier(name)) {
          if (names.count(name)) {
            // The text gathered so far must go out before the argument to keep the order of the
            // message; an empty piece is not stored.
            if (!constant.empty()) pieces.push_back({false, constant});
            constant.clear();
            pieces.push_back({true, name});
          } else {
            unknown.push_back(name);
            constant += text.substr(i, close - i + 1);
          }
          i = close + 1;
          continue;
        }
      }
    }
    // Also reached for a brace that opens no placeholder. Only that one character is copied, so a
    // placeholder further inside is still found: "{ {n}" gives the text "{ " and the argument n.
    constant += text[i++];
  }
  if (!constant.empty()) pieces.push_back({false, constant});
  return pieces;
}

// An argument is either an int or, with isInt false, a text passed as std::string_view.
struct Argument {
  std::string name;
  bool isInt = false;
};

// What the template fixes for a message in every language. The order of args is the order of the
// parameters in the generated method.
struct MessageSpec {
  std::string key;
  std::vector<Argument> args;
  std::string pluralArg;  // empty when the message has one form
};

// The keys of the template in the order of its file, which ordered_json keeps. The generated
// declarations and definitions follow this order, not that of the other languages' files.
struct Schema {
  std::vector<std::string> plainKeys;
  std::vector<MessageSpec> messages;
};

// One of the two members is filled, depending on whether the message's spec has a plural argument.
// A filled forms map has an "other" entry, which readMessage insists on.
struct Message {
  std::vector<Piece> pieces;                        // single-form message
  std::map<std::string, std::vector<Piece>> forms;  // plural message, by form name
};

// Holds just what the language's own file gives. With a parent, keys may be absent here, and the
// generated class then inherits the parent's methods for them. The texts already have the settings
// filled in.
struct Language {
  std::string locale;  // the table's locale name, e.g. "en" or "zh_Hant"
  std::string parent;  // locale of the table it derives from, or empty
  fs::path file;
  std::map<std::string, std::string> texts;
  std::map<std::string, Message> messages;

  std::string className() const { return "AppLocalizations" + classSuffix(locale); }
};

// Works in three stages that must stay in order: the template's keys become the schema, then each
// file is read and checked against it, then the sources are written from the checked data. The
// writing stage relies on the checks and looks up parents, arguments and the form "other" without
// testing again. The parts write one set of C++ classes: a base with pure virtual methods, one
// class per language, and the list of tables.
class Generator {
public:
  Generator(fs::path data, fs::path out, std::string templateLocale, std::map<std::string, std::string> settings)
      : _data(std::move(data)), _out(std::move(out)), _template(std::move(templateLocale)), _settings(std::move(settings)) {}

  void run() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(_data))
      if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    // A directory is listed in no fixed order; sorting makes the order of the classes, and so the
    // generated bytes, the same on each run.
    std::sort(files.begin(), files.end());
    fs::path templateFile = _data / (_template + ".json");
    if (!fs::exists(templateFile)) throw GenError(templateFile.string() + ": the template language's file is missing");

    Json templ = load(templateFile);
    // Must come before the languages are read, since readLanguage compares them with the schema.
    // The template is read there once more for its texts, from the document already parsed.
    readSchema(templ, templateFile);
    for (const auto& f : files) _languages.push_back(readLanguage(f, f == templateFile ? templ : load(f)));
    // Has to pass before any output: declarationOrder would loop without end on a circle or an
    // unknown parent. As all data is read by now, a fault in it stops the run before a file is
    // written.
    checkParents();

    fs::create_directories(_out / "app" / "l10n");
    writeFile("app_localizations.h", baseHeader());
    writeFile("app_localizations_languages.h", languagesHeader());
    writeFile("app_localizations_tables.cpp", tablesSource());
    for (const auto& lang : _languages) writeFile("app_localizations_" + lower(lang.locale) + ".cpp", languageSource(lang));
  }

private:
  static Json load(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw GenError(file.string() + ": cannot be read");
    try {
      // Parser errors are turned into a GenError because their own message doesn't say which file
      // was read.
      return Json::parse(in);
    } catch (const Json::exception& e) {
      throw GenError(file.string() + ": not valid JSON: " + e.what());
    }
  }

  // Builds the common form "file: place: reason", such as "fr.json: texts.open: missing" after its
  // folder. It doesn't return, so the code after a failed check may rely on the condition.
  [[noreturn]] static void fail(const fs::path& file, const std::string& where, const std::string& what) {
    throw GenError(file.string() + ": " + where + ": " + what);
  }

  // Takes only names and types from the template; the texts themselves are checked later by
  // readLanguage. The "texts" object is required, while "messages" may be absent and then counts
  // as empty.
  void readSchema(const Json& doc, const fs::path& file) {
    if (!doc.is_object() || !doc.contains("texts") || !doc["texts"].is_object())
      fail(file, "texts", "an object of plain texts is required");
    for (const auto& [key, value] : doc["texts"].items()) {
      if (!isIdentifier(key)) fail(file, "texts." + key, "a key must be an identifier");
      _schema.plainKeys.push_back(key);
    }
    const Json messages = doc.value("messages", Json::object());
    if (!messages.is_object()) fail(file, "messages", "must be an object");
    for (const auto& [key, value] : messages.items()) {
      if (!isIdentifier(key)) fail(file, "messages." + key, "a key must be an identifier");
      // Plain texts and messages become methods of the same class, so one name can't serve both.
      if (doc["texts"].contains(key)) fail(file, "messages." + key, "already a plain text");
      if (!value.is_object() || !value.contains("args") || !value["args"].is_object())
        fail(file, "messages." + key, "the template declares each message's \"args\"");
      MessageSpec spec{key, {}, value.value("plural", std::string())};
      for (const auto& [name, type] : value["args"].items()) {
        // Unlike a key, an argument gets no underscore to avoid a C++ word, since its name goes
        // unchanged into both the parameter list and the placeholders.
        if (!isIdentifier(name) || kCppKeywords.count(name)) fail(file, "messages." + key, "bad argument name " + name);
        if (type != "int" && type != "text") fail(file, "messages." + key + ".args." + name, "type must be \"int\" or \"text\"");
        spec.args.push_back({name, type == "int"});
      }
      if (!spec.pluralArg.empty()) {
        auto it = std::find_if(spec.args.begin(), spec.args.end(), [&](const Argument& a) { return a.name == spec.pluralArg; });
        // The plural argument is handed to choosePluralForm as the count, so it must be declared
        // and be an int. For example, "plural": "count" needs "count": "int" among the args.
        if (it == spec.args.end() || !it->isInt) fail(file, "messages." + key + ".plural", "must name an int argument");
      }
      _schema.messages.push_back(std::move(spec));
    }
  }

  // Placeholders in plain texts are the names given with --set and are filled in now, not when the
  // program runs. With --set EDITION=Home, "About {EDITION}" becomes "About Home". A placeholder
  // without a setting stops the run, and the error names the first one.
  std::string plainText(const fs::path& file, const std::string& key, const Json& value) const {
    if (!value.is_string()) fail(file, "texts." + key, "must be a string");
    std::set<std::string> names;
    for (const auto& [name, v] : _settings) names.insert(name);
    std::vector<std::string> unknown;
    auto pieces = splitPlaceholders(value.get<std::string>(), names, unknown);
    if (!unknown.empty()) fail(file, "texts." + key, "unknown placeholder {" + unknown.front() + "}");
    std::string out;
    for (const auto& p : pieces) out += p.isArg ? _settings.at(p.text) : p.text;
    return out;
  }

  // Placeholders here are the message's arguments; the --set names are not known, so using one is
  // an error unless an argument has the same name. A text may leave an argument out or use it
  // twice, which lets a form such as "one" say "One page" without the number.
  std::vector<Piece> messagePieces(const fs::path& file, const std::string& where, const Json& value, const MessageSpec& spec) const {
    if (!value.is_string()) fail(file, where, "must be a string");
    std::set<std::string> names;
    for (const auto& a : spec.args) names.insert(a.name);
    std::vector<std::string> unknown;
    auto pieces = splitPlaceholders(value.get<std::string>(), names, unknown);
    if (!unknown.empty()) fail(file, where, "unknown placeholder {" + unknown.front() + "}");
    return pieces;
  }

  // Brings the two ways of writing a message to one shape. The template wraps its text in an
  // object beside "args", under "text" or "forms"; the other languages give the string or the
  // object of forms directly.
  Message readMessage(const fs::path& file, const MessageSpec& spec, const Json& value, bool isTemplate) const {
    const std::string where = "messages." + spec.key;
    Json body = value;
    // A template entry without "text" or "forms" yields a null value here, which the type checks
    // further down refuse.
    if (isTemplate) body = spec.pluralArg.empty() ? value.value("text", Json()) : value.value("forms", Json());
    else if (value.is_object() && (value.contains("args") || value.contains("plural")))
      fail(file, where, "only the template language declares arguments");
    Message m;
    if (spec.pluralArg.empty()) {
      m.pieces = messagePieces(file, where, body, spec);
      return m;
    }
    if (!body.is_object()) fail(file, where, "a plural message is an object of forms");
    for (const auto& [form, text] : body.items()) {
      if (std::find(kPluralForms.begin(), kPluralForms.end(), form) == kPluralForms.end())
        fail(file, where + "." + form, "not a plural form (zero, one, two, few, many, other)");
      m.forms[form] = messagePieces(file, where + "." + form, text, spec);
    }
    // The generated switch uses "other" as its default, so each count gets a text even if the file
    // lacks the form for it.
    if (!m.forms.count("other")) fail(file, where, "the form \"other\" is required");
    return m;
  }

  // Reads one file into a Language and refuses anything the template doesn't know, so a misspelt
  // key is an error and not a text that silently goes unused. A file without a parent must also be
  // complete.
  Language readLanguage(const fs::path& file, const Json& doc) const {
    const bool isTemplate = file.stem() == _template;
    if (!doc.is_object()) fail(file, "top level", "must be an object");
    Language lang;
    lang.file = file;
    lang.locale = doc.value("locale", std::string());
    // The file's name stands for the locale elsewhere too: the template is found by it, and since
    // names in a folder differ, no two tables share a locale.
    if (lang.locale != file.stem().string()) fail(file, "locale", "must equal the file's name (" + file.stem().string() + ")");
    if (!isIdentifier(lang.locale)) fail(file, "locale", "must be letters and underscores, as \"zh_Hant\"");
    lang.parent = doc.value("parent", std::string());
    if (isTemplate && !lang.parent.empty()) fail(file, "parent", "the template language has no parent");
    // With a parent, a missing key is no fault, because the class inherits the parent's method.
    // Without one, the pure virtual method would stay undefined.
    const bool complete = lang.parent.empty();
    for (const auto& [key, value] : doc.items())
      if (key != "locale" && key != "parent" && key != "texts" && key != "messages") fail(file, key, "unknown entry");

    const Json texts = doc.value("texts", Json::object());
    const Json messages = doc.value("messages", Json::object());
    if (!texts.is_object() || !messages.is_object()) fail(file, "texts/messages", "must be objects");
    // The set is for quick lookup; the schema's vector keeps the order.
    std::set<std::string> known(_schema.plainKeys.begin(), _schema.plainKeys.end());
    for (const auto& [key, value] : texts.items()) {
      if (!known.count(key)) fail(file, "texts." + key, "not a key of the template language");
      lang.texts[key] = plainText(file, key, value);
    }
    for (const auto& key : _schema.plainKeys)
      if (complete && !lang.texts.count(key)) fail(file, "texts." + key, "missing");
    for (const auto& [key, value] : messages.items()) {
      auto spec = std::find_if(_schema.messages.begin(), _schema.messages.end(), [&](const MessageSpec& s) { return s.key == key; });
      if (spec == _schema.messages.end()) fail(file, "messages." + key, "not a message of the template language");
      lang.messages[key] = readMessage(file, *spec, value, isTemplate);
    }
    for (const auto& spec : _schema.messages)
      if (complete && !lang.messages.count(spec.key)) fail(file, "messages." + spec.key, "missing");
    return lang;
  }

  // The pointer leads into _languages, so that vector must not grow while it is in use. Once
  // checkParents has passed, a named parent is sure to be found, and the writers use the result
  // without a null test.
  const Language* find(const std::string& locale) const {
    for (const auto& l : _languages)
      if (l.locale == locale) return &l;
    return nullptr;
  }

  void checkParents() const {
    for (const auto& lang : _languages) {
      // Follows the chain of parents from each language and remembers the locales met. If a has
      // the parent b and b has the parent a, the walk from a adds b, then fails to add a again and
      // reports the circle. A table naming itself fails on the first step.
      std::set<std::string> seen{lang.locale};
      for (const Language* l = &lang; !l->parent.empty();) {
        const Language* p = find(l->parent);
        if (!p) fail(l->file, "parent", "no table \"" + l->parent + "\"");
        if (!seen.insert(p->locale).second) fail(l->file, "parent", "tables derive from each other in a circle");
        l = p;
      }
    }
  }

  // Parents before children, so each class is declared after its base.
  std::vector<const Language*> declarationOrder() const {
    // Goes over the languages repeatedly and places those whose parent is already placed. If a
    // derives from b, the first pass skips a and places b, and the second places a. Each pass
    // places at least one only because checkParents has ruled out circles and missing parents.
    std::vector<const Language*> order;
    std::set<std::string> done;
    while (order.size() < _languages.size()) {
      for (const auto& l : _languages)
        if (!done.count(l.locale) && (l.parent.empty() || done.count(l.parent))) {
          order.push_back(&l);
          done.insert(l.locale);
        }
    }
    return order;
  }

  // The base class, the override and the definition all take their parameter list from here, so
  // they can't drift apart. An int and a text argument give, for instance, "int count,
  // std::string_view name"; no arguments give an empty list.
  static std::string signature(const MessageSpec& spec) {
    std::string s;
    for (const auto& a : spec.args) {
      if (!s.empty()) s += ", ";
      s += (a.isInt ? "int " : "std::string_view ") + a.name;
    }
    return s;
  }

  std::string baseHeader() const {
    std::ostringstream o;
    o << "// Generated by l10n_gen from app/l10n/data; edit the data, not this file.\n"
         "#pragma once\n\n"
         "#include <cstddef>\n#include <span>\n#include <string>\n#include <string_view>\n#include <unordered_map>\n\n"
         "#include \"app/l10n/localization_warn.h\"\n#include \"app/l10n/localizations_lookup.h\"\n\n"
         "namespace vellora {\n\n"
         "// The user-visible texts of one language: one accessor per plain key, one method per message.\n"
         "class AppLocalizations {\n"
         "public:\n"
         "  using Accessor = std::string_view (AppLocalizations::*)() const;\n"
         "  struct PlainKey {\n    std::string_view name;\n    Accessor accessor;\n  };\n\n"
         "  virtual ~AppLocalizations() = default;\n"
         "  AppLocalizations(const AppLocalizations&) = delete;\n"
         "  AppLocalizations& operator=(const AppLocalizations&) = delete;\n\n"
         "  // The table of the nearest localization scope above `context`, or nullptr outside one.\n"
         "  static const AppLocalizations* of(const LocalizationsLookup& context);\n"
         "  // Every plain key with its accessor, in the order of the template language's file.\n"
         "  static std::span<const PlainKey> plainKeys();\n\n"
         "  // The locale the table was created for (\"en\", \"zh_Hant\"); plural rules follow it.\n"
         "  const std::string& localeName() const { return _localeName; }\n"
         "  // The text of a plain key by name; \"\" and a warning for anything else.\n"
         "  std::string_view getString(std::string_view key) const;\n"
         "  // The language class's name, the tag of the table's log lines.\n"
         "  virtual std::string_view className() const = 0;\n"
         "  // How often this table built its key map (at most once).\n"
         "  int keyMapBuilds() const { return _keyMapBuilds; }\n\n";
    // Pure virtual, so a language class that neither defines nor inherits a text can't be created,
    // and the gap shows up when the generated code is compiled.
    for (const auto& key : _schema.plainKeys) o << "  virtual std::string_view " << memberName(key) << "() const = 0;\n";
    o << "\n";
    for (const auto& m : _schema.messages)
      o << "  virtual std::string " << memberName(m.key) << "(" << signature(m) << ") const = 0;\n";
    o << "\n"
         "protected:\n"
         "  AppLocalizations(std::string localeName, LocalizationWarn warn);\n\n"
         "private:\n"
         "  std::string _localeName;\n"
         "  LocalizationWarn _warn;\n"
         "  mutable std::unordered_map<std::string_view, Accessor> _keyMap;\n"
         "  mutable int _keyMapBuilds = 0;\n"
         "};\n\n"
         "}  // namespace vellora\n";
    return o.str();
  }

  std::string languagesHeader() const {
    std::ostringstream o;
    o << "// Generated by l10n_gen from app/l10n/data; edit the data, not this file.\n"
         "#pragma once\n\n"
         "#include <memory>\n#include <span>\n\n"
         "#include \"app/l10n/app_localizations.h\"\n\n"
         "namespace vellora {\n";
    // A class must be complete before another derives from it, hence the parents-first order and
    // not that of the table list.
    for (const Language* l : declarationOrder()) {
      const std::string cls = l->className();
      const std::string base = l->parent.empty() ? "AppLocalizations" : find(l->parent)->className();
      // The public constructor gives the class's own locale name, while the protected one written
      // below passes a name through. A derived table sends its own name up that way, so
      // localeName() answers "zh_Hant" and not the parent's "zh".
      o << "\nclass " << cls << " : public " << base << " {\npublic:\n"
        << "  explicit " << cls << "(LocalizationWarn warn = {});\n"
        << "  std::string_view className() const override;\n";
      // Only the texts the file gives are declared; for the others the parent's method stays in
      // force.
      for (const auto& key : _schema.plainKeys)
        if (l->texts.count(key)) o << "  std::string_view " << memberName(key) << "() const override;\n";
      for (const auto& m : _schema.messages)
        if (l->messages.count(m.key)) o << "  std::string " << memberName(m.key) << "(" << signature(m) << ") const override;\n";
      o << "\nprotected:\n  " << cls << "(std::string localeName, LocalizationWarn warn);\n};\n";
    }
    o << "\n// One table a locale can load: its locale name split into language and script.\n"
         "struct AppLocalizationsTable {\n"
         "  std::string_view localeName;\n"
         "  std::string_view language;\n"
         "  std::string_view script;\n"
         "  std::unique_ptr<AppLocalizations> (*create)(LocalizationWarn warn);\n"
         "};\n\n"
         "// Every table, language-only ones first, each group sorted by locale name.\n"
         "std::span<const AppLocalizationsTable> appLocalizationsTables();\n\n"
         "}  // namespace vellora\n";
    return o.str();
  }

  // Gives for example en, fr, zh, zh_Hant: a name without an underscore comes before any with one,
  // and names sort within their group. The list is separate from declarationOrder because here the
  // parents don't matter.
  std::vector<const Language*> tableOrder() const {
    std::vector<const Language*> order;
    for (const auto& l : _languages) order.push_back(&l);
    std::stable_sort(order.begin(), order.end(), [](const Language* a, const Language* b) {
      bool aPlain = a->locale.find('_') == std::string::npos, bPlain = b->locale.find('_') == std::string::npos;
      if (aPlain != bPlain) return aPlain;
      return a->locale < b->locale;
    });
    return order;
  }

  // Writes the two lists that the rest of the program searches: the plain keys with their
  // accessors, and the tables with their create functions. The array sizes are taken from the
  // data, so they match the entries written.
  std::string tablesSource() const {
    std::ostringstream o;
    o << "// Generated by l10n_gen from app/l10n/data; edit the data, not this file.\n"
         "#include <array>\n\n"
         "#include \"app/l10n/app_localizations_languages.h\"\n\n"
         "namespace vellora {\n\n"
         "std::span<const AppLocalizations::PlainKey> AppLocalizations::plainKeys() {\n"
         "  static constexpr std::array<PlainKey, "
      << _schema.plainKeys.size() << "> keys{{\n";
    // The name is the key as the data has it, while the accessor may have the underscore, so a
    // lookup of "continue" still reaches continue_(). The pointer is to the base's virtual method
    // and serves all languages.
    for (const auto& key : _schema.plainKeys)
      o << "      {" << literal(key) << ", &AppLocalizations::" << memberName(key) << "},\n";
    o << "  }};\n  return keys;\n}\n\n"
         "namespace {\n"
         "template <class T>\n"
         "std::unique_ptr<AppLocalizations> create(LocalizationWarn warn) {\n"
         "  return std::make_unique<T>(std::move(warn));\n"
         "}\n"
         "}  // namespace\n\n"
         "std::span<const AppLocalizationsTable> appLocalizationsTables() {\n"
         "  static constexpr std::array<AppLocalizationsTable, "
      << _languages.size() << "> tables{{\n";
    for (const Language* l : tableOrder()) {
      // Splits at the first underscore: "zh_Hant" gives "zh" and "Hant". For "en" nothing is
      // found, so substr takes the whole name and the script is empty, which marks a language-only
      // table.
      auto sep = l->locale.find('_');
      std::string language = l->locale.substr(0, sep);
      std::string script = sep == std::string::npos ? "" : l->locale.substr(sep + 1);
      o << "      {" << literal(l->locale) << ", " << literal(language) << ", " << literal(script) << ", &create<"
        << l->className() << ">},\n";
    }
    o << "  }};\n  return tables;\n}\n\n}  // namespace vellora\n";
    return o.str();
  }

  // Turns the pieces into the C++ expression that builds the message at run time: the text "Page "
  // and the int n give joinPieces({"Page ", decimal(n)}). Text arguments are passed as they are.
  static std::string joinExpression(const std::vector<Piece>& pieces, const MessageSpec& spec) {
    std::string e = "joinPieces({";
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i) e += ", ";
      if (!pieces[i].isArg) {
        e += literal(pieces[i].text);
        continue;
      }
      // The result is used unchecked, as messagePieces accepts only names that are in spec.args.
      auto arg = std::find_if(spec.args.begin(), spec.args.end(), [&](const Argument& a) { return a.name == pieces[i].text; });
      e += arg->isInt ? "decimal(" + arg->name + ")" : arg->name;
    }
    return e + "})";
  }

  // Writes the definitions for one language. It has to skip the same keys as languagesHeader,
  // because a definition without a declaration in the class doesn't compile.
  std::string languageSource(const Language& l) const {
    const std::string cls = l.className();
    const std::string base = l.parent.empty() ? "AppLocalizations" : find(l.parent)->className();
    std::ostringstream o;
    o << "// Generated by l10n_gen from app/l10n/data/" << l.file.filename().string()
      << "; edit the data, not this file.\n"
         "#include \"app/l10n/app_localizations_languages.h\"\n"
         "#include \"app/l10n/message_format.h\"\n\n"
         "namespace vellora {\n\n"
      << cls << "::" << cls << "(LocalizationWarn warn) : " << cls << "(" << literal(l.locale) << ", std::move(warn)) {}\n"
      << cls << "::" << cls << "(std::string localeName, LocalizationWarn warn)\n    : " << base
      << "(std::move(localeName), std::move(warn)) {}\n"
      << "std::string_view " << cls << "::className() const { return " << literal(cls) << "; }\n\n";
    for (const auto& key : _schema.plainKeys) {
      auto it = l.texts.find(key);
      if (it != l.texts.end())
        o << "std::string_view " << cls << "::" << memberName(key) << "() const { return " << literal(it->second) << "; }\n";
    }
    for (const auto& spec : _schema.messages) {
      auto it = l.messages.find(spec.key);
      if (it == l.messages.end()) continue;
      const Message& m = it->second;
      o << "\nstd::string " << cls << "::" << memberName(spec.key) << "(" << signature(spec) << ") const {\n";
      if (spec.pluralArg.empty()) {
        o << "  return " << joinExpression(m.pieces, spec) << ";\n}\n";
        continue;
      }
      // Lists the forms this language really has, such as PluralForms::one | PluralForms::other,
      // so that the choice at run time is told what is available.
      std::string given;
      for (const auto& [form, pieces] : m.forms) given += (given.empty() ? "" : " | ") + std::string("PluralForms::") + form;
      o << "  switch (choosePluralForm(localeName(), " << spec.pluralArg << ", " << given << ")) {\n";
      // Goes through the fixed list and not the map, so the cases come out from "zero" to "many"
      // whatever the order in the file. "other" is passed over here and becomes the default.
      for (const auto& form : kPluralForms) {
        if (form == "other" || !m.forms.count(form)) continue;
        o << "    case PluralForm::" << form << ":\n      return " << joinExpression(m.forms.at(form), spec) << ";\n";
      }
      o << "    default:\n      return " << joinExpression(m.forms.at("other"), spec) << ";\n  }\n}\n";
    }
    o << "\n}  // namespace vellora\n";
    return o.str();
  }

  // Leaves an unchanged file alone, so a rebuild compiles only what the data changed.
  void writeFile(const std::string& name, const std::string& content) const {
    fs::path path = _out / "app" / "l10n" / name;
    {
      std::ifstream in(path, std::ios::binary);
      if (in) {
        // Both sides are read and written in binary mode, so the comparison is of the exact bytes.
        std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (old == content) return;
      }
    }
    // The content goes to a neighbouring file first, so a write that fails or is cut short leaves
    // the old source as it was.
    fs::path tmp = path;
    tmp += ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << content;
      if (!out.flush()) throw GenError(tmp.string() + ": cannot be written");
    }
    // The stream above is closed by the end of its block before the rename. The new file then
    // takes the place of the old one, if there is one.
    fs::rename(tmp, path);
  }

  fs::path _data, _out;
  std::string _template;
  std::map<std::string, std::string> _settings;
  Schema _schema;
  // Filled once by run and unchanged afterwards; find, declarationOrder and tableOrder give out
  // pointers into it.
  std::vector<Language> _languages;
};

}  // namespace

// Exit code 2 stands for a wrong command line, 1 for a fault in the data or the files, and 0 for
// success. A build can thus stop on anything but 0.
int main(int argc, char** argv) {
  fs::path data, out;
  std::string templateLocale = "en";
  std::map<std::string, std::string> settings;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i on as well, so the loop doesn't take the value for an option. The next argument is
    // accepted whatever it looks like, even if it begins with dashes.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "l10n_gen: " << a << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--data") data = value();
    else if (a == "--out") out = value();
    else if (a == "--template") templateLocale = value();
    else if (a == "--set") {
      std::string s = value();
      // Cut at the first equals sign, so the value may contain more of them: "A=b=c" sets A to
      // "b=c". The value may be empty, but the name must be an identifier, since no other name can
      // be a placeholder. If a name is given twice, the last value counts.
      auto eq = s.find('=');
      if (eq == std::string::npos || !isIdentifier(s.substr(0, eq))) {
        std::cerr << "l10n_gen: --set takes NAME=VALUE\n";
        return 2;
      }
      settings[s.substr(0, eq)] = s.substr(eq + 1);
    } else {
      std::cerr << "l10n_gen: unknown option " << a << "\n";
      return 2;
    }
  }
  if (data.empty() || out.empty()) {
    std::cerr << "usage: l10n_gen --data DIR --out DIR [--template en] [--set NAME=VALUE]...\n";
    return 2;
  }
  try {
    Generator(data, out, templateLocale, settings).run();
  } catch (const GenError& e) {
    std::cerr << "l10n_gen: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    // Catches what is not wrapped in a GenError, such as a failed directory listing or rename, or
    // a JSON entry of the wrong type like a "plural" that is a number.
    std::cerr << "l10n_gen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
