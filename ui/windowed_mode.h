#pragma once
// The windowed mode: the main window and the settings dialog, created once and
// then only shown and hidden, until the main window ends the run.

#include "core/platform.h"

namespace kestrum::ui {

// Runs the windowed mode over the run's platform services; returns the exit
// code, kExitDone. Errors that escape start-up are shown in the error box.
int RunWindowedMode(const core::Platform& platform);

}  // namespace kestrum::ui
