#pragma once

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

struct git_repository;

// The one text that names the build: git's describe of the source checkout the
// resource directory lies in, else the text the packaging step froze into
// "generated_version", else "novcs". Made anew for every use; it caches nothing.
class Version
{
public:
    static constexpr const char *GitRepositorySuffix = ".git";
    static constexpr const char *NoVCSDescription = "novcs";
    static constexpr const char *DirtySuffix = "-dirty";
    static constexpr const char *VersionModuleName = "generated_version";

    Version();
    ~Version();
    Version(const Version &) = delete;
    Version &operator=(const Version &) = delete;

    std::optional<std::filesystem::path> repositoryPath() const { return _repositoryPath; }
    bool hasRepository() const { return _repositoryPath.has_value(); }
    std::optional<QString> versionModule() const { return _versionModule; }
    bool hasVersionModule() const { return _versionModule.has_value(); }

    QString describe() const;
    // For the packaging step: freezes describe() into "generated_version" in the folder path.
    void generateVersionModule(const std::filesystem::path &path) const;

private:
    void _findRepositoryPath();
    void _findVersionModule();

    // libgit2 keeps a count of its users; holding one for the object's life keeps the
    // library up for as long as the repository handle below needs it.
    struct Library
    {
        Library();
        ~Library();
        Library(const Library &) = delete;
        Library &operator=(const Library &) = delete;
    };

    Library _library;
    std::optional<std::filesystem::path> _repositoryPath;
    struct RepositoryDeleter { void operator()(git_repository *repository) const; };
    std::unique_ptr<git_repository, RepositoryDeleter> _repository;
    std::optional<QString> _versionModule;
};
