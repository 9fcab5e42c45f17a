#include <gtest/gtest.h>

#include "platform/runtime/MainQueue.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Worker threads may be alive when a death test forks.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Made here, the main queue takes the test's thread as the main thread, whichever thread
  // first posts to it: tests drive the toolkit from this thread, as the application does from
  // its own.
  platform::MainQueue::shared();
  return RUN_ALL_TESTS();
}
