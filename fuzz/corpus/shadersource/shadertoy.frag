// a Shadertoy pass
#include "common.glsl"
void mainImage(out vec4 o, in vec2 p)
{
	o = vec4(p, 0.0, 1.0);
}
//== common.glsl
float k;
