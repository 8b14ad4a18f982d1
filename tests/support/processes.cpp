/*
 * Finds processes by an entry of their environment, read from /proc, and polls until none has it.
 * Every poll lists /proc afresh, so a child started during the wait is seen too.
 */
#include "processes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

QStringList Processes::withEnvironment(const QByteArray &entry)
{
    QStringList found;
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Processes are the folders with numeric names; others, such as "sys", convert to 0.
        if (pid.toInt() <= 0)
            continue;
        std::ifstream file("/proc/" + pid.toStdString() + "/environ", std::ios::binary);
        const std::string environment{std::istreambuf_iterator<char>(file), {}};
        // The entries are separated by NUL bytes and compared whole, so "A=1" does not match
        // "A=10".
        if (QByteArray::fromStdString(environment).split('\0').contains(entry)) {
            std::ifstream command("/proc/" + pid.toStdString() + "/cmdline", std::ios::binary);
            std::string line{std::istreambuf_iterator<char>(command), {}};
            std::replace(line.begin(), line.end(), '\0', ' ');
            found << pid + ": " + QString::fromStdString(line);
        }
    }
    return found;
}

bool Processes::noneLeftWith(const QByteArray &entry, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!withEnvironment(entry).isEmpty() && !deadline.hasExpired())
        QThread::msleep(50);
    return withEnvironment(entry).isEmpty();
}
