/*
 * A fixed toolbar with a field for part of a number, which passes the field's search and end
 * requests on as signals of its own. Running the search is left to whoever connects to them. The
 * shortcut's action belongs to the main window and moves the focus to the field.
 */
#include "tallix/gui/find_bar.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>

#include "tallix/gui/quick_search.h"

Cfind_bar::Cfind_bar(QMainWindow *window) : QToolBar(tr("Find"), window)
{
    setObjectName(QStringLiteral("toolbar_Find"));
    setMovable(false);
    addWidget(new QLabel(tr("Find number: "), this));
    m_field = new Cquick_search(this);
    m_field->setObjectName(QStringLiteral("edit_quickSearch"));
    m_field->setPlaceholderText(tr("part of a caller, dialed or called number"));
    m_field->setToolTip(tr("Enter shows the calls with the text in any of their numbers, as Query / Filter "
                           "with \"any number contains\" does; Esc empties the field and shows every call "
                           "again (Ctrl+L)"));
    m_field->setMaximumWidth(320);
    addWidget(m_field);
    connect(m_field, &Cquick_search::searchRequested, this, &Cfind_bar::searchRequested);
    connect(m_field, &Cquick_search::endRequested, this, &Cfind_bar::endRequested);
    window->addToolBar(this);

    QAction *go = new QAction(tr("Find &number"), window);
    go->setObjectName(QStringLiteral("action_QuickSearch"));
    go->setShortcut(QKeySequence(tr("Ctrl+L"), QKeySequence::NativeText));
    // A key of the window's, as Esc is: the menus stay as they are.
    window->addAction(go);
    // m_field is the context object, so the connection ends with the field even if the window's
    // action outlives it. Selecting the text lets the next typing replace the previous search.
    connect(go, &QAction::triggered, m_field, [this] {
        m_field->setFocus(Qt::ShortcutFocusReason);
        m_field->selectAll();
    });
}
