// The mark on every file the runtime writes for a game, so that native code never loads from one, wherever the
// file comes to lie: renamed or linked into a game folder, reached through a bind mount, or in the save area of
// another data home.
//
// The mark is on the file itself: a user extended attribute ("user.craftloom.written"), which stays with the
// file's inode through renames, hard links and binds. Where the file system keeps no such attribute (or will
// not take one), the file's device, inode and modification time are recorded instead, 32 bytes a file, in the
// account's record: ".local/share/craftloom/..written" below the home folder that the password database names
// for this user. No environment variable moves that record, so every run of the account reads it whatever its
// data home. A record that a game could reach (the home folder is, or lies in, a save folder: a save area of
// this run, or a folder laid out as "<base>/craftloom/<name>" for any data home) takes no marks: a file that
// would need one is not written. And no game's file functions may name the record, or a folder that holds it,
// as the target of a write, a deletion or a rename (WrittenFiles_GuardsPath).
//
// The record is read once per process and then kept in step: it is read again (only what other runs added, or
// all of it when another run rewrote it) when its size or time changed. A file marked again adds nothing. When
// the runtime sees a recorded file go (its last link removed or replaced while the runtime held it, or its time
// moved on by a write of the runtime's own), it adds a note of that; once such notes and the records they end
// outnumber the living records, the record is written afresh without them (beside it, synced, renamed over it,
// under an exclusive lock that every run of this version takes to add to it, so nothing another run adds is
// lost). A record of the same name in the runtime's folder of this run's data home, where earlier versions kept
// it, is read as well.
#pragma once
#include <sys/stat.h>

#include <string>

// Marks the open file (a descriptor that may write it, or one of a file the process may write) as written for
// a game. False when neither form of the mark could be made, with the reason in *why (for the player: the
// attribute's and the record's own reasons); a file that cannot be marked must not be left where a game
// asked for it.
bool WrittenFiles_Mark(int fd, std::string* why = nullptr);
// True when the open file (not an O_PATH descriptor) carries the mark in either form, and when that cannot be
// told (a record exists but cannot be read): a file in doubt is taken as written.
bool WrittenFiles_IsMarked(int fd);
// The runtime just removed or replaced a name of the file held by fd (an O_PATH descriptor will do): when that
// was its last link, the file is gone for good and its record, if it has one, is let go.
void WrittenFiles_ForgetIfGone(int fd);
// The runtime changed the file whose numbers and time `before` holds, which is marked again with its new time:
// the record of its old time, if it has one, is let go.
void WrittenFiles_ForgetOldTime(int fd, const struct stat& before);
// True when the full, link-free path is a record of written files (the account's, or one in the runtime's folder
// of any data home) or a folder that holds the account's record, also reached another way (a bind mount): no
// game may write, delete or rename there.
bool WrittenFiles_GuardsPath(const std::string& realPath);
// The account's record ("" when the password database names no home folder for this user).
std::string WrittenFiles_RecordPath();
