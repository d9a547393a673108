#include "song.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "bass.h"
#include "drums.h"
#include "effects.h"
#include "keys.h"
#include "lead.h"
#include "sweeps.h"
#include "timeline.h"

namespace synth {

namespace {

// Section starts, in bars. Every section is a multiple of 8 bars, so each boundary is a phrase start.
constexpr int INTRO = 0;
constexpr int BUILD = 8;
constexpr int DROP = 16;
constexpr int BREAK = 32;
constexpr int REBUILD = 40;
constexpr int DROP2 = 48;
constexpr int OUTRO = 64;
constexpr int FINAL_BAR = 71; // the last chord, left to ring out
constexpr int END = SONG_BARS;

bool within(int bar, int first, int end) {
    return bar >= first && bar < end;
}

// Step of a bar's beat-and-sixteenth position, absolute from the song's start.
double at(int bar, double step = 0.0) {
    return bar * STEPS_PER_BAR + step;
}

// ---------------------------------------------------------------------------------------------
// Harmony: F minor, one chord per bar in an 8-bar cycle. The cycle ends on C7, the dominant, so
// every phrase leans back into Fm.

struct Chord {
    int root;             // bass note (MIDI)
    std::vector<int> pad; // voicing around middle C
    std::vector<int> arp; // four chord tones for the arpeggio, low to high
};

const Chord FM9{29, {53, 56, 60, 63, 67}, {65, 68, 72, 75}};
const Chord DBMAJ9{37, {49, 53, 56, 60, 63}, {61, 65, 68, 72}};
const Chord ABMAJ7{32, {51, 56, 60, 63, 67}, {63, 67, 68, 72}};
const Chord EBADD9{39, {51, 55, 58, 63, 65}, {63, 67, 70, 75}};
const Chord C7{36, {52, 55, 58, 60, 64}, {64, 67, 70, 72}};

const Chord* const CYCLE[8] = {&FM9, &FM9, &DBMAJ9, &DBMAJ9, &ABMAJ7, &ABMAJ7, &EBADD9, &C7};

// The song ends on the tonic instead of the cycle's C7.
const Chord& chordAt(int bar) {
    return bar == FINAL_BAR ? FM9 : *CYCLE[bar % 8];
}

// ---------------------------------------------------------------------------------------------
// Melody: an 8-bar phrase in a 3+3+2 rhythm against the straight drums. Bars 1-4 ask (ending low
// on F4), bars 5-8 answer higher and fall down the C7 arpeggio back to the top. Steps are relative
// to the phrase start.

struct PhraseNote {
    int step, length, pitch;
};

const std::vector<PhraseNote> MELODY = {
    {0, 3, 72},   {3, 3, 68},   {6, 2, 72},   {8, 4, 75},   {12, 2, 73},  {14, 2, 72}, // Fm
    {16, 6, 70},  {22, 2, 68},  {24, 6, 67},                                           // Fm
    {32, 3, 77},  {35, 3, 75},  {38, 2, 72},  {40, 4, 68},  {44, 4, 72},               // Db
    {48, 6, 72},  {54, 2, 68},  {56, 8, 65},                                           // Db
    {64, 3, 75},  {67, 3, 72},  {70, 2, 75},  {72, 4, 79},  {76, 2, 77},  {78, 2, 75}, // Ab
    {80, 6, 72},  {86, 2, 70},  {88, 6, 68},                                           // Ab
    {96, 3, 67},  {99, 3, 70},  {102, 2, 75}, {104, 4, 79}, {108, 4, 77},              // Eb
    {112, 6, 76}, {118, 2, 72}, {120, 4, 70}, {124, 2, 67}, {126, 2, 64},              // C7
};

// The second time round the last bar holds F5 over C7 and resolves into whatever comes next.
const std::vector<PhraseNote> ENDING = {{112, 4, 76}, {116, 4, 79}, {120, 8, 77}};

std::vector<PhraseNote> melodyPass(bool ending) {
    std::vector<PhraseNote> notes;
    for (const PhraseNote& n : MELODY) {
        if (!ending || n.step < 112) {
            notes.push_back(n);
        }
    }
    if (ending) {
        notes.insert(notes.end(), ENDING.begin(), ENDING.end());
    }
    return notes;
}

// Scale tone two degrees below: F minor, with E natural in place of Eb over the C7 bar.
int thirdBelow(int pitch, int bar) {
    std::vector<int> classes = {5, 7, 8, 10, 0, 1, chordAt(bar).root == C7.root ? 4 : 3};
    std::vector<int> scale;
    for (int p = 24; p < 108; ++p) {
        if (std::find(classes.begin(), classes.end(), p % 12) != classes.end()) {
            scale.push_back(p);
        }
    }
    auto it = std::find(scale.begin(), scale.end(), pitch);
    if (it == scale.end() || it - scale.begin() < 2) {
        return pitch - 3;
    }
    return *(it - 2);
}

std::vector<Note> phraseAt(int firstBar, const std::vector<PhraseNote>& notes, bool harmony) {
    std::vector<Note> out;
    for (const PhraseNote& n : notes) {
        int bar = firstBar + n.step / STEPS_PER_BAR;
        int pitch = harmony ? thirdBelow(n.pitch, bar) : n.pitch;
        // Accent the bar's first note and the long ones; that is where a player would lean in.
        float velocity = (n.step % STEPS_PER_BAR == 0 || n.length >= 6) ? 1.0f : 0.85f;
        // Longer notes let go half a step early, so each is heard; short pickups run straight
        // into the next note, which makes the lead slide there.
        double length = n.length >= 3 ? n.length - 0.5 : n.length;
        out.push_back({at(firstBar, n.step), length, static_cast<float>(pitch), velocity});
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Drum patterns, one character per 16th step: x hit, g ghost (soft), . rest.

const std::string KICK_A = "x.........x.....";
const std::string KICK_B = "x.x.......x.....";
const std::string SNARE_A = "....x..g....x...";
const std::string SNARE_B = "....x..g.g..x..g";
const std::string SNARE_FILL = "....x..g..g.x.xx";
const std::string HALF_SNARE = "........x.......";
const std::string FOUR_KICK = "x...x...x...x...";
const std::string HALF_TIME_KICK = "x.......x.......";
const std::string BACKBEAT = "....x.......x...";
const std::string EIGHTH_SNARE = "....x...x.x.x.x.";
// 16th-hat accents: the off-beat 8ths stand out less than the beats, the 16ths least.
const float HAT_ACCENT[4] = {0.9f, 0.35f, 0.6f, 0.4f};

struct DrumBuses {
    explicit DrumBuses(size_t frames)
        : kick(frames), snare(frames), hats(frames), cymbals(frames), impacts(frames) {}
    Stereo kick, snare, hats, cymbals, impacts;
    std::vector<long> kickTimes; // drive the ducking of everything else
};

class Drummer {
  public:
    explicit Drummer(DrumBuses& buses) : _b(buses), _kit(0xD2C4), _rng(0x6B00) {}

    void play(int bar) {
        accents(bar);
        const bool phraseEnd = bar % 8 == 7;
        if (within(bar, 4, BUILD)) {
            eighthHats(bar, 0.55f);
            if (bar % 2 == 0) {
                hitKick(bar, 0, 0.8f);
            }
        } else if (within(bar, BUILD, BUILD + 4)) {
            pattern(bar, KICK_A, HALF_SNARE);
            eighthHats(bar, 0.8f);
        } else if (within(bar, BUILD + 4, BUILD + 6)) {
            pattern(bar, bar % 2 ? KICK_B : KICK_A, SNARE_A);
            sixteenthHats(bar, 0.8f, false);
        } else if (bar == BUILD + 6) {
            pattern(bar, KICK_A, EIGHTH_SNARE);
            sixteenthHats(bar, 0.8f, false);
        } else if (bar == DROP - 1 || bar == DROP2 - 1) {
            roll(bar);
        } else if (within(bar, DROP, BREAK) || within(bar, DROP2, OUTRO)) {
            const bool second = bar >= DROP2;
            pattern(bar, bar % 2 ? KICK_B : KICK_A, phraseEnd ? SNARE_FILL : (bar % 2 ? SNARE_B : SNARE_A));
            sixteenthHats(bar, 1.0f, true);
            if (second) {
                for (int beat = 0; beat < 4; ++beat) {
                    _kit.ride(_b.cymbals, stepSample(at(bar, beat * 4)), 0.5f, 0.35f);
                }
            }
        } else if (within(bar, BREAK + 4, REBUILD)) {
            eighthHats(bar, 0.45f);
        } else if (within(bar, REBUILD, REBUILD + 2)) {
            eighthHats(bar, 0.6f);
        } else if (within(bar, REBUILD + 2, REBUILD + 4)) {
            pattern(bar, HALF_TIME_KICK, "................");
            eighthHats(bar, 0.7f);
        } else if (within(bar, REBUILD + 4, REBUILD + 6)) {
            pattern(bar, FOUR_KICK, BACKBEAT);
            sixteenthHats(bar, 0.8f, false);
        } else if (bar == REBUILD + 6) {
            pattern(bar, FOUR_KICK, EIGHTH_SNARE);
            sixteenthHats(bar, 0.85f, false);
        } else if (within(bar, OUTRO, OUTRO + 4)) {
            pattern(bar, bar % 2 ? KICK_B : KICK_A, SNARE_A);
            eighthHats(bar, 0.8f);
        } else if (within(bar, OUTRO + 4, FINAL_BAR)) {
            eighthHats(bar, 0.6f - 0.12f * static_cast<float>(bar - OUTRO - 4));
            hitKick(bar, 0, 0.7f);
        } else if (bar == FINAL_BAR) {
            hitKick(bar, 0, 1.0f);
        }
    }

  private:
    // Crashes mark the build and each half of the drops; impacts the song's start, the drops, the
    // break and the last chord.
    void accents(int bar) {
        long pos = barSample(bar);
        if (bar == BUILD || bar == DROP || bar == DROP + 8 || bar == DROP2 || bar == DROP2 + 8) {
            _kit.crash(_b.cymbals, pos, 1.0f);
        } else if (bar == OUTRO || bar == FINAL_BAR) {
            _kit.crash(_b.cymbals, pos, 0.75f);
        }
        if (bar == INTRO) {
            _kit.impact(_b.impacts, pos, 0.6f);
        } else if (bar == DROP || bar == BREAK || bar == DROP2 || bar == FINAL_BAR) {
            _kit.impact(_b.impacts, pos, 1.0f);
        }
    }

    void hitKick(int bar, int step, float velocity) {
        long pos = stepSample(at(bar, step));
        _kit.kick(_b.kick, pos, velocity);
        _b.kickTimes.push_back(pos);
    }

    void hitSnare(int bar, double step, float velocity) {
        long pos = stepSample(at(bar, step));
        _kit.snare(_b.snare, pos, velocity);
        if (velocity > 0.5f) {
            _kit.clap(_b.snare, pos, velocity * 0.6f);
        }
    }

    void pattern(int bar, const std::string& kicks, const std::string& snares) {
        for (int s = 0; s < STEPS_PER_BAR; ++s) {
            if (kicks[s] == 'x') {
                hitKick(bar, s, 1.0f);
            }
            if (snares[s] == 'x') {
                hitSnare(bar, s, 1.0f);
            } else if (snares[s] == 'g') {
                hitSnare(bar, s, 0.22f + 0.08f * _rng.uniform());
            }
        }
    }

    void eighthHats(int bar, float level) {
        for (int s = 0; s < STEPS_PER_BAR; s += 2) {
            float accent = s % 4 == 2 ? 1.0f : 0.6f;
            _kit.closedHat(_b.hats, stepSample(at(bar, s)), level * accent, 0.2f);
        }
    }

    // Open hats on the "and" of beats 2 and 4 in the drops; the closed hat makes way for them.
    void sixteenthHats(int bar, float level, bool openHats) {
        for (int s = 0; s < STEPS_PER_BAR; ++s) {
            long pos = stepSample(at(bar, s));
            float human = 0.9f + 0.2f * _rng.uniform();
            if (openHats && (s == 6 || s == 14)) {
                _kit.openHat(_b.hats, pos, level * 0.7f, -0.2f);
            } else {
                _kit.closedHat(_b.hats, pos, level * HAT_ACCENT[s % 4] * human, 0.2f);
            }
        }
    }

    // The bar before a drop: a kick, then a snare roll in 16ths growing louder, and then a beat of
    // silence (steps 12-15) before the drop lands.
    void roll(int bar) {
        hitKick(bar, 0, 1.0f);
        for (int s = 0; s < 12; ++s) {
            hitSnare(bar, s, 0.3f + 0.7f * static_cast<float>(s) / 11.0f);
        }
    }

    DrumBuses& _b;
    DrumKit _kit;
    Rng _rng; // ghost-note and hat humanisation
};

void playDrums(DrumBuses& b) {
    Drummer drummer(b);
    for (int bar = 0; bar < SONG_BARS; ++bar) {
        drummer.play(bar);
    }
}

// ---------------------------------------------------------------------------------------------
// Bass. In the drops the bass rolls with the kick: a long note on the downbeat, a stab after the
// first snare, a note with the second kick and an octave pop at the end of the bar; odd bars
// bounce between the octaves earlier.

struct BassHit {
    int step, length, octave;
};
const std::vector<BassHit> ROLLER_A = {{0, 5, 0}, {6, 2, 0}, {10, 4, 0}, {14, 2, 1}};
const std::vector<BassHit> ROLLER_B = {{0, 3, 0}, {3, 3, 1}, {6, 4, 0}, {10, 6, 0}};

void playBass(Stereo& subBus, Stereo& reeseBus) {
    Rng rng(0xBA55);
    auto hold = [&](int bar, double steps, float subLevel, float reeseLevel, float brightness) {
        long pos = stepSample(at(bar));
        long length = stepSample(at(bar) + steps) - pos;
        float root = static_cast<float>(chordAt(bar).root);
        sub(subBus, pos, length, root, subLevel);
        if (reeseLevel > 0.0f) {
            reese(reeseBus, pos, length, root + 12.0f, reeseLevel, brightness, rng);
        }
    };
    auto roller = [&](int bar, float brightness) {
        const std::vector<BassHit>& hits = bar % 2 ? ROLLER_B : ROLLER_A;
        float root = static_cast<float>(chordAt(bar).root);
        for (const BassHit& h : hits) {
            long pos = stepSample(at(bar, h.step));
            long length = stepSample(at(bar, h.step + h.length)) - pos;
            sub(subBus, pos, length, root, 1.0f);
            reese(reeseBus, pos, length, root + 12.0f + 12.0f * h.octave, 1.0f, brightness, rng);
        }
    };
    for (int bar = 0; bar < SONG_BARS; ++bar) {
        if (within(bar, 4, BUILD)) {
            hold(bar, STEPS_PER_BAR, 0.5f, 0.0f, 0.0f);
        } else if (within(bar, BUILD, BUILD + 4)) {
            hold(bar, STEPS_PER_BAR, 0.8f, 0.0f, 0.0f);
        } else if (within(bar, BUILD + 4, DROP - 1) || within(bar, REBUILD + 4, DROP2 - 1)) {
            float rise = static_cast<float>(bar % 4) / 3.0f;
            hold(bar, STEPS_PER_BAR, 0.9f, 0.5f, 0.15f + 0.3f * rise);
        } else if (bar == DROP - 1 || bar == DROP2 - 1) {
            hold(bar, 12, 0.9f, 0.6f, 0.5f); // stops with everything else for the silent beat
        } else if (within(bar, DROP, BREAK)) {
            roller(bar, 0.6f);
        } else if (within(bar, DROP2, OUTRO)) {
            roller(bar, 0.8f);
        } else if (within(bar, BREAK, REBUILD + 4)) {
            hold(bar, STEPS_PER_BAR, 0.55f, 0.0f, 0.0f);
        } else if (within(bar, OUTRO, OUTRO + 4)) {
            roller(bar, 0.35f);
        } else if (within(bar, OUTRO + 4, FINAL_BAR)) {
            hold(bar, STEPS_PER_BAR, 0.6f, 0.0f, 0.0f);
        } else if (bar == FINAL_BAR) {
            hold(bar, 10, 0.8f, 0.0f, 0.0f);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Pads and arpeggio.

void playPads(Stereo& out) {
    Rng rng(0x9AD5);
    // One chord per run of bars with the same harmony, cut before the silent beats before the drops.
    int bar = 0;
    while (bar < SONG_BARS) {
        int end = bar + 1;
        while (end < SONG_BARS && CYCLE[end % 8] == CYCLE[bar % 8] && end != FINAL_BAR) {
            ++end;
        }
        double stop = at(end);
        if (end == DROP || end == DROP2) {
            stop = at(end - 1, 12);
        }
        if (bar == FINAL_BAR) {
            stop = at(bar, 10);
        }
        float level = within(bar, DROP, BREAK) || within(bar, DROP2, OUTRO) ? 0.6f
                      : within(bar, BREAK, REBUILD)                         ? 0.7f
                                                                            : 1.0f;
        long pos = stepSample(at(bar));
        padChord(out, pos, stepSample(stop) - pos, chordAt(bar).pad, level, rng);
        bar = end;
    }
}

void playArp(Stereo& out) {
    static const int ORDER[16] = {0, 2, 1, 3, 2, 0, 3, 1, 0, 2, 1, 3, 2, 3, 1, 2};
    Rng rng(0xA4B);
    for (int bar = 0; bar < SONG_BARS; ++bar) {
        float level = 0.0f, brightness = 0.0f;
        if (within(bar, INTRO, BUILD)) {
            level = 0.7f + 0.3f * static_cast<float>(bar) / 8.0f;
            brightness = 0.15f + 0.6f * static_cast<float>(bar) / 8.0f;
        } else if (within(bar, BUILD, DROP)) {
            level = 1.0f;
            brightness = 0.75f + 0.25f * static_cast<float>(bar - BUILD) / 8.0f;
        } else if (within(bar, BREAK + 4, REBUILD)) {
            level = 0.6f;
            brightness = 0.3f;
        } else if (within(bar, REBUILD, DROP2)) {
            level = 0.8f + 0.2f * static_cast<float>(bar - REBUILD) / 8.0f;
            brightness = 0.3f + 0.7f * static_cast<float>(bar - REBUILD) / 8.0f;
        } else if (within(bar, DROP2, OUTRO)) {
            level = 0.5f;
            brightness = 0.6f;
        } else if (within(bar, OUTRO, FINAL_BAR)) {
            level = 0.8f - 0.1f * static_cast<float>(bar - OUTRO);
            brightness = 0.7f - 0.08f * static_cast<float>(bar - OUTRO);
        }
        if (level <= 0.0f) {
            continue;
        }
        const Chord& chord = chordAt(bar);
        int steps = bar == DROP - 1 || bar == DROP2 - 1 ? 12 : STEPS_PER_BAR;
        for (int s = 0; s < steps; ++s) {
            long pos = stepSample(at(bar, s));
            long length = stepSample(at(bar, s + 1)) - pos;
            float accent = s % 4 == 0 ? 1.0f : 0.75f;
            float pan = s % 2 ? 0.35f : -0.35f;
            pluck(out, pos, length, static_cast<float>(chord.arp[ORDER[s]]), level * accent, pan, brightness,
                  rng);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Melody: the lead sings it twice in each drop (the second drop adds a third below); the bell
// carries it alone through the break and once more, half of it, in the outro.

void playLead(Stereo& out) {
    for (int first : {DROP, DROP2}) {
        lead(out, phraseAt(first, melodyPass(false), false), 1.0f);
        lead(out, phraseAt(first + 8, melodyPass(true), false), 1.0f);
    }
    lead(out, phraseAt(DROP2, melodyPass(false), true), 0.55f);
    lead(out, phraseAt(DROP2 + 8, melodyPass(true), true), 0.55f);
}

void playBells(Stereo& out) {
    auto bellPhrase = [&](int first, int fromStep, int toStep, float level) {
        for (const PhraseNote& n : MELODY) {
            if (n.step >= fromStep && n.step < toStep) {
                float pan = (n.pitch % 2) ? 0.25f : -0.25f;
                bell(out, stepSample(at(first, n.step - fromStep)), static_cast<float>(n.pitch), level, pan);
            }
        }
    };
    bellPhrase(BREAK, 0, 128, 1.0f);
    bellPhrase(OUTRO, 0, 64, 0.8f);
    bell(out, barSample(FINAL_BAR), 77.0f, 0.9f, 0.0f);
    bell(out, barSample(FINAL_BAR), 72.0f, 0.6f, 0.0f);
}

void playSweeps(Stereo& out) {
    Rng rng(0x5EE9);
    riser(out, barSample(BUILD + 4), barSample(DROP), 1.0f, rng);
    riser(out, barSample(REBUILD + 4), barSample(DROP2), 1.0f, rng);
    downlifter(out, barSample(BREAK), barSample(BREAK + 2) - barSample(BREAK), 0.8f, rng);
}

// Pad brightness over the song: (bar, cutoff in Hz) keys, interpolated exponentially.
float padCutoff(long sample) {
    struct Key {
        double bar;
        float hz;
    };
    static const Key KEYS[] = {{0, 500},      {BUILD, 1800},           {DROP - 0.25, 7000},  {DROP, 5000},
                               {BREAK, 5000}, {REBUILD, 1200},         {DROP2 - 0.25, 9000}, {DROP2, 6000},
                               {OUTRO, 6000}, {FINAL_BAR - 0.05, 700}, {FINAL_BAR, 3000},    {END, 1500}};
    double bar = static_cast<double>(sample) / SAMPLE_RATE / barSeconds(1.0);
    const size_t count = sizeof(KEYS) / sizeof(KEYS[0]);
    for (size_t k = 0; k + 1 < count; ++k) {
        if (bar < KEYS[k + 1].bar) {
            double x = (bar - KEYS[k].bar) / (KEYS[k + 1].bar - KEYS[k].bar);
            return KEYS[k].hz * static_cast<float>(std::pow(KEYS[k + 1].hz / KEYS[k].hz, x));
        }
    }
    return KEYS[count - 1].hz;
}

// The mixing desk: buses come in at their fader level and feed the reverb and echo sends after
// the fader, so a quieter bus also has a quieter tail.
struct Mixer {
    explicit Mixer(size_t frames) : mix(frames), reverbSend(frames), echoSend(frames) {}
    void add(const Stereo& bus, float fader, float reverb, float echo) {
        mix.mix(bus, fader);
        reverbSend.mix(bus, fader * reverb);
        echoSend.mix(bus, fader * echo);
    }
    Stereo mix, reverbSend, echoSend;
};

} // namespace

const std::vector<Section>& arrangement() {
    static const std::vector<Section> SECTIONS = {
        {"Intro", INTRO, BUILD, "pad (filter opening), arpeggio; hats and sub from bar 4"},
        {"Build", BUILD, DROP,
         "halftime beat, then two-step; riser from bar 12; roll and silent beat in bar 15"},
        {"Drop", DROP, BREAK, "full two-step beat, reese + sub roller, lead melody twice"},
        {"Break", BREAK, REBUILD, "no drums (hats from bar 36); pad, sub, bell melody; arpeggio from bar 36"},
        {"Build 2", REBUILD, DROP2, "arpeggio and pad opening, kicks building to four-to-the-floor; riser"},
        {"Drop 2", DROP2, OUTRO, "beat with ride, brighter reese, lead melody with a third below, arpeggio"},
        {"Outro", OUTRO, END, "beat thins out, bell, pad closes; final Fm9 chord at bar 71"},
    };
    return SECTIONS;
}

Stereo renderSong() {
    const size_t frames = static_cast<size_t>(barSample(SONG_BARS));
    Mixer m(frames);
    // Each group of buses lives only until it is mixed, which keeps memory (and time) down.
    std::vector<float> pump, subPump;
    {
        DrumBuses d(frames);
        playDrums(d);
        std::sort(d.kickTimes.begin(), d.kickTimes.end());
        pump = duckEnvelope(frames, d.kickTimes, 0.09f);
        subPump = duckEnvelope(frames, d.kickTimes, 0.06f);
        m.add(d.kick, 1.0f, 0.0f, 0.0f);
        m.add(d.snare, 1.1f, 0.15f, 0.0f);
        m.add(d.hats, 0.8f, 0.08f, 0.0f);
        m.add(d.cymbals, 0.22f, 0.0f, 0.0f);
        m.add(d.impacts, 0.6f, 0.0f, 0.0f);
    }
    {
        Stereo subBus(frames), reeseBus(frames);
        playBass(subBus, reeseBus);
        // The sub all but vanishes under each kick, so the two never fight for the same low end.
        duck(subBus, subPump, 0.85f);
        highpass(reeseBus, 90.0f);
        duck(reeseBus, pump, 0.45f);
        m.add(subBus, 0.5f, 0.0f, 0.0f);
        m.add(reeseBus, 0.32f, 0.0f, 0.0f);
    }
    Stereo bus(frames);
    playPads(bus);
    lowpassSweep(bus, padCutoff, 0.9f);
    duck(bus, pump, 0.55f);
    m.add(bus, 0.3f, 0.5f, 0.0f);

    bus.clear();
    playArp(bus);
    duck(bus, pump, 0.3f);
    m.add(bus, 0.22f, 0.4f, 0.35f);

    bus.clear();
    playLead(bus);
    duck(bus, pump, 0.15f);
    m.add(bus, 0.32f, 0.3f, 0.35f);

    bus.clear();
    playBells(bus);
    duck(bus, pump, 0.2f);
    m.add(bus, 0.13f, 0.6f, 0.4f);

    bus.clear();
    playSweeps(bus);
    m.add(bus, 0.18f, 0.2f, 0.0f);

    bus.clear();
    Reverb(0.86f, 0.35f).process(m.reverbSend, bus, 2.0f);
    // Dotted eighth: three 16th steps, so echoes fall between the hats and keep the groove.
    pingPong(m.echoSend, bus, stepSeconds(3.0), 0.38f, 0.6f);
    duck(bus, pump, 0.35f);
    Stereo mix = std::move(m.mix);
    mix.mix(bus, 1.0f);

    // The last chord is still ringing when the final bar ends: fade the last half second.
    const size_t fade = static_cast<size_t>(SAMPLE_RATE / 2);
    for (size_t i = frames - fade; i < frames; ++i) {
        float g = static_cast<float>(frames - i) / static_cast<float>(fade);
        mix.l[i] *= g;
        mix.r[i] *= g;
    }
    return mix;
}

} // namespace synth
