// Shared pieces of the in-app purchase tests: a clean purchase state and ds pools around each test, the
// store log captured, and maps read back as key -> "text" or number.
#pragma once
#include <gtest/gtest.h>

#include <charconv>
#include <map>
#include <string>

#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "platform/console.h"
#include "services/services_state.h"
#include "support/capture_console.h"
#include "../script/script_fixtures.h"
#include "../script/variables_fixtures.h"

namespace iaptest {

// A map's entries: strings as "'text'" (a string without text as "null"), numbers in shortest form.
using MapView = std::map<std::string, std::string>;

inline std::string ValueText(const RValue* value) {
    if (RValue_Kind(value) == VALUE_STRING) {
        const char* text = RValue_GetCString(value);
        return text ? "'" + std::string(text) + "'" : "null";
    }
    if (RValue_Kind(value) == VALUE_REAL) {
        char text[64];
        auto [end, error] = std::to_chars(text, text + sizeof text, value->val.real);
        return error == std::errc() ? std::string(text, end) : "?";
    }
    return "kind" + std::to_string(RValue_Kind(value));
}

inline MapView ReadMap(int32_t id) {
    MapView view;
    const CDS_Map* map = DsMap_FromIndex(id);
    if (!map) return view;
    CDS_MapIterator entries(map);
    while (const SDsMapEntry* entry = entries.Next()) {
        const char* key = RValue_GetCString(&entry->key);
        view[key ? key : "?"] = ValueText(&entry->value);
    }
    return view;
}

class IapStateTest : public scripttest::ScriptStateTest {
protected:
    void SetUp() override {
        ScriptStateTest::SetUp();
        Services_ResetState();
        Ds_FreeAll();
        saved = OutputConsole;
        OutputConsole = &log;
    }
    void TearDown() override {
        OutputConsole = saved;
        Services_ResetState();
        Ds_FreeAll();
        ScriptStateTest::TearDown();
    }
    cltest::CaptureConsole log;
    tagIConsole* saved = nullptr;
};

}  // namespace iaptest
