// The resource built-ins of scripts, timelines, objects and rooms, and the two name lookups. The room
// setters change the room's template in the room list, never the running copy.
#pragma once
#include "script/builtin.h"

// These routines let scripts query and change scripts, timelines, objects and rooms by index. They
// share one signature: arguments come in through argc and args, with argument 0 naming the
// resource where one is needed, and an answer goes out through result. Compiled code reaches them
// through the rows in builtins_resource.cpp, so a new routine needs a row there as well. Changing
// a parent, deleting an object and clearing a defined event also rebuild the per-event object
// lists, so these cost more than the plain setters.
CL_BUILTIN(F_ScriptExists);
CL_BUILTIN(F_ScriptGetName);
CL_BUILTIN(F_ScriptGetText);

CL_BUILTIN(F_TimeLineExists);
CL_BUILTIN(F_TimeLineGetName);
CL_BUILTIN(F_TimeLineAdd);
CL_BUILTIN(F_TimeLineDelete);
CL_BUILTIN(F_TimeLineMomentClear);
CL_BUILTIN(F_TimeLineClear);
CL_BUILTIN(F_TimeLineMomentAdd);
CL_BUILTIN(F_TimeLineMomentAddScript);
CL_BUILTIN(F_TimeLineSize);
CL_BUILTIN(F_TimeLineMaxMoment);

CL_BUILTIN(F_ObjectExists);
CL_BUILTIN(F_ObjectGetName);
CL_BUILTIN(F_ObjectGetSprite);
CL_BUILTIN(F_ObjectGetSolid);
CL_BUILTIN(F_ObjectGetVisible);
CL_BUILTIN(F_ObjectGetDepth);
CL_BUILTIN(F_ObjectGetPersistent);
CL_BUILTIN(F_ObjectGetMask);
CL_BUILTIN(F_ObjectGetParent);
CL_BUILTIN(F_ObjectGetPhysics);
CL_BUILTIN(F_ObjectIsAncestor);
CL_BUILTIN(F_ObjectSetSprite);
CL_BUILTIN(F_ObjectSetSolid);
CL_BUILTIN(F_ObjectSetVisible);
CL_BUILTIN(F_ObjectSetDepth);
CL_BUILTIN(F_ObjectSetPersistent);
CL_BUILTIN(F_ObjectSetMask);
CL_BUILTIN(F_ObjectSetParent);
CL_BUILTIN(F_ObjectSetCollisions);
CL_BUILTIN(F_ObjectAdd);
CL_BUILTIN(F_ObjectDelete);
CL_BUILTIN(F_ObjectEventClear);
CL_BUILTIN(F_ObjectEventAdd);

CL_BUILTIN(F_RoomExists);
CL_BUILTIN(F_RoomGetName);
CL_BUILTIN(F_RoomSetWidth);
CL_BUILTIN(F_RoomSetHeight);
CL_BUILTIN(F_RoomSetCaption);
CL_BUILTIN(F_RoomSetPersistent);
CL_BUILTIN(F_RoomSetCode);
CL_BUILTIN(F_RoomSetBackgroundColour);
CL_BUILTIN(F_RoomSetBackground);
CL_BUILTIN(F_RoomSetView);
CL_BUILTIN(F_RoomSetViewEnabled);
CL_BUILTIN(F_RoomAdd);
CL_BUILTIN(F_RoomDuplicate);
CL_BUILTIN(F_RoomAssign);
CL_BUILTIN(F_RoomInstanceAdd);
CL_BUILTIN(F_RoomInstanceClear);
CL_BUILTIN(F_RoomTileAdd);
CL_BUILTIN(F_RoomTileAddExt);
CL_BUILTIN(F_RoomTileClear);

CL_BUILTIN(F_AssetGetIndex);
CL_BUILTIN(F_AssetGetType);
