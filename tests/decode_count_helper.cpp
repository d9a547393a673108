// Prints the sample frames the native player decodes from a music file (its MusicLoad, on threads),
// for the page's test to hold the page's decode against. Exits 1 with the reason when the file is
// refused. Not a test of its own.
#include "music_load.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: decode_count_helper MUSIC.ogg\n";
        return 2;
    }
    MusicLoad load(argv[1]);
    load.wait();
    if (!load.getProblem().empty()) {
        std::cerr << argv[1] << ": " << load.getProblem() << '\n';
        return 1;
    }
    std::cout << load.getMusic().frames << '\n';
    return 0;
}
