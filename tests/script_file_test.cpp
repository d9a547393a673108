// Edit mode's owner of the script, on real files in a temporary folder and without GL: the rules
// that keep every edit. Recovery within its delay and gone after a save, a recovery file of an
// earlier session announced and never applied or overwritten, numbered conflict copies, our own
// save not read back, an unreadable script kept whole before a save replaces it, Ctrl+R undoable,
// track files written only when their keys change, and those a half-written script named removed.
#include "demo_fixture.h"
#include "forked.h"
#include "process.h"
#include "script_file.h"
#include "track_files.h"
#include "track_script.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = ScriptFile::Clock;
using std::chrono::milliseconds;

const std::string SCRIPT = "# lights\n"
                           "section 0:0 intro\n"
                           "track scene\n"
                           "0:0 0\n"
                           "track post:whiteout\n"
                           "0:0 0.2\n"
                           "8:0 0.4\n";

// A script file in a fresh folder, with what it pushed to the demo and what it reported.
struct Fixture {
    TempDir dir;
    std::string script = dir.file("demo.tracks");
    std::map<std::string, std::vector<track_key>> demo; // keys last pushed, by track
    int pushes = 0;
    std::vector<std::string> problems, successes;
    std::unique_ptr<ScriptFile> file;
    Clock::time_point now = Clock::now();

    explicit Fixture(const std::string& text = SCRIPT) {
        if (!text.empty())
            writeFile(script, text);
        // Where recovery copies go when the script's folder takes none: never the tester's own.
        setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
    }
    void open() {
        file = std::make_unique<ScriptFile>(
            script, dir.path(),
            ScriptFile::Target{[this](const std::string& name, const std::vector<track_key>& keys) {
                                   demo[name] = keys;
                                   pushes++;
                                   return 1;
                               },
                               [](const std::vector<ScriptSection>&) {},
                               [this](const std::string& problem, const std::string& success) {
                                   (problem.empty() ? successes : problems).push_back(problem.empty() ? success
                                                                                                       : problem);
                               }});
        file->open(now);
        settle();
    }
    // Time passes by ms and a frame runs; what it queued is then on disk.
    void frame(int ms = 0) {
        now += milliseconds(ms);
        file->update(now);
        file->settle();
    }
    // A save, written: true when it says so.
    bool save() {
        const bool queued = file->save();
        file->settle();
        return queued && file->lastMessage().rfind("saved ", 0) == 0;
    }
    void settle() {
        frame();
        file->waitForTrackFiles();
        frame();
    }
    // The value of the first key of post:whiteout set in the window, and the frame that follows.
    void edit(float value) {
        ScriptDocument& doc = file->document();
        ASSERT_TRUE(doc.setValue({KeyRef{doc.findTrack("post:whiteout"), 0}}, value));
        frame();
    }
    std::string track(const std::string& name) const { return readFile(dir.file(trackFileName(name))); }
    bool exists(const std::string& name) const { return access(dir.file(name).c_str(), F_OK) == 0; }
};

std::string edited(const std::string& value) {
    std::string text = SCRIPT;
    text.replace(text.find("0:0 0.2"), 7, "0:0 " + value);
    return text;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ScriptFile, RecoveryFollowsTheEditsAndGoesWithTheSave) {
    Fixture f;
    f.open();
    f.edit(0.5f);
    f.frame(100);
    EXPECT_FALSE(f.exists("demo.tracks.recovery")) << "written while the edits still move";
    f.frame(450);
    EXPECT_EQ(readFile(f.dir.file("demo.tracks.recovery")), edited("0.5"));
    // A drag that never rests is still kept within two seconds.
    for (int i = 0; i < 20; i++) {
        f.edit(0.6f + 0.01f * static_cast<float>(i));
        f.frame(100);
    }
    EXPECT_NE(readFile(f.dir.file("demo.tracks.recovery")), edited("0.5"));
    EXPECT_EQ(f.file->recoveryFile(), f.dir.file("demo.tracks.recovery"));
    EXPECT_NE(f.file->statusLine().find("kept in " + f.dir.file("demo.tracks.recovery")), std::string::npos);
    ASSERT_TRUE(f.save());
    EXPECT_FALSE(f.exists("demo.tracks.recovery"));
    EXPECT_EQ(readFile(f.script), f.file->document().text());
}

TEST(ScriptFile, AnEarlierSessionsRecoveryIsAnnouncedNeverAppliedNorOverwritten) {
    Fixture f;
    writeFile(f.dir.file("demo.tracks.recovery"), edited("0.9"));
    writeFile(f.dir.file("demo.tracks.recovery.7"), edited("0.1"));
    writeFile(f.dir.file("demo.tracks.recovery.8"), SCRIPT); // the script's own text: nothing to offer
    const timespec old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, f.dir.file("demo.tracks.recovery.7").c_str(), old, 0), 0);
    const timespec later[2] = {{UTIME_NOW, 0}, {UTIME_NOW, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, f.dir.file("demo.tracks.recovery").c_str(), later, 0), 0);
    const timespec middle[2] = {{2000, 0}, {2000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, f.script.c_str(), middle, 0), 0);
    f.open();
    // Newest first, the one older than the script as well: its edits are nowhere else.
    EXPECT_EQ(f.file->announcedRecovery(),
              (std::vector<std::string>{f.dir.file("demo.tracks.recovery"), f.dir.file("demo.tracks.recovery.7")}));
    EXPECT_NE(f.file->statusLine().find("Ctrl+O"), std::string::npos);
    EXPECT_EQ(f.file->document().text(), SCRIPT) << "applied without asking";
    EXPECT_FALSE(f.file->isModified());
    // New edits go to a file of their own.
    f.edit(0.5f);
    f.frame(600);
    EXPECT_EQ(readFile(f.dir.file("demo.tracks.recovery")), edited("0.9"));
    EXPECT_EQ(readFile(f.dir.file("demo.tracks.recovery.2")), edited("0.5"));
    // Loaded on request, as unsaved edits that undo takes back.
    ASSERT_TRUE(f.file->loadRecovery());
    EXPECT_EQ(f.file->document().text(), edited("0.9"));
    EXPECT_TRUE(f.file->isModified());
    EXPECT_FALSE(f.file->hasConflict()) << "written after the script: no conflict";
    ASSERT_TRUE(f.file->document().undo());
    EXPECT_EQ(f.file->document().text(), edited("0.5"));
    ASSERT_TRUE(f.file->document().redo());
    ASSERT_TRUE(f.save());
    EXPECT_EQ(readFile(f.script), edited("0.9"));
    EXPECT_FALSE(f.exists("demo.tracks.conflict"));
    EXPECT_FALSE(f.exists("demo.tracks.recovery")) << "the loaded one goes with the save";
    EXPECT_FALSE(f.exists("demo.tracks.recovery.2"));
    EXPECT_TRUE(f.exists("demo.tracks.recovery.7")) << "one never loaded stays";
    EXPECT_TRUE(f.exists("demo.tracks.recovery.8"));
}

// A session killed after an edit, then the script changed by hand (or saved by another session):
// the recovery file is older than the script and still offered; loading it is a conflict that
// keeps both texts, and one that cannot load is passed over, named in the message.
TEST(ScriptFile, ARecoveryOlderThanTheScriptIsOfferedAndLoadingItKeepsBoth) {
    Fixture f;
    const std::string changed = "# lights, by hand\n" + SCRIPT.substr(SCRIPT.find('\n') + 1);
    writeFile(f.dir.file("demo.tracks.recovery"), edited("0.9"));
    writeFile(f.dir.file("demo.tracks.recovery.2"), "track scene\n0:0 zero\n");
    const timespec older[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, f.dir.file("demo.tracks.recovery").c_str(), older, 0), 0);
    writeFile(f.script, changed);
    f.open();
    ASSERT_EQ(f.file->announcedRecovery(),
              (std::vector<std::string>{f.dir.file("demo.tracks.recovery.2"), f.dir.file("demo.tracks.recovery")}));
    EXPECT_FALSE(f.file->loadRecovery());
    EXPECT_EQ(f.file->lastMessage(), "cannot load " + f.dir.file("demo.tracks.recovery.2") + ": " +
                                         f.dir.file("demo.tracks.recovery.2") +
                                         ":2: bad value 'zero' (expected a decimal number like 0.5 or -2e3) (Ctrl+O tries " + f.dir.file("demo.tracks.recovery") + ")");
    ASSERT_TRUE(f.file->loadRecovery()) << "the next one is out of reach behind a broken one";
    EXPECT_EQ(f.file->document().text(), edited("0.9"));
    EXPECT_TRUE(f.file->hasConflict());
    ASSERT_TRUE(f.save());
    EXPECT_EQ(readFile(f.script), edited("0.9"));
    EXPECT_EQ(readFile(f.dir.file("demo.tracks.conflict")), changed) << "the script's own change was lost";
}

TEST(ScriptFile, ChangesOnDiskUnderEditsAreKeptInNumberedConflicts) {
    Fixture f;
    f.open();
    writeFile(f.dir.file("demo.tracks.conflict"), "an older conflict\n");
    const std::string theirs[] = {edited("0.7"), edited("0.8")};
    for (int round = 0; round < 2; round++) {
        f.edit(0.5f + static_cast<float>(round));
        writeFile(f.script, theirs[round]);
        f.file->diskChanged();
        EXPECT_TRUE(f.file->hasConflict());
        EXPECT_EQ(f.file->document().text(), edited(round == 0 ? "0.5" : "1.5")) << "the window's edits replaced";
        ASSERT_TRUE(f.save());
        EXPECT_EQ(readFile(f.script), f.file->document().text());
    }
    EXPECT_EQ(readFile(f.dir.file("demo.tracks.conflict")), "an older conflict\n");
    EXPECT_EQ(readFile(f.dir.file("demo.tracks.conflict.2")), theirs[0]);
    EXPECT_EQ(readFile(f.dir.file("demo.tracks.conflict.3")), theirs[1]);
    EXPECT_TRUE(endsWith(f.file->lastMessage(), "kept in " + f.dir.file("demo.tracks.conflict.3")))
        << f.file->lastMessage();
}

TEST(ScriptFile, OurOwnSaveIsNotReadBackAndWritesEachChangedTrackFileOnce) {
    Fixture f;
    std::string error;
    ASSERT_TRUE(
        saveTracks({{"scene", {{0, 0.0f, KEY_STEP}}, 0}, {"post:whiteout", {{0, 0.2f, KEY_STEP}, {256, 0.4f, KEY_STEP}}, 0}},
                   f.dir.path(), error));
    f.open();
    EXPECT_EQ(f.successes.back(), f.script + ": 2 tracks, 3 keys, 0 files written") << "files already right";
    f.edit(0.5f);
    f.frame();
    EXPECT_EQ(f.demo["post:whiteout"][0].value, 0.5f) << "an edit reaches the demo at once";
    const int pushes = f.pushes;
    ASSERT_TRUE(f.save());
    f.file->diskChanged(); // what the watcher reports after the rename
    f.settle();
    EXPECT_EQ(f.successes.back(), f.script + ": 2 tracks, 3 keys, 1 file written");
    EXPECT_EQ(f.pushes, pushes) << "the save read back and applied again";
    EXPECT_EQ(f.track("post:whiteout"), trackFileBytes({{0, 0.5f, 0}, {256, 0.4f, 0}}));
    // The same text saved by another program is no reload either; a different one is.
    writeFile(f.script, f.file->document().text());
    f.file->diskChanged();
    f.settle();
    EXPECT_EQ(f.pushes, pushes);
    writeFile(f.script, edited("0.25"));
    f.file->diskChanged();
    f.settle();
    EXPECT_EQ(f.demo["post:whiteout"][0].value, 0.25f);
    EXPECT_EQ(f.track("post:whiteout"), trackFileBytes({{0, 0.25f, 0}, {256, 0.4f, 0}}));
    // An edit made before the watcher reports our save: still our save, not someone else's change,
    // also when the watcher reports it before the save's outcome is taken in.
    f.edit(0.5f);
    ASSERT_TRUE(f.save());
    f.edit(0.75f);
    f.file->diskChanged();
    EXPECT_FALSE(f.file->hasConflict()) << "our own save taken for a change on disk";
    ASSERT_TRUE(f.file->save());
    f.file->waitForTrackFiles();
    ASSERT_TRUE(f.file->document().setValue({KeyRef{f.file->document().findTrack("post:whiteout"), 0}}, 0.875f));
    f.file->diskChanged();
    EXPECT_FALSE(f.file->hasConflict()) << "our own save, still on its way, taken for a change on disk";
    f.frame();
    EXPECT_TRUE(f.file->isModified()) << "the edit made during the save counted as saved";
    EXPECT_EQ(readFile(f.script), edited("0.75"));
}

TEST(ScriptFile, AScriptThatCannotBeReadIsAConflictAndKeptWhole) {
    Fixture f;
    f.open();
    f.edit(0.5f);
    // Larger than a script may be: the reload refuses it, and a save must not simply replace it.
    std::string big = "# " + std::string(MAX_SCRIPT_BYTES + 1000, 'x') + "\n";
    writeFile(f.script, big);
    f.file->diskChanged();
    EXPECT_TRUE(f.file->hasConflict());
    ASSERT_FALSE(f.problems.empty());
    EXPECT_NE(f.problems.back().find("cannot be read: larger than 16 MiB"), std::string::npos) << f.problems.back();
    EXPECT_EQ(f.file->document().text(), edited("0.5"));
    ASSERT_TRUE(f.save());
    EXPECT_TRUE(readFile(f.dir.file("demo.tracks.conflict")) == big) << "the file's bytes are not kept whole";
    EXPECT_EQ(readFile(f.script), edited("0.5"));
    // Also when it is unreadable without edits in the window: the next save keeps it first.
    Fixture g;
    g.open();
    writeFile(g.script, big);
    g.file->diskChanged();
    g.edit(0.6f);
    ASSERT_TRUE(g.save());
    EXPECT_TRUE(readFile(g.dir.file("demo.tracks.conflict")) == big);
}

// A folder or a FIFO where the script was has no bytes a save could keep: the panel must not
// promise that it keeps them, a save refuses it with the edits still kept, and once the thing is
// moved away the save goes through.
TEST(ScriptFile, AScriptReplacedByWhatHoldsNoBytesIsNeverPromisedKept) {
    struct Case {
        const char* what;
        void (*plant)(const std::string& path);
    };
    const Case cases[] = {
        {"a folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.open();
        f.edit(0.5f);
        ASSERT_EQ(unlink(f.script.c_str()), 0);
        c.plant(f.script);
        f.file->diskChanged();
        EXPECT_TRUE(f.file->hasConflict());
        ASSERT_FALSE(f.problems.empty());
        EXPECT_EQ(f.problems.back().find(".conflict"), std::string::npos) << f.problems.back();
        EXPECT_NE(f.problems.back().find("Ctrl+S saves it once " + f.script + " is a readable file again or gone"),
                  std::string::npos)
            << f.problems.back();
        const std::string status = f.file->statusLine();
        EXPECT_EQ(status.find(".conflict"), std::string::npos) << status;
        EXPECT_NE(status.find("Ctrl+S saves once it is a readable file again or gone (move it away)"),
                  std::string::npos)
            << status;
        EXPECT_FALSE(f.save());
        EXPECT_EQ(f.file->lastMessage().rfind("not saved: ", 0), 0u) << f.file->lastMessage();
        EXPECT_NE(f.file->lastMessage().find("kept in " + f.script + ".recovery"), std::string::npos)
            << f.file->lastMessage();
        EXPECT_TRUE(f.file->isModified());
        struct stat st;
        EXPECT_NE(stat(f.dir.file("demo.tracks.conflict").c_str(), &st), 0) << "a copy of what holds no bytes";
        // Moved away: the next save writes the window's script.
        ASSERT_EQ(rename(f.script.c_str(), f.dir.file("moved").c_str()), 0);
        EXPECT_TRUE(f.save()) << f.file->lastMessage();
        EXPECT_EQ(readFile(f.script), edited("0.5"));
        EXPECT_FALSE(f.file->hasConflict());
    }
}

TEST(ScriptFile, TakingTheFileIsOneUndoableStep) {
    Fixture f;
    f.open();
    f.edit(0.5f);
    writeFile(f.script, edited("0.7"));
    f.file->diskChanged();
    ASSERT_TRUE(f.file->takeDisk());
    EXPECT_EQ(f.file->document().text(), edited("0.7"));
    EXPECT_FALSE(f.file->isModified());
    f.frame();
    EXPECT_EQ(f.demo["post:whiteout"][0].value, 0.7f);
    ASSERT_TRUE(f.file->document().undo());
    EXPECT_EQ(f.file->document().text(), edited("0.5"));
    EXPECT_TRUE(f.file->isModified());
    f.frame();
    EXPECT_EQ(f.demo["post:whiteout"][0].value, 0.5f);
}

TEST(ScriptFile, OnlyTrackFilesThisSessionCreatedGoWhenTheScriptDropsThem) {
    Fixture f;
    // A track file the user made, for a track the script will drop: it stays.
    writeFile(f.dir.file(trackFileName("old")), trackFileBytes({{0, 1.0f, 0}}));
    writeFile(f.script, SCRIPT + "track old\n0:0 1\n");
    f.open();
    // An editor's save seen half-way: the last track's name cut short.
    writeFile(f.script, SCRIPT + "track post:whi\n0:0 1\n");
    f.file->diskChanged();
    f.settle();
    EXPECT_TRUE(f.exists(trackFileName("post:whi")));
    writeFile(f.script, SCRIPT + "track post:whirl\n0:0 1\n");
    f.file->diskChanged();
    f.settle();
    EXPECT_FALSE(f.exists(trackFileName("post:whi"))) << "a half-written name left its track file";
    EXPECT_TRUE(f.exists(trackFileName("post:whirl")));
    EXPECT_TRUE(f.exists(trackFileName("old"))) << "a file the user made was removed";
    EXPECT_TRUE(f.demo["old"].empty()) << "a track gone from the script keeps playing its keys";
    EXPECT_TRUE(f.demo["post:whi"].empty());
}

// A rename in the window: the new name's file is written on save; the old one goes only when this
// session made it.
TEST(ScriptFile, ARenamedTrackTakesItsFileWithItOnlyWhenThisSessionMadeIt) {
    Fixture f;
    writeFile(f.dir.file(trackFileName("post:whiteout")), trackFileBytes({{0, 1.0f, 0}})); // the user's
    f.open();
    ScriptDocument& doc = f.file->document();
    ASSERT_TRUE(doc.renameTrack(doc.findTrack("post:whiteout"), "post:glow"));
    f.frame();
    EXPECT_TRUE(f.demo["post:whiteout"].empty()) << "the old name kept playing its keys";
    EXPECT_EQ(f.demo["post:glow"].size(), 2u);
    ASSERT_TRUE(f.save());
    f.settle();
    EXPECT_EQ(f.track("post:glow"), trackFileBytes({{0, 0.2f, 0}, {256, 0.4f, 0}}));
    EXPECT_TRUE(f.exists(trackFileName("post:whiteout"))) << "a file the user made was removed";

    // Renamed again: the file this session wrote for the first new name goes.
    ASSERT_TRUE(doc.renameTrack(doc.findTrack("post:glow"), "post:shine"));
    ASSERT_TRUE(f.save());
    f.settle();
    EXPECT_FALSE(f.exists(trackFileName("post:glow"))) << "this session's file stayed behind its track";
    EXPECT_TRUE(f.exists(trackFileName("post:shine")));
    EXPECT_EQ(readFile(f.script), "# lights\nsection 0:0 intro\ntrack scene\n0:0 0\ntrack post:shine\n0:0 0.2\n8:0 0.4\n");
}

TEST(ScriptFile, ASilencedTrackPlaysNoKeysAndIsNeverSaved) {
    Fixture f;
    f.open();
    const std::string file = f.track("post:whiteout");
    f.file->setSilenced({"post:whiteout"});
    EXPECT_TRUE(f.demo["post:whiteout"].empty()) << "a muted track kept playing its keys";
    EXPECT_EQ(f.demo["scene"].size(), 1u);
    f.edit(0.7f); // an edit while muted: in the script, still not heard
    EXPECT_TRUE(f.demo["post:whiteout"].empty());
    ASSERT_TRUE(f.save());
    f.settle();
    EXPECT_EQ(readFile(f.script), edited("0.7"));
    EXPECT_EQ(f.track("post:whiteout"), trackFileBytes({{0, 0.7f, 0}, {256, 0.4f, 0}}));
    EXPECT_NE(f.track("post:whiteout"), file);
    f.file->setSilenced({});
    EXPECT_EQ(f.demo["post:whiteout"].size(), 2u) << "unmuted, the keys did not come back";
}

TEST(ScriptFile, AQuitKeepsTheEditsOrSaysExactlyWhatIsLost) {
    Fixture f;
    f.open();
    EXPECT_TRUE(f.file->keepForQuit());
    EXPECT_FALSE(f.exists("demo.tracks.recovery")) << "nothing to keep";
    f.edit(0.5f);
    EXPECT_EQ(f.file->lostText(), "unsaved edits lost: lines 6-6 of the edited " + f.script +
                                      " were:\n  + 0:0 0.5\nin place of lines 6-6 on disk:\n  - 0:0 0.2\n");
    EXPECT_TRUE(f.file->keepForQuit());
    EXPECT_EQ(readFile(f.dir.file("demo.tracks.recovery")), edited("0.5"));
}

TEST(ScriptFile, ASaveWritesTheTargetOfALinkAndKeepsTheLink) {
    Fixture f("");
    ASSERT_EQ(mkdir(f.dir.file("elsewhere").c_str(), 0755), 0);
    writeFile(f.dir.file("elsewhere/real.tracks"), SCRIPT);
    ASSERT_EQ(symlink("elsewhere/real.tracks", f.script.c_str()), 0);
    f.open();
    const std::vector<std::string> folders = f.file->watchedFolders();
    ASSERT_EQ(folders.size(), 2u);
    char* real = realpath(f.dir.file("elsewhere").c_str(), nullptr);
    EXPECT_EQ(folders[1], real);
    EXPECT_TRUE(f.file->isScriptPath(std::string(real) + "/real.tracks"));
    std::free(real);
    f.edit(0.5f);
    ASSERT_TRUE(f.save());
    struct stat st;
    ASSERT_EQ(lstat(f.script.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(readFile(f.dir.file("elsewhere/real.tracks")), edited("0.5"));
}

std::string modeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? std::to_string(st.st_mode & 0777) : "none";
}

// The recovery file holds exactly what is unsaved: undone back to the saved text it goes, during
// the session and at a quit; removed under the session, the quit writes it again rather than
// claim it. Copies of a private script stay private.
TEST(ScriptFile, TheRecoveryFileHoldsExactlyWhatIsUnsaved) {
    Fixture f;
    ASSERT_EQ(chmod(f.script.c_str(), 0600), 0);
    f.open();
    f.edit(0.5f);
    f.frame(600);
    ASSERT_TRUE(f.exists("demo.tracks.recovery"));
    EXPECT_EQ(modeOf(f.dir.file("demo.tracks.recovery")), std::to_string(0600)) << "a private script's copy";
    ASSERT_TRUE(f.file->document().undo());
    f.frame();
    EXPECT_FALSE(f.exists("demo.tracks.recovery")) << "undone edits still offered";
    EXPECT_TRUE(f.file->keepForQuit());
    EXPECT_FALSE(f.exists("demo.tracks.recovery"));

    f.edit(0.6f);
    f.frame(600);
    ASSERT_EQ(unlink(f.dir.file("demo.tracks.recovery").c_str()), 0);
    EXPECT_TRUE(f.file->keepForQuit());
    EXPECT_EQ(readFile(f.dir.file("demo.tracks.recovery")), edited("0.6")) << "claimed kept in a file that is gone";
    EXPECT_EQ(f.successes.back(), "unsaved edits kept in " + f.dir.file("demo.tracks.recovery") +
                                      ": the next velkra --edit offers to load them");

    // A conflict copy of the private script is private too.
    writeFile(f.script, edited("0.7"));
    ASSERT_EQ(chmod(f.script.c_str(), 0600), 0);
    f.file->diskChanged();
    ASSERT_TRUE(f.save());
    EXPECT_EQ(modeOf(f.dir.file("demo.tracks.conflict")), std::to_string(0600));
    EXPECT_EQ(modeOf(f.script), std::to_string(0600));
}

// A save leaves every track file of the script as the tracks tool would build it, also one
// deleted or damaged under the session.
TEST(ScriptFile, ASaveLeavesEveryTrackFileOfTheScriptWhole) {
    Fixture f;
    f.open();
    const std::string scene = f.track("scene");
    ASSERT_FALSE(scene.empty());
    ASSERT_EQ(unlink(f.dir.file(trackFileName("scene")).c_str()), 0);
    writeFile(f.dir.file(trackFileName("post:whiteout")), "damaged");
    f.edit(0.5f);
    ASSERT_TRUE(f.save());
    EXPECT_EQ(f.track("scene"), scene) << "a deleted track file stayed deleted";
    EXPECT_EQ(f.track("post:whiteout"), trackFileBytes({{0, 0.5f, 0}, {256, 0.4f, 0}}));
}

// A folder that takes no new file, with a script that may be written: the refusal names the folder,
// and the edits go to a recovery copy under the user's state folder, which the next start offers.
TEST(ScriptFile, AFolderThatTakesNoNewFileIsNamedAndTheEditsKeptInTheStateFolder) {
    Fixture f;
    const bool root = geteuid() == 0;
    const std::string state = f.dir.file("state");
    ASSERT_EQ(mkdir(state.c_str(), 0755), 0);
    if (root) {
        ASSERT_EQ(chown(state.c_str(), NOBODY_ID, NOBODY_ID), 0);
        ASSERT_EQ(chown(f.script.c_str(), NOBODY_ID, NOBODY_ID), 0);
    }
    ASSERT_EQ(chmod(f.dir.path().c_str(), 0555), 0);
    const std::string result = runForked([&] {
        std::string why;
        if (root && !becomeNobody(why)) {
            return "SKIP " + why;
        }
        if (access(f.dir.path().c_str(), W_OK) == 0) {
            return std::string("SKIP the folder stays writable");
        }
        f.open();
        f.edit(0.5f);
        f.save();
        return f.file->lastMessage();
    });
    ASSERT_EQ(chmod(f.dir.path().c_str(), 0755), 0);
    if (result.compare(0, 5, "SKIP ") == 0) {
        GTEST_SKIP() << result.substr(5);
    }
    char* real = realpath(f.dir.path().c_str(), nullptr);
    const std::string folder = real;
    std::free(real);
    std::string kept = folder + "/demo.tracks.recovery";
    for (char& c : kept) {
        c = c == '/' ? '%' : c;
    }
    kept = state + "/velkra/" + kept;
    EXPECT_EQ(result, "not saved: cannot write " + f.script + ": its folder " + folder +
                          " takes no new files (Permission denied); the edits stay unsaved, kept in " + kept);
    EXPECT_EQ(readFile(kept), edited("0.5"));
    EXPECT_EQ(readFile(f.script), SCRIPT);
    Fixture g;
    g.script = f.script;
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    g.open();
    EXPECT_EQ(g.file->announcedRecovery(), std::vector<std::string>{kept});
}

// A track file that cannot be written counts as not written: it is said, kept in the status until
// a later write succeeds, and the next save writes it again.
TEST(ScriptFile, ATrackFileThatCannotBeWrittenIsToldAndWrittenByTheNextSave) {
    Fixture f;
    f.open();
    const std::string scene = f.dir.file(trackFileName("scene"));
    const std::string bytes = readFile(scene);
    ASSERT_EQ(unlink(scene.c_str()), 0);
    ASSERT_EQ(mkdir(scene.c_str(), 0755), 0);
    f.edit(0.5f);
    ASSERT_TRUE(f.save());
    ASSERT_EQ(f.file->unwrittenTrackFiles().size(), 1u);
    EXPECT_EQ(f.file->unwrittenTrackFiles().begin()->second, "cannot write " + scene + ": Is a directory");
    EXPECT_EQ(f.problems.back(), f.script + ": 2 tracks, 3 keys: 1 not written (cannot write " + scene +
                                     ": Is a directory); the next Ctrl+S writes them again");
    EXPECT_NE(f.file->statusLine().find("1 track file not written"), std::string::npos) << f.file->statusLine();
    EXPECT_EQ(f.track("post:whiteout"), trackFileBytes({{0, 0.5f, 0}, {256, 0.4f, 0}})) << "the others wait";
    ASSERT_EQ(rmdir(scene.c_str()), 0);
    ASSERT_TRUE(f.save());
    EXPECT_EQ(readFile(scene), bytes);
    EXPECT_TRUE(f.file->unwrittenTrackFiles().empty());
    EXPECT_EQ(f.file->statusLine(), "");
}

// The hidden temporary files of a session killed mid-write go at the next start; a writer's that may
// still be at work (a minute old or less) and files of other names stay.
TEST(ScriptFile, TemporaryFilesAKilledSessionLeftGoAtStart) {
    Fixture f;
    const timespec old[2] = {{1000, 0}, {1000, 0}};
    const std::vector<std::string> left = {".demo.tracks.abcdEFG1.part", ".demo.tracks.recovery.2.Zz09aB12.part",
                                           ".sync_scene.track.ABCDefg2.part"};
    const std::vector<std::string> kept = {".demo.tracks.abcdEFG3.part", ".other.abcdEFG4.part",
                                           ".demo.tracks.short.part", "notes.txt"};
    for (const std::string& name : left) {
        writeFile(f.dir.file(name), "half");
        ASSERT_EQ(utimensat(AT_FDCWD, f.dir.file(name).c_str(), old, 0), 0);
    }
    for (const std::string& name : kept) {
        writeFile(f.dir.file(name), "other");
        if (name != ".demo.tracks.abcdEFG3.part") {
            ASSERT_EQ(utimensat(AT_FDCWD, f.dir.file(name).c_str(), old, 0), 0);
        }
    }
    f.open();
    for (const std::string& name : left)
        EXPECT_FALSE(f.exists(name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(f.exists(name)) << name;
}

// Every numbered conflict name beside the script taken: the disk's text goes under the user's state
// folder, and the save goes on.
TEST(ScriptFile, AConflictWithEveryNameTakenGoesToTheStateFolder) {
    Fixture f;
    f.open();
    f.edit(0.5f);
    writeFile(f.script, edited("0.7"));
    f.file->diskChanged();
    writeFile(f.dir.file("demo.tracks.conflict"), "taken\n");
    for (int n = 2; n <= 9999; n++) {
        writeFile(f.dir.file("demo.tracks.conflict." + std::to_string(n)), "taken\n");
    }
    ASSERT_TRUE(f.save()) << f.file->lastMessage();
    EXPECT_EQ(readFile(f.script), edited("0.5"));
    char* real = realpath(f.dir.path().c_str(), nullptr);
    std::string kept = std::string(real) + "/demo.tracks.conflict";
    std::free(real);
    for (char& c : kept) {
        c = c == '/' ? '%' : c;
    }
    kept = f.dir.file("state/velkra/" + kept);
    EXPECT_EQ(readFile(kept), edited("0.7"));
    EXPECT_EQ(f.file->lastMessage(), "saved " + f.script + "; the text it had on disk is kept in " + kept);
}

} // namespace
