// The "Game.." family of built-ins: instances, activation, rooms and the game's end and restart, with
// the motion and placement, collision and geometry rows that live in their own files.
#pragma once
#include <span>
#include "script/builtin.h"
#include "world/builtins_runs.h"

// The family's rows in order, in two runs around the saved-game rows (game_load, game_save,
// game_save_buffer, game_load_buffer), which are the shell's: they sit at kGameSaveRowsPosition.
std::span<const BuiltinEntry> Game_BuiltinRows();
std::span<const BuiltinEntry> Game_BuiltinRowsAfterSaves();

// builtins_motion.cpp: moving and placing self.
// move_random with a number of tries: a free random place in the room (snapped where the snaps are
// above 0) where self's box stays inside; self stays put when no try is free.
void Motion_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap, int32_t tries);
CL_BUILTIN(F_MoveRandom);
CL_BUILTIN(F_PlaceFree);
CL_BUILTIN(F_PlaceEmpty);
CL_BUILTIN(F_PlaceMeeting);
CL_BUILTIN(F_PlaceSnapped);
CL_BUILTIN(F_MoveSnap);
CL_BUILTIN(F_MoveTowardsPoint);
CL_BUILTIN(F_MoveContact);
CL_BUILTIN(F_MoveContactSolid);
CL_BUILTIN(F_MoveContactAll);
CL_BUILTIN(F_MoveOutsideSolid);
CL_BUILTIN(F_MoveOutsideAll);
CL_BUILTIN(F_MoveBounceSolid);
CL_BUILTIN(F_MoveBounceAll);
CL_BUILTIN(F_MoveWrap);
CL_BUILTIN(F_MotionSet);
CL_BUILTIN(F_MotionAdd);
CL_BUILTIN(F_DistanceToPoint);
CL_BUILTIN(F_DistanceToObject);
CL_BUILTIN(F_PathEnd);

// builtins_collision.cpp: shapes and points tested against instances.
CL_BUILTIN(F_CollisionPoint);
CL_BUILTIN(F_CollisionRectangle);
CL_BUILTIN(F_CollisionCircle);
CL_BUILTIN(F_CollisionEllipse);
CL_BUILTIN(F_CollisionLine);
CL_BUILTIN(F_InstancePosition);
CL_BUILTIN(F_InstancePlace);
CL_BUILTIN(F_PositionEmpty);
CL_BUILTIN(F_PositionMeeting);
CL_BUILTIN(F_PositionDestroy);
CL_BUILTIN(F_PositionChange);

// builtins_geometry.cpp: points and rectangles against rectangles, triangles and circles.
CL_BUILTIN(F_PointInRectangle);
CL_BUILTIN(F_PointInTriangle);
CL_BUILTIN(F_PointInCircle);
CL_BUILTIN(F_RectangleInRectangle);
CL_BUILTIN(F_RectangleInTriangle);
CL_BUILTIN(F_RectangleInCircle);
