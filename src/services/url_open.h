// Opening web pages, mail links and the game's own files with the desktop's preferred program.
#pragma once
#include <span>
#include <string>

#include "platform/open_address.h"  // OpenUrl_NormaliseSlashes
#include "script/builtin.h"

CL_BUILTIN(F_UrlOpen);
CL_BUILTIN(F_UrlOpenExt);
CL_BUILTIN(F_UrlGetDomain);

std::span<const BuiltinEntry> UrlOpen_Rows();
