#version 100
// One metacube of the tunnel scene. The cube mesh (-1..1) is shrunk to the cell's size,
// placed at its grid cell by u_translation, and then the whole grid is turned by
// u_rotation about its own centre (0.2, 0.2, -13.75), so the ball of cubes spins in place
// in front of the camera instead of swinging around the viewer.
// u_df (at most 0; the field value of the cell, more negative = deeper inside the ball)
// sets the size: cubes on the ball's surface are small, cubes 0.7 or more inside are full
// size, so the ball grows and shrinks smoothly. Full size leaves gaps between the cubes
// (half-size 0.5 on a grid of 1.3 by 1.5) through which the glowing core shows, and keeps
// the pixels drawn down: the cubes come back to front, several layers deep.
attribute vec3 a_pos;
uniform mat4 u_projection;
uniform mat4 u_rotation;
uniform mat4 u_translation;
uniform float u_df;
varying vec3 v_obj;
varying vec3 v_light;
varying float v_core;

const vec3 CENTRE = vec3(0.2, 0.2, -13.75);
const vec3 LIGHT = vec3(0.39, 0.59, 0.71);  // towards the upper right, in front

void main() {
  float depth = clamp(-u_df, 0.0, 2.0);
  float size = 0.5 * clamp(0.3 + depth, 0.3, 1.0);
  vec4 world = u_translation * vec4(a_pos * size, 1.0);
  world.xyz = (u_rotation * vec4(world.xyz - CENTRE, 0.0)).xyz + CENTRE;
  gl_Position = u_projection * world;
  v_obj = a_pos;
  // Facing of each of the cube's axes towards the light; the fragment shader picks the
  // one of its face.
  v_light = vec3(dot(u_rotation[0].xyz, LIGHT), dot(u_rotation[1].xyz, LIGHT), dot(u_rotation[2].xyz, LIGHT));
  v_core = depth * 0.5;
}
