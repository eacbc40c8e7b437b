// Whole-pixel rectangles for points and straight lines: where the matrices, the viewport and the
// draw state in force put a point, or a line along a row or a column, the pixels it lights are worked
// out here, and the object coordinates of such a block of pixels, so that drawing code may draw it as
// two triangles to the same pixels (triangles join the filled shapes' draws; points and lines need
// draws of their own and cost the rasteriser more each).
//
// The pixels follow the rasteriser's rules: a point of size one lights the pixel whose centre lies in
// the unit square about it, a line the pixels whose centre diamond it leaves, both moved first by the
// back end's nudge (GpuBackend::PointLineNudge). Positions the rounding of the rasteriser's sub-pixel
// grid could carry to the other side of a rule's boundary are refused; so is every draw state under
// which a triangle would not light exactly the pixel centres it covers, with the colour its vertices
// give (wireframe, culling, lighting, fog, a game shader, multisampling, matrices that are not
// affine in x and y or give depth by position).
//
// Main thread only.
#pragma once

struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // pixels x0 to x1 - 1 of rows y0 to y1 - 1 (target pixels, top left)
};

class PixelGrid {
  public:
    // Reads what drawing now uses; false (and every question below answered false) when points and
    // lines drawn now cannot be told as whole-pixel rectangles.
    bool Start();
    // The pixel a point at (x, y) lights.
    bool Point(float x, float y, PixelRect* out) const;
    // The pixels a line from (ax, ay) to (bx, by) lights when it runs along a row or a column and lights
    // at least one pixel.
    bool Line(float ax, float ay, float bx, float by, PixelRect* out) const;
    // The object coordinates of a position in target pixels.
    void Place(double px, double py, float* x, float* y) const;

  private:
    bool Picture(float x, float y, double* px, double* py) const;
    double Margin(double x, double y) const;
    bool Inside(const PixelRect& r) const;

    bool m_ready = false;
    // Target pixels from object coordinates: px = a x + b y + e, py = c x + d y + f.
    double m_a = 0, m_b = 0, m_c = 0, m_d = 0, m_e = 0, m_f = 0, m_det = 0;
    double m_nudge = 0;
    int m_vx = 0, m_vy = 0, m_vw = 0, m_vh = 0;
};

// Merges rectangles that touch along a whole side into one (rows first, then columns), in place;
// returns how many are left. Rectangles that overlap stay apart.
int PixelRects_Merge(PixelRect* rects, int count);
