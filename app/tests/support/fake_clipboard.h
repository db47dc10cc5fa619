// The system's plain-text clipboard, shareable between instances like the real one: each instance
// gets the toolkit clipboard that the engine would attach, over the same contents.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "toolkit/base/instance_attachment.h"
#include "toolkit/services/clipboard.h"

namespace vellora::testing {

struct ClipboardContents {
  std::optional<std::string> text;
};

class FakeClipboard final : public ui::Clipboard {
public:
  // Attached to `instance` (the running one when null) while it lives.
  explicit FakeClipboard(std::shared_ptr<ClipboardContents> contents = std::make_shared<ClipboardContents>(),
                         ui::Instance* instance = nullptr)
      : contents(std::move(contents)), _attachment(this, instance) {}
  ui::Future<std::optional<std::string>> getText() override {
    return ui::Future<std::optional<std::string>>::value(contents->text);
  }
  void setText(const std::string& text) override { contents->text = text; }
  std::shared_ptr<ClipboardContents> contents;

private:
  ui::InstanceAttachment<ui::Clipboard> _attachment;
};

}  // namespace vellora::testing
