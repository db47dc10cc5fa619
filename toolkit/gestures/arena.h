// The gesture arena: every recogniser interested in a pointer joins that pointer's arena, and
// exactly one wins. A member may accept or reject at any time; when the arena closes (after the
// pointer-down has been dispatched) a lone member wins at once, and when the pointer goes up the
// sweep gives the win to the first member left. An arena can be held open past the up (double tap).
#pragma once

#include <map>
#include <memory>
#include <vector>

namespace ui {

class EventLoop;

enum class GestureDisposition { accepted, rejected };

class GestureArenaMember {
public:
  virtual ~GestureArenaMember() = default;
  virtual void acceptGesture(int pointer) = 0;
  virtual void rejectGesture(int pointer) = 0;
};

class GestureArenaManager;

// A member's ticket in one arena; resolving it says whether the member wants the pointer.
class GestureArenaEntry {
public:
  GestureArenaEntry() = default;
  GestureArenaEntry(GestureArenaManager* arena, int pointer, GestureArenaMember* member)
      : _arena(arena), _pointer(pointer), _member(member) {}
  void resolve(GestureDisposition disposition);
  int pointer() const { return _pointer; }

private:
  GestureArenaManager* _arena = nullptr;
  int _pointer = 0;
  GestureArenaMember* _member = nullptr;
};

class GestureArenaManager {
public:
  explicit GestureArenaManager(EventLoop* loop = nullptr) : _loop(loop) {}
  ~GestureArenaManager();

  GestureArenaEntry add(int pointer, GestureArenaMember* member);
  // No more members may join; a lone member wins (in a microtask, so that late joiners of the
  // same dispatch still count).
  void close(int pointer);
  // The pointer went up: the first remaining member wins, unless the arena is held.
  void sweep(int pointer);
  void hold(int pointer);
  // Ends a hold; a sweep that was put off runs now.
  void release(int pointer);
  // A member that goes away leaves without being told.
  void remove(int pointer, GestureArenaMember* member);
  bool isOpen(int pointer) const;
  bool hasArena(int pointer) const { return _arenas.contains(pointer); }

private:
  friend class GestureArenaEntry;
  struct Arena {
    std::vector<GestureArenaMember*> members;
    bool isOpen = true;
    bool isHeld = false;
    bool hasPendingSweep = false;
    GestureArenaMember* eagerWinner = nullptr;
  };
  void resolve(int pointer, GestureArenaMember* member, GestureDisposition disposition);
  void tryToResolve(int pointer);
  void resolveByDefault(int pointer);
  void resolveInFavorOf(int pointer, GestureArenaMember* winner);
  EventLoop& loop();

  std::map<int, Arena> _arenas;
  EventLoop* _loop;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace ui
