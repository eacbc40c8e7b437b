/*
 * Encodes 8-bit RGBA pixels as PNG through libpng, into a save-area file or a byte vector. Both
 * entry points check the size and then take the same path: WritePNG makes libpng's structures and
 * sets the jump target, WriteStages sends header, rows and end to the given sink, and EndJob
 * releases everything. The WriteJob carries the state between them, so after a jump the cleanup
 * still finds the pointers and the failed stage's message.
 */
#include "engine/gpu/image_png_write.h"

#include <png.h>

#include <cstdio>
#include <string>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/gpu/image_limits.h"
#include "engine/storage/rooted_names.h"
#include "engine/storage/save_area.h"

namespace {

// What the writer keeps across libpng's jump buffer (nothing with a destructor lives on the stack).
struct WriteJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Allocated in WriteStages but held here, not in a local, so that EndJob can free it after a
    // jump out of that function.
    png_bytep* rows = nullptr;
    const char* stage = "";
    bool fast = false;
};

void OnPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void WriteToFile(png_structp png, png_bytep data, png_size_t count) {
    auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, count, file) != count) png_error(png, "write failed");
}

void WriteToVector(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    // The flag carries the failure out of the handler, so png_error's jump starts only after the
    // exception has been dealt with.
    bool grown = true;
    try {
        out->insert(out->end(), data, data + count);
    } catch (...) {
        grown = false; // no exception may cross libpng's frames
    }
    if (!grown) png_error(png, "out of memory");
}

// Given a null flush function, libpng falls back to one that treats the io pointer as a FILE,
// which the vector sink is not.
void FlushNothing(png_structp) {}

void EndJob(WriteJob* job) {
    MemoryManager_Free(job->rows);
    job->rows = nullptr;
    if (job->png) png_destroy_write_struct(&job->png, job->info ? &job->info : nullptr);
    job->png = nullptr;
    job->info = nullptr;
}

// The stages after the structures exist; each names the message of its failure. Runs in the setjmp
// scope of WritePNG.
void WriteStages(WriteJob* job, png_rw_ptr writeFn, void* io, const uint8_t* pixels, int32_t width, int32_t height) {
    png_structp png = job->png;
    job->stage = "[write_png_file] Error during init_io\n";
    png_set_write_fn(png, io, writeFn, FlushNothing);
    // The up filter stores each byte minus the one above it, so flat areas become runs of zeros
    // that pack well even at level 1.
    if (job->fast) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_compression_level(png, 1);
    }

    job->stage = "[write_png_file] Error during writing header\n";
    png_set_IHDR(png, job->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, job->info);

    job->stage = "[write_png_file] Error during writing bytes\n";
    job->rows = static_cast<png_bytep*>(
        MemoryManager_Alloc(sizeof(png_bytep) * static_cast<size_t>(height), __FILE__, __LINE__, false));
    if (!job->rows) png_error(png, "out of memory");
    // The rows point into the caller's pixels without a copy: at width 100, row 2 starts at byte 2
    // * 100 * 4 = 800.
    for (int32_t y = 0; y < height; ++y)
        job->rows[y] = const_cast<png_bytep>(pixels) + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    png_write_image(png, job->rows);

    job->stage = "[write_png_file] Error during end of write\n";
    png_write_end(png, nullptr);
}

bool WritePNG(WriteJob* job, png_rw_ptr writeFn, void* io, const uint8_t* pixels, int32_t width, int32_t height) {
    job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, OnPngError, OnPngWarning);
    if (!job->png) {
        DebugConsole->Output("[write_png_file] png_create_write_struct failed\n");
        return false;
    }
    job->info = png_create_info_struct(job->png);
    if (!job->info) {
        DebugConsole->Output("[write_png_file] png_create_info_struct failed\n");
        EndJob(job);
        return false;
    }
    // Has to stand after both structures exist and before WriteStages: a png_error in there makes
    // this call return again, with a nonzero value.
    if (setjmp(png_jmpbuf(job->png))) {
        DebugConsole->Output("%s", job->stage);
        EndJob(job);
        return false;
    }
    WriteStages(job, writeFn, io, pixels, width, height);
    EndJob(job);
    return true;
}

bool SizeWritable(const uint8_t* pixels, int32_t width, int32_t height) {
    if (pixels && Image_SizeAllowed(width, height)) return true;
    DebugConsole->Output("[write_png_file] no image of size %d x %d to write\n", width, height);
    return false;
}

} // namespace

bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
    if (!SizeWritable(pixels, width, height)) return false;
    std::string path;
    if (LoadSave_SavePath(path, name) != 0 || path.empty()) return false;
    File_CreateFolderOf(path.c_str());
    std::FILE* file = SaveArea_OpenFile(path, "wb");
    if (!file) return false;
    WriteJob job;
    bool ok = WritePNG(&job, WriteToFile, file, pixels, width, height);
    // Buffered bytes may be written only at the close, so its failure counts as a failed write.
    if (std::fclose(file) != 0) ok = false;
    return ok;
}

// The pixels must not lie inside out, which is emptied before they are read.
bool PNG_EncodeToMemory(const uint8_t* pixels, int32_t width, int32_t height, std::vector<uint8_t>* out,
                        bool fast) {
    out->clear();
    if (!SizeWritable(pixels, width, height)) return false;
    WriteJob job;
    job.fast = fast;
    const bool ok = WritePNG(&job, WriteToVector, out, pixels, width, height);
    // libpng may already have appended the signature and some chunks before it failed.
    if (!ok) out->clear();
    return ok;
}
