// The main window's status bar: what the last command said, and the
// progress of the one running with its Stop button.
#pragma once

#include <QStatusBar>

#include <functional>

class QLabel;
class Ccdr_store;
class Cindexing_label;
class Cstatus_line;
class Cwork_progress;

class Cmain_status_bar : public QStatusBar {
    Q_OBJECT

public:
    // The progress's commands run on store; enableCommands turns the
    // window's commands off while one runs, and on again.
    Cmain_status_bar(Ccdr_store *store, const std::function<void(bool)> &enableCommands, QWidget *parent);

    Cwork_progress *work() const { return m_work; }
    // Shows the line, a warning in the warning colour.
    void showLine(const Cstatus_line &line);
    // Says so while the store builds its indexes behind the table.
    void watchIndexing();

private:
    QLabel *m_text;
    Cindexing_label *m_indexing;
    Cwork_progress *m_work;
};
