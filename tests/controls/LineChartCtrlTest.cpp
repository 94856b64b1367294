/*
 * Exercises CLineChartCtrl through its off-screen image: the range setters, curve indices, how
 * MoveTo and LineTo turn values into pixels and clamp them, grid lines, the column-wise
 * DrawSamples path, and the zoom drag that reports a box to the owner as fractions. Most cases use
 * PixelChart, whose 256 x 128 size and ranges make a value land on its own pixel, so expected
 * pixels can be written by hand. Other cases build charts of their own size. Drawing is checked
 * through InkedPixels and whole-image comparison, and zoom notes through the owner's Deliver and
 * ChartZoomRect::FromData.
 */
#include "controls/CLineChartCtrl.h"
#include "tests/controls/ChartTestSupport.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {
// kRed is the COLORREF handed to the chart's API; kRedPixel and kWhitePixel are what the RGB32
// image reads back where a curve is drawn and where it is not.
constexpr COLORREF kRed = RGB(255, 0, 0);
const QRgb kRedPixel = qRgb(255, 0, 0);
const QRgb kWhitePixel = qRgb(255, 255, 255);

// A 256 x 128 chart showing X 0..256 and Y 0..128, so values map to pixels exactly:
// column = x, row = 128 - y.
struct PixelChart : ::testing::Test, OwnedChart<CLineChartCtrl> {
    PixelChart()
        : OwnedChart(256, 128)
    {
        chart->SetXRange(0, 256);
        // Maximum first, so Y runs 0..128 and y = 32 lands on row 128 - 32 = 96.
        chart->SetYRange(128, 0);
        // Curve 0, the one every PixelChart case draws.
        chart->AddItem(kRed);
    }
};

// The way the owner pages walk their samples: MoveTo to the first one in the window, then
// LineTo to it and every later one not beyond the window.
void DrawEverySample(CLineChartCtrl* chart, int item, const std::vector<ChartPoint>& samples)
{
    bool started = false;
    for (const ChartPoint& p : samples) {
        // Samples outside the window are skipped rather than ending the loop, so a sample that
        // comes back inside still draws.
        if (p.x < chart->m_xRange.min || p.x > chart->m_xRange.max)
            continue;
        // The first sample in the window gets MoveTo and then LineTo to its own point, which
        // lights its single pixel, as APointOntoItselfLightsOnePixel shows.
        if (!started)
            chart->MoveTo(item, p.x, p.y);
        started = true;
        chart->LineTo(item, p.x, p.y);
    }
}
}

TEST(CLineChartCtrl, DefaultsAndRangeRules)
{
    CLineChartCtrl chart;
    // A fresh chart shows X 0..2000 and Y up to 1000, and it has no curves.
    EXPECT_EQ(chart.m_xRange.min, 0);
    EXPECT_EQ(chart.m_xRange.max, 2000);
    EXPECT_EQ(chart.m_xRange.span, 2000) << "spans always match their range";
    EXPECT_EQ(chart.m_yRange.max, 1000);
    EXPECT_EQ(chart.m_yRange.span, 1000);
    EXPECT_EQ(chart.ItemCount(), 0);
    double fx = -1, fy = -1;
    // GetMousePos writes both outputs even before any mouse event, so the -1 start values must
    // become 0.
    chart.GetMousePos(&fx, &fy);
    EXPECT_EQ(fx, 0);
    EXPECT_EQ(fy, 0);

    // The minimum is kept as given, but the span comes out as 100 rather than 50 - 5 = 45, and max
    // follows as 5 + 100 = 105.
    chart.SetXRange(5, 50);
    EXPECT_EQ(chart.m_xRange.min, 5);
    EXPECT_EQ(chart.m_xRange.max, 105);
    EXPECT_EQ(chart.m_xRange.span, 100);

    // In each Y case here the second argument becomes the minimum and max is min + span: 0 + 20,
    // then 10 + 20 = 30, then -1000 + 2000.
    chart.SetYRange(10, 0);  // maximum first
    EXPECT_EQ(chart.m_yRange.min, 0);
    EXPECT_EQ(chart.m_yRange.max, 20);
    EXPECT_EQ(chart.m_yRange.span, 20);
    chart.SetYRange(0, 10);  // maximum below minimum
    EXPECT_EQ(chart.m_yRange.min, 10);
    EXPECT_EQ(chart.m_yRange.max, 30);
    EXPECT_EQ(chart.m_yRange.span, 20);
    chart.SetYRange(1000, -1000);
    EXPECT_EQ(chart.m_yRange.min, -1000);
    EXPECT_EQ(chart.m_yRange.span, 2000);
}

TEST(CLineChartCtrl, CurvesAndIndicesThatAreNotCurves)
{
    CLineChartCtrl chart;
    chart.resize(100, 50);
    // InitMemDC makes the 100 x 50 image that the drawing calls paint into; the ranges stay at
    // their defaults.
    chart.InitMemDC();
    // AddItem returns each new curve's index, counting from 0.
    EXPECT_EQ(chart.AddItem(kRed), 0);
    EXPECT_EQ(chart.AddItem(RGB(0, 0, 255)), 1);
    ASSERT_NE(chart.Item(1), nullptr);
    EXPECT_EQ(chart.Item(1)->m_colour, RGB(0, 0, 255));
    // A new curve's current point starts at (0, 0).
    EXPECT_EQ(chart.Item(1)->m_lastX, 0);
    EXPECT_EQ(chart.Item(1)->m_lastY, 0);

    // MoveTo returns 1 for an index that names no curve, whether past the end or negative down to
    // INT_MIN, and 0 for a real curve.
    EXPECT_EQ(chart.MoveTo(2, 1, 1), 1);
    EXPECT_EQ(chart.MoveTo(-1, 1, 1), 1);
    EXPECT_EQ(chart.MoveTo(-7, 1, 1), 1);
    EXPECT_EQ(chart.MoveTo(std::numeric_limits<int>::min(), 1, 1), 1);
    // Curve 0 exists, so this returns 0, but MoveTo only sets the current point.
    EXPECT_EQ(chart.MoveTo(0, 1000, 500), 0);
    // LineTo and DrawSamples on indices that name no curve must draw nothing and must not fail.
    chart.LineTo(-1, 2000, 0);
    chart.LineTo(2, 2000, 0);
    chart.DrawSamples(-3, {});
    EXPECT_EQ(chart.Item(-1), nullptr);
    EXPECT_EQ(chart.Item(2), nullptr);
    // The image stays blank: no invalid index drew, and MoveTo never draws.
    EXPECT_TRUE(InkedPixels(chart.Image()).empty());
}

TEST_F(PixelChart, APointOntoItselfLightsOnePixel)
{
    chart->MoveTo(0, 100, 32);
    EXPECT_TRUE(InkedPixels(chart->Image()).empty()) << "MoveTo draws nothing";
    // LineTo to the point MoveTo set lights exactly one pixel, at column 100 and row 96.
    chart->LineTo(0, 100, 32);
    const std::vector<QPoint> inked = InkedPixels(chart->Image());
    ASSERT_EQ(inked.size(), 1u);
    EXPECT_EQ(inked[0], QPoint(100, 96));
    EXPECT_EQ(chart->Image().pixel(100, 96), kRedPixel);
    // m_lastX and m_lastY hold the current point in pixels, not values.
    EXPECT_EQ(chart->Item(0)->m_lastX, 100);
    EXPECT_EQ(chart->Item(0)->m_lastY, 96);
}

TEST_F(PixelChart, ASegmentLightsBothEndsAndTheLineBetween)
{
    // A level line from x 10 to 20 on row 64 lights both ends, 11 pixels.
    chart->MoveTo(0, 10, 64);
    chart->LineTo(0, 20, 64);
    std::vector<QPoint> inked = InkedPixels(chart->Image());
    ASSERT_EQ(inked.size(), 11u);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(inked[static_cast<std::size_t>(i)], QPoint(10 + i, 64));

    chart->Clear();
    // y 10 to 40 covers rows 118 up to 88, which is 31 pixels; the list's front is the top row.
    chart->MoveTo(0, 50, 10);
    chart->LineTo(0, 50, 40);  // straight up
    inked = InkedPixels(chart->Image());
    ASSERT_EQ(inked.size(), 31u);
    EXPECT_EQ(inked.front(), QPoint(50, 88));
    EXPECT_EQ(inked.back(), QPoint(50, 118));

    chart->Clear();
    // From (30, 64) to (40, 74) the line rises one row per column, rows 64 down to 54.
    chart->MoveTo(0, 30, 64);
    chart->LineTo(0, 40, 74);  // up and to the right at 45 degrees
    inked = InkedPixels(chart->Image());
    ASSERT_EQ(inked.size(), 11u);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(chart->Image().pixel(30 + i, 64 - i), kRedPixel) << i;
}

// A step to the neighbouring column lights what Qt's one-pixel line lights: level, short
// and long, up and down, left and right, and onto the row below the image.
TEST_F(PixelChart, AStepToTheNextColumnLightsWhatQtsLineLights)
{
    // Each step runs from (x, fromY) to (toX, toY) in values. y = 0 is row 128, just below the
    // image, and y = 128 is row 0, so some cases enter or leave through the bottom edge.
    const struct {
        int x, fromY, toX, toY;
    } steps[] = { { 100, 64, 101, 64 }, { 100, 64, 101, 65 }, { 100, 64, 101, 20 }, { 101, 20, 100, 64 },
        { 100, 10, 101, 120 }, { 101, 120, 100, 10 }, { 200, 128, 201, 1 }, { 201, 0, 200, 128 }, { 1, 90, 2, 0 } };
    for (const auto& step : steps) {
        chart->Clear();
        chart->MoveTo(0, step.x, step.fromY);
        chart->LineTo(0, step.toX, step.toY);
        QImage expected(chart->Image().size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        QPainter painter(&expected);
        painter.setPen(QPen(QColor(kRedPixel), 0));
        // The reference draws the same line with a zero-width QPen after turning y into a row with
        // 128 - y.
        painter.drawLine(step.x, 128 - step.fromY, step.toX, 128 - step.toY);
        painter.end();
        // The whole image must match, so any extra or missing pixel fails.
        EXPECT_EQ(chart->Image(), expected) << step.x << "," << step.fromY << " to " << step.toX << "," << step.toY;
    }
}

TEST_F(PixelChart, XMinimumIsColumnOne)
{
    // x at the range minimum lands on column 1 and column 0 stays white, while x = 100 lands on
    // column 100.
    chart->MoveTo(0, 0, 32);
    chart->LineTo(0, 0, 32);
    EXPECT_EQ(chart->Image().pixel(1, 96), kRedPixel);
    EXPECT_EQ(chart->Image().pixel(0, 96), kWhitePixel);
}

TEST_F(PixelChart, ValuesAboveTheRangeRunWhiteAlongTheTop)
{
    // DrawHGridLine(0, 1) draws a black line on row 0, the top, so a white run over it shows up.
    chart->DrawHGridLine(0, 1, RGB(0, 0, 0), PS_SOLID);
    EXPECT_EQ(chart->Image().pixel(55, 0), qRgb(0, 0, 0));
    // Both values lie above the Y maximum of 128, so they are held on row 0 and the segment is
    // drawn in white there; only columns 50 to 60 of the grid line are erased.
    chart->MoveTo(0, 50, 1000);
    chart->LineTo(0, 60, 1e9);
    EXPECT_EQ(chart->Item(0)->m_lastY, 0);
    for (int x = 50; x <= 60; ++x)
        EXPECT_EQ(chart->Image().pixel(x, 0), kWhitePixel) << x;
    EXPECT_EQ(chart->Image().pixel(49, 0), qRgb(0, 0, 0));
    EXPECT_EQ(chart->Image().pixel(61, 0), qRgb(0, 0, 0));

    // Coming down off the edge draws in the curve's colour again.
    chart->LineTo(0, 70, 64);
    EXPECT_EQ(chart->Image().pixel(70, 64), kRedPixel);

    // Below the range the curve sits on the bottom edge, outside the last row.
    chart->Clear();
    chart->MoveTo(0, 10, -5);
    // Even -1e300 ends at row 128, the same as -5.
    chart->LineTo(0, 20, -1e300);
    EXPECT_EQ(chart->Item(0)->m_lastY, 128);
    EXPECT_TRUE(InkedPixels(chart->Image()).empty());
}

TEST_F(PixelChart, HugeValuesAreClampedNotOverflowed)
{
    chart->MoveTo(0, 100, 64);
    // x = 1e300 is clamped to kChartPixelLimit rather than overflowing the int pixel, so the line
    // still runs right along row 64 to column 255.
    chart->LineTo(0, 1e300, 64);
    for (int x = 100; x < 256; ++x)
        EXPECT_EQ(chart->Image().pixel(x, 64), kRedPixel) << x;
    EXPECT_EQ(chart->Item(0)->m_lastX, static_cast<int>(kChartPixelLimit));
    // Infinities clamp too: -inf in x goes to -kChartPixelLimit, and +inf in y goes to row 0 like
    // any value above the range.
    chart->LineTo(0, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(chart->Item(0)->m_lastX, -static_cast<int>(kChartPixelLimit));
    EXPECT_EQ(chart->Item(0)->m_lastY, 0);

    // A value that is not a number is no point: nothing drawn, the current point stays.
    chart->Clear();
    chart->MoveTo(0, 10, 10);
    chart->LineTo(0, std::numeric_limits<double>::quiet_NaN(), 10);
    chart->LineTo(0, 10, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(InkedPixels(chart->Image()).empty());
    // 10 is also the pixel column, since x maps to its own column here.
    EXPECT_EQ(chart->Item(0)->m_lastX, 10);
}

TEST_F(PixelChart, ASpanOfZeroDrawsNothing)
{
    chart->MoveTo(0, 10, 10);
    chart->m_xRange.span = 0;  // owners write the view range directly
    // With the X span at 0, LineTo draws nothing. MoveTo still returns 0 but leaves m_lastX at 10,
    // and DrawSamples draws nothing.
    chart->LineTo(0, 20, 20);
    EXPECT_EQ(chart->MoveTo(0, 30, 30), 0);
    chart->DrawSamples(0, std::vector<ChartPoint> { { 10, 10 }, { 20, 20 } });
    EXPECT_TRUE(InkedPixels(chart->Image()).empty());
    EXPECT_EQ(chart->Item(0)->m_lastX, 10);

    chart->m_xRange.span = 256;
    // With X restored, a Y span of 0 on its own also stops drawing.
    chart->m_yRange.span = 0;
    chart->LineTo(0, 20, 20);
    EXPECT_TRUE(InkedPixels(chart->Image()).empty());
}

TEST_F(PixelChart, GridLines)
{
    // The two numbers place a grid line at that fraction of the height or width: 1/2 of 128 rows
    // is row 64, and 1/4 of 256 columns is column 64. Each line spans the whole image.
    chart->DrawHGridLine(1, 2, RGB(0, 0, 255), PS_SOLID);
    chart->DrawVGridLine(1, 4, RGB(0, 255, 0), PS_SOLID);
    EXPECT_EQ(chart->Image().pixel(0, 64), qRgb(0, 0, 255));
    EXPECT_EQ(chart->Image().pixel(255, 64), qRgb(0, 0, 255));
    EXPECT_EQ(chart->Image().pixel(64, 0), qRgb(0, 255, 0));
    EXPECT_EQ(chart->Image().pixel(64, 127), qRgb(0, 255, 0));
    // 256 blue plus 128 green pixels, less the one pixel where the lines cross.
    EXPECT_EQ(InkedPixels(chart->Image()).size(), 256u + 128u - 1u);

    chart->Clear();
    // A denominator of 0 draws nothing, and so does the PS_NULL style.
    chart->DrawHGridLine(1, 0, RGB(0, 0, 0), PS_SOLID);
    chart->DrawVGridLine(1, 2, RGB(0, 0, 0), PS_NULL);
    EXPECT_TRUE(InkedPixels(chart->Image()).empty());
    // PS_DOT down the 128 rows of column 128 must leave gaps yet still draw a fair share of them.
    chart->DrawVGridLine(1, 2, RGB(0, 0, 0), PS_DOT);
    const std::size_t dots = InkedPixels(chart->Image()).size();
    EXPECT_GT(dots, 10u);
    EXPECT_LT(dots, 100u) << "a dotted line leaves gaps";
}

TEST_F(PixelChart, PaintCopiesTheImage)
{
    chart->MoveTo(0, 10, 10);
    chart->LineTo(0, 200, 100);
    // Refresh paints the image into the widget. grab renders the widget, and the result is
    // converted to RGB32 so it compares with the image pixel for pixel.
    chart->Refresh();
    const QImage shown = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, chart->Image());
}

TEST(CLineChartCtrl, DrawnInColumnsAsEverySampleWouldBe)
{
    // A noisy curve with many samples per pixel column, seen through a window in the
    // middle of the data.
    std::mt19937 rng(7);
    // The seed is fixed, so the walk is the same on every run. The walk is held within ±900 and
    // the sine adds up to 300, so y crosses the ±1000 range and clamping is tested too.
    std::normal_distribution<double> noise(0.0, 25.0);
    std::vector<ChartPoint> samples;
    double y = 0;
    for (int i = 0; i < 30000; ++i) {
        y = std::clamp(y + noise(rng), -900.0, 900.0);
        // x steps by 0.5 over 0..14999.5, so the window 1234.5..12345.5 puts many samples into
        // each of the 880 columns.
        samples.push_back({ i * 0.5, y + 300 * std::sin(i / 700.0) });
    }
    // Both charts are built the same way so their images can be compared whole.
    auto make = [](QWidget* owner) {
        auto* chart = new CLineChartCtrl(owner);
        chart->setGeometry(0, 0, 880, 400);
        chart->InitMemDC();
        chart->SetXRange(1234.5, 12345.5);
        chart->SetYRange(1000, -1000);
        chart->AddItem(RGB(0, 0, 255));
        return chart;
    };
    QWidget owner;
    CLineChartCtrl* each = make(&owner);
    CLineChartCtrl* columns = make(&owner);
    // DrawEverySample is the reference; DrawSamples must give the very same image and end on the
    // same current point.
    DrawEverySample(each, 0, samples);
    columns->DrawSamples(0, samples);
    // The curve inks more than 5000 pixels, so two blank images cannot pass as equal.
    EXPECT_GT(InkedPixels(columns->Image()).size(), 5000u);
    EXPECT_EQ(columns->Image(), each->Image());
    EXPECT_EQ(columns->Item(0)->m_lastX, each->Item(0)->m_lastX);
    EXPECT_EQ(columns->Item(0)->m_lastY, each->Item(0)->m_lastY);

    // Held at both edges, one sample a column apart: the white edge runs match too.
    std::vector<ChartPoint> clipped;
    for (int i = 0; i < 400; ++i)
        clipped.push_back({ 1300.0 + i * 25, (i / 40) % 2 ? 5000.0 : -5000.0 + i * 10 });
    each->Clear();
    columns->Clear();
    // The black row 0 makes the white runs along the top visible in both images.
    each->DrawHGridLine(0, 1, RGB(0, 0, 0), PS_SOLID);
    columns->DrawHGridLine(0, 1, RGB(0, 0, 0), PS_SOLID);
    DrawEverySample(each, 0, clipped);
    columns->DrawSamples(0, clipped);
    EXPECT_EQ(columns->Image(), each->Image());
}

TEST(CLineChartCtrl, AChartOfNoSizeDrawsNothingAndDividesByNothing)
{
    ChartOwner owner;
    auto* chart = new CLineChartCtrl(&owner);
    // At 0 x 0, InitMemDC leaves the image null; every call below must still run without drawing.
    chart->setGeometry(0, 0, 0, 0);
    chart->InitMemDC();
    EXPECT_TRUE(chart->Image().isNull());
    EXPECT_EQ(chart->AddItem(kRed), 0);
    EXPECT_EQ(chart->MoveTo(0, 10, 10), 0);
    chart->LineTo(0, 100, 100);
    chart->DrawHGridLine(1, 2, kRed, PS_SOLID);
    chart->DrawVGridLine(1, 2, kRed, PS_SOLID);
    chart->Clear();
    Hover(chart, { 5, 5 });
    double fx = -1, fy = -1;
    chart->GetMousePos(&fx, &fy);
    EXPECT_EQ(fx, 0);
    EXPECT_EQ(fy, 0);
    // A click still sends one zoom note, with every fraction 0 rather than a quotient by the zero
    // size.
    Press(chart, { 0, 0 });
    Release(chart, { 0, 0 });
    ASSERT_EQ(owner.notes.size(), 1u);
    ChartZoomRect zoom;
    ASSERT_TRUE(ChartZoomRect::FromData(owner.notes[0].data, &zoom));
    for (float f : zoom.f)
        EXPECT_EQ(f, 0.0f);

    // Once it has a size, the image is made.
    chart->setGeometry(0, 0, 100, 50);
    chart->InitMemDC();
    EXPECT_EQ(chart->Image().size(), QSize(100, 50));
    chart->SetXRange(0, 100);
    chart->SetYRange(50, 0);
    // Ranges 0..100 and 50..0 map values straight onto the new image, so this level segment must
    // ink pixels.
    chart->MoveTo(0, 10, 10);
    chart->LineTo(0, 20, 10);
    EXPECT_FALSE(InkedPixels(chart->Image()).empty());

    // The image keeps its first size; later calls only follow the new size for placing.
    chart->setGeometry(0, 0, 200, 100);
    chart->InitMemDC();
    EXPECT_EQ(chart->Image().size(), QSize(100, 50));
}

namespace {
struct ZoomChart : ::testing::Test, OwnedChart<CLineChartCtrl> {
    ZoomChart()
        : OwnedChart(200, 100)
    {
    }

    // Delivers the owner's pending notes and expects exactly one: a CHART_NOTIFY_ZOOM whose data
    // decodes into a ChartZoomRect. With no notes it returns the default rect, so the caller's
    // checks fail instead of reading past the end.
    ChartZoomRect OnlyZoom()
    {
        ChartZoomRect zoom;
        EXPECT_EQ(owner.Deliver().size(), 1u);
        if (owner.notes.empty())
            return zoom;
        EXPECT_EQ(owner.notes[0].lParam, CHART_NOTIFY_ZOOM);
        EXPECT_TRUE(ChartZoomRect::FromData(owner.notes[0].data, &zoom));
        return zoom;
    }
};
}

TEST_F(ZoomChart, ADragReportsItsBoxAsFractions)
{
    // On the 200 x 100 chart, a press at (20, 30) and a release at (120, 80) give f[0] = 20/200 =
    // 0.1, f[2] = 1 - 30/100 = 0.7, f[3] = 120/200 = 0.6 and f[4] = 1 - 80/100 = 0.2. x counts
    // from the left and y from the bottom.
    Press(chart, { 20, 30 });
    EXPECT_TRUE(chart->IsZoomDragging());
    Drag(chart, { 60, 50 });
    Drag(chart, { 100, 70 });
    EXPECT_TRUE(owner.Deliver().empty()) << "nothing until the button-up";
    Release(chart, { 120, 80 });
    EXPECT_FALSE(chart->IsZoomDragging());
    ASSERT_EQ(owner.notes.size(), 1u) << "sent, so handled before the button-up returns";
    const ChartZoomRect zoom = OnlyZoom();
    EXPECT_FLOAT_EQ(zoom.f[0], 0.1f);
    EXPECT_FLOAT_EQ(zoom.f[1], 0.0f);
    EXPECT_FLOAT_EQ(zoom.f[2], 0.7f);
    EXPECT_FLOAT_EQ(zoom.f[3], 0.6f);
    EXPECT_FLOAT_EQ(zoom.f[4], 0.2f);
    // The chart leaves its range to its owner.
    EXPECT_EQ(chart->m_xRange.max, 2000);
}

TEST_F(ZoomChart, AClickIsABoxOfNoSize)
{
    // Press and release at (50, 50) give equal corners: 50/200 = 0.25 across and 1 - 50/100 = 0.5
    // up.
    Press(chart, { 50, 50 });
    Release(chart, { 50, 50 });
    const ChartZoomRect zoom = OnlyZoom();
    EXPECT_FLOAT_EQ(zoom.f[0], 0.25f);
    EXPECT_FLOAT_EQ(zoom.f[3], 0.25f);
    EXPECT_FLOAT_EQ(zoom.f[2], 0.5f);
    EXPECT_FLOAT_EQ(zoom.f[4], 0.5f);
}

TEST_F(ZoomChart, ACornerOutsideTheChartIsHeldAtItsEdge)
{
    Press(chart, { 20, 30 });
    // (500, -40) is held at column 199, the last one, giving 199/200, and at row 0, the top,
    // giving 1.
    Drag(chart, { 500, -40 });
    Release(chart, { 500, -40 });
    const ChartZoomRect zoom = OnlyZoom();
    EXPECT_FLOAT_EQ(zoom.f[3], 199.0f / 200.0f);
    EXPECT_FLOAT_EQ(zoom.f[4], 1.0f);
}

TEST_F(ZoomChart, TheBoxIsPaintedOverTheImageNotIntoIt)
{
    // While the button is held, the dotted box is painted on the widget only. Row 20 from column
    // 20 to 120 is partly black in the grab, while the chart's image stays blank.
    Press(chart, { 20, 20 });
    Drag(chart, { 120, 80 });
    QImage shown = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::size_t black = 0;
    for (int x = 20; x <= 120; ++x)
        black += shown.pixel(x, 20) == qRgb(0, 0, 0);
    EXPECT_GT(black, 20u) << "a dotted top edge";
    EXPECT_LT(black, 101u);
    EXPECT_TRUE(InkedPixels(chart->Image()).empty());
    Release(chart, { 120, 80 });
    shown = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(InkedPixels(shown).empty()) << "the box is gone after the button-up";
}

TEST_F(ZoomChart, OtherButtonsDoNothing)
{
    // Only the left button starts a zoom drag; a right press and release send nothing.
    SendMouse(chart, QEvent::MouseButtonPress, { 20, 20 }, Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(chart->IsZoomDragging());
    SendMouse(chart, QEvent::MouseButtonRelease, { 20, 20 }, Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(owner.Deliver().empty());
}

TEST_F(ZoomChart, LosingTheGrabCancelsTheDrag)
{
    Press(chart, { 20, 30 });
    Drag(chart, { 60, 50 });
    // A WindowDeactivate event ends the drag, so the later release reports no box.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(chart, &deactivate);
    EXPECT_FALSE(chart->IsZoomDragging());
    Release(chart, { 60, 50 });
    EXPECT_TRUE(owner.Deliver().empty()) << "a cancelled drag reports no box";

    // A move without the button means the button-up went elsewhere.
    Press(chart, { 20, 30 });
    Hover(chart, { 70, 50 });
    EXPECT_FALSE(chart->IsZoomDragging());
    Release(chart, { 70, 50 });
    EXPECT_TRUE(owner.Deliver().empty());

    // Hiding or disabling the chart ends a drag as well.
    owner.show();
    Press(chart, { 20, 30 });
    chart->hide();
    EXPECT_FALSE(chart->IsZoomDragging());
    chart->show();
    Press(chart, { 20, 30 });
    chart->setEnabled(false);
    EXPECT_FALSE(chart->IsZoomDragging());
    EXPECT_TRUE(owner.Deliver().empty());

    // And the next drag works as before.
    chart->setEnabled(true);
    // Once the chart is enabled again, exactly one zoom note must arrive.
    Press(chart, { 20, 30 });
    Release(chart, { 40, 30 });
    OnlyZoom();
}

TEST_F(ZoomChart, MousePositionAsFractions)
{
    // (50, 25) on 200 x 100 gives x = 50/200 = 0.25 and y = 1 - 25/100 = 0.75, measured from the
    // bottom.
    Hover(chart, { 50, 25 });
    double fx = 0, fy = 0;
    chart->GetMousePos(&fx, &fy);
    EXPECT_DOUBLE_EQ(fx, 0.25);
    EXPECT_DOUBLE_EQ(fy, 0.75);
    // y = 100 is one past the last row and reads as 0, the bottom, just as x = 0 reads as the left
    // edge.
    Drag(chart, { 0, 100 });
    chart->GetMousePos(&fx, &fy);
    EXPECT_DOUBLE_EQ(fx, 0.0);
    EXPECT_DOUBLE_EQ(fy, 0.0);
    // The chart shows a cross cursor.
    EXPECT_EQ(chart->cursor().shape(), Qt::CrossCursor);
}
