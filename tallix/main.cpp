#include <QApplication>
#include <QIcon>
#include <QTextCodec>

#include "tallix/gui/frm_main.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallix"));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    Cfrm_main window;
    window.setWindowIcon(QIcon(QStringLiteral(":/images/tallix_64x64.png")));
    window.show();
    return app.exec();
}
