// File / Open report ...: what the last Open read, file by file, and what
// looked damaged in it.
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

class Cfrm_read_report : public QDialog {
    Q_OBJECT

public:
    explicit Cfrm_read_report(QWidget *parent);

    // The report as text (UTF-8 turned into QString by the caller).
    void setReport(const QString &text);
    QString report() const;
    // Shows the window with the report, or with the words that no file has
    // been opened yet.
    void present();

public slots:
    // The whole report onto the clipboard.
    void copyReport();

private:
    QPlainTextEdit *m_text;
};
