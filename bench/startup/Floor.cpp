// The floor for the start-up benchmark: the least a Qt Widgets program with
// one QScintilla editor does before its first paint, in a window of the
// program's size.
#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <Qsci/qsciscintilla.h>

#include "framework/qt/StartupProbe.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InstallStartupProbe();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.setCentralWidget(new QsciScintilla(&window));
    // The program's size for a new main window, so both paint as much.
    const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();
    window.resize(area.width() * 3 / 5, area.height() * 3 / 5);
    window.show();
    return app.exec();
}
