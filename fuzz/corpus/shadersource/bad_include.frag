#include <stdio.h>
#include ""
#include "missing.glsl"
