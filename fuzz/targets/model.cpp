// 3-D model text files: loaded from the save area into a model, drawn headless (the commands replay into
// a recording; no device draws it), written as text again and read back, which must give the same
// commands.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "graphics/d3d_model.h"

CL_FUZZ_TARGET(model) {
    Fuzz_UseFolders();
    Fuzz_WriteSaveFile("fuzz.mdl", data, size);
    const int32_t model = Model_Create();
    if (Model_Load(model, "fuzz.mdl") == ModelLoadResult::kLoaded) {
        Model_Draw(model, 1, 2, 3, -1);
        const C3DModel& loaded = *Model_Get(model);
        const std::string text = Model_ToText(loaded);
        std::vector<ModelCommand> again;
        // What the runtime writes it must read: the same count and types, integers exactly.
        if (!Model_ParseText(text.data(), text.size(), again) || again.size() != loaded.commands.size()) abort();
        for (size_t i = 0; i < again.size(); ++i) {
            if (again[i].type != loaded.commands[i].type) abort();
            for (int32_t k = 0; k < kModelValueCount; ++k) {
                if (ModelCommand_IsInteger(again[i].type, k) && again[i].value[k].i != loaded.commands[i].value[k].i)
                    abort();
            }
        }
    }
    Model_FreeAll();
    return 0;
}
