// Shared libraries loaded on first use. The engine's image, font, sound, regular-expression, JSON,
// compression and network code calls these libraries, and the runner links that code, but a program
// reaches them only through the built-ins that use them, and most programs never do. Linked as usual,
// the dynamic loader would map and bind them all (with the dozens of libraries behind the network
// library) before the runner's first instruction: most of its start-up time and its resident memory.
//
// So the runner defines every function it calls in them itself, as a jump through a slot of its own.
// The slot starts at a resolver: the first call of a function opens its library (dlopen) and looks the
// function up, stores its address in the slot and continues into it with the caller's arguments and
// stack as they were; later calls jump straight through. Since the runner then needs nothing of these
// libraries at link time, `--as-needed` leaves them out of its list of needed libraries. A library that
// cannot be loaded at first use ends the runner with a message, as the dynamic loader would have at
// start.
//
// The lists below must name every function of these libraries the runner calls: one left out keeps its
// library loaded at start (the runner's test of what it loads at start says which). x86-64 System V
// only.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct LazyLibrary {
    const char* soname;
    void* handle;
};

struct LazySymbol {
    void** slot;
    const char* name;
    LazyLibrary* library;
};

[[noreturn]] void CannotLoad(const char* what) {
    const char* why = dlerror();
    std::fprintf(stderr, "morb-run: cannot load %s: %s\n", what, why ? why : "unknown reason");
    std::fflush(stderr);
    std::_Exit(127);
}

} // namespace

// Called by the trampolines' common resolver with the symbol's record; returns the function's address.
// Threads may race here: dlopen and dlsym give every racer the same answers, and the slot and handle are
// stored whole.
extern "C" __attribute__((used, visibility("hidden"))) void* MorbRun_ResolveLazySymbol(LazySymbol* symbol) {
    LazyLibrary* library = symbol->library;
    void* handle = __atomic_load_n(&library->handle, __ATOMIC_ACQUIRE);
    if (!handle) {
        handle = dlopen(library->soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle) CannotLoad(library->soname);
        __atomic_store_n(&library->handle, handle, __ATOMIC_RELEASE);
    }
    void* address = dlsym(handle, symbol->name);
    if (!address) CannotLoad(symbol->name);
    __atomic_store_n(symbol->slot, address, __ATOMIC_RELEASE);
    return address;
}

// The common resolver keeps every register that can carry an argument (and %al, the vector-register
// count of a variadic call) across the lookup, then jumps to the function. On entry %r11 holds the
// symbol's record and the stack is as the caller left it (8 mod 16): seven pushes and 128 bytes keep
// the call to the lookup aligned.
__asm__(R"(
    .text
    .balign 16
    .type morb_run_lazy_resolve_and_jump, @function
morb_run_lazy_resolve_and_jump:
    pushq %rdi
    pushq %rsi
    pushq %rdx
    pushq %rcx
    pushq %r8
    pushq %r9
    pushq %rax
    subq $128, %rsp
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    movq %r11, %rdi
    call MorbRun_ResolveLazySymbol
    movq %rax, %r11
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    addq $128, %rsp
    popq %rax
    popq %r9
    popq %r8
    popq %rcx
    popq %rdx
    popq %rsi
    popq %rdi
    jmp *%r11
    .size morb_run_lazy_resolve_and_jump, .-morb_run_lazy_resolve_and_jump

    .macro LAZY_LIBRARY id, soname
    .section .rodata.morb_run_lazy,"a"
.Llazy_soname_\id:
    .asciz "\soname"
    .data
    .balign 8
.Llazy_library_\id:
    .quad .Llazy_soname_\id
    .quad 0
    .endm

    .macro LAZY_FUNCTION library, name
    .text
    .balign 16
    .globl \name
    .type \name, @function
\name:
    jmp *.Llazy_slot_\name(%rip)
.Llazy_resolve_\name:
    leaq .Llazy_record_\name(%rip), %r11
    jmp morb_run_lazy_resolve_and_jump
    .size \name, .-\name
    .data
    .balign 8
.Llazy_slot_\name:
    .quad .Llazy_resolve_\name
.Llazy_record_\name:
    .quad .Llazy_slot_\name
    .quad .Llazy_name_\name
    .quad .Llazy_library_\library
    .section .rodata.morb_run_lazy,"a"
.Llazy_name_\name:
    .asciz "\name"
    .endm

    .macro LAZY_FUNCTIONS library, names:vararg
    .irp name, \names
    LAZY_FUNCTION \library, \name
    .endr
    .endm

    LAZY_LIBRARY curl, "libcurl.so.4"
    LAZY_FUNCTIONS curl, curl_easy_cleanup, curl_easy_init, curl_easy_perform, curl_easy_setopt
    LAZY_FUNCTIONS curl, curl_easy_strerror, curl_global_init, curl_slist_append, curl_slist_free_all

    LAZY_LIBRARY jsonc, "libjson-c.so.5"
    LAZY_FUNCTIONS jsonc, json_object_array_add, json_object_array_get_idx, json_object_array_length
    LAZY_FUNCTIONS jsonc, json_object_get_boolean, json_object_get_double, json_object_get_int64
    LAZY_FUNCTIONS jsonc, json_object_get_object, json_object_get_string, json_object_get_string_len
    LAZY_FUNCTIONS jsonc, json_object_get_type, json_object_is_type, json_object_new_array
    LAZY_FUNCTIONS jsonc, json_object_new_boolean, json_object_new_double, json_object_new_int
    LAZY_FUNCTIONS jsonc, json_object_new_null, json_object_new_object, json_object_new_string
    LAZY_FUNCTIONS jsonc, json_object_object_add, json_object_object_del, json_object_put
    LAZY_FUNCTIONS jsonc, json_object_to_json_string_ext, json_tokener_free, json_tokener_get_error
    LAZY_FUNCTIONS jsonc, json_tokener_get_parse_end, json_tokener_new_ex, json_tokener_parse_ex
    LAZY_FUNCTIONS jsonc, json_object_object_get_ex, json_tokener_error_desc, json_tokener_set_flags

    LAZY_LIBRARY pcre2, "libpcre2-8.so.0"
    LAZY_FUNCTIONS pcre2, pcre2_code_free_8, pcre2_compile_8, pcre2_get_error_message_8
    LAZY_FUNCTIONS pcre2, pcre2_get_ovector_pointer_8, pcre2_jit_compile_8, pcre2_jit_stack_assign_8
    LAZY_FUNCTIONS pcre2, pcre2_jit_stack_create_8, pcre2_jit_stack_free_8, pcre2_match_8
    LAZY_FUNCTIONS pcre2, pcre2_match_context_create_8, pcre2_match_context_free_8
    LAZY_FUNCTIONS pcre2, pcre2_match_data_create_from_pattern_8, pcre2_match_data_free_8
    LAZY_FUNCTIONS pcre2, pcre2_pattern_info_8, pcre2_set_callout_8, pcre2_set_depth_limit_8, pcre2_set_match_limit_8

    LAZY_LIBRARY png, "libpng16.so.16"
    LAZY_FUNCTIONS png, png_create_info_struct, png_create_read_struct, png_create_write_struct
    LAZY_FUNCTIONS png, png_destroy_read_struct, png_destroy_write_struct, png_error, png_get_bit_depth
    LAZY_FUNCTIONS png, png_get_channels, png_get_color_type, png_get_error_ptr, png_get_image_height
    LAZY_FUNCTIONS png, png_get_image_width, png_get_io_ptr, png_get_rowbytes, png_get_tRNS
    LAZY_FUNCTIONS png, png_get_valid, png_longjmp, png_read_image, png_read_info, png_read_update_info
    LAZY_FUNCTIONS png, png_set_IHDR, png_set_chunk_malloc_max, png_set_compression_level
    LAZY_FUNCTIONS png, png_set_expand_gray_1_2_4_to_8, png_set_filler, png_set_filter
    LAZY_FUNCTIONS png, png_set_gray_to_rgb, png_set_interlace_handling, png_set_longjmp_fn
    LAZY_FUNCTIONS png, png_set_palette_to_rgb, png_set_read_fn, png_set_sig_bytes, png_set_strip_16
    LAZY_FUNCTIONS png, png_set_tRNS_to_alpha, png_set_user_limits, png_set_write_fn, png_sig_cmp
    LAZY_FUNCTIONS png, png_write_end, png_write_image, png_write_info

    LAZY_LIBRARY jpeg, "libjpeg.so.62"
    LAZY_FUNCTIONS jpeg, jpeg_CreateDecompress, jpeg_destroy_decompress, jpeg_finish_decompress
    LAZY_FUNCTIONS jpeg, jpeg_read_header, jpeg_read_scanlines, jpeg_resync_to_restart
    LAZY_FUNCTIONS jpeg, jpeg_start_decompress, jpeg_std_error

    LAZY_LIBRARY gif, "libgif.so.7"
    LAZY_FUNCTIONS gif, DGifCloseFile, DGifGetExtension, DGifGetExtensionNext, DGifGetImageDesc
    LAZY_FUNCTIONS gif, DGifGetLine, DGifGetRecordType, DGifOpen, GifErrorString

    LAZY_LIBRARY freetype, "libfreetype.so.6"
    LAZY_FUNCTIONS freetype, FT_Done_Face, FT_Done_FreeType, FT_Get_Char_Index, FT_Get_First_Char
    LAZY_FUNCTIONS freetype, FT_Get_Kerning, FT_Get_Next_Char, FT_Init_FreeType, FT_Load_Glyph
    LAZY_FUNCTIONS freetype, FT_Load_Sfnt_Table, FT_New_Face, FT_New_Memory_Face, FT_Render_Glyph
    LAZY_FUNCTIONS freetype, FT_Select_Charmap, FT_Set_Char_Size

    LAZY_LIBRARY vorbis, "libvorbisidec.so.1"
    LAZY_FUNCTIONS vorbis, ov_clear, ov_info, ov_open, ov_open_callbacks, ov_pcm_seek, ov_pcm_tell
    LAZY_FUNCTIONS vorbis, ov_pcm_total, ov_raw_seek, ov_read, ov_time_seek

    LAZY_LIBRARY zlib, "libz.so.1"
    LAZY_FUNCTIONS zlib, compress, compressBound, inflate, inflateEnd, inflateInit_, uncompress

    .text
)");
