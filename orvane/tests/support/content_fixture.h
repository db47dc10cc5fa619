// A document of content pages open on the engine, and the "CONTENT" requests on its pages: text
// blocks, their paragraph requests and images.
#pragma once

#include "engine_harness.h"

#include <memory>
#include <string>
#include <vector>

namespace orvane::testing {

class ContentTest : public EngineTest {
 protected:
  void TearDown() override {
    if (_client) _client->closeLikeHost();
    _client.reset();
    EngineTest::TearDown();
  }
  // A connection on `path`, its page ids in `pageIds`.
  std::unique_ptr<Client> openContent(const std::string& path, std::vector<int64_t>& pageIds) {
    std::unique_ptr<Client> client = connect(0, documentParams(path));
    EXPECT_EQ(client->event("/DidFinishLoading")["_success"], true);
    for (const Json& m : client->messages()) {
      if (m.value("_name", "") != "documentDimensions") continue;
      pageIds.clear();
      for (const Json& page : m["pageDimensions"]) pageIds.push_back(page["id"].get<int64_t>());
    }
    return client;
  }
  void openContent(const std::string& path) { _client = openContent(path, _pageIds); }

  static Json request(Client& client, const std::vector<int64_t>& pageIds, const std::string& name, int page,
                      Json payload, const char* kind) {
    payload["_name"] = name;
    payload["_handler"] = "CONTENT";
    payload["_activeType"] = kind;
    payload["pageId"] = pageIds.at(page);
    return client.request(payload);
  }
  Json content(const std::string& name, int page, Json payload = Json::object(), const char* kind = "Text") {
    return request(*_client, _pageIds, name, page, std::move(payload), kind);
  }
  Json paragraph(const std::string& name, int page, int64_t id, Json payload = Json::object()) {
    payload["id"] = id;
    return content(name, page, std::move(payload));
  }
  Json edit(int page, int64_t id, const Json& command) { return paragraph("/Edit", page, id, {{"command", command}}); }
  // "/Document.Save" to a new file of the test's folder; its path.
  std::string save() {
    const std::string path = _dir.path("saved" + std::to_string(++_saves) + ".pdf");
    const Json reply = _client->request({{"_name", "/Document.Save"}, {"url", path}});
    EXPECT_EQ(reply["_success"], true) << reply.dump();
    return path;
  }

  TempDir _dir;
  std::unique_ptr<Client> _client;
  std::vector<int64_t> _pageIds;
  int _saves = 0;
};

}  // namespace orvane::testing
