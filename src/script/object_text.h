// The text of a script object inside a value's text, supplied by the object layer.
#pragma once

struct TextBuffer;
class KXObjectBase;

// Appends the text of a non-null object: nothing when ValueText_Visit finds the object already visited
// in the running conversion; otherwise its callable "toString" property is called with the object as
// this and no arguments, and a string result is appended.
void ObjectText_Append(TextBuffer* buffer, KXObjectBase* object);
