// The demo's entry point: banner, then the display, the demo context, the frame composition and
// the frame loop until the music ends or the viewer quits.
#include "display_host.h"
#include "window.h"

#include <iostream>

int main(int, char**) {
    const DisplayBackend backend = DisplayBackend::OnScreen;
    std::cout << "velkra" << std::endl;
    std::cout << "Platform: " << displayBackendName(backend) << std::endl;

    Window window(backend);

    // The swap presents the frame drawn in the previous iteration; it is the loop's only pacing.
    for (;;) {
        if (!window.swapBuffers()) {
            break;
        }
    }
    return 0;
}
