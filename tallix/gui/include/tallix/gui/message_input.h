// The console's input: several lines of SQL, run with Ctrl+Return; Ctrl+Up
// and Ctrl+Down call back the inputs run before.
#pragma once

#include <QTextEdit>

class QKeyEvent;

class MessageInput : public QTextEdit {
    Q_OBJECT

public:
    explicit MessageInput(QWidget *parent = nullptr);

signals:
    // Ctrl+Return or Ctrl+Enter on the keypad: run what was typed.
    void sigCtrlEnterPressed();
    // Ctrl+Up, Ctrl+Down: the input run before, or after, the one shown.
    void sigCtrlUpPressed();
    void sigCtrlDownPressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
