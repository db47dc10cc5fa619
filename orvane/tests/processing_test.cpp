// The processing connection on real files: properties, passwords, new documents, and merge,
// split and compress as tasks with progress and cancel.
#include "engine_harness.h"
#include "pdf_factory.h"

#include <cmath>
#include <map>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;

// Works on files by path over a connection of kind 1, without an open document. Properties,
// passwords, new documents and faces are answered in the reply. Merge, split and compress are
// tasks: the reply brings an id, or an error when the request itself is bad, and progress and an
// ending follow as events with that id. The helpers pick these events out of the client's message
// list, so tasks may overlap. Results are judged from the files on disk, and failed or canceled
// work must leave none behind. The tear-down searches the received messages for kSecret.
const std::string kSecret = "s3cret-Pa55";

class ProcessingTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    _client = connect(1, Json::object());
  }
  // Only kSecret is searched for, and only on the fixture's own connection, so a new test gains
  // from this check when it uses that password there. The search has to come before the client is
  // closed and released.
  void TearDown() override {
    // A password never travels back in an answer or an event.
    for (const Json& message : _client->messages()) EXPECT_EQ(message.dump().find(kSecret), std::string::npos) << message;
    _client->closeLikeHost();
    _client.reset();
    EngineTest::TearDown();
  }

  // Makes one page for each text, in order. With the default empty password the file stays
  // unlocked.
  std::string makePdf(const std::string& name, const std::vector<std::string>& texts, const std::string& password = "") {
    std::vector<PageSpec> pages(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) pages[i].text = texts[i];
    const std::string path = _dir.path(name);
    writePdf(path, pages, password);
    return path;
  }
  std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> texts;
    for (int i = 1; i <= count; ++i) texts.push_back(prefix + std::to_string(i));
    return texts;
  }
  // Gives bare names, subfolders included. Tests compare the whole set, which reveals a leftover
  // temporary file as well as a missing output.
  std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
  }

  // Takes its own copy because it adds the request name, while callers go on using their request
  // in failure messages.
  Json start(Json params) {
    params["_name"] = "/Task.Start";
    return _client->request(std::move(params));
  }
  // The event that ended task `id` ("/Task.OnFinished" or "/Task.OnCanceled").
  Json endOf(int64_t id) {
    Json found;
    // Searches the message list from its start each time, so an ending that arrived before this
    // call is found too. Messages without a taskId count as -1 and are passed over. If no ending
    // comes, the caller gets a null value and its own checks fail as well.
    EXPECT_TRUE(pumpUntil([&] {
      for (const Json& m : _client->messages()) {
        const std::string name = m.value("_name", std::string());
        if ((name == "/Task.OnFinished" || name == "/Task.OnCanceled") && m.value("taskId", int64_t{-1}) == id) {
          found = m;
          return true;
        }
      }
      return false;
    })) << "task " << id << " never ended";
    return found;
  }
  // Keeps the order of arrival, which the callers' checks for rising values depend on. The list is
  // complete only once endOf has returned for the same task.
  std::vector<int> progressOf(int64_t id) {
    std::vector<int> values;
    for (const Json& m : _client->messages()) {
      if (m.value("_name", std::string()) == "/Task.OnProgress" && m.value("taskId", int64_t{-1}) == id) {
        values.push_back(m["progress"].get<int>());
      }
    }
    return values;
  }
  // Starts a task that must be accepted and finish; answers its finish event.
  Json runTask(const Json& params) {
    Json reply = start(params);
    EXPECT_EQ(reply["_success"], true) << reply;
    // Without an id there is no ending to wait for. The failed check above is already recorded,
    // and reading the missing id as a number would throw.
    if (!reply.contains("taskId")) return reply;
    Json end = endOf(reply["taskId"].get<int64_t>());
    EXPECT_EQ(end["_name"], "/Task.OnFinished");
    EXPECT_EQ(end["_success"], true) << end;
    return end;
  }

  TempDir _dir;
  std::unique_ptr<Client> _client;
};

TEST_F(ProcessingTest, PropertiesGivePagesAndTellEncryptionWithoutAPassword) {
  const std::string plain = makePdf("plain.pdf", numbered("P", 3));
  const std::string locked = makePdf("locked.pdf", numbered("L", 5), kSecret);
  const std::string garbled = _dir.path("garbled.pdf");
  // The header is a proper one, so the refusal has to come from reading what follows it.
  writeFile(garbled, "%PDF-1.7\nthis is no PDF at all\n");
  auto ask = [&](const std::string& url, const std::string& password, const std::string& property) {
    return _client->request({{"_name", "/GetProperties"}, {"url", url}, {"password", password}, {"properties", {property}}});
  };
  EXPECT_EQ(ask(plain, "", "pages")["data"]["pages"], 3);
  EXPECT_EQ(ask(plain, "", "encrypted")["data"]["encrypted"], false);
  // Whether a file is locked can be told without its password; its page count, asked for below,
  // cannot.
  EXPECT_EQ(ask(locked, "", "encrypted")["data"]["encrypted"], true);
  EXPECT_EQ(ask(locked, kSecret, "pages")["data"]["pages"], 5);
  // The last path is a folder, which exists but cannot be read as a document.
  for (const auto& [url, password] : std::vector<std::pair<std::string, std::string>>{
           {locked, ""}, {locked, "wrong"}, {_dir.path("missing.pdf"), ""}, {garbled, ""}, {_dir.root(), ""}}) {
    Json reply = ask(url, password, "pages");
    EXPECT_EQ(reply["_success"], false) << url;
    EXPECT_FALSE(reply.value("_error", std::string()).empty());
  }
}

TEST_F(ProcessingTest, VerifyingSucceedsOnlyWhenThePasswordOpensTheFile) {
  const std::string plain = makePdf("plain.pdf", numbered("P", 1));
  const std::string locked = makePdf("locked.pdf", numbered("L", 1), kSecret);
  struct Case {
    std::string url, password;
    bool opens;
  };
  // An unlocked file opens with the empty password, so that counts as success. A missing file
  // fails whatever the password is.
  for (const Case& c : std::vector<Case>{{locked, kSecret, true},
                                         {locked, "wrong", false},
                                         {locked, "", false},
                                         {plain, "", true},
                                         {_dir.path("missing.pdf"), kSecret, false}}) {
    Json reply = _client->request({{"_name", "/VerifyPassword"}, {"url", c.url}, {"password", c.password}});
    EXPECT_EQ(reply["_success"], c.opens) << c.url << " " << (c.password == kSecret ? "right" : c.password);
  }
}

TEST_F(ProcessingTest, PasswordsAreSetChangedAndRemovedInACopy) {
  const std::string plain = makePdf("plain.pdf", {"One", "Two"});
  const std::string before = readFile(plain);
  auto setPassword = [&](const std::string& url, const std::string& current, const std::string& next,
                         const std::string& output) {
    return _client->request({{"_name", "/SetPassword"}, {"url", url}, {"password", current}, {"newPassword", next}, {"output", output}});
  };
  // The steps build on one another: each takes the file the step before it wrote, with the
  // password that step set.
  const std::string set = _dir.path("set.pdf"), changed = _dir.path("changed.pdf"), removed = _dir.path("removed.pdf");
  EXPECT_EQ(setPassword(plain, "", kSecret, set)["_success"], true);
  EXPECT_TRUE(readBack(set).needsPassword);
  EXPECT_FALSE(readBack(set, "wrong").opened);
  EXPECT_EQ(readBack(set, kSecret).texts, (std::vector<std::string>{"One", "Two"}));

  EXPECT_EQ(setPassword(set, kSecret, "other", changed)["_success"], true);
  EXPECT_FALSE(readBack(changed, kSecret).opened);
  EXPECT_EQ(readBack(changed, "other").texts.size(), 2u);

  EXPECT_EQ(setPassword(changed, "other", "", removed)["_success"], true);
  PdfReadBack open = readBack(removed);
  EXPECT_FALSE(open.needsPassword);
  EXPECT_EQ(open.texts, (std::vector<std::string>{"One", "Two"}));

  // A wrong current password, a missing input or an unwritable output write nothing.
  const std::string refused = _dir.path("refused.pdf");
  // The list is built in full first, so all four requests have run before the first check. The
  // last one asks for a password of 200 characters, which must be refused and not cut short: the
  // file would otherwise be locked with a password the user did not type.
  for (Json reply : {setPassword(set, "wrong", "x", refused), setPassword(_dir.path("missing.pdf"), "", "x", refused),
                     setPassword(plain, "", "x", _dir.path("no-folder/out.pdf")),
                     setPassword(plain, "", std::string(200, 'x'), refused)}) {
    EXPECT_EQ(reply["_success"], false);
    EXPECT_FALSE(reply.value("_error", std::string()).empty());
  }
  EXPECT_FALSE(fs::exists(refused));
  // Has to be checked before the next step, which replaces this file on purpose.
  EXPECT_EQ(readFile(plain), before);

  // Protecting a file over itself replaces it only by the final rename.
  struct stat original {};
  ::stat(plain.c_str(), &original);
  // A rename puts a newly written file under the old name, so the inode number changes. Writing
  // into the old file would keep the number, and a stop halfway would leave the only copy damaged.
  EXPECT_EQ(setPassword(plain, "", kSecret, plain)["_success"], true);
  struct stat replaced {};
  ::stat(plain.c_str(), &replaced);
  EXPECT_NE(original.st_ino, replaced.st_ino);
  EXPECT_EQ(readBack(plain, kSecret).texts.size(), 2u);
  // The exact listing also shows that neither the rename nor the refused requests left a temporary
  // file.
  EXPECT_EQ(filesIn(_dir.root()), (std::set<std::string>{"plain.pdf", "set.pdf", "changed.pdf", "removed.pdf"}));
}

TEST_F(ProcessingTest, NewDocumentsAreWrittenFromInputs) {
  const std::string source = makePdf("source.pdf", {"Alpha", "Beta"});
  const std::string output = _dir.path("new.pdf");
  Json reply = _client->request({{"_name", "/NewDocument"},
                                 {"input", {{{"format", "text"}, {"data", "Pasted words"}}, {{"format", "pdf"}, {"url", source}}}},
                                 {"output", output}});
  EXPECT_EQ(reply["_success"], true) << reply;
  PdfReadBack back = readBack(output);
  // One page from the text and two from the PDF, in the order of the inputs. The count is asserted
  // because the indexes below would otherwise run past the end.
  ASSERT_EQ(back.texts.size(), 3u);
  EXPECT_EQ(back.texts[0], "Pasted words");
  EXPECT_EQ(back.texts[2], "Beta");

  const std::string refused = _dir.path("refused.pdf");
  EXPECT_EQ(_client->request({{"_name", "/NewDocument"}, {"input", {{{"format", "pdf"}, {"url", _dir.path("gone.pdf")}}}}, {"output", refused}})["_success"], false);
  // The inputs must come as a list, so a bare text is refused.
  EXPECT_EQ(_client->request({{"_name", "/NewDocument"}, {"input", "text"}, {"output", refused}})["_success"], false);
  EXPECT_FALSE(fs::exists(refused));
}

TEST_F(ProcessingTest, MergeJoinsEntriesInOrderWithTheirPages) {
  const std::string a = makePdf("a.pdf", numbered("A", 3));
  const std::string b = makePdf("b.pdf", numbered("B", 4), kSecret);
  const std::string c = makePdf("c.pdf", numbered("C", 2));
  const std::string output = _dir.path("merged.pdf");
  // Indexes count from zero and may repeat or go backwards: {3, 0, 0} of the second file gives B4,
  // B1, B1. An entry without indexes brings all its pages, so the result has three, three and one,
  // seven pages in all.
  Json end = runTask({{"taskType", "Merge"},
                      {"entries",
                       {{{"url", a}, {"password", ""}},
                        {{"url", b}, {"password", kSecret}, {"indexes", {3, 0, 0}}},
                        {{"url", c}, {"password", ""}, {"indexes", {1}}}}},
                      {"output", output}});
  PdfReadBack back = readBack(output);
  // One locked source does not lock the merged file.
  EXPECT_FALSE(back.needsPassword);
  EXPECT_EQ(back.texts, (std::vector<std::string>{"A1", "A2", "A3", "B4", "B1", "B1", "C2"}));
  // Progress belongs to the task, never falls and ends at 100.
  std::vector<int> progress = progressOf(end["taskId"].get<int64_t>());
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 100);
}

TEST_F(ProcessingTest, MergeSharesWhatPagesOfOneSourceShare) {
  // Every page of a source uses the same font: repeating pages must not repeat the font.
  const std::string a = makePdf("a.pdf", numbered("A", 1));
  const std::string many = makePdf("many.pdf", numbered("M", 40));
  const std::string one = _dir.path("one.pdf"), all = _dir.path("all.pdf");
  runTask({{"taskType", "Merge"}, {"entries", {{{"url", a}}}}, {"output", one}});
  runTask({{"taskType", "Merge"}, {"entries", {{{"url", many}}}}, {"output", all}});
  EXPECT_EQ(readBack(all).texts.size(), 40u);
  const std::string text = readFile(all);
  size_t fonts = 0;
  // Counts in the file's raw bytes. This relies on font dictionaries being written as plain text:
  // packed into a compressed stream they would not be found, and the count would be zero.
  for (size_t at = text.find("/BaseFont"); at != std::string::npos; at = text.find("/BaseFont", at + 1)) ++fonts;
  EXPECT_EQ(fonts, 1u);
}

TEST_F(ProcessingTest, BadTaskRequestsAreRefusedAtStart) {
  const std::string a = makePdf("a.pdf", numbered("A", 3));
  const std::string locked = makePdf("locked.pdf", numbered("L", 2), kSecret);
  const std::string garbled = _dir.path("garbled.pdf"), truncated = _dir.path("truncated.pdf");
  writeFile(garbled, "%PDF-1.4\n\x01\x02 garbage");
  // Nine bytes hold no more than the header, so a repair has no page to find.
  writeFile(truncated, readFile(a).substr(0, 9));
  const std::string out = _dir.path("out.pdf");
  // These faults can be seen before any work begins, so no task may come into being. A range is a
  // start and an end counted from zero, the end not included: with three pages, {0, 4} reaches too
  // far, {2, 2} is empty and {0, 1, 2} is not a pair. Index 3 is likewise one past the last page.
  // One merge names no output, and a quality must be a number above zero.
  const std::vector<Json> requests = {
      {{"taskType", "Shred"}, {"url", a}, {"output", out}},
      {{"taskType", "Merge"}, {"entries", Json::array()}, {"output", out}},
      {{"taskType", "Merge"}, {"entries", {{{"url", _dir.path("missing.pdf")}}}}, {"output", out}},
      {{"taskType", "Merge"}, {"entries", {{{"url", garbled}}}}, {"output", out}},
      {{"taskType", "Merge"}, {"entries", {{{"url", truncated}}}}, {"output", out}},
      {{"taskType", "Merge"}, {"entries", {{{"url", locked}, {"password", "wrong"}}}}, {"output", out}},
      {{"taskType", "Merge"}, {"entries", {{{"url", a}, {"indexes", {0, 3}}}}}, {"output", out}},
      {{"taskType", "Merge"}, {"entries", {{{"url", a}, {"indexes", {-1}}}}}, {"output", out}},
      {{"taskType", "Merge"}, {"entries", {{{"url", a}}}}},
      {{"taskType", "Split"}, {"url", a}, {"output", out}, {"ranges", {{-1, 2}}}},
      {{"taskType", "Split"}, {"url", a}, {"output", out}, {"ranges", {{0, 4}}}},
      {{"taskType", "Split"}, {"url", a}, {"output", out}, {"ranges", {{2, 2}}}},
      {{"taskType", "Split"}, {"url", a}, {"output", out}, {"ranges", {{0, 1, 2}}}},
      {{"taskType", "Split"}, {"url", a}, {"output", out}, {"ranges", Json::array()}},
      {{"taskType", "Split"}, {"url", locked}, {"password", ""}, {"output", out}, {"ranges", {{0, 1}}}},
      {{"taskType", "Compress"}, {"url", a}, {"output", out}, {"quality", 0}},
      {{"taskType", "Compress"}, {"url", a}, {"output", out}, {"quality", "high"}},
      {{"taskType", "Compress"}, {"url", locked}, {"password", "wrong"}, {"output", out}, {"quality", 0.6}},
  };
  for (const Json& request : requests) {
    Json reply = start(request);
    EXPECT_EQ(reply["_success"], false) << request;
    EXPECT_FALSE(reply.contains("taskId")) << request;
    EXPECT_FALSE(reply.value("_error", std::string()).empty()) << request;
  }
  // Every request that names an output names this one, so a single check covers them all.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(_client->hasEvent("/Task.OnFinished"));
}

TEST_F(ProcessingTest, AnUnwritableOutputFailsTheFinishAndLeavesNothing) {
  const std::string a = makePdf("a.pdf", numbered("A", 2));
  const std::string before = readFile(a);
  const std::string locked = _dir.path("locked.pdf");
  // POSIX lets a rename replace a read-only file if its folder is writable, so the mode set below
  // would not protect this one by itself. The check at the end expects its contents to survive all
  // the same.
  writeFile(locked, "keep me");
  ::chmod(locked.c_str(), 0444);
  // A bad output, unlike a bad input, does not stop the start: each request is accepted and fails
  // in its finish event. The second split names its own source as the output, a file where a
  // folder is needed, and the compression names an existing folder where a file is needed.
  const std::vector<Json> requests = {
      {{"taskType", "Merge"}, {"entries", {{{"url", a}}}}, {"output", _dir.path("no-folder/out.pdf")}},
      {{"taskType", "Merge"}, {"entries", {{{"url", a}}}}, {"output", locked}},
      {{"taskType", "Split"}, {"url", a}, {"output", _dir.path("no-folder/parts")}, {"ranges", {{0, 1}}}},
      {{"taskType", "Split"}, {"url", a}, {"output", a}, {"ranges", {{0, 1}}}},
      {{"taskType", "Compress"}, {"url", a}, {"output", _dir.root()}, {"quality", 0.6}},
  };
  for (const Json& request : requests) {
    Json reply = start(request);
    ASSERT_EQ(reply["_success"], true) << request;
    Json end = endOf(reply["taskId"].get<int64_t>());
    EXPECT_EQ(end["_name"], "/Task.OnFinished");
    EXPECT_EQ(end["_success"], false) << request;
    EXPECT_FALSE(end.value("_error", std::string()).empty());
  }
  EXPECT_EQ(readFile(a), before);
  EXPECT_EQ(readFile(locked), "keep me");
  // Besides the outputs themselves, this rules out temporary files and half-made folders.
  EXPECT_EQ(filesIn(_dir.root()), (std::set<std::string>{"a.pdf", "locked.pdf"}));
}

TEST_F(ProcessingTest, ATruncatedInputIsRefusedOrFailsOrGivesWholePagesButNeverAPartialFile) {
  const std::string whole = makePdf("whole.pdf", numbered("W", 12));
  const std::string bytes = readFile(whole);
  // The first two cuts lose a large part of the objects. The last takes only the final 40 bytes,
  // where a PDF keeps the pointer to its cross-reference table. MuPDF can rebuild that table by
  // scanning the file, so success is a permitted outcome here, next to refusal and failure.
  for (size_t cut : {bytes.size() / 3, bytes.size() / 2, bytes.size() - 40}) {
    const std::string damaged = _dir.path("damaged.pdf"), output = _dir.path("out.pdf");
    writeFile(damaged, bytes.substr(0, cut));
    for (const Json& request : {Json{{"taskType", "Merge"}, {"entries", {{{"url", damaged}}}}, {"output", output}},
                                Json{{"taskType", "Compress"}, {"url", damaged}, {"output", output}, {"quality", 0.5}}}) {
      // Clears the result of the round before, so that a file found below comes from this request.
      // Removing a file that is not there is no error.
      fs::remove(output);
      Json reply = start(request);
      if (reply["_success"] != true) {
        EXPECT_FALSE(reply.value("_error", std::string()).empty());
        EXPECT_FALSE(fs::exists(output));
        continue;
      }
      Json end = endOf(reply["taskId"].get<int64_t>());
      if (end["_success"] == true) {
        // What MuPDF could repair is written whole.
        PdfReadBack back = readBack(output);
        EXPECT_TRUE(back.opened) << cut;
        // A repair may lose pages but must not add any to the twelve that were written.
        EXPECT_LE(back.texts.size(), 12u);
      } else {
        EXPECT_FALSE(end.value("_error", std::string()).empty());
        EXPECT_FALSE(fs::exists(output)) << cut;
      }
    }
    // Whatever MuPDF repairs while reading must not be written back to the input.
    EXPECT_EQ(readFile(damaged), bytes.substr(0, cut));
  }
}

TEST_F(ProcessingTest, SplitWritesOneFilePerRangeIntoANewFolder) {
  const std::string source = makePdf("report.pdf", numbered("R", 5), kSecret);
  const std::string folder = _dir.path("parts");
  Json end = runTask({{"taskType", "Split"},
                      {"url", source},
                      {"password", kSecret},
                      {"output", folder},
                      {"ranges", {{0, 3}, {2, 5}, {4, 5}, {4, 5}}}});
  // File names count pages from one and include the last: {0, 3} becomes 1-3, while {4, 5} holds a
  // single page and becomes just 5. Ranges may overlap, and a repeated one gets "(2)" added
  // instead of replacing the first file. The list follows the order of the ranges.
  EXPECT_EQ(end["files"], (Json{"report-1-3.pdf", "report-3-5.pdf", "report-5.pdf", "report-5 (2).pdf"}));
  EXPECT_EQ(filesIn(folder), (std::set<std::string>{"report-1-3.pdf", "report-3-5.pdf", "report-5.pdf", "report-5 (2).pdf"}));
  // Read without a password: the parts of a locked source are not locked themselves.
  EXPECT_EQ(readBack(folder + "/report-1-3.pdf").texts, (std::vector<std::string>{"R1", "R2", "R3"}));
  EXPECT_EQ(readBack(folder + "/report-3-5.pdf").texts, (std::vector<std::string>{"R3", "R4", "R5"}));
  EXPECT_EQ(readBack(folder + "/report-5 (2).pdf").texts, (std::vector<std::string>{"R5"}));
}

TEST_F(ProcessingTest, CompressShrinksImagesAndKeepsThePageLooking) {
  const std::string source = _dir.path("photo.pdf"), output = _dir.path("small.pdf");
  writeImagePdf(source, 1600);
  runTask({{"taskType", "Compress"}, {"url", source}, {"password", ""}, {"output", output}, {"quality", 0.6}});
  const auto before = fs::file_size(source), after = fs::file_size(output);
  EXPECT_LT(after * 3, before) << before << " -> " << after;
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  const auto original = renderPage(source, "", 0, 0.25, false, w1, h1);
  const auto compressed = renderPage(output, "", 0, 0.25, false, w2, h2);
  ASSERT_FALSE(original.empty());
  // Both pages must render to the same number of bytes, or the loop below would read past the
  // shorter one.
  ASSERT_EQ(original.size(), compressed.size());
  // The mean difference per byte, on a scale from 0 to 255. The limit of 4 leaves room for the
  // slight noise of lossy compression, but not for an image that is missing or plainly wrong.
  double difference = 0;
  for (size_t i = 0; i < original.size(); ++i) difference += std::abs(int(original[i]) - int(compressed[i]));
  EXPECT_LT(difference / original.size(), 4.0);

  // A lower quality gives a smaller file.
  const std::string low = _dir.path("low.pdf"), high = _dir.path("high.pdf");
  runTask({{"taskType", "Compress"}, {"url", source}, {"output", low}, {"quality", 0.2}});
  runTask({{"taskType", "Compress"}, {"url", source}, {"output", high}, {"quality", 0.9}});
  EXPECT_LT(fs::file_size(low), fs::file_size(high));
}

TEST_F(ProcessingTest, CompressKeepsTheColoursOfAnIndexedImage) {
  // 400 × 400 samples of a two-colour palette, red above blue, stored raw.
  const int side = 400;
  // The samples are palette indexes, 0 in the upper half and 1 in the lower. Were they taken for
  // grey levels, both halves would come out almost black, and the pixel checks below would fail.
  std::string samples(side * side, '\0');
  std::fill(samples.begin() + side * side / 2, samples.end(), '\1');
  // The samples contain zero bytes. They survive the joining because std::string carries its own
  // length, and /Length is computed from that same size.
  const std::string image = "<< /Type /XObject /Subtype /Image /Width 400 /Height 400 /BitsPerComponent 8 "
                            "/ColorSpace [/Indexed /DeviceRGB 1 <FF00000000FF>] /Length " +
                            std::to_string(samples.size()) + " >>\nstream\n" + samples + "\nendstream";
  const std::string content = "q 400 0 0 400 0 0 cm /Im1 Do Q";
  const std::string source = _dir.path("indexed.pdf"), output = _dir.path("out.pdf");
  // Objects are numbered by their place in this list, starting at one. The page refers to the
  // image as 4 0 R and to its contents as 5 0 R, so changing the order would break the references.
  writeFile(source, handWrittenPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /XObject << /Im1 4 0 R >> >> /Contents 5 0 R >>",
                                    image, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"}));
  runTask({{"taskType", "Compress"}, {"url", source}, {"output", output}, {"quality", 0.6}});
  EXPECT_LT(fs::file_size(output), fs::file_size(source));
  int width = 0, height = 0;
  const auto pixels = renderPage(output, "", 0, 0.1, true, width, height);
  // Three bytes per pixel, which the index arithmetic in `at` depends on.
  ASSERT_EQ(pixels.size(), static_cast<size_t>(width * height * 3));
  auto at = [&](int x, int y) { return &pixels[static_cast<size_t>((y * width + x) * 3)]; };
  // The page renders about 40 pixels high at this scale, so the samples lie near rows 10 and 30,
  // well inside each colour. Close to the middle the two could blend.
  const unsigned char* top = at(width / 2, height / 4);
  const unsigned char* bottom = at(width / 2, height * 3 / 4);
  // The bounds are wide because lossy compression may shift a colour a little; what matters is
  // that red stays above and blue below.
  EXPECT_GT(top[0], 200);
  EXPECT_LT(top[2], 60);
  EXPECT_GT(bottom[2], 200);
  EXPECT_LT(bottom[0], 60);
}

TEST_F(ProcessingTest, CompressNeverGrowsAFileAndKeepsItsPassword) {
  const std::string text = makePdf("text.pdf", numbered("T", 3), kSecret);
  const std::string output = _dir.path("out.pdf");
  runTask({{"taskType", "Compress"}, {"url", text}, {"password", kSecret}, {"output", output}, {"quality", 0.2}});
  // A small text file may offer nothing to save, so an equal size is accepted.
  EXPECT_LE(fs::file_size(output), fs::file_size(text));
  EXPECT_TRUE(readBack(output).needsPassword);
  // Nothing is left to gain in a compressed file: the copy is the input's own bytes.
  const std::string again = _dir.path("again.pdf");
  Json end = runTask({{"taskType", "Compress"}, {"url", output}, {"password", kSecret}, {"output", again}, {"quality", 0.2}});
  EXPECT_EQ(end["unchanged"], true);
  // Comparing the bytes proves that the input was copied; equal sizes alone would not.
  EXPECT_EQ(readFile(again), readFile(output));
  EXPECT_EQ(readBack(output, kSecret).texts, (std::vector<std::string>{"T1", "T2", "T3"}));

  const std::string photo = _dir.path("photo.pdf");
  writeImagePdf(photo, 800);
  const std::string locked = _dir.path("locked-photo.pdf");
  _client->request({{"_name", "/SetPassword"}, {"url", photo}, {"password", ""}, {"newPassword", kSecret}, {"output", locked}});
  // Compressed over itself: the result replaces the original and stays protected.
  runTask({{"taskType", "Compress"}, {"url", locked}, {"password", kSecret}, {"output", locked}, {"quality", 0.2}});
  // Measured against the unlocked photo, because the locked original has just been replaced by the
  // result.
  EXPECT_LT(fs::file_size(locked), fs::file_size(photo));
  EXPECT_TRUE(readBack(locked).needsPassword);
  EXPECT_TRUE(readBack(locked, kSecret).opened);
}

TEST_F(ProcessingTest, ACanceledTaskStopsAndLeavesNoOutput) {
  std::vector<Json> entries;
  // Eight files of 150 filled pages, 1200 in all, are meant to keep the merge busy until the
  // cancel arrives. With small inputs the task could finish first and end with OnFinished instead.
  for (int i = 0; i < 8; ++i) {
    std::vector<PageSpec> pages(150);
    for (auto& page : pages) page.extraLines = 20;
    const std::string path = _dir.path("big" + std::to_string(i) + ".pdf");
    writePdf(path, pages);
    entries.push_back({{"url", path}});
  }
  const std::string output = _dir.path("merged.pdf");
  Json reply = start({{"taskType", "Merge"}, {"entries", entries}, {"output", output}});
  ASSERT_EQ(reply["_success"], true);
  const int64_t id = reply["taskId"];
  // The connection answers while the task runs.
  EXPECT_EQ(_client->request({{"_name", "/GetProperties"}, {"url", entries[0]["url"]}, {"properties", {"pages"}}})["data"]["pages"], 150);
  // Waits for a sign that work is under way, so that the cancel meets a running task.
  _client->event("/Task.OnProgress");
  // Sent without waiting for a reply, as the outcome is read from the ending event.
  _client->send({{"_name", "/Task.Cancel"}, {"taskId", id}});
  Json end = endOf(id);
  EXPECT_EQ(end["_name"], "/Task.OnCanceled");
  EXPECT_FALSE(fs::exists(output));
  // Only the eight sources are left, with neither an output nor a temporary file beside them.
  EXPECT_EQ(filesIn(_dir.root()).size(), 8u);

  // A split canceled part-way removes the folder it made.
  const std::string folder = _dir.path("parts");
  Json ranges = Json::array();
  // Single-page ranges that go through the 150 pages four times: i = 151 gives {1, 2} again. The
  // large number of files gives the cancel time to arrive before the split is done.
  for (int i = 0; i < 600; ++i) ranges.push_back({i % 150, i % 150 + 1});
  reply = start({{"taskType", "Split"}, {"url", entries[0]["url"]}, {"output", folder}, {"ranges", ranges}});
  ASSERT_EQ(reply["_success"], true);
  _client->event("/Task.OnProgress");
  _client->send({{"_name", "/Task.Cancel"}, {"taskId", reply["taskId"]}});
  EXPECT_EQ(endOf(reply["taskId"])["_name"], "/Task.OnCanceled");
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ProcessingTest, TwoTasksAtOnceKeepTheirEventsApart) {
  const std::string a = makePdf("a.pdf", numbered("A", 60));
  const std::string b = makePdf("b.pdf", numbered("B", 40));
  const std::string merged = _dir.path("merged.pdf"), parts = _dir.path("parts");
  Json first = start({{"taskType", "Merge"}, {"entries", {{{"url", a}}, {{"url", b}}}}, {"output", merged}});
  // Reads b.pdf while the merge may be reading it as well, so sharing an input between tasks is
  // tested too.
  Json second = start({{"taskType", "Split"}, {"url", b}, {"output", parts}, {"ranges", {{0, 20}, {20, 40}}}});
  ASSERT_TRUE(first.contains("taskId") && second.contains("taskId"));
  const int64_t one = first["taskId"], two = second["taskId"];
  EXPECT_NE(one, two);
  // While this waits for the first task, the second may already end. The next call still finds
  // that ending, since it searches the whole message list.
  EXPECT_EQ(endOf(one)["_success"], true);
  EXPECT_EQ(endOf(two)["_success"], true);
  for (int64_t id : {one, two}) {
    std::vector<int> progress = progressOf(id);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
  }
  // Every task event names its task.
  for (const Json& m : _client->messages()) {
    if (m.value("_name", std::string()).rfind("/Task.", 0) == 0) {
      EXPECT_TRUE(m.contains("taskId")) << m;
    }
  }
  EXPECT_EQ(readBack(merged).texts.size(), 100u);
  // {20, 40} is named 21-40, and its first page is therefore B21.
  EXPECT_EQ(readBack(parts + "/b-21-40.pdf").texts.front(), "B21");
}

// The faces a module learns: the standard ones and the host's families as fontconfig lists them,
// once for the whole engine, so a second window's module finds them ready.
TEST_F(ProcessingTest, FacesAreListedOnceForEveryConnection) {
  // Keyed by name, so faces with the same name fall together. The size comparison below uses this
  // to find duplicates.
  auto faces = [](const Json& reply) {
    std::map<std::string, Json> byName;
    for (const Json& face : reply["faces"]) byName[face["name"].get<std::string>()] = face;
    return byName;
  };
  // Needs an engine where no face list has been set yet, because that state is shared by its
  // connections. Loading before then is an error and does not give an empty list.
  EXPECT_EQ(_client->request({{"_name", "/IsAvailableFacesInited"}})["inited"], false);
  const Json early = _client->request({{"_name", "/LoadAvailableFaces"}, {"_debug", true}});
  EXPECT_EQ(early["_success"], false);
  EXPECT_FALSE(early.value("_error", std::string()).empty());
  // The first request lacks the families and the second gives a text in place of a list. Neither
  // may mark the faces as ready, which is checked after the loop.
  for (const Json& bad : {Json::object(), Json{{"families", "DejaVu Sans"}}}) {
    Json request = bad;
    request["_name"] = "/InitAvailableFaces";
    EXPECT_EQ(_client->request(request)["_success"], false) << bad;
  }
  EXPECT_EQ(_client->request({{"_name", "/IsAvailableFacesInited"}})["inited"], false);

  // One usable family is mixed with a number, an empty name, an unknown family and a repeat. The
  // unusable items are passed over without failing the request.
  const Json init = _client->request(
      {{"_name", "/InitAvailableFaces"}, {"families", {"DejaVu Sans", 7, "", "No Such Family 1234", "DejaVu Sans"}}});
  // The reply may come without a _success field, so only an explicit false counts as a failure.
  EXPECT_NE(init.value("_success", true), false) << init;
  // This connection sends no list of its own, so what it reports can only come from the state of
  // the engine.
  auto other = connect(1, Json::object());
  EXPECT_EQ(other->request({{"_name", "/IsAvailableFacesInited"}})["inited"], true);
  const Json reply = other->request({{"_name", "/LoadAvailableFaces"}, {"_debug", true}});
  ASSERT_TRUE(reply["faces"].is_array()) << reply;
  std::set<std::string> families;
  for (const Json& face : reply["faces"]) {
    families.insert(face["family"].get<std::string>());
    EXPECT_TRUE(face["bold"].is_boolean() && face["italic"].is_boolean()) << face;
  }
  // An exact comparison: the five standard families are present without being asked for, and the
  // unknown name must not return, nor any substitute for it. The test needs DejaVu Sans installed
  // on the host.
  EXPECT_EQ(families, (std::set<std::string>{"Helvetica", "Times", "Courier", "Symbol", "ZapfDingbats", "DejaVu Sans"}));
  std::map<std::string, Json> byName = faces(reply);
  EXPECT_EQ(byName.size(), reply["faces"].size()) << "a face is listed twice";
  const struct {
    const char* name;
    const char* family;
    bool bold, italic;
  } expected[] = {
      {"Helvetica", "Helvetica", false, false},       {"Helvetica-BoldOblique", "Helvetica", true, true},
      {"Times-Roman", "Times", false, false},         {"Courier-Bold", "Courier", true, false},
      {"DejaVu Sans", "DejaVu Sans", false, false},   {"DejaVu Sans Bold", "DejaVu Sans", true, false},
      {"DejaVu Sans Oblique", "DejaVu Sans", false, true},
      {"DejaVu Sans Bold Oblique", "DejaVu Sans", true, true},
  };
  for (const auto& face : expected) {
    ASSERT_TRUE(byName.count(face.name)) << face.name;
    // Compares whole objects, so a missing or an additional field fails as well.
    EXPECT_EQ(byName[face.name], Json({{"family", face.family}, {"name", face.name}, {"bold", face.bold},
                                       {"italic", face.italic}}));
  }
  // The module keeps the last bold cut whose name starts with the family's: the plain width's.
  std::string lastBold;
  // Goes through the reply in its own order, as the last match wins; byName is sorted by name and
  // would hide that order. If a bold face of another width came after the plain one, it would be
  // taken as the family's bold.
  for (const Json& face : reply["faces"]) {
    if (face["family"] == "DejaVu Sans" && face["bold"] == true && face["italic"] == false) lastBold = face["name"];
  }
  EXPECT_EQ(lastBold, "DejaVu Sans Bold");

  // A new list replaces the old one.
  _client->request({{"_name", "/InitAvailableFaces"}, {"families", Json::array()}});
  // Set through one connection and seen through the other, so the replacement holds for the whole
  // engine. An empty list is valid and takes the host's family away.
  EXPECT_EQ(faces(other->request({{"_name", "/LoadAvailableFaces"}})).count("DejaVu Sans"), 0u);
  other->closeLikeHost();
}

}  // namespace
}  // namespace orvane::testing
