#version 100
// Colour of the wire tunnel lines; alpha blended over the sky.
// Track uniform u_tunnel_alpha ("sky:tunnel.a"): 0 hidden (not drawn at all up to 0.01),
// 1 full strength; values above 1 saturate the near lines.
precision mediump float;

uniform float u_tunnel_alpha;
varying vec4 v_col;

void main() {
  gl_FragColor = vec4(v_col.rgb, clamp(v_col.a * u_tunnel_alpha, 0.0, 1.0));
}
