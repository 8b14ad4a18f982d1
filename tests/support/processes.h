#pragma once

#include <QByteArray>
#include <QStringList>

// The machine's processes as /proc shows them, for tests that must prove that a program
// left nothing running: its children and theirs all inherit an environment entry the
// test gave the program, and keep it whatever they exec.
class Processes
{
public:
    // "pid: command line" of each running process (not yet reaped ones have no
    // environment left) whose environment holds the entry.
    static QStringList withEnvironment(const QByteArray &entry);
    // Waits up to timeoutMs for withEnvironment(entry) to be empty; whether it is.
    static bool noneLeftWith(const QByteArray &entry, int timeoutMs = 10000);
};
