// Drawing of sequence elements: the tracks of the element's sequence instance in order, each under the
// world matrix its evaluation node holds (multiplied into the GPU's world matrix), graphic tracks as
// sprite frames, nested sequence tracks as their sequence at its own head, instance tracks as the
// instances they drive, clip-mask tracks as their subject drawn through their mask (the stencil passes
// of engine/render/clip_mask_state.h).
//
// Sprites are drawn without the view-bounds cull while a sequence draws: their positions are local to
// the track's matrix, not room positions.
//
// Missing sequences, sprites and instances are skipped silently. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CLayer;
struct CLayerSequenceElement;

// `drawInstance` draws an instance as an instance element would be (its draw event or the default).
void Render_DrawSequenceElement(const int32_t view[4], const CLayer& layer, const CLayerSequenceElement& element,
                                void (*drawInstance)(CInstance* instance));

// The frame a graphic track shows: `time` frames into its key, under the outer sequence's speed,
// the node's image speed (`imageSpeed`, 1 when not animated) and image index (< 0 when not animated).
// Without frame sequence: a whole number wrapped into the sprite's frames.
float SequenceDraw_GraphicFrame(int32_t sprite, float time, float outerSpeed, float imageSpeed, float imageIndex,
                                float head, float previousHead);
