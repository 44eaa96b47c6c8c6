// Clipboard text over SDL2, with a process-local clipboard before video starts.
#include "port/clipboard.h"

#include <SDL.h>

#include "port/port_state.h"

namespace {

// Made on the first call and kept in g_Port; the reference lets Clipboard_SetText assign straight
// into it.
std::string& LocalText() {
    if (!g_Port.localClipboard) g_Port.localClipboard = new std::string();
    return *g_Port.localClipboard;
}

// Asked anew on each call, so callers move from the local string to SDL once video runs.
bool UseSdl() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

bool Clipboard_HasText() {
    if (UseSdl()) return SDL_HasClipboardText() == SDL_TRUE;
    return !LocalText().empty();
}

bool Clipboard_GetText(std::string* text) {
    text->clear();
    if (!UseSdl()) {
        *text = LocalText();
        return !text->empty();
    }
    if (SDL_HasClipboardText() != SDL_TRUE) return false;
    char* copy = SDL_GetClipboardText();
    if (copy) *text = copy;
    // SDL hands out an allocated copy that the caller must release; SDL_free accepts null.
    SDL_free(copy);
    return !text->empty();
}

void Clipboard_SetText(const char* utf8) {
    const char* text = utf8 ? utf8 : "";
    if (UseSdl()) SDL_SetClipboardText(text);
    else LocalText() = text;
}
