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

    // Set by the command-line parser and options.ini (shell/command_line.cpp, shell/options_ini.cpp),
    // which also hands the ones other layers keep in their own records to them.
    bool debug = false;             // -debug / [DEFAULT] Debug
    bool trace = false;             // -trace / [DEFAULT] Trace: the interpreter logs every call
    bool externalCallsOff = false;  // -ext: external calls do nothing
    bool steam = false;             // -steam: the explicit external built-ins are left out
    bool noAudio = false;           // -noaudio
    bool inAWindow = false;         // -inawindow: full screen is cleared when the header is read
    bool recordInput = false;       // -record <file>
    bool playbackInput = false;     // -playback <file>
    char* inputFile = nullptr;      // the recording file of -record and -playback
    char* gamePath = nullptr;       // -game <file>
    char* exitGame = nullptr;       // -exit <file>: the game to start again when this run ends
    char* dirArgument = nullptr;    // -dir <folder>: kept, nothing reads it
    bool softwareVertices = false;  // -software
    bool intelWorkarounds = false;  // -intel
    bool noIntelCheck = false;      // -vanillaGFX
    bool networkDebug = false;      // -networkdebug
    bool compressTextures = false;  // -compresstextures
    bool alternateSync = false;     // -manualvsync / [Windows] AlternateSyncMethod
    bool texturesOnDemand = false;  // [Windows] CreateTexturesOnDemand
    bool vbSingle = true;           // -multivb / -novb / [Windows] VertexBufferMethod
    bool vbNone = false;
    bool vbMethodGiven = false;
    char* profileDumpFile = nullptr;  // -profiledump <file> <interval>
    int32_t profileDumpInterval = 0;
    char* playerLaunchArgs = nullptr;  // a "clplayer:" token, less its scheme
    bool newDebugger = false;          // [DEFAULT] NewDebugger, or a debugIP with a port
    char* debugAddress = nullptr;      // [DEFAULT] debugIP, less its port
    int32_t debugPort = 0;             // the port of debugIP; 0 when none was given
    // [DEFAULT] OrientLandscape, OrientPortrait, OrientLandscapeFlipped, OrientPortraitFlipped, in
    // that order.
    bool allowedOrientations[4] = {true, true, true, true};

    // Every token of the command line in order, owned copies (memory-manager texts); the switches'
    // texts above point into them. Scripts see the first kMaxParameters.
    char** tokens = nullptr;
    int32_t tokenCount = 0;
    int32_t tokenCapacity = 0;
};
// The parameter list scripts see holds at most this many tokens.
constexpr int32_t kMaxParameters = 100;


