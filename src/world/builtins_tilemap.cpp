// The tile word built-ins of the layer family. They touch no room: a word is read as a signed 32-bit
// integer and every word they make is returned as that integer, as a real.
#include <string>

#include "script/runtime_error.h"
#include "world/builtins_tile.h"
#include "world/tilemap.h"

namespace {

constexpr uint32_t kKeepOutsideIndex = 0xFFF0000Fu;

// The common frame: result -1; the argument count and kinds checked against the report name
// ("tilemap_" before the registered name), reported without stopping the script.
bool Checked(RValue& result, int32_t argc, const RValue* args, const char* name, int32_t count, uint32_t kind) {
    Result_Real(result, -1.0);
    if (argc != count) {
        Code_ShowError((std::string("tilemap_") + name + "() - wrong number of arguments").c_str(), false);
        return false;
    }
    for (int32_t i = 0; i < argc; ++i) {
        if (RValue_Kind(Arg_Value(argc, args, i)) != kind) {
            Code_ShowError((std::string("tilemap_") + name + "() - parameter wrong type").c_str(), false);
            return false;
        }
    }
    return true;
}

uint32_t Word(int32_t argc, const RValue* args) { return static_cast<uint32_t>(Arg_Int32(argc, args, 0)); }
void ResultWord(RValue& result, uint32_t word) { Result_Real(result, static_cast<int32_t>(word)); }

void SetBit(RValue& result, int32_t argc, RValue* args, const char* name, uint32_t bit) {
    if (!Checked(result, argc, args, name, 2, VALUE_REAL)) return;
    const uint32_t word = Word(argc, args);
    ResultWord(result, Arg_Real(argc, args, 1) > 0.5 ? word | bit : word & ~bit);
}

void GetBit(RValue& result, int32_t argc, RValue* args, const char* name, uint32_t bit) {
    // Only 64-bit integers: the words these built-ins read back come from typed sources.
    if (!Checked(result, argc, args, name, 1, VALUE_INT64)) return;
    Result_Real(result, (static_cast<uint64_t>(Arg_Value(argc, args, 0)->val.int64) & bit) ? 1.0 : 0.0);
}

}  // namespace

CL_BUILTIN(F_TileEmpty) {
    if (Checked(result, argc, args, "tile_empty", 1, VALUE_REAL)) ResultWord(result, Word(argc, args) & kKeepOutsideIndex);
}

CL_BUILTIN(F_TileIndex) {
    if (!Checked(result, argc, args, "tile_index", 2, VALUE_REAL)) return;
    // The index is not masked: one above 65535 or below 0 reaches bits 20 and up.
    const auto index = static_cast<uint32_t>(Arg_Int32(argc, args, 1));
    ResultWord(result, (Word(argc, args) & kKeepOutsideIndex) | (index << kTileIndexShift));
}

CL_BUILTIN(F_TileFlip) { SetBit(result, argc, args, "tile_flip", kTileFlipBit); }
CL_BUILTIN(F_TileMirror) { SetBit(result, argc, args, "tile_mirror", kTileMirrorBit); }
// A real like its two siblings, so the three can be chained alike.
CL_BUILTIN(F_TileRotate) { SetBit(result, argc, args, "tile_rotate", kTileRotateBit); }

CL_BUILTIN(F_TileGetEmpty) {
    if (Checked(result, argc, args, "tile_get_empty", 1, VALUE_REAL))
        Result_Real(result, TileWord_Index(Word(argc, args)) == 0 ? 1.0 : 0.0);
}

CL_BUILTIN(F_TileGetIndex) {
    if (Checked(result, argc, args, "tile_get_index", 1, VALUE_REAL)) Result_Real(result, TileWord_Index(Word(argc, args)));
}

CL_BUILTIN(F_TileGetFlip) { GetBit(result, argc, args, "tile_get_flip", kTileFlipBit); }
CL_BUILTIN(F_TileGetMirror) { GetBit(result, argc, args, "tile_get_mirror", kTileMirrorBit); }
CL_BUILTIN(F_TileGetRotate) { GetBit(result, argc, args, "tile_get_rotate", kTileRotateBit); }

