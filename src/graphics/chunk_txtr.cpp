// The TPAG and TXTR chunk readers.
#include "graphics/chunk_txtr.h"

#include <vector>

#include "data/game_file.h"
#include "graphics/graphics_state.h"
#include "graphics/image_limits.h"
#include "graphics/image_png.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "platform/console.h"
#include "platform/little_endian.h"

namespace {

// The writable game image behind a body handed to a reader; null when the body is not inside it.
uint8_t* WritableImage(const uint8_t* body, uint32_t length, const uint8_t* base) {
    uint8_t* image = GameFile_Base();
    if (!image || base != image || body < image) return nullptr;
    uint64_t offset = static_cast<uint64_t>(body - image);
    if (offset + length > GameFile_Size()) return nullptr;
    return image;
}

// A page whose PNG names a size no image reader takes stays without its picture (what is drawn from it shows
// only its blend colour): the player hears which page and why, once, as the page is loaded.
void TellPageTooLarge(uint32_t page, const uint8_t* image, int32_t size) {
    uint32_t width = 0, height = 0;
    if (!image || !PNG_ReadHeaderSize(image, size, &width, &height) || Image_SizeAllowed(width, height)) return;
    if (width == 0 || height == 0) return;  // a damaged header, not a large one
    Console_Tell("Texture page %u is a PNG image of %u x %u pixels, too large to read (at most %d pixels a side and "
                 "%lld pixels in all); the page is left without its picture\n",
                 page, width, height, kImageMaxSide, static_cast<long long>(kImageMaxPixels));
}

}  // namespace

bool TPAG_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    uint8_t* image = WritableImage(body, length, base);
    if (!image) return false;
    char error[160];
    if (!TPage_Load(image, GameFile_Size(), body, length, error, sizeof error)) {
        GameFile_Damaged("%s", error);
        return false;
    }
    if (!g_Graphics.pageTextures.empty()) TPage_BindTextures(g_Graphics.pageTextures.data(), static_cast<int32_t>(g_Graphics.pageTextures.size()));
    return true;
}

bool TXTR_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    uint8_t* image = WritableImage(body, length, base);
    if (!image) return false;
    const uint64_t fileSize = GameFile_Size();
    g_Graphics.pageTextures.clear();
    if (length < 4) {
        GameFile_Damaged("the TXTR chunk is too short for its page count");
        return false;
    }
    uint32_t count = LE_ReadU32(body);
    if (count > (length - 4) / 4) {
        GameFile_Damaged("the TXTR chunk lists %u pages in %u bytes", count, length);
        return false;
    }
    // Every record is checked before the first texture is made, so a damaged chunk makes none.
    std::vector<uint8_t*> images(count, nullptr);
    std::vector<int32_t> sizes(count, 0);
    const uint64_t bodyStart = static_cast<uint64_t>(body - image);
    const uint64_t bodyEnd = bodyStart + length;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record = LE_ReadU32(body + 4 + 4 * i);
        if (record == 0) continue;  // no page here: its id is live without texture
        if (record > fileSize || fileSize - record < 8) {
            GameFile_Damaged("TXTR page %u names a record outside the file (offset %u)", i, record);
            return false;
        }
        uint32_t at = LE_ReadU32(image + record + 4);
        if (at == 0) continue;
        if (at >= fileSize) {
            GameFile_Damaged("TXTR page %u names an image outside the file (offset %u)", i, at);
            return false;
        }
        // Records give no image size: an image may run to the end of the chunk (or of the file when it
        // lies elsewhere), never past it.
        uint64_t end = (at >= bodyStart && at < bodyEnd) ? bodyEnd : fileSize;
        images[i] = image + at;
        sizes[i] = static_cast<int32_t>(end - at);
    }
    g_Graphics.pageTextures.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        TellPageTooLarge(i, images[i], sizes[i]);
        g_Graphics.pageTextures[i] = Texture_CreateFromFileData(images[i], sizes[i]);
    }
    if (TPage_Count() > 0) TPage_BindTextures(g_Graphics.pageTextures.data(), static_cast<int32_t>(count));
    return true;
}

int32_t TXTR_PageCount() { return static_cast<int32_t>(g_Graphics.pageTextures.size()); }

int32_t TXTR_PageTexture(int32_t page) {
    return page >= 0 && page < TXTR_PageCount() ? g_Graphics.pageTextures[static_cast<size_t>(page)] : -1;
}

void TextureChunks_Clear() {
    g_Graphics.pageTextures.clear();
    TPage_Clear();
}
