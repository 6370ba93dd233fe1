#include "tallix/gui/message_input.h"

#include <QKeyEvent>

MessageInput::MessageInput(QWidget *parent) : QTextEdit(parent)
{
    // Spelled as it has always been shown: leave the typo alone.
    setPlaceholderText(QStringLiteral("For example: select * from tbl_cdr"));
}

void MessageInput::keyPressEvent(QKeyEvent *event)
{
    // Return alone must still break lines in a long statement, so running
    // takes Ctrl; Shift or Alt held as well do not stop it.
    if ((event->modifiers() & Qt::ControlModifier) &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit sigCtrlEnterPressed();
        return;
    }
    // Ctrl alone: with Shift, the keys still select text as they always do.
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    if (held == Qt::ControlModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        if (event->key() == Qt::Key_Up)
            emit sigCtrlUpPressed();
        else
            emit sigCtrlDownPressed();
        return;
    }
    QTextEdit::keyPressEvent(event);
}
