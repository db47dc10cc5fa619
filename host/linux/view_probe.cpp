/*
 * Answers requests on a local socket from GTK's main loop. Each connection is read to its end in
 * chunks, its text is parsed as JSON and sent to the branch its keys name, and the reply is
 * written asynchronously before the connection closes. Menu requests are answered at once. A view
 * request collects what the host knows straight away, then waits for the engines' trees in a
 * shared answer that lives as long as some engine's callback holds it. References to the
 * connection are handed along this chain, so each stage takes its own and drops it when done.
 */
#include "host/linux/view_probe.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <gtk/gtk.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/gui/log.h"
#include "host/gui/window_manager.h"
#include "host/linux/platform_window.h"
#include "host/linux/services/menus.h"
#include "host/linux/window_impl.h"
#include "toolkit/engine/engine.h"

#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

namespace gui {

namespace {

// `widget`'s box on the screen, in the X server's pixels; none while it is not shown.
std::optional<std::array<double, 4>> ScreenRect(GtkWidget* widget) {
  // The bounds are relative to the native widget, the transform adds where that widget starts
  // inside its surface, and only then is the sum scaled to device pixels and added to the
  // surface's place on the root window. With the surface at x 100, bounds at 10, a shift of 20 and
  // scale 2, x is 100 + 30 * 2 = 160.
  GtkNative* native = gtk_widget_get_native(widget);
  GdkSurface* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface) || !gdk_surface_get_mapped(surface)) return std::nullopt;
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(widget, GTK_WIDGET(native), &bounds)) return std::nullopt;
  double shift_x = 0, shift_y = 0;
  gtk_native_get_surface_transform(native, &shift_x, &shift_y);
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  int x = 0, y = 0;
  ::Window child = 0;
  XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), 0, 0, &x, &y, &child);
  const double scale = gdk_surface_get_scale_factor(surface);
  return std::array<double, 4>{x + (bounds.origin.x + shift_x) * scale, y + (bounds.origin.y + shift_y) * scale,
                               bounds.size.width * scale, bounds.size.height * scale};
}

// Walks the tree depth first, so entries come in the order the widgets are nested. An unmapped
// child is skipped with everything below it, and labels that are empty or have no area are left
// out.
void CollectLabels(GtkWidget* widget, nlohmann::json& out) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr; child = gtk_widget_get_next_sibling(child)) {
    if (!gtk_widget_get_mapped(child)) continue;
    if (GTK_IS_LABEL(child)) {
      const char* text = gtk_label_get_text(GTK_LABEL(child));
      const auto rect = ScreenRect(child);
      if (text != nullptr && text[0] != '\0' && rect && (*rect)[2] > 0 && (*rect)[3] > 0) {
        out.push_back({{"type", G_OBJECT_TYPE_NAME(child)}, {"text", text}, {"rect", *rect}});
      }
    } else if (GTK_IS_TEXT(child)) {
      // A text field of the host's (a file chooser's location or name), empty ones too, so that
      // typing into it can be followed.
      const char* text = gtk_editable_get_text(GTK_EDITABLE(child));
      const auto rect = ScreenRect(child);
      if (rect && (*rect)[2] > 0 && (*rect)[3] > 0) {
        out.push_back({{"type", G_OBJECT_TYPE_NAME(child)}, {"text", text != nullptr ? text : ""}, {"rect", *rect}});
      }
    }
    // Labels and text fields are searched as well, since either may have child widgets of its own.
    CollectLabels(child, out);
  }
}

// Sends `text` and closes the connection once it is written.
void Write(GSocketConnection* connection, std::string text) {
  // The asynchronous write reads the bytes in place, so the string must stay alive and unmoved
  // until the callback. The pair on the heap holds it together with a reference to the connection.
  auto* sent = new std::pair<GSocketConnection*, std::string>(G_SOCKET_CONNECTION(g_object_ref(connection)), std::move(text));
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  g_output_stream_write_all_async(
      out, sent->second.data(), sent->second.size(), G_PRIORITY_DEFAULT, nullptr,
      [](GObject* stream, GAsyncResult* result, gpointer data) {
        // The result is not looked at: whether the write worked or the client has gone, the
        // connection is closed and the pair freed.
        g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, nullptr);
        auto* sent = static_cast<std::pair<GSocketConnection*, std::string>*>(data);
        g_io_stream_close(G_IO_STREAM(sent->first), nullptr, nullptr);
        g_object_unref(sent->first);
        delete sent;
      },
      sent);
}

// One request's answer: sent when every window has described its views, or when the engines of
// the others ended without answering (their callbacks are dropped, and with them the last owner).
class Answer {
public:
  explicit Answer(GSocketConnection* connection) : _connection(G_SOCKET_CONNECTION(g_object_ref(connection))) {}
  // Covers the case where no callback is left to send the answer. After an ordinary send this does
  // nothing, because Send has cleared the connection.
  ~Answer() { Send(); }

  nlohmann::json reply = {{"windows", nlohmann::json::array()}, {"host", nlohmann::json::array()}};
  // Each window's tree as the toolkit wrote it, put in as it is (a large tree is not parsed again).
  std::vector<std::string> trees;
  // Engines asked for their tree that have not answered yet; the one that brings it to 0 sends the
  // reply.
  int pending = 0;

  void Send() {
    // A null connection marks an answer already sent, so the callbacks and the destructor can both
    // call this and only the first call writes.
    if (_connection == nullptr) return;
    nlohmann::json& windows = reply["windows"];
    // Puts a marker string where each tree will go. The dump writes its control character as an
    // escape, which is why the marker searched for below is spelled with a literal backslash.
    for (std::size_t i = 0; i < windows.size(); ++i) windows[i]["views"] = "\x01" + std::to_string(i);
    std::string dumped = reply.dump();
    // From the last window back: a tree put in never stands before a marker still to be found.
    for (std::size_t i = windows.size(); i-- > 0;) {
      // The closing quote keeps window 1's marker from matching the start of window 10's. The
      // quotes are replaced along with the marker, so the tree lands as a JSON value and not as a
      // string.
      const std::string marker = "\"\\u0001" + std::to_string(i) + "\"";
      const auto at = dumped.find(marker);
      // A slot still empty, because the window has no running engine or its engine never answered,
      // becomes null, which keeps the reply valid JSON.
      if (at != std::string::npos) dumped.replace(at, marker.size(), trees[i].empty() ? "null" : trees[i]);
    }
    Write(_connection, std::move(dumped));
    g_object_unref(_connection);
    _connection = nullptr;
  }

private:
  GSocketConnection* _connection;
};

// Fills in one entry for each window while going through them, then leaves the trees to the
// engines' callbacks. A window that is not shown has no "origin" or "scale", and one without an
// engine has no "textInput".
void AnswerViews(GSocketConnection* connection) {
  auto answer = std::make_shared<Answer>(connection);
  answer->reply["host"] = DescribeHostLabels();
  WindowManager::Get().Each([&](Window& window) {
    auto& impl = static_cast<WindowImpl&>(window);
    nlohmann::json entry = {{"index", window.window_index()}};
    if (PlatformWindow* platform = impl.platform_window(); platform != nullptr && !platform->disposed()) {
      if (const auto rect = ScreenRect(platform->content())) {
        entry["origin"] = {(*rect)[0], (*rect)[1]};
        entry["scale"] = gtk_widget_get_scale_factor(platform->content());
      }
    }
    ui::Engine* engine = impl.engine();
    if (engine != nullptr) {
      const ui::TextInputState& input = engine->textInputState();
      entry["textInput"] = {{"active", input.active}, {"obscured", input.obscured}, {"inputType", input.inputType}};
    }
    // The callback keeps this index and not a reference to the entry, because the arrays may move
    // as later windows are added. `windows` and `trees` grow together, so one index serves both.
    const std::size_t slot = answer->reply["windows"].size();
    answer->reply["windows"].push_back(std::move(entry));
    answer->trees.emplace_back();
    if (engine == nullptr || !engine->isRunning()) return;
    ++answer->pending;
    // The captured pointer is what keeps the answer alive after this function returns. If the
    // engine drops the callback unused, the count never reaches 0, and the destructor sends what
    // has been gathered.
    engine->describeViews([answer, slot](const ui::Json& tree) {
      answer->trees[slot] = tree.dump();
      if (--answer->pending == 0) answer->Send();
    });
  });
  // With no running engine there will be no callback, so the reply goes out here.
  if (answer->pending == 0) answer->Send();
}

// Null both when no window has this index and when the window has no menus; callers treat the two
// alike.
WindowMenus* MenusOf(int index) {
  WindowMenus* found = nullptr;
  WindowManager::Get().Each([&](Window& window) {
    if (window.window_index() == index) found = static_cast<WindowImpl&>(window).menus();
  });
  return found;
}

// A request asks for the views ({} or nothing), for the menu bar's items ({"menus": true}), for the
// module to enable and disable them as a press on the menu bar does ({"validate": window}), or
// runs one of them as choosing it does ({"window", "activate": its action}).
void Respond(GSocketConnection* connection, const std::string& text) {
  // Parsing is told not to throw: malformed text gives a discarded value, which is no object and
  // so gets the error reply, as an array or a number does. The keys are tested in the order below
  // and the first one present decides, so a request with both "menus" and "validate" only lists
  // the menus.
  const nlohmann::json request = text.empty() ? nlohmann::json::object() : nlohmann::json::parse(text, nullptr, false);
  if (!request.is_object()) {
    Write(connection, nlohmann::json{{"error", "not a request"}}.dump());
  } else if (request.contains("menus")) {
    nlohmann::json windows = nlohmann::json::array();
    WindowManager::Get().Each([&](Window& window) {
      WindowMenus* menus = static_cast<WindowImpl&>(window).menus();
      windows.push_back({{"index", window.window_index()}, {"menus", menus != nullptr ? menus->Describe() : nlohmann::json::array()}});
    });
    Write(connection, nlohmann::json{{"windows", std::move(windows)}}.dump());
  } else if (request.contains("validate")) {
    WindowMenus* menus = MenusOf(request.value("validate", -1));
    if (menus != nullptr) menus->Validate();
    Write(connection, nlohmann::json{{"validated", menus != nullptr}}.dump());
  } else if (request.contains("activate")) {
    WindowMenus* menus = MenusOf(request.value("window", -1));
    const bool activated = menus != nullptr && menus->Activate(request.value("activate", ""));
    Write(connection, nlohmann::json{{"activated", activated}}.dump());
  } else {
    AnswerViews(connection);
  }
}

// The request is read to its end (the test shuts its side) before anything is answered.
struct Request {
  // A reference of the request's own, dropped once Respond has returned.
  GSocketConnection* connection;
  std::string text;
  std::array<char, 4096> buffer;
};

// Tested before a chunk is added, so the text can reach 65535 + 4096 = 69631 bytes. The next chunk
// after the limit is dropped, and what was read so far is answered.
constexpr std::size_t kRequestLimit = 65536;

// Each completed read starts the next one, so at most one is in flight for a request. The request
// owns the buffer being filled and may only be deleted in the callback that ends the chain.
void ReadRequest(Request* request) {
  g_input_stream_read_async(
      g_io_stream_get_input_stream(G_IO_STREAM(request->connection)), request->buffer.data(), request->buffer.size(),
      G_PRIORITY_DEFAULT, nullptr,
      [](GObject* stream, GAsyncResult* result, gpointer data) {
        auto* request = static_cast<Request*>(data);
        const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
        if (got > 0 && request->text.size() < kRequestLimit) {
          request->text.append(request->buffer.data(), static_cast<std::size_t>(got));
          ReadRequest(request);
          return;
        }
        // A read error is turned into text that is not JSON, so the client gets the error reply;
        // an end of input passes on what was read. Whoever writes the reply later holds a
        // reference of its own, so this one can go right after.
        Respond(request->connection, got < 0 ? std::string("?") : request->text);
        g_object_unref(request->connection);
        delete request;
      },
      request);
}

gboolean OnIncoming(GSocketService* /*service*/, GSocketConnection* connection, GObject* /*source*/, gpointer /*data*/) {
  // The service lets go of the connection after the signal, so the request needs its own reference
  // to read on.
  ReadRequest(new Request{G_SOCKET_CONNECTION(g_object_ref(connection)), {}, {}});
  return TRUE;
}

}  // namespace

std::unique_ptr<ViewProbe> ViewProbe::FromEnvironment() {
  const char* path = std::getenv("VELLORA_VIEW_PROBE");
  if (path == nullptr || path[0] == '\0') return nullptr;
  std::error_code ignored;
  // A socket file left by an earlier run would make the bind fail, so it is removed first. That
  // there was none is no error.
  std::filesystem::remove(path, ignored);
  GSocketService* service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(path);
  GError* error = nullptr;
  const bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  g_object_unref(address);
  if (!listening) {
    Log(std::string("[probe] cannot listen on ") + path + ": " + (error != nullptr ? error->message : "?"));
    if (error != nullptr) g_error_free(error);
    g_object_unref(service);
    return nullptr;
  }
  g_signal_connect(service, "incoming", G_CALLBACK(OnIncoming), nullptr);
  g_socket_service_start(service);
  Log(std::string("[probe] views on ") + path);
  // The probe takes over the service's only reference held here, and the path to remove at the
  // end.
  return std::unique_ptr<ViewProbe>(new ViewProbe(service, path));
}

// New connections stop first, then the listening socket is closed and its file removed. Requests
// already being read do not use the probe and end by themselves.
ViewProbe::~ViewProbe() {
  g_socket_service_stop(_service);
  g_socket_listener_close(G_SOCKET_LISTENER(_service));
  g_object_unref(_service);
  std::error_code ignored;
  std::filesystem::remove(_path, ignored);
}

nlohmann::json DescribeHostLabels() {
  nlohmann::json labels = nlohmann::json::array();
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    // Only toplevels need listing here: a popover is a child in its window's widget tree, so
    // CollectLabels reaches it from there.
    if (gtk_widget_get_mapped(window)) CollectLabels(window, labels);
    g_object_unref(window);
  }
  return labels;
}

}  // namespace gui
