#version 100
// Test scene: soft rings flowing out of the screen centre over a dark violet ground.
// Track uniform u_test ("test"): 0..1 sweeps the ring colour from cyan (0, also when the
// track is empty) to pink (1); values outside extrapolate the colour. The bass level
// brightens the rings.
precision mediump float;

uniform float u_time;
uniform float u_fft_bass;
uniform float u_test;
varying vec4 v_pos;

void main() {
  vec2 p = v_pos.xy * vec2(1.7777778, 1.0);
  float d = length(p);
  float w = fract(d * 3.0 - u_time * 0.4);
  float band = w * (1.0 - w) * 4.0;
  band *= band;
  float b2 = u_fft_bass * u_fft_bass;
  vec3 ring = mix(vec3(0.1, 0.8, 1.0), vec3(1.0, 0.3, 0.7), u_test) * (1.0 + b2 / (1.0 + b2) * 0.5);
  vec3 col = mix(vec3(0.08, 0.03, 0.18), ring, band) * (1.2 - d * 0.45);
  gl_FragColor = vec4(col, 1.0);
}
