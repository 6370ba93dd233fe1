// The console's input: several lines of SQL, run with Ctrl+Return.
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

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
