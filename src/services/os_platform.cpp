// Linux answers of the OS queries. Language and region come from the locale environment, the kernel
// version from uname, the adapters from the graphics layer's display list and the drawing device.
#include "services/os_platform.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/ds_services.h"
#include "graphics/device_state.h"
#include "graphics/graphics_state.h"
#include "graphics/window_mapping.h"
#include "platform/digest.h"
#include "port/os_info.h"
#include "services/services_state.h"

namespace {

// Row shape of both tables below. In kLocaleAliases the id points into kLanguages, so an alias
// needs an identifier that kLanguages also holds.
struct LanguageEntry {
    int32_t id;  // primary language identifier
    const char* code;
};

// The runner's language table: the first entry of an identifier answers for it.
constexpr LanguageEntry kLanguages[] = {
    {54, "af"}, {28, "sq"}, {132, "gsw"}, {94, "am"}, {1, "ar"}, {43, "hy"}, {77, "as"}, {44, "az"}, {109, "ba"},
    {45, "eu"}, {35, "be"}, {69, "bn"}, {126, "br"}, {2, "bg"}, {146, "ku"}, {92, "chr"}, {3, "ca"}, {4, "zh"},
    {131, "co"}, {26, "hr"}, {5, "cs"}, {6, "da"}, {140, "prs"}, {101, "dv"}, {19, "nl"}, {9, "en"}, {37, "et"},
    {56, "fo"}, {100, "fil"}, {11, "fi"}, {12, "fr"}, {98, "fy"}, {86, "gl"}, {55, "ka"}, {7, "de"}, {8, "el"},
    {111, "kl"}, {71, "gu"}, {104, "ha"}, {117, "haw"}, {13, "he"}, {57, "hi"}, {14, "hu"}, {15, "is"},
    {112, "ig"}, {33, "id"}, {93, "iu"}, {60, "ga"}, {52, "xh"}, {53, "zu"}, {16, "it"}, {17, "ja"}, {75, "kn"},
    {63, "kk"}, {83, "kh"}, {134, "qut"}, {135, "rw"}, {87, "kok"}, {18, "ko"}, {64, "ky"}, {84, "lo"}, {38, "lv"},
    {39, "lt"}, {46, "dsb"}, {110, "lb"}, {47, "mk"}, {62, "ms"}, {76, "ml"}, {58, "mt"}, {129, "mi"},
    {122, "arn"}, {78, "mr"}, {124, "moh"}, {80, "mn"}, {97, "ne"}, {20, "no"}, {130, "oc"}, {72, "or"},
    {99, "ps"}, {21, "pl"}, {22, "pt"}, {103, "ff"}, {70, "pa"}, {107, "quz"}, {24, "ro"}, {23, "rm"}, {25, "ru"},
    {133, "sah"}, {59, "smn"}, {79, "sa"}, {108, "nso"}, {50, "tn"}, {91, "si"}, {27, "sk"}, {36, "sl"},
    {10, "es"}, {65, "sw"}, {29, "sv"}, {90, "syr"}, {40, "tg"}, {95, "tzm"}, {73, "ta"}, {68, "tt"}, {74, "te"},
    {30, "th"}, {81, "bo"}, {115, "ti"}, {31, "tr"}, {66, "tk"}, {34, "uk"}, {46, "hsb"}, {32, "ur"}, {128, "ug"},
    {67, "uz"}, {3, "ca"}, {42, "vi"}, {82, "cy"}, {136, "wo"}, {120, "ii"}, {106, "yo"}
};
// Repeated rows count too, such as the second "ca", so adding or dropping a row means changing
// this number.
static_assert(std::size(kLanguages) == 120);

// Locale language codes whose language the table files under another code, or that share another
// language's identifier.
constexpr LanguageEntry kLocaleAliases[] = {
    {20, "nb"},   {20, "nn"},  {26, "sr"},  {26, "bs"},  {83, "km"},  {146, "ckb"}, {100, "tl"}, {107, "qu"},
    {134, "quc"}, {59, "se"},  {59, "sma"}, {59, "smj"}, {59, "sms"}, {13, "iw"},   {33, "in"},  {95, "zgh"},
};

// Compares exactly, so the code must already be in lower case. Gives -1 when neither table has it.
int32_t LanguageIdOfCode(const std::string& code) {
    for (const LanguageEntry& e : kLocaleAliases)
        if (code == e.code) return e.id;
    for (const LanguageEntry& e : kLanguages)
        if (code == e.code) return e.id;
    return -1;
}

// The way back from identifier to code, where table order matters: 46 is filed under both "dsb"
// and "hsb", and the earlier "dsb" is the answer.
const char* CodeOfLanguageId(int32_t id) {
    for (const LanguageEntry& e : kLanguages)
        if (e.id == id) return e.code;
    return "--";
}

// "C", "POSIX" and their encodings ("C.UTF-8"), or nothing set: the system's default locale.
bool IsDefaultLocale(const std::string& locale) {
    // With no dot or at sign the search gives npos, and substr then keeps the whole text.
    const std::string name = locale.substr(0, locale.find_first_of(".@"));
    return name.empty() || name == "C" || name == "POSIX";
}

// Cuts at the first separator of any kind, so "da_DK.UTF-8", "da-DK" and "da@x" all give "da".
std::string LanguagePart(const std::string& locale) {
    std::string code = locale.substr(0, locale.find_first_of("_-.@"));
    // The cast to unsigned char matters because tolower is undefined for negative char values,
    // which bytes above 127 can be.
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return code;
}

}  // namespace

double Os_GetVersion() {
    int32_t major = 0, minor = 0;
    if (!PortOs_KernelVersion(major, minor)) return -1.0;
    // Kernel 6.8 answers 6 × 65536 + 8 = 393224.
    return static_cast<double>(major) * 65536.0 + minor;
}

double Os_GetWindowWidth() { return g_Graphics.device.window ? Window_GetClientWidth() : 0.0; }
double Os_GetWindowHeight() { return g_Graphics.device.window ? Window_GetClientHeight() : 0.0; }
int32_t Os_GetDisplayOrientation() { return 0; }

std::string Os_UserLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable set to an empty text is passed over like an unset one, so an empty LC_ALL
        // does not hide LANG.
        if (value && *value) return value;
    }
    return "";
}

// Goes from code to identifier and back, which is how several codes end up as one answer. The
// result is a string literal, so it outlives the locale argument; Os_GetLanguage relies on that
// when it passes a temporary.
const char* Os_LanguageOfLocale(const std::string& locale) {
    if (IsDefaultLocale(locale)) return "en";
    const int32_t id = LanguageIdOfCode(LanguagePart(locale));
    return id < 0 ? "--" : CodeOfLanguageId(id);
}

std::string Os_RegionOfLocale(const std::string& locale) {
    if (IsDefaultLocale(locale)) return "US";
    // For "da_DK.UTF-8" start is 2 and stop is 5, which leaves 5 - 2 - 1 = 2 characters, "DK".
    const size_t start = locale.find_first_of("_-");
    const size_t stop = locale.find_first_of(".@");
    // A separator after the dot belongs to the encoding: in "da.UTF-8" the hyphen is at 6 and the
    // dot at 2, so there is no territory.
    if (start == std::string::npos || (stop != std::string::npos && stop < start)) return "";
    std::string region = locale.substr(start + 1, stop == std::string::npos ? std::string::npos : stop - start - 1);
    if (region.size() > 9) region.resize(9);
    return region;
}

// The environment is read again on each call; neither answer is cached.
const char* Os_GetLanguage() { return Os_LanguageOfLocale(Os_UserLocale()); }
std::string Os_GetRegion() { return Os_RegionOfLocale(Os_UserLocale()); }

bool Os_IsNetworkConnected() { return PortOs_NetworkConnected(); }

// Takes the first dotted number after the GL version: "4.6 Vendor 23.1.4" has the parts 23, 1, 4
// and 0, so high is 23 × 65536 + 1 = 1507329 and low is 4 × 65536 = 262144. Both halves are 0 for
// a null text or one without a second number.
void Os_DriverVersion(const char* glVersionText, int32_t& high, uint32_t& low) {
    high = 0;
    low = 0;
    if (!glVersionText) return;
    // Skip the GL version ("4.6", "4.6.0", "OpenGL ES 3.2") to the next number the driver adds.
    const char* p = glVersionText;
    while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
    while (*p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.')) ++p;
    while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
    // Parts the text does not give stay 0, so a short version still fills both halves.
    uint32_t parts[4] = {};
    for (int i = 0; i < 4 && std::isdigit(static_cast<unsigned char>(*p)); ++i) {
        uint32_t value = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            value = value * 10 + static_cast<uint32_t>(*p - '0');
            // Held at 65535 after each digit, so a part cannot spill into its neighbour's 16 bits
            // and a long run of digits cannot overflow value.
            if (value > 0xFFFF) value = 0xFFFF;
            ++p;
        }
        parts[i] = value;
        // A dot counts as a separator only with a digit behind it. Reading p[1] stays inside the
        // text, since *p is a dot here and at worst the terminator follows.
        if (*p != '.' || !std::isdigit(static_cast<unsigned char>(p[1]))) break;
        ++p;
    }
    high = static_cast<int32_t>((parts[0] << 16) | parts[1]);
    low = (parts[2] << 16) | parts[3];
}

// The same vendor and renderer texts give the same identifier on each run. Without a renderer name
// nothing is hashed and all sixteen bytes stay zero.
std::string Os_DeviceIdentifier(const char* vendor, const char* renderer) {
    uint8_t b[16] = {};
    if (renderer && *renderer) {
        MD5Context md5;
        MD5_Init(&md5);
        // The line break keeps the two names apart: "ab" with "c" and "a" with "bc" would
        // otherwise hash alike.
        const std::string name = std::string(vendor ? vendor : "") + "\n" + renderer;
        MD5_Update(&md5, name.data(), name.size());
        MD5_Final(&md5);
        std::memcpy(b, md5.digest, sizeof b);
        // Only the upper half of the byte is replaced, so 0xAB becomes 0x3B.
        b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x30);  // a name-based identifier (MD5)
        // Sets the top two bits to binary 10, the variant field of a UUID: 0xFF becomes 0xBF.
        b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
    }
    char text[64];
    // 32 hex digits, four hyphens and two braces make 38 characters, well inside the buffer.
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

int32_t Os_GetVideoAdapterInfo() {
    // The map is handed to the caller by its index; nothing here destroys it.
    const int32_t map = DsMap_CreateFromPairs(0);
    GLDevice* device = g_Graphics.device.device;
    int32_t high = 0;
    uint32_t low = 0;
    Os_DriverVersion(PortOs_GLVersionText(device), high, low);
    // Worked out once, before the loop: every adapter gets the same driver version and identifier,
    // because both describe the drawing device and not the display. With no device the renderer
    // text is empty, which gives the all-zero identifier.
    const std::string identifier =
        Os_DeviceIdentifier(PortOs_GLVendorText(device), device ? GLDevice_RendererName(device) : "");
    const std::vector<SAdapterInfo>& adapters = g_Graphics.device.adapters;
    // Keys count from 0, as in "video_adapter_0_name". An empty adapter list leaves the map
    // without these keys.
    for (size_t i = 0; i < adapters.size(); ++i) {
        char key[256];
        const int n = static_cast<int>(i);
        std::snprintf(key, sizeof key, "video_adapter_%d_name", n);
        DsMap_AddString(map, key, adapters[i].description);
        std::snprintf(key, sizeof key, "video_adapter_%d_device_name", n);
        DsMap_AddString(map, key, adapters[i].deviceName);
        std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_high", n);
        DsMap_AddReal(map, key, high);
        std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_low", n);
        DsMap_AddReal(map, key, low);
        std::snprintf(key, sizeof key, "video_adapter_%d_device_identifier", n);
        DsMap_AddString(map, key, identifier.c_str());
    }
    return map;
}

std::string Os_ReadMachineId(const std::string& root) {
    // Both paths begin with a slash, so an empty root reads the system's own files and any other
    // root should come without a trailing slash.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        FILE* file = std::fopen((root + path).c_str(), "rb");
        if (!file) continue;
        char line[1024] = {};
        const bool read = std::fgets(line, sizeof line, file) != nullptr;
        // Closed before the result is looked at, so the file is released on the failing path too.
        std::fclose(file);
        if (!read) continue;
        std::string id(line);
        while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.pop_back();
        // A first line of nothing but white space counts as no identity, and the next path is
        // tried.
        if (!id.empty()) return id;
    }
    return "NOT SUPPORTED";
}

std::string Os_GetMachineId() { return Os_ReadMachineId(g_Services.os.systemRoot); }

void Os_SetPowerSave(bool enable) {
    g_Services.os.powerSave = enable;
    // Counts requests, not changes: asking twice for the same setting adds two.
    ++g_Services.os.powerSaveRequests;
}

void Os_SetAllowedOrientations(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped) {
    ServicesOsState& s = g_Services.os;
    // The index order is the parameter order, and readers of the array depend on it.
    s.allowedOrientations[0] = landscape;
    s.allowedOrientations[1] = portrait;
    s.allowedOrientations[2] = landscapeFlipped;
    s.allowedOrientations[3] = portraitFlipped;
    ++s.orientationRequests;
}
