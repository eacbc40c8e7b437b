// Where the physics debug drawing goes: the drawing built-ins give a canvas over the draw state and
// primitives; tests record the calls. Coordinates are room units; colours 0xBBGGRR.
#pragma once

#include <cstdint>

class PhysicsDebugCanvas {
public:
    virtual ~PhysicsDebugCanvas() = default;
    virtual void SetColour(uint32_t colour) = 0;
    virtual void Line(float x1, float y1, float x2, float y2) = 0;
    virtual void Rectangle(float x1, float y1, float x2, float y2, bool outline) = 0;
    virtual void Triangle(float x1, float y1, float x2, float y2, float x3, float y3) = 0;
};
