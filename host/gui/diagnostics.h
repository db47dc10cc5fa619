// Facts about the machine, the system and the process for feedback reports, from what Linux
// offers (/proc, /sys, uname, the environment). Facts without a source here are left out.
#pragma once

#include <string>

#include "host/gui/json.h"

namespace gui {

json GetSystemDiagnostics();

// The parsers behind it, on the files' text.
std::string CpuModelFromCpuinfo(const std::string& cpuinfo);
std::string PrettyNameFromOsRelease(const std::string& os_release);
// The resident set of /proc/self/status in bytes; -1 without one.
long long ResidentBytesFromStatus(const std::string& status);
// Seconds since the process started, from /proc/self/stat and /proc/uptime; -1 when unreadable.
long long ProcessUptimeFromStat(const std::string& stat, double system_uptime, long ticks_per_second);
// "LANGUAGE" as a list ("de_DE:fr" -> "de-DE", "fr"), else the locale's language.
json PreferredLanguages(const std::string& language_list, const std::string& locale);

}  // namespace gui
