#pragma once

#include <QObject>

class Main
{
public:
    static int run(int argc, char **argv);
};
