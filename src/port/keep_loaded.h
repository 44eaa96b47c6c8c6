// Driver libraries that the window system drops when video stops (at every game change) and loads again
// when it starts. Loading the OpenGL and EGL libraries afresh takes a thread key of the process each time,
// which unloading never returns: after about a thousand game changes the keys run out. The sanitizer
// build's leak check runs at exit, and a driver library unloaded before then leaves the memory it kept
// unreachable and unnamed.
#pragma once

// The OpenGL and EGL libraries loaded so far stay loaded until the process ends; in the sanitizer build,
// every shared library loaded so far.
void Port_KeepLoadedLibraries();
