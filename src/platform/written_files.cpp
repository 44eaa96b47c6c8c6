// The written-file mark: an extended attribute on the file, or a record of the file in the account's home.
#include "platform/written_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/console.h"
#include "platform/game_paths.h"

namespace {

constexpr const char* kMarkAttribute = "user.craftloom.written";
constexpr const char* kMarkRecordName = "..written";
// The runtime's folder below the account's home folder: where the data home lies when no variable moves it.
constexpr const char* kAccountFolder = "/.local/share/craftloom/";
// The folder of the runtime's own in every data home: a save folder is "<base>/craftloom/<name>".
constexpr const char* kRuntimeFolderName = "craftloom";

// One recorded file, as it is laid in the record (host order: the record never leaves the machine).
struct MarkRecord {
    uint64_t device;
    uint64_t inode;
    int64_t seconds;      // the modification time when the file was marked: an inode number the file
    int64_t nanoseconds;  // system hands out again later belongs to a file with another time
};
static_assert(sizeof(MarkRecord) == 32);

// Set in the nanoseconds of a note that the file recorded before it with the same numbers and time (this bit
// taken away) is gone. No time has such nanoseconds, so a reader that knows no notes takes one for a record of
// a file that never matches.
constexpr int64_t kGoneBit = int64_t{1} << 62;
constexpr int64_t kNanosecondsPerSecond = 1000000000;
// Notes and the records they end, and repeated records, are dropped by writing the record afresh once there are
// at least this many and at least as many as the living records: each rewrite is paid for by as many additions.
constexpr uint64_t kLeastToDrop = 64;

struct Key {
    uint64_t device;
    uint64_t inode;
    int64_t seconds;
    int64_t nanoseconds;
    bool operator<(const Key& other) const {
        return std::tie(device, inode, seconds, nanoseconds) <
               std::tie(other.device, other.inode, other.seconds, other.nanoseconds);
    }
};

Key KeyOf(const struct stat& st) {
    return Key{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
               static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

MarkRecord RecordOf(const Key& key, bool gone) {
    return MarkRecord{key.device, key.inode, key.seconds, gone ? key.nanoseconds | kGoneBit : key.nanoseconds};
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

// The folder part of a path ("/" for a path directly under the root).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// The path with every link of its longest existing part resolved, the rest appended as written.
std::string RealPathOf(const std::string& path) {
    std::string existing = path;
    std::string rest;
    for (;;) {
        char real[PATH_MAX];
        if (realpath(existing.c_str(), real)) {
            std::string out = real;
            if (out == "/" && !rest.empty()) out.clear();
            return out + rest;
        }
        const size_t slash = existing.rfind('/');
        if (slash == std::string::npos || existing.size() <= 1) return path;
        rest.insert(0, existing, slash, std::string::npos);
        existing.resize(slash == 0 ? 1 : slash);
    }
}

// What this process knows of one record file. It is read whole once, then only what other runs added; it is read
// whole again when another file took its name (another run wrote it afresh) or it shrank.
struct RecordView {
    std::string path;
    bool known = false;       // the fields below tell the file as last read (or that there was none)
    bool unreadable = false;  // the file is there but could not be read: every file is in doubt
    bool present = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    off_t size = 0;  // the size and time the file had when it was last read, to tell a change by a stat
    struct timespec time = {};
    off_t consumed = 0;    // bytes of whole entries taken in
    uint64_t entries = 0;  // whole entries taken in: records, repeated records, notes of files gone
    std::map<Key, uint64_t> live;  // each recorded file still held, with the number of its entry

    void Clear() {
        present = false;
        consumed = 0;
        entries = 0;
        live.clear();
    }
    // Entries a fresh record would not keep.
    uint64_t Droppable() const { return entries - live.size(); }
};

// The views of the account's record and of the earlier one in the data home, and the lock they are used under:
// made once and never freed, so that a worker thread that marks a file while the process ends finds them.
struct RecordViews {
    std::mutex lock;
    RecordView account;
    RecordView earlier;
};

RecordViews& Views() {
    static RecordViews* views = new RecordViews;
    return *views;
}

void TakeEntry(RecordView& view, const MarkRecord& entry) {
    view.entries++;
    const int64_t nanoseconds = entry.nanoseconds & ~kGoneBit;
    if (nanoseconds < 0 || nanoseconds >= kNanosecondsPerSecond) return;  // no file has such a time
    const Key key{entry.device, entry.inode, entry.seconds, nanoseconds};
    if (entry.nanoseconds & kGoneBit) view.live.erase(key);
    else view.live.emplace(key, view.entries);
}

// Takes in what the open record holds beyond what the view has (all of it when it is another file than the one
// the view tells, or shorter). False when it cannot be read.
bool TakeIn(RecordView& view, int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        view.known = false;
        view.unreadable = true;
        return false;
    }
    if (!view.known || view.unreadable || !view.present || view.device != static_cast<uint64_t>(st.st_dev) ||
        view.inode != static_cast<uint64_t>(st.st_ino) || st.st_size < view.consumed)
        view.Clear();
    view.device = static_cast<uint64_t>(st.st_dev);
    view.inode = static_cast<uint64_t>(st.st_ino);
    MarkRecord piece[256];
    for (;;) {
        const ssize_t n = pread(fd, piece, sizeof piece, view.consumed);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            view.known = false;
            view.unreadable = true;
            return false;
        }
        // A last partial entry (an addition not yet whole, or one cut short) is taken once it is whole.
        const size_t whole = static_cast<size_t>(n) / sizeof(MarkRecord);
        for (size_t i = 0; i < whole; i++) TakeEntry(view, piece[i]);
        view.consumed += static_cast<off_t>(whole * sizeof(MarkRecord));
        if (whole == 0) break;
    }
    view.size = st.st_size;
    view.time = st.st_mtim;
    view.present = true;
    view.unreadable = false;
    view.known = true;
    return true;
}

// Brings the view up to date with the file at its path: a stat when nothing changed.
void Refresh(RecordView& view) {
    struct stat st;
    if (lstat(view.path.c_str(), &st) != 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        view.Clear();
        view.known = missing;
        view.unreadable = !missing;
        return;
    }
    if (view.known && view.present && view.device == static_cast<uint64_t>(st.st_dev) &&
        view.inode == static_cast<uint64_t>(st.st_ino) && view.size == st.st_size &&
        view.time.tv_sec == st.st_mtim.tv_sec && view.time.tv_nsec == st.st_mtim.tv_nsec)
        return;
    const int fd = open(view.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        view.Clear();
        view.known = missing;
        view.unreadable = !missing;
        return;
    }
    TakeIn(view, fd);
    close(fd);
}

// The view for the path (set afresh when the path changed), brought up to date.
RecordView& ViewOf(RecordView& view, const std::string& path) {
    if (view.path != path) {
        view.Clear();
        view.path = path;
        view.known = false;
        view.unreadable = false;
    }
    Refresh(view);
    return view;
}

bool WriteWhole(int fd, const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Makes the folders of the path that are missing. The home and the folders above it are the account's and the
// system's own, so a link among them is followed. The reason a folder could not be made, or 0.
int MakeFoldersOf(const std::string& path) {
    int madeError = 0;
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (mkdir(path.substr(0, slash).c_str(), 0777) != 0 && errno != EEXIST && !madeError) madeError = errno;
    return madeError;
}

// The record at the path, opened to read and add to and locked against every other run that adds to it or writes
// it afresh (made with its folders when `create`). -1 with the reason in *error. Once the lock is had the file must
// still be the one with the name: one another run wrote afresh and renamed over it meanwhile is let go. On a file
// system that keeps no such locks (*locked false) whole additions still go in; the record is never written afresh.
int OpenLocked(const std::string& path, bool create, int* error, bool* locked) {
    for (int attempt = 0; attempt < 16; attempt++) {
        bool made = false;
        int fd = open(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            const int madeError = MakeFoldersOf(path);
            fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0 && errno == ENOENT && madeError) errno = madeError;
            made = fd >= 0;
        }
        if (fd < 0) {
            *error = errno;
            return -1;
        }
        if (made) {
            // The new name is on the disk before a file it marks takes its own.
            const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder >= 0) {
                fsync(folder);
                close(folder);
            }
        }
        int result;
        do result = flock(fd, LOCK_EX);
        while (result != 0 && errno == EINTR);
        *locked = result == 0;
        struct stat held, named;
        if (fstat(fd, &held) != 0 || lstat(path.c_str(), &named) != 0 || held.st_nlink == 0 ||
            held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
            close(fd);
            continue;
        }
        return fd;
    }
    *error = EAGAIN;
    return -1;
}

// Adds the entries to the record in one write; in a locked record a partial entry that a write cut short is first
// filled up with zeros, so that every entry lies on its place. With `sync` they are on the disk on return. The view
// takes them in.
bool Add(RecordView& view, int fd, bool locked, const std::vector<MarkRecord>& entries, bool sync, int* error) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *error = errno;
        return false;
    }
    const size_t cut = static_cast<size_t>(st.st_size) % sizeof(MarkRecord);
    std::vector<uint8_t> bytes(locked && cut ? sizeof(MarkRecord) - cut : 0);
    const auto* data = reinterpret_cast<const uint8_t*>(entries.data());
    bytes.insert(bytes.end(), data, data + entries.size() * sizeof(MarkRecord));
    if (!WriteWhole(fd, bytes.data(), bytes.size())) {
        *error = errno;
        return false;
    }
    if (sync && fdatasync(fd) != 0 && errno != EINVAL) {
        *error = errno;
        return false;
    }
    TakeIn(view, fd);
    return true;
}

// Writes the locked record afresh with its living records and `extra`: beside it, synced, renamed over it, the
// folder synced. Entries another run added to the old file in the meantime without the lock (an earlier version)
// are carried over. False, nothing changed, when that cannot be done.
bool Rewrite(RecordView& view, int fd, const std::vector<MarkRecord>& extra) {
    std::vector<std::pair<uint64_t, Key>> ordered;
    ordered.reserve(view.live.size());
    for (const auto& [key, place] : view.live) ordered.emplace_back(place, key);
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<MarkRecord> entries;
    entries.reserve(ordered.size() + extra.size());
    for (const auto& [place, key] : ordered) entries.push_back(RecordOf(key, false));
    entries.insert(entries.end(), extra.begin(), extra.end());

    std::string temporary = view.path + ".XXXXXX";
    const int fresh = mkostemp(temporary.data(), O_CLOEXEC);
    if (fresh < 0) return false;
    const int folder = open(FolderOf(view.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int locked;
    do locked = flock(fresh, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    bool ok = folder >= 0 && locked == 0 && fchmod(fresh, 0600) == 0 &&
              WriteWhole(fresh, entries.data(), entries.size() * sizeof(MarkRecord)) &&
              (fdatasync(fresh) == 0 || errno == EINVAL) && rename(temporary.c_str(), view.path.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        close(fresh);
        if (folder >= 0) close(folder);
        return false;
    }
    fsync(folder);
    close(folder);
    // What an earlier version added to the old file without the lock while it was being written.
    std::vector<MarkRecord> late;
    struct stat old;
    if (fstat(fd, &old) == 0 && old.st_size > view.consumed) {
        late.resize(static_cast<size_t>(old.st_size - view.consumed) / sizeof(MarkRecord));
        if (pread(fd, late.data(), late.size() * sizeof(MarkRecord), view.consumed) !=
            static_cast<ssize_t>(late.size() * sizeof(MarkRecord)))
            late.clear();
    }
    view.Clear();
    view.known = false;
    TakeIn(view, fresh);
    int error = 0;
    if (!late.empty()) Add(view, fresh, true, late, true, &error);
    close(fresh);
    return true;
}

// Why marks cannot be kept in the account's record ("" when they can): a game could remove it. The home is, or
// lies in, a save area of this run, or a folder laid out as a save folder ("<base>/craftloom/<name>") of any
// data home.
std::string Exposure(const std::string& record) {
    const std::string folder = FolderOf(record);  // the runtime's folder of the default data home
    if (GamePaths_LiesInSaveArea(FolderOf(folder).c_str()))
        return "it lies in a save area of this run, where a game could remove it";
    for (const std::string& path : {folder, RealPathOf(folder)}) {
        std::string previous;
        size_t at = 1;
        while (at < path.size()) {
            size_t end = path.find('/', at);
            if (end == std::string::npos) end = path.size();
            const std::string part = path.substr(at, end - at);
            if (previous == kRuntimeFolderName && !part.empty())
                return "it lies in " + path.substr(0, end) + ", a save folder of a data home, where a game could remove it";
            previous = part;
            at = end + 1;
        }
    }
    return "";
}

// The record path, worked out once: the password database is not read for every file.
const std::string& CachedRecordPath() {
    static const std::string* path = [] {
        const std::string home = AccountHome();
        return new std::string(home.empty() ? "" : home + kAccountFolder + kMarkRecordName);
    }();
    return *path;
}

// The record path with the links of the account's folders resolved, worked out once: every write a game names is
// held against it.
const std::string& CachedRealRecordPath() {
    static const std::string* path = new std::string(CachedRecordPath().empty() ? "" : RealPathOf(CachedRecordPath()));
    return *path;
}

// Lets the record of the key go, if it has one: a note is added, or the record written afresh without it.
void Forget(const Key& key) {
    if (key.nanoseconds < 0 || key.nanoseconds >= kNanosecondsPerSecond) return;
    const std::string& path = CachedRecordPath();
    if (path.empty()) return;
    RecordViews& views = Views();
    std::lock_guard<std::mutex> guard(views.lock);
    RecordView& view = ViewOf(views.account, path);
    if (!view.live.count(key)) return;
    int error = 0;
    bool locked = false;
    const int fd = OpenLocked(path, false, &error, &locked);
    if (fd < 0) return;
    const auto held = TakeIn(view, fd) ? view.live.find(key) : view.live.end();
    if (held != view.live.end()) {
        const uint64_t place = held->second;
        bool dropped = false;
        // The note and the record it ends would be two more entries to drop: the record is written afresh instead.
        if (locked && view.Droppable() + 2 >= std::max<uint64_t>(kLeastToDrop, view.live.size() - 1)) {
            view.live.erase(held);
            dropped = Rewrite(view, fd, {});
            if (!dropped) view.live.emplace(key, place);
        }
        if (!dropped) Add(view, fd, locked, {RecordOf(key, true)}, false, &error);
    }
    close(fd);
}

}  // namespace

std::string WrittenFiles_RecordPath() { return CachedRecordPath(); }

bool WrittenFiles_Mark(int fd, std::string* why) {
    static const char kValue[] = "1";
    if (fsetxattr(fd, kMarkAttribute, kValue, sizeof kValue - 1, 0) == 0) return true;
    const int attributeError = errno;
    const std::string& record = CachedRecordPath();
    struct stat st;
    std::string problem;
    if (fstat(fd, &st) != 0) {
        problem = strerror(errno);
    } else if (record.empty()) {
        problem = strerror(ENOENT);
    } else if (std::string exposure = Exposure(record); !exposure.empty()) {
        problem = exposure;
    } else {
        const Key key = KeyOf(st);
        RecordViews& views = Views();
        std::lock_guard<std::mutex> guard(views.lock);
        RecordView& view = ViewOf(views.account, record);
        // A file marked before (renamed, or added to) is recorded once.
        if (view.known && view.live.count(key)) return true;
        int error = 0;
        bool locked = false;
        const int fd = OpenLocked(record, true, &error, &locked);
        if (fd >= 0) {
            TakeIn(view, fd);
            bool done = view.known && view.live.count(key);
            if (!done && locked && view.known &&
                view.Droppable() >= std::max<uint64_t>(kLeastToDrop, view.live.size()))
                done = Rewrite(view, fd, {RecordOf(key, false)});
            // On the disk before the file it marks takes its name.
            if (!done) done = Add(view, fd, locked, {RecordOf(key, false)}, true, &error);
            if (close(fd) != 0 && done) done = false, error = errno;
            if (done) return true;
        }
        problem = strerror(error ? error : EIO);
    }
    const std::string reason = std::string("it could not be marked as written by the game (its attribute: ") +
                               strerror(attributeError) + "; the record " +
                               (record.empty() ? std::string("in the account's home") : record) + ": " + problem +
                               ")";
    // A caller that takes the reason tells it where the write is named; else it goes to the log here.
    if (why) *why = reason;
    else DebugConsole->Output("A written file could not be marked: %s\n", reason.c_str());
    return false;
}

bool WrittenFiles_IsMarked(int fd) {
    if (fgetxattr(fd, kMarkAttribute, nullptr, 0) >= 0) return true;
    struct stat st;
    if (fstat(fd, &st) != 0) return true;
    const Key wanted = KeyOf(st);
    const std::string& record = CachedRecordPath();
    // The record earlier versions kept in the data home.
    const std::string dataFolder = GamePaths_RuntimeDataFolder();
    const std::string earlier = dataFolder.empty() ? "" : dataFolder + kMarkRecordName;
    RecordViews& views = Views();
    std::lock_guard<std::mutex> guard(views.lock);
    for (const auto& [path, view] : {std::pair{&record, &views.account}, std::pair{&earlier, &views.earlier}}) {
        if (path->empty() || (view == &views.earlier && *path == record)) continue;
        const RecordView& current = ViewOf(*view, *path);
        if (current.unreadable || current.live.count(wanted)) return true;
    }
    return false;
}

void WrittenFiles_ForgetIfGone(int fd) {
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0) Forget(KeyOf(st));
}

void WrittenFiles_ForgetOldTime(int fd, const struct stat& before) {
    struct stat now;
    if (fstat(fd, &now) != 0 || now.st_dev != before.st_dev || now.st_ino != before.st_ino) return;
    if (now.st_mtim.tv_sec == before.st_mtim.tv_sec && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec) return;
    Forget(KeyOf(before));
}

bool WrittenFiles_GuardsPath(const std::string& realPath) {
    std::string target = realPath;
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    if (target.empty()) return false;
    // A record of any data home, the earlier form included.
    const std::string tail = std::string("/") + kRuntimeFolderName + "/" + kMarkRecordName;
    if (target.size() >= tail.size() && target.compare(target.size() - tail.size(), tail.size(), tail) == 0) return true;
    const std::string& real = CachedRealRecordPath();
    if (real.empty()) return false;
    if (real == target || target == "/" || real.compare(0, target.size() + 1, target + "/") == 0) return true;
    // The record or a folder above it reached another way: by identity.
    struct stat named;
    if (stat(target.c_str(), &named) != 0) return false;
    for (std::string at = real;; at = FolderOf(at)) {
        struct stat st;
        if (stat(at.c_str(), &st) == 0 && st.st_dev == named.st_dev && st.st_ino == named.st_ino) return true;
        if (at == "/") return false;
    }
}
