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
    b2FixtureDef fixture;
    fixture.friction = 0.0f;
    fixture.restitution = 1.0f;
    b2PolygonShape shape;
    fixture.shape = &shape;
    const float w = kWidth, h = kHeight, t = kWall;
    const float walls[4][4] = {{w / 2, -t / 2, w / 2 + t, t / 2}, {w / 2, h + t / 2, w / 2 + t, t / 2},
                               {-t / 2, h / 2, t / 2, h / 2 + t}, {w + t / 2, h / 2, t / 2, h / 2 + t}};
    for (const auto& wall : walls) {
        b2BodyDef def;
        def.position.Set(wall[0], wall[1]);
        shape.SetAsBox(wall[2], wall[3]);
        world.CreateBody(&def)->CreateFixture(&fixture);
    }
    shape.SetAsBox(0.5f, 0.5f);
    fixture.density = 1.0f;
    for (int i = 0; i < count; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(StartX(i), StartY(i));
        def.linearVelocity.Set(StartVX(i), StartVY(i));
        world.CreateBody(&def)->CreateFixture(&fixture);
    }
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
