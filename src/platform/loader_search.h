// What the system loader will map for a load of native code, decided before anything is mapped.
//
// The library and, transitively, every name the loader maps for it (DT_NEEDED, DT_AUXILIARY, DT_FILTER) are
// resolved as the loader resolves them: $ORIGIN, the object's DT_RPATH and those of the objects it was loaded
// through when it has no DT_RUNPATH, LD_LIBRARY_PATH as the process started with it, its DT_RUNPATH, the
// loader's cache and its default folders. Native code may come from two kinds of place only: the game's folder
// (files no game wrote, judged as every library is) and the system's own library folders (the loader's
// default folders and the folders its cache names). Every folder the search would look in on the way must be
// one of those: an entry that is relative or empty (the working folder), lies in a save area, or lies anywhere
// else refuses the load, named. So do a place that climbs above the game folder through $ORIGIN, a name the
// check cannot resolve with certainty ($LIB, $PLATFORM, a link among the game folder's folders, a variant for
// particular processors beside a file of the game folder), libraries of the game folder that need each other,
// and a name that would stand for two different files in the one load.
#pragma once
#include <string>
#include <vector>

// An object of the game folder that a load maps: the open file that was judged, and where the loader meets it,
// each place a path below the game folder. It loads from the first place, which gives its $ORIGIN.
struct PlannedObject {
    int fd = -1;
    std::vector<std::string> places;
};

struct LoadPlan {
    std::string gameFolder;  // the game folder's real path: the places lie below it
    // The game folder's objects in the order they load, each after the ones it needs; the library itself last
    // when the game folder holds it.
    std::vector<PlannedObject> game;
    // Every folder below the game folder that the loader passes through ("" for the game folder itself).
    std::vector<std::string> folders;
    // The library as the loader is asked for it when the game folder does not hold it: the full path of a file
    // in a system folder, or the bare name the loader searches for. "" when the game folder holds it.
    std::string systemLibrary;
};

// Plans the load of the file at the path (with insideGameFolder, only of the game folder; else also of a
// system folder) or, for a name without a '/', of the library the loader would find by that name. False with
// the reason in *why when the load is refused or the file cannot be opened. Release the plan's files with
// LoadPlan_Release.
bool LoaderSearch_Plan(const char* path, bool insideGameFolder, LoadPlan* plan, std::string* why);
void LoadPlan_Release(LoadPlan* plan);
