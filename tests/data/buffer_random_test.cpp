// Random sequences of buffer operations with extreme arguments on every buffer type: nothing reads or
// writes outside the block (the sanitizer build checks), and the bookkeeping stays in range.
#include <climits>
#include <random>

#include "data/buffer_fixture.h"

using namespace buffertest;

namespace {

// The fixed seed makes a failing run repeat exactly. 200 buffers take 400 steps each, and the
// state is checked after each step, so a failure points at the operation that caused it.
TEST(BufferRandom, OperationsWithExtremeArgumentsKeepTheBookkeepingInRange) {
    std::mt19937 random(1234);
    const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -1025, -7, -1, 0, 1, 2, 3, 5, 8, 13, 64, 1023, 1024,
                                4096, INT32_MAX - 1024, INT32_MAX - 1, INT32_MAX};
    // One draw in three is an extreme; the rest lie from -20 to 59, close to the edges of buffers
    // of at most 39 bytes.
    auto pick = [&] {
        return random() % 3 == 0 ? extremes[random() % std::size(extremes)] : int32_t(random() % 80) - 20;
    };
    auto type = [&] { return int32_t(random() % 15) - 1; };
    for (int run = 0; run < 200; ++run) {
        const int32_t kind = int32_t(random() % 5);
        // Powers of two from 1 to 1024 are values that alignment rounding leaves alone.
        const int32_t alignment = int32_t(1) << (random() % 11);
        std::unique_ptr<IBuffer> b;
        if (kind == buffer_fast) {
            b = std::make_unique<Buffer_Fast>(int32_t(random() % 40), alignment);
        } else {
            b = std::make_unique<Buffer_Standard>(int32_t(random() % 40), kind, alignment);
        }
        // The partner for copies in both directions. It starts with 0 to 29 bytes, so empty
        // sources and targets come up too.
        Buffer_Standard other(int32_t(random() % 30), int32_t(random() % 3), 1);
        Val text = S("text\xc3\xa9");
        Val number = R(1e300);
        Val out;
        uint8_t scratch[64];
        for (int step = 0; step < 400; ++step) {
            const Val& value = random() % 2 ? text : number;
            switch (random() % 13) {
            case 0: b->Write(type(), &value.v); break;
            case 1: b->Read(type(), &out.v); break;
            // A grow buffer seeks within a few KiB only: a typed write far out would take gigabytes.
            case 2: b->Seek(int32_t(random() % 4), kind == buffer_grow ? pick() % 5000 : pick()); break;
            case 3: b->Peek(pick(), type(), &out.v); break;
            case 4: b->Poke(pick(), type(), &value.v); break;
            case 5: b->Resize(int32_t(random() % 50) - 5); break;
            case 6: b->Fill(pick(), pick() % 300, type(), &value.v, pick() % 16, random() % 2); break;
            case 7: b->Copy(pick(), pick(), &other, pick()); break;
            case 8: other.Copy(pick(), pick(), b.get(), pick()); break;
            // Lengths stop at 63 because scratch holds 64 bytes; the caller's block must cover
            // what is asked for.
            case 9: b->WriteBytes(scratch, 1, int32_t(random() % 64)); break;
            case 10: b->ReadBytes(scratch, 1, int32_t(random() % 64)); break;
            case 11: b->MD5(&out.v, pick(), pick() % 500); break;
            default: b->LoadFromMemory(scratch, int32_t(random() % 64), pick(), pick(), pick()); break;
            }
            ASSERT_GE(b->size, 0);
            // The limit is 65536 bytes. Grow buffers seek less than 5000 bytes at a time, so
            // passing it means that a size was miscalculated.
            ASSERT_LE(b->size, 1 << 16) << "a step grew the buffer far past what it wrote";
            ASSERT_GE(b->usedSize, 0);
            ASSERT_LE(b->usedSize, b->size);
            ASSERT_GE(b->wrapPhase, 0);
            ASSERT_LT(b->wrapPhase, b->alignment);
            // Position has no upper check, since a seek may leave it past the end.
            ASSERT_GE(b->position, 0);
            ASSERT_LE(other.usedSize, other.size);
        }
    }
}

}  // namespace
