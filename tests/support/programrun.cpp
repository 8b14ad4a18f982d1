#include "programrun.h"
