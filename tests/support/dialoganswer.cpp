#include "dialoganswer.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

std::string describe(QWidget *widget)
{
    return std::string(widget->metaObject()->className()) + " \"" + widget->windowTitle().toStdString() + "\"";
}

// Ends a modal's exec(): a dialog is rejected, since a message box without an escape
// button ignores a close.
void dismiss(QWidget *modal)
{
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else
        modal->close();
}

} // namespace

DialogAnswer::DialogAnswer(Untyped, std::string what, Recognise answer, std::chrono::milliseconds bound)
    : _what(std::move(what))
    , _answer(std::move(answer))
    , _bound(bound)
    , _loopLevel(QThread::currentThread()->loopLevel())
{
    _since.start();
    QObject::connect(&_timer, &QTimer::timeout, [this] { _poll(); });
    _timer.start(10);
}

DialogAnswer::~DialogAnswer()
{
    if (_state == State::Waiting)
        ADD_FAILURE() << _what << " never showed";
}

bool DialogAnswer::wait()
{
    // The poll itself gives up at the bound; the margin only lets it.
    const bool ended =
        QTest::qWaitFor([this] { return _state != State::Waiting; }, int(_bound.count() - _since.elapsed()) + 1000);
    return ended && answered();
}

void DialogAnswer::_poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    // A modal found while the loop level is the caller's own is still inside show().
    const bool loopRuns = modal && QThread::currentThread()->loopLevel() > _loopLevel;
    switch (_state) {
    case State::Waiting:
        if (loopRuns && modal->isVisible()) {
            QPointer<QWidget> dialog = modal;
            // An answer that processes events must not meet this poll again.
            _timer.stop();
            if (_answer(modal)) {
                _state = State::Answered;
                if (dialog && dialog == QApplication::activeModalWidget()) {
                    ADD_FAILURE() << "the answer left " << _what << " open";
                    dismiss(dialog);
                }
                return;
            }
            _timer.start();
        }
        if (_since.elapsed() >= _bound.count()) {
            ADD_FAILURE() << "waited " << _bound.count() << " ms for " << _what << ", which did not show"
                          << (modal ? "; " + describe(modal) + " was up instead" : std::string());
            _state = State::TimedOut;
            if (loopRuns)
                dismiss(modal);
        }
        break;
    case State::Answered:
        break;
    case State::TimedOut:
        // Whatever modal holds the call is closed, for as long as this answer lives.
        if (loopRuns)
            dismiss(modal);
        break;
    }
}
