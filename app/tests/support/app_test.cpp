/*
 * Builds a module instance on a virtual clock with its state wired to recorders, and runs its loop
 * in turn with the fake host's. The state is in place before the error handler is installed and
 * the instance's scope is entered. The host is made on first request, and only then does the state
 * get a messenger.
 */
#include "app/tests/support/app_test.h"

#include <unistd.h>


#include "toolkit/base/clock.h"

namespace vellora::testing {

TestInstance::TestInstance() : _instance(std::make_unique<ui::Instance>(std::make_shared<ui::VirtualClock>())) {
  auto state = std::make_unique<AppState>();
  auto crashes = std::make_unique<RecordingCrashReporter>();
  // Taken before the move, since the state owns the reporter from then on.
  _crashes = crashes.get();
  state->setCrashReporter(std::move(crashes));
  state->logOutput = [this](std::string_view line) { printed.emplace_back(line); };
  state->linkOpener = [](const std::string&) { ADD_FAILURE() << "a test opened a link without a fake opener"; };
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "instance";
  // The process id and the object's address keep parallel runs, and two instances within one test,
  // out of each other's files.
  directory = std::filesystem::temp_directory_path() /
              ("vellora-test-" + std::to_string(getpid()) + "-" + name + "-" +
               std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  state->platformTemporaryDirectory = directory;
  _instance->setData(std::move(state));
  installErrorHandler(_instance->loop());
  _scope = std::make_unique<ui::Instance::Scope>(*_instance);
}

FakeHost& TestInstance::host() {
  if (!_host) {
    _host = std::make_unique<FakeHost>(loop());
    state().messenger = &_host->moduleMessenger();
  }
  return *_host;
}

bool TestInstance::pump() {
  bool ran = false;
  for (;;) {
    bool any = loop().runUntilIdle();
    if (_host) {
      ui::EventLoop::Scope hostScope(_host->loop());
      // The host's loop stands left of the || so that it runs even when the module's loop already
      // did something.
      any = _host->loop().runUntilIdle() || any;
    }
    if (!any) return ran;
    ran = true;
  }
}

TestInstance::~TestInstance() {
  _scope.reset();
  _instance.reset();
  _host.reset();
  std::error_code ec;
  std::filesystem::remove_all(directory, ec);
}

}  // namespace vellora::testing
