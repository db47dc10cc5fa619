// A plain pointer that knows whether its owner is still alive, through the owner's liveness token.
#pragma once

#include <memory>

namespace gui {

using AliveToken = std::shared_ptr<int>;

template <typename T>
class WeakPtr {
public:
  WeakPtr() = default;
  WeakPtr(T* object, const AliveToken& token) : _object(object), _token(token) {}

  // The object, or null once its owner dropped the token.
  T* get() const { return _token.expired() ? nullptr : _object; }
  explicit operator bool() const { return get() != nullptr; }

private:
  T* _object = nullptr;
  std::weak_ptr<int> _token;
};

}  // namespace gui
