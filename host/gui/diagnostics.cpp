/*
 * Gathers facts about the machine, the system and this process into one JSON object, and answers
 * which GPU drives an output and which renderer to prefer. File texts and environment values come
 * through Reader, while the parsing functions take plain text and touch no files. GpuCards is the
 * shared source for the GPU list, the connector lookup and the renderer choice. Facts that cannot
 * be read are mostly left out, though a few are stored as empty strings.
 */
#include "host/gui/diagnostics.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "host/gui/facts.h"

namespace gui {

namespace {

// Uptimes at or above this are nonsense, and would not fit a 64-bit integer of seconds.
constexpr double kMaxSeconds = 9e18;

// A missing or unreadable file gives an empty text, which the parsers below treat as "not known".
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Trim(std::string text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  const auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// A shell-style value of os-release: quoted with ' or " (with backslash escapes in "), or bare.
// An unclosed quote takes the rest of the line.
std::string ShellValue(const std::string& text) {
  // A bare value is returned as it stands. The quoted value "A \"B\" C" becomes A "B" C.
  if (text.empty() || (text.front() != '"' && text.front() != '\'')) return text;
  const char quote = text.front();
  std::string value;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == quote) break;
    // The character after the backslash is taken literally, so an escaped quote does not end the
    // value. A backslash at the very end of the text has nothing to escape and is kept.
    if (c == '\\' && quote == '"' && i + 1 < text.size()) {
      value += text[++i];
      continue;
    }
    value += c;
  }
  return value;
}

// A whole number that fills the text and is not negative; nullopt otherwise.
std::optional<unsigned long long> WholeNumber(const std::string& text) {
  unsigned long long value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no sign or leading space for an unsigned type and reports overflow, so "42"
  // gives 42 while "-1", " 42" and "42kB" give nullopt.
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end || text.empty()) return std::nullopt;
  return value;
}

std::string ProcessEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? value : "";
}

bool IsTagCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// "de_DE.UTF-8@euro" -> "de-DE"; "C", "POSIX" and anything that is no language tag give "".
std::string LanguageTag(std::string locale) {
  // The encoding is cut off before the comparison, so "C.UTF-8" is recognised as "C" and dropped
  // too.
  locale = Trim(locale.substr(0, locale.find_first_of(".@")));
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  for (char& c : locale)
    if (c == '_') c = '-';
  if (locale.front() == '-' || !std::all_of(locale.begin(), locale.end(), IsTagCharacter)) return {};
  return locale;
}

// Directs file reads below `root` and environment reads to `env` when one is set. It keeps only a
// reference, so the sources must outlive it.
class Reader {
public:
  explicit Reader(const DiagnosticsSources& sources) : _sources(sources) {}

  std::filesystem::path Path(const std::string& absolute) const {
    // The leading slash is dropped because joining an absolute path would discard the root: with
    // root "/tmp/r", "/proc/uptime" becomes "/tmp/r/proc/uptime". The argument must begin with a
    // slash.
    return std::filesystem::path(_sources.root) / absolute.substr(1);
  }
  std::string Text(const std::string& absolute) const { return ReadText(Path(absolute)); }
  std::string Env(const std::string& name) const { return _sources.env ? _sources.env(name) : ProcessEnv(name); }

private:
  const DiagnosticsSources& _sources;
};

std::string TimeZoneName(const Reader& reader) {
  std::string zone = reader.Env("TZ");
  // TZ may carry a leading colon: ":Europe/Berlin" gives "Europe/Berlin".
  if (!zone.empty()) return zone.front() == ':' ? zone.substr(1) : zone;
  zone = Trim(reader.Text("/etc/timezone"));
  if (!zone.empty()) return zone;
  std::error_code error;
  // If the link cannot be read the target is empty, the search below finds nothing and the zone is
  // "".
  const std::string target = std::filesystem::read_symlink(reader.Path("/etc/localtime"), error).string();
  const auto at = target.find("zoneinfo/");
  // Skips the 9 characters of "zoneinfo/", so "/usr/share/zoneinfo/Europe/Berlin" gives
  // "Europe/Berlin".
  return at != std::string::npos ? target.substr(at + 9) : std::string();
}

// A DRM card: its "gpus" entry and its connectors ("eDP-1", "HDMI-A-1", ...).
struct GpuCard {
  json entry;
  // Kept apart from the display name in `entry`, because PreferredRenderer compares the bare
  // driver name.
  std::string driver;
  std::vector<std::string> connectors;
};

std::vector<GpuCard> GpuCards(const Reader& reader) {
  std::error_code error;
  std::filesystem::directory_iterator it(reader.Path("/sys/class/drm"), error);
  if (error) return {};
  std::vector<std::string> names;
  for (const auto& entry : it) names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting keeps the list the same from call to call. The order
  // is by text, so "card10" comes before "card2".
  std::sort(names.begin(), names.end());
  std::vector<GpuCard> cards;
  for (const std::string& name : names) {
    // Keeps "card0" and skips connectors such as "card0-eDP-1" and render nodes such as
    // "renderD128".
    if (name.rfind("card", 0) != 0 || name.find('-') != std::string::npos) continue;
    const std::filesystem::path device = reader.Path("/sys/class/drm/" + name + "/device");
    std::string driver, pci, slot;
    std::istringstream lines(ReadText(device / "uevent"));
    for (std::string line; std::getline(lines, line);) {
      line = Trim(line);
      if (line.rfind("DRIVER=", 0) == 0) driver = line.substr(7);
      if (line.rfind("PCI_ID=", 0) == 0) pci = line.substr(7);
      if (line.rfind("PCI_SLOT_NAME=", 0) == 0) slot = line.substr(14);
    }
    if (driver.empty() && pci.empty()) continue;
    GpuCard card;
    card.driver = driver;
    for (const std::string& other : names) {
      // The dash in the prefix keeps "card1" from claiming the connectors of "card10".
      if (other.rfind(name + "-", 0) == 0) card.connectors.push_back(other.substr(name.size() + 1));
    }
    // A GPU built into the processor or the system chip: not on PCI at all, or on the root bus
    // ("0000:00:02.0"), where no slot or bridge puts a card of its own.
    const auto bus = slot.find(':');
    // In "0000:00:02.0" the bus after the first colon is "00:", so the GPU counts as integrated;
    // "0000:01:00.0" has "01:" and does not.
    const bool integrated = slot.empty() || (bus != std::string::npos && slot.compare(bus + 1, 3, "00:") == 0);
    // The name joins driver and PCI id when both are known, otherwise it is the one that is.
    // "headless" means that the card has no connectors at all; whether a screen is plugged in is
    // not looked at.
    card.entry = {{"name", pci.empty() ? driver : driver.empty() ? pci : driver + " (" + pci + ")"},
                  {"lowPower", integrated},
                  {"removable", Trim(ReadText(device / "removable")) == "removable"},
                  {"headless", card.connectors.empty()}};
    cards.push_back(std::move(card));
  }
  return cards;
}

json Gpus(const Reader& reader) {
  json gpus = json::array();
  for (GpuCard& card : GpuCards(reader)) gpus.push_back(std::move(card.entry));
  return gpus;
}

// "HDMI-A-1" and X's "HDMI-1" or "HDMI1" name the same output.
std::string OutputKey(std::string name) {
  for (const char* kind : {"HDMI-A-", "DVI-I-", "DVI-D-"}) {
    if (name.rfind(kind, 0) == 0) name.erase(4, 2);  // "HDMI-A-1" -> "HDMI-1", "DVI-I-1" -> "DVI-1"
  }
  // With the dashes gone, "HDMI-A-1", "HDMI-1" and "HDMI1" all become "HDMI1".
  name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
  return name;
}

}  // namespace

std::string CpuModelFromCpuinfo(const std::string& cpuinfo) {
  std::istringstream lines(cpuinfo);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, colon));
    // The key differs between processor families. The match is case-sensitive, so the numeric
    // "model" line of x86 is not taken for "Model".
    if (key != "model name" && key != "Model" && key != "cpu model") continue;
    std::string model = Trim(line.substr(colon + 1));
    if (!model.empty()) return model;
  }
  return {};
}

std::string PrettyNameFromOsRelease(const std::string& os_release) {
  std::istringstream lines(os_release);
  for (std::string line; std::getline(lines, line);) {
    line = Trim(line);
    // The outer Trim removes spaces that stood inside the quotes, which trimming the line cannot
    // reach.
    if (line.rfind("PRETTY_NAME=", 0) == 0) return Trim(ShellValue(line.substr(12)));
  }
  return {};
}

long long ResidentBytesFromStatus(const std::string& status) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("VmRSS:", 0) != 0) continue;
    std::istringstream fields(line.substr(6));
    std::string number;
    std::string unit;
    fields >> number >> unit;
    const auto kilobytes = WholeNumber(number);
    // The limit is checked before multiplying, so the result cannot overflow: "1234 kB" gives
    // 1263616. A missing unit is read as kB, and any other unit gives -1.
    if (!kilobytes || (!unit.empty() && unit != "kB") ||
        *kilobytes > static_cast<unsigned long long>(std::numeric_limits<long long>::max() / 1024))
      return -1;
    return static_cast<long long>(*kilobytes) * 1024;
  }
  return -1;
}

double SystemUptimeFromProcUptime(const std::string& uptime) {
  std::istringstream fields(uptime);
  std::string first;
  fields >> first;
  if (first.empty()) return -1;
  double seconds = 0;
  const char* end = first.data() + first.size();
  const auto [at, error] = std::from_chars(first.data(), end, seconds);
  // from_chars also accepts "nan" and "inf". The range is written as a negated test so that NaN,
  // which fails every comparison, is refused as well.
  if (error != std::errc() || at != end || !(seconds >= 0 && seconds < kMaxSeconds)) return -1;
  return seconds;
}

long long ProcessUptimeFromStat(const std::string& stat, double system_uptime, long ticks_per_second) {
  // The command name may hold spaces and parentheses: fields count from the last ')'.
  const auto close = stat.rfind(')');
  if (close == std::string::npos || ticks_per_second <= 0 || !(system_uptime >= 0 && system_uptime < kMaxSeconds))
    return -1;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // After the name: state is field 3, start time field 22.
  for (int index = 3; index <= 22; ++index) {
    // Each round overwrites `field`, so after twenty reads it holds the start time; a shorter line
    // gives -1.
    if (!(fields >> field)) return -1;
  }
  const auto ticks = WholeNumber(field);
  if (!ticks) return -1;
  // The start time is in clock ticks since boot. With an uptime of 1000.5 seconds, 90000 ticks and
  // 100 ticks per second, the process has run 100.5 seconds, returned as 100.
  const double uptime = system_uptime - static_cast<double>(*ticks) / static_cast<double>(ticks_per_second);
  return uptime >= 0 ? static_cast<long long>(uptime) : -1;
}

json PreferredLanguages(const std::string& language_list, const std::string& locale) {
  json languages = json::array();
  std::istringstream parts(language_list);
  for (std::string part; std::getline(parts, part, ':');) {
    const std::string tag = LanguageTag(part);
    // The first mention decides the place: "de_DE:en_US:de_DE" gives "de-DE", then "en-US".
    if (!tag.empty() && std::find(languages.begin(), languages.end(), tag) == languages.end())
      languages.push_back(tag);
  }
  // The locale counts only when the list gave no usable tag, so a list of just "C" also falls back
  // to it.
  if (languages.empty()) {
    const std::string tag = LanguageTag(locale);
    if (!tag.empty()) languages.push_back(tag);
  }
  return languages;
}

json GetSystemDiagnostics(const DiagnosticsSources& sources) {
  const Reader reader(sources);
  json facts = json::object();
  const std::string model = Trim(reader.Text("/sys/devices/virtual/dmi/id/product_name"));
  if (!model.empty()) facts["model"] = model;
  const std::string cpu = CpuModelFromCpuinfo(reader.Text("/proc/cpuinfo"));
  if (!cpu.empty()) facts["cpu"] = cpu;

  struct utsname system {};
  if (uname(&system) == 0) {
    facts["arch"] = system.machine;
    facts["kernel"] = system.release;
    facts["osBuild"] = system.version;
  }
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  if (processors > 0) facts["cpuCount"] = static_cast<std::int64_t>(processors);
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // Widened before multiplying, so the product does not overflow where long has 32 bits.
  if (pages > 0 && pageSize > 0) facts["memoryBytes"] = static_cast<std::int64_t>(pages) * pageSize;

  std::string osVersion = PrettyNameFromOsRelease(reader.Text("/etc/os-release"));
  // Also tried when the first file exists but has no usable PRETTY_NAME.
  if (osVersion.empty()) osVersion = PrettyNameFromOsRelease(reader.Text("/usr/lib/os-release"));
  facts["osVersion"] = osVersion;

  const double systemUptime = SystemUptimeFromProcUptime(reader.Text("/proc/uptime"));
  if (systemUptime >= 0) facts["systemUptimeSec"] = static_cast<std::int64_t>(systemUptime);
  const long long resident = ResidentBytesFromStatus(reader.Text("/proc/self/status"));
  if (resident >= 0) facts["memoryFootprintBytes"] = resident;
  // The process uptime is derived from the system uptime, so without that it is left out too.
  if (systemUptime >= 0) {
    const long long processUptime =
        ProcessUptimeFromStat(reader.Text("/proc/self/stat"), systemUptime, sysconf(_SC_CLK_TCK));
    if (processUptime >= 0) facts["processUptimeSec"] = processUptime;
  }

  facts["bundleId"] = GetProductIdentifier();
  facts["shortVersion"] = GetAppVersion();
  facts["bundleVersion"] = GetBuildNumber();
  std::error_code error;
  facts["sandboxed"] = std::filesystem::exists(reader.Path("/.flatpak-info"), error);
  facts["gpus"] = Gpus(reader);
  // Every module instance runs its UI on the main thread, the platform's own.
  facts["mergedPlatformUIThread"] = 1;

  // The first non-empty variable wins, in the usual order of precedence for message locales.
  std::string locale = reader.Env("LC_ALL");
  if (locale.empty()) locale = reader.Env("LC_MESSAGES");
  if (locale.empty()) locale = reader.Env("LANG");
  facts["preferredLanguages"] = PreferredLanguages(reader.Env("LANGUAGE"), locale);
  // Unlike the language tags, this keeps the underscore: "de_DE.UTF-8" is stored as "de_DE".
  facts["locale"] = locale.substr(0, locale.find_first_of(".@"));
  facts["timeZone"] = TimeZoneName(reader);

  struct statvfs disk {};
  const std::string home = reader.Env("HOME");
  // f_bavail counts the blocks open to ordinary users in units of f_frsize, so their product is
  // the space this user can fill.
  if (!home.empty() && statvfs(home.c_str(), &disk) == 0)
    facts["diskFreeBytes"] = static_cast<std::int64_t>(disk.f_bavail) * static_cast<std::int64_t>(disk.f_frsize);
  return facts;
}

std::string GpuOfConnector(const std::string& connector, const DiagnosticsSources& sources) {
  if (connector.empty()) return {};
  const std::vector<GpuCard> cards = GpuCards(Reader(sources));
  // Exact names are tried on every card before loose ones. "DVI-I-1" and "DVI-D-1" both reduce to
  // "DVI1", so a single mixed pass could pick the wrong card.
  for (const bool loosely : {false, true}) {
    for (const GpuCard& card : cards) {
      for (const std::string& own : card.connectors) {
        if (loosely ? OutputKey(own) == OutputKey(connector) : own == connector) return card.entry["name"];
      }
    }
  }
  // An output named some other way: when one GPU alone has outputs, it drives every screen.
  const GpuCard* only = nullptr;
  for (const GpuCard& card : cards) {
    if (card.connectors.empty()) continue;
    // With outputs on two cards there is no way to tell which one is meant, so the answer is
    // empty.
    if (only != nullptr) return {};
    only = &card;
  }
  return only != nullptr ? only->entry["name"].get<std::string>() : std::string();
}

std::string PreferredRenderer(const DiagnosticsSources& sources) {
  const Reader reader(sources);
  // A renderer already chosen through the environment stands; an empty answer means no preference.
  if (!reader.Env("GSK_RENDERER").empty()) return {};
  // Display-only adapters (firmware frame buffers, virtual machines' and servers' video chips):
  // Mesa draws for them on the processor.
  static const std::set<std::string> kDisplayOnly = {"simpledrm", "simple-framebuffer", "efifb",  "bochs-drm",
                                                     "bochs",     "cirrus",             "cirrus-qemu", "qxl",
                                                     "vboxvideo", "hyperv_drm",         "vkms",   "vgem",
                                                     "udl",       "ast",                "mgag200"};
  for (const GpuCard& card : GpuCards(reader)) {
    // One card outside the list is enough to give no preference. That includes a card known only
    // by its PCI id, whose driver is empty.
    if (!kDisplayOnly.contains(card.driver)) return {};
  }
  // Also reached when no card was found at all.
  return "cairo";
}

}  // namespace gui
