// The desktop program: the Qt backend runs the application object.
#include <QApplication>

#include "app/TalliskApp.h"
#include "frame/qt/PianoRollPane.h"
#include "framework/qt/QtBackend.h"
#include "framework/qt/StartupProbe.h"
#include "res/TalliskResources.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InstallStartupProbe();
    CQtBackend backend;
    RegisterPianoRollPane(backend);
    // QApplication has taken its own options out of argv.
    return TalliskMain(backend, TalliskResources(), argc, argv);
}
