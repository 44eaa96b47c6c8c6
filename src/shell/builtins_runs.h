// The built-in rows whose routines live in the shell: the command-line rows of the "File.." family, the
// interaction and gamepad families; and the collection of every module's runs for the start-up.
#pragma once
#include <span>
#include <vector>

#include "script/builtin.h"

std::span<const BuiltinRun> Shell_BuiltinRuns();

// The runs of every module, in module order (script, data, graphics, skeleton, assets, world, net,
// services, shell); Builtin_RegisterRuns puts them in family and position order.
std::vector<const BuiltinRun*> Shell_CollectBuiltinRuns();
