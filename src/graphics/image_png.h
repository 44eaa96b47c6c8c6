// PNG decoding from memory into 32-bit pixels (bytes blue, green, red, alpha; rows from the top,
// no padding). One decoded image is held at a time, until PNG_FreeDecoded.
#pragma once
#include <cstdint>

// The held image and libpng's records while it is read.
struct PNGDecoder;

// Decodes into the held decoder record and returns its pixels, which stay valid until
// PNG_FreeDecoded. While an image is held, further calls return that image without decoding.
// Failure: null, width and height -1, "ReadPNG :: a PNG error occured" on the engine console.
uint8_t* PNG_DecodeFromMemory(const void* data, int32_t size, int32_t* width, int32_t* height, bool scaled);
// Frees the held image (nothing when there is none).
void PNG_FreeDecoded();
// Reads only the header and reports the size (-1 x -1 and false on failure). When an image is
// held, reports that image's size instead and frees it.
bool PNG_GetSize(const void* data, int32_t size, int32_t* width, int32_t* height, bool scaled);
// The width and height a PNG's header names, read without decoding anything (false when the data does not
// start with a PNG signature and header chunk). The size is the file's claim: it may be one no reader takes.
bool PNG_ReadHeaderSize(const void* data, int32_t size, uint32_t* width, uint32_t* height);
