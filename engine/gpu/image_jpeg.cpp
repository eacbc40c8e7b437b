#include "engine/gpu/image_jpeg.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/gpu/image_limits.h"

namespace {

constexpr int kMaxScans = 500;
// libjpeg's own working memory (coefficient buffers of progressive images) is capped as well.
constexpr long kLibraryMemoryMax = 512L << 20;
const JOCTET kNoBytes[1] = {0};

// Everything the decoder keeps across the jump buffer lives here, never in locals.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool created = false;
    uint8_t* pixels = nullptr;
    char reason[JMSG_LENGTH_MAX] = {};
};

JpegJob* JobOf(j_common_ptr cinfo) {
    return static_cast<JpegJob*>(cinfo->client_data);
}

[[noreturn]] void OnFatalError(j_common_ptr cinfo) {
    JpegJob* job = JobOf(cinfo);
    (*cinfo->err->format_message)(cinfo, job->reason);
    std::longjmp(job->jump, 1);
}

void OnMessage(j_common_ptr) {
    // Warnings and trace messages are not shown.
}

void InitSource(j_decompress_ptr) {}

// The whole block was handed over at the start: asking for more means the data ends early.
boolean FillInput(j_decompress_ptr cinfo) {
    cinfo->src->next_input_byte = kNoBytes;
    cinfo->src->bytes_in_buffer = 0;
    ERREXIT(cinfo, JERR_INPUT_EOF);
    return FALSE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    if (static_cast<size_t>(count) > src->bytes_in_buffer) {
        src->next_input_byte += src->bytes_in_buffer;
        src->bytes_in_buffer = 0;
        FillInput(cinfo);
        return;
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void OnProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        std::snprintf(JobOf(cinfo)->reason, JMSG_LENGTH_MAX, "more than %d scans", kMaxScans);
        std::longjmp(JobOf(cinfo)->jump, 1);
    }
}

void Fail(JpegJob* job, const char* reason) {
    std::snprintf(job->reason, JMSG_LENGTH_MAX, "%s", reason);
    std::longjmp(job->jump, 1);
}

void Decode(JpegJob* job, int32_t* width, int32_t* height) {
    jpeg_decompress_struct& cinfo = job->cinfo;
    cinfo.err = jpeg_std_error(&job->errors);
    job->errors.error_exit = OnFatalError;
    job->errors.output_message = OnMessage;
    cinfo.client_data = job;
    jpeg_create_decompress(&cinfo);
    job->created = true;
    cinfo.mem->max_memory_to_use = kLibraryMemoryMax;
    job->progress.progress_monitor = OnProgress;
    cinfo.progress = &job->progress;

    job->source.next_input_byte = job->size ? job->data : kNoBytes;
    job->source.bytes_in_buffer = job->size;
    job->source.init_source = InitSource;
    job->source.fill_input_buffer = FillInput;
    job->source.skip_input_data = SkipInput;
    job->source.resync_to_restart = jpeg_resync_to_restart;
    job->source.term_source = TermSource;
    cinfo.src = &job->source;

    int headerResult;
    do {
        headerResult = jpeg_read_header(&cinfo, FALSE);
    } while (headerResult == JPEG_HEADER_TABLES_ONLY);
    if (headerResult != JPEG_HEADER_OK) Fail(job, "incomplete header");
    if (!Image_SizeAllowed(cinfo.image_width, cinfo.image_height)) Fail(job, "image too large");

    // Grey and colour images come out of the library as RGBA with opaque alpha, written straight into
    // the pixel rows; four-component images keep their four channels as they are.
    if (cinfo.num_components == 1 || cinfo.num_components == 3) cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4) Fail(job, "unsupported component count");
    if (!Image_SizeAllowed(cinfo.output_width, cinfo.output_height)) Fail(job, "image too large");
    const size_t w = cinfo.output_width;
    const size_t h = cinfo.output_height;
    // Not cleared: every row is written below, and a decode that stops early is a failure.
    job->pixels = static_cast<uint8_t*>(MemoryManager_Alloc(w * h * 4, __FILE__, __LINE__, false));
    if (!job->pixels) Fail(job, "out of memory");

    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = job->pixels + static_cast<size_t>(cinfo.output_scanline) * w * 4;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) Fail(job, "data ends early");
    }
    jpeg_finish_decompress(&cinfo);
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
}

// The jump buffer's scope: true when Decode ran to its end.
bool RunDecode(JpegJob* job, int32_t* width, int32_t* height) {
    if (setjmp(job->jump) != 0) return false;
    Decode(job, width, height);
    return true;
}

} // namespace

uint8_t* JPEG_DecodeFromMemory(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
    auto* job = new JpegJob;
    job->data = data;
    job->size = data ? size : 0;
    uint8_t* result = nullptr;
    if (RunDecode(job, width, height)) {
        result = job->pixels;
        job->pixels = nullptr;
    } else {
        DebugConsole->Output("JPEG_DecodeFromMemory :: %s\n", job->reason);
    }
    if (job->created) jpeg_destroy_decompress(&job->cinfo);
    MemoryManager_Free(job->pixels);
    delete job;
    return result;
}
