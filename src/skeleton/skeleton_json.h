// The skeleton JSON reader: setup data and animations from a skeleton text, every index it gives
// checked as it is read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "skeleton/model.h"

struct SkeletonJson {
    float scale = 1;
    AttachmentLoader* attachmentLoader = nullptr;
    std::string error;  // the last failure; empty after a success
    int32_t ownsLoader = 0;
};

SkeletonJson* SkeletonJson_Create(const Atlas* atlas);
SkeletonJson* SkeletonJson_CreateWithLoader(AttachmentLoader* loader);
void SkeletonJson_Dispose(SkeletonJson* self);
// Null with the error set when the text cannot be read. An animation that fails is left out (its error
// is kept) and the rest of the data is returned.
SkeletonData* SkeletonJson_ReadSkeletonData(SkeletonJson* self, const char* text, size_t length);
SkeletonData* SkeletonJson_ReadSkeletonDataFile(SkeletonJson* self, const char* path);
