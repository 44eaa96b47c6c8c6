// The joint rows of the "Physics.." family.
#pragma once
#include "script/builtin.h"

// Declares the joint handlers that the table in builtins_physics.cpp binds to script names and
// argument counts, so a handler added here needs a row there as well.
CL_BUILTIN(F_PhysicsJointDistanceCreate);
CL_BUILTIN(F_PhysicsJointRopeCreate);
CL_BUILTIN(F_PhysicsJointRevoluteCreate);
CL_BUILTIN(F_PhysicsJointPrismaticCreate);
CL_BUILTIN(F_PhysicsJointPulleyCreate);
CL_BUILTIN(F_PhysicsJointWheelCreate);
CL_BUILTIN(F_PhysicsJointGearCreate);
CL_BUILTIN(F_PhysicsJointWeldCreate);
CL_BUILTIN(F_PhysicsJointFrictionCreate);
CL_BUILTIN(F_PhysicsJointEnableMotor);
CL_BUILTIN(F_PhysicsJointGetValue);
CL_BUILTIN(F_PhysicsJointSetValue);
CL_BUILTIN(F_PhysicsJointDelete);
