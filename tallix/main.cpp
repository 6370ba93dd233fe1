#include <QApplication>
#include <QIcon>
#include <QTextCodec>

#include "tallix/core/cdr_store.h"
#include "tallix/gui/command_line.h"
#include "tallix/gui/frm_main.h"

int main(int argc, char **argv)
{
    // Help, the version and a mistyped option are answered before Qt looks
    // for a display, so they work where there is none.
    const Ccommand_line early(argc, argv);
    if (early.exits())
        return early.print();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallix"));
    QApplication::setDesktopFileName(QStringLiteral("org.velmora.tallix"));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    // Read again from what Qt left, which has the last word on its options
    // and, on Windows, the file names in full.
    const Ccommand_line commandLine(QApplication::arguments());
    if (commandLine.exits())
        return commandLine.print();

    CdrSetUpViewerStore(commandLine.storeMemory());
    Cfrm_main window;
    window.setWindowIcon(QIcon(QStringLiteral(":/images/tallix_64x64.png")));
    window.show();
    commandLine.openFiles(window);
    return app.exec();
}
