#version 330
#include "lib/noise.glsl"
out vec4 c;
void main(){c=vec4(noise());}
//== lib/noise.glsl
// noise
#include "common.glsl"
float noise(){return k;}
//== lib/common.glsl
const float k = 1.0; /* block
comment */
