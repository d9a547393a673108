// The track device: file naming, lazy loading through the file operations, damaged files, and saving
// (round trip, and failures that must leave the old files alone).
#include "device.h"
#include "process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sched.h>
#include <unistd.h>
#include <vector>

// The save must not trust contents that never reached the disk. This definition takes the place of
// the C library's for the whole test program, so a test can make the sync fail as a failing disk
// would; otherwise it does the real system call.
static bool g_failFsync = false;
extern "C" int fsync(int fd) {
    if (g_failFsync) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}
// The same for the one sync of the whole file system that a save of many files makes.
extern "C" int syncfs(int fd) {
    if (g_failFsync) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_syncfs, fd));
}

namespace {

// ---- Track files as bytes ----

void putI32(std::string& s, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++)
        s += static_cast<char>((u >> (8 * i)) & 0xff);
}

void putF32(std::string& s, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    putI32(s, static_cast<int32_t>(u));
}

struct Key {
    int32_t row;
    float value;
    int type;
};

std::string trackBytes(const std::vector<Key>& keys, int32_t count) {
    std::string s;
    putI32(s, count);
    for (const Key& k : keys) {
        putI32(s, k.row);
        putF32(s, k.value);
        s += static_cast<char>(k.type);
    }
    return s;
}

std::string trackBytes(const std::vector<Key>& keys) { return trackBytes(keys, static_cast<int32_t>(keys.size())); }

std::vector<Key> rampKeys(int n) {
    std::vector<Key> keys;
    for (int i = 0; i < n; i++)
        keys.push_back({i * 3 - 7, i * 0.25f, i % 4});
    return keys;
}

std::set<std::string> listDir(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.insert(e->d_name);
        }
        closedir(d);
    }
    return names;
}

// ---- In-memory file operations, counting what the device does ----

struct MemFile {
    const std::string* bytes;
    size_t pos;
};

std::map<std::string, std::string> g_files;
std::map<std::string, int> g_opens; // per path, successful or not
int g_closes = 0;
int g_openHandles = 0;
size_t g_maxPiece = SIZE_MAX; // bytes a single read delivers at most
long g_vmPeakKb = 0;

long vmSizeKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmSize:", 0) == 0)
            return std::stol(line.substr(7));
    }
    return 0;
}

void* memOpen(const char* path, const char* mode) {
    EXPECT_STREQ(mode, "rb");
    g_opens[path]++;
    auto it = g_files.find(path);
    if (it == g_files.end())
        return nullptr;
    g_openHandles++;
    return new MemFile{&it->second, 0};
}

size_t memRead(void* ptr, size_t size, size_t nitems, void* handle) {
    g_vmPeakKb = std::max(g_vmPeakKb, vmSizeKb());
    MemFile* f = static_cast<MemFile*>(handle);
    size_t bytes = std::min({size * nitems, f->bytes->size() - f->pos, g_maxPiece});
    bytes -= bytes % size;
    std::memcpy(ptr, f->bytes->data() + f->pos, bytes);
    f->pos += bytes;
    return bytes / size;
}

int memClose(void* handle) {
    delete static_cast<MemFile*>(handle);
    g_closes++;
    g_openHandles--;
    return 0;
}

const sync_io_cb g_memIo = {memOpen, memRead, memClose};

// A device reading from g_files, which the test fills first.
struct MemDevice {
    sync_device* dev;
    MemDevice() : dev(sync_create_device("sync")) { sync_set_io_cb(dev, &g_memIo); }
    ~MemDevice() { sync_destroy_device(dev); }
};

class SyncDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        g_files.clear();
        g_opens.clear();
        g_closes = 0;
        g_openHandles = 0;
        g_maxPiece = SIZE_MAX;
        char dirTemplate[] = "/tmp/velkra_sync_XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        dir = dirTemplate;
        ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(g_openHandles, 0) << "a track file was left open";
        ASSERT_EQ(chdir(oldCwd), 0);
        std::system(("rm -rf " + dir).c_str());
    }

    std::string dir;
    char oldCwd[4096];
};

void expectKeys(const sync_track* t, const std::vector<Key>& keys) {
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->num_keys, static_cast<int>(keys.size()));
    for (size_t i = 0; i < keys.size(); i++) {
        EXPECT_EQ(t->keys[i].row, keys[i].row) << "key " << i;
        EXPECT_EQ(t->keys[i].value, keys[i].value) << "key " << i;
        EXPECT_EQ(static_cast<int>(t->keys[i].type), keys[i].type) << "key " << i;
    }
}

// ---- Naming ----

TEST(SyncNames, Encoding) {
    const struct {
        const char* name;
        const char* encoded;
    } cases[] = {
        {"scene", "scene"},
        {"A.z_9", "A.z_9"},
        {"a b", "a-20b"},
        {"../x", "..-2Fx"},
        {"caf\xE9", "caf-E9"},
        {"-", "-2D"},
        {"\x7F\x01", "-7F-01"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(path_encode(c.name), c.encoded) << c.name;
}

TEST(SyncNames, TrackFileNames) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"scene", "sync_scene.track"},
        {"post:whiteout", "sync_post-3Awhiteout.track"},
        {"sky:lcolor.r", "sync_sky-3Alcolor.r.track"},
        {"tunnel:cube_rot.x", "sync_tunnel-3Acube_rot.x.track"},
        {"", "sync_.track"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(sync_track_path("sync", c.name), c.path) << c.name;

    sync_device* d = sync_create_device("my base/x");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->base, "my-20base-2Fx");
    EXPECT_EQ(d->num_tracks, 0);
    sync_destroy_device(d);
}

TEST(SyncNames, LongNamesAreCut) {
    const auto a = [](size_t n) { return std::string(n, 'a'); };
    const struct {
        std::string name;
        std::string encoded;
    } cases[] = {
        {a(5000), a(4095)},
        {a(4094) + "b", a(4094) + "b"},       // a plain character fits after 4094
        {a(4095) + "b", a(4095)},             // but not after 4095
        {a(4092) + " ", a(4092) + "-20"},     // an escape fits after 4092
        {a(4093) + " ", a(4093)},             // but not after 4093
        {a(4093) + " b", a(4093)},            // and encoding never resumes
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_encode(c.name.c_str()), c.encoded) << "length " << c.name.size();

    // "sync_" and 4088 characters leave room for ".t" only.
    EXPECT_EQ(sync_track_path("sync", a(4088).c_str()), "sync_" + a(4088) + ".t");
    EXPECT_EQ(sync_track_path("sync", a(5000).c_str()), "sync_" + a(4090));
    EXPECT_EQ(sync_track_path(a(5000).c_str(), "x"), a(4095));
}

// ---- Loading ----

TEST_F(SyncDevice, LoadsOnceAndKeepsPointers) {
    const std::vector<Key> keys = {{0, 1.5f, KEY_LINEAR}, {8, -2.0f, KEY_STEP}};
    g_files["sync_sky-3Again.track"] = trackBytes(keys);
    MemDevice m;

    const sync_track* first = sync_get_track(m.dev, "sky:gain");
    expectKeys(first, keys);
    EXPECT_STREQ(first->name, "sky:gain");
    // Many more tracks grow the track list; the first pointer must stay valid and be returned again.
    for (int i = 0; i < 100; i++)
        ASSERT_NE(sync_get_track(m.dev, ("t" + std::to_string(i)).c_str()), nullptr);
    EXPECT_EQ(sync_get_track(m.dev, "sky:gain"), first);
    expectKeys(first, keys);
    EXPECT_EQ(g_opens["sync_sky-3Again.track"], 1);
    EXPECT_EQ(g_opens["sync_t7.track"], 1);
    EXPECT_EQ(m.dev->num_tracks, 101);
    EXPECT_EQ(m.dev->tracks[0], first);
    EXPECT_EQ(g_closes, 1);

    // A missing file is asked for once as well, and the track evaluates to 0.
    const sync_track* missing = sync_get_track(m.dev, "post:whiteout");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->num_keys, 0);
    EXPECT_EQ(sync_get_val(missing, 12.0), 0.0);
    EXPECT_EQ(sync_get_track(m.dev, "post:whiteout"), missing);
    EXPECT_EQ(g_opens["sync_post-3Awhiteout.track"], 1);
}

TEST_F(SyncDevice, FindsEachOfManyTracksByName) {
    // Enough tracks that a search through the list would show; names that differ in one place only.
    MemDevice m;
    const int n = 50000;
    std::vector<const sync_track*> handed;
    for (int i = 0; i < n; i++)
        handed.push_back(sync_get_track(m.dev, ("group:t" + std::to_string(i)).c_str()));
    ASSERT_EQ(m.dev->num_tracks, n);
    for (int i = 0; i < n; i++) {
        const std::string name = "group:t" + std::to_string(i);
        ASSERT_EQ(sync_find_track(m.dev, name.c_str()), handed[i]) << name;
        ASSERT_EQ(sync_get_track(m.dev, name.c_str()), handed[i]) << name;
        ASSERT_EQ(m.dev->tracks[i], handed[i]) << "the list keeps the order of the first requests";
        ASSERT_STREQ(handed[i]->name, name.c_str());
    }
    EXPECT_EQ(sync_find_track(m.dev, "group:t"), nullptr);
    EXPECT_EQ(sync_find_track(m.dev, "group:t50000"), nullptr);
    EXPECT_EQ(sync_find_track(m.dev, ""), nullptr);
    EXPECT_EQ(m.dev->num_tracks, n) << "finding must not add tracks";
    EXPECT_EQ(g_opens["sync_group-3At123.track"], 1);
}

TEST_F(SyncDevice, ReadsTrackFiles) {
    // A real file in the working directory through the standard operations.
    const std::vector<Key> two = {{-3, 0.5f, KEY_SMOOTH}, {40, 7.25f, KEY_RAMP}};
    const std::string bytes = trackBytes(two);
    ASSERT_EQ(bytes.size(), 22u);
    writeFile("sync_tunnel-3Acube_rot.x.track", bytes);
    writeFile("sync_empty.track", trackBytes({}));

    sync_device* d = sync_create_device("sync");
    expectKeys(sync_get_track(d, "tunnel:cube_rot.x"), two);
    expectKeys(sync_get_track(d, "empty"), {});
    expectKeys(sync_get_track(d, "post:whiteout"), {});
    sync_destroy_device(d);
}

TEST_F(SyncDevice, OnlyRegularFilesWithinTheLimitAreRead) {
    // Real files through the standard operations: a FIFO would block a plain open for ever, a
    // device or an over-large file would feed the reader without end. All read as missing tracks.
    const std::vector<Key> one = {{0, 1.0f, KEY_STEP}};
    // Sparse files of the limit and one byte more; bytes after the last key are ignored.
    writeFile("sync_exact.track", trackBytes(one));
    ASSERT_EQ(truncate("sync_exact.track", SYNC_MAX_TRACK_BYTES), 0);
    writeFile("sync_over.track", trackBytes(one));
    ASSERT_EQ(truncate("sync_over.track", SYNC_MAX_TRACK_BYTES + 1), 0);
    ASSERT_EQ(mkfifo("sync_fifo.track", 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", "sync_zero.track"), 0);
    ASSERT_EQ(mkdir("sync_folder.track", 0700), 0);

    sync_device* d = sync_create_device("sync");
    expectKeys(sync_get_track(d, "exact"), one);
    expectKeys(sync_get_track(d, "over"), {});
    expectKeys(sync_get_track(d, "fifo"), {});
    expectKeys(sync_get_track(d, "zero"), {});
    expectKeys(sync_get_track(d, "folder"), {});
    sync_destroy_device(d);
}

TEST_F(SyncDevice, DamagedFilesGiveNoKeys) {
    const std::vector<Key> one = {{5, 1.0f, KEY_LINEAR}};
    const std::vector<Key> two = {{0, 1.0f, KEY_LINEAR}, {10, 2.0f, KEY_STEP}};
    std::vector<Key> lateDisorder = rampKeys(600);
    lateDisorder[550].row = lateDisorder[549].row;
    const std::string good1100 = trackBytes(rampKeys(1100));

    const struct {
        const char* what;
        std::string bytes;
        std::vector<Key> expected;
    } cases[] = {
        {"empty file", "", {}},
        {"count cut short", std::string("\x01\x00", 2), {}},
        {"count 0", trackBytes({}), {}},
        {"negative count", trackBytes(one, -1), {}},
        {"count larger than the keys", trackBytes(one, 2), {}},
        {"last key one byte short", trackBytes(two).substr(0, 21), {}},
        {"equal rows", trackBytes({{5, 1.0f, 0}, {5, 2.0f, 0}}), {}},
        {"decreasing rows", trackBytes({{5, 1.0f, 0}, {4, 2.0f, 0}}), {}},
        {"disorder in a later chunk", trackBytes(lateDisorder), {}},
        {"truncated in a later chunk", good1100.substr(0, 4 + 9 * 1030), {}},
        {"trailing bytes are ignored", trackBytes(one) + "junk!", one},
        {"count smaller than the keys", trackBytes(two, 1), {two[0]}},
        {"unknown codes stay as stored", trackBytes({{0, 1.0f, 7}, {1, 2.0f, 255}}), {{0, 1.0f, 7}, {1, 2.0f, 255}}},
        {"many keys", good1100, rampKeys(1100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_files["sync_x.track"] = c.bytes;
        g_closes = 0;
        MemDevice m;
        expectKeys(sync_get_track(m.dev, "x"), c.expected);
        EXPECT_EQ(g_closes, 1) << "the file must be closed";
    }
}

TEST_F(SyncDevice, ReadsInPieces) {
    // The read operation may deliver fewer bytes than asked for, like a pipe.
    const std::vector<Key> keys = rampKeys(700);
    g_files["sync_x.track"] = trackBytes(keys);
    g_maxPiece = 5;
    MemDevice m;
    expectKeys(sync_get_track(m.dev, "x"), keys);
}

TEST_F(SyncDevice, HugeCountAllocatesLittle) {
    // 4 bytes announcing 2^31 - 1 keys: a reader trusting the count would reserve some 24 GB.
    g_files["sync_x.track"] = trackBytes({}, INT32_MAX);
    g_files["sync_y.track"] = trackBytes(rampKeys(1), INT32_MAX);
    // Small enough for an allocation to succeed, so an eager reader would show here.
    g_files["sync_z.track"] = trackBytes(rampKeys(1), 50000000);
    const long before = vmSizeKb();
    g_vmPeakKb = before;
    MemDevice m;
    expectKeys(sync_get_track(m.dev, "x"), {});
    expectKeys(sync_get_track(m.dev, "y"), {});
    expectKeys(sync_get_track(m.dev, "z"), {});
    EXPECT_LT(g_vmPeakKb - before, 64 * 1024) << "kB of address space taken while reading";
}

// ---- Saving ----

// Loads the given tracks from memory into a fresh device, which can then save them.
sync_device* deviceWith(const std::map<std::string, std::string>& filesByTrack) {
    g_files.clear();
    sync_device* d = sync_create_device("sync");
    sync_set_io_cb(d, &g_memIo);
    for (const auto& [name, bytes] : filesByTrack)
        g_files[sync_track_path("sync", name.c_str())] = bytes;
    for (const auto& [name, bytes] : filesByTrack)
        sync_get_track(d, name.c_str());
    return d;
}

TEST_F(SyncDevice, SetKeysReplacesInPlaceAndRefusesRowsOutOfOrder) {
    sync_device* d = deviceWith({{"sky:gain", trackBytes({{0, 0.25f, KEY_STEP}})}});
    const sync_track* held = sync_get_track(d, "sky:gain");
    EXPECT_EQ(sync_find_track(d, "sky:gain"), held);
    EXPECT_EQ(sync_find_track(d, "never:asked"), nullptr) << "finding must not create or load a track";

    const track_key fresh[] = {{0, 1.0f, KEY_LINEAR}, {10, 3.0f, KEY_STEP}};
    ASSERT_EQ(sync_set_keys(sync_find_track(d, "sky:gain"), fresh, 2), 0);
    // The pointer handed out before sees the new keys: halfway between 1 and 3 at row 5.
    EXPECT_EQ(sync_get_track(d, "sky:gain"), held);
    EXPECT_DOUBLE_EQ(sync_get_val(held, 5.0), 2.0);

    const track_key backwards[] = {{4, 9.0f, KEY_STEP}, {4, 8.0f, KEY_STEP}};
    EXPECT_EQ(sync_set_keys(sync_find_track(d, "sky:gain"), backwards, 2), -1);
    EXPECT_EQ(sync_set_keys(sync_find_track(d, "sky:gain"), fresh, -1), -1);
    EXPECT_DOUBLE_EQ(sync_get_val(held, 5.0), 2.0) << "a refused set must keep the old keys";

    ASSERT_EQ(sync_set_keys(sync_find_track(d, "sky:gain"), nullptr, 0), 0);
    EXPECT_EQ(held->num_keys, 0);
    EXPECT_DOUBLE_EQ(sync_get_val(held, 5.0), 0.0);
    sync_destroy_device(d);
}

TEST_F(SyncDevice, SaveAndLoadRoundTrip) {
    const std::vector<Key> odd = {{INT32_MIN, -0.0f, 255}, {-1, 1e-42f, KEY_RAMP}, {0, -3.4e38f, 7},
                                  {INT32_MAX, 123.456f, KEY_SMOOTH}};
    const std::map<std::string, std::string> tracks = {
        {"scene", trackBytes({{0, 0.0f, KEY_STEP}, {512, 1.0f, KEY_STEP}})},
        {"sky:lcolor.r", trackBytes(rampKeys(1000))},
        {"odd values", trackBytes(odd)},
        {"empty", trackBytes({})},
    };
    writeFile("sync_scene.track", "old contents");
    sync_device* d = deviceWith(tracks);
    ASSERT_EQ(sync_save_tracks(d), 0);
    sync_destroy_device(d);

    std::set<std::string> expectedFiles;
    for (const auto& [name, bytes] : tracks) {
        const std::string path = sync_track_path("sync", name.c_str());
        expectedFiles.insert(path);
        EXPECT_EQ(readFile(path), bytes) << path;
    }
    EXPECT_EQ(listDir("."), expectedFiles) << "no temporary file may stay behind";

    struct stat st;
    ASSERT_EQ(stat("sync_scene.track", &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    d = sync_create_device("sync");
    expectKeys(sync_get_track(d, "odd values"), odd);
    expectKeys(sync_get_track(d, "sky:lcolor.r"), rampKeys(1000));
    sync_destroy_device(d);
}

TEST_F(SyncDevice, SaveIntoMissingFolderFails) {
    sync_device* d = deviceWith({{"scene", trackBytes(rampKeys(2))}});
    // The working directory itself is gone, so no file can be created in it.
    ASSERT_EQ(rmdir(dir.c_str()), 0);
    EXPECT_EQ(sync_save_tracks(d), -1);
    sync_destroy_device(d);
}

// A small tmpfs at dir, in a mount namespace of this test process only, so nothing leaks to the host
// and it vanishes with the process. Gives false where mounting is not allowed.
bool mountPrivateTmpfs(const std::string& dir, const char* options) {
    static bool unshared = false;
    if (!unshared) {
        if (unshare(CLONE_NEWNS) != 0)
            return false;
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;
        unshared = true;
    }
    return mount("tmpfs", dir.c_str(), "tmpfs", 0, options) == 0;
}

struct SaveFailure {
    std::map<std::string, std::string> oldTracks;
    std::map<std::string, std::string> newTracks;
};

SaveFailure twoVersions() {
    return {{{"scene", trackBytes(rampKeys(3))}, {"sky:lcolor.r", trackBytes(rampKeys(5))}},
            {{"scene", trackBytes(rampKeys(1000))}, {"sky:lcolor.r", trackBytes(rampKeys(900))}}};
}

void expectOldFilesIntact(const SaveFailure& s, const std::set<std::string>& others = {}) {
    std::set<std::string> expectedFiles = others;
    for (const auto& [name, bytes] : s.oldTracks) {
        const std::string path = sync_track_path("sync", name.c_str());
        expectedFiles.insert(path);
        EXPECT_EQ(readFile(path), bytes) << path;
    }
    EXPECT_EQ(listDir("."), expectedFiles) << "no temporary file may stay behind";
}

TEST_F(SyncDevice, SaveOnReadOnlyFileSystemKeepsOldFiles) {
    const SaveFailure s = twoVersions();
    const std::string area = dir + "/ro";
    ASSERT_EQ(mkdir(area.c_str(), 0755), 0);
    const bool mounted = mountPrivateTmpfs(area, "size=1m");
    if (!mounted && geteuid() == 0)
        GTEST_SKIP() << "cannot mount a tmpfs here, and as root a read-only mode does not stop writes";
    ASSERT_EQ(chdir(area.c_str()), 0);

    sync_device* d = deviceWith(s.oldTracks);
    ASSERT_EQ(sync_save_tracks(d), 0);
    sync_destroy_device(d);
    if (mounted)
        ASSERT_EQ(mount("tmpfs", area.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0) << strerror(errno);
    else
        ASSERT_EQ(chmod(".", 0555), 0);

    d = deviceWith(s.newTracks);
    EXPECT_EQ(sync_save_tracks(d), -1);
    sync_destroy_device(d);
    expectOldFilesIntact(s);

    ASSERT_EQ(chdir(dir.c_str()), 0);
    if (mounted)
        umount(area.c_str());
    else
        chmod(area.c_str(), 0755);
}

TEST_F(SyncDevice, SaveOnFullFileSystemKeepsOldFiles) {
    const SaveFailure s = twoVersions();
    const std::string area = dir + "/full";
    ASSERT_EQ(mkdir(area.c_str(), 0755), 0);
    if (!mountPrivateTmpfs(area, "size=64k"))
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs the right to mount)";
    ASSERT_EQ(chdir(area.c_str()), 0);

    sync_device* d = deviceWith(s.oldTracks);
    ASSERT_EQ(sync_save_tracks(d), 0);
    sync_destroy_device(d);
    // Fill what is left of the file system.
    FILE* filler = std::fopen("filler", "wb");
    ASSERT_NE(filler, nullptr);
    const std::string block(4096, 'x');
    for (int i = 0; i < 64 && std::fwrite(block.data(), 1, block.size(), filler) == block.size(); i++) {
        if (std::fflush(filler) != 0)
            break;
    }
    std::fclose(filler);

    d = deviceWith(s.newTracks);
    EXPECT_EQ(sync_save_tracks(d), -1);
    sync_destroy_device(d);
    expectOldFilesIntact(s, {"filler"});

    ASSERT_EQ(chdir(dir.c_str()), 0);
    umount(area.c_str());
}

TEST_F(SyncDevice, SaveFailsWhenTheSyncFailsAndKeepsOldFiles) {
    const SaveFailure s = twoVersions();
    sync_device* d = deviceWith(s.oldTracks);
    ASSERT_EQ(sync_save_tracks(d), 0);
    sync_destroy_device(d);

    d = deviceWith(s.newTracks);
    g_failFsync = true;
    const int result = sync_save_tracks(d);
    g_failFsync = false;
    EXPECT_EQ(result, -1);
    sync_destroy_device(d);
    expectOldFilesIntact(s);
}

TEST_F(SyncDevice, SaveFailsWhenAFolderStandsWhereTheTrackFileGoes) {
    const std::string track = sync_track_path("sync", "scene");
    ASSERT_EQ(mkdir(track.c_str(), 0755), 0);
    writeFile(track + "/inside", "kept");

    sync_device* d = deviceWith({{"scene", trackBytes(rampKeys(4))}});
    EXPECT_EQ(sync_save_tracks(d), -1);
    sync_destroy_device(d);
    struct stat st;
    ASSERT_EQ(stat(track.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << "the folder must stay a folder";
    EXPECT_EQ(readFile(track + "/inside"), "kept");
    EXPECT_EQ(listDir("."), std::set<std::string>{track}) << "no temporary file may stay behind";
}

// A few files are each synced on their own; many are synced at once, before any is renamed. Both
// ways a save writes every file whole, and a failure leaves the old files and no temporary one.
std::map<std::string, std::string> manyTracks(int n, int keys) {
    std::map<std::string, std::string> tracks;
    for (int i = 0; i < n; i++)
        tracks["t" + std::to_string(i)] = trackBytes(rampKeys(keys + i % 3));
    return tracks;
}

TEST_F(SyncDevice, SavesFewAndManyFilesWholeOrNotAtAll) {
    for (const int n : {3, 40}) {
        SCOPED_TRACE(std::to_string(n) + " tracks");
        const std::string area = dir + "/" + std::to_string(n);
        ASSERT_EQ(mkdir(area.c_str(), 0755), 0);
        ASSERT_EQ(chdir(area.c_str()), 0);
        const SaveFailure s = {manyTracks(n, 2), manyTracks(n, 300)};

        sync_device* d = deviceWith(s.oldTracks);
        ASSERT_EQ(sync_save_tracks(d), 0);
        sync_destroy_device(d);
        expectOldFilesIntact(s);

        // The data never reaches the disk: no file is replaced.
        d = deviceWith(s.newTracks);
        g_failFsync = true;
        const int result = sync_save_tracks(d);
        g_failFsync = false;
        EXPECT_EQ(result, -1);
        sync_destroy_device(d);
        expectOldFilesIntact(s);

        // A folder where the last file goes: the save fails there, and that file alone is not
        // replaced; through a folder descriptor the failing track's index is told.
        const std::string last = s.newTracks.rbegin()->first; // the last the device saves
        const std::string lastPath = sync_track_path("sync", last.c_str());
        ASSERT_EQ(std::remove(lastPath.c_str()), 0);
        ASSERT_EQ(mkdir(lastPath.c_str(), 0755), 0);
        d = deviceWith(s.newTracks);
        std::vector<const sync_track*> order;
        for (int i = 0; i < d->num_tracks; i++)
            order.push_back(d->tracks[i]);
        const int at = open(".", O_RDONLY | O_DIRECTORY);
        int failed = -2;
        EXPECT_EQ(sync_save_tracks_at(at, "sync", order.data(), static_cast<int>(order.size()), &failed), -1);
        close(at);
        ASSERT_GE(failed, 0);
        ASSERT_LT(failed, n);
        EXPECT_STREQ(order[failed]->name, last.c_str());
        sync_destroy_device(d);
        std::set<std::string> files;
        for (const auto& [name, bytes] : s.newTracks) {
            const std::string path = sync_track_path("sync", name.c_str());
            files.insert(path);
            if (name != last) {
                EXPECT_EQ(readFile(path), bytes) << path;
            }
        }
        EXPECT_EQ(listDir("."), files) << "no temporary file may stay behind";
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
}

} // namespace
