// Vector sprite blocks (as in sprite entries and ".kxs" files): read into a sprite, which is then freed.
#include "assets/sprite.h"
#include "fuzz_target.h"
#include "graphics/texture_table.h"

CL_FUZZ_TARGET(vector) {
    Fuzz_Start();
    {
        CSprite sprite;
        sprite.LoadVector(data, size, 0, 0);
    }
    // The sprite freed its fill and bitmap textures; the table's entries go too.
    Texture_FreeAll();
    return 0;
}
