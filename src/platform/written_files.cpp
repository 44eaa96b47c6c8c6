// The written-file mark: an extended attribute on the file, or a record of the file in the data home.
#include "platform/written_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/game_paths.h"

namespace {

constexpr const char* kMarkAttribute = "user.craftloom.written";
constexpr const char* kMarkRecordName = "..written";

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

bool WriteRecord(const MarkRecord& record, int* error) {
    const std::string folder = GamePaths_RuntimeDataFolder();
    if (folder.empty()) {
        *error = ENOENT;
        return false;
    }
    Directory_CreateRecursive(folder.c_str());
    const std::string path = folder + kMarkRecordName;
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    // One write of a whole record: appends of other threads and processes never split it.
    ssize_t n;
    do n = write(fd, &record, sizeof record);
    while (n < 0 && errno == EINTR);
    *error = n == static_cast<ssize_t>(sizeof record) ? 0 : n < 0 ? errno : EIO;
    if (close(fd) != 0 && *error == 0) *error = errno;
    return *error == 0;
}

// 1 when the record holds the file, 0 when it does not (or there is no record), -1 when it cannot be read.
int RecordHolds(const MarkRecord& wanted) {
    const std::string folder = GamePaths_RuntimeDataFolder();
    if (folder.empty()) return 0;
    const int fd = open((folder + kMarkRecordName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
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

bool WrittenFiles_Mark(int fd) {
    static const char kValue[] = "1";
    if (fsetxattr(fd, kMarkAttribute, kValue, sizeof kValue - 1, 0) == 0) return true;
    const int attributeError = errno;
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0) error = errno;
    else if (WriteRecord(RecordOf(st), &error)) return true;
    DebugConsole->Output("A written file could not be marked as written (%s; its record: %s)\n",
                         strerror(attributeError), strerror(error));
    return false;
}

bool WrittenFiles_IsMarked(int fd) {
    if (fgetxattr(fd, kMarkAttribute, nullptr, 0) >= 0) return true;
    struct stat st;
    if (fstat(fd, &st) != 0) return true;
    return RecordHolds(RecordOf(st)) != 0;
}
