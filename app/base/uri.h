// The identity of an opened document: its file path and password. Its text form is the path
// alone, so a document written into a log line never shows its password.
#pragma once

#include <functional>
#include <string>

namespace vellora {

struct URI {
  std::string url;
  std::string password;

  URI() = default;
  explicit URI(std::string url, std::string password = {}) : url(std::move(url)), password(std::move(password)) {}

  static URI empty() { return URI(); }
  const std::string& toString() const { return url; }
  friend bool operator==(const URI&, const URI&) = default;
};

}  // namespace vellora

template <>
struct std::hash<vellora::URI> {
  std::size_t operator()(const vellora::URI& uri) const noexcept {
    const std::size_t a = std::hash<std::string>{}(uri.url);
    const std::size_t b = std::hash<std::string>{}(uri.password);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};
