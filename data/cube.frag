#version 100
// Metacube surface: lit faces with rounded, glowing edges. Colour runs from violet on the
// ball's surface to hot orange in its core. Alpha carries the glow for the bloom.
// Multiplications and one abs only: the software renderer pays dearly for min, max,
// clamp and step, and a full ball of cubes is drawn back to front, several layers deep.
precision mediump float;

varying vec3 v_obj;
varying vec3 v_light;
varying float v_core;

void main() {
  // Raising the object-space position to high even powers leaves about 1 in the
  // component of the face and close to 0 in the others, except near an edge: the sum
  // over the axes minus 1 is 0 in the middle of a face and rises to 1 on its edges.
  vec3 o2 = v_obj * v_obj;
  vec3 o4 = o2 * o2;
  vec3 o8 = o4 * o4;
  vec3 o16 = o8 * o8;
  float edge = dot(o16, vec3(1.0)) - 1.0;
  // The odd power is a normal with bevelled edges, already in the cube's own axes.
  float diffuse = dot(v_obj * o8, v_light);
  diffuse = 0.5 * (diffuse + abs(diffuse));

  vec3 base = mix(vec3(0.55, 0.12, 0.75), vec3(1.0, 0.5, 0.12), v_core);
  vec3 col = base * (0.22 + diffuse * 0.8) + mix(vec3(1.0, 0.45, 1.0), vec3(1.0, 0.9, 0.6), v_core) * edge;
  // The glow is wider than the drawn edge, so the bloom's few taps blend into one halo.
  gl_FragColor = vec4(col, dot(o8, vec3(0.8)) - 0.8 + v_core * 0.25);
}
