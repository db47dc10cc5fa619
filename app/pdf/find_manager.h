// Text search in the engine: started and stopped here, its results gathered with their context
// as the engine reports them, its progress followed, a result selected through the engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/base/change_notifier.h"
#include "toolkit/base/json.h"

namespace vellora {

class Editor;
class NativeMessage;

struct FindResultItem {
  std::int64_t index = 0;
  std::int64_t pageIndex = 0;
  std::string pre;
  std::string text;
  std::string post;

  friend bool operator==(const FindResultItem&, const FindResultItem&) = default;
};

class FindManager : public ui::ChangeNotifier {
public:
  static constexpr int kContextLength = 48;

  explicit FindManager(Editor& editor) : _editor(editor) {}
  ~FindManager() override;

  void find(const std::string& text);
  void stop();

  const std::string& text() const { return _text; }
  const std::vector<FindResultItem>& results() const { return _results; }
  std::size_t length() const { return _results.size(); }
  double progress() const { return _progress; }
  bool running() const { return _running; }

  // The result the engine has selected; choosing one asks the engine, which answers with the change.
  ui::ValueNotifier<std::optional<FindResultItem>>& selected() { return _selected; }
  void select(const FindResultItem& result);
  bool canForward() const;
  bool canBackward() const;
  void forward();
  void backward();

private:
  void handleMessage(const NativeMessage& message);
  void send(ui::Json message);

  Editor& _editor;
  bool _subscribed = false;
  std::string _text;
  std::vector<FindResultItem> _results;
  double _progress = 0;
  bool _running = false;
  ui::ValueNotifier<std::optional<FindResultItem>> _selected{std::nullopt};
};

}  // namespace vellora
