/*
 * Checks the multipart form on its own, then whole uploads against a real HTTP server on the
 * loopback interface. An upload takes its address from VELLORA_FEEDBACK_URL, posts the form and,
 * if the reply carries a token and a document was announced, sends the document's bytes in a
 * second request. The tests start send(), let finish() run the application's loop until the result
 * arrives, and then compare the result, the recorded requests and the printed log lines. The
 * variable has to be set before send().
 */
#include "app/feedback/feedback_upload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <regex>
#include <thread>

#include "app/tests/support/app_test.h"
#include "app/tests/support/loopback_http_server.h"
#include "app/tests/support/scoped_env.h"

namespace vellora {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::LoopbackAnswer;
using testing::LoopbackHttpServer;
using testing::RecordedRequest;
using testing::ScopedEnv;

// The form's parts as the service reads them: name, file name, content type and data.
struct ReadPart {
  // Anything a part's header lacks stays empty, so a plain field has no file name.
  std::string name, filename, contentType, data;
};

std::vector<ReadPart> readParts(const std::string& body, const std::string& boundary) {
  std::vector<ReadPart> parts;
  const std::string delimiter = "--" + boundary;
  std::size_t at = body.find(delimiter);
  // On each turn the position is on a delimiter. The one followed by two dashes closes the form
  // and ends the loop.
  while (at != std::string::npos && body.compare(at + delimiter.size(), 2, "--") != 0) {
    // The extra 2 skips the line break after the delimiter.
    const std::size_t headerStart = at + delimiter.size() + 2;
    const std::size_t headerEnd = body.find("\r\n\r\n", headerStart);
    // The line break before a delimiter belongs to the delimiter, so it is searched for together
    // with it and does not end up in the data.
    const std::size_t next = body.find("\r\n" + delimiter, headerEnd);
    const std::string header = body.substr(headerStart, headerEnd - headerStart);
    ReadPart part;
    std::smatch match;
    // The first match wins. "filename=" contains this pattern too, but the header puts the name
    // ahead of it.
    if (std::regex_search(header, match, std::regex("name=\"([^\"]*)\""))) part.name = match[1];
    if (std::regex_search(header, match, std::regex("filename=\"([^\"]*)\""))) part.filename = match[1];
    if (std::regex_search(header, match, std::regex("Content-Type: ([^\r]*)"))) part.contentType = match[1];
    // The 4 is the blank line's two line breaks. With the header ending at 60 and the next
    // delimiter found at 68, the data starts at 64 and is 68 - 60 - 4 = 4 bytes long.
    part.data = body.substr(headerEnd + 4, next - headerEnd - 4);
    parts.push_back(part);
    // Steps over the line break, back onto the dashes that the loop condition expects; without a
    // further delimiter the loop ends.
    at = next == std::string::npos ? next : next + 2;
  }
  return parts;
}

std::vector<std::string> namesOf(const std::vector<ReadPart>& parts) {
  std::vector<std::string> names;
  for (const ReadPart& part : parts) names.push_back(part.name);
  return names;
}

// Gives an empty string when the headers name no boundary. The character set covers what
// MultipartBody::randomToken() may produce.
std::string boundaryOf(const RecordedRequest& request) {
  std::smatch match;
  return std::regex_search(request.headers, match, std::regex("boundary=([0-9a-z-]+)")) ? std::string(match[1]) : "";
}

class FeedbackUploadTest : public testing::AppTest {
protected:
  // Runs the loop until the worker's answer arrives; the sleep is the polling interval.
  FeedbackSendResult finish(const ui::Future<FeedbackSendResult>& sending) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!sending.isCompleted() && std::chrono::steady_clock::now() < deadline) {
      // Sleeps only when the pump returns false, so queued work is handled without delay.
      if (!app.pump()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(sending.isCompleted());
    // An unfinished future is not read; the caller gets a default result next to the failure
    // already reported.
    return sending.isCompleted() ? sending.get() : FeedbackSendResult{};
  }
  // The same path is used on each call, so a new document replaces the one before. The stream
  // closes on return, which puts the bytes on disk before an upload opens the file.
  std::string documentOf(std::int64_t bytes) {
    const std::string path = (app.directory / "report.pdf").string();
    std::ofstream out(path, std::ios::binary);
    out << std::string(static_cast<std::size_t>(bytes), 'p');
    return path;
  }
  ui::Json context = ui::Json::object({{"schema", 1}});
};

TEST(MultipartBody, BoundaryShapeAndExactLength) {
  const std::regex shape("vellora-[0-9a-z]{24}");
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(std::regex_match(MultipartBody::randomToken(), shape));
  // Two draws from 36 characters at 24 places are practically never equal, so a match means that
  // the token is not random.
  EXPECT_NE(MultipartBody::randomToken(), MultipartBody::randomToken());

  MultipartBody body("vellora-abc");
  // The accented letter takes two bytes in UTF-8, so a length counted in characters would come out
  // one short.
  body.field("message", "héllo");
  // Three full slices and five bytes more force the data to be split, with a last piece that is
  // not a full slice.
  body.bytes(std::string(3 * MultipartBody::kSlice + 5, '\xff'));
  std::string streamed;
  std::size_t largest = 0;
  body.stream([&](std::string_view chunk) {
    streamed += chunk;
    largest = std::max(largest, chunk.size());
    return true;
  });
  // The length is announced in a header ahead of the body, so it has to be exact to the byte.
  EXPECT_EQ(static_cast<std::int64_t>(streamed.size()), body.contentLength());
  EXPECT_LE(largest, MultipartBody::kSlice);
  // A part ends with the delimiter of the next one, so the expected text runs one delimiter past
  // the field.
  const std::string first = "--vellora-abc\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\nhéllo\r\n--vellora-abc\r\n";
  EXPECT_EQ(streamed.substr(0, first.size()), first);
  EXPECT_THAT(streamed, HasSubstr("name=\"screenshot\"; filename=\"screenshot.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n"));
  EXPECT_TRUE(streamed.ends_with("\r\n--vellora-abc--\r\n"));

  // Pulled in odd sizes, the bytes are the same.
  auto read = body.reader();
  std::string pulled;
  char buffer[1000];
  // A return of 0 is the end of the body. The 1000-byte buffer makes pieces that need not line up
  // with the parts.
  for (std::size_t n; (n = read(buffer, sizeof buffer)) > 0;) pulled.append(buffer, n);
  EXPECT_EQ(pulled, streamed);
}

TEST_F(FeedbackUploadTest, FiveFieldsAloneThenScreenshotAndDocument) {
  std::vector<RecordedRequest> seen;
  LoopbackHttpServer server(
      [](const RecordedRequest& r) { return LoopbackAnswer{200, r.method == "POST" ? R"({"id":"r 1","documentToken":"t"})" : ""}; });
  // Blanks around the address must be ignored. The query is there to show what becomes of it: the
  // form's request keeps it, the document's request does not.
  ScopedEnv url("VELLORA_FEEDBACK_URL", ("  " + server.url("/api/feedback?x=1") + "  ").c_str());

  FeedbackUpload plain("It crashed", "a@b.c", "", context);
  FeedbackSendResult result = finish(plain.send());
  EXPECT_EQ(result.status, FeedbackSendStatus::sent);
  EXPECT_EQ(result.id, "r 1");
  ASSERT_EQ(server.requests().size(), 1u);  // a token, but no document to send
  RecordedRequest post = server.requests()[0];
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.path, "/api/feedback?x=1");
  EXPECT_THAT(post.headers, HasSubstr("accept: application/json"));
  // Only the start is compared, since the port differs from server to server.
  EXPECT_THAT(post.headers, HasSubstr("origin: http://127.0.0.1:"));
  EXPECT_THAT(post.headers, HasSubstr("content-length: " + std::to_string(post.body.size())));
  // With that header a client may hold back the body until the server sends an interim reply,
  // which would cost time.
  EXPECT_THAT(post.headers, Not(HasSubstr("expect:")));
  std::vector<ReadPart> parts = readParts(post.body, boundaryOf(post));
  // The order counts as well as the names. An empty name is still sent as a field, which the check
  // of the fourth part confirms.
  EXPECT_EQ(namesOf(parts), (std::vector<std::string>{"source", "message", "email", "name", "context"}));
  EXPECT_EQ(parts[0].data, "app");
  EXPECT_EQ(parts[1].data, "It crashed");
  EXPECT_EQ(parts[3].data, "");
  // Compared as parsed JSON, so spacing in the text makes no difference.
  EXPECT_EQ(ui::Json::parse(parts[4].data), context);

  const std::string path = documentOf(5000);
  std::vector<double> shares;
  FeedbackUpload full("m", "a@b.c", "Ann", context, std::string("JPEGDATA"), FeedbackDocument{path, "report.pdf", 5000});
  result = finish(full.send([&](double share) { shares.push_back(share); }));
  EXPECT_EQ(result.status, FeedbackSendStatus::sent);
  // One request from the plain upload, then the form and the document of this one.
  ASSERT_EQ(server.requests().size(), 3u);
  post = server.requests()[1];
  parts = readParts(post.body, boundaryOf(post));
  // The form only announces the document by name and size; its bytes travel in the request that
  // follows.
  EXPECT_EQ(namesOf(parts), (std::vector<std::string>{"source", "message", "email", "name", "context", "screenshot",
                                                      "documentName", "documentBytes"}));
  EXPECT_EQ(parts[5].filename, "screenshot.jpg");
  EXPECT_EQ(parts[5].contentType, "image/jpeg");
  EXPECT_EQ(parts[5].data, "JPEGDATA");
  EXPECT_EQ(parts[6].data, "report.pdf");
  EXPECT_EQ(parts[7].data, "5000");
  const RecordedRequest put = server.requests()[2];
  EXPECT_EQ(put.method, "PUT");
  // The id "r 1" from the reply is form-encoded, so its blank becomes a plus. "/document" is added
  // to the path and the original query is dropped.
  EXPECT_EQ(put.path, "/api/feedback/document?id=r+1");
  EXPECT_THAT(put.headers, HasSubstr("x-feedback-token: t"));
  EXPECT_THAT(put.headers, HasSubstr("content-type: application/octet-stream"));
  EXPECT_EQ(put.body, std::string(5000, 'p'));
  ASSERT_FALSE(shares.empty());
  // The shares may repeat but must not fall, even though two requests are sent, and they must end
  // at exactly 1.
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  EXPECT_DOUBLE_EQ(shares.back(), 1.0);
}

TEST_F(FeedbackUploadTest, OnlyDocumentsFromOneByteTo25MiBAreAnnounced) {
  LoopbackHttpServer server(
      [](const RecordedRequest& r) { return LoopbackAnswer{200, r.method == "POST" ? R"({"id":"x","documentToken":"t"})" : ""}; });
  ScopedEnv url("VELLORA_FEEDBACK_URL", server.url("/api/feedback").c_str());
  const struct {
    std::int64_t bytes;
    // Just below the range, one byte above it and exactly on its upper end.
    bool announced;
  } cases[] = {{0, false}, {FeedbackUpload::kMaxDocumentBytes + 1, false}, {FeedbackUpload::kMaxDocumentBytes, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // The server is shared by the rows, so this row's requests start at this index.
    const std::size_t before = server.requests().size();
    FeedbackUpload upload("m", "e", "n", context, std::nullopt, FeedbackDocument{documentOf(c.bytes), "report.pdf", c.bytes});
    EXPECT_EQ(finish(upload.send()).status, FeedbackSendStatus::sent);
    const std::vector<RecordedRequest> requests = server.requests();
    // Two requests when the document goes along, otherwise the form alone. The report counts as
    // sent in both cases.
    ASSERT_EQ(requests.size(), before + (c.announced ? 2 : 1));
    EXPECT_EQ(requests[before].body.find("documentBytes") != std::string::npos, c.announced);
    if (c.announced) {
      EXPECT_EQ(static_cast<std::int64_t>(requests[before + 1].body.size()), c.bytes);
    }
  }
  // Its size of 10 is within the range, so only the missing file can keep it out. The log line
  // says that the document can no longer be read and is not attached.
  FeedbackUpload gone("m", "e", "n", context, std::nullopt, FeedbackDocument{"/nonexistent/a.pdf", "a.pdf", 10});
  EXPECT_EQ(finish(gone.send()).status, FeedbackSendStatus::sent);
  EXPECT_THAT(app.printed.back(), HasSubstr("[feedback] 文档读不到了,不附: "));
}

TEST_F(FeedbackUploadTest, StatusesAndReplies) {
  // A 200 is a success whatever the body holds: HTML or a JSON array merely gives no id. The
  // service's own text is passed on only for rejections and only if it is a string, so a numeric
  // error and the text sent with 429 are dropped.
  const struct {
    int status;
    std::string reply;
    FeedbackSendStatus result;
    std::optional<std::string> error, id;
  } cases[] = {
      {200, R"({"id":"abc"})", FeedbackSendStatus::sent, std::nullopt, "abc"},
      {200, "<html>ok</html>", FeedbackSendStatus::sent, std::nullopt, std::nullopt},
      {200, R"(["id"])", FeedbackSendStatus::sent, std::nullopt, std::nullopt},
      {400, R"({"error":"message too short"})", FeedbackSendStatus::rejected, "message too short", std::nullopt},
      {400, R"({"error":3})", FeedbackSendStatus::rejected, std::nullopt, std::nullopt},
      {413, "", FeedbackSendStatus::rejected, std::nullopt, std::nullopt},
      {415, R"({"error":"type"})", FeedbackSendStatus::rejected, "type", std::nullopt},
      {429, R"({"error":"slow down"})", FeedbackSendStatus::tooMany, std::nullopt, std::nullopt},
      {500, std::string(1000, 'x'), FeedbackSendStatus::failed, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.reply.substr(0, 40));
    LoopbackHttpServer server([&](const RecordedRequest&) { return LoopbackAnswer{c.status, c.reply}; });
    ScopedEnv url("VELLORA_FEEDBACK_URL", server.url("/api/feedback").c_str());
    FeedbackUpload upload("m", "e", "n", context);
    const FeedbackSendResult result = finish(upload.send());
    EXPECT_EQ(result.status, c.result);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.id, c.id);
    if (c.status != 200) {
      // At most 300 characters of the reply are logged. The 1000-character body of the last row
      // must therefore show 300 of them, and the check for 301 in a row must find nothing.
      const std::string expected = "[feedback] 服务端回 " + std::to_string(c.status) + ": " + c.reply.substr(0, 300);
      EXPECT_THAT(app.printed.back(), HasSubstr(expected));
      EXPECT_THAT(app.printed.back(), Not(HasSubstr(std::string(301, 'x'))));
    }
  }
}

TEST_F(FeedbackUploadTest, AFailedDocumentUploadIsStillSent) {
  LoopbackHttpServer server([](const RecordedRequest& r) {
    // Only the request for the document fails. The report itself has been accepted by then, so
    // status and id stay those of a success, and the log records the 500 with its text.
    return r.method == "POST" ? LoopbackAnswer{200, R"({"id":"x","documentToken":"t"})"} : LoopbackAnswer{500, "down"};
  });
  ScopedEnv url("VELLORA_FEEDBACK_URL", server.url("/api/feedback").c_str());
  FeedbackUpload upload("m", "e", "n", context, std::nullopt, FeedbackDocument{documentOf(10), "report.pdf", 10});
  const FeedbackSendResult result = finish(upload.send());
  EXPECT_EQ(result.status, FeedbackSendStatus::sent);
  EXPECT_EQ(result.id, "x");
  EXPECT_THAT(app.printed.back(), HasSubstr("[feedback] 文档没传上去: 500 down"));
}

TEST_F(FeedbackUploadTest, CancelNoEndpointAndNoService) {
  // Held until the test lets it answer: the upload waits for its reply when it is cancelled.
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  // Set on the server's thread and polled on the test's, hence atomic.
  std::atomic<bool> arrived{false};
  {
    LoopbackHttpServer server([&](const RecordedRequest&) {
      arrived = true;
      std::unique_lock lock(mutex);
      // The predicate covers a release that comes before the wait starts, and the limit keeps a
      // failed test from hanging in the server.
      released.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
      return LoopbackAnswer{200, R"({"id":"late"})"};
    });
    ScopedEnv url("VELLORA_FEEDBACK_URL", server.url("/api/feedback").c_str());
    FeedbackUpload upload("m", "e", "n", context);
    auto sending = upload.send();
    // The loop is deliberately not pumped here; the test only waits until the request has reached
    // the service, so that the cancel meets an upload under way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!arrived && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Only lines printed from here on are searched for the "could not be sent" warning, which a
    // cancelled upload must not produce.
    const std::size_t lines = app.printed.size();
    upload.cancel();
    EXPECT_EQ(finish(sending).status, FeedbackSendStatus::cancelled);
    for (std::size_t i = lines; i < app.printed.size(); ++i) EXPECT_THAT(app.printed[i], Not(HasSubstr("没发出去")));
    {
      std::lock_guard lock(mutex);
      // Changed under the lock, so the handler cannot miss it between testing the predicate and
      // going to sleep. The handler is woken before the block ends and the server is destroyed.
      release = true;
    }
    released.notify_all();
  }

  // Nowhere to send to: failed at once, no connection tried.
  {
    ScopedEnv url("VELLORA_FEEDBACK_URL", " ");
    FeedbackUpload upload("m", "e", "n", context);
    auto sending = upload.send();
    // Nothing has been pumped yet, so the answer must already be there when send() returns.
    EXPECT_TRUE(sending.isCompleted());
    EXPECT_EQ(finish(sending).status, FeedbackSendStatus::failed);
    EXPECT_EQ(sending.get().error, "No feedback address is set.");
  }
  // A service that is not there: failed, with the warning.
  {
    std::string gone;
    {
      // Started only to obtain an address, and stopped at the end of this block, so nothing
      // listens there any more when the upload tries it.
      LoopbackHttpServer closed;
      gone = closed.url("/api/feedback");
    }
    ScopedEnv url("VELLORA_FEEDBACK_URL", gone.c_str());
    FeedbackUpload upload("m", "e", "n", context);
    EXPECT_EQ(finish(upload.send()).status, FeedbackSendStatus::failed);
    EXPECT_THAT(app.printed.back(), HasSubstr("[feedback] 没发出去: "));
  }
}

}  // namespace
}  // namespace vellora
