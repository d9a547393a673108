// The timeline's lane model without drawing: lanes in the demo's order grouped by prefix, the
// script's own tracks apart, and copied keys pasted lane for lane, adding tracks the script lacks.
#include "timeline_lanes.h"

#include "track.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string SCRIPT = "track sky:sun\n"
                           "0:0 1\n"
                           "0:2 2\n"
                           "track post:flash\n"
                           "0:1 3\n"
                           "track extra\n"
                           "0:0 4\n";

struct Demo {
    // Tracks as the demo asks for them: "post:flash" first, then the sky's, then one the script lacks.
    std::vector<std::string> names{"post:flash", "sky:sun", "post:rbs", "sky:moon"};
    std::vector<sync_track> tracks;
    std::vector<const sync_track*> requested;
    Demo() {
        tracks.resize(names.size());
        for (size_t i = 0; i < names.size(); i++) {
            tracks[i] = sync_track{&names[i][0], nullptr, 0};
            requested.push_back(&tracks[i]);
        }
    }
};

std::vector<std::string> laneNames(const TimelineLanes& lanes) {
    std::vector<std::string> out;
    for (const TimelineLane& l : lanes.lanes)
        out.push_back(l.name + "/" + lanes.groups[l.group] + "/" + std::to_string(l.track));
    return out;
}

TEST(TimelineLanes, GroupsInTheOrderAskedForAndTheScriptsOwnApart) {
    Demo demo;
    ScriptDocument doc;
    std::vector<std::string> errors;
    ASSERT_TRUE(doc.load(SCRIPT, "s", errors));
    const TimelineLanes lanes = buildLanes(demo.requested, doc);
    EXPECT_EQ(laneNames(lanes), (std::vector<std::string>{"post:flash/post/1", "post:rbs/post/-1", "sky:sun/sky/0",
                                                          "sky:moon/sky/-1",
                                                          "extra/not asked for by the demo/2"}));
    EXPECT_EQ(lanes.find("sky:moon"), 3);
    EXPECT_EQ(lanes.laneOfTrack(0), 2);
}

TEST(TimelineLanes, PasteMapsLaneForLaneAndAddsMissingTracks) {
    struct Case {
        const char* what;
        std::vector<KeyRef> copied; // document keys
        const char* pasteOn;        // the lane pasted from
        int row;
        std::string want; // the script after the paste
    };
    const Case cases[] = {
        {"one lane, rows kept relative", {{0, 0}, {0, 1}}, "sky:sun", 8,
         "track sky:sun\n0:0 1\n0:1 1\n0:2 2\n0:3 2\ntrack post:flash\n0:1 3\ntrack extra\n0:0 4\n"},
        // post:flash (lane 0, its key a beat in) and sky:sun (lane 2, its key on row 0): two lanes
        // apart. Pasted from post:rbs (lane 1) two beats in: post:rbs gets row 24, sky:moon row 16.
        {"two lanes onto lanes without tracks: both added", {{1, 0}, {0, 0}}, "post:rbs", 16,
         "track sky:sun\n0:0 1\n0:2 2\n\ntrack sky:moon\n0:2     1\ntrack post:flash\n0:1 3\n\ntrack post:rbs\n"
         "0:3     3\ntrack extra\n0:0 4\n"},
        // From sky:moon (lane 3): sky:sun's clip would land on lane 5, past the last (extra, lane 4).
        {"a lane past the last is dropped", {{1, 0}, {0, 0}}, "sky:moon", 0,
         "track sky:sun\n0:0 1\n0:2 2\n\ntrack sky:moon\n0:1     3\ntrack post:flash\n0:1 3\ntrack extra\n0:0 4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Demo demo;
        ScriptDocument doc;
        std::vector<std::string> errors;
        ASSERT_TRUE(doc.load(SCRIPT, "s", errors));
        const TimelineLanes before = buildLanes(demo.requested, doc);
        std::vector<KeyRef> selection = c.copied;
        std::sort(selection.begin(), selection.end());
        const std::vector<TimelineClip> clips = copyClips(before, doc, selection);
        ASSERT_TRUE(pasteClips(doc, before, before.find(c.pasteOn), c.row, clips));
        EXPECT_EQ(doc.text(), c.want);
        ASSERT_TRUE(doc.undo()) << "a paste is one undo step";
        EXPECT_EQ(doc.text(), SCRIPT);
    }
}

} // namespace
