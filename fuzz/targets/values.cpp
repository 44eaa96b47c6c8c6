// Saved values and instances: the first byte picks the saved form of one value, an instance record of a
// saved game, or a value record of the ds texts' binary form (plain or legacy).
#include <cstring>

#include "data/ds_value.h"
#include "fuzz_target.h"
#include "script/instance.h"
#include "script/value.h"
#include "script/value_convert.h"
#include "world/instance_save.h"

namespace {

class Source final : public IByteSource {
public:
    Source(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    size_t ReadBytes(void* out, size_t n) override {
        size_t left = m_size - m_at;
        if (n > left) n = left;
        if (n) memcpy(out, m_data + m_at, n);
        m_at += n;
        return n;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

}  // namespace

CL_FUZZ_TARGET(values) {
    Fuzz_Start();
    if (size < 1) return 0;
    const uint8_t* rest = data + 1;
    const size_t length = size - 1;
    switch (data[0] % 4) {
        case 0: {
            Source source(rest, length);
            RValue value;
            RValue_SetUndefined(&value);
            while (RValue_Deserialise(&value, &source)) RValue_Free(&value);
            RValue_Free(&value);
            break;
        }
        case 1: {
            Source source(rest, length);
            CInstance instance(0.0f, 0.0f, 100001, -1, false);
            Instance_Deserialise(&instance, &source, false);
            break;
        }
        default: {
            DsReader reader = DsReader::Over(rest, static_cast<int64_t>(length));
            RValue value;
            RValue_SetUndefined(&value);
            while (reader.Remaining() > 0 && Value_ReadFromStream(&value, &reader, data[0] % 4 == 3)) {
                RValue_Free(&value);
                RValue_SetUndefined(&value);
            }
            RValue_Free(&value);
            break;
        }
    }
    return 0;
}
