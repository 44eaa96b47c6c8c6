// Variable lists: id, name and value keys, bucket order, removal, copies, the free list, the debug
// dump, and the saved record (byte layout, load by name, damaged records).
#include <gtest/gtest.h>

#include "platform/platform_state.h"
#include "script/array.h"
#include "script_fixtures.h"
#include "support/test_support.h"
#include "variables_fixtures.h"

using namespace scripttest;

namespace {

class VariableLists : public ScriptStateTest {};

// Reads the integer member of each key, so the list may hold only nodes keyed by id.
std::vector<int32_t> IdsInOrder(const CVariableList& list) {
    std::vector<int32_t> ids;
    VariableListIterator it(list);
    for (VariableNode* node = it.Begin(); node; node = it.Next()) ids.push_back(node->key.val.int32);
    return ids;
}

void ListSetReal(CVariableList& list, int32_t id, double value) {
    RValue v = Real(value);
    list.SetVar(id, ARRAY_NO_INDEX, &v);
}

// A missing id also reads as real 0 with success, so a result of 0.0 does not prove that the
// variable exists; use Exists for that.
double GetReal(const CVariableList& list, int32_t id) {
    RValue out = Undefined();
    EXPECT_TRUE(list.GetVar(id, ARRAY_NO_INDEX, &out));
    EXPECT_EQ(out.kind, VALUE_REAL);
    return out.val.real;
}

// Names "alpha" (100000) and "beta" (100001) and gives them 2.5 and the text.
void FillAlphaBeta(CVariableList& list, const char* text) {
    // The names get 100000 and 100001 only if the name table is empty, and in this order.
    Code_Variable_FindOrAdd("alpha");
    Code_Variable_FindOrAdd("beta");
    ListSetReal(list, 100000, 2.5);
    RValue value = String(text);
    list.SetVar(100001, ARRAY_NO_INDEX, &value);
    // The list holds its own reference to the text, so the local one can go.
    RValue_Free(&value);
}

std::string ListSaved(const CVariableList& list) {
    MemorySink sink;
    list.Save(&sink);
    return sink.bytes;
}

}  // namespace

TEST_F(VariableLists, IdKeysReadWriteAndMissingIds) {
    CVariableList list;
    ListSetReal(list, 100003, 4.5);
    EXPECT_TRUE(list.Exists(100003));
    EXPECT_FALSE(list.Exists(100004));
    EXPECT_EQ(GetReal(list, 100003), 4.5);
    ListSetReal(list, 100003, -1.0);  // the same node
    EXPECT_EQ(list.count, 1);

    RValue element = Real(7.0);
    list.SetVar(100005, Array_PackIndex(0, 2), &element);
    RValue out = Undefined();
    EXPECT_TRUE(list.GetVar(100005, Array_PackIndex(0, 2), &out));
    EXPECT_EQ(out.val.real, 7.0);
    RValue_SetUndefined(&out);
    // The array has elements 0 to 2, so 5 is out of range. The failure flag stays set for the next
    // step, which needs it to show that a read clears it.
    EXPECT_FALSE(list.GetVar(100005, Array_PackIndex(0, 5), &out));
    EXPECT_EQ(g_Script.values.ArrayIndexError.failed, 1);

    // A missing id reads as real 0 and clears both failure flags first.
    g_Script.variables.Variable_LookupFailed = 1;
    RValue_SetUndefined(&out);
    EXPECT_TRUE(list.GetVar(100099, ARRAY_NO_INDEX, &out));
    EXPECT_EQ(out.kind, VALUE_REAL);
    EXPECT_EQ(out.val.real, 0.0);
    EXPECT_EQ(g_Script.values.ArrayIndexError.failed, 0);
    EXPECT_EQ(g_Script.variables.Variable_LookupFailed, 0);

    // With this option on, a missing id makes the read fail, and the output gets a marker number
    // instead of 0.
    g_Script.variables.uninitialisedVariableOption = true;
    RValue_SetUndefined(&out);
    EXPECT_FALSE(list.GetVar(100099, ARRAY_NO_INDEX, &out));
    EXPECT_EQ(out.val.real, 12345678.9);

    list.AddIfMissing(100003);  // present: unchanged
    list.AddIfMissing(100007);
    EXPECT_EQ(GetReal(list, 100003), -1.0);
    EXPECT_EQ(GetReal(list, 100007), 0.0);
    // The three are 100003, 100005 and 100007; reading the missing 100099 twice added no node.
    EXPECT_EQ(list.count, 3);
}

TEST_F(VariableLists, IterationIsBucketOrderNewestFirst) {
    CVariableList list;
    VariableListIterator empty(list);
    EXPECT_EQ(empty.Begin(), nullptr);

    for (int32_t id : {0, 64, 1, 128, 63}) list.AddIfMissing(id);
    // The bucket is the id modulo 64. 0, 64 and 128 share bucket 0, where a new node goes to the
    // head of the chain, hence 128, 64, 0; then come buckets 1 and 63.
    EXPECT_EQ(IdsInOrder(list), (std::vector<int32_t>{128, 64, 0, 1, 63}));

    list.Clear();
    EXPECT_EQ(list.count, 0);
    VariableListIterator cleared(list);
    EXPECT_EQ(cleared.Begin(), nullptr);
    EXPECT_EQ(cleared.Next(), nullptr);
}

TEST_F(VariableLists, RemovingInsideAChainKeepsTheRestAndSavesOnlyThem) {
    Code_Variable_FindOrAdd("a");  // 100000, bucket 32
    CVariableList list;
    int32_t ids[] = {100000, 100064, 100128};  // one bucket, chain 100128 -> 100064 -> 100000
    for (int32_t i = 0; i < 3; i++) ListSetReal(list, ids[i], i + 1.0);
    int32_t freeBefore = VariableNode_FreeCount();
    // The middle node is removed, so the node before it must be linked to the one after it, or
    // 100000 would be lost.
    list.Remove(list.Find(100064));
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(VariableNode_FreeCount(), freeBefore + 1);
    EXPECT_EQ(IdsInOrder(list), (std::vector<int32_t>{100128, 100000}));
    EXPECT_EQ(GetReal(list, 100000), 1.0);

    std::string bytes = ListSaved(list);
    int32_t count;
    memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(bytes.find("<unknown variable>"), 4u);  // 100128 has no name in the table
    // The explicit length keeps the terminator in the search text; without it any letter a would
    // match.
    EXPECT_NE(bytes.find(std::string("a\0", 2)), std::string::npos);

    ListSetReal(list, 100200, 9.0);  // takes the node from the free list
    EXPECT_EQ(VariableNode_FreeCount(), freeBefore);
}

TEST_F(VariableLists, NamesWithEqualCrcAreDistinctKeys) {
    // "plumless" and "buckeroo" share their CRC-32 (checked with Python's zlib below).
    std::string crcs = cltest::RunPython("import zlib\nprint(zlib.crc32(b'plumless') == zlib.crc32(b'buckeroo'))");
    ASSERT_EQ(crcs, "True\n");
    CVariableList list;
    VariableNode* first = VariableNode_NewByName("plumless");
    VariableNode* second = VariableNode_NewByName("buckeroo");
    // Equal hashes put both nodes in the same bucket, so only comparing the names themselves can
    // tell them apart.
    EXPECT_EQ(first->hash, second->hash);
    list.Insert(first);
    list.Insert(second);
    EXPECT_EQ(list.FindByName("plumless"), first);
    EXPECT_EQ(list.FindByName("buckeroo"), second);
    EXPECT_EQ(list.FindByName("plumles"), nullptr);
    EXPECT_EQ(first->value.kind, VALUE_REAL);
}

TEST_F(VariableLists, ValueKeysMatchByValue) {
    CVariableList list;
    RValue name = String("key");
    // A second string object with the same text, so finding the node through it proves that
    // contents are compared, not addresses.
    RValue sameText = String("key");
    RValue number = Real(3.0);
    RValue big = Int64(INT64_C(1) << 40);
    RValue payload = String("payload");
    list.Insert(VariableNode_NewByKeyValue(&name, &payload));
    list.Insert(VariableNode_NewByKey(&number));
    list.Insert(VariableNode_NewByKey(&big));
    // One reference is the local's and one the node's; clearing the list must give back the
    // second.
    EXPECT_EQ(payload.val.string->refCount, 2);

    VariableNode* byText = list.FindByValue(&sameText);
    ASSERT_NE(byText, nullptr);
    EXPECT_STREQ(RValue_GetCString(&byText->value), "payload");
    EXPECT_NE(list.FindByValue(&number), nullptr);
    EXPECT_NE(list.FindByValue(&big), nullptr);
    RValue other = Real(4.0);
    EXPECT_EQ(list.FindByValue(&other), nullptr);

    list.Clear();
    EXPECT_EQ(payload.val.string->refCount, 1);
    for (RValue* v : {&name, &sameText, &payload}) RValue_Free(v);
}

TEST_F(VariableLists, CopyHoldsItsOwnNodesSharingStrings) {
    CVariableList source, copy;
    RValue text = String("shared");
    source.SetVar(100001, ARRAY_NO_INDEX, &text);
    ListSetReal(source, 100002, 2.0);
    source.Insert(VariableNode_NewByName("prop"));
    ListSetReal(copy, 100050, 1.0);  // replaced by the copy

    copy.CopyFrom(source);
    EXPECT_EQ(copy.count, 3);
    EXPECT_FALSE(copy.Exists(100050));
    // The local value, the source node and the copied node each hold a reference, so the text is
    // shared while the nodes are not.
    EXPECT_EQ(text.val.string->refCount, 3);
    EXPECT_NE(copy.Find(100001), source.Find(100001));
    EXPECT_NE(copy.FindByName("prop"), nullptr);
    ListSetReal(copy, 100002, 5.0);
    EXPECT_EQ(GetReal(source, 100002), 2.0);
    source.Clear();
    copy.Clear();
    EXPECT_EQ(text.val.string->refCount, 1);
    RValue_Free(&text);
}

TEST_F(VariableLists, DumpPrintsNameIdAndValue) {
    CVariableList list;
    FillAlphaBeta(list, "hi");
    StringConsole console;
    list.Dump(&console);
    // Lines come in bucket order: 100000 falls in bucket 32 and 100001 in 33. Reals print with six
    // decimals and strings in quotes.
    EXPECT_EQ(console.text, "alpha(100000) = 2.500000\nbeta(100001) = \"hi\"\n");
}

// After the count, each variable is its terminated name, its kind and its payload. No id is
// written, which is what lets a load go by name. The record here is 4 + 18 + 12 = 34 bytes.
TEST_F(VariableLists, SavedRecordMatchesItsByteLayout) {
    CVariableList list;
    FillAlphaBeta(list, "hi");
    std::string expected = cltest::RunPython(
        "import struct,sys\n"
        "b = struct.pack('<i', 2) + b'alpha\\0' + struct.pack('<id', 0, 2.5) + b'beta\\0' + struct.pack('<i', 1) + b'hi\\0'\n"
        "print(b.hex())");
    EXPECT_EQ(cltest::ToHex(ListSaved(list).data(), ListSaved(list).size()) + "\n", expected);
}

TEST_F(VariableLists, LoadMatchesNamesToTheIdsOfTheLoadingGame) {
    LoadNames({}, {"a", "b", "c"});
    CVariableList saved;
    ListSetReal(saved, 100000, 1.0);
    RValue text = String("x");
    saved.SetVar(100002, ARRAY_NO_INDEX, &text);
    RValue element = Int64(-5);
    saved.SetVar(100001, Array_PackIndex(1, 1), &element);
    RValue_Free(&text);
    std::string bytes = ListSaved(saved);

    // The next version of the game dropped "b" and reordered the others.
    LoadNames({}, {"c", "zzz", "a"});
    CVariableList loaded;
    // Belongs to "zzz", which the record does not contain, so it must be gone afterwards.
    ListSetReal(loaded, 100001, 77.0);  // cleared by the load
    MemorySource source(bytes);
    g_Platform.switches.headless = false;  // the warning goes to standard output
    testing::internal::CaptureStdout();
    EXPECT_TRUE(loaded.Load(&source));
    std::string log = testing::internal::GetCapturedStdout();
    // "b" is saved between "a" and "c", so its array has to be read in full although it is
    // dropped; otherwise "c" would be read from the wrong position.
    EXPECT_EQ(source.Position(), bytes.size());
    EXPECT_NE(log.find("WARNING: Load game failed to find variable \"b\"\n"), std::string::npos) << log;
    EXPECT_EQ(loaded.count, 2);
    EXPECT_EQ(GetReal(loaded, 100002), 1.0);
    RValue out = Undefined();
    EXPECT_TRUE(loaded.GetVar(100000, ARRAY_NO_INDEX, &out));
    EXPECT_STREQ(RValue_GetCString(&out), "x");
    RValue_Free(&out);
    EXPECT_FALSE(loaded.Exists(100001));
}

TEST_F(VariableLists, DamagedRecordIsRefusedAndTheListKept) {
    CVariableList saved;
    FillAlphaBeta(saved, "a longer text");
    std::string bytes = ListSaved(saved);

    CVariableList list;
    // Uses an id that the record also holds, with another value, so a load that applied part of
    // the record before failing would replace the 42.0.
    ListSetReal(list, 100000, 42.0);
    // Tries each shorter length, from an empty source to one byte missing, which covers cuts
    // inside the count, a name, a kind and a payload.
    for (size_t length = 0; length < bytes.size(); length++) {
        MemorySource source(bytes.substr(0, length));
        EXPECT_FALSE(list.Load(&source)) << length;
        EXPECT_EQ(list.count, 1) << length;
        EXPECT_EQ(GetReal(list, 100000), 42.0) << length;
    }
    // Four bytes of 0xff make a count of -1, which must be refused rather than taken as an empty
    // list.
    std::string negative("\xff\xff\xff\xff", 4);
    MemorySource source(negative);
    EXPECT_FALSE(list.Load(&source));
    // The uncut record loads, so the refusals above were due to the missing bytes alone.
    MemorySource whole(bytes);
    EXPECT_TRUE(list.Load(&whole));
    EXPECT_EQ(GetReal(list, 100000), 2.5);
}
