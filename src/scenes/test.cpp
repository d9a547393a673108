/*
 * Draws one fragment shader by handing each frame to its Shader.
 */
#include "test.h"

ScTest::ScTest(const Demo& demo) : shader(Shader::loadFromFile(demo, "fs.frag")) {
    shader.addSyncTrack("test");
}

void ScTest::draw() const { shader.draw(); }
