// Stand-in shader files for tests that run the whole frame composition (in process or through the
// programs): every file the demo loads, each as small as it can be, so that the picture tells which
// scene was drawn. The sky scene's last pass paints red, the tunnel scene's last pass green; the
// post effect is chosen by the test. The line tunnel, the solid tunnel and the cubes draw white.
#pragma once

#include <string>

// Precision line every fragment shader here starts with.
extern const char* const SHADER_PRECISION;
// post.frag that shows the scene picture (u_f1) unchanged.
extern const char* const PASS_THROUGH_POST;
// post.frag that shows the noise texture (u_t1) texel for texel in the 64 x 64 pixels at the
// lower left (GL's origin), and the scene picture everywhere else.
extern const char* const NOISE_CORNER_POST;

// Writes sky.frag, rays.frag, tunnel.vert/.frag, tunnel2.vert/.frag, cube.vert/.frag, gaussxy.frag
// and tunnelpost.frag, and post.frag with the given text, into dir.
void writeSceneShaders(const std::string& dir, const std::string& postFrag);
