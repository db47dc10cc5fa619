// The in-app clipboard: an object copied inside one module instance travels as a marker text on
// the system clipboard (the toolkit's clipboard of the window) and is recognised again only by the
// instance that holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/base/future.h"

namespace vellora {

// An object kept by the in-app clipboard (an outline entry, for example).
class UIClipboardObject {
public:
  virtual ~UIClipboardObject() = default;
  // What the object reads as where text is pasted; none when it has no text form.
  virtual std::optional<std::string> textForm() const { return std::nullopt; }
};

struct UIClipboardData {
  std::optional<std::string> text;
  std::shared_ptr<UIClipboardObject> object;

  UIClipboardData(std::optional<std::string> text, std::shared_ptr<UIClipboardObject> object);
  // The marker, "-" and a number that identifies this data object while it lives.
  std::string key() const;

private:
  std::uint64_t _identity;
};

namespace UIClipboard {
inline constexpr const char* kMarker = "VELLORAUICLIP2024";

void setData(std::shared_ptr<UIClipboardData> data);
ui::Future<std::shared_ptr<UIClipboardData>> getData();
}  // namespace UIClipboard

}  // namespace vellora
