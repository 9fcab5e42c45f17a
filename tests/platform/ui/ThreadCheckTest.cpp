#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/View.h"

namespace platform::ui {
namespace {

// Every toolkit entry point starts with the same main-thread check; one of them stands for all.
TEST(ThreadCheckDeathTest, AToolkitCallOffTheMainThreadStopsNamingTheFunction) {
#ifdef NDEBUG
  GTEST_SKIP() << "thread checks are compiled out of release builds";
#endif
  EXPECT_DEATH(std::thread([] { View view; }).join(),
               "Fatal error: platform::ui::View::View\\(\\) was called off the main thread");
}

}  // namespace
}  // namespace platform::ui
