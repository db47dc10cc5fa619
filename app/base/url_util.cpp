/*
 * Trims a link, adds a "from" tag when the text contains the maker's domain, and hands it to the
 * application context's link opener if it parses and its scheme is http, https or mailto. Other
 * input is logged and dropped without telling the caller. The tag goes on before parsing, so the
 * text checked is the text opened.
 */
#include "app/base/url_util.h"

#include <gio/gio.h>

#include "app/base/app_context.h"
#include "app/base/logger.h"

#ifndef VELLORA_WEB_DOMAIN
#define VELLORA_WEB_DOMAIN "vellora.app"
#endif

namespace vellora {
namespace {

std::string trim(std::string_view text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  // The kept part is the half-open range from b to e; for blank text they meet and the result is
  // empty.
  std::size_t b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

}  // namespace

std::string makerWebDomain() { return VELLORA_WEB_DOMAIN; }

void openWithDefaultApplication(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    Logger::warn(std::string("[openURL] ") + (error ? error->message : "failed"));
    if (error) g_error_free(error);
  }
}

void openURL(std::string_view input) {
  std::string text = trim(input);
  if (text.empty()) {
    Logger::warn("[openURL] 空 URL,忽略");
    return;
  }
  const std::string domain = makerWebDomain();
  if (!domain.empty() && text.find(domain) != std::string::npos) {
    // A text ending in "?x=1" gains "&from=…"; without a question mark it gains "?from=…".
    text += text.find('?') != std::string::npos ? "&from=Vellora-linux" : "?from=Vellora-linux";
  }
  GError* error = nullptr;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &error);
  if (!uri) {
    if (error) g_error_free(error);
    Logger::warn("[openURL] 无法解析的 URL,忽略: " + text);
    return;
  }
  // The lower-cased scheme is a separate allocation, copied into a string before it is freed.
  gchar* schemeText = g_ascii_strdown(g_uri_get_scheme(uri), -1);
  const std::string scheme(schemeText);
  g_free(schemeText);
  g_uri_unref(uri);
  if (scheme != "http" && scheme != "https" && scheme != "mailto") {
    Logger::warn("[openURL] 不放行的 scheme,忽略: " + scheme);
    return;
  }
  appContext().linkOpener(text);
}

}  // namespace vellora
