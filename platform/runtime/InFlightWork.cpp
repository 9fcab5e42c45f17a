#include "platform/runtime/InFlightWork.h"

namespace platform {

InFlightWork& InFlightWork::shared() {
  static InFlightWork* work = new InFlightWork();
  return *work;
}

}  // namespace platform
