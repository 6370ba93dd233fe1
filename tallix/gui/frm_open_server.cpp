/*
 * Asks for a server's address, a password and which calls are wanted, and gives them back as a
 * URL, a password and a filter. The two set-up times are edited in this dialog, while the other
 * criteria rest in m_filter and are changed through the filter dialog; filter() joins the two. An
 * edit of the address or of a time runs check(), which lists the problems, puts the filter into
 * words and enables Open while there is no problem.
 */
#include "tallix/gui/frm_open_server.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

#include "tallix/core/cdr_view.h"
#include "tallix/core/clickhouse_url.h"
#include "tallix/gui/frm_filter.h"

namespace {

QLineEdit *newEdit(QWidget *parent, const char *name, const QString &placeholder)
{
    QLineEdit *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(placeholder);
    edit->setMinimumWidth(360);
    return edit;
}

} // namespace

Cfrm_open_server::Cfrm_open_server(QWidget *parent, Cchoices choices)
    : QDialog(parent, Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint), m_choices(std::move(choices))
{
    setObjectName(QStringLiteral("frm_open_server"));
    setWindowTitle(tr("Open from server"));

    QFormLayout *form = new QFormLayout;
    m_url = newEdit(this, "edit_url", tr("http://[user@]host:port/DATABASE"));
    m_password = newEdit(this, "edit_password", tr("none"));
    m_password->setEchoMode(QLineEdit::Password);
    const QString timeForms = tr("YYYY-MM-DD HH:MM:SS, YYYY-MM-DD HH:MM, HH:MM or YYYY-MM-DD");
    m_from = newEdit(this, "edit_setupFrom", timeForms);
    m_to = newEdit(this, "edit_setupTo", timeForms);
    form->addRow(tr("Server:"), m_url);
    form->addRow(tr("Password:"), m_password);
    form->addRow(tr("Set up from:"), m_from);
    form->addRow(tr("Set up to:"), m_to);

    QPushButton *criteria = new QPushButton(tr("Other &criteria ..."), this);
    criteria->setObjectName(QStringLiteral("button_criteria"));
    // A push button in a dialog is an auto-default one unless told otherwise, and Enter would
    // press it when it has the focus; switched off, Enter stays with Open.
    criteria->setAutoDefault(false);
    form->addRow(QString(), criteria);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("label_problem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00020"));
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("label_summary"));
    m_summary->setWordWrap(true);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(tr("&Open"));
    m_buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(m_buttons, SIGNAL(accepted()), this, SLOT(accept()));
    connect(m_buttons, SIGNAL(rejected()), this, SLOT(reject()));
    connect(criteria, SIGNAL(clicked()), this, SLOT(editCriteria()));
    // Connected after the labels and the buttons are made, because check() writes to them. The
    // password is left out, as check() does not look at it.
    for (QLineEdit *edit : {m_url, m_from, m_to})
        connect(edit, SIGNAL(textChanged(QString)), this, SLOT(check()));

    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(m_summary);
    layout->addWidget(m_buttons);
    check();
}

void Cfrm_open_server::setUrl(const QString &url)
{
    m_url->setText(url);
}

QString Cfrm_open_server::url() const
{
    return m_url->text().trimmed();
}

QString Cfrm_open_server::password() const
{
    // Not trimmed, unlike the address: a space may belong to a password.
    return m_password->text();
}

// Setting the times runs check() through textChanged, but only where the text differs. The call at
// the end covers a filter whose times are the same and whose other criteria have changed.
void Cfrm_open_server::setFilter(const Ccdr_filter &filter)
{
    m_filter = filter;
    // Whatever order the given filter asks for is replaced, so filter() gives back newest first.
    m_filter.order = Ccdr_filter::NEWEST_FIRST;
    m_from->setText(QString::fromStdString(filter.setupFrom));
    m_to->setText(QString::fromStdString(filter.setupTo));
    check();
}

Ccdr_filter Cfrm_open_server::filter() const
{
    // The copy brings the criteria that have no field here; its times are then overwritten, since
    // the fields may have been edited after setFilter().
    Ccdr_filter filter = m_filter;
    filter.setupFrom = m_from->text().trimmed().toStdString();
    filter.setupTo = m_to->text().trimmed().toStdString();
    filter.firstDay.clear(); // the server's first call's day, found there
    return filter;
}

void Cfrm_open_server::check()
{
    Cclickhouse_target target;
    std::string why;
    QString problem;
    if (!ClickhouseParseUrl(url().toStdString(), target, why))
        problem = tr("Server: %1").arg(QString::fromStdString(why));
    // A time of day alone falls on the server's first day: no problem here.
    for (const Ccdr_filter_problem &p : CdrCheckFilter(filter())) {
        if (!p.wantsFirstDay)
            problem += (problem.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(p.message);
    }
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    // The filter's words; a time of day alone is on a day only the server
    // knows, told as such.
    const std::string someDay = "2000-01-01";
    Ccdr_filter all = filter();
    if (CdrFilterNeedsFirstDay(all))
        all.firstDay = someDay;
    Ccdr_view view;
    std::string shown = CdrFilterView(all, view) ? view.description : std::string();
    const size_t day = shown.find(someDay);
    if (!all.firstDay.empty() && day != std::string::npos)
        shown.replace(day, someDay.size(), "the first call's day");
    m_summary->setText(shown.empty() ? tr("Every call the server holds.")
                                     : tr("The calls the server holds: %1.").arg(QString::fromStdString(shown)));
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}

void Cfrm_open_server::editCriteria()
{
    QStringList lines;
    QList<qint64> directions;
    // The choices are asked for anew at each click, with the address and password as they stand,
    // and that address may not parse, as this button stays enabled whatever check() finds. Without
    // a callback both lists stay empty.
    if (m_choices)
        m_choices(url(), password(), lines, directions);
    Cfrm_filter dialog(this);
    dialog.setChoices(lines, directions);
    dialog.setFilter(filter());
    if (dialog.exec() == QDialog::Accepted)
        setFilter(dialog.filter());
}
