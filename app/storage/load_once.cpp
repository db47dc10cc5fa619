#include "app/storage/load_once.h"

namespace vellora {

ui::Future<bool> LoadOnce::ensureLoaded() {
  switch (_state) {
    case LoadState::loaded: return ui::Future<bool>::value(false);
    case LoadState::loading: return waitForLoad(_inFlight->future());
    case LoadState::none: break;
  }
  _state = LoadState::loading;
  _inFlight.emplace();
  return runLoad(this, _alive);
}

ui::Future<bool> LoadOnce::waitForLoad(ui::Future<void> load) {
  co_await load;
  co_return true;
}

ui::Future<bool> LoadOnce::runLoad(LoadOnce* self, std::shared_ptr<bool> alive) {
  std::exception_ptr failure;
  try {
    co_await self->loadImpl();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) {
    if (failure) std::rethrow_exception(failure);
    co_return true;
  }
  ui::Completer<void> done = *self->_inFlight;
  self->_inFlight.reset();
  if (failure) {
    // Back to the first state, so a later call can try again; nobody is left waiting.
    self->_state = LoadState::none;
    done.future().state()->markObserved();  // the starting caller receives it; no extra report
    done.completeError(failure);
    std::rethrow_exception(failure);
  }
  self->_state = LoadState::loaded;
  done.complete();
  self->_finished.add(1);
  self->notifyListeners();
  co_return true;
}

}  // namespace vellora
