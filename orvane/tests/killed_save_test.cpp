// Saves of the engine killed part-way: the document is always the old file or the new one, the
// temporary file never shows more of the document than the document itself does, and nothing is
// left behind after the next save.
#include "file_output.h"
#include "fileio/tests/support/killed_writes.h"
#include "mupdf.h"
#include "pdf_factory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <set>
#include <thread>

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kPages = 150;

// No engine threads run in this process, so that a child made by fork has everything it needs.
class KilledSaveTest : public ::testing::Test {
protected:
  KilledSaveTest() {
    std::vector<PageSpec> pages = letterPages(kPages);
    for (PageSpec& page : pages) page.extraLines = 40;
    writePdf(_dir.path("source.pdf"), pages);
    _source = readFile(_dir.path("source.pdf"));
  }

  // The source without its last page, saved over `target` by the engine's own save.
  std::function<void()> saveOver(const std::string& target) const {
    return [this, target] {
      BaseContext base;
      ThreadContext thread(base, true);
      fz_context* ctx = thread.get();
      const std::string source = _dir.path("source.pdf");
      const char* path = source.c_str();
      Document document(ctx, call(ctx, [&] { return pdf_open_document(ctx, path); }));
      pdf_document* doc = document.get();
      call(ctx, [&] { pdf_delete_page(ctx, doc, kPages - 1); });
      saveDocument(ctx, doc, target, pdf_default_write_options);
    };
  }

  // Whether `path` is a whole PDF file with `pages` pages that MuPDF reads without repairing it.
  static bool wholePdf(const std::string& path, int pages) {
    BaseContext base;
    fz_context* ctx = base.get();
    const char* name = path.c_str();
    try {
      Document document(ctx, call(ctx, [&] { return pdf_open_document(ctx, name); }));
      pdf_document* doc = document.get();
      const int count = call(ctx, [&] { return pdf_count_pages(ctx, doc); });
      for (int i = 0; i < count; ++i) Page(ctx, call(ctx, [&] { return fz_load_page(ctx, &doc->super, i); }));
      return count == pages && !pdf_was_repaired(ctx, doc);
    } catch (const MuError&) {
      return false;
    }
  }

  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(_dir.root())) found.insert(entry.path().filename());
    return found;
  }

  TempDir _dir;
  std::string _source;
};

TEST_F(KilledSaveTest, AKilledSaveLeavesTheOldDocumentOrTheNewAndTheNextSaveCleansUp) {
  const std::string target = _dir.path("doc.pdf");
  writeFile(target, _source);
  const auto duration = fileio::testing::timeOfOneWrite(saveOver(_dir.path("measure.pdf")));
  ASSERT_GT(duration.count(), 0);
  fs::remove(_dir.path("measure.pdf"));
  int killed = 0, replaced = 0;
  for (int n = 0; n < 30; ++n) {
    writeFile(target, _source);
    killed += fileio::testing::killWriteAfter(saveOver(target), fileio::testing::randomMoment(duration * 5 / 4)) ? 1 : 0;
    if (readFile(target) == _source) continue;
    ++replaced;
    ASSERT_TRUE(wholePdf(target, kPages - 1)) << "save " << n << " left a damaged document";
  }
  EXPECT_GT(killed, 0);
  // A save left whole, in this process.
  ASSERT_TRUE(fileio::testing::waitForChild(fileio::testing::startWriteInChild(saveOver(target))));
  EXPECT_TRUE(wholePdf(target, kPages - 1));
  EXPECT_EQ(names(), (std::set<std::string>{"source.pdf", "doc.pdf"}));
}

TEST_F(KilledSaveTest, WhileTheEngineWritesTheNewFileHasTheDocumentsModeOnly) {
  const std::string target = _dir.path("private.pdf");
  writeFile(target, _source);
  ::chmod(target.c_str(), 0600);
  const int child = fileio::testing::startWriteInChild(saveOver(target));
  ASSERT_GT(child, 0);
  // Every file the saving process holds open in the document's folder, as others could reach it,
  // looked at until the process ends: on a busy machine it may take long to reach its writing.
  std::set<mode_t> modes;
  const std::string procFds = "/proc/" + std::to_string(child) + "/fd";
  const auto deadline = std::chrono::steady_clock::now() + 180s;
  int status = 0;
  bool ended = false;
  while (!(ended = ::waitpid(child, &status, WNOHANG) == child) && std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(procFds, ec)) {
      std::error_code linkError;
      const std::string opened = fs::read_symlink(entry.path(), linkError).string();
      if (linkError || !opened.starts_with(_dir.root()) || opened.find("source.pdf") != std::string::npos) continue;
      struct stat info {};
      if (::stat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) modes.insert(info.st_mode & 07777);
    }
  }
  if (!ended) ::kill(child, SIGKILL);
  ASSERT_TRUE(ended) << "the save did not end";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save failed";
  EXPECT_FALSE(modes.empty()) << "the save was never seen with its file open";
  EXPECT_EQ(modes, std::set<mode_t>{0600});
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_TRUE(wholePdf(target, kPages - 1));
}

}  // namespace
}  // namespace orvane::testing
