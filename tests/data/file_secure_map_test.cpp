// Machine-bound map files: round trips, the header, another machine, and damaged files.
#include <string>

#include "data/ds_builtins_internal.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_services.h"
#include "data/file_fixtures.h"
#include "data/file_secure_map.h"
#include "data/json.h"
#include "platform/digest.h"

using namespace filetest;
using cltest::ReadFile;
using cltest::WriteFile;

namespace {

// Saves maps to files bound to a machine id, loads them back, and checks both the bytes on disk
// and the map that returns. A saved file is an 80-character header computed from the id, followed
// by the map's JSON in base64; a load under another id answers -1. SampleMap builds the map that
// the saving tests start from. Printed turns a map into its JSON text, so that two maps with
// different ids can be compared by what they hold.
class SecureMaps : public FileTest {
protected:
    static std::string Printed(int32_t id) { return dstest::Take(Json_EncodeMap(id)); }
    // The list goes in under "items" with the list mark, so the map holds a nested structure
    // beside a plain number. A round trip has to bring back the list's contents, 2 and "two", not
    // just a list id.
    int32_t SampleMap() {
        const int32_t list = DsList_Create();
        const Val two = R(2), text = S("two");
        DsList_FromIndex(list)->Add(&two.v);
        DsList_FromIndex(list)->Add(&text.v);
        const int32_t map = DsMap_Create();
        const Val k1 = S("score"), v1 = R(1250.5), k2 = S("items"), v2 = dstest::Marked(list, kDsMarkList);
        DsMap_FromIndex(map)->Add(&k1.v, &v1.v);
        DsMap_FromIndex(map)->Add(&k2.v, &v2.v);
        return map;
    }
};

TEST_F(SecureMaps, SaveThenLoadGivesAnEqualMap) {
    const int32_t map = SampleMap();
    ASSERT_TRUE(DsMap_SecureSave(map, "saves/secure.dat", "0123456789abcdef0123456789abcdef"));
    const std::string file = ReadFile(save + "saves/secure.dat");
    ASSERT_GT(file.size(), 80u);
    EXPECT_EQ(file.substr(0, 80).find_first_not_of("0123456789abcdef"), std::string::npos)
        << "an 80-character lower-case hex header";
    EXPECT_EQ(file.substr(0, 80), DsMap_MachineHeader("0123456789abcdef0123456789abcdef"));
    const int32_t loaded = DsMap_SecureLoad("saves/secure.dat", "0123456789abcdef0123456789abcdef");
    ASSERT_GE(loaded, 0);
    EXPECT_NE(loaded, map);
    EXPECT_EQ(Printed(loaded), Printed(map));

    // The body is the JSON text with its NUL, in base64.
    std::string decoded(file.size(), '\0');
    // Four base64 characters give at most three bytes, so a buffer as long as the whole file is
    // large enough. n counts the closing NUL too, which is why the expected text has one added as
    // a one-character string.
    size_t n = Base64_Decode(file.c_str() + 80, decoded.size(), decoded.data(), false);
    EXPECT_EQ(decoded.substr(0, n), Printed(map) + std::string(1, '\0'));

    // Through the built-ins, with this machine's id.
    Call(F_DsMapSecureSave, {R(map), S("builtin.dat")});
    const double again = Real(F_DsMapSecureLoad, {S("builtin.dat")});
    ASSERT_GE(again, 0);
    EXPECT_EQ(Printed(int32_t(again)), Printed(map));
    EXPECT_EQ(ReadFile(save + "builtin.dat").substr(0, 80), DsMap_MachineHeader(SecureMap_MachineId()));

    // A map id that names nothing writes an empty object.
    ASSERT_TRUE(DsMap_SecureSave(4000, "none.dat", "id"));
    EXPECT_EQ(Printed(DsMap_SecureLoad("none.dat", "id")), "{ }");
}

// The header weaves two SHA-1 digests together word by word: a word of the salted id, then the
// same word of the salt alone. Five rounds of two 8-digit words make 5 * 16 = 80 characters.
TEST_F(SecureMaps, HeaderFollowsTheMachineId) {
    // p = '2' (50) % 16 = 2, even: c = '2' ^ 0x3C = 14, salt "014" before position 2.
    const std::string id = "0123456789abcdef";
    SHA1Context salted, salt;
    SHA1_Init(&salted);
    // "01", the salt "014" and the other 14 characters of the id make 19 bytes; the 20th is the
    // literal's NUL, which is hashed as well. The salt alone is likewise 3 + 1 = 4 bytes.
    SHA1_Update(&salted, "01014" "23456789abcdef", 20);
    SHA1_Final(&salted);
    SHA1_Init(&salt);
    SHA1_Update(&salt, "014", 4);
    SHA1_Final(&salt);
    std::string expected;
    for (int i = 0; i < 5; i++) {
        char words[20];
        snprintf(words, sizeof words, "%08x%08x", salted.hash[i], salt.hash[i]);
        expected += words;
    }
    EXPECT_EQ(DsMap_MachineHeader(id), expected);
    // Only the case of the last letter differs, so the id has to be hashed as written, without
    // folding case.
    EXPECT_NE(DsMap_MachineHeader("0123456789abcdeF"), expected);
    // Bytes above 0x7F and one-byte ids stay inside the text.
    EXPECT_EQ(DsMap_MachineHeader("\xff\xfe\xfd").size(), 80u);
    EXPECT_EQ(DsMap_MachineHeader("x").size(), 80u);
    EXPECT_EQ(DsMap_MachineHeader(""), DsMap_MachineHeader("NOT SUPPORTED"));
    EXPECT_FALSE(SecureMap_MachineId().empty());
}

TEST_F(SecureMaps, AnotherMachineOrADamagedFileGivesMinusOne) {
    const int32_t map = SampleMap();
    ASSERT_TRUE(DsMap_SecureSave(map, "s.dat", "machine-one"));
    EXPECT_EQ(DsMap_SecureLoad("s.dat", "machine-two"), -1);
    const std::string good = ReadFile(save + "s.dat");
    const struct {
        const char* what;
        std::string bytes;
    } damaged[] = {
        {"short", good.substr(0, 79)},
        {"header only", good.substr(0, 80)},
        {"cut body", good.substr(0, good.size() / 2)},
        {"header changed", "f" + good.substr(1)},
        {"body not base64", good.substr(0, 80) + "!!!!****"},
        {"body not JSON", good.substr(0, 80) + "bm90IGpzb24A"},
        {"JSON not an object", good.substr(0, 80) + "WzEsMl0A"},
    };
    // Each form overwrites the same d.dat and is loaded with the id it was saved under, so a
    // failure comes from the bytes and not from the id.
    for (const auto& d : damaged) {
        WriteFile(save + "d.dat", d.bytes);
        EXPECT_EQ(DsMap_SecureLoad("d.dat", "machine-one"), -1) << d.what;
    }
    EXPECT_EQ(DsMap_SecureLoad("missing.dat", "machine-one"), -1);
    EXPECT_EQ(Real(F_DsMapSecureLoad, {S("missing.dat")}), -1);
    // Only the save area is read.
    WriteFile(game + "shipped.dat", good);
    // These are the undamaged bytes and the matching id, so the folder alone explains the -1.
    EXPECT_EQ(DsMap_SecureLoad("shipped.dat", "machine-one"), -1);
}

}  // namespace
