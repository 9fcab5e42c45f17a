// The push listener on PostgreSQL: pushes reach the hub once each, whatever order their
// transactions commit in, and the streams and the kept pushes stay in bounds.
#include "service/push/PushListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "service/Schema.h"
#include "service/pg/Migrations.h"
#include "service/push/PushMessages.h"
#include "tests/service/PgTestDatabase.h"

namespace {

using namespace std::chrono_literals;
using service::push::PushHub;

class RecordingSubscriber : public service::push::PushSubscriber {
 public:
  bool send(int64_t id, const std::string&) override {
    std::lock_guard lock(mutex_);
    ids_.push_back(id);
    return true;
  }
  void close() override { closed_ = true; }

  std::vector<int64_t> ids() const {
    std::lock_guard lock(mutex_);
    return ids_;
  }
  bool closed() const { return closed_; }

 private:
  mutable std::mutex mutex_;
  std::vector<int64_t> ids_;
  std::atomic<bool> closed_{false};
};

// Waits up to ten seconds for `done`.
template <typename Condition>
bool eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class PushListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_CLUSTER(database_);
    connection_ = database_.connect();
    ASSERT_TRUE(service::pg::migrate(*connection_, service::schemaMigrations()).ok);
  }

  int64_t send(service::pg::PgConnection& connection, const std::string& title) {
    auto id = service::push::sendPush(connection, {"all", title, "b", {}});
    EXPECT_TRUE(id.ok()) << id.error().message;
    return id.ok() ? id.value() : 0;
  }

  testsupport::PgTestDatabase database_;
  std::unique_ptr<service::pg::PgConnection> connection_;
  PushHub hub_;
};

TEST_F(PushListenerTest, APushCommittedAfterANewerOneIsDeliveredOnceAll) {
  service::push::PushListener listener(database_.conninfo(), hub_, {});
  listener.start();
  auto stream = std::make_shared<RecordingSubscriber>();
  ASSERT_TRUE(hub_.add({"all", "A", "a", PushHub::Clock::now() + 1h}, stream, {}).ok());

  // The first push takes its id, then waits to commit while a second one is sent.
  auto slow = database_.connect();
  ASSERT_TRUE(slow->exec("BEGIN").ok());
  auto held = slow->exec(
      "WITH sent AS (INSERT INTO pushes (topic, message) VALUES ('all', '{\"title\": \"slow\", \"body\": \"b\"}') "
      "RETURNING id) SELECT id, pg_notify($1, id::text) FROM sent",
      {service::push::kPushChannel});
  ASSERT_TRUE(held.ok()) << held.error().message;
  const int64_t first = held.integer(0, 0).value_or(0);
  const int64_t second = send(*connection_, "fast");
  ASSERT_TRUE(eventually([&] { return stream->ids() == std::vector<int64_t>{second}; }));
  ASSERT_TRUE(slow->exec("COMMIT").ok());
  ASSERT_TRUE(eventually([&] { return stream->ids().size() == 2; }));
  const int64_t third = send(*connection_, "after");
  ASSERT_TRUE(eventually([&] { return stream->ids().size() == 3; }));
  std::this_thread::sleep_for(300ms);  // a duplicate would come with the next read
  EXPECT_EQ(stream->ids(), (std::vector<int64_t>{second, first, third}));
}

TEST_F(PushListenerTest, ExpiredStreamsAreClosedAndOldPushesPruned) {
  for (int i = 0; i < 10; ++i) send(*connection_, "kept " + std::to_string(i));
  service::push::PushListener::Upkeep upkeep;
  upkeep.keepPerTopic = 3;
  upkeep.sweepInterval = 20ms;
  service::push::PushListener listener(database_.conninfo(), hub_, upkeep);
  auto expiring = std::make_shared<RecordingSubscriber>();
  auto lasting = std::make_shared<RecordingSubscriber>();
  ASSERT_TRUE(hub_.add({"all", "A", "a", PushHub::Clock::now() + 200ms}, expiring, {}).ok());
  ASSERT_TRUE(hub_.add({"all", "B", "a", PushHub::Clock::now() + 1h}, lasting, {}).ok());
  listener.start();
  EXPECT_TRUE(eventually([&] { return expiring->closed(); }));
  EXPECT_FALSE(lasting->closed());
  EXPECT_EQ(hub_.streamCount(), 1u);
  EXPECT_TRUE(eventually([&] {
    auto left = connection_->exec("SELECT count(*) FROM pushes");
    return left.ok() && left.integer(0, 0) == 3;
  }));
}

}  // namespace
