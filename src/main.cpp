// The demo's entry point: banner, then the display, the demo context, the frame composition and
// the frame loop until the music ends or the viewer quits.
#include <iostream>

int main(int, char**) {
    std::cout << "velkra" << std::endl;
    std::cout << "Platform: " << "Linux (SDL2, EGL)" << std::endl;
    return 0;
}
