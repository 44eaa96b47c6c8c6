// "hiscore.dat": the table read from its bytes, then written back.
#include "fuzz_target.h"
#include "shell/highscore.h"

CL_FUZZ_TARGET(hiscore) {
    Fuzz_Start();
    HighScore_Clear();
    if (HighScore_FromBytes(data, size)) {
        for (int32_t place = 1; place <= 10; ++place) {
            HighScore_Name(place);
            HighScore_Value(place);
        }
        HighScore_ToBytes();
    }
    return 0;
}
