// Line chart drawing. First the figure with a goal: a full redraw of four curves of 60000
// samples each into an 880 x 400 chart (clear, grid, curves, repaint) as a window makes it,
// cold: right after another widget of the window painted itself, so the chart starts with
// caches that hold the other widget's work. Alternated with it in the same process, the
// same points drawn as plain QPainter polylines into an image of the same size (the values
// placed in pixels, grid and repaint alike), cold in the same way. Both medians, the ratio
// and the goal (the chart's cold redraw at most 3 ms) are printed.
//
// Then, as detail without a goal: the warm redraw for 1000 to 60000 samples per curve, the
// same through one MoveTo/LineTo per sample, the column reduction alone, and appending one
// sample per curve with a repaint.
#include "bench/BenchSupport.h"
#include "controls/CLineChartCtrl.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {
constexpr int kCurves = 4;
constexpr COLORREF kColours[kCurves] = { 0x0000FF, 0xFF0000, 0x00FF00, 0xFF00FF };

// Noisy curves sampled every millisecond, the view showing all of them.
class Scene {
public:
    explicit Scene(int samples, double xSpan = 0)
    {
        m_owner.resize(960, 480);
        m_chart = new CLineChartCtrl(&m_owner);
        m_chart->setGeometry(40, 40, 880, 400);
        m_owner.show();
        // Painting happens only once the window is exposed.
        for (int i = 0; i < 1000 && !(m_owner.windowHandle() && m_owner.windowHandle()->isExposed()); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        m_chart->InitMemDC();
        m_chart->SetXRange(0, xSpan > 0 ? xSpan : samples);
        m_chart->SetYRange(1000, -1000);
        std::mt19937 rng(1);
        std::normal_distribution<double> noise(0.0, 40.0);
        m_curves.resize(kCurves);
        for (int c = 0; c < kCurves; ++c) {
            m_chart->AddItem(kColours[c]);
            for (int i = 0; i < samples; ++i)
                m_curves[c].push_back({ static_cast<double>(i), 700 * std::sin(i / (300.0 + 50 * c)) + noise(rng) });
        }
    }

    CLineChartCtrl* Chart() { return m_chart; }
    QWidget* Owner() { return &m_owner; }
    const std::vector<std::vector<ChartPoint>>& Curves() const { return m_curves; }

    void DrawGrid()
    {
        m_chart->Clear();
        for (int i = 1; i < 10; ++i)
            m_chart->DrawVGridLine(i, 10, 0xF0F0F0, PS_SOLID);
        for (int k = 5; k < 100; k += 5)
            m_chart->DrawHGridLine(k, 100, 0xF0F0F0, PS_SOLID);
        m_chart->DrawHGridLine(50, 100, 0x000000, PS_SOLID);
    }

    void Redraw()
    {
        DrawGrid();
        for (int c = 0; c < kCurves; ++c)
            m_chart->DrawSamples(c, m_curves[c]);
        Repaint();
    }

    void RedrawEverySample()
    {
        DrawGrid();
        for (int c = 0; c < kCurves; ++c) {
            m_chart->MoveTo(c, m_curves[c].front().x, m_curves[c].front().y);
            for (const ChartPoint& p : m_curves[c])
                m_chart->LineTo(c, p.x, p.y);
        }
        Repaint();
    }

    void Repaint()
    {
        m_chart->Refresh();
        m_chart->repaint();
    }

private:
    QWidget m_owner;
    CLineChartCtrl* m_chart;
    std::vector<std::vector<ChartPoint>> m_curves;
};

// Another widget of the window, as big as the chart's page, that paints text and a gradient.
class BusyWidget : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, QColor(200, 210, 230));
        painter.fillRect(rect(), gradient);
        for (int y = 12; y < height(); y += 16)
            painter.drawText(4, y, QStringLiteral("P1 Position gain 1000   P2 Velocity gain 250   P3 Current limit 3000"));
    }
};

// The same points as plain polylines into an image of the chart's size, then shown.
class PolylineChart : public QWidget {
public:
    PolylineChart(QWidget* parent, QSize size)
        : QWidget(parent)
        , m_image(size, QImage::Format_RGB32)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(size);
    }
    void Redraw(const std::vector<std::vector<ChartPoint>>& curves, double xSpan)
    {
        m_image.fill(Qt::white);
        QPainter painter(&m_image);
        const double w = m_image.width();
        const double h = m_image.height();
        painter.setPen(QPen(QColor(0xF0, 0xF0, 0xF0), 0));
        for (int i = 1; i < 10; ++i)
            painter.drawLine(QLineF(i * w / 10, 0, i * w / 10, h));
        for (int k = 5; k < 100; k += 5)
            painter.drawLine(QLineF(0, k * h / 100, w, k * h / 100));
        painter.setPen(QPen(Qt::black, 0));
        painter.drawLine(QLineF(0, h / 2, w, h / 2));
        for (std::size_t c = 0; c < curves.size(); ++c) {
            m_points.resize(static_cast<qsizetype>(curves[c].size()));
            for (std::size_t i = 0; i < curves[c].size(); ++i)
                m_points[static_cast<qsizetype>(i)] = QPointF(curves[c][i].x / xSpan * w, (1000 - curves[c][i].y) / 2000 * h);
            painter.setPen(QPen(ColorFromRef(kColours[c]), 0));
            painter.drawPolyline(m_points);
        }
        painter.end();
        update();
        repaint();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).drawImage(0, 0, m_image);
    }

private:
    QImage m_image;
    QPolygonF m_points;
};

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The figure with a goal: cold redraws of the chart and of plain polylines, alternated.
void ColdRedraw()
{
    constexpr int kSamples = 60000;
    constexpr int kRounds = 41;
    constexpr double kGoalMs = 3.0;
    Scene scene(kSamples);
    BusyWidget busy(scene.Owner());
    busy.setGeometry(0, 0, 960, 480);
    busy.lower();
    busy.show();
    PolylineChart plain(scene.Owner(), scene.Chart()->size());
    plain.move(40, 40);
    plain.show();
    std::vector<double> chart, polyline;
    for (int round = 0; round < kRounds; ++round) {
        busy.repaint();
        auto start = std::chrono::steady_clock::now();
        scene.Redraw();
        chart.push_back(MsSince(start));
        busy.repaint();
        start = std::chrono::steady_clock::now();
        plain.Redraw(scene.Curves(), kSamples);
        polyline.push_back(MsSince(start));
    }
    const double chartMs = Median(chart);
    const double polylineMs = Median(polyline);
    std::printf("cold redraw of 4 x %d samples in 880 x 400, right after another widget painted, median of %d:\n"
                "  chart %.2f ms, plain QPainter polylines %.2f ms (chart / polylines %.3f); goal: chart <= %.1f ms: %s\n\n",
        kSamples, kRounds, chartMs, polylineMs, chartMs / polylineMs, kGoalMs, Verdict(chartMs <= kGoalMs));
    std::fflush(stdout);
}

void FullRedraw(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state)
        scene.Redraw();
    state.counters["samples"] = static_cast<double>(state.range(0) * kCurves);
}

void FullRedrawEverySample(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state)
        scene.RedrawEverySample();
    state.counters["samples"] = static_cast<double>(state.range(0) * kCurves);
}

// The column reduction alone, without painting: what the sample count costs.
void ReduceColumns(benchmark::State& state)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    std::vector<ChartPoint> samples;
    for (std::size_t i = 0; i < n; ++i)
        samples.push_back({ static_cast<double>(i), 700 * std::sin(i / 300.0) + (i * 7919 % 97) });
    ChartAxis x, y;
    x.Set(0, static_cast<double>(n), 100);
    y.Set(-1000, 1000, 20);
    for (auto _ : state) {
        ChartCurveBuilder builder(x, y, 880, 400, 400);
        builder.AddSamples(0, n, [&](std::size_t i) { return samples[i]; });
        builder.Finish();
        benchmark::DoNotOptimize(builder.Lines().data());
    }
}

void AppendSample(benchmark::State& state)
{
    constexpr int kDrawn = 60000;
    Scene scene(kDrawn, 2.0 * kDrawn);
    scene.Redraw();
    CLineChartCtrl* chart = scene.Chart();
    int i = 0;
    for (auto _ : state) {
        const double x = kDrawn + i % kDrawn;
        for (int c = 0; c < kCurves; ++c)
            chart->LineTo(c, x, 700 * std::sin(x / (300.0 + 50 * c)));
        scene.Repaint();
        ++i;
    }
}
}

BENCHMARK(FullRedraw)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Arg(32000)->Arg(60000)
    ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ReduceColumns)->Arg(1000)->Arg(8000)->Arg(60000)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullRedrawEverySample)->Arg(1000)->Arg(8000)->Unit(benchmark::kMicrosecond);
BENCHMARK(AppendSample)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ColdRedraw();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
