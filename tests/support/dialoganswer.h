#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

class QWidget;

// Answers the next modal dialog of one class, for a test whose call opens it and blocks in
// the dialog's exec(). A dialog accepted before exec() has entered its event loop leaves
// that loop waiting for ever (a file dialog processes events while it shows, so a poll can
// find it visible that early); the answer is therefore given only while the dialog is the
// active modal widget and the main thread runs an event loop deeper than the one it ran
// when the answer was made. The only loop entered between the dialog's show() and its end
// is its own exec(). The wait is bounded: past the bound the test fails naming what it
// waited for, and any modal left running its loop is closed, so the test goes on.
//
//     const DialogAnswer answer("the save dialog", [&](QFileDialog *dialog) { dialog->reject(); });
//     selector.changeOutput();
//     EXPECT_TRUE(answer.answered());
class DialogAnswer
{
public:
    static constexpr std::chrono::milliseconds DefaultBound{20000};

    // answer takes a pointer to the dialog's class (QFileDialog *, QMessageBox *); a modal
    // widget of another class is not it. what names the dialog in a failure.
    template <class Answer>
    DialogAnswer(std::string what, Answer answer, std::chrono::milliseconds bound = DefaultBound)
        : DialogAnswer(Untyped{}, std::move(what), typed(std::function(std::move(answer))), bound)
    {
    }
    // Fails the test if the dialog never showed.
    ~DialogAnswer();
    DialogAnswer(const DialogAnswer &) = delete;
    DialogAnswer &operator=(const DialogAnswer &) = delete;

    bool answered() const { return _state == State::Answered; }
    // For a dialog that another event opens later: processes events until the dialog is
    // answered or the bound has passed; true if it was answered.
    bool wait();

private:
    enum class State { Waiting, Answered, TimedOut };
    struct Untyped
    {
    };

    // The answer for the widget if it is the dialog awaited; false if it is not.
    using Recognise = std::function<bool(QWidget *)>;

    template <class Dialog>
    static Recognise typed(std::function<void(Dialog *)> answer)
    {
        return [answer = std::move(answer)](QWidget *widget) {
            auto *dialog = qobject_cast<Dialog *>(widget);
            if (!dialog)
                return false;
            answer(dialog);
            return true;
        };
    }

    DialogAnswer(Untyped, std::string what, Recognise answer, std::chrono::milliseconds bound);
    void _poll();

    const std::string _what;
    const Recognise _answer;
    const std::chrono::milliseconds _bound;
    // The depth of event loops the call that opens the dialog starts from.
    const int _loopLevel;
    QElapsedTimer _since;
    QTimer _timer;
    State _state = State::Waiting;
};
