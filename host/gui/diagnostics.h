// Facts about the machine, the system and the process for feedback reports, from what Linux
// offers (/proc, /sys, uname, the environment). Facts without a source here are left out.
#pragma once

#include <functional>
#include <string>

#include "host/gui/json.h"

namespace gui {

// Where the facts are read: the files below `root` (/proc, /sys, /etc), and the environment.
// Tests give a folder and variables of their own.
struct DiagnosticsSources {
  std::string root = "/";
  // The variable's value, "" when unset; unset: the process environment.
  std::function<std::string(const std::string& name)> env;
};

json GetSystemDiagnostics(const DiagnosticsSources& sources = {});
// The name (as in "gpus") of the GPU whose output `connector` is (a screen's connector as the
// display server names it); "" when no GPU is found.
std::string GpuOfConnector(const std::string& connector, const DiagnosticsSources& sources = {});
// The GTK renderer the program asks for when the user named none (GSK_RENDERER): "cairo" where no
// GPU can draw in 3D, since GTK's GL renderer then runs on the processor at several times Cairo's
// cost; "" leaves the choice to GTK.
std::string PreferredRenderer(const DiagnosticsSources& sources = {});

// The parsers behind it, on the files' text.
std::string CpuModelFromCpuinfo(const std::string& cpuinfo);
std::string PrettyNameFromOsRelease(const std::string& os_release);
// The resident set of /proc/self/status in bytes; -1 without a readable one.
long long ResidentBytesFromStatus(const std::string& status);
// Seconds since boot, the first number of /proc/uptime; -1 when unreadable.
double SystemUptimeFromProcUptime(const std::string& uptime);
// Seconds since the process started, from /proc/self/stat and /proc/uptime; -1 when unreadable.
long long ProcessUptimeFromStat(const std::string& stat, double system_uptime, long ticks_per_second);
// "LANGUAGE" as a list ("de_DE:fr" -> "de-DE", "fr"; repeats and malformed entries left out),
// else the locale's language.
json PreferredLanguages(const std::string& language_list, const std::string& locale);

}  // namespace gui
