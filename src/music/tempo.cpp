#include "music/tempo.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <stdexcept>

namespace {

// The text of a setting as written. QSettings turns a value with commas into a list,
// which is never a number but is shown as the file has it.
QString settingText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

[[noreturn]] void badValue(const std::filesystem::path &ini, const char *key, const QString &text, const char *wanted)
{
    throw std::runtime_error(ini.string() + ": " + key + " \"" + text.toStdString() + "\" is not " + wanted);
}

} // namespace

Tempo Tempo::read(const std::filesystem::path &ini)
{
    Tempo tempo;
    if (!std::filesystem::exists(ini))
        return tempo;
    QSettings settings(QString::fromStdString(ini.string()), QSettings::IniFormat);
    if (settings.status() == QSettings::AccessError)
        throw std::runtime_error(ini.string() + ": cannot read the file");
    if (settings.status() == QSettings::FormatError)
        throw std::runtime_error(ini.string() + ": not a valid INI file");

    if (settings.contains("bpm")) {
        const QString text = settingText(settings.value("bpm"));
        bool ok = false;
        const double bpm = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(bpm) || bpm <= 0.0)
            badValue(ini, "bpm", text, "a positive number");
        tempo.beatsPerMinute = bpm;
    }
    if (settings.contains("rows_per_beat")) {
        const QString text = settingText(settings.value("rows_per_beat"));
        bool ok = false;
        const int rows = text.trimmed().toInt(&ok);
        if (!ok || rows <= 0)
            badValue(ini, "rows_per_beat", text, "a positive integer");
        tempo.rowsPerBeat = rows;
    }
    return tempo;
}
