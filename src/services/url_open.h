// Opening web pages, mail links and the game's own files with the desktop's preferred program.
#pragma once
#include <span>
#include <string>

#include "script/builtin.h"

// Makes every run of slashes or backslashes one '/', except the two slashes right after a ':'
// ("http:\\a//b" gives "http://a/b").
std::string OpenUrl_NormaliseSlashes(const char* url);

// Hands the address to the desktop's opener: 0 when it started, 1 on failure (logged, and reported as a
// non-fatal runtime error). Only http, https and mailto addresses are opened.
double OpenURL(const char* url);

CL_BUILTIN(F_UrlOpen);
CL_BUILTIN(F_UrlGetDomain);

std::span<const BuiltinEntry> UrlOpen_Rows();
