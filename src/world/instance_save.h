// The instance record of a saved game (63 four-byte fields, then the instance's variables).
#pragma once

class CInstance;
class IByteSink;
class IByteSource;

void Instance_Serialise(CInstance* self, IByteSink* sink);
// False when the record is damaged; the instance is then left as it was.
bool Instance_Deserialise(CInstance* self, IByteSource* source, bool addToObjectList);
