// The "Action.." family: ready-made actions for the calling instance, registered in their fixed order.
//
// action_if_dice keeps its old odds (a draw below sides x 1000, at most 1000). Action particle slots outside
// 0..15 are a runtime error.
#pragma once
#include <span>
#include "script/builtin.h"
#include "world/builtins_runs.h"

// The family's rows in order, in three runs around the shell's rows (action_save_game and
// action_load_game at kActionSaveRowsPosition, action_highscore_show and action_highscore_clear at
// kActionHighscoreRowsPosition); the action particle system is reset (ActionParticles_Reset) before
// they register.
std::span<const BuiltinEntry> Action_BuiltinRows();
std::span<const BuiltinEntry> Action_BuiltinRowsAfterSaves();
std::span<const BuiltinEntry> Action_BuiltinRowsAfterHighscores();

// builtins_action_draw.cpp: score, lives and health, drawing, the action particle system, CD audio and
// settings.
CL_BUILTIN(F_ActionSetScore);
CL_BUILTIN(F_ActionIfScore);
CL_BUILTIN(F_ActionDrawScore);
CL_BUILTIN(F_ActionSetLife);
CL_BUILTIN(F_ActionIfLife);
CL_BUILTIN(F_ActionDrawLife);
CL_BUILTIN(F_ActionDrawLifeImages);
CL_BUILTIN(F_ActionSetHealth);
CL_BUILTIN(F_ActionIfHealth);
CL_BUILTIN(F_ActionDrawHealth);
CL_BUILTIN(F_ActionSetCaption);
CL_BUILTIN(F_ActionPartSystCreate);
CL_BUILTIN(F_ActionPartSystDestroy);
CL_BUILTIN(F_ActionPartSystClear);
CL_BUILTIN(F_ActionPartTypeCreateOld);
CL_BUILTIN(F_ActionPartTypeCreate);
CL_BUILTIN(F_ActionPartTypeColour);
CL_BUILTIN(F_ActionPartTypeLife);
CL_BUILTIN(F_ActionPartTypeSpeed);
CL_BUILTIN(F_ActionPartTypeGravity);
CL_BUILTIN(F_ActionPartTypeSecondary);
CL_BUILTIN(F_ActionPartEmitCreate);
CL_BUILTIN(F_ActionPartEmitDestroy);
CL_BUILTIN(F_ActionPartEmitBurst);
CL_BUILTIN(F_ActionPartEmitStream);
CL_BUILTIN(F_ActionCdPlay);
CL_BUILTIN(F_ActionCdStop);
CL_BUILTIN(F_ActionCdPause);
CL_BUILTIN(F_ActionCdResume);
CL_BUILTIN(F_ActionCdPresent);
CL_BUILTIN(F_ActionCdPlaying);
CL_BUILTIN(F_ActionSetCursor);
CL_BUILTIN(F_ActionWebpage);
CL_BUILTIN(F_ActionDrawSprite);
CL_BUILTIN(F_ActionDrawBackground);
CL_BUILTIN(F_ActionDrawText);
CL_BUILTIN(F_ActionDrawTextTransformed);
CL_BUILTIN(F_ActionDrawRectangle);
CL_BUILTIN(F_ActionDrawGradientHor);
CL_BUILTIN(F_ActionDrawGradientVert);
CL_BUILTIN(F_ActionDrawEllipse);
CL_BUILTIN(F_ActionDrawEllipseGradient);
CL_BUILTIN(F_ActionDrawLine);
CL_BUILTIN(F_ActionDrawArrow);
CL_BUILTIN(F_ActionColour);
CL_BUILTIN(F_ActionFont);
CL_BUILTIN(F_ActionFullscreen);
CL_BUILTIN(F_ActionSnapshot);
CL_BUILTIN(F_ActionEffect);
CL_BUILTIN(F_ActionDrawVariable);
