/*
 * Asks the user for file names and short texts, and turns names into the form the importer takes.
 * A cancelled question comes back as an empty string or list, so callers test for that instead of
 * a separate flag. The dialogs for reading start in CdrFolder, while the one for writing starts at
 * the name its caller suggests.
 */
#include "tallix/gui/file_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMimeData>
#include <QUrl>

#include "tallix/gui/cdr_file_filter.h"
#include "zub3/zub_fs.h"
#include "zub3/zub_str.h"

// Prefers the cdr folder of the current directory. The fallback under the application data path is
// returned without testing that it exists.
QString CdrFolder()
{
    Czub_tmp_str dir;
    ZubGetCurrDir(&dir);
    dir.appendText("cdr");
    if (ZubHasDir(dir.c_str()) != ZUB_TRUE) {
        ZubGetAppDataPath(dir);
        dir.appendText("velmora/cdr");
    }
    return QString::fromUtf8(dir.c_str());
}

QStringList DroppedFiles(const QMimeData *data)
{
    QStringList names;
    if (!data || !data->hasUrls())
        return names;
    // Links that are not local files are passed over, so a drop of web addresses alone gives an
    // empty list.
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            names << url.toLocalFile();
    }
    return names;
}

std::vector<Ccdr_import_source> CdrSources(const QStringList &names)
{
    std::vector<Ccdr_import_source> sources;
    // path is in the local 8-bit encoding, name in UTF-8 and without folders: "/calls/may.cdr"
    // gets the name "may.cdr".
    for (const QString &name : names)
        sources.push_back({name.toLocal8Bit().toStdString(), QFileInfo(name).fileName().toStdString()});
    return sources;
}

QStringList AskCdrFilesToOpen(QWidget *parent)
{
    return QFileDialog::getOpenFileNames(parent, QFileDialog::tr("Select one or more CDR files"), CdrFolder(),
                                         CdrReadFileFilter());
}

QString AskCdrFileToFollow(QWidget *parent)
{
    // Following reads a file as it grows: never a gzipped one.
    return QFileDialog::getOpenFileName(parent, QFileDialog::tr("Select a CDR file to follow"), CdrFolder(),
                                        CdrFileFilter(QStringLiteral("*.csv *.cdr")));
}

// extension is added as it stands and must bring its own dot: "calls" with ".csv" becomes
// "calls.csv". A name with any dot, such as "calls.txt", is left alone, and an empty one stays
// empty so that cancelling is still seen.
QString saveAsFileName(const QString &chosen, const QString &extension)
{
    // Only the last part counts: "run.2/calls" has no extension.
    if (chosen.isEmpty() || QFileInfo(chosen).fileName().contains(QLatin1Char('.')))
        return chosen;
    return chosen + extension;
}

QString AskCsvFileToWrite(QWidget *parent, const QString &title, const QString &suggested)
{
    QFileDialog dialog(parent, title, suggested, CdrFileFilter(QStringLiteral("*.csv")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // So that the dialog asks about replacing the file that will be written.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // Not every dialog honours the default suffix.
    return saveAsFileName(dialog.selectedFiles().first());
}

QString getInputText(QWidget *parent, const QString &title, const QString &label)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(), &ok, Qt::WindowFlags(), Qt::ImhNone);
    // Cancel and OK on an empty field look the same to the caller.
    return (ok && !text.isEmpty()) ? text : QString();
}

std::string AskCallNumber(QWidget *parent, const QString &which)
{
    return getInputText(parent, QObject::tr("Set %1 number").arg(which),
                        QObject::tr("Please input %1 number :").arg(which))
        .toLocal8Bit()
        .toStdString();
}
