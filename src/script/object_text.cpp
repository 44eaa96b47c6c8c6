// Object text (provisional: no object layer yet, so no object has a "toString" to call).
#include "script/object_text.h"

void ObjectText_Append(TextBuffer*, KXObjectBase*) {}
