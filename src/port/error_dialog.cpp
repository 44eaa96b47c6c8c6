// The error dialog over SDL2 message boxes, with standard error as the fall-back.
#include "port/error_dialog.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "port/message_box.h"
#include "port/message_box_helper.h"
#include "port/stop_signals.h"

namespace {

constexpr int32_t kNotShown = -1;
constexpr int32_t kClosed = -2;  // the box was closed without a button: it comes back, as the dialog would

// As many columns as the first screen holds: the box's widest glyphs ('W', '#') take about 13 pixels in its
// usual font, its icon and frame about 100 more. Never more than the box's own width, nor fewer than 20.
size_t ColumnsForScreen() {
    constexpr int kGlyphPixels = 13, kFramePixels = 100, kFewestColumns = 20;
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(0, &screen) != 0 || screen.w <= 0) return kErrorDialogColumns;
    const int columns = (screen.w - kFramePixels) / kGlyphPixels;
    if (columns < kFewestColumns) return kFewestColumns;
    return static_cast<size_t>(columns) < kErrorDialogColumns ? static_cast<size_t>(columns) : kErrorDialogColumns;
}

int32_t ShowWithSdl(const char* text, bool ignoreAllowed, void*) {
    if (!MessageBox_DisplayAvailable()) return kNotShown;
    bool startedVideo = false;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return kNotShown;
        startedVideo = true;
    }
    SDL_MessageBoxButtonData buttons[4];
    int count = 0;
    buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kErrorDialogAbort, "Abort"};
    if (ignoreAllowed) buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kErrorDialogIgnore, "Ignore"};
    buttons[count++] = {0, kErrorDialogCopy, "Copy"};
    buttons[count++] = {0, kErrorDialogClear, "Clear"};
    const std::string wrapped = ErrorDialog_Wrap(text, ColumnsForScreen());
    SDL_MessageBoxData box = {SDL_MESSAGEBOX_ERROR, nullptr, "Code Error", wrapped.c_str(), count, buttons, nullptr};
    int pressed = kNotShown;
    if (MessageBox_ShowBound(&box, &pressed) != 0) pressed = kNotShown;
    else if (pressed < 0) pressed = kClosed;
    if (startedVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return pressed;
}

void ClipboardWithSdl(const char* text, void*) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_SetClipboardText(text);
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_SetClipboardText(text);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

ErrorDialogShowFn s_show = ShowWithSdl;
ErrorDialogClipboardFn s_clipboard = ClipboardWithSdl;
void* s_context = nullptr;

}  // namespace

std::string ErrorDialog_Wrap(const char* text, size_t columns) {
    std::string out;
    if (!text || columns == 0) return text ? text : "";
    const char* line = text;
    for (;;) {
        const char* end = strchr(line, '\n');
        if (!end) end = line + strlen(line);
        // Breaks what is left of the line while it is wider than the box.
        const char* start = line;
        for (;;) {
            size_t count = 0;
            const char* at = start;
            const char* blank = nullptr;
            while (at < end && count < columns) {
                if (*at == ' ') blank = at;
                ++at;
                while (at < end && (static_cast<unsigned char>(*at) & 0xC0) == 0x80) ++at;  // the rest of a sequence
                ++count;
            }
            if (at >= end) break;
            if (*at == ' ') blank = at;  // the width ends just before a blank
            const char* cut = blank && blank > start ? blank : at;
            out.append(start, cut);
            out += '\n';
            start = cut;
            while (start < end && *start == ' ') ++start;
        }
        out.append(start, end);
        if (*end == '\0') break;
        out += '\n';
        line = end + 1;
    }
    return out;
}

void ErrorDialog_SetBackEnd(ErrorDialogShowFn show, ErrorDialogClipboardFn clipboard, void* context) {
    s_show = show ? show : ShowWithSdl;
    s_clipboard = clipboard ? clipboard : ClipboardWithSdl;
    s_context = context;
}

int32_t ErrorDialog_Present(const char* text, bool ignoreAllowed) {
    bool haveText = text != nullptr;
    std::string kept = haveText ? text : "";
    for (;;) {
        // The runner was asked to stop: the dialog is not shown again and the game ends.
        if (PortSignals_Received()) {
            fprintf(stderr, "%s\n", haveText ? kept.c_str() : "");
            fflush(stderr);
            return 1;
        }
        int32_t pressed = s_show(haveText ? kept.c_str() : " ", ignoreAllowed, s_context);
        if (PortSignals_Received()) continue;
        switch (pressed) {
            case kErrorDialogAbort:
                return 1;
            case kErrorDialogIgnore:
                if (ignoreAllowed) return 0;
                break;
            case kErrorDialogCopy:
                if (haveText) s_clipboard(kept.c_str(), s_context);
                break;
            case kErrorDialogClear:
                haveText = false;
                kept.clear();
                break;
            case kClosed:
                break;
            default:
                fprintf(stderr, "%s\n", haveText ? kept.c_str() : "");
                fflush(stderr);
                return 0;
        }
    }
}
