// File / Open from server: the server's address, its password, the period
// of setup times and Filter's other criteria, checked as typed.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "tallix/core/cdr_filter.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;

class Cfrm_open_server : public QDialog {
    Q_OBJECT

public:
    // The lines and directions to offer in the criteria for a server's
    // address; none when it cannot tell.
    using Cchoices = std::function<void(const QString &url, const QString &password, QStringList &lines,
                                        QList<qint64> &directions)>;

    Cfrm_open_server(QWidget *parent, Cchoices choices);

    void setUrl(const QString &url);
    QString url() const;
    QString password() const;
    // The period and the other criteria; the order is not the server's to
    // keep, the calls come as an Open gives them.
    void setFilter(const Ccdr_filter &filter);
    Ccdr_filter filter() const;

private slots:
    // Tells what does not read and what will be loaded, and allows OK only
    // for an address and a filter that can run.
    void check();
    // Filter's dialog for the criteria besides the period.
    void editCriteria();

private:
    Cchoices m_choices;
    QLineEdit *m_url;
    QLineEdit *m_password;
    QLineEdit *m_from;
    QLineEdit *m_to;
    QLabel *m_problem;
    QLabel *m_summary;
    QDialogButtonBox *m_buttons;
    Ccdr_filter m_filter;
};
