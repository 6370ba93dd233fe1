// Answers the next modal dialog of a test from inside its event loop.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Calls answer(dialog) once a modal widget of type T is up, polling for up
// to five seconds; if none comes, nothing is called and the test notices.
template <typename T>
void answerNextDialog(std::function<void(T *)> answer, int triesLeft = 500)
{
    QTimer::singleShot(10, [answer, triesLeft]() {
        if (T *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            answer(dialog);
            return;
        }
        if (triesLeft > 0)
            answerNextDialog<T>(answer, triesLeft - 1);
    });
}
