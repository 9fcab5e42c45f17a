#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <type_traits>

#include "platform/runtime/LockToken.h"
#include "platform/runtime/MainQueue.h"

namespace {

using platform::LockToken;
using platform::MainQueue;

struct Guarded {
  std::mutex mutex;
  std::mutex other;
};
using Token = LockToken<Guarded, &Guarded::mutex>;

// A token comes only from a std::unique_lock and the object whose mutex it must hold: no
// lock, or a scoped lock that cannot say which mutex it holds, does not compile.
static_assert(!std::is_default_constructible_v<Token>);
static_assert(!std::is_constructible_v<Token, const Guarded&>);
static_assert(!std::is_constructible_v<Token, const Guarded&, const std::lock_guard<std::mutex>&>);
static_assert(!std::is_copy_constructible_v<Token>);

TEST(LockTokenTest, AHeldLockOfTheRightMutexMakesAToken) {
  Guarded guarded;
  std::unique_lock lock(guarded.mutex);
  const Token token(guarded, lock);
  static_cast<void>(token);
}

TEST(LockTokenDeathTest, ALockOfAnotherMutexOrAReleasedOneStops) {
  Guarded guarded;
  std::unique_lock other(guarded.other);
  EXPECT_DEATH({ const Token token(guarded, other); }, "LockToken: the lock passed does not hold the mutex the call needs");
  std::unique_lock released(guarded.mutex, std::defer_lock);
  EXPECT_DEATH({ const Token token(guarded, released); }, "LockToken: the lock passed does not hold the mutex the call needs");
}

TEST(MainThreadTest, TheTestsThreadIsTheMainThreadAndNoOtherIs) {
  EXPECT_TRUE(MainQueue::shared().isCurrentThread());
  bool elsewhere = true;
  std::thread([&] { elsewhere = MainQueue::shared().isCurrentThread(); }).join();
  EXPECT_FALSE(elsewhere);
}

}  // namespace
