// Machine-bound map files.
#include "data/file_secure_map.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "data/json.h"
#include "platform/crt.h"
#include "platform/digest.h"
#include "platform/memory.h"
#include "platform/sandbox.h"

namespace {

// Mixed into the header's salt; which one depends on the parity of the salt's position.
constexpr int kSaltOdd = 0x5A;
constexpr int kSaltEven = 0x3C;

// Reads at most 255 bytes and drops the line end and trailing blanks. Any failure gives an empty
// text, which lets SecureMap_MachineId go on to its next source.
std::string FirstLine(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    char buffer[256];
    ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (n <= 0) return "";
    std::string text(buffer, static_cast<size_t>(n));
    size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.erase(end);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

void Sha1(const std::string& text, uint32_t out[5]) {
    SHA1Context context;
    SHA1_Init(&context);
    SHA1_Update(&context, text.c_str(), text.size() + 1);  // with its NUL
    SHA1_Final(&context);
    memcpy(out, context.hash, sizeof context.hash);
}

}  // namespace

std::string SecureMap_MachineId() {
    std::string id = FirstLine("/etc/machine-id");
    if (id.empty()) id = FirstLine("/var/lib/dbus/machine-id");
    return id.empty() ? "NOT SUPPORTED" : id;
}

// Depends on the id alone, so saving and loading with the same id derive the same 80 characters:
// five pairs of 8 hex digits, each a word of the salted id's digest followed by one of the salt's.
std::string DsMap_MachineHeader(const std::string& machineId) {
    const std::string m = machineId.empty() ? "NOT SUPPORTED" : machineId;
    const int n = static_cast<int>(m.size());
    // Bytes above 0x7F are negative as signed bytes: the position wraps into range instead of
    // indexing before the text.
    int p = static_cast<int8_t>(m[static_cast<size_t>(2 % n)]) % n;
    // The remainder keeps the sign of the byte: -5 % 32 is -5, which becomes 27.
    if (p < 0) p += n;
    // For a 32-character id whose third character is '7' (55), p is 23; an 'a' there gives 97 ^
    // 0x5A = 59, so the salt is "059", inserted before that character.
    const int c = static_cast<int8_t>(m[static_cast<size_t>(p)]) ^ ((p & 1) ? kSaltOdd : kSaltEven);
    char t[16];
    Crt_Snprintf(t, sizeof t, "%03d", c);
    const std::string salt = t;
    const std::string salted = m.substr(0, static_cast<size_t>(p)) + salt + m.substr(static_cast<size_t>(p));
    uint32_t d1[5], d2[5];
    Sha1(salted, d1);
    Sha1(salt, d2);
    std::string header;
    for (int i = 0; i < 5; i++) {
        char words[20];
        Crt_Snprintf(words, sizeof words, "%08x%08x", d1[i], d2[i]);
        header += words;
    }
    return header;
}

bool DsMap_SecureSave(int32_t id, const char* name, const std::string& machineId, bool* unmarked) {
    char* json = Json_EncodeMap(id);
    // A map that gives no text is saved as an empty one.
    std::string text = json ? json : "{ }";
    CL_FREE(json);
    std::string file = DsMap_MachineHeader(machineId);
    // Four characters for every three bytes begun, with the text's NUL counted: "{ }" is 4 bytes,
    // so 2 groups, 8 characters and one spare.
    std::vector<char> encoded(4 * ((text.size() + 1 + 2) / 3) + 1);
    size_t length = Base64_Encode(text.c_str(), text.size() + 1, encoded.data());
    file.append(encoded.data(), length);
    return LoadSave_WriteWholeFile(name, file.data(), static_cast<int>(file.size()), unmarked);
}

int32_t DsMap_SecureLoad(const char* name, const std::string& machineId) {
    if (!name || !name[0]) return -1;
    int size = 0;
    char* bytes = static_cast<char*>(LoadSave_ReadFileFromSave(name, &size));
    if (!bytes) {
        LoadSave_ReportRefusedRead("WARNING: ", name);
        return -1;
    }
    int32_t result = -1;
    const std::string header = DsMap_MachineHeader(machineId);
    // The size is tested first so that the comparison stays inside the block. A header derived
    // from another id leaves the result at -1.
    if (size >= kSecureMapHeaderSize && memcmp(bytes, header.data(), kSecureMapHeaderSize) == 0) {
        // Base64_Decode gets no length for its input, so the body is copied into a string that
        // ends with a NUL.
        std::string body(bytes + kSecureMapHeaderSize, static_cast<size_t>(size - kSecureMapHeaderSize));
        std::vector<char> decoded(static_cast<size_t>(size - 79) * 3 / 4 + 4, '\0');
        Base64_Decode(body.c_str(), decoded.size(), decoded.data(), true);
        result = Json_MapFromText(decoded.data(), -1);
    }
    CL_FREE(bytes);
    return result;
}
