/*
 * Gathers an event, the install id and facts about the package and system into one JSON body and
 * posts it to a configured endpoint. send starts sendNow in the background, which first needs an
 * endpoint, then a product code from resolve, then the id from installId. Missing either of the
 * first two ends the send silently, and exceptions are swallowed apart from a debug log line. The
 * object and its background sends share the _alive flag, which the destructor clears so that a
 * resumed send stops before touching members.
 */
#include "app/trace/telemetry.h"

#include <glib.h>

#include <cstdlib>
#include <random>

#include "app/base/app_context.h"
#include "app/base/http_client.h"
#include "app/base/string_ex.h"
#include "app/l10n/locale.h"
#include "toolkit/base/errors.h"

#ifndef VELLORA_TELEMETRY_URL
// Used when the build defines no URL; the environment variable of the same name takes precedence
// at run time.
#define VELLORA_TELEMETRY_URL ""
#endif
#ifndef VELLORA_BUNDLE_ID
#define VELLORA_BUNDLE_ID "app.vellora.Vellora"
#endif

namespace vellora {
namespace {

constexpr auto kTimeout = std::chrono::seconds(10);
constexpr char kHex[] = "0123456789abcdef";


// Accepts only lower-case ASCII letters, digits and underscores: "open_2" passes, "Open" and "a/b"
// do not. sendNow leaves a rejected source out of the body but still sends the event.
bool isPlainSource(const std::string& source) {
  if (source.empty()) return false;
  for (char c : source) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> productLine(const std::string& bundleIdentifier) {
  if (bundleIdentifier == "vellora.mac") return "vl_mac";
  if (bundleIdentifier == "Quenmark") return "qmk_mac";
  if (bundleIdentifier == VELLORA_BUNDLE_ID) return "vl5_mac";
  return std::nullopt;
}

Telemetry& telemetry() { return appContext().telemetry(); }

const char* telemetryWireName(TelemetryEvent event) {
  switch (event) {
    case TelemetryEvent::appLaunched: return "app_launched";
    case TelemetryEvent::featureUsed: return "feature_used";
    case TelemetryEvent::usageTime: return "usage_time";
  }
  return "";
}

Telemetry::Telemetry() {
  const char* overrideText = std::getenv("VELLORA_TELEMETRY_URL");
  // An override of blanks only trims to nothing and counts as unset. A real one also lets packages
  // without a product code send, see resolve.
  const std::string overrideUrl = overrideText ? trimmed(overrideText) : std::string();
  _overridden = !overrideUrl.empty();
  _endpoint = _overridden ? overrideUrl : std::string(VELLORA_TELEMETRY_URL);
  const char* debug = std::getenv("VELLORA_TELEMETRY_DEBUG");
  _debug = debug && std::string(debug) == "1";
}

Telemetry::~Telemetry() { *_alive = false; }

Storage& Telemetry::storage() {
  if (!_storage) _storage = std::make_unique<Storage>("telemetry");
  return *_storage;
}

// Decides once: _resolved is set before the work, so a refusal or an exception also stands for the
// object's lifetime, and later calls only report whether _app was filled. An unknown bundle gets
// the code "dev" when the endpoint is overridden and is refused otherwise.
ui::Future<bool> Telemetry::resolve() {
  if (_resolved) co_return _app.has_value();
  _resolved = true;
  try {
    const auto& info = appContext().packageInfo;
    if (!info) throw ui::StateError("package information is not available");
    std::optional<std::string> code = productLine(info->bundleIdentifier);
    if (!code && !_overridden) {
      logDebug("[telemetry] 包名不在表里,不发埋点: " + info->bundleIdentifier);
      co_return false;
    }
    _packageInfo = info;
    _app = code ? *code : "dev";
    co_return true;
  } catch (const std::exception& e) {
    Logger::captureException(e, StackTrace::current());
    co_return false;
  }
}

// Builds a random version 4 UUID. The masks fix the version nibble and the variant bits: 0xFF
// becomes 0x4F in byte 6 and 0xBF in byte 8. Hyphens before bytes 4, 6, 8 and 10 give the
// 8-4-4-4-12 grouping.
std::string Telemetry::newInstallId() {
  std::random_device device;  // the system's secure source
  unsigned char bytes[16];
  for (auto& b : bytes) b = static_cast<unsigned char>(device() & 0xFF);
  bytes[6] = (bytes[6] & 0x0F) | 0x40;
  bytes[8] = (bytes[8] & 0x3F) | 0x80;
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

ui::Future<std::string> Telemetry::installId() {
  Storage& dict = storage();
  co_await dict.ensureLoaded();
  // An empty stored id is treated like a missing one and replaced.
  std::string id = dict.get<std::string>("installId", "");
  if (!id.empty()) co_return id;
  id = newInstallId();
  dict.set("installId", id);
  co_return id;
}

std::string Telemetry::osVersion() {
  gchar* name = g_get_os_info(G_OS_INFO_KEY_PRETTY_NAME);
  if (!name) return "linux";
  std::string text(name);
  // GLib hands over ownership of this string, so it is copied first and then freed.
  g_free(name);
  return text;
}

std::string Telemetry::systemLocale() {
  const gchar* const* names = g_get_language_names();
  // The list is in order of preference and belongs to GLib, so it is not freed. The plain "C"
  // locale names no language and is reported as empty.
  if (!names || !names[0] || std::string(names[0]) == "C") return "";
  const Locale locale = Locale::parse(names[0]);
  std::string tag = locale.languageCode();
  if (!locale.scriptCode().empty()) tag += "-" + locale.scriptCode();
  if (!locale.countryCode().empty()) tag += "-" + locale.countryCode();
  return tag;
}

void Telemetry::send(TelemetryEvent event, std::optional<std::string> source, std::optional<std::string> value) {
  ui::unawaited(sendNow(this, _alive, event, std::move(source), std::move(value)));
}

// Static, with its arguments taken by value, so the coroutine owns them and can check alive
// without going through self. Each return to self after an await needs that check first.
ui::Future<void> Telemetry::sendNow(Telemetry* self, std::shared_ptr<bool> alive, TelemetryEvent event,
                                    std::optional<std::string> source, std::optional<std::string> value) {
  const std::string wire = telemetryWireName(event);
  const bool debug = self->_debug;
  std::string failure;
  try {
    // Tested before resolve and installId, so no install id is created when there is nowhere to
    // send.
    if (self->_endpoint.empty()) co_return;  // nothing configured: nothing leaves the machine
    if (!co_await self->resolve()) co_return;
    if (!*alive) co_return;
    const std::string id = co_await self->installId();
    if (!*alive) co_return;
    ui::Json body = ui::Json::object({{"app", *self->_app},
                                      {"install_id", id},
                                      {"event", wire},
                                      {"app_version", self->_packageInfo->version},
                                      {"build", self->_packageInfo->buildNumber},
                                      {"os_version", osVersion()},
                                      {"locale", systemLocale()}});
    if (source && isPlainSource(*source)) body.set("source", *source);
    if (value) body.set("value", *value);
    if (debug) {
      Logger::warn("[telemetry] → " + wire + " source=" + (source ? *source : "-") + " detail=-", "Telemetry");
    }
    HttpRequest request{.url = self->_endpoint,
                        .body = body.dump(),
                        .headers = {"content-type: application/json"},
                        .timeout = kTimeout};
    HttpResponse response = co_await appContext().http().send(std::move(request));
    // A transport error joins the exception path below. An HTTP status is only logged in debug
    // mode, and nothing is retried.
    if (!response.error.empty()) throw std::runtime_error(response.error);
    if (debug) Logger::warn("[telemetry] ← " + wire + " http=" + std::to_string(response.status), "Telemetry");
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty() && debug) Logger::warn("[telemetry] ✗ " + wire + ": " + failure, "Telemetry");
}

}  // namespace vellora
