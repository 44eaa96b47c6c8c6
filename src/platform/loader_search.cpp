// The system loader's search, followed ahead of the load: every object a load would map and every folder the
// search would look in, judged by an allow-list of places.
#include "platform/loader_search.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/game_paths.h"
#include "platform/library_needs.h"
#include "platform/loader_cache.h"
#include "platform/written_files.h"
#include "port/shared_library.h"

namespace {

// Bounds no real load comes near: a hostile set of libraries cannot make the check take much time or memory.
constexpr size_t kMaxObjects = 256;
constexpr size_t kMaxLookups = 16384;
constexpr size_t kMaxEnvironment = 1 << 20;
constexpr size_t kMaxCache = 64 << 20;

#if defined(__x86_64__)
constexpr uint16_t kOwnMachine = EM_X86_64;
// The folders for particular processors the loader tries below every folder it searches, before the folder.
constexpr const char* kProcessorFolders[] = {"glibc-hwcaps/x86-64-v4", "glibc-hwcaps/x86-64-v3",
                                             "glibc-hwcaps/x86-64-v2", "tls/x86_64/x86_64",
                                             "tls/x86_64",             "tls",
                                             "x86_64/x86_64",          "x86_64"};
#elif defined(__aarch64__)
constexpr uint16_t kOwnMachine = EM_AARCH64;
constexpr const char* kProcessorFolders[] = {"tls"};
#else
#error "the machine kind of native code is not known for this processor"
#endif

std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool ReadWhole(const char* path, size_t limit, std::string* out) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    out->clear();
    char piece[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || out->size() + static_cast<size_t>(n) > limit) ok = false;
        if (n <= 0 || !ok) break;
        out->append(piece, static_cast<size_t>(n));
    }
    close(fd);
    return ok;
}

// The text with a leading $ORIGIN (or ${ORIGIN}) put as the loader puts it: true, with the result, when the
// text holds no other '$'. The loader fills $LIB and $PLATFORM with names of its own choosing (the latter by the
// processor), and takes '$' elsewhere as it stands: such a text cannot be told with certainty.
bool ExpandOrigin(const std::string& text, const std::string& origin, std::string* out, bool* fromOrigin) {
    *fromOrigin = false;
    std::string rest = text;
    for (const char* token : {"${ORIGIN}", "$ORIGIN"}) {
        const size_t length = strlen(token);
        if (text.compare(0, length, token) == 0 && (text.size() == length || text[length] == '/')) {
            rest = text.substr(length);
            *fromOrigin = true;
            break;
        }
    }
    if (rest.find('$') != std::string::npos) return false;
    *out = *fromOrigin ? origin + rest : rest;
    return true;
}

enum class ObjectKind { Own, Other, NotLibrary };

// Whether the loader takes the open file as an object of this machine (it passes over one of another class
// or machine and goes on searching, and fails on anything else).
ObjectKind KindOf(int fd) {
    Elf64_Ehdr header;
    if (pread(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return ObjectKind::NotLibrary;
    if (header.e_ident[EI_CLASS] != ELFCLASS64) return ObjectKind::Other;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (header.e_ident[EI_DATA] != ELFDATA2LSB) return ObjectKind::NotLibrary;
#else
    if (header.e_ident[EI_DATA] != ELFDATA2MSB) return ObjectKind::NotLibrary;
#endif
    return header.e_machine == kOwnMachine ? ObjectKind::Own : ObjectKind::Other;
}

// What the loader itself holds for this process: the folders it searches and its cache. Read once: the loader
// read its environment when the process started, and its cache does not change under a running program in
// any way that matters here (a changed cache names the system's folders still).
struct LoaderPlaces {
    bool searchKnown = false;
    std::string programFolder;
    LibraryNeeds program;                  // the program's own run paths
    std::vector<std::string> environment;  // LD_LIBRARY_PATH entries, $ORIGIN put; "" is the working folder
    std::vector<std::string> defaults;
    std::map<std::string, std::string> cache;  // a library of this machine's kind: its name and its file
    std::vector<std::string> systemFolders;    // the defaults, then every folder of the cache
};

// LD_LIBRARY_PATH as the process started with it (the last one given, as the loader takes it); none in a
// process the loader runs securely.
bool StartingLibraryPath(std::string* value) {
    if (getauxval(AT_SECURE)) return false;
    std::string environment;
    if (!ReadWhole("/proc/self/environ", kMaxEnvironment, &environment)) return false;
    bool found = false;
    static const char kName[] = "LD_LIBRARY_PATH=";
    for (size_t start = 0; start < environment.size();) {
        size_t end = environment.find('\0', start);
        if (end == std::string::npos) end = environment.size();
        if (environment.compare(start, sizeof kName - 1, kName) == 0) {
            *value = environment.substr(start + sizeof kName - 1, end - start - (sizeof kName - 1));
            found = true;
        }
        start = end + 1;
    }
    return found;
}

// The entries of a search list as the loader keeps them: split at ':' (and ';' for LD_LIBRARY_PATH), $ORIGIN
// put, trailing separators taken off, each folder once. False when an entry cannot be told.
bool SearchEntries(const std::vector<std::string>& written, const std::string& origin, std::vector<std::string>* out) {
    std::vector<std::string> entries;
    for (const std::string& entry : written) {
        std::string expanded;
        bool fromOrigin = false;
        if (!ExpandOrigin(entry, origin, &expanded, &fromOrigin)) return false;
        expanded = WithoutTrailingSlash(expanded);
        bool known = false;
        for (const std::string& have : entries) known = known || have == expanded;
        if (!known) entries.push_back(expanded);
    }
    out->insert(out->end(), entries.begin(), entries.end());
    return true;
}

LoaderPlaces ReadLoaderPlaces() {
    LoaderPlaces places;
    places.programFolder = Process_ExecutableFolder();
    const int self = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (self >= 0) {
        if (LibraryNeeds_FromFile(self, &places.program) != LibraryNeedsRead::Read) places.program = LibraryNeeds();
        close(self);
    }
    // What the loader searches for the program: its run path, LD_LIBRARY_PATH, then its default folders. The
    // program's own part and LD_LIBRARY_PATH are known here; the rest are the defaults.
    std::string libraryPath;
    std::vector<std::string> written;
    if (StartingLibraryPath(&libraryPath))
        for (size_t start = 0;;) {
            const size_t end = libraryPath.find_first_of(":;", start);
            written.push_back(libraryPath.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    std::vector<std::string> expected;
    bool told = places.program.hasRunPath || SearchEntries(places.program.rpath, places.programFolder, &expected);
    told = told && SearchEntries(written, places.programFolder, &places.environment);
    expected.insert(expected.end(), places.environment.begin(), places.environment.end());
    told = told && SearchEntries(places.program.runPath, places.programFolder, &expected);
    const std::vector<std::string> searched = SharedLibrary_ProgramSearchFolders();
    if (told && searched.size() >= expected.size()) {
        for (size_t i = 0; i < expected.size() && told; i++)
            told = WithoutTrailingSlash(searched[i]) == (expected[i].empty() ? "." : expected[i]);
        for (size_t i = expected.size(); i < searched.size() && told; i++) {
            told = !searched[i].empty() && searched[i][0] == '/';
            places.defaults.push_back(WithoutTrailingSlash(searched[i]));
        }
        places.searchKnown = told && !places.defaults.empty();
    }
    places.systemFolders = places.defaults;
    std::string bytes;
    std::vector<LoaderCacheEntry> entries;
    if (ReadWhole("/etc/ld.so.cache", kMaxCache, &bytes) &&
        LoaderCache_Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &entries))
        for (const LoaderCacheEntry& entry : entries) {
            if (entry.path.empty() || entry.path[0] != '/') continue;
            // The loader prefers the entry for any processor; one for particular processors stands in otherwise.
            if (entry.ownKind && (entry.anyProcessor || !places.cache.count(entry.name)))
                places.cache[entry.name] = entry.path;
            const std::string folder = FolderOf(entry.path);
            bool known = false;
            for (const std::string& have : places.systemFolders) known = known || have == folder;
            if (!known) places.systemFolders.push_back(folder);
        }
    return places;
}

const LoaderPlaces& Loader() {
    static std::once_flag once;
    static LoaderPlaces* places = nullptr;  // lives until the process ends
    std::call_once(once, [] { places = new LoaderPlaces(ReadLoaderPlaces()); });
    return *places;
}

// The names the loaded objects answer to: the loader's name of each and its own (DT_SONAME). A name the loader
// is asked for that one of them answers to maps nothing new.
std::set<std::string> LoadedNames() {
    static std::mutex lock;
    static auto* sonames = new std::map<std::pair<dev_t, ino_t>, std::string>();  // lives until the process ends
    std::set<std::string> names;
    std::lock_guard<std::mutex> hold(lock);
    for (const std::string& name : SharedLibrary_LoadedNames()) {
        const std::string file = name.empty() ? "/proc/self/exe" : name;
        if (!name.empty()) names.insert(name);
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (fstat(fd, &st) == 0) {
            const auto key = std::make_pair(st.st_dev, st.st_ino);
            auto known = sonames->find(key);
            if (known == sonames->end()) {
                LibraryNeeds needs;
                LibraryNeeds_FromFile(fd, &needs);
                known = sonames->emplace(key, needs.soname).first;
            }
            if (!known->second.empty()) names.insert(known->second);
        }
        close(fd);
    }
    return names;
}

enum class Place { Game, System, Refused };

// One object the load maps.
struct Node {
    bool game = false;
    bool program = false;  // the program itself, which asks for a library by bare name
    int fd = -1;           // a game object's judged file
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<std::string> places;  // a game object's places below the game folder
    std::string origin;               // a system object's folder; a game object's is its first place's
    LibraryNeeds needs;
    int state = 0;                  // 0 not yet followed, 1 being followed, 2 followed
    std::vector<int> inheritedFrom;  // the objects whose DT_RPATH its search reads after its own
    bool inheritedSet = false;
};

class Planner {
public:
    Planner(const LoaderPlaces& loader, std::string gameFolder, LoadPlan* plan)
        : loader_(loader), gameFolder_(std::move(gameFolder)), plan_(plan), loaded_(LoadedNames()) {}

    ~Planner() {
        for (Node& node : nodes_)
            if (node.fd >= 0) close(node.fd);
    }

    std::string why;

    // The library at the judged open file (its real path given) is the root.
    bool PlanFile(int fd, const std::string& real, bool insideGameFolder) {
        const std::string relative = Relative(real);
        const bool game = !gameFolder_.empty() && relative != "\x01";
        if (!game && (insideGameFolder || PlaceOf(FolderOf(real)) != Place::System)) {
            close(fd);
            why = real + " lies neither in the game's folder nor in a folder of the system's libraries";
            return false;
        }
        Node node;
        node.game = game;
        node.fd = fd;
        struct stat st;
        if (fstat(fd, &st) == 0) node.device = st.st_dev, node.inode = st.st_ino;
        if (game) node.places.push_back(relative);
        node.origin = game ? FolderOf(Joined(gameFolder_, relative)) : FolderOf(real);
        // A file that is no object of this machine is left to the loader's own reason.
        if (LibraryNeeds_FromFile(fd, &node.needs) == LibraryNeedsRead::Damaged) {
            why = "the list of the libraries it needs cannot be read";
            return false;
        }
        if (!node.needs.hasRunPath) Inherit(node, {});
        nodes_.push_back(std::move(node));
        if (!game) {
            close(nodes_.back().fd);
            nodes_.back().fd = -1;
            plan_->systemLibrary = real;
        }
        return Follow(0) && Finish();
    }

    // The root is what the loader finds for a bare name asked for by the program.
    bool PlanName(const std::string& name) {
        Node program;
        program.program = true;
        program.origin = loader_.programFolder;
        program.needs = loader_.program;
        nodes_.push_back(std::move(program));
        int found = -1;
        switch (Find(0, name, "the system loader would look for \"" + name + "\"", &found)) {
            case Found::Refused: return false;
            case Found::Loaded:
            case Found::Missing: plan_->systemLibrary = name; return Finish();
            case Found::Object: break;
        }
        if (!nodes_[static_cast<size_t>(found)].game) plan_->systemLibrary = name;
        return Follow(found) && Finish();
    }

private:
    enum class Found { Loaded, Object, Missing, Refused };

    const LoaderPlaces& loader_;
    const std::string gameFolder_;
    LoadPlan* plan_;
    std::set<std::string> loaded_;
    std::vector<Node> nodes_;
    std::map<std::string, int> meaning_;  // each name asked for in this load and the object it stands for
    std::map<std::string, Place> places_;
    std::set<std::string> folders_;
    std::vector<int> following_;
    size_t lookups_ = 0;

    // The path below the game folder ("" for the folder itself), or "\x01" when the path does not lie in it.
    std::string Relative(const std::string& real) const {
        if (gameFolder_.empty()) return "\x01";
        if (real == gameFolder_) return "";
        if (real.compare(0, gameFolder_.size(), gameFolder_) == 0 && real[gameFolder_.size()] == '/')
            return real.substr(gameFolder_.size() + 1);
        return "\x01";
    }

    Place PlaceOf(const std::string& folder) {
        auto known = places_.find(folder);
        if (known != places_.end()) return known->second;
        Place place = Place::Refused;
        if (!GamePaths_LiesInSaveArea(folder.c_str())) {
            if (!gameFolder_.empty() && GamePaths_LiesWithin(folder.c_str(), gameFolder_.c_str())) {
                place = Place::Game;
            } else {
                for (const std::string& system : loader_.systemFolders)
                    if (GamePaths_LiesWithin(folder.c_str(), system.c_str())) {
                        place = Place::System;
                        break;
                    }
            }
        }
        places_[folder] = place;
        return place;
    }

    bool Refuse(std::string reason) {
        if (why.empty()) why = std::move(reason);
        return false;
    }

    // The objects whose DT_RPATH a search from this one reads after its own: those it was loaded through, up to
    // the game object whose own load maps it. Reached again through objects of another such line, its search
    // would depend on which load maps it first.
    bool Inherit(Node& node, const std::vector<int>& line) {
        if (!node.inheritedSet) {
            node.inheritedFrom = line;
            node.inheritedSet = true;
            return true;
        }
        return node.inheritedFrom == line;
    }

    // Follows everything the object asks the loader for, depth first; a game object joins the plan once all it
    // needs has.
    bool Follow(int index) {
        nodes_[static_cast<size_t>(index)].state = 1;
        following_.push_back(index);
        const LibraryNeeds needs = nodes_[static_cast<size_t>(index)].needs;
        struct Asked {
            const std::vector<std::string>* names;
            const char* what;
            bool optional;
        };
        for (const Asked& asked : {Asked{&needs.needed, "it needs", false}, Asked{&needs.filters, "it filters", false},
                                   Asked{&needs.auxiliary, "it names the auxiliary library", true}}) {
            for (const std::string& name : *asked.names) {
                int found = -1;
                switch (Find(index, name, std::string(asked.what) + " \"" + name + "\"", &found)) {
                    case Found::Refused: return false;
                    case Found::Loaded: continue;
                    case Found::Missing:
                        if (asked.optional) continue;
                        return Refuse(std::string(asked.what) + " \"" + name + "\", which is not found");
                    case Found::Object: break;
                }
                Node& child = nodes_[static_cast<size_t>(found)];
                // The line of objects whose run paths the child's search reads: none above a game object, which
                // loads on its own.
                std::vector<int> line;
                if (!nodes_[static_cast<size_t>(index)].game) line = nodes_[static_cast<size_t>(index)].inheritedFrom;
                if (!nodes_[static_cast<size_t>(index)].needs.rpath.empty()) line.insert(line.begin(), index);
                if (!child.game && !Inherit(child, line))
                    return Refuse(std::string(asked.what) + " \"" + name +
                                  "\", whose own search would depend on which library loads it first");
                if (child.state == 1) {
                    bool gameInLoop = child.game;
                    for (size_t i = following_.size(); i-- > 0 && following_[i] != found;)
                        gameInLoop = gameInLoop || nodes_[static_cast<size_t>(following_[i])].game;
                    if (gameInLoop) return Refuse(std::string(asked.what) + " \"" + name + "\", which needs it in turn");
                    continue;
                }
                if (child.state == 0 && !Follow(found)) return false;
            }
        }
        following_.pop_back();
        Node& node = nodes_[static_cast<size_t>(index)];
        node.state = 2;
        if (node.game) {
            PlannedObject object;
            object.fd = node.fd;
            object.places = node.places;
            node.fd = -1;
            plan_->game.push_back(std::move(object));
        }
        return true;
    }

    bool Finish() {
        // A name stands for one object in the load: the loader knows an object mapped once by the name it was
        // asked for and by its own name, whichever load asks first.
        for (size_t i = 0; i < nodes_.size(); i++) {
            const Node& node = nodes_[i];
            if (node.needs.soname.empty() || node.program) continue;
            const auto meant = meaning_.find(node.needs.soname);
            if (meant != meaning_.end() && meant->second != static_cast<int>(i))
                return Refuse("the name \"" + node.needs.soname + "\" would stand for two different files");
        }
        plan_->folders.assign(folders_.begin(), folders_.end());
        return true;
    }

    // Looks for the name as the loader does for the object at index.
    Found Find(int index, const std::string& name, const std::string& what, int* found) {
        if (++lookups_ > kMaxLookups || nodes_.size() > kMaxObjects) {
            Refuse("it asks for more libraries than the check follows");
            return Found::Refused;
        }
        if (loaded_.count(name)) return Found::Loaded;
        const Found result = name.find('/') != std::string::npos || name.find('$') != std::string::npos
                                 ? FindPath(index, name, what, found)
                                 : Search(index, name, what, found);
        // The loader knows what a bare name stood for once it is mapped: asked for again, by any object, it stands
        // for the same.
        const bool bare = name.find('/') == std::string::npos && name.find('$') == std::string::npos;
        if (bare && (result == Found::Object || result == Found::Missing)) {
            const auto known = meaning_.emplace(name, result == Found::Object ? *found : -1);
            if (known.first->second != (result == Found::Object ? *found : -1)) {
                Refuse(what + ", which would stand for two different files");
                return Found::Refused;
            }
        }
        return result;
    }

    // A name with a folder part: $ORIGIN's, a full path, or (refused) one the loader takes from the working
    // folder.
    Found FindPath(int index, const std::string& name, const std::string& what, int* found) {
        const Node& node = nodes_[static_cast<size_t>(index)];
        std::string expanded;
        bool fromOrigin = false;
        if (!ExpandOrigin(name, node.game ? std::string() : node.origin, &expanded, &fromOrigin)) {
            Refuse(what + ", whose place cannot be told with certainty");
            return Found::Refused;
        }
        const size_t slash = expanded.rfind('/');
        const std::string leaf = slash == std::string::npos ? expanded : expanded.substr(slash + 1);
        const std::string folder = slash == std::string::npos ? std::string() : expanded.substr(0, slash);
        if (node.game && fromOrigin) return FindBelowOrigin(node, folder, leaf, what, what, found);
        if (expanded.empty() || expanded[0] != '/') {
            Refuse(what + ", which the system would look for from the working folder");
            return Found::Refused;
        }
        return LookInFolder(folder.empty() ? "/" : folder, leaf, what, found);
    }

    // The name in the place below the game folder that $ORIGIN of a game object names ("/../lib" its rest).
    Found FindBelowOrigin(const Node& of, const std::string& rest, const std::string& name, const std::string& where,
                          const std::string& what, int* found) {
        std::string relative;
        switch (WalkBelowGame(FolderOf(of.places[0]), rest, where, &relative)) {
            case -1: return Found::Refused;
            case 0: return Found::Missing;
            default: return TryGameFile(relative, name, what, found);
        }
    }

    // Walks the folders of a place below the game folder that $ORIGIN names, from the object's own: 1 with the
    // place below the game folder, 0 when it does not exist (the loader finds nothing there), -1 refused.
    int WalkBelowGame(const std::string& start, const std::string& rest, const std::string& what, std::string* out) {
        std::vector<std::string> parts;
        for (size_t at = 0; at <= start.size() && start != "." && !start.empty();) {
            size_t end = start.find('/', at);
            if (end == std::string::npos) end = start.size();
            if (end > at) parts.push_back(start.substr(at, end - at));
            at = end + 1;
        }
        auto joined = [&parts] {
            std::string text;
            for (const std::string& part : parts) text += (text.empty() ? "" : "/") + part;
            return text;
        };
        for (size_t at = 0; at <= rest.size();) {
            size_t end = rest.find('/', at);
            if (end == std::string::npos) end = rest.size();
            const std::string part = rest.substr(at, end - at);
            at = end + 1;
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                if (parts.empty()) {
                    Refuse(what + ", above the game's folder");
                    return -1;
                }
                parts.pop_back();
                continue;
            }
            parts.push_back(part);
            struct stat st;
            if (lstat(Joined(gameFolder_, joined()).c_str(), &st) != 0 || (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)))
                return 0;
            if (S_ISLNK(st.st_mode)) {
                Refuse(what + ", whose place passes a link in the game's folder");
                return -1;
            }
            folders_.insert(joined());
        }
        *out = joined();
        if (GamePaths_LiesInSaveArea(Joined(gameFolder_, *out).c_str())) {
            Refuse(what + ", which lies in a save area");
            return -1;
        }
        return 1;
    }

    // The loader's search for a bare name.
    Found Search(int index, const std::string& name, const std::string& what, int* found) {
        if (!loader_.searchKnown) {
            Refuse(what + ", and where the system loader looks for libraries cannot be told");
            return Found::Refused;
        }
        const Node& node = nodes_[static_cast<size_t>(index)];
        auto look = [&](int owner, const std::string& entry, const std::string& kind) {
            const Node& of = nodes_[static_cast<size_t>(owner)];
            const std::string where = what + " and " + kind + " \"" + entry + "\"";
            if (entry.empty()) {
                Refuse(what + " and " + kind + " the working folder (an empty entry)");
                return Found::Refused;
            }
            std::string expanded;
            bool fromOrigin = false;
            if (!ExpandOrigin(entry, of.game ? std::string() : of.origin, &expanded, &fromOrigin)) {
                Refuse(where + ", which cannot be told with certainty");
                return Found::Refused;
            }
            if (of.game && fromOrigin) return FindBelowOrigin(of, expanded, name, where, what, found);
            if (expanded.empty() || expanded[0] != '/') {
                Refuse(where + ", which the system would look in from the working folder");
                return Found::Refused;
            }
            return LookInFolder(WithoutTrailingSlash(expanded), name, where, found);
        };
        // The run paths of the object and of those it was loaded through, when it has no DT_RUNPATH; then the
        // program's own.
        if (!node.needs.hasRunPath) {
            std::vector<int> line = {index};
            line.insert(line.end(), node.inheritedFrom.begin(), node.inheritedFrom.end());
            for (int owner : line) {
                if (owner == index && node.program) continue;
                for (const std::string& entry : nodes_[static_cast<size_t>(owner)].needs.rpath) {
                    const Found result = look(owner, entry, "its run path names");
                    if (result != Found::Missing) return result;
                }
            }
            if (!loader_.program.hasRunPath)
                for (const std::string& entry : loader_.program.rpath) {
                    const Found result = LookInProgramEntry(entry, name, what, found);
                    if (result != Found::Missing) return result;
                }
        }
        for (const std::string& entry : loader_.environment) {
            const std::string where = what + " and LD_LIBRARY_PATH names \"" + entry + "\"";
            if (entry.empty() || entry[0] != '/') {
                Refuse(entry.empty() ? what + " and LD_LIBRARY_PATH names the working folder (an empty entry)"
                                     : where + ", which the system would look in from the working folder");
                return Found::Refused;
            }
            const Found result = LookInFolder(entry, name, where, found);
            if (result != Found::Missing) return result;
        }
        for (const std::string& entry : node.needs.runPath) {
            const Found result = look(index, entry, "its run path names");
            if (result != Found::Missing) return result;
        }
        if (node.needs.noDefaultFolders) return Found::Missing;
        auto cached = loader_.cache.find(name);
        if (cached != loader_.cache.end()) {
            const Found result = TrySystemFile(FolderOf(cached->second), cached->second.substr(cached->second.rfind('/') + 1),
                                               what, found);
            if (result != Found::Missing) return result;
        }
        for (const std::string& folder : loader_.defaults) {
            const Found result = TrySystemFile(folder, name, what, found);
            if (result != Found::Missing) return result;
        }
        return Found::Missing;
    }

    Found LookInProgramEntry(const std::string& entry, const std::string& name, const std::string& what, int* found) {
        std::string expanded;
        bool fromOrigin = false;
        const std::string where = what + " and the program's run path names \"" + entry + "\"";
        if (!ExpandOrigin(entry, loader_.programFolder, &expanded, &fromOrigin) || expanded.empty() || expanded[0] != '/') {
            Refuse(where + ", which cannot be told with certainty");
            return Found::Refused;
        }
        return LookInFolder(WithoutTrailingSlash(expanded), name, where, found);
    }

    // A folder given by its full path: one of the allowed places, or the load is refused.
    Found LookInFolder(const std::string& folder, const std::string& name, const std::string& where, int* found) {
        switch (PlaceOf(folder)) {
            case Place::Refused:
                Refuse(where + ", which is neither the game's folder nor a folder of the system's libraries");
                return Found::Refused;
            case Place::System: return TrySystemFile(folder, name, where, found);
            case Place::Game: break;
        }
        char real[PATH_MAX];
        if (!realpath(folder.c_str(), real)) return Found::Missing;
        const std::string relative = Relative(real);
        if (relative == "\x01") {
            Refuse(where + ", which reaches the game's folder in a way the check cannot follow");
            return Found::Refused;
        }
        return TryGameFile(relative, name, where, found);
    }

    // The name in a folder below the game folder: through the private folder of names the loader meets only the
    // judged files the plan puts there, through a full path the game folder's own file.
    Found TryGameFile(const std::string& relativeFolder, const std::string& name, const std::string& what, int* found) {
        // The loader tries the folders for particular processors below every folder it searches first (the private
        // folder of names would hold such folders as well): a file there leaves the one it takes in doubt.
        for (const char* variant : kProcessorFolders) {
            struct stat other;
            if (lstat(Joined(Joined(Joined(gameFolder_, relativeFolder), variant), name).c_str(), &other) == 0) {
                Refuse(what + ", which the game's folder holds for particular processors as well");
                return Found::Refused;
            }
        }
        const std::string place = relativeFolder.empty() ? name : relativeFolder + "/" + name;
        const std::string path = Joined(gameFolder_, place);
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return Found::Missing;
        std::string reason;
        const int fd = GamePaths_OpenNativeCode(path.c_str(), true, &reason);
        if (fd < 0) {
            Refuse(what + ", which may not load: " + reason);
            return Found::Refused;
        }
        return Take(fd, true, place, std::string(), what, found);
    }

    Found TrySystemFile(const std::string& folder, const std::string& name, const std::string& what, int* found) {
        const std::string path = Joined(folder, name);
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return Found::Missing;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return Found::Missing;
        }
        if (WrittenFiles_IsMarked(fd)) {
            close(fd);
            Refuse(what + ", and " + path + " was written by a game");
            return Found::Refused;
        }
        char real[PATH_MAX];
        if (realpath(path.c_str(), real) && GamePaths_LiesInSaveArea(real)) {
            close(fd);
            Refuse(what + ", and " + path + " lies in a save area");
            return Found::Refused;
        }
        return Take(fd, false, std::string(), folder, what, found);
    }

    // The open file the search met: another class of object is passed over, anything else but an object of this
    // machine fails the load, and a file the load already maps is that object (met at one more place).
    Found Take(int fd, bool game, const std::string& place, const std::string& folder, const std::string& what,
               int* found) {
        switch (KindOf(fd)) {
            case ObjectKind::Other: close(fd); return Found::Missing;
            case ObjectKind::NotLibrary:
                close(fd);
                Refuse(what + ", and the file found for it is no library of this machine");
                return Found::Refused;
            case ObjectKind::Own: break;
        }
        struct stat st;
        if (fstat(fd, &st) != 0) {
            close(fd);
            return Found::Missing;
        }
        for (size_t i = 0; i < nodes_.size(); i++) {
            Node& node = nodes_[i];
            if (node.program || node.device != st.st_dev || node.inode != st.st_ino) continue;
            close(fd);
            if (node.game != game) {
                Refuse(what + ", which the game's folder and a folder of the system's libraries both hold");
                return Found::Refused;
            }
            bool known = false;
            for (const std::string& have : node.places) known = known || have == place;
            if (game && !known) node.places.push_back(place);
            *found = static_cast<int>(i);
            return Found::Object;
        }
        Node node;
        node.game = game;
        node.fd = fd;
        node.device = st.st_dev;
        node.inode = st.st_ino;
        if (game) node.places.push_back(place);
        node.origin = game ? std::string() : folder;
        if (LibraryNeeds_FromFile(fd, &node.needs) != LibraryNeedsRead::Read) {
            Refuse(what + ", and the list of the libraries that one needs cannot be read");
            if (fd >= 0) close(fd);
            return Found::Refused;
        }
        if (!game) {
            close(fd);
            node.fd = -1;
        }
        nodes_.push_back(std::move(node));
        *found = static_cast<int>(nodes_.size() - 1);
        return Found::Object;
    }
};

}  // namespace

bool LoaderSearch_Plan(const char* path, bool insideGameFolder, LoadPlan* plan, std::string* why) {
    *plan = LoadPlan();
    std::string reason;
    auto fail = [&](std::string text) {
        LoadPlan_Release(plan);
        if (why) *why = std::move(text);
        return false;
    };
    if (!path || !path[0]) return fail("no file is named");
    const char* game = GetGameDirectory();
    char gameReal[PATH_MAX];
    if (game && game[0] && realpath(game, gameReal)) plan->gameFolder = WithoutTrailingSlash(gameReal);
    Planner planner(Loader(), plan->gameFolder, plan);
    bool planned;
    if (!strchr(path, '/')) {
        if (!GamePaths_NativeCodeAllowed()) return fail("a game handed over by another game loads no native code");
        planned = planner.PlanName(path);
    } else {
        const int fd = GamePaths_OpenNativeCode(path, insideGameFolder, &reason);
        if (fd < 0) return fail(reason);
        char self[64], real[PATH_MAX];
        snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        const ssize_t length = readlink(self, real, sizeof real - 1);
        if (length <= 0) {
            close(fd);
            return fail("where the file lies cannot be told");
        }
        real[length] = '\0';
        planned = planner.PlanFile(fd, real, insideGameFolder);
    }
    if (!planned) return fail(planner.why);
    return true;
}

void LoadPlan_Release(LoadPlan* plan) {
    for (PlannedObject& object : plan->game)
        if (object.fd >= 0) {
            close(object.fd);
            object.fd = -1;
        }
}
