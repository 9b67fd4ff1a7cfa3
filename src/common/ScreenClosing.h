#pragma once

#include "platform/ui/ViewController.h"

// Closes a screen the way it was opened: popped (animated) when it sits
// above another screen on its navigation stack, otherwise dismissed with the
// whole presented stack it starts.
void popOrDismiss(platform::ViewController& screen);
