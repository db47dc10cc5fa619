// Base of objects whose contents are fetched once, on first demand: one load runs, callers that
// come meanwhile wait for it, listeners hear when the contents have arrived.
#pragma once

#include <exception>
#include <memory>
#include <optional>

#include "toolkit/base/change_notifier.h"
#include "toolkit/base/future.h"
#include "toolkit/base/stream.h"

namespace vellora {

enum class LoadState { none, loading, loaded };

class LoadOnce : public ui::ChangeNotifier {
public:
  explicit LoadOnce(bool loaded = false) : _state(loaded ? LoadState::loaded : LoadState::none) {}

  LoadState state() const { return _state; }
  bool isLoaded() const { return _state == LoadState::loaded; }

  // False when already loaded; true when this call loaded or waited for the load in progress.
  // A failed load goes back to `none` and every waiting caller receives its error.
  ui::Future<bool> ensureLoaded();

  // One event (1) each time a load completes.
  ui::Stream<int>& finished() { return _finished; }

protected:
  virtual ui::Future<void> loadImpl() = 0;

private:
  static ui::Future<bool> runLoad(LoadOnce* self, std::shared_ptr<bool> alive);
  static ui::Future<bool> waitForLoad(ui::Future<void> load);

  LoadState _state;
  ui::Stream<int> _finished;
  std::optional<ui::Completer<void>> _inFlight;
};

}  // namespace vellora
