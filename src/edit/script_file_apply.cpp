// ScriptFile's side toward the running demo and the track files: the document's keys and sections to
// the demo (a silenced track without its keys), and the track files whose keys changed to the worker,
// with what came of their writes.
#include "script_file.h"

#include "track_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

bool sameKeys(const std::vector<track_key>& a, const std::vector<track_key>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        // Bit for bit: a value retyped from 0.0 to -0.0 is a change the track file must see.
        if (a[i].row != b[i].row || a[i].type != b[i].type ||
            std::memcmp(&a[i].value, &b[i].value, sizeof(float)) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

void ScriptFile::applyScript(bool toDisk) {
    appliedRevision = doc.getRevision();
    const std::set<std::string> named = applyTracks();
    applySections();
    if (toDisk) {
        queueTrackFiles(doc.tracks(), named, false);
    }
}

std::set<std::string> ScriptFile::applyTracks() {
    std::set<std::string> named;
    const std::vector<track_key> none;
    for (const ScriptTrack& t : doc.tracks()) {
        named.insert(t.name);
        // A silenced track plays as one that lost every key: the demo's own neutral value.
        const std::vector<track_key>& heard = silenced.count(t.name) ? none : t.keys;
        const auto known = demoKeys.find(t.name);
        if (known != demoKeys.end() && sameKeys(known->second, heard)) {
            continue;
        }
        // A track the demo never asked for takes its keys from its file when it does: not cached.
        if (target.setTrackKeys && target.setTrackKeys(t.name, heard) != 0) {
            demoKeys[t.name] = heard;
        }
    }
    // A track gone from the script plays its neutral value, as one without keys does.
    for (auto at = demoKeys.begin(); at != demoKeys.end();) {
        if (named.count(at->first) == 0) {
            if (target.setTrackKeys) {
                target.setTrackKeys(at->first, {});
            }
            at = demoKeys.erase(at);
        } else {
            ++at;
        }
    }
    return named;
}

void ScriptFile::applySections() {
    std::vector<ScriptSection> sections = doc.sections();
    std::stable_sort(sections.begin(), sections.end(),
                     [](const ScriptSection& a, const ScriptSection& b) { return a.row < b.row; });
    const auto sameSection = [](const ScriptSection& a, const ScriptSection& b) {
        return a.row == b.row && a.name == b.name;
    };
    if (!sectionsApplied || sections.size() != appliedSections.size() ||
        !std::equal(sections.begin(), sections.end(), appliedSections.begin(), sameSection)) {
        if (target.setSections) {
            target.setSections(sections);
        }
        appliedSections = sections;
        sectionsApplied = true;
    }
}

void ScriptFile::queueTrackFiles(const std::vector<ScriptTrack>& tracks, const std::set<std::string>& named,
                                 bool every) {
    // The track files of a script on disk: what changed since this session last wrote it, or on a
    // save every one, so that a file deleted or damaged meanwhile is whole again (the worker leaves
    // alone a file that already holds the bytes).
    std::vector<TrackFileQueue::Job> jobs;
    std::vector<std::pair<std::string, std::string>> files;
    size_t keyCount = 0;
    const std::string prefix = trackFolder.empty() || trackFolder == "." ? "" : trackFolder + "/";
    for (const ScriptTrack& t : tracks) {
        keyCount += t.keys.size();
        const auto known = fileKeys.find(t.name);
        if (!every && known != fileKeys.end() && sameKeys(known->second, t.keys)) {
            continue;
        }
        const std::string path = prefix + trackFileNameFor(t.name);
        // A file that is not there yet is this session's: it may go again when the script drops the
        // track (a half-written name seen while an editor saved). Files made otherwise always stay.
        struct stat st;
        if (known == fileKeys.end() && ownFiles.count(t.name) == 0 && lstat(path.c_str(), &st) != 0 &&
            errno == ENOENT) {
            ownFiles.insert(t.name);
        }
        jobs.push_back(TrackFileQueue::Job{path, encodeTrackFile(t.keys), false});
        files.emplace_back(path, t.name);
        fileKeys[t.name] = t.keys;
    }
    for (auto at = fileKeys.begin(); at != fileKeys.end();) {
        at = named.count(at->first) == 0 ? fileKeys.erase(at) : std::next(at);
    }
    for (auto at = ownFiles.begin(); at != ownFiles.end();) {
        if (named.count(*at) == 0) {
            jobs.push_back(TrackFileQueue::Job{prefix + trackFileNameFor(*at), "", true});
            files.emplace_back(jobs.back().path, "");
            at = ownFiles.erase(at);
        } else {
            ++at;
        }
    }
    const int id = trackFiles.push(std::move(jobs));
    batches.push_back(Batch{
        id, script + ": " + std::to_string(tracks.size()) + " tracks, " + std::to_string(keyCount) + " keys",
        std::move(files)});
}

void ScriptFile::reapply() {
    demoKeys.clear();
    sectionsApplied = false;
    if (loaded) {
        applyScript(false);
    }
}

void ScriptFile::setSilenced(const std::set<std::string>& names) {
    if (names == silenced) {
        return;
    }
    silenced = names;
    if (loaded) {
        applyScript(false);
    }
}

void ScriptFile::waitForTrackFiles() {
    trackFiles.waitIdle();
}

void ScriptFile::trackFilesDone(const Batch& batch, const TrackFileQueue::BatchResult& done) {
    // A file counts as written only once its write succeeded: a failed one is shown until a later
    // batch writes it, and its keys are forgotten so that the next apply queues it again.
    std::map<std::string, std::string> failed(done.failed.begin(), done.failed.end());
    for (const auto& [path, track] : batch.files) {
        const auto why = failed.find(path);
        if (why == failed.end()) {
            unwrittenFiles.erase(path);
            continue;
        }
        unwrittenFiles[path] = why->second;
        if (!track.empty()) {
            fileKeys.erase(track);
        }
    }
}
