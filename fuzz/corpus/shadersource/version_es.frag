
#version 300 es
precision highp float;
void mainImage(out vec4 o, vec2 p){o=vec4(1);}
