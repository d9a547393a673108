// A chain of drawables: every stage but the last draws into a framebuffer of its own, each stage
// finds the outputs of up to four stages before it on texture units 0 to 3 (newest on unit 0),
// and the last stage draws into whatever framebuffer was bound. It owns its framebuffers, not its
// stages, and sets no blend, depth, cull or viewport state. GL thread only.
#pragma once

#include "drawable.h"
#include "gl_framebuffer.h"

#include <vector>

class Demo;

class Pipeline : public Drawable {
  public:
    explicit Pipeline(const Demo& demo); // no stage, no GL object yet

    // Appends a stage that must outlive the pipeline; from the second stage on, the stage before
    // it gets a framebuffer of the demo's size (left bound).
    void addStage(const Drawable* stage);
    // Units 0 to min(count, 4) - 1: the outputs of framebuffers count - 1, count - 2, ...; the last
    // unit touched stays active.
    void bindTextures(int count) const;
    void draw() const override; // leaves the entry framebuffer bound; does nothing without stages

  private:
    const Demo& demo;
    std::vector<const Drawable*> stages;
    std::vector<GlFramebuffer> framebuffers; // framebuffer j receives stage j
};
