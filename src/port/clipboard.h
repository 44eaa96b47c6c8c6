// The system clipboard's text, in place of the Windows clipboard. While SDL's video subsystem runs
// the text goes through SDL (which keeps a clipboard of its own where the driver has none); before
// that, a clipboard of this process stands in. Main thread only.
#pragma once
#include <string>

bool Clipboard_HasText();
// The clipboard's text as UTF-8; false (and empty) when it holds none.
bool Clipboard_GetText(std::string* text);
// Puts the text on the clipboard; the empty text only empties it.
void Clipboard_SetText(const char* utf8);
