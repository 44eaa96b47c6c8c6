// CRC-32, MD5, SHA-1 and base64.
#pragma once
#include <cstddef>
#include <cstdint>

// CRC-32 with the reflected polynomial 0xEDB88320, start value 0xFFFFFFFF and no final inversion
// (the complement of the usual CRC-32). Names and keys are hashed and stored as these values.
void CRC32_InitTable();
uint32_t CRC32_String(const char* text);
uint32_t CRC32_Buffer(const void* data, size_t length);
uint32_t CRC32_String(const char* text, uint32_t running);
uint32_t CRC32_Buffer(const void* data, size_t length, uint32_t running);
