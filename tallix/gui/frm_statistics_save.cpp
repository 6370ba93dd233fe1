// The statistics window's tables copied and saved as CSV.
#include "tallix/gui/frm_statistics.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QTableView>

#include "tallix/core/cdr_stats_report.h"
#include "tallix/gui/file_dialogs.h"
#include "tallix/gui/stats_table_model.h"

// Puts the statistics tables on the clipboard as text or into a CSV file. A copy starts from an
// action or from the Copy key in a view, and both end in copyTable(int), which gets its rows from
// shownTable(), so the groups are copied in the order on screen. Saving skips that step: saveCsv()
// takes every table as table() gives it.
void Cfrm_statistics::copyTable()
{
    if (const QAction *action = qobject_cast<const QAction *>(sender()))
        copyTable(action->property("table").toInt());
}

Ccdr_stats_table Cfrm_statistics::shownTable(int which) const
{
    const Ccdr_stats_table &all = table(which);
    if (which != CDR_STATS_GROUPS)
        return all;
    Ccdr_stats_table shown{all.title, all.header, {}};
    for (int row = 0; row < groupsSorted->rowCount(); ++row) {
        // A row of groupsSorted is a place on screen, not in all.rows: when source row 4 is sorted
        // to the top, row 0 maps to 4 and all.rows[4] is pushed first. This needs the source model
        // to keep the order of all.rows.
        const size_t from = static_cast<size_t>(groupsSorted->mapToSource(groupsSorted->index(row, 0)).row());
        shown.rows.push_back(all.rows[from]);
    }
    return shown;
}

void Cfrm_statistics::copyTable(int which)
{
    if (which >= 0 && which < CDR_STATS_TABLES)
        QApplication::clipboard()->setText(QString::fromUtf8(CdrStatsTsv(shownTable(which)).c_str()));
}

bool Cfrm_statistics::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        for (int i = 0; i < CDR_STATS_TABLES; ++i) {
            if (watched == views[i]) {
                copyTable(i);
                // Ends the key press here; passed on, the view's own Copy would replace the
                // clipboard with the current cell alone.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool Cfrm_statistics::saveCsv(const QString &path, QString *reason)
{
    std::vector<Ccdr_stats_table> tables;
    for (int i = 0; i < CDR_STATS_TABLES; ++i)
        tables.push_back(table(i));
    std::string error;
    if (CdrSaveStatsCsv(path.toLocal8Bit().constData(), tables, &error))
        return true;
    // A caller that needs no explanation may pass null.
    if (reason)
        *reason = QString::fromLocal8Bit(error.c_str());
    return false;
}

void Cfrm_statistics::actSaveCsv()
{
    const QString name = saveAsFileName(
        QFileDialog::getSaveFileName(this, tr("Save statistics"), QStringLiteral("."), tr("CSV file (*.csv)")));
    if (name.isEmpty())
        return;
    QString reason;
    if (!saveCsv(name, &reason))
        QMessageBox::warning(this, tr("Save statistics"),
                             tr("The file \"%1\" was not saved: %2.").arg(QDir::toNativeSeparators(name), reason));
}
