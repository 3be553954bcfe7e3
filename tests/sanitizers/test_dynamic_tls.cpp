// Places a library's dynamic TLS block 16 bytes past a page, where the
// sanitizer runtime guessed an old glibc's header in front of it and the leak
// check's tracer died, and keeps a heap pointer only there. "hold": the
// process ends cleanly (no leak, no tracer crash). "drop": the pointer is
// dropped and the leak check reports it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {

// The 16-byte blocks taken before the library's block; kept, so not leaked.
void* g_taken[1 << 16];

// Overwrites the stack below main's frame, where a copy of a dropped pointer
// could otherwise still be found.
__attribute__((noinline)) void scrub_stack() {
    volatile char bytes[16384];
    for (std::size_t i = 0; i < sizeof bytes; ++i)
        bytes[i] = 0;
}

using Hold = void* (*)(void*);

// Allocates and hands the block to the library at once, so that no register
// or stack slot of main's keeps its address.
__attribute__((noinline)) std::uintptr_t hold_fresh(Hold hold) {
    return reinterpret_cast<std::uintptr_t>(hold(std::malloc(100)));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: test_dynamic_tls <holder library> hold|drop\n");
        return 2;
    }
    void* lib = dlopen(argv[1], RTLD_NOW);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto hold = reinterpret_cast<Hold>(dlsym(lib, "tls_hold"));
    // The allocator hands out 16-byte blocks 32 bytes apart (its header
    // before each): take them until the next one starts 16 bytes past a
    // page. Nothing may allocate between here and the block's making.
    for (std::size_t i = 0; i < sizeof g_taken / sizeof g_taken[0]; ++i) {
        g_taken[i] = std::malloc(16);
        if ((reinterpret_cast<std::uintptr_t>(g_taken[i]) + 32) % 4096 == 16) break;
    }
    const std::uintptr_t block = hold_fresh(hold);
    if (block % 4096 != 16) {
        std::fprintf(stderr, "the TLS block is at %#zx, not 16 bytes past a page: the test shows nothing\n",
                     static_cast<std::size_t>(block));
        return 3;
    }
    if (std::strcmp(argv[2], "drop") == 0) {
        hold(nullptr);
        scrub_stack();
    }
    std::fprintf(stderr, "block at %#zx\n", static_cast<std::size_t>(block));
    return 0;
}
