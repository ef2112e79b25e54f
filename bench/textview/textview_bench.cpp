// What the compact text views cost: one appended line at the start and with a
// million lines held, the heap a line takes, and one paint of a 400 px high view
// holding a million lines (from the layouts kept since the last paint, and at a
// place never shown before).

#include "textview/lineview.h"

#include <QApplication>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <random>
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

void fill(orv::LineView& view, qsizetype count) {
    const auto& lines = lines60();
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
    explicit ShownView(qsizetype count) {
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
    ShownView shown(state.range(0));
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
BENCHMARK(BM_PaintNewPlace)->Arg(1000)->Arg(kMillion)->Unit(benchmark::kMicrosecond);

} // namespace
