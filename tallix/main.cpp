#include <QApplication>
#include <QIcon>
#include <QTextCodec>

#include "tallix/gui/command_line.h"
#include "tallix/gui/frm_main.h"

int main(int argc, char **argv)
{
    Ccommand_line::printWithoutDisplay(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallix"));
    QApplication::setDesktopFileName(QStringLiteral("org.velmora.tallix"));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    const Ccommand_line commandLine(QApplication::arguments());
    if (commandLine.exits())
        return commandLine.print();

    Cfrm_main window;
    window.setWindowIcon(QIcon(QStringLiteral(":/images/tallix_64x64.png")));
    window.show();
    commandLine.openFiles(window);
    return app.exec();
}
