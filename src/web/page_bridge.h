// The program's side of the page's script (page.js): what the page shows around the canvas and the
// music it plays through Web Audio. The script owns the audio context and the viewer's gestures;
// the program tells it what happens and asks it for the time heard. Main thread only.
#pragma once

#include <cstdint>
#include <string>

void pageShowProgress(float progress);     // the loading bar's state, 0 to 1, for the page to record
// The decoded music, copied into the page's audio buffer: frames sample frames of channels
// interleaved 16-bit values at rate.
void pageSetMusic(const int16_t* samples, int frames, int channels, int rate);
// The picture is ready: the page plays the music from start seconds at once where its audio context
// runs, else at the viewer's first click or key.
void pageReady(double start);
double pageHeardTime();                    // seconds of music heard now; below 0 until playing starts
bool pageEnded();                          // the music played to its end (until the viewer plays again)
void pageStill(double at);                 // the one frame of ?at= is drawn: nothing plays
void pageFailed(const std::string& message, const std::string& detail); // shown on the page and the console
