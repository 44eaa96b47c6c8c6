// Process-wide settings of the command line and options.ini that the lower layers read.
// The command-line parser fills them; until then they hold their defaults.
#pragma once
#include <cstdint>

#include "port/slots.h"  // ProcessMessages

struct RunnerSwitches {
    bool headless = false;            // -headless: no standard output, no dialogs
    bool outputGiven = false;         // -output <file>: copy of OutputConsole
    char* outputFile = nullptr;
    bool debugOutputGiven = false;    // -debugoutput <file>: copy of DebugConsole
    char* debugOutputFile = nullptr;
    int32_t sleepMargin = 10;         // -sleepmargin / [Windows] SleepMargin, milliseconds
    bool sleepMarginGiven = false;
    bool debugServerRunning = false;  // set once the debug server has started
    bool relaunched = false;          // -exit: this run was started by another game's change
    bool noErrors = false;            // -noerrors: runtime errors show no dialog
    bool oldExec = false;             // -oldexec: compiled code does not run
};

