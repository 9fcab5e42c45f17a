#pragma once

#include <mutex>

#include "platform/runtime/Fatal.h"

namespace platform {

// Proof, for the compiler, that the caller holds one particular mutex: a private helper that
// must run under `Owner::*Mutex` takes a `const LockToken<Owner, &Owner::mutex_>&`, so a call
// without the lock does not compile. A token is made from the std::unique_lock the caller
// holds and the object whose mutex it must be; a lock of another mutex, or one not holding
// its mutex, stops the process (a fault of the program). Lives on the caller's stack for one
// call; cannot be copied.
template <typename Owner, std::mutex Owner::*Mutex>
class LockToken {
 public:
  LockToken(const Owner& owner, const std::unique_lock<std::mutex>& lock) {
    if (lock.mutex() != &(owner.*Mutex) || !lock.owns_lock()) {
      fatalError("LockToken: the lock passed does not hold the mutex the call needs");
    }
  }
  LockToken(const LockToken&) = delete;
  LockToken& operator=(const LockToken&) = delete;
};

}  // namespace platform
