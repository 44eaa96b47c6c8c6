// The platform services' window, priority and clipboard built-ins, which the miscellaneous family
// registers under their names.
#pragma once
#include <cstdint>

#include "script/function_table.h"

// window_handle: the main window as a pointer value (null before it exists).
void F_WindowHandle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// window_device: the graphics device as a pointer value.
void F_WindowDevice(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// set_program_priority(level): the level's real rounded to the nearest whole number.
void F_SetProgramPriority(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// set_application_title(text): other kinds are ignored.
void F_SetApplicationTitle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// clipboard_has_text: 1 or 0.
void F_ClipboardHasText(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// clipboard_set_text(text): a string with a text; the empty text only empties the clipboard.
void F_ClipboardSetText(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// clipboard_get_text: the text, or a string whose record holds no text when there is none.
void F_ClipboardGetText(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
