/*
 * Supplies the platform functions the host core calls, backed by the one live FakePlatform. Most
 * calls become text entries in its log, answers come from fields the test sets, and completions
 * are stored until the test invokes them. Work for the main thread goes to the platform's loop,
 * which the test drives. A FakePlatform must exist before these functions are called.
 */
#include "host/gui/tests/support/fake_platform.h"

#include <algorithm>
#include <chrono>

#include "host/gui/facts.h"
#include "host/gui/platform.h"
#include "host/gui/tests/support/fake_window.h"

namespace gui::testing {

namespace {

// Set by the constructor and cleared by the destructor, so at most one FakePlatform may be alive
// at a time.
FakePlatform* g_platform = nullptr;

}  // namespace

FakePlatform::FakePlatform() { g_platform = this; }

FakePlatform::~FakePlatform() { g_platform = nullptr; }

// Must not be called without a live FakePlatform, since the pointer is dereferenced unchecked.
FakePlatform& FakePlatform::Get() { return *g_platform; }

// Matches whole entries, so the arguments and their spacing have to agree exactly with the logged
// text.
bool FakePlatform::Called(const std::string& call) const {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Reads the platform's own record, so it also works for a window that has since been destroyed.
std::vector<std::string> FakePlatform::DeliveredTo(int window_index) const {
  std::vector<std::string> texts;
  for (const Delivery& delivery : deliveries) {
    if (delivery.window_index == window_index) texts.push_back(delivery.text);
  }
  return texts;
}

}  // namespace gui::testing

namespace gui {

using testing::FakePlatform;

namespace {

void Note(std::string call) { FakePlatform::Get().calls.push_back(std::move(call)); }

std::string Bool(bool value) { return value ? "true" : "false"; }

}  // namespace

void RunOnMainThreadAsync(std::function<void()> callable, std::int64_t delay_ms) {
  auto& loop = *FakePlatform::Get().main_loop;
  // Zero and negative delays both mean "as soon as possible" and go to the queue; only a positive
  // delay becomes a timer on the loop's virtual clock.
  if (delay_ms <= 0) {
    // The thumbnail worker posts from its own thread.
    if (IsMainThread()) {
      loop.post(std::move(callable));
    } else {
      loop.postFromAnyThread(std::move(callable));
    }
  } else {
    loop.addTimer(std::chrono::milliseconds(delay_ms), std::move(callable));
  }
}

void RecordCaughtException(const std::exception_ptr& error) {
  try {
    // An exception_ptr can't be inspected directly, so it is rethrown to get at the text. A
    // std::runtime_error("zoom failed") is logged as "RecordCaughtException(zoom failed)", and a
    // type outside std::exception as "?".
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    Note(std::string("RecordCaughtException(") + e.what() + ")");
  } catch (...) {
    Note("RecordCaughtException(?)");
  }
}

// This entry has a space after its comma, as in "SetCursor(0, arrow)", unlike the other entries
// with several arguments.
void SetCursor(Window& window, const std::string& name) { Note("SetCursor(" + std::to_string(window.window_index()) + ", " + name + ")"); }

// Counted rather than logged, so look at terminate_calls and not at calls.
void Terminate() { ++FakePlatform::Get().terminate_calls; }
void Alert(const std::string& text) { Note("Alert(" + text + ")"); }
Point GetMouseLocation() { return FakePlatform::Get().mouse; }

void EngineStart(const std::string& icu_data_path) { Note("EngineStart(" + icu_data_path + ")"); }
void EngineShutdown(std::function<void()> completed) {
  Note("EngineShutdown");
  // Held back so that a test can look at the state between the shutdown request and its
  // completion.
  FakePlatform::Get().engine_shutdown_completion = std::move(completed);
}
void EngineSetTesting() { Note("EngineSetTesting"); }

void SetLastPDFDocumentURL(const std::string& path) { Note("SetLastPDFDocumentURL(" + path + ")"); }
void Print(Window& /*window*/, const std::string& path, std::function<void()> done) {
  Note("Print(" + path + ")");
  // There is one slot, so a second Print replaces the completion of the first.
  FakePlatform::Get().print_done = std::move(done);
}
void RequestReview() { Note("RequestReview"); }

json LoadHistoryItems() { return FakePlatform::Get().history; }
void ClearHistory() { Note("ClearHistory"); }
void AddHistoryItem(const std::string& path) { Note("AddHistoryItem(" + path + ")"); }

void ShowOpenPanel(Window& /*window*/, const json& file_types, bool allows_multiple_selection,
                   bool can_choose_directories, bool can_choose_files, const std::optional<std::string>& dir,
                   std::function<void(json items)> done) {
  // A missing folder is logged as "-". Picking a single PDF file could read
  // ShowOpenPanel(["pdf"],false,false,true,-).
  Note("ShowOpenPanel(" + file_types.dump() + "," + Bool(allows_multiple_selection) + "," +
       Bool(can_choose_directories) + "," + Bool(can_choose_files) + "," + dir.value_or("-") + ")");
  FakePlatform::Get().open_panel_done = std::move(done);
}
void ShowSavePanel(Window& /*window*/, const json& file_types, const std::optional<std::string>& dir,
                   const std::optional<std::string>& name_field, std::function<void(json items)> done) {
  Note("ShowSavePanel(" + file_types.dump() + "," + dir.value_or("-") + "," + name_field.value_or("-") + ")");
  FakePlatform::Get().save_panel_done = std::move(done);
}

void ShowFileViewer(const std::string& path) { Note("ShowFileViewer(" + path + ")"); }
void OpenFile(const std::string& path) { Note("OpenFile(" + path + ")"); }
bool IsWritableFile(const std::string& path) {
  Note("IsWritableFile(" + path + ")");
  // The answer is the same for every path.
  return FakePlatform::Get().writable;
}
std::string GetFileXAttr(const std::string& path, const std::string& key) {
  Note("GetFileXAttr(" + path + "," + key + ")");
  // One value serves all paths and keys; SetFileXAttr only logs and doesn't change it.
  return FakePlatform::Get().xattr_value;
}
void SetFileXAttr(const std::string& path, const std::string& key, const std::string& value) {
  Note("SetFileXAttr(" + path + "," + key + "," + value + ")");
}
void RemoveFileXAttr(const std::string& path, const std::string& key) {
  Note("RemoveFileXAttr(" + path + "," + key + ")");
}

void ReadClipboard(bool formats_only, std::function<void(json items)> done) {
  Note("ReadClipboard(" + Bool(formats_only) + ")");
  FakePlatform::Get().clipboard_read_done = std::move(done);
}
void WriteClipboard(const json& items) { Note("WriteClipboard(" + items.dump() + ")"); }
void ClearClipboard() { Note("ClearClipboard"); }

json GetAvailableFontFamilies() { return FakePlatform::Get().font_families; }

// Leaves no entry in the log. The test reads the menu and position from the platform and calls
// popup_done with its choice.
void PopupMenu(Window& /*window*/, const json& menu, Point screen_position, std::function<void(std::string)> done) {
  auto& platform = FakePlatform::Get();
  platform.popup_menu = menu;
  platform.popup_position = screen_position;
  platform.popup_done = std::move(done);
}

}  // namespace gui
