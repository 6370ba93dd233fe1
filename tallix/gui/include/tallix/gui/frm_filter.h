// The Query / Filter dialog: the criteria of a filter, checked as typed.
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include <string>

#include "tallix/core/cdr_filter.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class Ccdr_store;

class Cfrm_filter : public QDialog {
    Q_OBJECT

public:
    explicit Cfrm_filter(QWidget *parent);

    // The external lines and directions the store holds, offered as choices
    // besides "any".
    void setChoices(const QStringList &lines, const QList<qint64> &directions);
    // The day ("YYYY-MM-DD") of the data's first call, on which a time of
    // day alone falls when the other field names no day; empty for none.
    void setFirstDay(const QString &day);
    // Shows a filter; a line or direction it names stays a choice even when
    // the store no longer holds it.
    void setFilter(const Ccdr_filter &filter);
    Ccdr_filter filter() const;
    // Offers the lines, the directions and the first day the store holds,
    // and shows filter: the dialog as Query / Filter opens it.
    void offer(Ccdr_store &store, const Ccdr_filter &filter);

public slots:
    // Every criterion back to "any".
    void reset();

private slots:
    // Marks what does not read, tells what the filter will do, and allows
    // OK only for a filter that can run.
    void check();

private:
    QLineEdit *addTimeOrDuration(const char *name, const QString &placeholder, QLabel **problem);
    void markProblem(QLineEdit *edit, QLabel *label, const QString &message);

    QLineEdit *m_setupFrom;
    QLineEdit *m_setupTo;
    QLineEdit *m_number;
    QComboBox *m_where;
    QComboBox *m_how;
    QComboBox *m_line;
    QComboBox *m_direction;
    QComboBox *m_answered;
    QComboBox *m_order;
    QLineEdit *m_durationFrom;
    QLineEdit *m_durationTo;
    QLabel *m_setupFromProblem;
    QLabel *m_setupToProblem;
    QLabel *m_durationFromProblem;
    QLabel *m_durationToProblem;
    QLabel *m_summary;
    QDialogButtonBox *m_buttons;
    std::string m_firstDay;
};
