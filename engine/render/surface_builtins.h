// The script built-ins over surfaces: creating, freeing, resizing and querying them, setting and
// resetting render targets, drawing them, copying between them, reading pixels and saving them as PNG
// files. The graphics family's registrar adds them to the built-in table. Misuse raises runtime errors
// naming the built-in; "Trying to use non-existing surface." for an id that names no surface.
// Results are reals unless said otherwise; the drawing built-ins set none. Main thread only.
#pragma once

class PLObjectBase;
struct RValue;

#define DOREVU_SURFACE_BUILTIN(name)                                                                         \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)

DOREVU_SURFACE_BUILTIN(F_SurfaceCreate);          // surface_create(width, height): id or -1
DOREVU_SURFACE_BUILTIN(F_SurfaceCreateExt);       // surface_create_ext(...): not supported, -1
DOREVU_SURFACE_BUILTIN(F_SurfaceResize);          // surface_resize(id, width, height): 1 on success
DOREVU_SURFACE_BUILTIN(F_SurfaceFree);            // surface_free(id)
DOREVU_SURFACE_BUILTIN(F_SurfaceExists);          // surface_exists(id)
DOREVU_SURFACE_BUILTIN(F_SurfaceGetWidth);        // surface_get_width(id): -1 for none
DOREVU_SURFACE_BUILTIN(F_SurfaceGetHeight);       // surface_get_height(id): -1 for none
DOREVU_SURFACE_BUILTIN(F_SurfaceGetTexture);      // surface_get_texture(id): texture id (pointer), -1
DOREVU_SURFACE_BUILTIN(F_SurfaceGetTarget);       // surface_get_target(): slot 0's surface, -1
DOREVU_SURFACE_BUILTIN(F_SurfaceSetTarget);       // surface_set_target(id)
DOREVU_SURFACE_BUILTIN(F_SurfaceGetTargetExt);    // surface_get_target_ext(slot)
DOREVU_SURFACE_BUILTIN(F_SurfaceSetTargetExt);    // surface_set_target_ext(slot, id)
DOREVU_SURFACE_BUILTIN(F_SurfaceResetTarget);     // surface_reset_target()
DOREVU_SURFACE_BUILTIN(F_SurfaceDepthDisable);    // surface_depth_disable(flag)
DOREVU_SURFACE_BUILTIN(F_SurfaceGetDepthDisable); // surface_get_depth_disable()
DOREVU_SURFACE_BUILTIN(F_DrawSurface);            // draw_surface(id, x, y)
DOREVU_SURFACE_BUILTIN(F_DrawSurfaceExt);         // draw_surface_ext(id, x, y, xs, ys, angle, colour, alpha)
DOREVU_SURFACE_BUILTIN(F_DrawSurfaceStretched);   // draw_surface_stretched(id, x, y, w, h)
DOREVU_SURFACE_BUILTIN(
    F_DrawSurfaceStretchedExt);                // draw_surface_stretched_ext(id, x, y, w, h, colour, alpha)
DOREVU_SURFACE_BUILTIN(F_DrawSurfacePart);     // draw_surface_part(id, left, top, w, h, x, y)
DOREVU_SURFACE_BUILTIN(F_DrawSurfacePartExt);  // draw_surface_part_ext(..., xs, ys, colour, alpha)
DOREVU_SURFACE_BUILTIN(F_DrawSurfaceGeneral);  // draw_surface_general(15 arguments)
DOREVU_SURFACE_BUILTIN(F_DrawSurfaceTiled);    // draw_surface_tiled(id, x, y): over the room
DOREVU_SURFACE_BUILTIN(F_DrawSurfaceTiledExt); // draw_surface_tiled_ext(id, x, y, xs, ys, colour, alpha)
DOREVU_SURFACE_BUILTIN(F_SurfaceSave);         // surface_save(id, file name)
DOREVU_SURFACE_BUILTIN(F_SurfaceSavePart);     // surface_save_part(id, file name, x, y, w, h)
DOREVU_SURFACE_BUILTIN(F_SurfaceGetpixel);     // surface_getpixel(id, x, y): colour without alpha
DOREVU_SURFACE_BUILTIN(F_SurfaceGetpixelExt);  // surface_getpixel_ext(id, x, y): all 32 bits
DOREVU_SURFACE_BUILTIN(F_SurfaceCopy);         // surface_copy(destination, x, y, source)
DOREVU_SURFACE_BUILTIN(F_SurfaceCopyPart);     // surface_copy_part(dst, x, y, src, sx, sy, w, h)
