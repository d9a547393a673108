/*
 * Carries the program's calls to the page's script and its answers back, each public function
 * through one JavaScript stub that runs to its end before the call returns.
 */
#include "page_bridge.h"

#include <emscripten.h>

// Each call goes to the page's script object, Module.page (page.js).
EM_JS(void, jsShowProgress, (double progress), { Module.page.progress(progress); });
// The script receives samples as a plain address in the program's memory, so it has to copy them
// during the call: startPicture lets go of its MusicLoad soon afterwards.
EM_JS(void, jsSetMusic, (const int16_t* samples, int frames, int channels, int rate),
      { Module.page.music(samples, frames, channels, rate); });
EM_JS(void, jsReady, (double start), { Module.page.ready(start); });
EM_JS(double, jsHeardTime, (), { return Module.page.heardTime(); });
EM_JS(int, jsEnded, (), { return Module.page.ended() ? 1 : 0; });
EM_JS(void, jsStill, (double at), { Module.page.still(at); });
// UTF8ToString makes script strings of its own, so the C++ ones need only outlive the call.
EM_JS(void, jsFailed, (const char* message, const char* detail),
      { Module.page.failed(UTF8ToString(message), UTF8ToString(detail)); });

void pageShowProgress(float progress) { jsShowProgress(progress); }

void pageSetMusic(const int16_t* samples, int frames, int channels, int rate) {
    jsSetMusic(samples, frames, channels, rate);
}

void pageReady(double start) { jsReady(start); }

double pageHeardTime() { return jsHeardTime(); }

bool pageEnded() { return jsEnded() != 0; }

void pageStill(double at) { jsStill(at); }

void pageFailed(const std::string& message, const std::string& detail) {
    jsFailed(message.c_str(), detail.c_str());
}
