#version 100
// Neon wire tunnel of the sky scene: the viewer flies down the 12-segment tunnel mesh
// (rings of radius 1, z from -10 to 20) drawn as blended lines over the sky.
// The mesh is stretched along z, shifted so its near end sits at the camera and scrolled
// by the fractional part of the distance flown, so one ring spacing of movement repeats
// seamlessly; the tunnel rolls slowly and its far end swings from side to side.
// Uniforms: u_projection (the demo's perspective), u_time (s), u_fft_bass and u_fft_treble
// (spectrum levels, any scale: bass widens the rings, treble brightens them).
// Track uniform u_tunnel_alpha ("sky:tunnel.a"): 0 hidden (the tunnel is not drawn at
// all up to 0.01), 1 full strength; larger values make the far rings solid too.
attribute vec3 a_pos;
uniform mat4 u_projection;
uniform float u_time;
uniform float u_fft_bass;
uniform float u_fft_treble;
uniform float u_tunnel_alpha;
varying vec4 v_col;

const float SPEED = 3.0;    // rings per second
const float SPACING = 1.7; // ring spacing in front of the camera; the mesh's is 1

void main() {
  float flown = u_time * SPEED;
  float z = (a_pos.z - 20.0 + fract(flown)) * SPACING;
  float roll = u_time * 0.25 + z * 0.012;
  float cr = cos(roll);
  float sr = sin(roll);
  // Spectrum levels as loudness 0..1: x^2 / (1 + x^2), the treble scaled up first since
  // it runs about ten times smaller than the bass.
  float b2 = u_fft_bass * u_fft_bass;
  float t2 = u_fft_treble * u_fft_treble * 25.0;
  float r = 1.0 + b2 / (1.0 + b2) * 0.12;
  vec2 xy = mat2(cr, sr, -sr, cr) * a_pos.xy * r;
  xy += vec2(sin(u_time * 0.31), cos(u_time * 0.23) * 0.6) * (z * z * 0.0015);
  gl_Position = u_projection * vec4(xy, z, 1.0);

  // Colour stays with its ring as the rings pass: the ring number in the world is the
  // mesh ring minus the whole rings flown. Neon cyan to magenta along the tunnel.
  float ring = a_pos.z - floor(flown);
  float swing = 0.5 + 0.5 * cos(ring * 0.39 + u_time * 0.7);
  vec3 col = mix(vec3(0.15, 0.85, 1.0), vec3(1.0, 0.2, 0.85), swing);
  col *= 1.0 + t2 / (1.0 + t2) * 0.6;
  // Fade in from the far end, where the rings crowd together, and out right in front of
  // the camera.
  float far = clamp((z + 40.0) * 0.035, 0.0, 1.0);
  float fade = far * far * far * clamp(-z * 0.8, 0.0, 1.0);
  v_col = vec4(col, clamp(fade * u_tunnel_alpha, 0.0, 1.0));
}
