#include "../outside.glsl"
#include "secret.glsl"
void main(){}
