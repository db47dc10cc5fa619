// The thumbnail worker with MuPDF: pages drawn at the exact size, light and dark, written as PNG,
// answers in order, failures answered as such, and a clean stop.
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/gui/pdf_thumb_task.h"
#include "host/gui/tests/support/fake_platform.h"
#include "host/gui/tests/support/host_test.h"
#include "host/gui/tests/support/test_pdf.h"
#include "host/gui/thumb_service.h"

namespace gui::testing {
namespace {

// Plays both parts of a provider: it supplies the MuPDF task that draws, and it keeps the answers,
// parsed, in the order they arrive.
struct Requester : ThumbTaskProvider {
  std::unique_ptr<ThumbTask> CreateThumbTask(const std::string& url, const std::string& password) override {
    return CreatePDFThumbTask(url, password);
  }
  void OnThumbTaskFinished(const std::string& message) override { answers.push_back(json::parse(message)); }
  WeakPtr<ThumbTaskProvider> handle() { return {this, alive}; }

  std::vector<json> answers;
  // Handles made by handle() depend on this token. It goes away with the Requester, which makes
  // them test false, so an answer still under way can be dropped instead of reaching a dead
  // object.
  AliveToken alive = std::make_shared<int>(0);
};

struct Png {
  int width = 0;
  int height = 0;
  // Rows lie one after another without padding, so the pixel (x, y) is at y * width + x.
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB
  std::uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Gives nullopt for a file that is missing or is not a PNG. Cairo returns a surface in an error
// state in that case, not null, and that surface has to be destroyed too.
std::optional<Png> ReadPng(const std::filesystem::path& path) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  Png png;
  png.width = cairo_image_surface_get_width(surface);
  png.height = cairo_image_surface_get_height(surface);
  // The stride is in bytes and may be larger than four times the width, so the rows are copied one
  // at a time and the padding is left behind.
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < png.height; ++y) {
    // Cairo keeps a pixel as one 32-bit word in the machine's byte order, so reading whole words
    // gives 0xAARRGGBB on any host.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    png.pixels.insert(png.pixels.end(), row, row + png.width);
  }
  cairo_surface_destroy(surface);
  return png;
}

class ThumbServiceTest : public ::testing::Test {
protected:
  // Writes three pages of 200 by 100, of which page 1 is turned by 90 degrees. The file has to
  // exist before a test sends its first request.
  ThumbServiceTest() {
    WriteTestPDF(pdf, {{200, 100, 0}, {200, 100, 90}, {200, 100, 0}});
    ThumbService::Start();
  }
  // This body runs before the members are destroyed, so the worker is stopped while the platform,
  // the requester and the directory still exist. The check allows for a test that ended with the
  // service already shut down.
  ~ThumbServiceTest() override {
    if (ThumbService::Get() != nullptr) ThumbService::Shutdown();
  }

  // Builds a complete, valid request; tests that need a bad one overwrite a single key in the
  // result.
  json Request(int id, const std::string& output, double width, double height, int page = 0, bool dark = false) {
    return {{"_name", "/Thumb.Load"}, {"_id", id}, {"url", pdf.string()}, {"password", ""}, {"pageIndex", page},
            {"width", width}, {"height", height}, {"output", (dir.path() / output).string()}, {"isDark", dark},
            {"darkExclusionValue", 0.16}};
  }

  // The worker answers through the main queue.
  bool WaitForAnswers(const Requester& requester, size_t count) {
    // The time limit turns a lost answer into a failed assertion instead of a test that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (requester.answers.size() < count && std::chrono::steady_clock::now() < deadline) {
      platform.RunMainQueue();
      std::this_thread::yield();
    }
    return requester.answers.size() >= count;
  }

  // Declared before pdf, whose initializer uses it; members are initialized in the order of
  // declaration.
  TempDir dir;
  std::filesystem::path pdf = dir.path() / "doc.pdf";
  FakePlatform platform;
  Requester requester;
};

TEST_F(ThumbServiceTest, DrawsThePageStretchedToTheExactSize) {
  ThumbService::Get()->RequestThumb(requester.handle(), Request(7, "light.png", 120, 80));
  ASSERT_TRUE(WaitForAnswers(requester, 1));
  const json& answer = requester.answers[0];
  EXPECT_EQ(answer["_name"], "RE:/Thumb.Load");
  EXPECT_EQ(answer["_to"], 7);
  EXPECT_TRUE(answer["seconds"].is_number());
  // Success is shown by the absence of this key; it appears, as false, in failures.
  EXPECT_FALSE(answer.contains("_success"));
  auto png = ReadPng(dir.path() / "light.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 120);
  EXPECT_EQ(png->height, 80);
  // The page shrinks by 0.6 across and 0.8 down, so its black half, 100 units wide, covers x from
  // 0 to 60. The two samples lie well to either side of that edge.
  EXPECT_EQ(png->at(20, 40), 0xff000000u);   // the black left half
  EXPECT_EQ(png->at(100, 40), 0xffffffffu);  // white paper
  // No temporary file is left next to it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(ThumbServiceTest, DarkThumbnailsExcludeTheGrey) {
  ThumbService::Get()->RequestThumb(requester.handle(), Request(1, "dark.png", 100, 50, 0, true));
  ASSERT_TRUE(WaitForAnswers(requester, 1));
  auto png = ReadPng(dir.path() / "dark.png");
  ASSERT_TRUE(png);
  // Paper becomes the exclusion grey, ink its opposite.
  const auto grey = [](std::uint32_t v) { return 0xff000000u | v << 16 | v << 8 | v; };
  // x = 10 is on the black ink and x = 90 on the paper. With an exclusion value of 0.16 the ink
  // gives 0.84 * 255 = 214.2 and the paper 0.16 * 255 = 40.8, rounded to 214 and 41.
  EXPECT_EQ(png->at(10, 25), grey(214));
  EXPECT_EQ(png->at(90, 25), grey(41));
}

TEST_F(ThumbServiceTest, ARotatedPageFillsTheWidthWithItsHeight) {
  // Rotated a quarter turn, the black left half lies on top.
  ThumbService::Get()->RequestThumb(requester.handle(), Request(1, "rotated.png", 50, 100, 1));
  ASSERT_TRUE(WaitForAnswers(requester, 1));
  auto png = ReadPng(dir.path() / "rotated.png");
  ASSERT_TRUE(png);
  // Turned, the page is 100 by 200 and is drawn at half size, so the black part ends at y = 50.
  EXPECT_EQ(png->at(25, 10), 0xff000000u);
  EXPECT_EQ(png->at(25, 90), 0xffffffffu);
}

TEST_F(ThumbServiceTest, RefusedJobsAreAnsweredAsFailuresWithoutAFile) {
  struct Case {
    double width, height;
    int page;
    bool drawn;
  };
  // 2048 is still accepted as a side and 2048.5 is not; zero and negative sizes are refused as
  // well. Page 10 lies beyond the three pages of the file.
  const std::vector<Case> cases = {{2048, 2048, 0, true},  {2048.5, 10, 0, false}, {10, 0, 0, false},
                                   {-5, 10, 0, false},     {10, 10, 10, false}};
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string name = "case" + std::to_string(i) + ".png";
    // None of these throws: the refusal comes back as an ordinary answer, in its turn among the
    // others.
    ThumbService::Get()->RequestThumb(requester.handle(), Request(static_cast<int>(i), name, c.width, c.height, c.page));
  }
  ASSERT_TRUE(WaitForAnswers(requester, cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const json& answer = requester.answers[i];
    EXPECT_EQ(answer["_to"], i);  // in the order asked
    EXPECT_EQ(std::filesystem::exists(dir.path() / ("case" + std::to_string(i) + ".png")), cases[i].drawn);
    EXPECT_EQ(answer.contains("_success"), !cases[i].drawn);
    if (!cases[i].drawn) {
      EXPECT_EQ(answer["_success"], false);
      EXPECT_TRUE(answer["_error"].is_string());
    }
  }
}

TEST_F(ThumbServiceTest, AFileThatCannotBeOpenedIsAnsweredWithAFailure) {
  WriteFile(dir.path() / "notes.pdf", "not a pdf at all");
  // One file exists but has no PDF content, the other does not exist; both requests are taken, and
  // each gets its own failure answer.
  for (const std::string& url : {(dir.path() / "notes.pdf").string(), (dir.path() / "missing.pdf").string()}) {
    json request = Request(5, "none.png", 10, 10);
    request["url"] = url;
    ThumbService::Get()->RequestThumb(requester.handle(), request);
  }
  ASSERT_TRUE(WaitForAnswers(requester, 2));
  for (const json& answer : requester.answers) {
    EXPECT_EQ(answer["_to"], 5);
    EXPECT_EQ(answer["_success"], false);
    EXPECT_TRUE(answer["_error"].is_string());
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "none.png"));
}

// These values make RequestThumb itself throw, so the caller learns of them at once and no answer
// follows. The id 4294967296 is 2^32, one more than 32 bits can hold. Page -1 throws here, whereas
// page 10 in the test above is answered as a failure.
TEST_F(ThumbServiceTest, NumbersOutOfRangeFailTheRequestBeforeAnyWork) {
  struct Case {
    const char* key;
    json value;
  };
  const Case cases[] = {
      {"_id", 1e300},        {"_id", -1.5},       {"_id", 4294967296.0},     {"pageIndex", 1e300},
      {"pageIndex", -1.5},   {"pageIndex", -1},   {"pageIndex", 2.5},        {"darkExclusionValue", 1e300},
      {"darkExclusionValue", "NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value.dump());
    json request = Request(4, "bad.png", 10, 10);
    request[c.key] = c.value;
    EXPECT_THROW(ThumbService::Get()->RequestThumb(requester.handle(), request), std::exception);
  }
  // An integral float is a whole number and is taken.
  json request = Request(6, "float.png", 10, 10);
  request["pageIndex"] = 1.0;
  ThumbService::Get()->RequestThumb(requester.handle(), request);
  ASSERT_TRUE(WaitForAnswers(requester, 1));
  // Answers keep the order of the requests, so an answer to one of the refused requests would have
  // come before this one.
  EXPECT_EQ(requester.answers[0]["_to"], 6);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.png"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "float.png"));
}

TEST_F(ThumbServiceTest, AGoneRequesterHearsNothing) {
  auto gone = std::make_unique<Requester>();
  ThumbService::Get()->RequestThumb(gone->handle(), Request(1, "gone.png", 10, 10));
  // Taken while the requester is alive, to show that the same handle turns false once it is
  // destroyed.
  const WeakPtr<ThumbTaskProvider> handle = gone->handle();
  gone.reset();
  EXPECT_FALSE(handle);
  ThumbService::Get()->RequestThumb(requester.handle(), Request(2, "kept.png", 10, 10));
  ASSERT_TRUE(WaitForAnswers(requester, 1));
  // The job of the destroyed requester was queued first, so it has had its turn by the time this
  // answer arrives.
  EXPECT_EQ(requester.answers[0]["_to"], 2);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "kept.png"));
}

TEST_F(ThumbServiceTest, ShutdownStopsTheWorkerWithJobsStillQueued) {
  for (int i = 0; i < 20; ++i)
    ThumbService::Get()->RequestThumb(requester.handle(), Request(i, "q" + std::to_string(i) + ".png", 400, 400));
  // The main queue has not run since the requests were made, so even the thumbnails already
  // finished have not been reported yet.
  ThumbService::Shutdown();
  EXPECT_EQ(ThumbService::Get(), nullptr);
  // Answers posted before the stop find no service and deliver nothing.
  platform.RunMainQueue();
  EXPECT_TRUE(requester.answers.empty());
  // The service starts again afterwards.
  ThumbService::Start();
  ThumbService::Get()->RequestThumb(requester.handle(), Request(99, "again.png", 10, 10));
  ASSERT_TRUE(WaitForAnswers(requester, 1));
  EXPECT_EQ(requester.answers[0]["_to"], 99);
}

TEST(ThumbAnswer, IsCompactWithSortedKeys) {
  // An empty error text means success and leaves out both _error and _success. The time is a
  // floating-point number, so zero is written as 0.0.
  EXPECT_EQ(ThumbLoadAnswer(7, 0.25, ""), R"({"_name":"RE:/Thumb.Load","_to":7,"seconds":0.25})");
  EXPECT_EQ(ThumbLoadAnswer(7, 0, "no such page"),
            R"({"_error":"no such page","_name":"RE:/Thumb.Load","_success":false,"_to":7,"seconds":0.0})");
}

}  // namespace
}  // namespace gui::testing
