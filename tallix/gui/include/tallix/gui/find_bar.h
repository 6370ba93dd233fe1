// The main window's Find bar: the quick search field, and Ctrl+L, a key of
// the window's, that goes to it.
#pragma once

#include <QToolBar>

class QMainWindow;
class Cquick_search;

class Cfind_bar : public QToolBar {
    Q_OBJECT

public:
    // Added to the window, above the table.
    explicit Cfind_bar(QMainWindow *window);

signals:
    // The field's Enter and Esc (see Cquick_search).
    void searchRequested(const QString &text);
    void endRequested();

private:
    Cquick_search *m_field;
};
