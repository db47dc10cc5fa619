// The module's in-app clipboard on the desktop's: the window's module started as in the program,
// its clipboard channel served by the host's GTK clipboard code on a private X server. Text copied
// in the module is what every other program reads from the display server, and what another
// program copied reaches the module.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/base/ui_clipboard.h"
#include "app/main/startup.h"
#include "app/tests/support/module_test.h"
#include "host/linux/services/clipboard.h"
#include "host/linux/services/tests/support/clipboard_owner.h"
#include "host/linux/services/tests/support/display.h"

// Last: X11's macros would clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace gui {
namespace {

void startModule() { vellora::main(); }

// The window's clipboard as the program's window serves it, with the engine tests' host for the rest.
class DesktopEmbedder : public ui::testing::FakeEmbedderHost {
public:
  void readClipboardText(std::function<void(std::optional<std::string>)> done) override {
    ReadClipboardText(desktop(), std::move(done));
  }
  void clipboardHasText(std::function<void(bool)> done) override { done(ClipboardHasText(desktop())); }
  void writeClipboardText(const std::string& text) override { WriteClipboardText(desktop(), text); }

private:
  static GdkClipboard* desktop() { return gdk_display_get_clipboard(gdk_display_get_default()); }
};

struct DesktopHolder {
  DesktopEmbedder desktop;
};

class ModuleClipboardTest : private DesktopHolder, public vellora::testing::ModuleTest {
protected:
  ModuleClipboardTest() : ModuleTest(startModule, &desktop) {}
  void SetUp() override {
    REQUIRE_DISPLAY();
    start();
  }

  // Runs the module and the display's main context until `done` holds, for at most five seconds.
  bool spin(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      settle();
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  // What the module's in-app clipboard gives back.
  std::shared_ptr<vellora::UIClipboardData> readInModule() {
    auto read = std::make_shared<std::optional<std::shared_ptr<vellora::UIClipboardData>>>();
    inModule([read] {
      ui::unawaited([](auto read) -> ui::Future<void> { *read = co_await vellora::UIClipboard::getData(); }(read));
    });
    EXPECT_TRUE(spin([&] { return read->has_value(); })) << "the read did not finish";
    return read->value_or(nullptr);
  }

  // The clipboard's text as another program gets it: asked for through the display server on a
  // connection of its own, while this process answers as the clipboard's owner.
  std::optional<std::string> readAsAnotherProgram() {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) return std::nullopt;
    const ::Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    const Atom property = XInternAtom(dpy, "VELLORA_TEST_PASTE", False);
    XConvertSelection(dpy, clipboard, utf8, property, window, CurrentTime);
    XFlush(dpy);
    std::optional<std::string> text;
    bool answered = false;
    spin([&] {
      while (!answered && XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type != SelectionNotify) continue;
        answered = true;
        if (event.xselection.property == 0) break;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr && format == 8) {
          text = std::string(reinterpret_cast<const char*>(data), count);
        }
        if (data != nullptr) XFree(data);
      }
      return answered;
    });
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
    return text;
  }
};

TEST_F(ModuleClipboardTest, TextCopiedInTheModuleIsOnTheDesktopsClipboard) {
  const std::string copied = "Chapter 1 — Résumé";
  inModule([&] { vellora::UIClipboard::setData(std::make_shared<vellora::UIClipboardData>(copied, nullptr)); });
  settle();
  EXPECT_EQ(readAsAnotherProgram(), copied);
  const auto back = readInModule();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->text, copied);
  EXPECT_TRUE(reporter->events.empty());
}

TEST_F(ModuleClipboardTest, AnObjectCopiedInTheModuleComesBackFromTheDesktop) {
  struct Entry : vellora::UIClipboardObject {};
  auto data = std::make_shared<vellora::UIClipboardData>(std::nullopt, std::make_shared<Entry>());
  inModule([&] { vellora::UIClipboard::setData(data); });
  settle();
  // Other programs see only the marker.
  EXPECT_EQ(readAsAnotherProgram(), data->key());
  EXPECT_EQ(readInModule(), data);
}

TEST_F(ModuleClipboardTest, TextAnotherProgramCopiedReachesTheModule) {
  testing::ClipboardOwner owner(std::vector<std::pair<std::string, std::string>>{{"text/plain;charset=utf-8", "from elsewhere"}});
  ASSERT_TRUE(owner.ready());
  // The display server tells this process that its clipboard went to the other program.
  ASSERT_TRUE(spin([] { return !gdk_clipboard_is_local(gdk_display_get_clipboard(gdk_display_get_default())); }));
  const auto read = readInModule();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->text, "from elsewhere");
  EXPECT_EQ(read->object, nullptr);
}

}  // namespace
}  // namespace gui
