// A PNG decoder whose loop never ends and takes no signal, put in the game's way through LD_PRELOAD
// by the end-to-end test of a signal while a library holds start-up: png_read_info, which start-up
// reaches with its first picture, says so on standard error and spins for ever.
#include <unistd.h>

extern "C" void png_read_info(void*, void*) {
    const char line[] = "png_read_info spins\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
    for (volatile unsigned long spins = 0;; spins = spins + 1) {
    }
}
