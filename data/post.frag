#version 100
// Post effect of every frame: the scene picture (u_f1) with a bass zoom pulse, colour
// fringes, a white flash, vignette and film grain from the per-frame noise texture (u_t1,
// 64 x 64, repeating). Always writes alpha 1: the sky scene leaves blending on, and the
// screen is cleared to black underneath.
// Kept to three lookups at coordinates that are linear across the screen: per-pixel
// tricks such as torn bands cost the software renderer more than the rest together.
//
// Track uniforms, all neutral at 0 (an empty track shows the plain picture with grain and
// vignette only):
//   u_post_whiteout    0..1  flash to white: 0 none, 1 a fully white screen.
//   u_post_fft_bass    0..1 typical (up to 3)  how much the bass level pumps the picture:
//                      zoom towards the centre and a brightness kick on loud bass;
//                      1 gives a clear pulse (up to 6% zoom and 25% brighter).
//   u_post_fft_treble  0..1 typical (up to 3)  how much the treble level splits the colour
//                      channels; 1 gives a fringe of up to 6 pixels on loud treble.
//   u_post_rbs         0..1  RGB shift: red and blue pulled apart diagonally by up to 12
//                      pixels each way. 0.1 a hint, 0.3 clearly split, 1 a broken signal.
precision mediump float;

uniform float u_fft_bass;
uniform float u_fft_treble;
uniform sampler2D u_f1;
uniform sampler2D u_t1;
uniform float u_post_whiteout;
uniform float u_post_fft_bass;
uniform float u_post_fft_treble;
uniform float u_post_rbs;
varying vec4 v_pos;

void main() {
  vec2 p = v_pos.xy;
  // The spectrum levels are signed, jump every audio block and have no fixed scale (the
  // bass mostly lies within -3..3, the treble within -0.3..0.3): x^2 / (1 + x^2) turns
  // each into a loudness from 0 to 1 without abs, min or clamp, which cost much here.
  float b2 = u_fft_bass * u_fft_bass;
  float t2 = u_fft_treble * u_fft_treble * 25.0;
  float kick = b2 / (1.0 + b2) * u_post_fft_bass;
  float fringe = t2 / (1.0 + t2) * u_post_fft_treble * 0.006 + u_post_rbs * 0.0125;

  vec2 uv = p * (0.5 - kick * 0.03) + 0.5;
  vec4 a = texture2D(u_f1, vec2(uv.x + fringe, uv.y + fringe * 0.3));
  vec4 b = texture2D(u_f1, vec2(uv.x - fringe, uv.y - fringe * 0.3));
  vec3 col = vec3(a.r, (a.g + b.g) * 0.5, b.b) * (1.0 + kick * 0.25);

  col *= 1.0 - dot(p, p) * 0.16;
  col = mix(col, vec3(1.0), u_post_whiteout);
  // One noise texel per pixel at 960 x 540, found from v_pos (pixel x at (x + 0.5) / 480 - 1)
  // rather than gl_FragCoord, which costs an interpolation of its own: (p + 1) * (480, 270) / 64.
  // At a larger size a texel covers a block of pixels (2 x 2 at 1920 x 1080): the grain keeps
  // its size in the picture.
  vec3 grain = texture2D(u_t1, p * vec2(7.5, 4.21875) + vec2(7.5, 4.21875)).rgb;
  gl_FragColor = vec4(col + grain * 0.06 - 0.03, 1.0);
}
