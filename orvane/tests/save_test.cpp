// Saving and passwords: through a temporary file and a rename, never over a read-only file.
#include "engine_harness.h"
#include "pdf_factory.h"

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::testing {
namespace {

// The tests work on real files in a temporary folder: they write a PDF, open it through a client,
// send save, password or life cycle requests, and check the replies and events. Where a saved file
// matters, the first client is closed and a second one opens the path afresh, so the page count or
// password prompt comes from the bytes on disk and not from the document still in memory. The
// folder's exact contents are compared too, which shows up temporary files that were not cleaned
// away.
class SaveTest : public EngineTest {
 protected:
  // Waits for the load to be reported before handing the client out, so requests that follow meet
  // an open document. A failed load is recorded but does not end the test.
  std::unique_ptr<Client> openDocument(const std::string& path, const std::string& password = "") {
    auto client = connect(0, documentParams(path, password));
    EXPECT_EQ(client->event("/DidFinishLoading")["_success"], true);
    return client;
  }
  // Opens `path` and answers with how many pages it has, or -1 when it asks for a password.
  int pagesWithout(const std::string& path, const std::string& password = "") {
    auto client = connect(0, documentParams(path, password));
    int pages = -1;
    // Either event ends the wait, since a document that asks for a password sends no dimensions
    // until it gets one. If neither comes, the result is -1 as well, but this check has then
    // failed, so it cannot pass for a password prompt.
    EXPECT_TRUE(pumpUntil([&] { return client->hasEvent("getPassword") || client->hasEvent("documentDimensions"); }));
    if (client->hasEvent("documentDimensions")) pages = static_cast<int>(client->event("documentDimensions")["pageDimensions"].size());
    client->closeLikeHost();
    return pages;
  }
  // Compares as sets, so the order of the listing does not matter, and both a leftover file and a
  // missing one give false. Subfolders count as entries but are not searched.
  bool onlyFilesAre(const std::vector<std::string>& names) {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(_dir.root())) found.insert(entry.path().filename());
    return found == std::set<std::string>(names.begin(), names.end());
  }

  TempDir _dir;
};

TEST_F(SaveTest, SavingElsewhereWritesACopyAndMovesTheDocument) {
  const std::string path = _dir.path("doc.pdf"), copy = _dir.path("copy.pdf");
  writePdf(path, letterPages(3));
  auto client = openDocument(path);
  Json reply = client->request({{"_name", "/Document.Save"}, {"url", copy}});
  EXPECT_EQ(reply["_success"], true);
  Json moved = client->event("/Document.OnURIChanged");
  EXPECT_EQ(moved["url"], copy);
  // Without a password the key is left out altogether; the encrypted case below expects it to be
  // there.
  EXPECT_FALSE(moved.contains("password"));
  client->closeLikeHost();
  EXPECT_EQ(pagesWithout(copy), 3);
  // No temporary file is left beside them.
  EXPECT_TRUE(onlyFilesAre({"doc.pdf", "copy.pdf"}));
}

TEST_F(SaveTest, SavingInPlaceReplacesTheFileAndKeepsItsMode) {
  const std::string path = _dir.path("doc.pdf");
  writePdf(path, letterPages(2));
  ::chmod(path.c_str(), 0640);
  // Taken before the save, because afterwards the path leads to another file and the old inode
  // number can no longer be read from it.
  struct stat before {};
  ::stat(path.c_str(), &before);
  auto client = openDocument(path);
  EXPECT_EQ(client->request({{"_name", "/Document.Save"}, {"url", path}})["_success"], true);
  // Neither the address nor the password changed, so there is nothing to announce. A save to the
  // same path under a new password does send the event.
  EXPECT_FALSE(client->hasEvent("/Document.OnURIChanged"));
  // The document still renders from its old bytes after the file was replaced.
  client->send({{"_name", "/DidChangeView"}, {"zoom", 1.0}, {"pixelRatio", 1.0}, {"width", 300.0}, {"height", 200.0},
                {"x", 0.0}, {"y", 0.0}});
  EXPECT_NE(client->frame(), nullptr);
  client->closeLikeHost();
  struct stat after {};
  ::stat(path.c_str(), &after);
  EXPECT_NE(before.st_ino, after.st_ino);  // renamed into place, not written over
  // The mask drops the file type bits of st_mode and keeps the permissions. 0640 differs from both
  // 0600, usual for temporary files, and 0644, usual for new ones, so a mode that was not carried
  // over shows.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(pagesWithout(path), 2);
  EXPECT_TRUE(onlyFilesAre({"doc.pdf"}));
}

TEST_F(SaveTest, UnwritableTargetsFailWithAClearErrorAndStayUntouched) {
  const std::string path = _dir.path("doc.pdf"), locked = _dir.path("locked.pdf");
  writePdf(path, letterPages(1));
  writeFile(locked, "original bytes");
  ::chmod(locked.c_str(), 0444);
  auto client = openDocument(path);
  struct Case {
    std::string url, error;
  };
  // In turn: an existing file without write permission, a folder that does not exist, a path that
  // is itself a folder, and no path. All go to the same client, so a refused save must leave the
  // document able to answer the next one.
  for (const Case& c : {Case{locked, "read-only"}, Case{_dir.path("no/such/folder/x.pdf"), "folder"},
                        Case{_dir.root(), "folder"}, Case{"", "path"}}) {
    SCOPED_TRACE(c.url);
    Json reply = client->request({{"_name", "/Document.Save"}, {"url", c.url}});
    EXPECT_EQ(reply["_success"], false);
    // Only a word of the message is matched, so its wording may change as long as it still names
    // the cause.
    EXPECT_NE(reply["_error"].get<std::string>().find(c.error), std::string::npos) << reply.dump();
  }
  EXPECT_EQ(readFile(locked), "original bytes");
  EXPECT_FALSE(client->hasEvent("/Document.OnURIChanged"));
  client->closeLikeHost();
  // An exact match also proves that the missing folder was not created on the way, as "no" would
  // be listed.
  EXPECT_TRUE(onlyFilesAre({"doc.pdf", "locked.pdf"}));
}

TEST_F(SaveTest, AnEncryptedDocumentKeepsItsPasswordWhenSaved) {
  const std::string path = _dir.path("locked.pdf"), copy = _dir.path("copy.pdf");
  writePdf(path, letterPages(2), "s3cret");
  auto client = openDocument(path, "s3cret");
  EXPECT_EQ(client->request({{"_name", "/Document.Save"}, {"url", copy}})["_success"], true);
  EXPECT_EQ(client->event("/Document.OnURIChanged")["password"], "s3cret");
  client->closeLikeHost();
  // Opening the copy without a password must fail first; the page count with the password alone
  // would not show that the copy is still encrypted.
  EXPECT_EQ(pagesWithout(copy), -1);
  EXPECT_EQ(pagesWithout(copy, "s3cret"), 2);
}

TEST_F(SaveTest, SetPasswordMarksDirtyAndTheNextSaveUsesIt) {
  const std::string path = _dir.path("doc.pdf");
  writePdf(path, letterPages(1));
  auto client = openDocument(path);
  EXPECT_EQ(client->request({{"_name", "/Document.SetPassword"}, {"password", "n3w"}})["_success"], true);
  EXPECT_EQ(client->event("/Document.OnDirtyChanged")["dirty"], true);
  EXPECT_EQ(client->request({{"_name", "/Document.Save"}, {"url", path}})["_success"], true);
  // The path is the same as before, but the password is new, and that alone is enough for the
  // event.
  Json moved = client->event("/Document.OnURIChanged");
  EXPECT_EQ(moved["url"], path);
  EXPECT_EQ(moved["password"], "n3w");
  // The second event of this name: true came from the password change, false comes from the save
  // that wrote it.
  EXPECT_EQ(client->event("/Document.OnDirtyChanged")["dirty"], false);
  client->closeLikeHost();
  EXPECT_EQ(pagesWithout(path), -1);
  EXPECT_EQ(pagesWithout(path, "n3w"), 1);
}

// The file is opened with its old password, saved over itself, and must then open without one.
TEST_F(SaveTest, AnEmptyPasswordRemovesTheProtection) {
  const std::string path = _dir.path("locked.pdf");
  writePdf(path, letterPages(1), "s3cret");
  auto client = openDocument(path, "s3cret");
  EXPECT_EQ(client->request({{"_name", "/Document.SetPassword"}, {"password", ""}})["_success"], true);
  EXPECT_EQ(client->request({{"_name", "/Document.Save"}, {"url", path}})["_success"], true);
  client->closeLikeHost();
  EXPECT_EQ(pagesWithout(path), 1);
}

TEST_F(SaveTest, BadPasswordsAreRefused) {
  const std::string path = _dir.path("doc.pdf");
  writePdf(path, letterPages(1));
  auto client = openDocument(path);
  // One password is too long and two are not strings. Null is refused and not taken as a wish to
  // remove the password.
  for (const Json& password : {Json(std::string(200, 'x')), Json(5), Json(nullptr)}) {
    EXPECT_EQ(client->request({{"_name", "/Document.SetPassword"}, {"password", password}})["_success"], false);
  }
  // The replies are already in, so a refused password that had still marked the document as
  // changed would show here.
  EXPECT_FALSE(client->hasEvent("/Document.OnDirtyChanged"));
  client->closeLikeHost();
}

TEST_F(SaveTest, LifeCycleRequestsAreAnswered) {
  const std::string path = _dir.path("doc.pdf");
  writePdf(path, letterPages(1));
  auto client = openDocument(path);
  EXPECT_EQ(client->request({{"_name", "/LifeCycle.Set"}, {"state", "background"}})["_success"], true);
  EXPECT_EQ(client->request({{"_name", "/LifeCycle.Set"}, {"state", "foreground"}})["_success"], true);
  // An unknown state still gets a reply, with failure, so the caller is not left waiting.
  EXPECT_EQ(client->request({{"_name", "/LifeCycle.Set"}, {"state", "asleep"}})["_success"], false);
  client->closeLikeHost();
}

}  // namespace
}  // namespace orvane::testing
