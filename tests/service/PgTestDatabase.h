#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "service/pg/PgConnection.h"

namespace testsupport {

// Whether a PostgreSQL cluster was given to the test run (pg_virtualenv sets PGHOST and the
// other PG* variables; scripts/test.sh runs the whole suite inside it).
inline bool haveTestCluster() { return std::getenv("PGHOST") && std::getenv("PGPORT"); }

inline constexpr const char* kNoClusterMessage =
    "no PostgreSQL cluster: run the tests through scripts/test.sh, or inside "
    "`TMPDIR=/var/tmp pg_virtualenv ctest …`";

// A database of its own in the test cluster, made empty for one test and dropped after it.
class PgTestDatabase {
 public:
  PgTestDatabase() {
    if (!haveTestCluster()) return;
    std::random_device random;
    name_ = "wrenfold_test_" + std::to_string(random()) + std::to_string(random());
    admin_ = service::pg::PgConnection::open("dbname=postgres", nullptr);
    if (admin_) admin_->exec("CREATE DATABASE " + name_);
  }
  ~PgTestDatabase() {
    if (admin_) admin_->exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  }
  PgTestDatabase(const PgTestDatabase&) = delete;
  PgTestDatabase& operator=(const PgTestDatabase&) = delete;

  bool ready() const { return admin_ != nullptr; }
  // The connection string of this database (host, port, user and password come from PG*).
  std::string conninfo() const { return "dbname=" + name_; }
  std::unique_ptr<service::pg::PgConnection> connect() const {
    service::pg::PgError error;
    auto connection = service::pg::PgConnection::open(conninfo(), &error);
    EXPECT_TRUE(connection) << error.message;
    return connection;
  }

 private:
  std::string name_;
  std::unique_ptr<service::pg::PgConnection> admin_;
};

// Fails the test (and returns from it) when there is no cluster to test against.
#define REQUIRE_TEST_CLUSTER(database)                                        \
  do {                                                                       \
    if (!testsupport::haveTestCluster()) FAIL() << testsupport::kNoClusterMessage; \
    ASSERT_TRUE((database).ready()) << "cannot reach the test cluster";      \
  } while (false)

}  // namespace testsupport
