// The bare library on the moving world of moving_world.h: the program bench/physics_game.py runs beside the
// physics game. It builds the world and steps it as the runtime does, a number of steps given as its first
// argument (default 600), and prints the contacts touching at the end and the bodies still awake.
#include <box2d/box2d.h>

#include <cstdio>
#include <cstdlib>

#include "moving_world.h"

int main(int argc, char** argv) {
    using namespace moving_world;
    const int steps = argc > 1 ? atoi(argv[1]) : 600;
    const int count = argc > 2 ? atoi(argv[2]) : 2000;
    b2World world(b2Vec2(0.0f, 0.0f));
    BuildBare(world, count);
    for (int i = 0; i < steps; ++i) {
        world.Step(1.0f / kStepsPerSecond, kIterations, kIterations);
        world.ClearForces();
    }
    int touching = 0, awake = 0;
    for (b2Contact* c = world.GetContactList(); c; c = c->GetNext()) touching += c->IsTouching() ? 1 : 0;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext()) awake += b->IsAwake() && b->GetType() == b2_dynamicBody;
    printf("bare steps %d touching %d awake %d\n", steps, touching, awake);
    return 0;
}
