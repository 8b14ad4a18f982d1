#include "app/version.h"

#include "common/resourcedirectory.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <git2.h>

#include <iostream>
#include <stdexcept>
#include <string>

namespace {

// A version text is one short line; a file longer than this is not one we wrote.
constexpr qint64 MaximumVersionFileSize = 1024;

std::string lastGitError()
{
    const git_error *error = git_error_last();
    return error && error->message ? error->message : "unknown libgit2 error";
}

struct DescribeResultDeleter
{
    void operator()(git_describe_result *result) const { git_describe_result_free(result); }
};

struct BufferDisposer
{
    void operator()(git_buf *buffer) const { git_buf_dispose(buffer); }
};

// The text the packaging step writes is the description and one line break.
std::optional<QString> parseVersionFile(const QByteArray &content)
{
    QByteArray line = content;
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.isEmpty())
        return std::nullopt;
    for (const char byte : line) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 || code == 0x7f)
            return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(line);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

Version::Library::Library() { git_libgit2_init(); }

Version::Library::~Library() { git_libgit2_shutdown(); }

void Version::RepositoryDeleter::operator()(git_repository *repository) const { git_repository_free(repository); }

Version::Version()
{
    _findRepositoryPath();
    if (_repositoryPath) {
        git_repository *repository = nullptr;
        // A ".git" that libgit2 cannot open (a stray file, a broken link) leaves the
        // version to the other sources; the program must still start.
        if (git_repository_open(&repository, _repositoryPath->c_str()) == 0)
            _repository.reset(repository);
        else
            std::cerr << "morvelin: " << _repositoryPath->string() << ": cannot open the repository: " << lastGitError() << '\n';
    }
    _findVersionModule();
}

Version::~Version() = default;

void Version::_findRepositoryPath()
{
    std::error_code error;
    // The build tree's resource folder is a link into the source tree: follow it, so
    // the walk climbs the checkout the files really live in.
    std::filesystem::path directory = std::filesystem::absolute(ResourceDirectory::path(), error);
    if (error)
        return;
    const auto resolved = std::filesystem::weakly_canonical(directory, error);
    if (!error)
        directory = resolved;
    for (; directory != directory.root_path() && !directory.empty(); directory = directory.parent_path()) {
        const auto candidate = directory / GitRepositorySuffix;
        if (std::filesystem::exists(std::filesystem::symlink_status(candidate, error))) {
            _repositoryPath = candidate;
            return;
        }
    }
}

void Version::_findVersionModule()
{
    QFile file(QString::fromStdString(ResourceDirectory::file(VersionModuleName).string()));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = file.read(MaximumVersionFileSize + 1);
    if (content.size() > MaximumVersionFileSize || file.error() != QFileDevice::NoError)
        return;
    _versionModule = parseVersionFile(content);
}

QString Version::describe() const
{
    if (_repository) {
        git_describe_options options = GIT_DESCRIBE_OPTIONS_INIT;
        options.describe_strategy = GIT_DESCRIBE_TAGS;
        options.show_commit_oid_as_fallback = 1;
        git_describe_format_options format = GIT_DESCRIBE_FORMAT_OPTIONS_INIT;
        format.dirty_suffix = DirtySuffix;

        git_describe_result *raw = nullptr;
        if (git_describe_workdir(&raw, _repository.get(), &options) == 0) {
            const std::unique_ptr<git_describe_result, DescribeResultDeleter> result(raw);
            git_buf text = GIT_BUF_INIT;
            const std::unique_ptr<git_buf, BufferDisposer> owner(&text);
            if (git_describe_format(&text, result.get(), &format) == 0)
                return QString::fromUtf8(text.ptr, static_cast<qsizetype>(text.size));
        }
        // A repository without a commit has nothing to describe; the version must
        // not stop start-up or the About box, so the other sources answer.
        std::cerr << "morvelin: " << _repositoryPath->string() << ": cannot describe the repository: " << lastGitError() << '\n';
    }
    if (_versionModule)
        return *_versionModule;
    return QString::fromLatin1(NoVCSDescription);
}

void Version::generateVersionModule(const std::filesystem::path &path) const
{
    const auto target = path / VersionModuleName;
    QSaveFile file(QString::fromStdString(target.string()));
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(target.string() + ": cannot write the version file: " +
                                 file.errorString().toStdString());
    file.write(describe().toUtf8() + '\n');
    if (!file.commit())
        throw std::runtime_error(target.string() + ": cannot write the version file: " +
                                 file.errorString().toStdString());
}
