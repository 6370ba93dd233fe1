// The status bar's word that the store is building its indexes behind the
// table: searches wait for them meanwhile.
#pragma once

#include <QLabel>

class QTimer;
class Ccdr_store;

class Cindexing_label : public QLabel {
    Q_OBJECT

public:
    Cindexing_label(Ccdr_store &store, QWidget *parent);

    // Shown while the store builds its indexes behind, from now on until
    // it has done.
    void watch();

private slots:
    void look();

private:
    Ccdr_store &m_store;
    QTimer *m_timer;
};
