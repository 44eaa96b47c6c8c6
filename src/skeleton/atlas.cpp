// The atlas reader: pages and named regions from a texture-packer atlas text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/memory.h"
#include "skeleton/model.h"

namespace {

// A page stores its format as a position in this table, so the order of the names is part of the
// result. IndexOf takes a value that is only the start of a name, counting from the last name.
constexpr const char* kFormatNames[] = {"Alpha", "Intensity", "LuminanceAlpha", "RGB565", "RGBA4444", "RGB888",
                                        "RGBA8888"};
// The position here is likewise what minFilter and magFilter hold. The first of two filters on a
// line arrives without its last character, and prefix matching still finds it: "Linear,Linear"
// gives "Linea" and then "Linear", both 1.
constexpr const char* kFilterNames[] = {"Nearest", "Linear", "MipMap", "MipMapNearestNearest",
                                        "MipMapLinearNearest", "MipMapNearestLinear", "MipMapLinearLinear"};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A slice of the atlas text, not a copy: it is not NUL-terminated and is valid only while that
// text is.
struct Str {
    const char* begin;
    const char* end;
    // Integers are read from `begin` as far as digits go, up to here: a value that lost its last
    // character to the comma rule still reads whole.
    const char* limit = nullptr;
    size_t size() const { return static_cast<size_t>(end - begin); }
    std::string text() const { return std::string(begin, end); }
};

// Only the pointers move. A slice of nothing but white space ends with begin equal to end, and
// limit is left alone.
void Trim(Str& s) {
    while (s.begin < s.end && IsSpace(*s.begin)) ++s.begin;
    while (s.end > s.begin && IsSpace(s.end[-1])) --s.end;
}

// The line cursor of one read (kept per read: reads do not share it).
struct Reader {
    const char* p;
    const char* end;

    // False means the text has run out. A blank line returns true with size 0, which Atlas_Create
    // needs to see where a page ends. Trimming also removes the '\r' of a CRLF ending.
    bool ReadLine(Str& line) {
        if (p >= end) return false;
        line.begin = p;
        while (p < end && *p != '\n') ++p;
        line.end = p;
        // Steps over the newline; a last line without one leaves p at the end already.
        if (p < end) ++p;
        Trim(line);
        return true;
    }

    // The value after the first ':'.
    bool ReadValue(Str& value) {
        Str line;
        if (!ReadLine(line)) return false;
        const char* colon = static_cast<const char*>(std::memchr(line.begin, ':', line.size()));
        // The line has been consumed even on failure, and value keeps what it held before.
        if (!colon) return false;
        value = Str{colon + 1, line.end, end};
        Trim(value);
        return true;
    }

    // Up to four values after the colon; 0 for a line without one (or no line). A value the line does
    // not give reads as empty (no digits, and the last name of a lookup).
    int ReadTuple(Str tuple[4]) {
        // With limit equal to begin, ToInt finds no digit in a value the line lacks and gives 0,
        // rather than reading on into the text that follows.
        for (int i = 0; i < 4; ++i) tuple[i] = Str{p, p, p};
        Str line;
        if (!ReadLine(line)) return 0;
        const char* colon = static_cast<const char*>(std::memchr(line.begin, ':', line.size()));
        if (!colon) return 0;
        line.begin = colon + 1;
        int i = 0;
        // At most three commas split the line, so a fourth value takes the rest. For "size: 64,
        // 128" the first slice is trimmed to "6", but its limit lets ToInt read 64; the second is
        // "128" and the count returned is 2.
        for (; i < 3; ++i) {
            const char* comma = static_cast<const char*>(std::memchr(line.begin, ',', line.size()));
            if (!comma) break;
            // Each value but the last loses the character before its comma, then is trimmed.
            tuple[i] = Str{line.begin, comma - 1 < line.begin ? line.begin : comma - 1, end};
            Trim(tuple[i]);
            line.begin = comma + 1;
        }
        tuple[i] = Str{line.begin, line.end, end};
        Trim(tuple[i]);
        return i + 1;
    }
};

// The longest run of digits (with an optional sign) from the value's start, base 10.
int32_t ToInt(const Str& s) {
    const char* p = s.begin;
    const char* end = s.limit ? s.limit : s.end;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    int64_t value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Clamping at every digit keeps a long run from overflowing 64 bits. The bound is one
        // above the largest int32 so that -2147483648 can still be reached; without the minus sign
        // the same digits end as 2147483647.
        if (value > 2147483648LL) value = 2147483648LL;
    }
    if (negative) value = -value;
    if (value > 2147483647) value = 2147483647;
    return static_cast<int32_t>(value);
}

// The value compared with the start of each name, from the last name down.
template <size_t N>
int32_t IndexOf(const char* const (&names)[N], const Str& value) {
    // Going down makes a prefix shared by several names take the highest position: "RGBA" gives 6,
    // not 4. An empty value matches at once and gives N - 1.
    for (size_t i = N; i-- > 0;) {
        if (std::strncmp(names[i], value.begin, value.size()) == 0 && std::strlen(names[i]) >= value.size()) {
            return static_cast<int32_t>(i);
        }
    }
    // A name not in the table is no error for the reader: the page simply stores -1.
    return -1;
}

// The value may be shorter than the word but not longer: "t" matches "true", "truex" does not, and
// an empty value matches any word.
bool StartsLike(const char* word, const Str& value) {
    return value.size() <= std::strlen(word) && std::strncmp(word, value.begin, value.size()) == 0;
}

}  // namespace

// Works as a small state machine: while page is null the next non-blank line names a page,
// otherwise it names a region of that page, and a blank line closes the page. Returns null for bad
// arguments or a broken entry; an empty text gives an atlas without pages. The caller releases the
// result with Atlas_Dispose.
Atlas* Atlas_Create(const char* text, int32_t length, const char* folder, int32_t rendererObject) {
    if (!text || length < 0) return nullptr;
    auto* self = new Atlas;
    self->rendererObject = rendererObject;
    Reader reader{text, text + length};
    const std::string dir = folder ? folder : "";
    AtlasPage* page = nullptr;
    Str line, tuple[4];
    // Every failure after this point must go through here, or the half-built atlas leaks. It may
    // run while the newest page has no texture yet, so AtlasPage_DisposeTexture has to accept such
    // a page.
    auto fail = [&] {
        Atlas_Dispose(self);
        return static_cast<Atlas*>(nullptr);
    };
    while (reader.ReadLine(line)) {
        if (line.size() == 0) {
            page = nullptr;
            continue;
        }
        if (!page) {
            std::string path = dir;
            if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
            path += line.text();
            // Pages are held by pointer, so page and each region's page pointer stay valid when
            // the vector grows.
            self->pages.push_back(std::make_unique<AtlasPage>());
            page = self->pages.back().get();
            page->atlas = self;
            page->name = line.text();
            int n = reader.ReadTuple(tuple);
            if (n == 0) return fail();
            // The size line is optional. Two values are taken as width and height and the format
            // is read from the next line; any other count means this line is the format itself.
            if (n == 2) {
                page->width = ToInt(tuple[0]);
                page->height = ToInt(tuple[1]);
                if (reader.ReadTuple(tuple) == 0) return fail();
            }
            page->format = IndexOf(kFormatNames, tuple[0]);
            if (reader.ReadTuple(tuple) == 0) return fail();
            page->minFilter = IndexOf(kFilterNames, tuple[0]);
            page->magFilter = IndexOf(kFilterNames, tuple[1]);
            Str value;
            if (!reader.ReadValue(value)) return fail();
            // "none" leaves both wraps at their defaults. Otherwise the first character decides:
            // "x" gives uWrap 2 and vWrap 1, "y" gives 1 and 2.
            if (!StartsLike("none", value)) {
                page->uWrap = value.size() && *value.begin == 'y' ? 1 : 2;
                page->vWrap = value.size() && *value.begin == 'x' ? 1 : 2;
            }
            // Comes last so that format, filters and wraps are already set on the page when its
            // texture is made.
            AtlasPage_CreateTexture(page, path.c_str());
            continue;
        }
        self->regions.push_back(std::make_unique<AtlasRegion>());
        AtlasRegion* region = self->regions.back().get();
        region->page = page;
        region->name = line.text();
        Str value;
        if (!reader.ReadValue(value)) return fail();
        region->rotate = StartsLike("true", value) ? 1 : 0;
        // Position and size need exactly two values each; any other count rejects the whole atlas.
        if (reader.ReadTuple(tuple) != 2) return fail();
        region->x = ToInt(tuple[0]);
        region->y = ToInt(tuple[1]);
        if (reader.ReadTuple(tuple) != 2) return fail();
        region->width = ToInt(tuple[0]);
        region->height = ToInt(tuple[1]);
        // A page of no size maps every region to 0 rather than divide by zero.
        const float pw = page->width ? static_cast<float>(page->width) : 0, ph = page->height ? static_cast<float>(page->height) : 0;
        auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
        const float x = static_cast<float>(region->x), y = static_cast<float>(region->y);
        const float w = static_cast<float>(region->width), h = static_cast<float>(region->height);
        region->uLeft = div(x, pw);
        region->vTop = div(y, ph);
        // A rotated region lies on its side in the page, so height runs along u and width along v.
        // At 0, 0 on a 256 by 256 page, a rotated 64 by 32 region gets uRight 0.125 and vBottom
        // 0.25.
        if (region->rotate) {
            region->uRight = div(x + h, pw);
            region->vBottom = div(y + w, ph);
        } else {
            region->uRight = div(x + w, pw);
            region->vBottom = div(y + h, ph);
        }
        int n = reader.ReadTuple(tuple);
        if (n == 0) return fail();
        // Splits and pads are optional and told apart from the untrimmed size only by having four
        // values. The first such line is splits, a second is pads, and tuple must hold the size
        // line when this block is left.
        if (n == 4) {
            region->hasSplits = true;
            for (int i = 0; i < 4; ++i) region->splits[i] = ToInt(tuple[i]);
            n = reader.ReadTuple(tuple);
            if (n == 0) return fail();
            if (n == 4) {
                region->hasPads = true;
                for (int i = 0; i < 4; ++i) region->pads[i] = ToInt(tuple[i]);
                if (reader.ReadTuple(tuple) == 0) return fail();
            }
        }
        region->untrimmedWidth = ToInt(tuple[0]);
        region->untrimmedHeight = ToInt(tuple[1]);
        // The offset line is taken whatever its count; a missing one reads as nothing.
        reader.ReadTuple(tuple);
        region->offsetX = ToInt(tuple[0]);
        region->offsetY = ToInt(tuple[1]);
        if (!reader.ReadValue(value)) return fail();
        region->index = ToInt(value);
    }
    return self;
}

Atlas* Atlas_CreateFromFile(const char* path, int32_t rendererObject) {
    if (!path) return nullptr;
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    // Takes whichever separator comes last, so paths mixing both kinds work; with neither, slash
    // stays null and the folder is empty.
    if (!slash || (backslash && backslash > slash)) slash = backslash;
    std::string folder;
    // "gfx/hero.atlas" gives "gfx". For a file directly under the root the slash itself is kept,
    // since an empty folder would make page paths relative.
    if (slash) folder.assign(path, slash == path ? 1 : static_cast<size_t>(slash - path));
    int32_t length = 0;
    char* data = Util_ReadFile(path, &length);
    if (!data) return nullptr;
    Atlas* atlas = Atlas_Create(data, length, folder.c_str(), rendererObject);
    CL_FREE(data);
    return atlas;
}

AtlasRegion* Atlas_FindRegion(const Atlas* atlas, const char* name) {
    if (!atlas || !name) return nullptr;
    // A linear search in file order, so the first of several regions with the same name wins. The
    // pointer belongs to the atlas and dies with it.
    for (const auto& r : atlas->regions) {
        if (r->name == name) return r.get();
    }
    return nullptr;
}

void Atlas_Dispose(Atlas* atlas) {
    if (!atlas) return;
    // Textures go first, because deleting the atlas destroys the pages that refer to them.
    for (const auto& page : atlas->pages) AtlasPage_DisposeTexture(page.get());
    delete atlas;
}
