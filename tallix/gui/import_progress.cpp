#include "tallix/gui/import_progress.h"

#include <QCoreApplication>

#include "tallix/gui/cdr_table_pane.h"
#include "tallix/gui/work_progress.h"

void Cimport_progress::reading(const std::string &name)
{
    // Reading a file takes long: its progress shows at once, and the window
    // repaints where the file dialog was.
    m_work->showTask(QCoreApplication::translate("Cimport_progress", "Reading %1").arg(QString::fromStdString(name)));
}

bool Cimport_progress::reach(int64_t done, int64_t total)
{
    if (m_table)
        m_table->takeNewRows();
    return m_work->reach(done, total);
}

void Cimport_progress::indexing()
{
    m_work->setTask(QCoreApplication::translate("Cimport_progress", "Indexing the calls"));
}
