// Opening documents: passwords, failure codes, damaged and hostile files.
#include "budget.h"
#include "engine_harness.h"
#include "pdf_factory.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sys/stat.h>
#include <thread>

namespace orvane::testing {
namespace {

// Writes PDF files, sound or damaged, into a temporary directory, opens them over engine
// connections and checks the events, frames and breadcrumbs that come back. A test usually
// connects, waits for "/DidFinishLoading" and "documentDimensions", sends a view to get a frame,
// and closes the connection before it ends. Some files are assembled object by object, because
// their faults or their structure are the point of the test. Expected page sizes come either from
// the numbers written into the file or from MuPDF, asked directly. Tests of breadcrumbs first
// restart the engine, since its callback is handed over at the start and fills variables shared by
// the whole file.
constexpr int kMaxPagesInTest = 1000;

class LoadingTest : public EngineTest {
 protected:
  TempDir _dir;
};

// The pages of a "documentDimensions" event are `sizes` in points, each in layout units with its
// shadow.
void expectPageSizes(const Json& dimensions, const std::vector<std::pair<double, double>>& sizes) {
  // A failed ASSERT leaves only this helper, not the test that called it. Callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE so that they stop as well, before they index pages that are not there.
  ASSERT_EQ(dimensions["pageDimensions"].size(), sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const Json& page = dimensions["pageDimensions"][i];
    // The sizes pass through MuPDF's single-precision rectangles, hence the tolerance. A width of
    // 333.5 points is expected as 333.5 * 4 / 3 + 10 = 454.67 units.
    EXPECT_NEAR(page["width"].get<double>(), sizes[i].first * kUnits + 10, 1e-3) << "page " << i + 1;
    EXPECT_NEAR(page["height"].get<double>(), sizes[i].second * kUnits + 10, 1e-3) << "page " << i + 1;
  }
}

// Each page's width and height in points as MuPDF bounds the page it looks up by number; pages it
// cannot read, or reads without a usable box, are letter paper, as the engine lays them out.
std::vector<std::pair<double, double>> muPdfPageSizes(const std::string& path) {
  // A context of its own keeps this reading apart from the engine's, so the two results can be
  // compared.
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  pdf_document* doc = nullptr;
  // Allocated before any fz_try, because an error inside one jumps out without running C++
  // destructors. A page that throws keeps its empty rectangle, which the size test below turns
  // into letter paper.
  std::vector<fz_rect> boxes(static_cast<size_t>(kMaxPagesInTest), fz_empty_rect);
  int count = 0;
  // Without fz_var the value assigned inside the try could be lost when an error jumps out, and
  // the drop below would then get a stale pointer.
  fz_var(doc);
  fz_try(ctx) {
    doc = pdf_open_document(ctx, path.c_str());
    count = std::min(pdf_count_pages(ctx, doc), kMaxPagesInTest);
  }
  // A file that does not open yields an empty list, not an error.
  fz_catch(ctx) { count = 0; }
  for (int i = 0; i < count; ++i) {
    // Each page has its own try, so one that cannot be read does not keep the later ones from
    // being measured.
    fz_try(ctx) {
      fz_rect media;
      fz_matrix ctm;
      pdf_page_obj_transform(ctx, pdf_lookup_page_obj(ctx, doc, i), &media, &ctm);
      // The matrix carries the page's turn and its user unit, so the transformed box has the size
      // as shown: 100 by 150 points with a user unit of 2 gives 200 by 300.
      boxes[static_cast<size_t>(i)] = fz_transform_rect(media, ctm);
    }
    fz_catch(ctx) {}
  }
  pdf_drop_document(ctx, doc);
  fz_drop_context(ctx);
  std::vector<std::pair<double, double>> sizes;
  for (int i = 0; i < count; ++i) {
    const fz_rect& box = boxes[static_cast<size_t>(i)];
    const double w = box.x1 - box.x0, h = box.y1 - box.y0;
    // An empty box gives a width below 1 and ends here too, as do boxes with infinite or undefined
    // edges.
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1) {
      sizes.emplace_back(612, 792);
    } else {
      sizes.emplace_back(w, h);
    }
  }
  return sizes;
}

// `objects` (numbered from 1) written with an index stream, those from `firstStreamed` on packed
// into one object stream, as newer writers store them.
std::string pdfWithObjectStream(const std::vector<std::string>& objects, size_t firstStreamed) {
  // The two streams take the numbers after the given objects: with 91 objects, the object stream
  // is 92 and the index 93.
  const int streamNumber = static_cast<int>(objects.size()) + 1, indexNumber = streamNumber + 1;
  std::string header, body;
  for (size_t i = firstStreamed; i <= objects.size(); ++i) {
    // The pair is an object's number and its offset counted from the start of the body, so it must
    // be taken before the object is appended.
    header += std::to_string(i) + " " + std::to_string(body.size()) + " ";
    body += objects[i - 1] + "\n";
  }
  std::string out = "%PDF-1.7\n";
  // One entry per object number, in ascending order from 0, because the index stream below has no
  // /Index to say otherwise. Type 0 is the head of the free list, type 1 holds a byte offset and a
  // generation, type 2 the object stream's number and the position inside it.
  std::vector<std::array<int64_t, 3>> entries = {{0, 0, 65535}};
  for (size_t i = 1; i < firstStreamed; ++i) {
    entries.push_back({1, static_cast<int64_t>(out.size()), 0});
    out += std::to_string(i) + " 0 obj\n" + objects[i - 1] + "\nendobj\n";
  }
  for (size_t i = firstStreamed; i <= objects.size(); ++i) {
    // Positions in the object stream count from 0: with firstStreamed 12, object 14 has position
    // 2.
    entries.push_back({2, streamNumber, static_cast<int64_t>(i - firstStreamed)});
  }
  entries.push_back({1, static_cast<int64_t>(out.size()), 0});
  // /N is the number of packed objects, 91 + 1 - 12 = 80 when 12 to 91 are packed, and /First is
  // where the body starts, just past the pairs.
  out += std::to_string(streamNumber) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(objects.size() + 1 - firstStreamed) +
         " /First " + std::to_string(header.size()) + " /Length " + std::to_string(header.size() + body.size()) +
         " >>\nstream\n" + header + body + "\nendstream\nendobj\n";
  const size_t indexOffset = out.size();
  // The index lists itself, so its offset is taken before its text is written.
  entries.push_back({1, static_cast<int64_t>(indexOffset), 0});
  std::string index;
  for (const auto& [type, field, other] : entries) {
    // Each entry is seven bytes, high byte first, to match /W [1 4 2]: an offset of 300 is written
    // as 00 00 01 2c. The 94 entries for 91 objects make 658 bytes.
    index += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8) index += static_cast<char>((field >> shift) & 0xff);
    index += static_cast<char>((other >> 8) & 0xff);
    index += static_cast<char>(other & 0xff);
  }
  out += std::to_string(indexNumber) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(indexNumber + 1) +
         " /W [1 4 2] /Root 1 0 R /Length " + std::to_string(index.size()) + " >>\nstream\n" + index +
         "\nendstream\nendobj\nstartxref\n" + std::to_string(indexOffset) + "\n%%EOF\n";
  return out;
}

TEST_F(LoadingTest, APlainFileLoadsWithDimensionsThenSuccess) {
  const std::string path = _dir.path("plain.pdf");
  writePdf(path, letterPages(3));
  auto client = connect(0, documentParams(path));
  Json dimensions = client->event("documentDimensions");
  Json finished = client->event("/DidFinishLoading");
  EXPECT_EQ(finished["_success"], true);
  EXPECT_GT(dimensions["documentId"].get<int64_t>(), 0);
  EXPECT_EQ(dimensions["documentDirty"], false);
  EXPECT_EQ(dimensions["pageDimensions"].size(), 3u);
  // Dimensions come first: the module's load succeeds on them.
  EXPECT_EQ(client->messages().front()["_name"], "documentDimensions");
  EXPECT_FALSE(client->hasEvent("getPassword"));
  client->closeLikeHost();
}

TEST_F(LoadingTest, DocumentIdsAreUniqueAcrossConnections) {
  const std::string path = _dir.path("plain.pdf");
  writePdf(path, letterPages(1));
  // Both connections are open on the same file at once, so an id derived from the path alone would
  // fail here.
  auto first = connect(0, documentParams(path));
  auto second = connect(0, documentParams(path));
  const int64_t a = first->event("documentDimensions")["documentId"];
  const int64_t b = second->event("documentDimensions")["documentId"];
  EXPECT_NE(a, b);
  first->closeLikeHost();
  second->closeLikeHost();
}

TEST_F(LoadingTest, AWrongPasswordIsAskedAgainUntilTheRightOneComes) {
  const std::string path = _dir.path("locked.pdf");
  writePdf(path, letterPages(2), "s3cret");
  auto client = connect(0, documentParams(path, "wrong"));
  // Each wrong password must bring a question of its own, and each answer is sent only after its
  // question has arrived.
  client->event("getPassword");
  client->send({{"_name", "getPasswordComplete"}, {"password", "still wrong"}});
  client->event("getPassword");
  client->send({{"_name", "getPasswordComplete"}, {"password", "s3cret"}});
  Json dimensions = client->event("documentDimensions");
  EXPECT_EQ(dimensions["pageDimensions"].size(), 2u);
  EXPECT_EQ(client->event("/DidFinishLoading")["_success"], true);
  client->closeLikeHost();
}

TEST_F(LoadingTest, TheRightPasswordInTheParametersOpensAtOnce) {
  const std::string path = _dir.path("locked.pdf");
  writePdf(path, letterPages(1), "s3cret");
  auto client = connect(0, documentParams(path, "s3cret"));
  client->event("documentDimensions");
  // Checked once the dimensions are there, when a question would already have been asked.
  EXPECT_FALSE(client->hasEvent("getPassword"));
  client->closeLikeHost();
}

TEST_F(LoadingTest, RequestsWhileWaitingForAPasswordAreAnsweredAndCloseWorks) {
  const std::string path = _dir.path("locked.pdf");
  writePdf(path, letterPages(1), "s3cret");
  auto client = connect(0, documentParams(path));
  client->event("getPassword");
  // There is no document to save yet. The request must still be answered, with a failure, instead
  // of waiting for the password.
  Json reply = client->request({{"_name", "/Document.Save"}, {"url", _dir.path("copy.pdf")}});
  EXPECT_EQ(reply["_success"], false);
  client->closeLikeHost();
  // Closing in the middle of the question must report the close exactly once.
  EXPECT_EQ(client->didCloseCount(), 1);
}

// At namespace scope because the engine takes a plain function pointer, and a lambda that captures
// cannot become one. The contents outlive a test, so each restart clears them.
std::vector<std::string> breadcrumbs;
// The thread that delivered the latest breadcrumb.
std::thread::id breadcrumbThread;

// Starts the engine anew with a breadcrumb callback that collects them.
void restartCollectingBreadcrumbs(const std::function<bool(const std::function<bool()>&)>& pump, GMainContext* context) {
  bool stopped = false;
  // The shutdown callback cannot capture either, so it reaches the local flag through a static
  // pointer, which each call sets anew because the flag lives on that call's stack.
  static bool* flag = nullptr;
  flag = &stopped;
  ORVANE_Shutdown([] { *flag = true; });
  // Shutdown reports its end through a callback, so the context is pumped until it has come. The
  // new engine starts only after the old one has stopped.
  ASSERT_TRUE(pump([&] { return stopped; }));
  // Cleared between the stop and the start, so that the list holds nothing of the old engine.
  breadcrumbs.clear();
  ORVANE_SetTesting(1);
  ORVANE_StartOnContext(
      "", [](const char* text) {
        // Stored as a string of its own, so the test can read it after the callback has returned.
        breadcrumbs.push_back(text);
        breadcrumbThread = std::this_thread::get_id();
      },
      nullptr, context);
}

bool hasBreadcrumb(const std::string& part) {
  return std::any_of(breadcrumbs.begin(), breadcrumbs.end(),
                     [&](const std::string& text) { return text.find(part) != std::string::npos; });
}

TEST_F(LoadingTest, LoadingLeavesBreadcrumbsOnTheMainContext) {
  // Comes before connect, since a connection made earlier would belong to the engine that is being
  // shut down.
  restartCollectingBreadcrumbs([this](const std::function<bool()>& done) { return pumpUntil(done); }, _context);
  const std::string path = _dir.path("plain.pdf");
  writePdf(path, letterPages(2));
  auto client = connect(0, documentParams(path));
  client->event("/DidFinishLoading");
  // A breadcrumb may arrive later than the loading event, so its coming is waited for before
  // front() is read.
  ASSERT_TRUE(pumpUntil([] { return !breadcrumbs.empty(); }));
  // This thread pumps the context, so equal ids show that the callback ran from there and not on
  // an engine thread.
  EXPECT_EQ(breadcrumbThread, std::this_thread::get_id());
  EXPECT_NE(breadcrumbs.front().find("2 pages"), std::string::npos);
  // No password or path reaches a breadcrumb.
  for (const std::string& text : breadcrumbs) EXPECT_EQ(text.find(path), std::string::npos);
  client->closeLikeHost();
}

std::string streamObject(const std::string& dictionary, const std::string& data) {
  // /Length counts the data alone, not the line break put before endstream: "/F Do" gives 5.
  return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// `zeros` zero bytes deflated as a stream of chunks, never held whole.
std::string deflatedZeros(size_t zeros) {
  // The zeroed structure makes zlib use its own allocator; deflateInit reads those fields.
  z_stream stream{};
  deflateInit(&stream, Z_BEST_SPEED);
  // One megabyte of zeros is fed again and again, so 1.25 gigabytes take 1280 rounds and little
  // memory.
  const std::vector<unsigned char> chunk(size_t{1} << 20, 0);
  std::string out;
  std::vector<unsigned char> buffer(size_t{1} << 16);
  for (size_t left = zeros;;) {
    const size_t take = std::min(left, chunk.size());
    // zlib declares its input pointer without const, but deflate only reads through it.
    stream.next_in = const_cast<unsigned char*>(chunk.data());
    stream.avail_in = static_cast<uInt>(take);
    left -= take;
    // The last chunk must carry Z_FINISH, or the stream would have no end. With zeros at 0 the
    // first round is already the last one.
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    // A full output buffer may mean that more is waiting, so deflate is called again until it
    // leaves room. By then the whole chunk has been taken in and the next one can be set.
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      status = deflate(&stream, flush);
      out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0);
    if (status == Z_STREAM_END) break;
  }
  deflateEnd(&stream);
  return out;
}

// Page 1 shows a red square in its middle. Page 2 draws a form that draws the one below it ten
// times, nine deep: a billion strokes from a few hundred bytes. Page 3 writes with an embedded font
// that inflates to 1.25 gigabytes of zeros from a few megabytes.
std::string bombPdf() {
  // Positions fix the object numbers: 1 to 9 stand here, the ten forms follow as 10 to 19, and the
  // font data is 20, which is the 10 + 10 in the font descriptor.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /F 10 0 R >> >> /Contents 7 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /B 9 0 R >> >> /Contents 8 0 R >>",
      streamObject("", "1 0 0 rg 256 346 100 100 re f"),
      streamObject("", "/F Do"),
      streamObject("", "BT /B 400 Tf 100 300 Td (AB) Tj ET"),
      "<< /Type /Font /Subtype /TrueType /BaseFont /Bomb /FirstChar 65 /LastChar 66 /Widths [600 600] "
      "/FontDescriptor << /Type /FontDescriptor /FontName /Bomb /Flags 32 /FontBBox [0 0 600 700] /ItalicAngle 0 "
      "/Ascent 700 /Descent 0 /CapHeight 700 /StemV 80 /FontFile2 " + std::to_string(10 + 10) + " 0 R >> >>",
  };
  constexpr int kLevels = 10;
  for (int level = kLevels - 1; level >= 0; --level) {
    std::string content;
    if (level == 0) content = "0 0 m 10 10 l S";
    else for (int i = 0; i < 10; ++i) content += "/F Do ";
    // The form about to be added gets number size + 1, so the one it draws is size + 2. The first
    // round makes object 10, which draws 11; the last makes 19, which only strokes a line.
    const std::string below = std::to_string(objects.size() + 2);
    objects.push_back(streamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792]" +
                                       (level > 0 ? " /Resources << /XObject << /F " + below + " 0 R >> >>" : std::string()),
                                   content));
  }
  // Must stay the first object added after the forms, since the font refers to it by number.
  objects.push_back(streamObject("/Filter /FlateDecode", deflatedZeros((size_t{5} << 30) / 4)));
  return handWrittenPdf(objects);
}

TEST_F(LoadingTest, PagesBeyondTheirTimeOrMemoryBudgetAreBlankPaperWithABreadcrumb) {
  restartCollectingBreadcrumbs([this](const std::function<bool()>& done) { return pumpUntil(done); }, _context);
  const std::string path = _dir.path("bombs.pdf");
  writeFile(path, bombPdf());
  auto client = connect(0, documentParams(path));
  const Json dimensions = client->event("documentDimensions");
  ASSERT_EQ(client->event("/DidFinishLoading")["_success"], true);
  // Small enough for all three pages to fit in one frame: 3230 units of height become 807.5 pixels
  // of the 900, and 826 units of width become 206.5 of the 400.
  constexpr double kZoom = 0.25, kWidth = 400, kHeight = 900;
  client->send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", kZoom}, {"pixelRatio", 1.0},
                {"width", kWidth}, {"height", kHeight}, {"x", 0.0}, {"y", 0.0}});
  FramePtr frame = client->frame();
  ASSERT_NE(frame, nullptr);
  // A document smaller than the view is centred in it: (400 - 206.5) / 2 = 96.75 pixels at the
  // left and (900 - 807.5) / 2 = 46.25 at the top.
  const double spaceLeft = std::max(0.0, (kWidth - dimensions["width"].get<double>() * kZoom) / 2);
  const double spaceTop = std::max(0.0, (kHeight - dimensions["height"].get<double>() * kZoom) / 2);
  // Opaque red for the square of page 1 and opaque white for the two pages given up. Page 1 shows
  // that its costly neighbours do not spoil a page in the same frame.
  const std::vector<uint32_t> middles = {0xffff0000u, 0xffffffffu, 0xffffffffu};
  for (size_t i = 0; i < middles.size(); ++i) {
    SCOPED_TRACE(i);
    const Json& page = dimensions["pageDimensions"][i];
    const double x = (page["x"].get<double>() + page["width"].get<double>() / 2) * kZoom + spaceLeft;
    const double y = (page["y"].get<double>() + page["height"].get<double>() / 2) * kZoom + spaceTop;
    EXPECT_EQ(pixelAt(frame.get(), static_cast<int>(x), static_cast<int>(y)), middles[i]);
  }
  // A page whose time runs out is tried once more when the connection is idle, and given up when
  // its time runs out again; one that needs too much memory is given up at once. Breadcrumbs name
  // the budget, not where MuPDF happened to fail when it ran out.
  ASSERT_TRUE(pumpUntil([] { return hasBreadcrumb("page 2 is shown blank for now: it took too long"); }))
      << ::testing::PrintToString(breadcrumbs);
  // The final text has a colon right after "blank", which tells it from the "for now" text above.
  // The page has to use up its time once more first, hence the longer wait.
  ASSERT_TRUE(pumpUntil([] { return hasBreadcrumb("page 2 is shown blank: it took too long"); }, 60));
  // Either limit may be met first for the font, depending on how fast the machine inflates it, so
  // both texts are accepted.
  ASSERT_TRUE(pumpUntil([] {
    return hasBreadcrumb("page 3 is shown blank: it needs too much memory") ||
           hasBreadcrumb("page 3 is shown blank: it took too long");
  }, 60)) << ::testing::PrintToString(breadcrumbs);
  EXPECT_FALSE(hasBreadcrumb("page 1 "));
  EXPECT_FALSE(hasBreadcrumb("failed"));
  // The colon leaves the "for now" texts out of the count, so 2 means that pages 2 and 3 were each
  // given up once and page 1 was not.
  const auto given = std::count_if(breadcrumbs.begin(), breadcrumbs.end(),
                                   [](const std::string& text) { return text.find("is shown blank:") != std::string::npos; });
  EXPECT_EQ(given, 2) << ::testing::PrintToString(breadcrumbs);
  // The connection goes on answering.
  EXPECT_EQ(client->request({{"_name", "/Selection.IsEmpty"}})["_success"], true);
  client->closeLikeHost();
}

// A busy machine, where a page's time runs out once: the frame shows it blank, and the page is
// drawn again, unasked, as soon as the connection is idle.
TEST_F(LoadingTest, APageWhoseTimeRanOutIsDrawnAgainWhenIdle) {
  restartCollectingBreadcrumbs([this](const std::function<bool()>& done) { return pumpUntil(done); }, _context);
  const std::string path = _dir.path("slow.pdf");
  writePdf(path, letterPages(1));
  // The destructor lifts the cap on every way out, including an ASSERT that leaves the test early,
  // so it does not carry over into later tests.
  struct Uncap {
    ~Uncap() { capBudgets(0, 0); }
  } uncap;
  // The first budget is the one of loading the page for the first frame.
  capBudgets(-1, 0, 1);
  auto client = connect(0, documentParams(path));
  client->event("documentDimensions");
  ASSERT_EQ(client->event("/DidFinishLoading")["_success"], true);
  constexpr double kZoom = 0.5;
  client->send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", kZoom}, {"pixelRatio", 1.0},
                {"width", 500.0}, {"height", 600.0}, {"x", 0.0}, {"y", 0.0}});
  // One view is sent but two frames are awaited: the second must come without any further request.
  FramePtr blank = client->frame();
  ASSERT_NE(blank, nullptr);
  // The square's centre, from the frame's corner: the page is centred both ways in the view.
  const Json metrics = Json::parse(OrvaneFrame_GetMetrics(blank.get()));
  // From the page's corner, 5 units of shadow lie left of the paper and 3 above it. The sum is
  // scaled by the zoom, and the frame's own origin is taken off to get a pixel.
  const int x = static_cast<int>((5 + (kSquareLeft + kSquareSize / 2) * kUnits) * kZoom - metrics["x"].get<double>());
  const int y = static_cast<int>((3 + (kSquareTop + kSquareSize / 2) * kUnits) * kZoom - metrics["y"].get<double>());
  // White and not merely absent: the paper is there, only its content is lacking.
  EXPECT_EQ(pixelAt(blank.get(), x, y), 0xffffffffu);
  FramePtr drawn = client->frame();
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(pixelAt(drawn.get(), x, y), 0xffff0000u);
  EXPECT_TRUE(hasBreadcrumb("page 1 is shown blank for now: it took too long to load"));
  // The text with the colon is the final one. It must not appear, since the second attempt
  // succeeded.
  EXPECT_FALSE(hasBreadcrumb("page 1 is shown blank:"));
  client->closeLikeHost();
}

// One file that must fail to load. The name labels the failure message and also becomes the file's
// name; the code is the one expected in "_errorCode".
struct Broken {
  const char* name;
  std::function<std::string(const std::string& good)> make;
  int code;
};

TEST_F(LoadingTest, DamagedAndForeignFilesEndInAnErrorReply) {
  const std::string goodPath = _dir.path("good.pdf");
  writePdf(goodPath, letterPages(4));
  const std::string good = readFile(goodPath);
  // Content that cannot be read as a document with pages is expected as code 3, and an unknown
  // security handler as 5. The PNG start is given with its length of 16, because it contains NUL
  // bytes at which a plain literal would end.
  const std::vector<Broken> cases = {
      {"empty", [](const std::string&) { return std::string(); }, 3},
      {"text", [](const std::string&) { return std::string("just some text, no header"); }, 3},
      {"png", [](const std::string&) { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); }, 3},
      {"header only", [](const std::string&) { return std::string("%PDF-1.7\n"); }, 3},
      {"garbage after header",
       [](const std::string&) {
         std::string s = "%PDF-1.4\n";
         // A fixed formula instead of random numbers, so each run gets the same bytes: 0, 138, 25
         // and so on, all below 251.
         for (int i = 0; i < 4000; ++i) s += static_cast<char>((i * 7919) % 251);
         return s;
       },
       3},
      {"unknown encryption",
       [](const std::string&) {
         // The file's structure is sound and only its security handler is unknown, so the failure
         // can be told from damage.
         return handWrittenPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                                "<< /Filter /FooSecurity /V 9 /R 9 /O (x) /U (y) /P -4 >>"},
                               "/Encrypt 4 0 R /ID [(a)(a)]");
       },
       5},
      {"no page tree", [](const std::string&) { return handWrittenPdf({"<< /Type /Catalog >>"}); }, 3},
      {"an empty page tree",
       [](const std::string&) {
         // Readable, but without a single page there is nothing to show, so this counts as a
         // failure too.
         return handWrittenPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
       },
       3},
      {"a page tree of no pages that claims a billion",
       [](const std::string&) {
         // The claimed count must not be believed: with no kids the result is the same as for the
         // empty tree.
         return handWrittenPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 1000000000 >>"});
       },
       3},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = _dir.path(std::string(c.name) + ".pdf");
    writeFile(path, c.make(good));
    auto client = connect(0, documentParams(path));
    Json finished = client->event("/DidFinishLoading");
    EXPECT_EQ(finished["_success"], false);
    EXPECT_EQ(finished["_errorCode"], c.code) << finished.dump();
    EXPECT_FALSE(finished["_error"].get<std::string>().empty());
    client->closeLikeHost();
  }
}

// Files that MuPDF repairs or reads although they look wrong open with their pages, which draw.
TEST_F(LoadingTest, FilesThatMuPdfReadsOpenDespiteTheirFaults) {
  const std::string goodPath = _dir.path("good.pdf");
  writePdf(goodPath, letterPages(4));
  const std::string good = readFile(goodPath);
  // Cutting off the first line also moves every object forward, so the offsets in the file's index
  // no longer fit.
  const std::string afterHeader = good.substr(good.find('\n') + 1);
  struct Readable {
    const char* name;
    std::string bytes;
    size_t pages;
  };
  // The 2000 spaces push the header past the first kilobyte and shift all offsets as well. In the
  // last case the page found must win over the count claimed.
  const std::vector<Readable> cases = {
      {"no header", afterHeader, 4},
      {"a damaged header", "%PDX-1.7\n" + afterHeader, 4},
      {"a header after a kilobyte of junk", std::string(2000, ' ') + good, 4},
      {"a page count of a billion over one page",
       handWrittenPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1000000000 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}),
       1},
  };
  for (const Readable& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = _dir.path(std::string(c.name) + ".pdf");
    writeFile(path, c.bytes);
    auto client = connect(0, documentParams(path));
    Json finished = client->event("/DidFinishLoading");
    ASSERT_EQ(finished["_success"], true) << finished.dump();
    // The dimensions arrive before the finishing event but are asked for after it, which works
    // because the client keeps what it has received.
    EXPECT_EQ(client->event("documentDimensions")["pageDimensions"].size(), c.pages);
    client->send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", 1.0}, {"pixelRatio", 1.0},
                  {"width", 900.0}, {"height", 1100.0}, {"x", 0.0}, {"y", 0.0}});
    FramePtr frame = client->frame();
    ASSERT_NE(frame, nullptr);
    // The hand-written page is empty; the others show their red square.
    if (c.pages == 4) {
      // In a view of 900 pixels a letter page of 826 leaves 37 on each side, and 5 more of shadow
      // put the paper at 42. Downwards it is the gap of 8 and a shadow of 3, as four pages are
      // taller than the view.
      const double left = (900 - kLetterWidth) / 2 + 5;
      EXPECT_EQ(pixelAt(frame.get(), static_cast<int>(left + (kSquareLeft + 50) * kUnits),
                        static_cast<int>(8 + 3 + (kSquareTop + 50) * kUnits)),
                0xffff0000u);
    }
    client->closeLikeHost();
  }
}

TEST_F(LoadingTest, APathWithANulCharacterIsRefused) {
  const std::string path = _dir.path("real.pdf");
  writePdf(path, letterPages(1));
  // The explicit length keeps the NUL inside the string. What stands before it is a real file, so
  // code that took the path as a C string would open that file and the test would notice.
  auto client = connect(0, documentParams(path + std::string("\0.txt", 5)));
  Json finished = client->event("/DidFinishLoading");
  EXPECT_EQ(finished["_success"], false);
  EXPECT_EQ(finished["_errorCode"], 2);
  EXPECT_NE(finished["_error"].get<std::string>().find("NUL"), std::string::npos);
  client->closeLikeHost();
}

TEST_F(LoadingTest, TruncatedAndGarbledFilesNeverCrashOrHang) {
  const std::string goodPath = _dir.path("good.pdf");
  writePdf(goodPath, letterPages(4));
  const std::string good = readFile(goodPath);
  std::vector<std::pair<std::string, std::string>> cases;
  // Each cut loses the end of the file, where the pointer to the object index stands, and the
  // shorter ones lose pages too.
  for (double part : {0.1, 0.5, 0.9, 0.99}) {
    cases.emplace_back("truncated", good.substr(0, static_cast<size_t>(good.size() * part)));
  }
  for (size_t step : {7u, 31u, 101u}) {
    std::string garbled = good;
    // Starts at byte 20 to leave the header line alone. The exclusive or with a value other than
    // zero changes each byte it touches; steps of 7 damage far more than steps of 101.
    for (size_t i = 20; i < garbled.size(); i += step) garbled[i] = static_cast<char>(garbled[i] ^ 0x5a);
    cases.emplace_back("garbled", garbled);
  }
  int n = 0;
  for (const auto& [kind, bytes] : cases) {
    SCOPED_TRACE(kind + " " + std::to_string(n));
    const std::string path = _dir.path("damaged" + std::to_string(n++) + ".pdf");
    writeFile(path, bytes);
    auto client = connect(0, documentParams(path));
    // Either the file is repaired and loads, or loading fails with an error; a repaired file
    // renders.
    Json finished = client->event("/DidFinishLoading");
    // Both outcomes are accepted. What counts is that an answer comes, and that it is either a
    // document that draws or an error with a code.
    if (finished["_success"] == true) {
      client->send({{"_name", "/DidChangeView"}, {"target", ""}, {"zoom", 1.0}, {"pixelRatio", 1.0},
                    {"width", 400.0}, {"height", 300.0}, {"x", 0.0}, {"y", 0.0}});
      Json dimensions = client->event("documentDimensions");
      // A repair may find no pages, and then no frame is asked for.
      if (!dimensions["pageDimensions"].empty()) {
        EXPECT_NE(client->frame(), nullptr);
      }
    } else {
      EXPECT_TRUE(finished["_errorCode"].is_number_integer());
    }
    client->closeLikeHost();
  }
}

TEST_F(LoadingTest, EveryPageOfALongFileHasItsOwnSizeAlsoWhenItsIndexIsLost) {
  // Pages of many sizes spread over a file of many read blocks; without its index of objects,
  // MuPDF reads the file through to rebuild it.
  std::vector<PageSpec> pages = letterPages(240);
  for (size_t i = 0; i < pages.size(); ++i) {
    // Periods of 7 and 5 give 35 sizes before they repeat, so neighbours differ and a shifted page
    // shows. Page 8 is 340 by 580 points.
    pages[i].width = 300 + static_cast<double>(i % 7) * 40;
    pages[i].height = 400 + static_cast<double>(i % 5) * 60;
    pages[i].extraLines = 20;
  }
  const std::string whole = _dir.path("long.pdf");
  writePdf(whole, pages);
  std::string bytes = readFile(whole);
  // Guards the premise of the test: a smaller file would not be spread over many blocks.
  ASSERT_GT(bytes.size(), size_t{512} << 10);
  // Searched from the end, because the last startxref is the one that a reader follows.
  const size_t startxref = bytes.rfind("startxref");
  ASSERT_NE(startxref, std::string::npos);
  const size_t number = bytes.find_first_of("0123456789", startxref);
  const std::string lost = _dir.path("lost.pdf");
  // Only the digits are replaced. Offset 17 does not lead to the index, while the objects
  // themselves stay intact, so the same sizes are expected from both files.
  writeFile(lost, bytes.replace(number, bytes.find_first_not_of("0123456789", number) - number, "17"));
  for (const std::string& path : {whole, lost}) {
    SCOPED_TRACE(path);
    auto client = connect(0, documentParams(path));
    ASSERT_EQ(client->event("/DidFinishLoading")["_success"], true);
    const Json dimensions = client->event("documentDimensions");
    std::vector<std::pair<double, double>> sizes;
    for (const PageSpec& page : pages) sizes.emplace_back(page.width, page.height);
    ASSERT_NO_FATAL_FAILURE(expectPageSizes(dimensions, sizes));
    // The last page is read from the end of the file and drawn.
    const Json& last = dimensions["pageDimensions"].back();
    // The view starts at the top of the last page. That page is 640 points or 863.33 units high,
    // more than the view's 800, so the scroll position can be reached.
    client->send({{"_name", "/DidChangeView"}, {"zoom", 1.0}, {"pixelRatio", 1.0}, {"width", 800.0},
                  {"height", 800.0}, {"x", 0.0}, {"y", last["y"].get<double>()}});
    FramePtr frame = client->frame();
    ASSERT_NE(frame, nullptr);
    // The widest page has 540 points or 730 units, which leaves 35 at each side of the view. The
    // last one is 463.33 wide and so starts 133.33 further in, and with the shadow the paper
    // begins at 173.33.
    const double left = std::max(0.0, (800 - dimensions["width"].get<double>()) / 2) + last["x"].get<double>() + 5;
    EXPECT_EQ(pixelAt(frame.get(), static_cast<int>(left + (kSquareLeft + 50) * kUnits),
                      static_cast<int>(3 + (kSquareTop + 50) * kUnits)),
              0xffff0000u);
    client->closeLikeHost();
  }
}

// A tree of eight nodes of ten pages that set their boxes every way a file may: inherited from
// the node or the root, their own, cropped, turned, scaled, by reference, repeated, hidden in
// strings and comments of their resources.
std::vector<std::string> treeOfMixedPages(int kidsOfNodeFive = 10) {
  // Object numbers follow from position: 1 to 3 are the catalog, the root and a shared box, 4 to
  // 11 the nodes, 12 to 91 the pages. Page i is therefore object 12 + i, at index 11 + i of the
  // vector.
  constexpr int kNodes = 8, kPerNode = 10, kFirstNode = 4, kFirstPage = kFirstNode + kNodes;
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", "[0 0 200 300]"};
  std::string rootKids;
  for (int k = 0; k < kNodes; ++k) {
    rootKids += std::to_string(kFirstNode + k) + " 0 R ";
    std::string kids;
    for (int j = 0; j < kPerNode; ++j) kids += std::to_string(kFirstPage + k * kPerNode + j) + " 0 R ";
    // Nodes take turns at handing down a media box, a turn or a crop box; what a node does not set
    // comes from the root, whose box is 500 by 700.
    const std::string extra = k % 3 == 0 ? "/MediaBox [0 0 " + std::to_string(400 + 10 * k) + " " + std::to_string(500 + 10 * k) + "]"
                              : k % 3 == 1 ? "/Rotate 90"
                                           : "/CropBox [0 0 300 300]";
    // Only the count changes, not the list of kids, so any value other than 10 makes the node with
    // index 5 contradict itself.
    const int count = k == 5 ? kidsOfNodeFive : kPerNode;
    objects.push_back("<< /Type /Pages /Parent 2 0 R /Kids [" + kids + "] /Count " + std::to_string(count) + " " + extra + " >>");
  }
  // Filled in last, when the list of nodes is complete; until then an empty string holds the place
  // and so the numbering.
  objects[1] = "<< /Type /Pages /Kids [" + rootKids + "] /Count 80 /MediaBox [0 0 500 700] >>";
  for (int i = 0; i < kNodes * kPerNode; ++i) {
    const std::string parent = "/Parent " + std::to_string(kFirstNode + i / kPerNode) + " 0 R";
    // In the first node, the second variant is 612 by 792 turned to 792 by 612, the third is
    // cropped to 250 by 450, and the fifth is doubled to 200 by 300. A repeated box counts with
    // its last value, and a turn of 450 is one of 90.
    const std::string variants[] = {
        "<< /Type /Page " + parent + " >>",
        "<< /Type /Page " + parent + " /MediaBox [0 0 612 792] /Rotate 90 >>",
        "<</Type/Page" + parent + "/MediaBox[10 20 410 620]/CropBox[50 50 300 500]/Rotate 180>>",
        "<< /Type /Page /MediaBox 3 0 R /Rotate -90 " + parent + " >>",
        "<< /Type /Page " + parent + " /UserUnit 2.0 /MediaBox [0 0 100 150] >>",
        "<< /Type /Page " + parent +
            " /Resources << /Font << >> /X (text with >> /MediaBox [0 0 1 1] \\) and ( nested \\\\) ) /H <4E6F> >>"
            " % /MediaBox [0 0 9 9]\n /MediaBox [ 0 0 333.5 444 ] >>",
        "<< /Type /Page /MediaBox [0 0 100 100] " + parent + " /MediaBox [0 0 250 260] >>",
        "<< /Type /Page " + parent + " /MediaBox [0 0 600 400] /Rotate 450 /Contents [ ] >>",
    };
    // Eight variants over nodes of ten pages shift by two from node to node, so the same variant
    // meets different inherited values: pages 0, 16 and 24 are all the bare first variant.
    objects.push_back(variants[i % 8]);
  }
  return objects;
}

// Page sizes are read from the page tree without loading whole pages, yet each is the size MuPDF
// gives the page it loads: with boxes set every way, with the pages in an object stream, and with
// trees MuPDF reads otherwise than their structure says (a count that lies, a page that does not
// parse, kids that are not there, one far beyond the file's objects, a cycle), which still open
// with MuPDF's sizes or fail clearly.
TEST_F(LoadingTest, PageSizesOfLongTreesAreMuPdfsWhateverTheirShape) {
  const std::vector<std::string> mixed = treeOfMixedPages();
  std::vector<std::string> broken = mixed;
  // An index is one less than the object number: this is object 13, the second page. The lines
  // after it make the first node's third and fourth kids point at objects the file does not have.
  broken[12] = "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 300 400] /Bogus { } >>";
  broken[3].replace(broken[3].find("14 0 R"), 6, "999 0 R");
  broken[3].replace(broken[3].find("15 0 R"), 6, "2000000000 0 R");
  // Listed under the second node, its parent the first: it inherits from the first.
  broken[27] = "<< /Type /Page /Parent 4 0 R >>";
  std::vector<std::string> cycle = mixed;
  // Object 7 is the fourth node, and one of its kids now is the root itself.
  cycle[6].replace(cycle[6].find("45 0 R"), 6, "2 0 R");
  // Packing from 4 on puts nodes and pages into the object stream, from 12 on the pages alone. The
  // lying node says nine and lists ten.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", handWrittenPdf(mixed)},
      {"object stream", pdfWithObjectStream(mixed, 4)},
      {"pages in an object stream", pdfWithObjectStream(mixed, 12)},
      {"count that lies", handWrittenPdf(treeOfMixedPages(9))},
      {"broken pages", handWrittenPdf(broken)},
      {"cycle", handWrittenPdf(cycle)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const std::string path = _dir.path(name + ".pdf");
    writeFile(path, bytes);
    // Measured from the same bytes before the engine opens them, so even for broken trees the
    // expectation is what MuPDF makes of the file.
    const std::vector<std::pair<double, double>> expected = muPdfPageSizes(path);
    auto client = connect(0, documentParams(path));
    const Json finished = client->event("/DidFinishLoading");
    // For the cycle alone an error is allowed, and it must carry a code. If the file opens, it
    // goes through the same comparison as the others.
    if (name == "cycle" && finished["_success"] == false) {
      EXPECT_TRUE(finished["_errorCode"].is_number_integer());
      client->closeLikeHost();
      continue;
    }
    ASSERT_EQ(finished["_success"], true) << finished.dump();
    const Json dimensions = client->event("documentDimensions");
    ASSERT_NO_FATAL_FAILURE(expectPageSizes(dimensions, expected));
    if (name == "broken pages") {
      // Page 16 takes the box of its /Parent, 400 by 500. From the node that lists it, it would
      // have been 700 by 500, as the sound trees below expect.
      EXPECT_EQ(expected[16], std::make_pair(400.0, 500.0));
    }
    // Sizes that agree with MuPDF could still come from a badly written test file, so the sound
    // trees are also checked against fixed numbers. The search matches both object stream cases.
    if (name == "plain" || name.find("object stream") != std::string::npos) {
      // The boxes are set as meant: turned, cropped, scaled by the user unit, inherited.
      ASSERT_EQ(expected.size(), 80u);
      EXPECT_EQ(expected[1], std::make_pair(792.0, 612.0));
      EXPECT_EQ(expected[2], std::make_pair(250.0, 450.0));
      EXPECT_EQ(expected[3], std::make_pair(300.0, 200.0));
      EXPECT_EQ(expected[4], std::make_pair(200.0, 300.0));
      EXPECT_EQ(expected[5], std::make_pair(333.5, 444.0));
      EXPECT_EQ(expected[6], std::make_pair(250.0, 260.0));
      EXPECT_EQ(expected[7], std::make_pair(400.0, 600.0));
      EXPECT_EQ(expected[0], std::make_pair(400.0, 500.0));
      EXPECT_EQ(expected[16], std::make_pair(700.0, 500.0));
      EXPECT_EQ(expected[24], std::make_pair(300.0, 300.0));
    }
    // The last page draws where the layout puts it.
    const Json& last = dimensions["pageDimensions"].back();
    client->send({{"_name", "/DidChangeView"}, {"zoom", 1.0}, {"pixelRatio", 1.0}, {"width", 800.0},
                  {"height", 800.0}, {"x", 0.0}, {"y", last["y"].get<double>()}});
    EXPECT_NE(client->frame(), nullptr);
    client->closeLikeHost();
  }
}

TEST_F(LoadingTest, OddPagesStillLoad) {
  // A page tree that claims more pages than it has, a page without a usable box, a page whose
  // content is not a stream: each page still gets a place.
  const std::string path = _dir.path("odd.pdf");
  writeFile(path, handWrittenPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] /Contents 5 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Rotate 45 >>"}));
  auto client = connect(0, documentParams(path));
  EXPECT_EQ(client->event("/DidFinishLoading")["_success"], true);
  Json dimensions = client->event("documentDimensions");
  // Two pages exist and three are claimed; the test leaves open whether the third gets a place.
  EXPECT_GE(dimensions["pageDimensions"].size(), 2u);
  // The shadow alone is 10 units wide, so more than 10 means that the paper itself has a width,
  // even for the page whose box is empty.
  for (const Json& page : dimensions["pageDimensions"]) EXPECT_GT(page["width"].get<double>(), 10);
  client->send({{"_name", "/DidChangeView"}, {"zoom", 0.2}, {"pixelRatio", 1.0}, {"width", 400.0},
                {"height", 800.0}, {"x", 0.0}, {"y", 0.0}});
  EXPECT_NE(client->frame(), nullptr);
  client->closeLikeHost();
}

TEST_F(LoadingTest, AMissingOrUnreadableFileIsCodeTwo) {
  const std::string unreadable = _dir.path("unreadable.pdf");
  writePdf(unreadable, letterPages(1));
  ::chmod(unreadable.c_str(), 0);
  // The superuser may read a file whatever its mode, so the case without permissions would open
  // and is left out then.
  const bool root = ::geteuid() == 0;
  // A file that does not exist, a directory and an empty path must all end in the same code.
  std::vector<std::string> paths = {_dir.path("missing.pdf"), _dir.root(), ""};
  if (!root) paths.push_back(unreadable);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    auto client = connect(0, documentParams(path));
    Json finished = client->event("/DidFinishLoading");
    EXPECT_EQ(finished["_success"], false);
    EXPECT_EQ(finished["_errorCode"], 2);
    client->closeLikeHost();
  }
}

TEST_F(LoadingTest, BadParametersFailWithoutACode) {
  // Text that is not JSON, JSON that is not an object, an object without a url, and a url that is
  // not a string.
  for (const char* params : {"not json", "[]", "{}", "{\"url\": 5}"}) {
    SCOPED_TRACE(params);
    // The fixture owns the block, so it outlives this round of the loop while the engine holds a
    // pointer to it.
    _blocks.push_back(std::make_unique<ClientBlock>());
    Client client(_blocks.back().get(), [this](const std::function<bool()>& done, double s) { return pumpUntil(done, s); });
    // The text goes unchanged, valid JSON or not.
    orvane_connection_t handle = ORVANE_CreateConnection(0, params, _blocks.back().get());
    // Bad parameters still give a connection; the failure arrives as an event and not as a null
    // handle.
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !client.messages().empty(); }));
    const Json& finished = client.messages().front();
    EXPECT_EQ(finished["_name"], "/DidFinishLoading");
    EXPECT_EQ(finished["_success"], false);
    // The key must be left out altogether; a code of zero would not do.
    EXPECT_FALSE(finished.contains("_errorCode"));
    ORVANE_CloseConnection(handle);
    // The client lives only for this round, so the close is awaited before it goes out of scope.
    ASSERT_TRUE(pumpUntil([&] { return client.didCloseCount() == 1; }));
  }
}

}  // namespace
}  // namespace orvane::testing
