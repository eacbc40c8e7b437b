// The OpenGL 3.3 core entry points the back end uses, loaded through SDL from the current context
// (no link-time dependence on a GL library).
#pragma once

// Prototypes are declared only for their types; nothing links against them.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <SDL_opengl.h>

// The single list behind both the members of GlFunctions and the lookups in Load, so the two can't
// drift apart. Names omit the gl prefix because the macros passed as X paste or prepend it:
// X(Clear) gives a member Clear and a lookup of "glClear". A new entry must be a function
// SDL_opengl.h declares, since its type is taken from that declaration, and it becomes mandatory,
// since Load fails without it. Every line but the last needs its trailing backslash, and a //
// comment inside the list would swallow the entries after it. Order only decides which absent name
// is reported first.
#define DOREVU_GL_FUNCTIONS(X)                                                                           \
    X(GetString)                                                                     \
    X(GetStringi)                                                                   \
    X(GetIntegerv)                                                                 \
    X(GetError)                                                                       \
    X(Enable)                                                                           \
    X(Disable)                                                                         \
    X(IsEnabled)                                                                     \
    X(Viewport)                                                                       \
    X(Scissor)                                                                         \
    X(ClearColor)                                                                   \
    X(ClearDepth)                                                                   \
    X(ClearStencil)                                                               \
    X(Clear)                                                                             \
    X(ColorMask)                                                                     \
    X(DepthMask)                                                                     \
    X(DepthFunc)                                                                     \
    X(StencilMask)                                                                 \
    X(StencilFunc)                                                                 \
    X(StencilOp)                                                                     \
    X(BlendFuncSeparate)                                                     \
    X(BlendEquation)                                                             \
    X(BlendColor)                                                                   \
    X(CullFace)                                                                       \
    X(FrontFace)                                                                     \
    X(PolygonMode)                                                                 \
    X(PixelStorei)                                                                 \
    X(ReadPixels)                                                                   \
    X(GenTextures)                                                                 \
    X(DeleteTextures)                                                           \
    X(BindTexture)                                                                 \
    X(ActiveTexture)                                                             \
    X(TexImage2D)                                                                   \
    X(TexSubImage2D)                                                             \
    X(TexParameteri)                                                             \
    X(GetTexParameteriv)                                                     \
    X(GenSamplers)                                                                 \
    X(DeleteSamplers)                                                           \
    X(BindSampler)                                                                 \
    X(SamplerParameteri)                                                     \
    X(SamplerParameterf)                                                     \
    X(GenFramebuffers)                                                         \
    X(DeleteFramebuffers)                                                   \
    X(BindFramebuffer)                                                         \
    X(FramebufferTexture2D)                                               \
    X(FramebufferRenderbuffer)                                         \
    X(CheckFramebufferStatus)                                           \
    X(DrawBuffers)                                                                 \
    X(ReadBuffer)                                                                   \
    X(GenRenderbuffers)                                                       \
    X(DeleteRenderbuffers)                                                 \
    X(BindRenderbuffer)                                                       \
    X(RenderbufferStorageMultisample)                                                 \
    X(BlitFramebuffer)                                                 \
    X(RenderbufferStorage)                                                 \
    X(GenBuffers)                                                                   \
    X(DeleteBuffers)                                                             \
    X(BindBuffer)                                                                   \
    X(BufferData)                                                                   \
    X(BufferSubData)                                                                \
    X(MapBufferRange)                                                                \
    X(UnmapBuffer)                                                                \
    X(BindBufferBase)                                                           \
    X(GenVertexArrays)                                                         \
    X(DeleteVertexArrays)                                                   \
    X(BindVertexArray)                                                         \
    X(EnableVertexAttribArray)                                         \
    X(DisableVertexAttribArray)                                        \
    X(VertexAttribPointer)                                                 \
    X(VertexAttribIPointer)                                                \
    X(DrawArrays)                                                                   \
    X(DrawElementsBaseVertex)                                                                \
    X(Flush)                                                                        \
    X(CreateShader)                                                               \
    X(ShaderSource)                                                               \
    X(CompileShader)                                                             \
    X(GetShaderiv)                                                                 \
    X(GetShaderInfoLog)                                                       \
    X(DeleteShader)                                                               \
    X(CreateProgram)                                                             \
    X(AttachShader)                                                               \
    X(DetachShader)                                                               \
    X(BindAttribLocation)                                                   \
    X(LinkProgram)                                                                 \
    X(GetProgramiv)                                                               \
    X(GetProgramInfoLog)                                                     \
    X(DeleteProgram)                                                             \
    X(UseProgram)                                                                   \
    X(GetAttribLocation)                                                     \
    X(GetActiveAttrib)                                                       \
    X(GetUniformLocation)                                                   \
    X(Uniform1i)                                                                     \
    X(Uniform4fv)                                                                    \
    X(GetUniformBlockIndex)                                               \
    X(GetActiveUniformsiv)                                                \
    X(GetActiveUniformName)                                               \
    X(GetActiveUniformBlockName)                                          \
    X(UniformBlockBinding)

// A table of plain function pointers that owns nothing and needs no cleanup. Every member is null
// until Load has run with a GL context current, so a call made before that goes through a null
// pointer. Load overwrites members in list order and stops at the first failure: the entries
// before it are set, the failing one is null, and those after it keep whatever they held earlier.
// Use the table only after Load returned true. On some platforms the addresses belong to the
// context they were queried from, so a newly made context calls for another Load.
struct GlFunctions {
// Takes the member's type from the GL prototype, so parameters, return type and calling convention
// match without being written out by hand. X(Clear) becomes `decltype(&::glClear) Clear =
// nullptr;`, a pointer to a function taking a GLbitfield. The operand of decltype is never
// evaluated, which is why naming ::glClear creates no reference for the linker to resolve. The &
// is needed to get a pointer type; without it the member would be declared with a function type,
// which can't hold an address. The semicolon sits inside the macro because the list puts no
// separators between its entries.
#define DOREVU_GL_MEMBER(name) decltype(&::gl##name) name = nullptr;
    // Expands to one pointer member per list entry, in list order. Load expands the same list with
    // its own macro, so a true result means that each of these members is non-null. A pointer
    // declared by hand beside this line would be neither loaded nor checked; add it to the list
    // instead. The whole expansion counts as one source line, so a compile error caused by any
    // entry, such as a name without a prototype, is reported here. The helper macro is needed only
    // for this expansion and is undefined straight after, which keeps it out of files that include
    // this header.
    DOREVU_GL_FUNCTIONS(DOREVU_GL_MEMBER)
#undef DOREVU_GL_MEMBER

    // Loads every entry point from the current context; false (naming the first missing one in
    // `missing`) when one is absent.
    bool Load(const char** missing);
};
