// Saved games: a u32 length, that many bytes of a data file to load, then the saved stream read against
// the loaded game.
#include <cstring>

#include "data/buffer.h"
#include "fuzz_target.h"
#include "shell/save_game.h"

CL_FUZZ_TARGET(savegame) {
    if (size < 4) return 0;
    uint32_t gameLength;
    memcpy(&gameLength, data, 4);
    if (gameLength > size - 4) return 0;
    if (Fuzz_LoadGame(data + 4, gameLength)) {
        const uint8_t* save = data + 4 + gameLength;
        const int32_t saveLength = static_cast<int32_t>(size - 4 - gameLength);
        Buffer_Standard buffer(0, buffer_grow, 1);
        buffer.LoadFromMemory(save, saveLength, 0, saveLength, 0);
        buffer.Seek(0, 0);
        Game_ReadStream(&buffer);
    }
    Fuzz_ForgetGame();
    return 0;
}
