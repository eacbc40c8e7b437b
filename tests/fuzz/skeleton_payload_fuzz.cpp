// Fuzz target for the skeleton payload of sprite records and the skeleton runtime behind it.
//
// Each input is read as a payload twice, from a heap copy of exactly its size (so any read or
// descramble past the end is caught): once with a runtime that accepts whatever texts and page
// images it is handed and checks that each lies inside the payload, and once with the program's own
// runtime, which descrambles and reads the skeleton JSON and atlas texts. A failure must come with a
// message; skeleton data that loads is then posed through every animation and skin, with its bounds,
// hit tests, world geometry and clipping, and an instance's state on it gives its box and its hits
// against a point, a line, a rectangle, an ellipse, a small sprite and another state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/skeleton.h"
#include "engine/render/sprite.h"

namespace {

const uint8_t* g_begin = nullptr;
const uint8_t* g_end = nullptr;

bool Inside(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return n == 0 || (b >= g_begin && b <= g_end && static_cast<size_t>(g_end - b) >= n);
}

class CheckingRuntime final : public SkeletonRuntime {
public:
    std::unique_ptr<SkeletonModel> Load(const char* json, size_t jsonLength, const char* atlas, size_t atlasLength,
                                        const char*, const std::vector<SkeletonPageImage>& pages,
                                        std::string*, SkeletonAtlasFirsts*) override {
        if (!Inside(json, jsonLength) || !Inside(atlas, atlasLength)) std::abort();
        for (const SkeletonPageImage& page : pages)
            if (!Inside(page.data, page.length)) std::abort();
        return nullptr;
    }
};

void Exercise(SkeletonModel& model) {
    const std::vector<std::string> animations = model.Animations();
    const std::vector<std::string> skins = model.Skins();
    model.Slots();
    model.Bones();
    for (size_t a = 0; a <= animations.size(); ++a) {
        std::unique_ptr<SkeletonRig> rig = model.NewRig();
        if (!rig) std::abort();
        float mix = 0;
        if (a < animations.size()) {
            rig->SetAnimation(0, animations[a].c_str(), &mix);
            rig->SetAnimation(1, animations[(a + 1) % animations.size()].c_str(), &mix);
            rig->SetMix(animations[a].c_str(), animations[0].c_str(), 0.25f);
        }
        if (a < skins.size()) rig->SetSkin(skins[a].c_str());
        rig->ResetSlots();
        for (float step : {0.0f, 0.4f, 1.3f, -0.2f}) {
            rig->Advance(step, [](void*, const SkeletonEventKey&) {}, nullptr);
            rig->Apply();
            rig->Placement().scaleX = step < 0 ? -1 : 1;
            rig->UpdateWorldTransform();
            rig->UpdateBounds();
            float x0, y0, x1, y1;
            if (rig->BoundsBox(&x0, &y0, &x1, &y1)) {
                rig->PointInBounds((x0 + x1) / 2, (y0 + y1) / 2);
                rig->SegmentInBounds(x0, y0, x1, y1);
            }
            SkeletonGeometry g;
            for (int32_t slot : rig->DrawOrder()) {
                if (rig->ClipStart(slot)) continue;
                g = SkeletonGeometry{};
                if (rig->SlotGeometry(slot, &g)) {
                    const size_t n = g.xy.size() / 2;
                    for (uint16_t i : g.triangles)
                        if (i >= n) std::abort();
                    if (rig->Clipping() && g.uv.size() >= g.xy.size()) rig->ClipGeometry(&g);
                }
                rig->ClipEnd(slot);
            }
            rig->ClipEndAll();
        }
        if (a < animations.size()) {
            // The first animation again on track 0, mixing from what played.
            rig->SetAnimation(0, animations[0].c_str(), &mix);
            rig->Advance(0.1f, [](void*, const SkeletonEventKey&) {}, nullptr);
            rig->Apply();
        }
    }
}

// The engine's side: an instance's state posed at a few placements, its box and every hit test.
void ExerciseInstance(CSkeletonSprite& sprite) {
    static CSprite* const square = [] {
        auto* s = new CSprite();
        s->width = s->height = 4;
        s->xOrigin = s->yOrigin = 2;
        s->frameCount = 1;
        s->precise = false;
        return s;
    }();
    CSkeletonInstance state(&sprite), other(&sprite);
    const struct {
        float frame, x, y, xscale, yscale, angle;
    } placements[] = {{0, 0, 0, 1, 1, 0}, {3, 20, -10, -1, 2, 45}, {1.5f, -5, 5, 0.5f, 0.5f, 180}};
    for (const auto& p : placements) {
        int32_t l, t, r, b;
        state.GetBoundingBox(&l, &t, &r, &b, p.frame, p.x, p.y, p.xscale, p.yscale, p.angle);
        state.CollidePoint(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, 1, 1);
        state.CollideLine(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, -8, -8, 8, 8);
        state.CollideRectangle(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, -8, -8, 8, 8);
        state.CollideEllipse(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, -8, -8, 8, 8);
        state.CollideSprite(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, square, -8, -8, 8, 8, 0, 0, 0, 1, 1, 0);
        state.CollideSkeleton(p.frame, p.x, p.y, p.xscale, p.yscale, p.angle, other, 0, 4, 4, 1, 1, 30);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CheckingRuntime checking;
    for (SkeletonRuntime* runtime : {static_cast<SkeletonRuntime*>(&checking), static_cast<SkeletonRuntime*>(nullptr)}) {
        SkeletonRuntime_Set(runtime);
        std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
        if (size) std::memcpy(copy.get(), data, size);
        g_begin = copy.get();
        g_end = copy.get() + size;
        CSkeletonSprite sprite;
        std::string error;
        const bool loaded = sprite.LoadFromPayload(copy.get(), size, &error);
        if (runtime == &checking && loaded) std::abort();
        if (!loaded && error.empty()) std::abort();
        if (loaded) Exercise(*sprite.model);
        if (loaded && runtime != &checking) ExerciseInstance(sprite);
    }
    SkeletonRuntime_Set(nullptr);
    return 0;
}
