// The C interface and the connection plumbing: answers, the close sequence, threads, shutdown.
#include "engine_harness.h"

namespace orvane::testing {
namespace {

// Drives the engine through its C interface with a test client and checks what comes back. A
// message goes out with `send` or `request`, its answer returns as a callback on the main context,
// and `pumpUntil` runs that context until a condition holds. Since answers keep the order of
// sending, the tests prove that something was not answered by waiting for a later answer and then
// counting messages. Most tests end with `closeLikeHost`; the shutdown test instead lets the
// engine end the connection.
class ConnectionTest : public EngineTest {};

TEST_F(ConnectionTest, UnknownRequestsGetAFailureReply) {
  for (int type : {0, 1}) {
    // Type 0 is given a path to a file that does not exist, so the failure reply may not depend on
    // a document having opened.
    auto client = connect(type, type == 0 ? documentParams("/nonexistent/file.pdf") : Json::object());
    Json reply = client->request({{"_name", "/No.Such.Request"}});
    EXPECT_EQ(reply["_name"], "RE:/No.Such.Request");
    EXPECT_EQ(reply["_success"], false);
    EXPECT_NE(reply["_error"].get<std::string>().find("/No.Such.Request"), std::string::npos);
    client->closeLikeHost();
  }
}

TEST_F(ConnectionTest, ARequestWithoutNameIsAnsweredToo) {
  auto client = connect(1, Json::object());
  Json reply = client->request({{"payload", 1}});
  EXPECT_EQ(reply["_name"], "RE:");
  EXPECT_EQ(reply["_success"], false);
  client->closeLikeHost();
}

TEST_F(ConnectionTest, CloseRepliesThenWillCloseThenDidCloseOnce) {
  auto client = connect(1, Json::object());
  // `send` returns the message's id, which the reply carries back in `_to`.
  const int64_t id = client->send({{"_name", "/Close"}});
  Json reply = client->replyTo(id);
  EXPECT_EQ(reply["_name"], "RE:/Close");
  EXPECT_EQ(reply["_to"], id);
  ASSERT_TRUE(pumpUntil([&] { return client->willCloseCount() == 1; }));
  // Will-close alone does not end the connection: did-close has to wait for the host's
  // `ORVANE_CloseConnection`.
  EXPECT_EQ(client->didCloseCount(), 0);

  // A second "/Close" is answered but asks for no second will-close.
  client->request({{"_name", "/Close"}});
  ORVANE_CloseConnection(client->handle());
  // The repeated call must not yield a second did-close; the count is checked again after the
  // fence below.
  ORVANE_CloseConnection(client->handle());
  ASSERT_TRUE(pumpUntil([&] { return client->didCloseCount() == 1; }));
  EXPECT_EQ(client->willCloseCount(), 1);

  // Nothing follows did-close, and the closed handle is ignored.
  const size_t before = client->messages().size();
  client->send({{"_name", "/No.Such.Request"}});
  // The main queue keeps order, so once another connection answered, anything due has come.
  auto fence = connect(1, Json::object());
  fence->request({{"_name", "/Fence"}});
  EXPECT_EQ(client->messages().size(), before);
  EXPECT_EQ(client->didCloseCount(), 1);
  EXPECT_FALSE(client->calledOffThread());
  fence->closeLikeHost();
}

TEST_F(ConnectionTest, MalformedMessagesAreDroppedAndTheConnectionGoesOn) {
  auto client = connect(1, Json::object());
  for (const char* bytes : {"", "{", "[1,2]", "\"text\"", "{\"_name\": 5", "\xff\xfe{}"}) client->sendRaw(bytes);
  // Well-formed but nested 200000 arrays deep, which could exhaust the stack of a recursive
  // parser. Its name and id would earn a reply if it were accepted.
  client->sendRaw(R"({"_name":"/Unknown","_id":5,"x":)" + std::string(200000, '[') + std::string(200000, ']') + "}");
  Json reply = client->request({{"_name", "/Unknown"}});
  EXPECT_EQ(reply["_name"], "RE:/Unknown");
  // The single message is the reply to the valid request, so none of the seven bad ones was
  // answered.
  EXPECT_EQ(client->messages().size(), 1u);
  client->closeLikeHost();
}

TEST_F(ConnectionTest, RefusesUnknownTypesAndMissingBlocks) {
  ClientBlock block{};
  EXPECT_EQ(ORVANE_CreateConnection(2, "{}", &block), nullptr);
  EXPECT_EQ(ORVANE_CreateConnection(-1, "{}", &block), nullptr);
  EXPECT_EQ(ORVANE_CreateConnection(1, "{}", nullptr), nullptr);
  // Unknown handles are ignored.
  ORVANE_Send(nullptr, "{}", 2);
  // A made-up address, so the engine has to recognise its handles without dereferencing them.
  ORVANE_Send(reinterpret_cast<orvane_connection_t>(uintptr_t{987654}), "{}", 2);
  ORVANE_CloseConnection(reinterpret_cast<orvane_connection_t>(uintptr_t{987654}));
}

TEST_F(ConnectionTest, CallbacksComeOnTheMainContextInOrder) {
  auto client = connect(1, Json::object());
  std::vector<int64_t> ids;
  // All fifty go out before the context is pumped, so the replies can pile up and their order is
  // tested.
  for (int i = 0; i < 50; ++i) ids.push_back(client->send({{"_name", "/Unknown" + std::to_string(i)}}));
  ASSERT_TRUE(pumpUntil([&] { return client->messages().size() == ids.size(); }));
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(client->messages()[i]["_to"], ids[i]);
  EXPECT_FALSE(client->calledOffThread());
  client->closeLikeHost();
}

TEST_F(ConnectionTest, ShutdownEndsOpenConnectionsWithoutCallbacks) {
  auto client = connect(1, Json::object());
  client->request({{"_name", "/Unknown"}});
  bool completed = false;
  static bool* flag = nullptr;
  // A lambda without captures reaches the local only through a static pointer. It is assigned
  // separately because a static initialiser runs once and would keep a stale address if the test
  // were repeated.
  flag = &completed;
  ORVANE_Shutdown([] { *flag = true; });
  ASSERT_TRUE(pumpUntil([&] { return completed; }));
  EXPECT_EQ(client->didCloseCount(), 0);
  EXPECT_EQ(client->willCloseCount(), 0);
  // Nothing can be opened until the engine starts again.
  ClientBlock block{};
  EXPECT_EQ(ORVANE_CreateConnection(1, "{}", &block), nullptr);
  ORVANE_StartOnContext("", nullptr, nullptr, _context);
}

TEST_F(ConnectionTest, OneWayMessagesGetNoReply) {
  auto client = connect(1, Json::object());
  client->send({{"_name", "stopScrolling"}});
  client->send({{"_name", "/Input"}, {"inputClass", 1}});
  Json reply = client->request({{"_name", "/Unknown"}});
  EXPECT_EQ(client->messages().size(), 1u);
  EXPECT_EQ(reply["_name"], "RE:/Unknown");
  client->closeLikeHost();
}

}  // namespace
}  // namespace orvane::testing
