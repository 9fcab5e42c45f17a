#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/platform/permissions/PromptTestSupport.h"

namespace platform::services {
namespace {

struct SystemPromptsTest : permissionstest::PromptTest {
  SystemQuestion question(const std::string& title) { return {title, "why", {"No", "Yes"}, 1}; }
};

TEST_F(SystemPromptsTest, QuestionsComeOneAtATimeInOrderAndEachAnswerReachesItsAsker) {
  std::vector<std::pair<std::string, size_t>> answers;
  prompts->ask(question("first"), [&](size_t a) { answers.emplace_back("first", a); });
  prompts->ask(question("second"), [&](size_t a) { answers.emplace_back("second", a); });

  auto alert = alertOnTop();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->alertTitle(), "first");
  EXPECT_EQ(alert->message(), "why");
  EXPECT_EQ(alert->preferredAction(), 1u);
  EXPECT_EQ(prompts->pendingCount(), 2u);

  alert->userSelectedAction(0);
  ASSERT_TRUE(alertOnTop());
  EXPECT_EQ(alertOnTop()->alertTitle(), "second");
  alertOnTop()->userSelectedAction(1);
  EXPECT_FALSE(alertOnTop());
  EXPECT_EQ(answers, (std::vector<std::pair<std::string, size_t>>{{"first", 0}, {"second", 1}}));
  EXPECT_EQ(prompts->pendingCount(), 0u);

  alert->userSelectedAction(1);  // an answered alert answers nothing again
  EXPECT_EQ(answers.size(), 2u);
}

TEST_F(SystemPromptsTest, AnOpenQuestionWaitsForAWindowAndComesBackOverANewRoot) {
  ui::Application::shared().setKeyWindow(nullptr);
  std::optional<size_t> answer;
  prompts->ask(question("tracking"), [&](size_t a) { answer = a; });
  EXPECT_FALSE(alertOnTop());

  prompts->showPending(*window);
  auto first = alertOnTop();
  ASSERT_TRUE(first);
  prompts->showPending(*window);  // already on screen: not shown twice
  EXPECT_EQ(alertOnTop(), first);

  // A new root drops what the old one presented; the same alert, buttons and all, comes back
  // over the new one, so a click meant for it still answers once.
  window->setRootViewController(std::make_shared<ui::ViewController>());
  EXPECT_FALSE(alertOnTop());
  EXPECT_FALSE(prompts->shownAlert());
  prompts->showPending(*window);
  ASSERT_TRUE(alertOnTop());
  EXPECT_EQ(alertOnTop(), first);
  EXPECT_EQ(first->view()->window(), window.get());

  first->userSelectedAction(1);
  EXPECT_EQ(answer, 1u);
  EXPECT_FALSE(alertOnTop());
  EXPECT_EQ(prompts->pendingCount(), 0u);
}

}  // namespace
}  // namespace platform::services
