#include "xdisplay.h"
