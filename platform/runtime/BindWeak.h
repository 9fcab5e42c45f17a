#pragma once

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "platform/runtime/Fatal.h"
#include "platform/runtime/TypeName.h"

namespace platform {

// A weak handle to `self`, typed as its own class, for an object owned by a std::shared_ptr
// through an enable_shared_from_this base (its own or a base class's). An object that no
// shared_ptr owns yet (one still in its constructor) is a program fault: it stops the process,
// since a callback bound to it could never run.
template <typename T>
std::weak_ptr<T> weakFrom(T* self) {
  auto owner = self->weak_from_this().lock();
  if (!owner) fatalError("bindWeak: an object of " + typeName<T>() + " that no shared_ptr owns");
  return std::shared_ptr<T>(std::move(owner), self);  // shares the owner's count, points at self
}

// A callable that holds `receiver` weakly and does nothing when it has gone: called with
// `args...`, it runs `std::invoke(function, *receiver, bound..., args...)` if the receiver is
// still alive, and returns nothing either way. `function` is a member function of the receiver
// (`&Screen::loaded`) or any callable whose first parameter is the receiver (`[](Screen&, int)`).
//
//   store.whenLoaded(platform::bindWeak(&Screen::storeLoaded, this));
//
// The callable never keeps its receiver alive, so a pending callback cannot make a screen or a
// service outlive its owner. It is copyable (it fits std::function) and may be called any number
// of times. It checks the receiver when it runs, on whatever thread calls it: the receiver's own
// rules say from which thread that may be (for screens and models, the main queue only). The bound
// arguments are copied into it and handed to `function` as lvalues on every call.
template <typename Function, typename Receiver, typename... Bound>
auto bindWeak(Function function, std::weak_ptr<Receiver> receiver, Bound... bound) {
  return [function = std::move(function), receiver = std::move(receiver),
          bound = std::make_tuple(std::move(bound)...)](auto&&... args) {
    auto alive = receiver.lock();
    if (!alive) return;
    std::apply(
        [&](auto&... fixed) {
          (void)std::invoke(function, *alive, fixed..., std::forward<decltype(args)>(args)...);
        },
        bound);
  };
}

// The same for a receiver given by a strong handle (held weakly from here on).
template <typename Function, typename Receiver, typename... Bound>
auto bindWeak(Function function, const std::shared_ptr<Receiver>& receiver, Bound... bound) {
  return bindWeak(std::move(function), std::weak_ptr<Receiver>(receiver), std::move(bound)...);
}

// The same for `this` inside a member function: the receiver must be owned by a shared_ptr.
template <typename Function, typename Receiver, typename... Bound>
auto bindWeak(Function function, Receiver* receiver, Bound... bound) {
  return bindWeak(std::move(function), weakFrom(receiver), std::move(bound)...);
}

}  // namespace platform
