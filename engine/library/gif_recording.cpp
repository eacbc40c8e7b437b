/*
 * Records surfaces as frames of an animated GIF with giflib and delivers the encoded bytes through
 * an engine buffer. Opening creates a buffer and a giflib handle, kept in g_Recordings under the
 * id the script receives. Adding a surface only stores palette indices, a palette and extension
 * blocks in memory. Encoding waits until a save call runs Finish, which writes the GIF into the
 * buffer and ends the recording, so an id can be saved once. Saving to a file then frees the
 * buffer, while saving to a buffer leaves it to the script.
 */
#include "engine/library/gif_recording.h"

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/core/argument_readers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/image_limits.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/library/gif_neuquant.h"
#include "engine/render/surfaces.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"

namespace {

// The index is the script's id. A null entry is a free slot that can be handed out again, so an
// old id may later name a new recording.
std::vector<GifFileType*> g_Recordings;

// UserData holds the buffer id itself, packed into the pointer when the recording is opened. It is
// not an address and must not be dereferenced.
int32_t BufferOf(const GifFileType* gif) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(gif->UserData));
}

// giflib calls this for its output and takes a return value other than length as a failed write.
int WriteBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    Buffer_WriteRaw(BufferOf(gif), bytes, length);
    return length;
}

// Returns the first free slot, or doubles the table and returns the first new one: a full table of
// 2 grows to 4 and gives 2. The slot is not reserved; it stays null until the caller stores a
// recording in it.
int32_t FreeSlot() {
    for (size_t i = 0; i < g_Recordings.size(); ++i)
        if (!g_Recordings[i]) return static_cast<int32_t>(i);
    const size_t old = g_Recordings.size();
    g_Recordings.resize(old == 0 ? 1 : old * 2, nullptr);
    return static_cast<int32_t>(old);
}

// Builds a palette of 8 red, 8 green and 4 blue levels, each at the middle of its range: red level
// 7 is 7.5 * 255 / 8, cut to 239. The position formula must agree with Gif_FixedIndex. giflib
// copies the colours into a new map, which the caller owns.
ColorMapObject* FixedColourTable() {
    GifColorType colours[256];
    for (int r = 0; r < 8; ++r)
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 4; ++b) {
                GifColorType& c = colours[r * 32 + g * 4 + b];
                c.Red = static_cast<GifByteType>((r + 0.5) * 255 * 0.125);
                c.Green = static_cast<GifByteType>((g + 0.5) * 255 * 0.125);
                c.Blue = static_cast<GifByteType>((b + 0.5) * 255 * 0.25);
            }
    return GifMakeMapObject(256, colours);
}

// Gives null for a negative id, an id past the table and a free slot alike, so callers need a
// single check.
GifFileType* Recording(int32_t id) {
    if (id < 0 || static_cast<size_t>(id) >= g_Recordings.size()) return nullptr;
    return g_Recordings[static_cast<size_t>(id)];
}

// Frees the frames of a recording (closing a recording frees its own tables, not its frames).
void FreeFrames(GifFileType* gif) {
    for (int i = 0; i < gif->ImageCount; ++i) {
        SavedImage& frame = gif->SavedImages[i];
        // Each part is released the way it was made: palette and extensions through giflib, the
        // raster with free because F_GifAddSurface takes it from malloc.
        GifFreeMapObject(frame.ImageDesc.ColorMap);
        std::free(frame.RasterBits);
        GifFreeExtensions(&frame.ExtensionBlockCount, &frame.ExtensionBlocks);
    }
    std::free(gif->SavedImages);
    gif->SavedImages = nullptr;
    gif->ImageCount = 0;
}

// Closes the recording after its frames (its last bytes, the trailer when written, go to its buffer).
void Close(GifFileType* gif) {
    FreeFrames(gif);
    int error = 0;
    EGifCloseFile(gif, &error);
}

// Writes the screen, then each frame with its extension blocks (a continuation block carries on the
// block before it).
void WriteAll(GifFileType* gif) {
    // The extension blocks need the GIF89 format, and the version goes out with the screen
    // description, so it must be set first.
    EGifSetGifVersion(gif, true);
    // The screen description keeps a copy of the table it is given.
    ColorMapObject* table = gif->SColorMap;
    // Taken out of the handle because the call below puts its own copy there. The original is
    // freed afterwards, and the copy goes when the handle is closed.
    gif->SColorMap = nullptr;
    const int written =
        EGifPutScreenDesc(gif, gif->SWidth, gif->SHeight, gif->SColorResolution, gif->SBackGroundColor, table);
    if (gif->SColorMap != table) GifFreeMapObject(table);
    if (written == GIF_ERROR) return;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& frame = gif->SavedImages[i];
        // For the blocks that AddExtensions makes, this writes leader and data for the application
        // block, data and trailer for its continuation, then leader, data and trailer for the
        // graphics control block.
        for (int e = 0; e < frame.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = frame.ExtensionBlocks[e];
            if (block.Function != CONTINUE_EXT_FUNC_CODE) EGifPutExtensionLeader(gif, block.Function);
            EGifPutExtensionBlock(gif, block.ByteCount, block.Bytes);
            if (e == frame.ExtensionBlockCount - 1 || frame.ExtensionBlocks[e + 1].Function != CONTINUE_EXT_FUNC_CODE)
                EGifPutExtensionTrailer(gif);
        }
        const GifImageDesc& d = frame.ImageDesc;
        if (EGifPutImageDesc(gif, d.Left, d.Top, d.Width, d.Height, d.Interlace, d.ColorMap) == GIF_ERROR) return;
        for (int y = 0; y < d.Height; ++y)
            if (EGifPutLine(gif, frame.RasterBits + static_cast<size_t>(y) * static_cast<size_t>(d.Width), d.Width) ==
                GIF_ERROR)
                return;
    }
}

// Writes the whole GIF into the recording's buffer and frees the recording; the buffer id.
int32_t Finish(int32_t id) {
    GifFileType* gif = Recording(id);
    // Read before Close, which frees the handle and its UserData with it.
    const int32_t buffer = BufferOf(gif);
    WriteAll(gif);
    Close(gif); // writes the trailer
    g_Recordings[static_cast<size_t>(id)] = nullptr;
    return buffer;
}

// The frame's extension blocks: loop for ever, then the delay.
void AddExtensions(SavedImage* frame, int32_t delay) {
    // The loop data must directly follow the application block it continues, and the graphics
    // control block applies to the image written after it. giflib copies the bytes, so the local
    // arrays may go out of scope.
    GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
                         reinterpret_cast<unsigned char*>(const_cast<char*>("NETSCAPE2.0")));
    // A 1, then the loop count in two bytes, low byte first; a count of 0 means endless.
    unsigned char loop[3] = {1, 0, 0};
    GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3, loop);
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    // In hundredths of a second: 10 shows the frame for 0.1 seconds.
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType bytes[4];
    EGifGCBToExtension(&control, bytes);
    GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE, 4, bytes);
}

} // namespace

// Keeps the top 3 bits of red and green and the top 2 of blue. Red 200, green 100, blue 50 give 6
// * 32 + 3 * 4 + 0 = 204, whose palette colour is 207, 111, 31.
int32_t Gif_FixedIndex(uint8_t red, uint8_t green, uint8_t blue) {
    return (red >> 5) * 32 + (green >> 5) * 4 + (blue >> 6);
}

void F_GifOpen(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // -1 stands until the recording is complete, so every early return reports failure.
    RValue_SetReal(&result, -1);
    if (argc < 2) {
        Error_Runtime("gif_open: must specify dimensions for gif");
        return;
    }
    const int32_t width = Arg_GetInt32(args, 0);
    const int32_t height = Arg_GetInt32(args, 1);
    if (!Image_SizeAllowed(width, height)) return; // before anything is allocated
    const int32_t id = FreeSlot();
    const int32_t buffer = Buffer_Create(16384, 1, 1);
    int error = 0;
    GifFileType* gif = EGifOpen(reinterpret_cast<void*>(static_cast<intptr_t>(buffer)), WriteBytes, &error);
    if (!gif) {
        // The slot was never filled, so only the buffer has to be undone.
        Buffer_Free(buffer);
        return;
    }
    g_Recordings[static_cast<size_t>(id)] = gif;
    gif->SWidth = width;
    gif->SHeight = height;
    gif->SColorResolution = 8;
    gif->SBackGroundColor = 0;
    gif->ExtensionBlockCount = 0;
    gif->ExtensionBlocks = nullptr;
    gif->SColorMap = FixedColourTable();
    if (argc > 2) {
        const uint32_t colour = static_cast<uint32_t>(Arg_GetInt32(args, 2));
        // The colour has red in bits 0-7, green in 8-15 and blue in 16-23. It is stored as a
        // position in the fixed palette, not as a colour.
        gif->SBackGroundColor = Gif_FixedIndex(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    }
    RValue_SetReal(&result, id);
}

void F_GifAddSurface(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    GifFileType* gif = Recording(Arg_GetInt32(args, 0));
    const int32_t surface = Arg_GetInt32(args, 1);
    if (!gif || !Surface_Exists(surface)) return;
    const int32_t delay = Arg_GetInt32(args, 2);
    // The offsets count only when both are passed; with four arguments both stay 0.
    const int32_t xOffset = argc > 4 ? Arg_GetInt32(args, 3) : 0;
    const int32_t yOffset = argc > 4 ? Arg_GetInt32(args, 4) : 0;
    const int32_t quality = argc > 5 ? Arg_GetInt32(args, 5) : 2;
    const int32_t width = gif->SWidth, height = gif->SHeight;

    const int32_t surfaceWidth = Surface_GetWidth(surface), surfaceHeight = Surface_GetHeight(surface);
    uint32_t* read = Texture_ReadPixels(Texture_GetGRTexture(Surface_GetTexture(surface)), 0, 0, surfaceWidth,
                                        surfaceHeight);
    if (!read) { // nothing read: no frame, and no failure either
        RValue_SetReal(&result, 0);
        return;
    }
    // Releases the pixels on every way out of the function; read stays usable until then.
    std::unique_ptr<uint32_t, void (*)(void*)> surfacePixels(read, MemoryManager_Free);

    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Pixels that the surface does not cover keep the background position in the fixed-palette
    // branch. The quantised branch overwrites the whole raster from words, where such pixels are 0
    // and come out black.
    std::vector<GifByteType> raster(count, static_cast<GifByteType>(gif->SBackGroundColor));
    std::vector<uint32_t> words(count, 0);
    std::vector<bool> sourced(count, false);
    for (int32_t y = 0; y < height; ++y) {
        // 64-bit sums keep large offsets from overflowing. With an offset of 10, GIF row 0 shows
        // surface row 10; with -5, rows 0 to 4 have no source.
        const int64_t sy = int64_t{y} + yOffset;
        if (sy < 0 || sy >= surfaceHeight) continue;
        for (int32_t x = 0; x < width; ++x) {
            const int64_t sx = int64_t{x} + xOffset;
            if (sx < 0 || sx >= surfaceWidth) continue;
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            words[at] = read[static_cast<size_t>(sy) * static_cast<size_t>(surfaceWidth) + static_cast<size_t>(sx)];
            sourced[at] = true;
        }
    }

    ColorMapObject* colours = nullptr;
    if (quality == 0) {
        colours = FixedColourTable();
        for (size_t i = 0; i < count; ++i)
            if (sourced[i])
                raster[i] = static_cast<GifByteType>(
                    Gif_FixedIndex(words[i] & 0xFF, (words[i] >> 8) & 0xFF, (words[i] >> 16) & 0xFF));
    } else {
        // The factor sets how many pixels are learned from: 30 uses one in thirty and is fastest,
        // 1 uses them all. Each value lies within the 1..30 that NeuQuant accepts.
        const int32_t factor = quality == 1 ? 30 : quality == 3 ? 1 : 10;
        NeuQuant quantiser(factor);
        // Fails for GIFs under 503 pixels. No palette exists yet, so there is nothing to free.
        if (!quantiser.SetPixels(words.data(), width, height)) return;
        quantiser.Process();
        GifColorType table[256];
        for (int32_t i = 0; i < 256; ++i) {
            const int32_t* c = quantiser.Colour(i);
            table[i].Blue = static_cast<GifByteType>(c[0]);
            table[i].Green = static_cast<GifByteType>(c[1]);
            table[i].Red = static_cast<GifByteType>(c[2]);
        }
        colours = GifMakeMapObject(256, table);
        for (size_t i = 0; i < count; ++i)
            raster[i] = static_cast<GifByteType>(
                quantiser.InxSearch((words[i] >> 16) & 0xFF, (words[i] >> 8) & 0xFF, words[i] & 0xFF));
    }

    // Appends an empty frame to gif and counts it. A later append may move the frame array, so
    // this pointer must not be kept.
    SavedImage* frame = GifMakeSavedImage(gif, nullptr);
    if (!frame) {
        GifFreeMapObject(colours);
        return;
    }
    frame->ImageDesc.Left = 0;
    frame->ImageDesc.Top = 0;
    frame->ImageDesc.Width = width;
    frame->ImageDesc.Height = height;
    frame->ImageDesc.Interlace = false;
    // The frame owns the palette from here on, and FreeFrames releases it.
    frame->ImageDesc.ColorMap = colours;
    frame->RasterBits = static_cast<GifByteType*>(std::malloc(count));
    if (frame->RasterBits) std::memcpy(frame->RasterBits, raster.data(), count);
    AddExtensions(frame, delay);
    RValue_SetReal(&result, 0);
}

void F_GifSave(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, -1);
    const int32_t id = Arg_GetInt32(args, 0);
    const char* name = Arg_GetString(args, 1);
    if (!Recording(id)) return;
    // Ends the recording whatever happens to the file; the id is free again after this.
    const int32_t buffer = Finish(id);
    if (IBuffer* b = Buffer_Get(buffer)) b->Save(name, 0, -1);
    Buffer_Free(buffer);
    RValue_SetReal(&result, 0);
}

void F_GifSaveBuffer(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_SetReal(&result, -1);
    const int32_t id = Arg_GetInt32(args, 0);
    if (!Recording(id)) return;
    // The buffer is not freed here: its id is the result, and the script has to delete it.
    RValue_SetReal(&result, Finish(id));
}

// Drops unsaved recordings without encoding their frames. Each buffer must outlive Close, which
// still writes through it, and its id must be read before Close frees the handle.
void Gif_CloseAll() {
    for (GifFileType*& gif : g_Recordings) {
        if (!gif) continue;
        const int32_t buffer = BufferOf(gif);
        Close(gif); // its last bytes go into the buffer, which goes with it

        Buffer_Free(buffer);
        gif = nullptr;
    }
    // Empties the table, so the next recording gets id 0 again.
    g_Recordings.clear();
}
