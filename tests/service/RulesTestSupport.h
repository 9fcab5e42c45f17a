#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/JsonValue.h"
#include "platform/runtime/ReadFile.h"
#include "platform/services/database/TreeKeys.h"
#include "platform/services/database/TreeUpdate.h"
#include "platform/services/database/TreeValues.h"
#include "service/rules/AccessCheck.h"
#include "service/rules/RulesFile.h"

namespace testsupport {

// The time the rules tests judge at: `now` in milliseconds, and the same in the seconds the
// application writes.
inline constexpr double kRulesNowMillis = 1'700'000'000'000;
inline constexpr double kRulesNowSeconds = 1'700'000'000;

inline platform::json::Value parseJson(const std::string& text) {
  auto parsed = platform::json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? parsed.value() : platform::json::Value();
}

inline service::rules::RulesFile repositoryRules() {
  auto rules =
      service::rules::RulesFile::parse(platform::readFile(WRENFOLD_SOURCE_DIR "/resources/database.rules.json").value());
  if (!rules.ok()) ADD_FAILURE() << rules.error();
  return std::move(rules).value();
}

inline service::rules::RulesFile rulesFrom(const std::string& text) {
  auto rules = service::rules::RulesFile::parse(text);
  if (!rules.ok()) ADD_FAILURE() << rules.error();
  return std::move(rules).value();
}

// `auth` of a device signed in anonymously.
inline platform::json::Value deviceAuth() { return parseJson(R"({"uid": "U1", "provider": "anonymous"})"); }

// The node writes of a PATCH of the node `path` ("a/b") with the children `body`, as the write
// route plans them; none (and a test failure) when the update is refused as a whole.
inline std::vector<service::rules::PlannedWrite> patchWrites(const std::string& path, const platform::json::Value& body) {
  std::vector<service::rules::PlannedWrite> writes;
  const platform::json::Object* children = body.asObject();
  if (!children) {
    ADD_FAILURE() << "a PATCH takes an object";
    return writes;
  }
  auto planned = platform::services::planUpdate(platform::services::splitSlashPath(path), *children);
  if (!planned.ok()) {
    ADD_FAILURE() << planned.error();
    return writes;
  }
  for (auto& write : planned.value()) writes.push_back({std::move(write.path), std::move(write.value)});
  return writes;
}

// The node write of a PUT of `value` at `path`.
inline std::vector<service::rules::PlannedWrite> putWrites(const std::string& path, const platform::json::Value& value) {
  return {{platform::services::splitSlashPath(path), platform::services::storedForm(value)}};
}

// What the rules say of one write: the full check on `data`, and the check without the data,
// at kRulesNowMillis. Fails the test when the check without the data refuses what the full
// check allows, or allows what it refuses.
struct Judgement {
  bool allowed = false;
  service::rules::Verdict withoutData = service::rules::Verdict::undecided;
  service::rules::RuleWork work;             // of the full check
  service::rules::RuleWork workWithoutData;  // of the check without the data
};

inline Judgement judgeWrite(const service::rules::RulesFile& rules, const platform::json::Value& auth,
                            const std::vector<service::rules::PlannedWrite>& writes, service::rules::TreeSource& data) {
  using service::rules::Verdict;
  Judgement judgement;
  judgement.allowed = service::rules::canWrite(rules, auth, writes, data, kRulesNowMillis, &judgement.work);
  judgement.withoutData = service::rules::preCheckWrite(rules, auth, writes, kRulesNowMillis, &judgement.workWithoutData);
  EXPECT_FALSE(judgement.allowed && judgement.withoutData == Verdict::refused)
      << "the check without the data refuses a write the rules allow";
  EXPECT_FALSE(!judgement.allowed && judgement.withoutData == Verdict::allowed)
      << "the check without the data allows a write the rules refuse";
  EXPECT_EQ(judgement.workWithoutData.dataReads, 0u);
  return judgement;
}

}  // namespace testsupport
