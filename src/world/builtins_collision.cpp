// The collision and position rows of the "Game.." family: shapes and points tested against the
// instances a selection names, and the instance self would meet at another place.
#include "world/builtins_game.h"
#include "world/run_command.h"

namespace {

// Turns the pointer a command found into what scripts receive: the instance's id, or kNoone when
// nothing was found. Scripts never see the pointer.
double IdOrNoone(const CInstance* instance) { return instance ? instance->i_id : kNoone; }

}  // namespace

// Arguments after the shape: object, precise, notme.
CL_BUILTIN(F_CollisionPoint) {
    // Two shape arguments come first here, so the object is argument 2; the rectangle, ellipse and
    // line take four, which moves it to 4.
    Result_Real(result, IdOrNoone(Command_CollisionPoint(self, Arg_Float(argc, args, 0), Arg_Float(argc, args, 1),
                                                         Arg_Int32(argc, args, 2), Arg_Bool(argc, args, 3),
                                                         Arg_Bool(argc, args, 4))));
}

// Arguments 0 to 3 are the corners and are handed on in the order given, without sorting them
// here.
CL_BUILTIN(F_CollisionRectangle) {
    Result_Real(result, IdOrNoone(Command_CollisionRectangle(self, Arg_Float(argc, args, 0), Arg_Float(argc, args, 1),
                                                             Arg_Float(argc, args, 2), Arg_Float(argc, args, 3),
                                                             Arg_Int32(argc, args, 4), Arg_Bool(argc, args, 5),
                                                             Arg_Bool(argc, args, 6))));
}

// The ellipse test on the circle's bounding square.
CL_BUILTIN(F_CollisionCircle) {
    float x = Arg_Float(argc, args, 0);
    float y = Arg_Float(argc, args, 1);
    float radius = Arg_Float(argc, args, 2);
    // Centre (50, 40) with radius 10 becomes the box 40, 30 to 60, 50. The circle has three shape
    // arguments, so the object is argument 3.
    Result_Real(result, IdOrNoone(Command_CollisionEllipse(self, x - radius, y - radius, x + radius, y + radius,
                                                           Arg_Int32(argc, args, 3), Arg_Bool(argc, args, 4),
                                                           Arg_Bool(argc, args, 5))));
}

// Takes the bounding box directly; the circle above ends in the same command.
CL_BUILTIN(F_CollisionEllipse) {
    Result_Real(result, IdOrNoone(Command_CollisionEllipse(self, Arg_Float(argc, args, 0), Arg_Float(argc, args, 1),
                                                           Arg_Float(argc, args, 2), Arg_Float(argc, args, 3),
                                                           Arg_Int32(argc, args, 4), Arg_Bool(argc, args, 5),
                                                           Arg_Bool(argc, args, 6))));
}

CL_BUILTIN(F_CollisionLine) {
    Result_Real(result, IdOrNoone(Command_CollisionLine(self, Arg_Float(argc, args, 0), Arg_Float(argc, args, 1),
                                                        Arg_Float(argc, args, 2), Arg_Float(argc, args, 3),
                                                        Arg_Int32(argc, args, 4), Arg_Bool(argc, args, 5),
                                                        Arg_Bool(argc, args, 6))));
}

// A test of one point, so self is not handed over, while F_InstancePlace needs it because it tries
// out self itself at the given place.
CL_BUILTIN(F_InstancePosition) {
    Result_Real(result, IdOrNoone(Command_InstancePosition(Arg_Float(argc, args, 0), Arg_Float(argc, args, 1),
                                                           Arg_Int32(argc, args, 2))));
}

CL_BUILTIN(F_InstancePlace) {
    Result_Real(result, IdOrNoone(Command_InstancePlace(self, Arg_Float(argc, args, 0), Arg_Float(argc, args, 1),
                                                        Arg_Int32(argc, args, 2))));
}

CL_BUILTIN(F_PositionEmpty) {
    // Asks for any instance at all at the point and answers 1 only when there is none.
    bool empty = !Command_InstancePosition(Arg_Float(argc, args, 0), Arg_Float(argc, args, 1), kSelectAll);
    Result_Real(result, empty ? 1.0 : 0.0);
}

// A bool value, not a real; -1 and -2 stand for self's and other's ids.
CL_BUILTIN(F_PositionMeeting) {
    int32_t selection = Arg_Int32(argc, args, 2);
    // The test below takes an id, so the caller's names are translated first. When self or other
    // is absent the selection becomes kNoone; object numbers and ids pass through unchanged.
    if (selection == kSelectSelf) selection = self ? self->i_id : kNoone;
    else if (selection == kSelectOther) selection = other ? other->i_id : kNoone;
    Result_Bool(result, Command_PositionMeeting(Arg_Float(argc, args, 0), Arg_Float(argc, args, 1), selection));
}

// Takes no object, so it is not limited to one kind of instance, and it returns no value.
CL_BUILTIN(F_PositionDestroy) { Command_PositionDestroy(Arg_Float(argc, args, 0), Arg_Float(argc, args, 1)); }

// Argument 2 is the object to change to and argument 3 the flag that goes with the change.
CL_BUILTIN(F_PositionChange) {
    Command_PositionChange(Arg_Float(argc, args, 0), Arg_Float(argc, args, 1), Arg_Int32(argc, args, 2),
                           Arg_Bool(argc, args, 3));
}
