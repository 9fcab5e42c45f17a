/*
 * Main-thread assertion: returns at once on the main thread, otherwise stops the process through
 * fatalError, naming the calling function.
 */
#include "platform/runtime/ThreadCheck.h"

#include <string>

#include "platform/runtime/Fatal.h"
#include "platform/runtime/MainQueue.h"

namespace platform {

void checkOnMainThread(std::string_view function) {
  if (MainQueue::shared().isCurrentThread()) return;
  fatalError(std::string(function) + " was called off the main thread");
}

}  // namespace platform
