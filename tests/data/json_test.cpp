// JSON: the printed form byte for byte, the decoder's mapping onto maps and lists, round trips, and
// the whole test_parsing corpus through json_decode.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "data/builtins_file.h"
#include "data/ds_fixtures.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_services.h"
#include "data/json.h"
#include "support/game_folders.h"
#include "support/test_support.h"

using namespace dstest;

namespace {

class Json : public DsTest {
protected:
    static std::string Encode(int32_t id) { return Take(Json_EncodeMap(id)); }
    static CDS_Map* Map(int32_t id) { return DsMap_FromIndex(id); }
    static void Put(int32_t map, const Val& key, const Val& value) { Map(map)->Add(&key.v, &value.v); }
    static double Decode(const Val& argument) {
        Val result = R(0);
        RValue arg = argument.v;
        F_JsonDecode(result.v, nullptr, nullptr, 1, &arg);
        return result.v.val.real;
    }
    static std::string EncodeBuiltin(const Val& argument) {
        Val result = R(0);
        RValue arg = argument.v;
        F_JsonEncode(result.v, nullptr, nullptr, 1, &arg);
        const char* t = RValue_GetCString(&result.v);
        return t ? t : "";
    }
    static const RValue* Find(int32_t map, const char* key) {
        Val k = S(key);
        SDsMapEntry* entry = Map(map)->Find(&k.v);
        return entry ? &entry->value : nullptr;
    }
};

TEST_F(Json, PrintedFormByteForByte) {
    const int32_t empty = DsMap_Create();
    EXPECT_EQ(Encode(empty), "{ }");

    const int32_t list = DsList_Create();
    const int32_t emptyList = DsList_Create();
    const Val one = R(1), x = S("x");
    DsList_FromIndex(list)->Add(&one.v);
    DsList_FromIndex(list)->Add(&x.v);
    struct Case {
        Val value;
        const char* printed;
    };
    const Case cases[] = {
        {Marked(list, kDsMarkList), "[ 1.000000, \"x\" ]"},
        {Marked(emptyList, kDsMarkList), "[ ]"},
        {R(list), "0.000000"},
        {R(-2.5), "-2.500000"},
        {I64(5), "null"},
        {I32(5), "null"},
        {B(true), "null"},
        {U(), "{ }"},
        {S("\b\t\n\r\"/\\\x01\x1f\xc3\xa9"), "\"\\b\\t\\n\\r\\\"\\/\\\\\\u0001\\u001f\xc3\xa9\""},
        {Marked(-1, kDsMarkMap), "null"},
        {Marked(999, kDsMarkList), "null"},
        {Marked(77777, kDsMarkMap), "null"},
        {R(NAN), "null"},
        {R(-INFINITY), "null"},
        {Array({R(1), S("a")}), "[ 1.000000, \"a\" ]"},
        {P(reinterpret_cast<void*>(uintptr_t(0xABCDEF12))), "\"00000000ABCDEF12\""},
    };
    for (const Case& c : cases) {
        const int32_t m = DsMap_Create();
        Put(m, S("k"), c.value);
        EXPECT_EQ(Encode(m), std::string("{ \"k\": ") + c.printed + " }") << c.printed;
        EXPECT_EQ(EncodeBuiltin(R(m)), Encode(m));
    }
    const int32_t keys = DsMap_Create();
    Put(keys, R(3.7), S("three"));
    EXPECT_EQ(Encode(keys), "{ \"3\": \"three\" }");
    const int32_t two = DsMap_Create();
    Put(two, S("a"), R(1));
    Put(two, S("b"), R(2));
    const std::string both = Encode(two);
    EXPECT_TRUE(both == "{ \"a\": 1.000000, \"b\": 2.000000 }" || both == "{ \"b\": 2.000000, \"a\": 1.000000 }")
        << both;
    for (double bad : {-1.0, 5000.0, double(two) + 100})
        EXPECT_EQ(EncodeBuiltin(R(bad)), "") << bad;
}

TEST_F(Json, NamesNumbersAndCycles) {
    // A real key and a string key with the same name: the one iterated last wins and prints alone.
    const int32_t m = DsMap_Create();
    Put(m, R(1), S("real key"));
    Put(m, S("1"), S("string key"));
    std::string lastValue;
    CDS_MapIterator it(Map(m));
    while (SDsMapEntry* entry = it.Next()) lastValue = RValue_GetCString(&entry->value);
    EXPECT_EQ(Encode(m), "{ \"1\": \"" + lastValue + "\" }");

    // Numbers print whole, in the "C" locale whatever the user's.
    cltest::ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
    const int32_t n = DsMap_Create();
    Put(n, S("big"), R(1e300));
    const std::string text = Encode(n);
    const std::string prefix = "{ \"big\": 1000000000000000052504760";
    ASSERT_EQ(text.substr(0, prefix.size()), prefix);
    EXPECT_EQ(text.size(), std::string("{ \"big\": ").size() + 301 + 7 + 2) << text;
    const int32_t h = DsMap_Create();
    Put(h, S("half"), R(-1.5));
    EXPECT_EQ(Encode(h), "{ \"half\": -1.500000 }");

    // A map that holds itself, and two lists that hold each other, end.
    const int32_t self = DsMap_Create();
    Put(self, S("me"), Marked(self, kDsMarkMap));
    EXPECT_EQ(Encode(self), "{ \"me\": null }");
    const int32_t a = DsList_Create(), b = DsList_Create();
    const Val toB = Marked(b, kDsMarkList), toA = Marked(a, kDsMarkList);
    DsList_FromIndex(a)->Add(&toB.v);
    DsList_FromIndex(b)->Add(&toA.v);
    const int32_t top = DsMap_Create();
    Put(top, S("a"), Marked(a, kDsMarkList));
    EXPECT_EQ(Encode(top), "{ \"a\": [ [ null ] ] }");
    // Detach the loop before the pools are emptied.
    DsList_FromIndex(b)->Clear();
}

TEST_F(Json, DecodeMapsEveryShape) {
    struct Case {
        Val argument;
        const char* key;
        std::string shown;
    };
    const Case cases[] = {
        {S("plain words"), "default", "\"plain words\""},
        {R(12.5), "default", "\"12.50\""},
        {S("  {\"t\": true, \"n\": null}  "), "t", "1"},
        {S("{\"big\": 1099511627776, \"neg\": -7, \"d\": 0.25, \"s\": \"\\u00e9\\n\"}"), "big", "1099511627776"},
    };
    for (const Case& c : cases) {
        const double id = Decode(c.argument);
        ASSERT_GE(id, 0) << c.shown;
        const RValue* v = Find(int32_t(id), c.key);
        ASSERT_TRUE(v) << c.shown;
        EXPECT_EQ(Show(v), c.shown);
    }
    const int32_t last = int32_t(Decode(cases[3].argument));
    EXPECT_EQ(Show(Find(last, "neg")), "-7");
    EXPECT_EQ(Show(Find(last, "s")), "\"\xc3\xa9\n\"");
    const int32_t nulls = int32_t(Decode(S("{\"t\": true, \"n\": null}")));
    EXPECT_EQ(Map(nulls)->Size(), 1) << "a null member is skipped";

    const int32_t array = int32_t(Decode(S(" [1, null, {\"k\": [2]}] ")));
    const RValue* d = Find(array, "default");
    ASSERT_TRUE(d && (d->kind & kDsMarkList));
    CDS_List* list = DsList_FromIndex(int32_t(d->val.real));
    ASSERT_TRUE(list && list->Size() == 3);
    EXPECT_EQ(Show(list->GetItem(0)), "1");
    EXPECT_EQ(Show(list->GetItem(1)), "0") << "a null element is the real 0";
    ASSERT_TRUE(list->GetItem(2)->kind & kDsMarkMap);
    // Nested containers take their slots before the one that holds them.
    EXPECT_LT(int32_t(list->GetItem(2)->val.real), Decode(S("{}")));

    EXPECT_EQ(Decode(S("{\"a\": \"unterminated}")), -1);
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    EXPECT_EQ(Decode(S(deep.c_str())), -1) << "deeper than the limit";
}

TEST_F(Json, RoundTripsOfNestedListsAndMaps) {
    const char* texts[] = {
        "{ \"a\": [ 1.000000, [ 2.000000, { \"b\": \"c\" } ], [ ], \"q\\\"\\/\", { \"m\": { \"x\": { } } } ] }",
        "{ \"default\": [ [ [ [ 0.500000 ] ] ] ] }",
        "{ }",
    };
    for (const char* text : texts) {
        const int32_t id = Json_MapFromText(text, -1);
        ASSERT_GE(id, 0) << text;
        EXPECT_EQ(Encode(id), text);
    }
    // Into an existing map: members are added, a present key keeps its value, and the container
    // made for the refused member does not stay behind.
    const int32_t into = DsMap_Create();
    Put(into, S("keep"), R(1));
    int32_t before = 0;
    DsList_GetPool(&before);
    EXPECT_EQ(Json_MapFromText("{\"keep\": [1, 2], \"new\": 2}", into), -1);
    EXPECT_EQ(Show(Find(into, "keep")), "1");
    EXPECT_EQ(Show(Find(into, "new")), "2");
    EXPECT_EQ(DsList_FromIndex(before), nullptr);

    char* variable = KXStrDup("old");
    Json_MapToText(into, &variable);
    EXPECT_EQ(variable, Encode(into));
    Json_MapToText(-5, &variable);
    EXPECT_EQ(variable, Encode(into));
    CL_FREE(variable);
}

// Every text of the corpus: a map or -1, never a crash; texts a parser must accept that are objects
// or arrays give a map; and whatever decodes prints, decodes and prints again to the same text.
TEST_F(Json, TestSuiteCorpus) {
    const std::filesystem::path folder = std::filesystem::path(CL_FIXTURES_DIR) / "json-test-suite" / "test_parsing";
    int files = 0, maps = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string bytes = cltest::ReadFile(entry.path().string());
        files++;
        const double id = Decode(S(bytes.c_str()));
        ASSERT_TRUE(id == -1 || DsMap_FromIndex(int32_t(id))) << name;
        size_t first = bytes.find_first_not_of(" \t\r\n");
        const bool container = first != std::string::npos && (bytes[first] == '{' || bytes[first] == '[') &&
                               bytes.find('\0') == std::string::npos;
        if (name[0] == 'y' && container) {
            EXPECT_GE(id, 0) << name;
        }
        if (id < 0) continue;
        maps++;
        // What prints decodes again; the third print equals the second (the first may differ where a
        // number JSON cannot hold printed as null, which then reads back as 0 in a list).
        std::string printed[3];
        printed[0] = Encode(int32_t(id));
        for (int pass = 1; pass < 3; pass++) {
            const int32_t again = Json_MapFromText(printed[pass - 1].c_str(), -1);
            ASSERT_GE(again, 0) << name << ": " << printed[pass - 1];
            printed[pass] = Encode(again);
        }
        EXPECT_EQ(printed[2], printed[1]) << name;
        if (printed[0].find("null") == std::string::npos) {
            EXPECT_EQ(printed[1], printed[0]) << name;
        }
        Data_ResetState();
    }
    EXPECT_GT(files, 300);
    EXPECT_GT(maps, 150);
}

}  // namespace
