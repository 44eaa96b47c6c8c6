// The written-file mark: an extended attribute on the file, or a record of the file in the account's home.
#include "platform/written_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/game_paths.h"

namespace {

constexpr const char* kMarkAttribute = "user.craftloom.written";
constexpr const char* kMarkRecordName = "..written";
// The runtime's folder below the account's home folder: where the data home lies when no variable moves it.
constexpr const char* kAccountFolder = "/.local/share/craftloom/";

// One recorded file, as it is laid in the record (host order: the record never leaves the machine).
struct MarkRecord {
    uint64_t device;
    uint64_t inode;
    int64_t seconds;      // the modification time when the file was marked: an inode number the file
    int64_t nanoseconds;  // system hands out again later belongs to a file with another time
};
static_assert(sizeof(MarkRecord) == 32);

MarkRecord RecordOf(const struct stat& st) {
    MarkRecord record = {};
    record.device = static_cast<uint64_t>(st.st_dev);
    record.inode = static_cast<uint64_t>(st.st_ino);
    record.seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    record.nanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return record;
}

// The home folder the password database names for this user: no variable of the environment changes it.
std::string AccountHome() {
    char buffer[4096];
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_dir) return "";
    std::string home = found->pw_dir;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home.size() > 1 && home[0] == '/' ? home : "";
}

bool WriteRecord(const MarkRecord& record, const std::string& path, int* error) {
    if (path.empty()) {
        *error = ENOENT;
        return false;
    }
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(path.c_str(), flags, 0600);
    if (fd < 0 && errno == ENOENT) {
        // The first record of the account: the folders below the home are made. The home and the folders
        // above it are the account's and the system's own, so a link among them is followed.
        int madeError = 0;  // why a folder could not be made: the reason that counts when the record is missing
        for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
            if (mkdir(path.substr(0, slash).c_str(), 0777) != 0 && errno != EEXIST && !madeError) madeError = errno;
        fd = open(path.c_str(), flags, 0600);
        if (fd < 0 && errno == ENOENT && madeError) errno = madeError;
    }
    if (fd < 0) {
        *error = errno;
        return false;
    }
    // One write of a whole record: appends of other threads and processes never split it.
    ssize_t n;
    do n = write(fd, &record, sizeof record);
    while (n < 0 && errno == EINTR);
    *error = n == static_cast<ssize_t>(sizeof record) ? 0 : n < 0 ? errno : EIO;
    // On the disk before the file it marks takes its name.
    if (*error == 0 && fdatasync(fd) != 0 && errno != EINVAL) *error = errno;
    if (close(fd) != 0 && *error == 0) *error = errno;
    return *error == 0;
}

// 1 when the record holds the file, 0 when it does not (or there is no record), -1 when it cannot be read.
int RecordHolds(const std::string& path, const MarkRecord& wanted) {
    if (path.empty()) return 0;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
    MarkRecord piece[256];
    int answer = 0;
    size_t held = 0;  // bytes of piece filled, a record cut by a read is completed by the next
    for (;;) {
        const ssize_t n = read(fd, reinterpret_cast<char*>(piece) + held, sizeof piece - held);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            answer = -1;
            break;
        }
        held += static_cast<size_t>(n);
        const size_t whole = held / sizeof(MarkRecord);
        for (size_t i = 0; i < whole && answer == 0; i++)
            if (memcmp(&piece[i], &wanted, sizeof wanted) == 0) answer = 1;
        if (answer || n == 0) break;  // a last partial record (a write cut short) holds nothing
        held -= whole * sizeof(MarkRecord);
        memmove(piece, reinterpret_cast<char*>(piece) + whole * sizeof(MarkRecord), held);
    }
    close(fd);
    return answer;
}

}  // namespace

std::string WrittenFiles_RecordPath() {
    const std::string home = AccountHome();
    return home.empty() ? "" : home + kAccountFolder + kMarkRecordName;
}

bool WrittenFiles_Mark(int fd, std::string* why) {
    static const char kValue[] = "1";
    if (fsetxattr(fd, kMarkAttribute, kValue, sizeof kValue - 1, 0) == 0) return true;
    const int attributeError = errno;
    const std::string record = WrittenFiles_RecordPath();
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0) error = errno;
    else if (WriteRecord(RecordOf(st), record, &error)) return true;
    const std::string reason = std::string("it could not be marked as written by the game (its attribute: ") +
                               strerror(attributeError) + "; the record " +
                               (record.empty() ? std::string("in the account's home") : record) + ": " +
                               strerror(error) + ")";
    // A caller that takes the reason tells it where the write is named; else it goes to the log here.
    if (why) *why = reason;
    else DebugConsole->Output("A written file could not be marked: %s\n", reason.c_str());
    return false;
}

bool WrittenFiles_IsMarked(int fd) {
    if (fgetxattr(fd, kMarkAttribute, nullptr, 0) >= 0) return true;
    struct stat st;
    if (fstat(fd, &st) != 0) return true;
    const MarkRecord wanted = RecordOf(st);
    const std::string record = WrittenFiles_RecordPath();
    if (RecordHolds(record, wanted) != 0) return true;
    // The record earlier versions kept in the data home.
    const std::string dataFolder = GamePaths_RuntimeDataFolder();
    const std::string earlier = dataFolder.empty() ? "" : dataFolder + kMarkRecordName;
    return earlier != record && RecordHolds(earlier, wanted) != 0;
}
