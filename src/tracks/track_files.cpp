/*
 * Translates between a script's tracks and the binary files that hold them, and cleans up after
 * interrupted saves. trackNameFromFileName and trackFileNameFor convert names in opposite
 * directions; inspectTrackFile and encodeTrackFile do the same for contents and must agree on the
 * byte layout. saveTracks leaves the writing to the sync library, and the temporaries of a save
 * that died are found by staleTrackTemporaries and deleted by removeStaleTrackTemporaries.
 */
#include "track_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device.h"
#include "path_names.h"

bool trackNameFromFileName(const std::string& path, std::string& name) {
    const std::string file = fileNameOf(path);
    const std::string prefix = "sync_", suffix = ".track";
    // The length test comes first, since the substr below would otherwise subtract below zero.
    if (file.size() < prefix.size() + suffix.size() || file.compare(0, prefix.size(), prefix) != 0 ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string encoded = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
    std::string decoded;
    for (size_t i = 0; i < encoded.size(); i++) {
        if (encoded[i] != '-') {
            decoded += encoded[i];
            continue;
        }
        // An escape is '-' and two hex digits. In "ab-4" the '-' is at 2 and 2 + 2 reaches the
        // size 4, so the name is refused.
        if (i + 2 >= encoded.size())
            return false;
        const std::string hex = encoded.substr(i + 1, 2);
        // Checked before stoi, which would accept a sign or a leading space and throws when it
        // finds no digit.
        if (!std::isxdigit(static_cast<unsigned char>(hex[0])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[1])))
            return false;
        const int byte = std::stoi(hex, nullptr, 16);
        // A zero byte would end the C string handed to path_encode early.
        if (byte == 0)
            return false;
        decoded += static_cast<char>(byte);
        i += 2;
    }
    // Only the library's own spelling counts: "-41" for "A" or lower-case digits would name a file
    // that no track ever reads.
    if (path_encode(decoded.c_str()) != encoded)
        return false;
    name = decoded;
    return true;
}

// The layout is a 4-byte key count, then 9 bytes a key: row, the value's float bits and one byte
// of type, with the low byte first in each number. Two keys thus take 22 bytes. Only a missing or
// negative count stops the inspection; after other problems the keys that are there are still
// read.
TrackFileReport inspectTrackFile(const std::string& bytes) {
    TrackFileReport report;
    const auto u8 = [&](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])); };
    const auto i32 = [&](size_t at) {
        const uint32_t u = u8(at) | u8(at + 1) << 8 | u8(at + 2) << 16 | u8(at + 3) << 24;
        return static_cast<int32_t>(u);
    };
    if (bytes.size() < 4) {
        report.problems.push_back("truncated: " + std::to_string(bytes.size()) +
                                  (bytes.size() == 1 ? " byte" : " bytes") + ", too short for the key count");
        return report;
    }
    const int32_t count = i32(0);
    if (count < 0) {
        report.problems.push_back("bad count: " + std::to_string(count));
        return report;
    }
    // Worked out in 64 bits, because the largest count, 2147483647, needs 19327352827 bytes.
    const unsigned long long needed = 4 + 9ULL * static_cast<uint32_t>(count);
    if (bytes.size() < needed)
        report.problems.push_back("truncated: " + std::to_string(count) + " keys need " +
                                  std::to_string(needed) + " bytes, the file has " +
                                  std::to_string(bytes.size()));
    else if (bytes.size() > needed)
        report.problems.push_back("trailing bytes: " + std::to_string(bytes.size() - needed) +
                                  " after the last key");

    // The file's real size limits the loop, whatever the count claims. With count 3 and 25 bytes,
    // (25 - 4) / 9 gives 2 whole keys and the last 3 bytes are left out.
    const size_t present = std::min<unsigned long long>(count, (bytes.size() - 4) / 9);
    int disorder = 0, nonFinite = 0, unknown = 0;
    std::string firstDisorder, firstNonFinite, firstUnknown;
    for (size_t k = 0; k < present; k++) {
        const size_t at = 4 + 9 * k;
        track_key key;
        key.row = i32(at);
        const uint32_t bits = static_cast<uint32_t>(i32(at + 4));
        std::memcpy(&key.value, &bits, sizeof key.value);
        key.type = static_cast<key_type>(u8(at + 8));
        const std::string where = "key " + std::to_string(k) + " (row " + std::to_string(key.row) + ")";
        // The counter goes up only when the tests before it hold, so later cases are counted while
        // the text keeps the first. Each key is compared with the one just before it: rows 0, 8,
        // 4, 6 give one disorder, at 4. An equal row counts as well.
        if (k > 0 && key.row <= report.keys.back().row && disorder++ == 0)
            firstDisorder = where + " does not come after row " + std::to_string(report.keys.back().row);
        if (!std::isfinite(key.value) && nonFinite++ == 0)
            firstNonFinite = where + " is " + formatValue(key.value);
        if (static_cast<unsigned>(key.type) > KEY_RAMP && unknown++ == 0)
            firstUnknown = std::to_string(static_cast<unsigned>(key.type)) + " at " + where;
        report.keys.push_back(key);
    }
    const auto more = [](int n) {
        return n > 1 ? " (and " + std::to_string(n - 1) + " more)" : std::string();
    };
    if (disorder)
        report.problems.push_back("rows out of order: " + firstDisorder + more(disorder));
    if (nonFinite)
        report.problems.push_back("non-finite value: " + firstNonFinite + more(nonFinite));
    if (unknown)
        report.problems.push_back("unknown interpolation code " + firstUnknown + more(unknown));
    return report;
}

std::string trackFileNameFor(const std::string& trackName) {
    char path[SYNC_PATH_MAX];
    return sync_track_path_into(path, "sync", trackName.c_str());
}

// Keys are written as given, with no check of order or values. One key with row 1, value 1.0 and
// type 0 becomes 13 bytes: 01 00 00 00, 01 00 00 00, 00 00 80 3f, 00.
std::string encodeTrackFile(const std::vector<track_key>& keys) {
    std::string bytes;
    bytes.reserve(4 + keys.size() * 9);
    const auto putU32 = [&bytes](uint32_t u) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<char>(u >> shift & 0xff));
        }
    };
    putU32(static_cast<uint32_t>(keys.size()));
    for (const track_key& k : keys) {
        uint32_t bits = 0;
        std::memcpy(&bits, &k.value, sizeof bits);
        putU32(static_cast<uint32_t>(k.row));
        putU32(bits);
        bytes.push_back(static_cast<char>(static_cast<unsigned>(k.type) & 0xff));
    }
    return bytes;
}

bool saveTracks(const std::vector<ScriptTrack>& tracks, const std::string& dir, std::string& error) {
    const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        error = "cannot enter folder '" + dir + "': " + std::strerror(errno);
        return false;
    }
    // The library writes keys from its own track structure; these borrow the script's keys.
    std::vector<sync_track> view(tracks.size());
    std::vector<const sync_track*> list(tracks.size());
    // Both vectors have their full size already, so the addresses put in list stay valid. Names
    // and keys are borrowed, so tracks must stay unchanged until the save returns.
    for (size_t i = 0; i < tracks.size(); i++) {
        view[i].name = const_cast<char*>(tracks[i].name.c_str());
        view[i].keys = const_cast<track_key*>(tracks[i].keys.data());
        view[i].num_keys = static_cast<int>(tracks[i].keys.size());
        list[i] = &view[i];
    }
    int failed = -1;
    // Cleared so that a failure which sets no errno reads as "unknown error" and not as some
    // earlier one.
    errno = 0;
    const bool ok =
        sync_save_tracks_at(dirFd, "sync", list.data(), static_cast<int>(list.size()), &failed) == 0;
    // Kept before close, which may overwrite errno.
    const int err = errno;
    close(dirFd);
    if (!ok) {
        char path[SYNC_PATH_MAX];
        // failed starts at -1, and an index outside tracks means that no single file can be named.
        const std::string what =
            failed >= 0 && failed < static_cast<int>(tracks.size())
                ? "cannot write " +
                      std::string(sync_track_path_into(path, "sync", tracks[failed].name.c_str()))
                : std::string("cannot sync the track files");
        error = what + " in '" + dir + "': " + (err ? std::strerror(err) : "unknown error");
    }
    return ok;
}

std::vector<std::string> staleTrackTemporaries(const std::string& dir) {
    std::vector<std::string> stale;
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr) {
        return stale;
    }
    while (const dirent* entry = readdir(folder)) {
        long pid = 0;
        struct stat st;
        // A pid of 0 or below must not reach kill, where it stands for a group of processes. Links
        // are not followed, so a symbolic link fails the regular file test.
        if (!sync_temp_name_pid("sync", entry->d_name, &pid) || pid <= 0 || pid == getpid() ||
            fstatat(dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid()) {
            continue;
        }
        // Only a process that is gone: a save running now renames its files in a moment.
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            stale.push_back(entry->d_name);
        }
    }
    closedir(folder);
    std::sort(stale.begin(), stale.end());
    return stale;
}

bool removeStaleTrackTemporaries(const std::string& dir, std::vector<std::string>& removed, std::string& error) {
    removed.clear();
    for (const std::string& name : staleTrackTemporaries(dir)) {
        const std::string path = inFolder(dir, name);
        // A file that vanished in the meantime counts as removed. Any other error stops the loop,
        // with removed holding the names done so far.
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            error = "cannot remove " + path + ": " + std::strerror(errno);
            return false;
        }
        removed.push_back(name);
    }
    return true;
}
