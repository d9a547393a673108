// The path helpers every tool and edit mode share: the folder a watcher must watch and the name it
// reports must come out the same for a bare name, a nested path and a file at the root.
#include "path_names.h"

#include <gtest/gtest.h>

TEST(PathNames, FolderAndFileName) {
    const struct {
        const char* path;
        const char* folder;
        const char* name;
    } rows[] = {
        {"demo.tracks", ".", "demo.tracks"},
        {"data/demo.tracks", "data", "demo.tracks"},
        {"/work/data/demo.tracks", "/work/data", "demo.tracks"},
        {"/demo.tracks", "/", "demo.tracks"},
        {"data/", "data", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(folderOf(row.path), row.folder) << row.path;
        EXPECT_EQ(fileNameOf(row.path), row.name) << row.path;
    }
}

TEST(PathNames, InFolder) {
    EXPECT_EQ(inFolder(".", "sync_scene.track"), "sync_scene.track");
    EXPECT_EQ(inFolder("", "sync_scene.track"), "sync_scene.track");
    EXPECT_EQ(inFolder("out", "sync_scene.track"), "out/sync_scene.track");
    EXPECT_EQ(inFolder("out/", "sync_scene.track"), "out/sync_scene.track");
    EXPECT_EQ(inFolder("/", "sync_scene.track"), "/sync_scene.track");
}
