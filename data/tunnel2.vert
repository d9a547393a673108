#version 100
// Solid tunnel of the tunnel scene. The 23-segment mesh (rings of radius 1, z from 10 to
// 20.6) is stretched into a tube of radius 6 that reaches from the camera 42 units ahead,
// around the grid of cubes, and bends gently; its far rings come first in the mesh, so
// drawing without depth test paints far to near.
// The fragment shader draws panels: the mesh's own segments around (23 per ring; the
// tube spins and twists) and rings of light along it that scroll towards the viewer.
// Uniforms: u_projection (the demo's perspective), u_time (s), u_fft_bass and u_fft_treble
// (spectrum levels, any scale: bass makes the light rings flare, treble flickers the
// panels).
attribute vec3 a_pos;
uniform mat4 u_projection;
uniform float u_time;
uniform float u_fft_bass;
uniform float u_fft_treble;
varying vec2 v_panel;
varying vec3 v_ring;
varying vec3 v_plate;
varying float v_fog;

const float RADIUS = 6.0;
const float STRETCH = 4.0;

void main() {
  float z = (a_pos.z - 20.6) * STRETCH;
  // The tube spins slowly and twists along its length.
  float turn = u_time * 0.16 + z * 0.022;
  float ct = cos(turn);
  float st = sin(turn);
  vec2 xy = mat2(ct, st, -st, ct) * a_pos.xy * RADIUS;
  xy += vec2(sin(u_time * 0.21), cos(u_time * 0.17)) * (z * z * 0.002);
  gl_Position = u_projection * vec4(xy, z, 1.0);

  // Panel seams lie on the mesh's own segment edges: every other vertex around a ring
  // gets 1, the others 0, so the interpolated value runs 0..1 or 1..0 across each panel
  // without a fract per pixel. The segment number comes from the angle, 0 to 2 pi; the
  // last vertex of a ring is the summed angle just short of 2 pi, whose sine is slightly
  // negative: taking the sign of y rather than a comparison of the angle keeps that
  // vertex at 2 pi, segment 23.
  float angle = atan(a_pos.y, a_pos.x);
  if (a_pos.y < 0.0) {
    angle += 6.2831853;
  }
  float segment = floor(angle * (23.0 / 6.2831853) + 0.5);
  // y: distance along the tube in light-ring spacings, scrolling towards the viewer.
  v_panel = vec2(segment - 2.0 * floor(segment * 0.5), z * 0.25 - u_time * 2.0);
  // A wave of brightness runs along the light rings, one crest every fourth ring, moving
  // with them; it is smooth, so working it out per vertex and interpolating is enough.
  // The bass makes the crests flare.
  float wave = 0.5 + 0.5 * cos(v_panel.y * 1.5707963);
  wave *= wave;
  // Spectrum levels as loudness 0..1: x^2 / (1 + x^2), the treble scaled up first since
  // it runs about ten times smaller than the bass.
  float b2 = u_fft_bass * u_fft_bass;
  float t2 = u_fft_treble * u_fft_treble * 25.0;
  v_ring = vec3(1.0, 0.25, 0.8) * (0.3 + wave * (1.2 + b2 / (1.0 + b2) * 2.0));
  v_plate = vec3(0.06, 0.07, 0.14) * (1.0 + t2 / (1.0 + t2) * 0.8);
  float fog = clamp(1.0 + z / 42.4, 0.0, 1.0);
  v_fog = fog * fog;
}
