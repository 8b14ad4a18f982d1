#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;

// A production's production.ini as the readers of its numbers take it: the tempo's keys
// and the length of a production without music are read by their own subsystems, with
// the same rules. A missing file holds no keys. A value that is not what its key wants
// is an error naming the file and the key, with the text as the file has it.
class SettingsFile
{
public:
    // Throws std::runtime_error naming the file when it exists but cannot be read, holds
    // more than LargestTextFile or is not an INI file.
    explicit SettingsFile(const std::filesystem::path &ini);
    ~SettingsFile();
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

    const std::filesystem::path &file() const { return _file; }

    // The key's value, none when the key is absent. Throws std::runtime_error ("FILE: bpm
    // "fast" is not a positive number") for any other text: zero, negative, not finite,
    // or above largest, where one is given ("... is not a positive number up to 10000").
    std::optional<double> positiveNumber(const char *key, std::optional<double> largest = std::nullopt) const;
    std::optional<int> positiveInteger(const char *key, std::optional<int> largest = std::nullopt) const;
    // The key's texts, written with commas between them, each without the spaces around
    // it and none empty; none when the key is absent.
    std::vector<std::string> list(const char *key) const;

private:
    std::filesystem::path _file;
    std::unique_ptr<QSettings> _settings; // none for a missing file
};
