/*
 * Follows the text that the platform's input edits and passes what it commits, as UTF-8, to a
 * callback. Edits arrive either as whole values, which are compared with the last known one, or as
 * deltas, which are applied to it. Text still being composed is not sent; a composed replacement
 * is kept until a later delta commits or drops it. Opening and closing the connection both forget
 * the known text and the pending composition. Deletions change the known text but send nothing.
 */
#include "app/pdf/dummy_text_box.h"

#include <cmath>

#include "app/base/logger.h"

namespace vellora {
namespace {

bool composing(const ui::TextEditingDelta& delta) { return delta.composing.isValid(); }

std::string rangeText(const ui::TextRange& range) { return range.toString(); }

}  // namespace

DummyTextBox::DummyTextBox(std::function<void(const std::string& text)> onCharInput)
    : _onCharInput(std::move(onCharInput)) {}

DummyTextBox::~DummyTextBox() = default;

void DummyTextBox::openInputConnection() {
  Logger::warn(">>>>>>>>>>>>> openInputConnection()");
  // Cleared even if the connection is already open, so text from an earlier field cannot affect
  // the next comparison.
  _value = {};
  _pendingComposed.reset();
  if (isOpen()) {
    _connection->show();
    return;
  }
  ui::TextInput* input = ui::TextInput::maybeOf();
  if (!input) return;
  _connection = input->attach(*this, ui::TextInputConfiguration{.inputType = ui::TextInputType::multiline,
                                                                .inputAction = ui::TextInputAction::newline});
  _connection->show();
}

void DummyTextBox::closeInputConnection() {
  Logger::warn("<<<<<<<<<<<<< closeInputConnection");
  _value = {};
  _pendingComposed.reset();
  if (isOpen()) _connection->close();
  _connection.reset();
}

void DummyTextBox::updateTextInputRect(const Rect& rect) {
  _inputRect = rect;
  if (std::isnan(rect.left) || std::isnan(rect.top) || std::isnan(rect.right) || std::isnan(rect.bottom)) return;
  if (!isOpen()) return;
  // The rect is already in window coordinates, so the transform is the identity.
  _connection->setEditableSizeAndTransform(rect.size(), ui::Matrix4::identity());
  _connection->setComposingRect(rect);
  _connection->setCaretRect(rect);
}

// Matches the longest common prefix, then the longest common suffix of what is left. If the two
// cover all of the old text, the middle of the new one is the insertion; otherwise something was
// replaced and there is no result.
std::optional<std::u16string> DummyTextBox::insertedText(const std::u16string& a, const std::u16string& b) {
  if (b.size() <= a.size()) return std::nullopt;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  // Stopping at the part the prefix left over keeps a character from being counted twice: from
  // "aa" to "aaa" the prefix takes 2, the suffix 0, and the result is "a".
  std::size_t j = 0;
  while (j < a.size() - i && a[a.size() - 1 - j] == b[b.size() - 1 - j]) ++j;
  if (i + j != a.size()) return std::nullopt;
  // From "abc" to "abXc", i is 2 and j is 1, so one unit is taken at index 2: "X".
  return b.substr(i, b.size() - j - i);
}

void DummyTextBox::updateEditingValue(const ui::TextEditingValue& value) {
  // Must be compared before _value is overwritten on the next line.
  const auto inserted = insertedText(_value.text, value.text);
  _value = value;
  if (inserted && !value.composing.isValid()) _onCharInput(ui::toUtf8(*inserted));
}

void DummyTextBox::updateEditingValueWithDeltas(const std::vector<ui::TextEditingDelta>& deltas) {
  using Kind = ui::TextEditingDelta::Kind;
  for (const ui::TextEditingDelta& delta : deltas) {
    // The value follows the input's edits, so that its next ones apply to the text it knows.
    try {
      _value = delta.apply(_value);
    } catch (const std::exception&) {
      // A delta that does not fit the known text restarts it from empty. The delta's own text is
      // still handled below, and the rest of the batch goes on.
      _value = {};
    }
    switch (delta.kind) {
      case Kind::insertion:
        _pendingComposed.reset();
        Logger::debug("[insert][" + std::to_string(delta.insertionOffset) + "][" + rangeText(delta.composing) + "] " +
                      ui::toUtf8(delta.text));
        if (!composing(delta)) _onCharInput(ui::toUtf8(delta.text));
        break;
      case Kind::deletion:
        _pendingComposed.reset();
        // A range outside the old text is logged as empty rather than cut from it.
        Logger::debug("[delete][" + rangeText(delta.range) + "][" + rangeText(delta.composing) + "] " +
                      ui::toUtf8(delta.range.isWithin(static_cast<int>(delta.oldText.size()))
                                     ? delta.range.textInside(delta.oldText)
                                     : std::u16string()));
        break;
      case Kind::replacement:
        Logger::debug("[replace][" + rangeText(delta.range) + "][" + rangeText(delta.composing) + "] " +
                      ui::toUtf8(delta.text));
        if (!composing(delta)) {
          // Committed here: a pending composition must not be committed a second time.
          _pendingComposed.reset();
          _onCharInput(ui::toUtf8(delta.text));
        } else {
          // Each composed replacement takes the place of the last: after "n" and then "ni", only
          // "ni" is pending.
          _pendingComposed = delta.text;
        }
        break;
      case Kind::nonText:
        // The text itself did not change, so the pending composition is taken as committed. The
        // reset keeps a further delta of this kind from sending it again.
        if (_pendingComposed) _onCharInput(ui::toUtf8(*_pendingComposed));
        _pendingComposed.reset();
        break;
    }
  }
}

void DummyTextBox::connectionClosed() {
  // The toolkit has already let the client go; only the connection is left to drop.
  if (_connection) _connection.reset();
}

}  // namespace vellora
