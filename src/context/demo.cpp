#include "demo.h"

#include "debug.h"
#include "device.h"
#include "window.h"

#include <climits>
#include <iostream>
#include <sys/stat.h>
#include <cmath>
#include <memory>
#include <glm/gtc/matrix_transform.hpp>

Demo::Demo(Window& window, MusicLoad& load)
    : window(window), load(&load), shaders(), verts(),
      device(nullptr), time(0.0f), fftBass(0.0f), fftTreble(0.0f), width(this->window.getWidth()),
      height(this->window.getHeight()),
      projection(glm::perspective(glm::radians(45.0f), static_cast<float>(width) / static_cast<float>(height),
                                  0.1f, 100.0f)) {
    device = sync_create_device("sync");
    if (device == nullptr) {
        die("Failed to create the sync track device.");
    }
}

void Demo::startMusic(float start, Player::Device device) {
    player = std::make_unique<Player>(*load, device);
    load = nullptr;
    if (start > 0.0f) {
        player->setTime(start);
    }
    if (device == Player::Device::Open) {
        player->play();
    }
}

void Demo::reloadMusic(const std::string& fileName) {
    auto fresh = std::make_unique<Player>(fileName, Player::Device::Closed);
    const float at = player->getTime();
    const bool playing = player->isPlaying();
    player->closeDevice();
    try {
        fresh->openDevice();
    } catch (...) {
        // The device took the old music before; give it back and pass the failure on.
        player->openDevice();
        player->setTime(at);
        if (playing) {
            player->play();
        }
        throw;
    }
    player = std::move(fresh);
    player->setTime(at);
    if (playing) {
        player->play();
    }
}

Demo::~Demo() {
    // The tracks go first: every holder of a track pointer is gone by now, and the members that
    // follow (player, geometry, shaders) are released in reverse order of construction.
    sync_destroy_device(device);
}

void Demo::update() {
    time = player->getTime();
    fftBass = player->getFftBass();
    fftTreble = player->getFftTreble();
}

void Demo::updateAt(float newTime) {
    time = newTime;
    // In double precision, so that a time just short of a block edge stays in the earlier block.
    const double frame = std::floor(static_cast<double>(newTime) * player->getSampleRate());
    int sampleFrame = 0; // before the start and for NaN: the first block
    if (frame >= static_cast<double>(INT_MAX)) {
        sampleFrame = INT_MAX;
    } else if (frame > 0.0) {
        sampleFrame = static_cast<int>(frame);
    }
    fftBass = player->getFftBassAt(sampleFrame);
    fftTreble = player->getFftTrebleAt(sampleFrame);
}

float Demo::getPixelScale() const {
    return static_cast<float>(height) / static_cast<float>(Window::DEFAULT_HEIGHT);
}

const sync_track* Demo::getSyncTrack(const std::string& name) const {
    if (askedTracks.insert(name).second) {
        // A missing file is not an error (the track reads 0), but it is the usual result of a
        // misspelt or forgotten track, so it is named once. Damaged files are the loader's to judge.
        const std::string path = sync_track_path("sync", name.c_str());
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            warn("warning: no track file " + path + " for track " + name + " (it reads 0)");
        }
    }
    const sync_track* track = sync_get_track(device, name.c_str());
    // Every holder keeps the pointer for the whole run and reads it each frame: a null one would
    // fault far from here.
    if (track == nullptr) {
        die("Out of memory for the sync track " + name + ".");
    }
    return track;
}

int Demo::setTrackKeys(const std::string& name, const std::vector<track_key>& keys) {
    sync_track* track = sync_find_track(device, name.c_str());
    if (track == nullptr) {
        return 0;
    }
    return sync_set_keys(track, keys.data(), static_cast<int>(keys.size())) == 0 ? 1 : -1;
}

std::vector<const sync_track*> Demo::getRequestedTracks() const {
    return std::vector<const sync_track*>(device->tracks, device->tracks + device->num_tracks);
}

float Demo::getValue(const sync_track* track) const {
    return static_cast<float>(sync_get_val(track, static_cast<double>(time) * ROW_RATE));
}

void Demo::warn(const std::string& line) const {
    if (heldWarnings != nullptr) {
        heldWarnings->push_back(line);
    } else {
        std::cerr << line << std::endl;
    }
}
