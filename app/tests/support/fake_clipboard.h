// The system's plain-text clipboard, shareable between instances like the real one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/base/ui_clipboard.h"

namespace vellora::testing {

struct ClipboardContents {
  std::optional<std::string> text;
};

class FakeClipboard final : public PlainTextClipboard {
public:
  explicit FakeClipboard(std::shared_ptr<ClipboardContents> contents = std::make_shared<ClipboardContents>())
      : contents(std::move(contents)) {}
  ui::Future<std::optional<std::string>> getText() override { return ui::Future<std::optional<std::string>>::value(contents->text); }
  ui::Future<void> setText(std::string text) override {
    contents->text = std::move(text);
    return ui::Future<void>::value();
  }
  std::shared_ptr<ClipboardContents> contents;
};

}  // namespace vellora::testing
