/*
 * Times start-up by filtering every event of the application until a widget in a visible window is
 * about to paint, then prints the clock once.
 */
#include "framework/qt/StartupProbe.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace
{

class CStartupProbe : public QObject
{
public:
    CStartupProbe(QObject* parent, bool quit) : QObject(parent), m_quit(quit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !m_done && watched->isWidgetType()) {
            const auto* widget = static_cast<QWidget*>(watched);
            if (widget->window()->isVisible()) {
                m_done = true;
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                std::fprintf(stderr, "first-paint-ns %lld\n",
                             static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                std::fflush(stderr);
                // The zero timer quits from the event loop, after this paint has been delivered.
                if (m_quit)
                    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
        }
        // False lets the event go on to its widget, so the time printed is from before the
        // drawing.
        return false;
    }

private:
    bool m_quit;
    bool m_done = false;
};

} // namespace

void InstallStartupProbe()
{
    const QByteArray mode = qgetenv("TALLISK_STARTUP_PROBE");
    // Call this after the QApplication is made, or nothing is installed.
    if (mode.isEmpty() || !qApp)
        return;
    qApp->installEventFilter(new CStartupProbe(qApp, mode == "exit"));
}
