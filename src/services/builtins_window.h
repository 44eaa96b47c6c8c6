// The platform services' window, priority and clipboard built-ins, which the miscellaneous family
// registers under their names.
#pragma once
#include "script/builtin.h"

// window_handle: the main window as a pointer value (null before it exists).
CL_BUILTIN(F_WindowHandle);
// window_device: the graphics device as a pointer value.
CL_BUILTIN(F_WindowDevice);
// set_program_priority(level): the level's real rounded to the nearest whole number.
CL_BUILTIN(F_SetProgramPriority);
// set_application_title(text): other kinds are ignored.
CL_BUILTIN(F_SetApplicationTitle);
// clipboard_has_text: 1 or 0.
CL_BUILTIN(F_ClipboardHasText);
// clipboard_set_text(text): a string with a text; the empty text only empties the clipboard.
CL_BUILTIN(F_ClipboardSetText);
// clipboard_get_text: the text, or a string whose record holds no text when there is none.
CL_BUILTIN(F_ClipboardGetText);
