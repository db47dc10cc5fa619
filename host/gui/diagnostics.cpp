#include "host/gui/diagnostics.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "host/gui/facts.h"

namespace gui {

namespace {

std::string ReadText(const std::string& path) {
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

std::string Unquote(std::string text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    return text.substr(1, text.size() - 2);
  return text;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// "de_DE.UTF-8@euro" -> "de-DE"; "C" and "POSIX" give "".
std::string LanguageTag(std::string locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  for (char& c : locale)
    if (c == '_') c = '-';
  return locale;
}

std::string TimeZoneName() {
  std::string zone = Env("TZ");
  if (!zone.empty()) return zone.front() == ':' ? zone.substr(1) : zone;
  zone = Trim(ReadText("/etc/timezone"));
  if (!zone.empty()) return zone;
  std::error_code error;
  const std::string target = std::filesystem::read_symlink("/etc/localtime", error).string();
  const auto at = target.find("zoneinfo/");
  return at != std::string::npos ? target.substr(at + 9) : std::string();
}

json Gpus() {
  json gpus = json::array();
  std::error_code error;
  std::filesystem::directory_iterator it("/sys/class/drm", error);
  if (error) return gpus;
  std::vector<std::filesystem::path> cards;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("card", 0) == 0 && name.find('-') == std::string::npos) cards.push_back(entry.path());
  }
  std::sort(cards.begin(), cards.end());
  for (const auto& card : cards) {
    const std::string uevent = ReadText((card / "device/uevent").string());
    std::string driver;
    std::string pci;
    std::istringstream lines(uevent);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("DRIVER=", 0) == 0) driver = line.substr(7);
      if (line.rfind("PCI_ID=", 0) == 0) pci = line.substr(7);
    }
    if (driver.empty() && pci.empty()) continue;
    json gpu = {{"name", pci.empty() ? driver : driver + " (" + pci + ")"}};
    const std::string boot = Trim(ReadText((card / "device/boot_vga").string()));
    if (!boot.empty()) gpu["bootVga"] = boot == "1";
    gpus.push_back(std::move(gpu));
  }
  return gpus;
}

}  // namespace

std::string CpuModelFromCpuinfo(const std::string& cpuinfo) {
  std::istringstream lines(cpuinfo);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, colon));
    if (key == "model name" || key == "Model" || key == "cpu model") return Trim(line.substr(colon + 1));
  }
  return {};
}

std::string PrettyNameFromOsRelease(const std::string& os_release) {
  std::istringstream lines(os_release);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("PRETTY_NAME=", 0) == 0) return Unquote(Trim(line.substr(12)));
  }
  return {};
}

long long ResidentBytesFromStatus(const std::string& status) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("VmRSS:", 0) != 0) continue;
    long long kilobytes = -1;
    std::istringstream(line.substr(6)) >> kilobytes;
    return kilobytes >= 0 ? kilobytes * 1024 : -1;
  }
  return -1;
}

long long ProcessUptimeFromStat(const std::string& stat, double system_uptime, long ticks_per_second) {
  // The command name may hold spaces and parentheses: fields count from the last ')'.
  const auto close = stat.rfind(')');
  if (close == std::string::npos || ticks_per_second <= 0) return -1;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // After the name: state is field 3, start time field 22.
  for (int index = 3; index <= 22; ++index) {
    if (!(fields >> field)) return -1;
  }
  char* end = nullptr;
  const unsigned long long ticks = std::strtoull(field.c_str(), &end, 10);
  if (end == field.c_str() || *end != '\0') return -1;
  const double uptime = system_uptime - static_cast<double>(ticks) / static_cast<double>(ticks_per_second);
  return uptime >= 0 ? static_cast<long long>(uptime) : -1;
}

json PreferredLanguages(const std::string& language_list, const std::string& locale) {
  json languages = json::array();
  std::istringstream parts(language_list);
  for (std::string part; std::getline(parts, part, ':');) {
    const std::string tag = LanguageTag(part);
    if (!tag.empty()) languages.push_back(tag);
  }
  if (languages.empty()) {
    const std::string tag = LanguageTag(locale);
    if (!tag.empty()) languages.push_back(tag);
  }
  return languages;
}

json GetSystemDiagnostics() {
  json facts = json::object();
  const std::string model = Trim(ReadText("/sys/devices/virtual/dmi/id/product_name"));
  if (!model.empty()) facts["model"] = model;
  const std::string cpu = CpuModelFromCpuinfo(ReadText("/proc/cpuinfo"));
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
  if (pages > 0 && pageSize > 0) facts["memoryBytes"] = static_cast<std::int64_t>(pages) * pageSize;

  std::string osVersion = PrettyNameFromOsRelease(ReadText("/etc/os-release"));
  if (osVersion.empty()) osVersion = PrettyNameFromOsRelease(ReadText("/usr/lib/os-release"));
  facts["osVersion"] = osVersion;

  double systemUptime = -1;
  std::istringstream(ReadText("/proc/uptime")) >> systemUptime;
  if (systemUptime >= 0) facts["systemUptimeSec"] = static_cast<std::int64_t>(systemUptime);
  const long long resident = ResidentBytesFromStatus(ReadText("/proc/self/status"));
  if (resident >= 0) facts["memoryFootprintBytes"] = resident;
  if (systemUptime >= 0) {
    const long long processUptime =
        ProcessUptimeFromStat(ReadText("/proc/self/stat"), systemUptime, sysconf(_SC_CLK_TCK));
    if (processUptime >= 0) facts["processUptimeSec"] = processUptime;
  }

  facts["bundleId"] = GetProductIdentifier();
  facts["shortVersion"] = GetAppVersion();
  facts["sandboxed"] = std::filesystem::exists("/.flatpak-info");
  facts["gpus"] = Gpus();

  std::string locale = Env("LC_ALL");
  if (locale.empty()) locale = Env("LC_MESSAGES");
  if (locale.empty()) locale = Env("LANG");
  facts["preferredLanguages"] = PreferredLanguages(Env("LANGUAGE"), locale);
  facts["locale"] = locale.substr(0, locale.find_first_of(".@"));
  facts["timeZone"] = TimeZoneName();

  struct statvfs disk {};
  const std::string home = Env("HOME");
  if (!home.empty() && statvfs(home.c_str(), &disk) == 0)
    facts["diskFreeBytes"] = static_cast<std::int64_t>(disk.f_bavail) * static_cast<std::int64_t>(disk.f_frsize);
  return facts;
}

}  // namespace gui
