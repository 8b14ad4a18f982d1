/*
 * Opens an INI file through QSettings and gives out its values checked. The constructor settles
 * whether the file can be used. The number getters then look their key up, turn the value back
 * into text with settingText() and parse that text themselves, so that badValue() can quote a
 * refused value as written. With no file _settings stays null, and the getters test it before they
 * ask for a key.
 */
#include "common/settingsfile.h"

#include "common/textfile.h"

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

[[noreturn]] void badValue(const std::filesystem::path &ini, const char *key, const QString &text,
                           const std::string &wanted)
{
    throw std::runtime_error(ini.string() + ": " + key + " \"" + text.toStdString() + "\" is not " + wanted);
}

// "a positive number", and " up to LARGEST" when there is a bound.
template <typename Number>
std::string wanted(const char *what, std::optional<Number> largest)
{
    return std::string(what) + (largest ? " up to " + QString::number(*largest).toStdString() : std::string());
}

} // namespace

SettingsFile::SettingsFile(const std::filesystem::path &ini) : _file(ini)
{
    if (!std::filesystem::exists(ini))
        return;
    // QSettings reads the file by itself, so the bound has to be checked before it is made.
    requireTextFileSize(ini);
    _settings = std::make_unique<QSettings>(QString::fromStdString(ini.string()), QSettings::IniFormat);
    if (_settings->status() == QSettings::AccessError)
        throw std::runtime_error(ini.string() + ": cannot read the file");
    if (_settings->status() == QSettings::FormatError)
        throw std::runtime_error(ini.string() + ": not a valid INI file");
}

// Defined here, where QSettings is a complete type, as the unique_ptr needs to delete it.
SettingsFile::~SettingsFile() = default;

std::optional<double> SettingsFile::positiveNumber(const char *key, std::optional<double> largest) const
{
    if (!_settings || !_settings->contains(key))
        return std::nullopt;
    const QString text = settingText(_settings->value(key));
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0.0 || (largest && value > *largest))
        badValue(_file, key, text, wanted("a positive number", largest));
    return value;
}

std::optional<int> SettingsFile::positiveInteger(const char *key, std::optional<int> largest) const
{
    if (!_settings || !_settings->contains(key))
        return std::nullopt;
    const QString text = settingText(_settings->value(key));
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value <= 0 || (largest && value > *largest))
        badValue(_file, key, text, wanted("a positive integer", largest));
    return value;
}

std::vector<std::string> SettingsFile::list(const char *key) const
{
    std::vector<std::string> texts;
    if (!_settings || !_settings->contains(key))
        return texts;
    // "a, ,b" gives "a" and "b": settingText() joins what QSettings split, and blank items fall
    // out here.
    for (const QString &text : settingText(_settings->value(key)).split(QLatin1Char(','))) {
        const QString item = text.trimmed();
        if (!item.isEmpty())
            texts.push_back(item.toStdString());
    }
    return texts;
}
