/*
 * Runs a second process that owns the clipboard, so a test can read data it does not hold itself.
 * The constructor writes each offer to a file, starts this same binary with "--offer" and blocks
 * until the child prints "ready". RunClipboardOwner is the child's side: it loads the files,
 * claims the clipboard and serves it from a main loop until its input closes.
 */
#include "host/linux/services/tests/support/clipboard_owner.h"

#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace gui::testing {

ClipboardOwner::ClipboardOwner(const std::vector<std::pair<std::string, std::string>>& offers) {
  std::vector<std::string> args = {"/proc/self/exe", "--offer"};
  for (size_t i = 0; i < offers.size(); ++i) {
    // Files are named by index because MIME types contain slashes. Passing the data in files also
    // allows zero bytes, which an argument cannot carry.
    const std::string file = _folder / std::to_string(i);
    WriteBytes(file, offers[i].second);
    args.push_back(offers[i].first);
    args.push_back(file);
  }
  std::vector<char*> argv;
  // These pointers refer into the strings of args, so args must not change before the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  int out = -1;
  // Without the do-not-reap flag the destructor could not wait for the child itself.
  if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                                &_stdin, &out, nullptr, nullptr)) {
    return;
  }
  _pid = pid;
  // The owner says "ready" once the display server knows it has the clipboard.
  char line[8] = {};
  // Blocks for the five letters and the newline. A child that exits early closes the pipe, the
  // read falls short and ready() stays false.
  _ready = ::read(out, line, 6) == 6 && std::string(line, 5) == "ready";
  ::close(out);
}

ClipboardOwner::~ClipboardOwner() {
  // End of input makes the child leave its loop; the signal covers one that has not reached it.
  if (_stdin >= 0) ::close(_stdin);
  if (_pid > 0) {
    ::kill(_pid, SIGTERM);
    ::waitpid(_pid, nullptr, 0);
  }
}

int RunClipboardOwner(int argc, char** argv) {
  if (!gtk_init_check()) return 2;
  std::vector<GdkContentProvider*> providers;
  // Pairs start after the program name and "--offer"; a last MIME type without a file is ignored.
  for (int i = 2; i + 1 < argc; i += 2) {
    gchar* bytes = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(argv[i + 1], &bytes, &size, nullptr)) return 3;
    GBytes* data = g_bytes_new_take(bytes, size);
    providers.push_back(gdk_content_provider_new_for_bytes(argv[i], data));
    g_bytes_unref(data);
  }
  // The union takes over the references to the providers, so only the union is released at the
  // end.
  GdkContentProvider* content = gdk_content_provider_new_union(providers.data(), providers.size());
  GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
  gdk_clipboard_set_content(clipboard, content);
  // A round trip to the server: after it the selection is ours for every client.
  gdk_display_sync(gdk_display_get_default());
  std::fputs("ready\n", stdout);
  // Output to a pipe is buffered; without the flush the parent would stay blocked in its read.
  std::fflush(stdout);
  // Serve until the test closes our input.
  GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), [](GIOChannel*, GIOCondition, gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  g_io_channel_unref(input);
  g_object_unref(content);
  // GTK's caches are no concern of this short-lived helper.
  ::_exit(0);
}

}  // namespace gui::testing
