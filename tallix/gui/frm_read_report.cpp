/*
 * Shows the report on the files read as plain text in a window of its own, which stays open beside
 * the main one. The text edit is the sole store of the report: setReport() replaces it, and
 * report() and the Copy button read it back from there.
 */
#include "tallix/gui/frm_read_report.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "tallix/gui/window_place.h"

Cfrm_read_report::Cfrm_read_report(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint)
{
    setObjectName(QStringLiteral("readReportWindow"));
    setWindowTitle(tr("Open report"));
    // Beside the table, not in its way: the user looks from one to the other.
    setModal(false);
    resize(640, 420);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("reportText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A fixed-width font, with wrapping off, keeps text aligned by spaces in its columns.
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *copy = buttons->addButton(tr("&Copy"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("copyButton"));
    connect(copy, SIGNAL(clicked()), this, SLOT(copyReport()));
    // Close has the reject role in a button box, so its click arrives as rejected().
    connect(buttons, SIGNAL(rejected()), this, SLOT(close()));

    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(buttons);
}

void Cfrm_read_report::setReport(const QString &text)
{
    m_text->setPlainText(text);
}

QString Cfrm_read_report::report() const
{
    return m_text->toPlainText();
}

void Cfrm_read_report::present()
{
    // The notice is stored as the report itself, so report() and Copy give it too, until the next
    // setReport().
    if (report().isEmpty())
        setReport(tr("No file has been opened yet."));
    ShowInFront(this);
}

void Cfrm_read_report::copyReport()
{
    QApplication::clipboard()->setText(report());
}
