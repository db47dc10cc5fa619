// The module's undo and redo: an entry holds one operation that reverts a change and pushes its own
// inverse, which lands on the redo stack during undo and back on the undo stack during redo.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/base/future.h"

namespace vellora {

using UndoOperation = std::function<ui::Future<void>(const std::string& label)>;

class UndoAction {
public:
  UndoAction(std::string label, UndoOperation onRun) : label(std::move(label)), _onRun(std::move(onRun)) {}
  ui::Future<void> run(const std::string& label) const { return _onRun(label); }

  std::string label;

private:
  UndoOperation _onRun;
};

class UndoManager {
public:
  using Guard = std::function<bool()>;
  using Callback = std::function<void()>;

  UndoManager(Guard guard, Callback afterRun, Callback onChange);

  void push(std::string label, UndoOperation operation);
  ui::Future<void> undo();
  ui::Future<void> redo();

  bool canUndo() const { return !undoStack().empty(); }
  bool canRedo() const { return !redoStack().empty(); }
  bool isUndoing() const { return _isUndoing; }
  bool isRedoing() const { return _isRedoing; }
  bool isNested() const { return _nested; }
  bool isPaused() const { return _paused; }

  void startNestedUndoStack();
  std::vector<UndoAction> endNestedUndoStack();

  // A further condition for running an entry, kept until removed: a view that cannot replay an
  // entry now (its animation runs) refuses it while it is still on its stack, so none is lost.
  int addGuard(Guard guard);
  void removeGuard(int id);

  void pause() { _paused = true; }
  void resume() { _paused = false; }
  void reset();

  const std::vector<UndoAction>& undoStack() const { return _nested ? _nestedUndoStack : _undoStack; }
  const std::vector<UndoAction>& redoStack() const { return _nested ? _nestedRedoStack : _redoStack; }

private:
  std::vector<UndoAction>& currentUndo() { return _nested ? _nestedUndoStack : _undoStack; }
  std::vector<UndoAction>& currentRedo() { return _nested ? _nestedRedoStack : _redoStack; }
  static ui::Future<void> popAndRun(UndoManager* self, bool fromUndo);
  static ui::Future<void> step(UndoManager* self, bool undo);

  Guard _guard;
  Callback _afterRun;
  Callback _onChange;
  std::vector<std::pair<int, Guard>> _guards;
  int _nextGuard = 1;
  std::vector<UndoAction> _undoStack;
  std::vector<UndoAction> _redoStack;
  bool _nested = false;
  std::vector<UndoAction> _nestedUndoStack;
  std::vector<UndoAction> _nestedRedoStack;
  bool _isUndoing = false;
  bool _isRedoing = false;
  bool _paused = false;
};

}  // namespace vellora
