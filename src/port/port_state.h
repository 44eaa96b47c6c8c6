// The port layer's mutable state in one record: the window caption, the process-local clipboard, the
// program that shows dialogs and the stand-in screen pointer.
// (Whether the video subsystem was started is the process's, not a run's, and stays in window.cpp.)
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>

struct PortState {
    std::mutex captionLock;  // a worker thread may show a message box with the caption
    char* caption = nullptr;  // plain heap text: nothing to destroy at exit
    std::string* localClipboard = nullptr;  // the clipboard before video starts; made on first use
    const char* dialogProgram = "zenity";     // the program that shows text, login and file dialogs
    // Where the game last put the screen pointer, on a video driver that has none to move (offscreen):
    // the pointer is read back from here once set.
    bool standInPointer = false;
    int32_t standInPointerX = 0, standInPointerY = 0;
    // A dialog of the game (a message box or the dialog program) came up: the main window's next loss of
    // the focus goes to it. Dropped after the first drain of window events once a dialog has closed.
    std::atomic<bool> dialogTakesFocus{false};  // a worker thread may show a message box
    std::atomic<bool> dialogClosed{false};
};
extern PortState g_Port;
static_assert(std::is_trivially_destructible_v<PortState>);

// Frees the caption and the local clipboard and puts every field back to its start. No other thread
// may be using the record.
void Port_ResetState();

// Closes what the process holds open in the platform's libraries: the sound device and the video
// subsystem, and with it the GL driver's display, so that their threads have ended when the process does
// (a leak check at exit that stops the threads must not race one that is still ending). Windows and GL
// devices are released first by their owners. Video starts again on the next window.
void Port_CloseDevices();
