// The command line: its tokenizer, the switches it sets (g_Platform.switches) and the parameter list
// scripts read. The runtime gets its arguments as a vector from the system; a game started again by
// another game gets its paths as separate arguments, so no path is ever re-read as a command line.
//
// The command line is read once, with the switch table (ParseCommandLine_Args), then options.ini beside the
// game file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A token holds at most this many bytes of text; longer tokens are cut.
constexpr size_t kCommandLineTokenSize = 4096;

// Reads the token at or after `position` of `text` into `token` and returns the position just after
// it. Bytes that read as signed 8-bit values of 32 or less separate tokens (so bytes 0x80 to 0xFF do
// too); double quotes toggle a quoted run in which blanks are kept, and are not copied. A null text or
// a position at the end leaves the token empty and returns the position unchanged.
size_t NextCommandLineArg(size_t position, const char* text, char (&token)[kCommandLineTokenSize]);

// Splits a command-line text into tokens and applies them (ParseCommandLine_Args). A null text only
// resets the switches the parse resets.
void ParseCommandLine(const char* text);
// Resets the switches a parse resets, forgets the previous tokens, keeps copies of every argument
// (the first is the program) and applies every switch in order. A switch that takes arguments reads
// the next ones, or empty texts past the end.
void ParseCommandLine_Args(int32_t count, const char* const* args);
// The arguments of a run started by a game change: the program, "-game" and the new game, then
// "-exit" and the path to return to when one is given. Each path stays one argument, whatever it holds.
std::vector<std::string> CommandLine_RelaunchArgs(const char* program, const char* game, const char* returnPath);
// How many values a switch reads after it: 0 for a switch without one, -1 for a token that is no switch.
int32_t CommandLine_SwitchValues(const char* token);
// The first switch whose value is missing: given last, or followed by another switch where its value should
// be (the parse would take that switch as the value). Null when every value is there. Argument 0 is the
// program.
const char* CommandLine_MissingValue(int32_t count, const char* const* args);
// Why a number a switch takes is not one, for the first such value: "-sleepmargin takes a whole number of
// milliseconds, not "abc"" (-sleepmargin MS, and N of -profiledump FILE N: whole numbers that fit 32 bits, with
// an optional sign). Empty when every such value is a number. Argument 0 is the program.
std::string CommandLine_BadNumber(int32_t count, const char* const* args);
// The arguments that look like switches (they begin with '-') but are none the runner knows, in order; the
// values of known switches are not looked at. Argument 0 is the program. They stay in the parameter list.
std::vector<std::string> CommandLine_UnknownSwitches(int32_t count, const char* const* args);
// Where -debug has no effect and why, for the entry point to say so: "it follows -game" when a -debug comes after
// the -game switch, "data.win lies beside the runner" when that file is there; null when every -debug counts
// (or none is given). Values of switches are not looked at. Argument 0 is the program.
const char* CommandLine_IgnoredDebug(int32_t count, const char* const* args);
// What a request for information asks the runner to print before it plays anything: "--help", "-h" or "-help"
// the switches, "--version" the version line, "--check-display" whether the display shows the game's window. Only arguments before -game count (those after it are the game's
// own parameters), and values of switches are not looked at; the first request wins. Argument 0 is the program.
enum class CommandLineRequest { None, Help, Version, CheckDisplay };
CommandLineRequest CommandLine_Request(int32_t count, const char* const* args);
// The text --help prints: how to start a game and every switch with what it does.
const char* CommandLine_UsageText();
// The line --version prints.
const char* CommandLine_VersionText();
// The entry point's early scan: true when an argument is "-headless". Keeps nothing.
bool CommandLine_HasHeadless(int32_t count, const char* const* args);
// True when "data.win" lies beside the program: then -debug has no effect, as after a -game.
bool CommandLine_DefaultGameFileExists();

// Hands the switches that other layers keep in their own records (the interpreter's trace, external
// calls, the graphics device and textures) to them. The parse and the options file call it; start-up
// calls it again after those records were reset.
void CommandLine_ApplySwitches();

// The parameter list: at most kMaxParameters tokens in command-line order; null outside it.
int32_t CommandLine_ParameterCount();
const char* CommandLine_Parameter(int32_t index);
// Frees the kept tokens and the texts made from them, and clears the switches that pointed into them.
void CommandLine_Free();
