// A chain of drawables: every stage but the last draws into a framebuffer of its own, each stage
// finds the outputs of up to four stages before it on texture units 0 to 3 (newest on unit 0),
// and the last stage draws into whatever framebuffer was bound. It owns its framebuffers, not its
// stages, and sets no blend, depth or cull state; the viewport it changes for a smaller stage is
// the caller's again before the last stage draws. GL thread only.
#pragma once

#include "drawable.h"
#include "gl_framebuffer.h"

#include <vector>

class Demo;

// How a pipeline stage's framebuffer is made: the demo's width and height divided by the two
// divisors (rounded up), its texture filtered by filter. A smooth picture can be drawn at a
// fraction of the pixels; GL_LINEAR lets the stages after it read it back smoothly at any size.
struct StageTarget {
    int widthDivisor = 1;
    int heightDivisor = 1;
    GLint filter = GL_NEAREST;
};

class Pipeline : public Drawable {
  public:
    explicit Pipeline(const Demo& demo); // no stage, no GL object yet

    // Appends a stage that must outlive the pipeline; from the second stage on, the stage before
    // it gets its framebuffer (left bound). The last stage's target is not used: it draws into
    // the caller's framebuffer.
    void addStage(const Drawable* stage, StageTarget target = StageTarget());
    // Units 0 to min(count, 4) - 1: the outputs of framebuffers count - 1, count - 2, ...; the last
    // unit touched stays active.
    void bindTextures(int count) const;
    void draw() const override; // leaves the entry framebuffer bound; does nothing without stages

  private:
    const Demo& demo;
    std::vector<const Drawable*> stages;
    std::vector<StageTarget> targets;             // target j describes framebuffer j
    std::vector<GlFramebuffer> framebuffers; // framebuffer j receives stage j
};
