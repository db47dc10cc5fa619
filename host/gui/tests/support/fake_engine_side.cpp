// Stand-ins for the engine side of connections and for the thumbnail worker, which live outside
// the core's tests: a connection only keeps its type and delegate, the worker records requests.
#include <nlohmann/json.hpp>

#include "host/gui/pdf_connection.h"
#include "host/gui/tests/support/fake_platform.h"
#include "host/gui/thumb_service.h"

namespace gui {

using testing::FakePlatform;

PDFConnection::PDFConnection() = default;
PDFConnection::~PDFConnection() = default;

void PDFConnection::Init(std::int32_t type, Delegate* delegate, const std::string& /*params*/) {
  _type = type;
  _delegate = delegate;
  OnInit();
}

namespace {

ThumbService g_service;

}  // namespace

void ThumbService::Start() {
  FakePlatform::Get().calls.push_back("ThumbService::Start");
  FakePlatform::Get().thumb_service_running = true;
}

void ThumbService::Shutdown() {
  FakePlatform::Get().calls.push_back("ThumbService::Shutdown");
  FakePlatform::Get().thumb_service_running = false;
}

ThumbService* ThumbService::Get() { return FakePlatform::Get().thumb_service_running ? &g_service : nullptr; }

void ThumbService::RequestThumb(WeakPtr<ThumbTaskProvider> /*provider*/, const json& request) {
  FakePlatform::Get().thumb_requests.push_back(request);
}

}  // namespace gui
