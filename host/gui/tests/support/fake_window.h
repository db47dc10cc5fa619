// A platform window without a display: records what the core asks of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/gui/window.h"

namespace gui::testing {

// State the core sets lands in plain fields, the init hooks are counted, and most commands are
// written to operations as text. Other fields work the other way round: a test sets them to choose
// what the window answers.
class FakeWindow : public Window {
public:
  FakeWindow();
  ~FakeWindow() override;

  // Texts delivered to the module, and the same parsed.
  std::vector<std::string> sent;
  std::vector<json> SentMessages() const;
  // Names of the delivered messages.
  std::vector<std::string> SentNames() const;

  Rect current_rect;
  bool shown = false;
  // Kept apart from shown: Hide() sets it and Show() clears it, and a window is visible only when
  // shown and not hidden.
  bool hidden = false;
  bool closed_natively = false;
  int init_calls = 0;
  int vesk_inited_calls = 0;
  std::string title;
  bool native_drag = false;
  // The result TakeSnapshot returns; the call is recorded in either case.
  bool snapshot_ok = true;
  // Makes Zoom throw before it records anything, so a failed zoom leaves no entry in operations.
  bool zoom_throws = false;
  // Optional; an empty function is skipped when the window closes.
  std::function<void()> on_closed;
  std::vector<std::string> operations;
  json diagnostics = json::object();

  // Differs from the index, window 0 being 1000, so mixing up the two shows in a test.
  std::int64_t window_number() override { return 1000 + window_index(); }
  bool visible() override { return shown && !hidden; }
  void set_title(const std::string& text) override { title = text; }
  std::int32_t z_index() override;
  Rect rect() override { return current_rect; }
  void set_rect(const Rect& rect) override { current_rect = rect; }
  void OnInit() override { ++init_calls; }
  void OnVeskInited() override { ++vesk_inited_calls; }
  // Leaves the state as it was passed in, so a saved state gains nothing from this window.
  void OnLoadVeskState(json& /*state*/) override {}
  void OnSaveVeskState(json& /*state*/) override {}
  void OnClosed() override {
    // Set before the callback runs, so the callback already sees the window as closed.
    closed_natively = true;
    if (on_closed) on_closed();
  }
  void Show() override;
  void Hide() override { hidden = true; }
  bool BeginNativeDrag() override { return native_drag; }
  void Zoom() override;
  bool TakeSnapshot(const std::string& path, float quality) override;
  json GetDiagnostics() override { return diagnostics; }
  void ToggleFullScreen() override { operations.push_back("ToggleFullScreen"); }
  void SetTitlebarHeight(float height) override;
  void SetTitlebarLayoutDirection(bool rtl) override;
  void SetAppearance(bool dark) override { operations.push_back(std::string("SetAppearance(") + (dark ? "dark" : "light") + ")"); }
  Size GetScreenSize() override;
  // The offsets differ per axis, so a skipped conversion or swapped axes can be noticed: (5, 5)
  // becomes (15, 25).
  Point ConvertPointToScreen(Point point) override { return {point.x + 10, point.y + 20}; }
  void SetMenuItemEnabled(std::int64_t id, bool enabled) override;
  void SetApplicationMenus(const json& menus) override;
  void LookUpDictionary(const std::string& text, Point point, double font_size) override;
  void OnSend(const std::string& message) override;
  std::unique_ptr<PDFConnection> OnCreateConnection(std::int32_t type) override;
  std::unique_ptr<ThumbTask> CreateThumbTask(const std::string& /*url*/, const std::string& /*password*/) override {
    // No thumbnail task is ever made here, so code that asks for one gets null.
    return nullptr;
  }
};

// A connection that only hands out ids and notes its destruction.
class FakeConnection : public PDFConnection {
public:
  explicit FakeConnection(std::int64_t id);
  ~FakeConnection() override;
  std::int64_t id() const override { return _id; }
  // Plays the engine side going away. It goes through the delegate, so the connection must have
  // been through Init first.
  void Close() { delegate()->OnConnectionClosed(this); }
  std::int32_t connection_type() const { return type(); }

protected:
  void OnInit() override {}
  void OnClosed() override {}
  void OnSendToClient(const std::string& /*bytes*/) override {}
  void OnFrameUpdated() override {}

private:
  std::int64_t _id;
};

}  // namespace gui::testing
