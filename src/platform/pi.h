// pi at each precision the runtime computes with. Games see pi at single precision (the float nearest to it,
// 0x40490FDB): drawing works in float with it, while the world, physics and the script's maths widen that same
// float to double (3.1415927410125732) before turning degrees into radians. Only work outside what a game sees
// through its own numbers (the window's mapping, the scripting language's Math.PI) uses pi at double precision.
#pragma once

constexpr float kPiFloat = 3.14159265358979323846f;
constexpr double kPiDouble = 3.14159265358979323846;
constexpr double kPiFloatWidened = static_cast<double>(kPiFloat);

// Degrees to radians in float: the quotient kPiFloat / 180 rounded to float (0x3C8EFA35).
constexpr float kDegToRadFloat = kPiFloat / 180.0f;
