#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <memory>

class ExportProgress;
class VideoPlayer;

// An export started from the launcher, beside its player: it shows the progress window
// and keeps it in step. The window counts the frames the player has written, from a
// clock that starts with the first frame, and its Cancel ends the export early, as
// Escape in the preview does, leaving a valid file of the frames so far. The player
// belongs to the caller and may go first.
class ExportSession : public QObject
{
    Q_OBJECT

public:
    // Shows the progress window for the player's output file.
    explicit ExportSession(VideoPlayer &player, QObject *parent = nullptr);
    ~ExportSession() override;

    void hide();

    ExportProgress *progressWindow() const { return _progress.get(); }

private:
    QPointer<VideoPlayer> _player;
    std::unique_ptr<ExportProgress> _progress;
    QElapsedTimer _clock;
};
