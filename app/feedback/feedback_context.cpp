/*
 * Gathers a JSON snapshot of the running app for a feedback report. FeedbackContext::collect()
 * awaits the sections one after another, each through guardSection(), which turns an exception or
 * a time-out into an error object so that the other sections are still collected. Sections that
 * compute their value at once are wrapped by now() to fit the same future-based interface. The
 * document section also fills the context's separate document field as a side effect. The finished
 * tree goes through jsonSafe() last; the document field does not, and keeps the real path.
 */
#include "app/feedback/feedback_context.h"

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "app/base/app_context.h"
#include "app/base/crash_reporter.h"
#include "app/base/logger.h"
#include "app/base/within.h"
#include "app/pdf/viewport.h"
#include "app/prefs/prefs.h"
#include "app/tabs/document_tab.h"
#include "app/tabs/tab_model.h"
#include "app/trace/telemetry.h"
#include "app/trace/tracer.h"
#include "app/window/application_window.h"
#include "app/workspace/workspace.h"
#include "toolkit/base/event_loop.h"
#include "toolkit/widgets/media_query.h"

#ifndef VELLORA_BUILD_FLAVOR
#define VELLORA_BUILD_FLAVOR ""
#endif

namespace vellora {
namespace {

// Applies to each guarded section by itself, so the waits of several slow sections add up. The
// error text in guardSection() spells out the same 3 seconds and has to change along with this
// value.
constexpr auto kSectionTimeout = std::chrono::seconds(3);
// Applies to each of the two file lists in customSection() separately, not to their sum.
constexpr std::size_t kFilesKept = 50;
constexpr std::size_t kBreadcrumbsKept = 150;

// Expects a time from 1970 on, since the division and the remainder both truncate towards zero.
// 1.5 seconds after the epoch is 1500000 microseconds: seconds is 1, the remainder 500000, and the
// result "1970-01-01T00:00:01.500000Z". The padding to six digits matters, as 5000 microseconds
// must read ".005000".
std::string isoUtc(std::chrono::system_clock::time_point when) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  char fraction[16];
  std::snprintf(fraction, sizeof fraction, ".%06lldZ", static_cast<long long>(micros % 1000000));
  return std::string(text) + fraction;
}

// "VmRSS" or "VmHWM" of /proc/self/status in bytes; null when unreadable.
ui::Json statusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The colon in the prefix keeps a longer name that starts the same from matching. atoll skips
    // the blanks before the number and stops at the "kB" after it, hence the factor: "VmRSS:
    // 2048 kB" gives 2097152.
    if (line.rfind(key + ":", 0) == 0) return static_cast<std::int64_t>(std::atoll(line.c_str() + key.size() + 1)) * 1024;
  }
  return nullptr;
}

// Empty when the file can't be opened or lacks the entry. The loop doesn't stop at the first
// match, so the last of several entries wins, as it would for a shell reading the file.
std::string osVersion() {
  std::ifstream release("/etc/os-release");
  std::string pretty;
  for (std::string line; std::getline(release, line);) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    // 12 is the length of "PRETTY_NAME=". What follows may be quoted; the first character decides,
    // and then the first and the last are both dropped, on the assumption that the quotes come in
    // a pair.
    pretty = line.substr(12);
    if (pretty.size() >= 2 && (pretty.front() == '"' || pretty.front() == '\'')) pretty = pretty.substr(1, pretty.size() - 2);
  }
  return pretty;
}

std::string localTimeZone() {
  // TZ overrides the system setting, and its optional leading colon is not part of the name:
  // ":Europe/Berlin" gives "Europe/Berlin".
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') return tz[0] == ':' ? tz + 1 : tz;
  std::error_code error;
  // With an error code, a missing /etc/localtime or one that is no link doesn't throw but leaves
  // the target empty, which ends in "UTC". A link to "/usr/share/zoneinfo/Europe/Berlin" gives
  // "Europe/Berlin", 9 being the length of "zoneinfo/".
  const std::string target = std::filesystem::read_symlink("/etc/localtime", error).string();
  const auto at = target.find("zoneinfo/");
  return at != std::string::npos ? target.substr(at + 9) : "UTC";
}

// "de_DE.UTF-8" -> "de-DE"; "" for the C locale.
std::string languageTag(std::string locale) {
  // Cuts the encoding and the modifier, so "sr_RS@latin" becomes "sr-RS". Without either,
  // find_first_of returns npos and substr keeps the whole text.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return "";
  std::replace(locale.begin(), locale.end(), '_', '-');
  return locale;
}

// The order is that of POSIX: LC_ALL overrides the single category, and LANG is the fallback. A
// variable set to an empty text counts as unset.
std::string systemLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return value;
  }
  return "C";
}

// LANGUAGE is a list separated by colons, in order of preference; without it the one system locale
// is used. Empty pieces and the C locale yield no tag, so the array can be empty.
ui::Json preferredLocales() {
  ui::Json list = ui::Json::array();
  std::string languages = std::getenv("LANGUAGE") != nullptr ? std::getenv("LANGUAGE") : "";
  if (languages.empty()) languages = systemLocale();
  std::size_t start = 0;
  while (start <= languages.size()) {
    // The clamp turns npos into the text's length; otherwise end + 1 would wrap to 0 and the loop
    // would start over. For "de:en_GB" the pieces are 0 to 2 and 3 to 8, then start is 9, past the
    // size of 8, and the loop ends.
    const std::size_t end = std::min(languages.find(':', start), languages.size());
    if (const std::string tag = languageTag(languages.substr(start, end - start)); !tag.empty()) list.push_back(tag);
    start = end + 1;
  }
  return list;
}

// The switch has no default, so that compilers can warn when a new phase isn't handled; the return
// after it covers a value outside the enum.
const char* loadPhaseName(EditorLoadPhase phase) {
  switch (phase) {
    case EditorLoadPhase::none: return "none";
    case EditorLoadPhase::loading: return "loading";
    case EditorLoadPhase::success: return "success";
    case EditorLoadPhase::failed: return "failed";
  }
  return "none";
}

ui::Json lastEntries(const ui::Json& list, std::size_t kept) {
  // Anything but an array is passed on as it is. The size check also keeps the iterator arithmetic
  // below within the array: of 60 entries with 50 kept, the first 10 go.
  if (!list.isArray() || list.size() <= kept) return list;
  const ui::Json::Array& items = list.asArray();
  return ui::Json(ui::Json::Array(items.end() - static_cast<std::ptrdiff_t>(kept), items.end()));
}

// The callable is taken by value on purpose: a coroutine's parameters move into its frame, so it
// lives as long as the coroutine, whenever the body runs.
ui::Future<ui::Json> now(std::function<ui::Json()> compute) { co_return compute(); }

// Suspends twice, for the diagnostics and for the install id, so `window` must outlive both waits.
// If either fails or takes too long, guardSection() replaces the whole section and the fields
// already known are lost with it.
ui::Future<ui::Json> appSection(ApplicationWindow& window) {
  AppContext& app = appContext();
  const std::optional<PackageInfo> package = app.packageInfo;
  const std::string bundle = package ? package->bundleIdentifier : "";
  std::optional<std::string> line = productLine(bundle);
  const ui::Json native = co_await window.diagnostics();
  // Diagnostics without this flag count as sandboxed, and "store", which is derived from the flag
  // alone, then reads "app_store".
  const bool sandboxed = native["sandboxed"].boolOr(true);
  const std::string installId = co_await app.telemetry().installId();
  co_return ui::Json::object({
      {"line", line ? ui::Json(*line) : ui::Json()},
      {"bundleId", bundle},
      {"name", package ? package->appName : ""},
      {"version", package ? package->version : ""},
      {"build", package ? package->buildNumber : ""},
      {"flavor", VELLORA_BUILD_FLAVOR},
      {"store", sandboxed ? "app_store" : "direct"},
      {"sandboxed", sandboxed},
      {"buildMode", "release"},
      {"vesk", VELLORA_VERSION},
      {"veskRevision", ""},
      {"engineRevision", ""},
      {"compiler", __VERSION__},
      {"installId", installId},
      {"lifecycle", nullptr},
      {"rssBytes", statusBytes("VmRSS")},
      {"maxRssBytes", statusBytes("VmHWM")},
  });
}

// The offset comes from tm_gmtoff, which is in seconds east of UTC and includes daylight saving
// time at this moment: 7200 gives 120 minutes. It is found independently of the zone's name.
ui::Json cultureSection(ApplicationWindow& window) {
  const auto clock = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(clock);
  std::tm local{};
  localtime_r(&seconds, &local);
  // Reported below only when the window's context is ready too; otherwise "app" is null, just as
  // when no app locale is set.
  const std::optional<Locale> appLocale = window.locale().value();
  // Null means not known yet, as distinct from a definite false.
  ui::Json use24h = nullptr;
  if (window.isContextReady()) use24h = ui::MediaQuery::of(window.context()).alwaysUse24HourFormat;
  return ui::Json::object({
      {"systemLocale", systemLocale()},
      {"preferred", preferredLocales()},
      {"app", appLocale && window.isContextReady() ? ui::Json(languageTag(appLocale->toString())) : ui::Json()},
      {"timeZone", localTimeZone()},
      {"utcOffsetMinutes", static_cast<std::int64_t>(local.tm_gmtoff / 60)},
      {"use24h", use24h},
  });
}

ui::Json accessibilitySection(ApplicationWindow& window) {
  // The host reports no accessibility flags on Linux: GTK's defaults, and the window's text scale.
  double textScale = 1;
  // The media query needs a ready context; before that the scale is reported as 1.
  if (window.isContextReady()) textScale = ui::MediaQuery::of(window.context()).textScaleFactor;
  return ui::Json::object({{"accessibleNavigation", false},
                           {"boldText", false},
                           {"disableAnimations", false},
                           {"highContrast", false},
                           {"invertColors", false},
                           {"reduceMotion", false},
                           {"textScale", textScale}});
}

ui::Json windowSection(ApplicationWindow& window) {
  ui::Json section = ui::Json::object();
  if (window.isContextReady()) {
    const ui::MediaQueryData& media = ui::MediaQuery::of(window.context());
    section.set("logicalSize", ui::Json::array({static_cast<std::int64_t>(std::lround(media.size.width)),
                                                static_cast<std::int64_t>(std::lround(media.size.height))}));
    section.set("devicePixelRatio", media.devicePixelRatio);
  } else {
    // The keys stay present with null, so a reader can tell a window that isn't ready from a
    // changed layout of the report.
    section.set("logicalSize", nullptr);
    section.set("devicePixelRatio", nullptr);
  }
  section.set("dark", window.currentBrightness() == ui::Brightness::dark);
  // Null when the window has no tab model or one of another type; the tab list is then empty and
  // the bar's visibility follows the preference alone.
  auto* model = dynamic_cast<TabModel*>(window.tabModel());
  ui::Json tabs = ui::Json::array();
  bool tabbar = prefs().alwaysShowTabs();
  if (model != nullptr) {
    // Two tabs show the bar even when the preference is off; with one tab the preference decides.
    if (model->length() >= 2) tabbar = true;
    const TabRef selected = model->selectedOrNull();
    for (const TabRef& tab : model->tabs()) {
      ui::Json entry = ui::Json::object({{"type", tab->type()}, {"title", tab->title()}, {"selected", tab == selected}});
      if (auto* document = dynamic_cast<DocumentTab*>(tab.get()); document != nullptr) {
        // Only a document tab whose workspace is of this type gets a load phase; the entries of
        // other tabs simply lack the key.
        if (auto* workspace = dynamic_cast<Workspace*>(document->actionWorkspace())) {
          entry.set("loadPhase", loadPhaseName(workspace->editor().phase()));
        }
      }
      tabs.push_back(std::move(entry));
    }
  }
  section.set("tabbarVisible", tabbar);
  section.set("tabs", std::move(tabs));
  return section;
}

// Null without a workspace. `found` is set only if the file exists and its size could be read, so
// callers must expect it to stay empty although the section itself has a value.
ui::Json documentSection(ApplicationWindow& window, std::optional<FeedbackDocument>& found) {
  auto* workspace = dynamic_cast<Workspace*>(window.workspace());
  if (workspace == nullptr) return nullptr;
  Editor& editor = workspace->editor();
  const std::string path = workspace->documentPath();
  ui::Json section = ui::Json::object({{"name", std::filesystem::path(path).filename().string()},
                                       {"loadPhase", loadPhaseName(editor.phase())},
                                       {"encrypted", workspace->encrypted()}});
  // The overloads with an error code don't throw. An exception here would make guardSection() drop
  // the name and phase already gathered, whereas this way the reason lands in "statError" beside
  // them.
  std::error_code error;
  const bool exists = std::filesystem::exists(path, error);
  if (error) {
    section.set("statError", error.message());
  } else if (!exists) {
    section.set("exists", false);
  } else {
    const auto bytes = std::filesystem::file_size(path, error);
    if (error) {
      section.set("statError", error.message());
    } else {
      section.set("bytes", static_cast<std::int64_t>(bytes));
      found = FeedbackDocument{path, std::filesystem::path(path).filename().string(), static_cast<std::int64_t>(bytes)};
    }
  }
  // Pages, mode and viewport are read only after a successful load. A document that failed or is
  // still loading reports its name, phase and file facts alone.
  if (!editor.success()) return section;
  const Mode& mode = editor.mode();
  PDFViewport* viewport = editor.viewport();
  section.set("pages", static_cast<std::int64_t>(editor.document().pages().size()));
  section.set("dirty", workspace->documentDirty());
  section.set("mode", mode.domain());
  section.set("tool", mode.activeType() != nullptr ? ui::Json(mode.activeType()->key) : ui::Json());
  section.set("editingPages", workspace->isEditingPages());
  // A loaded document can still be without a viewport; its keys are then left out and not set to
  // null.
  if (viewport != nullptr) {
    const Size size = viewport->sizeExcludingScrollbars();
    section.set("zoom", viewport->zoom());
    section.set("fit", fittingTypeName(viewport->fittingType()));
    section.set("twoUp", viewport->twoUpView());
    section.set("viewportSize", ui::Json::array({static_cast<std::int64_t>(std::lround(size.width)),
                                                 static_cast<std::int64_t>(std::lround(size.height))}));
    section.set("receivedFirstFrame", viewport->didReceiveFirstFrame());
  }
  return section;
}

ui::Json customSection() {
  ui::Json custom = appContext().tracer().customContexts();
  if (!custom.isObject()) return ui::Json::object();
  // Only these two lists are shortened, to their last 50 entries; other contexts go through at
  // full length.
  for (const char* key : {"Successful Files", "Failed Files"}) {
    if (custom.contains(key)) custom.set(key, lastEntries(custom[key], kFilesKept));
  }
  return custom;
}

ui::Json breadcrumbList() {
  ui::Json list = ui::Json::array();
  const auto& crumbs = appContext().crashReporter().breadcrumbs();
  // The comparison guards the unsigned subtraction, which would wrap for a short trail. With 400
  // breadcrumbs 250 are skipped and the latest 150 kept; with 20 none is skipped.
  const std::size_t skip = crumbs.size() > kBreadcrumbsKept ? crumbs.size() - kBreadcrumbsKept : 0;
  for (std::size_t i = skip; i < crumbs.size(); ++i) {
    const Breadcrumb& crumb = crumbs[i];
    // Only the time is present in every entry. Empty parts are left out, and an entry without "l"
    // has the level "info".
    ui::Json entry = ui::Json::object({{"t", isoUtc(crumb.time)}});
    if (!crumb.category.empty()) entry.set("c", crumb.category);
    if (!crumb.message.empty()) entry.set("m", crumb.message);
    if (crumb.data.isObject() && !crumb.data.empty()) entry.set("d", crumb.data);
    if (crumb.level != "info") entry.set("l", crumb.level);
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace

std::string scrubHomePaths(std::string_view input) {
  // The patterns are static because compiling a regex is costly and jsonSafe() calls this for
  // every text and key. A name ends at a separator, white space, quote or colon, so
  // "/Users/me/a.pdf" becomes "~/a.pdf" and the rest of the path stays readable.
  static const std::regex mac("/Users/[^/\\s\"':]+");
  static const std::regex windows("[A-Z]:\\\\Users\\\\[^\\\\\\s\"':]+", std::regex::icase);
  static const std::regex linux("/home/[^/\\s\"':]+");
  std::string text = std::regex_replace(std::string(input), mac, "~");
  text = std::regex_replace(text, windows, "~");
  text = std::regex_replace(text, linux, "~");
  // A home elsewhere (/root, /var/home/anna): the actual one, wherever it is.
  if (const char* home = std::getenv("HOME"); home != nullptr && std::string_view(home).size() > 1) {
    const std::string own = std::string(home);
    for (std::size_t at = text.find(own); at != std::string::npos; at = text.find(own, at + 1)) {
      const std::size_t end = at + own.size();
      // A letter or digit right after the match means a longer name: with HOME as "/root",
      // "/root/a" becomes "~/a" but "/rootfs" stays. The search goes on one character further
      // either way, so it always advances.
      if (end == text.size() || text[end] == '/' || !std::isalnum(static_cast<unsigned char>(text[end]))) {
        text.replace(at, own.size(), "~");
      }
    }
  }
  return text;
}

// Rebuilds the tree recursively, leaving the input untouched. Integers, booleans and null pass
// through the default branch unchanged; non-finite numbers become null because JSON has no
// notation for them.
ui::Json jsonSafe(const ui::Json& value) {
  switch (value.type()) {
    case ui::Json::Type::Double:
      return std::isfinite(value.asDouble()) ? value : ui::Json();
    case ui::Json::Type::String:
      return scrubHomePaths(value.asString());
    case ui::Json::Type::Array: {
      ui::Json::Array items;
      for (const ui::Json& item : value.asArray()) items.push_back(jsonSafe(item));
      return ui::Json(std::move(items));
    }
    case ui::Json::Type::Object: {
      ui::Json out = ui::Json::object();
      for (const auto& [key, item] : value.asObject()) out.set(scrubHomePaths(key), jsonSafe(item));
      return out;
    }
    default:
      return value;
  }
}

// Both parameters are taken by value and so live in the coroutine's frame; that keeps the producer
// and its captures alive during the wait. What those captures refer to is up to the caller.
ui::Future<ui::Json> guardSection(std::string name, std::function<ui::Future<ui::Json>()> producer) {
  std::string error;
  try {
    // producer() is called inside the try, so an exception thrown on the call is caught like one
    // thrown while waiting. An empty result stands for the time-out and falls through to the
    // shared error path below.
    std::optional<ui::Json> result = co_await within(producer(), kSectionTimeout);
    if (result) co_return std::move(*result);
    error = "time-out after 3 seconds";
  } catch (const std::exception& e) {
    error = e.what();
  }
  Logger::warn("[feedback] " + name + " 没收到: " + error, "Feedback");
  co_return ui::Json::object({{"error", error}});
}

// `window` is held by reference across every wait and must outlive the returned future.
ui::Future<FeedbackContext> FeedbackContext::collect(ApplicationWindow& window) {
  FeedbackContext context;
  ui::Json values = ui::Json::object({{"schema", 1}, {"collectedAt", isoUtc(std::chrono::system_clock::now())}});
  values.set("app", co_await guardSection("app", [&] { return appSection(window); }));
  values.set("os", co_await guardSection("os", [] {
               return now([] {
                 return ui::Json::object({{"name", "linux"},
                                          {"version", osVersion()},
                                          {"processors", static_cast<std::int64_t>(std::thread::hardware_concurrency())}});
               });
             }));
  values.set("culture", co_await guardSection("culture", [&] { return now([&] { return cultureSection(window); }); }));
  values.set("accessibility",
             co_await guardSection("accessibility", [&] { return now([&] { return accessibilitySection(window); }); }));
  values.set("native", co_await guardSection("native", [&] { return window.diagnostics(); }));
  values.set("window", co_await guardSection("window", [&] { return now([&] { return windowSection(window); }); }));
  values.set("document", co_await guardSection("document", [&] {
               return now([&] { return documentSection(window, context.document); });
             }));
  values.set("custom", co_await guardSection("custom", [] { return now(customSection); }));
  values.set("breadcrumbs", co_await guardSection("breadcrumbs", [] { return now(breadcrumbList); }));
  // Read after the sections, so lines logged while they were collected can still be among these.
  ui::Json logs = ui::Json::array();
  for (const std::string& line : Logger::recentLines()) logs.push_back(line);
  values.set("logs", std::move(logs));
  // Must stay the last step: it covers the section values, their error texts and the log lines
  // alike, and anything set into `values` afterwards would go out with home folders and non-finite
  // numbers in it.
  context.values = jsonSafe(values);
  co_return context;
}

}  // namespace vellora
