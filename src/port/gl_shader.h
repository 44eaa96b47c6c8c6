// Game shader programs on the device: the two compiled stages linked into one program, with each
// stage's constant block held as bytes that are sent before the next draw. While a program is set,
// draws run it in place of the fixed-function programs.
#pragma once
#include <cstdint>

struct GLDevice;
struct GLShader;

// Links the two GLSL stages. The blocks are the stages' constant block sizes in bytes. Null with the
// driver's message in *error (a text owned by the device layer, valid until the next call) when the
// stages do not compile or link.
GLShader* GLDevice_CreateShader(GLDevice* device, const char* vertexGlsl, const char* fragmentGlsl,
                                uint32_t vertexBlockBytes, uint32_t fragmentBlockBytes, const char** error);
// Unsets the program first when it is the device's current one.
void GLShader_Release(GLShader* shader);
// Null: back to fixed-function drawing.
void GLDevice_SetShader(GLDevice* device, GLShader* shader);
GLShader* GLDevice_GetShader(GLDevice* device);
// Copies bytes into a stage's constant block at an offset; whatever falls outside the block is
// dropped. Returns the bytes written.
uint32_t GLShader_WriteConstants(GLShader* shader, bool vertex, uint32_t offset, const void* data, uint32_t bytes);
// Reads back a stage's constant block bytes (tests).
uint32_t GLShader_ReadConstants(const GLShader* shader, bool vertex, uint32_t offset, void* out, uint32_t bytes);
uint32_t GLShader_BlockBytes(const GLShader* shader, bool vertex);
