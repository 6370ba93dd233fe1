// The statistics window's groups, its comparison with a second set of
// records, and the way from a row to its calls.
#include "tallix/gui/frm_statistics.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <QtCharts/QChartView>

#include "tallix/core/cdr_filter.h"
#include "tallix/core/cdr_group_view.h"
#include "tallix/core/cdr_import.h"
#include "tallix/core/cdr_stats_compare.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/status_text.h"
#include "tallix/gui/cdr_file_filter.h"
#include "tallix/gui/file_dialogs.h"
#include "tallix/gui/import_progress.h"
#include "tallix/gui/long_command.h"
#include "tallix/gui/stats_charts.h"
#include "tallix/gui/stats_table_model.h"
#include "tallix/gui/work_progress.h"

namespace {

// The kinds the Group by list offers, in its order.
const struct {
    Ccdr_group_by::Kind kind;
    // Only marked for translation here; groupsPage translates it with tr, whose context is the
    // class name given in the entries.
    const char *name;
} kKinds[] = {
    {Ccdr_group_by::NONE, QT_TRANSLATE_NOOP("Cfrm_statistics", "(nothing)")},
    {Ccdr_group_by::HOUR, QT_TRANSLATE_NOOP("Cfrm_statistics", "Hour")},
    {Ccdr_group_by::DAY, QT_TRANSLATE_NOOP("Cfrm_statistics", "Day")},
    {Ccdr_group_by::LINE, QT_TRANSLATE_NOOP("Cfrm_statistics", "External line")},
    {Ccdr_group_by::DIRECTION, QT_TRANSLATE_NOOP("Cfrm_statistics", "Direction")},
    {Ccdr_group_by::SERVICE, QT_TRANSLATE_NOOP("Cfrm_statistics", "Service")},
    {Ccdr_group_by::CALLER_PREFIX, QT_TRANSLATE_NOOP("Cfrm_statistics", "Caller prefix")},
    {Ccdr_group_by::CALLED_PREFIX, QT_TRANSLATE_NOOP("Cfrm_statistics", "Called number prefix")},
};

// Tells the kinds that need a number of digits from those that ignore it.
bool isPrefix(Ccdr_group_by::Kind kind)
{
    return kind == Ccdr_group_by::CALLER_PREFIX || kind == Ccdr_group_by::CALLED_PREFIX;
}

} // namespace

// Called from build once the group table exists. The two controls made here are what chosenGroupBy
// reads, so showView needs them even if the tab is never opened.
QWidget *Cfrm_statistics::groupsPage()
{
    QWidget *page = new QWidget(this);
    groupKind = new QComboBox(page);
    groupKind->setObjectName(QStringLiteral("groupKind"));
    // The kind travels as the item's data, so the list can be reordered without touching the code
    // that reads it.
    for (const auto &kind : kKinds)
        groupKind->addItem(tr(kind.name), static_cast<int>(kind.kind));
    groupDigits = new QSpinBox(page);
    groupDigits->setObjectName(QStringLiteral("groupDigits"));
    groupDigits->setRange(1, Ccdr_group_by::kMaxDigits);
    groupDigits->setValue(4);
    groupDigits->setSuffix(tr(" digits"));
    // The list starts at "(nothing)", which has no digits; groupChosen enables the box when a
    // prefix kind is chosen.
    groupDigits->setEnabled(false);
    // The signal activated comes from the user's choice and not from setCurrentIndex, which is why
    // groupBy calls groupChosen itself.
    connect(groupKind, SIGNAL(activated(int)), this, SLOT(groupChosen()));
    // Comes on Return or when the box loses the focus, not at each key, so typing 12 does not
    // start a count for 1.
    connect(groupDigits, SIGNAL(editingFinished()), this, SLOT(groupChosen()));

    QHBoxLayout *controls = new QHBoxLayout;
    controls->addWidget(new QLabel(tr("Group the calls by"), page));
    controls->addWidget(groupKind);
    controls->addWidget(groupDigits);
    controls->addStretch(1);
    QVBoxLayout *layout = new QVBoxLayout(page);
    layout->addLayout(controls);
    layout->addWidget(views[CDR_STATS_GROUPS], 1);
    return page;
}

QWidget *Cfrm_statistics::comparePage()
{
    QWidget *page = new QWidget(this);
    QPushButton *compare = new QPushButton(tr("Compare with ..."), page);
    compare->setObjectName(QStringLiteral("compareButton"));
    QMenu *menu = new QMenu(compare);
    menu->addAction(tr("Records of this store set up from ... to ..."), this, SLOT(actCompareRange()));
    menu->addAction(tr("Records of other files ..."), this, SLOT(actCompareFiles()));
    compare->setMenu(menu);
    compareLabel = new QLabel(tr("Nothing to compare with yet."), page);
    compareLabel->setObjectName(QStringLiteral("compareLabel"));
    compareLabel->setWordWrap(true);
    compareChartView = CdrNewChartView(page, "compareChart");

    QHBoxLayout *controls = new QHBoxLayout;
    controls->addWidget(compare);
    controls->addWidget(compareLabel, 1);
    QSplitter *split = new QSplitter(Qt::Horizontal, page);
    split->addWidget(views[CDR_STATS_COMPARE]);
    split->addWidget(compareChartView);
    split->setStretchFactor(1, 1);
    split->setSizes({560, 420});
    QVBoxLayout *layout = new QVBoxLayout(page);
    layout->addLayout(controls);
    layout->addWidget(split, 1);
    return page;
}

// Digits are 0 for a kind that is no prefix, whatever the box holds. Day with the box at 4 and Day
// with the box at 6 are therefore the same grouping to groupChosen.
Ccdr_group_by Cfrm_statistics::chosenGroupBy() const
{
    Ccdr_group_by by;
    by.kind = static_cast<Ccdr_group_by::Kind>(groupKind->currentData().toInt());
    by.digits = isPrefix(by.kind) ? groupDigits->value() : 0;
    return by;
}

void Cfrm_statistics::groupChosen()
{
    const Ccdr_group_by by = chosenGroupBy();
    groupDigits->setEnabled(isPrefix(by.kind));
    // Compared with the grouping of the statistics on show, so choosing the same entry again, or
    // leaving the digits box unchanged, does not count the records anew.
    if (by.kind != m_stats.groupBy.kind || by.digits != m_stats.groupBy.digits) {
        Cwork_progress::Command work(m_progress);
        m_progress->setTask(tr("Counting calls"));
        showView(m_view);
    }
    m_taskLabel->clear();
}

// Sets the controls as a user would and then takes the same path. A kind that is not in the list
// leaves the list as it was, and the box pulls the digits into its range, so 0 becomes 1.
void Cfrm_statistics::groupBy(const Ccdr_group_by &by)
{
    for (int i = 0; i < groupKind->count(); ++i) {
        if (groupKind->itemData(i).toInt() == by.kind)
            groupKind->setCurrentIndex(i);
    }
    if (isPrefix(by.kind))
        groupDigits->setValue(by.digits);
    groupChosen();
}

// The row is the one on screen. If the groups are sorted so that the statistics' row 5 stands on
// top, row 0 is mapped to 5 before the view is made. Returns false for a row outside the table.
bool Cfrm_statistics::callsOfRow(int which, int row, Ccdr_view &view) const
{
    if (row < 0 || row >= static_cast<int>(table(which).rows.size()))
        return false;
    // The groups as sorted on screen, the others as the statistics have them.
    const int place = which == CDR_STATS_GROUPS ? groupsSorted->mapToSource(groupsSorted->index(row, 0)).row() : row;
    return CdrStatsRowView(m_stats, which, static_cast<size_t>(place), m_view, view);
}

// One slot serves all tables: the sender tells which one was activated. A row that yields no view
// emits nothing.
void Cfrm_statistics::rowActivated(const QModelIndex &index)
{
    for (int i = 0; i < CDR_STATS_TABLES; ++i) {
        Ccdr_view view;
        if (sender() == views[i] && callsOfRow(i, index.row(), view))
            emit callsRequested(view);
    }
}

// The second set is replaced only after a full count, so a failure leaves the earlier comparison
// standing. The name must not be empty, as showComparison takes an empty name to mean that there
// is no comparison.
bool Cfrm_statistics::compareWith(Ccdr_store &other, const Ccdr_view &view, const QString &otherName,
                                  QString *reason)
{
    Ccdr_stats stats;
    if (!countInto(other, view, Ccdr_group_by(), stats, reason))
        return false;
    m_otherStats = stats;
    m_otherName = otherName;
    showComparison();
    return true;
}

// Counts straight from the files, without passing them through the window's store. As in
// compareWith, an earlier comparison stays if this one fails.
bool Cfrm_statistics::compareWithFiles(const QStringList &paths, QString *reason)
{
    Cimport_progress progress(m_progress);
    Ccdr_stats stats;
    Ccdr_import_result read;
    {
        Clong_command busy;
        read = CdrStatsOfFiles(CdrSources(paths), stats, &progress);
    }
    // A stopped read is dropped even if it counted some records, since part of the files would be
    // compared as if it were the whole.
    if (read.stopped || read.records == 0) {
        if (reason)
            *reason = QString::fromStdString(read.stopped ? CdrStoppedText(read.records, tr("not compared").toStdString())
                                                          : CdrOpenText(read.outcomes()));
        return false;
    }
    m_otherStats = stats;
    // One path gives its file name without the folder, three paths give "3 files".
    m_otherName = paths.size() == 1 ? QFileInfo(paths[0]).fileName() : tr("%1 files").arg(paths.size());
    showComparison();
    return true;
}

// Called when either side changes: by showStats for a new view and by the two compare methods for
// a new second set. A comparison once made thus follows the view on show.
void Cfrm_statistics::showComparison()
{
    const QString mine = tr("In view");
    if (m_otherName.isEmpty()) {
        // A table with a title and no columns or rows, until there is something to compare with.
        models[CDR_STATS_COMPARE]->setTable(Ccdr_stats_table{"Compared", {}, {}});
        return;
    }
    models[CDR_STATS_COMPARE]->setTable(CdrStatsCompareTable(m_stats, m_otherStats, mine.toStdString(),
                                                             m_otherName.toStdString()));
    views[CDR_STATS_COMPARE]->resizeColumnsToContents();
    CdrReplaceChart(compareChartView, CdrCompareChart(m_stats, m_otherStats, mine, m_otherName));
    // Both texts go into one arg call, so a "%2" inside the first would not be taken for the place
    // of the second.
    compareLabel->setText(tr("The records in view (%1) beside %2.").arg(m_viewText, m_otherName));
}

void Cfrm_statistics::actCompareRange()
{
    QDialog dialog(this);
    dialog.setWindowTitle(tr("Compare with"));
    QLineEdit *from = new QLineEdit(&dialog), *to = new QLineEdit(&dialog);
    from->setPlaceholderText(QStringLiteral("YYYY-MM-DD [HH:MM:SS]"));
    to->setPlaceholderText(QStringLiteral("YYYY-MM-DD [HH:MM:SS]"));
    QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, SIGNAL(accepted()), &dialog, SLOT(accept()));
    connect(buttons, SIGNAL(rejected()), &dialog, SLOT(reject()));
    QFormLayout *form = new QFormLayout(&dialog);
    form->addRow(tr("The store's records set up from"), from);
    form->addRow(tr("to"), to);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    Ccdr_filter filter;
    filter.setupFrom = from->text().toStdString();
    filter.setupTo = to->text().toStdString();
    Ccdr_view view;
    QString reason;
    bool compared = false;
    if (!CdrFilterView(filter, view)) {
        // The filter could not be made into a view; the first message of its check tells the user
        // why, and no count is started.
        reason = QString::fromUtf8(CdrCheckFilter(filter).front().message.c_str());
    } else {
        // Ends with this block, so the command is over before comparisonDone may open a message
        // box.
        Cwork_progress::Command work(m_progress);
        m_progress->setTask(tr("Counting calls"));
        compared = compareWith(*m_store, view, QString::fromUtf8(view.description.c_str()), &reason);
        // After a stop this sentence replaces whatever reason the count gave.
        if (!compared && m_progress->stopRequested())
            reason = tr("Stopped before the records to compare with were counted.");
    }
    comparisonDone(compared, reason);
}

void Cfrm_statistics::actCompareFiles()
{
    const QStringList paths = QFileDialog::getOpenFileNames(this, tr("Compare with the records of"),
                                                            QStringLiteral("."), CdrReadFileFilter());
    if (paths.isEmpty())
        return;
    QString reason;
    bool compared = false;
    {
        // No text of its own for a stop is needed here, as compareWithFiles words that reason
        // itself.
        Cwork_progress::Command work(m_progress);
        compared = compareWithFiles(paths, &reason);
    }
    comparisonDone(compared, reason);
}

void Cfrm_statistics::comparisonDone(bool compared, const QString &reason)
{
    m_taskLabel->clear();
    // On success showComparison has already set the label, the table and the chart.
    if (compared)
        return;
    // A stop was the user's own wish, so it is noted on the label; other failures get a message
    // box.
    if (m_progress->stopRequested())
        compareLabel->setText(reason);
    else
        QMessageBox::warning(this, tr("Compare with"), tr("Nothing to compare with: %1").arg(reason));
}
