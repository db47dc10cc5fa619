/*
 * Runs undo and redo entries as coroutines and decides where the entries pushed meanwhile belong.
 * An operation registers its own reverse by calling push() while it runs: during an undo that
 * entry goes to the redo stack, during a redo back to the undo stack. step() sets the flag push()
 * reads, and popAndRun() asks the guards, takes the entry off and awaits it.
 */
#include "app/base/undo_manager.h"

namespace vellora {

UndoManager::UndoManager(Guard guard, Callback afterRun, Callback onChange)
    : _guard(std::move(guard)), _afterRun(std::move(afterRun)), _onChange(std::move(onChange)) {}

void UndoManager::push(std::string label, UndoOperation operation) {
  if (_paused) return;
  UndoAction action(std::move(label), std::move(operation));
  if (_isUndoing) {
    currentRedo().push_back(std::move(action));
  } else {
    currentUndo().push_back(std::move(action));
    // A new edit makes the redo entries stale, but an entry pushed by a running redo must leave
    // the remaining ones in place.
    if (!_isRedoing) currentRedo().clear();
  }
  if (_onChange) _onChange();
}

ui::Future<void> UndoManager::undo() { return step(this, true); }

ui::Future<void> UndoManager::redo() { return step(this, false); }

ui::Future<void> UndoManager::step(UndoManager* self, bool undo) {
  if (undo ? !self->canUndo() : !self->canRedo()) co_return;
  // A reference into the manager that is written after the await, so the manager must outlive the
  // coroutine.
  bool& flag = undo ? self->_isUndoing : self->_isRedoing;
  flag = true;
  try {
    co_await popAndRun(self, undo);
  } catch (...) {
    // A failing entry must not leave the flag set, or later pushes would land on the redo stack.
    flag = false;
    throw;
  }
  flag = false;
}

ui::Future<void> UndoManager::popAndRun(UndoManager* self, bool fromUndo) {
  // Guards are asked before the pop, so a refusal leaves the entry available for a later try.
  if (self->_guard && !self->_guard()) co_return;
  for (const auto& [id, guard] : self->_guards) {
    if (!guard()) co_return;
  }
  auto& stack = fromUndo ? self->currentUndo() : self->currentRedo();
  // Moved into the coroutine's frame because the operation may push to or clear the stacks while
  // it runs.
  UndoAction action = std::move(stack.back());
  stack.pop_back();
  if (self->_onChange) self->_onChange();
  co_await action.run(action.label);
  if (self->_afterRun) self->_afterRun();
}

int UndoManager::addGuard(Guard guard) {
  // Ids are handed out in rising order and not reused, so removing one guard cannot hit a later
  // one.
  _guards.emplace_back(_nextGuard, std::move(guard));
  return _nextGuard++;
}

void UndoManager::removeGuard(int id) {
  std::erase_if(_guards, [id](const auto& entry) { return entry.first == id; });
}

void UndoManager::startNestedUndoStack() {
  _nested = true;
  if (_onChange) _onChange();
}

std::vector<UndoAction> UndoManager::endNestedUndoStack() {
  // The nested undo entries go to the caller, while the nested redo entries are dropped.
  std::vector<UndoAction> kept = std::move(_nestedUndoStack);
  _nestedUndoStack = {};
  _nestedRedoStack = {};
  _nested = false;
  if (_onChange) _onChange();
  return kept;
}

void UndoManager::reset() {
  currentUndo().clear();
  currentRedo().clear();
  _isUndoing = _isRedoing = _paused = false;
  if (_onChange) _onChange();
}

}  // namespace vellora
