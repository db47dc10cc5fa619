/*
 * Decides which member wins each pointer, keeping one arena per pointer in _arenas until the
 * decision. Members join with add, close ends the joining phase, and then an accept, a lone
 * remaining member or the sweep settles it. Whichever path names a winner takes the arena out of
 * the map before calling members, so calls they make back for that pointer find it already
 * decided. Members are raw pointers, so one that is destroyed early must first call remove.
 */
#include "toolkit/gestures/arena.h"

#include <algorithm>

#include "toolkit/base/event_loop.h"

namespace ui {

void GestureArenaEntry::resolve(GestureDisposition disposition) {
  if (_arena) _arena->resolve(_pointer, _member, disposition);
}

GestureArenaManager::~GestureArenaManager() { *_alive = false; }

EventLoop& GestureArenaManager::loop() { return _loop ? *_loop : EventLoop::require(); }

GestureArenaEntry GestureArenaManager::add(int pointer, GestureArenaMember* member) {
  auto& arena = _arenas[pointer];
  // Joining twice keeps the first place, which matters because the sweep favours the earliest
  // member.
  if (std::find(arena.members.begin(), arena.members.end(), member) == arena.members.end()) {
    arena.members.push_back(member);
  }
  return GestureArenaEntry(this, pointer, member);
}

bool GestureArenaManager::isOpen(int pointer) const {
  auto it = _arenas.find(pointer);
  return it != _arenas.end() && it->second.isOpen;
}

void GestureArenaManager::close(int pointer) {
  auto it = _arenas.find(pointer);
  if (it == _arenas.end()) return;
  it->second.isOpen = false;
  tryToResolve(pointer);
}

void GestureArenaManager::sweep(int pointer) {
  auto it = _arenas.find(pointer);
  if (it == _arenas.end()) return;
  // A held arena just notes the sweep, and release carries it out.
  if (it->second.isHeld) {
    it->second.hasPendingSweep = true;
    return;
  }
  auto members = std::move(it->second.members);
  _arenas.erase(it);
  if (members.empty()) return;
  // With A, B and C left, A wins and then B and C are rejected.
  members.front()->acceptGesture(pointer);
  for (std::size_t i = 1; i < members.size(); ++i) members[i]->rejectGesture(pointer);
}

void GestureArenaManager::hold(int pointer) {
  if (auto it = _arenas.find(pointer); it != _arenas.end()) it->second.isHeld = true;
}

void GestureArenaManager::release(int pointer) {
  auto it = _arenas.find(pointer);
  if (it == _arenas.end()) return;
  // Cleared before the sweep, which would otherwise put itself off again.
  it->second.isHeld = false;
  if (it->second.hasPendingSweep) sweep(pointer);
}

void GestureArenaManager::remove(int pointer, GestureArenaMember* member) {
  auto it = _arenas.find(pointer);
  if (it == _arenas.end()) return;
  auto& arena = it->second;
  std::erase(arena.members, member);
  // A departed member must not be handed the win by tryToResolve.
  if (arena.eagerWinner == member) arena.eagerWinner = nullptr;
  if (!arena.isOpen) tryToResolve(pointer);
}

void GestureArenaManager::resolve(int pointer, GestureArenaMember* member, GestureDisposition disposition) {
  auto it = _arenas.find(pointer);
  if (it == _arenas.end()) return;  // already decided
  auto& arena = it->second;
  if (std::find(arena.members.begin(), arena.members.end(), member) == arena.members.end()) return;
  if (disposition == GestureDisposition::rejected) {
    std::erase(arena.members, member);
    if (arena.eagerWinner == member) arena.eagerWinner = nullptr;
    member->rejectGesture(pointer);
    // rejectGesture may have called back and settled the arena, so it is looked up afresh instead
    // of through `arena`.
    if (_arenas.contains(pointer) && !_arenas[pointer].isOpen) tryToResolve(pointer);
  } else if (arena.isOpen) {
    // While members may still join, the first accept is just remembered; tryToResolve honours it
    // after the close.
    if (!arena.eagerWinner) arena.eagerWinner = member;
  } else {
    resolveInFavorOf(pointer, member);
  }
}

// Settles a closed arena if it can. Two or more members without an eager winner stay undecided
// until one accepts, enough of them leave, or the sweep comes.
void GestureArenaManager::tryToResolve(int pointer) {
  auto it = _arenas.find(pointer);
  if (it == _arenas.end()) return;
  auto& arena = it->second;
  if (arena.members.size() == 1) {
    loop().scheduleMicrotask([this, pointer, alive = std::weak_ptr<bool>(_alive)] {
      if (alive.lock()) resolveByDefault(pointer);
    });
  } else if (arena.members.empty()) {
    _arenas.erase(it);
  } else if (arena.eagerWinner) {
    resolveInFavorOf(pointer, arena.eagerWinner);
  }
}

void GestureArenaManager::resolveByDefault(int pointer) {
  auto it = _arenas.find(pointer);
  // Between scheduling and this microtask the arena may have been decided or its membership
  // changed, so both are checked again.
  if (it == _arenas.end() || it->second.members.size() != 1) return;
  auto* winner = it->second.members.front();
  _arenas.erase(it);
  winner->acceptGesture(pointer);
}

void GestureArenaManager::resolveInFavorOf(int pointer, GestureArenaMember* winner) {
  auto it = _arenas.find(pointer);
  if (it == _arenas.end()) return;
  auto members = std::move(it->second.members);
  _arenas.erase(it);
  // Here the losers hear first and the winner last, the reverse of the sweep.
  for (auto* m : members) {
    if (m != winner) m->rejectGesture(pointer);
  }
  winner->acceptGesture(pointer);
}

}  // namespace ui
