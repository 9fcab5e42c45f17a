#pragma once

#include <string_view>

namespace platform {

// Stops the process through fatalError, naming `function`, unless the calling thread is the
// main thread (MainQueue::isCurrentThread()). Cheap: one atomic read and a compare.
void checkOnMainThread(std::string_view function);

}  // namespace platform

// Placed first in the entry points of code that is "main thread only": a call from another
// thread stops the process with a message naming the function. On in builds without NDEBUG
// (the Debug build the tests run); nothing at all otherwise.
#ifndef NDEBUG
#define PLATFORM_CHECK_MAIN_THREAD() ::platform::checkOnMainThread(__PRETTY_FUNCTION__)
#else
#define PLATFORM_CHECK_MAIN_THREAD() static_cast<void>(0)
#endif
