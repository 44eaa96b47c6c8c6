/*
 * Works out where a page entry lies on its texture as fractions of the texture's size, and packs
 * reals into a script array. The two functions share no state: a caller can pass the four values
 * of the first to the second.
 */
#include "assets/texture_uvs.h"

#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "platform/memory.h"
#include "script/array.h"
#include "script/builtin.h"
#include "script/value_convert.h"

bool PageEntry_UVs(const TPageEntry* entry, double uvs[4]) {
    const GRTexture* page = entry ? Texture_GetHandle(entry->texture) : nullptr;
    // uvs is left unwritten here, so the caller must fill it itself.
    if (!page) return false;
    const float invW = 1.0f / static_cast<float>(GRTexture_Width(page));
    const float invH = 1.0f / static_cast<float>(GRTexture_Height(page));
    uvs[0] = static_cast<double>(entry->sourceX * invW);
    uvs[1] = static_cast<double>(entry->sourceY * invH);
    // With sourceX 64, targetWidth 32 and a texture 256 wide, left is 0.25 and right 0.375.
    uvs[2] = static_cast<double>(static_cast<float>(entry->sourceX + entry->targetWidth) * invW);
    uvs[3] = static_cast<double>(static_cast<float>(entry->sourceY + entry->targetHeight) * invH);
    return true;
}

void Result_RealArray(RValue& result, const double* values, int32_t count) {
    Result_Release(result);
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    result.val.array = Array_Create(&result);
    if (count <= 0) {
        // Nothing to give is still an array: one row with no elements.
        RValueArray* record = result.val.array;
        record->rows = static_cast<RValueArrayRow*>(CL_CALLOC(sizeof(RValueArrayRow)));
        record->rowCount = 1;
        return;
    }
    RValue* last = Array_GetElementForWrite(&result, count - 1);
    // Relies on the row's elements lying side by side: with count 4, the first is last - 3.
    RValue* first = last - (count - 1);
    for (int32_t i = 0; i < count; ++i) RValue_InitReal(&first[i], values[i]);
}
