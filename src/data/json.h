// JSON text to ds maps and lists and back. Parsing goes through json-c; printing is our own, so
// numbers always print in the "C" locale at full length and the printed form is fixed:
//   object  "{ \"k\": v, \"k2\": v2 }"  (empty: "{ }")      array  "[ 1.000000, 2.000000 ]"  (empty: "[ ]")
//   real    "%f" (six decimals); NaN and infinities, which JSON cannot hold, print as null
//   pointer a string of 16 upper-case hexadecimal digits
// Nested containers are followed through the entry marks; a mark naming no live container, and a
// container already being printed further up (a cycle), print as null.
#pragma once
#include <cstdint>

// Maximum nesting of the JSON texts that other readers accept; the ds conversions below parse with the
// library's default limit.
constexpr int32_t kJsonMaxDepth = 512;

// The printed form of the map with that id as a new memory-manager text, or null when the id names
// no live map.
char* Json_EncodeMap(int32_t index);

// Maps made for nested objects have as many buckets as their members need (16 to the default); the
// map handed back has the default count.
//
// json_decode of a text: anything but an object is wrapped as the single key "default" (an array as a
// list, anything else as a string). The id of a new map, or -1.
int32_t Json_Decode(const char* text);

// Parses the text without wrapping. With index < 0 a new map is made and its id returned; otherwise
// the object's members are added to the live map at that index and the result is -1. -1 on failure.
int32_t Json_MapFromText(const char* text, int32_t index);

// Replaces the variable's memory-manager text by the printed form of the map; nothing changes when
// the id names no live map.
void Json_MapToText(int32_t index, char** text);
