// The settings of "options.ini" in the game's folder: the section "Windows" (textures, vertex buffers,
// synchronisation, the sleep margin) and the section "DEFAULT" (orientations, debugging, tracing and
// the debugger's address). Values read like atoi; keys are matched case-sensitively.
#pragma once

class IniFile;

// Applies "Windows" and then "DEFAULT". A null file does nothing.
void Runner_ReadOptionsIni(const IniFile* ini);
// Applies "Windows" alone. A null file does nothing.
void Runner_ReadWindowsIni(const IniFile* ini);
