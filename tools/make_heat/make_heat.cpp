// make_heat [options] <file.qf3> <frames> [width height]
// Writes a heat file of synthetic frames with the program's own writer, the
// heat of a 25 frames/s interlaced camera unless --fps or --progressive name
// another. A call that is not one prints the usage and writes nothing.
#include "Make_Heat.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    make_heat::Heat_Recipe recipe;
    int32_t frames = 0;
    std::string error;
    if (!make_heat::Parse_Arguments(std::vector<std::string>(argv + 1, argv + argc), recipe, frames, error)) {
        std::fprintf(stderr, "make_heat: %s\n%s", error.c_str(), make_heat::kUsage);
        return 2;
    }
    if (!make_heat::Make_Heat(recipe, frames, &error)) {
        std::fprintf(stderr, "make_heat: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %d frames of %dx%d, %g frames/s %s\n", recipe.path.c_str(), frames, recipe.width,
                recipe.height, make_heat::Fps_Of(recipe),
                make_heat::Interlaced_Of(recipe) ? "interlaced" : "progressive");
    return 0;
}
