/* Counts a program's presented frames for the benchmarks: loaded with LD_PRELOAD, it stands in front of
 * SDL_GL_SwapWindow, calls SDL's own and adds one to a 64-bit count kept in the file named by
 * DOREVU_SWAP_COUNT (made by the benchmark, 8 bytes, mapped shared), which the benchmark reads while the
 * program runs. Both the game and LOVE present through SDL_GL_SwapWindow. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

typedef void (*SwapFunction)(void* window);

static volatile uint64_t* Count(void) {
    static volatile uint64_t* count = NULL;
    static int tried = 0;
    if (!tried) {
        tried = 1;
        const char* path = getenv("DOREVU_SWAP_COUNT");
        int fd = path ? open(path, O_RDWR) : -1;
        if (fd >= 0) {
            void* p = mmap(NULL, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            close(fd);
            if (p != MAP_FAILED) count = (volatile uint64_t*)p;
        }
    }
    return count;
}

void SDL_GL_SwapWindow(void* window) {
    static SwapFunction real = NULL;
    if (!real) real = (SwapFunction)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (real) real(window);
    volatile uint64_t* count = Count();
    if (count) __atomic_add_fetch(count, 1, __ATOMIC_RELAXED);
}
