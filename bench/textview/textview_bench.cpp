// What the compact text views cost: one appended line at the start and with a
// million lines held, the heap a line takes, one paint of a 400 px high view
// holding a million lines (from the layouts kept since the last paint, and at a
// place never shown before), and the program's CPU per line while a shown view is
// fed 200 lines a second, beside a QPlainTextEdit fed the same way. The second
// argument, where there is one, wraps the view (1) or not (0); a wrapped view's
// lines are status replies of about 105 characters, two rows each at 600 px. A
// wrapped view is also resized, holding a million lines.

#include "textview/lineview.h"

#include <QApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <random>
#include <time.h>
#include <vector>

namespace {

constexpr int kMillion = 1'000'000;

// Heap in use, the chunks the allocator maps on its own included.
double heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// Lines of exactly 60 characters, all different.
const std::vector<QString>& lines60() {
    static const std::vector<QString> lines = [] {
        std::vector<QString> out;
        for (int i = 0; i < 4096; ++i) {
            QString line = QStringLiteral("ok D:%1 L:%2.4 Fil:1.75 Avg:1.75 Mn:1.72 Mx:1.78")
                               .arg(i * 333)
                               .arg(i * 7);
            line.resize(60, u'0');
            out.push_back(line);
        }
        return out;
    }();
    return lines;
}

// A status reply as the controller sends it, CR LF included (about 105 characters).
QString reply(int i) {
    return QStringLiteral("ok D:%1 /%2 L:%3.4 Fil:1.75 Avg:1.75 Mn:1.72 Mx:1.78 E:35.20 "
                          "P:12.50 W:30 T0:210.0 /210.0\r\n")
        .arg(i * 333)
        .arg(86400000 - i * 333)
        .arg(i * 7);
}

// Status replies without their line ends, all different.
const std::vector<QString>& replyLines() {
    static const std::vector<QString> lines = [] {
        std::vector<QString> out;
        for (int i = 0; i < 4096; ++i) {
            out.push_back(reply(i).chopped(2));
        }
        return out;
    }();
    return lines;
}

// What a view is fed: lines of 60 characters unwrapped, replies wrapped.
const std::vector<QString>& linesFor(bool wrap) {
    return wrap ? replyLines() : lines60();
}

void fill(orv::LineView& view, qsizetype count) {
    const auto& lines = linesFor(view.lineWrap());
    for (qsizetype i = 0; i < count; ++i) {
        view.appendLine(lines[static_cast<std::size_t>(i) % lines.size()]);
    }
    QApplication::processEvents();
}

// One line added to the communications log.
void BM_AppendLine(benchmark::State& state) {
    orv::LineView view;
    view.resize(600, 400);
    fill(view, state.range(0));
    const auto& lines = lines60();
    std::size_t i = 0;
    for (auto _ : state) {
        view.appendLine(lines[i++ % lines.size()]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendLine)->Arg(0)->Arg(kMillion)->Iterations(200'000);

// One received reply continuing the raw receive view.
void BM_AppendReply(benchmark::State& state) {
    orv::LineView view;
    view.resize(600, 400);
    fill(view, state.range(0));
    std::vector<QString> replies;
    for (int i = 0; i < 1024; ++i) {
        replies.push_back(reply(i));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        view.appendText(replies[i++ % replies.size()]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendReply)->Arg(0)->Arg(kMillion)->Iterations(200'000);

// The heap a million lines of 60 characters take, and a megabyte of replies.
void BM_BytesPerLine(benchmark::State& state) {
    for (auto _ : state) {
        const double before = heapInUse();
        auto store = std::make_unique<orv::LineStore>();
        const auto& lines = lines60();
        for (int i = 0; i < kMillion; ++i) {
            store->appendLine(lines[static_cast<std::size_t>(i) % lines.size()]);
        }
        state.counters["heap_bytes_per_line"] = (heapInUse() - before) / kMillion;
        state.counters["store_bytes_per_line"] = static_cast<double>(store->heapBytes()) / kMillion;
        store.reset();

        const double beforeReplies = heapInUse();
        store = std::make_unique<orv::LineStore>();
        qsizetype received = 0;
        for (int i = 0; received < 100 * 1024 * 1024; ++i) {
            const QString text = reply(i);
            received += text.size();
            store->appendText(text);
        }
        state.counters["heap_bytes_per_MB_received"] =
            (heapInUse() - beforeReplies) / (static_cast<double>(received) / (1024 * 1024));
        state.counters["heap_bytes_after_clear"] = [&] {
            store->clear();
            return heapInUse() - beforeReplies;
        }();
    }
}
BENCHMARK(BM_BytesPerLine)->Iterations(1)->Unit(benchmark::kMillisecond);

class ShownView {
public:
    explicit ShownView(qsizetype count, bool wrap = false) {
        view.setLineWrap(wrap);
        view.resize(600, 400);
        fill(view, count);
        view.show();
        QApplication::processEvents();
        QApplication::processEvents();
    }
    orv::LineView view;
};

// One paint of the lines in sight, laid out at the paint before.
void BM_PaintKeptPlace(benchmark::State& state) {
    ShownView shown(state.range(0));
    for (auto _ : state) {
        shown.view.viewport()->repaint();
    }
    state.counters["lines_drawn"] = static_cast<double>(shown.view.lastPaint().linesDrawn);
}
BENCHMARK(BM_PaintKeptPlace)->Arg(1000)->Arg(kMillion)->Unit(benchmark::kMicrosecond);

// One paint at a place never shown before: every line in sight laid out anew.
void BM_PaintNewPlace(benchmark::State& state) {
    ShownView shown(state.range(0), state.range(1) != 0);
    QScrollBar& bar = *shown.view.verticalScrollBar();
    std::mt19937 random(7);
    for (auto _ : state) {
        bar.setValue(static_cast<int>(random() % static_cast<unsigned>(bar.maximum() + 1)));
        shown.view.viewport()->repaint();
    }
    state.counters["lines_drawn"] = static_cast<double>(shown.view.lastPaint().linesDrawn);
    state.counters["chars_laid_out"] =
        static_cast<double>(shown.view.lastPaint().charactersLaidOut);
}
BENCHMARK(BM_PaintNewPlace)
    ->Args({1000, 0})
    ->Args({kMillion, 0})
    ->Args({kMillion, 1})
    ->Unit(benchmark::kMicrosecond);

// One appended line in a shown view at its end, caught up at once, and the event
// loop that paints what came into sight.
void BM_AppendShown(benchmark::State& state) {
    ShownView shown(state.range(0), state.range(1) != 0);
    const auto& lines = linesFor(shown.view.lineWrap());
    std::size_t i = 0;
    for (auto _ : state) {
        shown.view.appendLine(lines[i++ % lines.size()]);
        shown.view.catchUp();
        QApplication::processEvents();
    }
    state.counters["lines_drawn"] = static_cast<double>(shown.view.lastPaint().linesDrawn);
}
BENCHMARK(BM_AppendShown)
    ->Args({1000, 0})
    ->Args({kMillion, 0})
    ->Args({1000, 1})
    ->Args({kMillion, 1})
    ->Unit(benchmark::kMicrosecond);

// One change of a wrapped view's width, scrolled to the middle, and the paint
// that follows: the lines in sight are laid out anew, the rest counted by length.
void BM_ResizeWrapped(benchmark::State& state) {
    ShownView shown(state.range(0), true);
    QScrollBar& bar = *shown.view.verticalScrollBar();
    bar.setValue(bar.maximum() / 2);
    int width = 600;
    for (auto _ : state) {
        width = width == 600 ? 560 : 600;
        shown.view.resize(width, 400);
        shown.view.viewport()->repaint();
    }
    state.counters["chars_laid_out"] =
        static_cast<double>(shown.view.lastPaint().charactersLaidOut);
}
BENCHMARK(BM_ResizeWrapped)->Arg(1000)->Arg(kMillion)->Unit(benchmark::kMicrosecond);

double processCpuUs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Feeds `append` a line every 5 ms for two seconds while the event loop runs.
template <class Append>
void feedAt200PerSecond(benchmark::State& state, Append append, bool replies = false) {
    const auto& lines = linesFor(replies);
    for (auto _ : state) {
        int fed = 0;
        QTimer feeder;
        feeder.setTimerType(Qt::PreciseTimer);
        feeder.setInterval(5);
        QObject::connect(&feeder, &QTimer::timeout,
                         [&] { append(lines[static_cast<std::size_t>(fed++) % lines.size()]); });
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        const double before = processCpuUs();
        feeder.start();
        loop.exec();
        feeder.stop();
        state.counters["cpu_us_per_line"] = (processCpuUs() - before) / fed;
        state.counters["lines_per_s"] = fed / 2.0;
    }
}

void BM_LineViewShownAt200LinesPerSecond(benchmark::State& state) {
    const bool wrap = state.range(1) != 0;
    ShownView shown(state.range(0), wrap);
    const quint64 paints = shown.view.lastPaint().paints;
    feedAt200PerSecond(
        state, [&](const QString& line) { shown.view.appendLine(line); }, wrap);
    state.counters["paints_per_s"] =
        static_cast<double>(shown.view.lastPaint().paints - paints) / 2;
}
BENCHMARK(BM_LineViewShownAt200LinesPerSecond)
    ->Args({1000, 0})
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The view on a page not shown, as the views are while a log runs on the Graph page.
void BM_LineViewHiddenAt200LinesPerSecond(benchmark::State& state) {
    orv::LineView view;
    view.resize(600, 400);
    fill(view, state.range(0));
    feedAt200PerSecond(state, [&](const QString& line) { view.appendLine(line); });
}
BENCHMARK(BM_LineViewHiddenAt200LinesPerSecond)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_PlainTextEditShownAt200LinesPerSecond(benchmark::State& state) {
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.setUndoRedoEnabled(false);
    edit.resize(600, 400);
    const auto& lines = lines60();
    for (qsizetype i = 0; i < state.range(0); ++i) {
        edit.appendPlainText(lines[static_cast<std::size_t>(i) % lines.size()]);
    }
    edit.show();
    QApplication::processEvents();
    feedAt200PerSecond(state, [&](const QString& line) { edit.appendPlainText(line); });
}
BENCHMARK(BM_PlainTextEditShownAt200LinesPerSecond)
    ->Arg(1000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The feeding alone, no view: what the timer and the event loop cost by themselves.
void BM_NoViewAt200LinesPerSecond(benchmark::State& state) {
    feedAt200PerSecond(state, [](const QString&) {});
}
BENCHMARK(BM_NoViewAt200LinesPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
