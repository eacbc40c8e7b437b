// The physics area's own view of Box2D: included only by the area's sources, never by a header of
// another area. It packs a fixture's 32-bit category and mask into the fixture's user data and builds
// the library shapes from fixture definitions, checking first what the library would abort on.
#pragma once

#include <box2d/box2d.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/physics/physics_fixture.h"

class PhysicsWorld;
class PhysicsObject;

static_assert(sizeof(uintptr_t) >= 8, "a fixture's user data holds its category and mask");

inline uintptr_t Box2D_PackFilter(uint32_t category, uint32_t mask) {
    return static_cast<uintptr_t>(category) | (static_cast<uintptr_t>(mask) << 32);
}
// (The library offers the user data of fixtures and bodies only through non-const access.)
inline uint32_t Box2D_Category(const b2Fixture* f) {
    return static_cast<uint32_t>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}
inline uint32_t Box2D_Mask(const b2Fixture* f) {
    return static_cast<uint32_t>(const_cast<b2Fixture*>(f)->GetUserData().pointer >> 32);
}

inline PhysicsObject* Box2D_BodyObject(const b2Body* body) {
    return reinterpret_cast<PhysicsObject*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

// A library shape made from a definition, moved by (vx, vy). Gives null (after reporting the failed
// check) when the library would refuse the shape.
struct Box2D_Shape {
    b2CircleShape circle;
    b2EdgeShape edge;
    b2PolygonShape polygon;
    b2ChainShape chain;
    b2Shape* shape = nullptr;
};
bool Box2D_MakeShape(const PhysicsFixtureDef& def, float vx, float vy, Box2D_Shape* out);

// Whether the library can make a polygon of these points (at most 8): enough distinct points that
// are not all in a line, and an area above the library's epsilon.
bool Box2D_PolygonUsable(const std::vector<b2Vec2>& points);

// The library's checks before creating or destroying in a world.
bool Box2D_Unlocked(const b2World* world);

// Rotates (x, y) by theta; the zero vector stays zero.
inline b2Vec2 Box2D_Rotate(float x, float y, float theta) {
    if (x == 0 && y == 0) return b2Vec2(0, 0);
    const float c = std::cos(theta), s = std::sin(theta);
    return b2Vec2(x * c - y * s, x * s + y * c);
}

// A colour of the library (components 0 .. 1) as 0xBBGGRR: each byte the low 8 bits of
// int(component x 256).
inline uint32_t Box2D_Colour(const b2Color& c) {
    const auto byte = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 256.0f)) & 0xFF; };
    return byte(c.r) | (byte(c.g) << 8) | (byte(c.b) << 16);
}
