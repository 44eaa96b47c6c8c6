// File sandbox: maps game file names into the game folder (reading) and the save folder (writing)
// and refuses every other place except the paths the user picked in file dialogs.
//
// Game names use '\\' or '/' as separators. A relative name, or a full path under the working
// folder or the start folder, is re-rooted into the game folder (reading) or the save folder
// (writing). ".." never climbs out of those folders, and a symbolic link inside them that leads
// outside is refused. A name that does not match on disk is looked up again without regard to
// ASCII case inside the folder it was re-rooted into.
//
// A resolved name is used only through handles: the folder it was rooted in (game, save, or a picked file's or
// folder's own folder) is opened once and the link-free remainder is opened beneath it with openat2
// (RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS; a walk by folder handle with O_NOFOLLOW where the kernel lacks it),
// so a folder swapped for a link after the check fails the use instead of leading out. The case fallback lists
// only folders it reached by handle without a link. Files are replaced through a fresh temporary name beside
// the target, made, synced and renamed by the folder's handle, so a crash never leaves half a file; each carries
// the written-file mark (platform/written_files.h) before it takes its name, and so does a file a game renames.
// A file that cannot be marked never takes the name: the write or rename fails, is told, and the old file stays.
// The record of written files, and every folder that holds it, is never a target of the write rule, however a
// name reaches it.
// An append adds its bytes to the end of the file in place instead, so that other writers' appends stay.
#pragma once
#include <cstddef>
#include <string>

class IniFile;

// Size of the output buffer that callers of the resolve rules pass.
constexpr size_t kLoadSavePathSize = 2048;

// The name-based helpers below resolve a name and then use it only through folder handles: the
// folder the name was rooted in is opened once and the link-free remainder is opened beneath it
// without following any link, so a folder swapped for a link after the check fails the use instead
// of leading outside. Picked paths are used beneath their own folder the same way.
//
// Resolved paths are written into a caller buffer; the empty text means the name was refused
// (also when the resolved path would not fit). A refused write is logged on DebugConsole.
void LoadSave_ResolveReadPath(char* output, size_t size, const char* name);
void LoadSave_ResolveWritePath(char* output, size_t size, const char* name);

// Whole-file helpers; blocks come from the memory manager and the caller frees them. The block is
// zero-filled and exactly the file's size (1 byte for an empty file); null (and size 0) when the file
// does not open as a regular file or is 2 GiB or more.
// A name that neither the read rule nor the write rule takes (the save area is read first by most readers) is
// never silent: LoadSave_ReadFileFromBundle names it once on DebugConsole and on standard error with where a game
// may read ("WARNING: /etc/hostname could not be read: the name is not allowed: a game reads only from its folder
// /.../, its save folder /.../ and files the player picked"). A name a rule takes but no file answers is only
// missing, and says nothing.
void* LoadSave_ReadFileFromBundle(const char* name, int* size);
void* LoadSave_ReadFileFromSave(const char* name, int* size);
// Resolves the name for writing, creates the missing folders by handle and replaces the file whole
// through its folder's handle (a fresh temporary name beside it, synced, then renamed over it). A write
// that fails is never silent: one line on DebugConsole and on standard error names the path the name
// resolves to and the system's reason ("WARNING: /.../a.ini could not be written: No space left on
// device"; for a refused name "the name is not allowed: a game writes only in its save folder /.../";
// when the save folder cannot be made, that folder and the system's reason for it; when the file cannot carry the
// written-file mark, the mark's reason: "... could not be written: it could not be marked as written by the game
// (...)", and the old file stays as it was). *unmarked (when given) is set to whether the write was refused for
// that reason, which a game is answered as a failure even where other failed writes are not.
bool LoadSave_WriteWholeFile(const char* name, const void* data, int length, bool* unmarked = nullptr);
// LoadSave_WriteWholeFile with the caller's own start of that line ("WARNING: Game save failed, ").
bool LoadSave_WriteWholeFileOrLog(const char* what, const char* name, const void* data, int length,
                                  bool* unmarked = nullptr);
// Adds the bytes of `data` from `tailStart` on to the end of the file the name resolves to for writing, in one
// write through its folder's handle: what other writers added to the file meanwhile stays (two games appending
// to one file lose nothing). The file carries the written-file mark before and after the write. Where no file
// has the name, it is made whole from all `length` bytes as LoadSave_WriteWholeFile would, unless another writer
// makes it first, whose end then takes the tail. A failure is told as LoadSave_WriteWholeFile tells it.
bool LoadSave_AppendToFile(const char* name, const void* data, int length, int tailStart, bool* unmarked = nullptr);
// The same line for a name refused for writing by a caller that refuses it before anything is written
// (a file opened for writing): the name as given and where a game may write.
void LoadSave_ReportRefusedWrite(const char* what, const char* name);
// The same line for a read, for a caller that gives up before LoadSave_ReadFileFromBundle (it asked whether the
// file exists first): said only when neither rule takes the name, and then true. An empty name says nothing.
bool LoadSave_ReportRefusedRead(const char* what, const char* name);
// A file with no name yet that takes bytes in pieces and then replaces a named file whole, as
// LoadSave_WriteWholeFile would with the same bytes (a download that arrives piece by piece goes to the disk
// as it comes instead of into memory). Dropped without a replace, it leaves nothing behind, also after a
// crash. One thread at a time may use a spool. Null when none can be had (no save folder, or its file
// system keeps no unnamed files); nothing is made on the disk until the replace.
struct LoadSave_Spool;
LoadSave_Spool* LoadSave_OpenSpool();
// Appends the bytes. After a write that fails the spool takes nothing more, and its replace fails with that
// write's reason.
void LoadSave_SpoolWrite(LoadSave_Spool* spool, const void* data, size_t length);
// Makes the bytes written so far durable: the slow part of the replace, for a thread that may wait.
void LoadSave_SpoolSync(LoadSave_Spool* spool);
// LoadSave_WriteWholeFileOrLog with the spool's bytes; the spool stays open, for LoadSave_CloseSpool.
bool LoadSave_SpoolReplaceOrLog(LoadSave_Spool* spool, const char* what, const char* name);
void LoadSave_CloseSpool(LoadSave_Spool* spool);
bool LoadSave_FileExists(const char* name);
bool LoadSave_SaveFileExists(const char* name);
// True when the path, used as given, opens for reading as a regular file.
bool LoadSave_PathOpens(const char* path);
// Size of a file by path as given, or of a name resolved for reading / writing; -1 when it does
// not open as a regular file.
int LoadSave_FileSize(const char* path);
int LoadSave_BundleFileSize(const char* name);
int LoadSave_SaveFileSize(const char* name);
// Name-based changes in the save area, each by the folder handle of the resolved name (never through
// a link): removing a regular file, renaming one (the new name's folders are made; it fails when the
// new name is taken, and when the file cannot carry the written-file mark, which is told on standard error),
// and whether a resolved name is an existing folder.
bool LoadSave_DeleteSaveFile(const char* name);
// Makes the missing folders of a name resolved for writing (a refused name makes none).
bool LoadSave_MakeParentFolders(const char* name);
bool LoadSave_RenameSaveFile(const char* oldName, const char* newName);
bool LoadSave_FolderExists(const char* name, bool saveArea);
// Attribute bits of the name resolved into the save area (saveArea) or the game folder: 1 read-only,
// 2 hidden (a leading dot), 16 folder; -1 when nothing is there.
int LoadSave_Attributes(const char* name, bool saveArea);
// Lists the entries of the folder that the mask's folder part resolves to (save area or game folder)
// whose names match the mask's last part (* and ?), with their attribute bits as above. False when the
// folder cannot be opened.
using LoadSave_ListVisit = void (*)(const char* entryName, int attributes, void* context);
bool LoadSave_ListMatching(const char* mask, bool saveArea, LoadSave_ListVisit visit, void* context);

// Reads the file that the name resolves to in the save area (saveArea) or the game folder from start
// to end, handing each piece read to visit; no size limit. 1 when it was read to the end; -1 when it
// does not open as a regular file (nothing visited); 0 when a read failed after it opened.
using LoadSave_PieceVisit = void (*)(const void* data, size_t length, void* context);
int LoadSave_ReadFileInPieces(const char* name, bool saveArea, LoadSave_PieceVisit visit, void* context);

// Hook run once the game file has been loaded; nothing to do on this platform.
void LoadSave_OnGameLoad();
void LoadSave_OnGameLoad(IniFile* options);

// Full path of a name: '\\' becomes '/', a relative name is taken against the working folder,
// ".", ".." and repeated separators are resolved without touching the disk. A trailing separator
// is kept. False when the name is null or empty, or relative while the working folder is unknown.
bool Path_MakeFull(std::string& out, const char* name);
