// File / Save as and Export shown calls: a view's records written to a CSV
// file, with the window's progress and Stop.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QWidget;
class Ccdr_store;
class Csave_warning;
class Cwork_progress;
struct Ccdr_view;

// A child of the window's, living as long as it does.
class Cview_saver : public QObject {
public:
    Cview_saver(QWidget *window, Ccdr_store &store, Cwork_progress *progress);

    // Writes the view's records to path; false (and why, in reason) when
    // the file could not be written, an existing file then left as it was.
    bool write(const Ccdr_view &view, const char *path, QString *reason = nullptr, int64_t *written = nullptr);
    // Asks for a file, starting at suggested, and writes the view to it;
    // then say() is given the status bar's words of how it went, and
    // whether they warn: a failure (told in a box too, after), or what
    // `lacks` says the file lacks. Nothing when the user chose no file.
    void save(const Ccdr_view &view, const QString &title, const QString &suggested, const Csave_warning &lacks,
              const std::function<void(const std::string &status, bool warns)> &say);

private:
    QWidget *m_window;
    Ccdr_store &m_store;
    Cwork_progress *m_progress;
};
