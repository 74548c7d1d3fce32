// Timings of the program's view on a real window: from the command to the
// first paint of the view for an import (about 60,000 characters) and for
// Open of a 1,048,575-byte file, both with wrapping on; how long the window
// may go without handling events while wrapping finishes; and the time of
// Open and Save for 1,048,575 bytes; Open of 1,048,575 bytes of one real
// array, coloured as C, and the live check on it: from a keystroke to its
// markers, and the keystroke itself. Prints a Markdown table.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/TalliskApp.h"
#include "bench/startup/BenchWindow.h"
#include "document/LiveCheck.h"
#include "document/TalliskView.h"
#include "frame/qt/PianoRollPane.h"
#include "framework/core/DocTemplate.h"
#include "framework/core/Document.h"
#include "framework/core/EditView.h"
#include "framework/core/FrameWnd.h"
#include "framework/core/Ids.h"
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

// File dialogs answer with the next queued path; message boxes with OK.
class CBenchDialogs : public CDialogService
{
public:
    std::deque<std::string> files;
    EMsgBoxResult MessageBox(CFramePeer*, std::string_view, std::string_view text, EMsgBoxButtons, EMsgBoxIcon) override
    {
        std::fprintf(stderr, "message: %.*s\n", static_cast<int>(text.size()), text.data());
        return EMsgBoxResult::kOk;
    }
    std::optional<std::string> FileDialog(CFramePeer*, const CFileDialogRequest&) override
    {
        if (files.empty())
            return std::nullopt;
        std::string path = files.front();
        files.pop_front();
        return path;
    }
    UINT RunDialog(CFramePeer*, const CDialogRes&, const CResourceSet&) override { return IDOK; }
};

// A format-0 file, 96 ticks a beat, one note per beat for `beats` beats:
// far more than the conversion's text limit takes.
std::string LongMidi(int beats)
{
    std::string track;
    for (int i = 0; i < beats; ++i) {
        const char key = static_cast<char>(48 + i % 24);
        track += std::string("\x00\x90", 2) + key + '\x40';
        track += std::string("\x60\x80", 2) + key + '\x00';
    }
    track += std::string("\x00\xFF\x2F\x00", 4);
    auto be32 = [](std::size_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    return std::string("MThd") + be32(6) + std::string("\x00\x00\x00\x01\x00\x60", 6) + "MTrk" + be32(track.size()) +
           track;
}

// 1,048,575 bytes of entries like converted text, in lines of about 370
// characters, so that each wraps two or three times.
std::string LongText()
{
    std::string text;
    std::string line;
    for (int i = 0; i < 3; ++i)
        line += " 0x40,0x40,0x40,0x40,0x41,0x41,0x43,0x43,0x43,0x43,0x41,0x41,"
                "0x40,0x40,0x3E,0x3E,0x3C,0x3C,0x3C,0x3C,0x3E,0x3E,0x40,0x40,";
    line += "\r\n";
    while (text.size() < 0xFFFFF)
        text += line;
    text.resize(0xFFFFF);
    return text;
}

// 1,048,575 bytes of one array and its length line, as the converter lays
// them out, closed by a comment that fills up to the size.
std::string LongArray()
{
    const std::string head = "/*Format:1, Tracks:2 TPQ:96*/\r\nconst char Track0[]={\r\n";
    const std::string line = " 0x40,0x40,0x40,0x40,0x41,0x41,0x43,0x43,0x43,0x43,0x41\r\n ,";
    std::string text = head;
    std::size_t entries = 0;
    while (text.size() + line.size() + 200 < 0xFFFFF) {
        text += line;
        entries += 11;
    }
    text += "0x40 };\r\nconst int TrackLength0[]={" + std::to_string(entries + 1) + "};\r\n/*";
    text += std::string(0xFFFFF - 2 - text.size(), ' ');
    text += "*/";
    return text;
}

// The same with an entry that char cannot hold on every line: as many
// problems as the check lists.
std::string LongBrokenArray()
{
    std::string text = LongArray();
    for (std::size_t at = text.find("0x43,0x41\r\n"); at != std::string::npos; at = text.find("0x43,0x41\r\n", at))
        text.replace(at, 4, "0x93");
    return text;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct CTiming
{
    double m_command;    // ms until the command returned
    double m_firstPaint; // ms until the view's first paint after it
    double m_worstGap;   // longest ms without events in the 3 s after
};

CTiming Measure(CScintillaEdit* edit, const std::function<void()>& command)
{
    CTiming timing{};
    QElapsedTimer clock;
    bool painted = false;
    const auto connection = QObject::connect(edit, &QsciScintillaBase::SCN_PAINTED, [&]() {
        if (!painted) {
            painted = true;
            timing.m_firstPaint = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        }
    });
    clock.start();
    command();
    timing.m_command = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    while (!painted && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(connection);

    // Responsiveness while wrapping finishes in idle time.
    QElapsedTimer gapClock;
    gapClock.start();
    qint64 last = 0;
    qint64 worst = 0;
    while (gapClock.elapsed() < 3000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = gapClock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    }
    timing.m_worstGap = static_cast<double>(worst) / 1e6;
    return timing;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::string dir = std::filesystem::temp_directory_path().string() + "/tallisk-view-bench";
    std::filesystem::create_directories(dir);
    ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    const std::string midi = dir + "/long.mid";
    const std::string big = dir + "/big.txt";
    WriteFile(midi, LongMidi(4000));
    WriteFile(big, LongText());
    const std::string array = dir + "/array.c";
    WriteFile(array, LongArray());
    const std::string broken = dir + "/broken.c";
    WriteFile(broken, LongBrokenArray());

    CQtBackend backend;
    RegisterPianoRollPane(backend);
    CBenchDialogs dialogs;
    backend.SetDialogService(&dialogs);
    theApp.Attach(backend, TalliskResources(), {"tallisk"});
    if (!theApp.InitInstance())
        return 1;
    CFrameWindow* window = WindowOf(theApp.m_pMainWnd->GetPeer());
    window->resize(1000, 750);
    Spin(500);
    auto* view = dynamic_cast<CEditView*>(theApp.GetDocTemplate()->GetOpenDocument()->GetFirstView());
    CScintillaEdit* edit = EditOf(view->GetEditCtrl());

    std::vector<double> importPaint, importGap, openPaint, openCommand, openGap, save;
    std::size_t imported = 0;
    for (int i = 0; i < runs; ++i) {
        // An empty view first, so each command replaces the same text.
        ActionOf(window, ID_FILE_IMPORT_MIDI)->trigger(); // no file: Cancel empties the view
        Spin(100);
        dialogs.files.push_back(midi);
        const CTiming import = Measure(edit, [&]() { ActionOf(window, ID_FILE_IMPORT_MIDI)->trigger(); });
        imported = edit->Length();
        importPaint.push_back(import.m_firstPaint);
        importGap.push_back(import.m_worstGap);

        dialogs.files.push_back(big);
        const CTiming open = Measure(edit, []() { theApp.OnFileOpen(); });
        openPaint.push_back(open.m_firstPaint);
        openCommand.push_back(open.m_command);
        openGap.push_back(open.m_worstGap);

        const std::string target = dir + "/saved" + std::to_string(i) + ".txt";
        dialogs.files.push_back(target);
        QElapsedTimer clock;
        clock.start();
        ActionOf(window, ID_FILE_SAVE_AS)->trigger();
        save.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (std::filesystem::file_size(target) != 0xFFFFF)
            std::fprintf(stderr, "save wrote %ju bytes\n",
                         static_cast<std::uintmax_t>(std::filesystem::file_size(target)));
        std::filesystem::remove(target);
        // Back to a file that is not the big one, so the next Open reloads.
        ActionOf(window, ID_FILE_IMPORT_MIDI)->trigger();
        Spin(50);
        theApp.OnFileNew();
        Spin(50);
    }

    // One real array of 1,048,575 bytes: Open, then the live check after
    // keystrokes in its last comment (Backspace and a letter in turn, so the
    // text stays at the limit).
    std::vector<double> arrayPaint, keyHandled, checkDone, checkAlone;
    auto* talliskView = dynamic_cast<CTalliskView*>(view);
    for (int i = 0; i < runs; ++i) {
        dialogs.files.push_back(array);
        const CTiming open = Measure(edit, []() { theApp.OnFileOpen(); });
        arrayPaint.push_back(open.m_firstPaint);
        const std::string text = edit->GetBytes();
        QElapsedTimer alone;
        alone.start();
        const CLiveCheck::CResult result = CLiveCheck::Check(text);
        checkAlone.push_back(static_cast<double>(alone.nsecsElapsed()) / 1e6);
        if (result.m_problems != 0 || result.m_arrays != 1)
            std::fprintf(stderr, "array text: %s\n", CLiveCheck::Summary(result).c_str());
        edit->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(text.size() - 3));
        Spin(200);
        for (int k = 0; k < 10; ++k) {
            QKeyEvent press(QEvent::KeyPress, k % 2 == 0 ? Qt::Key_Backspace : Qt::Key_X, Qt::NoModifier,
                            k % 2 == 0 ? QString() : QStringLiteral("x"));
            QElapsedTimer clock;
            clock.start();
            QApplication::sendEvent(edit, &press);
            keyHandled.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            CLiveCheck* check = talliskView != nullptr ? talliskView->GetLiveCheck() : nullptr;
            while (check != nullptr && check->IsPending() && clock.elapsed() < 5000)
                QApplication::processEvents(QEventLoop::AllEvents, 1);
            checkDone.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
        theApp.GetDocTemplate()->GetOpenDocument()->SetModifiedFlag(false);
        theApp.OnFileNew();
        Spin(50);
    }

    // Every line marked: from Open to the markers and messages shown, and the
    // longest pause of event handling meanwhile.
    std::vector<double> brokenMarked, brokenGap;
    std::size_t brokenMarks = 0;
    for (int i = 0; i < runs; ++i) {
        dialogs.files.push_back(broken);
        QElapsedTimer clock;
        clock.start();
        theApp.OnFileOpen();
        CLiveCheck* check = talliskView != nullptr ? talliskView->GetLiveCheck() : nullptr;
        qint64 last = clock.nsecsElapsed();
        qint64 worst = 0;
        while (check != nullptr && (check->IsPending() || edit->AreMarksPending()) && clock.elapsed() < 10000) {
            QApplication::processEvents(QEventLoop::AllEvents, 1);
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
        }
        brokenMarked.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        brokenGap.push_back(static_cast<double>(worst) / 1e6);
        brokenMarks = 0;
        for (long line =
                 edit->SendScintilla(QsciScintillaBase::SCI_MARKERNEXT, 0UL, 1L << CScintillaEdit::kProblemMarker);
             line >= 0;
             line = edit->SendScintilla(QsciScintillaBase::SCI_MARKERNEXT, static_cast<unsigned long>(line + 1),
                                        1L << CScintillaEdit::kProblemMarker))
            ++brokenMarks;
        theApp.OnFileNew();
        Spin(50);
    }

    std::printf("View timings, median of %d runs, window 1000x750, wrapping on:\n\n", runs);
    std::printf("| measure | ms |\n|---|---|\n");
    std::printf("| Import Midi (%zu characters): command to first paint | %.1f |\n", imported, Median(importPaint));
    std::printf("| Import Midi: longest pause in event handling over the next 3 s | %.1f |\n", Median(importGap));
    std::printf("| Open 1,048,575 bytes: command returns | %.1f |\n", Median(openCommand));
    std::printf("| Open 1,048,575 bytes: command to first paint | %.1f |\n", Median(openPaint));
    std::printf("| Open 1,048,575 bytes: longest pause while wrapping finishes (3 s) | %.1f |\n", Median(openGap));
    std::printf("| Save As 1,048,575 bytes | %.1f |\n", Median(save));
    std::printf("| Open 1,048,575 bytes of one array, coloured as C: command to first paint | %.1f |\n",
                Median(arrayPaint));
    std::printf("| Live check of that text alone (one thread) | %.1f |\n", Median(checkAlone));
    std::printf("| Keystroke in that text: handled (the check runs on its own thread) | %.2f (worst %.2f) |\n",
                Median(keyHandled), *std::max_element(keyHandled.begin(), keyHandled.end()));
    std::printf("| Keystroke in that text: to the check's markers | %.1f (worst %.1f) |\n", Median(checkDone),
                *std::max_element(checkDone.begin(), checkDone.end()));
    std::printf("| Open of that array with a wrong entry on every line (%zu lines marked): to the markers | %.1f |\n",
                brokenMarks, Median(brokenMarked));
    std::printf("| The same: longest pause in event handling meanwhile | %.1f |\n", Median(brokenGap));
    theApp.Detach();
    std::filesystem::remove_all(dir);
    return 0;
}
