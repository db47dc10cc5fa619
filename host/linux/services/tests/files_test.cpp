/*
 * Exercises the file helpers against the real system: extended attributes and permissions on files
 * in a temporary folder, and revealing a file through D-Bus. For the latter a fixture starts a
 * private session bus and plays the file manager in the same process, so calls are delivered only
 * while the test spins the main loop. The URIs that arrive are collected in `shown`, which the
 * tests compare.
 */
#include "host/linux/services/files.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <nlohmann/json.hpp>

#include "host/gui/platform.h"
#include "host/linux/services/tests/support/display.h"
#include "host/linux/services/tests/support/temp_folder.h"

namespace gui {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

TEST(XAttrTest, SetThenGetReturnsTheSameBytesInTheUserNamespace) {
  TempFolder folder;
  const std::string path = folder / "doc.pdf";
  WriteBytes(path, "%PDF-1.4");
  // The length 26 takes in the literal's own terminating NUL after 25 bytes of text, and one more
  // NUL follows. With "end" the value has 30 bytes, so code that stops at a NUL would lose the
  // tail.
  const std::string value = std::string("{\"page\":3,\"zoom\":1.5} \xe4\xb8\xad", 26) + std::string(1, '\0') + "end";

  SetFileXAttr(path, "vellora.viewport", value);

  EXPECT_EQ(GetFileXAttr(path, "vellora.viewport"), value);
  char raw[64] = {};
  // Reading with the system call shows the name as stored, with its "user." prefix, and the full
  // length of 30.
  EXPECT_EQ(::getxattr(path.c_str(), "user.vellora.viewport", raw, sizeof raw), static_cast<ssize_t>(value.size()));
}

TEST(XAttrTest, RemovedOrMissingAttributesReadAsEmpty) {
  TempFolder folder;
  const std::string path = folder / "doc.pdf";
  WriteBytes(path, "x");
  SetFileXAttr(path, "k", "v");
  RemoveFileXAttr(path, "k");
  EXPECT_EQ(GetFileXAttr(path, "k"), "");
  EXPECT_EQ(GetFileXAttr(folder / "missing.pdf", "k"), "");
}

TEST(XAttrTest, EmptyNamesTouchNothing) {
  TempFolder folder;
  const std::string path = folder / "doc.pdf";
  WriteBytes(path, "x");
  SetFileXAttr(path, "", "v");
  // With a size of 0, listxattr returns the bytes the name list would need, so 0 means no
  // attribute was made.
  EXPECT_EQ(::listxattr(path.c_str(), nullptr, 0), 0);
  EXPECT_EQ(GetFileXAttr(path, ""), "");
}

TEST(XAttrTest, NamesAlreadyInTheUserNamespaceKeepIt) {
  EXPECT_EQ(UserXAttrName("user.a"), "user.a");
  EXPECT_EQ(UserXAttrName("a"), "user.a");
}

TEST(FilesTest, WritableFollowsThePermissions) {
  TempFolder folder;
  const std::string path = folder / "doc.pdf";
  WriteBytes(path, "x");
  EXPECT_TRUE(IsWritableFile(path));
  // Root may write whatever the mode bits say, so the read-only case is checked for other users
  // only.
  if (::geteuid() != 0) {
    ::chmod(path.c_str(), 0444);
    EXPECT_FALSE(IsWritableFile(path));
  }
  EXPECT_FALSE(IsWritableFile(folder / "missing.pdf"));
  // The byte 0xff never occurs in valid UTF-8.
  EXPECT_FALSE(IsWritableFile(std::string(folder / "bad-\xff.pdf")));
}

TEST(FilesTest, TheFallbackOfRevealingOpensTheFolder) {
  EXPECT_EQ(ParentFolderURI("/docs/a.pdf"), "file:///docs");
  EXPECT_EQ(ParentFolderURI("/my docs/a b.pdf"), "file:///my%20docs");
}

}  // namespace
}  // namespace gui

namespace gui {
namespace {

// A file manager on a private session bus that notes what it is asked to show.
class FileManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    gchar* daemon = g_find_program_in_path("dbus-daemon");
    const bool have = daemon != nullptr;
    g_free(daemon);
    if (!have) GTEST_SKIP() << "no dbus-daemon";
    bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    // Starting the test bus points the session bus address of this process at it, so it has to
    // come before g_bus_get_sync.
    g_test_dbus_up(bus);
    connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(connection, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
        "</method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer data) {
          auto* shown = static_cast<std::vector<std::string>*>(data);
          if (std::string(method) == "ShowItems") {
            GVariant* uris = g_variant_get_child_value(parameters, 0);
            gsize count = 0;
            // Only the array is newly allocated; the strings still belong to `uris`. They are
            // copied into `shown` before it is released.
            const gchar** list = g_variant_get_strv(uris, &count);
            for (gsize i = 0; i < count; ++i) shown->push_back(list[i]);
            g_free(list);
            g_variant_unref(uris);
          }
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr, nullptr, {}};
    registration = g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                                     info->interfaces[0], &vtable, &shown, nullptr, nullptr);
    // The registration keeps its own reference to the interface description.
    g_dbus_node_info_unref(info);
    owner = g_bus_own_name_on_connection(connection, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                         [](GDBusConnection*, const char*, gpointer owned) { *static_cast<bool*>(owned) = true; },
                                         nullptr, &owned, nullptr);
    // Owning a name finishes in a callback from the main loop. Without this wait a test could call
    // before anyone answers to the name.
    ASSERT_TRUE(testing::SpinUntil([&] { return owned; }));
  }

  void TearDown() override {
    // No bus was made when SetUp skipped. Otherwise the name, the object and the connection go
    // before the bus, since g_test_dbus_down waits for the shared session connection to be
    // released.
    if (bus == nullptr) return;
    if (owner != 0) g_bus_unown_name(owner);
    if (registration != 0) g_dbus_connection_unregister_object(connection, registration);
    if (connection != nullptr) g_object_unref(connection);
    g_test_dbus_down(bus);
    g_object_unref(bus);
  }

  GTestDBus* bus = nullptr;
  GDBusConnection* connection = nullptr;
  guint registration = 0;
  guint owner = 0;
  bool owned = false;
  std::vector<std::string> shown;
};

TEST_F(FileManagerTest, RevealingAFileAsksTheFileManagerToSelectIt) {
  ShowFileViewer("/docs/my file.pdf");
  ASSERT_TRUE(testing::SpinUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(shown, std::vector<std::string>{"file:///docs/my%20file.pdf"});
}

TEST_F(FileManagerTest, EmptyOrUnusablePathsRevealNothing) {
  ShowFileViewer("");
  ShowFileViewer("/docs/bad-\xff.pdf");
  // The good path comes last as a marker: waiting for it gives the two others time to arrive, and
  // the exact list then shows that they did not.
  ShowFileViewer("/docs/ok.pdf");
  ASSERT_TRUE(testing::SpinUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(shown, std::vector<std::string>{"file:///docs/ok.pdf"});
}

}  // namespace
}  // namespace gui
