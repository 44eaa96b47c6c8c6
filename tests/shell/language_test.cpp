// The LANG chunk read from small images: tables, the choice of a language by name and region, and
// damaged chunks refused with a message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory.h"
#include "data/game_file.h"
#include "shell/language.h"
#include "shell/shell_state.h"
#include "chunk_image.h"

namespace {

using chunkimage::Image;

// The texts run parallel to the entry names: text i translates entry i. The chunk stores no text
// count per language, so a valid body needs as many texts here as there are entries.
struct Language {
    std::string name, region;
    std::vector<std::string> texts;
};

std::vector<uint8_t> Words(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> body(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) chunkimage::PutU32(body, 4 * i, words[i]);
    return body;
}

// The body of a LANG chunk for the entries and languages, its texts in the image.
std::vector<uint8_t> LangBody(Image& image, const std::vector<std::string>& entries,
                              const std::vector<Language>& languages) {
    // Three header words come first, then one offset per entry, then name, region and texts for
    // each language. Two entries and one language make 3 + 2 + (2 + 2) = 9 words, or 36 bytes.
    std::vector<uint32_t> words = {0, static_cast<uint32_t>(languages.size()), static_cast<uint32_t>(entries.size())};
    for (const std::string& entry : entries) words.push_back(image.Text(entry));
    for (const Language& language : languages) {
        words.push_back(image.Text(language.name));
        words.push_back(image.Text(language.region));
        for (const std::string& text : language.texts) words.push_back(image.Text(text));
    }
    return Words(words);
}

// The language tables live in the global g_Shell, so they are reset after each test to keep one
// test's languages out of the next.
class LanguageChunk : public ::testing::Test {
protected:
    void TearDown() override { Shell_ResetState(); }
    // The offsets in the body count from the base of the loaded file, so the body must be built
    // with the same image that is loaded here.
    bool Load(Image& image, const std::vector<uint8_t>& body) {
        const uint8_t* at = image.Load("LANG", body);
        return LANG_Load(at, static_cast<uint32_t>(body.size()), GameFile_Base());
    }
    // Language_GetCurrent hands out strings the caller has to free, so they are copied before
    // CL_FREE. A null becomes "<null>", which lets a test compare the case without a language and
    // keeps std::string from being built from null.
    static std::pair<std::string, std::string> Current() {
        char *name = nullptr, *region = nullptr;
        Language_GetCurrent(&name, &region);
        std::pair<std::string, std::string> out{name ? name : "<null>", region ? region : "<null>"};
        if (name) CL_FREE(name);
        if (region) CL_FREE(region);
        return out;
    }
};

TEST_F(LanguageChunk, TablesLoadAndTheFirstLanguageIsCurrent) {
    Image image;
    ASSERT_TRUE(Load(image, LangBody(image, {"hello", "bye"},
                                     {{"en", "US", {"Hello", "Bye"}}, {"de", "DE", {"Hallo", "Tschüss"}}})));
    const ShellLanguageState& state = g_Shell.language;
    ASSERT_EQ(state.entryNames.size(), 2u);
    EXPECT_STREQ(state.entryNames[1], "bye");
    ASSERT_EQ(state.languages.size(), 2u);
    EXPECT_STREQ(state.languages[1].texts[1], "Tschüss");
    // Nothing has been selected yet, so the load itself must have made index 0 current.
    EXPECT_EQ(Current(), (std::pair<std::string, std::string>{"en", "US"}));
}

TEST_F(LanguageChunk, SelectionPrefersAnExactMatchThenAnEmptyRegionThenTheFirstOfTheName) {
    Image image;
    ASSERT_TRUE(Load(image, LangBody(image, {"a"},
                                     {{"fr", "FR", {"x"}}, {"en", "US", {"x"}}, {"en", "", {"x"}},
                                      {"en", "GB", {"x"}}, {"de", "AT", {"x"}}, {"de", "CH", {"x"}}})));
    struct Case {
        const char* name;
        const char* region;
        int32_t selected;
    };
    const Case cases[] = {
        {"en", "CA", 2},  // no exact match: the one with an empty region
        {"en", "GB", 3},  {"en", "US", 1}, {"de", "DE", 4},  // the first of the name
        {"xx", "YY", 0},  // no such name: the first language
        {"EN", "US", 0},  // names compare case-sensitively
    };
    for (const Case& c : cases) {
        // Starting each case from index 0 keeps the previous case's choice from passing for this
        // one's result.
        Language_Select("fr", "FR");
        Language_Select(c.name, c.region);
        EXPECT_EQ(Language_Current(), c.selected) << c.name << " " << c.region;
    }
    Language_Select("en", "GB");
    Language_Select(nullptr, "GB");
    // Index 3 is current before the call, so a null name treated as an unknown one would fall back
    // to 0 and fail here.
    EXPECT_EQ(Language_Current(), 3) << "a null argument changes nothing";
}

TEST_F(LanguageChunk, NoLanguagesLeaveNoCurrentLanguage) {
    // Each body is just the three header words: entries without languages, languages without
    // entries, and a language count that is -1 when read as signed. All three must load without a
    // word being read past the header.
    for (const std::vector<uint32_t>& words : {std::vector<uint32_t>{0, 0, 3}, std::vector<uint32_t>{0, 2, 0},
                                               std::vector<uint32_t>{0, 0xFFFFFFFFu, 1}}) {
        Image image;
        ASSERT_TRUE(Load(image, Words(words)));
        EXPECT_EQ(Language_Current(), -1);
        EXPECT_EQ(Current(), (std::pair<std::string, std::string>{"<null>", "<null>"}));
        Language_Select("en", "US");
        EXPECT_EQ(Language_Current(), -1);
    }
}

TEST_F(LanguageChunk, DamagedChunksAreRefusedWithAMessage) {
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
    };
    Image probe;
    // The probe image is never loaded. It serves to work out offsets, which hold for any image
    // given the same texts in the same order.
    std::vector<uint8_t> good = LangBody(probe, {"a", "b"}, {{"en", "US", {"x", "y"}}});
    std::vector<uint8_t> badText = good;
    // Words 0 to 2 are the header, 3 and 4 the entry names, 5 and 6 the language's name and
    // region, so word 7 is the offset of "x".
    chunkimage::PutU32(badText, 4 * 7, 0x7FFFFFF0u);  // the second text of the language
    // Both counts are 2^30, and their product 2^60 has zero in its low 32 bits. A size check done
    // in 32 bits could therefore accept this 16-byte body.
    std::vector<uint8_t> hugeCounts = Words({0, 0x40000000u, 0x40000000u, 16});
    const Case cases[] = {
        {"shorter than its counts", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"fewer words than the counts need", std::vector<uint8_t>(good.begin(), good.end() - 4)},
        {"counts whose product overflows 32 bits", hugeCounts},
        {"a text offset outside the file", badText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // TearDown runs once after the whole test, so the state is reset here between cases.
        Shell_ResetState();
        Image image;
        // The texts go in as before so the good offsets stay valid.
        LangBody(image, {"a", "b"}, {{"en", "US", {"x", "y"}}});
        EXPECT_FALSE(Load(image, c.body));
        EXPECT_TRUE(GameFile_HasLoadError());
        EXPECT_NE(std::string(GameFile_LoadErrorText()).find("LANG"), std::string::npos) << GameFile_LoadErrorText();
        // A refused chunk must leave no half-built table behind: no current language and an empty
        // list.
        EXPECT_EQ(Language_Current(), -1);
        EXPECT_TRUE(g_Shell.language.languages.empty());
    }
}

}  // namespace
