#pragma once

#include "platform/ui/ViewController.h"

namespace wrenfold {

// What every pushed screen's back control does: pops exactly one screen from its stack,
// animated. Nothing happens for a screen that is not on a stack.
void popScreen(platform::ui::ViewController& screen);

}  // namespace wrenfold
