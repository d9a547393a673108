#version 100
// Second half of the tunnel scene's bloom and the scene's final picture: spreads the
// sideways glow of "gaussxy.frag" (u_f1) vertically with the same taps and adds it to the
// sharp renderer image (u_f2). The bass level swells the glow.
// No track uniforms.
precision mediump float;

uniform float u_fft_bass;
uniform sampler2D u_f1;
uniform sampler2D u_f2;
varying vec4 v_pos;

const float NEAR = 3.0 / 540.0;
const float FAR = 7.0 / 540.0;

void main() {
  vec2 uv = v_pos.xy * 0.5 + 0.5;
  vec3 glow = (texture2D(u_f1, vec2(uv.x, uv.y - FAR)).rgb + texture2D(u_f1, vec2(uv.x, uv.y + FAR)).rgb) * 0.14
            + (texture2D(u_f1, vec2(uv.x, uv.y - NEAR)).rgb + texture2D(u_f1, vec2(uv.x, uv.y + NEAR)).rgb) * 0.22
            + texture2D(u_f1, uv).rgb * 0.28;
  vec3 sharp = texture2D(u_f2, uv).rgb;
  // Bass loudness 0..1 as x^2 / (1 + x^2), without abs or min.
  float b2 = u_fft_bass * u_fft_bass;
  gl_FragColor = vec4(sharp + glow * (1.8 + b2 / (1.0 + b2) * 0.9), 1.0);
}
