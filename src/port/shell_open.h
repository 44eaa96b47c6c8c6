// Opening a web address or a document with the user's preferred program.
#pragma once

// Hands an http:// or https:// address, or an existing file or folder (relative names count from the
// folder when one is given), to the desktop's opener, without waiting for it. Anything else is refused.
// The parameters are not passed on: the opener takes only the address. True when the opener started.
bool Shell_Execute(const char* file, const char* parameters, const char* folder);

// Hands an http:, https: or mailto: address (scheme in any case) to the desktop's opener as its one
// argument, without waiting for it. Other schemes and addresses holding control characters are refused.
// True when the opener started.
bool Shell_OpenAddress(const char* address);

// The opener program (default "xdg-open"); tests point it at a harmless program. Null restores the default.
// The text must stay valid while it is in use.
void Shell_SetOpener(const char* program);
