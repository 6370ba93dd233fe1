/*
 * Edits a Ccdr_filter in a dialog and tells at each change whether it can run and what it would
 * show. The widgets themselves hold the criteria: setFilter() writes a filter into them and
 * filter() reads one back. Their change signals lead to check(), which marks wrong fields,
 * switches OK and rewrites the summary. offer() readies the dialog for a store, and there the
 * choices must be filled in before the filter is set, because filling them drops the selection.
 */
#include "tallix/gui/frm_filter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

#include "tallix/gui/long_command.h"

namespace {

QComboBox *newCombo(QWidget *parent, const char *name, const QStringList &items)
{
    QComboBox *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(items);
    return combo;
}

// The item whose data is value, added when there is none; "any" (no data)
// for an invalid value.
void selectData(QComboBox *combo, const QVariant &value, const QString &text)
{
    // Item 0 is the "any" entry. findData gives -1 for a value that is not listed, such as a line
    // the store has no calls for; adding it keeps the filter intact, so filter() later returns the
    // same value that setFilter() was given.
    int index = value.isValid() ? combo->findData(value) : 0;
    if (index < 0) {
        combo->addItem(text, value);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

// An empty line is a value of its own, calls without an external line, and differs from "any". It
// needs a visible text because its item would otherwise look blank.
QString lineText(const QString &line)
{
    return line.isEmpty() ? QObject::tr("(no external line)") : line;
}

} // namespace

// Builds the whole form first, then connects the signals, then sets the starting values. check()
// reads all the fields, so nothing may trigger it before the last widget exists.
Cfrm_filter::Cfrm_filter(QWidget *parent) : QDialog(parent, Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint)
{
    setObjectName(QStringLiteral("frm_filter"));
    setWindowTitle(tr("Filter"));

    QFormLayout *form = new QFormLayout;
    const QString timeForms = tr("YYYY-MM-DD HH:MM:SS, YYYY-MM-DD HH:MM, HH:MM or YYYY-MM-DD");
    // Each problem label gets a row of its own under its field, and stays hidden until check() has
    // a message for it.
    m_setupFrom = addTimeOrDuration("edit_setupFrom", timeForms, &m_setupFromProblem);
    m_setupTo = addTimeOrDuration("edit_setupTo", timeForms, &m_setupToProblem);
    form->addRow(tr("Set up from:"), m_setupFrom);
    form->addRow(m_setupFromProblem);
    form->addRow(tr("Set up to:"), m_setupTo);
    form->addRow(m_setupToProblem);

    QWidget *numberRow = new QWidget(this);
    QHBoxLayout *numberLayout = new QHBoxLayout(numberRow);
    numberLayout->setContentsMargins(0, 0, 0, 0);
    // In the order of Ccdr_filter::Where.
    m_where = newCombo(numberRow, "combo_where",
                       {tr("caller"), tr("dialed number"), tr("called number"), tr("any number"),
                        tr("caller or called number")});
    // The index is cast straight to Ccdr_filter::How, so these items must stay in that enum's
    // order.
    m_how = newCombo(numberRow, "combo_how", {tr("is"), tr("begins with"), tr("contains")});
    m_number = new QLineEdit(numberRow);
    m_number->setObjectName(QStringLiteral("edit_number"));
    m_number->setPlaceholderText(tr("any"));
    numberLayout->addWidget(m_where);
    numberLayout->addWidget(m_how);
    numberLayout->addWidget(m_number, 1);
    form->addRow(tr("Number:"), numberRow);

    // Starts without items; setChoices() puts in "any" and the values of the store.
    m_line = newCombo(this, "combo_line", {});
    form->addRow(tr("External line:"), m_line);
    m_direction = newCombo(this, "combo_direction", {});
    form->addRow(tr("Direction:"), m_direction);
    // Also read by index, as Ccdr_filter::Answered: a new item has to match the enum's value at
    // the same place.
    m_answered = newCombo(this, "combo_answered",
                          {tr("answered or not"), tr("answered (duration > 0)"), tr("not answered")});
    form->addRow(tr("Answered:"), m_answered);

    m_durationFrom = addTimeOrDuration("edit_durationFrom", tr("seconds"), &m_durationFromProblem);
    m_durationTo = addTimeOrDuration("edit_durationTo", tr("seconds"), &m_durationToProblem);
    form->addRow(tr("Duration from:"), m_durationFrom);
    form->addRow(m_durationFromProblem);
    form->addRow(tr("Duration to:"), m_durationTo);
    form->addRow(m_durationToProblem);

    // In the order of Ccdr_filter::Order.
    m_order = newCombo(this, "combo_order",
                       {tr("newest first"), tr("oldest first"), tr("longest first"), tr("shortest first"),
                        tr("by caller"), tr("by called number")});
    form->addRow(tr("Order by:"), m_order);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("label_summary"));
    m_summary->setWordWrap(true);
    m_summary->setMinimumWidth(420);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset, this);
    connect(m_buttons, SIGNAL(accepted()), this, SLOT(accept()));
    connect(m_buttons, SIGNAL(rejected()), this, SLOT(reject()));
    connect(m_buttons->button(QDialogButtonBox::Reset), SIGNAL(clicked()), this, SLOT(reset()));
    // Enter means OK, and does nothing while OK is off; it never cancels
    // or resets what was typed.
    m_buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    for (QDialogButtonBox::StandardButton other : {QDialogButtonBox::Cancel, QDialogButtonBox::Reset})
        m_buttons->button(other)->setAutoDefault(false);

    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_summary);
    layout->addWidget(m_buttons);

    // The combos and fields share one slot, which takes no argument and reads everything afresh,
    // so it does not matter which of them changed.
    for (QLineEdit *edit : {m_setupFrom, m_setupTo, m_number, m_durationFrom, m_durationTo})
        connect(edit, SIGNAL(textChanged(QString)), this, SLOT(check()));
    for (QComboBox *combo : {m_where, m_how, m_line, m_direction, m_answered, m_order})
        connect(combo, SIGNAL(currentIndexChanged(int)), this, SLOT(check()));

    // An empty choice list still yields the "any" items, which gives both combos a valid current
    // index before reset() selects the default filter.
    setChoices(QStringList(), QList<qint64>());
    setFirstDay(QString());
    reset();
}

void Cfrm_filter::setFirstDay(const QString &day)
{
    // Kept for filter(), which copies it only into filters that depend on it. An empty day means
    // there is no first call to lean on, and the tooltip then leaves that fallback out.
    m_firstDay = day.toStdString();
    const QString onDay = day.isEmpty() ? tr("HH:MM alone is on the other field's day.")
                                        : tr("HH:MM alone is on the other field's day, else on %1, the day of the "
                                             "first call.")
                                              .arg(day);
    for (QLineEdit *edit : {m_setupFrom, m_setupTo})
        edit->setToolTip(onDay);
    // A new day can change whether a time without a date is accepted, so the verdict is worked out
    // again.
    check();
}

// Makes the field and, through problem, the red label for its messages. The label's name follows
// the field's, so "edit_setupTo" goes with "problem_setupTo"; name must therefore begin with
// "edit_" for the two to differ. The caller places both in the form.
QLineEdit *Cfrm_filter::addTimeOrDuration(const char *name, const QString &placeholder, QLabel **problem)
{
    QLineEdit *edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(placeholder);
    // The forms a field takes are read whole, not cut at its edge.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(placeholder) + 24);
    *problem = new QLabel(this);
    (*problem)->setObjectName(QString::fromLatin1(name).replace(QLatin1String("edit_"), QLatin1String("problem_")));
    (*problem)->setWordWrap(true);
    (*problem)->setStyleSheet(QStringLiteral("color: #b00000;"));
    (*problem)->hide();
    return edit;
}

void Cfrm_filter::setChoices(const QStringList &lines, const QList<qint64> &directions)
{
    // clear() and the first addItem() change the current index, and each change would run check()
    // on half-filled lists. With the signals blocked, the single check() at the end sees both
    // lists complete.
    m_line->blockSignals(true);
    m_direction->blockSignals(true);
    m_line->clear();
    // "any" is added without data, which is how filter() and selectData() recognise it. The other
    // items carry their raw value as data beside the text shown.
    m_line->addItem(tr("any"));
    for (const QString &line : lines)
        m_line->addItem(lineText(line), line);
    m_direction->clear();
    m_direction->addItem(tr("any"));
    for (qint64 direction : directions)
        m_direction->addItem(QString::number(direction), direction);
    m_line->blockSignals(false);
    m_direction->blockSignals(false);
    check();
}

// Each widget that changes runs check() on a mix of old and new criteria. The call at the end
// settles the result, and also covers the case where no widget changed at all.
void Cfrm_filter::setFilter(const Ccdr_filter &filter)
{
    m_setupFrom->setText(QString::fromStdString(filter.setupFrom));
    m_setupTo->setText(QString::fromStdString(filter.setupTo));
    m_number->setText(QString::fromStdString(filter.number));
    m_where->setCurrentIndex(filter.where);
    m_how->setCurrentIndex(filter.how);
    const QString line = QString::fromStdString(filter.line);
    // An invalid QVariant asks for "any". The empty line is passed as a valid QVariant holding an
    // empty string, so the two are not confused.
    selectData(m_line, filter.anyLine ? QVariant() : QVariant(line), lineText(line));
    selectData(m_direction, filter.anyDirection ? QVariant() : QVariant(static_cast<qlonglong>(filter.direction)),
               QString::number(filter.direction));
    m_answered->setCurrentIndex(filter.answered);
    m_durationFrom->setText(QString::fromStdString(filter.durationFrom));
    m_durationTo->setText(QString::fromStdString(filter.durationTo));
    m_order->setCurrentIndex(filter.order);
    check();
}

// Reads the widgets as they stand, without judging them: the result may hold times or durations
// that CdrCheckFilter rejects.
Ccdr_filter Cfrm_filter::filter() const
{
    Ccdr_filter filter;
    filter.setupFrom = m_setupFrom->text().toStdString();
    filter.setupTo = m_setupTo->text().toStdString();
    filter.number = m_number->text().toStdString();
    filter.where = static_cast<Ccdr_filter::Where>(m_where->currentIndex());
    filter.how = static_cast<Ccdr_filter::How>(m_how->currentIndex());
    // No data means "any". The line is then empty and, below, the direction 0, but the anyLine and
    // anyDirection flags are what tell these from a chosen empty line or direction 0.
    const QVariant line = m_line->currentData();
    filter.anyLine = !line.isValid();
    filter.line = line.toString().toStdString();
    const QVariant direction = m_direction->currentData();
    filter.anyDirection = !direction.isValid();
    filter.direction = direction.toLongLong();
    filter.answered = static_cast<Ccdr_filter::Answered>(m_answered->currentIndex());
    filter.durationFrom = m_durationFrom->text().toStdString();
    filter.durationTo = m_durationTo->text().toStdString();
    filter.order = static_cast<Ccdr_filter::Order>(m_order->currentIndex());
    // Only a filter that takes the day keeps it: the same criteria make the
    // same filter otherwise, whatever the store holds.
    if (CdrFilterNeedsFirstDay(filter))
        filter.firstDay = m_firstDay;
    return filter;
}

// Puts back the default criteria only. The lists of lines and directions and the first day stay,
// as they describe the store and not the filter.
void Cfrm_filter::reset()
{
    setFilter(Ccdr_filter());
}

// An empty message takes the mark away again, so check() can call this for good and bad fields
// alike.
void Cfrm_filter::markProblem(QLineEdit *edit, QLabel *label, const QString &message)
{
    edit->setStyleSheet(message.isEmpty() ? QString()
                                          : QStringLiteral("QLineEdit { border: 1px solid #d00000; "
                                                           "background: #fff0f0; }"));
    label->setText(message);
    label->setVisible(!message.isEmpty());
}

void Cfrm_filter::check()
{
    const Ccdr_filter criteria = filter();
    // Indexed by the problem's field, so the field values must stay within 0 to 3. A field without
    // a problem keeps an empty message, and of several for one field the last is shown.
    QString messages[4];
    for (const Ccdr_filter_problem &problem : CdrCheckFilter(criteria))
        messages[problem.field] = QString::fromStdString(problem.message);
    markProblem(m_setupFrom, m_setupFromProblem, messages[Ccdr_filter_problem::SETUP_FROM]);
    markProblem(m_setupTo, m_setupToProblem, messages[Ccdr_filter_problem::SETUP_TO]);
    markProblem(m_durationFrom, m_durationFromProblem, messages[Ccdr_filter_problem::DURATION_FROM]);
    markProblem(m_durationTo, m_durationToProblem, messages[Ccdr_filter_problem::DURATION_TO]);

    Ccdr_view view;
    // Whether the filter runs is decided by building its view, not by counting messages. OK
    // follows this result alone.
    const bool runs = CdrFilterView(criteria, view);
    QPushButton *ok = m_buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(runs);
    ok->setDefault(true);
    // The words of the criteria alone tell whether any call is left out.
    Ccdr_filter unordered = criteria;
    // Newest first is the order that adds no words, so what is left in criteriaView's description
    // comes from the criteria. With no criteria and "longest first", view.description names the
    // order while criteriaView.description is empty, and the summary reads "Shows every call, ..."
    // with the order's words.
    unordered.order = Ccdr_filter::NEWEST_FIRST;
    Ccdr_view criteriaView;
    const bool everyCall = runs && CdrFilterView(unordered, criteriaView) && criteriaView.description.empty();
    const QString words = QString::fromStdString(view.description);
    if (!runs)
        m_summary->setText(tr("Put the marked fields right to run the filter."));
    else if (criteria.order != Ccdr_filter::NEWEST_FIRST)
        m_summary->setText(everyCall ? tr("Shows every call, %1.").arg(words) : tr("Shows the calls: %1.").arg(words));
    else if (everyCall)
        m_summary->setText(tr("Shows every call, newest on top."));
    else
        m_summary->setText(tr("Shows the calls: %1; newest on top.").arg(words));
}

// Reads the choices and the first day from the store, then shows filter in the dialog. It does not
// open the dialog; that is the caller's step.
void Cfrm_filter::offer(Ccdr_store &store, const Ccdr_filter &filter)
{
    QStringList lines;
    QList<qint64> directions;
    {
        // The inner block limits busy to the time the store is being read; it is gone before the
        // combos are filled.
        Clong_command busy;
        std::vector<std::string> storedLines;
        std::vector<int64_t> storedDirections;
        CdrFilterChoices(store, storedLines, storedDirections);
        for (const std::string &line : storedLines)
            lines << QString::fromStdString(line);
        for (int64_t direction : storedDirections)
            directions << direction;
        std::string day;
        CdrFirstSetupDay(store, day);
        setFirstDay(QString::fromStdString(day));
    }
    // The order matters: setChoices() leaves both combos at "any", and setFilter() then selects
    // the wanted values, adding any the store did not list.
    setChoices(lines, directions);
    setFilter(filter);
}
