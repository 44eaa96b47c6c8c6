// Starting other programs with an argument list, never through a shell.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// Starts the program with the arguments text split into words (Process_SplitArguments), in the folder (null
// or empty: the current one). A bare name is looked for in the current folder, then on PATH. With wait set,
// returns only after the program has ended, pumping the window messages every 50 ms meanwhile. False when
// the program is null or empty or cannot be started.
bool Process_Execute(const char* program, const char* arguments, const char* folder, bool wait);

// The words of an arguments text as programs written for Windows split their command line: blanks and
// control characters separate words outside double quotes; a double quote toggles quoting and is removed;
// a quoted empty text ("") is an empty word. Null gives no words.
std::vector<std::string> Process_SplitArguments(const char* text);

// Starts a program (searched on PATH when the name holds no '/') with the whole argument list, argv[0]
// included, in the folder (null or empty: the current one). Only standard input, output and error are
// inherited (standard output replaced by outputFd when that is not -1); signal dispositions and the signal
// mask start at their defaults. Returns the pid, or -1.
pid_t Process_Spawn(const char* program, const std::vector<std::string>& argv, const char* folder, int outputFd = -1);
// Reaps a started program in the background once it ends, so it never lingers as a zombie.
void Process_Detach(pid_t pid);
