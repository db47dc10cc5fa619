/*
 * Tests the clipboard service against the real display clipboard, and the private temporary folder
 * on its own. Most clipboard tests fill the clipboard through Clipboard::Write or, as a foreign
 * program would, through Offer, then compare what Read returns in its two modes: format names
 * only, or full items. Binary content comes back as a file path, so those tests compare the file's
 * bytes. The later cases use a separate clipboard owner to go through the display server, and the
 * PrivateTempDirTest cases need no display clipboard.
 */
#include "host/linux/services/clipboard.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <optional>

#include <nlohmann/json.hpp>

#include "host/linux/services/temp_dir.h"
#include "host/linux/services/tests/support/clipboard_owner.h"
#include "host/linux/services/tests/support/display.h"
#include "host/linux/services/tests/support/temp_folder.h"

namespace gui {
namespace {

using testing::ReadBytes;
using testing::SpinUntil;
using testing::TempFolder;
using testing::WriteBytes;

// Image bytes of a 2 x 2 picture in the given encoder's format.
std::string Encode(GBytes* (*save)(GdkTexture*)) {
  // Red, green, blue and white in RGBA, 2 x 2 x 4 = 16 bytes. The 8 passed below is the length of
  // one row.
  const guchar pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  GBytes* data = g_bytes_new(pixels, sizeof pixels);
  GdkTexture* texture = gdk_memory_texture_new(2, 2, GDK_MEMORY_R8G8B8A8, data, 8);
  GBytes* encoded = save(texture);
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(encoded, &size));
  std::string result(bytes, size);
  g_bytes_unref(encoded);
  g_object_unref(texture);
  g_bytes_unref(data);
  return result;
}

// Only the leading bytes look like a JPEG. That is enough for the tests, which expect the type to
// be told from the start of the data and the bytes to pass through unchanged.
const std::string kJpeg = std::string("\xff\xd8\xff\xe0", 4) + "not really a whole jpeg";

class ClipboardTest : public ::testing::Test {
protected:
  // The object under test uses the same default clipboard that Offer fills, so each test must set
  // its own content before it reads.
  void SetUp() override {
    REQUIRE_DISPLAY();
    clipboard = std::make_unique<Clipboard>(gdk_display_get_clipboard(gdk_display_get_default()), folder.path());
  }

  // Turns the callback into a plain return value. The optional tells "no answer yet" from an
  // answer that is an empty list; without any answer the check fails and null is returned.
  json Read(bool formats_only) {
    std::optional<json> result;
    clipboard->Read(formats_only, [&](json items) { result = std::move(items); });
    EXPECT_TRUE(SpinUntil([&] { return result.has_value(); }));
    return result.value_or(json());
  }

  // Puts raw data on the clipboard as another program would.
  void Offer(const char* mime, const std::string& bytes) {
    // Goes straight to GDK and past Clipboard::Write, so the service meets content it did not
    // prepare.
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GdkContentProvider* provider = gdk_content_provider_new_for_bytes(mime, data);
    gdk_clipboard_set_content(gdk_display_get_clipboard(gdk_display_get_default()), provider);
    g_object_unref(provider);
    g_bytes_unref(data);
  }

  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = folder / name;
    WriteBytes(path, bytes);
    return path;
  }

  // Declared before `clipboard`, so it is destroyed after it and the folder outlives the object
  // that was given its path.
  TempFolder folder;
  std::unique_ptr<Clipboard> clipboard;
};

TEST_F(ClipboardTest, PrivateDataComesFirstThenText) {
  // The text is written first on purpose: the expected order comes from the service and not from
  // the list.
  clipboard->Write(json::parse(R"([{"format":"text","data":"abc"},{"format":"vellora.mac/private","data":"{\"a\":1}"}])"));
  EXPECT_EQ(Read(false), json::parse(R"([{"format":"vellora.mac/private","data":"{\"a\":1}"},{"format":"text","data":"abc"}])"));
  EXPECT_EQ(Read(true), json::parse(R"(["vellora.mac/private","text"])"));
}

TEST_F(ClipboardTest, TextIsOfferedToOtherProgramsAsPlainText) {
  clipboard->Write(json::parse(R"([{"format":"text","data":"h\u00e9llo"}])"));
  GdkContentFormats* formats = gdk_clipboard_get_formats(gdk_display_get_clipboard(gdk_display_get_default()));
  EXPECT_TRUE(gdk_content_formats_contain_mime_type(formats, "text/plain;charset=utf-8"));
  EXPECT_EQ(Read(false), json::parse(R"([{"format":"text","data":"h\u00e9llo"}])"));
}

TEST_F(ClipboardTest, PDFDataCrossesAsAFile) {
  // 9 + 100000 = 100009 bytes, large enough to show that more than a short first chunk arrives.
  const std::string pdf = "%PDF-1.7\n" + std::string(100000, 'x');
  // In nlohmann's brace syntax the inner pairs form an object and the outer level a list, so this
  // is an array with one item.
  clipboard->Write({{{"format", "pdf"}, {"url", File("page.pdf", pdf)}}});

  EXPECT_EQ(Read(true), json::parse(R"(["pdf"])"));
  // Asking for the formats must not write the file; only the full read below does.
  EXPECT_FALSE(std::filesystem::exists(clipboard->MakeTempPathWithSuffix(".pdf")));

  const json items = Read(false);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["format"], "pdf");
  EXPECT_EQ(items[0]["url"], clipboard->MakeTempPathWithSuffix(".pdf"));
  EXPECT_EQ(ReadBytes(items[0]["url"]), pdf);
}

TEST_F(ClipboardTest, ImagesKeepTheirRealType) {
  const std::string png = Encode(gdk_texture_save_to_png_bytes);
  // `written` is the label given to Write, `read` the type expected back, and `suffix` the ending
  // of the temporary file.
  const struct {
    const char* written;
    std::string bytes;
    const char* read;
    const char* suffix;
  } cases[] = {
      {"image/png", png, "image/png", ".png"},
      {"image/*", png, "image/png", ".png"},
      {"image/jpeg", png, "image/png", ".png"},  // the bytes decide, not the label
      {"image/jpeg", kJpeg, "image/jpeg", ".jpg"},
      {"image/*", kJpeg, "image/jpeg", ".jpg"},
  };
  for (const auto& c : cases) {
    clipboard->Write({{{"format", c.written}, {"url", File("picture", c.bytes)}}});
    EXPECT_EQ(Read(true), json::array({"image/*"}));
    const json items = Read(false);
    // Stops the test here on an empty list, so that items[0] below is valid.
    ASSERT_EQ(items.size(), 1u) << c.written;
    EXPECT_EQ(items[0]["format"], c.read) << c.written;
    EXPECT_EQ(items[0]["url"], clipboard->MakeTempPathWithSuffix(c.suffix));
    EXPECT_EQ(ReadBytes(items[0]["url"]), c.bytes) << c.written;
  }
}

TEST_F(ClipboardTest, OtherImageTypesArriveAsPNG) {
  Offer("image/tiff", Encode(gdk_texture_save_to_tiff_bytes));
  const json items = Read(false);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["format"], "image/png");
  const std::string bytes = ReadBytes(items[0]["url"]);
  EXPECT_EQ(SniffImageType(bytes), "image/png");
  // Decodes the result as well, since a right signature alone would not prove a whole picture. The
  // width of 2 is that of the picture made in Encode.
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GdkTexture* texture = gdk_texture_new_from_bytes(data, nullptr);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(gdk_texture_get_width(texture), 2);
  g_object_unref(texture);
  g_bytes_unref(data);
}

TEST_F(ClipboardTest, OneFileNamePerClipboardContent) {
  const std::string path = File("a.png", Encode(gdk_texture_save_to_png_bytes));
  clipboard->Write({{{"format", "image/png"}, {"url", path}}});
  const json first = Read(false);
  // Reading twice without a change gives the same path. Writing the same file again counts as new
  // content and gives another path, so a path already handed out is not reused for it.
  EXPECT_EQ(Read(false), first);
  clipboard->Write({{{"format", "image/png"}, {"url", path}}});
  EXPECT_NE(Read(false)[0]["url"], first[0]["url"]);
}

TEST_F(ClipboardTest, FileListsGiveLocalFilesOnly) {
  // Two local files around one web address: %20 is decoded to a space, the web address is dropped
  // and the order stays.
  Offer("text/uri-list", "file:///tmp/a%20b.pdf\r\nhttps://example.com/c.pdf\r\nfile:///tmp/d.pdf\r\n");
  EXPECT_EQ(Read(true), json::parse(R"(["unknown"])"));
  EXPECT_EQ(Read(false), json::parse(R"([{"format":"unknown","url":"/tmp/a b.pdf"},{"format":"unknown","url":"/tmp/d.pdf"}])"));
}

TEST_F(ClipboardTest, WebAddressesAreNotFiles) {
  Offer("text/uri-list", "https://example.com/c.pdf\r\n");
  // A list with no local file gives an empty array, not null.
  EXPECT_EQ(Read(false), json::array());
}

TEST_F(ClipboardTest, RichTextWithoutPlainTextIsTextOnlyByName) {
  Offer("text/html", "<b>x</b>");
  // The two modes differ here: HTML counts as text in the format list, but no plain text can be
  // delivered.
  EXPECT_EQ(Read(true), json::parse(R"(["text"])"));
  EXPECT_EQ(Read(false), json::array());
}

TEST_F(ClipboardTest, UnknownContentReadsAsNothing) {
  Offer("application/x-something", "data");
  EXPECT_EQ(Read(true), json::array());
  EXPECT_EQ(Read(false), json::array());
}

TEST_F(ClipboardTest, PrivateDataThatIsNotUTF8IsDropped) {
  // The bytes 0xff and 0xfe never occur in UTF-8, and nlohmann's dump throws by default on a
  // string that holds them.
  Offer("vellora.mac/private", "\xff\xfe");
  EXPECT_EQ(Read(false), json::array());
}

TEST_F(ClipboardTest, LaterItemsOfOneTypeReplaceEarlierOnes) {
  // The last item, with empty format and data, must neither show up nor wipe the text before it.
  clipboard->Write(json::parse(R"([{"format":"text","data":"one"},{"format":"text","data":"two"},{"format":"","data":""}])"));
  EXPECT_EQ(Read(false), json::parse(R"([{"format":"text","data":"two"}])"));
}

TEST_F(ClipboardTest, UnreadableFilesAreSkipped) {
  // One missing file must not stop the rest of the list from being written.
  clipboard->Write(json::parse(R"([{"format":"image/png","url":"/nonexistent.png"},{"format":"text","data":"t"}])"));
  EXPECT_EQ(Read(false), json::parse(R"([{"format":"text","data":"t"}])"));
}

TEST_F(ClipboardTest, MalformedListsChangeNothing) {
  clipboard->Write(json::parse(R"([{"format":"text","data":"kept"}])"));
  // The valid item stands before the bad one, so a Write that applied items one by one would
  // already have replaced "kept". The whole list has to be checked before the clipboard is
  // touched.
  EXPECT_THROW(clipboard->Write(json::parse(R"([{"format":"text","data":"x"}, 3])")), json::exception);
  EXPECT_EQ(Read(false), json::parse(R"([{"format":"text","data":"kept"}])"));
  // A null list is not malformed: it empties the clipboard.
  clipboard->Write(json());
  EXPECT_EQ(Read(false), json::array());
}

TEST_F(ClipboardTest, ClearingEmptiesTheClipboard) {
  clipboard->Write(json::parse(R"([{"format":"text","data":"abc"}])"));
  clipboard->Clear();
  EXPECT_EQ(Read(true), json::array());
}

// The same formats from another program, through the display server.
TEST_F(ClipboardTest, AnotherProgramsClipboardIsRead) {
  const std::string png = Encode(gdk_texture_save_to_png_bytes);
  // The second and last rows offer two types at once and expect one format back: PDF data wins
  // over a file list, and a file list wins over plain text.
  const struct {
    std::vector<std::pair<std::string, std::string>> offers;
    json formats;
    json items;  // "url" items are checked by format and file contents
    std::string file;
  } cases[] = {
      {{{"vellora.mac/private", "{\"e\":[1]}"}, {"text/plain;charset=utf-8", "abc"}},
       json::parse(R"(["vellora.mac/private","text"])"),
       json::parse(R"([{"format":"vellora.mac/private","data":"{\"e\":[1]}"},{"format":"text","data":"abc"}])"),
       ""},
      {{{"application/pdf", "%PDF-1.4 x"}, {"text/uri-list", "file:///tmp/x.pdf\r\n"}}, json::parse(R"(["pdf"])"),
       json::parse(R"([{"format":"pdf"}])"), "%PDF-1.4 x"},
      {{{"image/png", png}}, json::parse(R"(["image/*"])"), json::parse(R"([{"format":"image/png"}])"), png},
      {{{"image/jpeg", kJpeg}}, json::parse(R"(["image/*"])"), json::parse(R"([{"format":"image/jpeg"}])"), kJpeg},
      {{{"text/uri-list", "file:///tmp/a.pdf\r\nhttp://example.com/b\r\n"}, {"text/plain;charset=utf-8", "x"}},
       json::parse(R"(["unknown"])"), json::parse(R"([{"format":"unknown","url":"/tmp/a.pdf"}])"), ""},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so each row has its own owner.
    testing::ClipboardOwner owner(c.offers);
    ASSERT_TRUE(owner.ready());
    const std::string first = c.offers[0].first;
    // The change of owner arrives as an event, so it has to be waited for. Being non-local is not
    // enough, since the previous row's owner was foreign too; the first type of each row is absent
    // from the row before it and so marks the new content.
    ASSERT_TRUE(SpinUntil([&] {
      GdkContentFormats* formats = gdk_clipboard_get_formats(gdk_display_get_clipboard(gdk_display_get_default()));
      return gdk_clipboard_is_local(gdk_display_get_clipboard(gdk_display_get_default())) == FALSE &&
             gdk_content_formats_contain_mime_type(formats, first.c_str());
    })) << first;
    EXPECT_EQ(Read(true), c.formats) << first;
    json items = Read(false);
    // The file's path is not known in advance, so its bytes are compared and "url" is removed;
    // what remains must equal the row's items. Rows without a file compare their "url" values
    // directly.
    if (!c.file.empty()) {
      ASSERT_EQ(items.size(), 1u) << first;
      EXPECT_EQ(ReadBytes(items[0]["url"]), c.file) << first;
      items[0].erase("url");
    }
    EXPECT_EQ(items, c.items) << first;
  }
}

TEST(PrivateTempDirTest, LivesInTheRuntimeFolder) {
  const auto dir = PrivateTempDir();
  ASSERT_TRUE(dir.has_value());
  // Needs XDG_RUNTIME_DIR to be set when the tests run.
  EXPECT_EQ(*dir, std::string(getenv("XDG_RUNTIME_DIR")) + "/vellora");
  struct stat info {};
  ASSERT_EQ(::stat(dir->c_str(), &info), 0);
  // The mask leaves out the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(PrivateTempDirTest, IsMadeForThisUserOnly) {
  TempFolder folder;
  const std::string dir = folder / "private";
  ASSERT_EQ(EnsurePrivateDir(dir), dir);
  struct stat info {};
  ASSERT_EQ(::stat(dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ::chmod(dir.c_str(), 0755);
  // With 0755 others can read but not write, so the folder is accepted and its mode is set back to
  // 0700.
  EXPECT_EQ(EnsurePrivateDir(dir), dir);
  ::stat(dir.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ::symlink(dir.c_str(), (folder / "link").c_str());
  // The link is refused although the folder it points to was accepted just above.
  EXPECT_EQ(EnsurePrivateDir(folder / "link"), std::nullopt);
}

}  // namespace
}  // namespace gui
