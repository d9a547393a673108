/*
 * Plays a phrase as one voice whose oscillators, filters, pitch and level run on from note to
 * note, which keeps slides and tails continuous. Notes must be sorted by step, since each one
 * sounds until the next begins. Pitch and level chase their targets by a fixed fraction per
 * sample.
 */
#include "lead.h"

#include <cmath>

#include "timeline.h"

namespace synth {

void lead(Stereo& out, const std::vector<Note>& phrase, float velocity) {
    Saw sawA(0.1), sawB(0.6);
    Square subOsc(0.3);
    Svf filter, tame;
    tame.set(7000.0f, 0.6f);
    // The fraction of the remaining distance covered per sample: 63 % of a slide is done after 35
    // ms.
    const float glide = 1.0f - std::exp(-1.0f / (0.035f * SAMPLE_RATE));
    const float attack = 1.0f - std::exp(-1.0f / (0.004f * SAMPLE_RATE));
    const float release = 1.0f - std::exp(-1.0f / (0.07f * SAMPLE_RATE));
    float pitch = 0.0f, amp = 0.0f;
    long previousEnd = -1;
    for (size_t k = 0; k < phrase.size(); ++k) {
        const Note& note = phrase[k];
        long start = stepSample(note.step);
        long end = stepSample(note.step + note.length);
        long until = k + 1 < phrase.size() ? stepSample(phrase[k + 1].step) : end + SAMPLE_RATE / 2;
        // A note that starts where the last one ended slides into it; after a rest it starts clean.
        bool legato = previousEnd >= start;
        if (!legato) {
            pitch = note.pitch;
        }
        previousEnd = end;
        float bite = legato ? 0.5f : 1.0f;
        for (long i = start; i < until; ++i) {
            float t = static_cast<float>(i - start) / SAMPLE_RATE;
            bool gate = i < end;
            pitch += (note.pitch - pitch) * glide;
            amp += ((gate ? 1.0f : 0.0f) - amp) * (gate ? attack : release);
            // No vibrato for the first 0.18 s, half depth at 0.33 s, full depth from 0.48 s,
            // counted anew from each note's start.
            float depth = std::fmin(1.0f, std::fmax(0.0f, (t - 0.18f) / 0.3f));
            float vibrato = 0.13f * depth * static_cast<float>(std::sin(2.0 * PI * 5.4 * t));
            double hz = midiToHz(pitch + vibrato);
            if ((i & 7) == 0) {
                filter.set(700.0f + 4200.0f * bite * note.velocity * std::exp(-t / 0.22f), 1.6f);
            }
            float a = sawA.next(hz), b = sawB.next(hz * 1.0045);
            float s = subOsc.next(hz * 0.5);
            float mono = filter.process(0.45f * (a + b) + 0.25f * s).low;
            // The level is applied after the clipper, so a fading note keeps its saturation; tame
            // softens the harmonics that clipping adds.
            float v = tame.process(softClip(1.3f * mono)).low * amp * velocity * note.velocity;
            out.add(i, v, v);
        }
    }
}

} // namespace synth
