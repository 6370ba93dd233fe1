// The main window's search field: a text to find among the calls' numbers.
#pragma once

#include <QLineEdit>

// Enter asks for the search; Esc, while there is text, empties the field and
// asks for the search to end. With the field empty, Esc is the window's
// (it stops following a file).
class Cquick_search : public QLineEdit {
    Q_OBJECT

public:
    explicit Cquick_search(QWidget *parent);

signals:
    void searchRequested(const QString &text);
    void endRequested();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
