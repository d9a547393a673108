#version 100
// Light shafts: adds to the sky image (u_f1) the sun light that "sky.frag" left in alpha
// (the sun's halo where clouds leave gaps), smeared out from the sun and cut into spokes,
// fading with the distance from the sun. Four lookups and no loop.
// Track uniform u_sky_sunpos ("sky:sunpos", the same track as "sky.frag"'s): the sun
// centre in screen coordinates, -1..1 across the screen. The treble level brightens the
// shafts a little.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif

uniform float u_fft_treble;
uniform sampler2D u_f1;
uniform vec2 u_sky_sunpos;
varying vec4 v_pos;

void main() {
  vec2 uv = v_pos.xy * 0.5 + 0.5;

  vec2 sunUv = u_sky_sunpos * 0.5 + 0.5;

  vec3 base = texture2D(u_f1, uv).rgb;

  // Light from the sun's halo that passes between clouds, looked up at three points on
  // the way to the sun: a radial smear of the cloud gaps. The taps sit at fixed
  // fractions, so their coordinates stay linear across the screen, which the software
  // renderer samples much faster than per-pixel jittered ones; the light is smooth
  // enough that the three copies blend.
  vec2 way = sunUv - uv;
  vec4 a = texture2D(u_f1, uv + way * 0.3);
  vec4 b = texture2D(u_f1, uv + way * 0.55);
  vec4 c = texture2D(u_f1, uv + way * 0.75);
  vec3 light = a.rgb * a.a * 0.25 + b.rgb * b.a * 0.35 + c.rgb * c.a * 0.4;

  // Sunburst: cos(8 angle) and cos(12 angle) around the sun from powers of the unit
  // direction as a complex number (no atan, which is slow here), multiplied into uneven
  // spokes.
  vec2 toSun = way * vec2(1.7777778, 1.0);
  float dist2 = dot(toSun, toSun);
  vec2 n = toSun * inversesqrt(dist2 + 1e-4);
  vec2 n2 = vec2(n.x * n.x - n.y * n.y, 2.0 * n.x * n.y);
  vec2 n4 = vec2(n2.x * n2.x - n2.y * n2.y, 2.0 * n2.x * n2.y);
  vec2 n8 = vec2(n4.x * n4.x - n4.y * n4.y, 2.0 * n4.x * n4.y);
  float n12 = n8.x * n4.x - n8.y * n4.y;
  float spokes = (0.6 + 0.4 * n8.x) * (0.55 + 0.45 * n12);
  // Treble loudness 0..1 as x^2 / (1 + x^2), scaled up first: the treble level is small.
  float t2 = u_fft_treble * u_fft_treble * 25.0;
  float strength = (1.0 + t2 / (1.0 + t2) * 0.4) / (1.0 + dist2 * 3.0);
  vec3 shafts = light * (0.5 + spokes) * strength;
  gl_FragColor = vec4(base + shafts, 1.0);
}
