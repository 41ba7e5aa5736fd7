// Times adding names one by one to a sorted pane list, the way a listing
// fills it, against a QListWidget that keeps itself sorted. Pending window
// events run every 15 ms meanwhile (--events-ms, 0 for never), as the FTP
// component lets them run while a listing arrives; the clock stops once the
// list holds every name in order.
//
//   pane_list_bench [--names N] [--hidden] [--events-ms MS] [--only panelist|qlistwidget]
//
// Prints one line per list: list=... names=N seconds=S.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QListWidget>
#include <QWidget>

#include "panes/PaneList.h"

namespace {

using Clock = std::chrono::steady_clock;

// Names of 10 to 30 characters in random order, some with a blank or a
// Spanish letter, like the listing benchmark's data set.
std::vector<std::string> MakeNames(int count)
{
    static const std::string characters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.";
    std::mt19937 random(20240601);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int length = 10 + static_cast<int>(random() % 21);
        std::string name;
        for (int k = 0; k < length; ++k)
            name += characters[random() % characters.size()];
        if (i % 7 == 3)
            name[2] = ' ';
        if (i % 11 == 5)
            name.replace(3, 1, "\xC3\xB1");
        names.push_back(std::move(name));
    }
    return names;
}

// Adds every name, letting events run every 15 ms, and returns the seconds taken.
double TimeAdding(const std::vector<std::string>& names, int eventsMs,
                  const std::function<void(const std::string&)>& add, const std::function<int()>& count)
{
    const auto start = Clock::now();
    auto lastEvents = start;
    for (const std::string& name : names) {
        add(name);
        const auto now = Clock::now();
        if (eventsMs > 0 && now - lastEvents >= std::chrono::milliseconds(eventsMs)) {
            QCoreApplication::processEvents();
            lastEvents = now;
        }
    }
    const int held = count();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (held != static_cast<int>(names.size())) {
        std::fprintf(stderr, "the list holds %d names, %zu were added\n", held, names.size());
        std::exit(1);
    }
    return seconds;
}

void Report(const char* list, std::size_t names, double seconds)
{
    std::printf("list=%s names=%zu seconds=%.3f\n", list, names, seconds);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int count = 100000;
    bool shown = true;
    int eventsMs = 15;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--names" && i + 1 < argc)
            count = std::atoi(argv[++i]);
        else if (arg == "--events-ms" && i + 1 < argc)
            eventsMs = std::atoi(argv[++i]);
        else if (arg == "--hidden")
            shown = false;
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else {
            std::fprintf(
                stderr,
                "usage: pane_list_bench [--names N] [--hidden] [--events-ms MS] [--only panelist|qlistwidget]\n");
            return 2;
        }
    }
    const std::vector<std::string> names = MakeNames(count);

    if (only.empty() || only == "panelist") {
        QWidget window;
        auto* list = new quindo::PaneList(quindo::PaneList::Selection::Toggle, &window);
        list->setGeometry(8, 8, 217, 134);
        if (shown)
            window.show();
        QCoreApplication::processEvents();
        Report(
            "PaneList", names.size(),
            TimeAdding(
                names, eventsMs, [&](const std::string& name) { list->AddItem(name); }, [&] { return list->Count(); }));
    }
    if (only.empty() || only == "qlistwidget") {
        QWidget window;
        auto* list = new QListWidget(&window);
        list->setSortingEnabled(true);
        list->setUniformItemSizes(true);
        list->setGeometry(8, 8, 217, 134);
        if (shown)
            window.show();
        QCoreApplication::processEvents();
        Report("QListWidget", names.size(),
               TimeAdding(
                   names, eventsMs, [&](const std::string& name) { list->addItem(QString::fromStdString(name)); },
                   [&] { return list->count(); }));
    }
    return 0;
}
