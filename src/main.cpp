#include "main.h"
// placeholder
int Main::run(int, char **) { return 0; }
