/*
 * Fills the pointer table by expanding the shared function list into a lookup and null check per
 * entry, then looks up ClipControl without a check.
 */
#include "platform/gfx/glfuncs.h"

#include <SDL.h>

namespace platform::gfx::gl {

const char* Load(Functions& f) {
#define VARNO_GL_LOAD(type, name)                                                                                      \
    f.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                                                \
    if (!f.name) {                                                                                                     \
        return "gl" #name;                                                                                             \
    }
    // Expands in list order; a failure returns a string literal, which needs no freeing, and
    // leaves later entries untouched.
    VARNO_GL_FUNCTIONS(VARNO_GL_LOAD)
#undef VARNO_GL_LOAD
    f.ClipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(SDL_GL_GetProcAddress("glClipControl"));
    return nullptr;
}

} // namespace platform::gfx::gl
