// Typing with the piano roll open on a text of some 900 KB (three arrays as
// the converter lays them out): from a keystroke to the end of the view's
// next paint, and, for comparison, how long one reading of that text for the
// roll takes, which the user-interface thread spent on every change before
// the roll read the text on a thread of its own. Prints a Markdown table.
// Usage: tallisk_roll_bench [RUNS]; run under Xvfb or QT_QPA_PLATFORM=offscreen.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/TalliskApp.h"
#include "bench/startup/BenchWindow.h"
#include "frame/RollReader.h"
#include "frame/qt/PianoRollPane.h"
#include "framework/core/DocTemplate.h"
#include "framework/core/Document.h"
#include "framework/core/EditView.h"
#include "framework/core/FrameWnd.h"
#include "framework/qt/FrameWindow.h"
#include "framework/qt/MenuBuilder.h"
#include "framework/qt/QtBackend.h"
#include "framework/qt/ScintillaEdit.h"
#include "res/Resource.h"
#include "res/TalliskResources.h"

namespace
{
using BenchWindow::ActionOf;
using BenchWindow::Spin;

// Three arrays of some 300 KB each and a comment to type in at the end.
std::string LongText()
{
    const std::string line = " 0x40,0x40,0x40,0x40,0x41,0x41,0x43,0x43,0x43,0x43,0x41\r\n ,";
    std::string text = "/*Format:1, Tracks:4 TPQ:96*/\r\n";
    for (int array = 0; array < 3; ++array) {
        text += "const char Track" + std::to_string(array) + "[]={\r\n";
        std::size_t entries = 0;
        while (entries < 55000) {
            text += line;
            entries += 11;
        }
        text += "0x40 };\r\nconst int TrackLength" + std::to_string(array) + "[]={" + std::to_string(entries + 1) +
                "};\r\n\r\n";
    }
    return text + "/*        */";
}

// Counts the paints of a widget.
class CPaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, e);
    }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const std::string dir = std::filesystem::temp_directory_path() / "tallisk-roll-bench";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/long.c";
    const std::string bytes = LongText();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    CQtBackend backend;
    RegisterPianoRollPane(backend);
    theApp.Attach(backend, TalliskResources(), {"tallisk", path});
    if (!theApp.InitInstance())
        return 1;
    CFrameWindow* window = WindowOf(theApp.m_pMainWnd->GetPeer());
    window->resize(1000, 750);
    Spin(300);
    auto* view = dynamic_cast<CEditView*>(theApp.GetDocTemplate()->GetOpenDocument()->GetFirstView());
    CScintillaEdit* edit = EditOf(view->GetEditCtrl());
    ActionOf(window, ID_VIEW_PIANO_ROLL)->trigger();
    Spin(500);
    edit->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(bytes.size() - 4));
    edit->setFocus();
    Spin(200);

    CPaintCounter counter;
    edit->viewport()->installEventFilter(&counter);
    // From a keystroke to the end of the view's next paint, each keystroke
    // after the roll's reading of the one before has come. The roll is open
    // and closed by turns, a block of keystrokes each, so that a change in
    // the machine's load falls on both alike.
    const auto type = [&](int count, std::vector<double>& toPaint, std::vector<double>& handled) {
        for (int k = 0; k < count; ++k) {
            QKeyEvent press(QEvent::KeyPress, k % 2 == 0 ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                            k % 2 == 0 ? QStringLiteral("x") : QString());
            const int before = counter.paints;
            QElapsedTimer clock;
            clock.start();
            QApplication::sendEvent(edit, &press);
            handled.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            while (counter.paints == before && clock.elapsed() < 2000)
                QApplication::processEvents(QEventLoop::AllEvents, 1);
            toPaint.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            Spin(150);
        }
    };
    std::vector<double> withRoll, withoutRoll, handledWith, handledWithout;
    constexpr int kBlocks = 4;
    for (int block = 0; block < kBlocks; ++block) {
        const int count = std::max(2, runs / kBlocks) & ~1; // an x and its Backspace
        type(count, withRoll, handledWith);
        ActionOf(window, ID_VIEW_PIANO_ROLL)->trigger();
        Spin(300);
        edit->setFocus();
        type(count, withoutRoll, handledWithout);
        ActionOf(window, ID_VIEW_PIANO_ROLL)->trigger();
        Spin(500);
        edit->setFocus();
        Spin(100);
    }
    std::vector<double> reading;
    const std::string text = edit->GetBytes();
    for (int k = 0; k < std::min(runs, 10); ++k) {
        QElapsedTimer clock;
        clock.start();
        const CRollReader::CReading r = CRollReader::Read(text, nullptr);
        reading.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (r.m_arrays.size() != 3)
            std::fprintf(stderr, "read %zu arrays\n", r.m_arrays.size());
    }
    const auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("Piano roll open on %zu bytes (3 arrays), %zu keystrokes each way in %d blocks by turns, "
                "window 1000x750:\n\n",
                bytes.size(), withRoll.size(), kBlocks);
    std::printf("| measure | median ms | worst ms |\n|---|---|---|\n");
    std::printf("| keystroke to the end of the view's paint, the roll open | %.2f | %.2f |\n", Median(withRoll),
                worst(withRoll));
    std::printf("| the same with the roll closed | %.2f | %.2f |\n", Median(withoutRoll), worst(withoutRoll));
    std::printf("| of which the keystroke's handling, the roll open | %.2f | %.2f |\n", Median(handledWith),
                worst(handledWith));
    std::printf("| of which the keystroke's handling, the roll closed | %.2f | %.2f |\n", Median(handledWithout),
                worst(handledWithout));
    std::printf("| one reading of the text for the roll (on its own thread) | %.1f | %.1f |\n", Median(reading),
                worst(reading));
    std::fflush(stdout);
    theApp.GetDocTemplate()->GetOpenDocument()->SetModifiedFlag(false);
    theApp.Detach();
    std::filesystem::remove_all(dir);
    return 0;
}
