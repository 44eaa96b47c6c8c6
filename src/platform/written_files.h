// The mark on every file the runtime writes for a game, so that native code never loads from one, wherever the
// file comes to lie: renamed or linked into a game folder, reached through a bind mount, or in the save area of
// another data home.
//
// The mark is on the file itself: a user extended attribute ("user.craftloom.written"), which stays with the
// file's inode through renames, hard links and binds. Where the file system keeps no such attribute (or will
// not take one), the file's device, inode and modification time are recorded instead, 32 bytes a file, in the
// account's record: ".local/share/craftloom/..written" below the home folder that the password database names
// for this user. No environment variable moves that record, so every run of the account reads it whatever its
// data home, and no game's save area holds it (a save folder is "craftloom/<name>/" below a base folder, and
// ".." is taken out of game names). A record of the same name in the runtime's folder of this run's data home,
// where earlier versions kept it, is read as well.
#pragma once
#include <string>

// Marks the open file (a descriptor that may write it, or one of a file the process may write) as written for
// a game. False when neither form of the mark could be made, with the reason in *why (for the player: the
// attribute's and the record's own reasons); a file that cannot be marked must not be left where a game
// asked for it.
bool WrittenFiles_Mark(int fd, std::string* why = nullptr);
// True when the open file (not an O_PATH descriptor) carries the mark in either form, and when that cannot be
// told (a record exists but cannot be read): a file in doubt is taken as written.
bool WrittenFiles_IsMarked(int fd);
// The account's record ("" when the password database names no home folder for this user).
std::string WrittenFiles_RecordPath();
