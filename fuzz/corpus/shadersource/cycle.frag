#include "a.glsl"
void main(){}
//== a.glsl
#include "b.glsl"
//== b.glsl
  #  include "a.glsl"
