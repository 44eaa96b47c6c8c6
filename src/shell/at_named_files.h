// Files shipped flat with '@' for folder separators ("a@b@c.txt") are moved into their folders
// ("a/b/c.txt") once per process, before the first run.
//
// They are moved through folder handles inside the game folder only, never over an existing file.
#pragma once

// Moves every regular, writable, visible file of the folder whose name holds '@', making the folders
// named before each '@'. Every step stays inside the folder: a name with an empty, "." or ".." part,
// or a part that is a link, is left where it is, and so is a file whose target exists. The file named
// `keep` (the game file itself) never moves. Names are at most 2,047 bytes. The count moved.
#include <cstdint>

int32_t MoveAtNamedFiles(const char* folder, const char* keep = nullptr);
