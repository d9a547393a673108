// What the editor's benches share beside the data folder's copy: the script file's link to the
// demo's tracks.
#pragma once

#include "bench_data.h"
#include "demo.h"
#include "script_file.h"

// The script's keys go to the demo's tracks; its sections and track files are not needed to time
// a frame.
inline ScriptFile::Target demoTracksOnly(Demo& demo) {
    return ScriptFile::Target{[&demo](const std::string& name, const std::vector<track_key>& keys) {
                                  return demo.setTrackKeys(name, keys);
                              },
                              [](const std::vector<ScriptSection>&) {}, [](const std::string&, const std::string&) {}};
}
