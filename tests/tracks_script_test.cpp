// Track scripts: parsing, errors with file and line, writing back exactly, file names and the
// inspection of track file bytes.
#include "track_files.h"
#include "track_script.h"

#include "device.h"
#include "track_compare.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace {

// The expected rows follow from 32 rows to a bar and 8 to a beat: 64:0 is 64 * 32 = 2048, 4:2 is 4
// * 32 + 2 * 8 = 144, and 4:2:4 adds four rows to give 148. A key without an interpolation takes
// the one on its track's header, or step when the header has none. It does not take that of the
// key before: 148 is linear although 144 is smooth.
TEST(TrackScript, ParsesTheWholeFormat) {
    // A byte order mark, CRLF and LF line ends, tabs, a blank line and comments are mixed on
    // purpose: if one leaked into a name or value, the comparison below would show it. Inside
    // quotes a # belongs to the name.
    const std::string text = "\xEF\xBB\xBF# the demo\r\n"
                             "track scene\r\n"
                             "0 0   # sky\n"
                             "\t64:0\t1\n"
                             "\n"
                             "track sky:lcolor.r linear   # linear unless a key says otherwise\n"
                             "-16   -0.5\n"
                             "4:2   0.8 smooth\n"
                             "4:2:4 .25e1\n"
                             "5:0   1 ramp\n"
                             "5:0:1 2 step\n"
                             "track \"a \\\"b\\\" #\\\\\\xe9\"\n"
                             "track track"; // no newline at the end, no keys
    std::vector<ScriptTrack> tracks;
    std::vector<std::string> errors;
    ASSERT_TRUE(parseScript(text, "demo.tracks", tracks, errors)) << (errors.empty() ? "" : errors[0]);
    // Tracks without keys must still be listed. The word track also serves as a name, since it is
    // a keyword only where a line starts.
    expectSameTracks(tracks, {
                                 {"scene", {{0, 0.0f, KEY_STEP}, {2048, 1.0f, KEY_STEP}}},
                                 {"sky:lcolor.r",
                                  {{-16, -0.5f, KEY_LINEAR},
                                   {144, 0.8f, KEY_SMOOTH},
                                   {148, 2.5f, KEY_LINEAR},
                                   {160, 1.0f, KEY_RAMP},
                                   {161, 2.0f, KEY_STEP}}},
                                 {"a \"b\" #\\\xe9", {}},
                                 {"track", {}},
                             });
    // Lines count from 1, comments and blank lines included.
    EXPECT_EQ(tracks[1].line, 6);
}

// Section lines stand before the first track, between two keys and after the last key, and are
// accepted in each place. Their positions use the notation of keys: 16:0 is 16 * 32 = 512, and a
// bare 40 is row 40.
TEST(TrackScript, SectionsAreReadAndLeaveTheTracksAlone) {
    const std::string text = "section 0:0 intro\n"
                             "track a\n"
                             "0 1\n"
                             "section 16:0 \"drop 2\"  # a name with a blank\n"
                             "8:0 2\n"
                             "section 40 break\n";
    std::vector<ScriptTrack> tracks;
    std::vector<std::string> errors;
    std::vector<ScriptSection> sections;
    ASSERT_TRUE(parseScript(text, "s.tracks", tracks, errors, &sections)) << errors.front();
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].row, 0);
    EXPECT_EQ(sections[0].name, "intro");
    EXPECT_EQ(sections[1].row, 512);
    EXPECT_EQ(sections[1].name, "drop 2");
    EXPECT_EQ(sections[1].line, 4);
    // Row 40 follows row 512 here: unlike keys, sections need not rise, and they come back in the
    // order of the text.
    EXPECT_EQ(sections[2].row, 40);
    // A section line between keys does not end the track: both keys are a's.
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].keys.size(), 2u);
    // Without a list to fill, sections are accepted and ignored, as the track files need.
    ASSERT_TRUE(parseScript(text, "s.tracks", tracks, errors));
    EXPECT_EQ(tracks[0].keys.size(), 2u);
}

// Each text must give exactly one message, and the expected string is matched as a prefix, so a
// case may state only the start of a long message. Two of the limits worked out: 67108864:0 is
// 67108864 * 32 = 2147483648, one past the largest 32-bit row, and a name of 300 letters becomes 5
// + 300 + 6 = 311 bytes with sync_ and .track around it.
TEST(TrackScript, ErrorsNameFileAndLine) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"0 1\n", "s.tracks:1: key before the first 'track NAME' line"},
        {"track a\n0 1\nfoo 1\n", "s.tracks:3: expected 'track NAME' or a key"},
        {"track a\n12:4 1\n", "s.tracks:2: beat 4 in '12:4' is past the bar"},
        {"track a\n1:2:8 1\n", "s.tracks:2: row 8 in '1:2:8' is past the beat"},
        {"track a\n1:2:3:4 1\n", "s.tracks:2: bad position '1:2:3:4'"},
        {"track a\n-1:0 1\n", "s.tracks:2: bad position '-1:0'"},
        {"track a\n2147483648 1\n", "s.tracks:2: row 2147483648 is out of the 32-bit range"},
        {"track a\n67108864:0 1\n", "s.tracks:2: position 67108864:0 is out of the 32-bit range"},
        {"track a\n0 1.2.3\n", "s.tracks:2: bad value '1.2.3'"},
        // Values are decimal numbers: no hexadecimal, infinity or NaN, however strtof reads them.
        {"track a\n0 inf\n", "s.tracks:2: bad value 'inf' (expected a decimal number like 0.5 or -2e3)"},
        {"track a\n0 -Infinity\n", "s.tracks:2: bad value '-Infinity' (expected a decimal number"},
        {"track a\n0 nan\n", "s.tracks:2: bad value 'nan' (expected a decimal number"},
        {"track a\n0 0x1p3\n", "s.tracks:2: bad value '0x1p3' (expected a decimal number"},
        {"track a\n0 0x10\n", "s.tracks:2: bad value '0x10' (expected a decimal number"},
        {"track a\n0 .e5\n", "s.tracks:2: bad value '.e5' (expected a decimal number"},
        // Beyond +-1e38 the difference of two keys could overflow single precision.
        {"track a\n0 1e39\n", "s.tracks:2: value '1e39' is beyond +-1e38 (the difference of two keys must stay a finite single-precision number)"},
        {"track a\n0 -3.4e38\n", "s.tracks:2: value '-3.4e38' is beyond +-1e38"},
        {"track a\n0 1.0000001e38\n", "s.tracks:2: value '1.0000001e38' is beyond +-1e38"},
        // A non-zero value that single precision cannot hold does not quietly become 0.
        {"track a\n0 1\n4 1e-50\n", "s.tracks:3: value '1e-50' is too small for single precision and would read as 0 (write 0 if 0 is meant)"},
        {"track a\n0 -0.00000000000000000000000000000000000000000000001\n", "s.tracks:2: value '-0.00000000000000000000000000000000000000000000001' is too small"},
        {"track a\n0 1 Linear\n", "s.tracks:2: unknown interpolation 'Linear' (use step, linear, smooth or ramp)"},
        {"track a cubic\n", "s.tracks:1: unknown interpolation 'cubic'"},
        {"track a\n0 1 linear extra\n", "s.tracks:2: expected a key 'POSITION VALUE [INTERPOLATION]'"},
        {"track a\n0\n", "s.tracks:2: expected a key"},
        {"track a\n8 1\n1:0 2\n0:1 3\n", "s.tracks:4: row 8 (0:1) does not come after the previous key's row 32 (1:0)"},
        {"track a\n5 1\n5 2\n", "s.tracks:3: row 5 (0:0:5) does not come after"},
        {"track a\n\ntrack a\n", "s.tracks:3: track a is already declared on line 1"},
        {"track\n", "s.tracks:1: expected 'track NAME [INTERPOLATION]'"},
        {"track \"a\n", "s.tracks:1: unterminated quoted name"},
        {"track \"a\\q\"\n", "s.tracks:1: bad escape in a quoted name"},
        {"track \"a\\x00\"\n", "s.tracks:1: a track name cannot hold the byte \\x00"},
        {"track \"a\"b\n", "s.tracks:1: a quoted name must be followed by a blank"},
        {"track a\"b\"\n", "s.tracks:1: unexpected quote"},
        {"track a\x01\n", "s.tracks:1: unexpected control character 0x01"},
        {"track a\n0 \"1\"\n", "s.tracks:2: quoted text on a key line"},
        {"track " + std::string(300, 'x') + "\n", "s.tracks:1: track name too long: its file name would take 311 bytes"},
        {"section 1:0\n", "s.tracks:1: expected 'section POSITION NAME'"},
        {"section 1:5 drop\n", "s.tracks:1: beat 5 in '1:5' is past the bar"},
        {"section \"1:0\" drop\n", "s.tracks:1: expected 'section POSITION NAME'"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptTrack> tracks;
        std::vector<std::string> errors;
        EXPECT_FALSE(parseScript(c.text, "s.tracks", tracks, errors)) << c.text;
        // A failed parse hands back no tracks at all, not even what was read before the error: in
        // the 'foo' case the key 0 1 is valid and is still dropped.
        EXPECT_TRUE(tracks.empty()) << c.text;
        // This has to be an ASSERT, because the next line indexes errors[0].
        ASSERT_EQ(errors.size(), 1u) << c.text;
        EXPECT_EQ(errors[0].substr(0, c.error.size()), c.error) << c.text;
    }
}

// Zero is accepted in each spelling, 0e-99 included, because its digits are zero; 1e-50 in the
// error cases above is refused because it only rounds to zero.
TEST(TrackScript, ValuesAtTheEdgesOfWhatIsAcceptedReadExactly) {
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"1e38", 1e38f},   {"-1e38", -1e38f},     {"0", 0.0f},       {"-0", -0.0f},
        {"0e-99", 0.0f},   {"0.000", 0.0f},       {"+2.5", 2.5f},    {"1e-45", 1.40129846e-45f}, // the smallest float
        {"1.2e-38", 1.2e-38f}, {"7E-1", 0.7f},
    };
    for (const auto& c : cases) {
        std::vector<ScriptTrack> tracks;
        std::vector<std::string> errors;
        ASSERT_TRUE(parseScript(std::string("track a\n0 ") + c.text + "\n", "s", tracks, errors)) << c.text << ": " << errors[0];
        // The bits are compared because 0.0f == -0.0f is true, so a lost minus sign would pass an
        // ordinary comparison.
        EXPECT_EQ(std::memcmp(&tracks[0].keys[0].value, &c.value, sizeof c.value), 0) << c.text;
    }

    // At the bound, every curve between the two extremes stays finite at every row.
    std::vector<ScriptTrack> tracks;
    std::vector<std::string> errors;
    ASSERT_TRUE(parseScript("track a\n0 1e38 linear\n8 -1e38 smooth\n16 1e38 ramp\n24 -1e38\n", "s", tracks, errors));
    // The sync_track borrows the key array of tracks[0], so tracks must not change or go away
    // while t is in use.
    const sync_track t{const_cast<char*>("a"), tracks[0].keys.data(), static_cast<int>(tracks[0].keys.size())};
    // A step of 0.125 is exact in binary, so the loop lands precisely on the keys at 0, 8, 16 and
    // 24, and it also samples before the first key and after the last.
    for (double row = -1.0; row <= 25.0; row += 0.125) {
        const auto v = static_cast<float>(sync_get_val(&t, row));
        EXPECT_TRUE(std::isfinite(v)) << row;
        // Neighbouring keys differ by 2e38, which still fits below the largest float of about
        // 3.4e38. The curve must also not overshoot the keys it joins.
        EXPECT_LE(std::fabs(v), 1e38f) << row;
    }
}

TEST(TrackScript, ReportsEachErrorOnceAndRecoversAtTheNextTrack) {
    std::vector<ScriptTrack> tracks;
    std::vector<std::string> errors;
    // After an error the lines up to the next header are not read; each track reports its first error.
    EXPECT_FALSE(parseScript("track a\n0 x\n1 y\ntrack b c\n0 1\n0 2\n1:0:9 3\ntrack d\n0 1\n1:0:9 3\n", "s",
                             tracks, errors));
    EXPECT_EQ(errors, (std::vector<std::string>{"s:2: bad value 'x' (expected a decimal number like 0.5 or -2e3)",
                                                "s:4: unknown interpolation 'c' (use step, linear, smooth or ramp)",
                                                "s:10: row 9 in '1:0:9' is past the beat (rows 0 to 7)"}));

    // A misspelt header: its keys would otherwise land in the track before it, out of order.
    EXPECT_FALSE(parseScript("track a\n0 0\n64 1\ntrak b\n0 1\n32 2\ntrack c\n0 1\n", "s", tracks, errors));
    // The three errors of the call before are gone, so the parser must start from an empty list.
    // Had the keys under 'trak b' been read as keys of a, row 0 after row 64 would have added a
    // second message.
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "s:4: expected 'track NAME' or a key 'POSITION VALUE [INTERPOLATION]', found 'trak'"}));

    std::string many;
    for (int i = 0; i < 100; i++)
        many += "track t" + std::to_string(i) + "\nbad\nbad\n";
    EXPECT_FALSE(parseScript(many, "s", tracks, errors));
    ASSERT_EQ(errors.size(), 21u);
    EXPECT_EQ(errors[1], "s:5: expected 'track NAME' or a key 'POSITION VALUE [INTERPOLATION]', found 'bad'");
    EXPECT_EQ(errors.back(), "s: too many errors, stopping here");
}

TEST(TrackScript, WritesWhatReadsBackExactly) {
    // A fixed seed gives the same names, rows and values on every run, so a failure can be
    // repeated.
    std::mt19937 rng(1234);
    std::vector<ScriptTrack> tracks;
    // Names that need quoting or escapes, and one that is a keyword.
    const std::string names[] = {"", "a b", "#x", "\"\\", std::string("\x01\x7f\x80\xff", 4), "track", "sky:lcolor.r"};
    // Every value a script may hold: finite, within +-1e38.
    const float special[] = {-0.0f, 0.0f, FLT_TRUE_MIN, -FLT_MIN, MAX_KEY_VALUE, -MAX_KEY_VALUE, 0.1f, 1.0f / 3, 16777217.0f};
    for (const std::string& name : names) {
        ScriptTrack t;
        t.name = name;
        // The first row lies between -500 and 499 and each key adds 1 to 40, which keeps the rows
        // strictly rising as the parser demands.
        int row = static_cast<int>(rng() % 1000) - 500;
        for (int k = 0; k < 60; k++) {
            float value;
            do {
                // Random bit patterns reach tiny and huge exponents alike, but also infinities and
                // NaN. The negated test below draws again for NaN too, since a comparison with NaN
                // is false.
                const uint32_t bits = rng();
                std::memcpy(&value, &bits, 4);
            } while (!(std::fabs(value) <= MAX_KEY_VALUE));
            // The bound is the length of special, so that each named track carries all nine
            // values; it has to follow if the list changes.
            if (k < 9)
                value = special[k];
            t.keys.push_back({row, value, static_cast<key_type>(rng() % 4)});
            row += 1 + static_cast<int>(rng() % 40);
        }
        tracks.push_back(t);
    }
    // The distance between these two rows does not fit in 32 bits, so an order check that
    // subtracted them as 32-bit integers would overflow.
    tracks.push_back({"extremes", {{INT32_MIN, 1, KEY_STEP}, {INT32_MAX, 2, KEY_RAMP}}});

    const std::string text = writeScript(tracks);
    std::vector<ScriptTrack> back;
    std::vector<std::string> errors;
    ASSERT_TRUE(parseScript(text, "w", back, errors)) << errors[0] << "\n" << text;
    expectSameTracks(back, tracks);
    // Writing what was just read gives the same text again, so a script that is loaded and saved
    // unchanged does not drift.
    EXPECT_EQ(writeScript(back), text);
}

// Values print with no more digits than they need to read back as the same float: 0.1f is 0.1,
// while a third needs 0.33333334. A position leaves out its row part when that is zero, but keeps
// bar and beat, so row 0 is 0:0 and row 148 is 4:2:4.
TEST(TrackScript, ValuesAndPositionsForPeople) {
    EXPECT_EQ(formatValue(0.1f), "0.1");
    EXPECT_EQ(formatValue(-0.0f), "-0");
    EXPECT_EQ(formatValue(16777216.0f), "16777216");
    EXPECT_EQ(formatValue(1.0f / 3), "0.33333334");
    EXPECT_EQ(formatValue(16777215.0f / 16777216.0f), "0.99999994");
    EXPECT_EQ(formatPosition(0), "0:0");
    EXPECT_EQ(formatPosition(144), "4:2");
    EXPECT_EQ(formatPosition(148), "4:2:4");
}

// An escape is a dash and two upper-case hex digits, as -3A for a colon. Spellings the encoder
// would not produce are refused, so two file names cannot stand for one track name.
TEST(TrackScript, TrackNamesFromFileNames) {
    const struct {
        const char* file;
        bool ok;
        const char* name;
    } cases[] = {
        {"sync_scene.track", true, "scene"},
        {"some/dir/sync_sky-3Alcolor.r.track", true, "sky:lcolor.r"},
        {"sync_.track", true, ""},
        {"sync_caf-E9-20-2F.track", true, "caf\xE9 /"},
        {"sync_-41.track", false, ""},   // "A" is spelled A
        {"sync_-3a.track", false, ""},   // digits are upper case
        {"sync_-3.track", false, ""},    // escape cut short
        {"sync_-00.track", false, ""},   // no NUL in names
        {"sync_a b.track", false, ""},   // a blank is always escaped
        {"sync_a-2D-.track", false, ""}, // a lone dash
        {"scene.track", false, ""},
        {"sync_scene.trk", false, ""},
        {"sync_scene.track/", false, ""},
    };
    for (const auto& c : cases) {
        // The preset text shows that a refused file name leaves the caller's string as it was.
        std::string name = "unchanged";
        EXPECT_EQ(trackNameFromFileName(c.file, name), c.ok) << c.file;
        EXPECT_EQ(name, c.ok ? c.name : "unchanged") << c.file;
    }

    // Every name the library can write a file for comes back from its file name.
    std::mt19937 rng(99);
    // Lengths run from 0 to 11 and bytes from 1 to 255. Zero is left out because the name is
    // passed through c_str(), where it would end the string early.
    for (int i = 0; i < 500; i++) {
        std::string original;
        for (int n = static_cast<int>(rng() % 12); n > 0; n--)
            original += static_cast<char>(1 + rng() % 255);
        std::string name;
        ASSERT_TRUE(trackNameFromFileName(sync_track_path("sync", original.c_str()), name));
        EXPECT_EQ(name, original);
    }
}

// Builds the bytes of a track file: a 4-byte count, then 9 bytes a key (row, value bits,
// interpolation code), with numbers in little-endian order whatever the host uses. The count is
// given apart from the keys and a tail can follow, so that files which contradict themselves can
// be made.
std::string fileBytes(int32_t count, const std::vector<track_key>& keys, const std::string& tail = "") {
    std::string s;
    const auto put = [&](uint32_t u) {
        for (int i = 0; i < 4; i++)
            s += static_cast<char>(u >> (8 * i) & 0xff);
    };
    put(static_cast<uint32_t>(count));
    for (const track_key& k : keys) {
        put(static_cast<uint32_t>(k.row));
        put(bitsOf(k.value));
        s += static_cast<char>(k.type);
    }
    return s + tail;
}

// A file of n keys takes 4 + 9 * n bytes. For the count 2147483647 that is 19327352827, which
// needs more than 32 bits, so a size worked out in 32 bits would wrap and could pass for a short
// file. Of several rows out of order only the first is named and the rest are counted: rows 4, 4,
// 2 give key 1 'and 1 more'.
TEST(TrackScript, InspectsTrackFiles) {
    const float inf = INFINITY;
    const struct {
        std::string bytes;
        std::vector<std::string> problems;
    } cases[] = {
        {fileBytes(2, {{0, 1, KEY_LINEAR}, {8, 2, KEY_STEP}}), {}},
        {fileBytes(0, {}), {}},
        {"", {"truncated: 0 bytes, too short for the key count"}},
        {std::string("\x01\x00\x00", 3), {"truncated: 3 bytes, too short for the key count"}},
        {fileBytes(-2, {{0, 1, KEY_STEP}}), {"bad count: -2"}},
        {fileBytes(INT32_MAX, {}), {"truncated: 2147483647 keys need 19327352827 bytes, the file has 4"}},
        {fileBytes(2, {{0, 1, KEY_LINEAR}}, "ab"), {"truncated: 2 keys need 22 bytes, the file has 15"}},
        {fileBytes(1, {{0, 1, KEY_LINEAR}}, "ab"), {"trailing bytes: 2 after the last key"}},
        {fileBytes(3, {{4, 1, KEY_STEP}, {4, 1, KEY_STEP}, {2, 1, KEY_STEP}}),
         {"rows out of order: key 1 (row 4) does not come after row 4 (and 1 more)"}},
        {fileBytes(2, {{0, inf, KEY_STEP}, {1, 1, static_cast<key_type>(200)}}),
         {"non-finite value: key 0 (row 0) is inf", "unknown interpolation code 200 at key 1 (row 1)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inspectTrackFile(c.bytes).problems, c.problems) << c.bytes.size() << " bytes";
    // The keys that are whole are still returned from a truncated file; the two stray bytes do not
    // become a key.
    EXPECT_EQ(inspectTrackFile(fileBytes(2, {{0, 1, KEY_LINEAR}}, "ab")).keys.size(), 1u);
}

} // namespace
