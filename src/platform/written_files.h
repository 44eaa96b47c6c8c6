// The mark on every file the runtime writes for a game, so that native code never loads from one, wherever the
// file comes to lie: renamed or linked into a game folder, reached through a bind mount, or in the save area of
// another data home.
//
// The mark is on the file itself: a user extended attribute ("user.craftloom.written"), which stays with the
// file's inode through renames, hard links and binds. Where the file system keeps no such attribute (or will
// not take one), the file's device, inode and modification time are recorded instead, 32 bytes a file, in
// "..written" in the runtime's own folder of the data home (no game's save folder can take that name: ".." is
// taken out of game names); that record is seen only by runs with the same data home.
#pragma once

// Marks the open file (a descriptor that may write it, or one of a file the process may write) as written for
// a game. False when neither form of the mark could be made; the reason is on the runtime's log.
bool WrittenFiles_Mark(int fd);
// True when the open file (not an O_PATH descriptor) carries the mark in either form, and when that cannot be
// told (the record exists but cannot be read): a file in doubt is taken as written.
bool WrittenFiles_IsMarked(int fd);
