#version 100
// Colour of the wire tunnel lines, alpha blended over the sky; everything, including the
// track-driven strength u_tunnel_alpha, is worked out per vertex in "tunnel.vert".
precision mediump float;

varying vec4 v_col;

void main() {
  gl_FragColor = v_col;
}
