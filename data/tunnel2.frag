#version 100
// Panels of the solid tunnel: dark plates with glowing seams between them and bright
// rings that travel towards the viewer. Writes the glow strength into alpha, which
// "gaussxy.frag" and "tunnelpost.frag" turn into bloom. Fades to black in the distance.
// Line profiles are powers of the distance to the panel edge: multiplications only,
// no step, min, max or clamp, which the software renderer makes expensive.
precision mediump float;

varying vec2 v_panel;
varying vec3 v_ring;
varying vec3 v_plate;
varying float v_fog;

void main() {
  // -1 on one edge of a panel, 0 in its middle, 1 on the other edge, around and along;
  // the even powers below need no abs. Around, the vertex shader already gives 0..1.
  vec2 f = vec2(v_panel.x, fract(v_panel.y)) * 2.0 - 1.0;
  vec2 f2 = f * f;
  vec2 f4 = f2 * f2;
  vec2 f8 = f4 * f4;
  float seam = f8.x * f8.x;
  float ring = f8.y * f4.y;
  vec3 col = v_plate * (0.6 + f2.y) + vec3(0.1, 0.75, 1.0) * seam + v_ring * ring;
  // The glow is wider than the lines, so the bloom's few taps blend into one halo.
  gl_FragColor = vec4(col * v_fog, (f8.x * 0.5 + f8.y) * v_fog);
}
