#version 100
// First half of the tunnel scene's bloom: spreads the glowing parts of the renderer's
// image (u_f1: colour times the glow strength the tunnel and cubes wrote into alpha)
// sideways by up to 7/960 of the width (7 pixels at 960 x 540; in texture units, so the
// glow keeps its size in the picture at any size). "tunnelpost.frag" spreads the result
// vertically, so the two passes make one soft glow from 5 + 5 taps instead of 25.
// The taps sit at fixed offsets, closer near the middle: glow lines are drawn with soft
// profiles a few pixels wide, so the copies overlap into one halo. (Per-pixel random
// offsets would hide copies of thinner lines, but cost this pass almost half again.)
// No track uniforms.
precision mediump float;

uniform sampler2D u_f1;
varying vec4 v_pos;

const float NEAR = 3.0 / 960.0;
const float FAR = 7.0 / 960.0;

void main() {
  vec2 uv = v_pos.xy * 0.5 + 0.5;
  vec4 a = texture2D(u_f1, vec2(uv.x - FAR, uv.y));
  vec4 b = texture2D(u_f1, vec2(uv.x - NEAR, uv.y));
  vec4 c = texture2D(u_f1, uv);
  vec4 d = texture2D(u_f1, vec2(uv.x + NEAR, uv.y));
  vec4 e = texture2D(u_f1, vec2(uv.x + FAR, uv.y));
  vec3 sum = (a.rgb * a.a + e.rgb * e.a) * 0.14 + (b.rgb * b.a + d.rgb * d.a) * 0.22 + c.rgb * c.a * 0.28;
  gl_FragColor = vec4(sum, 1.0);
}
