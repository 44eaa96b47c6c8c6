// The load-time checks of compiled code (bytes of bytecode per second), and the argument helpers that
// every built-in call goes through.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "data/game_file.h"
#include "data/slots.h"
#include "platform/memory.h"
#include "script/argument_helpers.h"
#include "script/bytecode.h"
#include "script/function_table.h"
#include "script/value.h"
#include "data/chunk_code.h"
#include "shell/datafile.h"
#include "shell/modules.h"
#include "shell/shell_state.h"

namespace {

// Words go through VM_WriteU32, so the image has the byte order that VM_ReadU32 reads back.
void Put(std::vector<uint8_t>& out, uint32_t word) {
    uint8_t bytes[4];
    VM_WriteU32(bytes, word);
    out.insert(out.end(), bytes, bytes + 4);
}

// A FORM image with a version-16 header and a CODE chunk of `codes` blocks of about `blockBytes` each,
// made of a loop of constant pushes, arithmetic, comparisons and branches.
std::vector<uint8_t> SyntheticGame(int codes, int blockBytes) {
    std::vector<uint8_t> body;
    Put(body, static_cast<uint32_t>(codes));
    // The count word is followed by one pointer per code. The pointers stay zero until the chunk's
    // place in the image is known.
    body.resize(4 + 4 * static_cast<size_t>(codes));
    std::vector<uint32_t> blockStarts, lengths;
    for (int c = 0; c < codes; ++c) {
        size_t start = body.size();
        // One pass adds ten words, 40 bytes, and the size is tested only between passes, so a
        // block runs a little over. For 1024 bytes that is 26 passes, 1040 bytes, and 4 more for
        // the exit.
        while (static_cast<int>(body.size() - start) < blockBytes) {
            uint32_t top = static_cast<uint32_t>(body.size() - start);
            Put(body, 0xC0000000u);  // push.d
            // The two words after a push.d are its double, low word first: 0 and 0x3FF00000 make
            // 1.0, and 0 and 0x40000000 further down make 2.0.
            Put(body, 0);
            Put(body, 0x3FF00000u);
            Put(body, 0x84020005u);  // push.i 5
            Put(body, 0x0C020000u);  // add.i.d
            Put(body, 0xC0000000u);
            Put(body, 0);
            Put(body, 0x40000000u);
            Put(body, 0x15000500u);  // set.d.d ge
            uint32_t here = static_cast<uint32_t>(body.size() - start);
            // The branch distance is counted in words from the branch itself and kept in the low
            // 23 bits. The branch is the tenth word of its pass, so top - here is -36 bytes, or -9
            // words, stored as 0x7FFFF7.
            Put(body, 0xB7000000u | ((static_cast<uint32_t>(static_cast<int32_t>(top - here) / 4)) & 0x7FFFFFu));  // bt top
        }
        Put(body, 0x9D020000u);  // exit.i
        blockStarts.push_back(static_cast<uint32_t>(start));
        lengths.push_back(static_cast<uint32_t>(body.size() - start));
    }
    // Entries after the blocks; the file offsets are fixed once the chunk's place is known.
    std::vector<uint32_t> entryStarts;
    for (int c = 0; c < codes; ++c) {
        entryStarts.push_back(static_cast<uint32_t>(body.size()));
        // An entry is five words. Only the second (length) and the fourth (place of the block) are
        // filled in below; the others stay zero.
        for (int i = 0; i < 5; ++i) Put(body, 0);
    }

    std::vector<uint8_t> image = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'G', 'E', 'N', '8'};
    Put(image, 132);
    std::vector<uint8_t> header(132, 0);
    header[1] = 16;
    image.insert(image.end(), header.begin(), header.end());
    image.insert(image.end(), {'C', 'O', 'D', 'E'});
    Put(image, static_cast<uint32_t>(body.size()));
    uint32_t bodyAt = static_cast<uint32_t>(image.size());
    for (int c = 0; c < codes; ++c) {
        uint32_t entry = bodyAt + entryStarts[static_cast<size_t>(c)];
        // The pointer table holds offsets from the start of the image, not from the start of the
        // chunk.
        VM_WriteU32(body.data() + 4 + 4 * c, entry);
        uint8_t* e = body.data() + entryStarts[static_cast<size_t>(c)];
        VM_WriteU32(e + 4, lengths[static_cast<size_t>(c)]);
        // The place of the block is relative to this very word. Blocks come before the entries, so
        // the difference is negative and wraps: with one block of 1044 bytes, the block starts at
        // 8 and its entry at 1052, which gives 8 - 1064 = -1056.
        VM_WriteU32(e + 12, bodyAt + blockStarts[static_cast<size_t>(c)] - (entry + 12));
    }
    image.insert(image.end(), body.begin(), body.end());
    // The FORM length leaves out the eight bytes of the tag and of the length word itself.
    VM_WriteU32(image.data() + 4, static_cast<uint32_t>(image.size() - 8));
    return image;
}

void BM_CodeChunkChecks(benchmark::State& state) {
    std::vector<uint8_t> game = SyntheticGame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The image is handed over in a CL_ALLOC block instead of the vector's memory, and the
    // benchmark lets go of it only through GameFile_Free, after the last round.
    uint8_t* image = static_cast<uint8_t*>(CL_ALLOC(game.size()));
    memcpy(image, game.data(), game.size());
    g_DataSlots.imageForgotten = Modules_ForgetImage;
    GameFile_SetImage(image, static_cast<uint32_t>(game.size()));
    g_Shell.datafile.generalInfo.version = 16;
    // FORM and its length, GEN8 and its length, the header, then CODE and its length: the chunk
    // body starts at 156, and its length is the word just before it.
    const uint32_t bodyAt = 8 + 8 + 132 + 8;
    const uint32_t bodyLength = VM_ReadU32(image + bodyAt - 4);
    int64_t codeBytes = 0;
    for (auto _ : state) {
        CodeChunk_Reset();
        if (!CodeChunk_Read(image + bodyAt, bodyLength)) state.SkipWithError(GameFile_LoadErrorText());
        codeBytes += static_cast<int64_t>(game.size());
    }
    state.SetBytesProcessed(codeBytes);
    GameFile_Free();
}
// Three shapes: about 1 MB in 1000 blocks, 10 MB in 20000 small blocks, and 5 MB in 20 large ones,
// so costs per block and costs per byte can be told apart.
BENCHMARK(BM_CodeChunkChecks)->Args({1000, 1024})->Args({20000, 512})->Args({20, 256 * 1024})->Unit(benchmark::kMillisecond);

void BM_KXGetInt32(benchmark::State& state) {
    std::vector<RValue> args(1024);
    for (size_t i = 0; i < args.size(); ++i) {
        RValue_SetUndefined(&args[i]);
        // The values run from -300.25 to 1234.25 and none is whole, so every conversion to an
        // integer has a fraction to deal with, on both sides of zero.
        RValue_InitReal(&args[i], static_cast<double>(i) * 1.5 - 300.25);
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t i = 0; i < 1024; ++i) sum += KXGetInt32(args.data(), i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_KXGetInt32);

void BM_KXGetReal(benchmark::State& state) {
    std::vector<RValue> args(1024);
    for (size_t i = 0; i < args.size(); ++i) {
        RValue_SetUndefined(&args[i]);
        // Odd places hold reals and even ones 32-bit integers, so the helper meets both kinds in
        // turn.
        if (i % 2) RValue_InitReal(&args[i], static_cast<double>(i));
        else RValue_InitInt32(&args[i], static_cast<int32_t>(i));
    }
    for (auto _ : state) {
        double sum = 0;
        for (int32_t i = 0; i < 1024; ++i) sum += KXGetReal(args.data(), i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_KXGetReal);

}  // namespace
