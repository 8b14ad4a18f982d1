/*
 * Hands the whole process to Main::run, whose return value becomes its exit status.
 */
#include "app/main.h"

int main(int argc, char **argv)
{
    return Main::run(argc, argv);
}
