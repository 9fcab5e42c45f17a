/*
 * Tests bindWeak. It wraps a member function, or a lambda that takes the receiver first, with a
 * weak reference to the receiver and some leading bound arguments. The returned callable runs only
 * while the receiver lives and never keeps it alive. The receiver may be given as a shared_ptr, a
 * weak_ptr, or a raw this that must be owned by some shared_ptr. A raw this to an unowned object
 * stops the process.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/BindWeak.h"

namespace {

using platform::bindWeak;

// Owned through a base's enable_shared_from_this, as screens and views are.
class Base : public std::enable_shared_from_this<Base> {
 public:
  virtual ~Base() = default;
};

// Receiver gets shared_from_this only through Base, so binding this has to cast down from the
// base.
class Receiver : public Base {
 public:
  void record(const std::string& bound, int argument) { calls.push_back(bound + ":" + std::to_string(argument)); }
  void ping() { calls.push_back("ping"); }
  // Binds the raw this pointer, which is usable only when a shared_ptr owns the object.
  std::function<void()> pingLater() { return bindWeak(&Receiver::ping, this); }
  std::vector<std::string> calls;
};

TEST(BindWeakTest, CallsTheMethodWithBoundThenCallArgumentsWhileTheReceiverLives) {
  auto receiver = std::make_shared<Receiver>();
  std::function<void(int)> fromShared = bindWeak(&Receiver::record, receiver, std::string("shared"));
  std::function<void(int)> fromWeak = bindWeak(&Receiver::record, std::weak_ptr<Receiver>(receiver), std::string("weak"));
  std::function<void(int)> fromLambda =
      bindWeak([](Receiver& self, const std::string& bound, int n) { self.record(bound, n * 10); }, receiver,
               std::string("lambda"));
  std::function<void()> fromThis = receiver->pingLater();

  fromShared(1);
  fromWeak(2);
  fromLambda(3);
  fromThis();
  fromShared(4);  // a bound callable may be called again

  EXPECT_EQ(receiver->calls, (std::vector<std::string>{"shared:1", "weak:2", "lambda:30", "ping", "shared:4"}));
}

TEST(BindWeakTest, DoesNothingOnceTheReceiverHasGoneAndNeverKeepsItAlive) {
  auto receiver = std::make_shared<Receiver>();
  bool lambdaRan = false;
  std::function<void(int)> method = bindWeak(&Receiver::record, receiver, std::string("x"));
  std::function<void()> lambda = bindWeak([&lambdaRan](Receiver&) { lambdaRan = true; }, receiver);
  std::function<void()> fromThis = receiver->pingLater();
  // A count of 1 after four bindings shows that none of them holds a strong reference.
  EXPECT_EQ(receiver.use_count(), 1);

  std::weak_ptr<Receiver> watch = receiver;
  // This destroys the receiver; each callable below must then do nothing.
  receiver.reset();
  EXPECT_TRUE(watch.expired());
  method(1);
  lambda();
  fromThis();
  EXPECT_FALSE(lambdaRan);
}

TEST(BindWeakDeathTest, BindingAnObjectNoSharedPtrOwnsStopsTheProcess) {
  // The object lives on the stack, so pingLater aborts with a message naming its type.
  EXPECT_DEATH(
      {
        Receiver unowned;
        unowned.pingLater();
      },
      "bindWeak: an object of .*Receiver.* that no shared_ptr owns");
}

}  // namespace
