// varno: the game's entry point.
#include <cstdio>

int main(int, char**) {
    std::printf("Varno v5.24\n"
                "The engine is not built yet: this build holds the engine-wide services (clock, random numbers, "
                "logger), the timer, the processor check, the pool allocator and the math types. There is no "
                "window, game thread or main loop yet, so there is nothing to play.\n");
    return 0;
}
