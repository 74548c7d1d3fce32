// The floor for the start-up benchmark: the least a Qt Widgets program with
// one QScintilla editor does before its first paint.
#include <QApplication>
#include <QMainWindow>
#include <Qsci/qsciscintilla.h>

#include "framework/qt/StartupProbe.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InstallStartupProbe();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.setCentralWidget(new QsciScintilla(&window));
    window.show();
    return app.exec();
}
