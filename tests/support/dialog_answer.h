// Answers the next modal dialog from inside the event loop that shows it:
// for tests, and for the benchmarks that drive the viewer as a user would.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Calls answer(dialog) once a modal widget of type T is up, polling every
// 10 ms. Gives up after timeoutMs (a negative one never runs out; if no
// dialog comes, nothing is called and the caller notices) or as soon as
// *watching turns false: a watcher for a dialog that may not come must not
// be left behind to answer some later dialog.
template <typename T>
void answerNextDialog(std::function<void(T *)> answer, int timeoutMs = 5000,
                      std::shared_ptr<bool> watching = nullptr)
{
    const int kPollMs = 10;
    QTimer::singleShot(kPollMs, [answer, timeoutMs, watching]() {
        if (watching && !*watching)
            return;
        if (T *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            answer(dialog);
            return;
        }
        if (timeoutMs < 0 || timeoutMs > kPollMs)
            answerNextDialog<T>(answer, timeoutMs < 0 ? timeoutMs : timeoutMs - kPollMs, watching);
    });
}

// The same for a dialog that may or may not come: until *watching turns false.
template <typename T>
void watchForDialog(std::shared_ptr<bool> watching, std::function<void(T *)> answer)
{
    answerNextDialog<T>(answer, -1, watching);
}

// QFileDialog hides accept() from callers; as a slot it is still reachable.
inline void acceptFileDialog(QFileDialog *dialog)
{
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
}
