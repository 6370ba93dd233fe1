/*
 * A line edit that reports its text on Return and, while it holds any, keeps a plain Esc for
 * itself to clear it; with no text, Esc goes the base class's way.
 */
#include "tallix/gui/quick_search.h"

#include <QKeyEvent>

namespace {

bool isPlainEsc(const QEvent *event)
{
    const QKeyEvent *key = static_cast<const QKeyEvent *>(event);
    return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
}

} // namespace

Cquick_search::Cquick_search(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::returnPressed, this, [this] { emit searchRequested(text()); });
}

bool Cquick_search::event(QEvent *event)
{
    // The window's Esc shortcut would otherwise take the key first.
    if (event->type() == QEvent::ShortcutOverride && isPlainEsc(event) && !text().isEmpty()) {
        // Accepting the override makes Qt send the key on as an ordinary key press, which
        // keyPressEvent then handles.
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void Cquick_search::keyPressEvent(QKeyEvent *event)
{
    if (isPlainEsc(event) && !text().isEmpty()) {
        // Cleared before the signal, so that its receivers find the field already empty.
        clear();
        emit endRequested();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
