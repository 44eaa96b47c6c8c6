// The sanitizer build's leak check runs at exit: a driver library unloaded before then (the window system
// drops its GL and EGL libraries when video stops) leaves the memory it kept unreachable and unnamed.
#pragma once

// In the sanitizer build, every shared library loaded so far stays loaded until the process ends; elsewhere
// it does nothing.
void Port_KeepLoadedLibraries();
