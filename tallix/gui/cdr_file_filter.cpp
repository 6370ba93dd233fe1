/*
 * Builds translated filter texts with file name patterns set in the parentheses, either a caller's
 * or those `CdrFileNamePatterns` gives.
 */
#include "tallix/gui/cdr_file_filter.h"

#include <QCoreApplication>

#include "tallix/core/cdr_file_read.h"

QString CdrFileFilter(const QString &patterns)
{
    return QCoreApplication::translate("Cfrm_main", "Velmora CDR file (%1)").arg(patterns);
}

QString CdrReadFileFilter()
{
    return CdrFileFilter(QLatin1String(CdrFileNamePatterns()));
}
