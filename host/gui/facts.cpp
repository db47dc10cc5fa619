/*
 * Answers small questions about the user, the machine, the build and the current thread, and draws
 * random numbers. The functions share no state beyond the constant product identifier, which also
 * keys the device hash, so a changed identifier changes the result of GetDeviceSN. Rand keeps one
 * engine per thread and so needs no lock.
 */
#include "host/gui/facts.h"

#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>

#include <glib.h>

namespace gui {

namespace {

// The program's application id, the one the desktop knows it by.
constexpr const char* kProductIdentifier = VELLORA_APP_ID;

}  // namespace

std::string GetUserName() {
  // The effective user's account entry wins; USER is only the fallback, since the environment can
  // say anything.
  if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_name != nullptr) {
    return entry->pw_name;
  }
  const char* user = std::getenv("USER");
  return user != nullptr ? user : "";
}

std::string GetProductIdentifier() { return kProductIdentifier; }

std::string GetDeviceSN() { return DeviceSNFromMachineIdFile("/etc/machine-id"); }

std::string DeviceSNFromMachineIdFile(const std::string& path) {
  std::ifstream in(path);
  std::string id;
  // A missing or unreadable file leaves the id empty, which the check after trimming catches.
  std::getline(in, id);
  while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.pop_back();
  if (id.empty()) return "SN-NOT-FOUND-MAC";
  // Keyed with the product identifier, so other programs cannot link it to their own ids.
  gchar* digest = g_compute_hmac_for_data(G_CHECKSUM_SHA256,
                                          reinterpret_cast<const guchar*>(kProductIdentifier),
                                          std::char_traits<char>::length(kProductIdentifier),
                                          reinterpret_cast<const guchar*>(id.data()), id.size());
  // GLib allocated the hex digest, so it is copied before being freed.
  std::string result(digest);
  g_free(digest);
  return result;
}

std::string GetAppVersion() { return VELLORA_VERSION; }

std::string GetBuildNumber() { return VELLORA_BUILD_NUMBER; }

std::string GetICUDataFilePath() { return ""; }

double Rand(double n) {
  if (!(n >= 1)) return 0;  // also NaN
  // Clamped before the cast, which would be undefined for larger values; 2.9 gives limit 2, so 0
  // or 1 is drawn.
  const auto limit = n >= 4294967295.0 ? UINT32_MAX : static_cast<std::uint32_t>(n);
  thread_local std::mt19937 engine{std::random_device{}()};
  return std::uniform_int_distribution<std::uint32_t>(0, limit - 1)(engine);
}

bool StringStartsWith(const std::string& text, const std::string& prefix) { return text.starts_with(prefix); }

// On Linux the first thread's id equals the process id.
bool IsMainThread() { return syscall(SYS_gettid) == getpid(); }

}  // namespace gui
