/*
 * Joins a render loop to a watcher of the shader's files: the loop's signals are passed on as the
 * player's own, and the setters and getters go straight to the loop. A settled save asks the loop
 * to reload, and the files a load reports become the new watch list.
 */
#include "debug/debugplayer.h"

#include "debug/debugloop.h"
#include "debug/filewatcher.h"
#include "sync/syncstore.h"

DebugPlayer::DebugPlayer(Showing showing, QObject *parent)
    : Renderer(std::make_unique<DebugLoop>(), std::move(showing), parent)
    , _watcher(std::make_unique<FileWatcher>(shaderPath()))
{
    DebugLoop &loop = _loop();
    // The parameter was moved into Renderer above, so the scale comes from the base's showing; the
    // bare name would mean the moved-from one.
    loop.setRenderScale(this->showing().renderScale);
    connect(&loop, &DebugLoop::loadStarted, this, &DebugPlayer::loadStarted);
    connect(&loop, &DebugLoop::loadFailed, this, &DebugPlayer::loadFailed);
    connect(&loop, &DebugLoop::frameRendered, this, &DebugPlayer::frameRendered);
    connect(&loop, &DebugLoop::frameMeasured, this, &DebugPlayer::frameMeasured);
    connect(&loop, &DebugLoop::shaderChanged, this, &DebugPlayer::shaderChanged);
    connect(&loop, &DebugLoop::shaderFilesRead, this, &DebugPlayer::shaderFilesRead);
    connect(&loop, &DebugLoop::quitAsked, this, &DebugPlayer::quitAsked);

    connect(_watcher.get(), &FileWatcher::settled, this, &DebugPlayer::reloadFromDisk);
    // Told by the render thread after each load; the watcher lives here, on the main thread.
    connect(this, &DebugPlayer::shaderFilesRead, _watcher.get(), [this](const QStringList &files) {
        // The shader itself goes in first, so it stays watched even when files is empty.
        std::vector<std::filesystem::path> paths{shaderPath()};
        for (const QString &file : files)
            paths.emplace_back(file.toStdString());
        _watcher->setFiles(paths);
    });
}

// Defined here because deleting the watcher needs FileWatcher's complete type, which the header
// only declares.
DebugPlayer::~DebugPlayer() = default;

// The unchecked cast holds because the constructor hands Renderer a DebugLoop.
DebugLoop &DebugPlayer::_loop() const
{
    return static_cast<DebugLoop &>(loop());
}

void DebugPlayer::reloadFromDisk()
{
    _loop().reloadFromDisk();
}

Tempo DebugPlayer::tempo() const
{
    return sync() ? sync()->tempo() : Tempo();
}

void DebugPlayer::setSyncError(const std::optional<std::string> &message)
{
    _loop().setSyncError(message);
}

std::optional<std::string> DebugPlayer::syncError() const
{
    return _loop().syncError();
}

void DebugPlayer::setAskBeforeQuit(bool ask)
{
    _loop().setAskBeforeQuit(ask);
}

void DebugPlayer::setRenderScale(int scale)
{
    _loop().setRenderScale(scale);
}

int DebugPlayer::renderScale() const
{
    return _loop().renderScale();
}
