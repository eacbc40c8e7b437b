// The bare side of the idle benchmark (bench/idle_cpu.py): an SDL window of the idle game's size
// (576 x 512) with an OpenGL 3.3 core context that shows a 128 x 128 picture scaled four times, 60
// frames a second, sleeping between frames, until SIGINT or SIGTERM. Nothing but SDL is linked: this
// is what any SDL and GL program pays to keep that picture on the screen.
#include <SDL.h>
#include <SDL_opengl.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "support/bare_gl_window.h"

namespace {

// Set by the signal handler and by SDL_QUIT in the frame loop, which reads it once a frame.
// volatile sig_atomic_t is a type a signal handler may write while the main code reads it.
volatile std::sig_atomic_t g_stop = 0;
void Stop(int) { g_stop = 1; }

// Maps the quad's -1..1 positions to 0..1 texture coordinates with v turned over: the top left
// corner (-1, 1) gives uv (0, 0), the first texel uploaded, so row 0 of the picture is at the top.
const char* const kVertex = "#version 330 core\n"
                            "in vec2 pos;\n"
                            "out vec2 uv;\n"
                            "void main() { uv = vec2(pos.x * 0.5 + 0.5, 0.5 - pos.y * 0.5); gl_Position = vec4(pos, 0.0, 1.0); }\n";
// The sampler is never assigned, so it keeps its initial value 0, the texture unit the picture is
// bound to.
const char* const kFragment = "#version 330 core\n"
                              "uniform sampler2D picture;\n"
                              "in vec2 uv;\n"
                              "out vec4 colour;\n"
                              "void main() { colour = texture(picture, uv); }\n";

// Each entry is a pointer type, a member name and a GL symbol; Gl expands the list once for its
// members and once for loading them. decltype does not evaluate its operand, so naming glClear
// there needs no GL library at link time.
#define BARE_GL_FUNCTIONS(X)                                                                                 \
    X(decltype(&glClearColor), ClearColor, "glClearColor")                                                       \
    X(decltype(&glClear), Clear, "glClear")                                                                      \
    X(decltype(&glViewport), Viewport, "glViewport")                                                             \
    X(decltype(&glGenTextures), GenTextures, "glGenTextures")                                                    \
    X(decltype(&glBindTexture), BindTexture, "glBindTexture")                                                    \
    X(decltype(&glTexParameteri), TexParameteri, "glTexParameteri")                                              \
    X(decltype(&glTexImage2D), TexImage2D, "glTexImage2D")                                                       \
    X(PFNGLCREATESHADERPROC, CreateShader, "glCreateShader")                                                 \
    X(PFNGLSHADERSOURCEPROC, ShaderSource, "glShaderSource")                                                 \
    X(PFNGLCOMPILESHADERPROC, CompileShader, "glCompileShader")                                              \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram, "glCreateProgram")                                              \
    X(PFNGLATTACHSHADERPROC, AttachShader, "glAttachShader")                                                 \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation, "glBindAttribLocation")                               \
    X(PFNGLLINKPROGRAMPROC, LinkProgram, "glLinkProgram")                                                    \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv, "glGetProgramiv")                                                 \
    X(PFNGLUSEPROGRAMPROC, UseProgram, "glUseProgram")                                                       \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, "glGenVertexArrays")                                        \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, "glBindVertexArray")                                        \
    X(PFNGLGENBUFFERSPROC, GenBuffers, "glGenBuffers")                                                       \
    X(PFNGLBINDBUFFERPROC, BindBuffer, "glBindBuffer")                                                       \
    X(PFNGLBUFFERDATAPROC, BufferData, "glBufferData")                                                       \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, "glEnableVertexAttribArray")                \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, "glVertexAttribPointer")                            \
    X(decltype(&glDrawArrays), DrawArrays, "glDrawArrays")

struct Gl {
#define BARE_GL_MEMBER(type, name, symbol) type name = nullptr;
    BARE_GL_FUNCTIONS(BARE_GL_MEMBER)
#undef BARE_GL_MEMBER
    bool Load() {
// Stops at the first symbol that is not found, leaving the later pointers null, so nothing may be
// called through Gl unless Load returned true.
#define BARE_GL_LOAD(type, name, symbol)                                                                     \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress(symbol));                                            \
    if (!name) return false;
        BARE_GL_FUNCTIONS(BARE_GL_LOAD)
#undef BARE_GL_LOAD
        return true;
    }
};

} // namespace

int main() {
    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
    const int width = 576, height = 512, side = 128, scale = 4;
    BareGlWindow w;
    if (!BareGlWindow_Open("idle", width, height, &w)) return 1;
    Gl gl;
    // Comes after the window is opened because looking up GL functions needs a GL context.
    if (!gl.Load()) {
        std::fprintf(stderr, "the GL functions cannot be had: %s\n", SDL_GetError());
        return 1;
    }
    // The result is not checked: the timed wait in the loop holds the rate near 60 on a faster
    // display or where the swap does not wait.
    SDL_GL_SetSwapInterval(1);

    // A picture of a few colours, as the idle game's editor shows.
    std::vector<uint32_t> picture(static_cast<size_t>(side) * side, 0xFF201810u);
    // Light lines on rows 8, 16, ... 120, each covering columns 4 to 107.
    for (int y = 8; y < side; y += 8)
        for (int x = 4; x < side - 20; ++x) picture[static_cast<size_t>(y) * side + x] = 0xFFC0E0F0u;
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mipmaps; with only level 0 uploaded the texture would
    // be incomplete without this.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());

    GLuint program = gl.CreateProgram();
    // Compile results are not read here: a shader that failed to compile makes the link fail,
    // which the check below catches.
    for (auto [kind, source] : {std::pair{GL_VERTEX_SHADER, kVertex}, std::pair{GL_FRAGMENT_SHADER, kFragment}}) {
        GLuint shader = gl.CreateShader(kind);
        gl.ShaderSource(shader, 1, &source, nullptr);
        gl.CompileShader(shader);
        gl.AttachShader(program, shader);
    }
    // Takes effect only at the next link, so it must precede LinkProgram; index 0 is what the
    // attribute calls below use.
    gl.BindAttribLocation(program, 0, "pos");
    gl.LinkProgram(program);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        std::fprintf(stderr, "the shaders did not link\n");
        return 1;
    }
    gl.UseProgram(program);
    // Corners in triangle strip order: bottom left, bottom right, top left, top right.
    const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    GLuint vao = 0, vbo = 0;
    // A core context draws only with a vertex array bound. It stays bound, as do the program and
    // texture, so the loop sets none of them again.
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.ClearColor(0, 0, 0, 1);

    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const uint64_t period = frequency / 60;
    uint64_t due = SDL_GetPerformanceCounter() + period;
    while (!g_stop) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) g_stop = 1;
        gl.Viewport(0, 0, width, height);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        // (576 - 512) / 2 = 32: the picture fills the height, with a 32 pixel bar of the clear
        // colour on either side.
        gl.Viewport((width - side * scale) / 2, 0, side * scale, side * scale);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        SDL_GL_SwapWindow(w.window);
        const uint64_t now = SDL_GetPerformanceCounter();
        // The test keeps the unsigned subtraction from wrapping. The wait is cut to whole
        // milliseconds, so 10.5 ms left sleeps for 10.
        if (now < due) SDL_Delay(static_cast<uint32_t>((due - now) * 1000 / frequency));
        // Counted from the last due time, not from now, so small oversleeps do not add up.
        due += period;
        // After a long stall the schedule starts afresh instead of running frames without sleep to
        // catch up: 40 ms past the old due time is about 23 ms past the new one, more than a
        // period, so it resets; 20 ms late does not.
        if (SDL_GetPerformanceCounter() > due + period) due = SDL_GetPerformanceCounter() + period;
    }
    BareGlWindow_Close(w);
    return 0;
}
