#version 100
// Light shafts: adds to the sky image (u_f1) the sun light that "sky.frag" left in alpha,
// gathered along the line from each pixel towards the sun. Few taps, dithered per pixel,
// so the shafts stay smooth without a long loop.
// The sun position comes from the texel at (0, 0) of the sky image, where "sky.frag"
// stores it; that texel itself is replaced by its neighbour.
// No track uniforms; the treble level makes the shafts flicker a little.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif

uniform vec2 u_resolution;
uniform float u_time;
uniform float u_fft_treble;
uniform sampler2D u_f1;
varying vec4 v_pos;

void main() {
  vec2 px = 1.0 / u_resolution;
  vec2 uv = v_pos.xy * 0.5 + 0.5;

  vec4 code = texture2D(u_f1, 0.5 * px);
  vec2 sun = (vec2(code.x, code.z) * 255.0 + vec2(code.y, code.w)) / 255.0 * 8.0 - 4.0;
  vec2 sunUv = sun * 0.5 + 0.5;

  float corner = step(gl_FragCoord.x, 1.0) * step(gl_FragCoord.y, 1.0);
  vec3 base = texture2D(u_f1, uv + vec2(corner * px.x * 2.0, 0.0)).rgb;

  // Per-pixel white-noise start offset (a sine-free hash, new every frame) turns the
  // banding of few taps into fine film-like grain.
  vec3 h3 = fract(vec3(gl_FragCoord.xyx) * 0.1031 + u_time * vec3(0.37, 0.71, 0.53));
  h3 += dot(h3, h3.yzx + 33.33);
  float j = fract((h3.x + h3.y) * h3.z);
  // March at most 60% of the way to the sun in five steps.
  vec2 stepv = (sunUv - uv) * 0.12;
  vec2 q = uv + stepv * j;
  vec4 a = texture2D(u_f1, q);
  vec4 b = texture2D(u_f1, q + stepv);
  vec4 c = texture2D(u_f1, q + stepv * 2.0);
  vec4 d = texture2D(u_f1, q + stepv * 3.0);
  vec4 e = texture2D(u_f1, q + stepv * 4.0);
  vec3 shafts = a.rgb * a.a * 0.12 + b.rgb * b.a * 0.16 + c.rgb * c.a * 0.2 + d.rgb * d.a * 0.24 + e.rgb * e.a * 0.28;
  float strength = 0.9 + 0.15 * clamp(abs(u_fft_treble), 0.0, 1.0);
  gl_FragColor = vec4(base + shafts * strength, 1.0);
}
