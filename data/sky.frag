#version 100
// Sunset sky over a dark sea: vertical gradient, sun with halo, perspective cloud layer
// from the CPU turbulence texture, and the sky mirrored in the sea with a glitter path.
// Writes the light that feeds the shafts of "rays.frag" into alpha (sun halo seen through
// cloud gaps, 0 below the horizon).
//
// Track uniforms (all read 0 while their tracks are empty):
//   u_sky_sunpos  vec2  sun centre in screen coordinates, x and y from -1 to 1 across the
//                       screen like v_pos; (0, 0) is the screen centre, the vanishing point
//                       of the tunnel. The horizon is the line y = -0.2. Off-screen
//                       positions (up to 4 away) still
//                       light the sky and the clouds.
//   u_sky_lcolor  vec3  sky colour at the horizon, 0..1 per channel (tints the sun halo and
//                       the sea too). Example sunset: (1.0, 0.45, 0.2).
//   u_sky_hcolor  vec3  sky colour at the top of the screen, 0..1. Example: (0.1, 0.12, 0.35).
//                       The two sky colours also colour the sun: warm over a golden or red
//                       horizon, white under a blue day sky, a pale cool moon with weaker
//                       shafts under a dark blue night sky; the horizon colour also sets how
//                       brightly the sea glitters.
//   u_sky_hccol   vec3  colour of clouds high in the sky (top of the screen), 0..1.
//                       Example: (0.55, 0.35, 0.5).
//   u_sky_lccol   vec3  colour of clouds near the horizon, 0..1. Example: (0.35, 0.15, 0.2).
//   All four colours at 0 give a black sky, black clouds and a still sea; only the sun stays
//   visible, a dim grey one.
// Cloud texture u_t1: below 0.3 clear sky, above 0.7 thick cloud. It is turbulence times
// "sky:mult" / 255: with "sky:gain" 0.5, a "sky:mult" of 200..300 gives broken clouds,
// 400 and more an overcast sky, 0 no clouds at all.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif

uniform float u_time;
uniform sampler2D u_t1;
uniform vec2 u_sky_sunpos;
uniform vec3 u_sky_lcolor;
uniform vec3 u_sky_hcolor;
uniform vec3 u_sky_hccol;
uniform vec3 u_sky_lccol;
varying vec4 v_pos;

// Every operation here runs for half a million pixels in a software renderer: constants
// are folded by hand and the sea reuses the sky's terms rather than branching.
const float HORIZON = -0.2;
const float ASPECT = 1.7777778;  // every picture size is 16:9 (960 x 540 on screen)
// The sun's colour is SUN_BASE + lcolor * SUN_LOW + hcolor * SUN_HIGH, fitted so that the
// golden hour (horizon (1, 0.6, 0.3), top (0.2, 0.25, 0.5)) gives (1, 0.82, 0.55), the blue
// night (0.1, 0.14, 0.32) over (0.01, 0.015, 0.07) a moon of (0.5, 0.55, 0.68) and the day
// (0.85, 0.82, 0.7) over (0.25, 0.5, 0.9) a white (0.95, 0.93, 0.85).
const vec3 SUN_BASE = vec3(0.45, 0.46, 0.38);
const vec3 SUN_LOW = vec3(0.47, 0.66, 1.0);
const vec3 SUN_HIGH = vec3(0.41, -0.14, -0.26);

// clamp(x, 0, 1) from two abs: min, max and clamp are several times dearer here.
float sat(float x) {
  return 0.5 * (abs(x) - abs(x - 1.0) + 1.0);
}

void main() {
  vec2 p = v_pos.xy;
  float above = step(HORIZON, p.y);
  // Height over the horizon. The sea mirrors the sky, so both use its absolute value:
  // one sun distance and one cloud lookup serve both halves.
  float h = abs(p.y - HORIZON);
  float g = sqrt(h * 0.85);  // reaches 1.02 at the top of the screen
  vec3 sky = mix(u_sky_lcolor, u_sky_hcolor, g);
  vec3 sun = SUN_BASE + u_sky_lcolor * SUN_LOW + u_sky_hcolor * SUN_HIGH;
  // The red of the horizon sets how strongly the sun lights the sea and the shafts: fully
  // at sunset and by day, a tenth at night, not at all once the colours have faded out.
  float shine = u_sky_lcolor.r;

  // The sea's ripples stretch the sun's reflection to twice its height.
  vec2 ds = (vec2(p.x, HORIZON + h) - u_sky_sunpos) * vec2(ASPECT, 0.5 + 0.5 * above);
  float d = length(ds);
  // A rational falloff close to exp(-3.5 d) near the sun, with a longer tail; an exp
  // costs more than the division.
  float halo = 1.0 / (1.0 + d * (3.0 + d * 12.0));
  // A sharp disc in the sky; in the sea, where ripples would break the mirrored disc up, a
  // soft glow of 0.6 at most that fades out over about twice the disc's width (and,
  // stretched, three and a half times its height).
  float disc = sat(0.6 + 4.5 * above - d * (4.0 + 56.0 * above));

  // Cloud layer seen in perspective: far and flat at the horizon, near and large above.
  // The texture does not tile, so x is mirrored at its edges instead of wrapped; the
  // half-texel inset keeps linear filtering from blending in the opposite edge.
  float depth = 1.0 / (h + 0.5);
  // Vertically part perspective, part linear, so that the clouds overhead keep detail.
  vec2 cuv = vec2(0.5 + p.x * (ASPECT * 0.47) * depth, depth * 0.3 + 0.35 - h * 0.35);
  cuv.x = 0.0052 + 0.9896 * (1.0 - abs(1.0 - fract(cuv.x * 0.5) * 2.0));
  float c = texture2D(u_t1, cuv).r;
  // Thick above about 0.7, clear below 0.3; thinned into the haze over the horizon.
  float haze = sat(h * 6.0);
  float dens = sat(c * 2.5 - 0.75) * haze;

  // Thin cloud near the sun glows (silver lining), thick cloud hides the sun's disc: the
  // sky's sun light is halo * 0.9 + disc, the cloud's halo * 2, blended by the density.
  // The sun's light is summed as one factor so that its colour is applied once.
  vec3 col = mix(sky, mix(u_sky_lccol, u_sky_hccol, g), dens);
  float lit = halo * 0.9 + disc + dens * (halo * 1.1 - disc);

  // Sea: darker, tinted mirror of the sky with a glittering path below the sun; the
  // glitter is the cloud texture again, tiled small, mirrored at its edges and squashed
  // into waves; it thins out towards the viewer, where the tiling would show.
  // path = 1 / (1 + 30 dx^2 / near) with one division instead of two.
  float near = 0.02 + h * h;
  float path = near / (near + ds.x * ds.x * 30.0);
  vec2 wuv = vec2(p.x * (ASPECT * 2.5) * depth + u_time * 0.03, depth * 6.0 - u_time * 0.15);
  wuv = vec2(0.0052, 0.0093) + vec2(0.9896, 0.9815) * (1.0 - abs(1.0 - fract(wuv * 0.5) * 2.0));
  float wave = texture2D(u_t1, wuv).r;
  float sparkle = wave * 4.0 - 1.6;
  float below = 1.0 - above;
  sparkle = (sparkle + abs(sparkle)) * path * (0.3 + halo) * (1.0 - h * 0.8) * below
      * (shine * step(HORIZON, u_sky_sunpos.y));
  // mix(sea, sky, above) with the sea's terms already weighted by below.
  float mirror = 0.4 + 0.6 * above;
  col = col * mirror + u_sky_hcolor * (0.08 * below) + sun * (lit * mirror + sparkle);

  // Light for the shafts: the sun's halo where no cloud covers it, fading out towards the
  // horizon rather than stopping there, since the rays pass smears it into copies. Weaker
  // for the moon, as the sea's glitter.
  float light = halo * halo * (1.0 - dens) * above * haze * (0.3 + 0.7 * shine);
  gl_FragColor = vec4(col, light);
}
